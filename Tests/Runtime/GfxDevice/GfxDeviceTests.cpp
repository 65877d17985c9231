/*
 * Exercises the base GfxDevice without a real back end: global accessors, initial state, matrices,
 * ids, surfaces, buffer lists, shared data, plugin events and frames. Most tests build a device on
 * the stack, call it and read back the builtin shader values or its records. Those that need the
 * main-thread device, the texture id map or the plugin list change process-wide state, so they set
 * it up and clear it again themselves.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <set>
#include <thread>
#include <vector>

#include "Runtime/Core/Memory/Memory.h"
#include "Runtime/Core/Threads/ThreadSharedObject.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Player/ModuleInterfaces.h"
#include "Runtime/GfxDevice/GfxThreadableDevice.h"
#include "Tests/Support/ConsoleCapture.h"
#include "Runtime/GfxDevice/TextureIdMap.h"

namespace
{
Matrix4x4f MakeProjection()
{
    // Get takes row and column. With the offset added, row 1 has two entries other than zero, so a
    // flip that only negates the scale is noticed.
    Matrix4x4f projection;
    projection.SetPerspective(60.0f, 1.5f, 0.3f, 100.0f);
    projection.Get(1, 3) = 0.25f; // a y offset, so that its flip shows
    return projection;
}

TEST(GfxDeviceAccessors, RealDeviceFallsBackToTheMainThreadDevice)
{
    // Starts from no device, whatever ran before.
    SetGfxDevice(nullptr);
    EXPECT_FALSE(GfxDeviceExists());
    EXPECT_EQ(nullptr, GetRealGfxDevice());

    GfxDevice* device = CreateNullGfxDevice();
    SetGfxDevice(device);
    EXPECT_TRUE(GfxDeviceExists());
    EXPECT_EQ(device, GetGfxDevice());
    EXPECT_EQ(device, PeekGfxDevice());
    // With no real device of its own set, the accessor answers with the main-thread device.
    EXPECT_EQ(device, GetRealGfxDevice());
    EXPECT_EQ(device, PeekRealGfxDevice());

    GfxDevice* real = CreateNullGfxDevice();
    SetRealGfxDevice(real);
    // Once set, the real device takes precedence, and destroying it below brings the fallback
    // back.
    EXPECT_EQ(real, GetRealGfxDevice());
    EXPECT_TRUE(CurrentThreadIsGraphicsThread());
    DestroyRealGfxDevice();
    EXPECT_EQ(device, GetRealGfxDevice());
    SetGfxDevice(nullptr);
    EXPECT_FALSE(GfxDeviceExists());
}

TEST(GfxDeviceConstruction, StartsWithTheDocumentedState)
{
    GfxDevice device;
    const BuiltinShaderValues& values = device.GetBuiltinParamValues();
    for (int i = 0; i < kBuiltinVectorCount; ++i)
    {
        // Vectors 8 to 15 start as (1, 0, 0, 0) and the others as zero.
        const float x = (i >= 8 && i <= 15) ? 1.0f : 0.0f;
        EXPECT_EQ(Vector4f(x, 0, 0, 0), values.vectors[i]) << "vector " << i;
    }
    for (const Matrix4x4f& matrix : values.matrices)
        for (float element : matrix.m_Data)
            EXPECT_EQ(0.0f, element);
    for (const BuiltinTextureEnv& texture : values.textures)
    {
        EXPECT_EQ(0, texture.textureID);
        EXPECT_EQ(5, texture.assignedDimension);
        EXPECT_EQ(-1, texture.stOffset);
        EXPECT_EQ(1.0f, texture.scale[0]);
        EXPECT_EQ(1.0f, texture.uvScale[1]);
        EXPECT_EQ(0.0f, texture.offset[0]);
        EXPECT_EQ(-1, texture.defaultTextureName);
    }
    // Four floats per vector, sixteen per matrix and 56 bytes per texture record. The sum matches
    // only if the struct has no padding and no further members.
    EXPECT_EQ(kBuiltinVectorCount * 16 + kBuiltinMatrixCount * 64 + kBuiltinTextureCount * 56,
              int(sizeof(BuiltinShaderValues)));
    // -1 means that no cull mode is forced; the plugin event test relies on the same value after
    // its reset.
    EXPECT_EQ(-1, device.GetForceCullMode());
    EXPECT_EQ(-1, device.GetActiveRenderTargetIndex());
    EXPECT_FALSE(device.IsInsideFrame());
    EXPECT_FALSE(device.IsInitialized());
    EXPECT_EQ(nullptr, device.GetBackBufferColorSurface());
    EXPECT_EQ(0, device.GetVariantKey());
    EXPECT_TRUE(device.ShouldPresentAtFrameEnd());
    EXPECT_EQ(0, device.GetDefaultRenderTextureFormat());
    EXPECT_EQ(2, device.GetDefaultHDRRenderTextureFormat());
}

TEST(GfxDeviceProjection, InvertingTwiceFlipsOnceAndFalseRestores)
{
    GfxDevice device;
    const Matrix4x4f projection = MakeProjection();
    device.SetProjectionMatrix(projection);
    // Both are references into the device's own values, so they show each change below without
    // being fetched again.
    const Matrix4x4f& stored = device.GetBuiltinParamValues().matrices[kShaderMatProj];
    const Vector4f& params = device.GetBuiltinParamValues().vectors[kShaderVecProjectionParams];

    device.SetInvertProjectionMatrix(true);
    // The second call must have no effect. If it negated the row again, the projection would be
    // upright while the flag still said inverted.
    device.SetInvertProjectionMatrix(true);
    EXPECT_EQ(-projection.Get(1, 1), stored.Get(1, 1));
    EXPECT_EQ(-projection.Get(1, 3), stored.Get(1, 3));
    EXPECT_EQ(projection.Get(0, 0), stored.Get(0, 0));
    EXPECT_EQ(-1.0f, params.x);

    device.SetInvertProjectionMatrix(false);
    // Compared byte for byte, so switching the flag off has to bring back the exact matrix and not
    // one close to it.
    EXPECT_EQ(0, std::memcmp(&projection, &stored, sizeof(projection)));
    EXPECT_EQ(1.0f, params.x);
}

TEST(GfxDeviceProjection, DeviceConventionMapsDepthAndOptionallyFlipsY)
{
    GfxDevice device;
    const Matrix4x4f projection = MakeProjection();
    Matrix4x4f openGL = projection;
    // With the second argument set the matrix stays in OpenGL form, and the flip asked for by the
    // third is not applied either.
    device.CalculateDeviceProjectionMatrix(openGL, true, true);
    EXPECT_EQ(0, std::memcmp(&projection, &openGL, sizeof(projection)));

    Matrix4x4f flipped = projection;
    device.CalculateDeviceProjectionMatrix(flipped, false, true);
    for (int column = 0; column < 4; ++column)
    {
        EXPECT_EQ(-projection.Get(1, column), flipped.Get(1, column));
        // Moves clip depth from -w..w to 0..w: z = -w gives 0 and z = w gives w. The w row has to
        // stay as it is, because this step reads it and the perspective divide depends on it.
        EXPECT_EQ(projection.Get(2, column) * 0.5f + projection.Get(3, column) * 0.5f, flipped.Get(2, column));
        EXPECT_EQ(projection.Get(3, column), flipped.Get(3, column));
    }
    Matrix4x4f upright = projection;
    // Depth is converted here as well, but without the flip the y scale keeps its sign.
    device.CalculateDeviceProjectionMatrix(upright, false, false);
    EXPECT_EQ(projection.Get(1, 1), upright.Get(1, 1));
}

TEST(GfxDeviceProjection, ViewAndProjectionWriteTheBuiltinMatrices)
{
    GfxDevice device;
    Matrix4x4f view;
    view.SetTranslate(Vector3f(1, 2, 3));
    const Matrix4x4f projection = MakeProjection();
    device.SetViewMatrix(view);
    device.SetProjectionMatrix(projection);
    Matrix4x4f expected = projection;
    // The order is projection times view. Repeating the device's own multiplication gives the same
    // rounding, which is what allows the byte comparison.
    expected.MultiplyInPlace(view);
    const BuiltinShaderValues& values = device.GetBuiltinParamValues();
    EXPECT_EQ(0, std::memcmp(&view, &values.matrices[kShaderMatView], sizeof(view)));
    EXPECT_EQ(0, std::memcmp(&expected, &values.matrices[kShaderMatViewProj], sizeof(expected)));

    Matrix4x4f world;
    world.SetTranslate(Vector3f(0, 0, -5));
    device.SetWorldMatrix(world);
    // View times world, so the object is moved into the world before the view applies.
    Matrix4x4f worldView = view;
    worldView.MultiplyInPlace(world);
    EXPECT_EQ(0, std::memcmp(&worldView, &device.GetWorldViewMatrix(), sizeof(worldView)));
}

TEST(GfxDeviceLODFade, QuantisesToSixteenthsCappedAtFifteen)
{
    struct Case
    {
        float fade;
        float quantised;
    } cases[] = {{1.0f, 15.0f / 16.0f}, {0.5f, 0.5f}, {0.99f, 15.0f / 16.0f}, {0.1f, 1.0f / 16.0f}, {0.0f, 0.0f}};
    GfxDevice device;
    for (const Case& c : cases)
    {
        device.SetLODFade(c.fade);
        EXPECT_EQ(Vector4f(c.fade, c.quantised, 0, 0), device.GetBuiltinParamValues().vectors[kShaderVecLODFade])
            << c.fade;
    }
}

TEST(GfxDeviceIds, TextureIdsAreNeverZeroAndDistinctAcrossThreads)
{
    GfxDevice device;
    const int kThreads = 4;
    const int kPerThread = 5000;
    // Each thread fills a list of its own, so the id counter in the device is the only thing they
    // share.
    std::vector<std::vector<TextureID>> taken(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < kPerThread; ++i)
                taken[t].push_back(device.CreateTextureID());
        });
    // The lists may be read only after all threads have finished.
    for (std::thread& thread : threads)
        thread.join();
    std::set<TextureID> all;
    for (const std::vector<TextureID>& ids : taken)
        all.insert(ids.begin(), ids.end());
    // A set drops duplicates, so an id given to two threads would bring the size below 20000.
    EXPECT_EQ(size_t(kThreads * kPerThread), all.size());
    EXPECT_EQ(0u, all.count(0));
    EXPECT_NE(0, device.CreateComputeBufferID());
}

TEST(GfxDeviceTextures, NativeTexturesEnterAndLeaveTheMap)
{
    // The map exists apart from the device, so the test creates it before registering anything and
    // destroys it at the end.
    CreateTextureIdMap();
    GfxDevice device;
    // Only the address matters here, so a local int can serve as the native texture.
    int native = 0;
    const TextureID id = device.CreateTextureID();
    device.RegisterNativeTexture(id, &native);
    EXPECT_EQ(&native, GetTextureIdMap()->Find(id));
    int other = 0;
    // Registering an id a second time replaces the stored pointer and needs no delete in between.
    device.RegisterNativeTexture(id, &other);
    EXPECT_EQ(&other, GetTextureIdMap()->Find(id));
    device.DeleteTexture(id);
    EXPECT_EQ(nullptr, GetTextureIdMap()->Find(id));
    DestroyTextureIdMap();
}

TEST(GfxDeviceSurfaces, RenderTargetsAndBackBufferRecords)
{
    GfxDevice device;
    RenderSurfaceBase* color = device.CreateRenderColorSurface(7, 320, 200, 1, 1, 2, 0, 0);
    RenderSurfaceBase* depth = device.CreateRenderDepthSurface(0, 320, 200, 1, 2, 1, 0);
    ASSERT_NE(nullptr, color);
    ASSERT_NE(nullptr, depth);
    EXPECT_EQ(1, color->isColor);
    EXPECT_EQ(0, depth->isColor);
    // Creating surfaces does not bind them; the target size stays 0 until SetRenderTargets.
    EXPECT_EQ(0, device.GetCurrentTargetWidth());

    RenderTargetSetup setup;
    // Clears the colour slots that are not set below, so that they hold null and not stack
    // contents.
    std::memset(&setup, 0, sizeof(setup));
    setup.color[0] = color;
    setup.depth = depth;
    setup.colorCount = 1;
    device.SetRenderTargets(setup);
    EXPECT_EQ(1, device.GetActiveRenderTargetCount());
    EXPECT_EQ(color, device.GetActiveRenderColorSurface(0));
    EXPECT_EQ(depth, device.GetActiveRenderDepthSurface());
    EXPECT_EQ(320, device.GetCurrentTargetWidth());
    EXPECT_EQ(200, device.GetCurrentTargetHeight());

    device.SetBackBufferColorSurface(color);
    ASSERT_NE(nullptr, device.GetBackBufferColorSurface());
    // The device keeps a record of its own with the same contents, not the caller's pointer.
    EXPECT_NE(color, device.GetBackBufferColorSurface());
    EXPECT_EQ(7, device.GetBackBufferColorSurface()->textureID);

    device.DestroyRenderSurface(color);
    device.DestroyRenderSurface(depth);
    // Destroying a bound surface also unbinds it, so the device is not left with a pointer to
    // freed memory, and the target size falls back to 0.
    EXPECT_EQ(nullptr, device.GetActiveRenderColorSurface(0));
    EXPECT_EQ(nullptr, device.GetActiveRenderDepthSurface());
    EXPECT_EQ(0, device.GetCurrentTargetWidth());
}

TEST(GfxDeviceBuffers, BufferListsLinkUnlinkAndRelink)
{
    GfxDevice device;
    GfxDevice::BufferListNode a, b;
    device.LinkVertexBuffer(a);
    device.LinkVertexBuffer(b);
    device.LinkIndexBuffer(a); // moves from the vertex list
    EXPECT_EQ(1u, device.CountVertexBuffers());
    EXPECT_EQ(1u, device.CountIndexBuffers());
    GfxDevice::UnlinkBuffer(b);
    // Unlinking a node that is in no list does nothing, so callers need not keep track of whether
    // it is linked.
    GfxDevice::UnlinkBuffer(b);
    EXPECT_EQ(0u, device.CountVertexBuffers());
}

// Counts destructions in an int outside the object, which can still be read once the object is
// gone.
struct Shared : ThreadSharedObject
{
    explicit Shared(int* destroyed) : destroyed(destroyed) {}
    ~Shared() override { ++*destroyed; }
    int* destroyed;
};

TEST(GfxDeviceRelease, SharedDataIsReleasedUnderItsLabel)
{
    GfxDevice device;
    int destroyed = 0;
    Shared* vertexData = ZentuNew<Shared>(kMemVertexData, &destroyed);
    // Adds a second reference to the one held since creation, so the first release must leave the
    // object alive and the second destroys it.
    vertexData->AddRef();
    device.ReleaseSharedVertexData(vertexData);
    EXPECT_EQ(0, destroyed);
    device.ReleaseSharedVertexData(vertexData);
    EXPECT_EQ(1, destroyed);
    // Each release function goes with one memory label, so the object has to be allocated under
    // that same label.
    device.ReleaseSharedTextureData(ZentuNew<Shared>(kMemTexture, &destroyed));
    device.ReleaseAsyncCommandArg(ZentuNew<Shared>(kMemTempJobAlloc, &destroyed));
    EXPECT_EQ(3, destroyed);
    // Null is accepted and ignored.
    device.ReleaseSharedTextureData(nullptr);
}

// At file scope because the plugin callbacks are plain functions and cannot carry a pointer to a
// test's own list.
std::vector<std::string> s_Events;

// Records the calls around a plugin event and then runs the base versions, so the device's own
// work still takes place.
class BracketDevice : public GfxDevice
{
public:
    void BeginPluginEvent() override
    {
        s_Events.push_back("begin");
        GfxDevice::BeginPluginEvent();
    }
    void EndPluginEvent() override
    {
        s_Events.push_back("end");
        GfxDevice::EndPluginEvent();
    }
};

void RecordEvent(GfxDevice*, int eventID)
{
    s_Events.push_back("event " + std::to_string(eventID));
}

// Adds a plugin from inside an event, so the list grows while it is being walked.
void RegistersAnother(GfxDevice*, int eventID)
{
    s_Events.push_back("adding " + std::to_string(eventID));
    AddNativePlugin("Added", "Plugins/libadded.so", {&RecordEvent, nullptr});
}

TEST(GfxDevicePluginEvents, EachCallbackIsBracketedAndTheListIsReread)
{
    s_Events.clear();
    RemoveAllNativePlugins();
    AddNativePlugin("Adder", "Plugins/libadder.so", {&RegistersAnother, nullptr});
    // Has no render callback, so it is passed over without a begin and end pair.
    AddNativePlugin("NoRenderEvent", "Plugins/libnone.so", {nullptr, nullptr});
    BracketDevice standalone;
    // Events to all plugins go through the main-thread device. This one was never set as such, so
    // nothing is called.
    standalone.IssuePluginEventToAll(1); // no main-thread device: nothing
    EXPECT_TRUE(s_Events.empty());

    SetGfxDevice(ZentuNew<BracketDevice>(kMemGfxDevice));
    // Set only so that its return to -1 below shows that the device state is reset around plugin
    // events.
    GetGfxDevice()->SetForceCullMode(kCullOff);
    GetGfxDevice()->IssuePluginEventToAll(5);
    // The plugin added during the walk still gets event 5, with its own begin and end, so the list
    // is read again after each callback.
    EXPECT_EQ((std::vector<std::string>{"begin", "adding 5", "end", "begin", "event 5", "end"}), s_Events);
    EXPECT_EQ(-1, GetGfxDevice()->GetForceCullMode());

    s_Events.clear();
    GetGfxDevice()->IssuePluginEvent(&RecordEvent, 9);
    EXPECT_EQ((std::vector<std::string>{"begin", "event 9", "end"}), s_Events);
    SetGfxDevice(nullptr);
    RemoveAllNativePlugins();
}

TEST(GfxThreadableDevice, BindingProgramsThroughSheetsOnlyLogs)
{
    GfxThreadableDevice device;
    ConsoleCapture console;
    // Null arguments will do, as the call only writes a message.
    device.SetShadersMainThread(nullptr, nullptr, nullptr);
    EXPECT_NE(std::string::npos,
              console.Text().find("Don't call SetShadersMainThread on threadable device! Use GraphicsHelper instead"));
}

TEST(GfxDeviceFrames, InsideFrameFlagAndPresentCount)
{
    GfxDevice device;
    device.BeginFrame();
    EXPECT_TRUE(device.IsInsideFrame());
    device.EndFrame();
    EXPECT_FALSE(device.IsInsideFrame());
    device.PresentToTarget(nullptr);
    EXPECT_EQ(1u, device.GetPresentedFrameCount());
    device.EndDynamicVBOFrame(); // no dynamic buffer without a backend
    EXPECT_EQ(nullptr, device.GetDynamicVBO());
    int32_t a = 0, b = 0;
    // The base class answers without a back end by writing 1 to both outputs.
    device.ReservedTextureQuery(1, 0, 0, 0, 0, 0, &a, &b);
    EXPECT_EQ(1, a);
    EXPECT_EQ(1, b);
}
} // namespace
