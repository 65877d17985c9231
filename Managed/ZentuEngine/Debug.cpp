#include "Managed/ZentuEngine/Debug.h"

#include "Managed/ZentuEngine/ZentuEngineImage.h"
#include "Platform/ManagedRuntime/StackTrace.h"
#include "Runtime/Mono/BridgeInternalCalls.h"

namespace ZentuEngine
{
namespace
{
ZENTU_BRIDGE_INTERNAL_CALLS(ZM_DECLARE_SLOT)

void LogAtLevel(int32_t level, System::Object* message)
{
    System::String* text = message ? message->ToString() : zm::NewString("Null");
    ZM_INTERNAL_CALL(Debug_Internal_Log)(level, text, nullptr);
}
} // namespace

void Debug::Log(System::Object* message)
{
    ZM_FRAME();
    LogAtLevel(0, message);
}

void Debug::LogWarning(System::Object* message)
{
    ZM_FRAME();
    LogAtLevel(1, message);
}

void Debug::LogError(System::Object* message)
{
    ZM_FRAME();
    LogAtLevel(2, message);
}

ZM_BEGIN_CLASS(Debug, ZentuEngineImage, "ZentuEngine", "Debug")
    ZM_METHOD(Log, zm::MethodAttr::Public)
    ZM_METHOD(LogWarning, zm::MethodAttr::Public)
    ZM_METHOD(LogError, zm::MethodAttr::Public)
ZM_END_CLASS()
} // namespace ZentuEngine
