// UpdateAudioManager with 100 sources and one listener, beside System::update alone on the same kit
// system, in the same program. The kit runs on its manual sink, so neither side mixes: the pair
// measures the manager's frame (mixers, scheduled sources, listener and source walks, the clock record,
// the kit's update, the pending-reset and configuration checks) against the kit's update it contains.
//
// Each stand-in source does what a playing source's frame does to the kit: it moves its channel
// (set3DAttributes on a paused 3D channel of a silent sound), so the kit's update has 100 channels to
// place in both benchmarks. The listener sets the kit's listener attributes. The counter "allocations"
// is the engine's allocation count per frame (the goal is 0). Goal: ours at most 0.15 ms over the peer.
#include <benchmark/benchmark.h>

#include <vector>

#include "Platform/Sound/SoundKitHooks.h"
#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Audio/AudioModuleClasses.h"
#include "Runtime/Core/Memory/Memory.h"
#include "Runtime/Objects/ManagerSlots.h"
#include "Runtime/Objects/ObjectModelStartup.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Objects/ObjectsModuleClasses.h"
#include "Runtime/Player/PlayerModuleClasses.h"

namespace
{
constexpr int kSourceCount = 100;

class BenchSource : public AudioSourceLink
{
public:
    void Update() override
    {
        position.x += 0.01f;
        channel->set3DAttributes(&position, &velocity);
    }
    void FixedUpdate() override {}
    void ApplyScheduledParameters() override {}
    void UpdatePauseState() override {}
    void ApplyMixerRouting() override {}
    void ReleaseChannelsAndUnits() override {}
    void AwakeAfterReset() override {}

    FMOD::Channel* channel = nullptr;
    FMOD_VECTOR position{0, 0, 0};
    FMOD_VECTOR velocity{0, 0, 0};
};

class BenchListener : public AudioListenerLink
{
public:
    void Update() override
    {
        position.z += 0.01f;
        GetAudioManager().SetListenerAttributes(position, velocity, up, forward);
    }
    void FixedUpdate() override {}
    void ApplyFilters() override {}

    FMOD_VECTOR position{0, 0, 0};
    FMOD_VECTOR velocity{0, 0, 0};
    FMOD_VECTOR up{0, 1, 0};
    FMOD_VECTOR forward{0, 0, 1};
};

struct AudioScene
{
    AudioManager* manager = nullptr;
    FMOD::Sound* sound = nullptr;
    std::vector<BenchSource> sources = std::vector<BenchSource>(kSourceCount);
    BenchListener listener;
};

AudioScene& GetAudioScene()
{
    static AudioScene* scene = [] {
        StartObjectModel({&RegisterObjectsModuleClasses, &RegisterPlayerModuleClasses, &RegisterAudioModuleClasses});
        RequestAudioOutput(zsound::kOutputManual);
        SetAudioConfigurationChangedHandler([](bool) {});
        auto* built = new AudioScene;
        built->manager = static_cast<AudioManager*>(CreateManagerFromCode(kAudioManagerSlot));
        FMOD::System* system = GetFMODSystem();
        FMOD_CREATESOUNDEXINFO info{};
        info.cbsize = sizeof(info);
        info.length = 48000;
        info.numchannels = 1;
        info.defaultfrequency = 48000;
        info.format = zsound::kSoundFormatPCMFloat;
        system->createSound(nullptr, zsound::kModeOpenUser | FMOD_3D | FMOD_LOOP_NORMAL, &info, &built->sound);
        for (int i = 0; i < kSourceCount; ++i)
        {
            BenchSource& source = built->sources[size_t(i)];
            system->playSound(FMOD_CHANNEL_FREE, built->sound, true, &source.channel);
            source.channel->setChannelGroup(GetChannelGroup_FX_UseVolume());
            source.position = FMOD_VECTOR{float(i % 10), 0, float(i / 10)};
            built->manager->AddSource(source);
        }
        built->manager->AddListener(built->listener);
        return built;
    }();
    return *scene;
}

void BM_UpdateAudioManager100Sources(benchmark::State& state)
{
    AudioScene& scene = GetAudioScene();
    const uint64_t allocationsBefore = GetTotalAllocationCount();
    for (auto _ : state)
    {
        UpdateAudioManager();
        benchmark::ClobberMemory();
    }
    state.counters["allocations"] =
        double(GetTotalAllocationCount() - allocationsBefore) / double(state.iterations());
    benchmark::DoNotOptimize(scene.sources[0].position);
}
BENCHMARK(BM_UpdateAudioManager100Sources);

void BM_KitSystemUpdate100Channels(benchmark::State& state)
{
    GetAudioScene();
    FMOD::System* system = GetFMODSystem();
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(system->update());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_KitSystemUpdate100Channels);
} // namespace
