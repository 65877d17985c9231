/*
 * Keeps the one frame state of the process and makes a reset and late GPU completions exclude each
 * other through a mutex and a generation count.
 */
#include "Runtime/GfxDevice/Metal/MetalFrameState.h"

MetalFrameState& GetMetalFrameState()
{
    static MetalFrameState state;
    return state;
}

void MetalFrameState::Reset()
{
    renderEncoder.Reset();
    commandBuffer.Reset();
    commandQueue.Reset();
    device.Reset();
    frameNumber.store(0);
    {
        std::lock_guard<std::mutex> lock(completionMutex);
        generation.fetch_add(1);
        completedFrameNumber.store(0);
    }
    activeTargets = {};
    encoderState = kMetalEncoderNone;
    for (int i = 0; i < 4; ++i)
        viewport[i] = scissor[i] = 0;
    backBufferColor = RenderSurfaceMetal();
    backBufferDepth = RenderSurfaceMetal();
}

void MetalFrameState::RecordCompletedFrame(int32_t frame, uint32_t ofGeneration)
{
    std::lock_guard<std::mutex> lock(completionMutex);
    // A buffer detached in generation 0 that completes after a reset finds 1 here, so its frame is
    // not recorded.
    if (generation.load() == ofGeneration)
        completedFrameNumber.store(frame, std::memory_order_relaxed);
}
