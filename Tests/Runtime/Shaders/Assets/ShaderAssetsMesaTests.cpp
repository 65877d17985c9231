// Shader assets on the OpenGL ES device on Mesa, at both levels. A grab pass: the display holds green
// on its left half and red on its right; a shader grabs it into "_Behind" and then draws a full-screen
// quad sampling the grab mirrored left to right, so the halves swap only when the grab really copied
// the display before the pass drew into it. A variant warm-up compiling a keyword variant for real.
// Skips without an EGL display.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Platform/Host/GLContext.h"
#include "Runtime/GfxDevice/DynamicVBO.h"
#include "Runtime/GfxDevice/GLES/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/GfxDevice/TextureIdMap.h"
#include "Runtime/GfxDevice/VertexChannelBindings.h"
#include "Runtime/Shaders/Fragscape/RuntimeShader.h"
#include "Runtime/Shaders/GrabPass.h"
#include "Runtime/Shaders/ShaderGlobalState.h"
#include "Runtime/Shaders/ShaderVariantCollection.h"
#include "Runtime/Textures/RenderTexture.h"
#include "Runtime/Textures/TempRenderTexturePool.h"
#include "Tests/Runtime/Shaders/Assets/ShaderAssetsTestSupport.h"
#include "Tests/Support/ConsoleCapture.h"

namespace
{
// Each half is 8 pixels wide, so the pixels read back at x = 2 and x = 13 lie well away from the
// border between the colours.
constexpr int kSide = 16;

// The camera covers exactly the display, so texture coordinates from 0 to 1 span all of it in the
// grab.
bool GrabWholeDisplay(GrabPassCamera& camera)
{
    camera = GrabPassCamera{float(kSide), float(kSide), RectInt{0, 0, kSide, kSide}, false};
    return true;
}

// Written once in the ES 2 dialect. MIRROR_GLES3 reuses the text by defining attribute as in and
// varying as out.
#define MIRROR_VERTEX                                                                                                  \
    "attribute vec4 _glesVertex;\nattribute vec4 _glesMultiTexCoord0;\nuniform mat4 glstate_matrix_mvp;\n"             \
    "varying highp vec2 xlv_TEXCOORD0;\n"                                                                              \
    "void main() { xlv_TEXCOORD0 = _glesMultiTexCoord0.xy; gl_Position = glstate_matrix_mvp * _glesVertex; }\n"
// Subtracting x from 1 does the mirroring: the centre of pixel 2 is at 2.5 / 16, about 0.156, and
// samples about 0.844, the centre of pixel 13. The varying is left to the macros around this one,
// which declare it in their own dialects.
#define MIRROR_FRAGMENT                                                                                                \
    "uniform sampler2D _Behind;\n"                                                                                     \
    "void main() { gl_FragData[0] = texture2D(_Behind, vec2(1.0 - xlv_TEXCOORD0.x, xlv_TEXCOORD0.y)); }\n"
// One text holds both stages, and the symbol VERTEX or FRAGMENT selects the part that is compiled.
#define MIRROR_GLES                                                                                                    \
    "\"!!GLES\n#ifdef VERTEX\n" MIRROR_VERTEX "#endif\n#ifdef FRAGMENT\nprecision mediump float;\n"                    \
    "varying highp vec2 xlv_TEXCOORD0;\n" MIRROR_FRAGMENT "#endif\n\"\n"
// The version line has to come before everything else in ES 3.00 source, hence its place ahead of
// the defines. That dialect has neither texture2D nor gl_FragData, so they are mapped to texture
// and to a declared output array.
#define MIRROR_GLES3                                                                                                   \
    "\"!!GLES3\n#version 300 es\n#ifdef VERTEX\n#define attribute in\n#define varying out\n" MIRROR_VERTEX             \
    "#endif\n#ifdef FRAGMENT\nprecision mediump float;\n#define texture2D texture\n"                                   \
    "layout(location = 0) out mediump vec4 _glesFragData[1];\n#define gl_FragData _glesFragData\n"                     \
    "in highp vec2 xlv_TEXCOORD0;\n" MIRROR_FRAGMENT "#endif\n\"\n"
// Names the two channels that DrawFullScreenQuad supplies, position and first texture coordinate.
#define MIRROR_BINDS "Bind \"vertex\" Vertex\nBind \"texcoord\" TexCoord0\n"

// The GrabPass stands first and so becomes pass 0, with the drawing pass as 1. Depth testing,
// depth writes and culling are off, so the quad is drawn whatever its depth or winding.
const char kMirrorShader[] = "Shader \"Test/Grab Mirror\" {\nSubShader {\nGrabPass { \"_Behind\" }\n"
                             "Pass {\nZWrite Off ZTest Always Cull Off\n"
                             "Program \"vp\" {\n"
                             "SubProgram \"gles \" {\n" MIRROR_BINDS MIRROR_GLES "}\n"
                             "SubProgram \"gles3 \" {\n" MIRROR_BINDS MIRROR_GLES3 "}\n}\n"
                             "Program \"fp\" {\n"
                             "SubProgram \"gles \" {\n" MIRROR_GLES "}\n"
                             "SubProgram \"gles3 \" {\n" MIRROR_GLES3 "}\n}\n}\n}\nFallback Off\n}\n";

// One pass whose vertex program has a plain variant and a "WARM_TINT" one.
const char kWarmMirrorShader[] =
    "Shader \"Test/Warm Mirror\" {\nSubShader {\n"
    "Pass {\nZWrite Off ZTest Always Cull Off\n"
    "Program \"vp\" {\n"
    "SubProgram \"gles \" {\n" MIRROR_BINDS MIRROR_GLES "}\n"
    "SubProgram \"gles \" {\nKeywords { \"WARM_TINT\" }\n" MIRROR_BINDS MIRROR_GLES "}\n"
    "SubProgram \"gles3 \" {\n" MIRROR_BINDS MIRROR_GLES3 "}\n"
    "SubProgram \"gles3 \" {\nKeywords { \"WARM_TINT\" }\n" MIRROR_BINDS MIRROR_GLES3 "}\n}\n"
    "Program \"fp\" {\n"
    "SubProgram \"gles \" {\n" MIRROR_GLES "}\n"
    "SubProgram \"gles3 \" {\n" MIRROR_GLES3 "}\n}\n}\n}\nFallback Off\n}\n";

// Five floats in 20 bytes: the position starts at byte 0 and the texture coordinate at byte 12.
// The layout in DrawFullScreenQuad repeats these offsets and must change with the struct.
struct QuadVertex
{
    float x, y, z, u, v;
};

// The parameter is the rendering API. It picks the context version, 2 or 3, and the API selected
// for the device.
class ShaderAssetsOnMesa : public testing::TestWithParam<int>
{
protected:
    void SetUp() override
    {
        // Made without a device: the error shader outlives this test's device, so none of its
        // programs may belong to it.
        EnsureTestErrorShader();
        {
            ConsoleCapture quiet;
            if (!CreateSurfacelessGLContext(GetParam() == kRenderingAPIOpenGLES2 ? 2 : 3))
                GTEST_SKIP() << "no EGL display here: " << GetGLContextError();
        }
        // The context has to be current before the framebuffer and the device are made, as both
        // create GL objects.
        ASSERT_TRUE(AcquireMainGLContext());
        CreateTextureIdMap();
        ASSERT_TRUE(CreateGLDisplayFramebuffer(kSide, kSide, m_Display));
        SetMainDisplayFramebuffer(m_Display.framebuffer, kSide, kSide);
        SetSelectedRenderingAPI(GetParam());
        RegisterGfxDeviceGLES();
        {
            ConsoleCapture quiet;
            m_Device = CreateGfxDeviceGLES(4);
        }
        ASSERT_NE(nullptr, m_Device);
        SetGfxDevice(m_Device);
        // Program creation asks the real device which headers run.
        SetRealGfxDevice(m_Device);
        // Set only once the device is in place. After a skip or a failed assertion above, TearDown
        // still runs, and it then passes over the cleanup that needs a device.
        m_Started = true;
        RenderTexture::SetTemporarilyEnabled(true);
        CreateTempRenderTexturePool();
        SetGrabPassCameraQuery(&GrabWholeDisplay);
    }
    void TearDown() override
    {
        if (m_Started)
        {
            SetGrabPassCameraQuery(nullptr);
            // The material goes before the shader it uses, and both go while the device is still
            // set, since the shader's programs were made by it.
            DeleteTestObject(m_Material);
            DeleteTestObject(m_Shader);
            ReleaseGrabPassTextures();
            DestroyTempRenderTexturePool();
            ForgetGrabPassTextures();
            RenderTexture::SetActive(nullptr);
            SetRealGfxDevice(nullptr);
            SetGfxDevice(nullptr);
            DestroyGLDisplayFramebuffer(m_Display);
        }
        SetMainDisplayFramebuffer(0, 0, 0);
        DestroyTextureIdMap();
        // The context goes last, because the GL objects deleted above belong to it.
        DestroyMainGLContext();
    }

    // Clears the half [x, x + kSide / 2) of the display to the colour.
    void ClearHalf(int x, const ColorRGBA& color)
    {
        // A clear is limited to the scissor rectangle, so one half can be coloured without
        // touching the other. The scissor is switched off again, or the quad drawn later would be
        // cut to that half.
        m_Device->SetScissorRect(RectInt{x, 0, kSide / 2, kSide});
        m_Device->Clear(kGfxClearColor, color, 1.0f, 0);
        m_Device->DisableScissor();
    }
    // The unit square over the whole display with texture coordinates equal to positions.
    void DrawFullScreenQuad(const VertexChannelBindings& bindings)
    {
        DynamicVBO* vbo = m_Device->GetDynamicVBO();
        ASSERT_NE(nullptr, vbo);
        DynamicVBOChunkHandle chunk;
        ASSERT_TRUE(vbo->GetChunk(sizeof(QuadVertex), 4, 0, kPrimitiveTriangleStrip, chunk));
        // In strip order the corners are lower left, lower right, upper left and upper right,
        // giving two triangles that share a diagonal.
        const QuadVertex quad[4] = {{0, 0, 0, 0, 0}, {1, 0, 0, 1, 0}, {0, 1, 0, 0, 1}, {1, 1, 0, 1, 1}};
        std::memcpy(chunk.vertices, quad, sizeof(quad));
        // Releasing ends the writing and states what was written, 4 vertices and no indices. The
        // chunk is drawn only after that.
        vbo->ReleaseChunk(chunk, 4, 0);
        VertexChannelLayout layout;
        // Zeroed so that the channels the quad does not have are not left with arbitrary values.
        std::memset(&layout, 0, sizeof(layout));
        layout.channels[kShaderChannelVertex] = ChannelInfo{0, 0, kChannelFormatFloat, 3};
        layout.channels[kShaderChannelTexCoord0] = ChannelInfo{0, 12, kChannelFormatFloat, 2};
        vbo->DrawChunk(chunk, bindings, m_Device->GetVertexDeclaration(layout));
    }
    std::vector<uint8_t> Pixel(int x, int y)
    {
        std::vector<uint8_t> rgba(4);
        // The bytes come as red, green, blue and alpha, so full green reads as {0, 255, 0, 255}.
        EXPECT_TRUE(m_Device->ReadPixelsRGBA32(x, y, 1, 1, rgba.data()));
        return rgba;
    }

    GLDisplayFramebuffer m_Display;
    GfxDevice* m_Device = nullptr;
    bool m_Started = false;
    Shader* m_Shader = nullptr;
    Material* m_Material = nullptr;
};
} // namespace

TEST_P(ShaderAssetsOnMesa, PassAfterTheGrabSamplesWhatTheDisplayHeldBeforeIt)
{
    m_Shader = NewShaderFromText(kMirrorShader);
    ASSERT_TRUE(m_Shader->IsSupported());
    m_Material = Material::CreateWithShader(m_Shader, 0);
    ASSERT_EQ(2, m_Material->GetPassCount());

    m_Device->BeginFrame();
    ClearHalf(0, ColorRGBA(0.0f, 1.0f, 0.0f, 1.0f));
    ClearHalf(kSide / 2, ColorRGBA(1.0f, 0.0f, 0.0f, 1.0f));
    // Checks the picture before the grab, so that a clear that went wrong is not taken for a grab
    // that went wrong.
    ASSERT_EQ((std::vector<uint8_t>{0, 255, 0, 255}), Pixel(2, 8));
    Matrix4x4f projection;
    // Maps the unit square onto the whole display. With identity view and world matrices, the
    // quad's corners land on the display's corners.
    projection.SetOrtho(0.0f, 1.0f, 0.0f, 1.0f, -1.0f, 100.0f);
    m_Device->SetProjectionMatrix(projection);
    m_Device->SetViewMatrix(Matrix4x4f::identity);
    m_Device->SetWorldMatrix(Matrix4x4f::identity);

    ShaderGlobalState& global = GetShaderGlobalState();
    // Has to run after the clears and before pass 1: it copies the display into _Behind, which
    // pass 1 samples while drawing over that same display.
    EXPECT_EQ(nullptr, m_Material->ApplyPass(0, global, 0)) << "a grab pass draws nothing itself";
    const VertexChannelBindings* bindings = m_Material->ApplyPass(1, global, 0);
    ASSERT_NE(nullptr, bindings);
    DrawFullScreenQuad(*bindings);

    EXPECT_EQ((std::vector<uint8_t>{255, 0, 0, 255}), Pixel(2, 8)) << "the left half shows the grabbed right";
    EXPECT_EQ((std::vector<uint8_t>{0, 255, 0, 255}), Pixel(13, 8)) << "the right half shows the grabbed left";
    m_Device->EndFrame();
}

// Warming up on the real device compiles and links the keyword variant that the build left for later,
// and leaves the frame and the display as they were.
TEST_P(ShaderAssetsOnMesa, WarmUpCompilesTheListedKeywordVariant)
{
    m_Shader = NewShaderFromText(kWarmMirrorShader);
    ASSERT_TRUE(m_Shader->IsSupported());
    Fragscape::Program& vertex =
        *m_Shader->GetRuntimeShader()->GetActiveSubShader().GetPass(0)->GetProgram(Fragscape::kVertexProgramSlot);
    // The text holds four vertex programs, two for each API, and the count of 2 shows that only
    // those for the running one are kept.
    ASSERT_EQ(2u, vertex.VariantCount());
    // Index 1 is the WARM_TINT variant, written second. It has no GPU program yet, which is what
    // gives the warm-up something to do.
    ASSERT_EQ(nullptr, vertex.GetVariant(1)->GetGpuProgram());
    // Paints the pixel that is read at the end, so that anything the warm-up drew there would
    // show.
    ClearHalf(0, ColorRGBA(0.0f, 0.0f, 1.0f, 1.0f));

    ShaderVariantCollection collection;
    ShaderKeywordSet tint;
    tint.Enable(ShaderKeywordRegistry::GetOrCreate("WARM_TINT"));
    // The entry refers to the shader by instance id, so the shader has to stay alive until the
    // warm-up has run.
    collection.AddVariant(m_Shader->GetInstanceID(), tint, kLightModeAlways);
    {
        // Complaints from compiling or linking would appear as console text, so an empty capture
        // is part of the check.
        ConsoleCapture console;
        collection.WarmUp();
        EXPECT_EQ("", console.Text());
    }
    ASSERT_NE(nullptr, vertex.GetVariant(1)->GetGpuProgram());
    EXPECT_TRUE(vertex.GetVariant(1)->GetGpuProgram()->IsSupported());
    EXPECT_FALSE(m_Device->IsInsideFrame());
    EXPECT_EQ((std::vector<uint8_t>{0, 0, 255, 255}), Pixel(2, 8)) << "the warm-up triangle covers nothing";
}

INSTANTIATE_TEST_SUITE_P(Levels, ShaderAssetsOnMesa, testing::Values(kRenderingAPIOpenGLES2, kRenderingAPIOpenGLES3));
