#pragma once
// ZentuEngine.Debug: logging from managed code into the engine's log, with the calling script's stack
// trace attached by the scripting bridge. Levels: 0 log, 1 warning, 2 error, others assert. The context
// object contributes only its instance ID to the entry.
#include "Platform/ManagedRuntime/Exception.h"
#include "Platform/ManagedRuntime/Registration.h"
#include "Platform/ManagedRuntime/String.h"

namespace ZentuEngine
{
class Object;

class Debug : public System::Object
{
    ZM_CLASS(Debug, System::Object)
public:
    // The message is the object's ToString(); "Null" for a null message.
    static void Log(System::Object* message);
    static void LogError(System::Object* message);
    // A null message raises NullReferenceException in these.
    static void LogError(System::Object* message, ZentuEngine::Object* context);
    static void LogWarning(System::Object* message);
    static void LogWarning(System::Object* message, ZentuEngine::Object* context);
    // Message and stack trace of the exception, logged as an error.
    static void LogException(System::Exception* exception);
    static void LogException(System::Exception* exception, ZentuEngine::Object* context);
    // The build's development flag.
    static bool get_isDebugBuild();
};
} // namespace ZentuEngine
