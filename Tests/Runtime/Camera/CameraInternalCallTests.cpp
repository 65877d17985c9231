// The managed Camera's natives on real cameras: settings, the layer cull distance checks, the camera
// lists, the main camera, the ray cast from a camera through a fake ray-cast interface, the receiver
// conversion and the module's registration.
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Managed/ZentuEngine/Camera.h"
#include "Managed/ZentuEngine/NativeHolders.h"
#include "Platform/ManagedRuntime/Image.h"
#include "Platform/ManagedRuntime/InternalCalls.h"
#include "Runtime/Core/Math/Gradient.h"
#include "Runtime/Camera/BlitInternalCalls.h"
#include "Runtime/Camera/CameraInternalCalls.h"
#include "Runtime/Camera/CullingGroup.h"
#include "Runtime/Camera/GLInternalCalls.h"
#include "Runtime/Camera/RenderingValueInternalCalls.h"
#include "Runtime/Mono/InternalCalls/InternalCallConventions.h"
#include "Runtime/Mono/InternalCalls/InternalCallLists.h"
#include "Runtime/Mono/ScriptingManager.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GlobalCallbacks.h"
#include "Runtime/Player/ModuleInterfaces.h"
#include "Tests/Runtime/Camera/CameraTestSupport.h"
#include "Tests/Runtime/Mono/InternalCallTestSupport.h"
#include "Tests/Runtime/Mono/NativesTestEnvironment.h"
#include "Tests/Support/ConsoleCapture.h"

// The image that the journal class at the end is registered in, which lets its handlers be looked
// up by name like those of a script.
ZM_DEFINE_IMAGE(CameraEventTestImage, "CameraEventTests");

namespace
{
// Giving a game object this tag is what makes its camera a candidate for Camera_get_main.
constexpr int kMainCameraTag = 5;

// A script's handlers of the managed camera events, journaled in order.
class CameraEventJournal : public System::Object
{
    ZM_CLASS(CameraEventJournal, System::Object)
public:
    // Static, like the handlers, because the delegates are created without a target object. It
    // therefore outlives a test and has to be cleared before use.
    static inline std::vector<std::string> events;
    static void PreCull(ZentuEngine::Camera* camera) { Record("pre cull", camera); }
    static void PreRender(ZentuEngine::Camera* camera) { Record("pre render", camera); }
    static void PostRender(ZentuEngine::Camera* camera) { Record("post render", camera); }
    static inline ZentuEngine::Camera* expected = nullptr;

private:
    static void Record(const char* event, ZentuEngine::Camera* camera)
    {
        // Wrappers are compared by address, so an event raised for the wrong camera shows up in
        // the journal as different text and fails the comparison.
        events.push_back(camera == expected ? event : "another camera");
    }
};

// Looks the handler up by name with one parameter and wraps it in a delegate; the target is null
// because the handlers are static. The name must match a ZM_METHOD entry at the end.
ZentuEngine::CameraEventCallback* CameraEventHandler(const char* method)
{
    const zm::MethodRecord* record = zm::FindMethod(CameraEventJournal::StaticClass(), method, 1);
    EXPECT_NE(nullptr, record) << method;
    return static_cast<ZentuEngine::CameraEventCallback*>(
        zm::NewDelegate(ZentuEngine::CameraEventCallback::StaticClass(), nullptr, record));
}

// The tests compare these results by address, so they rely on repeated calls for one camera
// returning the same wrapper.
System::Object* WrapCamera(Camera& camera)
{
    return GetOrCreateScriptingWrapper(&camera);
}

// Fills the array with first, first + 1 and so on, so a value copied to the wrong place is
// noticed. A count of 32 from 10 ends at 41.
System::Array* FloatArray(int count, float first)
{
    System::Array* array = CreateScriptingArray(zm::ClassOf<float>(), count);
    for (int i = 0; i < count; ++i)
        static_cast<float*>(ScriptingArrayElementAddress(array, 0, sizeof(float)))[i] = first + float(i);
    return array;
}

System::Array* CameraArray(int count)
{
    return CreateScriptingArray(GetScriptingManager().GetClassForClassID(kClassCamera), count);
}

// Records the casts it is asked for and hits the game object it is given (none: no hit).
class RecordingRaycast : public IRaycast
{
public:
    // This and RaycastAll exist just to satisfy the interface; they report no hits and record
    // nothing.
    int Intersect(const IntersectSegment*, int, IntersectHit*, int, bool, int) override { return 0; }
    // Stores the arguments of the latest cast and reports a hit exactly when target is set. The
    // native then gets the object from GetHitGameObject, which returns that same target.
    bool Raycast(const Ray& ray, int layerMask, int triggerInteraction, RaycastHit& hit, float maxDistance) override
    {
        ++casts;
        lastRay = ray;
        lastMask = layerMask;
        lastTriggerInteraction = triggerInteraction;
        lastDistance = maxDistance;
        hit.distance = 1.0f;
        return target != nullptr;
    }
    void RaycastAll(const Ray&, int, int, dynamic_array<RaycastHit>&, float) override {}
    GameObject* GetHitGameObject(const RaycastHit&) const override { return target; }

    GameObject* target = nullptr;
    int casts = 0;
    Ray lastRay = {};
    int lastMask = 0;
    int lastTriggerInteraction = 0;
    float lastDistance = 0.0f;
};

class CameraInternalCalls : public CameraTest
{
protected:
    void TearDown() override
    {
        // The tests install a local RecordingRaycast that no longer exists when TearDown runs, so
        // the global pointer to it is cleared before the base fixture does its own cleanup.
        SetRaycastInterface(nullptr);
        CameraTest::TearDown();
    }
};

// Writes each setting through its managed-facing native and reads it back, mostly through the
// matching getter.
TEST_F(CameraInternalCalls, SettersReachTheCameraAndGettersReadIt)
{
    Camera& camera = NewCamera("eye");
    System::Object* self = WrapCamera(camera);
    Camera_set_fieldOfView(self, 40.0f);
    Camera_set_nearClipPlane(self, 0.5f);
    Camera_set_farClipPlane(self, 250.0f);
    Camera_set_orthographicSize(self, 7.0f);
    Camera_set_orthographic(self, true);
    Camera_set_depth(self, 3.0f);
    Camera_set_aspect(self, 2.0f);
    Camera_set_clearFlags(self, 2);
    // As a signed int, -2 is every layer bit except bit 0, so the mask has to survive the trip
    // with its sign.
    Camera_set_cullingMask(self, -2);
    Camera_set_renderingPath(self, 3);
    const ColorRGBA sea(0.1f, 0.3f, 0.6f, 1.0f);
    Camera_INTERNAL_set_backgroundColor(self, &sea);

    EXPECT_EQ(40.0f, Camera_get_fieldOfView(self));
    EXPECT_EQ(0.5f, Camera_get_nearClipPlane(self));
    EXPECT_EQ(250.0f, Camera_get_farClipPlane(self));
    EXPECT_EQ(7.0f, Camera_get_orthographicSize(self));
    EXPECT_TRUE(Camera_get_orthographic(self));
    EXPECT_EQ(3.0f, Camera_get_depth(self));
    EXPECT_EQ(2.0f, Camera_get_aspect(self));
    EXPECT_EQ(2, Camera_get_clearFlags(self));
    EXPECT_EQ(-2, Camera_get_cullingMask(self));
    // Read from the camera itself, to compare the stored path rather than what a getter might make
    // of it.
    EXPECT_EQ(3, camera.GetStoredRenderingPath());
    ColorRGBA read;
    Camera_INTERNAL_get_backgroundColor(self, &read);
    EXPECT_EQ(sea, read);

    Matrix4x4f projection = Matrix4x4f::identity;
    // One element is changed so that the matrix differs from identity; the comparison is then bit
    // for bit. The view matrix below is handled the same way.
    projection.m_Data[0] = 3.0f;
    Camera_INTERNAL_set_projectionMatrix(self, &projection);
    Matrix4x4f readMatrix;
    Camera_INTERNAL_get_projectionMatrix(self, &readMatrix);
    EXPECT_EQ(0, std::memcmp(&projection, &readMatrix, sizeof(Matrix4x4f)));
    Matrix4x4f view = Matrix4x4f::identity;
    view.m_Data[12] = -4.0f;
    Camera_INTERNAL_set_worldToCameraMatrix(self, &view);
    Camera_INTERNAL_get_worldToCameraMatrix(self, &readMatrix);
    EXPECT_EQ(0, std::memcmp(&view, &readMatrix, sizeof(Matrix4x4f)));

    // No viewport was set, so the rectangle is the whole 1280 by 720 screen. The aspect of 2 set
    // above does not change it.
    Rectf pixels;
    Camera_INTERNAL_get_pixelRect(self, &pixels);
    EXPECT_EQ(1280.0f, pixels.width);
    EXPECT_EQ(720.0f, pixels.height);
}

TEST_F(CameraInternalCalls, LayerCullDistancesTakeExactlyThirtyTwoFloats)
{
    Camera& camera = NewCamera("eye");
    System::Object* self = WrapCamera(camera);
    EXPECT_EQ("System.NullReferenceException: (null)", RaisedBy([&] { Camera_set_layerCullDistances(self, nullptr); }));
    // The bad arrays start at 9, so a copy made before the length check would leave 9 instead of 0
    // in the first distance.
    for (int count : {0, 31, 33})
    {
        EXPECT_EQ("ZentuEngine.ZentuException:  Array needs to contain exactly 32 floats for layerCullDistances.",
                  RaisedBy([&] { Camera_set_layerCullDistances(self, FloatArray(count, 9.0f)); }))
            << count;
        EXPECT_EQ(0.0f, camera.GetLayerCullDistances()[0]) << "a refused array changes nothing";
    }
    Camera_set_layerCullDistances(self, FloatArray(32, 10.0f));
    for (int i = 0; i < 32; ++i)
        EXPECT_EQ(10.0f + float(i), camera.GetLayerCullDistances()[i]) << i;
}

TEST_F(CameraInternalCalls, AllCamerasListOnScreenThenOffScreenAndNullTheRest)
{
    // The cameras are created in the opposite order to their depths, so the list can only come out
    // right if it is sorted.
    Camera& front = NewCamera("front", 1.0f);
    Camera& back = NewCamera("back", -1.0f);
    Camera& mirror = NewCamera("mirror");
    FakeRenderTexture target(900001, 64, 64);
    // Rendering into a texture is what makes this camera off-screen, and so puts it after the
    // other two.
    mirror.SetTargetTexture(&target);
    // Applied before the lists are read, so that the new cameras and the changed target are
    // counted.
    Manager().ApplyPendingCameraChanges();
    ASSERT_EQ(3, Camera_get_allCamerasCount());

    EXPECT_EQ("System.NullReferenceException: (null)", RaisedBy([] { Camera_GetAllCameras(nullptr); }));
    // Two slots for three cameras: the call has to refuse the array before it writes to it.
    System::Array* small = CameraArray(2);
    EXPECT_EQ("System.ArgumentException: Passed in array to fill with cameras is to small to hold the number of "
              "cameras. Use Camera.allCamerasCount to get the needed size.",
              RaisedBy([&] { Camera_GetAllCameras(small); }));
    EXPECT_EQ(nullptr, GetScriptingArrayReferenceElement(small, 0)) << "a too-short array is left untouched";

    // Two slots more than needed; the last one gets an old entry, to show that the call clears
    // everything past the cameras it wrote.
    System::Array* cameras = CameraArray(5);
    *ScriptingArrayReferenceElementAddress(cameras, 4) = WrapCamera(front);
    EXPECT_EQ(3, Camera_GetAllCameras(cameras));
    EXPECT_EQ(WrapCamera(back), GetScriptingArrayReferenceElement(cameras, 0)) << "on-screen cameras in depth order";
    EXPECT_EQ(WrapCamera(front), GetScriptingArrayReferenceElement(cameras, 1));
    EXPECT_EQ(WrapCamera(mirror), GetScriptingArrayReferenceElement(cameras, 2));
    EXPECT_EQ(nullptr, GetScriptingArrayReferenceElement(cameras, 3));
    EXPECT_EQ(nullptr, GetScriptingArrayReferenceElement(cameras, 4)) << "stale elements are cleared";

    // Back to the screen through the native: a null texture.
    Camera_set_targetTexture(WrapCamera(mirror), nullptr);
    Manager().ApplyPendingCameraChanges();
    // Without a target texture the mirror joins the other two, so the on-screen list grows from
    // two to three.
    EXPECT_EQ(3, static_cast<int>(Manager().GetOnscreenCameras().size()));
    EXPECT_EQ(nullptr, Camera_get_targetTexture(WrapCamera(mirror)));
}

TEST_F(CameraInternalCalls, MainIsTheFirstEnabledCameraTaggedMainCamera)
{
    EXPECT_EQ(nullptr, Camera_get_main());
    Camera& disabled = NewCamera("disabled");
    // The tag is right but the camera is disabled, so this one tests the enabled condition alone;
    // the untagged camera below tests the tag alone.
    disabled.GetGameObject().SetTag(kMainCameraTag);
    disabled.SetEnabled(false);
    EXPECT_EQ(nullptr, Camera_get_main()) << "a disabled camera is never the main one";
    Camera& untagged = NewCamera("untagged");
    EXPECT_EQ(nullptr, Camera_get_main());
    untagged.GetGameObject().SetTag(kMainCameraTag);
    EXPECT_EQ(WrapCamera(untagged), Camera_get_main());

    // The current camera is separate from the main one: it stays null although a main camera
    // exists, until the manager is told which it is.
    EXPECT_EQ(nullptr, Camera_get_current());
    Manager().SetCurrentCamera(&untagged);
    EXPECT_EQ(WrapCamera(untagged), Camera_get_current());
}

TEST_F(CameraInternalCalls, RaycastUsesTheCamerasLayersAndANormalisedRay)
{
    Camera& camera = NewCamera("eye");
    System::Object* self = WrapCamera(camera);
    GameObject& wreck = NewGameObject("wreck");
    // The direction has length 4 on purpose, so that the normalised (0, 0, 1) expected below
    // differs from the input.
    const Ray ray = {Vector3f(1, 2, 3), Vector3f(0, 0, 4)};
    // Called before any interface is installed: the native must return null rather than fail.
    EXPECT_EQ(nullptr, Camera_INTERNAL_CALL_RaycastTry(self, &ray, 100.0f, -1, 0)) << "no ray-cast interface";

    RecordingRaycast raycast;
    raycast.target = &wreck;
    SetRaycastInterface(&raycast);
    // 0x17 is layers 0, 1, 2 and 4. Taking out Ignore Raycast, layer 2, leaves 0x13. The call
    // passes a mask of 0, which would give 0 here if it were used.
    camera.SetCullingMask(0x17);
    EXPECT_EQ(GetOrCreateScriptingWrapper(&wreck), Camera_INTERNAL_CALL_RaycastTry(self, &ray, 100.0f, 0, 2));
    EXPECT_EQ(0x13, raycast.lastMask) << "the culling mask without Ignore Raycast; the argument mask is unused";
    EXPECT_EQ(Vector3f(0, 0, 1), raycast.lastRay.direction);
    EXPECT_EQ(Vector3f(1, 2, 3), raycast.lastRay.origin);
    EXPECT_EQ(2, raycast.lastTriggerInteraction);
    EXPECT_EQ(100.0f, raycast.lastDistance);

    // Degenerate casts never reach the interface.
    const Ray still = {Vector3f(1, 2, 3), Vector3f(0, 0, 1e-6f)};
    struct Case
    {
        const Ray* ray;
        float distance;
    };
    // Covers a direction of length 1e-6, a distance of 1e-8 and a distance of 0; each returns null
    // although the fake has a target to hit.
    for (Case c : {Case{&still, 100.0f}, Case{&ray, 1e-8f}, Case{&ray, 0.0f}})
        EXPECT_EQ(nullptr, Camera_INTERNAL_CALL_RaycastTry(self, c.ray, c.distance, -1, 0)) << c.distance;
    // Still the single valid cast from above, so the three degenerate ones were stopped inside the
    // native.
    EXPECT_EQ(1, raycast.casts);

    raycast.target = nullptr;
    EXPECT_EQ(nullptr, Camera_INTERNAL_CALL_RaycastTry(self, &ray, 100.0f, -1, 0)) << "a miss";
    // The previous cast left 0x13 in lastMask, so reading 0 below also shows that the interface
    // was called this time.
    camera.SetCullingMask(1u << 2);
    Camera_INTERNAL_CALL_RaycastTry(self, &ray, 100.0f, -1, 0);
    EXPECT_EQ(0, raycast.lastMask) << "a camera that sees only Ignore Raycast casts against no layer";
}

TEST_F(CameraInternalCalls, ScreenPointToRayIgnoresTheDepthOfThePoint)
{
    Camera& camera = NewCamera("eye");
    // Both points are the centre of the 1280 by 720 screen and differ only in depth.
    const Vector3f near(640, 360, 0), far(640, 360, 50);
    const Ray a = Camera_INTERNAL_CALL_ScreenPointToRay(WrapCamera(camera), &near);
    const Ray b = Camera_INTERNAL_CALL_ScreenPointToRay(WrapCamera(camera), &far);
    EXPECT_EQ(a.origin, b.origin);
    EXPECT_EQ(a.direction, b.direction);
    // Unlike the ray, this conversion does use the depth: going to the world and back has to
    // return 50 as z. The tolerance allows for rounding in the matrix steps.
    const Vector3f world = Camera_INTERNAL_CALL_ScreenToWorldPoint(WrapCamera(camera), &far);
    const Vector3f back = Camera_INTERNAL_CALL_WorldToScreenPoint(WrapCamera(camera), &world);
    EXPECT_NEAR(640.0f, back.x, 1e-3f);
    EXPECT_NEAR(360.0f, back.y, 1e-3f);
    EXPECT_NEAR(50.0f, back.z, 1e-3f);
}

TEST_F(CameraInternalCalls, ANullOrDestroyedCameraRaisesNullReference)
{
    Camera& camera = NewCamera("eye");
    // Taken while the camera is alive, because it is the wrapper that remains after the native
    // object is deleted that is being tested.
    System::Object* stale = WrapCamera(camera);
    // Emptied before the camera is deleted, so that the fixture's list keeps no entry for it.
    m_Cameras.clear();
    DeleteObject(&camera);
    // The null is cast so that both entries of the list have the same type.
    for (System::Object* receiver : {static_cast<System::Object*>(nullptr), stale})
    {
        EXPECT_EQ("System.NullReferenceException: ", RaisedBy([&] { Camera_get_depth(receiver); }));
        // Receiver and array are both unusable here. The empty message is the receiver's; a null
        // array on a live camera gives "(null)", as the layer cull distance test shows. So the
        // receiver is checked first.
        EXPECT_EQ("System.NullReferenceException: ",
                  RaisedBy([&] { Camera_set_layerCullDistances(receiver, nullptr); }));
        EXPECT_EQ("System.NullReferenceException: ", RaisedBy(
                                                         [&]
                                                         {
                                                             const Ray ray = {Vector3f(0, 0, 0), Vector3f(0, 0, 1)};
                                                             Camera_INTERNAL_CALL_RaycastTry(receiver, &ray, 1.0f, -1,
                                                                                             0);
                                                         }));
    }
}

// The callback in the test below captures nothing, so it needs a global to pass back the camera it
// was given.
Camera* g_ScriptRenderedCamera = nullptr;

TEST_F(CameraInternalCalls, RenderDrawsADisabledCameraOutsideTheFrame)
{
    Camera& camera = NewCamera("Reflection");
    camera.SetEnabled(false);
    const auto record = [](Camera& rendered) { g_ScriptRenderedCamera = &rendered; };
    // The same callback is registered and taken off again right after the render, so it does not
    // stay in the global callbacks for later tests.
    GetGlobalCallbacks().cameraWillRenderFromScript.Register(record);
    g_ScriptRenderedCamera = nullptr;
    Camera_Render(WrapCamera(camera));
    GetGlobalCallbacks().cameraWillRenderFromScript.Unregister(record);
    // The camera is disabled, so this call can only come from the explicit render request.
    EXPECT_EQ(&camera, g_ScriptRenderedCamera);
    EXPECT_FALSE(camera.IsRendering()) << "the render is over when the call returns";
}

TEST_F(CameraInternalCalls, EveryCameraRenderRunsTheManagedCameraEvents)
{
    Camera& camera = NewCamera("Main");
    using ZentuEngine::Camera;
    CameraEventJournal::events.clear();
    // Camera now names the managed class, because of the using declaration above; the native
    // camera was declared before it. The expected wrapper must be set before rendering, since the
    // handlers compare against it.
    CameraEventJournal::expected = static_cast<Camera*>(WrapCamera(camera));
    Camera::preCullCallback = CameraEventHandler("PreCull");
    Camera::preRenderCallback = CameraEventHandler("PreRender");
    Camera::postRenderCallback = CameraEventHandler("PostRender");
    Manager().RenderCameras();
    // The callbacks are static fields, so they are reset before the check; otherwise cameras
    // rendered by later tests would still write to the journal.
    Camera::preCullCallback = nullptr;
    Camera::preRenderCallback = nullptr;
    Camera::postRenderCallback = nullptr;
    // Comparing the whole list checks the order as well as that each event came exactly once.
    EXPECT_EQ(CameraEventJournal::events, std::vector<std::string>({"pre cull", "pre render", "post render"}));
}

TEST(RenderingValueInternalCalls, HarmonicsAreClearedAndLitInPlace)
{
    SphericalHarmonicsL2 sh;
    // Filled with a value other than zero, so that the clearing is visible.
    for (float& value : sh.sh)
        value = 7.0f;
    SphericalHarmonicsL2_INTERNAL_CALL_ClearInternal(&sh);
    for (float value : sh.sh)
        ASSERT_EQ(0.0f, value);

    const ColorRGBA ambient(0.25f, 0.5f, 0.75f, 1.0f);
    SphericalHarmonicsL2_INTERNAL_CALL_AddAmbientLightInternal(&ambient, &sh);
    // Added twice to show that light accumulates instead of replacing what is there: red 0.25
    // gives 0.5 in the constant term, and the other eight coefficients stay 0.
    SphericalHarmonicsL2_INTERNAL_CALL_AddAmbientLightInternal(&ambient, &sh);
    for (int channel = 0; channel < 3; ++channel)
    {
        // Steps from r through the next floats of the colour, so channels 0, 1 and 2 compare with
        // 0.25, 0.5 and 0.75 doubled.
        EXPECT_EQ(2.0f * (&ambient.r)[channel], sh.GetCoefficient(channel, 0)) << channel;
        for (int i = 1; i < 9; ++i)
            EXPECT_EQ(0.0f, sh.GetCoefficient(channel, i)) << channel << " " << i;
    }

    // A light from straight above adds to the y term (index 1) of the lit channel only.
    const Vector3f up(0, 1, 0);
    const ColorRGBA red(1, 0, 0, 1);
    SphericalHarmonicsL2 lit;
    // Adding a light builds on the existing coefficients, so they have to start at zero.
    lit.SetZero();
    SphericalHarmonicsL2_INTERNAL_CALL_AddDirectionalLightInternal(&up, &red, &lit);
    EXPECT_NE(0.0f, lit.GetCoefficient(0, 1));
    EXPECT_EQ(0.0f, lit.GetCoefficient(0, 2));
    EXPECT_EQ(0.0f, lit.GetCoefficient(0, 3));
    // The light is pure red, so the same term of the green channel must stay empty.
    EXPECT_EQ(0.0f, lit.GetCoefficient(1, 1));
}

TEST(RenderingValueInternalCalls, AGradientRecordIsFreedOnceAndTheFieldCleared)
{
    auto* holder = zm::New<ZentuEngine::Gradient>();
    Gradient_Init(holder);
    ASSERT_NE(nullptr, holder->m_Ptr);
    const auto* record = static_cast<const GradientNEW*>(holder->m_Ptr);
    EXPECT_EQ(2, record->m_NumColorKeys) << "the default gradient";
    Gradient_Cleanup(holder);
    EXPECT_EQ(nullptr, holder->m_Ptr);
    Gradient_Cleanup(holder); // the finalizer after an explicit cleanup: nothing left to free
    EXPECT_EQ(nullptr, holder->m_Ptr);
}

TEST(RenderingValueInternalCalls, ACullingGroupIsDisposedOnceAndAnUndisposedOneIsReportedFirst)
{
    // The natives read only the holder's first field: a Gradient holder stands in for the managed
    // CullingGroup, whose class belongs to the managed API.
    auto* holder = zm::New<ZentuEngine::Gradient>();
    // A reference to the holder's own field: what is stored through it is what the natives see,
    // and when they clear the field, slot reads null.
    CullingGroup*& slot = ScriptingHolderSlot<CullingGroup>(holder);
    // The count is global, so the test compares against its starting value instead of assuming
    // zero.
    const int before = GetCullingGroupCount();
    slot = ZentuNew<CullingGroup>(kMemCulling, 0u);
    EXPECT_EQ(before + 1, GetCullingGroupCount());
    CullingGroup_Dispose(holder);
    EXPECT_EQ(nullptr, slot);
    EXPECT_EQ(before, GetCullingGroupCount());
    CullingGroup_Dispose(holder); // the finalizer after an explicit Dispose: nothing left
    // A null holder is accepted too, and the count above it is unaffected.
    CullingGroup_Dispose(nullptr);

    // The second group is left undisposed on purpose. The finalizer path has to report it and
    // still release it, so the slot ends up null and the count returns to its start.
    slot = ZentuNew<CullingGroup>(kMemCulling, 0u);
    ConsoleCapture console;
    CullingGroup_FinalizerFailure(holder);
    EXPECT_NE(std::string::npos, console.Text().find(kCullingGroupNotDisposed));
    EXPECT_EQ(nullptr, slot);
    EXPECT_EQ(before, GetCullingGroupCount());
}

// The missing material is reported on the console, even with source and destination null as well.
TEST(BlitInternalCalls, ANullMaterialIsReportedAndNothingIsDrawn)
{
    ConsoleCapture console;
    Graphics_Internal_BlitMaterial(nullptr, nullptr, nullptr, -1, true);
    EXPECT_NE(std::string::npos, console.Text().find("Graphics.Blit: material is null"));
}

TEST_F(CameraInternalCalls, RevertBackfacingFlipsTheDevicesFrontFaceBothWays)
{
    GfxDevice& device = *GetGfxDevice();
    // The initial winding is remembered rather than assumed; switching the flag on must give its
    // opposite, and switching it off must restore it.
    const bool clockwise = device.IsFrontFaceClockwise();
    GL_SetRevertBackfacing(true);
    EXPECT_TRUE(device.GetRevertBackfacing());
    EXPECT_NE(clockwise, device.IsFrontFaceClockwise());
    GL_SetRevertBackfacing(false);
    EXPECT_FALSE(device.GetRevertBackfacing());
    EXPECT_EQ(clockwise, device.IsFrontFaceClockwise());
}

TEST(CameraModule, RegistrationBindsTheCameraKeys)
{
    const std::vector<std::string> bound = BoundModuleInternalCallKeys();
    // Putting the keys in a set drops duplicates, so the size below counts distinct natives.
    const std::set<std::string> keys(bound.begin(), bound.end());
    // The engine API's Camera has 42 internal calls, the legacy GUI elements 3, CullingGroup 2,
    // SortingLayer 1, SphericalHarmonicsL2 3, Gradient 2, Gizmos 2, Graphics.Blit 1 and GL 1 (Sprite's and
    // Sprites.DataUtility's are the textures module's, Light's the lighting module's).
    EXPECT_EQ(57u, keys.size());
    EXPECT_EQ(1u, keys.count("ZentuEngine.Graphics::Internal_BlitMaterial"));
    EXPECT_EQ(1u, keys.count("ZentuEngine.GL::SetRevertBackfacing"));
}
} // namespace

// A handler can be found by name only if it is listed here, so a new one needs both a static
// method in the journal and an entry in this table.
ZM_BEGIN_CLASS(CameraEventJournal, CameraEventTestImage, "", "CameraEventJournal")
ZM_METHOD(PreCull, zm::MethodAttr::Public)
ZM_METHOD(PreRender, zm::MethodAttr::Public)
ZM_METHOD(PostRender, zm::MethodAttr::Public)
ZM_END_CLASS()
