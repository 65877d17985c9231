// The managed texts every logged script message pays for, beside their peers, in one run:
// - a 10-frame trace extracted and post-processed by StackTraceUtility beside the runtime's own
//   capture and formatting of the same frames (goal: at most 10 us more, per message);
// - GcScoreData.ToScore and GcAchievementData.ToAchievement, which should allocate their record and
//   nothing else (reported as managed bytes per conversion).
#include <functional>
#include <string>

#include <benchmark/benchmark.h>

#include "Managed/ZentuEngine/GameCenterPlatform.h"
#include "Managed/ZentuEngine/StackTraceUtility.h"
#include "Platform/ManagedRuntime/Image.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"

ZM_DECLARE_IMAGE(TraceBenchScriptsImage);
ZM_DEFINE_IMAGE(TraceBenchScriptsImage, "TraceBenchScripts");

// Dives depth frames deep, each a managed frame with its source position, then runs the body.
class TraceBenchDiver : public System::Object
{
    ZM_CLASS(TraceBenchDiver, System::Object)
public:
    static void Dive(int32_t depth, const std::function<void()>& body)
    {
        ZM_FRAME();
        if (depth > 1)
            Dive(depth - 1, body);
        else
            body();
    }
};
ZM_BEGIN_CLASS(TraceBenchDiver, TraceBenchScriptsImage, "Reef", "TraceBenchDiver")
ZM_END_CLASS()

namespace
{
namespace GameCenter = ZentuEngine::SocialPlatforms::GameCenter;
constexpr int32_t kFrames = 10;

void EnsureRuntime()
{
    if (!zm::IsRuntimeInitialized())
        zm::InitializeRuntime();
    ZentuEngine::StackTraceUtility::SetProjectFolder(zm::NewString("/zentu-player-project"));
}

void BM_StackTraceExtractAndPostprocess(benchmark::State& state)
{
    EnsureRuntime();
    TraceBenchDiver::Dive(kFrames, [&] {
        for (auto _ : state)
        {
            System::String* trace = ZentuEngine::StackTraceUtility::ExtractStackTrace();
            System::String* processed = ZentuEngine::StackTraceUtility::PostprocessStacktrace(trace, true);
            benchmark::DoNotOptimize(processed);
        }
    });
}
BENCHMARK(BM_StackTraceExtractAndPostprocess);

// The runtime's capture and formatting of the same ten frames (a frame of the extraction's own
// stands in for the one the extraction skips).
void BM_StackTraceRuntimeCapturePeer(benchmark::State& state)
{
    EnsureRuntime();
    TraceBenchDiver::Dive(kFrames, [&] {
        for (auto _ : state)
        {
            std::string trace = zm::CurrentStackTrace(0);
            benchmark::DoNotOptimize(trace.data());
            benchmark::ClobberMemory();
        }
    });
}
BENCHMARK(BM_StackTraceRuntimeCapturePeer);

template <class Convert> void MeasureConversion(benchmark::State& state, Convert convert)
{
    EnsureRuntime();
    const uint64_t bytesBefore = zm::TotalAllocatedBytes();
    for (auto _ : state)
        benchmark::DoNotOptimize(convert());
    state.counters["managed_bytes_per_conversion"] =
        double(zm::TotalAllocatedBytes() - bytesBefore) / double(state.iterations());
}

void BM_GcScoreDataToScore(benchmark::State& state)
{
    EnsureRuntime();
    GameCenter::GcScoreData data{zm::NewString("reef.depth"), 0x80000005u, 3, 86400, zm::NewString("2,147,483,653"),
                                 zm::NewString("G:7"), 4};
    MeasureConversion(state, [&] { return data.ToScore(); });
}
BENCHMARK(BM_GcScoreDataToScore);

void BM_GcAchievementDataToAchievement(benchmark::State& state)
{
    EnsureRuntime();
    GameCenter::GcAchievementData data{zm::NewString("reef.shark"), 62.5, 1, 0, 86400};
    MeasureConversion(state, [&] { return data.ToAchievement(); });
}
BENCHMARK(BM_GcAchievementDataToAchievement);
} // namespace
