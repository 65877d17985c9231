// The mixer runtime's frame: UpdateMixer on a mixer of 32 groups (a master with 31 children, each with
// a kit gain effect whose level and parameter come from the snapshot), while an exposed parameter moves
// one group's volume and one effect's parameter every frame. Counters: "allocations" (engine blocks per
// frame, goal 0), "mixerBlocks" (blocks taken from the mixer's allocator per frame, goal 0), "kitCalls"
// (kit calls per frame, counted by the kit's call trace over separate frames: the suspension check's
// walk of the group tree asks three questions per group) and "kitSetCalls" (the calls that change
// something: only the one changed effect parameter; the group volume goes to the fader without a call).
//
// Beside it, the decibel conversion's polynomial power of two against std::exp2 over the same inputs.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "Platform/Sound/SoundKitHooks.h"
#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Audio/FastPow2.h"
#include "Runtime/Audio/AudioModuleClasses.h"
#include "Runtime/Core/Memory/Memory.h"
#include "Runtime/Objects/ManagerSlots.h"
#include "Runtime/Objects/ObjectModelStartup.h"
#include "Runtime/Objects/ObjectsModuleClasses.h"
#include "Runtime/Player/PlayerModuleClasses.h"
#include "Tests/Runtime/Audio/mixer/MixerConstantBuilder.h"

namespace
{
constexpr uint32_t kGroups = 32;

// Parameters: 0-31 the group volumes, 32 the pitch, 33-63 the effects' wet levels, 64-94 their gains.
MixerPlan ThirtyTwoGroups()
{
    MixerPlan plan;
    std::vector<float> values(95, 0.0f);
    values[32] = 1.0f;
    static const std::vector<std::string> names = [] {
        std::vector<std::string> made;
        for (uint32_t g = 0; g < kGroups; ++g)
            made.push_back("Group" + std::to_string(g));
        return made;
    }();
    for (uint32_t g = 0; g < kGroups; ++g)
    {
        plan.groups.push_back({names[g].c_str(), g == 0 ? -1 : 0, g, 32});
        if (g == 0)
            continue;
        plan.effects.push_back({zsound::kDspTypeGain, g, int(32 + g), -1, -1, false, {63 + g}});
        values[63 + g] = 0.5f;
    }
    plan.snapshots = {{values}};
    plan.exposed = {5, 70};
    return plan;
}

struct MixerScene
{
    TestMixer* mixer = nullptr;
};

MixerScene& GetMixerScene()
{
    static MixerScene* scene = [] {
        StartObjectModel({&RegisterObjectsModuleClasses, &RegisterPlayerModuleClasses, &RegisterAudioModuleClasses});
        RequestAudioOutput(zsound::kOutputManual);
        SetAudioConfigurationChangedHandler([](bool) {});
        CreateManagerFromCode(kAudioManagerSlot);
        auto* built = new MixerScene;
        built->mixer = new TestMixer(ThirtyTwoGroups());
        RouteMixerOutput(*built->mixer);
        return built;
    }();
    return *scene;
}

void MoveExposedValues(TestMixer& mixer, int frame)
{
    mixer.SetExposedParameter(0, (frame & 1) != 0 ? -6.0f : -12.0f);
    mixer.SetExposedParameter(1, (frame & 1) != 0 ? 0.25f : 0.75f);
}

void BM_MixerUpdate32Groups(benchmark::State& state)
{
    TestMixer& mixer = *GetMixerScene().mixer;
    const uint64_t allocationsBefore = GetTotalAllocationCount();
    const int mixerBlocksBefore = mixer.allocator.allocations;
    int frame = 0;
    for (auto _ : state)
    {
        MoveExposedValues(mixer, ++frame);
        UpdateMixer(mixer, 0.016f);
        benchmark::ClobberMemory();
    }
    const double iterations = double(state.iterations());
    state.counters["allocations"] = double(GetTotalAllocationCount() - allocationsBefore) / iterations;
    state.counters["mixerBlocks"] = double(mixer.allocator.allocations - mixerBlocksBefore) / iterations;

    constexpr int kTracedFrames = 100;
    zsound::StartCallTrace();
    for (int i = 0; i < kTracedFrames; ++i)
    {
        MoveExposedValues(mixer, ++frame);
        UpdateMixer(mixer, 0.016f);
    }
    const std::vector<std::string> calls = zsound::StopCallTrace();
    int setCalls = 0;
    for (const std::string& call : calls)
        setCalls += call.find("::set") != std::string::npos;
    state.counters["kitCalls"] = double(calls.size()) / kTracedFrames;
    state.counters["kitSetCalls"] = double(setCalls) / kTracedFrames;
}
BENCHMARK(BM_MixerUpdate32Groups);

std::vector<float> PowerInputs()
{
    std::vector<float> inputs(4096);
    for (size_t i = 0; i < inputs.size(); ++i)
        inputs[i] = -40.0f + 50.0f * float(i) / float(inputs.size());
    return inputs;
}

void BM_FastPow2(benchmark::State& state)
{
    const std::vector<float> inputs = PowerInputs();
    std::vector<float> outputs(inputs.size());
    for (auto _ : state)
    {
        for (size_t i = 0; i < inputs.size(); ++i)
            outputs[i] = FastPow2(inputs[i]);
        benchmark::DoNotOptimize(outputs.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_FastPow2);

void BM_StdExp2(benchmark::State& state)
{
    const std::vector<float> inputs = PowerInputs();
    std::vector<float> outputs(inputs.size());
    for (auto _ : state)
    {
        for (size_t i = 0; i < inputs.size(); ++i)
            outputs[i] = std::exp2(inputs[i]);
        benchmark::DoNotOptimize(outputs.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_StdExp2);
} // namespace
