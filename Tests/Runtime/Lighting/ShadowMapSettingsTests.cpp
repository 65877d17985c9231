/*
 * Pins down how a shadow map is sized, given a format, shrunk to the available memory, split into
 * cascades and faded with distance. The tests fill in a request, a capability set or cascade
 * settings by hand and compare the results with worked numbers. The budget test also depends on
 * the global graphics capabilities, which it changes and puts back. The first format test alters
 * one capability object step by step, so each check there builds on the changes before it.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Lighting/ShadowMapSettings.h"

namespace
{
// The 8192 limits are high enough not to interfere unless a test lowers one, and the default 1024
// MB stays clear of the 480 MB mark that shrinks maps. Light types are 0 spot, 1 directional, 2
// point and 3 area; resolution runs from 0 (low) to 3 (very high).
ShadowMapSizeRequest SizeRequest(int lightType, int resolution, float videoMemoryMB = 1024.0f)
{
    ShadowMapSizeRequest request{};
    request.lightType = lightType;
    request.resolution = resolution;
    request.pixelWidth = 1000.0f;
    request.pixelHeight = 600.0f;
    request.videoMemoryMB = videoMemoryMB;
    request.maxRenderTextureSize = 8192;
    request.maxCubeMapSize = 8192;
    return request;
}
} // namespace

TEST(ShadowMapSizeTest, SizesFollowScreenSizeResolutionAndMemory)
{
    struct Case
    {
        const char* what;
        ShadowMapSizeRequest request;
        int size;
    };
    ShadowMapSizeRequest spot = SizeRequest(0, 2);
    spot.pixelWidth = 1280.0f;
    spot.pixelHeight = 720.0f;
    spot.screenRect[2] = spot.screenRect[3] = 0.1f;
    // Here 1280 x 0.001, doubled, is only 2.56 texels, so the expected 16 is the lower limit for a
    // spot light.
    ShadowMapSizeRequest tinySpot = spot;
    tinySpot.screenRect[2] = tinySpot.screenRect[3] = 0.001f;
    ShadowMapSizeRequest point = SizeRequest(2, 3, 256.0f);
    point.screenRect[2] = point.screenRect[3] = 1.0f;
    ShadowMapSizeRequest smallDevice = SizeRequest(1, 3);
    smallDevice.maxRenderTextureSize = 1024;
    // Each resolution step below very high halves the map: for the low directional light 3800
    // rounds up to 4096, and 4096 >> 3 = 512.
    const Case cases[] = {
        {"directional, very high: 1000 x 3.8 = 3800", SizeRequest(1, 3), 4096},
        {"directional, low", SizeRequest(1, 0), 512},
        {"directional under 480 MB", SizeRequest(1, 3, 256.0f), 2048},
        {"directional, capped by the device", smallDevice, 1024},
        {"spot of 0.1 x 0.1 on 1280 x 720, high: 2 x 128 -> 256 >> 1", spot, 128},
        {"tiny spot", tinySpot, 16},
        {"point under 480 MB", point, 512},
        {"area", SizeRequest(3, 3), 128},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.size, CalculateShadowMapSize(c.request)) << c.what;
    // 4 x 3.8 = 15.2 rounds up to 16, and 16 >> 3 = 2, so the result of 32 can only come from the
    // limit.
    ShadowMapSizeRequest tinyDirectional = SizeRequest(1, 0);
    tinyDirectional.pixelWidth = tinyDirectional.pixelHeight = 4.0f;
    EXPECT_EQ(32, CalculateShadowMapSize(tinyDirectional)) << "the directional floor";
    EXPECT_EQ(0u, NextShadowMapPowerOfTwo(0));
    EXPECT_EQ(1u, NextShadowMapPowerOfTwo(1));
    EXPECT_EQ(4096u, NextShadowMapPowerOfTwo(3800));
    EXPECT_EQ(4096u, NextShadowMapPowerOfTwo(4096));
}

TEST(ShadowMapFormatTest, PointLightsTakeAFloatCubeOthersADepthMap)
{
    // For a point light the formats are tried in the order 14 (RFloat), 12 (RGFloat), 15 (RHalf);
    // the steps below switch them on and off to reach each one.
    GraphicsCaps caps;
    caps.hasRenderToCubemap = true;
    caps.hasNativeShadowMaps = true;
    caps.renderTextureFormatSupported[0] = true;
    caps.renderTextureFormatSupported[12] = caps.renderTextureFormatSupported[15] = true;
    EXPECT_EQ(kShadowFormatNative, ChooseShadowMapFormat(0, caps));
    EXPECT_EQ(kShadowFormatNative, ChooseShadowMapFormat(1, caps));
    EXPECT_EQ(kShadowFormatRGFloat, ChooseShadowMapFormat(2, caps)) << "14 does not render: the next one";
    caps.renderTextureFormatSupported[14] = true;
    EXPECT_EQ(kShadowFormatRFloat, ChooseShadowMapFormat(2, caps));
    caps.renderTextureFormatSupported[14] = caps.renderTextureFormatSupported[12] = false;
    EXPECT_EQ(kShadowFormatRHalf, ChooseShadowMapFormat(2, caps));
    caps.renderTextureFormatSupported[15] = false;
    EXPECT_EQ(kShadowFormatNone, ChooseShadowMapFormat(2, caps));
    // The colour-encoded cube is the last resort and needs both this flag and format 0, as the
    // next two checks show.
    caps.useColorEncodedCubeShadows = true;
    EXPECT_EQ(kShadowFormatColorEncoded, ChooseShadowMapFormat(2, caps));
    caps.renderTextureFormatSupported[0] = false;
    EXPECT_EQ(kShadowFormatNone, ChooseShadowMapFormat(2, caps));
    caps.hasRenderToCubemap = false;
    caps.useColorEncodedCubeShadows = false;
    caps.renderTextureFormatSupported[14] = true;
    EXPECT_EQ(kShadowFormatNone, ChooseShadowMapFormat(2, caps)) << "no cube render textures";
    caps.hasNativeShadowMaps = false;
    EXPECT_EQ(kShadowFormatDepth, ChooseShadowMapFormat(0, caps));
}

TEST(ShadowMapFormatTest, ColourEncodedCubesOnlyWhenNoFloatFormatRenders)
{
    GraphicsCaps caps;
    caps.hasDepthTextures = true;
    caps.renderTextureFormatSupported[1] = true;
    DeriveShadowCapabilities(caps);
    EXPECT_TRUE(caps.hasShadows);
    EXPECT_TRUE(caps.useColorEncodedCubeShadows);
    EXPECT_FALSE(caps.hasShadowCascades);
    // One float format is enough to clear the flag set by the first call, so a second derivation
    // must overwrite old results and not just add to them.
    caps.renderTextureFormatSupported[15] = true;
    caps.hasNativeShadowMaps = false;
    DeriveShadowCapabilities(caps);
    EXPECT_FALSE(caps.useColorEncodedCubeShadows);
    EXPECT_FALSE(caps.nativeShadowMapsAlwaysFiltered);
}

TEST(ShadowMapBudgetTest, MapsHalveUntilTheyFitThirtyPercentOfTheFreeMemory)
{
    // A depth map of a device with depth textures holds only its 16-bit depth.
    const GraphicsCaps saved = GetGraphicsCaps();
    // The capabilities are global and later tests read them too. Only EXPECT checks are used here,
    // so a failure cannot skip the restore at the end.
    GetGraphicsCaps().hasDepthTextures = true;
    // 4096² of 16-bit depth is 32 MB: 30 % of 64 MB free is 19.2 MB, so one halving.
    int width = 4096, height = 4096;
    EXPECT_TRUE(FitShadowMapToMemoryBudget(width, height, kShadowFormatDepth, false, 64.0f, 0));
    EXPECT_EQ(2048, width);
    EXPECT_EQ(2048, height);
    // The render textures already held count against the free memory.
    width = height = 4096;
    // 64 - 40 leaves 24 MB, of which 30 % is 7.2 MB. The 8 MB of a 2048 map is still too much, so
    // it halves again to 1024, which takes 2 MB.
    EXPECT_TRUE(FitShadowMapToMemoryBudget(width, height, kShadowFormatDepth, false, 64.0f, uint64_t(40) << 20));
    EXPECT_EQ(1024, width);
    width = height = 1024;
    EXPECT_TRUE(FitShadowMapToMemoryBudget(width, height, kShadowFormatDepth, false, 1024.0f, 0));
    EXPECT_EQ(1024, width) << "fits at once";
    // Nothing left: halving stops once the map was below 10 texels, and below 5 it is not rendered.
    width = height = 256;
    // The sizes run 256, 128, 64, 32, 16, 8, 4: the 8 is below 10 but is still halved once before
    // the loop ends.
    EXPECT_FALSE(FitShadowMapToMemoryBudget(width, height, kShadowFormatDepth, false, 0.0f, 0));
    EXPECT_EQ(4, width);
    GetGraphicsCaps() = saved;
}

TEST(ShadowSplitsTest, CascadesSplitTheRangeFromNearToTheShadowDistance)
{
    const ShadowCascadeSettings settings{4, 0.33f, Vector3f(0.1f, 0.25f, 0.5f)};
    ShadowSplits splits{};
    CalculateShadowSplits(true, false, true, settings, 1.0f, 101.0f, splits);
    EXPECT_EQ(4, splits.cascadeCount);
    // The range is 100 long and starts at 1, so the fractions 0.1, 0.25 and 0.5 land at 11, 26 and
    // 51.
    const float distances[5] = {1.0f, 11.0f, 26.0f, 51.0f, 101.0f};
    for (int i = 0; i < 5; ++i)
        EXPECT_FLOAT_EQ(distances[i], splits.distances[i]) << i;

    ShadowCascadeSettings two = settings;
    two.cascades = 2;
    CalculateShadowSplits(true, false, true, two, 1.0f, 101.0f, splits);
    EXPECT_EQ(2, splits.cascadeCount);
    // 1 + 0.33 x 100 = 34. Entries past the last split in use keep growing by 1 % each, so they
    // lie beyond the shadow distance.
    EXPECT_FLOAT_EQ(34.0f, splits.distances[1]);
    EXPECT_FLOAT_EQ(101.0f * 1.01f, splits.distances[3]);
    EXPECT_FLOAT_EQ(1.01f * 1.01f, splits.fractions[4]);

    ShadowCascadeSettings three = settings;
    three.cascades = 3;
    CalculateShadowSplits(true, false, true, three, 1.0f, 101.0f, splits);
    EXPECT_EQ(0.0f, splits.fractions[1]);
    EXPECT_EQ(1.0f, splits.distances[2]) << "the inner splits fall on the near clip";

    // The third argument always equals the second, so each pass has exactly one reason to fall
    // back to a single cascade.
    for (bool orthographic : {true, false})
    {
        CalculateShadowSplits(true, orthographic, !orthographic ? false : true, settings, 1.0f, 101.0f, splits);
        EXPECT_EQ(1, splits.cascadeCount) << "orthographic camera or no cascades on the device";
    }
    CalculateShadowSplits(false, false, true, settings, 1.0f, 101.0f, splits);
    EXPECT_EQ(1, splits.cascadeCount) << "a spot light";
    EXPECT_FLOAT_EQ(101.0f, splits.distances[1]);
}

TEST(ShadowFadeTest, LightShadowDataFromStrengthDistanceAndFade)
{
    // x is 1 - 0.7 and y is 1000 / 50. Read as a line over distance, z and w give 0.1 x 40 - 4 = 0
    // and 0.1 x 50 - 4 = 1, a ramp from 40 to 50.
    const ShadowFadeData data = ComputeLightShadowData(1000.0f, 0.7f, 50.0f, 50.0f);
    EXPECT_FLOAT_EQ(0.3f, data.x);
    EXPECT_FLOAT_EQ(20.0f, data.y);
    EXPECT_FLOAT_EQ(0.1f, data.z);
    EXPECT_FLOAT_EQ(-4.0f, data.w);
    const ShadowFadeData noFade = ComputeLightShadowData(1000.0f, 1.0f, 50.0f, 0.0f);
    EXPECT_TRUE(std::isinf(noFade.y));
    EXPECT_EQ(0.0f, noFade.z);
    EXPECT_EQ(1.0f, noFade.w);
}
