/*
 * Checks how the graphics device is chosen and created at start-up, along with the rules for
 * threading, capabilities, reloading and memory size. The fixture registers creators that write to
 * s_Log, so a test can select an interface, call InitializeGfxDevice and read which back end was
 * asked and in what order. Creators, device, callbacks and caps are process-wide, which is why
 * TearDown puts them back. The rule tests work without the fixture and reset whatever shared state
 * they touch themselves.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Objects/GlobalCallbacks.h"
#include "Runtime/Core/Memory/Memory.h"
#include "Runtime/Core/Utilities/Logging.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/TextureIdMap.h"
#include "Tests/Support/ConsoleCapture.h"

namespace
{
// Lives at file scope because the creators and hooks are plain functions without captures and have
// no other place to write to.
std::vector<std::string> s_Log;

class FamilyDevice : public GfxDevice
{
public:
    // The base class has no renderer of its own choosing here, so it is set by hand for
    // GetRenderer to report.
    explicit FamilyDevice(GfxRenderer renderer) { m_Renderer = renderer; }
};

GfxDevice* CreateGLES(GfxRenderer renderer, int level)
{
    s_Log.push_back("gles " + std::to_string(int(renderer)) + " level " + std::to_string(level));
    // The label has to match the one used for deletion, as in the ZentuDelete call of the client
    // test.
    return ZentuNew<FamilyDevice>(kMemGfxDevice, renderer);
}

GfxDevice* CreateMetal(GfxRenderer renderer, int)
{
    s_Log.push_back("metal " + std::to_string(int(renderer)));
    return ZentuNew<FamilyDevice>(kMemGfxDevice, renderer);
}

// Stands in for a back end that is registered but cannot create its device.
GfxDevice* FailingCreator(GfxRenderer, int)
{
    return nullptr;
}

class GfxDeviceSetupTest : public testing::Test
{
protected:
    void SetUp() override
    {
        s_Log.clear();
        RegisterRealGfxDeviceCreator(kRealGfxDeviceOpenGLES, &CreateGLES);
        RegisterRealGfxDeviceCreator(kRealGfxDeviceMetal, &CreateMetal);
    }
    void TearDown() override
    {
        SetGfxDevice(nullptr);
        DestroyTextureIdMap();
        // A null creator takes the registration out, so the recording functions do not outlast the
        // test.
        RegisterRealGfxDeviceCreator(kRealGfxDeviceOpenGLES, nullptr);
        RegisterRealGfxDeviceCreator(kRealGfxDeviceMetal, nullptr);
        RegisterGfxDeviceClientCreator(nullptr);
        // Zero maps to no renderer, so a test that forgets to select an interface gets no device.
        SetSelectedRenderingAPI(0);
        // Callbacks left registered would run, and write to the log, in the next test that creates
        // a device.
        GetGlobalCallbacks().beforeGfxDeviceInitialized.Clear();
        GetGraphicsCaps() = GraphicsCaps{};
    }
};

TEST_F(GfxDeviceSetupTest, SelectedInterfaceMapsToADirectDevice)
{
    // The numbers in the expected text are the renderer's enum value and the level passed to the
    // creator.
    struct Case
    {
        int api;
        GfxRenderer renderer;
        const char* created;
    } cases[] = {{2, kGfxRendererOpenGLES2, "gles 8 level 4"},
                 {3, kGfxRendererOpenGLES3, "gles 11 level 4"},
                 {4, kGfxRendererMetal, "metal 16"}};
    for (const Case& c : cases)
    {
        // Each pass compares the log with a single entry, so the entry of the pass before must go.
        // The device of that pass is still set when the next one is created.
        s_Log.clear();
        SetSelectedRenderingAPI(c.api);
        ConsoleCapture console;
        ASSERT_TRUE(InitializeGfxDevice()) << c.api;
        ASSERT_TRUE(GfxDeviceExists());
        EXPECT_EQ(c.renderer, GetGfxDevice()->GetRenderer());
        EXPECT_EQ((std::vector<std::string>{c.created}), s_Log);
        EXPECT_EQ(kGfxThreadingNone, GetGfxThreadingMode());
        // Start-up always creates directly: the client message never appears.
        EXPECT_EQ(std::string::npos, console.Text().find("creating device client"));
        // Start-up also creates the texture id map, with 32 buckets.
        ASSERT_NE(nullptr, GetTextureIdMap());
        EXPECT_EQ(32u, GetTextureIdMap()->BucketCount());
    }
}

TEST_F(GfxDeviceSetupTest, UnknownInterfaceOrFailingBackendGivesNoDevice)
{
    // A device is already in place, to show that a failed start-up leaves none behind instead of
    // keeping the old one.
    SetGfxDevice(CreateNullGfxDevice());
    SetSelectedRenderingAPI(7);
    EXPECT_FALSE(InitializeGfxDevice());
    EXPECT_FALSE(GfxDeviceExists());
    // An unknown interface is turned down before any creator is called.
    EXPECT_TRUE(s_Log.empty());

    // Replaces the creator from SetUp. Interface 3 is an OpenGL ES one, so this time a creator is
    // reached and the failure comes from it.
    RegisterRealGfxDeviceCreator(kRealGfxDeviceOpenGLES, &FailingCreator);
    SetSelectedRenderingAPI(3);
    EXPECT_FALSE(InitializeGfxDevice());
    EXPECT_FALSE(GfxDeviceExists());
    EXPECT_EQ(nullptr, CreateRealGfxDevice(kGfxRendererNone, 0));
}

TEST_F(GfxDeviceSetupTest, CallbacksBeforeCreationRunInOrder)
{
    GetGlobalCallbacks().beforeGfxDeviceInitialized.Register([] { s_Log.push_back("first"); });
    GetGlobalCallbacks().beforeGfxDeviceInitialized.Register([] { s_Log.push_back("second"); });
    SetSelectedRenderingAPI(4);
    EXPECT_TRUE(InitializeGfxDevice());
    // The creator logs as well, so its entry in last place proves that both callbacks ran before
    // the device was created.
    EXPECT_EQ((std::vector<std::string>{"first", "second", "metal 16"}), s_Log);
}

TEST(GfxDeviceSetupRules, RendererMapThreadingWishAndFlags)
{
    EXPECT_EQ(kGfxRendererOpenGLES2, GetRendererForRenderingAPI(2));
    EXPECT_EQ(kGfxRendererOpenGLES3, GetRendererForRenderingAPI(3));
    EXPECT_EQ(kGfxRendererMetal, GetRendererForRenderingAPI(4));
    // 0 and 5 lie just outside the valid interfaces 2 to 4 on either side, apart from 1.
    EXPECT_EQ(kGfxRendererNone, GetRendererForRenderingAPI(0));
    EXPECT_EQ(kGfxRendererNone, GetRendererForRenderingAPI(5));

    // The first argument is an override: 0 decides by processor count and the last argument, 1
    // forces threading on even with one processor, and 2 forces it off.
    EXPECT_FALSE(ComputeGfxThreadingWish(0, 1, true)); // one processor
    EXPECT_TRUE(ComputeGfxThreadingWish(0, 4, true));
    EXPECT_FALSE(ComputeGfxThreadingWish(0, 4, false)); // batch or automated
    EXPECT_FALSE(ComputeGfxThreadingWish(2, 4, true));
    EXPECT_TRUE(ComputeGfxThreadingWish(1, 1, false));

    // The direct bit is always set for this engine's renderers, whatever the wish.
    for (GfxRenderer renderer : {kGfxRendererOpenGLES2, kGfxRendererOpenGLES3, kGfxRendererMetal, kGfxRendererNone})
    {
        // With the wish set, both bits are expected; without it only the direct bit remains, even
        // under an override of 1.
        EXPECT_EQ(uint32_t(kGfxCreateDirect | kGfxCreateThreaded), ChooseGfxCreationFlags(renderer, true, 0));
        EXPECT_EQ(uint32_t(kGfxCreateDirect), ChooseGfxCreationFlags(renderer, false, 1));
    }
    // A renderer that may run threaded drops the direct bit only under an override.
    EXPECT_EQ(uint32_t(kGfxCreateThreaded), ChooseGfxCreationFlags(GfxRenderer(2), true, 1));
    // The same renderer without an override keeps the direct bit next to the threaded one.
    EXPECT_EQ(uint32_t(kGfxCreateThreaded | kGfxCreateDirect), ChooseGfxCreationFlags(GfxRenderer(2), true, 0));
}

TEST_F(GfxDeviceSetupTest, ClientPathWithoutAClientFailsAndResetsTheMode)
{
    ConsoleCapture console;
    // SetUp registers no client creator, so this call has nothing to create the device with.
    EXPECT_EQ(nullptr, CreateDeviceWithClient(kGfxRendererOpenGLES3, kGfxCreateThreaded));
    EXPECT_NE(std::string::npos, console.Text().find("GfxDevice: creating device client; threaded=1\n"));
    // The mode must not stay on a threaded setting when there is no client device to go with it.
    EXPECT_EQ(kGfxThreadingNone, GetGfxThreadingMode());

    RegisterGfxDeviceClientCreator([](GfxRenderer renderer, uint32_t) -> GfxDevice* {
        s_Log.push_back("client " + std::to_string(int(renderer)));
        return ZentuNew<FamilyDevice>(kMemGfxDevice, renderer);
    });
    // No threaded flag this time, so the mode becomes client-only.
    GfxDevice* client = CreateDeviceWithClient(kGfxRendererMetal, 0);
    ASSERT_NE(nullptr, client);
    EXPECT_EQ(kGfxThreadingClientOnly, GetGfxThreadingMode());
    // The device was never handed to SetGfxDevice, so the test owns it and deletes it under the
    // label it was allocated with.
    ZentuDelete(client, kMemGfxDevice);
    // TearDown does not reset the threading mode, so it is done here.
    SetGfxThreadingMode(kGfxThreadingNone);
}

TEST(GfxDeviceSetupRules, LegacyDeferredSummary)
{
    GraphicsCaps caps;
    // All conditions are met first. Each check below then breaks one of them and keeps the rest,
    // so that a failure points to a single rule.
    caps.shaderLevel = 30;
    caps.hasRenderTextures = true;
    caps.renderTextureFormatSupported[1] = true;
    caps.hasDepthStencilFormatTextures = true;
    caps.hasPackedDepthStencilRenderbuffer = true;
    // 450 is the lowest amount that passes; 449 fails further down.
    UpdateDeferredRenderingCaps(caps, 450);
    EXPECT_TRUE(caps.supportsLegacyDeferred);
    UpdateDeferredRenderingCaps(caps, 0); // unknown memory counts as enough
    EXPECT_TRUE(caps.supportsLegacyDeferred);
    UpdateDeferredRenderingCaps(caps, 449);
    EXPECT_FALSE(caps.supportsLegacyDeferred);
    // Memory is raised well above the limit, so only the missing format can turn the result to
    // false.
    caps.renderTextureFormatSupported[1] = false;
    UpdateDeferredRenderingCaps(caps, 1024);
    EXPECT_FALSE(caps.supportsLegacyDeferred);
    caps.renderTextureFormatSupported[1] = true;
    caps.shaderLevel = 20;
    UpdateDeferredRenderingCaps(caps, 1024);
    EXPECT_FALSE(caps.supportsLegacyDeferred);
}

// Deferred shading: the pre-pass conditions, four render targets, and not OpenGL ES 2.0.
TEST(GfxDeviceSetupRules, DeferredShadingSummary)
{
    struct Case
    {
        bool legacy;
        int maxMRTs;
        bool es2;
        bool expected;
    };
    const Case cases[] = {{true, 4, false, true}, {true, 8, false, true}, {true, 3, false, false},
                          {true, 4, true, false}, {false, 4, false, false}};
    for (const Case& c : cases)
    {
        GraphicsCaps caps;
        // The pre-pass conditions are broken through the shader level alone: 30 passes and 20 does
        // not.
        caps.shaderLevel = c.legacy ? 30 : 20;
        caps.hasRenderTextures = true;
        caps.renderTextureFormatSupported[1] = true;
        caps.hasDepthStencilFormatTextures = true;
        caps.hasPackedDepthStencilRenderbuffer = true;
        // Four targets are the minimum: 4 and 8 pass, 3 does not.
        caps.maxMRTs = c.maxMRTs;
        caps.levelIsES2 = c.es2;
        UpdateDeferredRenderingCaps(caps, 1024);
        EXPECT_EQ(caps.supportsDeferredShading, c.expected) << c.maxMRTs << " targets, ES 2 " << c.es2;
    }
}

TEST(GfxDeviceSetupRules, ReloadRunsTexturesShadersThenRenderTextures)
{
    // No fixture clears the log for this test, so entries of earlier tests are removed here.
    s_Log.clear();
    GfxReloadHooks& hooks = GetGfxReloadHooks();
    hooks.reuploadAllTextures = [] { s_Log.push_back("textures"); };
    hooks.reloadAllShaders = [] { s_Log.push_back("shaders"); };
    hooks.releaseAllRenderTextures = [] { s_Log.push_back("render textures"); };
    ReloadGfxResources(kGfxReloadAll);
    EXPECT_EQ((std::vector<std::string>{"textures", "shaders", "render textures"}), s_Log);
    s_Log.clear();
    // A single flag runs its own hook and leaves the other two alone.
    ReloadGfxResources(kGfxReloadReleaseRenderTextures);
    EXPECT_EQ((std::vector<std::string>{"render textures"}), s_Log);
    // Takes the recording hooks out again. The call that follows checks that a full reload copes
    // with hooks that are not set.
    hooks = GfxReloadHooks{};
    ReloadGfxResources(kGfxReloadAll);
}
} // namespace

TEST(GfxDeviceSetupRules, PhysicalMemoryFallsBackOnThePageCounts)
{
    const char* meminfo = "MemTotal:        8000000 kB\n"
                          "MemFree:          1024000 kB\n"
                          "MemAvailable:     5000000 kB\n"
                          "Active:           2048000 kB\n"
                          "Inactive:         1024000 kB\n"
                          "Active(anon):      900000 kB\n"
                          "Unevictable:        1024 kB\n";
    // Adds up the free, active, inactive and unevictable amounts in kB and converts to MB: 1000 +
    // 2000 + 1000 + 1 = 4001. Active(anon) is already part of Active, so the key has to match in
    // full or it would be counted twice.
    EXPECT_EQ(PhysicalMemoryMBFromPageCounts(meminfo), (1024000 + 2048000 + 1024000 + 1024) / 1024);
    EXPECT_EQ(PhysicalMemoryMBFromPageCounts(""), 0);
    // Reads the machine the test runs on, so only the sign can be checked.
    EXPECT_GT(GetPhysicalMemoryMB(), 0);
}
