// The font test program's start-up: the object model's classes, the time manager, meshes (text
// meshes), the camera module's GUI elements, textures and materials (a dynamic font makes both) and the
// text library's classes (the font's class callbacks start FreeType).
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
void RegisterFontTestProgramClasses()
{
    RegisterObjectsModuleClasses();
    RegisterPlayerModuleClasses();
    RegisterMeshesModuleClasses();
    RegisterCameraModuleClasses();
    RegisterTexturesModuleClasses();
    RegisterShadersModuleClasses();
    RegisterTextModuleClasses();
}

const testing::Environment* const s_FontEnvironment =
    testing::AddGlobalTestEnvironment(new ObjectModelEnvironment(&RegisterFontTestProgramClasses));
} // namespace
