#include <gtest/gtest.h>

#include <random>
#include <unordered_map>

#include "Runtime/GfxDevice/TextureIdMap.h"

namespace
{
int s_Records[4];

TEST(TextureIdMap, StartsAtThirtyTwoBucketsAndGrowsPastHalf)
{
    TextureIdMap map(kMemGfxDevice);
    EXPECT_EQ(32u, map.BucketCount());
    for (int id = 1; id <= 16; ++id)
        EXPECT_TRUE(map.InsertUnique(id, &s_Records[0]));
    EXPECT_EQ(32u, map.BucketCount()); // exactly half is still room
    EXPECT_TRUE(map.InsertUnique(17, &s_Records[0]));
    EXPECT_EQ(64u, map.BucketCount());
    EXPECT_EQ(17u, map.Size());
    EXPECT_FALSE(map.InsertUnique(3, &s_Records[1]));
    EXPECT_EQ(&s_Records[0], map.Find(3));
}

TEST(TextureIdMap, MarkerKeysAreNeverStoredOrFound)
{
    TextureIdMap map(kMemGfxDevice);
    EXPECT_FALSE(map.Set(TextureIdMap::kEmptyKey, &s_Records[0]));
    EXPECT_FALSE(map.Set(TextureIdMap::kDeletedKey, &s_Records[0]));
    map.Set(5, &s_Records[0]);
    map.Erase(5);
    EXPECT_FALSE(map.Contains(TextureIdMap::kEmptyKey));
    EXPECT_FALSE(map.Contains(TextureIdMap::kDeletedKey));
    EXPECT_EQ(nullptr, map.Find(TextureIdMap::kDeletedKey));
    EXPECT_FALSE(map.Erase(TextureIdMap::kDeletedKey));
    EXPECT_FALSE(map.Erase(5)); // erasing an absent id answers false
}

TEST(TextureIdMap, ErasedBucketIsReusedByTheSameId)
{
    TextureIdMap map(kMemGfxDevice);
    map.Set(42, &s_Records[0]);
    map.Erase(42);
    EXPECT_EQ(1u, map.DeletedCount());
    EXPECT_FALSE(map.Contains(42));
    map.Set(42, &s_Records[1]);
    EXPECT_EQ(0u, map.DeletedCount());
    EXPECT_EQ(&s_Records[1], map.Find(42));
}

TEST(TextureIdMap, ShrinksAfterManyErasuresAndShrinkToFitDropsMarkers)
{
    TextureIdMap map(kMemGfxDevice);
    for (int id = 1; id <= 1000; ++id)
        map.Set(id, &s_Records[id % 4]);
    const size_t grown = map.BucketCount();
    EXPECT_GE(grown, 2048u);
    for (int id = 1; id <= 990; ++id)
        EXPECT_TRUE(map.Erase(id));
    map.ShrinkToFit();
    EXPECT_EQ(0u, map.DeletedCount());
    EXPECT_EQ(32u, map.BucketCount());
    for (int id = 991; id <= 1000; ++id)
        EXPECT_EQ(&s_Records[id % 4], map.Find(id));
    // Inserting after erasures below a fifth rebuilds smaller on its own.
    TextureIdMap other(kMemGfxDevice);
    for (int id = 1; id <= 1000; ++id)
        other.Set(id, &s_Records[0]);
    for (int id = 1; id <= 990; ++id)
        other.Erase(id);
    other.Set(5000, &s_Records[1]);
    EXPECT_LT(other.BucketCount(), grown);
    EXPECT_EQ(11u, other.Size());
}

// Erasures only mark buckets; the next insertion halves the table while the live entries fill less
// than a fifth of the halved size, never below 32, and then checks for growth.
TEST(TextureIdMap, ShrinkRunsOnTheInsertionAfterErasures)
{
    struct Case
    {
        int filled;      // ids 1..filled inserted
        int kept;        // the last ones left after erasing the rest
        size_t buckets;  // bucket count after one more insertion
    };
    const Case cases[] = {
        {100, 0, 32},   // 256 buckets, all erased: halved down to the minimum
        {100, 30, 128}, // 30 live: below a fifth of 256 but not of 128
        {100, 20, 64},
        {100, 51, 256}, // 51 is the shrink threshold of 256: not below it
        {20, 0, 32},    // 64 buckets all erased
    };
    for (const Case& c : cases)
    {
        TextureIdMap map(kMemGfxDevice);
        for (int id = 1; id <= c.filled; ++id)
            map.Set(id, &s_Records[0]);
        const size_t grown = map.BucketCount();
        for (int id = 1; id <= c.filled - c.kept; ++id)
            map.Erase(id);
        EXPECT_EQ(grown, map.BucketCount()) << "erasing must not move entries";
        EXPECT_EQ(nullptr, map.Find(1));
        EXPECT_TRUE(map.InsertUnique(100000, &s_Records[1]));
        EXPECT_EQ(c.buckets, map.BucketCount()) << c.filled << " filled, " << c.kept << " kept";
        EXPECT_EQ(size_t(c.kept + 1), map.Size());
        for (int id = c.filled - c.kept + 1; id <= c.filled; ++id)
            EXPECT_EQ(&s_Records[0], map.Find(id));
        EXPECT_EQ(&s_Records[1], map.Find(100000));
    }
}

TEST(TextureIdMap, DeletedMarkersCountTowardsGrowthButNotTheRebuiltSize)
{
    TextureIdMap map(kMemGfxDevice);
    for (int id = 1; id <= 16; ++id)
        map.Set(id, &s_Records[0]);
    for (int id = 1; id <= 10; ++id)
        map.Erase(id);
    EXPECT_EQ(10u, map.DeletedCount());
    // 6 live + 10 deleted + 1 passes half of 32: the rebuild drops the markers and stays at 32.
    map.Set(1000, &s_Records[1]);
    EXPECT_EQ(32u, map.BucketCount());
    EXPECT_EQ(0u, map.DeletedCount());
    EXPECT_EQ(7u, map.Size());
    // ShrinkToFit does nothing without markers, and rebuilds when there are some.
    map.ShrinkToFit();
    EXPECT_EQ(32u, map.BucketCount());
    map.Erase(1000);
    map.ShrinkToFit();
    EXPECT_EQ(0u, map.DeletedCount());
    EXPECT_EQ(6u, map.Size());
}

TEST(TextureIdMap, AgreesWithAStandardMapUnderRandomOperations)
{
    TextureIdMap map(kMemGfxDevice);
    std::unordered_map<int, void*> reference;
    std::mt19937 random(7);
    for (int step = 0; step < 50000; ++step)
    {
        const int key = int(random() % 3000) - 100; // includes negative ids and the markers
        void* value = &s_Records[random() % 4];
        switch (random() % 3)
        {
        case 0:
            if (map.Set(key, value))
                reference[key] = value;
            break;
        case 1:
            EXPECT_EQ(reference.erase(key) == 1, map.Erase(key));
            break;
        default:
        {
            auto found = reference.find(key);
            EXPECT_EQ(found == reference.end() ? nullptr : found->second, map.Find(key));
        }
        }
    }
    EXPECT_EQ(reference.size(), map.Size());
    EXPECT_EQ(0u, reference.count(-1));
    EXPECT_EQ(0u, reference.count(-2));
}

TEST(TextureIdMap, ProcessWideMapIsCreatedEmptyAtItsSmallestSize)
{
    CreateTextureIdMap();
    ASSERT_NE(nullptr, GetTextureIdMap());
    EXPECT_EQ(0u, GetTextureIdMap()->Size());
    EXPECT_EQ(32u, GetTextureIdMap()->BucketCount());
    DestroyTextureIdMap();
    EXPECT_EQ(nullptr, GetTextureIdMap());
}
} // namespace
