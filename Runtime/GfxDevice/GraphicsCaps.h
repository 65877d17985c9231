#pragma once
// GraphicsCaps: the process-wide record of what the active renderer can do. Built with defaults at
// start-up, filled once by the backend that initialises, read-only afterwards; callers test it
// instead of testing the backend. The fields here are those the device core reads; the backends'
// detection adds the rest.
//
// Main thread while the device starts; read-only (any thread) afterwards.
#include <cstdint>

enum
{
    kRenderTextureFormatCount = 22
};

struct GraphicsCaps
{
    int32_t shaderLevel = 0;          // 30, 40 or 50
    int32_t maxRenderTextureSize = 0; // pixels
    bool hasRenderTextures = false;
    bool renderTextureFormatSupported[kRenderTextureFormatCount] = {};
    bool hasDepthStencilFormatTextures = false;
    bool hasPackedDepthStencilRenderbuffer = false;
    // Derived once the device exists (InitializeGfxDevice).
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
};

GraphicsCaps& GetGraphicsCaps();
