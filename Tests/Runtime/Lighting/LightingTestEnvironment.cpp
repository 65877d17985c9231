// The lighting test program's start-up: the object model's classes, the camera, texture and shader
// classes lights stand on, and the lighting library's.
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
void RegisterLightingTestProgramClasses()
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

const testing::Environment* const s_LightingEnvironment =
    testing::AddGlobalTestEnvironment(new ObjectModelEnvironment(&RegisterLightingTestProgramClasses));
} // namespace
