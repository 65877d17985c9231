// Audio sources against the sound kit they drive, each pair in one program:
// - Play then Stop, and PlayOneShot then Stop, on a source with a loaded clip, beside the kit's own
//   playSound (paused) and Channel::stop on the same sound: the source's share is its groups, settings
//   push, the sound layer's channel record and the manager's lists. Goal: at most 20 us over the peer.
// - The spatial update of 100 playing sources (UpdateChannels on each: position, velocity, distance to
//   the listener, roll-off, blend, spread, pan, reverb send, volume), beside the same kit calls made
//   directly on 100 channels with precomputed values. Goal: under 0.1 ms per frame.
// The kit runs on its manual sink: nothing mixes, both sides measure only their calls.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <unistd.h>
#include <string>
#include <vector>

#include "Platform/Sound/SoundKitHooks.h"
#include "Runtime/Audio/AudioClip.h"
#include "Runtime/Audio/AudioListener.h"
#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Audio/AudioModuleClasses.h"
#include "Runtime/Audio/AudioSource.h"
#include "Runtime/Audio/sound/SoundManager.h"
#include "Runtime/Core/Files/FileSystem.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/ManagerSlots.h"
#include "Runtime/Objects/ObjectModelStartup.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Objects/ObjectsModuleClasses.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Player/PlayerModuleClasses.h"

namespace
{
constexpr int kSpatialSourceCount = 100;

std::string WriteBenchWav()
{
    const std::string path = "/tmp/zentu-audio-source-bench-" + std::to_string(::getpid()) + ".wav";
    const int frames = 44100;
    std::vector<int16_t> samples(size_t(frames), 1000);
    FILE* file = std::fopen(path.c_str(), "wb");
    auto put32 = [file](uint32_t v) { std::fwrite(&v, 4, 1, file); };
    auto put16 = [file](uint16_t v) { std::fwrite(&v, 2, 1, file); };
    std::fwrite("RIFF", 1, 4, file);
    put32(36 + frames * 2);
    std::fwrite("WAVEfmt ", 1, 8, file);
    put32(16);
    put16(1);
    put16(1);
    put32(44100);
    put32(44100 * 2);
    put16(2);
    put16(16);
    std::fwrite("data", 1, 4, file);
    put32(frames * 2);
    std::fwrite(samples.data(), 2, samples.size(), file);
    std::fclose(file);
    return path;
}

AudioSource& NewSource(const char* name, const Vector3f& position)
{
    GameObject& gameObject = CreateGameObject(name, "Transform", "AudioSource", nullptr);
    gameObject.GetTransform().SetPosition(position);
    return *static_cast<AudioSource*>(gameObject.FindComponentByClassID(kClassAudioSource));
}

struct SourceScene
{
    AudioClip* clip = nullptr;
    AudioSource* single = nullptr;
    std::vector<AudioSource*> spatial;
    std::vector<FMOD::Channel*> kitChannels;
};

SourceScene& GetSourceScene()
{
    static SourceScene* scene = [] {
        StartObjectModel({&RegisterObjectsModuleClasses, &RegisterPlayerModuleClasses, &RegisterAudioModuleClasses});
        CreateFileSystem();
        RequestAudioOutput(zsound::kOutputManual);
        SetAudioConfigurationChangedHandler([](bool) {});
        CreateManagerFromCode(kAudioManagerSlot);
        auto* built = new SourceScene;
        built->clip = static_cast<AudioClip*>(ProduceObject(kClassAudioClip, 0, kMemBaseObject, kCreateObjectDefault));
        built->clip->m_Resource.m_Source = WriteBenchWav().c_str();
        built->clip->m_Channels = 1;
        built->clip->m_Frequency = 44100;
        built->clip->m_Length = 1.0f;
        built->clip->Awake(kAwakeDefault);
        CreateGameObject("listener", "Transform", "AudioListener", nullptr);
        built->single = &NewSource("single", Vector3f(1, 0, 0));
        built->single->SetAudioClip(built->clip);
        for (int i = 0; i < kSpatialSourceCount; ++i)
        {
            AudioSource& source = NewSource("spatial", Vector3f(float(i % 10), 0, float(i / 10)));
            source.SetAudioClip(built->clip);
            source.SetLoop(true);
            source.Play();
            built->spatial.push_back(&source);
        }
        UpdateAudioManager();
        GetSoundManager()->Update();
        // The peer's channels: the same sound, paused, 3D.
        FMOD::Sound* sound = built->clip->GetSound().GetInstance()->m_Sound;
        for (int i = 0; i < kSpatialSourceCount; ++i)
        {
            FMOD::Channel* channel = nullptr;
            GetFMODSystem()->playSound(FMOD_CHANNEL_FREE, sound, true, &channel);
            built->kitChannels.push_back(channel);
        }
        return built;
    }();
    return *scene;
}

FMOD::Sound* ClipSound(SourceScene& scene)
{
    return scene.clip->GetSound().GetInstance()->m_Sound;
}

void BM_SourcePlayStop(benchmark::State& state)
{
    SourceScene& scene = GetSourceScene();
    for (auto _ : state)
    {
        scene.single->Play();
        benchmark::DoNotOptimize(scene.single->GetMainChannel().GetInstance());
        scene.single->Stop(true);
    }
}
BENCHMARK(BM_SourcePlayStop);

void BM_SourcePlayOneShotStop(benchmark::State& state)
{
    SourceScene& scene = GetSourceScene();
    for (auto _ : state)
    {
        scene.single->PlayOneShot(*scene.clip, 0.5f);
        benchmark::DoNotOptimize(scene.single->GetOneShotCount());
        scene.single->Stop(true);
    }
}
BENCHMARK(BM_SourcePlayOneShotStop);

void BM_KitPlayStop(benchmark::State& state)
{
    SourceScene& scene = GetSourceScene();
    FMOD::Sound* sound = ClipSound(scene);
    for (auto _ : state)
    {
        FMOD::Channel* channel = nullptr;
        GetFMODSystem()->playSound(FMOD_CHANNEL_FREE, sound, true, &channel);
        benchmark::DoNotOptimize(channel);
        channel->stop();
    }
}
BENCHMARK(BM_KitPlayStop);

void BM_SpatialUpdate100Sources(benchmark::State& state)
{
    SourceScene& scene = GetSourceScene();
    for (auto _ : state)
    {
        for (AudioSource* source : scene.spatial)
            source->UpdateChannels();
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_SpatialUpdate100Sources);

void BM_Kit3DCalls100Channels(benchmark::State& state)
{
    SourceScene& scene = GetSourceScene();
    float x = 0.0f;
    for (auto _ : state)
    {
        x += 0.001f;
        for (FMOD::Channel* channel : scene.kitChannels)
        {
            const FMOD_VECTOR position{x, 0, 1};
            const FMOD_VECTOR velocity{0, 0, 0};
            channel->set3DAttributes(&position, &velocity);
            channel->set3DPanLevel(1.0f);
            channel->set3DSpread(0.0f);
            channel->setPan(0.0f);
            FMOD_REVERB_CHANNELPROPERTIES props{};
            channel->getReverbProperties(&props);
            props.Room = 0;
            channel->setReverbProperties(&props);
            channel->setVolume(1.0f);
        }
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_Kit3DCalls100Channels);
} // namespace
