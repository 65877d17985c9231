#pragma once
// The engine's whole class table is registered from the start, because the derived-from matrix, the
// message tables, the manager slots and the component tables depend on all of it. What a class's
// implementation brings (factory, instance size, start-up and shut-down callbacks) is attached by the
// class registration of the library that implements it (its module, a column of the table); a class
// whose implementation is not attached is registered with no factory, and producing it gives null.
//
// Start-up order, main thread (StartObjectModel, ObjectModelStartup.h): each module's class
// registration; RegisterAllClasses; CallClassRegisterFunctions (ClassRegistry.h);
// ReportMissingClassImplementations; then the initialise callbacks.
#include <cstdint>

#include "Runtime/Objects/ClassRegistry.h"

struct ClassImplementation
{
    ClassFactory factory;
    int instanceSize;
    ClassCallback initialize;
    ClassCallback postInitialize;
    ClassCallback cleanup;
};

// The libraries that implement classes of the table, named in its module column. None is a class
// whose subsystem is not built yet.
enum ClassModule : uint8_t
{
    kClassModuleNone,
    kClassModuleObjects,
    kClassModulePlayer,
    kClassModuleCamera,
    kClassModulePersistence,
    kClassModuleSceneLoading,
    kClassModulePhysics,
    kClassModuleMeshes,
    kClassModuleRenderer,
    kClassModuleMono,
    kClassModuleDirector,
    kClassModulePhysics2D,
    kClassModuleAnimation,
    kClassModuleTextures,
    kClassModuleShaders,
    kClassModuleText,
    kClassModuleAudio,
    kClassModuleLighting,
    kClassModuleCount
};
// One bit per ClassModule.
typedef uint32_t ClassModuleSet;

const char* ClassModuleName(ClassModule module);

// Replaces what was attached for the class. classID must be one of the table's. Inside a module's
// registration (BeginClassModuleRegistration) a class that the table gives to another module is
// refused with an error: the table would not demand its implementation.
void AttachClassImplementation(int classID, const ClassImplementation& implementation);

// Called first by a module's class registration: the module is built into this program, and the
// attachments that follow are checked against its rows of the table. EndClassModuleRegistration
// ends the check (attachments of test classes are not a module's).
void BeginClassModuleRegistration(ClassModule module);
void EndClassModuleRegistration();
// The modules whose registration ran in this process.
ClassModuleSet GetBuiltClassModules();

// Logs an error for every concrete class of the given modules that has no factory attached, and
// returns how many there are. Abstract classes need none.
int ReportMissingClassImplementations(ClassModuleSet modules);

// Enters every class of the table but Object into the callback table, each with a register function
// that registers its ancestors first and then itself with the table's values and what is attached.
void RegisterAllClasses();
