#pragma once
// The class registry: for every engine class its base, name, instance size, factory and abstract
// flag; name and ID lookups; the derived-from test the whole engine uses for type checks (one bit of a
// 321 x 321 matrix, no walk up the class chain); the classes' start-up and shut-down callbacks; and
// production of new objects by class ID.
//
// Registration runs on the main thread at start-up (RegisterAllClasses, then
// CallClassRegisterFunctions) before other threads use the registry; afterwards the tables are only
// read and take no lock. Class IDs read from files may be anything: every query checks them against
// 0..320 and answers "no class" / "not derived" outside it.
#include <cstdint>

#include "Runtime/Core/Memory/MemoryLabel.h"
#include "Runtime/Core/Memory/dynamic_array.h"
#include "Runtime/Objects/ClassID.h"
#include "Runtime/Objects/Object.h"

typedef Object* (*ClassFactory)(MemoryLabel label, ObjectCreationMode mode);
typedef void (*ClassCallback)();

struct ClassRecord
{
    const ClassRecord* base; // null for Object
    ClassFactory factory;    // null when the class cannot be produced (yet)
    int32_t classID;
    const char* name;        // static lifetime, unique
    int32_t instanceSize;
    bool isAbstract;
    bool additionalFlag;     // kept with the record; nothing reads it
};

// The registry's tables live between these two calls (object-registry start-up and clean-up).
void CreateClassRegistryTables();
void DestroyClassRegistryTables();

// Adds the class unless its ID is present (then the existing record is returned unchanged). The base
// pointer is the base ID's record at this moment. IDs outside 0..320 are refused with null.
const ClassRecord* AddClassToRegistry(int classID, int baseClassID, const char* name, int instanceSize,
                                      ClassFactory factory, bool isAbstract, bool additionalFlag);
const ClassRecord* FindClassRecord(int classID);
// "" when not registered.
const char* ClassNameForID(int classID);
// Exact, case-sensitive; -1 when not registered.
int ClassIDForName(const char* name);
// 0 when the class has no base or is not registered.
int GetBaseClassID(int classID);
// True when derived is base or has it among its ancestors. One bit read; false for IDs outside 0..320
// and before CallClassRegisterFunctions built the matrix.
bool IsDerivedFromClassID(int derivedClassID, int baseClassID);
// Appends in ascending order every registered class deriving from base (base included).
void CollectDerivedClassIDs(int baseClassID, dynamic_array<int32_t>& out, bool nonAbstractOnly);

// Stores a class's register function and callbacks (any may be null). A second call for the same ID
// logs "ClassID: %d is already registered. ClassID's have to be unique" and replaces the first set.
void RegisterClassCallbacks(int classID, ClassCallback registerFunction, ClassCallback initialize,
                            ClassCallback postInitialize, ClassCallback cleanup);
// Runs every register function in ascending class ID, then builds the registered-class set and the
// derived-from matrix. Afterwards the registry never changes in a run.
void CallClassRegisterFunctions();
void CallClassInitializeCallbacks();
void CallClassPostInitializeCallbacks();
// Calls every cleanup callback in ascending class ID, then frees the callback table.
void CallClassCleanupCallbacks();

// A new object of the class, or null for an unregistered class, an abstract one or one without a
// factory. instanceID 0 takes the next run-time ID. Registration in the instance-ID map follows the
// mode (ObjectCreationMode). Reset, Awake and the other set-up steps are the caller's.
Object* ProduceObject(int classID, int instanceID, MemoryLabel label, ObjectCreationMode mode);
