/*
 * Expands the WWW and Network internal-call lists into static tables, hands them to the scripting
 * bridge, then installs the coroutine wait hooks.
 */
#include "Runtime/Network/Web/WebModule.h"

#include "Runtime/Mono/InternalCalls/InternalCallLists.h"
#include "Runtime/Network/Web/NetworkInternalCalls.h"
#include "Runtime/Network/Web/WWWInternalCalls.h"
#include "Runtime/Network/Web/WebRequestWait.h"

namespace
{
const InternalCallEntry kWWWInternalCalls[] = {ZENTU_WWW_INTERNAL_CALLS(ZENTU_INTERNAL_CALL_ENTRY)};
const InternalCallEntry kNetworkInternalCalls[] = {ZENTU_NETWORK_INTERNAL_CALLS(ZENTU_INTERNAL_CALL_ENTRY)};
} // namespace

void RegisterWebModule()
{
    // The entry count comes from the table itself, so a new line in the list macro needs no change
    // here.
    RegisterModuleInternalCalls(kWWWInternalCalls, sizeof(kWWWInternalCalls) / sizeof(kWWWInternalCalls[0]));
    RegisterModuleInternalCalls(kNetworkInternalCalls, sizeof(kNetworkInternalCalls) / sizeof(kNetworkInternalCalls[0]));
    InstallWebRequestWaitHooks();
}
