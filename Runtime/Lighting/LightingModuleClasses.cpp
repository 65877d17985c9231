/*
 * Attaches the Light, Skybox, RenderSettings and Projector classes to the class table between one
 * begin and one end call for the lighting module.
 */
#include "Runtime/Lighting/LightingModuleClasses.h"

#include "Runtime/Lighting/Light.h"
#include "Runtime/Lighting/Projector.h"
#include "Runtime/Lighting/RenderSettings.h"
#include "Runtime/Lighting/Skybox.h"
#include "Runtime/Objects/ClassTable.h"

void RegisterLightingModuleClasses()
{
    BeginClassModuleRegistration(kClassModuleLighting);
    AttachLightClass();
    AttachSkyboxClass();
    AttachRenderSettingsClass();
    AttachProjectorClass();
    EndClassModuleRegistration();
}
