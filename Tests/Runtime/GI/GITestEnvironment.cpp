// The GI test program's start-up: the object model and the texture and lighting classes GI uses.
#include "Runtime/Camera/CameraModuleClasses.h"
#include "Runtime/Lighting/LightingModuleClasses.h"
#include "Runtime/Mono/MonoModuleClasses.h"
#include "Runtime/Objects/ObjectsModuleClasses.h"
#include "Runtime/Persistence/PersistenceModuleClasses.h"
#include "Runtime/Player/PlayerModuleClasses.h"
#include "Runtime/Shaders/ShadersModuleClasses.h"
#include "Runtime/Textures/TexturesModuleClasses.h"
#include "Tests/Runtime/Objects/ObjectTestSupport.h"

namespace
{
// The GI tests create Light and LightmapSettings objects by class number through ProduceObject,
// which relies on the classes being registered.
void RegisterGITestProgramClasses()
{
    RegisterObjectsModuleClasses();
    RegisterPlayerModuleClasses();
    RegisterPersistenceModuleClasses();
    RegisterCameraModuleClasses();
    RegisterMonoModuleClasses();
    RegisterTexturesModuleClasses();
    RegisterShadersModuleClasses();
    RegisterLightingModuleClasses();
}

// This initializer runs before main, so GoogleTest knows the environment before the first test
// starts. GoogleTest takes ownership of it, so nothing here deletes it.
const testing::Environment* const s_GIEnvironment =
    testing::AddGlobalTestEnvironment(new ObjectModelEnvironment(&RegisterGITestProgramClasses));
} // namespace
