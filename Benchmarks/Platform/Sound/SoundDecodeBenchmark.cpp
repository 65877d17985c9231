// Opening encoded sounds from memory with the kit, beside libsndfile alone doing the same work (open over a
// memory view, allocate the float frames, read them all, close), per format; and the 3D refresh of 512
// channels in System::update.
//
// Counters: "x_realtime" is seconds of audio decoded per second of CPU time.
#include <benchmark/benchmark.h>
#include <sndfile.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "Platform/Sound/SoundKit.h"
#include "Platform/Sound/SoundKitHooks.h"

namespace
{
constexpr int kDecodeRate = 44100;
// Sets the clip length, 441,000 frames, and is also the numerator of x_realtime.
constexpr int kSeconds = 10;

// Ten seconds of a stereo two-tone signal in the given format, as the bytes of a file libsndfile wrote.
std::vector<char> EncodedClip(int format)
{
    // The name is shared by the four formats, which works because each clip is read back and
    // removed before the next is encoded.
    std::string path = "/tmp/zentu-decode-bench-" + std::to_string(getpid());
    SF_INFO info{};
    info.samplerate = kDecodeRate;
    info.channels = 2;
    info.format = format;
    SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
    // An empty result means libsndfile could not open a file of this format for writing.
    if (f == nullptr)
        return {};
    std::vector<float> frames(size_t(kDecodeRate) * kSeconds * 2);
    for (size_t i = 0; i < frames.size() / 2; ++i)
    {
        // The amplitudes add up to at most 0.5, so the signal never clips in the 16-bit formats.
        float v = float(0.3 * std::sin(2.0 * M_PI * 330.0 * double(i) / kDecodeRate) +
                        0.2 * std::sin(2.0 * M_PI * 1210.0 * double(i) / kDecodeRate));
        frames[2 * i] = v;
        // The right channel is the left one inverted, so the two differ.
        frames[2 * i + 1] = -v;
    }
    sf_writef_float(f, frames.data(), sf_count_t(frames.size() / 2));
    // Closing completes the file, so it must come before the bytes are read back.
    sf_close(f);
    std::ifstream in(path, std::ios::binary);
    // The extra parentheses keep this from being parsed as a function declaration.
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::remove(path.c_str());
    return bytes;
}

// The first call encodes all four clips, outside the timed loops. The index must be 0 to 3, and
// its order must match the names in SetRealTime.
const std::vector<char>& Clip(int which)
{
    static const std::vector<char> clips[4] = {EncodedClip(SF_FORMAT_WAV | SF_FORMAT_PCM_16),
                                               EncodedClip(SF_FORMAT_OGG | SF_FORMAT_VORBIS),
                                               EncodedClip(SF_FORMAT_FLAC | SF_FORMAT_PCM_16),
                                               EncodedClip(SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III)};
    return clips[which];
}

void SetRealTime(benchmark::State& state)
{
    // The value is multiplied by the iterations and divided by the CPU time: 20 iterations of a 10
    // second clip in 0.5 seconds give 400.
    state.counters["x_realtime"] =
        benchmark::Counter(double(kSeconds), benchmark::Counter::kIsIterationInvariantRate);
    const char* names[] = {"wav16", "vorbis", "flac", "mp3"};
    state.SetLabel(names[state.range(0)]);
}

void BM_KitDecode(benchmark::State& state)
{
    const std::vector<char>& clip = Clip(int(state.range(0)));
    FMOD::System* system = nullptr;
    FMOD::System_Create(&system);
    system->setOutput(zsound::kOutputManual);
    system->init(32, FMOD_INIT_NORMAL, nullptr);
    for (auto _ : state)
    {
        FMOD_CREATESOUNDEXINFO info{};
        info.cbsize = sizeof(info);
        // The length is in bytes. It has to be given because the memory pointer carries no size.
        info.length = unsigned(clip.size());
        FMOD::Sound* sound = nullptr;
        // FMOD_CREATESAMPLE decodes the whole sound during creation instead of streaming it, so
        // this call holds the work being measured.
        if (system->createSound(clip.data(), FMOD_SOFTWARE | FMOD_CREATESAMPLE | zsound::kModeOpenMemory, &info,
                                &sound) != FMOD_OK)
        {
            state.SkipWithError("createSound failed");
            break;
        }
        benchmark::DoNotOptimize(sound);
        // Released inside the timed loop, as the peer closes its file and frees its frames there.
        sound->release();
    }
    system->release();
    SetRealTime(state);
}

// The peer: libsndfile over the same memory view, into a freshly allocated float buffer.
struct MemoryView
{
    // Not owned; the clip outlives the view.
    const std::vector<char>* bytes;
    // The read cursor, in bytes from the start of the clip.
    sf_count_t position;
};

void BM_LibsndfileDecode(benchmark::State& state)
{
    const std::vector<char>& clip = Clip(int(state.range(0)));
    // The callbacks stand in the order libsndfile expects: length, seek, read, write, tell. They
    // capture nothing, so they convert to plain function pointers, and their state comes in
    // through the user pointer.
    SF_VIRTUAL_IO io{
        [](void* u) { return sf_count_t(static_cast<MemoryView*>(u)->bytes->size()); },
        [](sf_count_t offset, int whence, void* u) {
            MemoryView* v = static_cast<MemoryView*>(u);
            // With 1000 bytes, an offset of -128 from SEEK_END gives position 872.
            sf_count_t base = whence == SEEK_CUR ? v->position : whence == SEEK_END ? sf_count_t(v->bytes->size()) : 0;
            v->position = base + offset;
            return v->position;
        },
        [](void* ptr, sf_count_t count, void* u) {
            MemoryView* v = static_cast<MemoryView*>(u);
            // Shortens a read at the end: with 1000 bytes and position 990, a request for 64
            // returns 10, and the next returns 0.
            sf_count_t n = std::min(count, sf_count_t(v->bytes->size()) - v->position);
            std::memcpy(ptr, v->bytes->data() + v->position, size_t(n));
            v->position += n;
            return n;
        },
        [](const void*, sf_count_t, void*) { return sf_count_t(0); },
        [](void* u) { return static_cast<MemoryView*>(u)->position; }};
    for (auto _ : state)
    {
        // A fresh view starts each iteration at byte 0. It must live until sf_close, since the
        // callbacks use it.
        MemoryView view{&clip, 0};
        SF_INFO info{};
        SNDFILE* f = sf_open_virtual(&io, SFM_READ, &info, &view);
        if (f == nullptr)
        {
            state.SkipWithError("sf_open_virtual failed");
            break;
        }
        float* frames = static_cast<float*>(std::malloc(size_t(info.frames) * size_t(info.channels) * sizeof(float)));
        sf_count_t got = 0;
        // Counts in frames, so the write offset is scaled by the channel count. Stopping at n <= 0
        // prevents an endless loop when fewer frames arrive than the header announced.
        while (got < info.frames)
        {
            sf_count_t n = sf_readf_float(f, frames + got * info.channels, info.frames - got);
            if (n <= 0)
                break;
            got += n;
        }
        sf_close(f);
        benchmark::DoNotOptimize(frames);
        benchmark::ClobberMemory();
        std::free(frames);
    }
    SetRealTime(state);
}

// System::update with 512 playing 3D channels spread around the listener (the roll-off left to the kit).
void BM_Update3D(benchmark::State& state)
{
    const int channels = int(state.range(0));
    FMOD::System* system = nullptr;
    FMOD::System_Create(&system);
    system->setOutput(zsound::kOutputManual);
    system->init(channels, FMOD_INIT_NORMAL, nullptr);
    // A tenth of a second at 48 kHz. The loop flag below keeps the channels playing however long
    // the run lasts.
    std::vector<int16_t> pcm(4800, 1000);
    FMOD_CREATESOUNDEXINFO info{};
    info.cbsize = sizeof(info);
    info.length = unsigned(pcm.size() * 2);
    // Raw samples have no header, so channel count, rate and format must be stated here.
    info.numchannels = 1;
    info.defaultfrequency = 48000;
    info.format = zsound::kSoundFormatPCM16;
    FMOD::Sound* sound = nullptr;
    system->createSound(reinterpret_cast<const char*>(pcm.data()),
                        FMOD_SOFTWARE | FMOD_3D | FMOD_LOOP_NORMAL | FMOD_OPENRAW | zsound::kModeOpenMemory, &info,
                        &sound);
    for (int i = 0; i < channels; ++i)
    {
        FMOD::Channel* c = nullptr;
        system->playSound(FMOD_CHANNEL_FREE, sound, false, &c);
        // The periods 23, 7 and 31 share no factor, so positions repeat only after 4991 channels
        // and all 512 differ. Channel 0 sits at (-11, 0, -15).
        FMOD_VECTOR pos{float(i % 23) - 11.0f, float(i % 7), float(i % 31) - 15.0f};
        FMOD_VECTOR vel{1.0f, 0.0f, -0.5f};
        c->set3DAttributes(&pos, &vel);
    }
    for (auto _ : state)
        system->update();
    system->release();
}
} // namespace

// DenseRange includes both ends, giving one run for each of the four clips.
BENCHMARK(BM_KitDecode)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LibsndfileDecode)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Update3D)->Arg(512)->Unit(benchmark::kMicrosecond);
