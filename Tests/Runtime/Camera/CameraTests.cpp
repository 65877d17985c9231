/*
 * Checks the camera component through its public calls, in a world that CameraTest sets up anew
 * for each fixture test. Most tests make a camera with NewCamera, change a few settings and
 * compare what the camera derives from them: matrices, rendering path, pixel rectangle, rays or
 * clear calls. Shader values and clears are read back from the recording device, after SetupRender
 * or Clear has run. Graphics caps and the colour space provider are shared state, so tests that
 * change them put the old values back. Two plain tests cover reading older files.
 */
#include <gtest/gtest.h>

#include "Runtime/Camera/Camera.h"
#include "Runtime/Core/Math/ColorSpace.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Serialization/FieldRenameTable.h"
#include "Runtime/Serialization/TransferKindsAll.h"
#include "Runtime/Serialization/TypeTreeBuilder.h"
#include "Runtime/Shaders/ShaderGlobalState.h"
#include "Tests/Runtime/Camera/CameraTestSupport.h"
#include "Tests/Runtime/Serialization/SerializationTestSupport.h"

namespace
{
// Indices into the device's builtin vector parameters; they have to agree with the device's own
// numbering, or the tests would compare some other vector.
constexpr int kZBufferParams = 40, kProjectionParams = 38, kScreenParams = 39;

int LinearColorSpace()
{
    return kLinearColorSpace;
}

class CameraComponentTest : public CameraTest
{
protected:
    // Gives what the last SetupRender left in the device, so a test has to call SetupRender before
    // reading.
    Vector4f BuiltinVector(int index) { return Device().GetBuiltinParamValues().GetVector(index); }
};

// NewCamera calls Reset, so these are the values a camera has before anything but its depth is
// set. The aspect is not stored by the test: it follows from the 1280x720 screen made in SetUp,
// about 1.78.
TEST_F(CameraComponentTest, NewCameraHasTheResetValues)
{
    Camera& camera = NewCamera("Main");
    EXPECT_EQ(1u, camera.GetClearFlags());
    EXPECT_EQ(ColorRGBA(49 / 255.0f, 77 / 255.0f, 121 / 255.0f, 5 / 255.0f), camera.GetBackgroundColor());
    EXPECT_EQ((Rectf{0, 0, 1, 1}), camera.GetNormalizedViewportRect());
    EXPECT_FLOAT_EQ(0.3f, camera.GetNear());
    EXPECT_FLOAT_EQ(1000.0f, camera.GetFar());
    EXPECT_FLOAT_EQ(60.0f, camera.GetFieldOfView());
    EXPECT_FLOAT_EQ(5.0f, camera.GetOrthographicSize());
    EXPECT_FALSE(camera.GetOrthographic());
    EXPECT_EQ(-1, camera.GetStoredRenderingPath());
    EXPECT_EQ(3, camera.GetTargetEye());
    EXPECT_EQ(0xFFFFFFFFu, camera.GetCullingMask());
    EXPECT_EQ(0xFFFFFFFFu, camera.GetEventMask());
    EXPECT_TRUE(camera.GetOcclusionCulling());
    EXPECT_FLOAT_EQ(1280.0f / 720.0f, camera.GetAspect()) << "implicit aspect from the screen";
}

TEST_F(CameraComponentTest, CheckConsistencyRepairsPathAndPlanes)
{
    struct Case
    {
        bool orthographic;
        float nearPlane, farPlane;
        int path;
        float expectedNear, expectedFar;
        int expectedPath;
    };
    // Row by row: a perspective near plane of 0.001 is raised to 0.01; a far plane equal to the
    // near one moves to near + 0.01; an orthographic camera keeps its negative near plane, but far
    // -3 lies behind near -2 and becomes -1.99; paths outside the range are pulled to its ends, 7
    // to 3 and -4 to -1.
    const Case cases[] = {
        {false, 0.001f, 1000.0f, -1, 0.01f, 1000.0f, -1},
        {false, 5.0f, 5.0f, 3, 5.0f, 5.01f, 3},
        {true, -2.0f, -3.0f, 7, -2.0f, -1.99f, 3},
        {false, 0.3f, 100.0f, -4, 0.3f, 100.0f, -1},
    };
    Camera& camera = NewCamera("Main");
    for (const Case& c : cases)
    {
        camera.SetOrthographic(c.orthographic);
        camera.SetNear(c.nearPlane);
        camera.SetFar(c.farPlane);
        camera.SetRenderingPath(c.path);
        camera.CheckConsistency();
        EXPECT_FLOAT_EQ(c.expectedNear, camera.GetNear()) << c.nearPlane;
        EXPECT_FLOAT_EQ(c.expectedFar, camera.GetFar()) << c.farPlane;
        EXPECT_EQ(c.expectedPath, camera.GetStoredRenderingPath()) << c.path;
    }
}

// The first layout of a layer mask, as old files hold it.
struct StoredBitFieldV1
{
    uint32_t m_Bits = 0;
    // Must be the name the real type uses, because the tree generated from this struct is read
    // back into a BitField.
    static const char* GetTypeString() { return "BitField"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        // The version goes into the type tree and marks the data as the old layout; the current
        // layout gives a different result for the same bit 5, as the test below shows.
        transfer.SetVersion(1);
        transfer.Transfer(m_Bits, "m_Bits", 0x400001);
    }
};

TEST(BitFieldTest, FirstLayoutWithBit5SetsLayers16To31)
{
    // 0x21 has bits 5 and 0 set, so reading it adds bits 16 to 31 and gives 0xFFFF0021. 0x01 lacks
    // bit 5 and comes through unchanged, which shows that bit 5 alone triggers the widening.
    const uint32_t storedMasks[] = {0x21u, 0x01u};
    const uint32_t expected[] = {0xFFFF0021u, 0x01u};
    for (int i = 0; i < 2; ++i)
    {
        StoredBitFieldV1 stored;
        stored.m_Bits = storedMasks[i];
        TypeTree tree;
        GenerateTypeTree(stored, tree);
        BitField read;
        ReadSafe(tree, WriteStreamed(stored), read);
        EXPECT_EQ(expected[i], read.m_Bits) << storedMasks[i];
    }
    // The current layout keeps bit 5 alone.
    BitField current;
    current.m_Bits = 0x20u;
    TypeTree tree;
    GenerateTypeTree(current, tree);
    BitField read;
    ReadSafe(tree, WriteStreamed(current), read);
    EXPECT_EQ(0x20u, read.m_Bits);
}

TEST(CameraClassTest, FilesThatCallItIsOrthoGraphicReadIntoOrthographic)
{
    EXPECT_TRUE(GetFieldRenameTable().Find("Camera", "orthographic").Contains("is ortho graphic"));
    // The old name must not also lead to the similarly named size field, or a stored flag could be
    // read as a size.
    EXPECT_FALSE(GetFieldRenameTable().Find("Camera", "orthographic size").Contains("is ortho graphic"));
}

TEST_F(CameraComponentTest, CameraLooksDownItsNegativeZAndFollowsItsTransform)
{
    Camera& camera = NewCamera("Main");
    // The camera sits at the origin looking along world +z, while view space looks along -z, so a
    // point 5 in front comes out at z = -5.
    const Vector3f inFront = camera.GetWorldToCameraMatrix().MultiplyPoint3(Vector3f(0, 0, 5));
    EXPECT_FLOAT_EQ(-5.0f, inFront.z);
    camera.GetGameObject().GetTransform().SetPosition(Vector3f(1, 2, 3));
    // The camera is now at (1, 2, 3), so this point is again 5 straight ahead. The matrix was
    // already read once above, so a stale cached one would give -8 here.
    const Vector3f moved = camera.GetWorldToCameraMatrix().MultiplyPoint3(Vector3f(1, 2, 8));
    EXPECT_NEAR(0.0f, moved.x, 1e-6f);
    EXPECT_NEAR(-5.0f, moved.z, 1e-5f) << "the transform-changed message marked the matrix dirty";
}

TEST_F(CameraComponentTest, ObliqueProjectionKeepsTheLastNonObliqueOneForThePlaneQueries)
{
    Camera& camera = NewCamera("Main");
    Matrix4x4f plain;
    plain.SetPerspective(50.0f, 2.0f, 2.0f, 50.0f);
    camera.SetProjectionMatrix(plain);
    EXPECT_NEAR(2.0f, camera.GetProjectionNear(), 1e-4f);
    EXPECT_NEAR(50.0f, camera.GetProjectionFar(), 1e-2f);
    Matrix4x4f oblique = plain;
    // Terms in the third row tilt the near plane, so the near and far distances can no longer be
    // read from this matrix. The camera has to answer from the last plain one, which is why the
    // near plane is still 2 below.
    oblique.Get(2, 0) = 0.3f;
    oblique.Get(2, 1) = -0.2f;
    camera.SetProjectionMatrix(oblique);
    EXPECT_TRUE(CompareApproximately(oblique, camera.GetProjectionMatrix()));
    EXPECT_TRUE(CompareApproximately(plain, camera.GetNonObliqueProjectionMatrix()));
    EXPECT_NEAR(2.0f, camera.GetProjectionNear(), 1e-4f);
    // The skybox's projection comes from the plain frustum, moved to its near plane.
    Matrix4x4f expected;
    expected.SetPerspective(50.0f, 2.0f, 0.5f, 50.0f);
    EXPECT_TRUE(CompareApproximately(expected, camera.GetProjectionWithNear(0.5f), 1e-3f));
    GraphicsCaps& caps = GetGraphicsCaps();
    const GraphicsCaps saved = caps;
    // Both caps are switched on so that the matrix is the only thing left that can turn deferred
    // shading down.
    caps.supportsDeferredShading = caps.hasRenderTextures = true;
    camera.SetRenderingPath(3);
    EXPECT_EQ(Camera::kRenderPathForward, camera.GetRenderingPath()) << "off-centre terms rule out deferred";
    camera.SetProjectionMatrix(plain);
    EXPECT_EQ(Camera::kRenderPathDeferredShading, camera.GetRenderingPath());
    caps = saved;
}

TEST_F(CameraComponentTest, ShaderValuesOfADefaultCameraOn1280By720)
{
    Camera& camera = NewCamera("Main");
    camera.SetupRender(GetShaderGlobalState(), camera.GetRenderMatrices(), Camera::kRenderFlagSetRenderTargets);
    // With near 0.3 and far 1000, far / near is 3333.333: x is 1 minus that, y is the ratio
    // itself, and z and w are x and y divided by far.
    const Vector4f z = BuiltinVector(kZBufferParams);
    EXPECT_FLOAT_EQ(-3332.33325f, z.x);
    EXPECT_FLOAT_EQ(3333.33325f, z.y);
    EXPECT_FLOAT_EQ(-3.33233333f, z.z);
    EXPECT_FLOAT_EQ(3.33333325f, z.w);
    const Vector4f p = BuiltinVector(kProjectionParams);
    EXPECT_EQ(Vector4f(1.0f, 0.3f, 1000.0f, 0.001f).x, p.x);
    EXPECT_FLOAT_EQ(0.3f, p.y);
    EXPECT_FLOAT_EQ(1000.0f, p.z);
    EXPECT_FLOAT_EQ(0.001f, p.w);
    const Vector4f s = BuiltinVector(kScreenParams);
    EXPECT_FLOAT_EQ(1280.0f, s.x);
    EXPECT_FLOAT_EQ(720.0f, s.y);
    // The last two components are 1 + 1/width and 1 + 1/height: 1 + 1/1280 = 1.00078 and 1 + 1/720
    // = 1.00139.
    EXPECT_FLOAT_EQ(1.0007813f, s.z);
    EXPECT_FLOAT_EQ(1.00138891f, s.w);
    // The whole list is compared, so a second SetViewport call would fail the test as well as a
    // wrong rectangle.
    EXPECT_EQ((std::vector<std::string>{"SetViewport 0 0 1280 720"}), Device().CallsStartingWith("SetViewport"));

    // A device that renders with a flipped projection says so in _ProjectionParams.x.
    Device().SetInvertProjectionMatrix(true);
    camera.SetupRender(GetShaderGlobalState(), camera.GetRenderMatrices(), 0);
    EXPECT_EQ(-1.0f, BuiltinVector(kProjectionParams).x);
    Device().SetInvertProjectionMatrix(false);
}

TEST_F(CameraComponentTest, ClipPlaneValuesMatchTheCameraFrustum)
{
    Camera& camera = NewCamera("Main");
    camera.GetGameObject().GetTransform().SetPosition(Vector3f(0, 0, -10));
    camera.SetupRender(GetShaderGlobalState(), camera.GetRenderMatrices(), 0);
    // Near plane: facing +z (the camera's forward), 0.3 in front of z = -10.
    const Vector4f nearPlane = BuiltinVector(89 + 4);
    // The plane is stored as a normal and an offset that add up to zero on the plane. It lies at z
    // = -10 + 0.3 = -9.7 with normal +z, so the offset is 9.7.
    EXPECT_NEAR(1.0f, nearPlane.z, 1e-5f);
    EXPECT_NEAR(9.7f, nearPlane.w, 1e-3f);
}

TEST_F(CameraComponentTest, ClearMaskByClearFlags)
{
    // Bit 0 of the mask is colour. Flag 3 drops only that bit, 7 to 6, flag 4 clears nothing, and
    // values outside 1 to 4 clear everything.
    const std::pair<uint32_t, uint32_t> cases[] = {{1, 7}, {2, 7}, {3, 6}, {4, 0}, {0, 7}, {99, 7}};
    for (const auto& [flags, mask] : cases)
        EXPECT_EQ(mask, Camera::GetClearMask(flags)) << flags;

    Camera& camera = NewCamera("Main");
    camera.SetClearFlags(Camera::kClearDepthOnly);
    Device().calls.clear();
    // Passing true limits the clear to the colour bit. For depth only, 6 has no such bit, so the
    // device must not be called at all; for solid colour, 7 leaves mask 1.
    camera.Clear(true);
    EXPECT_TRUE(Device().calls.empty()) << "depth only has no colour bit to keep";
    camera.SetClearFlags(Camera::kClearSolidColor);
    camera.Clear(true);
    EXPECT_EQ(1u, Device().CallsStartingWith("Clear 1 ").size());
}

TEST_F(CameraComponentTest, LinearColourSpaceClearsWithTheLinearisedBackground)
{
    // The three channels take different branches of the sRGB curve: 1 stays 1, 0.5 uses the power
    // part and gives about 0.214, and 0.04 is in the straight part, 0.04 / 12.92 = 0.0031. Alpha
    // is not converted.
    const ColorRGBA linear = GammaToLinearClearColor(ColorRGBA(1.0f, 0.5f, 0.04f, 1.0f));
    EXPECT_FLOAT_EQ(1.0f, linear.r);
    EXPECT_NEAR(0.214f, linear.g, 5e-4f);
    EXPECT_NEAR(0.0031f, linear.b, 5e-5f);
    EXPECT_EQ(1.0f, linear.a);
    // Above 1 the curve is a plain power of 2.2, so 2 becomes about 4.59.
    EXPECT_FLOAT_EQ(std::pow(2.0f, 2.2f), GammaToLinearClearColor(ColorRGBA(2.0f, 0, 0, 0.5f)).r);

    Camera& camera = NewCamera("Main");
    camera.SetClearFlags(Camera::kClearSolidColor);
    camera.SetBackgroundColor(ColorRGBA(1.0f, 0.5f, 0.04f, 1.0f));
    SetActiveColorSpaceProvider(&LinearColorSpace);
    Device().calls.clear();
    camera.Clear();
    // Reset before the check, so later tests do not run in linear space. The background was set as
    // gamma values; only the clear call carries the converted red 1 and green 0.214.
    SetActiveColorSpaceProvider(nullptr);
    EXPECT_EQ(1u, Device().CallsStartingWith("Clear 7 1 0.214").size()) << testing::PrintToString(Device().calls);
}

TEST_F(CameraComponentTest, DeferredPathsFallBackToForwardWhenTheyCannotBeServed)
{
    GraphicsCaps& caps = GetGraphicsCaps();
    const GraphicsCaps saved = caps;
    caps.supportsDeferredShading = true;
    // The two deferred paths are told apart by supporting only one of them: path 3 is served,
    // while path 2 must drop to forward, 1, and not switch to 3.
    caps.supportsLegacyDeferred = false;
    caps.hasRenderTextures = true;
    Camera& camera = NewCamera("Main");
    camera.SetRenderingPath(3);
    EXPECT_EQ(3, camera.GetRenderingPath());
    camera.SetRenderingPath(2);
    EXPECT_EQ(1, camera.GetRenderingPath()) << "a deferred request never takes the other deferred path";
    camera.SetRenderingPath(0);
    EXPECT_EQ(0, camera.GetRenderingPath());
    camera.SetRenderingPath(3);
    // From here path 3 stays requested and one condition is broken at a time, each being restored
    // before the next, so every fallback has a single cause.
    camera.SetOrthographic(true);
    EXPECT_EQ(1, camera.GetRenderingPath()) << "orthographic";
    camera.SetOrthographic(false);
    caps.hasRenderTextures = false;
    EXPECT_EQ(1, camera.GetRenderingPath()) << "no render textures";
    caps.hasRenderTextures = true;
    caps.supportsDeferredShading = false;
    EXPECT_EQ(1, camera.GetRenderingPath()) << "no device support";
    caps = saved;
}

TEST_F(CameraComponentTest, HDRNeedsTheRequestAndTheDeviceFormat)
{
    GraphicsCaps& caps = GetGraphicsCaps();
    const GraphicsCaps saved = caps;
    const int hdrFormat = Device().GetDefaultHDRRenderTextureFormat();
    // Comes before any cap is changed, because a failed ASSERT leaves the test at once and would
    // skip the restore at the end. A negative format would also be a bad index below.
    ASSERT_GE(hdrFormat, 0);
    Camera& camera = NewCamera("Main");
    caps.renderTextureFormatSupported[hdrFormat] = true;
    EXPECT_FALSE(camera.CalculateUsingHDR()) << "not requested";
    camera.SetHDR(true);
    EXPECT_TRUE(camera.CalculateUsingHDR()) << "forward with anti-aliasing 0";
    caps.renderTextureFormatSupported[hdrFormat] = false;
    EXPECT_FALSE(camera.CalculateUsingHDR());
    caps = saved;
}

TEST_F(CameraComponentTest, InvalidViewportsAndPlanesAreNotValidToRender)
{
    Camera& camera = NewCamera("Main");
    EXPECT_TRUE(camera.IsValidToRender());
    // In order: no width, a height too close to zero, a rectangle starting at the right edge, one
    // ending at the left edge (-1 + 1 = 0), and one ending below the bottom (-2 + 1.5 = -0.5).
    const Rectf badRects[] = {{0, 0, 0, 1}, {0, 0, 1, 0.000001f}, {1, 0, 1, 1}, {-1, 0, 1, 1}, {0, -2, 1, 1.5f}};
    for (const Rectf& rect : badRects)
    {
        camera.SetNormalizedViewportRect(rect);
        EXPECT_FALSE(camera.IsValidToRender()) << rect.x << " " << rect.y << " " << rect.width << " " << rect.height;
    }
    camera.SetNormalizedViewportRect(Rectf{0, 0, 1, 1});
    camera.SetFar(0.3f);
    EXPECT_FALSE(camera.IsValidToRender()) << "far equal to near";
    // Makes the planes valid again, so that the zero field of view is the only reason for the next
    // refusal.
    camera.SetFar(100.0f);
    camera.SetFieldOfView(0.0f);
    EXPECT_FALSE(camera.IsValidToRender());
    camera.SetOrthographic(true);
    EXPECT_TRUE(camera.IsValidToRender()) << "the orthographic size counts instead";
}

TEST_F(CameraComponentTest, PixelRectIsTheViewportOverTheTargetClippedToIt)
{
    FakeRenderTexture texture(9101, 200, 100);
    Camera& camera = NewCamera("Main");
    // On the screen this is x 640 to 1920 and y -180 to 180, cut to 640 by 180. On the 200x100
    // texture it is x 100 to 300 and y -25 to 25, cut to 100 by 25, hence the aspect of 4.
    camera.SetNormalizedViewportRect(Rectf{0.5f, -0.25f, 1.0f, 0.5f});
    EXPECT_EQ((Rectf{640, 0, 640, 180}), camera.GetPixelRect());
    camera.SetTargetTexture(&texture);
    EXPECT_EQ((Rectf{100, 0, 100, 25}), camera.GetPixelRect());
    EXPECT_FLOAT_EQ(4.0f, camera.GetAspect()) << "the implicit aspect follows the target";
    camera.SetAspect(1.5f);
    camera.SetTargetTexture(nullptr);
    EXPECT_FLOAT_EQ(1.5f, camera.GetAspect()) << "a set aspect stays";
}

TEST_F(CameraComponentTest, CurrentCameraMovingFromTextureToTextureStaysCurrent)
{
    // These are gone before TearDown runs, while the camera still targets the second one; their
    // destructors take the IDs out of the map, so a later lookup finds null.
    FakeRenderTexture first(9102, 8, 8), second(9104, 16, 16);
    Camera& other = NewCamera("Other", -1.0f);
    Camera& camera = NewCamera("Main");
    Manager().SetCurrentCamera(&camera);
    // From the screen to a texture the removal hands "current" to the first on-screen camera.
    camera.SetTargetTexture(&first);
    EXPECT_EQ(&other, Manager().GetCurrentCamera());
    // Made current again by hand, because the move off the screen passed that role to the other
    // camera.
    Manager().SetCurrentCamera(&camera);
    camera.SetTargetTexture(&second);
    EXPECT_EQ(&camera, Manager().GetCurrentCamera());
    EXPECT_EQ(9104, camera.GetTargetTextureInstanceID());
    EXPECT_EQ((std::vector<std::string>{"Main"}), Names(Manager().GetOffscreenCameras()));
}

TEST_F(CameraComponentTest, DeletingACameraReleasesItsTargetTexture)
{
    FakeRenderTexture texture(9103, 8, 8);
    Camera& camera = NewCamera("Main");
    camera.SetTargetTexture(&texture);
    DeleteCamera(camera);
    // The fake counts a release only while its surfaces exist, and it starts with them created, so
    // 1 means that deleting the camera really released it.
    EXPECT_EQ(1, texture.releases);
    EXPECT_TRUE(Manager().GetOffscreenCameras().empty());
}

TEST_F(CameraComponentTest, PointsRoundTripBetweenWorldScreenAndViewport)
{
    Camera& camera = NewCamera("Main");
    camera.GetGameObject().GetTransform().SetPosition(Vector3f(0, 1, -10));
    // Half the width starting at a quarter covers pixels 320 to 960. The offset matters: it shows
    // that screen points count from the screen's corner and viewport points from the rectangle's.
    camera.SetNormalizedViewportRect(Rectf{0.25f, 0.0f, 0.5f, 1.0f});
    const Vector3f world(0.5f, 1.5f, 2.0f);
    const Vector3f screen = camera.WorldToScreenPoint(world);
    // World z 2 seen from z = -10 is 12 ahead; the screen point keeps that distance as its z, and
    // ScreenToWorldPoint needs it to find the way back.
    EXPECT_NEAR(12.0f, screen.z, 1e-4f) << "the distance in front of the camera";
    EXPECT_GT(screen.x, 640.0f) << "right of the centre of the 320..960 rect";
    const Vector3f back = camera.ScreenToWorldPoint(screen);
    EXPECT_NEAR(world.x, back.x, 1e-3f);
    EXPECT_NEAR(world.y, back.y, 1e-3f);
    EXPECT_NEAR(world.z, back.z, 1e-3f);
    const Vector3f viewport = camera.WorldToViewportPoint(world);
    EXPECT_NEAR((screen.x - 320.0f) / 640.0f, viewport.x, 1e-5f);
    const Vector3f again = camera.ViewportToWorldPoint(viewport);
    EXPECT_NEAR(world.x, again.x, 1e-3f);
    EXPECT_NEAR(world.z, again.z, 1e-3f);
    // Such a point has no depth to divide by in a perspective projection, so the result must still
    // be a defined value with z at 0.
    EXPECT_EQ(0.0f, camera.WorldToScreenPoint(Vector3f(3, 1, -10)).z) << "a point in the camera plane";
}

TEST_F(CameraComponentTest, ScreenPointRaysStartOnTheNearPlane)
{
    Camera& camera = NewCamera("Main");
    // The middle pixel of 1280x720, with the camera at the origin: the ray starts at the near
    // plane, z = 0.3, and runs straight ahead.
    const Ray centre = camera.ScreenPointToRay(Vector2f(640, 360));
    EXPECT_NEAR(0.3f, centre.origin.z, 1e-4f);
    EXPECT_NEAR(1.0f, centre.direction.z, 1e-5f);
    const Ray corner = camera.ScreenPointToRay(Vector2f(1280, 720));
    EXPECT_GT(corner.direction.x, 0.0f);
    EXPECT_GT(corner.direction.y, 0.0f);
    EXPECT_NEAR(1.0f, Magnitude(corner.direction), 1e-5f);
    camera.SetOrthographic(true);
    const Ray parallel = camera.ScreenPointToRay(Vector2f(1280, 720));
    // The orthographic size is half the view height, so the top pixel row lies 5 above the axis.
    // Unlike the perspective corner ray, the offset is in the origin and the direction stays
    // parallel.
    EXPECT_NEAR(5.0f, parallel.origin.y, 1e-3f) << "the top edge at orthographic size 5";
    EXPECT_NEAR(1.0f, parallel.direction.z, 1e-6f) << "along the view axis";
    // The far plane's width: 2 x far x tan(30 degrees) x aspect.
    camera.SetOrthographic(false);
    // About 2000 x 0.577 x 1.778 = 2053; the tolerance of 1 allows for float rounding at that
    // size.
    EXPECT_NEAR(2000.0f * std::tan(3.14159265f / 6.0f) * 1280.0f / 720.0f, camera.GetFarPlaneWorldWidth(), 1.0f);
}

TEST_F(CameraComponentTest, LayerCullDistancesTakeExactly32Floats)
{
    Camera& camera = NewCamera("Main");
    // One longer than the accepted count, so that passing 33 stays inside the array even if the
    // values were read.
    float distances[33] = {};
    distances[4] = 25.0f;
    EXPECT_FALSE(camera.SetLayerCullDistances(distances, 31));
    EXPECT_FALSE(camera.SetLayerCullDistances(distances, 33));
    // A refused call must leave the stored distances alone, so layer 4 still has 0 and not 25.
    EXPECT_EQ(0.0f, camera.GetLayerCullDistances()[4]);
    EXPECT_TRUE(camera.SetLayerCullDistances(distances, 32));
    EXPECT_EQ(25.0f, camera.GetLayerCullDistances()[4]);
}
} // namespace
