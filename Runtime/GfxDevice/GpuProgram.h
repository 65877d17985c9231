#pragma once
// GpuProgram: a compiled program of one stage as a backend holds it. The device interface only
// creates and destroys programs (GfxDevice::CreateGpuProgram, GfxDevice::DestroyGpuProgram); the
// backends derive their own programs with their parameter handling.
class GpuProgram
{
public:
    GpuProgram() = default;
    virtual ~GpuProgram() = default;
    GpuProgram(const GpuProgram&) = delete;
    GpuProgram& operator=(const GpuProgram&) = delete;
};
