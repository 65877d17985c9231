#pragma once
// The built-in light and shadow keywords of the light being drawn, and the two questions the render
// loops ask before they draw shadows: can this device and quality level draw them at all, and may
// they be soft.
//
// Main thread (the keyword sets are the render loops').
#include <cstdint>

struct GraphicsCaps;
struct ShaderKeywordSet;

// Built-in keyword indices, fixed by the keyword registry's built-in order.
enum ShadowKeyword
{
    kKeywordShadowsOff = 5,
    kKeywordShadowsDepth = 6,
    kKeywordShadowsScreen = 7,
    kKeywordShadowsCube = 8,
    kKeywordShadowsSoft = 9,
    kKeywordShadowsSplitSpheres = 10,
    kKeywordShadowsNative = 11,
    kKeywordShadowsSingleCascade = 12
};

enum ShadowSupportFlags
{
    kShadowsNeedDistance = 1 // the quality level's shadow distance must also be above 0
};

// Render textures (non-power-of-two, cube) and shadows on the device, and shadows on the quality level.
bool IsShadowRenderingSupported(int flags);
// The device does not rule soft shadows out and the quality level allows them within a distance.
bool AreShadowsEnabled();

// The shadow keywords of a light: depth, screen-space or cube variant, native comparison where the
// device samples depth itself, split spheres for a shadowed directional light under stable fit.
void SetLightAndShadowKeywords(ShaderKeywordSet& keywords, int lightType, int shadowType, bool screenSpace, bool soft);
// The same with the device and the quality level's shadow projection given.
void SetLightAndShadowKeywords(ShaderKeywordSet& keywords, int lightType, int shadowType, bool screenSpace, bool soft,
                               const GraphicsCaps& caps, int shadowProjection);
// Only "SHADOWS_OFF" of the shadow keywords stays.
void ResetLightKeywords(ShaderKeywordSet& keywords);
