/*
 * Checks GLBlitHelper and the shared present helper by the GL calls and device state they leave
 * behind. The fixture pairs a fake GL API with a null GfxDevice: GL work is read from the call
 * log, while viewport, scissor, raster state and render targets are read back from the device.
 * Textures are passed as ids, so the tests that look at the bound texture first register a record
 * in the texture id map. The log is cleared after setup where only the later calls matter.
 */
#include <gtest/gtest.h>

#include <memory>

#include "Runtime/GfxDevice/GLES/GLBlitHelper.h"
#include "Runtime/GfxDevice/GLES/TextureRecordGLES.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/TextureIdMap.h"
#include "Tests/Runtime/GfxDevice/GLES/GLTestSupport.h"

namespace
{
bool Same(const RectInt& a, const RectInt& b)
{
    return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
}

struct BlitHelperOnFake : testing::Test
{
    FakeGLApi api;
    GfxDevice* device = nullptr; // owned by the device slot
    GLBlitHelper helper;

    void SetUp() override
    {
        SetGfxDevice(CreateNullGfxDevice());
        device = GetGfxDevice();
        // Has to exist before a test registers a texture through GetTextureIdMap.
        CreateTextureIdMap();
    }
    void TearDown() override
    {
        DestroyTextureIdMap();
        SetGfxDevice(nullptr);
    }
};

TEST_F(BlitHelperOnFake, InitBuildsProgramBuffersAndStatesOnce)
{
    ASSERT_TRUE(helper.Init(*api, *device, GLBlitHelper::kOpaque));
    std::vector<GLCall> shaders = api.gl.Named("glCreateShader");
    ASSERT_EQ(2u, shaders.size());
    EXPECT_EQ(double(GL_VERTEX_SHADER), shaders[0].args[0]);
    EXPECT_EQ(double(GL_FRAGMENT_SHADER), shaders[1].args[0]);
    EXPECT_EQ(1u, api.gl.Count("glBindAttribLocation"));
    EXPECT_EQ(1u, api.gl.Count("glLinkProgram"));
    EXPECT_EQ(2u, api.gl.Count("glDeleteShader"));
    EXPECT_EQ(0u, api.gl.Count("glGetProgramiv")); // link status is not checked
    std::vector<GLCall> data = api.gl.Named("glBufferData");
    ASSERT_EQ(2u, data.size());
    // Argument 1 of glBufferData is the size in bytes. Three vertices of four floats take 3 * 16 =
    // 48, and three 16-bit indices take 3 * 2 = 6.
    EXPECT_EQ(48.0, data[0].args[1]);
    EXPECT_EQ(6.0, data[1].args[1]);
    api.gl.ClearCalls();
    // A second Init succeeds without a single GL call even though the mode differs, so a helper
    // keeps the program of its first mode. Another mode needs another helper, as the next test
    // uses.
    EXPECT_TRUE(helper.Init(*api, *device, GLBlitHelper::kKeepAlpha));
    EXPECT_TRUE(api.gl.calls.empty());
}

TEST_F(BlitHelperOnFake, ProgramTextsFollowTheMode)
{
    const std::string vertex = "precision mediump float;attribute vec4 vertex;\n"
                               "uniform vec4 uvOffsetAndScale;\n"
                               "varying vec2 texCoord;\n"
                               "void main()\n"
                               "{\n"
                               "    gl_Position = vec4(vertex.xy, 0.0, 1.0);\n"
                               "    texCoord = vertex.zw * uvOffsetAndScale.zw + uvOffsetAndScale.xy;\n"
                               "}\n";
    auto fragment = [](const char* output)
    {
        return std::string("precision mediump float;varying vec2 texCoord;\n"
                           "uniform sampler2D tex;\n"
                           "void main()\n"
                           "{\n"
                           "    vec4 c = texture2D(tex, texCoord);\n"
                           "    gl_FragColor = ") +
               output + ";\n}\n";
    };
    ASSERT_TRUE(helper.Init(*api, *device, GLBlitHelper::kOpaque));
    GLBlitHelper keepAlpha;
    ASSERT_TRUE(keepAlpha.Init(*api, *device, GLBlitHelper::kKeepAlpha));
    // Each Init supplies the vertex text and then the fragment text, so 0 and 1 belong to the
    // opaque helper, 2 and 3 to the one that keeps alpha.
    ASSERT_EQ(4u, api.gl.shaderSources.size());
    EXPECT_EQ(vertex, api.gl.shaderSources[0]);
    EXPECT_EQ(fragment("vec4(c.rgb, 1.0)"), api.gl.shaderSources[1]);
    EXPECT_EQ(vertex, api.gl.shaderSources[2]);
    EXPECT_EQ(fragment("c"), api.gl.shaderSources[3]);
}

TEST_F(BlitHelperOnFake, BlitDrawsTheTexturesGLNameWithOneTriangle)
{
    ASSERT_TRUE(helper.Init(*api, *device, GLBlitHelper::kOpaque));
    TextureRecordGLES record;
    record.name = 77;
    // The id 5 and the GL name 77 differ on purpose, so the bind check below can tell which of
    // them reached GL.
    GetTextureIdMap()->Set(5, &record);
    api.gl.ClearCalls();
    ASSERT_TRUE(helper.BlitFull(*api, *device, 5));
    EXPECT_EQ(C("glUseProgram", helper.GetProgram()), api.gl.calls.at(0));
    EXPECT_EQ(C("glBindTexture", GL_TEXTURE_2D, 77), api.gl.Named("glBindTexture").at(0));
    // Location 3 is the fake's answer for "tex" and 4 its answer for other names, here
    // uvOffsetAndScale. An offset of 0, 0 and a scale of 1, 1 cover the whole texture.
    EXPECT_EQ(C("glUniform1i", 3, 0), api.gl.Named("glUniform1i").at(0));
    EXPECT_EQ(C("glUniform4fv", 4, 1, 0, 0, 1, 1), api.gl.Named("glUniform4fv").at(0));
    // Four floats of 4 bytes make the stride of 16; the last 0 is a byte offset into the bound
    // buffer.
    EXPECT_EQ(C("glVertexAttribPointer", 0, 4, GL_FLOAT, GL_FALSE, 16, 0), api.gl.Named("glVertexAttribPointer").at(0));
    EXPECT_EQ(C("glDrawElements", GL_TRIANGLES, 3, GL_UNSIGNED_SHORT, 0), api.gl.Named("glDrawElements").at(0));
    EXPECT_EQ(C("glBindBuffer", GL_ELEMENT_ARRAY_BUFFER, 0), api.gl.calls.back());
    // The states went through the device.
    EXPECT_EQ(kCullOff, device->GetCurrentRasterState()->sourceState.cullMode);
}

TEST_F(BlitHelperOnFake, BlitRectMapsTheRectangleAndRestoresViewportAndScissor)
{
    ASSERT_TRUE(helper.Init(*api, *device, GLBlitHelper::kOpaque));
    device->SetViewport(RectInt{1, 2, 3, 4});
    device->SetScissorRect(RectInt{5, 6, 7, 8});
    // The source rectangle is divided by the texture size: offsets 128 / 512 and 64 / 256 both
    // give 0.25, and extents 256 / 512 and 128 / 256 both give 0.5.
    ASSERT_TRUE(helper.BlitRect(*api, *device, 512, 256, 5, 128, 64, 256, 128, RectInt{0, 0, 100, 50}));
    const float* uv = helper.GetLastUVOffsetAndScale();
    EXPECT_EQ(0.25f, uv[0]);
    EXPECT_EQ(0.25f, uv[1]);
    EXPECT_EQ(0.5f, uv[2]);
    EXPECT_EQ(0.5f, uv[3]);
    EXPECT_TRUE(Same(RectInt{1, 2, 3, 4}, device->GetViewport()));
    EXPECT_TRUE(device->IsScissorEnabled());
    EXPECT_TRUE(Same(RectInt{5, 6, 7, 8}, device->GetScissorRect()));

    // Without a program the blit leaves early and still restores.
    GLBlitHelper empty;
    // The first half checked that an enabled scissor comes back; turning it off here covers the
    // disabled state as well.
    device->DisableScissor();
    EXPECT_FALSE(empty.BlitRect(*api, *device, 64, 64, 5, 0, 0, 64, 64, RectInt{0, 0, 9, 9}));
    EXPECT_TRUE(Same(RectInt{1, 2, 3, 4}, device->GetViewport()));
    EXPECT_FALSE(device->IsScissorEnabled());
}

TEST_F(BlitHelperOnFake, ReleaseDeletesItsObjects)
{
    ASSERT_TRUE(helper.Init(*api, *device, GLBlitHelper::kOpaque));
    api.gl.ClearCalls();
    helper.Release(*api);
    EXPECT_EQ(1u, api.gl.Count("glDeleteProgram"));
    // The vertex and index buffers are deleted in two separate calls, not in one call with a count
    // of 2.
    EXPECT_EQ(2u, api.gl.Count("glDeleteBuffers"));
    EXPECT_EQ(0u, helper.GetProgram());
}
} // namespace

namespace
{
TEST_F(BlitHelperOnFake, PreparePresentSurfaceTargetsTheDisplayAndDrawsTheFrame)
{
    // PreparePresentSurface takes no API argument, so the fake one is made current for it. It is
    // reset at the end of the test, before the fixture destroys the API.
    SetCurrentGLApi(api.api.get());
    TextureRecordGLES record;
    record.name = 31;
    GetTextureIdMap()->Set(6, &record);
    RenderSurfaceBase frame = {}, color = {}, depth = {};
    frame.textureID = 6;
    color.isColor = 1;
    PreparePresentSurface(&frame, &color, &depth);
    EXPECT_EQ(&color, device->GetActiveRenderColorSurface(0));
    EXPECT_EQ(&depth, device->GetActiveRenderDepthSurface());
    EXPECT_NE(0u, GetPresentBlitHelper().GetProgram());
    EXPECT_EQ(C("glBindTexture", GL_TEXTURE_2D, 31), api.gl.Named("glBindTexture").back());
    EXPECT_EQ(1u, api.gl.Count("glDrawElements"));
    api.gl.ClearCalls();
    ReleasePresentBlitHelper();
    EXPECT_EQ(1u, api.gl.Count("glDeleteProgram"));
    // Asked for again, it is built again.
    EXPECT_NE(0u, GetPresentBlitHelper().GetProgram());
    // Deletes the rebuilt program while the fake API is still current, so that the shared helper
    // does not carry it into another test.
    ReleasePresentBlitHelper();
    SetCurrentGLApi(nullptr);
}
} // namespace
