/*
 * Attaches the player library's manager classes to the class table between one begin and one end
 * call, which mark them as belonging to the player module; a new manager class needs its attach
 * call inside that pair.
 */
#include "Runtime/Player/PlayerModuleClasses.h"

#include "Runtime/Objects/ClassTable.h"
#include "Runtime/Player/BuildSettings.h"
#include "Runtime/Player/InputManager.h"
#include "Runtime/Player/LightmapSettings.h"
#include "Runtime/Player/PlayerSettings.h"
#include "Runtime/Player/QualitySettings.h"
#include "Runtime/Player/RuntimeInitializeOnLoadManager.h"
#include "Runtime/Player/TimeManager.h"

void RegisterPlayerModuleClasses()
{
    BeginClassModuleRegistration(kClassModulePlayer);
    AttachTimeManagerClass();
    AttachInputManagerClass();
    AttachQualitySettingsClass();
    AttachPlayerSettingsClass();
    AttachBuildSettingsClass();
    AttachLightmapSettingsClass();
    AttachRuntimeInitializeOnLoadManagerClass();
    EndClassModuleRegistration();
}
