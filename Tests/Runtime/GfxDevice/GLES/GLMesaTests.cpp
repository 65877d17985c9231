// The GL layer on the real driver: Mesa through an EGL surfaceless context (llvmpipe without a GPU).
// Every test skips when this machine has no EGL display.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <vector>

#include "Platform/Host/GLContext.h"
#include "Runtime/GfxDevice/GLES/GLBlitHelper.h"
#include "Runtime/GfxDevice/GLES/GLSymbolResolver.h"
#include "Runtime/GfxDevice/GLES/TextureRecordGLES.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/TextureIdMap.h"
#include "Tests/Runtime/GfxDevice/GLES/GLTestSupport.h"
#include "Tests/Support/ConsoleCapture.h"

namespace
{
// Gives each test its own GL context, GLApi and 16 x 16 display framebuffer, and takes them down
// again, so no bindings or cached state carry over from one test to the next.
class MesaGL : public testing::Test
{
protected:
    // A skip here returns from SetUp and keeps the test body from running, but googletest still
    // calls TearDown, which therefore has to cope with a half-built fixture.
    void SetUp() override
    {
        {
            // The capture lives for this block, so the output of a failed context creation is held
            // back while the tests themselves start with an uncaptured console.
            ConsoleCapture quiet;
            if (!CreateSurfacelessGLContext(3))
                GTEST_SKIP() << "no EGL display here: " << GetGLContextError();
        }
        ASSERT_TRUE(AcquireMainGLContext());
        caps = MakeCaps(kGLLevelES3);
        api = std::make_unique<GLApi>(caps);
        api->Init(kGLLevelES3);
        // The limits are asked of the driver through the entry points that Init resolves, so these
        // queries cannot move above it.
        caps.maxTextureUnits = api->GetInteger(GL_MAX_COMBINED_TEXTURE_IMAGE_UNITS);
        caps.maxVertexAttribs = api->GetInteger(GL_MAX_VERTEX_ATTRIBS);
        api->ResetStateCache(0);
        ASSERT_TRUE(CreateGLDisplayFramebuffer(kSize, kSize, display));
    }
    void TearDown() override
    {
        // api is still null when SetUp skipped or stopped early, and then there is no display
        // framebuffer to destroy either.
        if (api)
        {
            // Deleting the framebuffer takes GL calls, so it comes before the GLApi and the
            // context go away.
            DestroyGLDisplayFramebuffer(display);
            api.reset();
        }
        DestroyMainGLContext();
    }

    // Returns 4 bytes a pixel, 16 * 16 * 4 = 1024 in all, with the top row of the image first. The
    // check inside is an EXPECT because googletest's ASSERT macros need a function that returns
    // void.
    std::vector<uint8_t> ReadDisplay()
    {
        std::vector<uint8_t> pixels(kSize * kSize * 4);
        EXPECT_TRUE(ReadGLDisplayPixels(display, pixels.data(), pixels.size()));
        return pixels;
    }
    // The framebuffer is bound through GLApi, so its cache knows the binding, while the viewport
    // goes straight to GL.
    void UseDisplay()
    {
        api->BindFramebuffer(0, display.framebuffer);
        GL_CALL_ON(*api, glViewport)(0, 0, kSize, kSize);
    }

    static constexpr int kSize = 16;
    GraphicsCapsGLES caps;
    std::unique_ptr<GLApi> api;
    GLDisplayFramebuffer display;
};

TEST_F(MesaGL, TableHoldsWhatTheContextOffersAndNothingElse)
{
    EXPECT_EQ(api.get(), GetCurrentGLApi());
    EXPECT_EQ(kGLLevelES3, caps.level);
    EXPECT_NE(nullptr, api->Entry(kGL_glDrawArrays));
    EXPECT_NE(nullptr, api->Entry(kGL_glTexStorage2D));
    EXPECT_NE(nullptr, api->Entry(kGL_glBlitFramebuffer));
    // Desktop and direct-state-access names stay empty although the loader would hand out stubs.
    EXPECT_NE(nullptr, GetGLProcAddress("glPolygonMode"));
    EXPECT_EQ(nullptr, api->Entry(kGL_glPolygonMode));
    EXPECT_EQ(nullptr, api->Entry(kGL_glTextureStorage2D));
    EXPECT_EQ(nullptr, api->Entry(kGL_glClearDepth));
    EXPECT_EQ(nullptr, api->Entry(kGL_glResolveMultisampleFramebufferAPPLE));
    // The cache belongs to one context, and after ResetStateCache it has to name the one that is
    // current.
    EXPECT_EQ(api->Cache().context, GetCurrentGLContext());
    EXPECT_TRUE(api->IsGLExtensionAvailable("GL_EXT_texture_format_BGRA8888") ||
                !api->IsGLExtensionAvailable("GL_EXT_texture_format_BGRA888"));
    // This name is the beginning of longer extension names such as the one above, so a plain
    // substring search in the extension list would wrongly find it; the lookup has to match whole
    // names.
    EXPECT_FALSE(api->IsGLExtensionAvailable("GL_EXT_texture"));
}

TEST_F(MesaGL, ClearAndReadBackThroughTheCache)
{
    UseDisplay();
    const float color[4] = {0.0f, 1.0f, 0.0f, 1.0f};
    api->Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT, color, 1.0f, 0);
    std::vector<uint8_t> pixels = ReadDisplay();
    // Green as 0, 1, 0, 1 comes back as the bytes 0, 255, 0, 255; the first pixel is enough for a
    // clear that covers the whole target.
    EXPECT_EQ((std::vector<uint8_t>{0, 255, 0, 255}), std::vector<uint8_t>(pixels.begin(), pixels.begin() + 4));
    // The display read-back put the bindings back, so the cache still matches GL.
    EXPECT_EQ(static_cast<GLint>(display.framebuffer), api->GetInteger(GL_DRAW_FRAMEBUFFER_BINDING));
    EXPECT_EQ(display.framebuffer, api->GetFramebuffer(0));
}

TEST_F(MesaGL, BlitHelperDrawsATextureOverTheTarget)
{
    // The map and the device are globals that the fixture does not manage. They have to exist
    // before the helper is set up, and the test removes them itself at the end.
    CreateTextureIdMap();
    SetGfxDevice(CreateNullGfxDevice());
    GfxDevice* device = GetGfxDevice();
    // A 2 x 2 texture: red, green / blue, white (rows bottom first, as GL stores them).
    const uint8_t texels[16] = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255};
    GLuint texture = api->CreateTexture(2, 1, 4, false, 1, 2, 2, 1, false);
    api->UploadSubImage(texture, 2, 0, 4, false, 0, 0, 0, 2, 2, 1, sizeof(texels), texels);
    // The map is given the address of this local, and it is destroyed below before the local goes
    // out of scope.
    TextureRecordGLES record;
    record.name = texture;
    GetTextureIdMap()->Set(9, &record);

    GLBlitHelper helper;
    ASSERT_TRUE(helper.Init(*api, *device, GLBlitHelper::kOpaque));
    UseDisplay();
    // The null device keeps the blit's states without applying them; the GL defaults after the
    // reset differ only in culling, which the device would switch off.
    api->SetCullMode(kCullOff);
    ASSERT_TRUE(helper.BlitFull(*api, *device, 9));
    std::vector<uint8_t> pixels = ReadDisplay();
    // Finds the pixel's four bytes in the read-back: at(14, 1) starts at byte (1 * 16 + 14) * 4 =
    // 120.
    auto at = [&](int x, int y) // y from the top of the image
    {
        const uint8_t* p = &pixels[(y * kSize + x) * 4];
        return std::vector<uint8_t>(p, p + 4);
    };
    // The second texel row, blue and white, belongs at the top of the image, so a flipped blit
    // would swap the pairs. Each sample lies one pixel in from a corner, well inside the 8 x 8
    // area that its texel covers.
    EXPECT_EQ((std::vector<uint8_t>{0, 0, 255, 255}), at(1, 1));
    EXPECT_EQ((std::vector<uint8_t>{255, 255, 255, 255}), at(kSize - 2, 1));
    EXPECT_EQ((std::vector<uint8_t>{255, 0, 0, 255}), at(1, kSize - 2));
    EXPECT_EQ((std::vector<uint8_t>{0, 255, 0, 255}), at(kSize - 2, kSize - 2));

    helper.Release(*api);
    api->DeleteTexture(texture);
    DestroyTextureIdMap();
    SetGfxDevice(nullptr);
}

TEST_F(MesaGL, IncompleteFramebufferIsReported)
{
    GLuint framebuffer = 0;
    // A new name with nothing attached is enough to make the driver report a missing attachment.
    GL_CALL_ON(*api, glGenFramebuffers)(1, &framebuffer);
    ConsoleCapture console;
    EXPECT_FALSE(api->CheckFramebufferStatus(framebuffer, 1));
    EXPECT_NE(std::string::npos,
              console.Text().find("OPENGL ERROR, framebuffer fail: INCOMPLETE_MISSING_ATTACHMENT\nDetailed description:\n"))
        << console.Text();
    EXPECT_TRUE(api->CheckFramebufferStatus(display.framebuffer, 1));
    api->DeleteFramebuffer(framebuffer);
}

TEST_F(MesaGL, DriverCompileErrorsArePrintedAndTheShaderDeleted)
{
    // Compiled before the capture starts, so the text searched below comes from CheckShader, which
    // also resets the caller's variable.
    GLuint shader = api->CompileShader(kGLStageFragment, "void main() { this is not glsl }");
    ConsoleCapture console;
    EXPECT_FALSE(api->CheckShader(shader));
    EXPECT_EQ(kGLInvalidName, shader);
    EXPECT_NE(std::string::npos, console.Text().find("-------- Shader compilation failed\n"));
    EXPECT_NE(std::string::npos, console.Text().find("fragment evaluation shader"));
    EXPECT_NE(std::string::npos, console.Text().find("-------- GLSL error:\n\n"));
}

TEST_F(MesaGL, FramebufferBlitCopiesBetweenTargets)
{
    GLuint color = api->CreateRenderbuffer(1, GL_RGBA8, kSize, kSize);
    GLuint source = 0;
    GL_CALL_ON(*api, glGenFramebuffers)(1, &source);
    api->BindFramebuffer(0, source);
    GL_CALL_ON(*api, glFramebufferRenderbuffer)(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, color);
    ASSERT_TRUE(api->CheckFramebufferStatus(source, 1));
    const float blue[4] = {0, 0, 1, 1};
    api->Clear(GL_COLOR_BUFFER_BIT, blue, 1.0f, 0);
    // Leaves the draw binding at 0, a known value that the blit must put back after binding its
    // own two framebuffers.
    api->BindFramebuffer(0, 0);
    api->BlitFramebuffer(source, 3, display.framebuffer, 0, 0, 0, kSize, kSize, 0, 0, kSize, kSize, 0);
    EXPECT_EQ(0u, api->GetFramebuffer(0));
    std::vector<uint8_t> pixels = ReadDisplay();
    // The display was not cleared here, so blue must come from the blit. The last pixel shows that
    // the copy reaches the far corner.
    EXPECT_EQ((std::vector<uint8_t>{0, 0, 255, 255}), std::vector<uint8_t>(pixels.end() - 4, pixels.end()));
    api->DeleteFramebuffer(source);
    api->DeleteRenderbuffer(color);
}

// With the version override Mesa reports OpenGL ES 3.0: the 3.1 and 3.2 entry points stay empty.
TEST(MesaGLVersion, EntryPointsFollowTheContextVersion)
{
    // Mesa reads the variable from the environment, so it has to be set before the context is
    // created. It is removed right after, so that later contexts in this process do not inherit
    // it.
    setenv("MESA_GLES_VERSION_OVERRIDE", "3.0", 1);
    bool created;
    {
        ConsoleCapture quiet;
        created = CreateSurfacelessGLContext(3);
    }
    unsetenv("MESA_GLES_VERSION_OVERRIDE");
    if (!created)
        GTEST_SKIP() << "no EGL display here: " << GetGLContextError();
    ASSERT_TRUE(AcquireMainGLContext());
    {
        // The inner block destroys the GLApi before the context it works on.
        GraphicsCapsGLES caps = MakeCaps(kGLLevelES3);
        GLApi api(caps);
        api.Init(kGLLevelES3);
        std::string version = api.GetString(2);
        // rfind with position 0 tests for a prefix, as the driver may add its own text after the
        // version number.
        if (version.rfind("OpenGL ES 3.0", 0) != 0)
        {
            DestroyMainGLContext();
            GTEST_SKIP() << "the version override is read when the process opens its EGL display (run alone, as ctest does): " << version;
        }
        EXPECT_NE(nullptr, api.Entry(kGL_glTexStorage2D));
        EXPECT_EQ(nullptr, api.Entry(kGL_glDispatchCompute));
        // Base-vertex draws and patch parameters may still come through extensions the driver lists.
        bool baseVertex = api.IsGLExtensionAvailable("GL_OES_draw_elements_base_vertex") ||
                          api.IsGLExtensionAvailable("GL_EXT_draw_elements_base_vertex");
        // Compared both ways: a listed extension must fill the entry, and a filled entry needs a
        // listed extension.
        EXPECT_EQ(baseVertex, api.Entry(kGL_glDrawElementsBaseVertex) != nullptr);
        bool tessellation = api.IsGLExtensionAvailable("GL_OES_tessellation_shader") ||
                            api.IsGLExtensionAvailable("GL_EXT_tessellation_shader");
        EXPECT_EQ(tessellation, api.Entry(kGL_glPatchParameteri) != nullptr);
    }
    DestroyMainGLContext();
}
} // namespace
