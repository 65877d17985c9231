// A lens flare drawn by the OpenGL ES device on Mesa with the data builder's "Hidden/Internal-Flare":
// over a target cleared to black, the flare's place shows its texture's colour (the shader adds the
// texture times the element colour) and the rest stays black. Skips without an EGL display.
#include <gtest/gtest.h>

#include <vector>

#include "Platform/Host/GLContext.h"
#include "Runtime/Camera/FlareLayer.h"
#include "Runtime/Camera/FlareManager.h"
#include "Runtime/GfxDevice/GLES/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GpuProgramCreation.h"
#include "Runtime/GfxDevice/TextureIdMap.h"
#include "Runtime/Objects/ManagerSlots.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Player/ScreenManager.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderGlobalState.h"
#include "Runtime/Textures/Texture2D.h"
#include "Tests/Runtime/Camera/CameraTestSupport.h"
#include "Tests/Support/ConsoleCapture.h"
#include "Tools/DataBuilder/SampleGlowShaders.h"

namespace
{
constexpr int kSide = 32;
constexpr int32_t kMesaFlareID = 0x7F00F1B;
FlareAsset s_MesaFlare;
// Stands in for the asset lookup: the flare manager passes an instance ID and only kMesaFlareID
// yields an asset.
FlareAsset* ResolveMesaFlare(int32_t instanceID)
{
    return instanceID == kMesaFlareID ? &s_MesaFlare : nullptr;
}

// Replaces the base fixture's recording device with a real OpenGL ES one that draws into a 32 x 32
// framebuffer, then sets up the shader, camera and flare layer a flare needs. SetUp may stop
// early, and TearDown runs even then, so whatever it frees depends on how far SetUp came.
class FlareMesaTest : public CameraTest
{
protected:
    void SetUp() override
    {
        CameraTest::SetUp();
        {
            ConsoleCapture quiet;
            // A skip leaves SetUp at once, with m_Started still false and the object pointers
            // null.
            if (!CreateSurfacelessGLContext(3))
                GTEST_SKIP() << "no EGL display here: " << GetGLContextError();
        }
        // The calls below create GL objects, so the context has to be current from here on.
        ASSERT_TRUE(AcquireMainGLContext());
        CreateTextureIdMap();
        ASSERT_TRUE(CreateGLDisplayFramebuffer(kSide, kSide, m_Display));
        SetMainDisplayFramebuffer(m_Display.framebuffer, kSide, kSide);
        SetSelectedRenderingAPI(kRenderingAPIOpenGLES3);
        RegisterGfxDeviceGLES();
        {
            ConsoleCapture quiet;
            m_Gles = CreateGfxDeviceGLES(4);
        }
        ASSERT_NE(nullptr, m_Gles);
        SetGfxDevice(m_Gles); // the recording device goes
        // Program creation asks the real device which headers run.
        SetRealGfxDevice(m_Gles);
        // From here TearDown may delete the objects made below; before this point none of them
        // exists.
        m_Started = true;
        GetScreenManager().SetResolutionImmediate(kSide, kSide, true, 60);

        m_Mapper = static_cast<ScriptMapper*>(ProduceObject(kClassScriptMapper, 0, kMemBaseObject, kCreateObjectDefault));
        SetManagerInSlot(kScriptMapperSlot, m_Mapper);
        m_Shader = static_cast<Shader*>(ProduceObject(kClassShader, 0, kMemBaseObject, kCreateObjectDefault));
        // Processed after the device is in place, because creating the programs depends on it.
        m_Shader->SetTextAndProcess(EngineString(GetFlareShaderText()));
        // Registers the shader under the name by which the flare code finds it.
        m_Mapper->AddShader(m_Shader, "Hidden/Internal-Flare");

        m_Camera = &NewCamera("Main");
        m_Layer = static_cast<FlareLayer*>(ProduceObject(kClassFlareLayer, 0, kMemBaseObject, kCreateObjectDefault));
        m_Layer->Reset();
        m_Camera->GetGameObject().AddComponentInternal(m_Layer);
        m_Layer->Awake(kAwakeAddedFromCode);
        SetFlareAssetResolver(&ResolveMesaFlare);
    }
    void TearDown() override
    {
        if (m_Started)
        {
            // Undone in reverse: the resolver and the flare manager go first, as the manager's
            // material uses the shader deleted further down.
            SetFlareAssetResolver(nullptr);
            DestroyFlareManager(); // with the flare material it made
            DeleteObject(m_Layer);
            if (m_Texture != nullptr)
                DeleteObject(m_Texture);
            SetManagerInSlot(kScriptMapperSlot, nullptr);
            DeleteObject(m_Mapper);
            DeleteObject(m_Shader);
        }
        // Must precede the destruction of the framebuffer and the context, since the device needs
        // a live context to free its GL objects.
        CameraTest::TearDown(); // the device goes with it
        SetGLSLProgramBuilder(nullptr);
        if (m_Started)
            DestroyGLDisplayFramebuffer(m_Display);
        SetMainDisplayFramebuffer(0, 0, 0);
        DestroyTextureIdMap();
        DestroyMainGLContext();
    }

    // A readable 4 x 4 texture of one colour, uploaded.
    Texture2D* SolidTexture(const PackedColorRGBA& color)
    {
        m_Texture = static_cast<Texture2D*>(ProduceObject(kClassTexture2D, 0, kMemBaseObject, kCreateObjectDefault));
        EXPECT_TRUE(m_Texture->InitTexture(4, 4, kTexFormatARGB32, 0, 1, -1, nullptr));
        // One entry for each of the 4 x 4 pixels.
        const std::vector<PackedColorRGBA> pixels(16, color);
        m_Texture->SetPixels32(0, pixels.data(), int(pixels.size()));
        m_Texture->Apply(false, false);
        return m_Texture;
    }
    // Reads back one pixel as four bytes in the order red, green, blue, alpha. The read goes
    // through the device, so it reports what was really drawn.
    std::vector<uint8_t> Pixel(int x, int y)
    {
        std::vector<uint8_t> rgba(4);
        EXPECT_TRUE(m_Gles->ReadPixelsRGBA32(x, y, 1, 1, rgba.data()));
        return rgba;
    }

    GLDisplayFramebuffer m_Display;
    GfxDevice* m_Gles = nullptr;
    // True once the GL device is installed; it tells TearDown whether there is anything of this
    // fixture to take down.
    bool m_Started = false;
    ScriptMapper* m_Mapper = nullptr;
    Shader* m_Shader = nullptr;
    Camera* m_Camera = nullptr;
    FlareLayer* m_Layer = nullptr;
    Texture2D* m_Texture = nullptr;
};

TEST_F(FlareMesaTest, AFlareOverAClearedTargetShowsItsTexturesColourAtItsPlace)
{
    PackedColorRGBA orange;
    orange.r = 204, orange.g = 102, orange.b = 51, orange.a = 255;
    // The asset is static and outlives the test, so it is reset, or a repeated run would add a
    // second element.
    s_MesaFlare = FlareAsset();
    s_MesaFlare.textureInstanceID = SolidTexture(orange)->GetInstanceID();
    // One element at the flare, 20 wide: +-2 units at 10 in front, about a third of the view.
    s_MesaFlare.elements.push_back(FlareElement{0, 0.0f, 20.0f, ColorRGBA(1, 1, 1, 1), false, false, false, false});
    FlareManager& flares = GetFlareManager();
    const int index = flares.AddFlare();
    // The flare sits 10 units straight ahead of the camera, which puts it at the middle of the
    // view, pixel (16, 16).
    flares.UpdateFlare(index, kMesaFlareID, Vector3f(0, 0, 10), false, ColorRGBA(1, 1, 1, 1), 1, 6, 1.0f, 3.0f);

    m_Gles->BeginFrame();
    m_Camera->MakeCurrentAndSetupRender(GetShaderGlobalState());
    // The flare is added to what is already there, so only a black target makes the result equal
    // the texture: 0 + 204 * 1 = 204 for red.
    m_Gles->Clear(kGfxClearAll, ColorRGBA(0, 0, 0, 1), 1.0f, 0);
    flares.RenderFlares();

    const std::vector<uint8_t> centre = Pixel(kSide / 2, kSide / 2);
    // Two steps of tolerance allow for rounding in sampling and blending.
    EXPECT_NEAR(204, centre[0], 2);
    EXPECT_NEAR(102, centre[1], 2);
    EXPECT_NEAR(51, centre[2], 2);
    const std::vector<uint8_t> corner = Pixel(1, 1);
    // The bytes add up as ints and cannot wrap, so the sum is zero only if all three channels are.
    EXPECT_EQ(0, corner[0] + corner[1] + corner[2]) << "nothing drawn away from the flare";
    // The pixels are read before the frame ends, while its target still holds the drawing.
    m_Gles->EndFrame();
    m_Gles->EndDynamicVBOFrame();
}
} // namespace
