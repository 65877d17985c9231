/*
 * Backs the sound layer's guards: an off-thread call is logged and aborts, while a watchdog
 * samples a replaceable clock when constructed and compares against that start on each Check. All
 * watchdogs read the same clock pointer, so swapping it while one is alive compares times from two
 * different clocks.
 */
#include "Runtime/Audio/sound/SoundThreadCheck.h"

#include <cstdlib>

#include "Runtime/Audio/sound/SoundUserData.h"
#include "Runtime/Core/Memory/ScratchString.h"
#include "Runtime/Core/Utilities/Hashes.h"
#include "Runtime/Core/Utilities/Logging.h"
#include "Runtime/Player/TimeManager.h"

#include <cstring>

namespace
{
SoundLoopClock s_SoundLoopClock = nullptr;
constexpr double kSoundLoopLimitSeconds = 15.0;

double ReadSoundLoopClock()
{
    return s_SoundLoopClock != nullptr ? s_SoundLoopClock() : ElapsedSecondsSinceStart();
}
} // namespace

uint32_t ComputeSoundUserDataTag(const char* typeString)
{
    return Crc32Finish(Crc32Update(Crc32Begin(), typeString, std::strlen(typeString)));
}

void ReportSoundCallOffMainThread(const char* signature)
{
    const ScratchString message = FormatToScratchString("Function %s may only be called from main thread!", signature);
    ErrorString(message.c_str());
    std::abort();
}

void SetSoundLoopClock(SoundLoopClock clock)
{
    s_SoundLoopClock = clock;
}

SoundLoopWatchdog::SoundLoopWatchdog(const char* file, int line)
    : m_Start(ReadSoundLoopClock()), m_File(file), m_Line(line)
{
}

void SoundLoopWatchdog::Check() const
{
    // Exactly 15.0 s still passes; the process ends on the first Check beyond it, so a waiting
    // loop must call this on every pass.
    if (ReadSoundLoopClock() - m_Start <= kSoundLoopLimitSeconds)
        return;
    PrintToConsole("Stuck in loop at %s line %d\n", m_File, m_Line);
    const ScratchString message = FormatToScratchString("Stuck in loop at %s line %d", m_File, m_Line);
    ErrorString(message.c_str());
    std::exit(1);
}
