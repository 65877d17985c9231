// The OpenGL ES device on the recording fake driver: start-up, the call sequences of the render-state
// setters, the matrices sent before draws, draw ranges and their statistics, texture parameters,
// render-target requests and frames.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "Platform/Host/GLContext.h"
#include "Runtime/GfxDevice/DynamicVBO.h"
#include "Runtime/GfxDevice/GLES/DataBufferGLES.h"
#include "Runtime/GfxDevice/GLES/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/GLES/GlslGpuProgramGLES.h"
#include "Runtime/GfxDevice/GLES/RenderTargetManagerGLES.h"
#include "Runtime/GfxDevice/GfxBufferData.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GpuProgramParameterTable.h"
#include "Runtime/GfxDevice/TextureIdMap.h"
#include "Runtime/GfxDevice/VertexChannelBindings.h"
#include "Runtime/Textures/TextureFormat.h"
#include "Tests/Runtime/GfxDevice/GLES/GLTestSupport.h"
#include "Tests/Support/RecordingDevice.h"
#include "Tests/Support/ConsoleCapture.h"

namespace
{
// Checks the device by the GL calls it makes: FakeGL records them and the tests compare the record
// with an expected list. Start fills this template, installs a fake main context, initialises a
// device whose capability detection copies the template, and clears the record, so a test sees
// only its own calls. Many tests repeat a request and expect silence, because the device remembers
// what it has sent. Later fixtures add reload hooks for context loss and a set of buffers for
// draws.
GraphicsCapsGLES s_Template;

// Replaces the questions to the driver with a copy of the template. The level already in the
// record is saved around the copy, so the level the device was started with wins over the one in
// the template.
void DetectTemplate(GLApi&, GraphicsCapsGLES& caps)
{
    const int level = caps.level;
    caps = s_Template;
    caps.level = level;
}

GLContextHandle FakeContext()
{
    // Just a value that is not null, so that a main context seems to exist. The functions here
    // never look behind it.
    return reinterpret_cast<GLContextHandle>(uintptr_t(0x5151));
}
bool MakeFakeCurrent(GLContextHandle)
{
    return true;
}
void* NoProc(const char*)
{
    // No entry point is found by name lookup.
    return nullptr;
}

// Base of the tests below. A test calls Start itself instead of relying on SetUp, because the
// level and the capabilities differ from test to test.
class FakeDevice : public testing::Test
{
protected:
    void TearDown() override
    {
        // The device goes first, while the fake context is still registered; then the global
        // context record is emptied for tests that expect none.
        device.reset();
        SetMainGLContext(nullptr, GLContextOperations{});
    }

    // A device over the fake driver with the capability record of MakeCaps(level), adjusted.
    template <class Adjust> void Start(int level, Adjust adjust)
    {
        // The template has to be complete before Init, where detection copies it. The adjustment
        // runs last and can therefore override the version as well as the capability flags. With
        // minor version 0, level ES 3 gives "OpenGL ES 3.0" in the creation line.
        s_Template = MakeCaps(level);
        s_Template.glMajorVersion = level == kGLLevelES2 ? 2 : 3;
        s_Template.glMinorVersion = 0;
        adjust(s_Template);
        SetMainGLContext(FakeContext(), GLContextOperations{&NoProc, &MakeFakeCurrent, &FakeContext});
        device = std::make_unique<GfxDeviceGLES>(caps, GLCapabilityDetection{&DetectTemplate, nullptr});
        ConsoleCapture console;
        ASSERT_TRUE(device->Init(level));
        startText = console.Text();
        // Drops the calls of the start-up, so expected lists begin with the first request of the
        // test.
        gl.ClearCalls();
    }
    void Start(int level = kGLLevelES3)
    {
        Start(level, [](GraphicsCapsGLES&) {});
    }

    // Uses one pair of factors for colour and alpha and leaves the rest of the description at its
    // defaults, which the tests see as the add equation.
    const DeviceBlendState* Blend(uint32_t mask, BlendFactor source, BlendFactor destination)
    {
        GfxBlendState state;
        state.renderTargetWriteMask = mask;
        state.srcBlend = state.srcBlendAlpha = source;
        state.dstBlend = state.dstBlendAlpha = destination;
        return device->CreateBlendState(state);
    }

    // Declared before the device, so it is constructed first and destroyed last.
    FakeGL gl;
    GraphicsCapsGLES caps;
    std::unique_ptr<GfxDeviceGLES> device;
    std::string startText;
};

TEST_F(FakeDevice, InitNamesTheLevelInTheCreationLineAndTakesItsRendererID)
{
    Start(kGLLevelES3);
    EXPECT_NE(std::string::npos, startText.find("OPENGL LOG: Creating OpenGL ES 3.0 graphics device\n")) << startText;
    EXPECT_EQ(kGfxRendererOpenGLES3, device->GetRenderer());
    EXPECT_EQ(kGLLevelES3, device->GetRendererLevel());
    EXPECT_TRUE(device->IsInitialized());
    // Init also registers the device's state as the one the free function returns.
    EXPECT_EQ(&device->State(), GetGLDeviceState());
}

TEST_F(FakeDevice, InitOfLevelOneIsAnOpenGLES2Device)
{
    Start(kGLLevelES2);
    EXPECT_NE(std::string::npos, startText.find("OPENGL LOG: Creating OpenGL ES 2.0 graphics device\n")) << startText;
    EXPECT_EQ(kGfxRendererOpenGLES2, device->GetRenderer());
}

TEST(FakeDeviceStart, InitFailsWithoutAMainContext)
{
    FakeGL gl;
    SetMainGLContext(nullptr, GLContextOperations{});
    GraphicsCapsGLES caps;
    GfxDeviceGLES device(caps, GLCapabilityDetection{&DetectTemplate, nullptr});
    EXPECT_FALSE(device.Init(kGLLevelES3));
    // The missing context is noticed before anything is sent to the driver.
    EXPECT_TRUE(gl.calls.empty());
}

TEST(FakeDeviceStart, CreationWithoutAMainContextAnswersNull)
{
    SetMainGLContext(nullptr, GLContextOperations{});
    LogCapture log;
    EXPECT_EQ(nullptr, CreateGfxDeviceGLES(4));
    // The whole log is compared, so the failure has to be reported once and with no other message.
    EXPECT_EQ((std::vector<std::string>{"OPENGL: no main GL context, the OpenGL ES device cannot start"}),
              log.Messages());
}

TEST_F(FakeDevice, ABlendStateWithoutWritesBecomesTheDefaultStateWithBlendingOff)
{
    Start();
    // With a write mask of 0 the requested alpha factors cannot matter, so the device drops them.
    // Only the colour mask is sent: blending is already off after Init.
    device->SetBlendState(Blend(0, kBlendSrcAlpha, kBlendOneMinusSrcAlpha));
    EXPECT_EQ((std::vector<GLCall>{C("glColorMask", 0, 0, 0, 0)}), gl.calls);
}

TEST_F(FakeDevice, BlendingOnSendsFactorsAndEquationsAndOffOnlyDisables)
{
    Start();
    device->SetBlendState(Blend(kColorWriteAll, kBlendOne, kBlendOne));
    // No colour mask appears, since writing all channels is what Init left in place.
    EXPECT_EQ((std::vector<GLCall>{C("glEnable", GL_BLEND), C("glBlendFuncSeparate", GL_ONE, GL_ONE, GL_ONE, GL_ONE),
                                   C("glBlendEquationSeparate", GL_FUNC_ADD, GL_FUNC_ADD)}),
              gl.calls);
    gl.ClearCalls();
    // One and zero simply replace the target, which the device treats as blending off. The factors
    // are not sent, because they have no effect while blending is disabled.
    device->SetBlendState(Blend(kColorWriteAll, kBlendOne, kBlendZero));
    EXPECT_EQ((std::vector<GLCall>{C("glDisable", GL_BLEND)}), gl.calls);
    gl.ClearCalls();
    // An equal description created again costs nothing.
    device->SetBlendState(Blend(kColorWriteAll, kBlendOne, kBlendZero));
    EXPECT_TRUE(gl.calls.empty());
}

TEST_F(FakeDevice, DepthStates)
{
    Start();
    device->SetDepthState(device->CreateDepthState(GfxDepthState(true, kFuncLess)));
    EXPECT_EQ((std::vector<GLCall>{C("glEnable", GL_DEPTH_TEST), C("glDepthFunc", GL_LESS), C("glDepthMask", 1)}),
              gl.calls);
    gl.ClearCalls();
    // Compare "disabled" turns the test off and leaves the function alone.
    device->SetDepthState(device->CreateDepthState(GfxDepthState(true, kFuncDisabled)));
    EXPECT_EQ((std::vector<GLCall>{C("glDisable", GL_DEPTH_TEST)}), gl.calls);
}

TEST_F(FakeDevice, TheGlobalDepthBiasAddsToTheRasterStateBias)
{
    Start();
    // The arguments are constant bias first, slope bias second. The raster state adds 2 and 0.5,
    // giving 2 + 1 = 3 units and a factor of 0.5 + 0 = 0.5; glPolygonOffset takes the factor
    // first, hence 0.5 and 3.0.
    device->SetGlobalDepthBias(1.0f, 0.0f);
    device->SetRasterState(device->CreateRasterState(GfxRasterState(kCullBack, 2, 0.5f)));
    EXPECT_EQ((std::vector<GLCall>{C("glPolygonOffset", 0.5, 3.0), C("glEnable", GL_POLYGON_OFFSET_FILL)}), gl.calls);
    gl.ClearCalls();
    // Takes effect at once, without another SetRasterState. Back-face culling sent no call above
    // because it was already in force.
    device->SetForceCullMode(kCullOff);
    EXPECT_EQ((std::vector<GLCall>{C("glDisable", GL_CULL_FACE)}), gl.calls);
}

TEST_F(FakeDevice, StencilStatesAreSentOncePerStateAndReference)
{
    Start();
    GfxStencilState description;
    description.stencilEnable = 1;
    description.stencilPassOpFront = description.stencilPassOpBack = kStencilOpReplace;
    const DeviceStencilState* stencil = device->CreateStencilState(description);
    device->SetStencilState(stencil, 3);
    // Front and back are sent separately, each with the reference 3 and a full read mask of 255.
    // Only the pass operation was changed from its default, so the other two stay at keep.
    EXPECT_EQ(
        (std::vector<GLCall>{C("glEnable", GL_STENCIL_TEST), C("glStencilFuncSeparate", GL_FRONT, GL_ALWAYS, 3, 255),
                             C("glStencilOpSeparate", GL_FRONT, GL_KEEP, GL_KEEP, GL_REPLACE),
                             C("glStencilFuncSeparate", GL_BACK, GL_ALWAYS, 3, 255),
                             C("glStencilOpSeparate", GL_BACK, GL_KEEP, GL_KEEP, GL_REPLACE), C("glStencilMask", 255)}),
        gl.calls);
    gl.ClearCalls();
    device->SetStencilState(stencil, 3);
    EXPECT_TRUE(gl.calls.empty());
    // The reference is part of what is remembered: the same state object with 4 instead of 3 is
    // sent in full again, down to the write mask.
    device->SetStencilState(stencil, 4);
    EXPECT_EQ(1u, gl.Count("glStencilMask"));
}

TEST_F(FakeDevice, TheScissorTestFollowsTheRectangleRequests)
{
    Start();
    // The frame start and the clear get their own calls out of the way, so the record afterwards
    // holds scissor calls only.
    device->BeginFrame();
    device->Clear(kGfxClearColor, ColorRGBA(0, 0, 0, 1), 1.0f, 0);
    gl.ClearCalls();
    device->SetScissorRect(RectInt{1, 2, 3, 4});
    device->SetScissorRect(RectInt{1, 2, 3, 4});
    EXPECT_EQ((std::vector<GLCall>{C("glEnable", GL_SCISSOR_TEST), C("glScissor", 1, 2, 3, 4)}), gl.calls);
    EXPECT_TRUE(device->IsScissorEnabled());
    gl.ClearCalls();
    device->DisableScissor();
    device->DisableScissor();
    EXPECT_EQ((std::vector<GLCall>{C("glDisable", GL_SCISSOR_TEST)}), gl.calls);
    // Switching the test off keeps the last rectangle, here with its width of 3.
    EXPECT_EQ(3, device->GetScissorRect().width);
}

TEST_F(FakeDevice, AfterAPluginEventTheSameStatesAreSentAgain)
{
    Start();
    const DeviceBlendState* additive = Blend(kColorWriteAll, kBlendOne, kBlendOne);
    const DeviceDepthState* depth = device->CreateDepthState(GfxDepthState(true, kFuncLess));
    device->SetBlendState(additive);
    device->SetDepthState(depth);
    // A plugin may have changed GL state behind the device's back, so the end of its event makes
    // the device forget what it has sent. Without that, the two requests below would be taken for
    // repeats and skipped.
    device->EndPluginEvent();
    gl.ClearCalls();
    device->SetBlendState(additive);
    device->SetDepthState(depth);
    EXPECT_EQ(1u, gl.Count("glBlendFuncSeparate"));
    EXPECT_EQ(1u, gl.Count("glDepthFunc"));
}

TEST_F(FakeDevice, WindingFollowsRevertBackfacingAndInvertWinding)
{
    Start();
    // The two flags cancel each other. Inverting alone turns the front face from clockwise to
    // counter-clockwise, reverting as well turns it back, and the third request repeats a known
    // value and sends nothing.
    device->SetInvertWinding(true);
    device->SetRevertBackfacing(true);
    device->SetInvertWinding(true);
    EXPECT_EQ((std::vector<GLCall>{C("glFrontFace", GL_CCW), C("glFrontFace", GL_CW)}), gl.calls);
}

TEST_F(FakeDevice, TheViewMatrixResetsTheWorldMatrix)
{
    Start();
    Matrix4x4f world(Matrix4x4f::IdentityTag{});
    // Column 3 holds the translation: the world moves by 5 in x, the view by 2 in y, so the two
    // can be told apart in the product.
    world.Get(0, 3) = 5.0f;
    device->SetWorldMatrix(world);
    Matrix4x4f view(Matrix4x4f::IdentityTag{});
    view.Get(1, 3) = 2.0f;
    // Replaces the world matrix with identity, so callers have to set the view first and the world
    // after it. The product is then the view alone, which is why 2 is read back at row 1.
    device->SetViewMatrix(view);
    EXPECT_TRUE(device->GetWorldMatrix().IsIdentity());
    EXPECT_EQ(2.0f, device->GetWorldViewMatrix().Get(1, 3));
    EXPECT_EQ(2.0f, device->GetBuiltinParamValues().matrices[kShaderMatView].Get(1, 3));
}

TEST_F(FakeDevice, TrilinearFilteringWithoutMipsIsBilinear)
{
    Start();
    // Texture 7 is looked up through this map, so it has to exist before the first texture call
    // and to last until the texture has been destroyed.
    CreateTextureIdMap();
    // The third argument, 2, asks for trilinear filtering and the false says there are no mip
    // levels. A mipmapping filter would leave such a texture incomplete in OpenGL, so plain
    // GL_LINEAR is expected.
    device->SetTextureParams(7, 2, 2, 0, 1, false, 0, 0.0f);
    std::vector<GLCall> minFilters;
    // Wrapping and the other parameters use the same call, so the second argument picks out the
    // minifying filter.
    for (const GLCall& call : gl.Named("glTexParameteri"))
        if (call.args[1] == GL_TEXTURE_MIN_FILTER)
            minFilters.push_back(call);
    EXPECT_EQ((std::vector<GLCall>{C("glTexParameteri", GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR)}), minFilters);
    device->DestroyTexture(7);
    DestroyTextureIdMap();
}

// A texture drawn on unit 0 while drawing left unit 1 active: its parameters must not land on unit 1's
// texture (the GUI's clip texture took the font's filtering and wrapping that way).
TEST_F(FakeDevice, TextureParamsReachTheirTextureWhileAnotherUnitIsActive)
{
    Start();
    CreateTextureIdMap();
    device->SetTextureParams(7, 2, 0, 1, 0, false, 0, 0.0f);
    device->SetTextureParams(8, 2, 0, 1, 0, false, 0, 0.0f);
    const GfxTextureBinding bindings[] = {{7, 0, 0}, {8, 1, 0}};
    // Binds unit 0 and then unit 1, which leaves unit 1 active.
    device->SetTextures(kGpuProgramFragment, 2, bindings);
    gl.calls.clear();
    // Filter and wrap differ from the first request for texture 7, so there is something to send.
    device->SetTextureParams(7, 2, 1, 0, 0, false, 0, 0.0f);
    ASSERT_FALSE(gl.calls.empty());
    // The unit switch has to be the very first call. Any parameter sent before it would go to
    // texture 8, which is bound on the active unit.
    EXPECT_EQ(C("glActiveTexture", GL_TEXTURE0), gl.calls.front());
    device->DestroyTexture(7);
    device->DestroyTexture(8);
    DestroyTextureIdMap();
}

TEST_F(FakeDevice, ARenderTargetRequestEqualToThePendingOneChangesNothing)
{
    Start();
    RenderTargetSetup setup;
    std::memset(&setup, 0, sizeof(setup));
    // Copies the setup the device already holds, so the request is equal field by field.
    setup = device->RenderTargets().GetPendingSetup();
    const uint32_t before = device->GetFrameStats().GetCounters().leading[0];
    device->SetRenderTargets(setup);
    // This counter goes up with accepted target changes; a repeated request must neither count nor
    // reach the driver.
    EXPECT_EQ(before, device->GetFrameStats().GetCounters().leading[0]);
    EXPECT_TRUE(gl.calls.empty());
}

TEST_F(FakeDevice, EndFrameWithoutInvalidationDiscardsNothing)
{
    Start();
    device->BeginFrame();
    device->EndFrame();
    EXPECT_EQ(0u, gl.Count("glInvalidateFramebuffer"));
    EXPECT_FALSE(device->IsInsideFrame());
}

TEST_F(FakeDevice, EndFrameWithInvalidationDiscardsDepthAndStencilOfTheBackBuffer)
{
    // The capability is off unless a test turns it on, and the previous test depends on that.
    Start(kGLLevelES3, [](GraphicsCapsGLES& c) { c.hasInvalidateFramebuffer = true; });
    device->BeginFrame();
    device->EndFrame();
    const std::vector<GLCall> invalidations = gl.Named("glInvalidateFramebuffer");
    ASSERT_EQ(1u, invalidations.size());
    EXPECT_EQ(GL_FRAMEBUFFER, invalidations[0].args[0]);
    // The second argument of glInvalidateFramebuffer is the number of attachments. Colour must not
    // be among them, because it is the picture to be shown.
    EXPECT_EQ(2.0, invalidations[0].args[1]) << "depth and stencil, no colour";
}

TEST_F(FakeDevice, HandleInvalidStateNeverReloadsHere)
{
    Start();
    EXPECT_TRUE(device->IsValidState());
    EXPECT_TRUE(device->HandleInvalidState());
}

// ---- Context loss ---------------------------------------------------------------------------------------

// Stands in for the texture library's re-upload: texture 7 dropped and made again, as every texture is.
GfxDeviceGLES* s_ReloadingDevice = nullptr;
// The hook takes no arguments, so it finds its device through the static pointer. Dropping the
// texture first matters to the tests: it is the step that would delete a name of the lost context
// if the device still remembered it.
void ReuploadTextureSeven()
{
    const uint8_t pixel[4] = {1, 2, 3, 4};
    s_ReloadingDevice->DestroyTexture(7);
    s_ReloadingDevice->UploadTexture2D(7, 2, pixel, sizeof(pixel), 1, 1, kTexFormatRGBA32, 1, 3, 0, 0);
}

// Adds a texture reload hook to a started device. The hooks are global, so the earlier ones are
// kept in m_SavedHooks and put back.
class FakeDeviceContextLoss : public FakeDevice
{
protected:
    void SetUp() override
    {
        m_SavedHooks = GetGfxReloadHooks();
        GetGfxReloadHooks() = GfxReloadHooks{&ReuploadTextureSeven, nullptr, nullptr};
        Start();
        CreateTextureIdMap();
        // Can be set only now, since Start creates the device.
        s_ReloadingDevice = device.get();
    }
    void TearDown() override
    {
        GetGfxReloadHooks() = m_SavedHooks;
        s_ReloadingDevice = nullptr;
        // Texture 7 is released while device and map still exist. The map goes last, after the
        // base class has destroyed the device.
        device->DestroyTexture(7);
        FakeDevice::TearDown();
        DestroyTextureIdMap();
    }
    GfxReloadHooks m_SavedHooks{};
};

// The old context took its textures with it; a name deleted now could belong to a texture the new
// context has just made.
TEST_F(FakeDeviceContextLoss, TexturesAreMadeAgainUnderNewNamesWithoutDeletingTheOldOnes)
{
    // Called directly, this creates texture 7 for the first time; during the reload the same
    // function runs as the hook.
    ReuploadTextureSeven();
    const void* oldName = device->GetNativeTexturePointer(7);
    ASSERT_NE(nullptr, oldName);
    gl.ClearCalls();
    device->ReloadResources();
    // The hook destroys texture 7, yet no delete reaches the driver, so the old names have to be
    // forgotten before the hook runs.
    EXPECT_EQ(0u, gl.Count("glDeleteTextures"));
    EXPECT_EQ(1u, gl.Count("glGenTextures"));
    EXPECT_NE(nullptr, device->GetNativeTexturePointer(7));
    EXPECT_NE(oldName, device->GetNativeTexturePointer(7));
}

// The dynamic buffer's storage goes back to the pool as it is destroyed; the pool must not keep it
// under a name of the old context.
TEST_F(FakeDeviceContextLoss, NoPooledBufferOutlivesTheContext)
{
    // Storage the fake driver needs for mapping a buffer. The chunk below asks for 3 vertices of
    // 12 bytes, 36 bytes in all.
    gl.mapping.resize(4096);
    DynamicVBO* chunks = device->GetDynamicVBO();
    ASSERT_NE(nullptr, chunks);
    DynamicVBOChunkHandle handle;
    ASSERT_TRUE(chunks->GetChunk(12, 3, 0, kPrimitiveTriangles, handle));
    // After the release the dynamic buffer holds a GL buffer of its own, which the reload then has
    // to let go.
    chunks->ReleaseChunk(handle, 3, 0);
    gl.ClearCalls();
    device->ReloadResources();
    EXPECT_EQ(0u, gl.Count("glDeleteBuffers"));
    // Both lists of the pool have to be empty, the buffers still waiting and those ready for
    // reuse; a later request could otherwise receive a name that the new context does not know.
    EXPECT_EQ(0u, BufferManagerGLES::Get().GetPendingCount());
    EXPECT_EQ(0u, BufferManagerGLES::Get().GetFreeCount());
}

// ---- Draws --------------------------------------------------------------------------------------------

class FakeDeviceDraws : public FakeDevice
{
protected:
    // Needs a started device, so tests call it after Start and not from SetUp. It makes 64
    // vertices of three floats, 12 bytes each, and 12 indices of 16 bits, enough for two ranges of
    // six. The contents are zeros because only the calls are checked. The record is cleared at the
    // end to hide the uploads.
    void Prepare()
    {
        vertexBuffer = device->CreateVertexBuffer();
        std::vector<float> vertices(64 * 3, 0.0f);
        device->UpdateVertexBuffer(vertexBuffer,
                                   VertexBufferData{vertices.data(), vertices.size() * 4, 64, 12, kGfxBufferStatic});
        indexBuffer = device->CreateIndexBuffer();
        std::vector<uint16_t> indices(12, 0);
        device->UpdateIndexBuffer(indexBuffer,
                                  IndexBufferData{indices.data(), indices.size() * 2, 12, kGfxBufferStatic});
        VertexChannelLayout layout;
        std::memset(&layout, 0, sizeof(layout));
        layout.channels[kShaderChannelVertex] = ChannelInfo{0, 0, kChannelFormatFloat, 3};
        declaration = device->GetVertexDeclaration(layout);
        // Position goes to attribute 0, the number the attribute tests look for.
        bindings.Bind(kShaderChannelVertex, 0);
        gl.ClearCalls();
    }
    void TearDown() override
    {
        if (device)
        {
            // The buffers belong to the device and are deleted before the base class destroys it.
            // A test that never called Prepare passes null here.
            device->DeleteVertexBuffer(vertexBuffer);
            device->DeleteIndexBuffer(indexBuffer);
        }
        FakeDevice::TearDown();
    }
    // The start is given in bytes, not in indices: a range behind six 16-bit indices starts at 12.
    // The vertex count is always 8, whatever the index count.
    static DrawBuffersRange Range(uint32_t firstIndexByte, uint32_t indexCount, uint32_t baseVertex)
    {
        return DrawBuffersRange{kPrimitiveTriangles, firstIndexByte, indexCount, baseVertex, 0, 8, 1};
    }

    VertexBuffer* vertexBuffer = nullptr;
    IndexBuffer* indexBuffer = nullptr;
    VertexDeclaration* declaration = nullptr;
    VertexChannelBindings bindings;
};

TEST_F(FakeDeviceDraws, EachIndexedRangeIsDrawnWithItsOwnBaseVertex)
{
    Start(kGLLevelES3, [](GraphicsCapsGLES& c) { c.hasBaseVertex = true; });
    Prepare();
    const DrawBuffersRange ranges[2] = {Range(0, 6, 10), Range(12, 6, 20)};
    VertexStreamSource stream{vertexBuffer, 12};
    device->DrawBuffers(indexBuffer, &stream, 1, ranges, 2, declaration, bindings);
    const std::vector<GLCall> draws = gl.Named("glDrawElementsBaseVertex");
    ASSERT_EQ(2u, draws.size());
    // The fifth argument of glDrawElementsBaseVertex is the base vertex. Both ranges keep one
    // attribute setup and differ only in this value.
    EXPECT_EQ(10.0, draws[0].args[4]);
    EXPECT_EQ(20.0, draws[1].args[4]);
}

TEST_F(FakeDeviceDraws, WithoutBaseVertexDrawsTheAttributesMoveToEachRange)
{
    Start();
    Prepare();
    const DrawBuffersRange ranges[2] = {Range(0, 6, 10), Range(12, 6, 20)};
    VertexStreamSource stream{vertexBuffer, 12};
    device->DrawBuffers(indexBuffer, &stream, 1, ranges, 2, declaration, bindings);
    const std::vector<GLCall> pointers = gl.Named("glVertexAttribPointer");
    ASSERT_EQ(2u, pointers.size());
    // Without the capability the base moves into the attribute pointer, as base times stride: 10 *
    // 12 = 120 and 20 * 12 = 240. The pointer is set again before each range, and the indices
    // themselves stay as they are.
    EXPECT_EQ(120.0, pointers[0].args[5]);
    EXPECT_EQ(240.0, pointers[1].args[5]);
    EXPECT_EQ(2u, gl.Count("glDrawElements"));
}

TEST_F(FakeDeviceDraws, EveryRangeCountsADrawAndOnlyTheFirstABatch)
{
    Start();
    Prepare();
    struct Case
    {
        uint32_t topology, count, primitives;
    };
    // Primitives from six indices: a triangle list gives 6 / 3 = 2, a strip 6 - 2 = 4, a line list
    // 6 / 2 = 3, a line strip 6 - 1 = 5 and points 6.
    const Case cases[] = {{kPrimitiveTriangles, 6, 2},
                          {kPrimitiveTriangleStrip, 6, 4},
                          {kPrimitiveLines, 6, 3},
                          {kPrimitiveLineStrip, 6, 5},
                          {kPrimitivePoints, 6, 6}};
    for (const Case& c : cases)
    {
        // Counters add up over draws, so each case starts from zero.
        device->ResetFrameStats();
        DrawBuffersRange ranges[2] = {Range(0, c.count, 0), Range(0, c.count, 0)};
        ranges[0].topology = ranges[1].topology = c.topology;
        VertexStreamSource stream{vertexBuffer, 12};
        device->DrawBuffers(indexBuffer, &stream, 1, ranges, 2, declaration, bindings);
        const GfxDeviceStats::Counters& counters = device->GetFrameStats().GetCounters();
        EXPECT_EQ(2u, counters.draws.calls) << c.topology;
        EXPECT_EQ(2 * c.primitives, counters.draws.primitives) << c.topology;
        // Counts the 8 vertices named by each range, not its indices, so the sum is 16 for all
        // topologies.
        EXPECT_EQ(16u, counters.draws.vertices) << c.topology;
        EXPECT_EQ(1u, counters.batches) << c.topology;
    }
}

TEST_F(FakeDeviceDraws, AnUnchangedAttributeBindingIsNotWalkedAgainUntilSomethingElseTouchesIt)
{
    Start(kGLLevelES3, [](GraphicsCapsGLES& c) { c.hasBaseVertex = true; });
    Prepare();
    const DrawBuffersRange range = Range(0, 6, 0);
    VertexStreamSource stream{vertexBuffer, 12};
    device->DrawBuffers(indexBuffer, &stream, 1, &range, 1, declaration, bindings);
    EXPECT_EQ(1u, gl.Count("glVertexAttribPointer"));
    // The version stands for the state of the attributes; an equal value after the second draw
    // shows that the draw left them untouched.
    const uint32_t version = device->Api().Cache().attributeVersion;
    device->DrawBuffers(indexBuffer, &stream, 1, &range, 1, declaration, bindings);
    EXPECT_EQ(version, device->Api().Cache().attributeVersion);
    // Another user of the attributes switches position off: the next draw turns it back on.
    device->Api().DisableVertexAttribute(0);
    gl.ClearCalls();
    device->DrawBuffers(indexBuffer, &stream, 1, &range, 1, declaration, bindings);
    EXPECT_EQ((std::vector<GLCall>{C("glEnableVertexAttribArray", 0)}), gl.Named("glEnableVertexAttribArray"));
    // Another stride is another binding.
    gl.ClearCalls();
    stream.stride = 16;
    device->DrawBuffers(indexBuffer, &stream, 1, &range, 1, declaration, bindings);
    ASSERT_EQ(1u, gl.Count("glVertexAttribPointer"));
    // The fifth argument of glVertexAttribPointer is the stride.
    EXPECT_EQ(16.0, gl.Named("glVertexAttribPointer")[0].args[4]);
}

TEST_F(FakeDeviceDraws, TheBuiltinMatricesAreSentOnlyAfterTheyChange)
{
    Start();
    Prepare();
    // A program whose table has the two matrices at locations 5 and 6.
    SetCurrentGLApi(&device->Api());
    // The shaders are empty. What the device sends depends on the table built by hand below and
    // not on the uniforms the program really has.
    GpuProgramCreateOutput output;
    GlslGpuProgramGLES program("#ifdef VERTEX\nvoid main(){}\n#endif\n#ifdef FRAGMENT\nvoid main(){}\n#endif\n",
                               output);
    GpuProgramParameterTable table;
    // Parameter names tell the device which built-in matrix is wanted, and the numbers 5 and 6
    // come back as the first argument of glUniformMatrix4fv.
    table.AddMatrixParam("glstate_matrix_mvp", 5, 0, 4, 4, -1, nullptr);
    table.AddMatrixParam("glstate_matrix_modelview0", 6, 0, 4, 4, -1, nullptr);
    GpuProgramStageBinding stages[kGpuProgramStageCount] = {};
    stages[kGpuProgramVertex] = GpuProgramStageBinding{&program, &table, nullptr};
    device->SetProjectionMatrix(Matrix4x4f(Matrix4x4f::IdentityTag{}));
    device->SetShadersThreadable(stages);
    const DrawBuffersRange range = Range(0, 6, 0);
    VertexStreamSource stream{vertexBuffer, 12};
    // Returns the locations sent since the last call and clears the record, so each expectation
    // below covers only the steps between two calls.
    auto locations = [&]
    {
        std::vector<double> sent;
        for (const GLCall& call : gl.Named("glUniformMatrix4fv"))
            sent.push_back(call.args[0]);
        gl.ClearCalls();
        return sent;
    };
    // The first draw binds the index buffer, which counts as a change of every matrix input.
    device->DrawBuffers(indexBuffer, &stream, 1, &range, 1, declaration, bindings);
    // A second warm-up draw; what both sent is dropped, and the next draw starts from a settled
    // state.
    device->DrawBuffers(indexBuffer, &stream, 1, &range, 1, declaration, bindings);
    gl.ClearCalls();
    // The same values again would make the driver copy the program's constants on every draw.
    device->DrawBuffers(indexBuffer, &stream, 1, &range, 1, declaration, bindings);
    EXPECT_EQ((std::vector<double>{}), locations());
    // The same identity again still counts as a change: the device notes that a matrix was set and
    // does not compare values. Both matrices contain the world, so both are sent.
    device->SetWorldMatrix(Matrix4x4f(Matrix4x4f::IdentityTag{}));
    device->DrawBuffers(indexBuffer, &stream, 1, &range, 1, declaration, bindings);
    EXPECT_EQ((std::vector<double>{5, 6}), locations());
    device->DrawBuffers(indexBuffer, &stream, 1, &range, 1, declaration, bindings);
    EXPECT_EQ((std::vector<double>{}), locations());
    // The projection enters only the full product at location 5. The modelview matrix at 6 does
    // not depend on it and is not sent.
    device->SetProjectionMatrix(Matrix4x4f(Matrix4x4f::IdentityTag{}));
    device->DrawBuffers(indexBuffer, &stream, 1, &range, 1, declaration, bindings);
    EXPECT_EQ((std::vector<double>{5}), locations());
    // Reading the product between a change and the draw must not lose the change.
    device->SetWorldMatrix(Matrix4x4f(Matrix4x4f::IdentityTag{}));
    // Called for its side effect alone. Working out the product may settle the device's own copy,
    // but the program has not received the new matrices yet, so the draw still has to send them.
    device->GetWorldViewMatrix();
    device->DrawBuffers(indexBuffer, &stream, 1, &range, 1, declaration, bindings);
    EXPECT_EQ((std::vector<double>{5, 6}), locations());
    device->SetShadersThreadable(stages);
    device->DrawBuffers(indexBuffer, &stream, 1, &range, 1, declaration, bindings);
    EXPECT_EQ((std::vector<double>{5, 6}), locations()) << "a program bound again gets them all";
}

TEST_F(FakeDeviceDraws, AClearOpensTheWriteMasksItNeeds)
{
    Start();
    // Closes the colour mask and, with the next line, the depth mask. In OpenGL a clear obeys
    // both, so clearing now would change nothing unless they are opened first.
    device->SetBlendState(Blend(0, kBlendOne, kBlendZero));
    device->SetDepthState(device->CreateDepthState(GfxDepthState(false, kFuncLess)));
    gl.ClearCalls();
    device->Clear(kGfxClearColor | kGfxClearDepth, ColorRGBA(1, 0, 0, 1), 1.0f, 0);
    EXPECT_EQ(1u, gl.Named("glColorMask").size());
    EXPECT_EQ((std::vector<GLCall>{C("glDepthMask", 1)}), gl.Named("glDepthMask"));
    // Colour and depth are cleared by one call with both bits, not by two.
    EXPECT_EQ((std::vector<GLCall>{C("glClear", GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT)}), gl.Named("glClear"));
}
} // namespace
