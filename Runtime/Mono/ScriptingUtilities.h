#pragma once
// The engine-side cores of the managed API operations that work across objects by managed type or by
// name: components of a type on a game object and its parents or children, all loaded objects of a
// type, destruction now or after a delay, scriptable objects made from code, messages sent by name to
// the scripts of a game object (and its ancestors), and the native class ID a managed class stands
// for. The internal-call natives unpack their managed arguments and call these.
//
// Main thread (scripts and the per-frame plugin message queue reach them). Costs: a component query
// walks the game objects it searches once and keeps its matches in a stack buffer (a heap buffer only
// past 32 matches); the list form reuses the list's items array when it is long enough, so a script
// that queries into the same list every frame allocates nothing. FindObjectsOfTypeForScript keeps up
// to 256 candidates on the stack.
#include <cstdint>

#include "Runtime/Mono/ScriptingAPI.h"

class GameObject;
class Object;

// Filled by the natives of the component queries.
struct ComponentQuery
{
    GameObject* gameObject; // where the search starts
    System::Object* type;   // the System.Type searched for
    System::Object* list;   // a List`1 to fill, or null for an array result
    bool recursive;
    bool firstOnly;
    bool includeInactive;
    int32_t direction; // 1: towards the parents; 0: towards the children; other values find nothing
    bool typedArray;   // the result's element class is the searched class instead of Component
};

// The first match's wrapper (first only), a new array of the matches' wrappers, or null after filling
// the list (or when nothing is found first only). A null type raises ArgumentException "Type cannot be
// null." into the managed caller.
System::Object* FindComponentsByManagedType(const ComponentQuery& query);
// A native component type answers by one derived-from test per component; other types as a query for
// the first match on the game object itself, inactive included.
System::Object* GetComponentByTypeFast(GameObject& gameObject, System::Object* type);

// Every loaded object of the type's class, as an array of the type. Mode 1 (the "FindObjectsOfType"
// call) leaves out persistent objects and what is not active in the hierarchy (scriptable objects
// stay); every mode but 2 leaves out objects whose hide flags hold 4. Null for a bad type, logged.
System::Array* FindObjectsOfTypeForScript(System::Object* type, int mode);

// Destroys after the delay (0: at the next delayed-call pass); a delay of 0 or less first disables
// the object's behaviours (a game object: its own and those of its direct children). Refused, with a
// message, when the player is not playing.
void DestroyObjectWithDelay(int32_t instanceID, float delay);
// The allow-assets flag is not passed on: destroying an asset is refused by the destruction itself.
void DestroyObjectNow(Object* object, bool allowAssets);

// A new scriptable object's managed instance; null (logged for names) when none can be made.
System::Object* CreateScriptableObjectFromType(System::Object* type);
System::Object* CreateScriptableObjectFromName(const char* className);
// The native of a scriptable object's managed constructor: binds the object under construction to a
// new engine object (warning that it should come from CreateInstance); returns the instance ID, which
// is the object's own when it already has one.
int32_t CreateScriptableObjectForNew(System::Object* managed);

// Calls the named method on every script behaviour of the game object (enabled or not) with the
// argument, starting a returned enumerator as a coroutine; true when at least one was called. Nothing
// when the game object is inactive. Stops at once when a call destroys the game object.
bool CallScriptMethodByName(GameObject& gameObject, const char* name, System::Object* argument);
// The same on the game object and then on each ancestor's; true when any call was made.
bool CallScriptMethodByNameUpwards(GameObject& gameObject, const char* name, System::Object* argument);
bool SendScriptMessage(GameObject& gameObject, const char* name, System::Object* argument);
bool SendScriptMessageUpwards(GameObject& gameObject, const char* name, System::Object* argument);

// The native class ID the managed class stands for (the nearest one up its parents); -1 when none.
int GetClassIDForScriptingClass(zm::ClassRecord* klass);
// Null for 0 and for IDs that name nothing; else the object's wrapper.
System::Object* ScriptingWrapperForInstanceID(int32_t instanceID);
// A new array of the element class holding the objects in order.
System::Array* CreateScriptingReferenceArray(System::Object* const* objects, int count, zm::ClassRecord* elementClass);
