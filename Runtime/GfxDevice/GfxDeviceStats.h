#pragma once
// GfxDeviceStats: what a graphics device counts in a frame (draw calls, primitives, vertices,
// batches, pass set-ups, render and batching time) and its estimate of the screen's memory. Each
// device embeds two: the current record and a saved one (SaveStats / RestoreStats). The player loop
// resets the counters once per frame; presenting hands a snapshot to the application shell.
//
// Owned by the thread that drives the device; nothing here is atomic. Counters are 32-bit unsigned
// and wrap; the groups that no device of this engine writes are kept so that reset, save and
// restore treat the whole record alike (and the shell receives the two frame totals).
#include <cstdint>

// Primitives in n indices (or vertices) of a topology, as the batching statistics count them; quads
// count n / 4 in the static-batching rule and as two triangles each in the dynamic-batching rule.
uint32_t GetPrimitiveCount(uint32_t indexCount, uint32_t topology, bool quadsAsTriangles);

class GfxDeviceStats
{
public:
    struct DrawCounters
    {
        uint32_t calls;
        uint32_t triangles;
        uint32_t primitives;
        uint32_t vertices;
    };
    struct BatchCounters
    {
        uint32_t batches;
        uint32_t objects;
        uint32_t triangles;
        uint32_t vertices;
    };
    // Everything ResetFrameStats clears and SaveStats copies.
    struct Counters
    {
        uint32_t leading[4]; // [0]: render-target changes
        uint32_t leadingExtra;
        uint32_t batches;
        DrawCounters draws;
        BatchCounters dynamicBatching;
        BatchCounters staticBatching;
        uint32_t setPassCalls;
        uint32_t shadowCasters; // caster keys drawn into shadow maps
        uint32_t gpuSkinnedVertices; // vertices the device skinned for skinned mesh renderers
        uint32_t further[4];
        uint64_t dynamicBatchingTicks; // monotonic clock ticks
        uint32_t frameCounter;
        uint64_t frameTotals[2]; // handed to the application shell with the frame
        uint32_t trailing[4][4];
    };
    struct ScreenParams
    {
        int32_t width = 64;
        int32_t height = 64;
        int32_t backBufferBPP = 4;
        int32_t frontBufferBPP = 4;
        int32_t depthBPP = 4;
        int32_t antiAliasing = 0;
        uint32_t screenBytes = 49152; // 64 x 64 x (4 + 1 x (4 + 4))
        uint64_t reserved = 0;
    };
    struct FrameTiming
    {
        double startTime = 0.0;    // seconds
        float renderTime = 0.0f;   // accumulated seconds
        uint32_t renderValue = 0;  // saved with the render time
        bool timingActive = false;
    };

    GfxDeviceStats() { ResetCounters(); }
    virtual ~GfxDeviceStats() = default;

    // Stores width and height, and each of the other four only when not negative, then re-estimates
    // the screen memory: width x height x (front + max(samples, 1) x (back + depth)).
    virtual void SetScreenParams(int width, int height, int backBufferBPP, int frontBufferBPP, int depthBPP,
                                 int antiAliasing);

    // Clears every counter group; the screen parameters and the frame timing stay.
    void ResetCounters();
    // Copies every counter and the accumulated render time (with the value beside it) from other.
    void CopyCountersFrom(const GfxDeviceStats& other);

    // One draw range of a backend: the first range of a DrawBuffers call also counts a batch.
    void AddDrawRange(uint32_t primitives, uint32_t vertices, bool firstOfCall);
    // A procedural draw of vertexCount vertices and instanceCount instances (indirect: 1 and 1).
    void AddProceduralDraw(uint32_t vertexCount, uint32_t instanceCount);
    void AddStaticBatch(uint32_t triangles, uint32_t vertices, uint32_t objects);
    void AddDynamicBatch(uint32_t triangles, uint32_t vertices, uint32_t objects);
    void AddSetPassCall() { ++m_Counters.setPassCalls; }
    void AddShadowCasters(uint32_t count) { m_Counters.shadowCasters += count; }
    void AddGPUSkinnedVertices(uint32_t count) { m_Counters.gpuSkinnedVertices += count; }
    void AddRenderTargetChange() { ++m_Counters.leading[0]; }
    void AddDynamicBatchingTicks(uint64_t ticks) { m_Counters.dynamicBatchingTicks += ticks; }

    // Frame timing: BeginFrameTiming records the start (seconds), EndFrameTiming adds now - start.
    void BeginFrameTiming(double now);
    void EndFrameTiming(double now);
    // Takes time the frame spent waiting for another thread out of the accumulated time (not below 0).
    void SubtractFrameTime(double seconds);

    const Counters& GetCounters() const { return m_Counters; }
    Counters& GetCounters() { return m_Counters; }
    const ScreenParams& GetScreenParams() const { return m_Screen; }
    const FrameTiming& GetFrameTiming() const { return m_Timing; }

private:
    Counters m_Counters;
    ScreenParams m_Screen;
    FrameTiming m_Timing;
};
