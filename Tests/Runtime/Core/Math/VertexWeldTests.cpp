/*
 * Checks that a weld merges vertices at equal positions, shortens the position array, rewrites the
 * 16-bit indices in place and records in a remap table where each old vertex went. Two helpers
 * build engine arrays from literal lists, and the tests compare the welded arrays with hand-worked
 * values or with copies taken beforehand. A false result can mean that nothing merged or that the
 * input was refused, so the tests also look at what the call left in its arguments.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "Runtime/Core/Math/VertexWeld.h"

namespace
{
dynamic_array<Vector3f> Positions(std::initializer_list<Vector3f> list)
{
    dynamic_array<Vector3f> positions;
    for (const Vector3f& p : list)
        positions.push_back(p);
    return positions;
}

dynamic_array<uint16_t> Indices(std::initializer_list<uint16_t> list)
{
    dynamic_array<uint16_t> indices;
    for (uint16_t i : list)
        indices.push_back(i);
    return indices;
}
} // namespace

TEST(VertexWeld, CubeWithSplitFacesWeldsToEightCorners)
{
    // 24 vertices, four per face, 36 indices.
    dynamic_array<Vector3f> positions;
    dynamic_array<uint16_t> indices;
    for (int axis = 0; axis < 3; ++axis)
        for (int side = -1; side <= 1; side += 2)
        {
            // Taken before this face's corners are appended, so local indices 0 to 3 become base
            // to base + 3; the third face, for instance, uses 8 to 11.
            uint16_t base = uint16_t(positions.size());
            for (int corner = 0; corner < 4; ++corner)
            {
                Vector3f p;
                p[axis] = float(side);
                p[(axis + 1) % 3] = (corner & 1) ? 1.0f : -1.0f;
                p[(axis + 2) % 3] = (corner & 2) ? 1.0f : -1.0f;
                positions.push_back(p);
            }
            for (uint16_t i : {0, 1, 2, 2, 1, 3})
                indices.push_back(uint16_t(base + i));
        }
    dynamic_array<Vector3f> original = positions;
    dynamic_array<uint16_t> originalIndices = indices;
    dynamic_array<uint16_t> remap;

    ASSERT_TRUE(WeldVertexPositions(positions, indices, remap));
    // Three faces meet at each corner and each brought its own copy, so 24 / 3 = 8 positions
    // remain.
    EXPECT_EQ(positions.size(), 8u);
    ASSERT_EQ(remap.size(), 24u);
    ASSERT_EQ(indices.size(), 36u);
    for (size_t i = 0; i < indices.size(); ++i)
    {
        ASSERT_LT(indices[i], 8);
        // Vertices may be renumbered, but every triangle corner must still resolve to the point it
        // had before the weld.
        EXPECT_EQ(positions[indices[i]], original[originalIndices[i]]);
    }
}

TEST(VertexWeld, UniquePositionsAreLeftAlone)
{
    dynamic_array<Vector3f> positions = Positions({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
    dynamic_array<uint16_t> indices = Indices({2, 1, 0});
    dynamic_array<uint16_t> remap;
    EXPECT_FALSE(WeldVertexPositions(positions, indices, remap));
    EXPECT_EQ(positions.size(), 3u);
    EXPECT_EQ(indices[0], 2);
    // False here means nothing merged, yet the remap is still filled, as the identity.
    for (uint16_t i = 0; i < 3; ++i)
        EXPECT_EQ(remap[i], i);
}

TEST(VertexWeld, SignedZerosMergeNaNsNever)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    dynamic_array<Vector3f> positions = Positions({{5, 5, 5}, {0, 0, 0}, {-0.0f, 0, 0}, {nan, 1, 1}, {nan, 1, 1}, {5, 5, 5}});
    dynamic_array<uint16_t> indices = Indices({0, 1, 2, 3, 4, 5});
    dynamic_array<uint16_t> remap;
    ASSERT_TRUE(WeldVertexPositions(positions, indices, remap));
    ASSERT_EQ(positions.size(), 4u);
    // First occurrences keep their order.
    EXPECT_EQ(positions[0], Vector3f(5, 5, 5));
    EXPECT_FALSE(std::signbit(positions[1].x));
    EXPECT_TRUE(std::isnan(positions[2].x));
    EXPECT_TRUE(std::isnan(positions[3].x));
    // Old vertices 1 and 2 share slot 1 and vertex 5 folds back into 0, while the two NaN vertices
    // keep slots 2 and 3: six become four.
    const uint16_t expected[6] = {0, 1, 1, 2, 3, 0};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(indices[i], expected[i]);
}

TEST(VertexWeld, SignedZerosMergeOnEveryAxisAmongManyVertices)
{
    // Enough distinct positions that a bucket shared only by chance is unlikely.
    dynamic_array<Vector3f> positions;
    // The x value makes these 1000 distinct, and z = 2 keeps them apart from the zeros, which must
    // all land in slot 1000.
    for (int i = 0; i < 1000; ++i)
        positions.push_back(Vector3f(float(i), float(i % 7), 2.0f));
    const Vector3f zeros[] = {{0, 0, 0}, {-0.0f, 0, 0}, {0, -0.0f, 0}, {0, 0, -0.0f}, {-0.0f, -0.0f, -0.0f}};
    for (const Vector3f& zero : zeros)
        positions.push_back(zero);
    dynamic_array<uint16_t> indices;
    for (size_t i = 0; i < positions.size(); ++i)
        indices.push_back(uint16_t(i));
    dynamic_array<uint16_t> remap;
    ASSERT_TRUE(WeldVertexPositions(positions, indices, remap));
    EXPECT_EQ(positions.size(), 1001u);
    for (size_t i = 1000; i < 1005; ++i)
        EXPECT_EQ(indices[i], 1000) << "zero " << i - 1000;
}

TEST(VertexWeld, RefusesWhatSixteenBitIndicesCannotDescribe)
{
    dynamic_array<Vector3f> positions;
    positions.ResizeWithValue(kMaxWeldVertices + 1, Vector3f(1, 2, 3));
    dynamic_array<uint16_t> indices = Indices({0, 1, 2});
    dynamic_array<uint16_t> remap;
    EXPECT_FALSE(WeldVertexPositions(positions, indices, remap));
    EXPECT_EQ(positions.size(), size_t(kMaxWeldVertices + 1));
    EXPECT_EQ(indices[2], 2);
    // A refusal for size leaves the caller's arrays as they were and gives no remap at all.
    EXPECT_TRUE(remap.empty());

    // Exactly 65536 vertices is allowed: every one is the same point.
    positions.resize_uninitialized(kMaxWeldVertices);
    EXPECT_TRUE(WeldVertexPositions(positions, indices, remap));
    EXPECT_EQ(positions.size(), 1u);
    EXPECT_EQ(remap[kMaxWeldVertices - 1], 0);

    // An index past the vertices would read beyond the remap table.
    dynamic_array<Vector3f> three = Positions({{0, 0, 0}, {0, 0, 0}, {1, 1, 1}});
    // The first two points are duplicates, so false can't be explained by a lack of work: index 7
    // stops the weld before it changes anything.
    dynamic_array<uint16_t> bad = Indices({0, 1, 7});
    EXPECT_FALSE(WeldVertexPositions(three, bad, remap));
    EXPECT_EQ(three.size(), 3u);
    EXPECT_EQ(bad[2], 7);
}
