#pragma once
// The scripting bridge's log-message hook: attaches the managed stack trace of the calling script
// code to messages logged on the main thread. The scripting manager installs it with
// SetLogMessageHook when it starts and removes it when it is destroyed.
//
// The managed side is reached through a ManagedStackTraceSource that the managed runtime installs
// while it runs. Without one there is no managed runtime, and the hook adds nothing.
#include "Runtime/Core/Memory/ScratchString.h"

struct ManagedStackTraceSource
{
    // Fills trace from StackTraceUtility.ExtractStackTrace; false when the managed call raised.
    bool (*extractStackTrace)(ScratchString& trace);
    // StackTraceUtility.PostprocessStacktrace of trace.
    void (*postprocessStackTrace)(const ScratchString& trace, ScratchString& processed);
};

// Installed by the managed runtime when it starts, null when it stops. Main thread.
void SetManagedStackTraceSource(const ManagedStackTraceSource* source);
bool IsManagedRuntimeRunning();

// Does nothing off the main thread, for mode bit 0x40000, or without a managed runtime. Otherwise
// fills stackTrace with the managed trace, followed by "\n[file line N]" unless the trace is empty
// or mode has bit 0x4000, and processedStackTrace with its post-processed copy. File and line are
// left as they are. A failed extraction prints a one-line notice and fills nothing.
void ScriptingLogMessageHook(const ScratchString& message, ScratchString& processedStackTrace,
                             ScratchString& stackTrace, int errorNumber, ScratchString& file, int* line, unsigned mode,
                             int instanceID);
