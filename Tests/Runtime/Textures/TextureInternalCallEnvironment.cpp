// The texture natives' test program: the natives environment with the textures' classes and the
// textures library's natives.
#include "Runtime/Textures/TexturesModuleClasses.h"
#include "Runtime/Textures/TexturesNatives.h"
#include "Tests/Runtime/Mono/NativesTestEnvironment.h"

namespace
{
const bool s_TextureNativesEnvironment =
    AddNativesTestEnvironment({&RegisterTexturesModuleClasses, &RegisterTexturesNatives, nullptr, nullptr});
} // namespace
