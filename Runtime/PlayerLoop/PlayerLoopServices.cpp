#include "Runtime/PlayerLoop/PlayerLoopServices.h"

#include "Runtime/Core/Utilities/StartupCallbacks.h"
#include "Runtime/Mono/ScriptingRuntime.h"

namespace
{
bool s_ModulesInitialized;
} // namespace

namespace PlayerServices
{
void RunMainThreadTasks() {}

void InitializeModulesOnce()
{
    if (s_ModulesInitialized)
        return;
    RegisterAllModules();
    RunInitCallbacksInOrder();
    s_ModulesInitialized = true;
}
void RunModuleInitializeCallbacks() {}
void RunModuleCleanupCallbacks() {}
} // namespace PlayerServices
