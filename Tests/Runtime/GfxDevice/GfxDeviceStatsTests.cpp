/*
 * Checks the per-frame statistics kept by GfxDeviceStats, partly on their own and partly through
 * the GfxDevice that owns them. Batching calls, pass calls and draws add to one set of counters,
 * which can be saved, restored and reset. Render time and screen parameters are kept apart from
 * the counters and survive a reset.
 */
#include <gtest/gtest.h>

#include "Runtime/GfxDevice/GfxDevice.h"

namespace
{
TEST(GfxDeviceStats, ScreenMemoryEstimate)
{
    GfxDeviceStats stats;
    EXPECT_EQ(49152u, stats.GetScreenParams().screenBytes);
    // 1024 * 768 pixels at 4 + 4 * (4 + 4) = 36 bytes each.
    stats.SetScreenParams(1024, 768, 4, 4, 4, 4);
    EXPECT_EQ(28311552u, stats.GetScreenParams().screenBytes);
    // Negative values keep what was stored; width and height are always taken.
    stats.SetScreenParams(1024, 768, -1, -1, -1, -1);
    EXPECT_EQ(4, stats.GetScreenParams().antiAliasing);
    EXPECT_EQ(28311552u, stats.GetScreenParams().screenBytes);
    // The last argument is the sample count, and zero counts as one: 1000 pixels at 3 + 1 * (2 +
    // 1) = 6 bytes are 6000 bytes.
    stats.SetScreenParams(100, 10, 2, 3, 1, 0);
    EXPECT_EQ(100u * 10u * (3u + 1u * (2u + 1u)), stats.GetScreenParams().screenBytes);
}

TEST(GfxDeviceStats, BatchingAndPassCounters)
{
    GfxDevice device;
    // The arguments are triangles, vertices and objects, and each call counts as one batch.
    device.AddStaticBatchStats(30, 40, 3);
    device.AddStaticBatchStats(1, 2, 1);
    device.AddDynamicBatchStats(10, 20, 2);
    device.CountSetPassCall();
    device.CountSetPassCall();
    // A reference to the live counters, so the checks after the draws below see the new values
    // without fetching it again.
    const GfxDeviceStats::Counters& counters = device.GetFrameStats().GetCounters();
    EXPECT_EQ(2u, counters.staticBatching.batches);
    EXPECT_EQ(4u, counters.staticBatching.objects);
    EXPECT_EQ(31u, counters.staticBatching.triangles);
    EXPECT_EQ(42u, counters.staticBatching.vertices);
    EXPECT_EQ(1u, counters.dynamicBatching.batches);
    EXPECT_EQ(2u, counters.dynamicBatching.objects);
    EXPECT_EQ(2u, counters.setPassCalls);

    GfxDeviceStats& stats = device.GetFrameStats();
    stats.AddDrawRange(10, 30, true);
    stats.AddDrawRange(5, 15, false);
    // 6 vertices times 4 instances add 24 to both totals: 10 + 5 + 24 = 39 primitives and 30 + 15
    // + 24 = 69 vertices.
    stats.AddProceduralDraw(6, 4);
    // The three batching calls above are not included; they have counters of their own.
    EXPECT_EQ(2u, counters.batches);
    EXPECT_EQ(3u, counters.draws.calls);
    EXPECT_EQ(39u, counters.draws.primitives);
    EXPECT_EQ(69u, counters.draws.vertices);
}

TEST(GfxDeviceStats, SaveDrawRestoreLeavesTheCounters)
{
    GfxDevice device;
    device.AddStaticBatchStats(3, 4, 1);
    device.BeginFrameStats();
    device.EndFrameStats();
    device.SaveStats();
    // A copy, not a reference, because the device's counters change before the comparison.
    const GfxDeviceStats::Counters before = device.GetFrameStats().GetCounters();
    const float renderTime = device.GetFrameStats().GetFrameTiming().renderTime;
    device.AddDynamicBatchStats(10, 20, 2);
    device.CountSetPassCall();
    device.GetFrameStats().AddDrawRange(1, 3, true);
    device.RestoreStats();
    // Compares the whole block at once, so no counter can be missed.
    EXPECT_EQ(0, std::memcmp(&before, &device.GetFrameStats().GetCounters(), sizeof(before)));
    EXPECT_EQ(renderTime, device.GetFrameStats().GetFrameTiming().renderTime);
}

TEST(GfxDeviceStats, ResetKeepsRenderTimeAndScreen)
{
    GfxDevice device;
    // Zero samples count as one, giving 4 + 1 * (4 + 4) = 12 bytes a pixel for the last check.
    device.GetFrameStats().SetScreenParams(8, 8, 4, 4, 4, 0);
    device.BeginFrameStats();
    EXPECT_TRUE(device.GetFrameStats().GetFrameTiming().timingActive);
    device.EndFrameStats();
    EXPECT_FALSE(device.GetFrameStats().GetFrameTiming().timingActive);
    const float renderTime = device.GetFrameStats().GetFrameTiming().renderTime;
    EXPECT_GE(renderTime, 0.0f);
    device.CountSetPassCall();
    device.ResetFrameStats();
    EXPECT_EQ(0u, device.GetFrameStats().GetCounters().setPassCalls);
    EXPECT_EQ(renderTime, device.GetFrameStats().GetFrameTiming().renderTime);
    EXPECT_EQ(8 * 8 * 12u, device.GetFrameStats().GetScreenParams().screenBytes);
}

// Nine vertices make 3 separate triangles or a strip of 9 - 2 = 7, and a quad counts double when
// drawn as triangles. An unknown topology gives 0. A strip of one vertex must also give 0, since 1
// - 2 would wrap around to a huge unsigned number.
TEST(GfxDeviceStats, PrimitiveCountsByTopology)
{
    struct Case
    {
        uint32_t count;
        uint32_t topology;
        bool quadsAsTriangles;
        uint32_t primitives;
    } cases[] = {{9, kPrimitiveTriangles, false, 3}, {9, kPrimitiveTriangleStrip, false, 7},
                 {8, kPrimitiveQuads, false, 2},     {8, kPrimitiveQuads, true, 4},
                 {6, kPrimitiveLines, false, 3},     {6, kPrimitiveLineStrip, false, 5},
                 {6, kPrimitivePoints, false, 6},    {6, 9, false, 0},
                 {1, kPrimitiveTriangleStrip, false, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(c.primitives, GetPrimitiveCount(c.count, c.topology, c.quadsAsTriangles)) << c.topology;
}
} // namespace
