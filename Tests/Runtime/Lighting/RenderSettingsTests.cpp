/*
 * Exercises the render settings object through its public calls: what fog and ambient reach the
 * device, how the final ambient probe is built, how values are repaired, serialized and upgraded,
 * and how the sun is chosen. A fixture creates a fresh settings object for each test, and the
 * tests read results back from the device's built-in vectors, the global shader keywords or the
 * getters. Keywords, the render settings slot and the colour space live outside the settings
 * object, so a test that changes them can affect later steps. Upgrade tests write a small
 * stand-alone layout to bytes and let the settings object read it by field name.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "Runtime/Lighting/RenderSettings.h"
#include "Runtime/Lighting/SphericalHarmonicsSerializeTraits.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/ManagerSlots.h"
#include "Runtime/Serialization/TransferFlags.h"
#include "Runtime/Serialization/TypeTree.h"
#include "Runtime/Shaders/ShaderColorSpace.h"
#include "Runtime/Shaders/ShaderGlobalState.h"
#include "Runtime/Textures/Texture2D.h"
#include "Tests/Runtime/Lighting/LightingTestSupport.h"
#include "Tests/Runtime/Serialization/SerializationTestSupport.h"

namespace
{
// Built-in vector slots the render settings write.
constexpr int kTestVecLightModelAmbient = 33;
// These indices are literals that DeviceVector passes straight to the device's parameter values,
// so they have to agree with the engine's built-in vector numbering. If a slot moves there, the
// expectations here read an unrelated vector.
constexpr int kTestVecFogStart = 79;
constexpr int kTestVecFogEnd = 80;
constexpr int kTestVecFogDensity = 81;
constexpr int kTestVecFogColor = 82;
constexpr int kTestVecFogParams = 83;
constexpr int kTestVecAmbientSky = 95;
constexpr int kTestVecAmbientEquator = 96;
constexpr int kTestVecAmbientGround = 97;

// Used both to detect enabled keywords and to clear them in TearDown. A fog keyword left out of
// this list would go unnoticed by the checks and leak into the next test.
const char* const kAllFogKeywords[] = {"FOG_LINEAR", "FOG_EXP", "FOG_EXP2"};

// The tolerance is absolute, not relative. At 20000 neighbouring floats are about 0.002 apart, so
// the default of 1e-6 demands an exact match there, while for values near 1 it leaves room for
// rounding.
void ExpectVector(const Vector4f& expected, const Vector4f& actual, float tolerance = 1e-6f)
{
    EXPECT_NEAR(expected.x, actual.x, tolerance);
    EXPECT_NEAR(expected.y, actual.y, tolerance);
    EXPECT_NEAR(expected.z, actual.z, tolerance);
    EXPECT_NEAR(expected.w, actual.w, tolerance);
}

// Compares the coefficients as one flat array, so a failure names the flat index and not a colour
// channel and band.
void ExpectProbe(const SphericalHarmonicsL2& expected, const SphericalHarmonicsL2& actual)
{
    for (int i = 0; i < SphericalHarmonicsL2::kFloatCount; ++i)
        EXPECT_NEAR(expected.sh[i], actual.sh[i], 1e-6f) << "coefficient " << i;
}

// The result follows the order of kAllFogKeywords, not the order of enabling. Comparing it with a
// one-element list therefore proves both that the wanted keyword is on and that the other two are
// off.
std::vector<std::string> EnabledFogKeywords()
{
    std::vector<std::string> enabled;
    for (const char* keyword : kAllFogKeywords)
        if (IsGlobalShaderKeywordEnabled(keyword))
            enabled.push_back(keyword);
    return enabled;
}

// A render settings object as an older file stores it: version 1 with the single "m_Ambient" colour,
// later versions with the three colours, the mode and the probes.
struct StoredRenderSettingsLayout
{
    // Reports the type name of the real object, so the generated tree describes a RenderSettings
    // and not this helper struct.
    static const char* GetTypeString() { return "RenderSettings"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        // The version comes from the instance, so one struct can play any stored version. It must
        // be set before the layout is generated or written, because it also picks the branch
        // below.
        transfer.SetVersion(version);
        if (version <= 1)
        {
            transfer.Transfer(ambient, "m_Ambient");
        }
        else
        {
            transfer.Transfer(sky, "m_AmbientSkyColor");
            transfer.Transfer(equator, "m_AmbientEquatorColor");
            transfer.Transfer(ground, "m_AmbientGroundColor");
            transfer.Transfer(mode, "m_AmbientMode");
            transfer.Transfer(probe, "m_AmbientProbe");
        }
        // Written for every version under the old name; the live object's own type tree calls this
        // field "m_AmbientIntensity". Reading it back thus depends on the reader accepting the old
        // name.
        transfer.Transfer(intensity, "m_AmbientSkyboxAmount");
        transfer.Transfer(reflectionIntensity, "m_ReflectionIntensity");
    }
    // Matches the version that the type tree test expects from the live object, so a
    // default-constructed layout counts as current. The two have to be raised together.
    int version = 6;
    ColorRGBA ambient = ColorRGBA(0.2f, 0.2f, 0.2f, 1.0f);
    ColorRGBA sky = ColorRGBA(0.9f, 0.8f, 0.7f, 1.0f);
    ColorRGBA equator = ColorRGBA(0.3f, 0.4f, 0.5f, 1.0f);
    ColorRGBA ground = ColorRGBA(0.1f, 0.1f, 0.1f, 1.0f);
    // Trilight is the default, so a test of the flat upgrade rules has to set the mode itself.
    int32_t mode = kAmbientTrilight;
    SphericalHarmonicsL2 probe = {};
    float intensity = 0.25f;
    float reflectionIntensity = 0.5f;
};

// Owns the settings object and whatever is added to m_Owned, and undoes the global state its tests
// touch. The settings object is not placed in the manager slot here; a test that needs it there
// installs it itself.
class RenderSettingsTest : public LightTest
{
protected:
    void SetUp() override
    {
        // The base fixture is set up first and torn down last, so its environment exists for the
        // whole life of the objects created here.
        LightTest::SetUp();
        m_Settings = static_cast<RenderSettings*>(
            ProduceObject(kClassRenderSettings, 0, kMemBaseObject, kCreateObjectDefault));
        m_Settings->Reset();
    }
    void TearDown() override
    {
        // The slot holds a plain pointer, so it is cleared before the object is deleted; otherwise
        // it would dangle. The comparison leaves the slot alone when something else occupies it.
        if (GetManagerInSlotOrNull(kRenderSettingsSlot) == m_Settings)
            SetManagerInSlot(kRenderSettingsSlot, nullptr);
        DeleteObject(m_Settings);
        for (Object* object : m_Owned)
            DeleteObject(object);
        // Keywords are global and outlive the settings object. Without this, FOG_EXP2 from one
        // test could still be on when the next one checks its list.
        for (const char* keyword : kAllFogKeywords)
            DisableGlobalShaderKeyword(keyword);
        LightTest::TearDown();
    }
    const Vector4f& DeviceVector(int index) { return Device().GetBuiltinParamValues().GetVector(index); }
    // Tree and bytes both come from the same layout instance, so they agree on version and fields.
    // The settings object is not reset first: a test that reads several layouts in a row reads
    // each one over the state left by the one before.
    void ReadStored(StoredRenderSettingsLayout& layout)
    {
        TypeTree tree;
        GenerateTypeTree(layout, tree);
        std::vector<uint8_t> bytes = WriteStreamed(layout);
        SafeReadSession session(tree, bytes);
        m_Settings->TransferSafeRead(session.Reader());
        EXPECT_TRUE(session.End());
    }
    // The texture goes into m_Owned and is deleted in TearDown, after the settings object that may
    // refer to it. Callers must not delete it themselves.
    Texture2D& NewTexture()
    {
        auto* texture = static_cast<Texture2D*>(ProduceObject(kClassTexture2D, 0, kMemBaseObject, kCreateObjectDefault));
        texture->Reset();
        texture->InitTexture(4, 4, kTexFormatRGBA32, 0, 1, 1, nullptr);
        m_Owned.push_back(texture);
        return *texture;
    }

    RenderSettings* m_Settings = nullptr;
    std::vector<Object*> m_Owned;
};

TEST_F(RenderSettingsTest, WithFogOffTheDeviceGetsTheFarDefaultsAndNoKeyword)
{
    // Switched on beforehand so that the empty list at the end shows ApplyFog turning a stale
    // keyword off, rather than merely not turning one on.
    EnableGlobalShaderKeyword("FOG_EXP2");
    m_Settings->ApplyFog();
    EXPECT_EQ(kFogDisabled, m_Settings->GetFogMode());
    ExpectVector(Vector4f(10000, 10000, 10000, 10000), DeviceVector(kTestVecFogStart));
    ExpectVector(Vector4f(20000, 20000, 20000, 20000), DeviceVector(kTestVecFogEnd));
    ExpectVector(Vector4f(0, 0, 0, 0), DeviceVector(kTestVecFogDensity));
    ExpectVector(Vector4f(0, 0, 0, 0), DeviceVector(kTestVecFogParams));
    EXPECT_TRUE(EnabledFogKeywords().empty());
}

// The params vector holds density / sqrt(ln 2), density / ln 2, -1 / (end - start) and end / (end
// - start), the last two in linear mode only. For density 0.01 and the range 10 to 110 that gives
// 0.01 * 1.2011224, 0.01 * 1.442695, -1 / 100 and 110 / 100 = 1.1.
TEST_F(RenderSettingsTest, FogOnWritesItsParametersAndExactlyTheKeywordOfItsMode)
{
    struct Case
    {
        int mode;
        float start, end, density;
        Vector4f params;
        const char* keyword;
    };
    const Case cases[] = {
        {kFogLinear, 10, 110, 0.01f, Vector4f(0.012011224f, 0.01442695f, -0.01f, 1.1f), "FOG_LINEAR"},
        // A span of zero would divide by zero: the linear terms stay 0.
        {kFogLinear, 50, 50, 0.01f, Vector4f(0.012011224f, 0.01442695f, 0, 0), "FOG_LINEAR"},
        {kFogLinear, 50, 50.00005f, 0.01f, Vector4f(0.012011224f, 0.01442695f, 0, 0), "FOG_LINEAR"},
        {kFogExp, 10, 110, 0.5f, Vector4f(0.6005612f, 0.7213475f, 0, 0), "FOG_EXP"},
        {kFogExp2, 10, 110, 0.02f, Vector4f(0.024022448f, 0.0288539f, 0, 0), "FOG_EXP2"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.keyword);
        // No ApplyFog call follows, so the setters themselves must bring the device up to date.
        // From the second case on fog is already enabled, and the keyword of the preceding mode
        // has to disappear when the mode changes.
        m_Settings->SetFogMode(c.mode);
        m_Settings->SetLinearFogRange(c.start, c.end);
        m_Settings->SetFogDensity(c.density);
        m_Settings->SetUseFog(true);
        EXPECT_EQ(c.mode, m_Settings->GetFogMode());
        ExpectVector(c.params, DeviceVector(kTestVecFogParams), 1e-6f);
        ExpectVector(Vector4f(c.start, c.start, c.start, c.start), DeviceVector(kTestVecFogStart));
        ExpectVector(Vector4f(c.density, c.density, c.density, c.density), DeviceVector(kTestVecFogDensity));
        EXPECT_EQ(std::vector<std::string>{c.keyword}, EnabledFogKeywords());
    }
    m_Settings->SetUseFog(false);
    EXPECT_TRUE(EnabledFogKeywords().empty());
}

// The alpha of 0.5 in the second colour is deliberate evidence: it must stay 0.5 while each colour
// channel of 0.5 becomes 0.21404114. The colour space is switched before the setter runs, since
// that call is what writes the vector.
TEST_F(RenderSettingsTest, TheFogColourIsLinearisedOnlyInALinearProject)
{
    m_Settings->SetUseFog(true);
    m_Settings->SetFogColor(ColorRGBA(0.5f, 0.5f, 0.5f, 1.0f));
    ExpectVector(Vector4f(0.5f, 0.5f, 0.5f, 1.0f), DeviceVector(kTestVecFogColor));
    LightingTestColorSpace() = kLinearColorSpace;
    m_Settings->SetFogColor(ColorRGBA(0.5f, 0.5f, 0.5f, 0.5f));
    ExpectVector(Vector4f(0.21404114f, 0.21404114f, 0.21404114f, 0.5f), DeviceVector(kTestVecFogColor));
}

TEST_F(RenderSettingsTest, TheFogAmountIsExponentialSquaredInEveryMode)
{
    // Density 0.01 at distance 100 makes a product of 1, so the expected amount is 1 - e^-1, about
    // 0.632, whichever mode is set. With fog off the amount is 0 regardless of density.
    m_Settings->SetFogDensity(0.01f);
    EXPECT_EQ(0.0f, m_Settings->GetFogAmount(100.0f)) << "fog off";
    m_Settings->SetUseFog(true);
    for (int mode : {kFogLinear, kFogExp, kFogExp2})
    {
        m_Settings->SetFogMode(mode);
        EXPECT_NEAR(1.0f - std::exp(-1.0f), m_Settings->GetFogAmount(100.0f), 1e-6f) << mode;
    }
}

// Each colour is multiplied by the intensity, alpha included: a ground alpha of 0.5 at intensity 2
// arrives as 1. The light model slot gets half of the sky vector, also with its alpha.
TEST_F(RenderSettingsTest, TheAmbientParametersAreScaledLinearisedAndHalvedForTheLightModel)
{
    m_Settings->SetAmbientColors(ColorRGBA(0.5f, 0.25f, 1.0f, 1.0f), ColorRGBA(0.2f, 0.2f, 0.2f, 1.0f),
                                 ColorRGBA(0.1f, 0.0f, 0.0f, 0.5f));
    m_Settings->SetAmbientIntensity(2.0f);
    m_Settings->ApplyAmbientToDevice();
    ExpectVector(Vector4f(1.0f, 0.5f, 2.0f, 2.0f), DeviceVector(kTestVecAmbientSky));
    ExpectVector(Vector4f(0.5f, 0.25f, 1.0f, 1.0f), DeviceVector(kTestVecLightModelAmbient));
    ExpectVector(Vector4f(0.4f, 0.4f, 0.4f, 2.0f), DeviceVector(kTestVecAmbientEquator));
    ExpectVector(Vector4f(0.2f, 0.0f, 0.0f, 1.0f), DeviceVector(kTestVecAmbientGround));

    // In a linear project the product is converted, never the alpha.
    LightingTestColorSpace() = kLinearColorSpace;
    m_Settings->SetAmbientIntensity(1.0f);
    m_Settings->ApplyAmbientToDevice();
    ExpectVector(Vector4f(0.21404114f, 0.050876088f, 1.0f, 1.0f), DeviceVector(kTestVecAmbientSky), 1e-5f);
    // Halving comes after the conversion: 0.5 becomes 0.21404114 and then 0.10702057. Halving
    // first would convert 0.25 and give about 0.0509 instead.
    ExpectVector(Vector4f(0.10702057f, 0.025438044f, 0.5f, 0.5f), DeviceVector(kTestVecLightModelAmbient), 1e-5f);
}

TEST_F(RenderSettingsTest, TheFinalProbeFollowsTheAmbientMode)
{
    SphericalHarmonicsL2 stored;
    stored.SetZero();
    for (int i = 0; i < SphericalHarmonicsL2::kFloatCount; ++i)
        stored.sh[i] = 0.01f * float(i + 1);
    SphericalHarmonicsL2 storedGamma = stored;
    // The two stored probes differ only in coefficient 0, 0.01 against 5, which is enough to tell
    // which of them the probe mode picked.
    storedGamma.sh[0] = 5.0f;
    m_Settings->SetStoredAmbientProbes(stored, storedGamma);
    m_Settings->SetAmbientIntensity(0.5f);
    m_Settings->SetAmbientColors(ColorRGBA(1, 0, 0, 1), ColorRGBA(0, 0, 0, 1), ColorRGBA(0, 0, 0, 1));

    // Flat: the constant sky colour times the intensity.
    m_Settings->SetAmbientMode(kAmbientFlat);
    m_Settings->UpdateFinalAmbientProbe();
    SphericalHarmonicsL2 expected;
    expected.SetZero();
    expected.AddAmbientLight(ColorRGBA(0.5f, 0, 0, 0));
    ExpectProbe(expected, m_Settings->GetAmbientProbe());
    // Skybox mode without a sky material falls back on the flat sky colour.
    m_Settings->SetAmbientMode(kAmbientSkybox);
    m_Settings->UpdateFinalAmbientProbe();
    // The expected probe is deliberately not rebuilt: the fallback has to give the same red at
    // half strength as flat mode did.
    ExpectProbe(expected, m_Settings->GetAmbientProbe());

    // Gradient: white above, black at the horizon and below adds only the upward term.
    m_Settings->SetAmbientColors(ColorRGBA(1, 1, 1, 1), ColorRGBA(0, 0, 0, 1), ColorRGBA(0, 0, 0, 1));
    m_Settings->SetAmbientIntensity(1.0f);
    m_Settings->SetAmbientMode(kAmbientTrilight);
    m_Settings->UpdateFinalAmbientProbe();
    expected.SetZero();
    expected.AddDirectionalLight(Vector3f(0, 1, 0), ColorRGBA(1, 1, 1, 0));
    ExpectProbe(expected, m_Settings->GetAmbientProbe());

    // Probe mode: the stored probe of the project's colour space, scaled.
    m_Settings->SetAmbientIntensity(0.5f);
    m_Settings->SetAmbientMode(kAmbientProbe);
    m_Settings->UpdateFinalAmbientProbe();
    expected.SetZero();
    // In a gamma project the intensity is used as it is, so coefficient 0 should be 5 * 0.5 = 2.5.
    expected.AddWeighted(storedGamma, 0.5f);
    ExpectProbe(expected, m_Settings->GetAmbientProbe());
    LightingTestColorSpace() = kLinearColorSpace;
    m_Settings->UpdateFinalAmbientProbe();
    expected.SetZero();
    // In a linear project the other probe is used and the intensity of 0.5 is converted to
    // 0.21404114 before scaling, so coefficient 0 drops to about 0.00214.
    expected.AddWeighted(stored, 0.21404114f);
    ExpectProbe(expected, m_Settings->GetAmbientProbe());
}

// Values are pulled to the nearest limit: density 2 to 1, halo strength -1 to 0, and bounces into
// 1 to 5. A fog end below its start is moved to just past it, 10 + 0.01, which keeps the range
// from being empty or reversed.
TEST_F(RenderSettingsTest, CheckConsistencyRepairsOutOfRangeValues)
{
    m_Settings->SetFogDensity(2.0f);
    m_Settings->SetHaloStrength(-1.0f);
    m_Settings->SetReflectionBounces(9);
    m_Settings->SetDefaultReflectionResolution(0);
    m_Settings->SetLinearFogRange(10.0f, 5.0f);
    m_Settings->CheckConsistency();
    EXPECT_EQ(1.0f, m_Settings->GetFogDensity());
    EXPECT_EQ(0.0f, m_Settings->GetHaloStrength());
    EXPECT_EQ(5, m_Settings->GetReflectionBounces());
    EXPECT_EQ(2, m_Settings->GetDefaultReflectionResolution());
    EXPECT_FLOAT_EQ(10.01f, m_Settings->GetLinearFogEnd());
    m_Settings->SetReflectionBounces(0);
    // The resolution has a lower limit of 2 but is not rounded to a power of two, so 3 survives.
    m_Settings->SetDefaultReflectionResolution(3);
    m_Settings->CheckConsistency();
    EXPECT_EQ(1, m_Settings->GetReflectionBounces());
    EXPECT_EQ(3, m_Settings->GetDefaultReflectionResolution());
}

// Guards the serialized layout. Names are gathered in child order, so moving a field fails the
// test just as adding or renaming one does; the flag and alignment lists are checked the same way,
// and the version is expected to be 6.
TEST_F(RenderSettingsTest, TheTypeTreeKeepsTheFieldOrderFlagsAndAlignment)
{
    TypeTree tree;
    GenerateObjectTypeTree(*m_Settings, tree, kNoTransferFlags);
    std::vector<std::string> names;
    std::vector<std::string> sceneFlagged;
    std::vector<std::string> aligned;
    for (TypeTreeIterator child = tree.Root().FirstChild(); !child.IsEnd(); child = child.NextSibling())
    {
        names.push_back(child.Name());
        if ((child.Node().m_MetaFlag & 0x800) != 0)
            sceneFlagged.push_back(child.Name());
        if ((child.Node().m_MetaFlag & kMetaAlignAfter) != 0)
            aligned.push_back(child.Name());
    }
    const std::vector<std::string> expected = {
        "m_Fog", "m_FogColor", "m_FogMode", "m_FogDensity", "m_LinearFogStart", "m_LinearFogEnd",
        "m_AmbientSkyColor", "m_AmbientEquatorColor", "m_AmbientGroundColor", "m_AmbientIntensity", "m_AmbientMode",
        "m_SkyboxMaterial", "m_HaloStrength", "m_FlareStrength", "m_FlareFadeSpeed", "m_HaloTexture", "m_SpotCookie",
        "m_DefaultReflectionMode", "m_DefaultReflectionResolution", "m_ReflectionBounces", "m_ReflectionIntensity",
        "m_CustomReflection", "m_AmbientProbe", "m_AmbientProbeInGamma", "m_GeneratedSkyboxReflection", "m_Sun"};
    EXPECT_EQ(expected, names);
    const std::vector<std::string> expectedFlagged = {
        "m_Fog",           "m_FogColor",         "m_FogMode",          "m_FogDensity",
        "m_LinearFogStart", "m_LinearFogEnd",    "m_SkyboxMaterial",   "m_CustomReflection",
        "m_GeneratedSkyboxReflection"};
    EXPECT_EQ(expectedFlagged, sceneFlagged);
    EXPECT_EQ((std::vector<std::string>{"m_Fog", "m_AmbientMode"}), aligned);
    EXPECT_EQ(6, tree.Root().Node().m_Version);
}

// Covers the streamed path, where writer and reader must visit fields in the same order, unlike
// the reading by name used for older layouts.
TEST_F(RenderSettingsTest, TheStreamedFormRoundTrips)
{
    m_Settings->SetUseFog(true);
    m_Settings->SetFogMode(kFogLinear);
    m_Settings->SetLinearFogRange(3.0f, 40.0f);
    m_Settings->SetFogColor(ColorRGBA(0.1f, 0.2f, 0.3f, 0.4f));
    m_Settings->SetAmbientMode(kAmbientTrilight);
    m_Settings->SetReflectionBounces(4);
    std::vector<uint8_t> bytes = StreamedBytes([&](StreamedWriter& w) { m_Settings->TransferStreamedWrite(w); });
    auto* copy = static_cast<RenderSettings*>(ProduceObject(kClassRenderSettings, 0, kMemBaseObject, kCreateObjectDefault));
    // Handed to m_Owned straight away so that TearDown deletes the copy whatever the checks below
    // report.
    m_Owned.push_back(copy);
    ByteVectorCacher cacher(bytes);
    StreamedReader reader(kNoTransferFlags, kMemSerialization);
    reader.GetCachedReader().InitRead(cacher, 0, bytes.size());
    copy->TransferStreamedRead(reader);
    // The end position must equal the buffer size, which shows that the reader consumed exactly
    // what the writer produced. A field handled on one side only would shift this count.
    EXPECT_EQ(bytes.size(), reader.GetCachedReader().EndRead());
    EXPECT_TRUE(copy->GetUseFog());
    EXPECT_EQ(kFogLinear, copy->GetFogModeSetting());
    EXPECT_EQ(40.0f, copy->GetLinearFogEnd());
    EXPECT_EQ(m_Settings->GetFogColor(), copy->GetFogColor());
    EXPECT_EQ(kAmbientTrilight, copy->GetAmbientMode());
    EXPECT_EQ(4, copy->GetReflectionBounces());
}

// The layouts are read one after another into the same settings object, and the colour space
// changes partway through, so the order of these blocks matters.
TEST_F(RenderSettingsTest, OlderLayoutsAreUpgradedWhenRead)
{
    // Version 1: one ambient colour under its old name becomes all three, flat.
    StoredRenderSettingsLayout first;
    first.version = 1;
    ReadStored(first);
    EXPECT_EQ(first.ambient, m_Settings->GetAmbientSkyColor());
    EXPECT_EQ(first.ambient, m_Settings->GetAmbientEquatorColor());
    EXPECT_EQ(first.ambient, m_Settings->GetAmbientGroundColor());
    EXPECT_EQ(kAmbientFlat, m_Settings->GetAmbientMode());
    EXPECT_FLOAT_EQ(0.25f, m_Settings->GetAmbientIntensity()) << "read under its old name, gamma project";
    // The stored 0.5 comes back as about 0.735 even though the project is in gamma space, whereas
    // the ambient intensity above stays at 0.25. The current layout at the end returns 0.5
    // unchanged.
    EXPECT_NEAR(LinearToGammaValue(0.5f), m_Settings->GetReflectionIntensity(), 1e-6f);

    // Version 4, flat: the sky colour was kept in the equator colour.
    StoredRenderSettingsLayout fourth;
    fourth.version = 4;
    fourth.mode = kAmbientFlat;
    ReadStored(fourth);
    // The stored sky colour (0.9, 0.8, 0.7) is dropped in favour of the equator's (0.3, 0.4, 0.5).
    // This applies to flat mode; the trilight layout of version 2 below keeps its own sky colour.
    EXPECT_EQ(fourth.equator, m_Settings->GetAmbientSkyColor());

    // Version 2 had no gamma probe: it copies the probe.
    StoredRenderSettingsLayout second;
    second.version = 2;
    second.probe.SetZero();
    second.probe.sh[3] = 0.75f;
    ReadStored(second);
    EXPECT_EQ(second.sky, m_Settings->GetAmbientSkyColor());
    // The gamma probe is observed indirectly: in a gamma project probe mode uses it, and an
    // intensity of 1 leaves its coefficients unscaled, so 0.75 must come through exactly.
    m_Settings->SetAmbientMode(kAmbientProbe);
    m_Settings->SetAmbientIntensity(1.0f);
    m_Settings->UpdateFinalAmbientProbe();
    EXPECT_EQ(0.75f, m_Settings->GetAmbientProbe().sh[3]) << "the gamma probe is the stored probe";

    // Version 5 in a linear project: intensities are converted, but not the gradient's.
    LightingTestColorSpace() = kLinearColorSpace;
    StoredRenderSettingsLayout fifth;
    fifth.version = 5;
    fifth.mode = kAmbientFlat;
    ReadStored(fifth);
    // In flat mode 0.25 is converted to about 0.537. The same layout read again as trilight keeps
    // 0.25, so the stored mode decides whether the conversion happens.
    EXPECT_NEAR(LinearToGammaValue(0.25f), m_Settings->GetAmbientIntensity(), 1e-6f);
    fifth.mode = kAmbientTrilight;
    ReadStored(fifth);
    EXPECT_FLOAT_EQ(0.25f, m_Settings->GetAmbientIntensity());
    EXPECT_EQ(fifth.sky, m_Settings->GetAmbientSkyColor());

    // The current layout reads as it is.
    StoredRenderSettingsLayout current;
    ReadStored(current);
    EXPECT_FLOAT_EQ(0.25f, m_Settings->GetAmbientIntensity());
    EXPECT_FLOAT_EQ(0.5f, m_Settings->GetReflectionIntensity());
}

TEST_F(RenderSettingsTest, AwakeAppliesFogAndRefreshesLightsUnlessLoading)
{
    InstallRenderSettingsLightTextureSources(); // the light fixture's tear-down removes them
    SetManagerInSlot(kRenderSettingsSlot, m_Settings);
    Texture2D& cookie = NewTexture();
    m_Settings->SetSpotCookie(&cookie);
    m_Settings->SetUseFog(true);
    m_Settings->SetFogMode(kFogExp);
    // The setters above have already enabled FOG_EXP. Clearing the keywords means that the one
    // found after Awake can only have been set by Awake.
    for (const char* keyword : kAllFogKeywords)
        DisableGlobalShaderKeyword(keyword);

    // A spot light without a cookie of its own shows the render settings' cookie once lights refresh.
    Light& spot = NewLight(kLightSpot);
    // Gives the spot light a known state without a texture. The cookie is then set again without
    // updating the light, so the light stays at 0 until something refreshes it.
    m_Settings->SetSpotCookie(nullptr);
    spot.UpdateCookieAndKeyword();
    ASSERT_EQ(0, spot.GetLightTexture());
    m_Settings->SetSpotCookie(&cookie);

    m_Settings->Awake(kAwakeFromLoad);
    EXPECT_EQ(std::vector<std::string>{"FOG_EXP"}, EnabledFogKeywords());
    EXPECT_EQ(0, spot.GetLightTexture()) << "a loading awake leaves the lights alone";
    m_Settings->Awake(kAwakeDefault);
    EXPECT_EQ(cookie.GetInstanceID(), spot.GetLightTexture());
}

// The fallback considers directional lights only, so the point light loses despite its intensity
// of 8. An assigned sun wins over a brighter light, 0.5 against 2, for as long as it exists, and
// with no light at all the result is null.
TEST_F(RenderSettingsTest, TheSunFallsBackOnTheBrightestDirectionalLight)
{
    EXPECT_EQ(nullptr, m_Settings->GetSunOrBrightestDirectional());
    Light& dim = NewLight(kLightDirectional);
    dim.SetIntensity(0.5f);
    Light& bright = NewLight(kLightDirectional);
    bright.SetIntensity(2.0f);
    NewLight(kLightPoint).SetIntensity(8.0f);
    EXPECT_EQ(&bright, m_Settings->GetSunOrBrightestDirectional());
    m_Settings->SetSun(&dim);
    EXPECT_EQ(&dim, m_Settings->GetSunOrBrightestDirectional());
    DeleteLight(dim);
    EXPECT_EQ(&bright, m_Settings->GetSunOrBrightestDirectional()) << "a sun that no longer resolves";
}
} // namespace
