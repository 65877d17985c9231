#include "Runtime/Mono/ScriptingRuntime.h"

void RegisterAllModules() {}

bool InvokeSendMouseEvents(int)
{
    return false;
}

bool InvokeNetworkStaticUpdate()
{
    return false;
}

void ShutdownScriptingRuntime() {}
