/*
 * Checks what light setup writes into the device's built-in shader values and which keywords it
 * switches. A test makes lights with the base fixture, wraps them in CulledLight records with
 * Culled, and passes these on directly or packed by List; it then reads the result back through
 * Vec, Mat and Keyword. The records are passed by address, so they must not move during a test.
 * Keywords are global state, so the fixture resets them both before and after each test.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "Runtime/GfxDevice/BuiltinShaderValues.h"
#include "Runtime/Lighting/LightSetup.h"
#include "Runtime/Shaders/ShaderGlobalState.h"
#include "Tests/Runtime/Lighting/LightingTestSupport.h"

namespace
{
// These are indices of built-in vectors, except kLightMatrix0, which counts in the matrices.
// Per-light values take one slot per light, so colours fill 0 to 7 and positions 8 to 15.
enum
{
    kLightColor0 = 0,
    kLightPosition0 = 8,
    kSpotDirection0 = 16,
    kLightAtten0 = 24,
    kVertexLightParams = 32,
    kWorldSpaceLightPos0 = 34,
    kForwardLightColor = 35,
    k4LightPosX0 = 75,
    k4LightAtten0 = 78,
    kLightMatrix0 = 14
};

class LightSetupTest : public LightTest
{
protected:
    Vector4f& Vec(int index) { return Device().GetBuiltinParamValues().GetVector(index); }
    Matrix4x4f& Mat(int index) { return Device().GetBuiltinParamValues().GetMatrix(index); }
    // The reference points into records and would dangle if the vector grew past the 16 entries
    // reserved in SetUp.
    CulledLight& Culled(Light& light)
    {
        CulledLight record{};
        record.light = &light;
        record.type = uint8_t(light.GetType());
        record.fade = 1.0f;
        records.push_back(record);
        return records.back();
    }
    // An ObjectLightList with its references behind it.
    const ObjectLightList& List(const CulledLight* main, std::vector<const CulledLight*> pixel,
                                std::vector<const CulledLight*> vertex, float pixelFade, float vertexFade)
    {
        ObjectLightList header{};
        header.mainLight = main;
        header.pixelLightCount = int32_t(pixel.size());
        header.vertexLightCount = int32_t(vertex.size());
        header.pixelFade = pixelFade;
        header.vertexFade = vertexFade;
        // The buffer holds the header and one pointer per light, and the next List call reuses it,
        // so a returned list is good only until then.
        storage.assign(sizeof(header) + (pixel.size() + vertex.size()) * sizeof(void*), 0);
        std::memcpy(storage.data(), &header, sizeof(header));
        // Pixel lights must come first: the two counts in the header are all that separates them
        // from the vertex lights.
        pixel.insert(pixel.end(), vertex.begin(), vertex.end());
        // An empty vector may return a null data pointer, which memcpy must not be given even for
        // zero bytes.
        if (!pixel.empty())
            std::memcpy(storage.data() + sizeof(header), pixel.data(), pixel.size() * sizeof(void*));
        return *reinterpret_cast<const ObjectLightList*>(storage.data());
    }
    bool Keyword(int index) { return GetShaderGlobalState().keywords.IsEnabled(index); }

    std::vector<CulledLight> records = std::vector<CulledLight>();
    std::vector<uint8_t, std::allocator<uint8_t>> storage;

    void SetUp() override
    {
        LightTest::SetUp();
        records.reserve(16);
        GetShaderGlobalState().keywords.Reset();
    }
    void TearDown() override
    {
        GetShaderGlobalState().keywords.Reset();
        LightTest::TearDown();
    }
};

TEST_F(LightSetupTest, ABasePassWithoutVertexLightsLeavesTheirValuesAndClearsTheKeyword)
{
    // Marker values, so that slots left alone can be told from slots set to zero.
    Vec(k4LightPosX0) = Vector4f(7, 7, 7, 7);
    Vec(k4LightAtten0) = Vector4f(3, 3, 3, 3);
    Vec(kForwardLightColor) = Vector4f(1, 1, 1, 1);
    GetShaderGlobalState().keywords.Enable(kVertexLightOnKeyword);
    SetupForwardBaseLights(List(nullptr, {}, {}, 1.0f, 1.0f), GetShaderGlobalState());
    EXPECT_EQ(Vector4f(7, 7, 7, 7), Vec(k4LightPosX0));
    EXPECT_EQ(Vector4f(3, 3, 3, 3), Vec(k4LightAtten0));
    EXPECT_FALSE(Keyword(kVertexLightOnKeyword));
    EXPECT_EQ(Vector4f(0, 0, 0, 0), Vec(kForwardLightColor)) << "no main light: no light colour";
}

TEST_F(LightSetupTest, TheFadingPixelLightLightsTheBasePassAtTheRestOfItsWeight)
{
    Light& point = NewLight(kLightPoint, Vector3f(1, 2, 3), Quaternionf::identity(), 5.0f);
    Light& other = NewLight(kLightPoint, Vector3f(4, 5, 6), Quaternionf::identity(), 10.0f);
    Light& sun = NewLight(kLightDirectional);
    const CulledLight& faded = Culled(point);
    const CulledLight& last = Culled(other);
    const CulledLight& main = Culled(sun);
    // The pixel fade of 0.25 leaves 1 - 0.25 = 0.75 for the first vertex light, the one on its way
    // between the two kinds, and the vertex fade of 0.5 goes to the last.
    SetupForwardBaseLights(List(&main, {}, {&faded, &last}, 0.25f, 0.5f), GetShaderGlobalState());
    // One vector holds the x of up to four lights, here 1 and 4, with 0 in the empty slots.
    EXPECT_EQ(Vector4f(1, 4, 0, 0), Vec(k4LightPosX0));
    EXPECT_EQ(Vector4f(1.0f, 0.25f, 1, 1), Vec(k4LightAtten0)) << "25 / range², 1 for empty slots";
    EXPECT_FLOAT_EQ(0.75f, Vec(kLightColor0).x);
    EXPECT_FLOAT_EQ(0.5f, Vec(kLightColor0 + 1).x) << "the last vertex light takes the vertex fade";
    EXPECT_EQ(Vector4f(0, 0, 0, 0), Vec(kLightColor0 + 2));
    EXPECT_TRUE(Keyword(kVertexLightOnKeyword));
    EXPECT_TRUE(Keyword(kLightKeywordDirectional));
    EXPECT_EQ(0.0f, Vec(kWorldSpaceLightPos0).w) << "a directional main light is a direction";
    EXPECT_FLOAT_EQ(-1.0f, Vec(kWorldSpaceLightPos0).z) << "towards the light: against its forward";
    EXPECT_EQ(Vector4f(1, 1, 1, 1), Vec(kForwardLightColor));
}

TEST_F(LightSetupTest, VertexLightsStopAtEightAndSetTheKindKeywordOfWhatTheySaw)
{
    std::vector<const CulledLight*> lights;
    // One light more than there are slots; the ninth must not be written or counted.
    for (int i = 0; i < 9; ++i)
        lights.push_back(&Culled(NewLight(kLightDirectional)));
    SetupVertexLights(9, lights.data(), GetShaderGlobalState());
    EXPECT_EQ(Vector4f(8, 0, 1, 0), Vec(kVertexLightParams));
    for (int keyword = 0; keyword < kLightKeywordCount; ++keyword)
        EXPECT_FALSE(Keyword(keyword)) << "directional lights only: no kind keyword";
    EXPECT_EQ(-1.0f, Vec(kLightAtten0).x);
    EXPECT_EQ(0.0f, Vec(kLightAtten0).z) << "no distance attenuation for directional lights";

    const CulledLight* point = &Culled(NewLight(kLightPoint, Vector3f(0, 0, 2)));
    SetupVertexLights(1, &point, GetShaderGlobalState());
    EXPECT_TRUE(Keyword(kLightKeywordPoint));
    EXPECT_EQ(Vector4f(0, 0, 1, 0), Vec(kLightPosition0 + 1)) << "unused slots point nowhere";
    EXPECT_EQ(Vector4f(0, 0, 0, 0), Vec(kLightColor0 + 1));
    // A w of 1 marks a position, where a directional light has 0.
    EXPECT_EQ(1.0f, Vec(kLightPosition0).w);
}

TEST_F(LightSetupTest, ASixtyDegreeSpotGetsItsConeTermsAndTheSpotKeyword)
{
    Light& spot = NewLight(kLightSpot, Vector3f(0, 0, 0), Quaternionf::identity(), 4.0f);
    spot.SetSpotAngle(60.0f);
    CulledLight& culled = Culled(spot);
    culled.fade = 0.5f; // just off screen: half its light
    const CulledLight* record = &culled;
    SetupVertexLights(1, &record, GetShaderGlobalState());
    // The fade scales red, green and blue, while alpha stays 1.
    EXPECT_EQ(Vector4f(0.5f, 0.5f, 0.5f, 1.0f), Vec(kLightColor0)) << "every channel takes the fade";
    const Vector4f atten = Vec(kLightAtten0);
    // The cosine of half the cone angle, cos 30°.
    EXPECT_NEAR(0.8660254f, atten.x, 1e-6f);
    // This is 1 / (cos 15° - cos 30°) = 1 / 0.0999, which spreads the edge falloff between a
    // quarter and a half of the cone angle.
    EXPECT_NEAR(10.00997f, atten.y, 1e-3f);
    EXPECT_FLOAT_EQ(25.0f / 16.0f, atten.z);
    EXPECT_FLOAT_EQ(16.0f, atten.w);
    EXPECT_TRUE(Keyword(kLightKeywordSpot));
    EXPECT_FALSE(Keyword(kLightKeywordPoint));
    EXPECT_EQ(0.0f, Vec(kSpotDirection0).w);
}

TEST_F(LightSetupTest, LightMatricesFollowTheCookieModeAndADirectionalLightWithoutCookieLeavesIt)
{
    // A marker translation: reading 9 back shows that the matrix was not written.
    Mat(kLightMatrix0).SetTranslate(Vector3f(9, 9, 9));
    Light& sun = NewLight(kLightDirectional);
    sun.SetupForDrawing(0.5f, GetShaderGlobalState());
    EXPECT_EQ(9.0f, Mat(kLightMatrix0).Get(0, 3)) << "untouched";
    EXPECT_FLOAT_EQ(0.5f, Vec(kForwardLightColor).x);

    Light& point = NewLight(kLightPoint, Vector3f(0, 0, 2), Quaternionf::identity(), 4.0f);
    point.SetupForDrawing(1.0f, GetShaderGlobalState());
    EXPECT_FLOAT_EQ(0.25f, Mat(kLightMatrix0).Get(0, 0)) << "1 / range";
    // The move by -2 along z is scaled by 1 / range as well: -2 / 4 = -0.5.
    EXPECT_FLOAT_EQ(-0.5f, Mat(kLightMatrix0).Get(2, 3)) << "after the world-to-light move";
    EXPECT_EQ(Vector4f(0, 0, 2, 1), Vec(kWorldSpaceLightPos0));
    EXPECT_TRUE(Keyword(kLightKeywordPoint));
    EXPECT_FALSE(Keyword(kLightKeywordDirectional));

    Light& spot = NewLight(kLightSpot, Vector3f(0, 0, 0), Quaternionf::identity(), 2.0f);
    spot.SetSpotAngle(90.0f);
    Matrix4x4f matrix;
    ASSERT_TRUE(spot.ComputeLightMatrix(Matrix4x4f::identity, matrix));
    EXPECT_NEAR(2.0f / 2.0f * 0.5f * 2.0f, matrix.Get(3, 2), 1e-5f) << "w = 2 tan(45°) z / range";
    // w has no constant part, so it is 0 at the light itself and grows by 1 per unit of z here.
    EXPECT_EQ(0.0f, matrix.Get(3, 3));
}

TEST_F(LightSetupTest, TheScissorIsTheRoundedRectangleInsideTheViewport)
{
    SetLightScissorRect(Vector4f(0.25f, 0.5f, 0.5f, 0.25f), RectInt{10, 20, 101, 40}, false, Device());
    const RectInt rect = Device().GetScissorRect();
    EXPECT_TRUE(Device().IsScissorEnabled());
    EXPECT_EQ(35, rect.x) << "10 + 25.25 rounded";
    EXPECT_EQ(40, rect.y);
    // Left and right edges are rounded separately and then subtracted, 86 - 35 = 51, so the
    // rectangle ends on the same pixel edge as its unrounded form.
    EXPECT_EQ(51, rect.width) << "to the rounded right edge 85.75 -> 86";
    EXPECT_EQ(10, rect.height);
    SetLightScissorRect(Vector4f(0.25f, 0.5f, 0.5f, 0.25f), RectInt{10, 20, 101, 40}, true, Device());
    // With the flag set x is 25.25 rounded, without the viewport's offset of 10.
    EXPECT_EQ(25, Device().GetScissorRect().x);
    SetScissorEnabled(false, rect, Device());
    EXPECT_FALSE(Device().IsScissorEnabled());
}
} // namespace
