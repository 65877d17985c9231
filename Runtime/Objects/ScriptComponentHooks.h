#pragma once
// What the component rules, instantiation, the scene queries, the plugin message queue and
// RectTransform need from the scripting bridge: script assets and their kinds, managed classes and
// their relations, the script behaviour's own set-up, calls into managed code and managed exceptions.
// The bridge lives in a layer above the object model and fills this table when it starts; until then
// (and in programs without a managed runtime) every call answers "no script, no class, nothing to
// call", so native components work on their own.
//
// Main thread, like the callers. Managed classes and type objects are opaque handles here.
#include <cstdint>

#include "Runtime/Core/Memory/dynamic_array.h"

class GameObject;
class Object;
struct ScriptingClass; // a managed class of the runtime; never dereferenced here
typedef ScriptingClass* ScriptingClassPtr;

// Script kinds a script asset reports: 0 is a usable behaviour script; the others say why it is not.
enum ScriptKind
{
    kScriptIsBehaviour = 0,
    kScriptNotBehaviour = 1,
    kScriptNotCompiled = -1,
    kScriptClassNameMismatch = -3,
    kScriptIsAbstract = -4,
    kScriptIsInterface = -5,
    kScriptIsGeneric = -6
};

struct ScriptComponentHooks
{
    // --- Script assets (MonoScript objects) ---
    // The script asset describing the class (the MonoManager's lookup); null when none.
    Object* (*findScriptForClass)(ScriptingClassPtr klass);
    Object* (*findScriptByClassName)(const char* className);
    int (*getScriptKind)(Object* script);
    bool (*isEditorScript)(Object* script);
    ScriptingClassPtr (*getScriptClass)(Object* script);
    // A script asset made at run time for a class no asset describes yet.
    Object* (*createScriptForClass)(ScriptingClassPtr klass);

    // --- Managed classes ---
    const char* (*getClassName)(ScriptingClassPtr klass);
    const char* (*getClassNamespace)(ScriptingClassPtr klass);
    // Namespace and name, as scripts show it ("Game.Ship").
    const char* (*getClassFullName)(ScriptingClassPtr klass);
    // True when klass is base or derives from it.
    bool (*isSubclassOf)(ScriptingClassPtr klass, ScriptingClassPtr base);
    // The managed class registered for a native class ID; null when none.
    ScriptingClassPtr (*getClassForClassID)(int classID);
    ScriptingClassPtr (*getMonoBehaviourClass)();
    // The class a managed type object stands for; null for an invalid type.
    ScriptingClassPtr (*getClassOfTypeObject)(void* typeObject);
    // AttributeHelperEngine.GetParentTypeDisallowingMultipleInclusion; null when none.
    ScriptingClassPtr (*getParentTypeDisallowingMultipleInclusion)(ScriptingClassPtr klass);
    // AttributeHelperEngine.GetRequiredComponents: appends the required classes in array order (null
    // elements included); false when the method answered null.
    bool (*getRequiredComponents)(ScriptingClassPtr klass, dynamic_array<ScriptingClassPtr>& out);

    // --- Script behaviours (class 114) ---
    // The class of the behaviour's script (its instance's class); null without one.
    ScriptingClassPtr (*getBehaviourClass)(Object* behaviour);
    bool (*hasManagedInstance)(Object* behaviour);
    void (*setBehaviourScript)(Object* behaviour, Object* script);
    void (*setBehaviourClassAndCreateInstance)(Object* behaviour, ScriptingClassPtr klass);
    // The behaviour's OnDisable/OnDestroy is running as part of its destruction.
    bool (*isBehaviourBeingDestroyed)(Object* behaviour);
    // Copies the script and the managed instance of source into a freshly produced clone.
    void (*initializeBehaviourFromClone)(Object* clone, Object* source);

    // --- Calls into managed code ---
    // The managed wrapper of an object, created on demand; null without a runtime.
    void* (*getScriptingWrapper)(Object* object);
    // Calls the named method with a managed string of the payload's length on the game object's
    // enabled script behaviours; false when none has such a method.
    bool (*callScriptMethodByName)(GameObject& gameObject, const char* method, const char* payload, int length);
    // RectTransform.SendReapplyDrivenProperties(rectTransform) in the engine's managed library.
    void (*sendReapplyDrivenProperties)(Object* rectTransform);
    // Managed exceptions, raised into the calling managed frame.
    void (*raiseNullReferenceException)(const char* message);
    void (*raiseEngineException)(const char* message);
};

// Null entries keep their "no runtime" answer; null removes the whole table.
void SetScriptComponentHooks(const ScriptComponentHooks* hooks);
const ScriptComponentHooks& GetScriptComponentHooks();

// The calls, each with its "no runtime" answer.
Object* FindScriptForClass(ScriptingClassPtr klass);
Object* FindScriptByClassName(const char* className);
int GetScriptKind(Object* script);
bool IsEditorScript(Object* script);
ScriptingClassPtr GetScriptClass(Object* script);
Object* CreateScriptForClass(ScriptingClassPtr klass);
const char* GetScriptingClassName(ScriptingClassPtr klass);
const char* GetScriptingClassNamespace(ScriptingClassPtr klass);
const char* GetScriptingClassFullName(ScriptingClassPtr klass);
bool IsScriptingSubclassOf(ScriptingClassPtr klass, ScriptingClassPtr base);
ScriptingClassPtr GetScriptingClassForClassID(int classID);
ScriptingClassPtr GetMonoBehaviourScriptingClass();
ScriptingClassPtr GetScriptingClassOfTypeObject(void* typeObject);
ScriptingClassPtr GetParentTypeDisallowingMultipleInclusion(ScriptingClassPtr klass);
bool GetRequiredComponentsOfScript(ScriptingClassPtr klass, dynamic_array<ScriptingClassPtr>& out);
ScriptingClassPtr GetBehaviourScriptingClass(Object* behaviour);
bool BehaviourHasManagedInstance(Object* behaviour);
void SetBehaviourScript(Object* behaviour, Object* script);
void SetBehaviourClassAndCreateInstance(Object* behaviour, ScriptingClassPtr klass);
bool IsBehaviourBeingDestroyed(Object* behaviour);
void InitializeBehaviourFromClone(Object* clone, Object* source);
void* GetScriptingWrapper(Object* object);
bool CallScriptMethodByName(GameObject& gameObject, const char* method, const char* payload, int length);
void SendReapplyDrivenPropertiesToScripts(Object* rectTransform);
// Without a runtime there is no managed frame to raise into: the message is logged as an error.
void RaiseNullReferenceException(const char* message);
void RaiseEngineException(const char* message);
