// Capability detection and texture uploads on Mesa. The detected records of both levels are pinned
// in golden files named after the level, the Mesa version and the renderer family (Golden/ beside this
// file); a Mesa without its golden skips, and ZENTU_UPDATE_GOLDEN=1 writes the missing file. Every
// test skips when this machine has no EGL display.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <vector>

#include "Platform/Host/GLContext.h"
#include "Runtime/GfxDevice/GLES/CapabilitiesGLES.h"
#include "Runtime/GfxDevice/GLES/DrawBufferGLES.h"
#include "Runtime/GfxDevice/GLES/RenderTargetManagerGLES.h"
#include "Runtime/GfxDevice/TextureIdMap.h"
#include "Runtime/GfxDevice/GLES/TextureFormatsGLES.h"
#include "Runtime/Textures/TextureDecompression.h"
#include "Tests/Runtime/GfxDevice/GLES/GLTestSupport.h"
#include "Tests/Support/ConsoleCapture.h"

namespace
{
// Each test gets its own context, API and capability records, at the level given by the test
// parameter. SetUp runs the detection steps one by one instead of handing callbacks to Init, so it
// can keep the console text that they print.
class MesaCapabilities : public testing::TestWithParam<int>
{
protected:
    void SetUp() override
    {
        {
            // The block ends this capture before the one that collects the detection report
            // begins.
            ConsoleCapture quiet;
            // A skip here leaves SetUp at once and the test body does not run, but gtest still
            // calls TearDown.
            if (!CreateSurfacelessGLContext(3))
                GTEST_SKIP() << "no EGL display here: " << GetGLContextError();
        }
        ASSERT_TRUE(AcquireMainGLContext());
        level = GetParam();
        gles.level = level;
        api = std::make_unique<GLApi>(gles);
        api->Init(level);
        ConsoleCapture console;
        // The order matters: capabilities first, then the translation tables for the level, then
        // the render texture formats, which are detected with those tables in place. It is the
        // same order that Init keeps when it is given callbacks.
        DetectGLESCapabilities(*api, caps, gles, level);
        api->BuildTranslationTables(level);
        DetectRenderTextureFormats(*api, caps, gles);
        api->ResetStateCache(0);
        // Kept for the coherence test, which searches this text for the renderer and version
        // lines.
        printed = console.Text();
    }
    void TearDown() override
    {
        // The API goes first, so that any GL call made while it is destroyed still has a context.
        // After a skip in SetUp the pointer is null and reset does nothing.
        api.reset();
        DestroyMainGLContext();
    }

    // One "name value" line per detected field; the strings that depend on the machine rather than on
    // the driver (the renderer names the CPU's vector width, the memory size) are left out.
    std::string Dump() const
    {
        std::ostringstream out;
// The field's own name becomes the label, and the unary plus turns bool and 8-bit fields into int,
// so that a uint8_t prints as a number and not as a character. Renaming a field or moving it in
// the lists below changes the text and no longer matches existing golden files.
#define CAP(field) out << #field << " " << +caps.field << "\n"
#define GLES(field) out << "gles." #field << " " << +gles.field << "\n"
        out << "vendorString " << caps.vendorString << "\nversionString " << caps.versionString << "\n";
        out << "fixedVersionString " << caps.fixedVersionString << "\ndriverVersionString "
            << caps.driverVersionString << "\n";
        CAP(shaderLevel); CAP(maxRenderTextureSize); CAP(hasRenderTextures); CAP(hasDepthStencilFormatTextures);
        CAP(hasPackedDepthStencilRenderbuffer); CAP(defaultableVertexChannels); CAP(usesOpenGLConventions);
        CAP(maxAnisotropy); CAP(maxTextureUnits); CAP(maxTextureImageUnits); CAP(maxTexCoords);
        CAP(maxTextureSize); CAP(maxCubeMapSize); CAP(maxMRTs); CAP(npotTextureLevel); CAP(npotRenderTextureLevel);
        CAP(levelNotES2); CAP(levelIsES); CAP(levelIsES2); CAP(levelIsDesktopA); CAP(levelIsDesktopB);
        CAP(hasAnisoFilter); CAP(hasWireframe); CAP(hasTextureMaxLevel); CAP(hasStereo);
        CAP(hasMultisampleRenderbuffers); CAP(hasMultisampledRenderToTexture); CAP(hasBlendColorFactors);
        CAP(hasSeparateAlphaBlend); CAP(hasBlendSubtract); CAP(hasBlendMinMax); CAP(hasBlendLogicOps);
        CAP(hasBlendAdvanced); CAP(hasBlendAdvancedCoherent); CAP(hasS3TC); CAP(hasTimerQuery);
        CAP(hasRenderTextureMipMaps); CAP(has3DTextures); CAP(hasLinearColorSpace); CAP(hasComputeShaders);
        CAP(hasInstancing); CAP(hasRenderToCubemap); CAP(hasVolumeRenderTextures); CAP(hasPackedDepthStencil);
        CAP(hasNativeShadowMaps); CAP(hasDepthTextures); CAP(hasDepthStencilTextures); CAP(hasShadowSamplers);
        CAP(hasGPUSkinning); CAP(hasHalfFloatVertices); CAP(canGrabScreen); CAP(clearHonoursViewport);
        out << "textureFormatSupported";
        // Exactly the entries 0 to 59 are written, whatever the length of the array, while the two
        // loops below follow the size of theirs.
        for (int f = 0; f < 60; ++f)
            out << " " << +caps.textureFormatSupported[f];
        out << "\nrenderTextureFormatSupported";
        for (bool supported : caps.renderTextureFormatSupported)
            out << " " << supported;
        out << "\nrandomWriteFormatSupported";
        for (uint8_t supported : caps.randomWriteFormatSupported)
            out << " " << +supported;
        out << "\n";
        // Some names exist in both records, maxTextureUnits and hasComputeShaders for example. The
        // "gles." prefix keeps their lines apart.
        GLES(level); GLES(dsaMode); GLES(desktopContext); GLES(isTegra); GLES(maxTextureUnits);
        GLES(maxVertexAttribs); GLES(maxUniformBufferBindings); GLES(maxTransformFeedbackBuffers);
        GLES(maxStorageBufferBindings); GLES(maxAtomicCounterBufferBindings); GLES(maxMRTs); GLES(maxAnisotropy);
        GLES(useRealBufferTargets); GLES(dataBufferTarget); GLES(hasCopyBuffer); GLES(hasUniformBuffers);
        GLES(hasQueryBuffer); GLES(hasIndirectParameters); GLES(hasDrawIndirect); GLES(hasComputeShaders);
        GLES(hasGPUSkinning); GLES(hasInstancing); GLES(hasBaseVertex); GLES(hasClearDepthf); GLES(hasPolygonMode);
        GLES(hasSamplerObjects); GLES(hasProgramBinary); GLES(hasTextureStorage); GLES(has3DTextures);
        GLES(hasTextureMaxLevel); GLES(hasMultisampleTextures); GLES(hasAnisoFilter); GLES(hasSRGB);
        GLES(hasSRGBS3TC); GLES(hasSRGBPVRTC); GLES(bgraSupportLevel); GLES(hasFramebufferBlit);
        GLES(hasMultisampleResolve); GLES(hasMultisampleRenderbuffers); GLES(hasScaledMultisampleBlit);
        GLES(hasPackedDepthStencil); GLES(hasDepth24); GLES(hasDepthNonlinear); GLES(hasSRGBWriteControl);
        GLES(hasCoverageSample); GLES(hasDebugLabel); GLES(hasKHRDebug); GLES(hasDebugOutput);
        GLES(forceClamped); GLES(esMajorVersion); GLES(glMajorVersion); GLES(glMinorVersion); GLES(maxSamples);
        GLES(maxSamplesQuery); GLES(maxUniformBlockSize); GLES(maxVertexUniformComponents);
        GLES(backBufferFormat); GLES(halfFloatType); GLES(srgbAlphaFormat); GLES(hasVertexTextures);
        GLES(isPowerVR); GLES(isMali); GLES(isAdreno); GLES(isIntel); GLES(isVivante); GLES(isAMD);
        GLES(isPowerVROrAdreno); GLES(invalidateUnusedAttachments); GLES(clearUnusedAttachments);
        GLES(hasSRGBDecode); GLES(hasES2Compatibility); GLES(hasES3Compatibility); GLES(hasES31Compatibility);
        GLES(hasGeometryShaders); GLES(hasTessellationShaders); GLES(allowUniformBufferBones);
        GLES(hasDebugNotification); GLES(hasInvalidateFramebuffer); GLES(hasMRT); GLES(resetDrawBuffersQuirk);
        GLES(levelNotDesktop); GLES(levelNotES2); GLES(hasHalfFloatLinearFilter); GLES(hasFloatLinearFilter);
        GLES(hasES2TextureStorage); GLES(hasMapBuffer); GLES(hasMapBufferRange); GLES(hasES31Features);
        GLES(hasMultiDrawIndirect); GLES(hasStencilTexturing); GLES(fragmentHighPrecision);
        GLES(hasDisjointTimerQuery); GLES(hasReadFormatQuery); GLES(hasInternalFormatQuery);
        GLES(canRenderToMipLevels); GLES(hasMultisampledRenderToTexture);
#undef CAP
#undef GLES
        out << "shaderLanguageTags";
        // The brackets show where each tag starts and ends, so an empty tag or a stray space is
        // visible in a comparison.
        for (int i = 0; i < gles.shaderLanguageTagCount; ++i)
            out << " [" << gles.shaderLanguageTags[i] << "]";
        out << "\n";
        return out.str();
    }

    // Builds the file name from level, Mesa version and renderer family, so that each driver is
    // compared with its own record. With a version string ending in "Mesa X" and a renderer called
    // "R (details)", the ES 2 level gives "caps-es2-mesa-X-R.txt".
    std::string GoldenName() const
    {
        const std::string version = caps.versionString.c_str();
        size_t mesa = version.find("Mesa ");
        // Skips the five characters of "Mesa " and keeps everything after them. Without that word
        // the version becomes "unknown", and the name stays usable.
        std::string mesaVersion = mesa == std::string::npos ? "unknown" : version.substr(mesa + 5);
        std::string family = caps.rendererString.c_str();
        // Keeps the first word only. If there is no space, find returns npos and substr keeps the
        // whole name.
        family = family.substr(0, family.find(' '));
        return std::string("caps-") + (level == kGLLevelES2 ? "es2" : "es3") + "-mesa-" + mesaVersion + "-" + family +
               ".txt";
    }

    // Reads the 2D texture's level 0 through a framebuffer.
    std::vector<uint8_t> ReadTexture(GLuint texture, int width, int height)
    {
        GLuint framebuffer = 0;
        GL_CALL_ON(*api, glGenFramebuffers)(1, &framebuffer);
        // Both framebuffer bindings are needed: attaching through GL_FRAMEBUFFER acts on the draw
        // binding, while glReadPixels reads from the read binding.
        api->BindFramebuffer(0, framebuffer);
        api->BindFramebuffer(1, framebuffer);
        GL_CALL_ON(*api, glFramebufferTexture2D)(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
        // Four bytes per pixel make each row a multiple of four bytes, so GL's default pack
        // alignment adds no padding and the vector is exactly large enough.
        std::vector<uint8_t> pixels(size_t(width) * height * 4);
        GL_CALL_ON(*api, glReadPixels)(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        // Both bindings end at 0, not at what was bound before the call, so a caller cannot count
        // on its earlier framebuffer still being bound.
        api->BindFramebuffer(0, 0);
        api->BindFramebuffer(1, 0);
        api->DeleteFramebuffer(framebuffer);
        return pixels;
    }

    int level = 0;
    GraphicsCaps caps;
    GraphicsCapsGLES gles;
    // Declared after gles, to which the API keeps a reference, so that it would also be destroyed
    // before it.
    std::unique_ptr<GLApi> api;
    std::string printed;
};

TEST_P(MesaCapabilities, RecordMatchesTheGoldenOfThisMesa)
{
    const std::string path = std::string(ZENTU_GLES_GOLDEN_DIR) + "/" + GoldenName();
    const std::string dump = Dump();
    std::ifstream golden(path);
    // Only a missing file leads to writing. An existing golden that differs fails the comparison
    // and is not overwritten, even with the variable set, so it has to be deleted before it can be
    // renewed.
    if (!golden)
    {
        const char* update = std::getenv("ZENTU_UPDATE_GOLDEN");
        if (update != nullptr && std::string(update) == "1")
        {
            // The temporary stream closes at the end of this statement, which puts the text on
            // disk before the skip is reported.
            std::ofstream(path) << dump;
            // A run that writes the file has compared nothing, so it reports a skip and not a
            // pass.
            GTEST_SKIP() << "wrote " << path;
        }
        GTEST_SKIP() << "no golden for this driver: " << path << " (ZENTU_UPDATE_GOLDEN=1 writes it)";
    }
    std::stringstream expected;
    expected << golden.rdbuf();
    EXPECT_EQ(expected.str(), dump) << path;
}

TEST_P(MesaCapabilities, DetectionIsCoherentWithTheContext)
{
    // The newline belongs to the searched text, so the printed name must end where the recorded
    // one does.
    EXPECT_NE(std::string::npos, printed.find("Renderer: " + std::string(caps.rendererString.c_str()) + "\n"));
    EXPECT_NE(std::string::npos, printed.find("GLES:     3\n"));
    EXPECT_EQ(3, gles.esMajorVersion); // every Mesa context is 3.2, whatever level the engine runs
    EXPECT_TRUE(caps.renderTextureFormatSupported[0]);
    EXPECT_TRUE(caps.renderTextureFormatSupported[4]); // RGB 565 renders everywhere
    // A flag that selects entry points finds them in the table.
    struct Needs
    {
        bool flag;
        GLEntryPoint entry;
    } needs[] = {{gles.hasInvalidateFramebuffer, kGL_glInvalidateFramebuffer},
                 {gles.hasMapBufferRange, kGL_glMapBufferRange},
                 {caps.hasInstancing, kGL_glDrawArraysInstanced},
                 {gles.hasTextureStorage, kGL_glTexStorage2D},
                 {gles.hasBaseVertex, kGL_glDrawElementsBaseVertex}};
    for (const Needs& need : needs)
    {
        // This is an implication: a set flag requires a filled slot, while a cleared flag asks for
        // nothing, even if the entry point happens to be there.
        EXPECT_TRUE(!need.flag || api->Entry(need.entry) != nullptr) << GetGLEntryPointName(need.entry);
    }
}

TEST_P(MesaCapabilities, UnsupportedCompressedTexturesUploadTheirDecodedTexels)
{
    // One 8 x 8 image of varied blocks in each format, as a device that cannot sample it sees it.
    for (TextureFormat format : {kTexFormatDXT5, kTexFormatDXT1, kTexFormatATC_RGBA8, kTexFormatPVRTC_RGBA4,
                                 kTexFormatETC2_RGBA8, kTexFormatASTC_RGBA_4x4})
    {
        // Support is cleared in a copy, which forces the decompression path even on a driver that
        // can sample the format, and leaves the fixture's own record as detected.
        GraphicsCaps without = caps;
        without.textureFormatSupported[format] = 0;
        const int size = 8;
        std::vector<uint8_t> source(ComputeTextureImageSize(size, size, format));
        // The bytes run 11, 48, 85 and so on, modulo 256. Because 37 is odd, a value returns only
        // after 256 bytes, so the blocks of the image differ from one another.
        for (size_t i = 0; i < source.size(); ++i)
            source[i] = uint8_t(i * 37 + 11);
        std::vector<uint8_t> expected(size * size * 4);
        // The reference comes from the decoder itself, so this test covers the way to the texture:
        // the choice to decompress, the layout and the upload. It would not notice a wrong
        // decoder.
        ASSERT_TRUE(DecompressTextureImage(format, size, size, source.data(), source.size(), size, expected.data()));

        GLuint texture = api->GenTexture(2);
        ConsoleCapture console;
        UploadTextureImages(*api, without, texture, 2, format, source.data(), 0, size, size, 1, 1, 0);
        // The message proves that the decompression path was taken; equal pixels alone could also
        // come from a direct upload.
        EXPECT_NE(std::string::npos, console.Text().find("is not supported, decompressing texture")) << format;
        EXPECT_EQ(expected, ReadTexture(texture, size, size)) << format;
        api->DeleteTexture(texture);
    }
}

TEST_P(MesaCapabilities, ConvertedFormatsUploadInTheirNewLayout)
{
    // ARGB 32-bit goes up as RGBA: the bytes A, R, G, B of each pixel arrive as R, G, B, A.
    const uint8_t argb[4 * 4] = {10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 110, 120, 130, 140, 150, 160};
    GLuint texture = api->GenTexture(2);
    UploadTextureImages(*api, caps, texture, 2, kTexFormatARGB32, argb, 0, 2, 2, 1, 1, 0);
    std::vector<uint8_t> pixels = ReadTexture(texture, 2, 2);
    // All sixteen values differ, so a swap of any two channels or pixels would show. The first
    // pixel, 10 20 30 40, arrives as 20 30 40 10.
    const std::vector<uint8_t> expected = {20, 30, 40, 10, 60, 70, 80, 50, 100, 110, 120, 90, 140, 150, 160, 130};
    EXPECT_EQ(expected, pixels);
    api->DeleteTexture(texture);
}

TEST_P(MesaCapabilities, PartialWriteIntoAnInFlightBufferKeepsTheBytesAroundIt)
{
    // The pool is declared before the buffer that uses it, so it is destroyed after it.
    BufferManagerGLES pool(*api);
    VertexBufferGLES buffer(pool);
    std::vector<uint8_t> expected(1024);
    for (size_t i = 0; i < expected.size(); ++i)
        expected[i] = uint8_t(i * 7);
    buffer.Update(1, 0, 1024, expected.data());
    buffer.GetDataBuffer()->MarkUsed(); // a draw of this frame reads it
    // Opens bytes 256 to 383 for writing while the buffer counts as in use by a draw. However the
    // manager avoids disturbing that draw, the other 896 bytes must keep their values.
    uint8_t* write = static_cast<uint8_t*>(buffer.BeginWrite(256, 128));
    ASSERT_NE(nullptr, write);
    std::memset(write, 0xEE, 128);
    buffer.EndWrite(128);
    // The same change is made to the reference copy, so the comparison covers the new range and
    // the bytes on both sides of it.
    std::memset(expected.data() + 256, 0xEE, 128);

    // Read the data buffer back through a read-only mapping.
    auto map = reinterpret_cast<decltype(&glMapBufferRange)>(GetGLProcAddress("glMapBufferRange"));
    // These functions come straight from the context, so the calls bypass the API and whatever
    // bindings it has cached. That is why the test itself puts the copy-read binding back to 0 at
    // the end.
    auto unmap = reinterpret_cast<decltype(&glUnmapBuffer)>(GetGLProcAddress("glUnmapBuffer"));
    auto bind = reinterpret_cast<decltype(&glBindBuffer)>(GetGLProcAddress("glBindBuffer"));
    // The name is asked for only now, after the write, because a write into a buffer in use may
    // have moved the data to another GL buffer.
    bind(GL_COPY_READ_BUFFER, buffer.GetDataBuffer()->GetName());
    const uint8_t* bytes = static_cast<const uint8_t*>(map(GL_COPY_READ_BUFFER, 0, 1024, GL_MAP_READ_BIT));
    ASSERT_NE(nullptr, bytes);
    EXPECT_EQ(expected, std::vector<uint8_t>(bytes, bytes + 1024));
    // The mapped pointer ends here, so the comparison above has already copied the bytes into a
    // vector.
    unmap(GL_COPY_READ_BUFFER);
    bind(GL_COPY_READ_BUFFER, 0);
}

TEST_P(MesaCapabilities, ReadBackKeepsRedRedInEveryImageFormat)
{
    // The id map has to exist before the first surface is made and is destroyed only after the
    // render target manager is gone, which the inner block ensures.
    CreateTextureIdMap();
    GLDisplayFramebuffer display;
    ASSERT_TRUE(CreateGLDisplayFramebuffer(8, 8, display));
    {
        RenderTargetManagerGLES targets(*api, caps);
        RenderSurfaceGLES* backColor = nullptr;
        RenderSurfaceGLES* backDepth = nullptr;
        targets.InitBackBuffer(backColor, backDepth, display.framebuffer);
        // The back buffer's size is set by hand to match the 8 x 8 display framebuffer made above.
        backColor->width = backColor->height = 8;
        RenderSurfaceGLES* texture = CreateColorSurface(*api, 0, 5, 2, 0, {8, 8, 1, 1, false});
        RenderTargetSetup setup{};
        setup.color[0] = texture;
        setup.colorCount = 1;
        setup.cubeFace = -1;
        const float color[4] = {1.0f, 0.5f, 0.0f, 1.0f}; // red, half green, no blue
        // The first round uses the texture and the second the display. Inside the loop this flag
        // hides the display framebuffer of the same name.
        for (bool display : {false, true})
        {
            if (display)
                targets.SetPendingSetup(targets.GetBackBufferSetup());
            else
                targets.SetPendingSetup(setup);
            // The clear goes to the target just set, and the read-backs below take their pixels
            // from that same target.
            targets.Clear(kGfxClearColor, color, 1.0f, 0);
            struct Case
            {
                // The expected bytes stand in the memory order of the format, so ARGB starts with
                // alpha: 255, then red 255, green 128 and blue 0.
                TextureFormat format;
                std::vector<uint8_t> pixel;
            } cases[] = {{kTexFormatRGBA32, {255, 128, 0, 255}}, {kTexFormatRGB24, {255, 128, 0}},
                         {kTexFormatARGB32, {255, 255, 128, 0}}};
            for (const Case& c : cases)
            {
                OwnedImage image(8, 8, c.format);
                ASSERT_TRUE(targets.ReadbackImage(image, 0, 0, 8, 8, 0, 0));
                // Takes the fourth pixel of the fourth row: bytes 12 to 15 with four bytes per
                // pixel, bytes 9 to 11 with three. A wrong row stride or pixel size would shift
                // what is read here.
                std::vector<uint8_t> pixel(image.GetRow(3) + 3 * c.pixel.size(), image.GetRow(3) + 4 * c.pixel.size());
                // The tolerance of 1 is for the green channel: 0.5 * 255 is 127.5, which a driver
                // may store as 127 or 128.
                for (size_t i = 0; i < pixel.size(); ++i)
                    EXPECT_NEAR(c.pixel[i], pixel[i], 1) << "format " << c.format << " byte " << i << " display "
                                                         << display;
            }
            // A format that the read-back does not handle must return false, for the texture and
            // for the display alike.
            OwnedImage bad(8, 8, kTexFormatRGBA4444);
            EXPECT_FALSE(targets.ReadbackImage(bad, 0, 0, 8, 8, 0, 0));
        }
        targets.DestroySurface(texture, true);
    }
    DestroyGLDisplayFramebuffer(display);
    DestroyTextureIdMap();
}

TEST_P(MesaCapabilities, MultisampledTargetResolvesIntoATexture)
{
    // This skip comes before the id map is created, so there is nothing to clean up on this path.
    if (!gles.hasMultisampleRenderbuffers)
        GTEST_SKIP() << "no multisample renderbuffers at this level";
    CreateTextureIdMap();
    {
        RenderTargetManagerGLES targets(*api, caps);
        RenderSurfaceGLES* backColor = nullptr;
        RenderSurfaceGLES* backDepth = nullptr;
        targets.InitBackBuffer(backColor, backDepth, 0);
        RenderSurfaceGLES* multisampled = CreateColorSurface(*api, 0, 0, 2, 0, {8, 8, 1, 4, false});
        RenderSurfaceGLES* resolved = CreateColorSurface(*api, 0, 6, 2, 0, {8, 8, 1, 1, false});
        // Four samples were requested but the driver may choose another number; all that matters
        // is more than one. The check is fatal because without real multisampling the rest would
        // prove nothing.
        ASSERT_GT(multisampled->samples, 1);
        EXPECT_TRUE(targets.NeedsResolve(multisampled, resolved));
        // A surface with one sample and no separate destination has nothing to resolve.
        EXPECT_FALSE(targets.NeedsResolve(resolved, nullptr));
        RenderTargetSetup setup{};
        setup.color[0] = multisampled;
        setup.colorCount = 1;
        setup.cubeFace = -1;
        targets.SetPendingSetup(setup);
        const float blue[4] = {0.0f, 0.0f, 1.0f, 1.0f};
        targets.Clear(kGfxClearColor, blue, 1.0f, 0);
        targets.ResolveColor(*resolved, multisampled);
        // The resolved surface is read through its own texture, independent of the manager's
        // read-back, which is tested further down.
        const std::vector<uint8_t> pixels = ReadTexture(GetSurfaceTexture(*resolved), 8, 8);
        EXPECT_EQ(std::vector<uint8_t>({0, 0, 255, 255}), std::vector<uint8_t>(pixels.begin(), pixels.begin() + 4));
        // A read-back of the multisampled target goes through a resolved copy, which it then deletes.
        const size_t framebuffers = targets.GetFramebufferCount();
        OwnedImage image(8, 8, kTexFormatRGB24);
        ASSERT_TRUE(targets.ReadbackImage(image, 0, 0, 8, 8, 0, 0));
        // Bytes 21 to 23 are pixel 7 of row 7, the last pixel of the image, since 7 * 3 = 21.
        EXPECT_EQ(std::vector<uint8_t>({0, 0, 255}), std::vector<uint8_t>(image.GetRow(7) + 21, image.GetRow(7) + 24));
        EXPECT_EQ(framebuffers, targets.GetFramebufferCount());
        targets.DestroySurface(multisampled, true);
        targets.DestroySurface(resolved, true);
    }
    DestroyTextureIdMap();
}

TEST_P(MesaCapabilities, GrabCopiesTheCurrentTargetIntoATexture)
{
    CreateTextureIdMap();
    {
        RenderTargetManagerGLES targets(*api, caps);
        RenderSurfaceGLES* backColor = nullptr;
        RenderSurfaceGLES* backDepth = nullptr;
        targets.InitBackBuffer(backColor, backDepth, 0);
        RenderSurfaceGLES* source = CreateColorSurface(*api, 0, 7, 2, 0, {8, 8, 1, 1, false});
        RenderSurfaceGLES* same = CreateColorSurface(*api, 0, 8, 2, 0, {8, 8, 1, 1, false});
        RenderSurfaceGLES* narrower = CreateColorSurface(*api, 4, 9, 2, 0, {8, 8, 1, 1, false}); // RGB 565
        RenderTargetSetup setup{};
        setup.color[0] = source;
        setup.colorCount = 1;
        setup.cubeFace = -1;
        targets.SetPendingSetup(setup);
        const float green[4] = {0.0f, 1.0f, 0.0f, 1.0f};
        targets.Clear(kGfxClearColor, green, 1.0f, 0);
        ConsoleCapture console;
        targets.GrabIntoTexture(*same, 0, 0, 8, 8);
        targets.GrabIntoTexture(*narrower, 0, 0, 8, 8);
        // The capture covers both grabs, so a message from either of them, including the one into
        // the narrower format, fails the test.
        EXPECT_EQ("", console.Text());
        for (RenderSurfaceGLES* destination : {same, narrower})
        {
            const std::vector<uint8_t> pixels = ReadTexture(GetSurfaceTexture(*destination), 8, 8);
            // The last four bytes are the pixel at (7, 7), the one farthest from the origin. Full
            // green survives RGB 565 exactly, and a format without alpha reads back as 255.
            EXPECT_EQ(std::vector<uint8_t>({0, 255, 0, 255}), std::vector<uint8_t>(pixels.end() - 4, pixels.end()));
        }
        for (RenderSurfaceGLES* surface : {source, same, narrower})
            targets.DestroySurface(surface, true);
    }
    DestroyTextureIdMap();
}

// A multisampled target's pixels cannot be copied as they are: the grab resolves them, straight into a
// destination that takes the whole target, else through a one-sample copy for a part of it.
TEST_P(MesaCapabilities, GrabOfAMultisampledTargetResolvesItsColour)
{
    // The second condition excludes drivers that render multisampled straight into a texture,
    // where no separate resolve step takes place.
    if (!gles.hasMultisampleRenderbuffers || gles.hasMultisampledRenderToTexture)
        GTEST_SKIP() << "no separate multisample resolve at this level";
    CreateTextureIdMap();
    {
        RenderTargetManagerGLES targets(*api, caps);
        RenderSurfaceGLES* backColor = nullptr;
        RenderSurfaceGLES* backDepth = nullptr;
        targets.InitBackBuffer(backColor, backDepth, 0);
        RenderSurfaceGLES* multisampled = CreateColorSurface(*api, 0, 0, 2, 0, {8, 8, 1, 4, false});
        ASSERT_GT(multisampled->samples, 1);
        RenderTargetSetup setup{};
        setup.color[0] = multisampled;
        setup.colorCount = 1;
        setup.cubeFace = -1;
        targets.SetPendingSetup(setup);
        const float green[4] = {0.0f, 1.0f, 0.0f, 1.0f};
        targets.Clear(kGfxClearColor, green, 1.0f, 0);
        // Counted after the clear, when the target's own framebuffer is already in use, so any
        // growth by the end would be a temporary copy left behind.
        const size_t framebuffers = targets.GetFramebufferCount();
        struct Case
        {
            int size, x, y, width, height;
        };
        // The first case takes the whole target, the second the 4 x 4 pixels from (2, 2) to (5,
        // 5). Together they go through both routes: the direct resolve and the one-sample copy.
        for (const Case c : {Case{8, 0, 0, 8, 8}, Case{4, 2, 2, 4, 4}})
        {
            // Adding the size gives each case its own number, 18 and 14.
            RenderSurfaceGLES* destination = CreateColorSurface(*api, 0, 10 + c.size, 2, 0, {c.size, c.size, 1, 1, false});
            ConsoleCapture console;
            targets.GrabIntoTexture(*destination, c.x, c.y, c.width, c.height);
            EXPECT_EQ("", console.Text()) << "grab of " << c.width;
            const std::vector<uint8_t> pixels = ReadTexture(GetSurfaceTexture(*destination), c.size, c.size);
            for (size_t i = 0; i < pixels.size(); i += 4)
                ASSERT_EQ(std::vector<uint8_t>({0, 255, 0, 255}), std::vector<uint8_t>(&pixels[i], &pixels[i + 4]))
                    << "grab of " << c.width << ", pixel " << i / 4;
            targets.DestroySurface(destination, true);
        }
        // The grab still draws into the multisampled target, and its temporary copy is gone.
        EXPECT_EQ(setup.color[0], targets.GetActiveSetup().color[0]);
        EXPECT_EQ(framebuffers, targets.GetFramebufferCount());
        targets.DestroySurface(multisampled, true);
    }
    DestroyTextureIdMap();
}

// The display's colour lives only in the display's framebuffer: a target pairing it with another depth
// surface is grabbed from the display.
TEST_P(MesaCapabilities, GrabOfTheDisplayWithAnotherDepthReadsTheDisplay)
{
    CreateTextureIdMap();
    GLDisplayFramebuffer display;
    ASSERT_TRUE(CreateGLDisplayFramebuffer(8, 8, display));
    {
        RenderTargetManagerGLES targets(*api, caps);
        RenderSurfaceGLES* backColor = nullptr;
        RenderSurfaceGLES* backDepth = nullptr;
        targets.InitBackBuffer(backColor, backDepth, display.framebuffer);
        // The depth surface gets its size too, because this test pairs the back buffer's colour
        // with another depth surface of the same size.
        backColor->width = backColor->height = backDepth->width = backDepth->height = 8;
        targets.SetPendingSetup(targets.GetBackBufferSetup());
        const float red[4] = {1.0f, 0.0f, 0.0f, 1.0f};
        // The display is painted red through its ordinary setup first, so red can reach the
        // destination only if the grab reads the display.
        targets.Clear(kGfxClearColor, red, 1.0f, 0);
        RenderSurfaceGLES* depth = CreateDepthSurface(*api, 2, 13, 2, 0, {8, 8, 1, 1, false});
        RenderTargetSetup setup = targets.GetBackBufferSetup();
        // Swapping only the depth makes a target that is no longer the plain back buffer but still
        // uses its colour surface.
        setup.depth = depth;
        // The returned framebuffer is remembered in order to check that the grab leaves it
        // current, although it has to read from the display's framebuffer on the way.
        const GLuint withDepth = targets.SetPendingSetup(setup);
        RenderSurfaceGLES* destination = CreateColorSurface(*api, 0, 12, 2, 0, {8, 8, 1, 1, false});
        targets.GrabIntoTexture(*destination, 0, 0, 8, 8);
        const std::vector<uint8_t> pixels = ReadTexture(GetSurfaceTexture(*destination), 8, 8);
        EXPECT_EQ(std::vector<uint8_t>({255, 0, 0, 255}), std::vector<uint8_t>(pixels.end() - 4, pixels.end()));
        EXPECT_EQ(withDepth, targets.GetCurrentFramebuffer());
        // The active setup must keep the swapped depth too, or later draws would test against the
        // wrong surface.
        EXPECT_EQ(depth, targets.GetActiveSetup().depth);
        for (RenderSurfaceGLES* surface : {depth, destination})
            targets.DestroySurface(surface, true);
    }
    DestroyGLDisplayFramebuffer(display);
    DestroyTextureIdMap();
}

// The shadow fields as decided for Mesa: shadows through depth textures at both levels, native maps
// (always filtered) only where OpenGL ES 3 brings shadow samplers, no cascades, float cube maps, the
// main directional light collected into screen space.
TEST_P(MesaCapabilities, ShadowFieldsAreTheDecidedOnes)
{
    // The shadow fields are derived from capabilities already detected, so this call must follow
    // the detection done in SetUp. It changes only this test's record.
    DeriveShadowCapabilities(caps);
    const bool es3 = level == kGLLevelES3;
    EXPECT_TRUE(caps.hasShadows);
    // Entry 1 is required at both levels, while entry 3 has to agree with the native shadow maps
    // and so exists only at the ES 3 level.
    EXPECT_TRUE(caps.renderTextureFormatSupported[1]);
    EXPECT_EQ(es3, caps.hasNativeShadowMaps);
    EXPECT_EQ(es3, caps.renderTextureFormatSupported[3]);
    EXPECT_FALSE(caps.hasShadowCascades);
    EXPECT_FALSE(caps.useColorEncodedCubeShadows);
    EXPECT_FALSE(caps.softShadowsUnsupported);
    EXPECT_FALSE(caps.filteredShadowMapsForbidden);
    EXPECT_EQ(es3, caps.nativeShadowMapsAlwaysFiltered);
    EXPECT_TRUE(caps.collectsScreenSpaceShadows);
}

// The casts make the values match the int parameter of the fixture.
INSTANTIATE_TEST_SUITE_P(Levels, MesaCapabilities, testing::Values(int(kGLLevelES2), int(kGLLevelES3)),
                         [](const testing::TestParamInfo<int>& info) {
                             // This becomes the last part of the test's name. gtest requires these
                             // names to be unique and free of spaces and punctuation.
                             return info.param == kGLLevelES2 ? std::string("ES2") : std::string("ES3");
                         });
} // namespace
