/*
 * Drives the builders that turn one object's culled lights into a packed list of main, pixel and
 * vertex lights plus harmonics. Each test adds lights with hand-picked importances, sets the
 * limits and flags, builds the list into a shared byte buffer and compares its light pointers with
 * the records in the culled set. The entries are handed over in the order they were added, and the
 * tests add them from the highest importance to the lowest. A second build overwrites the buffer,
 * so a list has to be read before the next one is made.
 */
#include <gtest/gtest.h>

#include <vector>

#include "Runtime/Lighting/ObjectLightListBuilder.h"
#include "Tests/Runtime/Camera/FakeRenderer.h"
#include "Tests/Runtime/Lighting/LightingTestSupport.h"

namespace
{
// Culled lights over real lights, and one renderer's entries with chosen importances.
class ObjectLightListTest : public LightTest
{
protected:
    void SetUp() override
    {
        LightTest::SetUp();
        renderer.UpdateTransformInfo();
        node = VisibleNode{};
        node.transformInfo = renderer.GetTransformInfo();
        node.renderer = &renderer;
        params.flags = 0;
        params.pixelLightCount = 4;
        params.ambient.SetZero();
        // Distinct non-zero values from 0.5 to 26.5 make it visible when a light is folded into
        // the harmonics or when they are cleared.
        for (int i = 0; i < 27; ++i)
            params.ambient.sh[i] = 0.5f + float(i);
    }

    // Appends a culled light of a new light; importance is the entry's.
    CulledLight& AddLight(int type, int renderMode, float importance, int32_t bakeState = 0,
                          const Vector3f& position = Vector3f(0, 0, 3))
    {
        Light& light = NewLight(type, position);
        light.SetRenderMode(renderMode);
        CulledLight record{};
        record.light = &light;
        record.type = uint8_t(type);
        record.renderMode = renderMode;
        record.bakeState = bakeState;
        record.cullingMask = 0xFFFFFFFFu;
        record.position = position;
        record.range = 10.0f;
        record.fade = 1.0f;
        set.lights.push_back(record);
        // The entry refers to its record by index, so the first AddLight of a test is Ref(0), the
        // second Ref(1) and so on.
        entries.push_back(ObjectLightPair{uint32_t(set.lights.size() - 1), importance});
        // Use the reference before the next AddLight, since appending may move the records. For
        // the same reason Ref looks up addresses after the lights are in place.
        return set.lights[set.lights.size() - 1];
    }
    const ObjectLightList& Build()
    {
        buffer.clear();
        BuildObjectLightList(buffer, entries.data(), entries.size(), set, node, params);
        // The list is a header with its light pointers behind it in the same bytes, so the size it
        // works out from its counts must equal what was written.
        const ObjectLightList& list = *reinterpret_cast<const ObjectLightList*>(buffer.data());
        EXPECT_EQ(list.GetByteSize(), buffer.size());
        return list;
    }
    const CulledLight* Ref(size_t index) const { return &set.lights[index]; }
    // Compares bits, not values within a tolerance: one folded light or a changed sign of zero is
    // enough to make the two differ.
    static bool SameSH(const SphericalHarmonicsL2& a, const SphericalHarmonicsL2& b)
    {
        return std::memcmp(a.sh, b.sh, sizeof(a.sh)) == 0;
    }

    FakeRenderer renderer;
    VisibleNode node;
    CulledLightSet set{kMemCulling};
    std::vector<ObjectLightPair> entries;
    ObjectLightListParams params;
    dynamic_array<uint8_t> buffer{kMemTempAlloc};
};

TEST_F(ObjectLightListTest, WithoutLightsTheListHoldsTheAmbientAndNothingElse)
{
    const ObjectLightList& list = Build();
    EXPECT_TRUE(SameSH(params.ambient, list.sh));
    EXPECT_EQ(nullptr, list.mainLight);
    EXPECT_EQ(0, list.pixelLightCount);
    EXPECT_EQ(0, list.vertexLightCount);
    EXPECT_EQ(1.0f, list.pixelFade);
    EXPECT_EQ(1.0f, list.vertexFade);
}

TEST_F(ObjectLightListTest, TheCameraMainLightIsTakenOnceAndLaterLightsArePixelThenVertex)
{
    // With this set, the first culled light is the main light, and its entry must not turn up
    // again among the pixel or vertex lights.
    set.hasMainLight = 1;
    AddLight(kLightDirectional, kLightRenderAuto, 16.0f);
    AddLight(kLightPoint, kLightRenderAuto, 5.0f);
    AddLight(kLightPoint, kLightRenderNotImportant, 4.0f);
    params.pixelLightCount = 2; // the pixel light does not fill the count: no fade
    const ObjectLightList& list = Build();
    EXPECT_EQ(Ref(0), list.mainLight);
    ASSERT_EQ(1, list.pixelLightCount);
    ASSERT_EQ(1, list.vertexLightCount);
    EXPECT_EQ(Ref(1), list.GetLights()[0]);
    EXPECT_EQ(Ref(2), list.GetLights()[1]) << "vertex lights follow the pixel lights";
}

TEST_F(ObjectLightListTest, FivePointLightsWithoutPixelLightsGiveFourVertexLightsAndTheFifthInTheHarmonics)
{
    // Importances are 10, 9, 8, 7 and 6, so the light of 6 is the one left over after four vertex
    // lights.
    for (int i = 0; i < 5; ++i)
        AddLight(kLightPoint, kLightRenderAuto, 10.0f - float(i));
    params.pixelLightCount = 0;
    const ObjectLightList& list = Build();
    EXPECT_EQ(0, list.pixelLightCount);
    ASSERT_EQ(4, list.vertexLightCount);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(Ref(size_t(i)), list.GetLights()[i]);
    EXPECT_FALSE(SameSH(params.ambient, list.sh)) << "the fifth light is folded into the harmonics";
}

TEST_F(ObjectLightListTest, ImportantLightsArePerPixelUnlessTheShaderHasNoAdditivePass)
{
    // 1010 is an importance of 10 with a bias of 1000 on top, the amount the last test expects for
    // render mode 1.
    AddLight(kLightPoint, kLightRenderImportant, 1010.0f);
    AddLight(kLightPoint, kLightRenderAuto, 9.0f);
    params.pixelLightCount = 0;
    const ObjectLightList& pixel = Build();
    EXPECT_EQ(1, pixel.pixelLightCount);
    EXPECT_EQ(1, pixel.vertexLightCount);

    // The entries stay the same; the flag alone moves the important light from per pixel to per
    // vertex.
    params.flags = kLightListNoForwardAdd;
    const ObjectLightList& none = Build();
    EXPECT_EQ(0, none.pixelLightCount);
    EXPECT_EQ(2, none.vertexLightCount);
}

TEST_F(ObjectLightListTest, ALightmappedRendererDropsWhatIsNeitherPixelNorMainLight)
{
    AddLight(kLightPoint, kLightRenderAuto, 9.0f);
    AddLight(kLightPoint, kLightRenderAuto, 8.0f);
    // The directional light has the lowest importance and hasMainLight is not set, so it has to be
    // picked as main light from the entries by its type.
    AddLight(kLightDirectional, kLightRenderAuto, 7.0f, 1);
    params.pixelLightCount = 1;
    params.flags = kLightListLightmapped;
    const ObjectLightList& list = Build();
    EXPECT_EQ(1, list.pixelLightCount);
    EXPECT_EQ(0, list.vertexLightCount);
    EXPECT_EQ(Ref(2), list.mainLight) << "a baked directional light is still a main light";
    EXPECT_TRUE(SameSH(params.ambient, list.sh)) << "nothing is folded into the harmonics";
}

TEST_F(ObjectLightListTest, TheLastAutomaticPixelLightFadesAgainstItsNeighboursAndAlsoLightsPerVertex)
{
    AddLight(kLightPoint, kLightRenderAuto, 10.0f);
    AddLight(kLightPoint, kLightRenderAuto, 8.0f);
    AddLight(kLightPoint, kLightRenderAuto, 2.0f);
    params.pixelLightCount = 2;
    const ObjectLightList& list = Build();
    // The figure fits (8 - 2) / (10 - 2 + 0.001), about 0.75: the last pixel light's lead over the
    // first light left out, relative to the whole span.
    EXPECT_FLOAT_EQ(6.0f / 8.001f, list.pixelFade);
    ASSERT_EQ(2, list.pixelLightCount);
    // Three lights fill four places: lights 0 and 1 per pixel, then lights 1 and 2 per vertex.
    ASSERT_EQ(2, list.vertexLightCount);
    EXPECT_EQ(Ref(1), list.GetLights()[2]) << "the fading pixel light is the first vertex light";
    EXPECT_EQ(Ref(2), list.GetLights()[3]);
    EXPECT_EQ(1.0f, list.vertexFade) << "the last vertex light has no neighbour below it";
}

TEST_F(ObjectLightListTest, ASpanOf1000OrMoreGivesNoFade)
{
    // From 1010 down to 1 the span is 1009. A bias causes such a gap, not a real difference in
    // brightness, so the fade stays at 1.
    AddLight(kLightPoint, kLightRenderImportant, 1010.0f);
    AddLight(kLightPoint, kLightRenderAuto, 9.0f);
    AddLight(kLightPoint, kLightRenderAuto, 1.0f);
    params.pixelLightCount = 2;
    const ObjectLightList& list = Build();
    EXPECT_EQ(2, list.pixelLightCount);
    EXPECT_EQ(1.0f, list.pixelFade);
    EXPECT_EQ(1, list.vertexLightCount) << "without a fade the pixel light is not repeated per vertex";
}

TEST_F(ObjectLightListTest, OffScreenLightsAreLeftOutWhenTheNodeIsLitByThem)
{
    AddLight(kLightPoint, kLightRenderAuto, 9.0f).offScreen = 1;
    AddLight(kLightPoint, kLightRenderAuto, 8.0f);
    params.pixelLightCount = 4;
    EXPECT_EQ(2, Build().pixelLightCount) << "the node's flag is not set";
    node.litByOffScreenLights = 1;
    const ObjectLightList& list = Build();
    ASSERT_EQ(1, list.pixelLightCount);
    EXPECT_EQ(Ref(1), list.GetLights()[0]);
}

TEST_F(ObjectLightListTest, VertexLitListsKeepTheFirstEightLights)
{
    for (int i = 0; i < 10; ++i)
        AddLight(kLightPoint, kLightRenderAuto, 20.0f - float(i));
    BuildVertexLitLightList(buffer, set, entries.size(), entries.data());
    // The count is followed directly by the pointers without padding, 4 + 8 * 8 = 68 bytes with
    // 8-byte pointers. They may therefore be unaligned, and the test goes through the read
    // functions.
    ASSERT_EQ(sizeof(int32_t) + 8 * sizeof(void*), buffer.size());
    ASSERT_EQ(8, ReadVertexLitLightCount(buffer.data()));
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(Ref(size_t(i)), ReadVertexLitLight(buffer.data(), i));

    // The same ten entries now go through the general builder, which has to apply the same limit
    // of eight when this flag is set.
    params.flags = kLightListVertexLitSubshader;
    const ObjectLightList& list = Build();
    EXPECT_EQ(8, list.vertexLightCount);
    EXPECT_EQ(0, list.pixelLightCount);
    for (float value : list.sh.sh)
        EXPECT_EQ(0.0f, value) << "the vertex-lit form has no harmonics";
}

TEST_F(ObjectLightListTest, RenderModeBiasesAndTheirFadeThreshold)
{
    EXPECT_EQ(0.0f, LightRenderModeBias(0));
    EXPECT_EQ(1000.0f, LightRenderModeBias(1));
    EXPECT_EQ(-1000.0f, LightRenderModeBias(2));
    // A mode outside the known ones gets no bias.
    EXPECT_EQ(0.0f, LightRenderModeBias(7));
}
} // namespace
