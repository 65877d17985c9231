#pragma once
// Start and stop of the managed runtime, and the entry points the application shell and the player
// loop call into managed code.
//
// The application shell starts the runtime first thing in its engine start without graphics, before
// anything touches managed code:
//
//   if (!InitializeScriptingRuntime(managedFolder, managedFolder, 1, emptyArgument))
//       { print a line saying the runtime could not start; exit(1); }
//
// where managedFolder is the bundle's "Data/Managed". The scripting manager (MonoManager) then wakes
// when the global managers load; until it does, the invocations below find no method and answer false.
// The player's clean-up ends the runtime with ShutdownScriptingRuntime.
//
// Main thread.

// Registers every internal call, sets the runtime's unhandled-exception policy (0), command line and
// folders, starts the runtime with its root domain and installs the bridge into the engine's seams.
// Answers 1; a second call does nothing and answers 1 too.
int InitializeScriptingRuntime(const char* configFolder, const char* dataFolder, int argumentCount,
                               const char* const* arguments);
bool IsScriptingRuntimeInitialized();
// Removes the log-message hook and the seams, then shuts the runtime down: no managed code runs after.
void CleanupScriptingRuntime();
// The player's clean-up: CleanupScriptingRuntime when the runtime was started.
void ShutdownScriptingRuntime();
// Registers the natives of every internal call the engine implements, each key once, from the one
// table of per-class lists (InternalCalls/InternalCallLists.h), classes in case-insensitive order.
void RegisterAllInternalCalls();

// The scene loading's seams to the runtime. The domain is null while the runtime does not run; the
// loading thread attaches only to a domain and detaches only what it attached; a collection runs only
// in a running runtime.
void* CurrentScriptingDomain();
void AttachThreadToScriptingDomain(void* domain);
void DetachThreadFromScriptingDomain();
void CollectManagedGarbageIfRunning();

// Calls the registration function of each engine module in a fixed order.
void RegisterAllModules();
// Invokes SendMouseEvents.DoSendMouseEvents with the argument; false when the method was not found.
bool InvokeSendMouseEvents(int argument);
// Invokes NetworkIdentity.ZNetStaticUpdate when the scripting manager found it.
bool InvokeNetworkStaticUpdate();
// Hands one log entry to the scripts' log handlers: Application.CallLogCallback(message, stack trace,
// log type). False when the method was not found. Exceptions it raises are logged.
bool InvokeApplicationLogCallback(const char* message, const char* stackTrace, int logType);
