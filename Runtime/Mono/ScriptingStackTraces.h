#pragma once
// Managed stack traces in the engine's log: the log-message hook that attaches the calling script's
// trace to messages logged on the main thread, and the logging of managed exceptions with their
// message and trace. The texts come from the managed ZentuEngine.StackTraceUtility through the
// scripting manager's common methods, so nothing here looks anything up by name.
//
// Main thread for the hook (it returns at once elsewhere); LogScriptingException on any attached
// thread. A managed exception inside the trace extraction never escapes: it is printed or logged.
#include "Runtime/Core/Memory/EngineString.h"
#include "Runtime/Core/Memory/ScratchString.h"

namespace System
{
class Exception;
}

// What ExtractExceptionMessageAndStackTrace fills, in this order.
struct ScriptingExceptionInfo
{
    EngineString message;
    EngineString processedStackTrace;
    EngineString stackTrace;
    int errorNumber = 0;
    EngineString file;
    int line = 0;
};

// The file text of exception log entries: this runtime knows no source file of a raise.
extern const char* const kScriptingExceptionFileNotAvailable;

// The log-message hook (SetLogMessageHook). Does nothing off the main thread, for mode bit 0x40000,
// without a running runtime and scripting manager, on a thread that is not attached, or when the hook
// is already running on this thread (a message logged while a trace is extracted). Otherwise fills
// stackTrace with the managed trace, rewritten as "%s\n[%s line %d]" with the file and line unless the
// trace is empty or mode has bit 0x4000, and processedStackTrace with its post-processed copy. A
// managed exception in the extraction prints one line to the console and fills nothing.
void ExtractStackTraceForLogMessage(const ScratchString& message, ScratchString& processedStackTrace,
                                    ScratchString& stackTrace, int errorNumber, ScratchString& file, int* line,
                                    unsigned mode, int instanceID);

// StackTraceUtility.PostprocessStacktrace of rawText into out (out is left as it is when that method
// is missing or throws). The first call of the process sets the project folder first.
void PostprocessStackTrace(const char* rawText, EngineString& out);

// The exception's message and traces through StackTraceUtility.ExtractStringFromExceptionInternal.
void ExtractExceptionMessageAndStackTrace(System::Exception* exception, ScriptingExceptionInfo& info);

// Logs the exception as one exception entry (mode 0x20104) against the instance ID, its message after
// prefix, straight to the log dispatch (the hook does not run again).
void LogScriptingException(System::Exception* exception, int instanceID, const char* prefix);
