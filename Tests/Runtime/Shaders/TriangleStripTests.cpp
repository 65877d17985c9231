/*
 * Tests turning triangle lists into one long strip and strips back into lists, along with the
 * sorter and growing array that live beside them. The builder is first given a list with Init,
 * which may refuse it, and then produces the strip with Compute. The same strip can be written in
 * many ways, so most tests do not compare vertices: they decode the strip as a GPU would, bring
 * each triangle into a standard rotation, and compare sorted collections. Random lists and grids
 * use fixed seeds so that failures can be repeated.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <random>
#include <vector>

#include "Runtime/Shaders/TriangleStripBuilder.h"
#include "Runtime/Shaders/TriangleStripConversion.h"

namespace
{
typedef std::array<uint32_t, 3> Triangle;

// A triangle up to rotation (winding kept): the smallest index first.
Triangle Canonical(uint32_t a, uint32_t b, uint32_t c)
{
    // Only rotations are used, since swapping two corners would flip the winding: (5, 3, 4)
    // becomes (3, 4, 5). The corners are expected to differ, because with ties the result could
    // depend on the starting corner.
    if (b < a && b < c)
        return {b, c, a};
    if (c < a && c < b)
        return {c, a, b};
    return {a, b, c};
}

// The triangles a strip draws, each in the winding the GPU sees, without degenerate ones.
std::vector<Triangle> StripTriangles(const uint32_t* strip, uint32_t length)
{
    std::vector<Triangle> triangles;
    // Adding to i instead of subtracting from the unsigned length keeps strips shorter than three
    // from wrapping around.
    for (uint32_t i = 0; i + 2 < length; ++i)
    {
        const uint32_t a = strip[i], b = strip[i + 1], c = strip[i + 2];
        // The position still advances over a degenerate triangle, so those after it keep their odd
        // or even place and with it their winding.
        if (a == b || a == c || b == c)
            continue;
        triangles.push_back((i & 1) ? Canonical(b, a, c) : Canonical(a, b, c));
    }
    // Sorting makes the order of drawing irrelevant, while a triangle drawn twice still appears
    // twice.
    std::sort(triangles.begin(), triangles.end());
    return triangles;
}

std::vector<Triangle> ListTriangles(const std::vector<uint32_t>& list)
{
    std::vector<Triangle> triangles;
    for (size_t i = 0; i + 2 < list.size(); i += 3)
        triangles.push_back(Canonical(list[i], list[i + 1], list[i + 2]));
    std::sort(triangles.begin(), triangles.end());
    return triangles;
}

std::vector<uint32_t> Strip(const std::vector<uint32_t>& list)
{
    TriangleStripBuilder builder;
    TriangleStripResult result;
    // The second argument takes 16-bit indices and the third 32-bit ones; the one not used is
    // null.
    EXPECT_TRUE(builder.Init(uint32_t(list.size() / 3), nullptr, list.data()));
    EXPECT_TRUE(builder.Compute(result));
    EXPECT_EQ(1u, result.stripCount);
    // Copied so that the strip outlives the local builder and result. With a single strip, the
    // first length covers all of it.
    return std::vector<uint32_t>(result.stripVertices, result.stripVertices + result.stripLengths[0]);
}

// A grid of w x h quads, two triangles each, with a few holes and some quads split the other way.
std::vector<uint32_t> Grid(uint32_t w, uint32_t h, uint32_t seed)
{
    // The standard fixes the output of this generator, so a seed gives the same grid everywhere.
    std::mt19937 random(seed);
    std::vector<uint32_t> list;
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x)
        {
            if (random() % 9 == 0)
                continue;
            // A row has one more vertex than quads. With w = 3, the quad at x = 1, y = 1 has the
            // corners 5, 6, 9 and 10.
            const uint32_t i0 = y * (w + 1) + x, i1 = i0 + 1, i2 = i0 + w + 1, i3 = i2 + 1;
            // The two branches cut along different diagonals but keep the same winding, so
            // neighbouring quads run along their shared edge in opposite directions.
            if (random() % 2)
                list.insert(list.end(), {i0, i2, i1, i1, i2, i3});
            else
                list.insert(list.end(), {i0, i2, i3, i0, i3, i1});
        }
    return list;
}

TEST(TriangleStripBuilder, TwoTrianglesSharingAnEdge)
{
    // Position 0 draws (3, 2, 1), which is (2, 1, 3) rotated. Position 1 is odd, so (2, 1, 0) is
    // drawn as (1, 2, 0), the first triangle of the list.
    EXPECT_EQ((std::vector<uint32_t>{3, 2, 1, 0}), Strip({0, 1, 2, 2, 1, 3}));
}

TEST(TriangleStripBuilder, SingleTriangleKeepsItsWinding)
{
    const std::vector<uint32_t> strip = Strip({4, 5, 6});
    ASSERT_EQ(3u, strip.size());
    EXPECT_EQ(ListTriangles({4, 5, 6}), StripTriangles(strip.data(), 3));
}

TEST(TriangleStripBuilder, DisjointTrianglesAreJoinedIntoNineVertices)
{
    const std::vector<uint32_t> list = {0, 1, 2, 3, 4, 5};
    const std::vector<uint32_t> strip = Strip(list);
    ASSERT_EQ(9u, strip.size());
    // The first strip, its last vertex and the second's first, that first once more, the second.
    EXPECT_EQ(strip[2], strip[3]);
    // The extra copy puts the second strip at position 6. With two joining vertices it would start
    // at 5, an odd position, and be drawn with its winding flipped.
    EXPECT_EQ(strip[4], strip[5]);
    EXPECT_EQ(strip[5], strip[6]);
    EXPECT_EQ(ListTriangles(list), StripTriangles(strip.data(), 9));
}

TEST(TriangleStripBuilder, AnEdgeOfThreeTrianglesFails)
{
    // All three triangles use the edge between 0 and 1, and the builder allows two at most.
    // Compute must also fail after a failed Init.
    const uint32_t list[] = {0, 1, 2, 1, 0, 3, 0, 1, 4};
    TriangleStripBuilder builder;
    EXPECT_FALSE(builder.Init(3, nullptr, list));
    TriangleStripResult result;
    EXPECT_FALSE(builder.Compute(result));
    dynamic_array<uint32_t> output(kMemTempAlloc);
    // A value left in the output shows that failure empties it.
    output.push_back(99);
    EXPECT_FALSE(TriangleListToSingleStrip(list, 9, output));
    EXPECT_TRUE(output.empty());
}

TEST(TriangleStripBuilder, SixteenBitIndicesGiveTheSameStrip)
{
    const uint16_t list16[] = {0, 1, 2, 2, 1, 3};
    TriangleStripBuilder builder;
    TriangleStripResult result;
    ASSERT_TRUE(builder.Init(2, list16, nullptr));
    ASSERT_TRUE(builder.Compute(result));
    EXPECT_EQ((std::vector<uint32_t>{3, 2, 1, 0}),
              std::vector<uint32_t>(result.stripVertices, result.stripVertices + result.stripLengths[0]));
}

TEST(TriangleStripBuilder, GridsDrawExactlyTheirTrianglesInTheirWinding)
{
    for (uint32_t seed = 1; seed <= 12; ++seed)
    {
        // The seeds give grids of 3 to 9 by 2 to 6 quads.
        const std::vector<uint32_t> list = Grid(3 + seed % 7, 2 + seed % 5, seed);
        const std::vector<uint32_t> strip = Strip(list);
        EXPECT_EQ(ListTriangles(list), StripTriangles(strip.data(), uint32_t(strip.size()))) << "seed " << seed;
        // Joining costs at most three vertices per strip; a grid needs far fewer than three per triangle.
        EXPECT_LT(strip.size(), list.size()) << "seed " << seed;
    }
}

// Random lists over few vertices: shared edges in either direction, degenerate triangles and
// repeated triangles. Every list is either refused or drawn exactly (degenerate ones draw nothing).
TEST(TriangleStripBuilder, RandomListsAreRefusedOrDrawnExactly)
{
    std::mt19937 random(3);
    int stripped = 0;
    for (int round = 0; round < 400; ++round)
    {
        std::vector<uint32_t> list;
        const uint32_t triangles = 1 + random() % 12;
        const uint32_t vertices = 3 + random() % 10;
        for (uint32_t i = 0; i < triangles * 3; ++i)
            list.push_back(random() % vertices);
        TriangleStripBuilder builder;
        // Refusing a list is allowed here, but once Init accepts one, Compute has to succeed.
        if (!builder.Init(triangles, nullptr, list.data()))
            continue;
        TriangleStripResult result;
        ASSERT_TRUE(builder.Compute(result));
        std::vector<uint32_t> drawable;
        for (size_t i = 0; i < list.size(); i += 3)
            if (list[i] != list[i + 1] && list[i] != list[i + 2] && list[i + 1] != list[i + 2])
                drawable.insert(drawable.end(), {list[i], list[i + 1], list[i + 2]});
        EXPECT_EQ(ListTriangles(drawable), StripTriangles(result.stripVertices, result.stripLengths[0]))
            << "round " << round;
        ++stripped;
    }
    // Without this the test would also pass if Init refused every list.
    EXPECT_GT(stripped, 50);
}

TEST(RadixRankSorter, SignedKeysAndAlreadySortedKeys)
{
    RadixRankSorter sorter(kMemTempAlloc);
    // The ranks hold, for each sorted position, the index of its key. As signed values the order
    // is -70000, -3, 2, 5, 5, 0x01000000, hence 4, 1, 5, 0, 3, 2; as unsigned values the two
    // negative keys become the largest and move to the end.
    const uint32_t keys[] = {5, uint32_t(-3), 0x01000000, 5, uint32_t(-70000), 2};
    const uint32_t* ranks = sorter.Sort(keys, 6, true).GetRanks();
    EXPECT_EQ((std::vector<uint32_t>{4, 1, 5, 0, 3, 2}), std::vector<uint32_t>(ranks, ranks + 6));
    const uint32_t* unsignedRanks = sorter.Sort(keys, 6, false).GetRanks();
    // Stable on the previous order: the two 5s keep theirs.
    EXPECT_EQ((std::vector<uint32_t>{5, 0, 3, 2, 4, 1}), std::vector<uint32_t>(unsignedRanks, unsignedRanks + 6));

    // Keys already in the order of the current ranks leave the ranks as they were.
    RadixRankSorter fresh(kMemTempAlloc);
    const uint32_t reversed[] = {9, 8, 7};
    fresh.Sort(reversed, 3, false);
    // The first sort left the ranks 2, 1, 0. Read in that order these keys are 10, 20, 30, so
    // there is nothing to reorder.
    const uint32_t inRankOrder[] = {30, 20, 10};
    const uint32_t* kept = fresh.Sort(inRankOrder, 3, false).GetRanks();
    EXPECT_EQ((std::vector<uint32_t>{2, 1, 0}), std::vector<uint32_t>(kept, kept + 3));
    // A shorter sort after a longer one starts from the identity order.
    const uint32_t two[] = {2, 1};
    const uint32_t* shortRanks = sorter.Sort(two, 2, false).GetRanks();
    EXPECT_EQ((std::vector<uint32_t>{1, 0}), std::vector<uint32_t>(shortRanks, shortRanks + 2));
}

TEST(ChunkedUIntArray, CellsDoubleAndCollapseInOrder)
{
    ChunkedUIntArray array(kMemTempAlloc);
    for (uint32_t i = 0; i < 5000; ++i) // three cells: 1024, 2048, 4096 values
        array.Store(i * 3);
    EXPECT_EQ(5000u, array.Size());
    // Without an argument the array provides the memory, with one it fills the caller's. The first
    // pointer is read after the second call, so that call must leave its values intact.
    const uint32_t* owned = array.Collapse();
    std::vector<uint32_t> given(5000);
    array.Collapse(given.data());
    for (uint32_t i = 0; i < 5000; ++i)
    {
        ASSERT_EQ(i * 3, owned[i]);
        ASSERT_EQ(i * 3, given[i]);
    }
}

TEST(StripConversion, StripsToListsKeepTheWindingAndSkipDegenerates)
{
    // The expected triangles are compared index by index, so the rotation matters too. In the
    // second strip the windows at positions 1 to 4 are degenerate; (3, 4, 5) sits at position 5,
    // which is odd, so its first two corners are swapped to 4, 3, 5.
    struct Case
    {
        std::vector<uint16_t> strip;
        std::vector<uint32_t> triangles;
    } cases[] = {{{0, 1, 2, 3}, {0, 1, 2, 2, 1, 3}},
                 {{0, 1, 2, 2, 3, 3, 4, 5}, {0, 1, 2, 4, 3, 5}},
                 {{0, 1}, {}},
                 {{}, {}},
                 {{7, 7, 7}, {}}};
    for (const Case& c : cases)
    {
        const uint32_t count = uint32_t(c.strip.size());
        EXPECT_EQ(c.triangles.size() / 3, CountStripTriangles(c.strip.data(), count));
        // One spare element gives a usable pointer even when no triangle comes out.
        std::vector<uint16_t> out16(c.triangles.size() + 1);
        std::vector<uint32_t> out32(c.triangles.size() + 1);
        // These return the number of indices written, three per triangle, whereas the count above
        // is in triangles.
        EXPECT_EQ(c.triangles.size(), StripToTriangleList(c.strip.data(), count, out16.data()));
        EXPECT_EQ(c.triangles.size(), StripToTriangleList32(c.strip.data(), count, out32.data()));
        for (size_t i = 0; i < c.triangles.size(); ++i)
        {
            EXPECT_EQ(c.triangles[i], out16[i]);
            EXPECT_EQ(c.triangles[i], out32[i]);
        }
        dynamic_array<uint16_t> append16(kMemTempAlloc);
        // The value already present must survive, as the function appends and does not replace.
        append16.push_back(42);
        AppendStripAsTriangles16(c.strip.data(), count, append16);
        ASSERT_EQ(c.triangles.size() + 1, append16.size());
        EXPECT_EQ(42, append16[0]);
        dynamic_array<uint32_t> append32(kMemTempAlloc);
        AppendStripAsTriangles32(c.strip.data(), count, append32);
        EXPECT_EQ(c.triangles, std::vector<uint32_t>(append32.begin(), append32.end()));
    }
}

TEST(StripConversion, ListToSingleStripTakesExactlyTheStripsLength)
{
    const std::vector<uint32_t> list = Grid(6, 4, 3);
    dynamic_array<uint32_t> output(kMemTempAlloc);
    // Far more room than needed is reserved, so equal size and capacity show that the spare room
    // was given up.
    output.Reserve(1000);
    ASSERT_TRUE(TriangleListToSingleStrip(list.data(), uint32_t(list.size()), output));
    EXPECT_EQ(output.size(), output.capacity());
    EXPECT_EQ(ListTriangles(list), StripTriangles(output.data(), uint32_t(output.size())));
    // An empty list counts as failure and also clears the strip left by the call before.
    EXPECT_FALSE(TriangleListToSingleStrip(list.data(), 0, output));
    EXPECT_TRUE(output.empty());
}
} // namespace
