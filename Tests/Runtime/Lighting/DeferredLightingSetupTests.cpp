#include <gtest/gtest.h>

#include "Runtime/Camera/CulledLights.h"
#include "Runtime/Core/Math/Rotation.h"
#include "Runtime/Lighting/DeferredLightingSetup.h"
#include "Tests/Runtime/Lighting/LightingTestSupport.h"

namespace
{
using DeferredLightingSetupTest = LightTest;
} // namespace

// The light pass reads the light's own values: its kind keyword picks the shader variant, the z axis of
// its turn is the direction, and the cached matrices carry no scale.
TEST_F(DeferredLightingSetupTest, LightValuesComeFromTheLight)
{
    Light& spot = NewLight(kLightSpot, Vector3f(1, 2, 3), EulerToQuaternion(Vector3f(0, 1.5707964f, 0)), 7.0f);
    spot.SetSpotAngle(40.0f);
    spot.SetCullingMask(0x0Fu);
    spot.SetLightmapping(1);
    CulledLight culled{};
    culled.light = &spot;
    DeferredLightValues values{};
    ASSERT_TRUE(GetDeferredLightValues(culled, values));
    EXPECT_EQ(kDeferredLightSpot, values.type);
    EXPECT_EQ(spot.GetKeywordIndex(), values.kindKeyword);
    EXPECT_EQ(1, values.lightmapping);
    EXPECT_FLOAT_EQ(7.0f, values.range);
    EXPECT_FLOAT_EQ(40.0f, values.spotAngle);
    EXPECT_EQ(0x0Fu, values.cullingMask);
    EXPECT_NEAR(1.0f, values.position.x, 1e-5f);
    EXPECT_NEAR(3.0f, values.position.z, 1e-5f);
    EXPECT_NEAR(1.0f, values.direction.x, 1e-5f); // +z turned a quarter about y
    EXPECT_NEAR(0.0f, values.direction.z, 1e-5f);

    CulledLight empty{};
    EXPECT_FALSE(GetDeferredLightValues(empty, values));
}

// Lights without a culling mask do not narrow the AND; without such lights every layer stays in.
TEST_F(DeferredLightingSetupTest, CullingMasksAndOverLightsWithAMask)
{
    EXPECT_EQ(~0u, AndOfLightCullingMasks());
    NewLight(kLightPoint).SetCullingMask(0xF0F0u);
    NewLight(kLightPoint).SetCullingMask(0x00FFu);
    NewLight(kLightPoint).SetCullingMask(0u);
    EXPECT_EQ(0x00F0u, AndOfLightCullingMasks());
}
