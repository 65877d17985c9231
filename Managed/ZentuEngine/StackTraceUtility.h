#pragma once
// ZentuEngine.StackTraceUtility: the texts of managed stack traces that the engine attaches to log
// messages and to logged exceptions. The scripting bridge looks these up by name at start-up.
//
// A trace is one frame a line, innermost first:
//   Namespace.Class:Method (ParameterType,ParameterType) (at File:Line)
// the location part only when the frame knows its source file, the file without the project folder.
// Post-processing turns such a trace (or one from another source) into what the console shows.
//
// Main thread, like the log hook that calls them; they allocate the strings they return.
#include <string>

#include "Platform/ManagedRuntime/Exception.h"
#include "Platform/ManagedRuntime/Registration.h"
#include "Platform/ManagedRuntime/StackTrace.h"

namespace ZentuEngine
{
class StackTraceUtility : public System::Object
{
    ZM_CLASS(StackTraceUtility, System::Object)
public:
    // Cut from the start of source paths; empty for none.
    static System::String* projectFolder;

    static void SetProjectFolder(System::String* folder) { projectFolder = folder; }
    // The calling managed code's trace, without this method's own frame.
    static System::String* ExtractStackTrace();
    // message: the innermost exception's "Type: message"; stackTrace: the innermost exception's trace
    // first, each outer one after a "Rethrow as" line, then the current stack. ArgumentException for
    // a null object or one that is no exception.
    static void ExtractStringFromExceptionInternal(System::Object* exception, System::String*& message,
                                                   System::String*& stackTrace);
    // The message, a line feed and the trace of ExtractStringFromExceptionInternal.
    static System::String* ExtractStringFromException(System::Object* exception);
    // One trimmed line a line, runtime-internal lines left out. With stripEngineInternalInformation the
    // engine's own logging frames go too (the one nearest the script keeps its name without location),
    // so do the engine's source-line notes and everything from the by-name invoke outwards.
    static System::String* PostprocessStacktrace(System::String* stackTrace, bool stripEngineInternalInformation);

    // The trace of the frames in the line format above, appended to out.
    static void FormatStackTrace(const zm::StackFrameInfo* frames, int count, std::string& out);
};
} // namespace ZentuEngine
