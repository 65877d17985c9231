#pragma once
// ZentuEngine.StackTraceUtility: the texts of managed stack traces that the engine attaches to log
// messages and to logged exceptions. The scripting bridge calls these by name.
//
// A trace is one frame a line, innermost first: "Namespace.Class:Method (ParameterTypes)", followed by
// " (at File:Line)" when the frame knows its source.
//
// Main thread, like the log hook that calls them; they allocate the strings they return.
#include "Platform/ManagedRuntime/Exception.h"
#include "Platform/ManagedRuntime/Registration.h"

namespace ZentuEngine
{
class StackTraceUtility : public System::Object
{
    ZM_CLASS(StackTraceUtility, System::Object)
public:
    // The folder that post-processing strips from the source paths of frames; empty for none.
    static System::String* projectFolder;

    // The calling managed code's trace, without this method's own frame.
    static System::String* ExtractStackTrace();
    // The exception's "Type: message" (each inner exception adds " ---> Type: message") and its trace;
    // inner exceptions' traces follow the outer one. Null for a null exception or one of another class.
    static void ExtractStringFromExceptionInternal(System::Object* exception, System::String*& message,
                                                   System::String*& stackTrace);
    // The trace without the frames of the engine's logging and trace classes (when
    // stripEngineInternalInformation is set) and with the project folder cut from source paths.
    static System::String* PostprocessStacktrace(System::String* stackTrace, bool stripEngineInternalInformation);
    static void SetProjectFolder(System::String* folder) { projectFolder = folder; }
};
} // namespace ZentuEngine
