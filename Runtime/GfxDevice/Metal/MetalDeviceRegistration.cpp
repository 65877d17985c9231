/*
 * Hooks the Metal backend into the engine by registering one callback that creates the device and
 * one that builds a program from source text.
 */
#include "Runtime/Core/Memory/Memory.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GpuProgramCreation.h"
#include "Runtime/GfxDevice/Metal/GfxDeviceMetal.h"
#include "Runtime/GfxDevice/Metal/GpuProgramMetal.h"

namespace
{
GfxDevice* CreateMetalForRenderer(GfxRenderer, int)
{
    return CreateGfxDeviceMetal();
}

GpuProgram* BuildMetalProgram(const char* text, GpuProgramCreateOutput&)
{
    // Without a device or source text there is nothing to compile, so the result is null.
    mtl::Device* device = GetMetalFrameState().device.Get();
    if (device == nullptr || text == nullptr)
        return nullptr;
    return ZentuNew<GpuProgramMetal>(kMemGfxDevice, *device, text);
}
} // namespace

void RegisterMetalGfxDevice()
{
    RegisterRealGfxDeviceCreator(kRealGfxDeviceMetal, &CreateMetalForRenderer);
    SetMetalProgramBuilder(&BuildMetalProgram);
}
