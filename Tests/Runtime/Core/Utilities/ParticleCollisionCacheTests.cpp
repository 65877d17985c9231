/*
 * Exercises a cache that keeps a collision result for each pair of grid cell and main ray
 * direction. The first two tests pin down how ComputeKey turns a position and a direction into a
 * key. The others go through Store, Find and Clear, where positions with equal keys share one
 * entry. One key marks empty buckets, so the last test checks that it is refused.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "Runtime/Core/Utilities/Hashes.h"
#include "Runtime/Core/Utilities/ParticleCollisionCache.h"

namespace
{
ParticleCollisionCacheData MakeData(uint8_t fill)
{
    ParticleCollisionCacheData data;
    std::memset(data.bytes, fill, sizeof(data.bytes));
    return data;
}

const float kPositiveX[3] = {1, 0, 0};
} // namespace

TEST(ParticleCollisionCache, KeyFollowsTheCellAndTheDominantAxis)
{
    const float origin[3] = {0.5f, 0.5f, 0.5f};
    // Ordered so that the index equals the direction code: +x, -x, +y, -y, +z, -z. {0, -2, 1} is
    // mostly -y and so has code 3. The code is XORed into the cell's hash, and +x, with code 0,
    // leaves the hash as it is.
    const float directions[][3] = {{1, 0, 0}, {-1, 0, 0}, {0, 2, 1}, {0, -2, 1}, {0, 1, 3}, {0, 1, -3}};
    uint64_t base = ParticleCollisionCache::ComputeKey(origin, directions[0], 1.0f);
    for (uint64_t code = 0; code < 6; ++code)
        EXPECT_EQ(ParticleCollisionCache::ComputeKey(origin, directions[code], 1.0f), base ^ code) << code;
    // A direction exactly between x and y counts as x.
    const float diagonal[3] = {-1, 1, 0};
    EXPECT_EQ(ParticleCollisionCache::ComputeKey(origin, diagonal, 1.0f), base ^ 1);

    // The key is the published hash of the three cell coordinates with the cache's seed.
    const int32_t cell[3] = {0, 0, 0};
    EXPECT_EQ(base, MurmurHash64A(cell, sizeof(cell), 0xdeadbeef186726feull));
}

TEST(ParticleCollisionCache, CellsAreFourTimesAsTallAsWide)
{
    // Heights 0.5 and 3.5 fall into the same cell of height 4, and 4.5 into the next.
    const float low[3] = {0, 0.5f, 0}, high[3] = {0, 3.5f, 0}, above[3] = {0, 4.5f, 0};
    // Cells are found by rounding down. Rounding towards zero would put -0.5 and 0.5 into the same
    // cell.
    const float left[3] = {-0.5f, 0, 0}, right[3] = {0.5f, 0, 0};
    auto key = [](const float* p) { return ParticleCollisionCache::ComputeKey(p, kPositiveX, 1.0f); };
    EXPECT_EQ(key(low), key(high));
    EXPECT_NE(key(high), key(above));
    EXPECT_NE(key(left), key(right));
}

TEST(ParticleCollisionCache, StoreFindAndOverwrite)
{
    ParticleCollisionCache cache;
    const float p[3] = {10.2f, -3.0f, 7.9f};
    ParticleCollisionCacheData data = MakeData(0);
    int32_t first = -1, second = -1;
    EXPECT_FALSE(cache.Find(p, kPositiveX, 0.5f, data, first, second));
    // A miss leaves the output arguments untouched.
    EXPECT_EQ(first, -1);

    EXPECT_TRUE(cache.Store(p, kPositiveX, MakeData(1), 11, 12, 0.5f));
    EXPECT_TRUE(cache.Store(p, kPositiveX, MakeData(2), 21, 22, 0.5f));
    EXPECT_EQ(cache.GetCount(), 1u);
    // Differs from the stored position in all three coordinates, so the lookup must go by cell. It
    // returns the second Store, which replaced the first without adding to the count.
    const float sameCell[3] = {10.4f, -3.5f, 7.6f};
    ASSERT_TRUE(cache.Find(sameCell, kPositiveX, 0.5f, data, first, second));
    EXPECT_EQ(data.bytes[15], 2);
    EXPECT_EQ(first, 21);
    EXPECT_EQ(second, 22);
}

TEST(ParticleCollisionCache, ClearReturnsToThirtyTwoBuckets)
{
    ParticleCollisionCache cache;
    EXPECT_EQ(cache.GetBucketCount(), 32u);
    for (int i = 0; i < 1000; ++i)
    {
        const float p[3] = {float(i), 0, 0};
        cache.Store(p, kPositiveX, MakeData(uint8_t(i)), i, i, 1.0f);
    }
    EXPECT_EQ(cache.GetCount(), 1000u);
    // The table grows so that it is at most half full: 1000 entries need 2000 buckets or more.
    EXPECT_GE(cache.GetBucketCount(), 2000u);
    cache.Clear();
    EXPECT_EQ(cache.GetCount(), 0u);
    EXPECT_EQ(cache.GetBucketCount(), 32u);
}

TEST(ParticleCollisionCache, PositionsFarOutsideTheWorldAreSafe)
{
    ParticleCollisionCache cache;
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float far[3] = {1e30f, -1e30f, nan};
    EXPECT_TRUE(cache.Store(far, kPositiveX, MakeData(3), 1, 2, 1.0f));
    // The one cell whose key is reserved for empty buckets is refused, not stored.
    const float corner[3] = {inf, inf, inf};
    EXPECT_FALSE(cache.Store(corner, kPositiveX, MakeData(4), 1, 2, 1.0f));
    ParticleCollisionCacheData data = MakeData(0);
    int32_t first = 0, second = 0;
    EXPECT_FALSE(cache.Find(corner, kPositiveX, 1.0f, data, first, second));
    const float minusX[3] = {-1, 0, 0};
    // The same corner with another direction has another key, so it is stored. Together with the
    // far position that makes two entries.
    EXPECT_TRUE(cache.Store(corner, minusX, MakeData(5), 1, 2, 1.0f));
    EXPECT_EQ(cache.GetCount(), 2u);
}
