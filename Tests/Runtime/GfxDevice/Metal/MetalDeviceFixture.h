/*
 * Builds the global state a Metal device needs around each test and takes it down afterwards.
 * SetUp opens a frame in both the shell and the device, so a test body can draw at once, move on
 * with NextFrame and read results back with Pixels. MetalTestPrograms supplies a vertex and a
 * fragment program with parameter tables, vertex layout and channel bindings; its Set fills the
 * value blocks and hands both stages to the device.
 */
#pragma once
// A Metal device on the display shell of the CPU stand-in, inside a started display frame: the
// fixture of the Metal device tests.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "Runtime/GfxDevice/GpuProgramParameterTable.h"
#include "Runtime/GfxDevice/Metal/GfxDeviceMetal.h"
#include "Runtime/GfxDevice/Metal/GpuProgramMetal.h"
#include "Runtime/GfxDevice/Metal/MetalDisplayShell.h"
#include "Runtime/GfxDevice/Metal/MetalFrameFunctions.h"
#include "Runtime/GfxDevice/TextureIdMap.h"

class MetalDeviceTest : public ::testing::Test
{
protected:
    static constexpr uint32_t kWidth = 8;
    static constexpr uint32_t kHeight = 4;

    void SetUp() override
    {
        // The map and the shell are in place before the device is created, and TearDown takes them
        // away only after the device is no longer current.
        CreateTextureIdMap();
        shell = std::make_unique<MetalDisplayShell>(kWidth, kHeight);
        SetMetalShell(shell.get());
        device = static_cast<GfxDeviceMetal*>(CreateGfxDeviceMetal());
        // A failure here ends SetUp and skips the test body, but TearDown still runs; it never
        // reads device, so a null pointer does no harm there.
        ASSERT_NE(nullptr, device);
        SetGfxDevice(device);
        shell->BeginDisplayFrame();
        device->BeginFrame();
    }
    void TearDown() override
    {
        SetGfxDevice(nullptr);
        SetMetalShell(nullptr);
        shell.reset();
        DestroyTextureIdMap();
    }

    MetalFrameState& State() { return GetMetalFrameState(); }
    mtl::Device& Metal() { return device->GetMetalDevice(); }
    mtl::CommandBuffer* Buffer() { return State().commandBuffer.Get(); }
    // Presents and commits the frame, then starts the next one.
    void NextFrame()
    {
        // The device closes and presents its frame before the shell presents, and the shell opens
        // the next display frame before the device begins, as in SetUp. Buffer() reads the frame
        // state at each call, so ask for it again afterwards instead of keeping an earlier
        // pointer.
        device->EndFrame();
        device->PresentFrame();
        shell->PresentDisplayFrame();
        shell->BeginDisplayFrame();
        device->BeginFrame();
    }
    // The rows of a texture, top row first.
    static std::vector<uint8_t> Pixels(const mtl::Texture& texture, uint32_t level = 0)
    {
        const uint32_t w = texture.LevelWidth(level), h = texture.LevelHeight(level);
        // Rows are packed without padding: 8 x 4 pixels of a 4-byte format give row = 32 and 128
        // bytes in all.
        const size_t row = mtl::PixelFormatRowBytes(texture.GetPixelFormat(), w);
        std::vector<uint8_t> bytes(row * h);
        texture.GetBytes(bytes.data(), row, mtl::MakeRegion(0, 0, w, h), level);
        return bytes;
    }

    std::unique_ptr<MetalDisplayShell> shell;
    GfxDeviceMetal* device = nullptr;
};

// Programs with one constant buffer each, positions from channel 0 at attribute target 12.
struct MetalTestPrograms
{
    static constexpr const char* kVertexSource = "metal_vs\n#include <metal_stdlib>\nvertex float4 xlatMtlMain(float3 "
                                                 "p [[attribute(0)]]) { return float4(p, 1); }\n";
    static constexpr const char* kFragmentSource =
        "metal_fs\nfragment half4 xlatMtlMain(float4 p [[stage_in]]) { return half4(1); }\n";

    explicit MetalTestPrograms(mtl::Device& device) : vertex(device, kVertexSource), fragment(device, kFragmentSource)
    {
        vertexTable.AddConstantBuffer("VGlobals", 128);
        vertexTable.AddMatrixParam("glstate_matrix_mvp", 0, 0, 4, 4, 0, nullptr);
        vertexTable.AddVectorParam("_Offset", 64, 0, 4, 0, nullptr);
        fragmentTable.AddConstantBuffer("FGlobals", 32);
        fragmentTable.AddVectorParam("_Color", 0, 0, 4, 0, nullptr);
        // Offsets here are places in the constant buffer, where the four components of _Flags have
        // just the 4 bytes from 16 to 20. The value block that Set writes has 16 bytes per vector
        // instead: _Half lies at 20 here but at 32 there.
        fragmentTable.AddVectorParam("_Flags", 16, 2, 4, 0, nullptr);
        fragmentTable.AddVectorParam("_Half", 20, 3, 2, 0, nullptr);
        layout = {};
        layout.channels[kShaderChannelVertex] = {0, 0, kChannelFormatFloat, 3};
        bindings.Bind(kShaderChannelVertex, 12);
    }
    // Sets both programs with the given values of the fragment table's parameters.
    void Set(GfxDeviceMetal& device, const float color[4], const float flags[4], const float half[4])
    {
        vertexValues.assign(vertexTable.GetValueSize() + 64, 0);
        const float offset[4] = {0, 0, 0, 0};
        std::memcpy(vertexValues.data(), offset, 16);
        // Three vectors of four floats, 3 x 16 = 48 bytes, in the order in which the parameters
        // were added to the table.
        fragmentValues.assign(48, 0);
        std::memcpy(fragmentValues.data(), color, 16);
        std::memcpy(fragmentValues.data() + 16, flags, 16);
        std::memcpy(fragmentValues.data() + 32, half, 16);
        GpuProgramStageBinding stages[kGpuProgramStageCount] = {};
        // The bindings point into the member vectors, so this object has to outlive their use, and
        // another Set rewrites the same blocks.
        stages[kGpuProgramVertex] = {&vertex, &vertexTable,
                                     vertexValues.data()};
        stages[kGpuProgramFragment] = {&fragment, &fragmentTable,
                                       fragmentValues.data()};
        device.SetShadersThreadable(stages);
    }

    GpuProgramMetal vertex;
    GpuProgramMetal fragment;
    GpuProgramParameterTable vertexTable;
    GpuProgramParameterTable fragmentTable;
    std::vector<uint8_t> vertexValues;
    std::vector<uint8_t> fragmentValues;
    VertexChannelLayout layout;
    VertexChannelBindings bindings;
};
