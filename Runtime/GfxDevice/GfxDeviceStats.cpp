/*
 * Keeps running totals of a frame's draws, batches and render time, and an estimate of the
 * screen's memory. The Add functions only increase the counters, so per-frame figures depend on
 * ResetCounters being called between frames. Render time lives outside the counters: it grows with
 * each begin and end pair, shrinks through SubtractFrameTime and survives a reset.
 */
#include "Runtime/GfxDevice/GfxDeviceStats.h"

#include <algorithm>
#include <cstring>

#include "Runtime/GfxDevice/GfxDeviceTypes.h"

uint32_t GetPrimitiveCount(uint32_t indexCount, uint32_t topology, bool quadsAsTriangles)
{
    switch (topology)
    {
    case kPrimitiveTriangles:
        return indexCount / 3;
    case kPrimitiveTriangleStrip:
        // The test keeps the unsigned subtraction from wrapping: one index would otherwise give
        // 4294967295 primitives.
        return indexCount >= 2 ? indexCount - 2 : 0;
    case kPrimitiveQuads:
        // Dividing first drops an incomplete quad: 10 indices give 10 / 4 * 2 = 4 triangles, not
        // 5.
        return quadsAsTriangles ? indexCount / 4 * 2 : indexCount / 4;
    case kPrimitiveLines:
        return indexCount / 2;
    case kPrimitiveLineStrip:
        return indexCount >= 1 ? indexCount - 1 : 0;
    case kPrimitivePoints:
        return indexCount;
    default:
        return 0;
    }
}

void GfxDeviceStats::SetScreenParams(int width, int height, int backBufferBPP, int frontBufferBPP, int depthBPP,
                                     int antiAliasing)
{
    m_Screen.width = width;
    m_Screen.height = height;
    if (backBufferBPP >= 0)
        m_Screen.backBufferBPP = backBufferBPP;
    if (frontBufferBPP >= 0)
        m_Screen.frontBufferBPP = frontBufferBPP;
    if (depthBPP >= 0)
        m_Screen.depthBPP = depthBPP;
    if (antiAliasing >= 0)
        m_Screen.antiAliasing = antiAliasing;
    // Settings 0 and 1 both mean one sample. At 1920 x 1080 with 4 bytes per buffer and 4 samples,
    // the estimate is 2073600 x (4 + 4 x 8) = 74649600 bytes.
    const uint32_t samples = uint32_t(std::max(m_Screen.antiAliasing, 1));
    m_Screen.screenBytes = uint32_t(m_Screen.width) * uint32_t(m_Screen.height) *
                           (uint32_t(m_Screen.frontBufferBPP) +
                            samples * (uint32_t(m_Screen.backBufferBPP) + uint32_t(m_Screen.depthBPP)));
}

void GfxDeviceStats::ResetCounters()
{
    std::memset(&m_Counters, 0, sizeof(m_Counters));
}

// The start time, the active flag and the screen parameters stay this record's own.
void GfxDeviceStats::CopyCountersFrom(const GfxDeviceStats& other)
{
    m_Counters = other.m_Counters;
    m_Timing.renderTime = other.m_Timing.renderTime;
    m_Timing.renderValue = other.m_Timing.renderValue;
}

void GfxDeviceStats::AddDrawRange(uint32_t primitives, uint32_t vertices, bool firstOfCall)
{
    // A call with three ranges counts one batch and three draw calls.
    if (firstOfCall)
        ++m_Counters.batches;
    ++m_Counters.draws.calls;
    m_Counters.draws.triangles += primitives;
    m_Counters.draws.primitives += primitives;
    m_Counters.draws.vertices += vertices;
}

void GfxDeviceStats::AddProceduralDraw(uint32_t vertexCount, uint32_t instanceCount)
{
    const uint32_t total = vertexCount * instanceCount;
    ++m_Counters.batches;
    ++m_Counters.draws.calls;
    m_Counters.draws.triangles += total;
    m_Counters.draws.primitives += total;
    m_Counters.draws.vertices += total;
}

void GfxDeviceStats::AddStaticBatch(uint32_t triangles, uint32_t vertices, uint32_t objects)
{
    // Touches this group alone; the frame-wide batch and draw counts stay as they are.
    BatchCounters& group = m_Counters.staticBatching;
    ++group.batches;
    group.objects += objects;
    group.triangles += triangles;
    group.vertices += vertices;
}

void GfxDeviceStats::AddDynamicBatch(uint32_t triangles, uint32_t vertices, uint32_t objects)
{
    BatchCounters& group = m_Counters.dynamicBatching;
    ++group.batches;
    group.objects += objects;
    group.triangles += triangles;
    group.vertices += vertices;
}

void GfxDeviceStats::BeginFrameTiming(double now)
{
    m_Timing.timingActive = true;
    m_Timing.startTime = now;
}

void GfxDeviceStats::EndFrameTiming(double now)
{
    m_Timing.timingActive = false;
    // Needs BeginFrameTiming first, as the active flag is not checked. Subtracting in double
    // before narrowing keeps short intervals exact on a large clock value.
    m_Timing.renderTime += float(now - m_Timing.startTime);
}

void GfxDeviceStats::SubtractFrameTime(double seconds)
{
    if (seconds > 0.0)
        m_Timing.renderTime = std::max(0.0f, m_Timing.renderTime - float(seconds));
}
