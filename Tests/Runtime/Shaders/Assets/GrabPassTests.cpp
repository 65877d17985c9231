// Grab passes on a device that records its grabs: where a grab copies from and into what, which
// grabs copy anew and which reuse the frame's copy, and the textures going back to the pool.
#include <gtest/gtest.h>

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Fragscape/RuntimeShader.h"
#include "Runtime/Shaders/GrabPass.h"
#include "Runtime/Shaders/PropertySheet.h"
#include "Runtime/Shaders/ShaderGlobalState.h"
#include "Runtime/Textures/TempRenderTexturePool.h"
#include "Tests/Runtime/Textures/RenderTextureTestSupport.h"

namespace
{
// GrabCameraOfTest hands this out. SetUp fills it anew for each test, and a test may change a
// field such as hdr afterwards to alter its next grab.
GrabPassCamera s_GrabCamera;
bool s_HasGrabCamera = false;

// The camera is filled in whatever the result, so only the return value tells a grab that there is
// none.
bool GrabCameraOfTest(GrabPassCamera& camera)
{
    camera = s_GrabCamera;
    return s_HasGrabCamera;
}

FastPropertyName GrabPropertyName(const char* text)
{
    FastPropertyName name;
    name.Init(text);
    return name;
}

class GrabPassTest : public testing::Test
{
protected:
    void SetUp() override
    {
        CreateTempRenderTexturePool();
        SetGrabPassCameraQuery(&GrabCameraOfTest);
        // The fractional size exercises rounding, as 640.4 becomes 640 and 480.6 becomes 481. The
        // rectangle to copy from is separate and smaller, 624 by 470 at (8, 4).
        s_GrabCamera = GrabPassCamera{640.4f, 480.6f, RectInt{8, 4, 624, 470}, false};
        s_HasGrabCamera = true;
        m_Named.SetGrabTextureName(GrabPropertyName("_Refraction"));
    }
    void TearDown() override
    {
        // The textures are released while the pool they go back to still exists. The query is
        // cleared afterwards so that no later test grabs through this camera.
        ReleaseGrabPassTextures();
        DestroyTempRenderTexturePool();
        ForgetGrabPassTextures();
        SetGrabPassCameraQuery(nullptr);
        m_Default.Release();
        m_Named.Release();
    }
    TempRenderTexturePool& Pool() { return *GetTempRenderTexturePool(); }
    // The texture the global sheet holds under name; 0 when it holds none.
    TextureID GlobalTexture(const char* name)
    {
        // A name the sheet lacks comes back as a negative offset, which is turned into the empty
        // id here and must not reach GetTextureEnv.
        const int32_t offset = m_Sheet.FindTextureProperty(GrabPropertyName(name));
        return offset < 0 ? TextureID() : m_Sheet.GetTextureEnv(offset)->textureID;
    }

    // Member order matters: the device is constructed before the rest and destroyed after them,
    // and m_Sheet binds to a sheet of m_Global, which must therefore stand above it.
    ScopedRenderTargetDevice m_Device;
    ShaderGlobalState m_Global;
    Fragscape::PropertySheet& m_Sheet = *m_Global.properties;
    // Passes are shared by reference counts: made on the heap and released.
    Fragscape::RuntimePass& m_Default = *new Fragscape::RuntimePass(Fragscape::kRuntimePassGrab);
    Fragscape::RuntimePass& m_Named = *new Fragscape::RuntimePass(Fragscape::kRuntimePassGrab);
};

TEST_F(GrabPassTest, EveryDefaultGrabCopiesTheCameraTargetIntoAFreshTemporary)
{
    PerformGrabPass(m_Default, m_Global);
    ASSERT_EQ(1u, m_Device.Get().grabs.size());
    const RectInt copied = m_Device.Get().grabs[0];
    EXPECT_EQ(8, copied.x);
    EXPECT_EQ(470, copied.height);
    ASSERT_EQ(1, Pool().GetInUseCount());
    const TextureID first = GlobalTexture("_GrabTexture");
    EXPECT_NE(TextureID(), first);

    PerformGrabPass(m_Default, m_Global);
    EXPECT_EQ(2u, m_Device.Get().grabs.size()) << "a default grab always copies again";
    EXPECT_EQ(1, Pool().GetInUseCount()) << "the previous default grab went back to the pool";
    // The front entry was recorded first, so the size and format checks concern the texture of the
    // first grab, not of the second.
    const RecordedSurface& made = m_Device.Get().surfaces.front();
    EXPECT_EQ(640, made.width) << "the pixel rectangle's size, rounded";
    EXPECT_EQ(481, made.height);
    EXPECT_EQ(GetGfxDevice()->GetDefaultRenderTextureFormat(), made.format);

    ReleaseGrabPassTextures();
    EXPECT_EQ(0, Pool().GetInUseCount());
}

TEST_F(GrabPassTest, ANamedGrabCopiesOncePerFrameAndLaterPassesOfThatNameReuseIt)
{
    s_GrabCamera.hdr = true;
    PerformGrabPass(m_Named, m_Global);
    PerformGrabPass(m_Default, m_Global);
    // Three passes give two copies and two textures in use: the default grab in between replaces
    // neither the named copy nor its entry in the sheet.
    PerformGrabPass(m_Named, m_Global);
    EXPECT_EQ(2u, m_Device.Get().grabs.size()) << "the second named grab reuses the first copy";
    EXPECT_EQ(2, Pool().GetInUseCount());
    EXPECT_NE(TextureID(), GlobalTexture("_Refraction"));
    EXPECT_NE(GlobalTexture("_Refraction"), GlobalTexture("_GrabTexture"));
    EXPECT_EQ(GetGfxDevice()->GetDefaultHDRRenderTextureFormat(), m_Device.Get().surfaces.front().format)
        << "a high-dynamic-range camera grabs in HDR";

    ReleaseGrabPassTextures();
    EXPECT_EQ(0, Pool().GetInUseCount());
    PerformGrabPass(m_Named, m_Global);
    EXPECT_EQ(3u, m_Device.Get().grabs.size()) << "the next frame copies again";
}

TEST_F(GrabPassTest, NothingIsGrabbedWithoutACamera)
{
    s_HasGrabCamera = false;
    PerformGrabPass(m_Default, m_Global);
    EXPECT_TRUE(m_Device.Get().grabs.empty());
    EXPECT_EQ(0, Pool().GetInUseCount());
    EXPECT_EQ(TextureID(), GlobalTexture("_GrabTexture"));
}
} // namespace
