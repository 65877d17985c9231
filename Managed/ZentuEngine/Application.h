#pragma once
// ZentuEngine.Application: the running player as scripts see it (quit, levels, paths, version, frame
// rate) and the scripts' log handlers, which the engine calls through CallLogCallback for every log
// message. Main thread, except CallLogCallback, which runs on the thread that logged.
#include <cstdint>

#include "Platform/ManagedRuntime/Delegate.h"
#include "Platform/ManagedRuntime/Registration.h"
#include "Platform/ManagedRuntime/String.h"

namespace ZentuEngine
{
class AsyncOperation;

// The type of a log entry as the log handlers receive it.
enum class LogType : int32_t
{
    Error = 0,
    Assert = 1,
    Warning = 2,
    Log = 3,
    Exception = 4,
};
ZM_DECLARE_ENUM(LogType);

// (message text, stack-trace text, log type).
class LogMessageHandler : public System::MulticastDelegate
{
    ZM_CLASS(LogMessageHandler, System::MulticastDelegate)
public:
    // The native-call form, for a handler that is a native function
    // void (const char* message, const char* stackTrace, int32_t type): both texts are handed over
    // as UTF-8 copies that live for the call only.
    static void NativeCall(System::Object* function, System::String* message, System::String* stackTrace, LogType type);
};

class Application : public System::Object
{
    ZM_CLASS(Application, System::Object)
public:
    // Called for messages logged on the main thread only, and for messages of any thread.
    static LogMessageHandler* s_LogCallbackHandler;
    static LogMessageHandler* s_LogCallbackHandlerThreaded;

    static void Quit();
    static System::String* get_loadedLevelName();
    // The load is queued and the operation returned at once; null (logged) for an unknown level.
    static AsyncOperation* LoadLevelAsync(System::String* levelName);
    static AsyncOperation* LoadLevelAsync(int32_t index);
    static AsyncOperation* LoadLevelAsync(System::String* levelName, int32_t index, bool additive,
                                          bool mustCompleteNextFrame);
    static bool get_isPlaying();
    // The platform number; this player reports 8.
    static int32_t get_platform();
    static bool get_isEditor();
    static System::String* get_dataPath();
    static System::String* get_zentuVersion();
    static void OpenURL(System::String* url);
    static void set_targetFrameRate(int32_t frameRate);
    // 0 the internet cannot be reached, 1 through the carrier's data network, 2 through a local network.
    static int32_t get_internetReachability();

    // The engine's entry for every log message; the handlers' exceptions reach the engine's caller.
    static void CallLogCallback(System::String* message, System::String* stackTrace, LogType type);
    static void CallLogCallback(System::String* message, System::String* stackTrace, LogType type,
                                bool invokedOnMainThread);
};
} // namespace ZentuEngine
