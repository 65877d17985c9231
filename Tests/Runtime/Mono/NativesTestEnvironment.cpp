/*
 * Brings up one process-wide environment for a natives test program and takes it down again. The
 * program's hooks are stored first, then two Google Test environments are added: the object model,
 * and on top of it the managed runtime with a scripting manager in its slot. Google Test sets
 * environments up in the order they were added and tears them down in reverse, so the object model
 * outlives the runtime.
 */
#include "Tests/Runtime/Mono/NativesTestEnvironment.h"

#include <gtest/gtest.h>

#include "Platform/ManagedRuntime/InternalCalls.h"
#include "Runtime/Mono/InternalCalls/InternalCallLists.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoModuleClasses.h"
#include "Runtime/Mono/ScriptingRuntime.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/ManagerSlots.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Objects/ObjectsModuleClasses.h"
#include "Runtime/Persistence/PersistenceModuleClasses.h"
#include "Runtime/Player/PlayerModuleClasses.h"
#include "Tests/Runtime/Objects/ObjectTestSupport.h"
#include "Tests/Support/ConsoleCapture.h"

namespace
{
// One program, one environment: the object model's start-up step takes no argument.
NativesTestProgram s_Program;

void RegisterNativesProgramClasses()
{
    RegisterObjectsModuleClasses();
    RegisterPlayerModuleClasses();
    RegisterPersistenceModuleClasses();
    RegisterMonoModuleClasses();
    if (s_Program.registerClasses != nullptr)
        s_Program.registerClasses();
}

class NativesRuntimeEnvironment : public testing::Environment
{
public:
    void SetUp() override
    {
        const char* arguments[] = {""};
        ASSERT_EQ(InitializeScriptingRuntime("Data/Managed", "Data/Managed", 1, arguments), 1);
        s_Program.registerNatives();
        auto* manager =
            static_cast<MonoManager*>(ProduceObject(kClassMonoManager, 0, kMemBaseObject, kCreateObjectDefault));
        manager->m_AssemblyNames.push_back("ZentuEngine.dll");
        // Lives to the end of SetUp, so it spans the program's own setUp hook as well as the
        // wake-up.
        ConsoleCapture console;
        manager->Awake(kAwakeFromLoad);
        SetManagerInSlot(kMonoManagerSlot, manager);
        if (s_Program.setUp != nullptr)
            s_Program.setUp();
    }
    void TearDown() override
    {
        if (s_Program.tearDown != nullptr)
            s_Program.tearDown();
        // The slot is still empty if SetUp stopped at its assertion, hence the lookup that may
        // give null.
        if (GameManager* manager = GetManagerInSlotOrNull(kMonoManagerSlot))
        {
            // Emptied before the deletion, so that the slot never points at a deleted manager.
            SetManagerInSlot(kMonoManagerSlot, nullptr);
            DeleteObject(manager);
        }
        ShutdownScriptingRuntime();
    }
};
} // namespace

bool AddNativesTestEnvironment(const NativesTestProgram& program)
{
    // The static holds plain pointers and is zeroed before any initializer runs, so a call from
    // another file's global initializer can fill it without being overwritten later.
    s_Program = program;
    testing::AddGlobalTestEnvironment(new ObjectModelEnvironment(&RegisterNativesProgramClasses));
    testing::AddGlobalTestEnvironment(new NativesRuntimeEnvironment);
    return true;
}

std::vector<std::string> BoundModuleInternalCallKeys()
{
    size_t count = 0;
    const InternalCallEntry* const* entries = GetModuleInternalCalls(&count);
    std::vector<std::string> keys;
    for (size_t i = 0; i < count; ++i)
    {
        EXPECT_EQ(entries[i]->function, zm::ResolveInternalCall(entries[i]->key)) << entries[i]->key;
        keys.push_back(entries[i]->key);
    }
    return keys;
}
