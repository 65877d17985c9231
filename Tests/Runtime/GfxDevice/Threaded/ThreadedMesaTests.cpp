// Frames drawn through the OpenGL ES device on Mesa (llvmpipe, deterministic) three ways: by the
// device alone, through the client calling it directly, and through the client with a render
// thread. All three must give the same pixels. Skips when this machine has no EGL display.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "Platform/Host/GLContext.h"
#include "Runtime/Core/Memory/Memory.h"
#include "Runtime/GfxDevice/DynamicVBO.h"
#include "Runtime/GfxDevice/GLES/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/GfxBufferData.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/GfxDevice/GpuProgramParameterTable.h"
#include "Runtime/GfxDevice/TextureIdMap.h"
#include "Runtime/GfxDevice/Threaded/GfxDeviceClient.h"
#include "Runtime/GfxDevice/Threaded/GfxDeviceWorker.h"
#include "Tests/Support/ConsoleCapture.h"

namespace
{
// Draws one fixed frame by three routes and compares the bytes. The fixture makes a GL context
// without a window and registers the GLES device; Render then builds the device or client for one
// route, hands it to DrawFrame and tears everything down again. DrawFrame sees just a GfxDevice,
// so its calls are the same on each route. The GL context is current on one thread at a time, so a
// threaded client has to be deleted before this thread acquires the context again.
const int kFrameSize = 48;

class FixedColorSource : public GpuProgramValueSource
{
public:
    explicit FixedColorSource(const float color[4]) { std::memcpy(m_Color, color, sizeof(m_Color)); }
    // The name ID is ignored: _Color is the one vector the program asks for, so the same four
    // floats answer any request.
    int GetVector(int32_t, float out[4]) const override
    {
        std::memcpy(out, m_Color, sizeof(m_Color));
        return 0;
    }
    // A zero matrix in glstate_matrix_mvp would collapse the triangle to a point, so that uniform
    // has to be filled from the view and projection set in DrawFrame, not from here.
    int GetMatrix(int32_t, float out[16]) const override
    {
        std::memset(out, 0, 64);
        return 0;
    }
    int GetTexture(int32_t, int32_t, TextureID&, int32_t&) const override { return -1; }
    int GetBuffer(int32_t, int32_t&) const override { return 0; }

private:
    float m_Color[4];
};

// The first name gets 1, the second 2, and a repeated name keeps its number because emplace leaves
// an existing entry alone. 0 is never handed out. The map is static, so the numbers stay the same
// for all three renders.
int32_t ResolveThreadedTestName(const char* name)
{
    static std::map<std::string, int32_t> names;
    return names.emplace(name, int32_t(names.size() + 1)).first->second;
}

// Both stages share this source and are told apart by the VERTEX and FRAGMENT defines. The vertex
// buffers carry two floats; GL fills the missing z with 0 and w with 1.
const char kFlatColorProgram[] = "!!GLES\n"
                                 "#ifdef VERTEX\n"
                                 "attribute highp vec4 _glesVertex;\n"
                                 "uniform highp mat4 glstate_matrix_mvp;\n"
                                 "void main() { gl_Position = glstate_matrix_mvp * _glesVertex; }\n"
                                 "#endif\n"
                                 "#ifdef FRAGMENT\n"
                                 "uniform lowp vec4 _Color;\n"
                                 "void main() { gl_FragColor = _Color; }\n"
                                 "#endif\n";

enum DrawPath
{
    kDeviceAlone,
    kClientDirect,
    kClientThreaded
};

// Binds the program with one colour; the values are collected on the calling thread.
void BindColor(GfxDevice& device, GpuProgram* program, GpuProgramParameterTable* table, const float color[4])
{
    // The 16 extra bytes keep the vector from being empty, so data() is a real address even for a
    // table without values.
    std::vector<uint8_t> values(table->GetValueSize() + 16);
    table->CollectValues(FixedColorSource(color), values.data(), nullptr, nullptr);
    GpuProgramStageBinding stages[kGpuProgramStageCount] = {};
    stages[kGpuProgramVertex] = GpuProgramStageBinding{program, table, values.data()};
    // The cast is unchecked, so the device must be a GfxThreadableDevice. The values die when this
    // function returns, so the call has to use or copy them before that, even if a render thread
    // draws later.
    static_cast<GfxThreadableDevice&>(device).SetShadersThreadable(stages);
}

// Clears, draws a triangle from buffers, scissors a quad from the dynamic buffer in another colour and
// reads the whole frame back.
std::vector<uint8_t> DrawFrame(GfxDevice& device)
{
    GpuProgramCreateOutput output;
    GpuProgram* program = device.CreateGpuProgram(GpuProgramSource{kFlatColorProgram}, output);
    EXPECT_NE(nullptr, program);
    // ASSERT_NE needs a void function, so the failure is recorded above and an empty frame goes
    // back, which then fails the caller's comparison.
    if (program == nullptr)
        return {};
    device.BeginFrame();
    device.SetViewport(RectInt{0, 0, kFrameSize, kFrameSize});
    device.Clear(kGfxClearAll, ColorRGBA(0, 0, 1, 1), 1.0f, 0);
    device.SetProjectionMatrix(Matrix4x4f(Matrix4x4f::IdentityTag{}));
    device.SetViewMatrix(Matrix4x4f(Matrix4x4f::IdentityTag{}));
    // With depth testing and culling off, neither the draw order in z nor the winding of a shape
    // can make it vanish.
    device.SetDepthState(device.CreateDepthState(GfxDepthState(false, kFuncDisabled)));
    device.SetBlendState(device.CreateBlendState(GfxBlendState()));
    device.SetRasterState(device.CreateRasterState(GfxRasterState(kCullOff, 0, 0.0f)));
    VertexChannelLayout layout;
    // Clears the channels that are not set below. The position has two floats, hence the stride of
    // 8 bytes in the buffer and the stream.
    std::memset(&layout, 0, sizeof(layout));
    layout.channels[kShaderChannelVertex] = ChannelInfo{0, 0, kChannelFormatFloat, 2};
    VertexDeclaration* declaration = device.GetVertexDeclaration(layout);

    const float green[4] = {0, 1, 0, 1};
    BindColor(device, program, output.params, green);
    // Covers the half of the frame where x + y is below 0 in clip space; the rest stays blue.
    const float triangle[6] = {-1, -1, 1, -1, -1, 1};
    VertexBuffer* vertices = device.CreateVertexBuffer();
    device.UpdateVertexBuffer(vertices, VertexBufferData{triangle, sizeof(triangle), 3, 8, kGfxBufferStatic});
    const DrawBuffersRange range{kPrimitiveTriangles, 0, 0, 0, 0, 3, 1};
    const VertexStreamSource stream{vertices, 8};
    device.DrawBuffers(nullptr, &stream, 1, &range, 1, declaration, *output.channels);

    const float red[4] = {1, 0, 0, 1};
    BindColor(device, program, output.params, red);
    // Keeps x from 24 to 47. The quad spans -0.5 to 0.75, which is pixels 12 to 42, so red appears
    // from 24 to 41 and the left part is cut off.
    device.SetScissorRect(RectInt{kFrameSize / 2, 0, kFrameSize / 2, kFrameSize});
    DynamicVBOChunkHandle chunk;
    DynamicVBO* dynamic = device.GetDynamicVBO();
    EXPECT_TRUE(dynamic != nullptr && dynamic->GetChunk(8, 4, 6, kPrimitiveTriangles, chunk));
    if (dynamic != nullptr && chunk.vertices != nullptr)
    {
        const float quad[8] = {-0.5f, -0.5f, 0.75f, -0.5f, 0.75f, 0.75f, -0.5f, 0.75f};
        const uint16_t indices[6] = {0, 1, 2, 0, 2, 3};
        std::memcpy(chunk.vertices, quad, sizeof(quad));
        std::memcpy(chunk.indices, indices, sizeof(indices));
        // The chunk is filled, then released with the counts really written, then drawn; its
        // memory must not be written after the release.
        dynamic->ReleaseChunk(chunk, 4, 6);
        dynamic->DrawChunk(chunk, *output.channels, declaration, 0, 0, 0, 0, 0);
    }
    device.DisableScissor();

    std::vector<uint8_t> pixels(size_t(kFrameSize) * kFrameSize * 4);
    EXPECT_TRUE(device.ReadPixelsRGBA32(0, 0, kFrameSize, kFrameSize, pixels.data()));
    device.EndFrame();
    device.PresentFrame();
    device.DeleteVertexBuffer(vertices);
    device.DestroyGpuProgram(program);
    return pixels;
}

class ThreadedMesaFrames : public testing::Test
{
protected:
    // A skip leaves SetUp early, but gtest still runs TearDown, so the context is also destroyed
    // when none was made.
    void SetUp() override
    {
        ConsoleCapture quiet;
        if (!CreateSurfacelessGLContext(3))
            GTEST_SKIP() << "no EGL display here: " << GetGLContextError();
        GpuProgramParameterTable::SetNameResolver(&ResolveThreadedTestName);
        RegisterGfxDeviceGLES();
        SetSelectedRenderingAPI(kRenderingAPIOpenGLES3);
    }
    void TearDown() override
    {
        // The resolver is shared by the whole process, so it is taken back before other tests run.
        GpuProgramParameterTable::SetNameResolver(nullptr);
        DestroyMainGLContext();
    }

    std::vector<uint8_t> Render(DrawPath path)
    {
        ConsoleCapture quiet;
        EXPECT_TRUE(AcquireMainGLContext());
        CreateTextureIdMap();
        GLDisplayFramebuffer display;
        EXPECT_TRUE(CreateGLDisplayFramebuffer(kFrameSize, kFrameSize, display));
        SetMainDisplayFramebuffer(display.framebuffer, kFrameSize, kFrameSize);
        std::vector<uint8_t> pixels;
        if (path == kDeviceAlone)
        {
            GfxDevice* device = CreateGfxDeviceGLES(4);
            EXPECT_NE(nullptr, device);
            // Program creation asks the registered device for its renderer, as at start-up.
            SetRealGfxDevice(device);
            if (device != nullptr)
                pixels = DrawFrame(*device);
            // Unregistered before it is deleted, so the registration never points at a dead
            // device.
            SetRealGfxDevice(nullptr);
            ZentuDelete(device, kMemGfxDevice);
        }
        else
        {
            GfxDeviceClient* client = ZentuNew<GfxDeviceClient>(kMemGfxDevice, path == kClientThreaded);
            EXPECT_TRUE(client->CreateRealDevice(kGfxRendererOpenGLES3));
            EXPECT_EQ(path == kClientThreaded, client->GetWorker().GetThread() != nullptr);
            pixels = DrawFrame(*client);
            // Ends the render thread, which hands the context back to this thread.
            ZentuDelete(client, kMemGfxDevice);
        }
        // Deleting the framebuffer needs the context current on this thread, which it was not
        // while a render thread held it.
        EXPECT_TRUE(AcquireMainGLContext());
        DestroyGLDisplayFramebuffer(display);
        SetMainDisplayFramebuffer(0, 0, 0);
        DestroyTextureIdMap();
        return pixels;
    }
};

TEST_F(ThreadedMesaFrames, TheClientDrawsTheSamePixelsDirectAndThreaded)
{
    const std::vector<uint8_t> alone = Render(kDeviceAlone);
    // Fatal on purpose: the lambda below would index past the end of an empty frame.
    ASSERT_EQ(size_t(kFrameSize) * kFrameSize * 4, alone.size());
    // The frame holds all three colours, so a lost draw would show.
    auto at = [&](int x, int y) { return std::vector<uint8_t>(alone.begin() + (y * kFrameSize + x) * 4,
                                                              alone.begin() + (y * kFrameSize + x) * 4 + 4); };
    // The centre of pixel (2, 2) is about (-0.90, -0.90) in clip space, well inside the triangle.
    EXPECT_EQ((std::vector<uint8_t>{0, 255, 0, 255}), at(2, 2));
    // Pixel (36, 36) lies inside the quad's 12 to 42 and right of the scissor edge at 24.
    EXPECT_EQ((std::vector<uint8_t>{255, 0, 0, 255}), at(kFrameSize * 3 / 4, kFrameSize * 3 / 4));
    // The centre of pixel (46, 2) is about (0.94, -0.90). The sum is just above 0, so the triangle
    // misses it, and the quad ends at 42.
    EXPECT_EQ((std::vector<uint8_t>{0, 0, 255, 255}), at(kFrameSize - 2, 2));
    EXPECT_EQ(alone, Render(kClientDirect));
    EXPECT_EQ(alone, Render(kClientThreaded));
}
} // namespace
