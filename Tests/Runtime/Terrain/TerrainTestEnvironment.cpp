// The terrain test program's start-up: the object model's classes with textures, shaders, cameras,
// renderers and meshes, which the billboard batches are made of.
#include "Runtime/Camera/CameraModuleClasses.h"
#include "Runtime/Meshes/MeshesModuleClasses.h"
#include "Runtime/Objects/ObjectsModuleClasses.h"
#include "Runtime/Objects/Renderer/RendererModuleClasses.h"
#include "Runtime/Shaders/ShadersModuleClasses.h"
#include "Runtime/Textures/TexturesModuleClasses.h"
#include "Tests/Runtime/Objects/ObjectTestSupport.h"

namespace
{
void RegisterTestProgramClasses()
{
    RegisterObjectsModuleClasses();
    RegisterTexturesModuleClasses();
    RegisterCameraModuleClasses();
    RegisterRendererModuleClasses();
    RegisterMeshesModuleClasses();
    RegisterShadersModuleClasses();
}

const testing::Environment* const s_Environment =
    testing::AddGlobalTestEnvironment(new ObjectModelEnvironment(&RegisterTestProgramClasses, nullptr));
} // namespace
