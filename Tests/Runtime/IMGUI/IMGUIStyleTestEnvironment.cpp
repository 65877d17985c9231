// The style test program's start-up: the object model with the classes that text meshes, fonts,
// textures and materials need.
#include "Runtime/Camera/CameraModuleClasses.h"
#include "Runtime/Meshes/MeshesModuleClasses.h"
#include "Runtime/Objects/ObjectsModuleClasses.h"
#include "Runtime/Player/PlayerModuleClasses.h"
#include "Runtime/Shaders/ShadersModuleClasses.h"
#include "Runtime/Text/TextModuleClasses.h"
#include "Runtime/Textures/TexturesModuleClasses.h"
#include "Tests/Runtime/Objects/ObjectTestSupport.h"

namespace
{
void RegisterStyleTestProgramClasses()
{
    RegisterObjectsModuleClasses();
    RegisterPlayerModuleClasses();
    RegisterMeshesModuleClasses();
    RegisterCameraModuleClasses();
    RegisterTexturesModuleClasses();
    RegisterShadersModuleClasses();
    RegisterTextModuleClasses();
}

const testing::Environment* const s_StyleEnvironment =
    testing::AddGlobalTestEnvironment(new ObjectModelEnvironment(&RegisterStyleTestProgramClasses));
} // namespace
