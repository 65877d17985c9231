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
