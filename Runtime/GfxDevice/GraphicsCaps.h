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
};

GraphicsCaps& GetGraphicsCaps();
