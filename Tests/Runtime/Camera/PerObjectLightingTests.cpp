/*
 * Checks how per-object lighting reaches the shaders: lightmap keywords and textures from a packed
 * pair of indices, harmonics vectors from 27 coefficients, reflection probe boxes and lightmap
 * decode values. The calls under test write to the device's builtin vectors and textures and to
 * the global shader state, and the tests read the results back from there. Given a batcher, they
 * first draw the nodes it has collected, so those keep the lighting they were added under.
 * Keywords and the colour space provider are global, so the fixture resets them.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Camera/PerObjectLighting.h"
#include "Runtime/Camera/RenderNodeBatcher.h"
#include "Runtime/Camera/SceneCulling.h"
#include "Runtime/Core/Math/ColorSpace.h"
#include "Runtime/GfxDevice/BuiltinShaderValues.h"
#include "Runtime/GfxDevice/VertexChannelBindings.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Player/LightmapSettings.h"
#include "Runtime/Shaders/PropertySheet.h"
#include "Runtime/Shaders/ShaderGlobalState.h"
#include "Tests/Runtime/Camera/CameraTestSupport.h"

namespace
{
// Slots in the device's builtin vector and texture tables. The harmonics vectors lie side by side:
// 63 to 65 and 66 to 68 hold one vector for each group of nine coefficients, and 69 is shared by
// all three groups.
enum
{
    kSHAr = 63,
    kSHBr = 66,
    kSHC = 69,
    kSpecCube0BoxMin = 110,
    kSpecCube1BoxMin = 114,
    kTexLightmap = 10,
    kTexDynamicLightmap = 12,
    kTexDynamicDirectionality = 13,
    kTexDynamicNormal = 14
};

class PerObjectLightingTest : public CameraTest
{
protected:
    void SetUp() override
    {
        CameraTest::SetUp();
        GetShaderGlobalState().keywords.Reset();
    }
    void TearDown() override
    {
        if (m_Settings != nullptr)
            DeleteObject(m_Settings);
        GetShaderGlobalState().keywords.Reset();
        SetActiveColorSpaceProvider(nullptr);
        CameraTest::TearDown();
    }
    // Creates the settings on the first call and then changes only the mode, so a test can go
    // through several modes with one object. TearDown deletes it.
    LightmapSettings& Settings(int mode)
    {
        if (m_Settings == nullptr)
        {
            m_Settings = static_cast<LightmapSettings*>(
                ProduceObject(kClassLightmapSettings, 0, kMemBaseObject, kCreateObjectDefault));
            m_Settings->Reset();
        }
        m_Settings->SetLightmapsMode(mode);
        return *m_Settings;
    }
    std::string Keywords()
    {
        return GetShaderGlobalState().keywords.ToString().c_str();
    }
    Vector4f& Vec(int index) { return Device().GetBuiltinParamValues().GetVector(index); }
    // Returns a reference into the live table, so a test can plant a marker value and see whether
    // a call replaced it.
    BuiltinTextureEnv& Tex(int index) { return Device().GetBuiltinParamValues().textures[index]; }

    LightmapSettings* m_Settings = nullptr;
};

// The static index takes the low 16 bits and the dynamic one the high 16: Indices(3, 0xFFFF) is
// 0xFFFF0003. A static index above 0xFFFF would spill into the dynamic half.
uint32_t Indices(uint32_t staticIndex, uint32_t dynamicIndex)
{
    return staticIndex | dynamicIndex << 16;
}

TEST_F(PerObjectLightingTest, LightmapKeywordsFollowTheIndicesAndTheMode)
{
    struct Case
    {
        uint32_t indices;
        int mode;
        const char* keywords;
    };
    // The two halves differ: a static index of 0xFFFE or 0xFFFF means no lightmap, while a dynamic
    // 0xFFFE still switches the keyword on. The mode picks the directional keyword only if one of
    // the lightmaps is on, so mode 2 with both off gives DIRLIGHTMAP_OFF.
    const Case cases[] = {
        {Indices(0xFFFE, 0xFFFF), 1, "DIRLIGHTMAP_OFF DYNAMICLIGHTMAP_OFF LIGHTMAP_OFF"},
        {Indices(0xFFFF, 0xFFFF), 2, "DIRLIGHTMAP_OFF DYNAMICLIGHTMAP_OFF LIGHTMAP_OFF"},
        {Indices(3, 0xFFFF), 0, "DIRLIGHTMAP_OFF DYNAMICLIGHTMAP_OFF LIGHTMAP_ON"},
        {Indices(3, 0xFFFF), 1, "DIRLIGHTMAP_COMBINED DYNAMICLIGHTMAP_OFF LIGHTMAP_ON"},
        {Indices(0xFFFE, 0), 2, "DIRLIGHTMAP_SEPARATE DYNAMICLIGHTMAP_ON LIGHTMAP_OFF"},
        {Indices(0xFFFE, 0xFFFE), 0, "DIRLIGHTMAP_OFF DYNAMICLIGHTMAP_ON LIGHTMAP_OFF"},
    };
    for (const Case& c : cases)
    {
        // Stale keywords of every group, which the groups' exclusivity must clear.
        GetShaderGlobalState().keywords.FromString("LIGHTMAP_ON DIRLIGHTMAP_SEPARATE DYNAMICLIGHTMAP_ON");
        SetupLightmapKeywordsAndTextures(&Settings(c.mode), c.indices, GetShaderGlobalState());
        EXPECT_EQ(c.keywords, Keywords()) << std::hex << c.indices << " mode " << c.mode;
    }
}

TEST_F(PerObjectLightingTest, IndicesPastTheTablesBindTheDefaultEntriesTextures)
{
    // 77 is a marker: reading 0 afterwards shows that the slot was bound again and not just left
    // alone.
    Tex(kTexLightmap).textureID = 77;
    SetupLightmapKeywordsAndTextures(&Settings(0), Indices(40, 0xFFFF), GetShaderGlobalState());
    EXPECT_EQ(0, Tex(kTexLightmap).textureID) << "texture 0: the built-in default";
    EXPECT_EQ(2, Tex(kTexLightmap).assignedDimension);
    // An index past the table still counts as lightmapped, so the keyword stays on.
    EXPECT_EQ("DIRLIGHTMAP_OFF DYNAMICLIGHTMAP_OFF LIGHTMAP_ON", Keywords());

    // The dynamic maps a mode reads: mode 1 binds the directionality, not the normals.
    for (int index : {kTexDynamicLightmap, kTexDynamicDirectionality, kTexDynamicNormal})
        Tex(index).textureID = 5;
    SetupLightmapKeywordsAndTextures(&Settings(1), Indices(0xFFFE, 9), GetShaderGlobalState());
    EXPECT_EQ(0, Tex(kTexDynamicLightmap).textureID);
    EXPECT_EQ(0, Tex(kTexDynamicDirectionality).textureID);
    EXPECT_EQ(5, Tex(kTexDynamicNormal).textureID);
}

TEST_F(PerObjectLightingTest, HarmonicsVectorsFromTheCoefficients)
{
    // Three groups of nine, with p[i] = i + 1 so that a result tells which elements it came from.
    // For the first group, kSHAr is p[3], p[1], p[2] and p[0] - p[6] = 1 - 7 = -6, and kSHBr is
    // p[4], p[5], 3 * p[6] = 21 and p[7].
    float p[27];
    for (int i = 0; i < 27; ++i)
        p[i] = float(i + 1);
    SetSHLighting(nullptr, p);
    EXPECT_EQ(Vector4f(4, 2, 3, -6), Vec(kSHAr));
    EXPECT_EQ(Vector4f(5, 6, 21, 8), Vec(kSHBr));
    EXPECT_EQ(Vector4f(13, 11, 12, 10 - 16), Vec(kSHAr + 1)) << "green uses elements 9 to 17";
    // The ninth element of each group, p[8], p[17] and p[26], followed by a fixed 1.
    EXPECT_EQ(Vector4f(9, 18, 27, 1), Vec(kSHC));

    // With only the first element of each group set, the first vector keeps 1 - 0 = 1 in its last
    // component and the rest is zero, apart from the fixed 1 in kSHC.
    float constant[27] = {};
    constant[0] = constant[9] = constant[18] = 1.0f;
    SetSHLighting(nullptr, constant);
    EXPECT_EQ(Vector4f(0, 0, 0, 1), Vec(kSHAr + 2));
    EXPECT_EQ(Vector4f(0, 0, 0, 0), Vec(kSHBr + 2));
    EXPECT_EQ(Vector4f(0, 0, 0, 1), Vec(kSHC));
}

// A renderer that counts its draws.
class CountingRenderer : public BaseRenderer
{
public:
    CountingRenderer() : BaseRenderer(kRendererTypeMesh) {}
    void Render(int, const VertexChannelBindings&) override { ++draws; }
    bool CanRenderBatched() const override { return true; }
    // Adds the number of nodes, so the total is the same whether they are drawn singly or as a
    // batch.
    void RenderBatched(const RenderNodeBatch& batch, const VertexChannelBindings&) override { draws += int(batch.count); }
    uint32_t GetLayer() const override { return 0; }
    int GetMaterialCount() const override { return 1; }
    int GetMaterial(int) const override { return 0; }
    void UpdateTransformInfo() override {}
    int draws = 0;
};

TEST_F(PerObjectLightingTest, TheBatcherIsFlushedOnlyWhenItHoldsNodesAndCarriesTheValues)
{
    CountingRenderer renderer;
    VisibleNode node{};
    VertexChannelBindings channels;
    channels.Bind(kShaderChannelVertex, 0);
    RenderNodeBatcher batcher;
    SphericalHarmonicsL2 sh;
    BeginSHLighting(sh, &batcher);
    EXPECT_EQ(0, renderer.draws);
    // Nothing was collected, so nothing is drawn, yet the value is already among the batcher's
    // pending properties. The name is the builtin vector flag combined with the slot number.
    EXPECT_NE(nullptr, batcher.GetPendingProperties().GetVector(FastPropertyName{int32_t(kFastPropertyBuiltinVector) | int32_t(kSHC)}));

    batcher.Add(renderer, node, 0, channels);
    batcher.Add(renderer, node, 0, channels);
    EXPECT_EQ(0, renderer.draws) << "collected";
    float p[27] = {};
    SetSHLighting(&batcher, p);
    EXPECT_EQ(2, renderer.draws) << "the run ends before the lighting changes";

    ReflectionProbePair probes;
    BeginReflectionProbes(probes, &batcher);
    EXPECT_EQ(Vector4f(0, 0, 0, 0), Vec(kSpecCube0BoxMin)) << "box minimum carries the blend (0)";
    EXPECT_EQ(Vector4f(0, 0, 0, 1), Vec(kSpecCube1BoxMin));
    probes.probes[0].boxCentre = Vector3f(1, 2, 3);
    probes.probes[0].boxExtents = Vector3f(1, 1, 1);
    probes.blend = 0.25f;
    SetupReflectionProbes(&batcher, probes);
    // The box is centre minus extents, (1, 2, 3) - (1, 1, 1) = (0, 1, 2), with the blend in the
    // last component. The maximum, (2, 3, 4), sits one slot before the minimum.
    EXPECT_EQ(Vector4f(0, 1, 2, 0.25f), Vec(kSpecCube0BoxMin));
    EXPECT_EQ(Vector4f(2, 3, 4, 1), Vec(kSpecCube0BoxMin - 1));
    // The batcher was emptied by the harmonics call, so the probe calls find nothing to draw.
    EXPECT_EQ(2, renderer.draws);
}

TEST_F(PerObjectLightingTest, DynamicLightmapDecodeValuesFollowTheColourSpace)
{
    FastPropertyName name;
    name.Init("zentu_DynamicLightmap_HDR");
    for (int space : {kLinearColorSpace, kGammaColorSpace})
    {
        // Static, so that the provider lambda can read it without capturing.
        static int s_Space;
        s_Space = space;
        SetActiveColorSpaceProvider([] { return s_Space; });
        SetLightmapHDRDecodeValues(nullptr, GetShaderGlobalState());
        Fragscape::PropertySheet& sheet = *GetShaderGlobalState().properties;
        const int32_t offset = sheet.FindVector(name);
        // A negative offset means the name was not found and must not be used to read the sheet.
        ASSERT_GE(offset, 0);
        EXPECT_EQ(space == kLinearColorSpace ? Vector4f(5, 1, 0, 0) : Vector4f(5, 0.454545f, 0, 0),
                  sheet.GetVectorAt(offset));
    }
}
} // namespace
