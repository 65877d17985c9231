// The renderer natives' test program: the object model with the bridge's classes, the renderer
// library's, the test renderer in MeshRenderer's place and a plain named object in Material's place;
// the managed runtime with the engine assembly and a scripting manager in its slot; the renderer
// module's natives registered.
#include <gtest/gtest.h>

#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoModuleClasses.h"
#include "Runtime/Mono/ScriptingRuntime.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/ClassTable.h"
#include "Runtime/Objects/ManagerSlots.h"
#include "Runtime/Objects/NamedObject.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Objects/ObjectsModuleClasses.h"
#include "Runtime/Objects/Renderer/RendererModule.h"
#include "Runtime/Objects/Renderer/RendererModuleClasses.h"
#include "Runtime/Persistence/PersistenceModuleClasses.h"
#include "Runtime/Player/PlayerModuleClasses.h"
#include "Tests/Runtime/Objects/ObjectTestSupport.h"
#include "Tests/Runtime/Objects/Renderer/RendererTestSupport.h"
#include "Tests/Support/ConsoleCapture.h"

namespace
{
class StandInMaterial : public NamedObject
{
public:
    StandInMaterial(MemoryLabel label, ObjectCreationMode mode) : NamedObject(label, mode) {}
    int GetClassIDVirtual() const override { return kClassMaterial; }
};

void RegisterRendererNativesProgramClasses()
{
    RegisterObjectsModuleClasses();
    RegisterPlayerModuleClasses();
    RegisterPersistenceModuleClasses();
    RegisterMonoModuleClasses();
    RegisterRendererModuleClasses();
    AttachTestRendererClass();
    AttachClassImplementation(kClassMaterial, {&ProduceClassInstance<StandInMaterial>, int(sizeof(StandInMaterial)),
                                               nullptr, nullptr, nullptr});
}

class RendererNativesRuntimeEnvironment : public testing::Environment
{
public:
    void SetUp() override
    {
        const char* arguments[] = {""};
        ASSERT_EQ(InitializeScriptingRuntime("Data/Managed", "Data/Managed", 1, arguments), 1);
        RegisterRendererModule();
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

const testing::Environment* const s_RendererNativesObjectModel =
    testing::AddGlobalTestEnvironment(new ObjectModelEnvironment(&RegisterRendererNativesProgramClasses));
const testing::Environment* const s_RendererNativesRuntime =
    testing::AddGlobalTestEnvironment(new RendererNativesRuntimeEnvironment);
} // namespace
