// The camera test program's start-up: the object model's classes and the camera library's.
#include "Runtime/Camera/CameraModuleClasses.h"
#include "Runtime/Objects/ObjectsModuleClasses.h"
#include "Tests/Runtime/Objects/ObjectTestSupport.h"

namespace
{
void RegisterCameraTestProgramClasses()
{
    RegisterObjectsModuleClasses();
    RegisterCameraModuleClasses();
}

const testing::Environment* const s_CameraEnvironment =
    testing::AddGlobalTestEnvironment(new ObjectModelEnvironment(&RegisterCameraTestProgramClasses));
} // namespace
