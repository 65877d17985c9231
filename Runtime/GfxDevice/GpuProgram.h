#pragma once
// GpuProgram: a compiled program of one stage as a backend holds it, and the records its creation
// fills. The device creates programs from source text (GfxDevice::CreateGpuProgram, which calls
// CreateGpuProgramFromSource) and deletes them (GfxDevice::DestroyGpuProgram); the backends derive
// their own programs with their parameter handling (the GLSL and the Metal program).
//
// Main thread (or the render thread that owns the real device).
#include <cstddef>
#include <cstdint>

class GfxDevice;
class GpuProgramParameterTable;
struct VertexChannelBindings;

class GpuProgram
{
public:
    GpuProgram() = default;
    virtual ~GpuProgram() = default;
    GpuProgram(const GpuProgram&) = delete;
    GpuProgram& operator=(const GpuProgram&) = delete;

    // Makes the program current with the parameter values gathered by
    // GpuProgramParameterTable::CollectValues (buffer start to end). The Metal program writes its values
    // and binds its textures here; the GLSL program's device applies it itself, so the default does
    // nothing.
    virtual const uint8_t* ApplyGpuProgram(GfxDevice& /*device*/, const uint8_t* buffer) { return buffer; }
    // True unless the program failed to build.
    virtual bool IsSupported() const { return !m_Failed; }

    int32_t GetKind() const { return m_Kind; }
    void SetKind(int32_t kind) { m_Kind = kind; }
    void SetFailed(bool failed) { m_Failed = failed; }

protected:
    int32_t m_Kind = -1; // the backend's program kind, -1 until it sets one
    int32_t m_Value = 0;
    bool m_Failed = false;
    bool m_Flag = false; // backend-defined
};

// The program text of one stage as the shader hands it over: it starts with a type header such as
// "!!GLES3" or "metal_vs".
struct GpuProgramSource
{
    const char* text = "";
};

// Filled while a program is created and owned by the sub-program that asked for it: the parameter
// table and the channel bindings the program reads, each made on demand.
struct GpuProgramCreateOutput
{
    GpuProgramCreateOutput() = default;
    ~GpuProgramCreateOutput();
    GpuProgramCreateOutput(const GpuProgramCreateOutput&) = delete;
    GpuProgramCreateOutput& operator=(const GpuProgramCreateOutput&) = delete;

    GpuProgramParameterTable& GetParams();
    VertexChannelBindings& GetChannels();

    GpuProgramParameterTable* params = nullptr;
    VertexChannelBindings* channels = nullptr;
};
