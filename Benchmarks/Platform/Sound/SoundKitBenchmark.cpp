// Mixing PCM voices through the engine's group tree, beside the planning prototype's hot path doing the
// same work in one plain loop: linear interpolation at 32.32 positions, gains ramped per sample, seven
// group buffers summed down their tree (and the prototype's nearest-neighbour variant for reference).
//
// Counters: "cpu_per_audio_s" is the CPU time one second of 48 kHz stereo audio costs (46.875 blocks
// of 1024 frames); "kit_allocs/block" counts the kit's memory callbacks inside the timed loop.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "Platform/Sound/SoundKit.h"
#include "Platform/Sound/SoundKitHooks.h"

namespace
{
constexpr int kRate = 48000;
constexpr int kBlock = 1024;
constexpr int kSourceRate = 44100;
constexpr int kSourceFrames = 44100;
constexpr double kBlocksPerSecond = double(kRate) / kBlock;

std::atomic<uint64_t> gKitAllocations{0};

void* CountAlloc(unsigned size, zsound::MemoryType)
{
    gKitAllocations.fetch_add(1, std::memory_order_relaxed);
    return std::malloc(size);
}
void* CountRealloc(void* p, unsigned size, zsound::MemoryType)
{
    gKitAllocations.fetch_add(1, std::memory_order_relaxed);
    return std::realloc(p, size);
}
void CountFree(void* p, zsound::MemoryType)
{
    std::free(p);
}

std::vector<int16_t> SourcePcm()
{
    std::vector<int16_t> pcm(kSourceFrames);
    for (int i = 0; i < kSourceFrames; ++i)
        pcm[size_t(i)] = int16_t(std::lround(9000.0 * std::sin(2.0 * M_PI * 330.0 * i / kSourceRate) +
                                             6000.0 * std::sin(2.0 * M_PI * 1210.0 * i / kSourceRate)));
    return pcm;
}

// Each voice plays a little off the source rate so that every voice interpolates.
float VoiceFrequency(int v)
{
    return float(kSourceRate) * (0.9f + 0.01f * float(v % 20));
}

void SetCounters(benchmark::State& state, uint64_t allocations)
{
    state.counters["cpu_per_audio_s"] =
        benchmark::Counter(1.0 / kBlocksPerSecond,
                           benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.counters["kit_allocs/block"] = double(allocations) / double(std::max<int64_t>(state.iterations(), 1));
}

// The kit (every voice mixed unless realVoices says otherwise): the audio manager's tree (master, FX and NoFX groups with their volume groups) and two mixer
// groups under FX_UseVol, voices spread over the four lowest groups, block after block on the manual sink.
void KitMix(benchmark::State& state, int realVoices, bool room = false)
{
    const int voices = int(state.range(0));
    FMOD::Memory_Initialize(nullptr, 0, CountAlloc, CountRealloc, CountFree, zsound::kMemoryAll);
    FMOD::System* system = nullptr;
    FMOD::System_Create(&system);
    system->setOutput(zsound::kOutputManual);
    system->setSoftwareChannels(realVoices < 0 ? voices : realVoices);
    system->init(std::max(voices, 32), FMOD_INIT_NORMAL, nullptr);
    if (room)
    {
        zsound::ReverbEnvironment environment;
        environment.level = 0;
        zsound::SetReverbEnvironment(system, environment);
    }
    FMOD::ChannelGroup *master = nullptr, *fxIgnore = nullptr, *fxUse = nullptr, *noFxIgnore = nullptr,
                       *noFxUse = nullptr, *music = nullptr, *effects = nullptr;
    system->getMasterChannelGroup(&master);
    system->createChannelGroup("FX_IgnoreVol", &fxIgnore);
    system->createChannelGroup("FX_UseVol", &fxUse);
    system->createChannelGroup("NoFX_IgnoreVol", &noFxIgnore);
    system->createChannelGroup("NoFX_UseVol", &noFxUse);
    system->createChannelGroup("Music", &music);
    system->createChannelGroup("Effects", &effects);
    master->addGroup(fxIgnore);
    fxIgnore->addGroup(fxUse);
    master->addGroup(noFxIgnore);
    noFxIgnore->addGroup(noFxUse);
    fxUse->addGroup(music);
    fxUse->addGroup(effects);
    FMOD::ChannelGroup* leaves[4] = {fxUse, noFxUse, music, effects};

    std::vector<int16_t> pcm = SourcePcm();
    FMOD_CREATESOUNDEXINFO info{};
    info.cbsize = sizeof(info);
    info.length = unsigned(pcm.size() * 2);
    info.numchannels = 1;
    info.defaultfrequency = kSourceRate;
    info.format = zsound::kSoundFormatPCM16;
    FMOD::Sound* sound = nullptr;
    system->createSound(reinterpret_cast<const char*>(pcm.data()),
                        FMOD_SOFTWARE | FMOD_LOOP_NORMAL | FMOD_OPENRAW | zsound::kModeOpenMemory, &info, &sound);
    for (int v = 0; v < voices; ++v)
    {
        FMOD::Channel* channel = nullptr;
        system->playSound(FMOD_CHANNEL_FREE, sound, true, &channel);
        channel->setChannelGroup(leaves[v % 4]);
        channel->setFrequency(VoiceFrequency(v));
        channel->setVolume(0.5f / float(voices));
        channel->setPan(float(v % 9) / 4.0f - 1.0f);
        channel->setPosition(unsigned(v * 997 % kSourceFrames), FMOD_TIMEUNIT_PCM);
        channel->setPaused(false);
    }
    std::vector<float> out(size_t(kBlock) * 2);
    zsound::MixBlocks(system, 4, nullptr); // warm-up
    uint64_t allocationsBefore = gKitAllocations.load();
    int block = 0;
    for (auto _ : state)
    {
        // A volume moves every block, as the engine's per-frame updates do, so the gains ramp.
        fxUse->setVolume((block++ & 1) ? 0.9f : 1.0f);
        zsound::MixBlocks(system, 1, out.data());
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    SetCounters(state, gKitAllocations.load() - allocationsBefore);
    system->release();
    FMOD::Memory_Initialize(nullptr, 0, nullptr, nullptr, nullptr, 0);
}

void BM_KitMix(benchmark::State& state)
{
    KitMix(state, -1);
}

// The engine's setting: 32 software channels mixed, the other voices only advance.
void BM_KitMixThirtyTwoAudible(benchmark::State& state)
{
    KitMix(state, 32);
}

// The same voices sending into the global reverb, with a room that answers: each voice mixes once more into
// the send, and the room's lines run.
void BM_KitMixWithRoom(benchmark::State& state)
{
    KitMix(state, -1, true);
}

// The planning prototype's hot path: the same voices, sounds and tree, written as one loop.
struct ProtoVoice
{
    uint64_t position;
    uint64_t step;
    float gain[2];
    int group;
};

struct ProtoGroup
{
    int parent;
    float volume;
    float lastVolume;
};

template <bool Linear>
void ProtoMix(benchmark::State& state)
{
    const int voices = int(state.range(0));
    std::vector<int16_t> pcm = SourcePcm();
    std::vector<float> samples(pcm.size());
    for (size_t i = 0; i < pcm.size(); ++i)
        samples[i] = float(pcm[i]) * (1.0f / 32768.0f);
    const uint32_t frames = uint32_t(samples.size());

    // master 0; FX_IgnoreVol 1 < 0; FX_UseVol 2 < 1; NoFX_IgnoreVol 3 < 0; NoFX_UseVol 4 < 3; Music 5 < 2;
    // Effects 6 < 2. Children come after their parents, so a backwards walk sums leaves first.
    std::vector<ProtoGroup> groups = {{-1, 1, 1}, {0, 1, 1}, {1, 1, 1}, {0, 1, 1}, {3, 1, 1}, {2, 1, 1}, {2, 1, 1}};
    const int leaves[4] = {2, 4, 5, 6};
    std::vector<ProtoVoice> list = std::vector<ProtoVoice>(size_t(voices));
    for (int v = 0; v < voices; ++v)
    {
        float pan = float(v % 9) / 4.0f - 1.0f;
        float volume = 0.5f / float(voices);
        list[size_t(v)] = {uint64_t(v * 997 % kSourceFrames) << 32,
                           uint64_t(double(VoiceFrequency(v)) / kRate * 4294967296.0 + 0.5),
                           {volume * std::min(1.0f, 1.0f - pan), volume * std::min(1.0f, 1.0f + pan)},
                           leaves[v % 4]};
    }
    std::vector<float> buffers(groups.size() * kBlock * 2);
    std::vector<float> out(size_t(kBlock) * 2);
    int block = 0;
    for (auto _ : state)
    {
        groups[2].volume = (block++ & 1) ? 0.9f : 1.0f;
        std::fill(buffers.begin(), buffers.end(), 0.0f);
        for (ProtoVoice& voice : list)
        {
            // Gains ramp from the tree volume of the last block to this one's.
            float from = 1.0f, to = 1.0f;
            for (int g = voice.group; g >= 0; g = groups[size_t(g)].parent)
            {
                from *= groups[size_t(g)].lastVolume;
                to *= groups[size_t(g)].volume;
            }
            const float start0 = voice.gain[0] * from, start1 = voice.gain[1] * from;
            const float step0 = (voice.gain[0] * to - start0) / float(kBlock);
            const float step1 = (voice.gain[1] * to - start1) / float(kBlock);
            float* dst = buffers.data() + size_t(voice.group) * kBlock * 2;
            uint64_t p = voice.position;
            for (int f = 0; f < kBlock; ++f)
            {
                uint32_t idx = uint32_t(p >> 32);
                float s;
                if (Linear)
                {
                    uint32_t next = idx + 1 < frames ? idx + 1 : 0;
                    float frac = float(uint32_t(p)) * (1.0f / 4294967296.0f);
                    s = samples[idx] + (samples[next] - samples[idx]) * frac;
                }
                else
                {
                    s = samples[idx];
                }
                float t = float(f + 1);
                dst[2 * f] += s * (start0 + step0 * t);
                dst[2 * f + 1] += s * (start1 + step1 * t);
                p += voice.step;
                if ((p >> 32) >= frames)
                    p -= uint64_t(frames) << 32;
            }
            voice.position = p;
        }
        for (size_t g = groups.size() - 1; g > 0; --g)
        {
            const float* src = buffers.data() + g * kBlock * 2;
            float* dst = buffers.data() + size_t(groups[g].parent) * kBlock * 2;
            for (int i = 0; i < kBlock * 2; ++i)
                dst[i] += src[i];
        }
        std::memcpy(out.data(), buffers.data(), out.size() * sizeof(float));
        for (ProtoGroup& g : groups)
            g.lastVolume = g.volume;
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    SetCounters(state, 0);
}

void BM_PrototypeLinear(benchmark::State& state)
{
    ProtoMix<true>(state);
}

void BM_PrototypeNearest(benchmark::State& state)
{
    ProtoMix<false>(state);
}
} // namespace

BENCHMARK(BM_KitMix)->Arg(32)->Arg(512)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_KitMixThirtyTwoAudible)->Arg(512)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_KitMixWithRoom)->Arg(32)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PrototypeLinear)->Arg(32)->Arg(512)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PrototypeNearest)->Arg(32)->Arg(512)->Unit(benchmark::kMicrosecond);
