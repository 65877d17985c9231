#pragma once
// Capability detection of the OpenGL ES device, and the GL forms of render-texture storage.
//
// DetectGLESCapabilities fills the process-wide GraphicsCaps and the nested GraphicsCapsGLES from the
// driver: the three GL strings, the limits and the extensions, and prints the console block that says
// which renderer runs. DetectRenderTextureFormats then probes which colour formats really render by
// making a 16 x 16 framebuffer for each. Both run once, from GLApi::Init on the GL context's thread
// (GetGLESCapabilityDetection hands them over), between the entry-point fill and the translation
// tables; afterwards the records are read-only. Detection costs a few hundred driver queries and one
// framebuffer per probed format: start-up only.
//
// The "force-clamped" switch turns off almost every extension-based feature (the level-based ones
// stay); under "no-extensions" every extension reads as missing.
#include <cstdint>

#include "Runtime/GfxDevice/GLES/GLApi.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"

// Fills both records. level: the GLLevel the device runs (already stored in gles.level by Init).
void DetectGLESCapabilities(GLApi& api, GraphicsCaps& caps, GraphicsCapsGLES& gles, int level);
// Fills caps.renderTextureFormatSupported, probing the formats whose support only a framebuffer tells.
void DetectRenderTextureFormats(GLApi& api, GraphicsCaps& caps, const GraphicsCapsGLES& gles);
// True when a 16 x 16 texture of the render-texture format attaches as a complete framebuffer. The
// GL state it touches (draw framebuffer, unit 0's texture) is left at framebuffer 0 and no texture.
bool ProbeRenderTextureFormat(GLApi& api, const GraphicsCapsGLES& gles, int renderTextureFormat);

// The two detection steps over the process-wide GraphicsCaps, in the form GLApi::Init takes.
GLCapabilityDetection GetGLESCapabilityDetection();

// ---- Render-texture storage in GL terms (from the sized format of the render-texture table) ----------
uint32_t GetRenderTexturePixelType(const GraphicsCapsGLES& gles, uint32_t sizedFormat); // 0 when none
uint32_t GetRenderTexturePixelFormat(uint32_t sizedFormat); // 0 when none
// The internalformat argument of glTexImage: the sized format, or on ES 2 the pixel format.
uint32_t GetRenderTextureInternalFormat(const GraphicsCapsGLES& gles, uint32_t sizedFormat);
bool IsFloatGLFormat(uint32_t sizedFormat);
bool IsIntegerGLFormat(uint32_t sizedFormat);
