/*
 * Joins the platform services' native function lists into one table, hands it to the scripting
 * bridge, and hooks the keyboard's closing to the scene-loaded callback.
 */
#include "Runtime/Platform/PlatformModule.h"

#include "Runtime/Mono/InternalCalls/InternalCallLists.h"
#include "Runtime/Objects/GlobalCallbacks.h"
#include "Runtime/Platform/GameCenterPlatformInternalCalls.h"
#include "Runtime/Platform/GcLeaderboardInternalCalls.h"
#include "Runtime/Platform/OnScreenKeyboard.h"
#include "Runtime/Platform/SystemInfoInternalCalls.h"
#include "Runtime/Platform/TouchInputInternalCalls.h"

namespace
{
// The lists follow one another without commas, so the separators have to come from the macros'
// expansions. The element count passed at registration is computed from the finished array.
const InternalCallEntry kPlatformInternalCalls[] = {
    ZENTU_GAMECENTERPLATFORM_INTERNAL_CALLS(ZENTU_INTERNAL_CALL_ENTRY)
    ZENTU_GCLEADERBOARD_INTERNAL_CALLS(ZENTU_INTERNAL_CALL_ENTRY)
    ZENTU_TOUCH_INPUT_INTERNAL_CALLS(ZENTU_INTERNAL_CALL_ENTRY)
    ZENTU_REACHABILITY_INTERNAL_CALLS(ZENTU_INTERNAL_CALL_ENTRY)
    ZENTU_SYSTEM_INFO_INTERNAL_CALLS(ZENTU_INTERNAL_CALL_ENTRY)};
} // namespace

void RegisterPlatformModule()
{
    RegisterModuleInternalCalls(kPlatformInternalCalls,
                                sizeof(kPlatformInternalCalls) / sizeof(kPlatformInternalCalls[0]));
    // A loaded scene closes the on-screen keyboard (once, however often the module registers).
    GetGlobalCallbacks().afterSceneLoaded.Unregister(&HideKeyboard);
    // Unregistering first keeps a repeated registration from leaving HideKeyboard in the callback
    // list twice.
    GetGlobalCallbacks().afterSceneLoaded.Register(&HideKeyboard);
}
