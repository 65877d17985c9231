#pragma once
// The rules that keep a game object's set of components valid, and adding and removing components
// under them. Adding checks, in a fixed order, destruction under way, the class, conflicts with
// existing and planned components, duplicates, generated prefabs, abstract classes and the
// requirements (recursively, so a missing required component is planned first); for script behaviours
// also the script's kind, the multiple-inclusion attribute and the script's own requirements. Nothing
// is created before the whole plan has passed. Removing is refused while another component depends on
// the one removed.
//
// Every function that may refuse takes an optional error text owned by the caller: with it a refusal
// writes the exact message, without it a refusal only answers failure. Main thread only.
#include <cstdint>

#include "Runtime/Core/Memory/EngineString.h"
#include "Runtime/Core/Memory/dynamic_array.h"
#include "Runtime/Objects/ScriptComponentHooks.h"

class Component;
class GameObject;

// One component an add plans to create, or a class the current check accepted or is checking.
struct AddPlanEntry
{
    int32_t classID;
    ScriptingClassPtr scriptClass; // null for native classes
};
typedef dynamic_array<AddPlanEntry> AddPlanList;

// Checks, then creates every planned component in order (requirements first) and returns the one
// created last, which is the requested one; null, with nothing created, when the check fails. A
// creation that fails in the middle does not stop the later ones; its message is appended to error.
Component* AddComponent(GameObject& gameObject, int classID, ScriptingClassPtr scriptClass, EngineString* error);
// The check alone; appends to planned (creation order) and pending (everything accepted or being
// checked), both normally empty TempAlloc arrays.
bool CanAddComponent(GameObject& gameObject, int classID, ScriptingClassPtr scriptClass, AddPlanList& planned,
                     AddPlanList& pending, EngineString* error);
// True for a class that is not abstract; for an abstract one the message names its concrete classes.
bool CheckRequiredClassIsConcrete(GameObject& gameObject, int classID, EngineString* error);
// Creates one component without the rules, finding the script asset of the class first.
Component* AddComponentWithClass(GameObject& gameObject, int classID, ScriptingClassPtr scriptClass,
                                 EngineString* error);
Component* AddComponentUnchecked(GameObject& gameObject, int classID, ScriptingClassPtr scriptClass, Object* script,
                                 EngineString* error);
// A native class by name (with or without the "ZentuEngine." prefix), else a script class by name.
Component* AddComponentByName(GameObject& gameObject, const char* className, EngineString* error);
// The native of the managed AddComponent(Type): the new component's managed wrapper, or null after a
// warning (invalid or unknown type) or a logged refusal.
void* AddComponentFromScript(GameObject& gameObject, void* typeObject);

// False for a detached or unlisted component, a Transform, or the last component of its kind while
// another component depends on it.
bool CanRemoveComponent(Component& component, EngineString* error);
