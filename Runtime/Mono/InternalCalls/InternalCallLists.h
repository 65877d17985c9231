#pragma once
// Every internal call the engine implements, gathered from the per-class lists. This is the one place
// that names the lists; registration, the key table the tests check and the managed slots all come
// from them, so no key is ever written twice by hand.
//
// RegisterAllInternalCalls (ScriptingRuntime.h) registers the entries once, at runtime start, on the
// main thread, before any managed code runs. Costs: building the table sorts about 250 keys once.
#include <cstddef>

#include "Runtime/Core/Memory/EngineString.h"

#include "Runtime/Mono/BridgeInternalCalls.h"
#include "Runtime/Mono/CoroutineInternalCalls.h"
#include "Runtime/Mono/InternalCalls/AssetInternalCalls.h"
#include "Runtime/Mono/InternalCalls/MathInternalCalls.h"
#include "Runtime/Mono/InternalCalls/ObjectInternalCalls.h"
#include "Runtime/Mono/InternalCalls/PlayerInternalCalls.h"
#include "Runtime/Mono/InternalCalls/SettingsInternalCalls.h"

#define ZENTU_ENGINE_INTERNAL_CALL_LISTS(L)                                                                            \
    L(ZENTU_BRIDGE_INTERNAL_CALLS)                                                                                     \
    L(ZENTU_COROUTINE_INTERNAL_CALLS)                                                                                  \
    L(ZENTU_OBJECT_INTERNAL_CALLS)                                                                                     \
    L(ZENTU_COMPONENT_INTERNAL_CALLS)                                                                                  \
    L(ZENTU_GAMEOBJECT_INTERNAL_CALLS)                                                                                 \
    L(ZENTU_TRANSFORM_INTERNAL_CALLS)                                                                                  \
    L(ZENTU_RECTTRANSFORM_INTERNAL_CALLS)                                                                              \
    L(ZENTU_BEHAVIOUR_INTERNAL_CALLS)                                                                                  \
    L(ZENTU_MONOBEHAVIOUR_INTERNAL_CALLS)                                                                              \
    L(ZENTU_RESOURCES_INTERNAL_CALLS)                                                                                  \
    L(ZENTU_SCRIPTABLEOBJECT_INTERNAL_CALLS)                                                                           \
    L(ZENTU_ASSETBUNDLE_INTERNAL_CALLS)                                                                                \
    L(ZENTU_QUALITYSETTINGS_INTERNAL_CALLS)                                                                            \
    L(ZENTU_SCREEN_INTERNAL_CALLS)                                                                                     \
    L(ZENTU_APPLICATION_INTERNAL_CALLS)                                                                                \
    L(ZENTU_ASYNCOPERATION_INTERNAL_CALLS)                                                                             \
    L(ZENTU_TIME_INTERNAL_CALLS)                                                                                       \
    L(ZENTU_INPUT_INTERNAL_CALLS)                                                                                      \
    L(ZENTU_RANDOM_INTERNAL_CALLS)                                                                                     \
    L(ZENTU_PLAYERPREFS_INTERNAL_CALLS)                                                                                \
    L(ZENTU_DEBUG_INTERNAL_CALLS)                                                                                      \
    L(ZENTU_LAYERMASK_INTERNAL_CALLS)                                                                                  \
    L(ZENTU_VECTOR3_INTERNAL_CALLS)                                                                                    \
    L(ZENTU_QUATERNION_INTERNAL_CALLS)                                                                                 \
    L(ZENTU_MATRIX4X4_INTERNAL_CALLS)                                                                                  \
    L(ZENTU_BOUNDS_INTERNAL_CALLS)

struct InternalCallEntry
{
    const char* key;
    const void* function;
};

// One entry of a list in the lists' form, X(name, key, Return, Parameters). Converting each native to
// its list's function type means a native defined with other parameter types leaves the declared one
// undefined, and the link fails.
#define ZENTU_INTERNAL_CALL_ENTRY(name, key, Return, Parameters)                                                       \
    InternalCallEntry{key, reinterpret_cast<const void*>(static_cast<Return(*) Parameters>(&name))},

// Modules above the scripting bridge (2D physics, ...) keep their lists beside their natives, in the
// same form, and register them from their module registration (the player's module list) with
// RegisterModuleInternalCalls: into the same table, each key once, before any script runs. The
// entries must outlive the process's scripts (a static array).
void RegisterModuleInternalCalls(const InternalCallEntry* entries, size_t count);
// Every module entry registered so far, in registration order; count receives their number.
const InternalCallEntry* const* GetModuleInternalCalls(size_t* count);

// The entries in registration order: grouped by class, the classes in case-insensitive order of the
// class part of their keys ("GL" after "Gizmos"), each class's own calls in list order.
const InternalCallEntry* GetEngineInternalCalls(size_t* count);
// The class part of a key: between "ZentuEngine." and "::" ("Rendering.SphericalHarmonicsL2").
EngineString InternalCallClassPart(const char* key);
