#include "Runtime/Mono/ScriptingLogMessageHook.h"

#include <cstdio>

#include "Runtime/Core/Threads/CurrentThread.h"
#include "Runtime/Core/Utilities/Logging.h"

namespace
{
const ManagedStackTraceSource* s_Source = nullptr;
} // namespace

void SetManagedStackTraceSource(const ManagedStackTraceSource* source)
{
    s_Source = source;
}

bool IsManagedRuntimeRunning()
{
    return s_Source != nullptr;
}

void ScriptingLogMessageHook(const ScratchString& /*message*/, ScratchString& processedStackTrace,
                             ScratchString& stackTrace, int /*errorNumber*/, ScratchString& file, int* line,
                             unsigned mode, int /*instanceID*/)
{
    // Managed code runs on the main thread only; other threads have no managed frames to show.
    const ManagedStackTraceSource* source = s_Source;
    if (!CurrentThreadIsMainThread() || (mode & kLogNoStackTrace) || source == nullptr)
        return;

    ScratchString trace;
    if (!source->extractStackTrace(trace))
    {
        PrintToConsole("Failed to extract the managed stack trace of a log message\n");
        return;
    }
    if (!trace.empty() && !(mode & kLogNoSourceInStackTrace))
    {
        // "%s\n[%s line %d]", built by appending: a formatting buffer would cut long traces.
        char number[16];
        std::snprintf(number, sizeof(number), "%d", *line);
        trace.append("\n[").append(file).append(" line ").append(number).append("]");
    }
    stackTrace = trace;
    source->postprocessStackTrace(stackTrace, processedStackTrace);
}
