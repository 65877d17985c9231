#pragma once
// MetalFrameState: the Metal backend's state shared by the device, the application shell's Metal
// functions (MetalFrameFunctions.h) and the final blit. One instance for the process.
//
// Encoder state: 0 targets installed, no encoder yet; 1 encoder open; 2 encoder ended (colour
// target 0 and the depth target were forgotten: the next draw needs a render-target change first,
// which the display frame's start provides).
//
// Threads: the device's thread, except completedFrameNumber, which the completion thread stores.
#include <atomic>
#include <cstdint>

#include "Platform/Metal/MetalCommandBuffer.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/Metal/RenderSurfaceMetal.h"

enum MetalEncoderState : int32_t
{
    kMetalEncoderNone = 0,
    kMetalEncoderOpen = 1,
    kMetalEncoderEnded = 2,
};

struct MetalFrameState
{
    mtl::Ref<mtl::Device> device;
    mtl::Ref<mtl::CommandQueue> commandQueue;
    mtl::Ref<mtl::CommandBuffer> commandBuffer;
    mtl::Ref<mtl::RenderCommandEncoder> renderEncoder;
    std::atomic<int32_t> frameNumber{0};
    std::atomic<int32_t> completedFrameNumber{0};
    RenderTargetSetup activeTargets = {};
    int32_t encoderState = kMetalEncoderNone;
    int32_t viewport[4] = {};
    int32_t scissor[4] = {};
    RenderSurfaceMetal backBufferColor;
    RenderSurfaceMetal backBufferDepth;

    // Drops every Metal object and returns to the start state (device destruction, tests).
    void Reset();
};

MetalFrameState& GetMetalFrameState();
