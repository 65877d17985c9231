// The GI input-light record filled from a light's values: which lights the kit sees, the colour
// conversion and the spot angles.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "Runtime/GI/Enlighten/GIInputLight.h"
#include "Runtime/Lighting/Light.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/ObjectRegistry.h"

namespace
{
// The record as the caller prepares it.
Enlighten::InputLight DefaultRecord()
{
    return Enlighten::InputLight();
}

// Compares raw bytes, so a write to any field of the record shows, not just to those a test names.
bool SameBytes(const Enlighten::InputLight& a, const Enlighten::InputLight& b)
{
    return std::memcmp(&a, &b, sizeof(a)) == 0;
}

// Only the address matters here: the tests check that the record points to this table.
const Enlighten::LightFalloffTable kTable = {};
} // namespace

TEST(GIInputLight, DefaultRecordHasTheCallersLayout)
{
    const Enlighten::InputLight record = DefaultRecord();
    // The type fills bytes 0 to 3 with -1 and byte 4 is 1; the other 155 bytes must be zero.
    // Checking bytes catches a field that moved as well as a wrong default.
    uint8_t bytes[160];
    std::memcpy(bytes, &record, 160);
    EXPECT_EQ(record.type, -1);
    EXPECT_EQ(bytes[4], 1);
    for (int i = 5; i < 160; ++i)
        ASSERT_EQ(bytes[i], 0) << i;
}

TEST(GIInputLight, AreaLightsAndLightsWithoutBounceAreLeftOut)
{
    GILightValues area;
    area.type = 3;
    Enlighten::InputLight record = DefaultRecord();
    // The refused area light leaves the record at its defaults, so the next call can start from
    // the same record.
    EXPECT_FALSE(FillGIInputLight(area, &kTable, record));
    EXPECT_TRUE(SameBytes(record, DefaultRecord()));

    GILightValues noBounce;
    noBounce.type = 1;
    noBounce.bounceIntensity = 0.0f;
    EXPECT_FALSE(FillGIInputLight(noBounce, &kTable, record));
    // A light without bounce is refused only after its type has been written, so a caller must go
    // by the returned value and not by the type.
    Enlighten::InputLight expected = DefaultRecord();
    expected.type = Enlighten::kInputLightDirectional;
    EXPECT_TRUE(SameBytes(record, expected));
}

TEST(GIInputLight, TypesMapAndColoursBecomeLinear)
{
    struct Case
    {
        int type;
        float channel, intensity;
        int32_t kitType;
        float expected;
    };
    // Colour and intensity are multiplied first and the product is made linear: 1 * 2 = 2 gives 2
    // ^ 2.2 = 4.594794, not 2. Up to 1 the sRGB curve applies, so 0.5 gives 0.2140411, while 0.02
    // lies on its straight part and is divided by 12.92. Light types 0, 1 and 2 become kit types
    // 0, 2 and 1.
    const Case cases[] = {
        {1, 1.0f, 1.0f, 2, 1.0f},
        {1, 0.5f, 1.0f, 2, 0.2140411f},
        {2, 1.0f, 2.0f, 1, 4.594794f},
        {0, 0.02f, 1.0f, 0, 0.02f / 12.92f},
    };
    for (const Case& c : cases)
    {
        GILightValues light;
        light.type = c.type;
        light.color = ColorRGBA(c.channel, c.channel, c.channel, 0.5f);
        light.intensity = c.intensity;
        Enlighten::InputLight record = DefaultRecord();
        ASSERT_TRUE(FillGIInputLight(light, &kTable, record));
        EXPECT_EQ(record.type, c.kitType);
        EXPECT_NEAR(record.color[0], c.expected, 1e-5f) << c.channel << " x " << c.intensity;
        EXPECT_EQ(record.color[0], record.color[2]);
        // Alpha is scaled by the intensity but does not go through the curve.
        EXPECT_FLOAT_EQ(record.color[3], 0.5f * c.intensity);
        EXPECT_EQ(record.falloffTable, &kTable);
        EXPECT_EQ(record.enabled, 1);
    }
}

TEST(GIInputLight, DirectionFollowsTheRotationExceptForPointLights)
{
    // 90 degrees about y: forward (0, 0, 1) becomes (1, 0, 0).
    const float s = std::sqrt(0.5f);
    GILightValues light;
    light.type = 1;
    // A quaternion holds the sine and cosine of half the angle; at 45 degrees both are sqrt(0.5).
    light.worldRotation = Quaternionf(0, s, 0, s);
    light.worldPosition = Vector3f(1, 2, 3);
    Enlighten::InputLight record = DefaultRecord();
    ASSERT_TRUE(FillGIInputLight(light, nullptr, record));
    EXPECT_NEAR(record.direction[0], 1.0f, 1e-6f);
    EXPECT_NEAR(record.direction[1], 0.0f, 1e-6f);
    EXPECT_NEAR(record.direction[2], 0.0f, 1e-6f);
    // The fourth component is 0 for a direction and 1 for the position.
    EXPECT_EQ(record.direction[3], 0.0f);
    EXPECT_EQ(record.position[0], 1.0f);
    EXPECT_EQ(record.position[2], 3.0f);
    EXPECT_EQ(record.position[3], 1.0f);

    light.type = 2;
    // A fresh record is needed: the direction left by the directional light would otherwise still
    // be there.
    record = DefaultRecord();
    ASSERT_TRUE(FillGIInputLight(light, nullptr, record));
    for (float d : record.direction)
        EXPECT_EQ(d, 0.0f);
    EXPECT_EQ(record.spotAngle, 0.0f);
    EXPECT_EQ(record.spotInnerAngle, 0.0f);
}

TEST(GIInputLight, SpotAnglesComeFromTheFullAuthoredAngle)
{
    GILightValues light;
    light.type = 0;
    light.range = 7.5f;
    for (float degrees : {30.0f, 179.0f, 200.0f})
    {
        light.spotAngle = degrees;
        Enlighten::InputLight record = DefaultRecord();
        ASSERT_TRUE(FillGIInputLight(light, nullptr, record));
        // The comparison is exact, so these float steps must keep their order; regrouping them can
        // change the rounding. 200 degrees is not clamped and gives about 3.49 radians.
        const float radians = degrees / 360.0f * 2.0f * 3.1415927f;
        EXPECT_EQ(record.spotAngle, radians);
        EXPECT_EQ(record.spotInnerAngle,
                  2.0f * float(std::atan(std::tan(double(degrees * 0.5f / 360.0f * 2.0f * 3.1415927f)) * 0.71875)));
        EXPECT_EQ(record.range, 7.5f);
    }
    light.spotAngle = 30.0f;
    Enlighten::InputLight record = DefaultRecord();
    ASSERT_TRUE(FillGIInputLight(light, nullptr, record));
    uint8_t bytes[160];
    std::memcpy(bytes, &record, 160);
    // The two angles lie side by side at bytes 104 and 108. At 30 degrees the tangent of the half
    // angle, 0.2679, times 0.71875 is 0.1926, and twice its arc tangent is 0.3805.
    float at104, at108;
    std::memcpy(&at104, bytes + 104, 4);
    std::memcpy(&at108, bytes + 108, 4);
    EXPECT_FLOAT_EQ(at104, 0.5235988f);
    EXPECT_NEAR(at108, 0.3805181f, 1e-6f);
}

TEST(GIInputLight, ALightComponentsValuesReachTheRecord)
{
    Light* light = static_cast<Light*>(ProduceObject(kClassLight, 0, kMemBaseObject, kCreateObjectDefault));
    ASSERT_NE(light, nullptr);
    light->Reset();
    light->SetType(0);
    light->SetColor(ColorRGBA(0.5f, 1.0f, 1.0f, 1.0f));
    light->SetIntensity(1.0f);
    light->SetRange(12.0f);
    light->SetSpotAngle(30.0f);
    Enlighten::InputLight record = DefaultRecord();
    // Without a game object the rotation is the identity: the light looks along +z.
    ASSERT_TRUE(FillGIInputLight(*light, &kTable, record));
    EXPECT_EQ(record.type, Enlighten::kInputLightSpot);
    EXPECT_NEAR(record.color[0], 0.2140411f, 1e-5f);
    EXPECT_EQ(record.color[1], 1.0f);
    EXPECT_EQ(record.range, 12.0f);
    EXPECT_FLOAT_EQ(record.spotAngle, 0.5235988f);
    EXPECT_EQ(record.direction[2], 1.0f);
    EXPECT_EQ(record.falloffTable, &kTable);
    // The record still holds the spot light, so the refusal has to set the type back to none or
    // the earlier light would seem current.
    light->SetType(3);
    EXPECT_FALSE(FillGIInputLight(*light, &kTable, record));
    EXPECT_EQ(record.type, Enlighten::kInputLightNone);
    DeleteObject(light);
}
