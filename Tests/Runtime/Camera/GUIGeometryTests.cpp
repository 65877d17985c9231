/*
 * Checks the arithmetic behind GUI textures and the bookkeeping of GUI elements. The geometry
 * tests follow a texture from viewport position to pixel rectangle, then to a 4 x 4 grid of edges
 * with texture coordinates, and on to the vertices and indices of nine cells. The list tests cover
 * queued changes, which take effect when applied, and the depth rules for hits and drawing. No
 * device or scene is involved.
 */
#include <gtest/gtest.h>

#include <vector>

#include "Runtime/Camera/GUIElementList.h"
#include "Runtime/Camera/GUITextureGeometry.h"

namespace
{
TEST(GUITextureGeometry, ScreenRectFromViewportPositionScaleAndInset)
{
    struct Case
    {
        Vector3f scale;
        Rectf inset;
        Rectf expected;
    };
    // Size is scale times screen plus inset size, centred on the position and then shifted by the
    // inset. In the second row the scale adds nothing: 512 - 32 = 480 and 384 - 32 = 352.
    const Case cases[] = {
        {Vector3f(1, 1, 1), Rectf{0, 0, 0, 0}, Rectf{0, 0, 1024, 768}},          // full screen
        {Vector3f(0, 0, 1), Rectf{-32, -32, 64, 64}, Rectf{480, 352, 64, 64}},   // 64 x 64, centred
    };
    for (const Case& test : cases)
        EXPECT_EQ(test.expected, ComputeGUIScreenRect(Vector3f(0.5f, 0.5f, 0), test.scale, test.inset, 1024, 768));
}

TEST(GUITextureGeometry, EdgesRoundHalfUp)
{
    EXPECT_EQ(11.0f, RoundGUIEdge(10.5f));
    // Halves go up, not away from zero as in std::round, which would give -11.
    EXPECT_EQ(-10.0f, RoundGUIEdge(-10.5f));
    EXPECT_EQ(10.0f, RoundGUIEdge(10.49f));
}

TEST(GUITextureGeometry, BordersKeepTheirPixelsAndTextureShare)
{
    // A 100 x 50 texture with 10-pixel left and right borders, stretched over 300 pixels.
    const GUITextureGrid grid = MakeGUIElementGrid(Rectf{0.4f, 0, 300, 50}, 10, 10, 0, 0, 100, 50);
    // Outer edges are rounded first, 0.4 to 0 and 300.4 to 300; the borders are then measured
    // inwards from them. In the texture the same border is 10 / 100 = 0.1.
    EXPECT_EQ(0.0f, grid.x[0]);
    EXPECT_EQ(10.0f, grid.x[1]);
    EXPECT_EQ(290.0f, grid.x[2]);
    EXPECT_EQ(300.0f, grid.x[3]);
    EXPECT_FLOAT_EQ(0.1f, grid.u[1]);
    EXPECT_FLOAT_EQ(0.9f, grid.u[2]);
    std::vector<GUITextureVertex> vertices(kGUINineSliceVertexCount);
    WriteGUINineSlice(vertices.data(), grid, PackedColorRGBA(1, 2, 3, 4));
    EXPECT_EQ(290.0f, vertices[6].x); // column 2, row 1
    EXPECT_EQ(grid.y[1], vertices[6].y);
    EXPECT_EQ(0.0f, vertices[6].z);
}

TEST(GUITextureGeometry, NineSliceIndicesCoverEveryCellWithTwoTriangles)
{
    for (int cell = 0; cell < 9; ++cell)
    {
        // The top-left index of a cell in a grid four vertices wide. The middle cell, 4, gives 4 x
        // 1 + 1 = 5 and so the triangles 5, 9, 6 and 6, 9, 10.
        const int k = 4 * (cell / 3) + cell % 3;
        const uint16_t* six = kGUINineSliceIndices + 6 * cell;
        const std::vector<uint16_t> expected = {uint16_t(k),     uint16_t(k + 4), uint16_t(k + 1),
                                                uint16_t(k + 1), uint16_t(k + 4), uint16_t(k + 5)};
        EXPECT_EQ(expected, std::vector<uint16_t>(six, six + 6)) << cell;
    }
}

TEST(GUITextureGeometry, DrawTextureGridIsYDownWithTheSourceRectangle)
{
    const GUITextureGrid grid =
        MakeDrawTextureGrid(Rectf{10, 20, 100, 50}, Rectf{0.5f, 0, 0.5f, 1}, 10, 10, 5, 5, 100, 50);
    EXPECT_EQ(70.0f, grid.y[0]); // bottom
    EXPECT_EQ(65.0f, grid.y[1]); // bottom - B
    EXPECT_EQ(25.0f, grid.y[2]); // top + T
    EXPECT_EQ(20.0f, grid.y[3]);
    // Borders are shares of the whole texture, not of the source rectangle: 0.5 + 10 / 100 = 0.6,
    // and 1 - 0.1 = 0.9 on the other side.
    EXPECT_FLOAT_EQ(0.6f, grid.u[1]);
    EXPECT_FLOAT_EQ(0.9f, grid.u[2]);
    EXPECT_FLOAT_EQ(0.1f, grid.v[1]);
}

TEST(GUITextureGeometry, PaddedTextureShowsOnlyItsImage)
{
    // The image's share of the padded texture: 100 / 128 and 60 / 64.
    const Vector2f scale = ComputeGUITextureScale(100, 60, 128, 64, 0);
    EXPECT_EQ(0.78125f, scale.x);
    EXPECT_EQ(0.9375f, scale.y);
    const Vector2f tiny = ComputeGUITextureScale(1, 1, 1, 1, 3);
    EXPECT_EQ(1.0f, tiny.x);
}

TEST(GUIElementList, LastQueuedOperationWins)
{
    GUIElementList list;
    list.QueueAdd(7);
    list.QueueRemove(7); // enabled and disabled before the next render
    list.QueueAdd(3);
    // Removing an ID that was never added has no effect.
    list.QueueRemove(99);
    list.ApplyPending();
    EXPECT_EQ((std::set<int32_t>{3}), list.GetElements());
    EXPECT_EQ(0u, list.GetPendingCount());
}

TEST(GUIElementList, HitGoesToTheGreatestZAndNeverToLayerTwo)
{
    const Rectf box{0, 0, 10, 10};
    dynamic_array<GUIElementEntry> entries(kMemTempAlloc);
    entries.push_back(GUIElementEntry{1, 1.0f, 0, box});
    entries.push_back(GUIElementEntry{2, 2.0f, 0, box});
    entries.push_back(GUIElementEntry{3, 5.0f, 2, box}); // layer 2: drawn, never hit
    entries.push_back(GUIElementEntry{4, 2.0f, 0, box}); // equal z: the first in ID order stays
    // The result is an index into entries, not an instance ID: index 1 is the element with ID 2. A
    // miss gives -1.
    EXPECT_EQ(1, PickGUIElementHit(entries, 5, 5, ~0u));
    // Left and bottom edges inside, right and top edges outside.
    EXPECT_EQ(1, PickGUIElementHit(entries, 0, 0, ~0u));
    EXPECT_EQ(-1, PickGUIElementHit(entries, 10, 5, ~0u));
    EXPECT_EQ(-1, PickGUIElementHit(entries, 5, 10, ~0u));
    EXPECT_EQ(-1, PickGUIElementHit(entries, 5, 5, 1u << 2));
}

// Drawing goes by ascending z, so ID 2 with z 3 comes last although its ID is the lowest.
TEST(GUIElementList, EqualZDrawsInInstanceIDOrder)
{
    dynamic_array<GUIElementEntry> entries(kMemTempAlloc);
    for (int32_t id : {9, 4, 7, 2})
        entries.push_back(GUIElementEntry{id, id == 2 ? 3.0f : 1.0f, 0, Rectf{}});
    SortGUIElementsForDrawing(entries);
    std::vector<int32_t> order;
    for (const GUIElementEntry& entry : entries)
        order.push_back(entry.instanceID);
    EXPECT_EQ((std::vector<int32_t>{4, 7, 9, 2}), order);
}
} // namespace
