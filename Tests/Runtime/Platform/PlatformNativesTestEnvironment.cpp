// The game service natives' test program: the natives environment with the platform module's natives,
// and the textures (classes and natives) that the game service's images and the social API's profiles
// are made of.
#include "Runtime/Platform/PlatformModule.h"
#include "Runtime/Textures/TexturesModuleClasses.h"
#include "Runtime/Textures/TexturesNatives.h"
#include "Tests/Runtime/Mono/NativesTestEnvironment.h"

namespace
{
void RegisterGameServiceTestNatives()
{
    RegisterPlatformModule();
    RegisterTexturesNatives();
}

const bool s_PlatformNativesEnvironment =
    AddNativesTestEnvironment({&RegisterTexturesModuleClasses, &RegisterGameServiceTestNatives, nullptr, nullptr});
} // namespace
