// The touch table's frame: every finger moves once (one platform event each, or all in one event,
// with the list of all fingers), then the table is aged and the frame's list published. 10 fingers (a busy game) and
// 128 (the full table, the worst case of the linear scans), each beside a peer that keeps the same touch records in a
// std::unordered_map by platform identifier and publishes them into a std::vector. "allocs/frame" counts the
// allocations (operator new goes through the engine's router) during the timed frames (the goal is 0 for the table).
// The simulated mouse and its GUI events are left out: no input manager is installed.
#include <unordered_map>
#include <vector>

#include <benchmark/benchmark.h>

#include "Runtime/Core/Memory/Memory.h"
#include "Runtime/Platform/TouchInput.h"

namespace
{
constexpr int kTouchFrames = 1000;

struct FingerSet
{
    TouchView view{0.0f, 0.0f, 320.0f, 480.0f};
    std::vector<PlatformTouch> down;

    explicit FingerSet(int count)
    {
        down.resize(size_t(count));
        for (int i = 0; i < count; ++i)
        {
            down[size_t(i)].identifier = 1000 + i;
            down[size_t(i)].view = &view;
            down[size_t(i)].windowX = float(i);
            down[size_t(i)].windowY = 100.0f;
            down[size_t(i)].phase = kTouchBegan;
        }
    }
    void Move(int frame)
    {
        for (PlatformTouch& touch : down)
        {
            touch.previousWindowX = touch.windowX;
            touch.windowX = float((frame * 7 + touch.identifier) % 320);
            touch.timestamp = frame / 60.0;
            touch.phase = frame == 0 ? kTouchBegan : kTouchMoved;
        }
    }
};

void RunTouchTableFrames(benchmark::State& state, bool oneEventPerFrame)
{
    const int fingers = int(state.range(0));
    ResetTouchInputForTests();
    InitTouchInput();
    SetTouchEngineView(nullptr);
    FingerSet set(fingers);
    int frame = 0;
    uint64_t news = 0;
    for (auto _ : state)
    {
        const uint64_t before = GetTotalAllocationCount();
        for (int f = 0; f < kTouchFrames; ++f, ++frame)
        {
            set.Move(frame);
            if (oneEventPerFrame)
                ProcessTouchEvent(set.down.data(), set.down.size(), set.down.data(), set.down.size());
            else
                for (const PlatformTouch& touch : set.down)
                    ProcessTouchEvent(&touch, 1, set.down.data(), set.down.size());
            AgeTouchTable();
        }
        news += GetTotalAllocationCount() - before;
        Touch last;
        GetFrameTouch(GetFrameTouchCount() - 1, last);
        benchmark::DoNotOptimize(last);
        if (GetFrameTouchCount() != fingers)
            state.SkipWithError("fingers lost");
    }
    state.counters["allocs/frame"] = double(news) / double(state.iterations() * kTouchFrames);
    state.counters["us/frame"] =
        benchmark::Counter(double(state.iterations() * kTouchFrames),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert, benchmark::Counter::kIs1000);
    state.SetItemsProcessed(state.iterations() * kTouchFrames);
    ResetTouchInputForTests();
}

// The peer: the records by identifier in a hash map, the same phase and delta work, the frame's list
// rebuilt in a vector that keeps its capacity.
void RunUnorderedMapPeerFrames(benchmark::State& state)
{
    const int fingers = int(state.range(0));
    FingerSet set(fingers);
    std::unordered_map<int64_t, Touch> live;
    std::vector<Touch> published;
    published.reserve(kMaxTouches);
    int frame = 0;
    uint64_t news = 0;
    for (auto _ : state)
    {
        const uint64_t before = GetTotalAllocationCount();
        for (int f = 0; f < kTouchFrames; ++f, ++frame)
        {
            set.Move(frame);
            for (const PlatformTouch& touch : set.down)
            {
                Touch& t = live[touch.identifier];
                t.phase = touch.phase;
                t.positionX = 640.0f * touch.windowX / set.view.width;
                t.positionY = 960.0f * (1.0f - touch.windowY / set.view.height);
                t.positionDeltaX = t.positionX - 640.0f * touch.previousWindowX / set.view.width;
                t.timeDelta = 1.0f / 60.0f;
            }
            published.clear();
            for (auto& [id, t] : live)
            {
                published.push_back(t);
                t.phase = kTouchStationary;
            }
        }
        news += GetTotalAllocationCount() - before;
        benchmark::DoNotOptimize(published.data());
        benchmark::ClobberMemory();
    }
    state.counters["allocs/frame"] = double(news) / double(state.iterations() * kTouchFrames);
    state.counters["us/frame"] =
        benchmark::Counter(double(state.iterations() * kTouchFrames),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert, benchmark::Counter::kIs1000);
    state.SetItemsProcessed(state.iterations() * kTouchFrames);
}

// One platform event per finger: the most events a frame can bring.
void BM_TouchTableFrame(benchmark::State& state)
{
    RunTouchTableFrames(state, false);
}
BENCHMARK(BM_TouchTableFrame)->Arg(10)->Arg(128)->Unit(benchmark::kMicrosecond);

// All fingers moved in one platform event, as the platform groups simultaneous moves.
void BM_TouchTableFrameOneEvent(benchmark::State& state)
{
    RunTouchTableFrames(state, true);
}
BENCHMARK(BM_TouchTableFrameOneEvent)->Arg(10)->Arg(128)->Unit(benchmark::kMicrosecond);

void BM_UnorderedMapTouchFramePeer(benchmark::State& state)
{
    RunUnorderedMapPeerFrames(state);
}
BENCHMARK(BM_UnorderedMapTouchFramePeer)->Arg(10)->Arg(128)->Unit(benchmark::kMicrosecond);
} // namespace
