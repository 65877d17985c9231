#pragma once
// Small services on top of GameObject and Component that the rest of the engine and the managed API
// use: creating a game object from code with components named by class, broadcasting a message to
// every active game object, finding components up or down the hierarchy, finding game objects by tag
// and the main camera, turning a tag name into a number for scripts, describing objects and hierarchy
// paths in text, and null-safe class casts. Main thread only.
#include <cstdarg>
#include <cstdint>

#include "Runtime/Core/Memory/EngineString.h"
#include "Runtime/Core/Memory/dynamic_array.h"
#include "Runtime/Core/Utilities/UTF16String.h"

class Behaviour;
class Component;
class GameObject;
class Object;
struct MessageData;
struct MessageIdentifier;

// --- Creation ---
// A new active game object named name with the components named after it (class or script names, the
// list ended by a null name). A component that cannot be added is logged as an error and the next is
// still tried.
GameObject& CreateGameObject(const char* name, const char* firstComponent, ...) __attribute__((sentinel));
// The same with hide flags, active or not.
GameObject& CreateGameObjectWithHideFlags(const char* name, bool activate, int hideFlags, const char* firstComponent,
                                          ...) __attribute__((sentinel));
// Reset, name, awake (mode 4) and, for the first, activation.
void SetUpNewGameObject(GameObject& gameObject, const char* name);
void SetUpNewGameObjectInactive(GameObject& gameObject, const char* name);
void AddComponentsByNames(GameObject& gameObject, const char* firstName, ...) __attribute__((sentinel));
void AddComponentsByNamesV(GameObject& gameObject, const char* firstName, va_list names);
// The creation step of the managed GameObject constructor: "New Game Object" when name is null.
GameObject& NewGameObjectFromScript(const char* name);
// Reset, ResetAfterAdd, then Awake with mode 0.
void ResetObjectToDefaults(Object& object);

// --- Broadcast ---
// To every game object that is loaded and active at its turn, from a snapshot of the game objects
// taken first: one destroyed by an earlier receiver gets nothing, one created meanwhile neither.
void SendMessageToAllGameObjects(const MessageIdentifier& message, MessageData& data);

// --- Hierarchy queries ---
// For 114 the first script behaviour with a managed instance whose class is or derives from the
// script's; otherwise the first component derived from classID.
Component* FindComponentOfClassOrScript(GameObject& gameObject, int classID, Object* script);
// Pre-order over the hierarchy: this game object's components derived from classID in list order,
// then each child's, in sibling order.
void CollectComponentsInHierarchy(GameObject& gameObject, int classID, dynamic_array<Component*>& out);

// --- Tags ---
// Over the active tagged game objects, the one activated last first. Tag 0 (untagged) finds nothing.
GameObject* FindGameObjectWithTag(int tag);
void FindGameObjectsWithTag(int tag, dynamic_array<GameObject*>& out);
// The first enabled Camera on the game objects tagged "MainCamera", in that order; null when none.
Behaviour* FindMainCamera();
// The tag number of a script's tag name. A null name raises a null-reference exception, an undefined
// name the engine exception; both answer -1.
int TagFromNameForScript(const UTF16String* name);

// --- Text ---
// Names from the root down to the game object (or the component's), joined by "/"; empty for null and
// for objects that are neither.
EngineString GetHierarchyPath(Object* object);
// "Scene hierarchy path \"A/B\"", or empty when there is no path.
EngineString DescribeHierarchyPath(Object* object);
// "null", or "name (type)" with the managed class name of the object.
EngineString DescribeObject(Object* object);

// --- Casts ---
GameObject* CastToGameObject(Object* object);
Component* CastToComponent(Object* object);
// A script behaviour (class 114 or derived); the native class lives with the scripting bridge.
Component* CastToMonoBehaviour(Object* object);
