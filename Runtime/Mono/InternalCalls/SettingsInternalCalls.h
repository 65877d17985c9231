#pragma once
// The internal calls of the managed QualitySettings and Screen: the current quality level's pixel
// light count and shadow distance (natives of the quality settings themselves), the colour space the
// device renders in, and the screen's size and density. One list per class, like the bridge's others.
//
// Main thread. The quality settings and the screen manager must exist (the player makes both before
// any script runs).
#include <cstdint>

#include "Platform/ManagedRuntime/InternalCalls.h"
#include "Runtime/Player/QualitySettings.h"

int32_t QualitySettings_get_activeColorSpace();
int32_t Screen_get_width();
int32_t Screen_get_height();
float Screen_get_dpi();

#define ZENTU_QUALITYSETTINGS_INTERNAL_CALLS(X)                                                                        \
    X(QualitySettings_Get_PixelLightCount, "ZentuEngine.QualitySettings::get_pixelLightCount", int, ())                \
    X(QualitySettings_Set_PixelLightCount, "ZentuEngine.QualitySettings::set_pixelLightCount", void, (int count))      \
    X(QualitySettings_Get_ShadowDistance, "ZentuEngine.QualitySettings::get_shadowDistance", float, ())                \
    X(QualitySettings_Set_ShadowDistance, "ZentuEngine.QualitySettings::set_shadowDistance", void, (float distance))   \
    X(QualitySettings_get_activeColorSpace, "ZentuEngine.QualitySettings::get_activeColorSpace", int32_t, ())

#define ZENTU_SCREEN_INTERNAL_CALLS(X)                                                                                 \
    X(Screen_get_width, "ZentuEngine.Screen::get_width", int32_t, ())                                                  \
    X(Screen_get_height, "ZentuEngine.Screen::get_height", int32_t, ())                                                \
    X(Screen_get_dpi, "ZentuEngine.Screen::get_dpi", float, ())
