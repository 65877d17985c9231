/*
 * Checks one light's settings, derived values, cookies, cached transform, device data and stored
 * form, and its place in the light manager's list. Tests of plain settings use detached lights,
 * while those that need a transform, the manager or the scene's spot cookie use NewLight, which
 * puts the light on a game object. Older files are imitated by StoredLightLayout, which
 * ReadStoredLight writes out and reads back into a real light. Colour space and texture sources
 * are set outside the light, so a test sets them before it triggers the calculation that reads
 * them.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "Runtime/Lighting/Light.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Serialization/TypeTree.h"
#include "Runtime/Shaders/SavedPropertySheet.h"
#include "Runtime/Textures/Texture2D.h"
#include "Tests/Runtime/Lighting/LightingTestSupport.h"
#include "Tests/Runtime/Serialization/SerializationTestSupport.h"

namespace
{
// A light as an older file stores it: before version 3 without m_CookieSize, and with the bounce
// intensity under its old name.
struct StoredLightLayout
{
    static const char* GetTypeString() { return "Light"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        // The version becomes part of the type tree, and from there the read learns which upgrades
        // to apply.
        transfer.SetVersion(version);
        transfer.Transfer(type, "m_Type");
        transfer.Transfer(color, "m_Color");
        transfer.Transfer(intensity, "m_Intensity");
        transfer.Transfer(range, "m_Range");
        transfer.Transfer(spotAngle, "m_SpotAngle");
        // This one method produces both the type tree and the bytes, so a skipped field is missing
        // from both and they stay in step.
        if (version >= 3)
            transfer.Transfer(cookieSize, "m_CookieSize");
        // Light itself calls this field m_BounceIntensity, so the value arrives only if the read
        // maps the old name to the new one.
        transfer.Transfer(indirectIntensity, "m_IndirectIntensity");
    }
    // The values below differ from those of a reset light, such as a range of 7 against 10, so a
    // field that was not read shows up.
    int version = 6;
    int32_t type = kLightSpot;
    ColorRGBA color = ColorRGBA(0.5f, 0.25f, 1.0f, 1.0f);
    float intensity = 0.5f;
    float range = 7.0f;
    float spotAngle = 40.0f;
    float cookieSize = 3.0f;
    float indirectIntensity = 2.5f;
};

// Stores the layout and reads it into light by way of the type tree. Set the layout's version
// before the call, because it decides both the tree and the bytes.
void ReadStoredLight(Light& light, StoredLightLayout& layout)
{
    TypeTree tree;
    GenerateTypeTree(layout, tree);
    std::vector<uint8_t> bytes = WriteStreamed(layout);
    SafeReadSession session(tree, bytes);
    light.TransferSafeRead(session.Reader());
    EXPECT_TRUE(session.End());
}

Texture2D& NewTexture(std::vector<std::unique_ptr<Object, void (*)(Object*)>>& owned, int width, int height)
{
    auto* texture = static_cast<Texture2D*>(ProduceObject(kClassTexture2D, 0, kMemBaseObject, kCreateObjectDefault));
    texture->Reset();
    texture->InitTexture(width, height, kTexFormatRGBA32, 0, 1, 1, nullptr);
    // The object comes from ProduceObject and must go back through DeleteObject, not delete. The
    // vector owns it, so the returned reference lasts as long as the vector's entry.
    owned.emplace_back(texture, [](Object* object) { DeleteObject(object); });
    return *texture;
}
} // namespace

TEST_F(LightTest, ResetGivesAWhitePointLightOfRangeTenLitForEveryLayer)
{
    Light& light = NewDetachedLight();
    EXPECT_EQ(kLightPoint, light.GetType());
    EXPECT_EQ(ColorRGBA(1, 1, 1, 1), light.GetColor());
    EXPECT_EQ(1.0f, light.GetIntensity());
    EXPECT_EQ(10.0f, light.GetRange());
    EXPECT_EQ(30.0f, light.GetSpotAngle());
    EXPECT_EQ(10.0f, light.GetCookieSize());
    EXPECT_EQ(kLightmappingRealtime, light.GetLightmapping());
    EXPECT_EQ(0xFFFFFFFFu, light.GetCullingMask());
    EXPECT_EQ(1.0f, light.GetBounceIntensity());
    // The cone terms use half the spot angle: for 30° they are cot 15° = 3.732 and 1 / cos 15° =
    // 1.035.
    EXPECT_FLOAT_EQ(3.7320507f, light.GetSpotCotangent());
    EXPECT_FLOAT_EQ(1.0352762f, light.GetSpotInverseCosine());
    EXPECT_EQ(-1, light.GetShadows().m_Resolution);
    EXPECT_FLOAT_EQ(0.05f, light.GetShadows().m_Bias);
    EXPECT_FLOAT_EQ(0.4f, light.GetShadows().m_NormalBias);
    // The keyword is not yet that of a point light although the type is; the keyword test further
    // down calls Precalc before it expects kLightKeywordPoint.
    EXPECT_EQ(kLightKeywordDirectional, light.GetKeywordIndex());
}

TEST_F(LightTest, IntensityIsClampedToZeroToEight)
{
    Light& light = NewDetachedLight();
    const float cases[][2] = {{-1.0f, 0.0f}, {9.0f, 8.0f}, {3.5f, 3.5f}, {8.0f, 8.0f}};
    for (const auto& c : cases)
    {
        // CheckConsistency is not called, so the setter has to clamp by itself.
        light.SetIntensity(c[0]);
        EXPECT_EQ(c[1], light.GetIntensity()) << c[0];
    }
}

TEST_F(LightTest, PrecalcGivesTheConeTermsAndTheFinalColourInEitherColourSpace)
{
    Light& light = NewDetachedLight();
    light.SetSpotAngle(60.0f);
    // Half of 60° is 30°, which gives cot 30° = 1.732 and 1 / cos 30° = 1.155.
    EXPECT_NEAR(1.7320508f, light.GetSpotCotangent(), 1e-6f);
    EXPECT_NEAR(1.1547005f, light.GetSpotInverseCosine(), 1e-6f);

    light.SetColor(ColorRGBA(0.5f, 0.5f, 0.5f, 1.0f));
    light.SetIntensity(2.0f);
    // Here the final colour is the plain product, alpha included: 0.5 * 2 = 1 and 1 * 2 = 2.
    EXPECT_EQ(ColorRGBA(1.0f, 1.0f, 1.0f, 2.0f), light.GetFinalColor());
    LightingTestColorSpace() = kLinearColorSpace;
    // Setting the intensity also makes the light work out its final colour again, now in linear
    // space: 0.5 becomes 0.214, while alpha is not converted.
    light.SetIntensity(1.0f);
    EXPECT_NEAR(0.21404114f, light.GetFinalColor().r, 1e-6f);
    EXPECT_NEAR(0.21404114f, light.GetFinalColor().b, 1e-6f);
    EXPECT_EQ(1.0f, light.GetFinalColor().a);
}

TEST_F(LightTest, AttenuationHasNoFadeButTheTextureFalloffReachesZeroAtTheRange)
{
    Light& light = NewDetachedLight();
    light.SetRange(4.0f);
    EXPECT_FLOAT_EQ(1.0f, light.AttenuationAtSquaredDistance(0.0f));
    // The formula is 1 / (1 + 25 d² / range²). At the range itself that is 1 / 26, and at twice
    // the range 1 / (1 + 25 * 4) = 1 / 101, so it never reaches 0.
    EXPECT_FLOAT_EQ(1.0f / 26.0f, light.AttenuationAtSquaredDistance(16.0f));
    EXPECT_FLOAT_EQ(1.0f / 101.0f, light.AttenuationAtSquaredDistance(64.0f));
    EXPECT_FLOAT_EQ(25.0f / 16.0f, QuadraticAttenuationForRange(4.0f));

    EXPECT_FLOAT_EQ(1.0f / 11.0f, LightAttenuationFalloff(0.4f));
    // The argument is squared distance over squared range. Past 0.64 a linear fade sets in: at 0.8
    // it is 1 - (0.8 - 0.64) / (1 - 0.64), and at 1 it reaches 0.
    EXPECT_FLOAT_EQ(1.0f / 21.0f * (1.0f - 0.16f / 0.36f), LightAttenuationFalloff(0.8f));
    EXPECT_NEAR(0.0f, LightAttenuationFalloff(1.0f), 1e-6f);
    EXPECT_EQ(0.0f, LightAttenuationFalloff(1.5f));
}

TEST_F(LightTest, CheckConsistencyClampsSettingsAndLightmappingModes)
{
    struct Case
    {
        int32_t lightmapping;
        int32_t expected;
    } lightmapping[] = {{1, 1}, {2, 2}, {4, 4}, {3, 4}, {8, 4}, {0, 4}, {-1, 4}};
    Light& light = NewDetachedLight();
    for (const Case& c : lightmapping)
    {
        // Only 1, 2 and 4 are kept. The 3 becomes 4 although it has the bits of 1 and 2, so the
        // mode is one value and not a set of flags.
        light.SetLightmapping(c.lightmapping);
        light.CheckConsistency();
        EXPECT_EQ(c.expected, light.GetLightmapping()) << c.lightmapping;
    }
    // The limits of 1° and 179° keep the cone terms finite: the cotangent of half the angle has no
    // value at 0°, and neither has the inverse cosine at 180°.
    const float angles[][2] = {{0.5f, 1.0f}, {200.0f, 179.0f}, {45.0f, 45.0f}};
    for (const auto& a : angles)
    {
        light.SetSpotAngle(a[0]);
        light.CheckConsistency();
        EXPECT_EQ(a[1], light.GetSpotAngle()) << a[0];
    }
    // A type out of range goes to the nearer end of the enum: 7 becomes area and -3 becomes spot.
    light.SetType(7);
    light.SetRange(-2.0f);
    light.CheckConsistency();
    EXPECT_EQ(kLightArea, light.GetType());
    EXPECT_EQ(0.0f, light.GetRange());
    light.SetType(-3);
    light.CheckConsistency();
    EXPECT_EQ(kLightSpot, light.GetType());
}

TEST_F(LightTest, NonSquareSpotCookiesAndTwoDimensionalPointCookiesAreDropped)
{
    // The cookies only refer to the textures, so this vector keeps them alive until the end of the
    // test.
    std::vector<std::unique_ptr<Object, void (*)(Object*)>> textures;
    Texture2D& wide = NewTexture(textures, 128, 64);
    Texture2D& square = NewTexture(textures, 64, 64);

    Light& spot = NewDetachedLight();
    spot.SetType(kLightSpot);
    spot.SetCookie(PPtr<Texture>(&square));
    spot.CheckConsistency();
    EXPECT_EQ(square.GetInstanceID(), spot.GetCookie().GetInstanceID());
    spot.SetCookie(PPtr<Texture>(&wide));
    {
        LogCapture log;
        spot.CheckConsistency();
        ASSERT_EQ(1u, log.Messages().size());
        EXPECT_EQ("Spotlight cookies must be square (width and height must be equal)", log.Messages()[0]);
    }
    // Instance ID 0 is an empty reference, so the cookie was removed and not only reported.
    EXPECT_EQ(0, spot.GetCookie().GetInstanceID());

    Light& point = NewDetachedLight();
    point.SetCookie(PPtr<Texture>(&square));
    // The light is still a point light from its reset. The square texture that a spot light
    // accepts is dropped here for being two-dimensional.
    point.CheckConsistency();
    EXPECT_EQ(0, point.GetCookie().GetInstanceID());
}

TEST_F(LightTest, LightTextureAndKeywordFollowTypeCookieAndTheSeams)
{
    // Static, because only its address is registered below and the table has to outlive that call.
    // The two IDs differ so that the point and spot sources cannot be confused.
    static const LightTextureSources sources = {[] { return 501; }, [] { return 777; }};
    SetLightTextureSources(&sources);
    std::vector<std::unique_ptr<Object, void (*)(Object*)>> textures;
    Texture2D& cookie = NewTexture(textures, 32, 32);

    Light& point = NewDetachedLight();
    point.Precalc();
    EXPECT_EQ(501, point.GetLightTexture());
    EXPECT_EQ(kLightKeywordPoint, point.GetKeywordIndex());
    EXPECT_STREQ("POINT", GetLightKeywordName(point.GetKeywordIndex()));

    Light& directional = NewDetachedLight();
    directional.SetType(kLightDirectional);
    EXPECT_EQ(0, directional.GetLightTexture());
    EXPECT_EQ(kLightCookieDirectionalNone, directional.GetCookieMode());
    directional.SetCookie(PPtr<Texture>(&cookie));
    EXPECT_EQ(cookie.GetInstanceID(), directional.GetLightTexture());
    EXPECT_EQ(kLightKeywordDirectionalCookie, directional.GetKeywordIndex());

    // The scene's spot cookie only while the light is enabled on an active game object.
    Light& detachedSpot = NewDetachedLight();
    detachedSpot.SetType(kLightSpot);
    EXPECT_EQ(0, detachedSpot.GetLightTexture());
    Light& spot = NewLight(kLightSpot);
    EXPECT_EQ(777, spot.GetLightTexture());
    EXPECT_EQ(kLightKeywordSpot, spot.GetKeywordIndex());
    spot.SetEnabled(false);
    // Disabling takes the light out of the scene cookie's reach, and this recalculation brings its
    // texture up to date.
    spot.Precalc();
    EXPECT_EQ(0, spot.GetLightTexture());
}

TEST_F(LightTest, EnabledLightsJoinTheManagerInOrderAndLeaveWhenDisabledOrDeleted)
{
    Light& a = NewLight(kLightPoint);
    Light& b = NewLight(kLightSpot);
    Light& c = NewLight(kLightDirectional);
    auto order = [] {
        std::vector<Light*> lights;
        GetLightManager().GetAllLights().ForEach([&](Light& light) { lights.push_back(&light); });
        return lights;
    };
    // The extra parentheses keep the macro from splitting its arguments at the commas inside the
    // braces.
    EXPECT_EQ((std::vector<Light*>{&a, &b, &c}), order());
    a.SetEnabled(false);
    EXPECT_EQ((std::vector<Light*>{&b, &c}), order());
    a.SetEnabled(true);
    // Enabling again adds the light at the end; it does not get its first place back.
    EXPECT_EQ((std::vector<Light*>{&b, &c, &a}), order());
    // The reference b is dead after this call and must not be used below.
    DeleteLight(b);
    EXPECT_EQ((std::vector<Light*>{&c, &a}), order());
    c.SetCullingMask(1u << 3);
    // Layer 35 matches mask bit 3, since only the low five bits of the layer count: 35 - 32 = 3.
    EXPECT_EQ(1u, GetLightManager().GetLightsOfTypeInLayer(kLightDirectional, 35).size());
    EXPECT_EQ(0u, GetLightManager().GetLightsOfTypeInLayer(kLightDirectional, 4).size());
}

TEST_F(LightTest, MovingTheGameObjectRefreshesTheCachedTransformAndDeviceData)
{
    Light& light = NewLight(kLightSpot, Vector3f(1, 2, 3));
    EXPECT_EQ(Vector3f(1, 2, 3), light.GetWorldPosition());
    // Cleared first, so that the flag found below can only come from the move.
    light.ClearDeviceDataDirty();
    light.GetGameObject().GetTransform().SetPosition(Vector3f(4, 5, 6));
    EXPECT_EQ(Vector3f(4, 5, 6), light.GetWorldPosition());
    EXPECT_TRUE(light.IsDeviceDataDirty());
    // The light is not rotated, so the world origin seen from it is its position negated.
    EXPECT_EQ(Vector3f(-4, -5, -6), light.GetWorldToLocalMatrix().MultiplyPoint3(Vector3f(0, 0, 0)));

    light.UpdateDeviceData();
    const LightDeviceData& data = light.GetDeviceData();
    EXPECT_EQ(Vector4f(4, 5, 6, 1), data.position);
    EXPECT_EQ(Vector4f(0, 0, 1, 0), data.spotDirection);
    EXPECT_EQ(30.0f, data.spotAngle);
    // This is 25 / range² with the default range of 10.
    EXPECT_FLOAT_EQ(0.25f, data.quadraticAttenuation);

    light.SetType(kLightDirectional);
    light.UpdateDeviceData();
    // A directional light stores its forward direction in place of the position, and w = 0 marks
    // it as such.
    EXPECT_EQ(Vector4f(0, 0, 1, 0), light.GetDeviceData().position);
    EXPECT_EQ(-1.0f, light.GetDeviceData().spotAngle);
    EXPECT_EQ(0.0f, light.GetDeviceData().quadraticAttenuation);

    // No CheckConsistency follows, so the type is not clamped and the update meets a value it does
    // not know.
    light.SetType(9);
    LogCapture log;
    light.UpdateDeviceData();
    ASSERT_EQ(1u, log.Messages().size());
    EXPECT_EQ("Unsupported light type", log.Messages()[0]);
}

TEST_F(LightTest, OldFilesGetTheirCookieSizeIntensityAndBounceIntensityUpgraded)
{
    struct Case
    {
        int version;
        int colorSpace;
        // The stored 0.5 stays as it is in version 6 and is doubled to 1 in the older versions.
        float intensity;
        // The stored size of 3 is kept from version 3 on. The version 2 file has none and gets 80,
        // twice its spot angle of 40.
        float cookieSize;
    } cases[] = {
        {6, kGammaColorSpace, 0.5f, 3.0f},
        {5, kGammaColorSpace, 1.0f, 3.0f},
        {5, kLinearColorSpace, 1.0f, 3.0f}, // linear-to-gamma of 1 is 1
        {2, kGammaColorSpace, 1.0f, 80.0f},
    };
    for (const Case& c : cases)
    {
        LightingTestColorSpace() = c.colorSpace;
        Light& light = NewDetachedLight();
        StoredLightLayout layout;
        layout.version = c.version;
        ReadStoredLight(light, layout);
        EXPECT_FLOAT_EQ(c.intensity, light.GetIntensity()) << "version " << c.version;
        EXPECT_EQ(c.cookieSize, light.GetCookieSize()) << "version " << c.version;
        EXPECT_EQ(2.5f, light.GetBounceIntensity()) << "version " << c.version;
        EXPECT_EQ(40.0f, light.GetSpotAngle());
    }
    LightingTestColorSpace() = kLinearColorSpace;
    Light& light = NewDetachedLight();
    StoredLightLayout dim;
    dim.version = 5;
    // The cases above end at 1, which the conversion to gamma leaves unchanged. This value shows
    // it: 0.1 is doubled to 0.2 and then converted to about 0.48.
    dim.intensity = 0.1f;
    ReadStoredLight(light, dim);
    EXPECT_NEAR(1.055f * std::pow(0.2f, 0.41666f) - 0.055f, light.GetIntensity(), 1e-6f);
}

TEST_F(LightTest, TheStreamedFormRoundTripsAndTheTypeTreeKeepsTheFieldOrder)
{
    Light& source = NewDetachedLight();
    // Settings unlike those of a reset light, so the copy cannot match by its defaults.
    source.SetType(kLightSpot);
    source.SetColor(ColorRGBA(0.1f, 0.2f, 0.3f, 0.4f));
    source.SetIntensity(2.0f);
    source.SetShadowType(2);
    source.SetCullingMask(0x55u);
    source.SetLightmapping(kLightmappingMixed);
    std::vector<uint8_t> bytes = StreamedBytes([&](StreamedWriter& writer) { source.TransferStreamedWrite(writer); });
    Light& copy = NewDetachedLight();
    ByteVectorCacher cacher(bytes);
    StreamedReader reader(kNoTransferFlags, kMemSerialization);
    reader.GetCachedReader().InitRead(cacher, 0, bytes.size());
    copy.TransferStreamedRead(reader);
    // The read must end exactly at the last byte; a field missing or added on one side would shift
    // the end.
    EXPECT_EQ(bytes.size(), reader.GetCachedReader().EndRead());
    EXPECT_EQ(kLightSpot, copy.GetType());
    EXPECT_EQ(source.GetColor(), copy.GetColor());
    EXPECT_EQ(2.0f, copy.GetIntensity());
    EXPECT_EQ(2, copy.GetShadowType());
    EXPECT_EQ(0x55u, copy.GetCullingMask());
    EXPECT_EQ(kLightmappingMixed, copy.GetLightmapping());

    TypeTree tree;
    GenerateObjectTypeTree(source, tree, kNoTransferFlags);
    std::vector<std::string> names;
    for (TypeTreeIterator child = tree.Root().FirstChild(); !child.IsEnd(); child = child.NextSibling())
        names.push_back(child.Name());
    // The streamed read above gets no type tree and finds its fields by order alone, so moving a
    // name in this list means a changed data format.
    const std::vector<std::string> expected = {"m_GameObject", "m_Enabled", "m_Type", "m_Color", "m_Intensity",
                                               "m_Range", "m_SpotAngle", "m_CookieSize", "m_Shadows", "m_Cookie",
                                               "m_DrawHalo", "m_ActuallyLightmapped", "m_Flare", "m_RenderMode",
                                               "m_CullingMask", "m_Lightmapping", "m_BounceIntensity"};
    EXPECT_EQ(expected, names);
    // The version has to match the one whose stored intensity is left alone in the upgrade test.
    EXPECT_EQ(6, tree.Root().Node().m_Version);
}
