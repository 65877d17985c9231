// The UI natives' test program: the natives environment with the camera library's classes (the event
// cameras) and the UI natives.
#include "Runtime/Camera/CameraModuleClasses.h"
#include "Runtime/UI/UINatives.h"
#include "Tests/Runtime/Mono/NativesTestEnvironment.h"

namespace
{
const bool s_UINativesEnvironment =
    AddNativesTestEnvironment({&RegisterCameraModuleClasses, &RegisterUINatives, nullptr, nullptr});
} // namespace
