#pragma once
// ZentuEngine.Debug: logging from managed code into the engine's log, with the calling script's stack
// trace attached by the scripting bridge. Levels: 0 log, 1 warning, 2 error, others assert.
#include "Platform/ManagedRuntime/Registration.h"
#include "Platform/ManagedRuntime/String.h"

namespace ZentuEngine
{
class Object;

class Debug : public System::Object
{
    ZM_CLASS(Debug, System::Object)
public:
    // The message is the object's ToString(); "Null" for null.
    static void Log(System::Object* message);
    static void LogWarning(System::Object* message);
    static void LogError(System::Object* message);
};
} // namespace ZentuEngine
