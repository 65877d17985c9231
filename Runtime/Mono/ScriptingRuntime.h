#pragma once
// The scripting bridge's entry points that the player calls: module registration at start-up, the
// managed methods the loop invokes by name each frame, and the runtime's shutdown. Until the managed
// runtime runs, no method is found: the invocations answer false and do nothing, and no module
// registers.
//
// Main thread.

// Calls the registration function of each engine module in a fixed order.
void RegisterAllModules();
// Invokes "DoSendMouseEvents" of the managed class "SendMouseEvents" with one integer argument;
// false when the method was not found.
bool InvokeSendMouseEvents(int argument);
// Invokes "ZNetStaticUpdate" of "NetworkIdentity" when the runtime found it at start-up.
bool InvokeNetworkStaticUpdate();
// Ends the managed runtime at player cleanup.
void ShutdownScriptingRuntime();
