/*
 * Checks the lookups over a baked scene mapping: from a renderer to its record, system, atlas and
 * terrain chunks, from a system to its renderers, and from an input hash to a system. The tests
 * share one small mapping, built anew for each of them, whose records refer to each other by
 * index. Failed lookups are checked beside successful ones, and the last test also works out a
 * terrain patch's scale and offset.
 */
#include <gtest/gtest.h>

#include "Runtime/Player/EnlightenSceneMappingLookups.h"

namespace
{
// Two systems: system 0 with renderers 10 and 20 in atlas 0, system 1 (a terrain of 2 x 3 chunks)
// with renderer 30 in atlas 1. Renderer 20 appears twice; the first record is the one found.
EnlightenSceneMapping MakeMapping()
{
    EnlightenSceneMapping mapping;
    const int32_t ids[] = {10, 20, 30, 20};
    const int32_t systemOf[] = {0, 0, 1, 1};
    for (int i = 0; i < 4; ++i)
    {
        EnlightenRendererInformation renderer;
        renderer.renderer = PPtr<Object>(ids[i]);
        renderer.systemId = systemOf[i];
        // The last component depends on the index, so the four records differ. Record 2, used by
        // the patch test, gets 0.0625 x 2 = 0.125.
        renderer.dynamicLightmapSTInSystem = Vector4f(0.5f, 0.25f, 0.125f, 0.0625f * float(i));
        mapping.GetRenderers().push_back(renderer);
    }
    EnlightenSystemInformation first;
    // Each system owns a run of the renderer list: this one has records 0 and 1, the second has
    // records 2 and 3. The repeated renderer 20 thus falls in system 1.
    first.rendererIndex = 0;
    first.rendererSize = 2;
    first.atlasIndex = 0;
    first.inputSystemHash.u64[0] = 7;
    first.inputSystemHash.u64[1] = 8;
    // The copy keeps the first hash half at 7, so the two systems differ only in the second half,
    // 8 against 9.
    EnlightenSystemInformation second = first;
    second.rendererIndex = 2;
    second.rendererSize = 2;
    second.atlasIndex = 1;
    second.inputSystemHash.u64[1] = 9;
    mapping.GetSystems() = {first, second};
    EnlightenSystemAtlasInformation atlas;
    atlas.atlasSize = 64;
    mapping.GetSystemAtlases() = {atlas, atlas};
    mapping.GetSystemAtlases()[1].atlasSize = 128;
    mapping.GetTerrainChunks().push_back({1, 2, 3});
    // Comes after the last renderer is added, so the lookup is built from the complete list.
    mapping.RebuildRendererLookup();
    return mapping;
}

TEST(EnlightenSceneMappingLookups, RenderersSystemsAndAtlases)
{
    const EnlightenSceneMapping mapping = MakeMapping();
    ASSERT_NE(nullptr, FindEnlightenRenderer(mapping, 20));
    EXPECT_EQ(0, FindEnlightenRenderer(mapping, 20)->systemId); // the first record in scene order
    // The id 25 lies between the existing 20 and 30, so a search that settles for a neighbour
    // would fail here.
    EXPECT_EQ(nullptr, FindEnlightenRenderer(mapping, 25));

    int32_t system = -1, atlas = -1;
    ASSERT_TRUE(FindEnlightenSystemAndAtlas(mapping, 30, system, atlas));
    EXPECT_EQ(1, system);
    EXPECT_EQ(1, atlas);
    EXPECT_FALSE(FindEnlightenSystemAndAtlas(mapping, 99, system, atlas));

    uint32_t count = 0;
    const EnlightenRendererInformation* renderers = GetEnlightenSystemRenderers(mapping, 1, count);
    ASSERT_NE(nullptr, renderers);
    EXPECT_EQ(2u, count);
    EXPECT_EQ(30, renderers[0].renderer.GetInstanceID());
    // Index 2 is one past the last system. The count still holds 2 from the call before, so the 0
    // below shows that a failed lookup resets it.
    EXPECT_EQ(nullptr, GetEnlightenSystemRenderers(mapping, 2, count));
    EXPECT_EQ(0u, count);
    EXPECT_EQ(nullptr, GetEnlightenSystemRenderers(mapping, -1, count));

    ASSERT_NE(nullptr, GetEnlightenSystemAtlas(mapping, 1));
    EXPECT_EQ(128, GetEnlightenSystemAtlas(mapping, 1)->atlasSize);
    EXPECT_EQ(nullptr, GetEnlightenSystemAtlas(mapping, 5));
}

TEST(EnlightenSceneMappingLookups, InputHashMustMatchInBothHalves)
{
    const EnlightenSceneMapping mapping = MakeMapping();
    Hash128 hash;
    hash.u64[0] = 7;
    hash.u64[1] = 9;
    EXPECT_EQ(1, FindEnlightenSystemByInputHash(mapping, hash));
    hash.u64[1] = 8;
    EXPECT_EQ(0, FindEnlightenSystemByInputHash(mapping, hash));
    hash.u64[0] = 6; // one half matches only
    EXPECT_EQ(-1, FindEnlightenSystemByInputHash(mapping, hash));
}

TEST(EnlightenSceneMappingLookups, TerrainChunksAndPatchScaleOffset)
{
    const EnlightenSceneMapping mapping = MakeMapping();
    int32_t system = -1, x = 0, y = 0;
    ASSERT_TRUE(FindEnlightenTerrainChunks(mapping, 30, system, x, y));
    EXPECT_EQ(1, system);
    EXPECT_EQ(2, x);
    EXPECT_EQ(3, y);
    // Renderer 10 exists, but its system 0 has no terrain entry, so being found as a renderer is
    // not enough.
    EXPECT_FALSE(FindEnlightenTerrainChunks(mapping, 10, system, x, y));

    const EnlightenRendererInformation& renderer = mapping.GetRenderers()[2];
    // Without a patch the renderer's own scale and offset come back unchanged.
    EXPECT_EQ(renderer.dynamicLightmapSTInSystem, GetEnlightenDynamicLightmapST(renderer, nullptr));
    // The first two values divide the renderer's scale and the last two are the patch's offset,
    // which is taken off after scaling. The offsets become 0.125 - 0.5 = -0.375 and 0.125 - 0.75 =
    // -0.625, with no rounding in binary floating point.
    const TerrainPatchLightmapRect patch = {0.5f, 0.25f, 0.5f, 0.75f};
    // (0.5 / 0.5, 0.25 / 0.25, 0.125 - 0.5 x 0.5 / 0.5, 0.125 - 0.25 x 0.75 / 0.25)
    EXPECT_EQ(Vector4f(1.0f, 1.0f, -0.375f, -0.625f), GetEnlightenDynamicLightmapST(renderer, &patch));
}
} // namespace
