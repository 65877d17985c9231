// The text natives' test program: the natives environment with the text module's natives.
#include "Runtime/Text/TextModule.h"
#include "Tests/Runtime/Mono/NativesTestEnvironment.h"

namespace
{
const bool s_TextEnvironment = AddNativesTestEnvironment({nullptr, &RegisterTextModule, nullptr, nullptr});
} // namespace
