// The game service natives' test program: the natives environment with the platform module's natives.
#include "Runtime/Platform/PlatformModule.h"
#include "Tests/Runtime/Mono/NativesTestEnvironment.h"

namespace
{
const bool s_PlatformNativesEnvironment =
    AddNativesTestEnvironment({nullptr, &RegisterPlatformModule, nullptr, nullptr});
} // namespace
