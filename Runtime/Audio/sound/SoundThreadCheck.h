#pragma once
// The sound layer's two guards.
//
// ZENTU_SOUND_MAIN_THREAD_ONLY(signature): every operation of the sound manager, sound handles and
// channel instances runs on the main thread; from another thread it logs "Function %s may only be called
// from main thread!" with the operation's signature and stops the program, because the layer takes no
// locks and going on would race with the main thread.
//
// SoundLoopWatchdog: a loop of the sound layer that waits on the kit (a channel stop whose end callback
// never comes, a load that never settles) must not hang the player. Each such loop starts a watchdog and
// checks it on every pass; after 15 s it prints and logs "Stuck in loop at %s line %d" and exits with
// status 1. The clock is injectable so that a test can reach the limit.
#include "Runtime/Core/Threads/CurrentThread.h"

[[noreturn]] void ReportSoundCallOffMainThread(const char* signature);

#define ZENTU_SOUND_MAIN_THREAD_ONLY(signature)                                                                        \
    do                                                                                                                 \
    {                                                                                                                  \
        if (!CurrentThreadIsMainThread())                                                                              \
            ReportSoundCallOffMainThread(signature);                                                                   \
    } while (0)

typedef double (*SoundLoopClock)();
// Replaces the real-time clock the watchdogs read (null restores ElapsedSecondsSinceStart). Tests.
void SetSoundLoopClock(SoundLoopClock clock);

class SoundLoopWatchdog
{
public:
    SoundLoopWatchdog(const char* file, int line);
    // Exits the process after more than 15 s since construction.
    void Check() const;

private:
    double m_Start;
    const char* m_File;
    int m_Line;
};

#define ZENTU_SOUND_LOOP_WATCHDOG(name) SoundLoopWatchdog name(__FILE__, __LINE__)
