#pragma once
// The audio clock record and the audio state flags that the audio manager shares with every native
// effect: the manager writes them on the main thread each frame, the master DSP advances the clock on
// the kit's mixer thread, and effect callbacks read them there. A plug-in receives the record as its
// host data, so its first fields keep this layout: the clock (8 bytes), then the sample rate and the
// DSP buffer size (4 bytes each).
//
// Every field is a relaxed atomic: writers and readers on different threads see whole values, and no
// one waits. Nothing orders these values with other memory, and nothing needs to.
#include <atomic>
#include <cstdint>

struct AudioClockRecord
{
    // Frames mixed through the master DSP since the system was opened.
    std::atomic<uint64_t> dspClock;
    std::atomic<int32_t> sampleRate;
    // The serialized "m_DSPBufferSize" (0 while the kit's default is used), as plug-ins have always seen.
    std::atomic<int32_t> dspBufferSize;
};
static_assert(sizeof(AudioClockRecord) == 16 && std::atomic<uint64_t>::is_always_lock_free,
              "plug-ins read the record as plain fields");

enum AudioStateFlags : int32_t
{
    kAudioStateUpdated = 1 << 0,      // set by every audio manager update
    kAudioStatePlayerPaused = 1 << 1, // the player is paused
};

AudioClockRecord& GetAudioClockRecord();
std::atomic<int32_t>& GetAudioStateFlags();
