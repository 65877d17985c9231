#pragma once
// GfxThreadableDevice: the base of the devices that talk to the GPU (OpenGL ES, Metal). A render
// thread may own such a device behind the recording client, so programs are bound through
// SetShadersThreadable with everything resolved up front; binding them through
// SetShadersMainThread, which reads property sheets, is a programmer error here and only logs.
//
// The two operations follow the 197 of GfxDevice; each backend adds its own after them.
#include "Runtime/GfxDevice/GfxDevice.h"

class GpuProgramParameterTable;
class GpuProgramValueSource;

// What one program stage binds: the program, its parameter table and the values for it.
struct GpuProgramStageBinding
{
    GpuProgram* program;
    GpuProgramParameterTable* parameters;
    const uint8_t* values;
    // Where values came from, for the call only; a recording client collects them again from it.
    const GpuProgramValueSource* source = nullptr;
};

class GfxThreadableDevice : public GfxDevice
{
public:
    // The render thread calls this with true once it owns the graphics context.
    virtual void SetIsThreaded(bool threaded);
    // Binds the programs of every stage (kGpuProgramStageCount entries).
    virtual void SetShadersThreadable(const GpuProgramStageBinding* stages);

    void SetShadersMainThread(const GpuProgramStageData* stages, const Fragscape::PropertySheet* materialSheet,
                              const Fragscape::PropertySheet* globalSheet) override;
};
