// The mesh natives' test program: the object model with the classes the bridge needs and the mesh,
// the managed runtime with the engine assembly, and a scripting manager in its slot.
#include <gtest/gtest.h>

#include "Runtime/Meshes/MeshesModule.h"
#include "Runtime/Meshes/MeshesModuleClasses.h"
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
void RegisterMeshNativesProgramClasses()
{
    RegisterObjectsModuleClasses();
    RegisterPlayerModuleClasses();
    RegisterPersistenceModuleClasses();
    RegisterMonoModuleClasses();
    RegisterMeshesModuleClasses();
}

class MeshNativesRuntimeEnvironment : public testing::Environment
{
public:
    void SetUp() override
    {
        const char* arguments[] = {""};
        ASSERT_EQ(InitializeScriptingRuntime("Data/Managed", "Data/Managed", 1, arguments), 1);
        RegisterMeshesModule();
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

const testing::Environment* const s_MeshNativesObjectModel =
    testing::AddGlobalTestEnvironment(new ObjectModelEnvironment(&RegisterMeshNativesProgramClasses));
const testing::Environment* const s_MeshNativesRuntime =
    testing::AddGlobalTestEnvironment(new MeshNativesRuntimeEnvironment);
} // namespace
