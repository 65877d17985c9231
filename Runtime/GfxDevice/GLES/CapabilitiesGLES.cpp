/*
 * Turns a GL level, the extension list, the renderer name and a few GL limits into the capability
 * records the device reads. The main detection fills strings, vendor flags, features and limits in
 * dependency order and ends with shader tags and texture formats, which read what it has set.
 * Render-texture detection comes after it, because it uses the stored level and clamp flag and
 * tries formats on real framebuffers. A feature usually counts as present when the level
 * guarantees it or an extension offers it; the clamp switch closes much of the extension route.
 */
#include "Runtime/GfxDevice/GLES/CapabilitiesGLES.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "Runtime/Core/Utilities/CommandLine.h"
#include "Runtime/Core/Utilities/Logging.h"
#include "Runtime/GfxDevice/GLES/GLIncludes.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"

#ifndef GL_MAX_SAMPLES_IMG
// Defined here for GL headers that lack the extension's own name for the sample limit.
#define GL_MAX_SAMPLES_IMG 0x9135
#endif
#ifndef GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT
#define GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT 0x84FF
#endif

namespace
{
// Desktop levels by version: 6 is 3.2, 7 3.3, 8 4.0 ... 13 4.5.
bool DesktopAtLeast(int level, int desktopLevel)
{
    // The desktop test keeps a level from outside the desktop range from passing on its number
    // alone.
    return IsGLLevelDesktop(level) && level >= desktopLevel;
}

// The GL level seen through the questions the tables ask of it.
struct LevelFacts
{
    int level;
    // es2 is an exact match, while es3 covers the range up to ES31AEP. A level of ES31AEP
    // therefore sets es3, es31, aep and es together, and a test of es3 reads as "ES 3.0 or later".
    bool es2, es3, es31, aep, es, desktop, forced;
    explicit LevelFacts(int l, bool forceClamped)
        : level(l), es2(l == kGLLevelES2), es3(l >= kGLLevelES3 && l <= kGLLevelES31AEP),
          es31(l == kGLLevelES31 || l == kGLLevelES31AEP), aep(l == kGLLevelES31AEP), es(IsGLLevelES(l)),
          desktop(IsGLLevelDesktop(l)), forced(forceClamped)
    {
    }
};

// Smallest power of two not below value: 3000 gives 4096, 4096 stays, and zero or a negative value
// gives 1. The bound of 1 << 30 ends the loop before the shift could overflow an int.
int RoundUpToPowerOfTwo(int value)
{
    int result = 1;
    while (result < value && result < (1 << 30))
        result <<= 1;
    return result;
}

// Splits at spaces into at most four parts (the fourth keeps the rest of the string).
int SplitVersionString(const EngineString& version, EngineString parts[4])
{
    // Runs of spaces count as one separator and trailing spaces add no part. "OpenGL ES 3.1 build
    // 7 beta" gives "OpenGL", "ES", "3.1" and "build 7 beta", count 4. Parts past the returned
    // count stay empty.
    int count = 0;
    size_t at = 0;
    while (at < version.size() && count < 4)
    {
        while (at < version.size() && version[at] == ' ')
            ++at;
        if (at >= version.size())
            break;
        // With three parts taken, the fourth runs to the end of the string, spaces included,
        // because driver versions may contain them.
        size_t end = count == 3 ? version.size() : version.find(' ', at);
        if (end == EngineString::npos)
            end = version.size();
        parts[count++] = version.substr(at, end - at);
        at = end;
    }
    return count;
}

// Needs caps.versionString to be set. ES drivers report "OpenGL ES <version> <driver text>", while
// desktop ones start with the number, and the first two words tell the two apart.
void DetectVersionStrings(GraphicsCaps& caps, GraphicsCapsGLES& gles)
{
    EngineString parts[4];
    int count = SplitVersionString(caps.versionString, parts);
    // atoi stops at the dot, so "3.1" gives 3. A desktop string such as "4.5.0" fails the word
    // test and gives 0.
    gles.esMajorVersion = count >= 3 && parts[0] == "OpenGL" && parts[1] == "ES" ? std::atoi(parts[2].c_str()) : 0;
    caps.driverVersionString = count >= 4 && parts[0] == "OpenGL" && parts[1] == "ES" ? parts[3] : EngineString("n/a");
    // Makes both kinds of string start with "OpenGL": "4.5.0" becomes "OpenGL 4.5.0", and an ES
    // string is kept as it is.
    caps.fixedVersionString =
        count >= 1 && parts[0] == "OpenGL" ? caps.versionString : EngineString("OpenGL ") + caps.versionString;
}

void DetectVendors(const char* renderer, GraphicsCapsGLES& gles)
{
    // A case-sensitive search anywhere in the renderer string, so more than one vendor flag can be
    // set for the same name.
    auto has = [renderer](const char* name) { return std::strstr(renderer, name) != nullptr; };
    gles.isPowerVR = has("PowerVR");
    gles.isMali = has("Mali");
    gles.isAdreno = has("Adreno");
    gles.isTegra = has("Tegra");
    gles.isIntel = has("Intel");
    gles.isVivante = has("Vivante");
    gles.isAMD = has("AMD") || has("ATI");
    // Every OpenGL ES renderer takes the PowerVR paths (clearing attachments whose contents are not
    // needed is right on every tiler and harmless elsewhere).
    gles.isPowerVR = true;
    // Derived after the assignment above, so this flag and clearUnusedAttachments come out true
    // whatever the renderer name, while invalidateUnusedAttachments and useRealBufferTargets still
    // depend on it.
    gles.isPowerVROrAdreno = gles.isPowerVR || gles.isAdreno;
    gles.invalidateUnusedAttachments = gles.isAdreno;
    gles.clearUnusedAttachments = gles.isPowerVR || gles.isMali;
    gles.useRealBufferTargets = gles.isMali;
}

// Reads only the three strings and the ES major version, which is why it can run in the middle of
// detection, once those are set.
void PrintRendererBlock(GLApi& api, const GraphicsCaps& caps, const GraphicsCapsGLES& gles)
{
    PrintToConsole("Renderer: %s\n", caps.rendererString.c_str());
    PrintToConsole("Vendor:   %s\n", caps.vendorString.c_str());
    PrintToConsole("Version:  %s\n", caps.versionString.c_str());
    PrintToConsole("GLES:     %d\n", gles.esMajorVersion);
    EngineString extensions = api.GetExtensionString();
    if (extensions.empty())
        PrintToConsole("glGetString(GL_EXTENSIONS) - failure");
    else
        PrintLongTextToConsole(extensions.c_str());
}

// Fills the sampled-format table, indexed by texture format number, and the random-write table. It
// reads bgraSupportLevel, isAMD and hasComputeShaders, so those must be settled before the call.
void DetectTextureFormats(GLApi& api, GraphicsCaps& caps, const GraphicsCapsGLES& gles, const LevelFacts& at)
{
    auto ext = [&api](const char* name) { return api.IsGLExtensionAvailable(name); };
    // Red and red-green formats are core from ES 3.0 and on desktop. On ES 2.0 they need an
    // extension, which the clamp switch hides. The float and half-float tests below follow the
    // same pattern.
    const bool rg = at.desktop || at.es3 || (at.es2 && !at.forced && (ext("GL_EXT_texture_rg") || ext("GL_ARB_texture_rg")));
    const bool floats =
        at.desktop || at.es3 || (at.es2 && !at.forced && (ext("GL_OES_texture_float") || ext("GL_ARB_texture_float")));
    const bool halfs = at.desktop || at.es3 ||
                       (at.es2 && !at.forced && (ext("GL_OES_texture_half_float") || ext("GL_ARB_texture_float")));
    uint8_t* supported = caps.textureFormatSupported;

    // Wants the full BGRA level, 2, and on ES also 16-bit normalised textures; entry 14 further
    // down is content with level 1.
    supported[9] = gles.bgraSupportLevel == 2 && (!at.es || ext("GL_EXT_texture_norm16"));
    supported[10] = !at.forced && (ext("GL_EXT_texture_compression_dxt1") || ext("GL_ANGLE_texture_compression_dxt1"));
    supported[11] =
        !at.forced && (ext("GL_CHROMIUM_texture_compression_dxt3") || ext("GL_ANGLE_texture_compression_dxt3"));
    supported[12] =
        !at.forced && (ext("GL_CHROMIUM_texture_compression_dxt5") || ext("GL_ANGLE_texture_compression_dxt5"));
    supported[2] = supported[5] = supported[6] = 0;
    supported[8] = at.desktop;
    supported[14] = gles.bgraSupportLevel != 0;
    // These two entries need the red/red-green formats and half floats together, while entry 17
    // needs half floats alone. The three full-float entries after it split the same way.
    supported[15] = supported[16] = rg && halfs;
    supported[17] = halfs;
    supported[18] = supported[19] = rg && floats;
    supported[20] = floats;
    const bool pvrtc =
        !at.forced && (ext("GL_IMG_texture_compression_pvrtc") || ext("WEBGL_compressed_texture_pvrtc"));
    for (int f = 30; f <= 33; ++f)
        supported[f] = pvrtc;
    // The AMD test comes first and so overrules the level: an AMD renderer at desktop 4.3 reports
    // no ETC2, though the level alone would grant it.
    bool etc2;
    if (gles.isAMD)
        etc2 = false;
    else if (DesktopAtLeast(at.level, kGLLevelCore43) || at.es3)
        etc2 = true;
    else
        etc2 = !at.forced && (ext("GL_ARB_ES3_compatibility") || ext("WEBGL_compressed_texture_es3"));
    // ETC2 decoders also read ETC1 data, so ETC2 support is enough here without an ETC1 extension.
    supported[34] =
        (!at.forced && (ext("GL_OES_compressed_ETC1_RGB8_texture") || ext("WEBGL_compressed_texture_etc1"))) || etc2;
    const bool atc = !at.forced && (ext("GL_AMD_compressed_ATC_texture") || ext("GL_ATI_texture_compression_atitc") ||
                                    ext("WEBGL_compressed_texture_atc"));
    supported[35] = supported[36] = atc;
    for (int f = 41; f <= 47; ++f)
        supported[f] = etc2;
    // The extension pack level is let past the clamp, but the extension itself is still asked for.
    const bool astc = (!at.forced || at.aep) &&
                      (ext("GL_KHR_texture_compression_astc_ldr") || ext("WEBGL_compressed_texture_astc_ldr"));
    for (int f = 48; f <= 59; ++f)
        supported[f] = astc;

    // Cleared first, so that without compute shaders no entry stays set from an earlier detection.
    std::fill(caps.randomWriteFormatSupported, caps.randomWriteFormatSupported + kRenderTextureFormatCount, 0);
    if (caps.hasComputeShaders)
    {
        // These formats are granted on ES and desktop alike; the list below adds the ones granted
        // on desktop only.
        for (int f : {0, 2, 11, 14, 17, 19})
            caps.randomWriteFormatSupported[f] = 1;
        if (at.desktop)
            for (int f : {8, 12, 13, 15, 16, 18})
                caps.randomWriteFormatSupported[f] = 1;
    }
}

void DetectShaderLanguageTags(GLApi& api, GraphicsCapsGLES& gles, const LevelFacts& at)
{
    // Starting again from zero keeps a repeated detection from appending to the old list. At most
    // three tags are added, on a desktop context with both compatibility extensions; an ES context
    // gets one, and ES 3.1 shares "gles3 " with 3.0. The trailing space is part of each tag.
    gles.shaderLanguageTagCount = 0;
    auto add = [&gles](const char* tag) { gles.shaderLanguageTags[gles.shaderLanguageTagCount++] = tag; };
    if (at.desktop)
    {
        add("glcore ");
        if (api.IsGLExtensionAvailable("GL_ARB_ES2_compatibility"))
            add("gles ");
        if (api.IsGLExtensionAvailable("GL_ARB_ES3_compatibility"))
            add("gles3 ");
    }
    else if (at.es2)
        add("gles ");
    else if (at.es3)
        add("gles3 ");
}
} // namespace

// Fills both records for the given level. Many answers are stored twice, in caps and in gles, and
// the two must be kept equal. The order of the blocks matters: vendor flags, compute support and
// the multisample answers are read by later lines, so a line should not be moved above what it
// reads.
void DetectGLESCapabilities(GLApi& api, GraphicsCaps& caps, GraphicsCapsGLES& gles, int level)
{
    auto ext = [&api](const char* name) { return api.IsGLExtensionAvailable(name); };
    gles.level = level;
    // Stored as well as used here, because render-texture detection builds its own LevelFacts from
    // gles.level and this flag.
    gles.forceClamped = HasCommandLineArgument("force-clamped");
    const LevelFacts at(level, gles.forceClamped);
    const bool forced = at.forced;

    // Versions and strings.
    caps.vendorString = api.GetString(0);
    caps.rendererString = api.GetString(1);
    caps.versionString = api.GetString(2);
    DetectVersionStrings(caps, gles);
    // Gives 30 for ES 2.0, 40 for ES 3.0 and desktop below 4.3, and 50 for ES 3.1 and desktop from
    // 4.3 on, the versions that bring compute shaders into core.
    if (at.es2)
        caps.shaderLevel = 30;
    else if (at.es3)
        caps.shaderLevel = at.es31 ? 50 : 40;
    else if (at.desktop)
        caps.shaderLevel = level >= kGLLevelCore43 ? 50 : 40;
    caps.usesOpenGLConventions = true;
    caps.defaultableVertexChannels = 4;
    if (at.es)
    {
        GLFramebufferBits bits = api.GetFramebufferBits();
        // Only an exact 5-6-5 back buffer gives 4; other bit layouts give 0.
        gles.backBufferFormat = bits.red == 5 && bits.green == 6 && bits.blue == 5 ? 4 : 0;
    }
    // Has to come before the lines that make exceptions for Adreno, Intel, AMD and Tegra.
    DetectVendors(caps.rendererString.c_str(), gles);

    const int memoryMB = GetPhysicalMemoryMB();
    // An estimate from system memory: 6000 MB is rounded up to 8192, and a quarter of that gives
    // 2048.
    caps.videoMemoryMB = static_cast<float>(RoundUpToPowerOfTwo(memoryMB)) / 4.0f;
    gles.canRenderToMipLevels = true;
    // The desktop test short-circuits the query, since GL_STEREO is not a valid name on ES and
    // would raise a GL error.
    caps.hasStereo = at.desktop && api.GetInteger(GL_STEREO) == 1;
    gles.hasDebugOutput = gles.hasKHRDebug = gles.hasDebugNotification = false;
    gles.hasDebugLabel = ext("GL_EXT_debug_label");
    gles.hasDepthNonlinear = !forced && ext("GL_NV_depth_nonlinear");
    gles.hasCoverageSample = !forced && ext("GL_NV_coverage_sample");

    // Compute.
    if (DesktopAtLeast(level, kGLLevelCore43) || at.es31)
        caps.hasComputeShaders = true;
    else
        caps.hasComputeShaders = !forced && ext("GL_ARB_compute_shader") && ext("GL_ARB_shader_image_load_store") &&
                                 ext("GL_ARB_shader_storage_buffer_object");
    // The texture tables and the volume render-texture answer depend on this, so it is decided
    // early.
    gles.hasComputeShaders = caps.hasComputeShaders;
    if (caps.hasComputeShaders)
    {
        // Asked only with compute support, because other contexts may not know these names. The
        // caps of 24 and 8 bound the number of bindings used even when the driver offers more.
        gles.maxStorageBufferBindings = std::min(api.GetInteger(GL_MAX_SHADER_STORAGE_BUFFER_BINDINGS), 24);
        gles.maxAtomicCounterBufferBindings = std::min(api.GetInteger(GL_MAX_ATOMIC_COUNTER_BUFFER_BINDINGS), 8);
    }

    // Draw features.
    gles.hasDrawIndirect = DesktopAtLeast(level, kGLLevelCore40) || at.es31 || (!forced && ext("GL_ARB_draw_indirect"));
    // Core on desktop from 3.2, the lowest desktop level here. The ES levels known here do not
    // include it, so even ES 3.1 needs one of the extensions.
    gles.hasBaseVertex = at.desktop || (!forced && (ext("GL_EXT_draw_elements_base_vertex") ||
                                                    ext("GL_OES_draw_elements_base_vertex") ||
                                                    ext("GL_ARB_draw_elements_base_vertex")));
    gles.hasMultiDrawIndirect = DesktopAtLeast(level, kGLLevelCore43) ||
                                (!forced && (ext("GL_EXT_multi_draw_indirect") || ext("GL_ARB_multi_draw_indirect")));
    if (at.desktop || at.es3)
        caps.hasInstancing = true;
    else
        caps.hasInstancing = !forced && (ext("GL_NV_draw_instanced") || ext("GL_EXT_draw_instanced") ||
                                         ext("GL_ARB_draw_instanced"));
    gles.hasInstancing = caps.hasInstancing;

    PrintRendererBlock(api, caps, gles);

    // Formats and buffers the rest depends on.
    if (DesktopAtLeast(level, kGLLevelCore45))
        gles.dsaMode = kGLDSACore;
    else if (!forced && ext("GL_ARB_direct_state_access"))
        gles.dsaMode = kGLDSACore;
    else if (!forced && ext("GL_EXT_direct_state_access"))
        gles.dsaMode = kGLDSAExt;
    else
        gles.dsaMode = kGLDSANone;
    // The OES extension gave this type a different number from the later core one, so ES 2.0 must
    // pass its own. GetRenderTexturePixelType hands the value on to texture creation.
    gles.halfFloatType = at.es2 ? GL_HALF_FLOAT_OES : GL_HALF_FLOAT;
    gles.srgbAlphaFormat = at.es2 ? GL_SRGB_ALPHA_EXT : GL_SRGB8_ALPHA8;
    const bool imgMultisample = ext("GL_IMG_multisampled_render_to_texture");
    // The IMG extension has its own name for the sample limit, so the name is chosen here and used
    // in the query further down.
    gles.maxSamplesQuery = imgMultisample ? GL_MAX_SAMPLES_IMG : GL_MAX_SAMPLES;
    gles.hasCopyBuffer = at.desktop || at.es3 || (!forced && ext("GL_ARB_copy_buffer"));
    // The copy-write target is not part of vertex setup, so uploads through it leave the array
    // buffer binding alone. Without copy buffers the array target has to serve.
    gles.dataBufferTarget = gles.hasCopyBuffer ? kGLBufferCopyWrite : kGLBufferArray;
    caps.hasMultisampledRenderToTexture =
        !forced && (ext("GL_EXT_multisampled_render_to_texture") || imgMultisample);
    gles.hasMultisampledRenderToTexture = caps.hasMultisampledRenderToTexture;
    // Reads hasMultisampledRenderToTexture, set just above. On ES 2.0 the NV route needs both its
    // extensions, one for the samples and one for the blit that resolves them.
    if (at.es3 || at.desktop)
        caps.hasMultisampleRenderbuffers = true;
    else
        caps.hasMultisampleRenderbuffers =
            !forced && (caps.hasMultisampledRenderToTexture || ext("GL_ARB_framebuffer_object") ||
                        ext("GL_APPLE_framebuffer_multisample") ||
                        (ext("GL_NV_framebuffer_multisample") && ext("GL_NV_framebuffer_blit")));
    gles.hasMultisampleRenderbuffers = caps.hasMultisampleRenderbuffers;
    // Asked only when some form of multisampling exists; plain ES 2.0 has no such limit and would
    // reject the name.
    if (caps.hasMultisampleRenderbuffers || caps.hasMultisampledRenderToTexture)
        gles.maxSamples = api.GetInteger(static_cast<GLenum>(gles.maxSamplesQuery));
    caps.maxRenderTextureSamples = gles.maxSamples;

    // Limits.
    const int units = std::min(api.GetInteger(GL_MAX_COMBINED_TEXTURE_IMAGE_UNITS), 32);
    // One number, at most 32, serves as texture unit, image unit and coordinate count.
    caps.maxTextureUnits = caps.maxTextureImageUnits = caps.maxTexCoords = units;
    gles.maxTextureUnits = units;
    caps.maxTextureSize = api.GetInteger(GL_MAX_TEXTURE_SIZE);
    caps.maxCubeMapSize = api.GetInteger(GL_MAX_CUBE_MAP_TEXTURE_SIZE);
    caps.hasRenderTextures = true;
    caps.maxRenderTextureSize = api.GetInteger(GL_MAX_RENDERBUFFER_SIZE);
    // Capped at 11 even though ES 3.0 and desktop drivers offer at least 16.
    gles.maxVertexAttribs = std::min(api.GetInteger(GL_MAX_VERTEX_ATTRIBS), 11);
    // ES 2.0 allows a driver to report zero units here, which means vertex shaders cannot sample
    // textures.
    gles.hasVertexTextures = api.GetInteger(GL_MAX_VERTEX_TEXTURE_IMAGE_UNITS) > 0;
    // ES 2.0 reports four-component vectors, the others single components. Times four brings them
    // to one unit: 128 vectors are 512 components.
    gles.maxVertexUniformComponents = at.es2 ? api.GetInteger(GL_MAX_VERTEX_UNIFORM_VECTORS) * 4
                                             : api.GetInteger(GL_MAX_VERTEX_UNIFORM_COMPONENTS);
    // The version queries came with GL 3.0 and ES 3.0, so on ES 2.0 the numbers are written
    // directly.
    if (at.es2)
        gles.glMajorVersion = 2, gles.glMinorVersion = 0;
    else
    {
        gles.glMajorVersion = api.GetInteger(GL_MAJOR_VERSION);
        gles.glMinorVersion = api.GetInteger(GL_MINOR_VERSION);
    }

    // Textures.
    if ((!forced && ext("GL_EXT_texture_filter_anisotropic")) || ext("WEBKIT_EXT_texture_filter_anisotropic"))
        caps.maxAnisotropy = api.GetInteger(GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT);
    else
        caps.maxAnisotropy = 1;
    // A maximum of 1 means no anisotropy, so a driver that has the extension but reports 1 counts
    // as not having the filter.
    caps.hasAnisoFilter = caps.maxAnisotropy > 1;
    gles.maxAnisotropy = static_cast<float>(caps.maxAnisotropy);
    gles.hasAnisoFilter = caps.hasAnisoFilter;
    caps.levelNotES2 = gles.levelNotES2 = !at.es2;
    caps.levelIsES = at.es;
    caps.levelIsES2 = at.es2;
    caps.levelIsDesktopA = caps.levelIsDesktopB = at.desktop;
    gles.levelNotDesktop = !at.desktop;
    caps.hasWireframe = gles.hasPolygonMode = at.desktop;
    caps.hasTextureMaxLevel = gles.hasTextureMaxLevel = !at.es2 || ext("GL_APPLE_texture_max_level");
    caps.has3DTextures = gles.has3DTextures = !at.es2 || ext("GL_OES_texture_3D");
    // Core ES 2.0 takes textures with sizes that are not powers of two only clamped and without
    // mipmaps, which is level 1. Level 2 lifts those limits, through the version or an extension.
    if (at.desktop || at.es3)
        caps.npotTextureLevel = 2;
    else if (forced)
        caps.npotTextureLevel = 1;
    else
        caps.npotTextureLevel = ext("GL_OES_texture_npot") || ext("GL_ARB_texture_non_power_of_two") ? 2 : 1;
    caps.npotRenderTextureLevel = caps.npotTextureLevel;
    caps.hasLinearColorSpace = false;
    caps.hasRenderTextureMipMaps = true;
    caps.hasRenderToCubemap = true;
    // Writing to a volume needs compute shaders as well as 3D textures, so both must be decided
    // above.
    caps.hasVolumeRenderTextures = caps.has3DTextures && caps.hasComputeShaders;
    caps.hasHalfFloatVertices = at.desktop || at.es3 || (!forced && ext("GL_OES_vertex_half_float"));
    caps.hasS3TC = !forced && (ext("GL_EXT_texture_compression_s3tc") || ext("WEBGL_compressed_texture_s3tc") ||
                               ext("WEBKIT_WEBGL_compressed_texture_s3tc"));
    gles.hasSRGB = at.desktop || at.es3 || (!forced && (ext("GL_EXT_sRGB") || ext("GL_EXT_texture_sRGB")));
    gles.hasSRGBDecode = !forced && ext("GL_EXT_texture_sRGB_decode");
    gles.hasSRGBS3TC = (at.desktop && caps.hasS3TC) || ext("GL_NV_sRGB_formats");
    gles.hasSRGBPVRTC = at.es && ext("GL_EXT_pvrtc_sRGB");
    // Level 2 comes with ES 3.0, desktop or a swizzle extension, level 1 with a BGRA extension
    // alone, and 0 means none. The clamp gives 0 on ES 2.0 before any extension is asked.
    // DetectTextureFormats reads the result.
    if (at.desktop || at.es3)
        gles.bgraSupportLevel = 2;
    else if (forced)
        gles.bgraSupportLevel = 0;
    else if (ext("GL_ARB_texture_swizzle") || ext("GL_EXT_texture_swizzle"))
        gles.bgraSupportLevel = 2;
    else if (ext("GL_APPLE_texture_format_BGRA8888") || ext("GL_EXT_texture_format_BGRA8888") ||
             ext("GL_IMG_texture_format_BGRA8888"))
        gles.bgraSupportLevel = 1;
    else
        gles.bgraSupportLevel = 0;
    gles.hasTextureStorage = DesktopAtLeast(level, kGLLevelCore42) || at.es3 ||
                             (!forced && (ext("GL_ARB_texture_storage") || ext("GL_EXT_texture_storage")));
    // True only where storage comes to ES 2.0 through an extension, so that callers can tell it
    // from the core version.
    gles.hasES2TextureStorage =
        at.es2 && !forced && (ext("GL_ARB_texture_storage") || ext("GL_EXT_texture_storage"));
    gles.hasHalfFloatLinearFilter =
        !at.es2 || ext("GL_OES_texture_half_float_linear") || ext("GL_ARB_texture_float");
    // ES 3.0 made linear filtering core for half floats but not for full floats, so here even ES 3
    // levels need the extension, unlike in the line above.
    gles.hasFloatLinearFilter = at.desktop || ext("GL_OES_texture_float_linear") || ext("GL_ARB_texture_float");
    gles.hasMultisampleTextures = at.desktop || at.es31 || (!forced && ext("GL_ARB_texture_multisample"));
    gles.hasSamplerObjects =
        DesktopAtLeast(level, kGLLevelCore33) || at.es3 || (!forced && ext("GL_ARB_sampler_objects"));
    gles.hasStencilTexturing =
        DesktopAtLeast(level, kGLLevelCore43) || at.es31 || (!forced && ext("GL_ARB_stencil_texturing"));
    gles.hasProgramBinary = false;
    gles.desktopContext = at.desktop || HasCommandLineArgument("force-desktop-glcontext");

    // Depth and stencil.
    caps.hasPackedDepthStencil = gles.hasPackedDepthStencil =
        !at.es2 || ext("GL_OES_packed_depth_stencil") || ext("GL_EXT_packed_depth_stencil");
    caps.hasPackedDepthStencilRenderbuffer = caps.hasPackedDepthStencil;
    // On ES 2.0 an Adreno renderer must also offer the cube map depth extension before packed
    // formats are used as textures. hasPackedDepthStencil has to be set first.
    caps.hasDepthStencilFormatTextures =
        !at.es2 || (caps.hasPackedDepthStencil && (!gles.isAdreno || ext("GL_OES_depth_texture_cube_map")));
    caps.hasDepthTextures = !at.es2 || ext("GL_OES_depth_texture") || ext("GL_GOOGLE_depth_texture") ||
                            ext("WEBGL_depth_texture") || ext("GL_WEBGL_depth_texture") ||
                            ext("GL_ARB_depth_texture");
    // Needs both depth textures and packed formats in textures; either one alone is not enough.
    caps.hasDepthStencilTextures = caps.hasDepthTextures && caps.hasDepthStencilFormatTextures;
    caps.hasShadowSamplers = !at.es2 || ext("GL_EXT_shadow_samplers");
    caps.hasNativeShadowMaps = caps.hasShadowSamplers;
    caps.collectsScreenSpaceShadows = true;
    gles.hasDepth24 = !at.es2 || ext("GL_OES_depth24");

    // Framebuffers.
    if (at.desktop || at.es3)
        gles.hasFramebufferBlit = true;
    else if (forced)
        gles.hasFramebufferBlit = false;
    else
        gles.hasFramebufferBlit =
            (ext("GL_NV_framebuffer_blit") && ext("GL_NV_read_buffer")) || ext("GL_ARB_framebuffer_blit");
    // A framebuffer blit can resolve samples, so having one is enough; the APPLE extension brings
    // its own resolve call instead.
    gles.hasMultisampleResolve =
        at.desktop || gles.hasFramebufferBlit || ext("GL_APPLE_framebuffer_multisample");
    gles.hasSRGBWriteControl =
        at.desktop || (!forced && (ext("GL_EXT_sRGB_write_control") || ext("GL_ARB_framebuffer_sRGB")));
    gles.hasScaledMultisampleBlit = !forced && ext("GL_EXT_framebuffer_multisample_blit_scaled");
    // The discard extension is the older ES 2.0 form of the same hint, so it counts as well.
    gles.hasInvalidateFramebuffer =
        DesktopAtLeast(level, kGLLevelCore43) || at.es3 ||
        (!forced && (ext("GL_ARB_invalidate_subdata") || ext("GL_EXT_discard_framebuffer")));
    gles.hasMRT = at.es3 || at.desktop || ext("WEBGL_draw_buffers") ||
                  (ext("GL_NV_draw_buffers") && ext("GL_NV_fbo_color_attachments"));
    // The limit is asked for only with multiple render targets, as core ES 2.0 lacks the name. The
    // clamp to 1..8 keeps one target even if a driver reports 0, and a report of 16 becomes 8.
    caps.maxMRTs = gles.hasMRT ? std::clamp(api.GetInteger(GL_MAX_COLOR_ATTACHMENTS), 1, 8) : 1;
    gles.maxMRTs = caps.maxMRTs;
    // Set on desktop when ES2 compatibility is missing, and for Intel and AMD renderers even when
    // it is present.
    gles.resetDrawBuffersQuirk =
        at.desktop && (!ext("GL_ARB_ES2_compatibility") || gles.isIntel || gles.isAMD);

    // Buffers and queries.
    gles.hasUniformBuffers = at.es3 || (!forced && ext("GL_ARB_uniform_buffer_object"));
    // Adreno keeps uniform buffers in general but not for bones, so code that uploads bones must
    // test this flag and not hasUniformBuffers.
    gles.allowUniformBufferBones = gles.hasUniformBuffers && !gles.isAdreno;
    if (gles.hasUniformBuffers)
    {
        gles.maxUniformBufferBindings = std::min(api.GetInteger(GL_MAX_UNIFORM_BUFFER_BINDINGS), 64);
        gles.maxUniformBlockSize = api.GetInteger(GL_MAX_UNIFORM_BLOCK_SIZE);
    }
    // Several feedback buffers, at most 4 here, need desktop 4.0 or the ARB extension, which also
    // bring the limit's name. ES 3.x and older desktop levels get one, and ES 2.0 none.
    if (at.es2)
        gles.maxTransformFeedbackBuffers = 0;
    else if (DesktopAtLeast(level, kGLLevelCore40) ||
             (at.desktop && !forced && ext("GL_ARB_transform_feedback3")))
        gles.maxTransformFeedbackBuffers = std::min(api.GetInteger(GL_MAX_TRANSFORM_FEEDBACK_BUFFERS), 4);
    else
        gles.maxTransformFeedbackBuffers = 1;
    // Skinning on the GPU writes its results through transform feedback, so a single buffer is
    // enough to allow it.
    caps.hasGPUSkinning = gles.hasGPUSkinning = gles.maxTransformFeedbackBuffers > 0;
    // ES 3.0 took only the range form of buffer mapping into core, so it appears in the next test
    // but not in this one.
    gles.hasMapBuffer = at.desktop || (!forced && (ext("GL_OES_mapbuffer") || ext("GL_ARB_vertex_buffer_object")));
    gles.hasMapBufferRange =
        at.desktop || at.es3 || (!forced && (ext("GL_EXT_map_buffer_range") || ext("GL_ARB_map_buffer_range")));
    gles.hasQueryBuffer = DesktopAtLeast(level, kGLLevelCore44) ||
                          (!forced && (ext("GL_ARB_query_buffer_object") || ext("GL_AMD_query_buffer_object")));
    gles.hasIndirectParameters = !forced && ext("GL_ARB_indirect_parameters");
    gles.hasES31Features = at.es31 || at.desktop;
    if (DesktopAtLeast(level, kGLLevelCore33))
        caps.hasTimerQuery = true;
    else
        caps.hasTimerQuery = !forced && (ext("GL_ARB_timer_query") || ext("GL_NV_timer_query") ||
                                         ext("GL_EXT_disjoint_timer_query") || ext("GL_INTEL_timer_query"));
    gles.hasDisjointTimerQuery = !forced && ext("GL_EXT_disjoint_timer_query");
    // The Intel exception applies to desktop only: an ES context has the query whatever its
    // renderer.
    gles.hasReadFormatQuery =
        at.es || ((DesktopAtLeast(level, kGLLevelCore41) || (!forced && ext("GL_ARB_ES2_compatibility"))) &&
                  !gles.isIntel);
    gles.hasInternalFormatQuery =
        DesktopAtLeast(level, kGLLevelCore43) || (!forced && ext("GL_ARB_internalformat_query2"));
    // The float version of the depth clear is native to ES and reached desktop core in 4.1 through
    // ES2 compatibility.
    gles.hasClearDepthf = DesktopAtLeast(level, kGLLevelCore41) || at.es || (!forced && ext("GL_ARB_ES2_compatibility"));

    // Blending.
    caps.hasBlendColorFactors = caps.hasSeparateAlphaBlend = caps.hasBlendSubtract = true;
    caps.hasBlendMinMax = !at.es2 || ext("GL_EXT_blend_minmax");
    caps.hasBlendLogicOps = false;
    // The extension pack includes advanced blending, geometry and tessellation shaders, so at that
    // level these stay open under the clamp. Their extensions are still asked for.
    const bool extensionPackWins = at.aep;
    caps.hasBlendAdvanced = (forced && !extensionPackWins)
                                ? false
                                : ext("GL_KHR_blend_equation_advanced") || ext("GL_NV_blend_equation_advanced");
    // Gets no exception for the extension pack, so under the clamp blending can be advanced
    // without being coherent.
    caps.hasBlendAdvancedCoherent = !forced && (ext("GL_KHR_blend_equation_advanced_coherent") ||
                                                ext("GL_NV_blend_equation_advanced_coherent"));

    // Shader stages and compatibility.
    gles.hasES2Compatibility = at.desktop && ext("GL_ARB_ES2_compatibility");
    gles.hasES3Compatibility = at.desktop && ext("GL_ARB_ES3_compatibility");
    gles.hasES31Compatibility = at.desktop && ext("GL_ARB_ES3_1_compatibility");
    if (at.desktop)
        gles.hasGeometryShaders = true;
    else if (forced && !extensionPackWins)
        gles.hasGeometryShaders = false;
    else
        gles.hasGeometryShaders = ext("GL_ARB_geometry_shader4") || ext("GL_OES_geometry_shader") ||
                                  ext("GL_EXT_geometry_shader");
    // Desktop has tessellation in core only from 4.0, one step later than geometry shaders, so
    // levels 3.2 and 3.3 go on to the extension test.
    if (DesktopAtLeast(level, kGLLevelCore40))
        gles.hasTessellationShaders = true;
    else if (forced && !extensionPackWins)
        gles.hasTessellationShaders = false;
    else
        gles.hasTessellationShaders = ext("GL_ARB_tessellation_shader") || ext("GL_OES_tessellation_shader") ||
                                      ext("GL_EXT_tessellation_shader");
    // ES 2.0 leaves high precision in fragment shaders optional, so there it is granted by
    // renderer name, to Tegra and Adreno.
    gles.fragmentHighPrecision = !at.es2 || gles.isTegra || gles.isAdreno;

    DetectShaderLanguageTags(api, gles, at);
    // Comes last because it reads the BGRA level, the AMD flag and compute support set above.
    DetectTextureFormats(api, caps, gles, at);
}

// ---- Render-texture formats --------------------------------------------------------------------------

uint32_t GetRenderTexturePixelType(const GraphicsCapsGLES& gles, uint32_t sizedFormat)
{
    // Gives the component type that goes with GetRenderTexturePixelFormat for the same sized
    // format; GL checks the two together, so a new format needs an entry in both. An unlisted
    // format gives 0, which is no valid type.
    switch (sizedFormat)
    {
    case GL_ALPHA: case GL_ALPHA8_EXT: case GL_RGB8: case GL_RGBA8: case GL_R8: case GL_SRGB_EXT: case GL_SRGB8:
    case GL_SRGB_ALPHA_EXT: case GL_SRGB8_ALPHA8: case GL_BGRA8_EXT:
        return GL_UNSIGNED_BYTE;
    case GL_RGBA4: return GL_UNSIGNED_SHORT_4_4_4_4;
    case GL_RGB5_A1: return GL_UNSIGNED_SHORT_5_5_5_1;
    case GL_RGB10_A2: return GL_UNSIGNED_INT_2_10_10_10_REV;
    case GL_RGB565: return GL_UNSIGNED_SHORT_5_6_5;
    case GL_R11F_G11F_B10F: return GL_UNSIGNED_INT_10F_11F_11F_REV;
    case GL_DEPTH_COMPONENT16: case GL_R16: case GL_DEPTH_COMPONENT16_NONLINEAR_NV: return GL_UNSIGNED_SHORT;
    // 24-bit depth pairs with 32-bit unsigned integers: GL rejects byte data for it, which would leave
    // the surface without storage.
    case GL_DEPTH_COMPONENT24: return GL_UNSIGNED_INT;
    case GL_DEPTH_STENCIL: case GL_DEPTH24_STENCIL8: return GL_UNSIGNED_INT_24_8;
    // Takes the number chosen during detection, so this function gives the right type only after
    // DetectGLESCapabilities has run.
    case GL_R16F: case GL_RG16F: case GL_RGBA16F: return gles.halfFloatType;
    case GL_R32F: case GL_RG32F: case GL_RGBA32F: return GL_FLOAT;
    case GL_R32I: case GL_RG32I: case GL_RGBA32I: return GL_INT;
    default: return 0;
    }
}

// Reduces a sized format to the channel layout that texture creation takes beside the pixel type.
// GL_RGB565 gives GL_RGB, and its 5-6-5 packing is carried by the type. Formats that are not
// listed give 0.
uint32_t GetRenderTexturePixelFormat(uint32_t sizedFormat)
{
    switch (sizedFormat)
    {
    case GL_ALPHA: case GL_DEPTH_STENCIL: return sizedFormat;
    case GL_ALPHA8_EXT: return GL_ALPHA;
    case GL_RGB8: case GL_R11F_G11F_B10F: case GL_SRGB_EXT: case GL_SRGB8: case GL_RGB565: return GL_RGB;
    case GL_RGBA4: case GL_RGB5_A1: case GL_RGBA8: case GL_RGB10_A2: case GL_RGBA32F: case GL_RGBA16F:
    case GL_SRGB_ALPHA_EXT: case GL_SRGB8_ALPHA8:
        return GL_RGBA;
    case GL_DEPTH_COMPONENT16: case GL_DEPTH_COMPONENT24: case GL_DEPTH_COMPONENT16_NONLINEAR_NV:
        return GL_DEPTH_COMPONENT;
    case GL_R8: case GL_R16: case GL_R16F: case GL_R32F: return GL_RED;
    case GL_RG16F: case GL_RG32F: return GL_RG;
    // Integer textures need the _INTEGER layouts; GL rejects them with plain GL_RED, GL_RG or
    // GL_RGBA.
    case GL_R32I: return GL_RED_INTEGER;
    case GL_RG32I: return GL_RG_INTEGER;
    case GL_DEPTH24_STENCIL8: return GL_DEPTH_STENCIL;
    case GL_RGBA32I: return GL_RGBA_INTEGER;
    case GL_BGRA8_EXT: return GL_BGRA_EXT;
    default: return 0;
    }
}

uint32_t GetRenderTextureInternalFormat(const GraphicsCapsGLES& gles, uint32_t sizedFormat)
{
    // Stands before the ES 2.0 rule, which would turn this format into GL_BGRA_EXT. The sized BGRA
    // name belongs to texture storage, so without storage the plain GL_RGBA is used.
    if (sizedFormat == GL_BGRA8_EXT && !gles.hasTextureStorage)
        return GL_RGBA;
    // ES 2.0 takes unsized internal formats that match the pixel format, so GL_RGBA8 becomes
    // GL_RGBA here; other levels keep the sized name.
    if (gles.level == kGLLevelES2)
        return GetRenderTexturePixelFormat(sizedFormat);
    return sizedFormat;
}

// The packed 11-11-10 format counts as float too, since its channels are small floats without a
// sign.
bool IsFloatGLFormat(uint32_t sizedFormat)
{
    switch (sizedFormat)
    {
    case GL_R16F: case GL_R32F: case GL_RG16F: case GL_RG32F: case GL_RGBA32F: case GL_RGB32F: case GL_RGBA16F:
    case GL_R11F_G11F_B10F:
        return true;
    default: return false;
    }
}

// Knows the three signed 32-bit formats that the pixel type and layout functions above also
// handle.
bool IsIntegerGLFormat(uint32_t sizedFormat)
{
    return sizedFormat == GL_R32I || sizedFormat == GL_RG32I || sizedFormat == GL_RGBA32I;
}

// Finds out by trying: it creates a small texture in the format, attaches it to a new framebuffer
// and asks whether that is complete. It needs a current context and the filled format table, and
// it deletes both objects before returning.
bool ProbeRenderTextureFormat(GLApi& api, const GraphicsCapsGLES& gles, int renderTextureFormat)
{
    // Guards the table lookup below; a number outside the range counts as unsupported and touches
    // no GL state.
    if (renderTextureFormat < 0 || renderTextureFormat >= kGLRenderTextureFormatCount)
        return false;
    const uint32_t sized = api.Tables().renderTextureFormat[renderTextureFormat];
    GLuint framebuffer = 0;
    GL_CALL_ON(api, glGenFramebuffers)(1, &framebuffer);
    api.BindFramebuffer(0, framebuffer);
    GLuint texture = 0;
    GL_CALL_ON(api, glGenTextures)(1, &texture);
    api.BindTextureOnUnit(0, texture, 2);
    api.SetSamplerParams(2, 0, 1, 0, false, 0.0f);
    // The null pointer reserves a 16 by 16 image without uploading anything. The attachment needs
    // this storage, because a texture without an image leaves the framebuffer incomplete.
    GL_CALL_ON(api, glTexImage2D)(GL_TEXTURE_2D, 0, static_cast<GLint>(GetRenderTextureInternalFormat(gles, sized)),
                                  16, 16, 0, GetRenderTexturePixelFormat(sized),
                                  GetRenderTexturePixelType(gles, sized), nullptr);
    GL_CALL_ON(api, glFramebufferTexture2D)(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
    // Must be read while the texture is still attached, so the answer is kept before the clean-up.
    const bool complete = api.CheckFramebufferStatus(framebuffer, 0);
    // Ends with framebuffer 0 bound and not the one bound before the probe, so a caller in the
    // middle of rendering has to bind its own again.
    api.BindFramebuffer(0, 0);
    api.DeleteTexture(texture);
    api.DeleteFramebuffer(framebuffer);
    return complete;
}

// Fills the render-texture table. It must run after DetectGLESCapabilities, as it reads the level,
// the clamp flag, the half-float type, texture storage and the depth and shadow answers. These
// extension tests ask for rendering to float formats, which ES 2.0 treats apart from sampling
// them.
void DetectRenderTextureFormats(GLApi& api, GraphicsCaps& caps, const GraphicsCapsGLES& gles)
{
    auto ext = [&api](const char* name) { return api.IsGLExtensionAvailable(name); };
    const LevelFacts at(gles.level, gles.forceClamped);
    const bool rg = at.desktop || at.es3 || (at.es2 && !at.forced && (ext("GL_EXT_texture_rg") || ext("GL_ARB_texture_rg")));
    const bool floatBuffers =
        at.desktop || at.es3 ||
        (at.es2 && !at.forced &&
         (ext("GL_EXT_color_buffer_float") || ext("GL_ARB_texture_float") || ext("WEBGL_color_buffer_float")));
    const bool halfBuffers =
        at.desktop || at.es3 ||
        (at.es2 && !at.forced && (ext("GL_EXT_color_buffer_half_float") || ext("GL_ARB_texture_float")));
    bool* supported = caps.renderTextureFormatSupported;
    // The && skips the GL work when the precondition fails, so formats the level cannot name are
    // never sent to the driver.
    auto probe = [&](int format, bool when) { supported[format] = when && ProbeRenderTextureFormat(api, gles, format); };

    // Format 0 is taken as given without a probe. The depth and shadow entries follow earlier
    // answers, since the probe attaches its texture as colour only.
    supported[0] = true;
    supported[1] = caps.hasDepthTextures;
    supported[3] = caps.hasShadowSamplers;
    supported[16] = rg;
    supported[10] = false;
    probe(4, true);
    probe(5, true);
    probe(6, true);
    probe(2, halfBuffers);
    probe(13, halfBuffers && rg);
    probe(15, halfBuffers && rg);
    probe(11, floatBuffers);
    probe(12, floatBuffers && rg);
    probe(14, floatBuffers && rg);
    probe(8, !at.es2 || ext("GL_EXT_texture_type_2_10_10_10_REV"));
    // ES 2.0 marks these three unsupported without a probe; other levels try each one.
    for (int format = 17; format <= 19; ++format)
        probe(format, !at.es2);
    // Kept after the probes, so that it gets caps with the entries above already written.
    DeriveShadowCapabilities(caps);
}

// Bundles the two detection steps as callbacks that fill the global capability record beside the
// gles record they are given. The detect step must run before the render-texture step.
GLCapabilityDetection GetGLESCapabilityDetection()
{
    GLCapabilityDetection detection;
    detection.detect = [](GLApi& api, GraphicsCapsGLES& gles) {
        // The level is taken from the record itself, so it must be stored in gles before this
        // callback runs.
        DetectGLESCapabilities(api, GetGraphicsCaps(), gles, gles.level);
    };
    detection.detectRenderTextureFormats = [](GLApi& api, GraphicsCapsGLES& gles) {
        DetectRenderTextureFormats(api, GetGraphicsCaps(), gles);
    };
    return detection;
}
