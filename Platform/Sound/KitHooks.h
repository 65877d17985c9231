#pragma once
// The entry check every public kit call makes first: records the call while a trace runs and answers an
// injected failure when one is armed for it. Costs one relaxed atomic load while nothing is armed.
#include <atomic>

#include "Platform/Sound/SoundKit.h"

namespace zsound
{
extern std::atomic<bool> gHooksArmed;
FMOD_RESULT EnterCallSlow(const char* call);
// Debug level: non-zero prints failing calls to stderr.
FMOD_RESULT Report(const char* call, FMOD_RESULT result);
extern std::atomic<unsigned> gDebugLevel;

inline FMOD_RESULT EnterCall(const char* call)
{
    return gHooksArmed.load(std::memory_order_relaxed) ? EnterCallSlow(call) : FMOD_OK;
}
} // namespace zsound

#define ZSOUND_ENTER(call)                                                                                    \
    do                                                                                                        \
    {                                                                                                         \
        if (FMOD_RESULT enterResult = ::zsound::EnterCall(call); enterResult != FMOD_OK)                     \
            return enterResult;                                                                               \
    } while (0)

// A public method's whole body: the entry check, then the work, whose failure is reported at debug level.
#define ZSOUND_CALL(call, expr)                                                                               \
    do                                                                                                        \
    {                                                                                                         \
        ZSOUND_ENTER(call);                                                                                   \
        return ::zsound::Report(call, (expr));                                                                \
    } while (0)
