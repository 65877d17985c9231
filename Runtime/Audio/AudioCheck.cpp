/*
 * Turns a sound kit result into one logged error line; the header's CheckFMODResult calls
 * ReportFMODError only when the result is not FMOD_OK.
 */
#include "Runtime/Audio/AudioCheck.h"

#include "Runtime/Core/Memory/ScratchString.h"
#include "Runtime/Core/Utilities/Logging.h"

const char* DescribeFMODResult(FMOD_RESULT result)
{
    return FMOD_ErrorString(result);
}

void ReportFMODError(FMOD_RESULT result, const char* path, int line, const char* callText)
{
    const ScratchString message =
        FormatToScratchString("%s(%d) : Error executing %s (%s)", path, line, callText, DescribeFMODResult(result));
    ErrorString(message.c_str());
}
