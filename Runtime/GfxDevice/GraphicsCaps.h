#pragma once
// GraphicsCaps: the process-wide record of what the active renderer can do. Built with defaults at
// start-up, filled once by the backend that initialises, read-only afterwards; callers test it
// instead of testing the backend. The fields here are those the device core reads; the backends'
// detection adds the rest.
//
// Main thread while the device starts; read-only (any thread) afterwards.
#include <cstdint>

#include "Runtime/Core/Memory/EngineString.h"

enum
{
    kRenderTextureFormatCount = 22,
    kCapsTextureFormatCount = 64, // texture format numbers 0..59 and a few spare
};

struct GraphicsCaps
{
    int32_t shaderLevel = 0;          // 30, 40 or 50
    int32_t maxRenderTextureSize = 0; // pixels
    bool hasRenderTextures = false;
    // Samples a multisampled render target may have (1: none); render textures derive the rest of
    // their rules from it and the fields below (RenderTextureCaps.h).
    int32_t maxRenderTextureSamples = 1;
    bool renderTextureFormatSupported[kRenderTextureFormatCount] = {};
    bool hasDepthStencilFormatTextures = false;
    bool hasPackedDepthStencilRenderbuffer = false;
    // Derived once the device exists (InitializeGfxDevice). Light pre-pass (yes / yes / no) and
    // deferred shading (no / yes / no) for Mesa level 1 / level 2 / Metal: Metal's stand-in offers no
    // packed depth-stencil renderbuffer, so its cameras on either path render forward.
    bool supportsLegacyDeferred = false;
    bool supportsDeferredShading = false;
    // Vertex channels (ShaderChannelMask) the device can feed from its default-value buffers when a
    // mesh lacks them: none without a backend, colour only (4) on the OpenGL ES device.
    uint32_t defaultableVertexChannels = 0;
    // Vertex colours must be handed over in the device's byte order (both orders lay the four bytes
    // out alike here, so meshes only record which order their colours are in).
    bool vertexColorsInDeviceOrder = false;
    // Program types the backend runs on levels other than their own ("!!GLES", "!!GLES3", "!!GLES31").
    bool allowsGLES2Programs = false;
    bool allowsGLES3Programs = false;
    bool allowsGLES31Programs = false;
    // Draws quads without turning them into triangles.
    bool hasNativeQuads = false;
    bool hasInstancing = false;
    bool hasComputeShaders = false;
    // Immediate mode writes into the DynamicVBO instead of a buffer of its own.
    bool useDynamicVBOForImmediate = false;
    // Immediate-mode channels go to the attribute slots 12 and up instead of 0 to 7.
    bool immediateUsesHighAttributeSlots = false;

    // ---- Filled by the backend's detection (the OpenGL ES device: DetectGLESCapabilities) --------
    // Defaults are what a device that detects nothing may assume.
    EngineString rendererString, vendorString, versionString;
    EngineString fixedVersionString;  // always begins "OpenGL"
    EngineString driverVersionString; // "n/a" when the version string does not carry one
    float videoMemoryMB = 16.0f;
    bool usesOpenGLConventions = false;
    int32_t maxAnisotropy = 1;
    int32_t maxTextureUnits = 8;
    int32_t maxTextureImageUnits = 1;
    int32_t maxTexCoords = 1;
    int32_t maxTextureSize = 256;
    int32_t maxCubeMapSize = 64;
    int32_t maxMRTs = 1;
    int32_t npotTextureLevel = 0;       // 0 none, 1 restricted, 2 full
    int32_t npotRenderTextureLevel = 0;
    bool levelNotES2 = false, levelIsES = false, levelIsES2 = false;
    bool levelIsDesktopA = true, levelIsDesktopB = true;
    bool hasAnisoFilter = false, hasWireframe = false, hasTextureMaxLevel = false, hasStereo = false;
    bool hasMultisampleRenderbuffers = false, hasMultisampledRenderToTexture = false;
    bool hasBlendColorFactors = false, hasSeparateAlphaBlend = false, hasBlendSubtract = false;
    bool hasBlendMinMax = false, hasBlendLogicOps = false, hasBlendAdvanced = false;
    bool hasBlendAdvancedCoherent = false;
    bool hasS3TC = false, hasTimerQuery = false, hasRenderTextureMipMaps = false;
    bool has3DTextures = false, hasLinearColorSpace = false;
    bool hasRenderToCubemap = false, hasVolumeRenderTextures = false;
    bool hasPackedDepthStencil = false, hasNativeShadowMaps = true, hasDepthTextures = false;
    bool hasDepthStencilTextures = false, hasShadowSamplers = false, hasGPUSkinning = false;
    bool hasHalfFloatVertices = false;
    bool canGrabScreen = true;        // grab passes
    bool clearHonoursViewport = true; // the device's clear also serves a viewport smaller than the target
    bool updateFontTexturesOnCPU = false; // dynamic font glyphs go into the CPU pixels, uploaded once per request
    // The main directional light's map is collected into a screen-sized texture that receivers sample
    // (set by the OpenGL ES device, clear on Metal).
    bool collectsScreenSpaceShadows = false;
    // One byte per texture format number: the device samples it as it is (else it is converted or
    // decompressed on upload).
    uint8_t textureFormatSupported[kCapsTextureFormatCount] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,
                                                               1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
    // Render-texture formats that compute shaders may write.
    uint8_t randomWriteFormatSupported[kRenderTextureFormatCount] = {};

    // ---- Shadows, derived from the fields above by DeriveShadowCapabilities (Mesa level 1 / level 2 /
    // Metal in brackets) ----------------------------------------------------------------------------
    bool hasShadows = false;                  // depth textures and render-texture format 1 (1/1/1)
    bool hasShadowCascades = false;           // no backend renders cascades yet (0/0/0)
    bool useColorEncodedCubeShadows = false;  // only when none of formats 14, 12, 15 renders (0/0/0)
    bool softShadowsUnsupported = false;      // (0/0/0)
    bool filteredShadowMapsForbidden = false; // (0/0/0)
    bool nativeShadowMapsAlwaysFiltered = false; // = hasNativeShadowMaps (0/1/1)

    GraphicsCaps()
    {
        renderTextureFormatSupported[7] = true;
        renderTextureFormatSupported[9] = true;
    }
};

GraphicsCaps& GetGraphicsCaps();

// The backends call it once their depth, render-texture and native-shadow fields are known.
inline void DeriveShadowCapabilities(GraphicsCaps& caps)
{
    caps.hasShadows = caps.hasDepthTextures && caps.renderTextureFormatSupported[1];
    caps.hasShadowCascades = false;
    caps.useColorEncodedCubeShadows = !caps.renderTextureFormatSupported[14] &&
                                      !caps.renderTextureFormatSupported[12] &&
                                      !caps.renderTextureFormatSupported[15];
    caps.softShadowsUnsupported = false;
    caps.filteredShadowMapsForbidden = false;
    caps.nativeShadowMapsAlwaysFiltered = caps.hasNativeShadowMaps;
}
