// The camera test program's start-up: the object model's classes, the shader and material classes
// with the modules they stand on, and the camera library's.
#include "Runtime/Camera/CameraModuleClasses.h"
#include "Runtime/Mono/MonoModuleClasses.h"
#include "Runtime/Objects/ObjectsModuleClasses.h"
#include "Runtime/Persistence/PersistenceModuleClasses.h"
#include "Runtime/Player/PlayerModuleClasses.h"
#include "Runtime/Shaders/ShadersModuleClasses.h"
#include "Runtime/Textures/TexturesModuleClasses.h"
#include "Tests/Runtime/Camera/CameraTestSupport.h"
#include "Tests/Runtime/Objects/ObjectTestSupport.h"

namespace
{
void RegisterCameraTestProgramClasses()
{
    RegisterObjectsModuleClasses();
    RegisterPlayerModuleClasses();
    RegisterPersistenceModuleClasses();
    RegisterCameraModuleClasses();
    RegisterMonoModuleClasses();
    RegisterTexturesModuleClasses();
    RegisterShadersModuleClasses();
}

const testing::Environment* const s_CameraEnvironment =
    testing::AddGlobalTestEnvironment(new ObjectModelEnvironment(&RegisterCameraTestProgramClasses, &RegisterCameraTestMessageHandlers));
} // namespace
