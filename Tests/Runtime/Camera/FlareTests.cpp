/*
 * Checks how lens flares and halos are laid out, faded and drawn. The layout tests are pure: they
 * call the image-rectangle, gamma and vertex functions on assets built on the spot. The FlareTest
 * fixture instead drives the global flare manager: it puts a flare layer on the test camera,
 * routes one instance ID to a shared asset through the resolver slot, and steps visibility by hand
 * so that brightness can be predicted frame by frame. Manager, resolver and raycast slot outlive a
 * test, so TearDown has to undo them. The halo test works on the halo manager and removes its own
 * handles.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "Runtime/Camera/FlareLayer.h"
#include "Runtime/Camera/FlareManager.h"
#include "Runtime/Camera/SceneCulling.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Player/IRaycast.h"
#include "Runtime/Player/ModuleInterfaces.h"
#include "Tests/Runtime/Camera/ImageEffectTestSupport.h"

namespace
{
// The flare asset of these tests: the engine has no flare class, so the manager reaches this one
// through the resolver slot under a made-up instance ID.
constexpr int32_t kTestFlareID = 0x7F00F1A;
// Shared by the fixture's tests and written by both sides: a test fills in elements and a texture
// ID, and rendering stores the half-texel insets here. SetUp therefore replaces it with a fresh
// asset each time.
FlareAsset s_TestFlare;
FlareAsset* ResolveTestFlare(int32_t instanceID)
{
    return instanceID == kTestFlareID ? &s_TestFlare : nullptr;
}

// The four trailing flags start off; a test that needs light colour, fade, zoom or rotate switches
// it on by name afterwards.
FlareElement Element(int image, float position, float size, ColorRGBA color = ColorRGBA(1, 1, 1, 1))
{
    return FlareElement{image, position, size, color, false, false, false, false};
}

PackedColorRGBA ColorOf(const HaloVertex& v)
{
    return PackedColorRGBA::FromUInt32(v.color);
}

TEST(FlareLayoutTest, ImageRectanglesFollowTheLayoutTables)
{
    struct Case
    {
        int layout, image;
        FlareImageRect rect;
    };
    // Rectangles are u0, u1, v0, v1. In the regular grids the column is image % columns and the
    // row is image / columns: layout 5 has four columns, so image 6 is column 2, row 1, giving u
    // 0.5..0.75 and v 0.25..0.5.
    const Case cases[] = {
        {0, 0, {0, 1, 0, 0.5f}},        {0, 1, {0, 0.5f, 0.5f, 0.75f}},  {0, 2, {0.5f, 1, 0.5f, 0.75f}},
        {0, 3, {0, 0.5f, 0.75f, 1}},    {1, 0, {0, 1, 0, 0.5f}},         {1, 1, {0, 0.5f, 0.5f, 0.75f}},
        {1, 2, {0, 0.5f, 0.75f, 1}},    {1, 3, {0.5f, 0.75f, 0.5f, 0.625f}}, {1, 4, {0.75f, 1, 0.5f, 0.625f}},
        {1, 5, {0.5f, 0.75f, 0.625f, 0.75f}},
        {2, 7, {0, 1, 7, 8}},           // one cell: every image covers the texture, rows stacked below
        {3, 0, {0, 0.5f, 0, 0.5f}},     {3, 3, {0.5f, 1, 0.5f, 1}},
        {3, 5, {0.5f, 1, 1, 1.5f}},     // column 1, row 2: outside the 2 x 2 grid
        {5, 6, {0.5f, 0.75f, 0.25f, 0.5f}},
    };
    for (const Case& c : cases)
    {
        const FlareImageRect r = GetFlareImageRect(c.layout, c.image);
        // Comparing vectors shows all four edges in one failure message. Exact equality works
        // because every edge in the table is a binary fraction.
        EXPECT_EQ((std::vector<float>{c.rect.u0, c.rect.u1, c.rect.v0, c.rect.v1}),
                  (std::vector<float>{r.u0, r.u1, r.v0, r.v1}))
            << "layout " << c.layout << " image " << c.image;
    }
}

// Covers each branch of the curve: zero and below give 0, small values are linear (0.002 gives
// about 0.0258), the middle is a power curve (0.5 gives about 0.735), and above 1 a plain power
// takes over, so 4 gives about 1.88 and is not clamped.
TEST(FlareLayoutTest, GammaStrengthFollowsTheSrgbCurve)
{
    EXPECT_EQ(0.0f, FlareGammaStrength(0.0f));
    EXPECT_EQ(0.0f, FlareGammaStrength(-1.0f));
    EXPECT_FLOAT_EQ(12.92f * 0.002f, FlareGammaStrength(0.002f));
    EXPECT_FLOAT_EQ(1.055f * std::pow(0.5f, 0.41666f) - 0.055f, FlareGammaStrength(0.5f));
    EXPECT_FLOAT_EQ(1.0f, FlareGammaStrength(1.0f));
    EXPECT_FLOAT_EQ(std::pow(4.0f, 0.45454547f), FlareGammaStrength(4.0f));
}

TEST(FlareLayoutTest, ElementsAreQuadsOnTheLineToTheScreenCentre)
{
    FlareAsset flare;
    flare.textureLayout = 0;
    flare.halfTexelU = 0.01f;
    flare.halfTexelV = 0.02f;
    flare.elements.push_back(Element(0, 0.0f, 10.0f, ColorRGBA(1, 0.5f, 0.25f, 1)));
    flare.elements.push_back(Element(1, 0.5f, 20.0f));
    std::vector<HaloVertex> out(8);
    // The function writes through a raw pointer, so the buffer must already hold four vertices per
    // element: 2 x 4 = 8. The assert on the returned count comes before anything reads them.
    ASSERT_EQ(8u, WriteFlareVertices(flare, Vector3f(4, 2, -10), 1.0f, ColorRGBA(1, 1, 1, 1), false, out.data()));

    // Element 0 sits on the flare, half size 10 x -10 x 0.01 = -1.
    EXPECT_EQ(Vector3f(5, 3, -10), out[0].position);
    // With half size h = -1 around (4, 2) the corners run (-h, -h), (-h, +h), (+h, +h), (+h, -h).
    // A negative h is why the first corner has the larger x and y.
    EXPECT_EQ(Vector3f(5, 1, -10), out[1].position);
    EXPECT_EQ(Vector3f(3, 1, -10), out[2].position);
    EXPECT_EQ(Vector3f(3, 3, -10), out[3].position);
    // Image 0 is u 0..1, v 0..0.5 from the top, inset by half a texel; vertices take 1 - v.
    EXPECT_FLOAT_EQ(0.01f, out[0].u);
    EXPECT_FLOAT_EQ(1.0f - 0.48f, out[0].v);
    EXPECT_FLOAT_EQ(0.99f, out[2].u);
    EXPECT_FLOAT_EQ(1.0f - 0.02f, out[1].v);
    // Strength 1 leaves the colour unscaled, and channels round to nearest: 0.5 x 255 = 127.5
    // becomes 128, 0.25 x 255 = 63.75 becomes 64.
    EXPECT_EQ(PackedColorRGBA(255, 128, 64, 255), ColorOf(out[0]));
    // Element 1 halfway to the centre, half size -2.
    EXPECT_EQ(Vector3f(2 + 2, 1 + 2, -10), out[4].position);
}

TEST(FlareLayoutTest, LightColourFadeZoomAndRotateShapeTheElements)
{
    FlareAsset flare;
    FlareElement lit = Element(0, 0.0f, 10.0f, ColorRGBA(1, 1, 1, 1));
    lit.useLightColor = true;
    FlareElement litFading = lit;
    litFading.fade = true;
    FlareElement zoomed = Element(0, 0.0f, 10.0f);
    zoomed.zoom = true;
    zoomed.rotate = true;
    // Four vertices per element, so the elements start at out[0], out[4], out[8] and out[12].
    flare.elements = {lit, litFading, zoomed, Element(0, 0.0f, 10.0f)};
    std::vector<HaloVertex> out(16);
    const float s = 0.25f;
    const float g = FlareGammaStrength(s); // 0.5371...
    ASSERT_EQ(16u, WriteFlareVertices(flare, Vector3f(0, 3, -10), s, ColorRGBA(0.5f, 1, 0, 1), false, out.data()));

    EXPECT_EQ(PackedColorRGBA(128, 255, 0, 255), ColorOf(out[0]));  // light colour, no fade
    // Same rounding as the packed colour: with g near 0.5371, half is 68 and full is 137. Alpha is
    // scaled by g too, which is why full also stands in the fourth channel below.
    const uint8_t half = uint8_t(0.5f * g * 255.0f + 0.5f), full = uint8_t(g * 255.0f + 0.5f);
    EXPECT_EQ(PackedColorRGBA(half, full, 0, full), ColorOf(out[4])); // light colour faded by g
    EXPECT_EQ(PackedColorRGBA(full, full, full, full), ColorOf(out[12])); // own colour always takes g
    // Zoom scales the half size -1 by s; rotate turns the corners towards the screen direction (0, 1)
    // and widens them by 1.4: corner (-h, -h) becomes (h, -h) x 1.4.
    const float h = -1.0f * s;
    // With h = -0.25 the corner lands at x = -0.35 and y = 3 + 0.35 = 3.35.
    EXPECT_FLOAT_EQ(h * 1.4f, out[8].position.x);
    EXPECT_FLOAT_EQ(3.0f - h * 1.4f, out[8].position.y);
}

// A physics stand-in that hits everything on the given layers and records its rays.
class FakeRaycast : public IRaycast
{
public:
    int Intersect(const IntersectSegment*, int, IntersectHit*, int, bool, int) override { return 0; }
    // The hit record is left untouched; the answer depends on the layer mask alone. The ray is
    // recorded before the answer is known, so unblocked rays count as well.
    bool Raycast(const Ray& ray, int layerMask, int, RaycastHit&, float maxDistance) override
    {
        rays.push_back({ray, layerMask, maxDistance});
        return (layerMask & blockingLayers) != 0;
    }
    void RaycastAll(const Ray&, int, int, dynamic_array<RaycastHit>&, float) override {}
    GameObject* GetHitGameObject(const RaycastHit&) const override { return nullptr; }

    struct Cast
    {
        Ray ray;
        int layerMask;
        float distance;
    };
    std::vector<Cast> rays;
    // Zero blocks nothing, whatever mask the caller passes.
    int blockingLayers = 0;
};

class FlareTest : public ImageEffectTest
{
protected:
    // The base fixture runs first because it supplies m_Camera, to which the layer is attached.
    // The layer is reset and added to the camera's object before Awake is called on it.
    void SetUp() override
    {
        ImageEffectTest::SetUp();
        s_TestFlare = FlareAsset();
        SetFlareAssetResolver(&ResolveTestFlare);
        m_Layer = static_cast<FlareLayer*>(ProduceObject(kClassFlareLayer, 0, kMemBaseObject, kCreateObjectDefault));
        m_Layer->Reset();
        m_Camera->GetGameObject().AddComponentInternal(m_Layer);
        m_Layer->Awake(kAwakeAddedFromCode);
    }
    void TearDown() override
    {
        // A test may have installed a raycaster that lives on its own stack, so the slot must not
        // keep that pointer for the next test.
        SetRaycastInterface(nullptr);
        SetFlareAssetResolver(nullptr);
        // The manager is global: entries left active here would still be updated, and would cast
        // rays, in later tests.
        for (size_t i = 0; i < Flares().GetEntries().size(); ++i)
            Flares().DeactivateFlare(int(i));
        DeleteObject(m_Layer);
        ImageEffectTest::TearDown();
    }
    FlareManager& Flares() { return GetFlareManager(); }
    // For a directional flare the position argument carries the direction in which the light
    // shines. The 6 is the mask of ignored layers, bits 1 and 2, which the raycast test sees again
    // as ~6.
    int NewFlare(const Vector3f& position, bool directional = false, float fadeSpeed = 3.0f)
    {
        const int index = Flares().AddFlare();
        Flares().UpdateFlare(index, kTestFlareID, position, directional, ColorRGBA(1, 1, 1, 1), 1, 6, 1.0f, fadeSpeed);
        return index;
    }
    float Brightness(int index) { return Flares().GetBrightness(*m_Camera, index); }
    // Frames at 60 per second.
    void Frames(int count)
    {
        for (int i = 0; i < count; ++i)
            Flares().UpdateVisibility(*m_Camera, 1.0f / 60.0f);
    }

    FlareLayer* m_Layer = nullptr;
};

// A fade speed of 3 at 60 frames per second adds 3 / 60 = 0.05 per frame and removes half of that.
// Frame 20 reaches full brightness, so after 31 frames the value has been clamped to exactly 1.
TEST_F(FlareTest, AFlareFadesInTwiceAsFastAsItFadesOut)
{
    const int index = NewFlare(Vector3f(0, 0, 10));
    Frames(1);
    EXPECT_FLOAT_EQ(0.05f, Brightness(index));
    Frames(30);
    EXPECT_EQ(1.0f, Brightness(index));
    // Behind the camera: 0.025 per frame.
    Flares().UpdateFlare(index, kTestFlareID, Vector3f(0, 0, -10), false, ColorRGBA(1, 1, 1, 1), 1, 6, 1.0f, 3.0f);
    Frames(1);
    EXPECT_FLOAT_EQ(0.975f, Brightness(index));
    Frames(4);
    EXPECT_NEAR(0.875f, Brightness(index), 1e-6f);
}

// New flares start at 0, so the two hidden ones can merely stay there. The one at 999 is first
// brought to 1 and then moved past the far plane, which shows the fade-out as well.
TEST_F(FlareTest, FlaresBeyondTheFarPlaneOrOffScreenFadeOut)
{
    const int far = NewFlare(Vector3f(0, 0, 2000));     // the camera's far plane is at 1000
    const int aside = NewFlare(Vector3f(5000, 0, 10));  // far outside the viewport
    const int ahead = NewFlare(Vector3f(0, 0, 999));
    Flares().UpdateVisibility(*m_Camera, 1.0f); // a whole second: one step moves by the full fade speed
    EXPECT_EQ(0.0f, Brightness(far));
    EXPECT_EQ(0.0f, Brightness(aside));
    EXPECT_EQ(1.0f, Brightness(ahead));
    Flares().UpdateFlare(ahead, kTestFlareID, Vector3f(0, 0, 2000), false, ColorRGBA(1, 1, 1, 1), 1, 6, 1.0f, 3.0f);
    Flares().UpdateVisibility(*m_Camera, 1.0f);
    EXPECT_EQ(0.0f, Brightness(ahead));
}

TEST_F(FlareTest, ADirectionalFlareShowsWhileTheCameraFacesItsLight)
{
    // A light shining along -z has its source ahead of a camera looking along +z.
    const int facing = NewFlare(Vector3f(0, 0, -1), true);
    const int behind = NewFlare(Vector3f(0, 0, 1), true);
    Flares().UpdateVisibility(*m_Camera, 1.0f);
    EXPECT_EQ(1.0f, Brightness(facing));
    EXPECT_EQ(0.0f, Brightness(behind));
}

// Bit 3 is inside the mask ~6, so both rays are blocked; bit 2 is not, so the second frame lets
// the point flare through. Rays come in entry order: the point flare's ends at its distance of 8,
// while the sun's goes against the light direction for a fixed 10000.
TEST_F(FlareTest, CollidersOutsideTheIgnoredLayersHideTheFlare)
{
    FakeRaycast physics;
    SetRaycastInterface(&physics);
    const int point = NewFlare(Vector3f(0, 0, 8));
    const int sun = NewFlare(Vector3f(0, 0, -1), true);
    physics.blockingLayers = 1 << 3;
    Frames(1);
    EXPECT_EQ(0.0f, Brightness(point));
    EXPECT_EQ(0.0f, Brightness(sun));
    ASSERT_EQ(2u, physics.rays.size());
    EXPECT_EQ(~6, physics.rays[0].layerMask);
    EXPECT_EQ(Vector3f(0, 0, 1), physics.rays[0].ray.direction);
    EXPECT_EQ(8.0f, physics.rays[0].distance);
    EXPECT_EQ(Vector3f(0, 0, 1), physics.rays[1].ray.direction);
    EXPECT_EQ(10000.0f, physics.rays[1].distance);

    physics.blockingLayers = 1 << 2; // only an ignored layer in the way
    Frames(1);
    EXPECT_FLOAT_EQ(0.05f, Brightness(point));
}

TEST_F(FlareTest, DeactivatedEntriesAreReusedWithTheirBrightnessCleared)
{
    const int first = NewFlare(Vector3f(0, 0, 10));
    const int second = NewFlare(Vector3f(0, 0, 20));
    Frames(2);
    Flares().DeactivateFlare(first);
    Frames(1);
    EXPECT_FLOAT_EQ(0.1f, Brightness(first)); // inactive entries keep their brightness
    // The freed slot is handed out before the list grows, and its old 0.1 must not leak into the
    // new flare. With no free slot left between them, the next entry follows second.
    EXPECT_EQ(first, Flares().AddFlare());
    EXPECT_EQ(0.0f, Brightness(first));
    EXPECT_FLOAT_EQ(0.15f, Brightness(second));
    EXPECT_EQ(second + 1, Flares().AddFlare());
}

// A camera whose layer is disabled reads as 0 and gathers nothing, so the first frame after
// enabling starts from 0 and gives one step of 0.05.
TEST_F(FlareTest, OnlyCamerasWithAnEnabledLayerKeepAState)
{
    const int index = NewFlare(Vector3f(0, 0, 10));
    m_Layer->SetEnabled(false);
    Frames(1);
    EXPECT_EQ(0.0f, Brightness(index));
    m_Layer->SetEnabled(true);
    Frames(1);
    EXPECT_FLOAT_EQ(0.05f, Brightness(index));
}

TEST_F(FlareTest, RenderingDrawsEachVisibleFlareWithItsTextureAndStrength)
{
    // No Frames call comes before the render: the flare ahead must become visible through
    // RenderFlares itself. Its two elements share one draw of 2 x 4 = 8 vertices.
    NewShader("Hidden/Internal-Flare", 1);
    RenderTexture* texture = NewTexture(16, 16);
    s_TestFlare.textureInstanceID = texture->GetInstanceID();
    s_TestFlare.elements.push_back(Element(0, 0.0f, 10.0f));
    s_TestFlare.elements.push_back(Element(1, 0.5f, 10.0f));
    NewFlare(Vector3f(0, 0, 10));
    NewFlare(Vector3f(0, 0, -10)); // behind: stays dark, not drawn
    Matrix4x4f view = Matrix4x4f::identity;
    // A view other than identity, so that a renderer resetting the matrix instead of restoring it
    // would be caught.
    view.Get(0, 3) = 5.0f;
    Device().SetViewMatrix(view);
    Flares().RenderFlares();
    ASSERT_EQ(1u, Device().Chunks().draws.size());
    const RecordedDraw& draw = Device().Chunks().draws[0];
    EXPECT_EQ(kPrimitiveQuads, draw.ranges[0].topology);
    EXPECT_EQ(8u, draw.ranges[0].vertexCount);
    // The half-texel insets were cached from the texture.
    EXPECT_FLOAT_EQ(0.5f / 16.0f, s_TestFlare.halfTexelU);
    EXPECT_EQ(5.0f, Device().GetViewMatrix().Get(0, 3)); // the view matrix comes back
}

// Halos draw in the same world: a camera renderable with the hidden halo shader.
using HaloDrawTest = ImageEffectTest;

TEST_F(HaloDrawTest, TheManagerDrawsOneStripForTheCurrentCameraUnlessAReplacementShaderRenders)
{
    NewShader("Hidden/Internal-Halo", 1);
    HaloManager& manager = *GetHaloManagerPtr();
    const int32_t near = manager.AddHalo(), far = manager.AddHalo(), behind = manager.AddHalo();
    manager.UpdateHalo(near, Vector3f(0, 0, 10), 0xFFFFFFFFu, 1.0f, 1u);
    manager.UpdateHalo(far, Vector3f(0, 0, 30), 0xFFFFFFFFu, 1.0f, 1u);
    manager.UpdateHalo(behind, Vector3f(0, 0, -30), 0xFFFFFFFFu, 1.0f, 1u);
    CullResults results;
    results.replacementShader = nullptr;
    manager.RenderRenderable(results);
    ASSERT_EQ(1u, Device().Chunks().draws.size());
    EXPECT_EQ(kPrimitiveTriangleStrip, Device().Chunks().draws[0].ranges[0].topology);
    EXPECT_EQ(42u, Device().Chunks().draws[0].ranges[0].vertexCount);
    EXPECT_EQ(sizeof(HaloVertex), Device().Chunks().stride);

    // The draw count must still be 1 after this second call, so a replacement shader makes the
    // manager skip drawing.
    results.replacementShader = m_Error;
    manager.RenderRenderable(results);
    EXPECT_EQ(1u, Device().Chunks().draws.size());
    // The manager is not owned by the test, so its halos must be taken out again.
    for (int32_t handle : {near, far, behind})
        manager.RemoveHalo(handle);
}
} // namespace
