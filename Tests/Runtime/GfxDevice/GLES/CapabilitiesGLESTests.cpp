// Capability detection on the fake driver: the version and vendor rules, the switches, the console
// block, the render-texture probe and the storage translations.
#include <gtest/gtest.h>

#include "Runtime/Core/Utilities/CommandLine.h"
#include "Runtime/GfxDevice/GLES/CapabilitiesGLES.h"
#include "Runtime/Textures/TextureFormat.h"
#include "Tests/Runtime/GfxDevice/GLES/GLTestSupport.h"
#include "Tests/Support/ConsoleCapture.h"

namespace
{
// One detection run fills both structures, so a test gets them back together.
struct Detected
{
    GraphicsCaps caps;
    GraphicsCapsGLES gles;
};

// Runs detection on the fake driver at level with the given strings; ES 2 reads the extension
// string, later levels the indexed list.
Detected Detect(FakeGLApi& fake, int level, const std::string& version, const std::string& renderer,
                const std::vector<std::string>& extensions)
{
    fake.gl.version = version;
    fake.gl.renderer = renderer;
    fake.gl.extensions = extensions;
    fake.gl.extensionString.clear();
    for (const std::string& name : extensions)
        fake.gl.extensionString += name + " ";
    // Texture units, vertex attributes and colour attachments are reported above what detection
    // accepts, samples and texture size within it, so both outcomes can be checked. A test that
    // needs another value sets it on the fake before calling Detect.
    fake.gl.integers[GL_MAX_COMBINED_TEXTURE_IMAGE_UNITS] = 48;
    fake.gl.integers[GL_MAX_VERTEX_ATTRIBS] = 16;
    fake.gl.integers[GL_MAX_COLOR_ATTACHMENTS] = 12;
    fake.gl.integers[GL_MAX_SAMPLES] = 4;
    fake.gl.integers[GL_MAX_TEXTURE_SIZE] = 8192;
    Detected d;
    // The level is stored in the result and in the caps of the fake as well as passed along, so
    // that the three agree.
    d.gles.level = level;
    fake.caps.level = level;
    // Detection prints a block about the renderer. This capture keeps it out of the test output
    // until Detect returns.
    ConsoleCapture quiet;
    DetectGLESCapabilities(*fake, d.caps, d.gles, level);
    return d;
}

// Sets one switch for the life of the object. The command line is shared by the whole process, so
// the destructor clears it; otherwise later tests would run with the switch on. The array is a
// member so that it lives as long as the stored command line, and the switch sits at index 1
// because index 0 is the program name.
struct CommandLineScope
{
    explicit CommandLineScope(const char* argument)
    {
        arguments[1] = argument;
        StoreCommandLine(2, arguments);
    }
    ~CommandLineScope() { StoreCommandLine(0, nullptr); }
    const char* arguments[2] = {"player", nullptr};
};
} // namespace

TEST(CapabilitiesGLES, VersionStringGivesMajorVersionDriverAndFixedString)
{
    // The major version is read after the prefix "OpenGL ES ", and the driver is whatever follows
    // the number, as in "Mesa 22.3.6". If nothing follows, or the prefix is missing, the driver is
    // "n/a". A string without the prefix also gives major version 0 and gets "OpenGL " put in
    // front of it.
    struct Case
    {
        const char* version;
        int major;
        const char* driver;
        const char* fixed;
    } cases[] = {
        {"OpenGL ES 3.0 V@415.0 (GIT@abc)", 3, "V@415.0 (GIT@abc)", "OpenGL ES 3.0 V@415.0 (GIT@abc)"},
        {"OpenGL ES 3.2 Mesa 22.3.6", 3, "Mesa 22.3.6", "OpenGL ES 3.2 Mesa 22.3.6"},
        {"OpenGL ES 2.0", 2, "n/a", "OpenGL ES 2.0"},
        {"4.6 (Core Profile) Mesa", 0, "n/a", "OpenGL 4.6 (Core Profile) Mesa"},
        {"", 0, "n/a", "OpenGL "},
    };
    for (const Case& c : cases)
    {
        FakeGLApi fake(kGLLevelES3);
        Detected d = Detect(fake, kGLLevelES3, c.version, "Mali-G72", {});
        // Detection runs at the ES 3 level in each case, so the 2 and the 0 can come only from the
        // string.
        EXPECT_EQ(c.major, d.gles.esMajorVersion) << c.version;
        EXPECT_STREQ(c.driver, d.caps.driverVersionString.c_str()) << c.version;
        EXPECT_STREQ(c.fixed, d.caps.fixedVersionString.c_str()) << c.version;
    }
}

TEST(CapabilitiesGLES, AdrenoOnES2SetsItsPathsAndEveryRendererCountsAsPowerVR)
{
    FakeGLApi fake(kGLLevelES2);
    Detected d = Detect(fake, kGLLevelES2, "OpenGL ES 2.0 V@1", "Adreno (TM) 330", {"GL_OES_depth_texture"});
    EXPECT_TRUE(d.gles.isAdreno);
    EXPECT_TRUE(d.gles.fragmentHighPrecision);
    EXPECT_TRUE(d.gles.invalidateUnusedAttachments);
    EXPECT_TRUE(d.gles.isPowerVR);
    EXPECT_TRUE(d.gles.clearUnusedAttachments);
    EXPECT_FALSE(d.gles.allowUniformBufferBones);
    EXPECT_EQ(30, d.caps.shaderLevel);
    // ES 2 has no transform feedback, and GPU skinning is expected off along with it. The ES 3
    // test below finds one buffer and skinning on.
    EXPECT_EQ(0, d.gles.maxTransformFeedbackBuffers);
    EXPECT_FALSE(d.caps.hasGPUSkinning);

    FakeGLApi es3(kGLLevelES3);
    Detected e = Detect(es3, kGLLevelES3, "OpenGL ES 3.0", "Adreno (TM) 540", {});
    EXPECT_TRUE(e.gles.hasUniformBuffers);
    // Uniform buffers exist at this level, yet on Adreno they are not allowed for bones. Code that
    // uploads bones must test this flag and not just hasUniformBuffers.
    EXPECT_FALSE(e.gles.allowUniformBufferBones);
    EXPECT_EQ(40, e.caps.shaderLevel);
    EXPECT_FALSE(e.gles.isMali);
}

TEST(CapabilitiesGLES, ForceClampedTurnsOffExtensionFeaturesButKeepsLevelOnes)
{
    // Both runs get the same list, so a difference between them can come only from the switch.
    const std::vector<std::string> extensions = {
        "GL_IMG_texture_compression_pvrtc", "GL_OES_depth_texture",         "GL_EXT_texture_rg",
        "GL_OES_texture_float",             "GL_EXT_texture_format_BGRA8888", "GL_OES_vertex_half_float",
        "GL_EXT_map_buffer_range",          "GL_EXT_discard_framebuffer",     "GL_OES_texture_npot",
        "GL_EXT_draw_instanced",            "GL_EXT_texture_storage",         "GL_EXT_sRGB"};
    FakeGLApi plain(kGLLevelES2);
    // This run without the switch shows several of the features on. Otherwise the later checks for
    // false could pass just because an extension name was not recognised.
    Detected open = Detect(plain, kGLLevelES2, "OpenGL ES 2.0", "PowerVR SGX 543", extensions);
    EXPECT_TRUE(open.caps.textureFormatSupported[kTexFormatPVRTC_RGBA4]);
    EXPECT_TRUE(open.gles.hasMapBufferRange);
    EXPECT_TRUE(open.caps.hasInstancing);
    EXPECT_EQ(1, open.gles.bgraSupportLevel);
    EXPECT_EQ(2, open.caps.npotTextureLevel);

    // The scope begins after the plain run, which must not see the switch, and lasts to the end of
    // the test.
    CommandLineScope clamped("-force-clamped");
    FakeGLApi fake(kGLLevelES2);
    Detected d = Detect(fake, kGLLevelES2, "OpenGL ES 2.0", "PowerVR SGX 543", extensions);
    EXPECT_TRUE(d.gles.forceClamped);
    for (int f = kTexFormatPVRTC_RGB2; f <= kTexFormatPVRTC_RGBA4; ++f)
        EXPECT_FALSE(d.caps.textureFormatSupported[f]) << f;
    EXPECT_FALSE(d.caps.textureFormatSupported[kTexFormatBGRA32]);
    EXPECT_FALSE(d.gles.hasMapBufferRange);
    EXPECT_FALSE(d.gles.hasInvalidateFramebuffer);
    EXPECT_FALSE(d.caps.hasInstancing);
    EXPECT_FALSE(d.gles.hasTextureStorage);
    EXPECT_FALSE(d.gles.hasSRGB);
    EXPECT_FALSE(d.caps.hasHalfFloatVertices);
    EXPECT_EQ(0, d.gles.bgraSupportLevel);
    // The level drops from 2 to 1 and not to 0, because ES 2 itself allows such textures with
    // restrictions, and the switch takes away just what the extension added.
    EXPECT_EQ(1, d.caps.npotTextureLevel);
    // Not governed by the switch.
    EXPECT_TRUE(d.caps.hasDepthTextures);
    EXPECT_EQ(30, d.caps.shaderLevel);
    // The tokens follow the level even when the features that use them are off, so a token being
    // set does not mean that its feature may be used.
    EXPECT_EQ(GL_HALF_FLOAT_OES, d.gles.halfFloatType);
    EXPECT_EQ(GL_SRGB_ALPHA_EXT, d.gles.srgbAlphaFormat);
    EXPECT_EQ(kGLBufferArray, d.gles.dataBufferTarget);
}

TEST(CapabilitiesGLES, ES3LimitsAreClampedAndTexturesFollowTheLevel)
{
    FakeGLApi fake(kGLLevelES3);
    // Detect does not set this limit itself, so the value given here survives until detection
    // reads it.
    fake.gl.integers[GL_MAX_TEXTURE_MAX_ANISOTROPY] = 16;
    Detected d = Detect(fake, kGLLevelES3, "OpenGL ES 3.0", "Mali-T880", {"GL_EXT_texture_filter_anisotropic"});
    EXPECT_EQ(16, d.caps.maxAnisotropy);
    EXPECT_TRUE(d.caps.hasAnisoFilter);
    // The fake reports 48 units, 16 vertex attributes and 12 colour attachments, which are cut to
    // 32, 11 and 8. The 4 samples and the texture size of 8192 are within range and pass
    // unchanged.
    EXPECT_EQ(32, d.caps.maxTextureUnits);
    EXPECT_EQ(32, d.caps.maxTexCoords);
    EXPECT_EQ(11, d.gles.maxVertexAttribs);
    EXPECT_EQ(8, d.caps.maxMRTs);
    EXPECT_EQ(4, d.gles.maxSamples);
    EXPECT_EQ(8192, d.caps.maxTextureSize);
    EXPECT_TRUE(d.gles.isMali);
    EXPECT_TRUE(d.gles.useRealBufferTargets);
    // ES 3 has a copy-write target, so data uploads need not disturb the array binding. ES 2 lacks
    // it, which is why the test above expects the array target.
    EXPECT_EQ(kGLBufferCopyWrite, d.gles.dataBufferTarget);
    // The extension list names just anisotropic filtering, so this support level comes from ES 3
    // itself.
    EXPECT_EQ(2, d.gles.bgraSupportLevel);
    EXPECT_EQ(1, d.gles.maxTransformFeedbackBuffers);
    EXPECT_TRUE(d.caps.hasGPUSkinning);
    // The space at the end belongs to the tag.
    EXPECT_STREQ("gles3 ", d.gles.shaderLanguageTags[0]);
    EXPECT_EQ(1, d.gles.shaderLanguageTagCount);
    // ETC2 and EAC are core; DXT, PVRTC, ATC and ASTC need extensions; 2, 5, 6 are never native.
    for (int f = 41; f <= 47; ++f)
        EXPECT_TRUE(d.caps.textureFormatSupported[f]) << f;
    // ETC2 decoders also accept the older ETC data, so this format needs no extension here.
    EXPECT_TRUE(d.caps.textureFormatSupported[kTexFormatETC_RGB4]);
    for (int f : {2, 5, 6, 10, 11, 12, 30, 33, 35, 36, 48, 59})
        EXPECT_FALSE(d.caps.textureFormatSupported[f]) << f;
    EXPECT_TRUE(d.caps.textureFormatSupported[kTexFormatRGBAFloat]);
    EXPECT_TRUE(d.caps.textureFormatSupported[kTexFormatRGHalf]);
    EXPECT_FALSE(d.caps.textureFormatSupported[kTexFormatBGR24]); // desktop only
    // Defaults nobody detects stay.
    EXPECT_TRUE(d.caps.canGrabScreen);
    EXPECT_TRUE(d.caps.clearHonoursViewport);
}

TEST(CapabilitiesGLES, AMDRenderersNeverUseETC2)
{
    FakeGLApi fake(kGLLevelES3);
    Detected d = Detect(fake, kGLLevelES3, "OpenGL ES 3.0", "AMD Radeon", {});
    EXPECT_TRUE(d.gles.isAMD);
    // The level alone would turn these formats on, as the Mali case above shows. The renderer
    // string overrides it, and the older ETC format goes together with ETC2.
    EXPECT_FALSE(d.caps.textureFormatSupported[kTexFormatETC2_RGBA8]);
    EXPECT_FALSE(d.caps.textureFormatSupported[kTexFormatETC_RGB4]);
}

TEST(CapabilitiesGLES, PrintsTheRendererBlockAndTheExtensions)
{
    FakeGLApi fake(kGLLevelES3);
    // The fake is filled by hand here, because Detect has a console capture of its own that would
    // swallow the text under test.
    fake.gl.version = "OpenGL ES 3.2 Test";
    fake.gl.renderer = "TestRenderer";
    fake.gl.extensions = {"GL_A", "GL_B"};
    GraphicsCaps caps;
    GraphicsCapsGLES gles;
    gles.level = kGLLevelES3;
    ConsoleCapture console;
    DetectGLESCapabilities(*fake, caps, gles, kGLLevelES3);
    EXPECT_NE(std::string::npos, console.Text().find("Renderer: TestRenderer\nVendor:   TestRenderer\n"
                                                     "Version:  OpenGL ES 3.2 Test\nGLES:     3\n"))
        << console.Text();
    // At this level the names come from the indexed list and are printed with a space between
    // them.
    EXPECT_NE(std::string::npos, console.Text().find("GL_A GL_B")) << console.Text();

    FakeGLApi none(kGLLevelES2);
    // With no extension string, ES 2 detection has to report the failure and carry on.
    none.gl.extensionString.clear();
    GraphicsCapsGLES es2;
    es2.level = kGLLevelES2;
    // The text of the first run is dropped, so the message found below must come from the second.
    console.Clear();
    DetectGLESCapabilities(*none, caps, es2, kGLLevelES2);
    EXPECT_NE(std::string::npos, console.Text().find("glGetString(GL_EXTENSIONS) - failure")) << console.Text();
}

TEST(CapabilitiesGLES, ProbeMakesA16PixelTextureFramebufferAndCleansUp)
{
    FakeGLApi fake(kGLLevelES3);
    fake.gl.framebufferStatus = GL_FRAMEBUFFER_COMPLETE;
    // The probe takes its pixel type from these caps. Without this line the expected glTexImage2D
    // call would not carry GL_HALF_FLOAT.
    fake.caps.halfFloatType = GL_HALF_FLOAT;
    EXPECT_TRUE(ProbeRenderTextureFormat(*fake, fake.caps, 2)); // half-float RGBA
    ASSERT_EQ(1u, fake.gl.Count("glTexImage2D"));
    // The closing 0 is the pixel pointer: the texture gets storage but no data, since only the
    // completeness of the framebuffer matters.
    EXPECT_EQ(C("glTexImage2D", GL_TEXTURE_2D, 0, GL_RGBA16F, 16, 16, 0, GL_RGBA, GL_HALF_FLOAT, 0),
              fake.gl.Named("glTexImage2D")[0]);
    EXPECT_EQ(1u, fake.gl.Count("glDeleteTextures"));
    EXPECT_EQ(1u, fake.gl.Count("glDeleteFramebuffers"));
    // The framebuffer binding is back at 0, so nothing later draws into the deleted one.
    EXPECT_EQ(0u, fake->GetFramebuffer(0));

    // The same fake now rejects the framebuffer. The capture starts after the successful probe and
    // covers just the failing one.
    fake.gl.framebufferStatus = GL_FRAMEBUFFER_UNSUPPORTED;
    ConsoleCapture console;
    EXPECT_FALSE(ProbeRenderTextureFormat(*fake, fake.caps, 11));
    // A format that is not supported is an ordinary answer to a probe, so it must not show up as
    // an error.
    EXPECT_EQ("", console.Text()); // silent
}

TEST(CapabilitiesGLES, RenderTextureFormatsProbeOnlyWhatTheLevelAllows)
{
    FakeGLApi fake(kGLLevelES2);
    // Every probe will succeed, so a format that ends up unsupported was ruled out before the
    // driver was asked.
    fake.gl.framebufferStatus = GL_FRAMEBUFFER_COMPLETE;
    GraphicsCaps caps;
    // Set by hand, because the full detection that would fill it does not run here.
    caps.hasDepthTextures = true;
    fake.caps.level = kGLLevelES2;
    DetectRenderTextureFormats(*fake, caps, fake.caps);
    EXPECT_TRUE(caps.renderTextureFormatSupported[0]);
    EXPECT_TRUE(caps.renderTextureFormatSupported[1]);
    EXPECT_TRUE(caps.renderTextureFormatSupported[4]);
    EXPECT_TRUE(caps.renderTextureFormatSupported[7]); // default, never probed
    EXPECT_FALSE(caps.renderTextureFormatSupported[2]); // no half-float colour buffers on plain ES 2
    EXPECT_FALSE(caps.renderTextureFormatSupported[16]);
    for (int f = 17; f <= 19; ++f)
        EXPECT_FALSE(caps.renderTextureFormatSupported[f]) << f;
    // One texture is created for each probe, so three calls mean that the other formats were
    // answered without touching the driver.
    EXPECT_EQ(3u, fake.gl.Count("glTexImage2D")); // 4, 5 and 6

    FakeGLApi es3(kGLLevelES3);
    GraphicsCaps caps3;
    DetectRenderTextureFormats(*es3, caps3, es3.caps);
    // Compared with the ES 2 run, formats 2 and 16 to 19 are now on.
    for (int f : {2, 4, 5, 6, 8, 11, 12, 13, 14, 15, 16, 17, 18, 19})
        EXPECT_TRUE(caps3.renderTextureFormatSupported[f]) << f;
    EXPECT_FALSE(caps3.renderTextureFormatSupported[10]);
    EXPECT_FALSE(caps3.renderTextureFormatSupported[20]);
}

TEST(CapabilitiesGLES, RenderTextureTranslations)
{
    // The translations depend only on the caps and the format passed in, so hand-made caps are
    // enough and no fake driver is needed.
    GraphicsCapsGLES es3;
    es3.level = kGLLevelES3;
    es3.halfFloatType = GL_HALF_FLOAT;
    es3.hasTextureStorage = true;
    GraphicsCapsGLES es2;
    es2.level = kGLLevelES2;
    // The extension token for half floats has a different value from the core one, so the type for
    // a half-float format has to come from the caps.
    es2.halfFloatType = GL_HALF_FLOAT_OES;
    struct Case
    {
        uint32_t sized, type, format;
    } cases[] = {
        {GL_RGBA8, GL_UNSIGNED_BYTE, GL_RGBA},
        {GL_RGB565, GL_UNSIGNED_SHORT_5_6_5, GL_RGB},
        {GL_RGBA4, GL_UNSIGNED_SHORT_4_4_4_4, GL_RGBA},
        {GL_RGB10_A2, GL_UNSIGNED_INT_2_10_10_10_REV, GL_RGBA},
        {GL_R11F_G11F_B10F, GL_UNSIGNED_INT_10F_11F_11F_REV, GL_RGB},
        {GL_DEPTH24_STENCIL8, GL_UNSIGNED_INT_24_8, GL_DEPTH_STENCIL},
        {GL_DEPTH_COMPONENT24, GL_UNSIGNED_INT, GL_DEPTH_COMPONENT},
        {GL_RG16F, GL_HALF_FLOAT, GL_RG},
        {GL_R32F, GL_FLOAT, GL_RED},
        {GL_RG32I, GL_INT, GL_RG_INTEGER},
        {GL_BGRA8_EXT, GL_UNSIGNED_BYTE, GL_BGRA_EXT},
        {GL_RGB32F, 0, 0},
    };
    // Each row gives a sized format and the pixel type and format expected for it. The last row
    // has no translation and answers 0 for both, which callers can take as unsupported.
    for (const Case& c : cases)
    {
        EXPECT_EQ(c.type, GetRenderTexturePixelType(es3, c.sized)) << std::hex << c.sized;
        EXPECT_EQ(c.format, GetRenderTexturePixelFormat(c.sized)) << std::hex << c.sized;
    }
    EXPECT_EQ(GL_HALF_FLOAT_OES, GetRenderTexturePixelType(es2, GL_RGBA16F));
    EXPECT_EQ(GL_RGBA16F, GetRenderTextureInternalFormat(es3, GL_RGBA16F));
    // ES 2 takes unsized internal formats for its textures, so the size is lost here and the pixel
    // type alone asks for half floats.
    EXPECT_EQ(GL_RGBA, GetRenderTextureInternalFormat(es2, GL_RGBA16F));
    EXPECT_EQ(GL_RGBA, GetRenderTextureInternalFormat(es2, GL_BGRA8_EXT));
    EXPECT_EQ(GL_BGRA8_EXT, GetRenderTextureInternalFormat(es3, GL_BGRA8_EXT));
    EXPECT_TRUE(IsFloatGLFormat(GL_R11F_G11F_B10F));
    EXPECT_FALSE(IsFloatGLFormat(GL_RGBA8));
    EXPECT_TRUE(IsIntegerGLFormat(GL_RGBA32I));
    // The 32 bits alone do not make an integer format: R32F holds floats and must not be read as
    // integers.
    EXPECT_FALSE(IsIntegerGLFormat(GL_R32F));
}
