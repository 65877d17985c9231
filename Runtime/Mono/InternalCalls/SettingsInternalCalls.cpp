/*
 * Answers scripts' queries for colour space, screen size and density by asking the player's
 * settings and screen manager anew on each call.
 */
#include "Runtime/Mono/InternalCalls/SettingsInternalCalls.h"

#include "Runtime/Player/PlayerSettings.h"
#include "Runtime/Player/ScreenManager.h"

int32_t QualitySettings_get_activeColorSpace()
{
    return GetPlayerSettings().GetValidatedColorSpace();
}

int32_t Screen_get_width()
{
    return GetScreenManager().GetWidth();
}

int32_t Screen_get_height()
{
    return GetScreenManager().GetHeight();
}

float Screen_get_dpi()
{
    return GetScreenManager().GetDPI();
}
