/*
 * Asks managed code for the text of script stack traces and hands it to the engine's log. Two
 * paths share PostprocessStackTrace: the hook fills in the trace of an ordinary message, while
 * LogScriptingException extracts a managed exception's texts and dispatches them as an entry of
 * its own. The managed calls collect a thrown exception through an out pointer, so a failure ends
 * here as a console or log line. Two flags carry state between calls: one per thread that stops
 * the hook from re-entering itself, and one for the process that records the project folder step.
 */
#include "Runtime/Mono/ScriptingStackTraces.h"

#include <cstdio>

#include "Platform/ManagedRuntime/Exception.h"
#include "Runtime/Core/Threads/CurrentThread.h"
#include "Runtime/Core/Utilities/Logging.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingManager.h"

const char* const kScriptingExceptionFileNotAvailable = "<file not available on this runtime>";

namespace
{
// Mode of managed exception entries: printed through the log printer, typed as an exception.
constexpr unsigned kLogScriptingException = 0x20104;
// The player knows no project folder; post-processing gets this stand-in of 21 characters.
const char kPlaceholderProjectFolder[] = "/zentu-player-project";
static_assert(sizeof(kPlaceholderProjectFolder) - 1 == 21);

// Set while the hook runs on this thread: a message logged inside the extraction gets no trace.
constinit thread_local bool t_InsideHook = false;
// Set once and not cleared again, even when the managed call that follows it fails.
bool s_ProjectFolderSet = false;

// Clears the flag on whichever path the hook returns. It clears rather than restores, so guards
// must not be nested; the test of t_InsideHook at the hook's start keeps that so.
struct HookGuard
{
    HookGuard() { t_InsideHook = true; }
    ~HookGuard() { t_InsideHook = false; }
};
} // namespace

void ExtractStackTraceForLogMessage(const ScratchString&, ScratchString& processedStackTrace, ScratchString& stackTrace,
                                    int, ScratchString& file, int* line, unsigned mode, int)
{
    // These tests run before anything touches managed code. Each early return of the hook leaves
    // both output strings as the caller passed them.
    if (t_InsideHook || !CurrentThreadIsMainThread() || (mode & kLogNoStackTrace) ||
        GetCurrentScriptingThread() == nullptr)
        return;
    ScriptingManager* manager = GetScriptingManagerOrNull();
    if (manager == nullptr)
        return;
    ScriptingMethodRef extract = manager->GetCommonClasses().stackTraceUtility_ExtractStackTrace;
    if (!extract)
        return;
    // Has to live to the end of the function: PostprocessStackTrace below can itself log an
    // exception.
    HookGuard guard;

    System::Exception* exception = nullptr;
    System::Object* result = InvokeScriptingMethod(extract, nullptr, nullptr, &exception);
    if (exception)
    {
        PrintToConsole("Failed to extract the managed stack trace of a log message\n");
        return;
    }
    EngineString trace = ScriptingStringToUTF8(static_cast<System::String*>(result));
    if (trace.empty())
        return;
    if (!(mode & kLogNoSourceInStackTrace))
    {
        // "%s\n[%s line %d]", built by appending: a formatting buffer would cut long traces.
        char number[16];
        std::snprintf(number, sizeof(number), "%d", *line);
        trace.append("\n[").append(file.c_str()).append(" line ").append(number).append("]");
    }
    stackTrace.assign(trace.c_str(), trace.size());
    // Starts empty, so when post-processing is unavailable or throws, processedStackTrace is
    // emptied while stackTrace keeps the raw trace.
    EngineString processed;
    PostprocessStackTrace(trace.c_str(), processed);
    processedStackTrace.assign(processed.c_str(), processed.size());
}

void PostprocessStackTrace(const char* rawText, EngineString& out)
{
    ScriptingManager* manager = GetScriptingManagerOrNull();
    if (manager == nullptr)
        return;
    const CommonScriptingClasses& common = manager->GetCommonClasses();
    if (!s_ProjectFolderSet)
    {
        // Must be set before the call: if the call throws, LogScriptingException comes back into
        // this function, and a flag still false would repeat the failing call without end.
        s_ProjectFolderSet = true;
        if (common.stackTraceUtility_SetProjectFolder)
        {
            void* arguments[] = {CreateScriptingString(kPlaceholderProjectFolder)};
            System::Exception* exception = nullptr;
            InvokeScriptingMethod(common.stackTraceUtility_SetProjectFolder, nullptr, arguments, &exception);
            if (exception)
                LogScriptingException(exception, 0, "");
        }
    }
    if (!common.stackTraceUtility_PostprocessStacktrace)
        return;
    bool stripEngineInternalInformation = true;
    // Objects are passed as their own pointer but value types by address, which is why the bool
    // needs a named variable.
    void* arguments[] = {CreateScriptingString(rawText), &stripEngineInternalInformation};
    System::Exception* exception = nullptr;
    System::Object* result =
        InvokeScriptingMethod(common.stackTraceUtility_PostprocessStacktrace, nullptr, arguments, &exception);
    if (exception)
    {
        PrintToConsole("Failed to postprocess stacktrace\n");
        return;
    }
    out = ScriptingStringToUTF8(static_cast<System::String*>(result));
}

void ExtractExceptionMessageAndStackTrace(System::Exception* exception, ScriptingExceptionInfo& info)
{
    ScriptingManager* manager = GetScriptingManagerOrNull();
    ScriptingMethodRef extract = manager
                                     ? manager->GetCommonClasses().stackTraceUtility_ExtractStringFromExceptionInternal
                                     : ScriptingMethodRef();
    System::String* message = nullptr;
    System::String* trace = nullptr;
    if (extract)
    {
        // The two strings go in by address so that the managed method can write them; they stay
        // null if it is missing or leaves them unset.
        void* arguments[] = {exception, &message, &trace};
        System::Exception* second = nullptr;
        InvokeScriptingMethod(extract, exception, arguments, &second);
        if (second)
        {
            // The info is left as it came in. LogScriptingException passes a fresh one, so it
            // still dispatches an entry, with empty traces and only the prefix as its message.
            EngineString text = "Couldn't extract exception string from exception (another exception of class '";
            text += second->GetClass()->name;
            text += "' was thrown while processing the stack trace)";
            LogMessageWithSource(text.c_str(), 0, "", 0, kLogError, 0);
            return;
        }
    }
    if (message)
        info.message = ScriptingStringToUTF8(message);
    if (trace)
        info.stackTrace = ScriptingStringToUTF8(trace);
    PostprocessStackTrace(info.stackTrace.c_str(), info.processedStackTrace);
    info.errorNumber = 0;
    info.file = kScriptingExceptionFileNotAvailable;
    info.line = -1;
}

void LogScriptingException(System::Exception* exception, int instanceID, const char* prefix)
{
    ScriptingExceptionInfo info;
    ExtractExceptionMessageAndStackTrace(exception, info);
    // Null and the empty string both mean no prefix.
    if (prefix != nullptr && prefix[0] != '\0')
        info.message.insert(0, prefix);
    DispatchLogMessage(info.message.c_str(), info.processedStackTrace.c_str(), info.stackTrace.c_str(),
                       info.errorNumber, info.file.c_str(), info.line, kLogScriptingException, instanceID);
}
