/*
 * Forwards the object model's script questions to functions installed by the scripting bridge, and
 * gives a neutral answer where none is installed. A single file-level table holds the function
 * pointers, and each wrapper tests its own entry at the time of the call, so installing or
 * removing hooks takes effect from the next call on. Some wrappers also answer for a null class or
 * object themselves, which keeps null from reaching those hooks; the others pass their arguments
 * on unchecked.
 */
#include "Runtime/Objects/ScriptComponentHooks.h"

#include "Runtime/Core/Utilities/Logging.h"

namespace
{
// Zero-initialised, so every entry is null and the fallbacks apply until a table is installed.
ScriptComponentHooks s_Hooks = {};
} // namespace

// Copies the table, so the caller's need not outlive the call and later edits to it have no
// effect. The old table is replaced whole, not merged: an entry left null in the new one removes
// the hook that was there.
void SetScriptComponentHooks(const ScriptComponentHooks* hooks)
{
    s_Hooks = hooks ? *hooks : ScriptComponentHooks{};
}

// Refers to the live table, so a held reference shows the new entries after the next
// SetScriptComponentHooks.
const ScriptComponentHooks& GetScriptComponentHooks()
{
    return s_Hooks;
}

// Calls the hook when installed, else answers the given value.
#define ZENTU_SCRIPT_HOOK_CALL(hook, fallback, ...) (s_Hooks.hook ? s_Hooks.hook(__VA_ARGS__) : (fallback))

Object* FindScriptForClass(ScriptingClassPtr klass)
{
    return klass ? ZENTU_SCRIPT_HOOK_CALL(findScriptForClass, nullptr, klass) : nullptr;
}
Object* FindScriptByClassName(const char* className)
{
    return ZENTU_SCRIPT_HOOK_CALL(findScriptByClassName, nullptr, className);
}
// The fallback must not be 0, because 0 is kScriptIsBehaviour and would report a usable script.
int GetScriptKind(Object* script)
{
    return ZENTU_SCRIPT_HOOK_CALL(getScriptKind, int(kScriptNotBehaviour), script);
}
bool IsEditorScript(Object* script)
{
    return ZENTU_SCRIPT_HOOK_CALL(isEditorScript, false, script);
}
ScriptingClassPtr GetScriptClass(Object* script)
{
    return script ? ZENTU_SCRIPT_HOOK_CALL(getScriptClass, nullptr, script) : nullptr;
}
Object* CreateScriptForClass(ScriptingClassPtr klass)
{
    return ZENTU_SCRIPT_HOOK_CALL(createScriptForClass, nullptr, klass);
}
// Without a class or a hook this is an empty string and not null, as for the namespace and full
// name below.
const char* GetScriptingClassName(ScriptingClassPtr klass)
{
    return klass ? ZENTU_SCRIPT_HOOK_CALL(getClassName, "", klass) : "";
}
const char* GetScriptingClassNamespace(ScriptingClassPtr klass)
{
    return klass ? ZENTU_SCRIPT_HOOK_CALL(getClassNamespace, "", klass) : "";
}
const char* GetScriptingClassFullName(ScriptingClassPtr klass)
{
    return klass ? ZENTU_SCRIPT_HOOK_CALL(getClassFullName, "", klass) : "";
}
// Null on either side is false, even when both are null. Equal classes are true before the hook is
// asked, so that case also works without a runtime.
bool IsScriptingSubclassOf(ScriptingClassPtr klass, ScriptingClassPtr base)
{
    if (klass == nullptr || base == nullptr)
        return false;
    return klass == base || ZENTU_SCRIPT_HOOK_CALL(isSubclassOf, false, klass, base);
}
ScriptingClassPtr GetScriptingClassForClassID(int classID)
{
    return ZENTU_SCRIPT_HOOK_CALL(getClassForClassID, nullptr, classID);
}
ScriptingClassPtr GetMonoBehaviourScriptingClass()
{
    return ZENTU_SCRIPT_HOOK_CALL(getMonoBehaviourClass, nullptr);
}
ScriptingClassPtr GetScriptingClassOfTypeObject(void* typeObject)
{
    return typeObject ? ZENTU_SCRIPT_HOOK_CALL(getClassOfTypeObject, nullptr, typeObject) : nullptr;
}
ScriptingClassPtr GetParentTypeDisallowingMultipleInclusion(ScriptingClassPtr klass)
{
    return klass ? ZENTU_SCRIPT_HOOK_CALL(getParentTypeDisallowingMultipleInclusion, nullptr, klass) : nullptr;
}
// Without a class or a hook, out is left untouched, so anything it already held stays in it.
bool GetRequiredComponentsOfScript(ScriptingClassPtr klass, dynamic_array<ScriptingClassPtr>& out)
{
    return klass ? ZENTU_SCRIPT_HOOK_CALL(getRequiredComponents, false, klass, out) : false;
}
ScriptingClassPtr GetBehaviourScriptingClass(Object* behaviour)
{
    return ZENTU_SCRIPT_HOOK_CALL(getBehaviourClass, nullptr, behaviour);
}
bool BehaviourHasManagedInstance(Object* behaviour)
{
    return ZENTU_SCRIPT_HOOK_CALL(hasManagedInstance, false, behaviour);
}
// ZENTU_SCRIPT_HOOK_CALL yields a value, so hooks that return nothing are tested by hand; a
// missing one makes the call do nothing.
void SetBehaviourScript(Object* behaviour, Object* script)
{
    if (s_Hooks.setBehaviourScript)
        s_Hooks.setBehaviourScript(behaviour, script);
}
void SetBehaviourClassAndCreateInstance(Object* behaviour, ScriptingClassPtr klass)
{
    if (s_Hooks.setBehaviourClassAndCreateInstance)
        s_Hooks.setBehaviourClassAndCreateInstance(behaviour, klass);
}
bool IsBehaviourBeingDestroyed(Object* behaviour)
{
    return ZENTU_SCRIPT_HOOK_CALL(isBehaviourBeingDestroyed, false, behaviour);
}
void InitializeBehaviourFromClone(Object* clone, Object* source)
{
    if (s_Hooks.initializeBehaviourFromClone)
        s_Hooks.initializeBehaviourFromClone(clone, source);
}
void* GetScriptingWrapper(Object* object)
{
    return object ? ZENTU_SCRIPT_HOOK_CALL(getScriptingWrapper, nullptr, object) : nullptr;
}
// False covers both a missing hook and a method that was not found; the caller cannot tell the two
// apart.
bool CallScriptMethodByName(GameObject& gameObject, const char* method, const char* payload, int length)
{
    return ZENTU_SCRIPT_HOOK_CALL(callScriptMethodByName, false, gameObject, method, payload, length);
}
void SendReapplyDrivenPropertiesToScripts(Object* rectTransform)
{
    if (s_Hooks.sendReapplyDrivenProperties)
        s_Hooks.sendReapplyDrivenProperties(rectTransform);
}
// In the logging case control returns to the caller, so code after this call must not count on
// having been left by an exception.
void RaiseNullReferenceException(const char* message)
{
    if (s_Hooks.raiseNullReferenceException)
        s_Hooks.raiseNullReferenceException(message);
    else
        ErrorString(message);
}
// Follows the same pattern as RaiseNullReferenceException, including the return to the caller
// after logging.
void RaiseEngineException(const char* message)
{
    if (s_Hooks.raiseEngineException)
        s_Hooks.raiseEngineException(message);
    else
        ErrorString(message);
}
