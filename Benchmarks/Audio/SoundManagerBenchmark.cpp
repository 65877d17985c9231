// The sound layer's frame and a channel's life, each beside the kit doing the same work alone, in the same
// program. The kit runs on its manual sink, so nothing mixes.
//
// - SoundManager::Update with 200 live channels on a loaded sound and 10 sounds still loading (their file
//   callbacks answer "not ready" for as long as the run lasts). Goal: under 0.1 ms, and no allocation.
// - Creating a channel on a loaded sound (paused), starting it and ending it (Stop, whose end callback frees
//   it), beside the kit's playSound, setPaused and stop alone. Goal: at most 5 us over the peer. The counter
//   "allocations" is the engine's allocations per channel: the channel instance and its weak record.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "Platform/Sound/SoundKitHooks.h"
#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Audio/AudioModuleClasses.h"
#include "Runtime/Audio/sound/SoundManager.h"
#include "Runtime/Core/Memory/Memory.h"
#include "Runtime/Objects/ManagerSlots.h"
#include "Runtime/Objects/ObjectModelStartup.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Objects/ObjectsModuleClasses.h"
#include "Runtime/Player/PlayerModuleClasses.h"

namespace
{
constexpr int kLiveChannelCount = 200;
constexpr int kLoadingSoundCount = 10;

// Files that never arrive: background opens of them stay loading.
FMOD_RESULT OpenPendingSoundFile(const char*, int, unsigned int*, void**, void**)
{
    return FMOD_ERR_NOTREADY;
}
FMOD_RESULT ClosePendingSoundFile(void*, void*)
{
    return FMOD_OK;
}
FMOD_RESULT ReadPendingSoundFile(void*, void*, unsigned int, unsigned int* read, void*)
{
    *read = 0;
    return FMOD_ERR_NOTREADY;
}
FMOD_RESULT SeekPendingSoundFile(void*, unsigned int, void*)
{
    return FMOD_OK;
}

struct SoundScene
{
    SoundManager* sounds = nullptr;
    FMOD::Sound* kitSound = nullptr;
    SoundHandle playing;
    std::vector<SoundChannel> channels;
    std::vector<SoundHandle> loading;
};

SoundScene& GetSoundScene()
{
    static SoundScene* scene = []
    {
        StartObjectModel({&RegisterObjectsModuleClasses, &RegisterPlayerModuleClasses, &RegisterAudioModuleClasses});
        RequestAudioOutput(zsound::kOutputManual);
        SetAudioConfigurationChangedHandler([](bool) {});
        zsound::SetStarvingLimit(1e9);
        CreateManagerFromCode(kAudioManagerSlot);
        auto* built = new SoundScene;
        built->sounds = GetSoundManager();
        FMOD::System* system = GetFMODSystem();
        system->setFileSystem(&OpenPendingSoundFile, &ClosePendingSoundFile, &ReadPendingSoundFile,
                              &SeekPendingSoundFile, nullptr, nullptr, -1);
        FMOD_CREATESOUNDEXINFO info;
        std::memset(&info, 0, sizeof(info));
        info.cbsize = sizeof(info);
        info.length = 48000;
        info.numchannels = 1;
        info.defaultfrequency = 48000;
        info.format = zsound::kSoundFormatPCMFloat;
        system->createSound(nullptr, zsound::kModeOpenUser | FMOD_3D | FMOD_LOOP_NORMAL, &info, &built->kitSound);
        built->playing = built->sounds->GetHandleFromFMODSound(built->kitSound, 0, nullptr);
        for (int i = 0; i < kLiveChannelCount; ++i)
            built->channels.push_back(built->playing.CreateChannel(true));
        for (int i = 0; i < kLoadingSoundCount; ++i)
        {
            StreamedResource resource;
            resource.m_Source = "pending.wav";
            resource.m_Offset = uint64_t(i);
            built->loading.push_back(built->sounds->GetHandle(
                resource, 0, FMOD_SOFTWARE | FMOD_3D | FMOD_CREATESAMPLE | FMOD_NONBLOCKING, 0, nullptr, true));
        }
        return built;
    }();
    return *scene;
}

void BM_SoundManagerUpdate200Channels10Loading(benchmark::State& state)
{
    SoundScene& scene = GetSoundScene();
    const uint64_t allocationsBefore = GetTotalAllocationCount();
    for (auto _ : state)
    {
        scene.sounds->Update();
        benchmark::ClobberMemory();
    }
    state.counters["allocations"] = double(GetTotalAllocationCount() - allocationsBefore) / double(state.iterations());
    state.counters["channels"] = scene.sounds->GetChannelCount();
    state.counters["loading"] = scene.sounds->GetLoadingCount();
}
BENCHMARK(BM_SoundManagerUpdate200Channels10Loading);

void BM_SoundChannelCreateStartEnd(benchmark::State& state)
{
    SoundScene& scene = GetSoundScene();
    const uint64_t allocationsBefore = GetTotalAllocationCount();
    for (auto _ : state)
    {
        SoundChannel channel = scene.playing.CreateChannel(true);
        SoundChannelInstance* instance = channel.GetInstance();
        instance->m_Paused = false;
        instance->UpdatePauseState();
        instance->Stop();
        benchmark::DoNotOptimize(channel.IsValid());
        benchmark::ClobberMemory();
    }
    state.counters["allocations"] = double(GetTotalAllocationCount() - allocationsBefore) / double(state.iterations());
}
BENCHMARK(BM_SoundChannelCreateStartEnd);

void BM_KitPlayPauseStop(benchmark::State& state)
{
    SoundScene& scene = GetSoundScene();
    FMOD::System* system = GetFMODSystem();
    for (auto _ : state)
    {
        FMOD::Channel* channel = nullptr;
        system->playSound(FMOD_CHANNEL_FREE, scene.kitSound, true, &channel);
        channel->setPaused(false);
        benchmark::DoNotOptimize(channel->stop());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_KitPlayPauseStop);
} // namespace
