/*
 * Checks the operations that keep a scene mapping's cross-linked arrays in step: renderers name
 * their system, systems name a block of renderers and an atlas, and atlases and terrain chunks
 * name their first system. Small mappings are built by hand, then appended, removed or read back
 * from bytes, and the expected indices follow from the counts passed in. A shared check walks the
 * whole mapping after appends and removals on intact data, to catch broken links that the single
 * expectations miss. Scene ranges must be set before that check, because it expects them to cover
 * all systems.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Player/EnlightenSceneMapping.h"
#include "Runtime/Serialization/TypeTreeBuilder.h"
#include "Tests/Runtime/Serialization/SerializationTestSupport.h"

namespace
{
// A scene's mapping: system s has renderersPerSystem[s] renderers (instance IDs from idBase up, 2
// apart) and lies in atlas atlasOfSystem[s]; terrainSystems lists the first systems of terrain chunks.
EnlightenSceneMapping MakeMapping(const std::vector<int>& renderersPerSystem, const std::vector<int>& atlasOfSystem,
                                  int idBase, const std::vector<int>& terrainSystems = {})
{
    EnlightenSceneMapping mapping;
    for (size_t s = 0; s < renderersPerSystem.size(); ++s)
    {
        EnlightenSystemInformation system;
        // Taken before this system's renderers are pushed, so it is the index of its first one:
        // sizes {2, 2, 1} give starts 0, 2 and 4.
        system.rendererIndex = uint32_t(mapping.GetRenderers().size());
        system.rendererSize = uint32_t(renderersPerSystem[s]);
        system.atlasIndex = atlasOfSystem[s];
        system.inputSystemHash.u64[0] = uint64_t(idBase) + s;
        mapping.GetSystems().push_back(system);
        for (int r = 0; r < renderersPerSystem[s]; ++r)
        {
            EnlightenRendererInformation renderer;
            // The ID follows the renderer's position in the whole mapping, not within its system:
            // with idBase 100 the IDs are 100, 102, 104 and so on. Mappings that get joined need
            // bases far enough apart, since a shared ID would fail the lookup checks.
            renderer.renderer = PPtr<Object>(idBase + 2 * int(mapping.GetRenderers().size()));
            renderer.systemId = int32_t(s);
            mapping.GetRenderers().push_back(renderer);
        }
        // At most one atlas is added per system, so atlasOfSystem must start at 0 and never skip
        // an index. For {0, 0, 1, 1, 1}, atlas 0 gets first system 0 and atlas 1 gets first system
        // 2.
        if (mapping.GetSystemAtlases().size() <= size_t(atlasOfSystem[s]))
        {
            EnlightenSystemAtlasInformation atlas;
            atlas.atlasSize = 256;
            atlas.firstSystemId = int32_t(s);
            mapping.GetSystemAtlases().push_back(atlas);
        }
    }
    for (int first : terrainSystems)
        mapping.GetTerrainChunks().push_back({first, 2, 2});
    // The renderers went straight into the array, so the lookup has to be built from them here
    // before a search by instance ID can work.
    mapping.RebuildRendererLookup();
    return mapping;
}

// Every invariant that the operations promise to keep.
void ExpectConsistent(EnlightenSceneMapping& mapping)
{
    auto& renderers = mapping.GetRenderers();
    auto& systems = mapping.GetSystems();
    // Running total of the renderer counts. Comparing it with each start index proves that the
    // blocks follow one another in system order without gaps or overlaps.
    uint32_t nextRenderer = 0;
    for (size_t s = 0; s < systems.size(); ++s)
    {
        EXPECT_EQ(nextRenderer, systems[s].rendererIndex) << "system " << s;
        for (uint32_t r = systems[s].rendererIndex; r < systems[s].rendererIndex + systems[s].rendererSize; ++r)
        {
            // A fatal check, because the next line indexes the array. It leaves only this helper;
            // the calling test goes on.
            ASSERT_LT(r, renderers.size());
            EXPECT_EQ(int32_t(s), renderers[r].systemId) << "renderer " << r;
        }
        nextRenderer += systems[s].rendererSize;
        ASSERT_LT(size_t(systems[s].atlasIndex), mapping.GetSystemAtlases().size());
        // An atlas's first system may not come after any system that lies in it. An atlas index
        // left unshifted after a removal tends to show up here or in the bounds check above.
        EXPECT_LE(mapping.GetSystemAtlases()[size_t(systems[s].atlasIndex)].firstSystemId, int32_t(s));
    }
    EXPECT_EQ(nextRenderer, renderers.size());
    // The scene ranges must tile the systems in the same way: each starts where the one before
    // ended, and together they reach the system count.
    int32_t covered = 0;
    for (const SceneDataRange& range : mapping.GetSceneSystemRanges())
    {
        EXPECT_EQ(covered, range.firstIndex) << "scene " << range.sceneHandle;
        covered += range.numIndices;
    }
    EXPECT_EQ(covered, mapping.GetSystemCount());
    for (size_t r = 0; r < renderers.size(); ++r)
        EXPECT_EQ(int(r), mapping.FindRendererIndex(renderers[r].renderer.GetInstanceID()));
    // Equal sizes mean one entry per renderer, so this also requires that no two renderers share
    // an instance ID.
    EXPECT_EQ(renderers.size(), mapping.GetRendererLookup().size());
}

TEST(EnlightenSceneMapping, ReadingRebuildsTheRendererLookupSortedByInstanceID)
{
    EnlightenSceneMapping stored;
    // ID 10 occurs at positions 1 and 3 to show how duplicates are settled. The lookup of this
    // mapping is not rebuilt, so the one expected below can only come from reading.
    for (int id : {30, 10, 20, 10})
    {
        EnlightenRendererInformation renderer;
        renderer.renderer = PPtr<Object>(id);
        // Puts the ID in the top byte of the hash's second half, so a hash that is cut short or
        // misplaced in the stream would be noticed.
        renderer.instanceHash.u64[1] = uint64_t(id) << 56;
        stored.GetRenderers().push_back(renderer);
    }
    EnlightenSceneMapping read;
    ASSERT_TRUE(ReadStreamed<StreamedReader>(WriteStreamed(stored), read));
    std::vector<EnlightenSceneMapping::RendererLookupEntry> expected = {{10, 1}, {20, 2}, {30, 0}};
    EXPECT_EQ(expected, read.GetRendererLookup()) << "one entry per ID, the first record wins";
    EXPECT_EQ(uint64_t(20) << 56, read.GetRenderers()[2].instanceHash.u64[1]);
    EXPECT_EQ(-1, read.FindRendererIndex(40));

    // The same bytes again, now read with the help of a type tree. This path has to rebuild the
    // lookup too.
    TypeTree tree;
    GenerateTypeTree(stored, tree);
    EnlightenSceneMapping safe;
    ReadSafe(tree, WriteStreamed(stored), safe);
    EXPECT_EQ(expected, safe.GetRendererLookup());
}

// The paths go through the array nodes down to single elements, so a renamed field, a changed type
// or a shortened hash makes a lookup or a comparison fail.
TEST(EnlightenSceneMapping, StoredLayoutNamesEveryField)
{
    EnlightenSceneMapping mapping;
    TypeTree tree;
    GenerateTypeTree(mapping, tree);
    struct Case
    {
        const char* path;
        const char* type;
    } cases[] = {
        {"m_Renderers.Array.data.renderer", "PPtr<Object>"},
        {"m_Renderers.Array.data.dynamicLightmapSTInSystem.w", "float"},
        {"m_Renderers.Array.data.instanceHash.bytes[15]", "UInt8"},
        {"m_Systems.Array.data.rendererSize", "unsigned int"},
        {"m_Systems.Array.data.radiositySystemHash", "Hash128"},
        {"m_SystemAtlases.Array.data.firstSystemId", "int"},
        {"m_TerrainChunks.Array.data.numChunksInY", "int"},
    };
    EXPECT_STREQ("EnlightenSceneMapping", tree.Root().TypeName());
    for (const Case& c : cases)
    {
        TypeTreeIterator node = tree.Root().FindDescendant(c.path);
        ASSERT_FALSE(node.IsEnd()) << c.path;
        EXPECT_STREQ(c.type, node.TypeName()) << c.path;
    }
}

TEST(EnlightenSceneMapping, ResetSceneRangesCoversAllSystemsOrNone)
{
    EnlightenSceneMapping mapping = MakeMapping({1, 2}, {0, 0}, 100);
    mapping.ResetSceneRanges(101);
    EXPECT_EQ((SceneDataRanges{{101, 0, 2}}), mapping.GetSceneSystemRanges());
    // Without systems no range is stored, not even one of length 0, so the scene handle is not
    // found afterwards.
    EnlightenSceneMapping empty;
    empty.ResetSceneRanges(101);
    EXPECT_TRUE(empty.GetSceneSystemRanges().empty());
    EXPECT_EQ(-1, empty.FindSceneRange(101));
}

TEST(EnlightenSceneMapping, AppendingRenumbersTheAppendedRecords)
{
    // Five systems, eight renderers and two atlases come first. The appended records therefore
    // move by 5, 8 and 2: system 1 of the second mapping becomes system 6, its renderer start 2
    // becomes 10, and its atlas 0 becomes 2.
    EnlightenSceneMapping mapping = MakeMapping({2, 2, 1, 2, 1}, {0, 0, 1, 1, 1}, 100, {3});
    mapping.ResetSceneRanges(100);
    EnlightenSceneMapping other = MakeMapping({2, 1}, {0, 0}, 500, {1});
    mapping.AppendScene(101, other);

    ASSERT_EQ(7, mapping.GetSystemCount());
    EXPECT_EQ(5, mapping.GetRenderers()[8].systemId);
    EXPECT_EQ(6, mapping.GetRenderers()[10].systemId);
    EXPECT_EQ(8u, mapping.GetSystems()[5].rendererIndex);
    EXPECT_EQ(10u, mapping.GetSystems()[6].rendererIndex);
    EXPECT_EQ(2, mapping.GetSystems()[6].atlasIndex);
    EXPECT_EQ(5, mapping.GetSystemAtlases()[2].firstSystemId);
    EXPECT_EQ(6, mapping.GetTerrainChunks()[1].firstSystemId);
    EXPECT_EQ((SceneDataRange{101, 5, 2}), mapping.GetSceneSystemRanges()[1]);
    EXPECT_EQ(1, mapping.FindSceneRange(101));
    ExpectConsistent(mapping);
}

TEST(EnlightenSceneMapping, RemovingTheLastSceneLeavesTheOthersAsTheyWere)
{
    EnlightenSceneMapping mapping = MakeMapping({2, 1}, {0, 1}, 100, {1});
    mapping.ResetSceneRanges(100);
    mapping.AppendScene(101, MakeMapping({1, 3}, {0, 0}, 500, {0}));
    // RemoveScene takes the position in the range list, not the scene handle, hence the search
    // first. Nothing lies behind the last scene, so no atlas index changes and no shift is
    // reported.
    SceneRemovalShift shift = mapping.RemoveScene(mapping.FindSceneRange(101));
    EXPECT_FALSE(shift.changed);

    EnlightenSceneMapping alone = MakeMapping({2, 1}, {0, 1}, 100, {1});
    EXPECT_EQ(alone.GetSystemCount(), mapping.GetSystemCount());
    EXPECT_EQ(alone.GetRenderers().size(), mapping.GetRenderers().size());
    EXPECT_EQ(alone.GetSystemAtlases().size(), mapping.GetSystemAtlases().size());
    ASSERT_EQ(1u, mapping.GetTerrainChunks().size());
    EXPECT_EQ(1, mapping.GetTerrainChunks()[0].firstSystemId);
    EXPECT_EQ((SceneDataRanges{{100, 0, 2}}), mapping.GetSceneSystemRanges());
    ExpectConsistent(mapping);
}

TEST(EnlightenSceneMapping, RemovingAMiddleSceneShiftsWhatFollowsAndReportsTheAtlasChange)
{
    // The scenes hold systems 0-1, 2-4 and 5, renderers 0-2, 3-6 and 7-9, and atlases 0-1, 2-3 and
    // 4. Taking out the middle one moves the last scene's system from 5 to 2, its renderer start
    // from 7 to 3 and its atlas from 4 to 2.
    EnlightenSceneMapping mapping = MakeMapping({1, 2}, {0, 1}, 100);
    mapping.ResetSceneRanges(100);
    mapping.AppendScene(101, MakeMapping({2, 1, 1}, {0, 0, 1}, 300, {1}));
    mapping.AppendScene(102, MakeMapping({3}, {0}, 500, {0}));
    ExpectConsistent(mapping);

    SceneRemovalShift shift = mapping.RemoveScene(mapping.FindSceneRange(101));
    ASSERT_TRUE(shift.changed);
    // The shift is given in the numbering from before the removal: atlas indices from 4 up have to
    // be changed by -2.
    EXPECT_EQ(4, shift.firstIndexAfter) << "atlases 2 and 3 went; the third scene's atlas was 4";
    EXPECT_EQ(-2, shift.delta);
    EXPECT_EQ(3, mapping.GetSystemCount());
    EXPECT_EQ((SceneDataRanges{{100, 0, 2}, {102, 2, 1}}), mapping.GetSceneSystemRanges());
    EXPECT_EQ(2, mapping.GetSystems()[2].atlasIndex);
    EXPECT_EQ(3u, mapping.GetSystems()[2].rendererIndex);
    EXPECT_EQ(2, mapping.GetSystemAtlases()[2].firstSystemId);
    ASSERT_EQ(1u, mapping.GetTerrainChunks().size()) << "the removed scene's terrain went with it";
    EXPECT_EQ(2, mapping.GetTerrainChunks()[0].firstSystemId);
    EXPECT_EQ(-1, mapping.FindRendererIndex(300));
    EXPECT_EQ(3, mapping.FindRendererIndex(500));
    ExpectConsistent(mapping);
}

TEST(EnlightenSceneMapping, ARangeBeyondTheStoredSystemsRemovesOnlyWhatExists)
{
    EnlightenSceneMapping mapping = MakeMapping({1, 1}, {0, 0}, 100);
    mapping.ResetSceneRanges(100);
    mapping.AppendScene(101, MakeMapping({1}, {0}, 300));
    mapping.GetSystems().pop_back(); // damaged data: the range names a system that is not there
    // The range still says one system from index 2, but only systems 0 and 1 are left. They must
    // survive, and the range itself must go.
    SceneRemovalShift shift = mapping.RemoveScene(mapping.FindSceneRange(101));
    EXPECT_FALSE(shift.changed);
    EXPECT_EQ(2, mapping.GetSystemCount());
    EXPECT_EQ(1u, mapping.GetSceneSystemRanges().size());
    // Only one range is left, so position 7 does not exist; the call reports no change.
    EXPECT_FALSE(mapping.RemoveScene(7).changed);
}
} // namespace
