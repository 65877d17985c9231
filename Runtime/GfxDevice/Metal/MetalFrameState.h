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
#include <mutex>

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
    // Called by a command buffer's completion handler with the frame it carried and the generation the
    // state had when it was detached: a buffer of a device that was reset meanwhile completes into
    // nothing, instead of into the next device's frame count.
    void RecordCompletedFrame(int32_t frame, uint32_t ofGeneration);
    uint32_t Generation() const { return generation.load(); }

private:
    // Reset and the completion thread's store exclude each other, so no store of an old generation
    // lands after a reset.
    std::mutex completionMutex;
    std::atomic<uint32_t> generation{0};
};

MetalFrameState& GetMetalFrameState();
