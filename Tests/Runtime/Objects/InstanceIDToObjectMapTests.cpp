/*
 * Checks the hash map from instance IDs to objects: its initial allocation, its insert, find and
 * erase results, and its iteration. Two key values are reserved as bucket markers, so they are
 * refused on insert and not found on lookup. The objects belong to the tests; the map is only
 * given their addresses.
 */
#include <gtest/gtest.h>

#include "Runtime/Core/Memory/Memory.h"
#include "Runtime/Objects/InstanceIDToObjectMap.h"
#include "Tests/Runtime/Objects/ObjectTestSupport.h"

namespace
{
TEST(InstanceIDToObjectMap, StartsWithItsFullBucketArrayUnderTheSTLLabel)
{
    // Read before the map exists, because the constructor itself allocates the buckets.
    uint64_t before = GetLabelAllocationCount(kMemSTL);
    InstanceIDToObjectMap map;
    EXPECT_EQ(InstanceIDToObjectMap::kInitialBuckets, map.bucket_count());
    EXPECT_GT(GetLabelAllocationCount(kMemSTL), before);
    EXPECT_EQ(0u, map.size());
}

TEST(InstanceIDToObjectMap, KeepsTheFirstObjectOfAnID)
{
    InstanceIDToObjectMap map;
    TestObject a;
    TestObject b;
    EXPECT_TRUE(map.Insert(-12, &a));
    // A duplicate ID is refused and the stored object stays, as the lookup below shows.
    EXPECT_FALSE(map.Insert(-12, &b));
    EXPECT_EQ(&a, map.FindObject(-12));
    EXPECT_TRUE(map.Erase(-12));
    EXPECT_FALSE(map.Erase(-12));
    EXPECT_EQ(map.end(), map.Find(-12));
}

TEST(InstanceIDToObjectMap, MarkersAreNeverStoredOrFound)
{
    InstanceIDToObjectMap map;
    TestObject a;
    EXPECT_FALSE(map.Insert(InstanceIDToObjectMap::kEmptyKey, &a));
    EXPECT_FALSE(map.Insert(InstanceIDToObjectMap::kDeletedKey, &a));
    EXPECT_EQ(0u, map.size());
    // One real entry is present, so the misses that follow do not merely come from an empty map.
    map.Insert(10, &a);
    EXPECT_EQ(nullptr, map.FindObject(-1));
    EXPECT_EQ(nullptr, map.FindObject(-2));
    EXPECT_FALSE(map.Erase(-2));
}

TEST(InstanceIDToObjectMap, NegativeAndPositiveIDsLiveSideBySide)
{
    InstanceIDToObjectMap map;
    // Sized up front so that the element addresses stay valid while the map holds them.
    std::vector<TestObject> objects(2000);
    for (int i = 0; i < 1000; ++i)
    {
        // Gives -12, -14 down to -2010 here, and 2, 4 up to 2000 below.
        ASSERT_TRUE(map.Insert(-12 - 2 * i, &objects[i]));
        ASSERT_TRUE(map.Insert(2 + 2 * i, &objects[1000 + i]));
    }
    for (int i = 0; i < 1000; ++i)
    {
        ASSERT_EQ(&objects[i], map.FindObject(-12 - 2 * i));
        ASSERT_EQ(&objects[1000 + i], map.FindObject(2 + 2 * i));
    }
    size_t visited = 0;
    for (auto it = map.begin(); it != map.end(); ++it)
        ++visited;
    EXPECT_EQ(2000u, visited) << "iteration skips empty and deleted buckets";
}

TEST(InstanceIDToObjectMap, HashIsPinned)
{
    // The bucket of an ID decides iteration order, which unsorted collection hands to callers.
    InstanceIDHash hash;
    EXPECT_EQ(0xb48681b6u, uint32_t(hash(1)));
}
} // namespace
