// The game service natives' test program: the object model with the classes the bridge needs,
// the managed runtime with the engine assembly, a scripting manager in its slot and the
// module's natives registered.
#include <gtest/gtest.h>

#include "Runtime/Platform/PlatformModule.h"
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
void RegisterPlatformNativesProgramClasses()
{
    RegisterObjectsModuleClasses();
    RegisterPlayerModuleClasses();
    RegisterPersistenceModuleClasses();
    RegisterMonoModuleClasses();
}

class PlatformNativesRuntimeEnvironment : public testing::Environment
{
public:
    void SetUp() override
    {
        const char* arguments[] = {""};
        ASSERT_EQ(InitializeScriptingRuntime("Data/Managed", "Data/Managed", 1, arguments), 1);
        RegisterPlatformModule();
        auto* manager =
            static_cast<MonoManager*>(ProduceObject(kClassMonoManager, 0, kMemBaseObject, kCreateObjectDefault));
        manager->m_AssemblyNames.push_back("ZentuEngine.dll");
        ConsoleCapture console;
        manager->Awake(kAwakeFromLoad);
        SetManagerInSlot(kMonoManagerSlot, manager);
    }
    void TearDown() override
    {
        if (GameManager* manager = GetManagerInSlotOrNull(kMonoManagerSlot))
        {
            SetManagerInSlot(kMonoManagerSlot, nullptr);
            DeleteObject(manager);
        }
        ShutdownScriptingRuntime();
    }
};

const testing::Environment* const s_PlatformNativesObjectModel =
    testing::AddGlobalTestEnvironment(new ObjectModelEnvironment(&RegisterPlatformNativesProgramClasses));
const testing::Environment* const s_PlatformNativesRuntime =
    testing::AddGlobalTestEnvironment(new PlatformNativesRuntimeEnvironment);
} // namespace
