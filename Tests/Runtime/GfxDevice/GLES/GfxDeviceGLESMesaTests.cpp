// The OpenGL ES device on Mesa (llvmpipe through an EGL surfaceless context), checked by reading pixels
// back: llvmpipe is deterministic, so colours without blending compare exactly. Every test skips when
// this machine has no EGL display.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Platform/Host/GLContext.h"
#include "Runtime/Core/Memory/Memory.h"
#include "Runtime/GfxDevice/DynamicVBO.h"
#include "Runtime/GfxDevice/GLES/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/GLES/GlslGpuProgramGLES.h"
#include "Runtime/GfxDevice/GfxBufferData.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GpuProgramParameterTable.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/ShaderPropertyValues.h"
#include "Runtime/GfxDevice/TextureIdMap.h"
#include "Runtime/GfxDevice/VertexChannelBindings.h"
#include "Runtime/Textures/TextureFormat.h"
#include "Tests/Support/ConsoleCapture.h"

namespace
{
// Runs the device on a real driver and judges it by the pixels that reach a 32 by 32 display. The
// fixture builds a context, a display framebuffer and a device for each test and takes them down
// afterwards. A typical drawing test clears to one colour, lets UseColorProgram compile a shader,
// gather its values and set plain state, then draws and reads pixels inside and outside the shape.
// The draws take their channel bindings from output, so UseColorProgram has to run before them.
// Positions are clip coordinates: -1 to 1 covers pixels 0 to 32, with 0 at pixel 16.
const int kSize = 32;

// Every vector parameter reads one colour.
class ColorSource : public GpuProgramValueSource
{
public:
    ColorSource(const float color[4], TextureID texture) : m_Texture(texture)
    {
        std::memcpy(m_Color, color, sizeof(m_Color));
    }
    int GetVector(int32_t, float out[4]) const override
    {
        std::memcpy(out, m_Color, sizeof(m_Color));
        return 0;
    }
    // Zeroes 64 bytes, which is sixteen floats. The transform of the positions must not come from
    // here, since a zero matrix would collapse them all; UseColorProgram sets projection and view
    // on the device instead.
    int GetMatrix(int32_t, float out[16]) const override
    {
        std::memset(out, 0, 64);
        return 0;
    }
    // The requested name is ignored, so two samplers of one program read the same texture. A
    // source built with texture 0, the default in UseColorProgram, answers -1 instead of 0.
    int GetTexture(int32_t, int32_t, TextureID& texture, int32_t& sampler) const override
    {
        texture = m_Texture;
        sampler = 0;
        return m_Texture != 0 ? 0 : -1;
    }
    int GetBuffer(int32_t, int32_t&) const override { return 0; }

private:
    float m_Color[4];
    TextureID m_Texture;
};

// Hands out ids in order of first use: the first name gets 1, the second 2. The size is read
// before the insertion, and emplace leaves an existing entry alone, so a repeated name keeps its
// id. The map is static, which keeps ids stable from test to test, and 0 is never given out.
int32_t ResolveName(const char* name)
{
    static std::map<std::string, int32_t> names;
    return names.emplace(name, int32_t(names.size() + 1)).first->second;
}

// One vector override, as a renderer's property block carries it.
class ColorOverride : public ShaderPropertyValues
{
public:
    // The id has to come from ResolveName, the function SetUp installs for the parameter tables;
    // an id from elsewhere would not match the one the program's table holds for _Color. The entry
    // describes one vector, and its four floats are the whole value array.
    explicit ColorOverride(const float color[4]) : ShaderPropertyValues(kMemGfxDevice)
    {
        m_Entries.push_back(ShaderPropertyEntry{ResolveName("_Color"), 1, 4, 0, 0, 1, 0});
        m_Values.AssignRange(color, color + 4);
    }
};

// A GLSL ES 1.00 program (every ES context compiles it) that draws its positions in one colour.
const char kColorProgram[] = "#ifdef VERTEX\n"
                             "attribute highp vec4 _glesVertex;\n"
                             "uniform highp mat4 glstate_matrix_mvp;\n"
                             "void main() { gl_Position = glstate_matrix_mvp * _glesVertex; }\n"
                             "#endif\n"
                             "#ifdef FRAGMENT\n"
                             "uniform lowp vec4 _Color;\n"
                             "void main() { gl_FragColor = _Color; }\n"
                             "#endif\n";

struct DeviceDeleter
{
    // Releases the device under the kMemGfxDevice label rather than with plain delete, so a
    // unique_ptr can own what CreateGfxDeviceGLES returns.
    void operator()(GfxDevice* device) const { ZentuDelete(device, kMemGfxDevice); }
};

// Owns what one test needs on the driver. The parameter is the rendering interface, so each TEST_P
// body runs once on an ES 2 device and once on an ES 3 device. Buffers made through the helpers
// are remembered here and deleted in TearDown, so tests need not release them.
class MesaDevice : public testing::TestWithParam<int>
{
protected:
    // Works from the context outwards: the context, the texture id map, the framebuffer that plays
    // the display, the name resolver and the chosen interface all have to be in place before the
    // device is created. googletest runs TearDown even after a skip or a failed assertion here, so
    // TearDown has to cope with a half-built fixture.
    void SetUp() override
    {
        {
            ConsoleCapture quiet;
            // Both interfaces ask for the same context; what makes the device ES 2 or ES 3 is the
            // selection further down.
            if (!CreateSurfacelessGLContext(3))
                GTEST_SKIP() << "no EGL display here: " << GetGLContextError();
        }
        ASSERT_TRUE(AcquireMainGLContext());
        CreateTextureIdMap();
        ASSERT_TRUE(CreateGLDisplayFramebuffer(kSize, kSize, display));
        SetMainDisplayFramebuffer(display.framebuffer, kSize, kSize);
        GpuProgramParameterTable::SetNameResolver(&ResolveName);
        // Has to come before the creation call, which picks its level and renderer from this
        // selection.
        SetSelectedRenderingAPI(GetParam());
        // Captures only what is printed while the device starts, so startText holds the creation
        // line for the test that looks for it.
        ConsoleCapture console;
        device.reset(static_cast<GfxDeviceGLES*>(CreateGfxDeviceGLES(4)));
        startText = console.Text();
        ASSERT_NE(nullptr, device);
    }
    void TearDown() override
    {
        // There is no device when SetUp skipped for want of a display, and then only the global
        // settings below are undone.
        if (device)
        {
            // The program and the buffers go while the device that made or ran them still exists,
            // and the display framebuffer goes while its context does. Changing this order would
            // release GL objects with nothing left to release them through.
            program.reset();
            for (VertexBuffer* buffer : vertexBuffers)
                device->DeleteVertexBuffer(buffer);
            for (IndexBuffer* buffer : indexBuffers)
                device->DeleteIndexBuffer(buffer);
            device.reset();
            DestroyGLDisplayFramebuffer(display);
        }
        // These globals outlast the fixture, so they are put back for whichever test runs next in
        // the process.
        SetMainDisplayFramebuffer(0, 0, 0);
        GpuProgramParameterTable::SetNameResolver(nullptr);
        DestroyTextureIdMap();
        DestroyMainGLContext();
    }

    // Makes the colour program current with the colour, identity matrices and plain state.
    void UseColorProgram(const float color[4], const char* source = kColorProgram, TextureID texture = 0)
    {
        // Constructing the program also fills output: its params become the table used below, and
        // its channels are what the tests pass to their draws. A second call replaces the program
        // and refreshes both.
        program = std::make_unique<GlslGpuProgramGLES>(source, output);
        ASSERT_TRUE(program->IsSupported());
        ColorSource values(color, texture);
        table = output.params;
        // Sized from the table, with 64 bytes to spare. CollectValues asks the source for each
        // parameter and writes the answers here. The stage binding then points at this storage,
        // which is why it is a member and not a local.
        buffer.resize(table->GetValueSize() + 64);
        table->CollectValues(values, buffer.data(), nullptr, nullptr);
        GpuProgramStageBinding stages[kGpuProgramStageCount] = {};
        // One GLSL source carries both the vertex and the fragment part, so a single entry in the
        // vertex slot binds the whole program and the other slots stay empty.
        stages[kGpuProgramVertex] = GpuProgramStageBinding{program.get(), table, buffer.data()};
        device->SetShadersThreadable(stages);
        device->SetProjectionMatrix(Matrix4x4f(Matrix4x4f::IdentityTag{}));
        // Setting the view also resets the world matrix to identity, so after these two calls a
        // position such as (-1, -1) reaches the clip corner unchanged.
        device->SetViewMatrix(Matrix4x4f(Matrix4x4f::IdentityTag{}));
        // With the depth test off, blending at its default and culling off, neither draw order,
        // target contents nor vertex winding can hide a triangle from the pixel checks.
        device->SetDepthState(device->CreateDepthState(GfxDepthState(false, kFuncDisabled)));
        device->SetBlendState(device->CreateBlendState(GfxBlendState()));
        device->SetRasterState(device->CreateRasterState(GfxRasterState(kCullOff, 0, 0.0f)));
    }

    // Takes x and y pairs of four-byte floats, eight bytes a vertex. Six floats give 24 bytes and
    // 3 vertices. The draws must name the same stride of 8 in their stream.
    VertexBuffer* Positions(const std::vector<float>& xy)
    {
        VertexBuffer* vb = device->CreateVertexBuffer();
        device->UpdateVertexBuffer(
            vb, VertexBufferData{xy.data(), xy.size() * 4, uint32_t(xy.size() / 2), 8, kGfxBufferStatic});
        vertexBuffers.push_back(vb);
        return vb;
    }
    // Indices are 16 bits wide, so six of them take 12 bytes.
    IndexBuffer* Indices(const std::vector<uint16_t>& indices)
    {
        IndexBuffer* ib = device->CreateIndexBuffer();
        device->UpdateIndexBuffer(
            ib, IndexBufferData{indices.data(), indices.size() * 2, uint32_t(indices.size()), kGfxBufferStatic});
        indexBuffers.push_back(ib);
        return ib;
    }
    // Describes one channel, two floats at the start of stream 0, matching what Positions uploads.
    // The zeroed channels have no components. OpenGL fills the missing z with 0 and w with 1.
    VertexDeclaration* PositionDeclaration()
    {
        VertexChannelLayout layout;
        std::memset(&layout, 0, sizeof(layout));
        layout.channels[kShaderChannelVertex] = ChannelInfo{0, 0, kChannelFormatFloat, 2};
        return device->GetVertexDeclaration(layout);
    }

    // RGBA of the pixel (x, y) counted from the bottom left, through the device.
    std::vector<uint8_t> Pixel(int x, int y)
    {
        // Starts as four zeros. A failed read is reported by the expectation and the test goes on
        // to its own comparison.
        std::vector<uint8_t> rgba(4);
        EXPECT_TRUE(device->ReadPixelsRGBA32(x, y, 1, 1, rgba.data()));
        return rgba;
    }

    GLDisplayFramebuffer display;
    std::unique_ptr<GfxDeviceGLES, DeviceDeleter> device;
    // Console text from the creation of the device alone.
    std::string startText;
    // Filled by the latest UseColorProgram; table is taken from its params.
    GpuProgramCreateOutput output;
    std::unique_ptr<GlslGpuProgramGLES> program;
    GpuProgramParameterTable* table = nullptr;
    std::vector<uint8_t> buffer;
    std::vector<VertexBuffer*> vertexBuffers;
    std::vector<IndexBuffer*> indexBuffers;
};

// A channel of 1.0 is stored as 255 in eight bits, so these compare exactly with opaque draws and
// clears.
const std::vector<uint8_t> kRed = {255, 0, 0, 255};
const std::vector<uint8_t> kGreen = {0, 255, 0, 255};
const std::vector<uint8_t> kBlue = {0, 0, 255, 255};

TEST_P(MesaDevice, TheSelectedInterfaceDecidesLevelRendererAndCreationLine)
{
    // The ES 2 device names 2.0 in its creation line whatever newer version the context reports,
    // so the text is fixed here and derived from the context below.
    if (GetParam() == kRenderingAPIOpenGLES2)
    {
        EXPECT_EQ(kGLLevelES2, device->GetRendererLevel());
        EXPECT_EQ(kGfxRendererOpenGLES2, device->GetRenderer());
        EXPECT_NE(std::string::npos, startText.find("OPENGL LOG: Creating OpenGL ES 2.0 graphics device\n"))
            << startText;
        return;
    }
    EXPECT_EQ(kGLLevelES3, device->GetRendererLevel());
    EXPECT_EQ(kGfxRendererOpenGLES3, device->GetRenderer());
    // The context's own version: "OpenGL ES 3.2 Mesa ..." gives 3.2.
    const std::string version = GetGraphicsCaps().versionString.c_str();
    // Has to hold before the next line: the prefix is ten characters long, and cutting from
    // position 10 of a shorter string would throw.
    ASSERT_EQ(0u, version.find("OpenGL ES ")) << version;
    const std::string number = version.substr(10, 3);
    EXPECT_NE(std::string::npos, startText.find("OPENGL LOG: Creating OpenGL ES " + number + " graphics device\n"))
        << startText;
}

TEST_P(MesaDevice, AClearReachesTheDisplay)
{
    device->BeginFrame();
    device->Clear(kGfxClearAll, ColorRGBA(1, 0, 0, 1), 1.0f, 0);
    EXPECT_EQ(kRed, Pixel(0, 0));
    EXPECT_EQ(kRed, Pixel(kSize - 1, kSize - 1));
    // The second read goes around the device, straight to the display framebuffer, and shows that
    // the clear landed there and not just where the device reads from. The buffer holds 32 * 32 *
    // 4 = 4096 bytes, and its first four are one pixel.
    std::vector<uint8_t> pixels(kSize * kSize * 4);
    ASSERT_TRUE(ReadGLDisplayPixels(display, pixels.data(), pixels.size()));
    EXPECT_EQ(kRed, std::vector<uint8_t>(pixels.begin(), pixels.begin() + 4));
    device->EndFrame();
    device->PresentFrame();
    EXPECT_EQ(1u, device->GetPresentedFrameCount());
}

TEST_P(MesaDevice, ADrawFillsItsTriangleWithTheProgramsColour)
{
    device->BeginFrame();
    device->Clear(kGfxClearColor, ColorRGBA(0, 0, 1, 1), 1.0f, 0);
    const float green[4] = {0, 1, 0, 1};
    UseColorProgram(green);
    // The right angle sits in the lower-left corner and the long edge runs where x + y = 0. Pixel
    // (2, 2) has its centre near (-0.84, -0.84), inside; pixel (30, 30) is near (0.91, 0.91),
    // outside, and keeps the blue of the clear.
    VertexBuffer* vb = Positions({-1, -1, 1, -1, -1, 1});
    // Without an index buffer the index fields stay 0 and the vertex count of 3 decides what is
    // drawn.
    const DrawBuffersRange range{kPrimitiveTriangles, 0, 0, 0, 0, 3, 1};
    VertexStreamSource stream{vb, 8};
    device->DrawBuffers(nullptr, &stream, 1, &range, 1, PositionDeclaration(), *output.channels);
    EXPECT_EQ(kGreen, Pixel(2, 2));
    EXPECT_EQ(kBlue, Pixel(kSize - 2, kSize - 2));
    EXPECT_EQ(1u, device->GetFrameStats().GetCounters().draws.calls);
    device->EndFrame();
}

TEST_P(MesaDevice, EveryIndexedRangeDrawsWithItsOwnBaseVertex)
{
    device->BeginFrame();
    device->Clear(kGfxClearColor, ColorRGBA(0, 0, 1, 1), 1.0f, 0);
    const float red[4] = {1, 0, 0, 1};
    UseColorProgram(red);
    // Two quads: the lower-left and the upper-right quarter, drawn by one index list.
    VertexBuffer* vb = Positions({-1, -1, 0, -1, 0, 0, -1, 0, 0, 0, 1, 0, 1, 1, 0, 1});
    IndexBuffer* ib = Indices({0, 1, 2, 0, 2, 3});
    // Both ranges read the same six indices. The second adds base vertex 4, so indices 0 to 3
    // fetch vertices 4 to 7, the upper-right quad. If the base were dropped, it would repaint the
    // lower-left quarter and pixel (28, 28) would stay blue.
    const DrawBuffersRange ranges[2] = {{kPrimitiveTriangles, 0, 6, 0, 0, 4, 1},
                                        {kPrimitiveTriangles, 0, 6, 4, 4, 4, 1}};
    VertexStreamSource stream{vb, 8};
    device->DrawBuffers(ib, &stream, 1, ranges, 2, PositionDeclaration(), *output.channels);
    EXPECT_EQ(kRed, Pixel(4, 4));
    EXPECT_EQ(kRed, Pixel(kSize - 4, kSize - 4));
    // The lower-right quarter belongs to neither quad.
    EXPECT_EQ(kBlue, Pixel(kSize - 4, 4));
    device->EndFrame();
}

TEST_P(MesaDevice, ARenderTextureTakesTheDrawsUntilTheBackBufferReturns)
{
    device->BeginFrame();
    // Red in the back buffer is the witness: it must still be there after the texture has been
    // cleared to green.
    device->Clear(kGfxClearColor, ColorRGBA(1, 0, 0, 1), 1.0f, 0);
    const TextureID texture = device->CreateTextureID();
    RenderSurfaceBase* color = device->CreateRenderColorSurface(texture, 8, 8, 1, 1, 2, 0, 0);
    ASSERT_NE(nullptr, color);
    RenderTargetSetup setup;
    std::memset(&setup, 0, sizeof(setup));
    setup.color[0] = color;
    setup.colorCount = 1;
    // The setup was zeroed, and 0 would name a cube face, so -1 says that none is meant.
    setup.cubeFace = -1;
    device->SetRenderTargets(setup);
    EXPECT_EQ(color, device->GetActiveRenderColorSurface(0));
    EXPECT_EQ(8, device->GetCurrentTargetWidth());
    device->Clear(kGfxClearColor, ColorRGBA(0, 1, 0, 1), 1.0f, 0);
    // Pixel (7, 7) is the far corner of the 8 by 8 surface. The same coordinates are read again
    // from the back buffer, so a clear that hit the wrong target would show in one of the two
    // reads.
    EXPECT_EQ(kGreen, Pixel(7, 7));

    RenderTargetSetup back;
    std::memset(&back, 0, sizeof(back));
    back.color[0] = device->GetBackBufferColorSurface();
    back.depth = device->GetBackBufferDepthSurface();
    back.colorCount = 1;
    back.cubeFace = -1;
    device->SetRenderTargets(back);
    EXPECT_EQ(kRed, Pixel(7, 7));
    // Two changes were requested, to the texture and back, and each counts once.
    EXPECT_EQ(2u, device->GetFrameStats().GetCounters().leading[0]);
    // The surface is destroyed only after the back buffer has become the target again.
    device->DestroyRenderSurface(color);
    device->EndFrame();
}

TEST_P(MesaDevice, DynamicChunksDrawQuadsAsTriangles)
{
    device->BeginFrame();
    device->Clear(kGfxClearColor, ColorRGBA(0, 0, 1, 1), 1.0f, 0);
    const float green[4] = {0, 1, 0, 1};
    UseColorProgram(green);
    DynamicVBO* chunks = device->GetDynamicVBO();
    ASSERT_NE(nullptr, chunks);
    DynamicVBOChunkHandle handle;
    // Asks for 4 vertices of 8 bytes and no indices, which is why the handle has no index pointer.
    // The order is fixed: get the chunk, write the vertices, release it with the counts really
    // used, then draw.
    ASSERT_TRUE(chunks->GetChunk(8, 4, 0, kPrimitiveQuads, handle));
    EXPECT_EQ(nullptr, handle.indices);
    // The upper-right quarter.
    const float quad[8] = {0, 0, 1, 0, 1, 1, 0, 1};
    std::memcpy(handle.vertices, quad, sizeof(quad));
    chunks->ReleaseChunk(handle, 4, 0);
    chunks->DrawChunk(handle, *output.channels, PositionDeclaration());
    EXPECT_EQ(kGreen, Pixel(kSize - 4, kSize - 4));
    // Pixel (17, 30) lies above the diagonal from (0, 0) to (1, 1), in the half that the triangle
    // of the first three corners leaves out. It is green only if the quad's second triangle is
    // drawn too.
    EXPECT_EQ(kGreen, Pixel(kSize / 2 + 1, kSize - 2));
    EXPECT_EQ(kBlue, Pixel(4, 4));
    // One quad counts as two triangles.
    EXPECT_EQ(2u, device->GetFrameStats().GetCounters().draws.primitives);
    device->EndFrame();
    device->EndDynamicVBOFrame();
}

TEST_P(MesaDevice, EachFrameDrawsItsOwnChunkContentsAtTheSameChunkPosition)
{
    // The chunk's buffer is still in flight from the frame before when it is written again; each
    // frame's draw must show that frame's vertices, none of the previous frame's.
    const float green[4] = {0, 1, 0, 1};
    // Strip order, not the corner order of a quad: bottom left, bottom right, top left, top right.
    // The two triangles then share the middle edge and cover the square.
    const float upperRight[8] = {0, 0, 1, 0, 0, 1, 1, 1};
    const float lowerLeft[8] = {-1, -1, 0, -1, -1, 0, 0, 0};
    // Going back to the first shape in the third frame also catches a draw that shows the second
    // frame's vertices.
    const float* quads[3] = {upperRight, lowerLeft, upperRight};
    for (const float* quad : quads)
    {
        device->BeginFrame();
        device->Clear(kGfxClearColor, ColorRGBA(0, 0, 1, 1), 1.0f, 0);
        UseColorProgram(green);
        DynamicVBO* chunks = device->GetDynamicVBO();
        DynamicVBOChunkHandle handle;
        ASSERT_TRUE(chunks->GetChunk(8, 4, 0, kPrimitiveTriangleStrip, handle));
        std::memcpy(handle.vertices, quad, 8 * sizeof(float));
        chunks->ReleaseChunk(handle, 4, 0);
        chunks->DrawChunk(handle, *output.channels, PositionDeclaration());
        // Compares addresses, which is enough because the list holds pointers to the two arrays
        // themselves.
        const bool right = quad == upperRight;
        EXPECT_EQ(right ? kGreen : kBlue, Pixel(kSize - 4, kSize - 4));
        EXPECT_EQ(right ? kBlue : kGreen, Pixel(4, 4));
        device->EndFrame();
        device->EndDynamicVBOFrame();
    }
}

TEST_P(MesaDevice, UniformBlockValuesReachTheShaderThroughTheConstantBuffers)
{
    if (GetParam() == kRenderingAPIOpenGLES2)
        GTEST_SKIP() << "uniform blocks are an OpenGL ES 3 feature";
    const char source[] = "#version 300 es\n"
                          "#ifdef VERTEX\n"
                          "in highp vec4 in_POSITION0;\n"
                          "uniform highp mat4 glstate_matrix_mvp;\n"
                          "void main() { gl_Position = glstate_matrix_mvp * in_POSITION0; }\n"
                          "#endif\n"
                          "#ifdef FRAGMENT\n"
                          "precision mediump float;\n"
                          "layout(std140) uniform Params { vec4 _Unused; vec4 _Color; };\n"
                          "out vec4 fragColor;\n"
                          "void main() { fragColor = _Color + _Unused * 0.0; }\n"
                          "#endif\n";
    device->BeginFrame();
    device->Clear(kGfxClearColor, ColorRGBA(0, 0, 1, 1), 1.0f, 0);
    const float red[4] = {1, 0, 0, 1};
    UseColorProgram(red, source);
    ASSERT_EQ(1u, table->GetConstantBuffers().size());
    // Under std140 two vec4 members take 16 bytes each, so the block is 32 bytes and _Color starts
    // at byte 16. The shader mentions _Unused, multiplied by zero, so that both members are read
    // without changing the colour.
    EXPECT_EQ(32, table->GetConstantBuffers()[0].size);
    VertexBuffer* vb = Positions({-1, -1, 1, -1, -1, 1});
    const DrawBuffersRange range{kPrimitiveTriangles, 0, 0, 0, 0, 3, 1};
    VertexStreamSource stream{vb, 8};
    device->DrawBuffers(nullptr, &stream, 1, &range, 1, PositionDeclaration(), *output.channels);
    EXPECT_EQ(kRed, Pixel(2, 2));
    device->EndFrame();
}

TEST_P(MesaDevice, APropertyBlockOverridesTheProgramsValueForTheNextDraws)
{
    const char blockSource[] = "#version 300 es\n"
                               "#ifdef VERTEX\n"
                               "in highp vec4 in_POSITION0;\n"
                               "uniform highp mat4 glstate_matrix_mvp;\n"
                               "void main() { gl_Position = glstate_matrix_mvp * in_POSITION0; }\n"
                               "#endif\n"
                               "#ifdef FRAGMENT\n"
                               "precision mediump float;\n"
                               "layout(std140) uniform Params { vec4 _Unused; vec4 _Color; };\n"
                               "out vec4 fragColor;\n"
                               "void main() { fragColor = _Color + _Unused * 0.0; }\n"
                               "#endif\n";
    // A plain uniform at level 2, a uniform-block member at level 3.
    const bool es3 = GetParam() != kRenderingAPIOpenGLES2;
    device->BeginFrame();
    device->Clear(kGfxClearColor, ColorRGBA(0, 0, 1, 1), 1.0f, 0);
    const float red[4] = {1, 0, 0, 1};
    const float green[4] = {0, 1, 0, 1};
    // Red is collected into the value buffer here, before the override exists. A green pixel
    // therefore means the block was applied at the draw, over the stored value.
    UseColorProgram(red, es3 ? blockSource : kColorProgram);
    const ColorOverride override(green);
    device->SetShaderPropertyBlock(&override);
    VertexBuffer* vb = Positions({-1, -1, 1, -1, -1, 1});
    const DrawBuffersRange range{kPrimitiveTriangles, 0, 0, 0, 0, 3, 1};
    VertexStreamSource stream{vb, 8};
    device->DrawBuffers(nullptr, &stream, 1, &range, 1, PositionDeclaration(), *output.channels);
    EXPECT_EQ(kGreen, Pixel(2, 2));
    device->EndFrame();
}

TEST_P(MesaDevice, ImmediateModeQuadsReachTheTarget)
{
    device->BeginFrame();
    device->Clear(kGfxClearColor, ColorRGBA(0, 0, 1, 1), 1.0f, 0);
    const float green[4] = {0, 1, 0, 1};
    UseColorProgram(green);
    for (int pass = 0; pass < 2; ++pass)
    {
        // The lower-right quarter, drawn twice: the second write goes into a buffer the first draw used.
        device->ImmediateBegin(kPrimitiveQuads, output.channels);
        device->ImmediateVertex(0, -1, 0);
        device->ImmediateVertex(1, -1, 0);
        device->ImmediateVertex(1, 0, 0);
        device->ImmediateVertex(0, 0, 0);
        device->ImmediateEnd();
    }
    EXPECT_EQ(kGreen, Pixel(kSize - 4, 4));
    EXPECT_EQ(kBlue, Pixel(4, kSize - 4));
    // Each begin and end pair is a draw call of its own; the two equal quads are not merged.
    EXPECT_EQ(2u, device->GetFrameStats().GetCounters().draws.calls);
    device->EndFrame();
}

TEST_P(MesaDevice, AnUploadedTextureIsSampledThroughTheProgramsUnit)
{
    const char source[] = "#ifdef VERTEX\n"
                          "attribute highp vec4 _glesVertex;\n"
                          "uniform highp mat4 glstate_matrix_mvp;\n"
                          "varying mediump vec2 uv;\n"
                          "void main() { gl_Position = glstate_matrix_mvp * _glesVertex; uv = _glesVertex.xy * 0.5 + "
                          "0.5; }\n"
                          "#endif\n"
                          "#ifdef FRAGMENT\n"
                          "uniform lowp sampler2D _Second;\n"
                          "uniform lowp sampler2D _MainTex;\n"
                          "varying mediump vec2 uv;\n"
                          "void main() { gl_FragColor = texture2D(_MainTex, uv) * texture2D(_Second, uv); }\n"
                          "#endif\n";
    // Rows from the bottom: red, green; then blue, white. Both samplers read it (on units 0 and 1), and
    // the product of channels that are 0 or 1 is the texel itself.
    const uint8_t texels[16] = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255};
    // The texture is filled and given its parameters before UseColorProgram collects values, since
    // the table takes the texture id from the source at that moment.
    const TextureID texture = device->CreateTextureID();
    device->UploadTexture2D(texture, 2, texels, sizeof(texels), 2, 2, kTexFormatRGBA32, 1, 0, 0, 0);
    device->SetTextureParams(texture, 2, 0, 1, 1, false, 0, 0.0f);
    device->BeginFrame();
    const float white[4] = {1, 1, 1, 1};
    UseColorProgram(white, source, texture);
    // Both samplers contribute to the output, so the linker has to keep both and the table lists
    // two.
    ASSERT_EQ(2u, table->GetTextureParams().size());
    // Two triangles cover the whole display. Pixel (2, 2) gets uv near 0.08 in both directions,
    // the first texel; pixel (30, 2) gets u near 0.95, the second texel of the bottom row.
    VertexBuffer* vb = Positions({-1, -1, 1, -1, 1, 1, -1, -1, 1, 1, -1, 1});
    const DrawBuffersRange range{kPrimitiveTriangles, 0, 0, 0, 0, 6, 1};
    VertexStreamSource stream{vb, 8};
    device->DrawBuffers(nullptr, &stream, 1, &range, 1, PositionDeclaration(), *output.channels);
    EXPECT_EQ(kRed, Pixel(2, 2));
    EXPECT_EQ(kGreen, Pixel(kSize - 2, 2));
    EXPECT_EQ(kBlue, Pixel(2, kSize - 2));
    EXPECT_EQ((std::vector<uint8_t>{255, 255, 255, 255}), Pixel(kSize - 2, kSize - 2));
    device->EndFrame();
    device->DestroyTexture(texture);
}

TEST_P(MesaDevice, ES2FragmentShadersWithoutAPrecisionStillBuild)
{
    const char source[] = "#ifdef VERTEX\n"
                          "attribute vec4 _glesVertex;\n"
                          "uniform mat4 glstate_matrix_mvp;\n"
                          "void main() { gl_Position = glstate_matrix_mvp * _glesVertex; }\n"
                          "#endif\n"
                          "#ifdef FRAGMENT\n"
                          "uniform vec4 _Color;\n"
                          "void main() { gl_FragColor = _Color * 0.5 + 0.5; }\n"
                          "#endif\n";
    // Compile errors are expected on the ES 3 device, so they are captured and shown only if the
    // expectation fails.
    ConsoleCapture quiet;
    GpuProgramCreateOutput made;
    GlslGpuProgramGLES built(source, made);
    // GLSL ES 1.00 gives fragment shaders no default float precision: only the ES 2 device adds one.
    EXPECT_EQ(GetParam() == kRenderingAPIOpenGLES2, built.IsSupported()) << quiet.Text();
}

// Under the version override Mesa's context is OpenGL ES 3.0, and the creation line says so.
TEST(MesaDeviceVersion, TheCreationLineCarriesTheContextsVersion)
{
    // Must be set before the context is created, and is removed directly afterwards so that it
    // does not reach other tests in the process.
    setenv("MESA_GLES_VERSION_OVERRIDE", "3.0", 1);
    bool created;
    {
        ConsoleCapture quiet;
        created = CreateSurfacelessGLContext(3);
    }
    unsetenv("MESA_GLES_VERSION_OVERRIDE");
    if (!created)
        GTEST_SKIP() << "no EGL display here: " << GetGLContextError();
    SetSelectedRenderingAPI(kRenderingAPIOpenGLES3);
    ConsoleCapture console;
    std::unique_ptr<GfxDeviceGLES, DeviceDeleter> device(static_cast<GfxDeviceGLES*>(CreateGfxDeviceGLES(4)));
    ASSERT_NE(nullptr, device);
    const std::string version = GetGraphicsCaps().versionString.c_str();
    const std::string text = console.Text();
    // The version and the log text have been copied by now. Device and context are released before
    // the possible skip below, in that order, because the skip leaves the function.
    device.reset();
    DestroyMainGLContext();
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    if (version.rfind("OpenGL ES 3.0", 0) != 0)
        GTEST_SKIP()
            << "the version override is read when the process opens its EGL display (run alone, as ctest does): "
            << version;
    EXPECT_NE(std::string::npos, text.find("OPENGL LOG: Creating OpenGL ES 3.0 graphics device\n")) << text;
}

// Names the two runs of each test ES2 and ES3 instead of by index, so a filter or a failure report
// tells which interface is meant.
INSTANTIATE_TEST_SUITE_P(Interfaces, MesaDevice, testing::Values(kRenderingAPIOpenGLES2, kRenderingAPIOpenGLES3),
                         [](const testing::TestParamInfo<int>& info)
                         { return info.param == kRenderingAPIOpenGLES2 ? std::string("ES2") : std::string("ES3"); });
} // namespace
