#pragma once
// Class IDs: the fixed number of every engine class, stored in asset files and in each object's flag
// word. The names come from the one class table (ClassTableList.h), so the numbers cannot drift.
#include <cstdint>

enum ClassIDValue : int32_t
{
#define ZENTU_CLASS(id, name, base, isAbstract, flag, module) kClass##name = id,
#include "Runtime/Objects/ClassTableList.h"
#undef ZENTU_CLASS
};

// The class-ID space: 0 to 320. IDs read from files are checked against it before they index a table.
constexpr int kClassIDCount = 321;

inline bool IsValidClassID(int classID)
{
    return classID >= 0 && classID < kClassIDCount;
}
