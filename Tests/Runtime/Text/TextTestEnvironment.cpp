// The text natives' test program: the natives environment with the font class (and the texture and
// material classes a dynamic font makes) and the text module's natives.
#include "Runtime/Shaders/ShadersModuleClasses.h"
#include "Runtime/Text/TextModule.h"
#include "Runtime/Text/TextModuleClasses.h"
#include "Runtime/Textures/TexturesModuleClasses.h"
#include "Tests/Runtime/Mono/NativesTestEnvironment.h"

namespace
{
void RegisterTextNativesProgramClasses()
{
    RegisterTexturesModuleClasses();
    RegisterShadersModuleClasses();
    RegisterTextModuleClasses();
}

const bool s_TextEnvironment =
    AddNativesTestEnvironment({&RegisterTextNativesProgramClasses, &RegisterTextModule, nullptr, nullptr});
} // namespace
