#pragma once
// The OpenGL ES side of the display surfaces: the capability flags, the small context functions of
// the shell, and the functions that build, rebuild, present and free a ZentuDisplaySurfaceGLES
// (DisplaySurface.h describes the record). Every GL call is followed by a GL error check that prints
// "OpenGLES error 0x%04X in %s:%i\n" and carries on.
//
// The screen renderbuffer stands for the layer's storage: RGBA8 at the view's pixel size. Presenting
// it counts the present on the layer; the host shows the main display through its own surface.
//
// This platform has one GL context (the host's main context, surfaceless or the window's), so a
// display's "shared" context is that context and switching contexts changes nothing.
//
// Main thread only, with the main GL context current.
#include <cstdint>

#include "Classes/Zentu/DisplaySurface.h"

// Sets the three capability flags for the selected GLES version: on OpenGL ES 2 from the extensions
// "GL_EXT_discard_framebuffer", "GL_APPLE_framebuffer_multisample" and "GL_OES_packed_depth_stencil";
// on OpenGL ES 3 all true. A ShellAssertionFailure ("api == apiOpenGLES2 || api == apiOpenGLES3")
// under Metal.
void InitRenderingGLES();

// Context functions. A new context of the given one's API and share group (here: the same context).
void* NewSharedGLContext(void* context);
void SetCurrentDisplayGLContext(void* context);
void* GetCurrentDisplayGLContext();
// True when the current context lists the extension.
bool IsGLESExtensionSupported(const char* name);
// Prints "OpenGLES error 0x%04X in %s:%i\n" when GL has an error; answers it (0 when none).
uint32_t ReportGLError(const char* file, int line);

// The functions of the table (GetDisplaySurfaceFunctions(apiOpenGLES2 / 3)).
void BuildScreenBufferGLES(ZentuDisplaySurfaceBase* surface);
void ReleaseScreenBufferGLES(ZentuDisplaySurfaceBase* surface);
// Off-screen target (another size or pixel-buffer-backed) and the multisampled framebuffer. Where the
// multisampled framebuffer cannot be completed (no storage from the driver), the display renders
// without anti-aliasing: sampleCount becomes 0, with one warning.
void BuildTargetBuffersGLES(ZentuDisplaySurfaceBase* surface);
void ReleaseTargetBuffersGLES(ZentuDisplaySurfaceBase* surface);
void BuildDepthBufferGLES(ZentuDisplaySurfaceBase* surface);
void ReleaseDepthBufferGLES(ZentuDisplaySurfaceBase* surface);
void WrapEngineBuffersGLES(ZentuDisplaySurfaceBase* surface);
void ReleaseEngineBuffersGLES(ZentuDisplaySurfaceBase* surface);
// Resolves the multisampled target, copies the off-screen target to the screen, discards what the
// next frame does not need.
void PreparePresentGLES(ZentuDisplaySurfaceBase* surface);
void PresentScreenGLES(ZentuDisplaySurfaceBase* surface);

// The framebuffer the engine renders a display's frame into: the multisampled one, else the target,
// else the screen framebuffer.
uint32_t GetDisplayRenderFramebufferGLES(const ZentuDisplaySurfaceGLES& surface);

// Where the engine learns which framebuffer renders a display's colour and depth records. Filled by
// the OpenGL ES device glue; without one nothing is registered.
typedef void (*DisplayFramebufferRegistrar)(RenderSurfaceBase* color, RenderSurfaceBase* depth, uint32_t framebuffer);
void SetDisplayFramebufferRegistrar(DisplayFramebufferRegistrar registrar);
