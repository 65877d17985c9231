#pragma once
// GpuProgramMetal: a vertex or fragment program of the Metal device, compiled at run time from
// shading-language source into a library whose single entry point "xlatMtlMain" it keeps. Its
// parameter values (and the material's overrides and the built-in matrices, see GfxDeviceMetal) are
// written straight into the draw's constant block; there are no per-parameter Metal calls.
//
// Source: "metal_vs" for a vertex program (anything else is a fragment program), one separator
// character, then the source. Built on the main thread; immutable afterwards apart from its label.
#include <string>

#include "Platform/Metal/MetalDevice.h"
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/GfxDevice/GpuProgramParameterTable.h"

class GpuProgramMetal : public GpuProgram
{
public:
    enum
    {
        kKindMetal = 2
    };
    GpuProgramMetal(mtl::Device& device, const char* source);

    // Writes the table's values into the stage's constant data and binds its textures; returns the
    // position after the values it consumed.
    const uint8_t* ApplyGpuProgram(GfxDevice& device, const uint8_t* buffer) override;

    GpuProgramStage GetStage() const { return m_Stage; }
    mtl::Function* GetFunction() const { return m_Function.Get(); }
    const std::string& GetLabel() const { return m_Label; }
    void SetLabel(const char* label) { m_Label = label != nullptr ? label : ""; }
    // The table ApplyGpuProgram reads (set by the device before it applies the program).
    void SetApplyTable(const GpuProgramParameterTable* table) { m_ApplyTable = table; }

private:
    std::string m_Label;
    mtl::Ref<mtl::Function> m_Function;
    GpuProgramStage m_Stage;
    const GpuProgramParameterTable* m_ApplyTable = nullptr;
};

// Compiles source; prints the compiler's messages and the source on an error object (the library of
// a source with only warnings is still returned).
mtl::Ref<mtl::Library> CompileMetalLibrary(mtl::Device& device, const char* source);
// The named function of library; prints "Metal: Failed to get shader entry point '%s'" when absent.
mtl::Ref<mtl::Function> LoadMetalEntryPoint(mtl::Library* library, const char* name);

// Writes count components of a vector value at destination in the parameter type's representation
// (0 float, 1 int, 2 bool bytes, 3 half, 4 16-bit int).
void WriteMetalVectorValue(uint8_t* destination, int valueType, const float* values, int count);
// Writes a 4x4 matrix (16 values) in the parameter type's representation.
void WriteMetalMatrixValue(uint8_t* destination, int valueType, const float* values);
