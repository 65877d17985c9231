/*
 * Attaches the seven classes of the camera module between the begin and end calls that bracket its
 * registration, then installs the render path loops once that bracket is closed.
 */
#include "Runtime/Camera/CameraModuleClasses.h"

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/FlareLayer.h"
#include "Runtime/Camera/Halo.h"
#include "Runtime/Camera/GUIElement.h"
#include "Runtime/Camera/GUITexture.h"
#include "Runtime/Camera/GraphicsSettings.h"
#include "Runtime/Camera/RenderPathLoops.h"
#include "Runtime/Objects/ClassTable.h"

void RegisterCameraModuleClasses()
{
    BeginClassModuleRegistration(kClassModuleCamera);
    AttachCameraClass();
    AttachGraphicsSettingsClass();
    AttachGUIElementClass();
    AttachGUILayerClass();
    AttachGUITextureClass();
    AttachHaloClass();
    AttachFlareLayerClass();
    EndClassModuleRegistration();
    InstallRenderPathLoops();
}
