#pragma once
// The stage the meshes' OpenGL ES benchmarks draw on: a surfaceless OpenGL ES 3 device on Mesa
// (llvmpipe) drawing into a size x size framebuffer, a frame begun with depth testing and culling off,
// identity view and projection, and one flat-colour program bound (position only). Kept for the whole
// run: the benchmarks share one per program.
#include <memory>
#include <vector>

#include "Platform/Host/GLContext.h"
#include "Runtime/GfxDevice/GLES/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/GLES/GlslGpuProgramGLES.h"

struct FlatColorGLESStage
{
    GLDisplayFramebuffer display;
    GfxDeviceGLES* device = nullptr;
    GpuProgramCreateOutput output;
    std::unique_ptr<GlslGpuProgramGLES> program;
    std::vector<uint8_t> values;

    // False without EGL, or when the device or the program cannot be made.
    bool Start(int size);
    // Binds the flat-colour program again (after something else drew with another).
    void BindProgram();
};
