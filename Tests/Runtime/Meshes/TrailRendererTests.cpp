/*
 * Moves a game object with a trail in front of a camera and checks the recorded points, the drawn
 * ribbon and the bounds. Time is passed in by hand, so nothing depends on a real clock. The usual
 * order is MoveTo, then RecordAndExpire with the current time, then Draw, which returns the
 * ribbon's vertices in camera space. Each recorded point gives two vertices, one for either edge,
 * with the newest point first.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Meshes/TrailRenderer.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Tests/Runtime/Meshes/MeshesTestSupport.h"

namespace
{
class TrailRendererTest : public testing::Test
{
protected:
    void SetUp() override
    {
        m_Camera = static_cast<Camera*>(ProduceObject(kClassCamera, 0, kMemBaseObject, kCreateObjectDefault));
        Matrix4x4f view(Matrix4x4f::IdentityTag{});
        view.Get(2, 3) = -10.0f; // looking down -z from z = 10
        m_Camera->SetWorldToCameraMatrix(view);
        GetRenderManager().SetCurrentCamera(m_Camera);
        m_GameObject =
            static_cast<GameObject*>(ProduceObject(kClassGameObject, 0, kMemBaseObject, kCreateObjectDefault));
        m_GameObject->Reset();
        m_Transform = static_cast<Transform*>(ProduceObject(kClassTransform, 0, kMemBaseObject, kCreateObjectDefault));
        m_GameObject->AddComponentInternal(m_Transform);
        m_Trail = static_cast<TrailRenderer*>(ProduceObject(kClassTrailRenderer, 0, kMemBaseObject, kCreateObjectDefault));
        m_Trail->Reset();
        m_GameObject->AddComponentInternal(m_Trail);
    }
    void TearDown() override
    {
        // The render manager keeps a pointer to the camera, so it is cleared before the camera is
        // deleted.
        GetRenderManager().SetCurrentCamera(nullptr);
        // The components are deleted before the game object they are attached to.
        DeleteObject(m_Trail);
        DeleteObject(m_Transform);
        DeleteObject(m_GameObject);
        DeleteObject(m_Camera);
    }
    // The position is set before the notification, so the trail finds the new place when it is
    // told of the change.
    void MoveTo(const Vector3f& position)
    {
        m_Transform->SetPosition(position);
        m_Trail->OnTransformChanged();
    }
    std::vector<StripVertex> Draw()
    {
        // Draws pile up over a test. Without this count, a Render that draws nothing would return
        // the ribbon of an earlier call.
        const size_t before = m_Device.Get().Chunks().draws.size();
        VertexChannelBindings channels{};
        // The mask must match the members of StripVertex, since the recorded bytes are copied
        // straight into that struct.
        channels.sourceMask = kStripVertexChannelMask;
        m_Trail->Render(0, channels);
        const auto& draws = m_Device.Get().Chunks().draws;
        if (draws.size() == before)
            return {};
        std::vector<StripVertex> strip(draws.back().vertices.size() / sizeof(StripVertex));
        std::memcpy(strip.data(), draws.back().vertices.data(), strip.size() * sizeof(StripVertex));
        return strip;
    }

    ScopedRecordingDevice m_Device;
    Camera* m_Camera = nullptr;
    GameObject* m_GameObject = nullptr;
    Transform* m_Transform = nullptr;
    TrailRenderer* m_Trail = nullptr;
};

// The points land at x = 0, 0.12, 0.24 and 0.36. The frames between them are just 0.06 from the
// last point and add none.
TEST_F(TrailRendererTest, SlowObjectRecordsEveryOtherFrameAndTheRibbonReachesIt)
{
    const float frameTime = 1.0f / 60.0f;
    std::vector<size_t> counts;
    for (int frame = 0; frame < 7; ++frame)
    {
        MoveTo(Vector3f(0.06f * float(frame), 0, 0));
        m_Trail->RecordAndExpire(float(frame) * frameTime);
        counts.push_back(m_Trail->GetPointCount());
    }
    // 0.06 per frame against a minimum distance of 0.1: a point every other frame.
    EXPECT_EQ((std::vector<size_t>{1, 1, 2, 2, 3, 3, 4}), counts);
    MoveTo(Vector3f(0.42f, 0, 0)); // between recorded points
    const std::vector<StripVertex> strip = Draw();
    // Four points with two vertices each. The object is 0.06 past the last point, yet no fifth
    // pair appears: the newest pair is drawn at the object's present position.
    ASSERT_EQ(8u, strip.size());
    // The middle of the first two vertices is the centre of the ribbon's head, brought from camera
    // space back to world space.
    const Vector3f head = m_Camera->GetCameraToWorldMatrix().MultiplyPoint3(
        (strip[0].position + strip[1].position) * 0.5f);
    EXPECT_NEAR(0.42f, head.x, 1e-5f);
}

TEST_F(TrailRendererTest, PointsExpireInGameTimeAndTheRibbonGoes)
{
    m_Trail->m_Time = 5.0f;
    MoveTo(Vector3f(0, 0, 0));
    m_Trail->RecordAndExpire(0.0f);
    MoveTo(Vector3f(1, 0, 0));
    m_Trail->RecordAndExpire(1.0f);
    EXPECT_TRUE(m_Trail->HadTrail());
    // The object stands still from here on, so no new points are added and the count can only
    // fall.
    m_Trail->RecordAndExpire(5.0f); // exactly m_Time old: kept
    EXPECT_EQ(2u, m_Trail->GetPointCount());
    EXPECT_EQ(4u, Draw().size());
    // The first point is now 5.5 old and goes; the second, recorded at 1, is 4.5 old and stays. A
    // single point gives no ribbon.
    m_Trail->RecordAndExpire(5.5f);
    EXPECT_EQ(1u, m_Trail->GetPointCount());
    EXPECT_TRUE(Draw().empty());
    // The second point reaches an age of 5.5 and expires too.
    m_Trail->RecordAndExpire(6.5f);
    EXPECT_EQ(0u, m_Trail->GetPointCount());
}

TEST_F(TrailRendererTest, BoundsAreWidenedByHalfTheLargerWidth)
{
    // Half the larger width is 1, so the point (3, 4, 5) covers (2, 3, 4) to (4, 5, 6).
    m_Trail->GetParameters().startWidth = 2.0f;
    m_Trail->GetParameters().endWidth = 0.5f;
    MoveTo(Vector3f(3, 4, 5));
    m_Trail->RecordAndExpire(0.0f);
    EXPECT_EQ(Vector3f(0, 0, 0), m_Trail->GetStoredBounds().m_Min); // grown from the zero box
    EXPECT_EQ(Vector3f(4, 5, 6), m_Trail->GetStoredBounds().m_Max);
    MoveTo(Vector3f(3, 4, 7));
    m_Trail->RecordAndExpire(0.1f);
    Draw(); // the draw replaces the box with the drawn points' box
    EXPECT_EQ(Vector3f(2, 3, 4), m_Trail->GetStoredBounds().m_Min);
    EXPECT_EQ(Vector3f(4, 5, 8), m_Trail->GetStoredBounds().m_Max);
    // Comes after the draw because the world box is taken from the stored bounds: the middle of
    // (2, 3, 4) and (4, 5, 8) is (3, 4, 6).
    m_Trail->UpdateTransformInfo();
    EXPECT_EQ(Vector3f(3, 4, 6), m_Trail->GetTransformInfo().worldAABB.m_Center);
}

// The head takes key 0 exactly. The tail blends keys 3 and 4 with weight 255 of 256, so blue is
// 255 * 255 / 256, about 254. Keys 1 to 3 are black so that no other key adds colour.
TEST_F(TrailRendererTest, TwoPointsRunFromKeyZeroToAlmostKeyFour)
{
    m_Trail->m_Colors.m_Color[0] = PackedColorRGBA(255, 0, 0, 255);
    for (int i = 1; i < 4; ++i)
        m_Trail->m_Colors.m_Color[i] = PackedColorRGBA(0, 0, 0, 255);
    m_Trail->m_Colors.m_Color[4] = PackedColorRGBA(0, 0, 255, 255);
    MoveTo(Vector3f(0, 0, 0));
    m_Trail->RecordAndExpire(0.0f);
    MoveTo(Vector3f(0, 1, 0));
    m_Trail->RecordAndExpire(0.1f);
    const std::vector<StripVertex> strip = Draw();
    ASSERT_EQ(4u, strip.size());
    EXPECT_EQ(PackedColorRGBA(255, 0, 0, 255), strip[0].color);
    EXPECT_EQ(PackedColorRGBA(0, 0, 254, 255), strip[3].color); // weight 255 of 256
}

TEST_F(TrailRendererTest, UnmovedLoadedTrailNeverRecords)
{
    // Unlike the fixture's trail, this one gets neither Reset nor a transform notification, and
    // without them it records no points however much time passes.
    TrailRenderer* loaded =
        static_cast<TrailRenderer*>(ProduceObject(kClassTrailRenderer, 0, kMemBaseObject, kCreateObjectDefault));
    m_GameObject->AddComponentInternal(loaded);
    loaded->m_Autodestruct = true;
    loaded->RecordAndExpire(0.0f);
    loaded->RecordAndExpire(10.0f);
    EXPECT_EQ(0u, loaded->GetPointCount());
    EXPECT_FALSE(loaded->HadTrail());
    // TearDown does not know this trail, so it is deleted here, while its game object still
    // exists.
    DeleteObject(loaded);
}
} // namespace
