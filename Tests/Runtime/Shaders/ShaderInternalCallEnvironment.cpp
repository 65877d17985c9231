// The shader and material natives' test program: the natives environment with the textures' and the
// shaders' classes and the shaders library's natives.
#include "Runtime/Shaders/ShadersModuleClasses.h"
#include "Runtime/Shaders/ShadersNatives.h"
#include "Runtime/Textures/TexturesModuleClasses.h"
#include "Tests/Runtime/Mono/NativesTestEnvironment.h"

namespace
{
void RegisterShaderNativesProgramClasses()
{
    RegisterTexturesModuleClasses();
    RegisterShadersModuleClasses();
}

const bool s_ShaderNativesEnvironment =
    AddNativesTestEnvironment({&RegisterShaderNativesProgramClasses, &RegisterShadersNatives, nullptr, nullptr});
} // namespace
