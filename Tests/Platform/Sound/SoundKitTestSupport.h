#pragma once
// Shared pieces of the sound kit's tests: counting memory callbacks, a system on the manual sink, tone
// sounds, and the reference arithmetic of the mixer for expected buffers.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "Platform/Sound/SoundKit.h"
#include "Platform/Sound/SoundKitHooks.h"

namespace soundkit_test
{
struct MemoryCounts
{
    std::atomic<uint64_t> allocations{0};
    std::atomic<uint64_t> frees{0};
    std::atomic<uint64_t> byType[32] = {};
};

inline MemoryCounts& Counts()
{
    static MemoryCounts counts;
    return counts;
}

inline void* CountingAlloc(unsigned size, zsound::MemoryType type)
{
    Counts().allocations.fetch_add(1);
    for (int bit = 0; bit < 32; ++bit)
        if (((type & 0xffff) >> bit) & 1u)
            Counts().byType[bit].fetch_add(1);
    return std::malloc(size == 0 ? 1 : size);
}

inline void* CountingRealloc(void* ptr, unsigned size, zsound::MemoryType)
{
    Counts().allocations.fetch_add(1);
    return std::realloc(ptr, size);
}

inline void CountingFree(void* ptr, zsound::MemoryType)
{
    Counts().frees.fetch_add(1);
    std::free(ptr);
}

// Every test starts with the counting callbacks in place and no system alive, and leaves no system behind.
class SoundKitTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_EQ(FMOD::Memory_Initialize(nullptr, 0, CountingAlloc, CountingRealloc, CountingFree, zsound::kMemoryAll),
                  FMOD_OK);
    }
    void TearDown() override
    {
        for (FMOD::System* s : m_Systems)
            s->release();
        zsound::ClearInjectedFailures();
        EXPECT_EQ(Counts().allocations.load(), Counts().frees.load()) << "kit memory leaked";
    }

    FMOD::System* NewSystem()
    {
        FMOD::System* s = nullptr;
        EXPECT_EQ(FMOD::System_Create(&s), FMOD_OK);
        m_Systems.push_back(s);
        return s;
    }

    // A stereo system at 48 kHz, block 1024, mixed only when the test asks.
    FMOD::System* ManualSystem(int channels = 64)
    {
        FMOD::System* s = NewSystem();
        EXPECT_EQ(s->setOutput(zsound::kOutputManual), FMOD_OK);
        EXPECT_EQ(s->init(channels, FMOD_INIT_NORMAL, nullptr), FMOD_OK);
        return s;
    }

    std::vector<FMOD::System*> m_Systems;
};

// A 16-bit mono tone of the given frequency and amplitude, rounded to the nearest sample value.
inline std::vector<int16_t> Tone(double hz, int rate, int frames, double amplitude = 0.8)
{
    std::vector<int16_t> pcm(size_t(frames), 0);
    for (int i = 0; i < frames; ++i)
        pcm[size_t(i)] = int16_t(std::lround(amplitude * 32767.0 * std::sin(2.0 * M_PI * hz * i / rate)));
    return pcm;
}

inline FMOD_CREATESOUNDEXINFO RawInfo(unsigned bytes, int channels, int rate, zsound::SoundFormat format)
{
    FMOD_CREATESOUNDEXINFO info{};
    info.cbsize = sizeof(info);
    info.length = bytes;
    info.numchannels = channels;
    info.defaultfrequency = rate;
    info.format = format;
    return info;
}

inline FMOD::Sound* PcmSound(FMOD::System* s, const std::vector<int16_t>& pcm, int rate, FMOD_MODE loop = FMOD_LOOP_OFF,
                             int channels = 1)
{
    FMOD_CREATESOUNDEXINFO info = RawInfo(unsigned(pcm.size() * 2), channels, rate, zsound::kSoundFormatPCM16);
    FMOD::Sound* sound = nullptr;
    EXPECT_EQ(s->createSound(reinterpret_cast<const char*>(pcm.data()),
                             FMOD_SOFTWARE | FMOD_OPENRAW | zsound::kModeOpenMemory | loop, &info, &sound),
              FMOD_OK);
    return sound;
}

// FNV-1a over the bits of the samples: the same on every target when the mix is.
inline uint64_t HashSamples(const std::vector<float>& samples)
{
    uint64_t h = 1469598103934665603ull;
    for (float f : samples)
    {
        uint32_t bits;
        std::memcpy(&bits, &f, 4);
        for (int b = 0; b < 4; ++b)
        {
            h ^= (bits >> (8 * b)) & 0xffu;
            h *= 1099511628211ull;
        }
    }
    return h;
}
} // namespace soundkit_test
