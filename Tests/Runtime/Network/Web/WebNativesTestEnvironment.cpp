// The managed WWW's test program: the natives environment with the web module registered.
#include "Runtime/Network/Web/WebModule.h"
#include "Tests/Runtime/Mono/NativesTestEnvironment.h"

namespace
{
const bool s_WebNativesEnvironment = AddNativesTestEnvironment({nullptr, &RegisterWebModule, nullptr, nullptr});
} // namespace
