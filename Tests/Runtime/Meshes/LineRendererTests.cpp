/*
 * Renders lines through a recording device and compares the triangle strips it receives with
 * positions, widths and colours worked out by hand. The fixture makes one camera current, and
 * NewLine builds a game object with a Transform and a freshly reset line; Draw renders it and
 * returns the recorded vertices, two per point and in camera space. The last tests need no device:
 * they cover the rename of a stored field, the byte layout of the parameters and the end of a
 * packed colour gradient.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Core/Memory/Memory.h"
#include "Runtime/Meshes/LineRenderer.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Objects/Transform/MathSerializeTraits.h"
#include "Runtime/Serialization/FieldRenameTable.h"
#include "Runtime/Serialization/TypeTreeBuilder.h"
#include "Tests/Runtime/Meshes/MeshesTestSupport.h"
#include "Tests/Runtime/Serialization/SerializationTestSupport.h"

namespace
{
// World to camera of a camera at (5, 0, 0.5) looking along -x (camera space looks down -z).
Matrix4x4f CameraOnPositiveX()
{
    // Camera x is world z - 0.5, y is kept, and camera z is world x - 5. The camera's own position
    // (5, 0, 0.5) therefore maps to the origin, and the world origin to (-0.5, 0, -5), in front of
    // it.
    Matrix4x4f m(Matrix4x4f::IdentityTag{});
    m.Get(0, 0) = 0, m.Get(0, 2) = 1, m.Get(0, 3) = -0.5f;
    m.Get(2, 0) = 1, m.Get(2, 2) = 0, m.Get(2, 3) = -5.0f;
    return m;
}

// Copies the raw recorded bytes into typed vertices. The count comes from the byte size, so it
// holds as long as the recorded stride is sizeof(StripVertex).
std::vector<StripVertex> DrawnStrip(const RecordedDraw& draw)
{
    std::vector<StripVertex> vertices(draw.vertices.size() / sizeof(StripVertex));
    std::memcpy(vertices.data(), draw.vertices.data(), vertices.size() * sizeof(StripVertex));
    return vertices;
}

// Holds the recording device as a member, so it exists before SetUp and outlives TearDown, where
// the objects are deleted.
class LineRendererTest : public testing::Test
{
protected:
    void SetUp() override
    {
        m_Camera = static_cast<Camera*>(ProduceObject(kClassCamera, 0, kMemBaseObject, kCreateObjectDefault));
        ASSERT_NE(nullptr, m_Camera);
        m_Camera->SetWorldToCameraMatrix(CameraOnPositiveX());
        GetRenderManager().SetCurrentCamera(m_Camera);
    }
    void TearDown() override
    {
        // The render manager is given a null camera first, so that it does not keep a pointer to
        // the one deleted below.
        GetRenderManager().SetCurrentCamera(nullptr);
        // Backwards, so that a line and its Transform go before the game object they were added
        // to.
        for (auto it = m_Made.rbegin(); it != m_Made.rend(); ++it)
            DeleteObject(*it);
        DeleteObject(m_Camera);
    }
    // The returned line belongs to the fixture: m_Made lists it for deletion, after its game
    // object and Transform. Reset gives it the two points (0, 0, 0) and (0, 0, 1) that several
    // tests rely on.
    LineRenderer& NewLine()
    {
        auto* gameObject =
            static_cast<GameObject*>(ProduceObject(kClassGameObject, 0, kMemBaseObject, kCreateObjectDefault));
        gameObject->Reset();
        m_Made.push_back(gameObject);
        Object* transform = ProduceObject(kClassTransform, 0, kMemBaseObject, kCreateObjectDefault);
        gameObject->AddComponentInternal(static_cast<Component*>(transform));
        m_Made.push_back(transform);
        auto* line = static_cast<LineRenderer*>(ProduceObject(kClassLineRenderer, 0, kMemBaseObject, kCreateObjectDefault));
        line->Reset();
        gameObject->AddComponentInternal(line);
        m_Made.push_back(line);
        return *line;
    }
    std::vector<StripVertex> Draw(LineRenderer& line)
    {
        // The count before rendering tells a new draw from an earlier one: when Render records
        // nothing, the result is empty rather than the strip of the previous call.
        const size_t before = m_Device.Get().Chunks().draws.size();
        VertexChannelBindings channels{};
        channels.sourceMask = kStripVertexChannelMask;
        line.Render(0, channels);
        const auto& draws = m_Device.Get().Chunks().draws;
        return draws.size() > before ? DrawnStrip(draws.back()) : std::vector<StripVertex>{};
    }

    ScopedRecordingDevice m_Device;
    Camera* m_Camera = nullptr;
    std::vector<Object*> m_Made;
};

TEST_F(LineRendererTest, ResetLineIsAUnitSquareFacingTheCamera)
{
    LineRenderer& line = NewLine();
    const std::vector<StripVertex> strip = Draw(line);
    ASSERT_EQ(4u, strip.size());
    EXPECT_EQ(uint32_t(kPrimitiveTriangleStrip), m_Device.Get().Chunks().draws.back().ranges[0].topology);
    const Matrix4x4f cameraToWorld = m_Camera->GetCameraToWorldMatrix();
    // Each point gives two vertices, half of the width 1 to either side in y: the first has v = 1,
    // the second v = 0. u runs from 0 at the first point to 1 at the last.
    const struct
    {
        float y, z, u, v;
    } expected[4] = {{-0.5f, 0, 0, 1}, {0.5f, 0, 0, 0}, {-0.5f, 1, 1, 1}, {0.5f, 1, 1, 0}};
    for (int i = 0; i < 4; ++i)
    {
        const Vector3f world = cameraToWorld.MultiplyPoint3(strip[size_t(i)].position);
        EXPECT_NEAR(0.0f, world.x, 1e-5f) << i;
        EXPECT_NEAR(expected[i].y, world.y, 1e-5f) << i;
        EXPECT_NEAR(expected[i].z, world.z, 1e-5f) << i;
        EXPECT_EQ(expected[i].u, strip[size_t(i)].u);
        EXPECT_EQ(expected[i].v, strip[size_t(i)].v);
        EXPECT_EQ(PackedColorRGBA(255, 255, 255, 255), strip[size_t(i)].color);
    }
    // The vertices are in camera space: the device draws them with the camera-to-world matrix.
    const Matrix4x4f& world = m_Device.Get().GetWorldMatrix();
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(cameraToWorld[i], world[i], 1e-6f);
}

TEST_F(LineRendererTest, WidthAndColourRunFromStartToEnd)
{
    LineRenderer& line = NewLine();
    const Vector3f points[3] = {Vector3f(0, 0, 0), Vector3f(0, 0, 1), Vector3f(0, 0, 2)};
    line.SetPositions(points, 3);
    line.GetParameters().startWidth = 2.0f;
    line.GetParameters().endWidth = 0.0f;
    line.GetParameters().m_StartColor = PackedColorRGBA(255, 0, 0, 255);
    line.GetParameters().m_EndColor = PackedColorRGBA(0, 0, 255, 255);
    const std::vector<StripVertex> strip = Draw(line);
    ASSERT_EQ(6u, strip.size());
    // The middle point is half way, so its width is (2 + 0) / 2 = 1 and its half width 0.5. The
    // last point narrows to nothing and its two vertices coincide.
    const float halfWidths[3] = {1.0f, 0.5f, 0.0f};
    for (int i = 0; i < 3; ++i)
    {
        // The two vertices of a point are a whole width apart, so half their distance is compared.
        const Vector3f across = strip[size_t(2 * i + 1)].position - strip[size_t(2 * i)].position;
        EXPECT_NEAR(halfWidths[i], Magnitude(across) * 0.5f, 1e-5f) << i;
    }
    EXPECT_EQ(PackedColorRGBA(255, 0, 0, 255), strip[0].color);
    EXPECT_EQ(PackedColorRGBA(128, 0, 128, 255), strip[2].color); // 127.5 + 0.5, truncated
    EXPECT_EQ(PackedColorRGBA(0, 0, 255, 255), strip[5].color);
}

TEST_F(LineRendererTest, SegmentsPointingAtTheCameraCollapseWithoutNaN)
{
    LineRenderer& line = NewLine();
    // Along the x axis through the camera's position (5, 0, 0.5).
    const Vector3f points[3] = {Vector3f(0, 0, 0.5f), Vector3f(1, 0, 0.5f), Vector3f(1, 0, 0.5f)};
    // The first segment lies on the line of sight and the second has no length, so neither has a
    // sideways direction to widen in. Normalising such a zero vector unguarded would divide 0 by 0
    // and send NaN to the device.
    line.SetPositions(points, 3);
    const std::vector<StripVertex> strip = Draw(line);
    ASSERT_EQ(6u, strip.size());
    for (int i = 0; i < 3; ++i)
    {
        const Vector3f a = strip[size_t(2 * i)].position, b = strip[size_t(2 * i + 1)].position;
        EXPECT_FALSE(std::isnan(a.x) || std::isnan(a.y) || std::isnan(a.z)) << i;
        EXPECT_EQ(a.x, b.x);
        EXPECT_EQ(a.y, b.y);
    }
}

TEST_F(LineRendererTest, LongLinesStageOnTheHeapAndDrawTheSame)
{
    // The limit itself and one more: the first count must still fit the stack buffer, and the
    // second is the smallest that needs a heap block.
    for (int count : {LineRenderer::kMaxStackStagedPoints, LineRenderer::kMaxStackStagedPoints + 1})
    {
        SCOPED_TRACE(count);
        LineRenderer& line = NewLine();
        std::vector<Vector3f> points;
        for (int i = 0; i < count; ++i)
            points.push_back(Vector3f(0, float(i % 3), float(i) * 0.1f));
        line.SetPositions(points.data(), count);
        line.SetUseWorldSpace(false); // through the Transform, which is the identity here
        // Taken after SetPositions, so that the difference counts the blocks of this draw alone.
        const uint64_t before = GetLabelAllocationCount(kMemTempAlloc);
        const std::vector<StripVertex> strip = Draw(line);
        const uint64_t heapBlocks = GetLabelAllocationCount(kMemTempAlloc) - before;
        EXPECT_EQ(count > LineRenderer::kMaxStackStagedPoints ? 1u : 0u, heapBlocks);
        ASSERT_EQ(size_t(2 * count), strip.size());
        const Vector3f expected = m_Camera->GetWorldToCameraMatrix().MultiplyPoint3(points.back());
        EXPECT_NEAR(expected.z, strip.back().position.z, 1e-5f);
    }
}

TEST_F(LineRendererTest, SetPositionOutsideTheListLogsAndChangesNothing)
{
    LineRenderer& line = NewLine();
    // -1 and 2 are the nearest indices outside a list of two points.
    for (int index : {-1, 2})
    {
        LogCapture log;
        line.SetPosition(index, Vector3f(9, 9, 9));
        ASSERT_EQ(1u, log.Messages().size());
        EXPECT_EQ("LineRenderer.SetPosition index out of bounds!", log.Messages()[0]);
    }
    EXPECT_EQ(Vector3f(0, 0, 0), line.GetPositions()[0]);
    EXPECT_EQ(Vector3f(0, 0, 1), line.GetPositions()[1]);
    line.SetPosition(1, Vector3f(0, 2, 1));
    EXPECT_EQ(Vector3f(0, 2, 1), line.GetPositions()[1]);
    EXPECT_TRUE(line.IsBoundsDirty());
}

TEST_F(LineRendererTest, FailedChunkDrawsNothing)
{
    LineRenderer& line = NewLine();
    // Makes the device's chunk fail; Render must then leave without recording a draw, which Draw
    // reports as an empty strip.
    m_Device.Get().Chunks().fail = true;
    EXPECT_TRUE(Draw(line).empty());
    EXPECT_TRUE(m_Device.Get().Chunks().draws.empty());
}

TEST_F(LineRendererTest, BoundsCarryNoWidthAndLocalLinesFollowTheirTransform)
{
    LineRenderer& line = NewLine();
    line.GetParameters().startWidth = line.GetParameters().endWidth = 4.0f;
    line.SetUseWorldSpace(false);
    line.MarkBoundsDirty();
    line.UpdateTransformInfo();
    // The points span z from 0 to 1, hence centre and extent 0.5. A width of 4 would add 2 to the
    // sides if the bounds carried it, yet the x and y extents stay 0.
    EXPECT_EQ(Vector3f(0, 0, 0.5f), line.GetTransformInfo().worldAABB.m_Center);
    EXPECT_EQ(Vector3f(0, 0, 0.5f), line.GetTransformInfo().worldAABB.m_Extent);

    Transform& transform = line.GetGameObject().GetTransform();
    transform.SetPosition(Vector3f(0, 3, 0));
    // The move is marked before UpdateTransformInfo is asked to work out the world bounds again.
    line.MarkTransformDirty();
    line.UpdateTransformInfo();
    EXPECT_EQ(Vector3f(0, 3, 0.5f), line.GetTransformInfo().worldAABB.m_Center);
    const std::vector<StripVertex> strip = Draw(line);
    ASSERT_EQ(4u, strip.size());
    // The first vertex lies half the width below its point: 3 - 4 / 2 = 1.
    EXPECT_NEAR(3.0f - 2.0f, m_Camera->GetCameraToWorldMatrix().MultiplyPoint3(strip[0].position).y, 1e-5f);
}

// Awake decides on scene membership from the points it finds, so the positions are set before each
// call: none leaves the line out, two bring it in.
TEST_F(LineRendererTest, AwakeKeepsShortLinesOutOfTheScene)
{
    LineRenderer& line = NewLine();
    line.SetPositions(nullptr, 0);
    line.Awake(kAwakeDefault);
    EXPECT_FALSE(line.GetSceneVisibility());
    // Passes the line a pointer into its own array with a count of 0, so source and destination
    // may be the same memory.
    line.SetPositions(line.GetPositions().data(), 0);
    const Vector3f two[2] = {Vector3f(0, 0, 0), Vector3f(1, 0, 0)};
    line.SetPositions(two, 2);
    line.Awake(kAwakeDefault);
    EXPECT_TRUE(line.GetSceneVisibility());
}

// The field's former name, as an old file stores it.
struct OldLineFields
{
    bool m_WorldSpace = true;
    static const char* GetTypeString() { return "LineRenderer"; }
    template <class T> void Transfer(T& transfer) { transfer.Transfer(m_WorldSpace, "m_WorldSpace"); }
};
struct CurrentLineFields
{
    // The default is the opposite of the stored value, so a true after reading must have come from
    // the file's field.
    bool m_UseWorldSpace = false;
    static const char* GetTypeString() { return "LineRenderer"; }
    template <class T> void Transfer(T& transfer) { transfer.Transfer(m_UseWorldSpace, "m_UseWorldSpace"); }
};

TEST(LineRendererFile, FormerWorldSpaceNameReadsIntoUseWorldSpace)
{
    OldLineFields old;
    TypeTree tree;
    // The tree describes the old name and the bytes hold its value; ReadSafe must pair them with
    // the new name instead of skipping an unknown field.
    GenerateTypeTree(old, tree);
    CurrentLineFields current;
    ReadSafe(tree, WriteStreamed(old), current);
    EXPECT_TRUE(current.m_UseWorldSpace);
}

TEST(LineRendererFile, StreamedLayoutIsPointsWidthsColoursThenSpace)
{
    LineParameters parameters;
    parameters.startWidth = 0.25f;
    parameters.endWidth = 0.5f;
    parameters.m_StartColor = PackedColorRGBA(1, 2, 3, 4);
    parameters.m_EndColor = PackedColorRGBA(5, 6, 7, 8);
    const std::vector<uint8_t> bytes = WriteStreamed(parameters);
    // Two floats and two colours of four bytes make 8 + 8 = 16, with no padding between. The eight
    // colour bytes all differ, so a swapped colour or channel would show.
    ASSERT_EQ(16u, bytes.size());
    float widths[2];
    std::memcpy(widths, bytes.data(), 8);
    EXPECT_EQ(0.25f, widths[0]);
    EXPECT_EQ(0.5f, widths[1]);
    const uint8_t colours[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    EXPECT_EQ(0, std::memcmp(colours, bytes.data() + 8, 8));
}

// 262143 is 4 x 65536 - 1, the last step of the fourth and last stretch between the five keys. The
// blend there gives 255 x 255 / 256 = 254.004, stored as 254, so the end of the gradient stops one
// short of the last key's 255.
TEST(StripBuilder, GradientEndStaysOnTheLastBlend)
{
    const PackedColorRGBA keys[5] = {PackedColorRGBA(0, 0, 0, 0), PackedColorRGBA(0, 0, 0, 0),
                                     PackedColorRGBA(0, 0, 0, 0), PackedColorRGBA(0, 0, 0, 0),
                                     PackedColorRGBA(255, 255, 255, 255)};
    // t = 1: key 3 toward key 4 with weight 255 of 256.
    EXPECT_EQ(PackedColorRGBA(254, 254, 254, 254), EvaluatePackedGradient(keys, 262143u));
    EXPECT_EQ(PackedColorRGBA(0, 0, 0, 0), EvaluatePackedGradient(keys, 0u));
}
} // namespace
