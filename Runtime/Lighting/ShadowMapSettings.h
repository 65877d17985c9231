#pragma once
// The choices a shadow map is scheduled with, apart from its casters: the view-depth splits of a
// directional light's cascades, the map's size from the light's screen size and the light's shadow
// resolution, its render-texture format from what the device renders, the halving that keeps it
// within 30 % of the free video memory, and the _LightShadowData vector of the receivers' fade.
//
// Pure functions over the caller's values; any thread.
#include <cstdint>

#include "Runtime/Core/Math/Vector3.h"

struct GraphicsCaps;

enum ShadowMapFormat : int32_t
{
    kShadowFormatColorEncoded = 0, // 8-bit four channels, depth packed into colour (cubes)
    kShadowFormatDepth = 1,
    kShadowFormatNative = 3,       // compared by the sampler
    kShadowFormatRGFloat = 12,
    kShadowFormatRFloat = 14,
    kShadowFormatRHalf = 15,
    kShadowFormatNone = -1
};

// View-depth split points (index 0 the near clip) and their fractions of near..shadow distance.
struct ShadowSplits
{
    int32_t cascadeCount;
    float distances[5];
    float fractions[5];
};
// The quality level's cascade values the splits read.
struct ShadowCascadeSettings
{
    int32_t cascades; // 1, 2 or 4 in the usual settings
    float split2;
    Vector3f split4;
};
// Directional lights of a perspective camera on a device with cascades get the configured cascades;
// every other light one split from near to the shadow distance. Entries past the count keep growing
// by 1 % so that no depth ever selects them.
void CalculateShadowSplits(bool directional, bool orthographic, bool cascadesSupported,
                           const ShadowCascadeSettings& settings, float nearClip, float shadowDistance,
                           ShadowSplits& splits);

// x - 1 with all lower bits set, plus 1; 0 for 0.
uint32_t NextShadowMapPowerOfTwo(uint32_t x);

struct ShadowMapSizeRequest
{
    int32_t lightType;        // 0 spot, 1 directional, 2 point, 3 area
    int32_t resolution;       // 0 low .. 3 very high
    float screenRect[4];      // the light's x, y, width, height in viewport units
    float pixelWidth, pixelHeight; // the camera's
    float videoMemoryMB;
    int32_t maxRenderTextureSize;
    int32_t maxCubeMapSize;
};
int CalculateShadowMapSize(const ShadowMapSizeRequest& request);

// kShadowFormatNone when the device cannot render the light's map.
int ChooseShadowMapFormat(int lightType, const GraphicsCaps& caps);

// Halves width and height until the map's estimated size fits 30 % of the video memory left beside
// the render textures the device already holds. False when the map ends below 5 texels.
bool FitShadowMapToMemoryBudget(int& width, int& height, int format, bool isCube, float videoMemoryMB,
                                uint64_t renderTextureBytes);

// _LightShadowData: (1 - strength, far / distance, 1 / (fade - f), -f / (fade - f)) with
// f = fade - 0.2 distance; without a fade distance the receivers never fade.
struct ShadowFadeData
{
    float x, y, z, w;
};
ShadowFadeData ComputeLightShadowData(float farClip, float strength, float distance, float fade);
