#include "Runtime/Platform/PlatformModule.h"

#include "Runtime/Mono/InternalCalls/InternalCallLists.h"
#include "Runtime/Platform/GcLeaderboardInternalCalls.h"

namespace
{
const InternalCallEntry kPlatformInternalCalls[] = {ZENTU_GCLEADERBOARD_INTERNAL_CALLS(ZENTU_INTERNAL_CALL_ENTRY)};
} // namespace

void RegisterPlatformModule()
{
    RegisterModuleInternalCalls(kPlatformInternalCalls,
                                sizeof(kPlatformInternalCalls) / sizeof(kPlatformInternalCalls[0]));
}
