/*
 * Connects engine code that knows nothing of the managed runtime to the scripting library, through
 * five tables of function pointers. Engine code calls an entry with opaque pointers; the entry
 * casts them to runtime types, checks what it needs and forwards to the scripting manager, a
 * script asset, a script behaviour or an invocation. Two tables are constants whose entries are
 * matched by position, as is the run-on-load table, while the component and unload tables are
 * filled by name in a function. Lookups that depend on the scripting manager answer null or false
 * while there is none. The only state shared between calls is the report target of a liveness pass
 * and the per-thread buffer for full class names.
 */
#include "Runtime/Mono/ScriptingBridgeHooks.h"

#include <string>

#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Mono/ScriptingWrapper.h"
#include "Runtime/Objects/ManagedCollision.h"
#include "Runtime/Objects/ObjectHooks.h"
#include "Runtime/Objects/ScriptComponentHooks.h"
#include "Runtime/Persistence/UnloadScriptingHooks.h"
#include "Runtime/Player/RuntimeInitializeOnLoadManager.h"

namespace
{
// The seams pass managed classes and objects as opaque pointers.
zm::ClassRecord* ClassOf(ScriptingClassPtr klass)
{
    // Only the pointer type changes here, so the value must really be a class record that came out
    // through Opaque or an equal cast.
    return reinterpret_cast<zm::ClassRecord*>(klass);
}
// The inverse of ClassOf. Null stays null, which lets the hooks wrap a failed lookup without a
// separate branch.
ScriptingClassPtr Opaque(zm::ClassRecord* klass)
{
    return reinterpret_cast<ScriptingClassPtr>(klass);
}
System::Object* ObjectOf(void* object)
{
    return static_cast<System::Object*>(object);
}

// Null while no scripting manager exists, so each user tests the result before reading a class or
// method from it.
const CommonScriptingClasses* Common()
{
    ScriptingManager* manager = GetScriptingManagerOrNull();
    return manager ? &manager->GetCommonClasses() : nullptr;
}

// ---- Object model ----------------------------------------------------------------------------------

const ScriptingHooks kScriptingHooks = {
    [](void* wrapper) -> uintptr_t { return CreateScriptingGCHandle(ObjectOf(wrapper)); },
    [](uintptr_t handle) { FreeScriptingGCHandle(uint32_t(handle)); },
    [](void* wrapper, Object* object) { SetWrapperNativeObject(ObjectOf(wrapper), object); },
    [](void* wrapper, int instanceID) { SetWrapperInstanceID(ObjectOf(wrapper), instanceID); },
    [](Object* behaviour)
    {
        // The cast is unchecked, unlike in AsBehaviour: the caller must pass a MonoBehaviour. A
        // behaviour whose script cannot be resolved gets order 0.
        MonoScript* script = DereferenceScriptPPtr(static_cast<MonoBehaviour*>(behaviour)->GetScript());
        return script ? script->GetExecutionOrder() : 0;
    },
    [](Object* behaviour, const void*& address, uint32_t& size)
    {
        auto* monoBehaviour = static_cast<MonoBehaviour*>(behaviour);
        System::Object* instance = monoBehaviour->GetInstance();
        // On false, address and size keep whatever the caller had in them, so they may be read
        // only after true.
        if (instance == nullptr || monoBehaviour->GetClass() == nullptr)
            return false;
        // This is the start of the object itself, header included, not its first field.
        address = instance;
        size = uint32_t(GetScriptingClassInstanceSize(monoBehaviour->GetClass()));
        return true;
    },
};

// Turns both null and an object of another class into null, so the hooks below can take any Object
// and need a single test.
MonoScript* AsScript(Object* object)
{
    return object && object->IsDerivedFrom(kClassMonoScript) ? static_cast<MonoScript*>(object) : nullptr;
}
MonoBehaviour* AsBehaviour(Object* object)
{
    return object && object->IsDerivedFrom(kClassMonoBehaviour) ? static_cast<MonoBehaviour*>(object) : nullptr;
}

// ---- Component rules -------------------------------------------------------------------------------

System::Object* InvokeWithTypeObject(ScriptingMethodRef method, zm::ClassRecord* klass)
{
    // Null has several meanings for the callers: no method, no class, a method that returned null,
    // or one that threw. In the last case the invocation has already reported the exception.
    if (!method || klass == nullptr)
        return nullptr;
    ScriptingInvocation invocation(method);
    // The managed helpers take a System.Type rather than a class record, so the class is passed as
    // its type object. No target is set, which suits static methods.
    invocation.AddObjectArgument(GetScriptingTypeObject(klass));
    return invocation.InvokeDiscardingException();
}

ScriptComponentHooks MakeScriptComponentHooks()
{
    // Value initialization leaves any member that is not assigned below as null instead of
    // garbage.
    ScriptComponentHooks hooks = {};
    hooks.findScriptForClass = [](ScriptingClassPtr klass) -> Object*
    {
        MonoManager* manager = GetMonoManagerPtr();
        return manager ? manager->FindScriptForClass(ClassOf(klass)) : nullptr;
    };
    hooks.findScriptByClassName = [](const char* name) -> Object*
    {
        MonoManager* manager = GetMonoManagerPtr();
        return manager ? manager->FindScriptByClassName(name) : nullptr;
    };
    // Null and objects that are not scripts report the "not initialized" kind, so callers need no
    // separate error value.
    hooks.getScriptKind = [](Object* script)
    { return AsScript(script) ? AsScript(script)->GetScriptKind() : int(kMonoScriptNotInitialized); };
    hooks.isEditorScript = [](Object* script) { return AsScript(script) && AsScript(script)->IsEditorScript(); };
    hooks.getScriptClass = [](Object* script)
    { return Opaque(AsScript(script) ? AsScript(script)->GetClass() : nullptr); };
    hooks.createScriptForClass = [](ScriptingClassPtr klass) -> Object*
    { return CreateMonoScriptForClass(ClassOf(klass)); };
    hooks.getBehaviourClass = [](Object* behaviour)
    { return Opaque(AsBehaviour(behaviour) ? AsBehaviour(behaviour)->GetClass() : nullptr); };
    hooks.hasManagedInstance = [](Object* behaviour)
    { return AsBehaviour(behaviour) && AsBehaviour(behaviour)->GetInstance() != nullptr; };
    hooks.setBehaviourScript = [](Object* behaviour, Object* script)
    {
        // The script is stored by instance ID, not by address; a null script becomes ID 0. A
        // target that is not a MonoBehaviour is ignored.
        if (MonoBehaviour* target = AsBehaviour(behaviour))
            target->SetScript(PPtr<MonoScript>(script ? script->GetInstanceID() : 0));
    };
    hooks.setBehaviourClassAndCreateInstance = [](Object* behaviour, ScriptingClassPtr klass)
    {
        if (MonoBehaviour* target = AsBehaviour(behaviour))
            target->SetClassAndCreateInstance(ClassOf(klass));
    };
    hooks.isBehaviourBeingDestroyed = [](Object* behaviour)
    { return AsBehaviour(behaviour) && AsBehaviour(behaviour)->IsDestroying(); };
    hooks.initializeBehaviourFromClone = [](Object* clone, Object* source)
    {
        // Both ends must be script behaviours; otherwise nothing is copied and the caller is not
        // told.
        if (AsBehaviour(clone) && AsBehaviour(source))
            AsBehaviour(clone)->InitializeFromClone(*AsBehaviour(source));
    };
    hooks.callScriptMethodByName = &CallScriptMethodByNameInBehaviours;
    // The three name hooks read the record directly, so klass must not be null, whereas
    // isSubclassOf below accepts null and answers false.
    hooks.getClassName = [](ScriptingClassPtr klass) { return ClassOf(klass)->name; };
    hooks.getClassNamespace = [](ScriptingClassPtr klass) { return ClassOf(klass)->namespaze; };
    hooks.getClassFullName = [](ScriptingClassPtr klass) -> const char*
    {
        // The caller uses the text before the next call on this thread.
        thread_local std::string fullName;
        zm::ClassRecord* record = ClassOf(klass);
        // Assignment replaces the previous name, so the pointer handed out earlier on this thread
        // is no longer valid. Namespace "A" with name "B" gives "A.B"; an empty namespace gives
        // just "B", without a leading dot.
        fullName = record->namespaze;
        if (!fullName.empty())
            fullName += '.';
        fullName += record->name;
        return fullName.c_str();
    };
    hooks.isSubclassOf = [](ScriptingClassPtr klass, ScriptingClassPtr base)
    { return klass && base && IsScriptingSubclassOf(ClassOf(klass), ClassOf(base)); };
    hooks.getClassForClassID = [](int classID)
    {
        ScriptingManager* manager = GetScriptingManagerOrNull();
        return Opaque(manager ? manager->GetClassForClassID(classID) : nullptr);
    };
    hooks.getMonoBehaviourClass = []
    {
        const CommonScriptingClasses* common = Common();
        return Opaque(common ? common->monoBehaviour : nullptr);
    };
    hooks.getClassOfTypeObject = [](void* typeObject)
    { return Opaque(GetScriptingClassFromSystemType(ObjectOf(typeObject))); };
    hooks.getParentTypeDisallowingMultipleInclusion = [](ScriptingClassPtr klass)
    {
        const CommonScriptingClasses* common = Common();
        if (common == nullptr)
            return Opaque(nullptr);
        System::Object* type = InvokeWithTypeObject(
            common->attributeHelperEngine_GetParentTypeDisallowingMultipleInclusion, ClassOf(klass));
        return Opaque(GetScriptingClassFromSystemType(type));
    };
    // True means the query ran, even if the returned array was empty and nothing was added. False
    // means no manager, no helper method, an exception or a null array. Classes are appended, so
    // entries already in out stay there.
    hooks.getRequiredComponents = [](ScriptingClassPtr klass, dynamic_array<ScriptingClassPtr>& out)
    {
        const CommonScriptingClasses* common = Common();
        if (common == nullptr)
            return false;
        auto* types = static_cast<System::Array*>(
            InvokeWithTypeObject(common->attributeHelperEngine_GetRequiredComponents, ClassOf(klass)));
        if (types == nullptr)
            return false;
        for (int i = 0; i < GetScriptingArrayLength(types); ++i)
            out.push_back(Opaque(GetScriptingClassFromSystemType(GetScriptingArrayReferenceElement(types, i))));
        return true;
    };
    hooks.getScriptingWrapper = [](Object* object) -> void* { return GetOrCreateScriptingWrapper(object); };
    // The message goes through "%s" because the function formats its first argument: a percent
    // sign in the text would otherwise be read as a conversion.
    hooks.raiseNullReferenceException = [](const char* message)
    { RaiseNullReferenceExceptionFormatted("%s", message); };
    hooks.raiseEngineException = [](const char* message) { RaiseZentuException("%s", message); };
    return hooks;
}

// ---- Collision messages ----------------------------------------------------------------------------

const ManagedCollisionServices kCollisionServices = {
    [](Object* object) -> void* { return GetOrCreateScriptingWrapper(object); },
    [](int32_t count, ManagedContactPoint** elements) -> void*
    {
        // The caller gets two results: the managed array and the address of its first element,
        // through which contacts can be written in place. Without a manager or contact point class
        // both are null.
        const CommonScriptingClasses* common = Common();
        System::Array* array =
            common && common->contactPoint ? CreateScriptingArray(common->contactPoint, count) : nullptr;
        *elements = array ? static_cast<ManagedContactPoint*>(ScriptingArrayElementAddress(array, 0, 0)) : nullptr;
        return array;
    },
    [](ManagedCollisionFields** fields) -> void*
    {
        const CommonScriptingClasses* common = Common();
        // The fields begin right after the object header, so the returned pointer skips
        // kObjectHeaderSize bytes. ManagedCollisionFields must therefore match the field layout of
        // the managed class. If no object is created, both results are null.
        System::Object* collision = common ? CreateScriptingObjectOrNull(common->collision) : nullptr;
        *fields =
            collision
                ? reinterpret_cast<ManagedCollisionFields*>(reinterpret_cast<char*>(collision) + zm::kObjectHeaderSize)
                : nullptr;
        return collision;
    },
};

// ---- Unloading unused assets -----------------------------------------------------------------------

// One pass at a time, on the main thread: the engine's report function and its data.
struct LivenessReport
{
    ReportManagedLiveObjectsFunction report;
    // Handed back unchanged with every report.
    void* userData;
};
// The callback given to the runtime captures nothing and ignores its own data argument, so it
// finds its target here. A second pass begun before the first ended would redirect the first one's
// reports.
LivenessReport s_LivenessReport;

UnloadScriptingHooks MakeUnloadHooks()
{
    UnloadScriptingHooks hooks = {};
    hooks.beginLivenessCalculation = [](int nativeClassID, int objectLimit, ReportManagedLiveObjectsFunction report,
                                        void* userData) -> void*
    {
        ScriptingManager* manager = GetScriptingManagerOrNull();
        zm::ClassRecord* filter = manager ? manager->GetClassForClassID(nativeClassID) : nullptr;
        // A null handle tells the caller that no pass was begun; the stored report target is left
        // alone in that case.
        if (filter == nullptr)
            return nullptr;
        // Stored before the pass begins, because the callback reads it whenever the runtime
        // reports objects.
        s_LivenessReport = LivenessReport{report, userData};
        return BeginScriptingLivenessCalculation(
            filter, objectLimit,
            [](System::Object* const* objects, int count, void*)
            { s_LivenessReport.report(reinterpret_cast<void* const*>(objects), count, s_LivenessReport.userData); },
            nullptr);
    };
    hooks.livenessFromStatics = [](void* handle)
    { ScriptingLivenessFromStatics(static_cast<ScriptingLivenessState*>(handle)); };
    // The argument order differs on the two sides: the hook takes the handle first, the runtime
    // function takes the object first.
    hooks.livenessFromRoot = [](void* handle, void* object)
    { ScriptingLivenessFromRoot(ObjectOf(object), static_cast<ScriptingLivenessState*>(handle)); };
    hooks.endLivenessCalculation = [](void* handle)
    { EndScriptingLivenessCalculation(static_cast<ScriptingLivenessState*>(handle)); };
    hooks.getInstanceIDFromWrapper = [](void* wrapper) { return GetInstanceIDFromWrapper(ObjectOf(wrapper)); };
    hooks.getOrCreateScriptingWrapper = [](Object* behaviour) -> void*
    { return GetOrCreateScriptingWrapper(behaviour); };
    return hooks;
}

// ---- Run-on-load methods ---------------------------------------------------------------------------

const RuntimeInitializeOnLoadScripting kRunOnLoadScripting = {
    [](const char* assemblyName, const char* namespaze, const char* className) -> void*
    { return FindScriptingClass(assemblyName, namespaze, className); },
    [](void* klass, const char* methodName, int parameterCount) -> void*
    {
        // The seam carries a plain void pointer, so const is dropped here and restored by the
        // entry below that runs the method. A method that was not found travels as null.
        return const_cast<zm::MethodRecord*>(
            FindScriptingMethod(static_cast<zm::ClassRecord*>(klass), methodName, parameterCount).method);
    },
    [](void* method)
    {
        // Rebuilds the method reference from the raw pointer of the lookup above. The method runs
        // without target or arguments, and an exception is reported by the invocation rather than
        // returned.
        ScriptingInvocationNoArgs invocation(MakeScriptingMethodRef(static_cast<const zm::MethodRecord*>(method)));
        invocation.InvokeDiscardingException();
    },
};
} // namespace

// Each setter receives an address, so the tables must outlive this call: two are function statics
// built on the first install, the others are constants. Installing again after a removal hands out
// the same tables.
void InstallScriptingBridgeHooks()
{
    SetScriptingHooks(&kScriptingHooks);
    static const ScriptComponentHooks s_ComponentHooks = MakeScriptComponentHooks();
    SetScriptComponentHooks(&s_ComponentHooks);
    SetManagedCollisionServices(&kCollisionServices);
    static const UnloadScriptingHooks s_UnloadHooks = MakeUnloadHooks();
    SetUnloadScriptingHooks(&s_UnloadHooks);
    SetRuntimeInitializeOnLoadScripting(&kRunOnLoadScripting);
}

// Clears all five seams that the install fills. A table added there must be cleared here too, or
// engine code would keep calling into the bridge after scripting has stopped.
void RemoveScriptingBridgeHooks()
{
    SetScriptingHooks(nullptr);
    SetScriptComponentHooks(nullptr);
    SetManagedCollisionServices(nullptr);
    SetUnloadScriptingHooks(nullptr);
    SetRuntimeInitializeOnLoadScripting(nullptr);
}
