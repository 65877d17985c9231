#pragma once
// The engine's whole class table is registered from the start, because the derived-from matrix, the
// message tables, the manager slots and the component tables depend on all of it. What a class's
// implementation brings (factory, instance size, start-up and shut-down callbacks) is attached by its
// subsystem before registration; a class whose implementation is not attached is registered with no
// factory, and producing it gives null.
//
// Start-up order, main thread: each subsystem attaches its classes; RegisterAllClasses;
// CallClassRegisterFunctions (ClassRegistry.h); then the initialise callbacks.
#include "Runtime/Objects/ClassRegistry.h"

struct ClassImplementation
{
    ClassFactory factory;
    int instanceSize;
    ClassCallback initialize;
    ClassCallback postInitialize;
    ClassCallback cleanup;
};

// Replaces what was attached for the class. classID must be one of the table's.
void AttachClassImplementation(int classID, const ClassImplementation& implementation);

// Attaches the implementations that the object model's own library holds. Subsystems above it attach
// theirs from their own start-up.
void AttachObjectModelClasses();

// Enters every class of the table but Object into the callback table, each with a register function
// that registers its ancestors first and then itself with the table's values and what is attached.
void RegisterAllClasses();
