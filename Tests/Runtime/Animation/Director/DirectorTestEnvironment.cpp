// The director's test program: the player's classes, a job queue with two workers (so job-safe
// graphs really run beside the main thread), the managed runtime and a scripting manager that loads
// the engine assembly and the director's test scripts.
#include <gtest/gtest.h>

#include "Runtime/Animation/Director/DirectorManager.h"
#include "Runtime/Core/Threads/JobQueue.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/ScriptingRuntime.h"
#include "Runtime/Objects/ManagerSlots.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/PlayerLoop/PlayerInitialization.h"
#include "Tests/Runtime/Objects/ObjectTestSupport.h"
#include "Tests/Support/ConsoleCapture.h"

namespace
{
class DirectorScriptingEnvironment : public testing::Environment
{
public:
    void SetUp() override
    {
        if (!JobQueueExists())
            CreateJobQueue(2);
        const char* arguments[] = {""};
        ASSERT_EQ(InitializeScriptingRuntime("Data/Managed", "Data/Managed", 1, arguments), 1);
        auto* manager =
            static_cast<MonoManager*>(ProduceObject(kClassMonoManager, 0, kMemBaseObject, kCreateObjectDefault));
        manager->m_AssemblyNames.push_back("ZentuEngine.dll");
        manager->m_AssemblyNames.push_back("DirectorTestScripts.dll");
        ConsoleCapture console;
        manager->Awake(kAwakeFromLoad);
        SetManagerInSlot(kMonoManagerSlot, manager);
    }
    void TearDown() override
    {
        // Managed objects go before the runtime does.
        if (DirectorManager* director = GetDirectorManagerPtr())
            director->DestroyScriptedPlayables();
        if (GameManager* manager = GetManagerInSlotOrNull(kMonoManagerSlot))
        {
            SetManagerInSlot(kMonoManagerSlot, nullptr);
            DeleteObject(manager);
        }
        ShutdownScriptingRuntime();
    }
};

const testing::Environment* const s_ObjectModel =
    testing::AddGlobalTestEnvironment(new ObjectModelEnvironment(&RegisterEngineClasses));
const testing::Environment* const s_Scripting = testing::AddGlobalTestEnvironment(new DirectorScriptingEnvironment);
} // namespace
