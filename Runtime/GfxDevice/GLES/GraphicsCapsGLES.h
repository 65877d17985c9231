#pragma once
// GraphicsCapsGLES: the OpenGL ES part of the renderer capability record, the flags and limits the GL
// API object and the OpenGL ES device test instead of testing the driver. Capability detection fills
// it once when the device initialises; afterwards it is read-only. Every flag starts false and every
// limit 0 (maxSamples 1), so a record nobody filled asks for nothing the driver may lack.
//
// A capability may only be reported when the entry points it relies on were found (instancing needs
// the glDrawArraysInstanced and glDrawElementsInstanced slots, say): the GL API object calls through
// whatever slot a flag selects without testing it for null.
//
// Main thread while the device starts; read-only afterwards.
#include <cstdint>

// The GL flavour the device runs on. Levels 1 to 4 are OpenGL ES, 6 to 13 desktop; 5 is not used.
// This engine creates its device with level 1 or 2 (the selected rendering interface, ES 2 or ES 3).
enum GLLevel : int32_t
{
    kGLLevelNone = 0,
    kGLLevelES2 = 1,
    kGLLevelES3 = 2,
    kGLLevelES31 = 3,
    kGLLevelES31AEP = 4,
    kGLLevelCore32 = 6,
    kGLLevelCore33 = 7,
    kGLLevelCore40 = 8,
    kGLLevelCore41 = 9,
    kGLLevelCore42 = 10,
    kGLLevelCore43 = 11,
    kGLLevelCore44 = 12,
    kGLLevelCore45 = 13,
};

inline bool IsGLLevelES(int level)
{
    return level >= kGLLevelES2 && level <= kGLLevelES31AEP;
}
inline bool IsGLLevelDesktop(int level)
{
    return level >= kGLLevelCore32 && level <= kGLLevelCore45;
}

// Direct state access: none, through the "EXT" entry points, or the core ones.
enum GLDSAMode : int32_t
{
    kGLDSANone = 0,
    kGLDSAExt = 1,
    kGLDSACore = 2,
};

struct GraphicsCapsGLES
{
    int32_t level = kGLLevelNone;
    int32_t dsaMode = kGLDSANone;
    bool desktopContext = false;
    bool isTegra = false; // the renderer is an NVIDIA Tegra (a known spurious debug message)

    // Limits.
    int32_t maxTextureUnits = 0; // also the texture-coordinate count; the cache holds at most 32
    int32_t maxVertexAttribs = 0; // the cache holds at most 11
    int32_t maxUniformBufferBindings = 0; // at most 64
    int32_t maxTransformFeedbackBuffers = 0; // at most 4
    int32_t maxStorageBufferBindings = 0; // at most 24
    int32_t maxAtomicCounterBufferBindings = 0; // at most 8
    int32_t maxMRTs = 0; // colour attachments
    float maxAnisotropy = 0.0f;

    // Buffers: with real targets each buffer keeps the target it was made for; without, data buffers
    // are bound to dataBufferTarget (copy-write where copy buffers exist, else array).
    bool useRealBufferTargets = false;
    int32_t dataBufferTarget = 1; // a GLBufferTarget
    bool unbindAfterData = false; // detection never sets it: buffers stay bound after filling
    bool hasCopyBuffer = false;
    bool hasUniformBuffers = false;
    bool hasQueryBuffer = false;
    bool hasIndirectParameters = false;
    bool hasDrawIndirect = false;
    bool hasComputeShaders = false;
    bool hasGPUSkinning = false; // transform feedback

    // Drawing.
    bool hasInstancing = false;
    bool hasBaseVertex = false;
    bool hasClearDepthf = false;
    bool hasPolygonMode = false; // desktop levels
    bool hasVertexArrayObject = false; // the context records carry a vertex array object
    bool hasSamplerObjects = false;
    bool hasProgramBinary = false;

    // Textures.
    bool hasTextureStorage = false;
    bool has3DTextures = false;
    bool hasTextureMaxLevel = false;
    bool hasMultisampleTextures = false;
    bool hasAnisoFilter = false;
    bool hasSRGB = false;
    bool hasSRGBS3TC = false;
    bool hasSRGBPVRTC = false;
    int32_t bgraSupportLevel = 0; // 0 none, 1 through an extension only, 2 with texture swizzles

    // Framebuffers.
    bool hasFramebufferBlit = false;
    bool hasMultisampleResolve = false; // separate draw and read framebuffer bindings
    bool hasMultisampleRenderbuffers = false;
    bool hasScaledMultisampleBlit = false;
    bool hasPackedDepthStencil = false;
    bool hasDepth24 = false;
    bool hasDepthNonlinear = false;
    bool hasSRGBWriteControl = false;
    bool hasCoverageSample = false;

    // Debugging: detection leaves hasDebugOutput and hasKHRDebug clear on this platform.
    bool hasDebugLabel = false;
    bool hasKHRDebug = false;
    bool hasDebugOutput = false;

    // ---- Filled by DetectGLESCapabilities (CapabilitiesGLES.h) ------------------------------------
    bool forceClamped = false; // the "force-clamped" switch: extension-based features off
    int32_t esMajorVersion = 0; // the number after "OpenGL ES" in the version string
    int32_t glMajorVersion = 0, glMinorVersion = 0;
    int32_t maxSamples = 1;
    int32_t maxSamplesQuery = 0; // the GL enum maxSamples was read with
    int32_t maxUniformBlockSize = 0;
    int32_t maxVertexUniformComponents = 0;
    int32_t backBufferFormat = 0; // a render-texture format: 4 (RGB 565) for a 5-6-5 default framebuffer
    uint32_t halfFloatType = 0; // GL_HALF_FLOAT_OES on ES 2, else GL_HALF_FLOAT
    uint32_t srgbAlphaFormat = 0; // the sized format of sRGB colour surfaces
    bool hasVertexTextures = false;

    // Vendors, from the renderer string. Every OpenGL ES renderer counts as PowerVR, so the
    // PowerVR paths (clearing attachments whose contents are not needed) hold everywhere.
    bool isPowerVR = false, isMali = false, isAdreno = false, isIntel = false, isVivante = false, isAMD = false;
    bool isPowerVROrAdreno = false;
    bool invalidateUnusedAttachments = false; // contents not needed: invalidate them
    bool clearUnusedAttachments = false; // contents not needed: clear them

    bool hasSRGBDecode = false;
    bool hasES2Compatibility = false, hasES3Compatibility = false, hasES31Compatibility = false;
    bool hasGeometryShaders = false, hasTessellationShaders = false;
    bool allowUniformBufferBones = false;
    bool hasDebugNotification = false;
    bool hasInvalidateFramebuffer = false;
    bool hasMRT = false;
    bool resetDrawBuffersQuirk = false; // draw buffers must be set to none on colourless framebuffers
    bool levelNotDesktop = false, levelNotES2 = false;
    bool hasHalfFloatLinearFilter = false, hasFloatLinearFilter = false;
    bool hasES2TextureStorage = false;
    bool hasMapBuffer = false, hasMapBufferRange = false;
    bool hasES31Features = false;
    bool hasMultiDrawIndirect = false;
    bool hasStencilTexturing = false;
    bool fragmentHighPrecision = false;
    bool hasDisjointTimerQuery = false;
    bool hasReadFormatQuery = false; // GL_IMPLEMENTATION_COLOR_READ_FORMAT can be asked
    bool hasInternalFormatQuery = false;
    bool canRenderToMipLevels = false;
    bool hasMultisampledRenderToTexture = false;

    // The shader-language tags program variants are matched against ("gles ", "gles3 ", "glcore ").
    const char* shaderLanguageTags[3] = {};
    int32_t shaderLanguageTagCount = 0;
};

// The process-wide record the device fills.
GraphicsCapsGLES& GetGraphicsCapsGLES();
