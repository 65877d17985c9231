#pragma once
// The byte streams the kit cooks into and reads cooked meshes from. The host implements them (a
// growable memory buffer, say); the kit only calls write and read.
#include "Platform/Physics/PxFoundation.h"

class PxOutputStream
{
public:
    // Appends count bytes; returns how many were taken.
    virtual PxU32 write(const void* source, PxU32 count) = 0;
    virtual ~PxOutputStream() = default;
};

class PxInputStream
{
public:
    // Copies up to count bytes to destination; returns how many were copied (fewer at the end).
    virtual PxU32 read(void* destination, PxU32 count) = 0;
    virtual ~PxInputStream() = default;
};
