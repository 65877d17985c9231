/*
 * Pins down the state a renderer keeps about lightmaps, shadows, sorting and bounds, using
 * FakeRenderer as the concrete class. Each test builds its own renderer, changes it through the
 * public setters and reads the result back. The last two tests call free functions instead, which
 * decide when a lightmap index means none and how layer and order form one key. The raw numbers
 * expected here are the stored 16-bit and 32-bit forms.
 */
#include <gtest/gtest.h>

#include "Runtime/Camera/BaseRenderer.h"
#include "Tests/Runtime/Camera/FakeRenderer.h"
#include "Tests/Support/ConsoleCapture.h"

TEST(BaseRenderer, NewRendererHasNoLightmapsCastsAndReceivesShadowsAndTheMiddleSortingKey)
{
    FakeRenderer renderer;
    EXPECT_EQ(0xFFFF, renderer.GetLightmapIndex());
    EXPECT_EQ(0xFFFF, renderer.GetLightmapIndexDynamic());
    EXPECT_EQ(Vector4f(1, 1, 0, 0), renderer.GetLightmapScaleOffset());
    EXPECT_EQ(Vector4f(1, 1, 0, 0), renderer.GetLightmapScaleOffsetDynamic());
    EXPECT_EQ(1, renderer.GetShadowCastingMode());
    EXPECT_TRUE(renderer.GetReceiveShadows());
    EXPECT_FALSE(renderer.IsVisibleInScene());
    // 0x8000 in both halves is what layer 0 with order 0 packs to, as the sorting key test below
    // also expects.
    EXPECT_EQ(0x80008000u, renderer.GetSortingKey());
    // Probe usages stay off for renderers that are not components.
    EXPECT_EQ(0, renderer.GetLightProbeUsage());
    EXPECT_EQ(0, renderer.GetReflectionProbeUsage());
    EXPECT_EQ(-1, renderer.GetLightProbeIndex());
    EXPECT_EQ(kRendererTypeMesh, renderer.GetRendererType());
    // Both flags start set, so the first request for bounds has to compute them.
    EXPECT_TRUE(renderer.IsTransformInfoDirty());
    EXPECT_TRUE(renderer.IsBoundsDirty());
}

TEST(BaseRenderer, GetWorldAABBRefreshesOnlyWhenDirtyAndFollowsTheTransform)
{
    FakeRenderer renderer(Vector3f(1, 2, 3));
    AABB bounds;
    renderer.GetWorldAABB(bounds);
    EXPECT_EQ(Vector3f(1, 2, 3), bounds.m_Center);
    EXPECT_FALSE(renderer.IsTransformInfoDirty());
    EXPECT_FALSE(renderer.IsBoundsDirty());
    // With both flags clear this call must reuse the stored bounds, so the update count stays at
    // 1.
    renderer.GetWorldAABB(bounds);
    EXPECT_EQ(1, renderer.transformUpdates);

    renderer.MoveTo(Vector3f(-4, 0, 9));
    renderer.GetWorldAABB(bounds);
    EXPECT_EQ(2, renderer.transformUpdates);
    EXPECT_EQ(Vector3f(-4, 0, 9), bounds.m_Center);
    EXPECT_EQ(Vector3f(1, 1, 1), bounds.m_Extent);
}

// The index is stored in 16 bits. Small negatives wrap silently, so -1 becomes 0xFFFF and -2
// becomes 0xFFFE. Values from 65536 up are stored as 0xFFFF and logged; plain truncation would
// turn 70000 into 4464, an ordinary index.
TEST(BaseRenderer, SetLightmapIndexChecked)
{
    struct Case
    {
        int index;
        uint16_t stored;
        bool logs;
    };
    const Case cases[] = {
        {-1, 0xFFFF, false}, {0, 0, false},          {5, 5, false},
        {65535, 0xFFFF, false}, {65536, 0xFFFF, true}, {70000, 0xFFFF, true},
        {-2, 0xFFFE, false},
    };
    for (const Case& c : cases)
        for (LightmapKind which : {kStaticLightmap, kDynamicLightmap})
        {
            FakeRenderer renderer;
            // A new renderer already holds 0xFFFF, so a valid index goes in first. Otherwise the
            // cases that expect 0xFFFF would pass even if nothing were stored.
            renderer.SetLightmapIndexChecked(3, which);
            ConsoleCapture console;
            renderer.SetLightmapIndexChecked(c.index, which);
            const uint16_t stored =
                which == kStaticLightmap ? renderer.GetLightmapIndex() : renderer.GetLightmapIndexDynamic();
            EXPECT_EQ(c.stored, stored) << c.index;
            EXPECT_EQ(c.logs, console.Text().find("Lightmap index must be less than 65535") != std::string::npos)
                << c.index << ": " << console.Text();
            // The other kind is untouched.
            EXPECT_EQ(0xFFFF, which == kStaticLightmap ? renderer.GetLightmapIndexDynamic() : renderer.GetLightmapIndex());
        }
}

TEST(BaseRenderer, SetLightmapScaleOffsetAtStoresTheChosenKind)
{
    FakeRenderer renderer;
    renderer.SetLightmapScaleOffsetAt(Vector4f(0.5f, 0.25f, 0.1f, 0.2f), kDynamicLightmap);
    EXPECT_EQ(Vector4f(1, 1, 0, 0), renderer.GetLightmapScaleOffset());
    EXPECT_EQ(Vector4f(0.5f, 0.25f, 0.1f, 0.2f), renderer.GetLightmapScaleOffsetDynamic());
}

// For static lightmaps both 0xFFFE and 0xFFFF mean none, while for dynamic ones only 0xFFFF does.
TEST(BaseRenderer, NoLightmapRulesOfEachUse)
{
    EXPECT_TRUE(IsStaticLightmapIndexNone(0xFFFE));
    EXPECT_TRUE(IsStaticLightmapIndexNone(0xFFFF));
    EXPECT_FALSE(IsStaticLightmapIndexNone(0xFFFD));
    EXPECT_TRUE(IsDynamicLightmapIndexNone(0xFFFF));
    EXPECT_FALSE(IsDynamicLightmapIndexNone(0xFFFE));
    // The combined check is not the two single checks joined: 0xFFFE as the dynamic index counts
    // as none here, though IsDynamicLightmapIndexNone rejects it.
    EXPECT_TRUE(HasNoLightmaps(0xFFFE, 0xFFFE));
    EXPECT_FALSE(HasNoLightmaps(0xFFFE, 3));
    EXPECT_FALSE(HasNoLightmaps(0xFFFD, 0xFFFF));
}

// Each signed half is shifted by 32768 to make it unsigned, with the layer in the upper 16 bits.
// Layer -1 gives 0x7FFF and order 5 gives 0x8005, hence 0x7FFF8005. Comparing keys as plain
// integers then sorts by layer first and order second.
TEST(BaseRenderer, SortingKeyPacksLayerAndOrderAsUnsignedHalves)
{
    EXPECT_EQ(0x80008000u, ComputeSortingKey(0, 0));
    EXPECT_EQ(0x7FFF8005u, ComputeSortingKey(-1, 5));
    EXPECT_EQ(0x00000000u, ComputeSortingKey(-32768, -32768));
    EXPECT_EQ(0xFFFFFFFFu, ComputeSortingKey(32767, 32767));
    // A higher layer sorts after any order of a lower one.
    EXPECT_LT(ComputeSortingKey(0, 32767), ComputeSortingKey(1, -32768));
}
