#include "Runtime/Camera/CameraModuleClasses.h"

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/GraphicsSettings.h"
#include "Runtime/Objects/ClassTable.h"

void RegisterCameraModuleClasses()
{
    BeginClassModuleRegistration(kClassModuleCamera);
    AttachCameraClass();
    AttachGraphicsSettingsClass();
    EndClassModuleRegistration();
}
