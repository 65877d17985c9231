/*
 * Holds the one clock record and the state flags, zero-initialized at compile time, so no start-up
 * order matters.
 */
#include "Runtime/Audio/AudioClock.h"

namespace
{
constinit AudioClockRecord s_AudioClockRecord{};
constinit std::atomic<int32_t> s_AudioStateFlags{0};
} // namespace

AudioClockRecord& GetAudioClockRecord()
{
    return s_AudioClockRecord;
}

std::atomic<int32_t>& GetAudioStateFlags()
{
    return s_AudioStateFlags;
}
