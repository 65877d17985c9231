#pragma once
// The one way audio code checks a sound kit call: ZENTU_FMOD_CHECK(call) runs the call and, when it does
// not answer FMOD_OK, logs "<path>(<line>) : Error executing <call text> (<kit description>)" as an error
// and goes on with the next statement. It never returns early, throws or retries; code that needs the
// result keeps it itself (write the assignment inside the check: ZENTU_FMOD_CHECK(result = x->y())).
//
// The path is the including file's own constant, not __FILE__, so messages read the same whatever
// folder the engine was built in: each audio source file defines ZENTU_AUDIO_SOURCE_PATH (after an
// #undef, so that unity batches of several audio files still compile) before its first check.
//
// Any thread (the kit's mixer thread included): it only formats and logs.
#include "Platform/Sound/SoundKit.h"

// The kit's description of the result, "Unknown error." outside its table.
const char* DescribeFMODResult(FMOD_RESULT result);

// Logs the failed call; result must not be FMOD_OK.
void ReportFMODError(FMOD_RESULT result, const char* path, int line, const char* callText);

inline void CheckFMODResult(FMOD_RESULT result, const char* path, int line, const char* callText)
{
    if (result != FMOD_OK)
        ReportFMODError(result, path, line, callText);
}

#define ZENTU_FMOD_CHECK(call) CheckFMODResult((call), ZENTU_AUDIO_SOURCE_PATH, __LINE__, #call)
