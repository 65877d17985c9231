// The text natives' test program: the object model with the classes the bridge needs,
// the managed runtime with the engine assembly, a scripting manager in its slot and the
// module's natives registered.
#include <gtest/gtest.h>

#include "Runtime/Text/TextModule.h"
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
void RegisterTextProgramClasses()
{
    RegisterObjectsModuleClasses();
    RegisterPlayerModuleClasses();
    RegisterPersistenceModuleClasses();
    RegisterMonoModuleClasses();
}

class TextRuntimeEnvironment : public testing::Environment
{
public:
    void SetUp() override
    {
        const char* arguments[] = {""};
        ASSERT_EQ(InitializeScriptingRuntime("Data/Managed", "Data/Managed", 1, arguments), 1);
        RegisterTextModule();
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

const testing::Environment* const s_TextObjectModel =
    testing::AddGlobalTestEnvironment(new ObjectModelEnvironment(&RegisterTextProgramClasses));
const testing::Environment* const s_TextRuntime =
    testing::AddGlobalTestEnvironment(new TextRuntimeEnvironment);
} // namespace
