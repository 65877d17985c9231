/*
 * Turns managed messages and exceptions into entries of the engine's log. The message methods
 * choose a level and go through one of two helpers, which differ in how they treat a null message;
 * both make the text with ToString() before the single internal log call. Exceptions bypass the
 * helpers and reach the engine as objects, not as text.
 */
#include "Managed/ZentuEngine/Debug.h"

#include "Managed/ZentuEngine/Object.h"
#include "Managed/ZentuEngine/ZentuEngineImage.h"
#include "Platform/ManagedRuntime/StackTrace.h"
#include "Runtime/Mono/BridgeInternalCalls.h"
#include "Runtime/Mono/InternalCalls/PlayerInternalCalls.h"

namespace ZentuEngine
{
namespace
{
ZENTU_BRIDGE_INTERNAL_CALLS(ZM_DECLARE_SLOT)
ZENTU_DEBUG_INTERNAL_CALLS(ZM_DECLARE_SLOT)

constexpr int32_t kLogLevelLog = 0;
constexpr int32_t kLogLevelWarning = 1;
constexpr int32_t kLogLevelError = 2;

void LogOrNullText(int32_t level, System::Object* message)
{
    // ToString() is the message's own override, so it may run script code; if it throws, nothing
    // is logged and the exception reaches the caller.
    System::String* text = message ? message->ToString() : zm::NewString("Null");
    ZM_INTERNAL_CALL(Debug_Internal_Log)(level, text, nullptr);
}

void LogWithContext(int32_t level, System::Object* message, ZentuEngine::Object* context)
{
    // A null message raises here before anything is logged, while a null context is passed on as
    // it is.
    ZM_INTERNAL_CALL(Debug_Internal_Log)(level, zm::NotNull(message)->ToString(), context);
}
} // namespace

void Debug::Log(System::Object* message)
{
    ZM_FRAME();
    LogOrNullText(kLogLevelLog, message);
}

void Debug::LogError(System::Object* message)
{
    ZM_FRAME();
    LogOrNullText(kLogLevelError, message);
}

void Debug::LogError(System::Object* message, ZentuEngine::Object* context)
{
    ZM_FRAME();
    LogWithContext(kLogLevelError, message, context);
}

void Debug::LogWarning(System::Object* message)
{
    ZM_FRAME();
    // Takes the context helper with no context, so LogWarning(null) raises NullReferenceException
    // although LogError(null) logs "Null". Switching helpers would change what scripts observe.
    LogWithContext(kLogLevelWarning, message, nullptr);
}

void Debug::LogWarning(System::Object* message, ZentuEngine::Object* context)
{
    ZM_FRAME();
    LogWithContext(kLogLevelWarning, message, context);
}

void Debug::LogException(System::Exception* exception)
{
    ZM_FRAME();
    // The exception is handed over without a null check on this side, and null stands for no
    // context.
    ZM_INTERNAL_CALL(Debug_Internal_LogException)(exception, nullptr);
}

void Debug::LogException(System::Exception* exception, ZentuEngine::Object* context)
{
    ZM_FRAME();
    ZM_INTERNAL_CALL(Debug_Internal_LogException)(exception, context);
}

bool Debug::get_isDebugBuild()
{
    ZM_FRAME();
    return ZM_INTERNAL_CALL(Debug_get_isDebugBuild)();
}

// Signatures of overloads, named for the registration macros.
using LogMessage = void(System::Object*);
using LogMessageWithContext = void(System::Object*, ZentuEngine::Object*);
using LogExceptionOnly = void(System::Exception*);
using LogExceptionWithContext = void(System::Exception*, ZentuEngine::Object*);

// LogError, LogWarning and LogException are overloaded, so their lines name a signature alias from
// above, while Log has one form and needs none.
ZM_BEGIN_CLASS(Debug, ZentuEngineImage, "ZentuEngine", "Debug")
    ZM_METHOD(Log, zm::MethodAttr::Public)
    ZM_STATIC_METHOD_OVERLOAD(LogError, LogMessage, zm::MethodAttr::Public)
    ZM_STATIC_METHOD_OVERLOAD(LogError, LogMessageWithContext, zm::MethodAttr::Public)
    ZM_STATIC_METHOD_OVERLOAD(LogWarning, LogMessage, zm::MethodAttr::Public)
    ZM_STATIC_METHOD_OVERLOAD(LogWarning, LogMessageWithContext, zm::MethodAttr::Public)
    ZM_STATIC_METHOD_OVERLOAD(LogException, LogExceptionOnly, zm::MethodAttr::Public)
    ZM_STATIC_METHOD_OVERLOAD(LogException, LogExceptionWithContext, zm::MethodAttr::Public)
    ZM_PROPERTY_GET(isDebugBuild, zm::MethodAttr::Public)
ZM_END_CLASS()
} // namespace ZentuEngine
