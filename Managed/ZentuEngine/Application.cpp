/*
 * Forwards the scripts' questions and requests about the running player to engine natives, and
 * carries log messages the other way, from the engine to script handlers. The public level loads
 * funnel into one four-argument overload that makes the native call. Log messages enter through
 * the three-argument CallLogCallback, which adds whether the current thread is the main one, and
 * the four-argument form then picks between two static handler chains. A handler that is a native
 * function is reached through LogMessageHandler::NativeCall, which converts the strings first.
 */
#include "Managed/ZentuEngine/Application.h"

#include <string>

#include "Managed/ZentuEngine/Delegates.h"
#include "Managed/ZentuEngine/YieldInstructions.h"
#include "Managed/ZentuEngine/ZentuEngineImage.h"
#include "Platform/ManagedRuntime/StackTrace.h"
#include "Runtime/Core/Threads/CurrentThread.h"
#include "Runtime/Mono/InternalCalls/PlayerInternalCalls.h"
#include "Runtime/Platform/SystemInfoInternalCalls.h"

namespace ZentuEngine
{
namespace
{
// Two lists are declared because the natives come from two headers; the methods below use both
// alike through ZM_INTERNAL_CALL.
ZENTU_APPLICATION_INTERNAL_CALLS(ZM_DECLARE_SLOT)
ZENTU_REACHABILITY_INTERNAL_CALLS(ZM_DECLARE_SLOT)
} // namespace

// The function object must wrap a function of exactly the NativeHandler signature, since the cast
// below cannot check it.
void LogMessageHandler::NativeCall(System::Object* function, System::String* message, System::String* stackTrace,
                                   LogType type)
{
    // A null string becomes an empty one, so the native handler receives a valid pointer for both
    // texts.
    std::string messageText = message ? zm::ToUTF8(message) : std::string();
    std::string stackTraceText = stackTrace ? zm::ToUTF8(stackTrace) : std::string();
    using NativeHandler = void (*)(const char*, const char*, int32_t);
    // The two local strings own the bytes behind c_str() and are destroyed on return, so a handler
    // that wants to keep a text has to copy it. The type crosses as its number: LogType::Warning
    // arrives as 2.
    reinterpret_cast<NativeHandler>(zm::NativeFunctionOf(function))(messageText.c_str(), stackTraceText.c_str(),
                                                                     static_cast<int32_t>(type));
}

// Both start out null, as statics do, and CallLogCallback takes null to mean that no handler is
// set.
LogMessageHandler* Application::s_LogCallbackHandler;
LogMessageHandler* Application::s_LogCallbackHandlerThreaded;

void Application::Quit()
{
    ZM_FRAME();
    ZM_INTERNAL_CALL(Application_Quit)();
}

System::String* Application::get_loadedLevelName()
{
    ZM_FRAME();
    return ZM_INTERNAL_CALL(Application_get_loadedLevelName)();
}

// Index -1 goes along with a name, as the level is chosen by name here. The load is not additive
// and is marked to complete in the next frame.
AsyncOperation* Application::LoadLevelAsync(System::String* levelName)
{
    ZM_FRAME();
    return LoadLevelAsync(levelName, -1, false, true);
}

// The null name leaves the index as the only thing that identifies the level; the two flags are
// the same as for a load by name.
AsyncOperation* Application::LoadLevelAsync(int32_t index)
{
    ZM_FRAME();
    return LoadLevelAsync(nullptr, index, false, true);
}

// The one overload that reaches the native. Its result is downcast without a check, so the native
// has to return an AsyncOperation or null.
AsyncOperation* Application::LoadLevelAsync(System::String* levelName, int32_t index, bool additive,
                                            bool mustCompleteNextFrame)
{
    ZM_FRAME();
    return static_cast<AsyncOperation*>(
        ZM_INTERNAL_CALL(Application_LoadLevelAsync)(levelName, index, additive, mustCompleteNextFrame));
}

bool Application::get_isPlaying()
{
    ZM_FRAME();
    return ZM_INTERNAL_CALL(Application_get_isPlaying)();
}

int32_t Application::get_platform()
{
    ZM_FRAME();
    return ZM_INTERNAL_CALL(Application_get_platform)();
}

bool Application::get_isEditor()
{
    ZM_FRAME();
    return ZM_INTERNAL_CALL(Application_get_isEditor)();
}

System::String* Application::get_dataPath()
{
    ZM_FRAME();
    return ZM_INTERNAL_CALL(Application_get_dataPath)();
}

int32_t Application::get_internetReachability()
{
    ZM_FRAME();
    return ZM_INTERNAL_CALL(Application_get_internetReachability)();
}

System::String* Application::get_zentuVersion()
{
    ZM_FRAME();
    return ZM_INTERNAL_CALL(Application_get_zentuVersion)();
}

void Application::OpenURL(System::String* url)
{
    ZM_FRAME();
    ZM_INTERNAL_CALL(Application_OpenURL)(url);
}

void Application::set_targetFrameRate(int32_t frameRate)
{
    ZM_FRAME();
    ZM_INTERNAL_CALL(Application_set_targetFrameRate)(frameRate);
}

// The engine's log dispatch passes three arguments; the thread is the one it runs on.
void Application::CallLogCallback(System::String* message, System::String* stackTrace, LogType type)
{
    // The thread test has to run on the thread that logged, so this call must not be moved to
    // another thread.
    ZM_FRAME();
    CallLogCallback(message, stackTrace, type, CurrentThreadIsMainThread());
}

// A main-thread message goes to s_LogCallbackHandler first and then to the threaded handler as
// well, so a script that sets both hears it twice. A message from a worker thread has
// invokedOnMainThread false and reaches the threaded handler only.
void Application::CallLogCallback(System::String* message, System::String* stackTrace, LogType type,
                                  bool invokedOnMainThread)
{
    ZM_FRAME();
    // Nothing is caught here, so an exception that leaves this chain also keeps the threaded
    // handler from being called.
    if (invokedOnMainThread && s_LogCallbackHandler != nullptr)
        InvokeDelegateChain<void>(s_LogCallbackHandler, message, stackTrace, type);
    if (s_LogCallbackHandlerThreaded != nullptr)
        InvokeDelegateChain<void>(s_LogCallbackHandlerThreaded, message, stackTrace, type);
}

// Signatures of overloads, named for the registration macros.
using LoadLevelByName = AsyncOperation*(System::String*);
using LoadLevelByIndex = AsyncOperation*(int32_t);
using LoadLevelFull = AsyncOperation*(System::String*, int32_t, bool, bool);
using LogCallbackFromEngine = void(System::String*, System::String*, LogType);
using LogCallbackWithThread = void(System::String*, System::String*, LogType, bool);

// LoadLevelAsync and CallLogCallback are overloaded, so a bare name would be ambiguous; each entry
// adds one of the signature aliases above to select its overload. A new overload needs an alias
// and an entry of its own.
ZM_DEFINE_ENUM(LogType, ZentuEngineImage, "ZentuEngine", "LogType")

ZM_BEGIN_CLASS(LogMessageHandler, ZentuEngineImage, "ZentuEngine", "LogMessageHandler")
    ZM_METHOD(NativeCall, zm::MethodAttr::Assembly)
ZM_END_CLASS()

ZM_BEGIN_CLASS(Application, ZentuEngineImage, "ZentuEngine", "Application")
    ZM_STATIC_FIELD(s_LogCallbackHandler, zm::FieldAttr::Private)
    ZM_STATIC_FIELD(s_LogCallbackHandlerThreaded, zm::FieldAttr::Private)
    ZM_METHOD(Quit, zm::MethodAttr::Public)
    ZM_PROPERTY_GET(loadedLevelName, zm::MethodAttr::Public)
    ZM_STATIC_METHOD_OVERLOAD(LoadLevelAsync, LoadLevelByName, zm::MethodAttr::Public)
    ZM_STATIC_METHOD_OVERLOAD(LoadLevelAsync, LoadLevelByIndex, zm::MethodAttr::Public)
    ZM_STATIC_METHOD_OVERLOAD(LoadLevelAsync, LoadLevelFull, zm::MethodAttr::Private)
    ZM_PROPERTY_GET(isPlaying, zm::MethodAttr::Public)
    ZM_PROPERTY_GET(platform, zm::MethodAttr::Public)
    ZM_PROPERTY_GET(isEditor, zm::MethodAttr::Public)
    ZM_PROPERTY_GET(dataPath, zm::MethodAttr::Public)
    ZM_PROPERTY_GET(zentuVersion, zm::MethodAttr::Public)
    ZM_PROPERTY_GET(internetReachability, zm::MethodAttr::Public)
    ZM_METHOD(OpenURL, zm::MethodAttr::Public)
    ZM_METHOD(set_targetFrameRate, zm::MethodAttr::Public)
    ZM_STATIC_METHOD_OVERLOAD(CallLogCallback, LogCallbackFromEngine, zm::MethodAttr::Private)
    ZM_STATIC_METHOD_OVERLOAD(CallLogCallback, LogCallbackWithThread, zm::MethodAttr::Private)
ZM_END_CLASS()
} // namespace ZentuEngine
