/*
 * Brings up the object model and the scripting runtime once for the whole test program, and
 * supplies the manager that names the test assemblies. Two global environments do the setup in a
 * fixed order; tests can later swap the manager through WakeTestMonoManager, which also returns
 * what the new one logged while waking.
 */
#include "Tests/Runtime/Mono/MonoTestEnvironment.h"

#include <gtest/gtest.h>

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
void RegisterTestProgramClasses()
{
    RegisterObjectsModuleClasses();
    RegisterPlayerModuleClasses();
    RegisterPersistenceModuleClasses();
    RegisterMonoModuleClasses();
}

class ScriptingRuntimeEnvironment : public testing::Environment
{
public:
    void SetUp() override
    {
        const char* arguments[] = {""};
        ASSERT_EQ(InitializeScriptingRuntime("Data/Managed", "Data/Managed", 1, arguments), 1);
        WakeStandardTestMonoManager();
    }
    void TearDown() override
    {
        // The manager goes while the runtime is still up; it may be a different one from SetUp's,
        // hence the look in the slot.
        if (GameManager* manager = GetManagerInSlotOrNull(kMonoManagerSlot))
            DestroyObjectHighLevelForTests(manager);
        ShutdownScriptingRuntime();
    }

private:
    static void DestroyObjectHighLevelForTests(GameManager* manager)
    {
        SetManagerInSlot(kMonoManagerSlot, nullptr);
        DeleteObject(manager);
    }
};

// googletest sets environments up in the order they were added and tears them down in reverse, and
// it owns them. The runtime needs the registered classes to produce its manager, so these two
// lines must keep their order.
const testing::Environment* const s_ObjectModel =
    testing::AddGlobalTestEnvironment(new ObjectModelEnvironment(&RegisterTestProgramClasses));
const testing::Environment* const s_Runtime = testing::AddGlobalTestEnvironment(new ScriptingRuntimeEnvironment);
} // namespace

std::string WakeTestMonoManager(std::initializer_list<const char*> assemblyNames)
{
    if (GameManager* previous = GetManagerInSlotOrNull(kMonoManagerSlot))
    {
        SetManagerInSlot(kMonoManagerSlot, nullptr);
        DeleteObject(previous);
    }
    auto* manager =
        static_cast<MonoManager*>(ProduceObject(kClassMonoManager, 0, kMemBaseObject, kCreateObjectDefault));
    for (const char* name : assemblyNames)
        manager->m_AssemblyNames.push_back(name);
    // As the player loads its global managers: the manager wakes before it takes its slot.
    ConsoleCapture console;
    // Capture starts just before this call, so the returned text holds only what waking logs.
    manager->Awake(kAwakeFromLoad);
    SetManagerInSlot(kMonoManagerSlot, manager);
    return console.Text();
}

void WakeStandardTestMonoManager()
{
    WakeTestMonoManager({"ZentuEngine.dll", "MonoTestScripts.dll", "MonoTestLookalikes.dll"});
}
