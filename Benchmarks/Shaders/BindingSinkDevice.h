/*
 * Stands in for a real graphics device. Program creation fills a fixed parameter table, and the
 * binding and state calls only pass their arguments to the benchmark library's optimiser barriers,
 * so the compiler cannot drop the work that produced them.
 */
#pragma once
// The shader benchmarks' device: it makes programs reading a typical material's values and binds
// nothing (no GL), so that what is measured is the shader layer's own work per pass.
#include <benchmark/benchmark.h>

#include "Runtime/GfxDevice/GfxThreadableDevice.h"
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/GfxDevice/GpuProgramParameterTable.h"

class BindingSinkDevice : public GfxThreadableDevice
{
public:
    BindingSinkDevice() { m_Renderer = kGfxRendererOpenGLES3; }
    GpuProgram* CreateGpuProgram(const GpuProgramSource&, GpuProgramCreateOutput& output) override
    {
        // The source is ignored, so every stage and keyword variant reports the same four values
        // and one texture.
        GpuProgramParameterTable& table = output.GetParams();
        table.AddVectorParam("_Color", 0, 0, 4, -1, nullptr);
        table.AddVectorParam("_MainTex_ST", 1, 0, 4, -1, nullptr);
        table.AddVectorParam("_Glossiness", 2, 0, 1, -1, nullptr);
        table.AddMatrixParam("zentu_MatrixVP", 3, 0, 4, 4, -1, nullptr);
        table.Finalize();
        table.AddTextureParam("_MainTex", 0, 0, 2, nullptr);
        return new GpuProgram();
    }
    void SetShadersThreadable(const GpuProgramStageBinding* stages) override
    {
        // The first stage is read without a test, so callers must pass at least one entry. The
        // clobber makes the compiler assume memory is observed, which keeps earlier writes to the
        // values.
        benchmark::DoNotOptimize(stages[0].values);
        benchmark::ClobberMemory();
    }
    void SetBlendState(const DeviceBlendState* state) override { benchmark::DoNotOptimize(state); }
    void SetDepthState(const DeviceDepthState* state) override { benchmark::DoNotOptimize(state); }
    void SetRasterState(const DeviceRasterState* state) override { benchmark::DoNotOptimize(state); }
    void SetStencilState(const DeviceStencilState* state, int ref) override
    {
        benchmark::DoNotOptimize(state);
        benchmark::DoNotOptimize(ref);
    }
};
