// The light natives' test program: the natives environment with the classes lights stand on (camera,
// textures, shaders), the lighting library's, and the light natives.
#include "Runtime/Camera/CameraModuleClasses.h"
#include "Runtime/Lighting/LightInternalCalls.h"
#include "Runtime/Lighting/LightingModuleClasses.h"
#include "Runtime/Shaders/ShadersModuleClasses.h"
#include "Runtime/Textures/TexturesModuleClasses.h"
#include "Tests/Runtime/Mono/NativesTestEnvironment.h"

namespace
{
void RegisterLightNativesProgramClasses()
{
    RegisterCameraModuleClasses();
    RegisterTexturesModuleClasses();
    RegisterShadersModuleClasses();
    RegisterLightingModuleClasses();
}

const bool s_LightNativesEnvironment =
    AddNativesTestEnvironment({&RegisterLightNativesProgramClasses, &RegisterLightingNatives, nullptr, nullptr});
} // namespace
