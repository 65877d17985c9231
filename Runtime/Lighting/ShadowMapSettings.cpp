/*
 * Works out split distances, map size, format and fade values from plain inputs, keeping no state
 * between calls. The size comes from the light's extent on screen, rounded up to a power of two,
 * lowered by the resolution setting and clamped to device limits. The memory fit may then halve
 * that size further, so it needs the chosen format and must come last.
 */
#include "Runtime/Lighting/ShadowMapSettings.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Textures/RenderTexture.h"

namespace
{
constexpr int kMinimumShadowMapTexels = 5;
constexpr float kBigVideoMemoryMB = 480.0f;

int ClampShadowMapSize(uint32_t value, int shift, int floor, int maximum)
{
    // Rounding comes before the shift, so each resolution step halves exactly: 1000 becomes 1024,
    // and with shift 1 it becomes 512. The floor is tested first and wins even over a smaller
    // maximum.
    const int size = int(NextShadowMapPowerOfTwo(value) >> shift);
    return size < floor ? floor : std::min(size, maximum);
}
} // namespace

void CalculateShadowSplits(bool directional, bool orthographic, bool cascadesSupported,
                           const ShadowCascadeSettings& settings, float nearClip, float shadowDistance,
                           ShadowSplits& splits)
{
    int n = 1;
    if (directional && !orthographic && cascadesSupported)
        n = settings.cascades;
    // The clamp keeps n + 1 split points within the five entries, even for a cascade count of 0 or
    // above 4.
    n = std::clamp(n, 1, 4);
    splits.cascadeCount = n;
    splits.distances[0] = nearClip;
    splits.fractions[0] = 0.0f;
    splits.distances[n] = shadowDistance;
    splits.fractions[n] = 1.0f;
    if (n == 4)
    {
        splits.fractions[1] = settings.split4.x;
        splits.fractions[2] = settings.split4.y;
        splits.fractions[3] = settings.split4.z;
    }
    else if (n == 2)
    {
        splits.fractions[1] = settings.split2;
    }
    else if (n == 3)
    {
        // Three is no configured layout: its inner splits collapse onto the near clip.
        splits.fractions[1] = splits.fractions[2] = 0.0f;
    }
    // Fractions become view depths linearly: near 1, distance 101 and fraction 0.33 give 1 + 100 *
    // 0.33 = 34.
    for (int k = 1; k < n; ++k)
        splits.distances[k] = nearClip + (shadowDistance - nearClip) * splits.fractions[k];
    for (int j = n + 1; j <= 4; ++j)
    {
        splits.distances[j] = splits.distances[j - 1] * 1.01f;
        splits.fractions[j] = splits.fractions[j - 1] * 1.01f;
    }
}

uint32_t NextShadowMapPowerOfTwo(uint32_t x)
{
    if (x == 0)
        return 0;
    // Subtracting 1 first keeps exact powers: 1024 stays 1024, while 1025 becomes 2048. Above 2^31
    // the final addition wraps to 0.
    x -= 1;
    x |= x >> 1;
    x |= x >> 2;
    x |= x >> 4;
    x |= x >> 8;
    x |= x >> 16;
    return x + 1;
}

int CalculateShadowMapSize(const ShadowMapSizeRequest& request)
{
    // Very high (3) gives shift 0 and low (0) gives shift 3, an eighth of the size. Values outside
    // 0..3 are clamped.
    const int shift = 3 - std::clamp(request.resolution, 0, 3);
    const bool big = request.videoMemoryMB >= kBigVideoMemoryMB;
    const float rectPixels =
        std::max(request.screenRect[2] * request.pixelWidth, request.screenRect[3] * request.pixelHeight);
    switch (request.lightType)
    {
        case 0: // spot
        {
            const int maximum = std::min(big ? 2048 : 1024, request.maxRenderTextureSize);
            return ClampShadowMapSize(uint32_t(2.0f * rectPixels), shift, 16, maximum);
        }
        case 1: // directional
        {
            const int maximum = std::min(big ? 4096 : 2048, request.maxRenderTextureSize);
            // A directional map depends on the whole camera view, not on the light's rectangle.
            // For 1920 x 1080, 1920 * 3.8 = 7296 rounds up to 8192; shift 2 makes that 2048.
            const float screen = std::trunc(std::max(request.pixelWidth, request.pixelHeight));
            return ClampShadowMapSize(uint32_t(screen * 3.8f), shift, 32, maximum);
        }
        case 2: // point
        {
            const int maximum = std::min(big ? 1024 : 512, request.maxCubeMapSize);
            return ClampShadowMapSize(uint32_t(rectPixels), shift, 16, maximum);
        }
        default:
            return 128;
    }
}

int ChooseShadowMapFormat(int lightType, const GraphicsCaps& caps)
{
    if (lightType != 2)
        return caps.hasNativeShadowMaps ? kShadowFormatNative : kShadowFormatDepth;
    if (!caps.hasRenderToCubemap)
        return kShadowFormatNone;
    // A device that asks for colour-encoded cubes gets no float fallback when that format is
    // missing.
    if (caps.useColorEncodedCubeShadows)
        return caps.renderTextureFormatSupported[kShadowFormatColorEncoded] ? kShadowFormatColorEncoded
                                                                             : kShadowFormatNone;
    for (int format : {kShadowFormatRFloat, kShadowFormatRGFloat, kShadowFormatRHalf})
    {
        if (caps.renderTextureFormatSupported[format])
            return format;
    }
    return kShadowFormatNone;
}

bool FitShadowMapToMemoryBudget(int& width, int& height, int format, bool isCube, float videoMemoryMB,
                                uint64_t renderTextureBytes)
{
    // The budget is in kilobytes, like the estimate below: 512 MB with nothing held gives 0.3 *
    // 524288, cut to 157286. It may be negative, in which case no size fits.
    const int64_t budget = int64_t(0.3 * (double(videoMemoryMB) * 1024.0 - double(renderTextureBytes / 1024)));
    for (;;)
    {
        const int64_t estimate =
            RenderTexture::EstimateMemorySize(width, height, 1, format, 1, isCube ? 4 : 2, false) / 1024;
        if (estimate < budget)
            break;
        const int previousWidth = width, previousHeight = height;
        width /= 2;
        height /= 2;
        // This ends the loop even when nothing fits. A side of 10 halves to 5 and is tried again;
        // a side of 9 halves to 4 and stops, which the final check rejects. The caller's width and
        // height stay halved either way.
        if (previousHeight < 10 || previousWidth <= 9)
            break;
    }
    return width >= kMinimumShadowMapTexels && height >= kMinimumShadowMapTexels;
}

ShadowFadeData ComputeLightShadowData(float farClip, float strength, float distance, float fade)
{
    ShadowFadeData data;
    data.x = 1.0f - strength;
    if (fade > 0.0f)
    {
        // The fade covers the last fifth of the shadow distance. With fade and distance both 100,
        // f is 80, z is 0.05 and w is -4, so depth * z + w runs from 0 at 80 to 1 at 100.
        const float f = fade - 0.2f * distance;
        data.y = farClip / distance;
        data.z = 1.0f / (fade - f);
        data.w = -f * data.z;
    }
    else
    {
        data.y = std::numeric_limits<float>::infinity();
        data.z = 0.0f;
        data.w = 1.0f;
    }
    return data;
}
