/*
 * Brings up the managed side once the scripting manager is loaded, and finds script assets by
 * their class. Awake opens the images first and hands them over, because the class lookups after
 * it go through this manager; the log hook comes last. The two public finders share one template
 * that walks m_Scripts and drops dead entries on the way, so a lookup can change the set.
 */
#include "Runtime/Mono/MonoManager.h"

#include <cstring>

#include "Runtime/Core/Utilities/Logging.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Mono/ScriptingRuntime.h"
#include "Runtime/Mono/ScriptingStackTraces.h"
#include "Runtime/Objects/ClassTable.h"
#include "Runtime/Objects/ManagerSlots.h"
#include "Runtime/Objects/ScriptComponentHooks.h"

MonoManager::MonoManager(MemoryLabel label, ObjectCreationMode mode) : ScriptingManager(label, mode) {}

MonoManager::~MonoManager()
{
    // Runs also when Awake returned early and installed no hook.
    SetLogMessageHook(nullptr);
}

void MonoManager::Awake(AwakeMode)
{
    // A player started without the managed runtime (a test of the engine alone) runs no managed code.
    if (!IsScriptingRuntimeInitialized())
        return;
    dynamic_array<zm::ImageRecord*> images(kMemTempAlloc);
    // An empty name still gets a null entry, so an image keeps the same index as its name in
    // m_AssemblyNames.
    for (const EngineString& name : m_AssemblyNames)
        images.push_back(name.empty() ? nullptr : zm::AssemblyImage(name.c_str()));
    SetImages(images);

    // This manager is not in its slot yet: the lookups go through it, not through the slot.
    ScriptingInvocation registerCatcher;
    registerCatcher.InitWithClassMethodName(
        FindClassInAssemblies("ZentuEngine.dll", "ZentuEngine", "UnhandledExceptionHandler"), "RegisterUECatcher");
    // Whatever the call reports here is not examined: the steps below run either way.
    System::Exception* exception = nullptr;
    registerCatcher.Invoke(&exception);

    LookUpCommonClassesAndMethods();
    RebuildClassIDTable();
    SetLogMessageHook(&ExtractStackTraceForLogMessage);
}

template <class Matches> Object* MonoManager::FindScript(Matches&& matches)
{
    // The header has no increment because erase already returns the next entry; advancing again
    // would skip one.
    for (auto entry = m_Scripts.begin(); entry != m_Scripts.end();)
    {
        Object* script = DereferenceInstanceID(entry->GetInstanceID());
        // An ID can lead to nothing or to an object of another class. Both are dropped, so
        // GetScriptClass below sees scripts only.
        if (script == nullptr || !script->IsDerivedFrom(kClassMonoScript))
        {
            entry = m_Scripts.erase(entry);
            continue;
        }
        if (matches(GetScriptClass(script)))
            return script;
        ++entry;
    }
    return nullptr;
}

Object* MonoManager::FindScriptByClassName(const char* name)
{
    // A script without a resolved class has no name to read, so null is tested before the
    // comparison.
    return FindScript(
        [name](ScriptingClassPtr klass)
        { return klass != nullptr && std::strcmp(reinterpret_cast<zm::ClassRecord*>(klass)->name, name) == 0; });
}

Object* MonoManager::FindScriptForClass(zm::ClassRecord* klass)
{
    return FindScript([klass](ScriptingClassPtr scriptClass)
                      { return reinterpret_cast<zm::ClassRecord*>(scriptClass) == klass; });
}

void MonoManager::RegisterScript(Object& script)
{
    // The set stores the instance ID and not the object, so listing a script does not keep it
    // alive.
    m_Scripts.insert(PPtr<MonoScript>(script.GetInstanceID()));
}

template <class TransferFunction> void MonoManager::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(2);
    // The one field below is a list of strings, which holds no object references to remap.
    if constexpr (TransferFunction::kIsRemapping)
        return;
    transfer.Transfer(m_AssemblyNames, "m_AssemblyNames");
}
ZENTU_IMPLEMENT_OBJECT_TRANSFERS(MonoManager)

MonoManager& GetMonoManager()
{
    return *static_cast<MonoManager*>(GetManagerInSlot(kMonoManagerSlot));
}

MonoManager* GetMonoManagerPtr()
{
    return static_cast<MonoManager*>(GetManagerInSlotOrNull(kMonoManagerSlot));
}

void AttachMonoManagerClass()
{
    AttachClassImplementation(
        kClassMonoManager, {&ProduceClassInstance<MonoManager>, int(sizeof(MonoManager)), nullptr, nullptr, nullptr});
}
