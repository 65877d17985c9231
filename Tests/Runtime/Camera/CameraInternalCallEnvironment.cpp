// The camera natives' test program: the natives environment with the camera library's classes and the
// camera natives.
#include "Runtime/Camera/CameraModuleClasses.h"
#include "Runtime/Camera/CameraNatives.h"
#include "Tests/Runtime/Mono/NativesTestEnvironment.h"

namespace
{
const bool s_CameraNativesEnvironment =
    AddNativesTestEnvironment({&RegisterCameraModuleClasses, &RegisterCameraNatives, nullptr, nullptr});
} // namespace
