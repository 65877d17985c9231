/*
 * Checks the camera helpers by numbers: rounding a rectangle to pixels, taking frustum planes out
 * of a projection, mapping points between world and screen, and saving and restoring a device's
 * matrices. The projection tests share a fixture that builds its matrices from the test parameter,
 * so the same assertions run in perspective and in orthographic. Tests that need a device use
 * RecordingDevice and read its state or its list of calls back afterwards.
 */
#include <gtest/gtest.h>

#include "Runtime/Camera/CameraUtility.h"
#include "Tests/Support/RecordingDevice.h"

namespace
{
struct RoundCase
{
    Rectf rect;
    RectInt expected;
};

TEST(RoundRectToPixelsTest, RoundsEdgesAndClampsRightEdgesLeftOfTheOrigin)
{
    // Edges are rounded, not sizes: in the first case the right edge 10.4 + 100.2 = 110.6 becomes
    // 111 and the width 111 - 10 = 101, while the far y edge 71.1 becomes 71 and the height 71 -
    // 21 = 50. Halves go up, so -0.5 becomes 0 and 0.5 becomes 1. A width beyond the int range
    // stops at 2147483647.
    const RoundCase cases[] = {
        {{10.4f, 20.6f, 100.2f, 50.5f}, {10, 21, 101, 50}},
        {{-0.5f, -0.5f, 1.0f, 1.0f}, {0, 0, 1, 1}},
        // The right edge (-2.2) counts as 0, so the width reaches from -4 to 0.
        {{-3.7f, 2.0f, 1.0f, 1.0f}, {-4, 2, 4, 1}},
        {{0.0f, 0.0f, 1280.0f, 720.0f}, {0, 0, 1280, 720}},
        {{0.0f, 0.0f, 3e10f, 1.0f}, {0, 0, 2147483647, 1}},
    };
    for (const RoundCase& c : cases)
    {
        const RectInt r = RoundRectToPixels(c.rect);
        EXPECT_EQ(c.expected.x, r.x) << c.rect.x;
        EXPECT_EQ(c.expected.y, r.y) << c.rect.y;
        EXPECT_EQ(c.expected.width, r.width) << c.rect.x << " " << c.rect.width;
        EXPECT_EQ(c.expected.height, r.height) << c.rect.y << " " << c.rect.height;
    }
}

TEST(FrustumPlanesTest, OrthographicBoxGivesItsSixFacesInOrder)
{
    Matrix4x4f ortho;
    ortho.SetOrtho(-2.0f, 2.0f, -1.0f, 1.0f, 0.5f, 10.0f);
    Plane planes[kFrustumPlaneCount];
    // The planes come out as left, right, bottom, top, near, far with normals pointing inwards, so
    // a point p inside has dot(normal, p) + distance >= 0. On the near plane z = -0.5 gives 0.5 -
    // 0.5 = 0.
    ExtractFrustumPlanes(ortho, planes);
    // Eye space looks down -z: near is z = -0.5, far z = -10.
    const Vector3f expectedNormals[] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, -1}, {0, 0, 1}};
    const float expectedDistances[] = {2.0f, 2.0f, 1.0f, 1.0f, -0.5f, 10.0f};
    for (int i = 0; i < kFrustumPlaneCount; ++i)
    {
        EXPECT_NEAR(expectedNormals[i].x, planes[i].normal.x, 1e-5f) << i;
        EXPECT_NEAR(expectedNormals[i].y, planes[i].normal.y, 1e-5f) << i;
        EXPECT_NEAR(expectedNormals[i].z, planes[i].normal.z, 1e-5f) << i;
        EXPECT_NEAR(expectedDistances[i], planes[i].distance, 1e-4f) << i;
    }
}

class ProjectionTest : public testing::TestWithParam<bool>
{
protected:
    void SetUp() override
    {
        // A camera at (1, 2, 3) looking down world -z (its camera-to-world has z axis +z).
        cameraToWorld.SetTranslate(Vector3f(1, 2, 3));
        Matrix4x4f worldToCamera;
        Matrix4x4f::InvertAffine(cameraToWorld, worldToCamera);
        Matrix4x4f projection;
        if (GetParam())
            projection.SetOrtho(-4.0f, 4.0f, -3.0f, 3.0f, 0.3f, 100.0f);
        else
            projection.SetPerspective(60.0f, 4.0f / 3.0f, 0.3f, 100.0f);
        worldToClip = projection;
        // The product is projection * worldToCamera, so a world point goes through the camera
        // first. A perspective product is not affine, hence the full inverse on the next line.
        worldToClip.MultiplyInPlace(worldToCamera);
        InvertMatrixFull(worldToClip, clipToWorld);
    }
    Matrix4x4f cameraToWorld, worldToClip, clipToWorld;
    // The origin is off zero so that a forgotten viewport offset shows up; the centre is (10 +
    // 320, 20 + 240) = (330, 260).
    RectInt viewport{10, 20, 640, 480};
};

TEST_P(ProjectionTest, UnprojectingAtTheDistanceOfTheProjectionGivesThePointBack)
{
    const Vector3f world(1.5f, 2.5f, -7.0f);
    Vector3f screen, back;
    ASSERT_TRUE(ProjectPointToScreen(world, cameraToWorld, worldToClip, viewport, screen));
    // The camera stands at z = 3 and the point at z = -7, so screen.z is the distance 3 + 7 = 10
    // in world units, not a depth buffer value.
    EXPECT_NEAR(10.0f, screen.z, 1e-4f) << "distance in front of the camera";
    ASSERT_TRUE(UnprojectScreenPoint(screen, cameraToWorld, clipToWorld, viewport, back));
    EXPECT_NEAR(world.x, back.x, 1e-3f);
    EXPECT_NEAR(world.y, back.y, 1e-3f);
    EXPECT_NEAR(world.z, back.z, 1e-3f);
}

TEST_P(ProjectionTest, ScreenCentreUnprojectsOntoTheViewAxis)
{
    Vector3f back;
    // Five units along the view axis from (1, 2, 3) is (1, 2, -2).
    ASSERT_TRUE(UnprojectScreenPoint(Vector3f(330.0f, 260.0f, 5.0f), cameraToWorld, clipToWorld, viewport, back));
    EXPECT_NEAR(1.0f, back.x, 1e-3f);
    EXPECT_NEAR(2.0f, back.y, 1e-3f);
    EXPECT_NEAR(-2.0f, back.z, 1e-3f);
}

INSTANTIATE_TEST_SUITE_P(PerspectiveAndOrthographic, ProjectionTest, testing::Values(false, true));

TEST(ProjectPointToScreenTest, PointInTheCameraPlaneFailsWithTheZeroPoint)
{
    Matrix4x4f projection;
    projection.SetPerspective(60.0f, 1.0f, 0.3f, 100.0f);
    // Starts non-zero so that the zeros below prove the failing call wrote its output.
    Vector3f out(9, 9, 9);
    EXPECT_FALSE(ProjectPointToScreen(Vector3f(5, 1, 0), Matrix4x4f::identity, projection, RectInt{0, 0, 100, 100}, out));
    EXPECT_EQ(0.0f, out.x);
    EXPECT_EQ(0.0f, out.y);
    EXPECT_EQ(0.0f, out.z);
}

TEST(SavedDeviceMatricesTest, RestoreBringsTheMatricesAndTheirClipPlanesBack)
{
    RecordingDevice device;
    Matrix4x4f view, projection;
    view.SetTranslate(Vector3f(0, 0, -3));
    projection.SetOrtho(-1, 1, -1, 1, 0.5f, 10.0f);
    device.SetViewMatrix(view);
    device.SetProjectionMatrix(projection);
    UpdateCameraWorldClipPlanes(device);
    // Offset 4 is the near plane's place in the plane order. The vector is held by value, so it
    // keeps the old plane while the blit's matrices are set.
    const Vector4f nearPlane = device.GetBuiltinParamValues().GetVector(89 + 4);
    {
        // The inner scope matters: the restore happens when saved is destroyed at the closing
        // brace, before the checks that follow.
        SavedDeviceMatrices saved(device);
        SetFullScreenOrthoMatrices(0, device, -1.0f, 100.0f);
        EXPECT_NE(nearPlane.w, device.GetBuiltinParamValues().GetVector(89 + 4).w) << "the blit's planes";
    }
    EXPECT_TRUE(CompareApproximately(view, device.GetViewMatrix()));
    EXPECT_TRUE(CompareApproximately(projection, device.GetProjectionMatrix()));
    EXPECT_FLOAT_EQ(nearPlane.w, device.GetBuiltinParamValues().GetVector(89 + 4).w);
    EXPECT_FLOAT_EQ(-0.5f + 3.0f, nearPlane.w) << "near plane z = -3.5 in world space";
}

TEST(SetViewportFromRectTest, SetsTheRoundedRectangle)
{
    RecordingDevice device;
    SetViewportFromRect(device, Rectf{10.4f, 20.6f, 100.2f, 50.5f});
    EXPECT_EQ((std::vector<std::string>{"SetViewport 10 21 101 50"}), device.calls);
}
} // namespace
