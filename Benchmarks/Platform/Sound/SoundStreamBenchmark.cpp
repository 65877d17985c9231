// Streams and compressed voices.
//
// BM_StreamsWithFileLatency: 8 looping FLAC streams read through file callbacks that sleep 5 ms on every
// read, mixed block by block at the pace of real time for 60 s of audio. "starved_blocks" counts blocks
// after which any stream said it was starving (the goal is 0); "cpu_per_audio_s" is the main thread's
// mixing cost per second of audio.
// BM_CompressedVorbisVoices: 32 voices of Vorbis clips opened as compressed samples, mixed block after
// block; "cpu_per_audio_s" is the mixing time per second of audio.
#include <benchmark/benchmark.h>
#include <sndfile.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "Platform/Sound/SoundKit.h"
#include "Platform/Sound/SoundKitHooks.h"

namespace
{
// The clips are made at 44100 Hz while block pacing assumes 48000 Hz, so this rate must match the
// rate the mixer produces or the deadlines drift from real time.
constexpr int kStreamRate = 48000;
constexpr int kStreamBlock = 1024;
// 48000 / 1024 = 46.875 blocks per second; both benchmarks use it to relate blocks to seconds of
// audio.
constexpr double kStreamBlocksPerSecond = double(kStreamRate) / kStreamBlock;

// Synthesises a stereo sine, lets libsndfile encode it into a temporary file, then returns the
// encoded bytes, container headers included. The result is empty when the file cannot be opened
// for writing.
std::vector<char> Clip(int format, int seconds, double hz)
{
    // The process id keeps concurrent runs apart. Calls within one run share the path, which works
    // because they follow one another and each removes its file.
    std::string path = "/tmp/zentu-stream-bench-" + std::to_string(getpid());
    SF_INFO info{};
    info.samplerate = 44100;
    info.channels = 2;
    info.format = format;
    SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
    if (f == nullptr)
        return {};
    std::vector<float> frames(size_t(44100) * size_t(seconds) * 2);
    for (size_t i = 0; i < frames.size() / 2; ++i)
    {
        float v = float(0.3 * std::sin(2.0 * M_PI * hz * double(i) / 44100.0));
        frames[2 * i] = v;
        frames[2 * i + 1] = -v;
    }
    // sf_writef_float counts frames, not floats, hence half the vector's size.
    sf_writef_float(f, frames.data(), sf_count_t(frames.size() / 2));
    // Closing finishes the encoded file, so it has to come before the bytes are read back.
    sf_close(f);
    std::ifstream in(path, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::remove(path.c_str());
    return bytes;
}

// A file in memory behind callbacks that take 5 ms for every read, as a slow disc or network share would.
struct SlowFile
{
    // Borrowed: the clip must outlive every sound that reads through this record.
    const std::vector<char>* bytes;
    size_t position;
};

// The name is ignored; the record arrives through the userdata set in the creation info and
// becomes the handle that the read and seek callbacks receive.
FMOD_RESULT SlowOpen(const char*, int, unsigned* size, void** handle, void** userdata)
{
    SlowFile* f = static_cast<SlowFile*>(*userdata);
    f->position = 0;
    *size = unsigned(f->bytes->size());
    *handle = f;
    return FMOD_OK;
}
// Nothing to free, since the benchmark's own vectors hold the record and the bytes.
FMOD_RESULT SlowClose(void*, void*)
{
    return FMOD_OK;
}
FMOD_RESULT SlowRead(void* handle, void* buffer, unsigned size, unsigned* read, void*)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    SlowFile* f = static_cast<SlowFile*>(handle);
    // The subtraction is unsigned and relies on position never passing the end, which SlowSeek's
    // check ensures.
    size_t n = std::min<size_t>(size, f->bytes->size() - f->position);
    std::memcpy(buffer, f->bytes->data() + f->position, n);
    f->position += n;
    *read = unsigned(n);
    // A short read still delivers its bytes: with 1000 left and 4096 asked for, 1000 are copied
    // and reported together with the end-of-file code.
    return n < size ? FMOD_ERR_FILE_EOF : FMOD_OK;
}
FMOD_RESULT SlowSeek(void* handle, unsigned pos, void*)
{
    SlowFile* f = static_cast<SlowFile*>(handle);
    // Seeking exactly to the end is allowed; the next read then yields 0 bytes and end of file.
    if (pos > f->bytes->size())
        return FMOD_ERR_FILE_COULDNOTSEEK;
    f->position = pos;
    return FMOD_OK;
}

void BM_StreamsWithFileLatency(benchmark::State& state)
{
    const int streams = int(state.range(0));
    const int seconds = int(state.range(1));
    std::vector<std::vector<char>> clips;
    for (int i = 0; i < streams; ++i)
        clips.push_back(Clip(SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 10, 200.0 + 30.0 * i));
    FMOD::System* system = nullptr;
    FMOD::System_Create(&system);
    system->setOutput(zsound::kOutputManual);
    system->setStreamBufferSize(64000, FMOD_TIMEUNIT_RAWBYTES); // what the engine asks for
    system->init(32, FMOD_INIT_NORMAL, nullptr);
    // Sized once up front, because the streams keep pointers to the elements and a reallocation
    // would leave them dangling.
    std::vector<SlowFile> files(static_cast<size_t>(streams));
    std::vector<FMOD::Sound*> sounds;
    for (int i = 0; i < streams; ++i)
    {
        files[size_t(i)] = SlowFile{&clips[size_t(i)], 0};
        FMOD_CREATESOUNDEXINFO info{};
        info.cbsize = sizeof(info);
        info.userdata = &files[size_t(i)];
        info.useropen = SlowOpen;
        info.userclose = SlowClose;
        info.userread = SlowRead;
        info.userseek = SlowSeek;
        FMOD::Sound* sound = nullptr;
        if (system->createSound("slow", FMOD_SOFTWARE | FMOD_CREATESTREAM | FMOD_LOOP_NORMAL, &info, &sound) != FMOD_OK)
        {
            state.SkipWithError("createSound failed");
            system->release();
            return;
        }
        FMOD::Channel* channel = nullptr;
        system->playSound(FMOD_CHANNEL_FREE, sound, false, &channel);
        sounds.push_back(sound);
    }
    std::vector<float> block(size_t(kStreamBlock) * 2);
    // Truncated to whole blocks: 60 s × 46.875 = 2812.5 gives 2812.
    const int blocks = int(double(seconds) * kStreamBlocksPerSecond);
    int64_t starved = 0;
    double mixSeconds = 0.0;
    for (auto _ : state)
    {
        auto next = std::chrono::steady_clock::now();
        const auto period = std::chrono::nanoseconds(int64_t(1e9 / kStreamBlocksPerSecond));
        for (int b = 0; b < blocks; ++b)
        {
            // Deadlines advance by a fixed period of about 21.33 ms from the start, so a slow mix
            // does not shift later ones; after an overrun the sleep returns at once until the loop
            // has caught up.
            std::this_thread::sleep_until(next);
            next += period;
            // Taken after the sleep, so that waiting is not counted as mixing cost.
            auto t0 = std::chrono::steady_clock::now();
            zsound::MixBlocks(system, 1, block.data());
            mixSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
            benchmark::DoNotOptimize(block.data());
            for (FMOD::Sound* sound : sounds)
            {
                bool starving = false;
                sound->getOpenState(nullptr, nullptr, &starving);
                if (starving)
                {
                    ++starved;
                    // One starving stream is enough: a block counts once however many streams
                    // starve.
                    break;
                }
            }
        }
    }
    state.counters["starved_blocks"] = double(starved);
    state.counters["cpu_per_audio_s"] = mixSeconds / double(seconds) / double(state.iterations());
    // Released while files and clips are still alive, since the streams read from both.
    system->release();
}

void BM_CompressedVorbisVoices(benchmark::State& state)
{
    const int voices = int(state.range(0));
    std::vector<char> clip = Clip(SF_FORMAT_OGG | SF_FORMAT_VORBIS, 4, 330.0);
    FMOD::System* system = nullptr;
    FMOD::System_Create(&system);
    system->setOutput(zsound::kOutputManual);
    system->init(64, FMOD_INIT_NORMAL, nullptr);
    FMOD_CREATESOUNDEXINFO info{};
    info.cbsize = sizeof(info);
    // A memory pointer carries no size, so the length must be given here.
    info.length = unsigned(clip.size());
    FMOD::Sound* sound = nullptr;
    if (system->createSound(clip.data(),
                            FMOD_SOFTWARE | FMOD_CREATECOMPRESSEDSAMPLE | FMOD_LOOP_NORMAL | zsound::kModeOpenMemory,
                            &info, &sound) != FMOD_OK)
    {
        state.SkipWithError("createSound failed");
        system->release();
        return;
    }
    for (int v = 0; v < voices; ++v)
    {
        FMOD::Channel* channel = nullptr;
        system->playSound(FMOD_CHANNEL_FREE, sound, false, &channel);
        // Spreads the playback rates over 20 steps from 0.90 to 1.09 of 44100 Hz, so voices of the
        // one shared sound advance at different speeds; voice 20 repeats voice 0's rate.
        channel->setFrequency(44100.0f * (0.9f + 0.01f * float(v % 20)));
    }
    std::vector<float> block(size_t(kStreamBlock) * 2);
    // One iteration mixes one block: at 100 µs per block the counter below gives 100 µs × 46.875,
    // about 4.7 ms per second of audio.
    for (auto _ : state)
    {
        zsound::MixBlocks(system, 1, block.data());
        benchmark::DoNotOptimize(block.data());
        benchmark::ClobberMemory();
    }
    // Seconds per block × blocks per second: the mixing time one second of audio costs.
    state.counters["cpu_per_audio_s"] = benchmark::Counter(
        1.0 / kStreamBlocksPerSecond, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    system->release();
}
} // namespace

// 8 streams for 60 s. A single iteration already lasts about a minute, and wall time is reported
// because the loop mostly sleeps.
BENCHMARK(BM_StreamsWithFileLatency)->Args({8, 60})->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK(BM_CompressedVorbisVoices)->Arg(32)->Unit(benchmark::kMicrosecond);
