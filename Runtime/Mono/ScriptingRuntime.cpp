/*
 * Starts and stops the managed runtime, supplies the native behind script logging, and forwards
 * some engine events to managed methods. One flag records whether the runtime is up; the domain
 * and garbage collection calls test it and do nothing useful before the start. The forwarding
 * calls rely on the scripting manager instead, taking their methods from its common table.
 */
#include "Runtime/Mono/ScriptingRuntime.h"

#include "Platform/ManagedRuntime/Domain.h"
#include "Platform/ManagedRuntime/InternalCalls.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"
#include "Runtime/Core/Threads/CurrentThread.h"
#include "Runtime/Core/Utilities/Logging.h"
#include "Runtime/Mono/BridgeInternalCalls.h"
#include "Runtime/Mono/CoroutineInternalCalls.h"
#include "Runtime/Mono/ScriptingBridgeHooks.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Mono/ScriptingManager.h"
#include "Runtime/Mono/ScriptingWrapper.h"

namespace
{
const char* const kRootDomainName = "Zentu Root Domain";
bool s_Initialized = false;

// Log modes of the scripts' log levels.
constexpr unsigned kScriptLogModes[] = {kLogInfo, kLogWarning, kLogError};

// The member pointer names the table entry to read. A missing manager and a method that was not
// found both give an empty reference, so callers need a single test.
ScriptingMethodRef CommonMethod(ScriptingMethodRef CommonScriptingClasses::*member)
{
    ScriptingManager* manager = GetScriptingManagerOrNull();
    return manager ? manager->GetCommonClasses().*member : ScriptingMethodRef();
}
} // namespace

// ---- The bridge's own natives ----------------------------------------------------------------------

// A script exception is reported and the player goes on, also on the main thread: the managed handler
// has logged the exception and its inner exceptions before it calls here, and ending the process would
// turn every script error into a crash.
void UnhandledExceptionHandler_NativeUnhandledExceptionHandler() {}

void Debug_Internal_Log(int32_t level, System::String* message, System::Object* context)
{
    // Levels 0, 1 and 2 index the table of modes; a level outside it, such as -1 or 3, is logged
    // as an assert.
    unsigned mode = level >= 0 && level < 3 ? kScriptLogModes[level] : unsigned(kLogAssert);
    EngineString text = ScriptingStringToUTF8(message);
    ScriptingManager* manager = GetScriptingManagerOrNull();
    zm::ClassRecord* engineObject = manager ? manager->GetCommonClasses().object : nullptr;
    // The instance ID is read only after the context proves to be an engine object's wrapper. A
    // null context, an object of another class or a missing table entry logs with ID 0.
    int instanceID = context && engineObject && IsScriptingSubclassOf(context->GetClass(), engineObject)
                         ? GetInstanceIDFromWrapper(context)
                         : 0;
    LogMessageWithSource(text.c_str(), 0, "", 0, mode, instanceID);
}

void RegisterAllInternalCalls()
{
    ZM_REGISTER_NATIVES(ZENTU_BRIDGE_INTERNAL_CALLS)
    ZM_REGISTER_NATIVES(ZENTU_COROUTINE_INTERNAL_CALLS)
}

// ---- Start and stop --------------------------------------------------------------------------------

int InitializeScriptingRuntime(const char* configFolder, const char* dataFolder, int argumentCount,
                               const char* const* arguments)
{
    // A repeated call reports success as well, but its folders and arguments are ignored.
    if (s_Initialized)
        return 1;
    // The natives, policy, command line and folders are set before the root domain is created, so
    // that it starts with them in place. The flag is set last, once the hooks are installed.
    RegisterAllInternalCalls();
    zm::SetUnhandledExceptionPolicy(0);
    zm::SetCommandLine(argumentCount, arguments, nullptr);
    zm::SetConfigurationFolder(configFolder);
    zm::SetDataFolder(dataFolder);
    zm::CreateRootDomain(kRootDomainName);
    InstallScriptingBridgeHooks();
    s_Initialized = true;
    return 1;
}

bool IsScriptingRuntimeInitialized()
{
    return s_Initialized;
}

void CleanupScriptingRuntime()
{
    // The log hook goes first, so that a message logged during the shutdown no longer reaches for
    // a managed stack trace. This function does not test the flag; ShutdownScriptingRuntime does.
    SetLogMessageHook(nullptr);
    RemoveScriptingBridgeHooks();
    zm::ShutdownRuntime();
    s_Initialized = false;
}

void ShutdownScriptingRuntime()
{
    if (s_Initialized)
        CleanupScriptingRuntime();
}

void* CurrentScriptingDomain()
{
    // The null given while the runtime is down can be passed straight to
    // AttachThreadToScriptingDomain, which ignores it.
    return s_Initialized ? GetScriptingDomain() : nullptr;
}

void AttachThreadToScriptingDomain(void* domain)
{
    if (domain != nullptr)
        AttachThreadToScripting(static_cast<zm::DomainRecord*>(domain));
}

void DetachThreadFromScriptingDomain()
{
    zm::ThreadRecord* thread = GetCurrentScriptingThread();
    // A thread without a record, or with an attach count of zero, is left alone, so a detach
    // without an earlier attach has no effect.
    if (thread != nullptr && zm::AttachCount(thread) > 0)
        DetachThreadFromScripting(thread);
}

void CollectManagedGarbageIfRunning()
{
    if (s_Initialized)
        CollectScriptingGarbage();
}

// ---- Calls the player makes -------------------------------------------------------------------------

void RegisterAllModules() {}

// The result tells whether the method was found, not whether it succeeded: an exception it throws
// is logged by the invocation and the answer is still true.
bool InvokeSendMouseEvents(int argument)
{
    ScriptingMethodRef method = CommonMethod(&CommonScriptingClasses::sendMouseEvents_DoSendMouseEvents);
    if (!method)
        return false;
    ScriptingInvocation invocation(method);
    invocation.AddIntArgument(argument);
    invocation.InvokeDiscardingException();
    return true;
}

bool InvokeNetworkStaticUpdate()
{
    ScriptingMethodRef method = CommonMethod(&CommonScriptingClasses::networkIdentity_ZNetStaticUpdate);
    if (!method)
        return false;
    ScriptingInvocationNoArgs invocation(method);
    invocation.InvokeDiscardingException();
    return true;
}

bool InvokeApplicationLogCallback(const char* message, const char* stackTrace, int logType)
{
    ScriptingMethodRef method = CommonMethod(&CommonScriptingClasses::application_CallLogCallback);
    if (!method)
        return false;
    ScriptingInvocation invocation(method);
    // Arguments are passed by position, so this order has to match the managed method's
    // parameters: message, stack trace, log type.
    invocation.AddStringArgument(message);
    invocation.AddStringArgument(stackTrace);
    invocation.AddEnumArgument(logType);
    invocation.InvokeDiscardingException();
    return true;
}
