/*
 * Keeps the script-facing natives in one X-macro list, so that declarations and registration can
 * be produced from the same rows. A row gives the native's name, its managed key, the return type
 * and the parameter list. The parameters stand in parentheses so that their commas do not split
 * the macro argument. The last line hands the rows to ZM_DECLARE_NATIVE; a new row also needs a
 * definition with the same signature.
 */
#pragma once
// The natives of the scripts' SocialPlatforms.GameCenter.GameCenterPlatform: each converts its
// arguments and calls the game-service request of the same role (GameCenterServices.h). Keys in
// ZENTU_GAMECENTERPLATFORM_INTERNAL_CALLS; RegisterPlatformModule registers them.
//
// Main thread. None of them raises.
#include <cstdint>

#include "Platform/ManagedRuntime/InternalCalls.h"

namespace System
{
// Forward declarations are enough because the rows use these types only through pointers.
class Array;
class Object;
class String;
} // namespace System

// Joins the class prefix and the method name as adjacent string literals, so the argument must
// itself be a literal. "Internal_UserID" gives
// "ZentuEngine.SocialPlatforms.GameCenter.GameCenterPlatform::Internal_UserID". The text after the
// colons has to match the managed method's name for the key to find it.
#define ZENTU_GAMECENTER_KEY(method) "ZentuEngine.SocialPlatforms.GameCenter.GameCenterPlatform::" method

// clang-format off
#define ZENTU_GAMECENTERPLATFORM_INTERNAL_CALLS(X) \
    X(GameCenterPlatform_Internal_Authenticate, ZENTU_GAMECENTER_KEY("Internal_Authenticate"), void, ()) \
    X(GameCenterPlatform_Internal_Authenticated, ZENTU_GAMECENTER_KEY("Internal_Authenticated"), bool, ()) \
    X(GameCenterPlatform_Internal_UserName, ZENTU_GAMECENTER_KEY("Internal_UserName"), System::String*, ()) \
    X(GameCenterPlatform_Internal_UserID, ZENTU_GAMECENTER_KEY("Internal_UserID"), System::String*, ()) \
    X(GameCenterPlatform_Internal_Underage, ZENTU_GAMECENTER_KEY("Internal_Underage"), bool, ()) \
    X(GameCenterPlatform_Internal_UserImage, ZENTU_GAMECENTER_KEY("Internal_UserImage"), System::Object*, ()) \
    X(GameCenterPlatform_Internal_LoadFriends, ZENTU_GAMECENTER_KEY("Internal_LoadFriends"), void, ()) \
    X(GameCenterPlatform_Internal_LoadAchievementDescriptions, ZENTU_GAMECENTER_KEY("Internal_LoadAchievementDescriptions"), void, ()) \
    X(GameCenterPlatform_Internal_LoadAchievements, ZENTU_GAMECENTER_KEY("Internal_LoadAchievements"), void, ()) \
    X(GameCenterPlatform_Internal_ReportProgress, ZENTU_GAMECENTER_KEY("Internal_ReportProgress"), void, \
      (System::String * identifier, double percent)) \
    X(GameCenterPlatform_Internal_ReportScore, ZENTU_GAMECENTER_KEY("Internal_ReportScore"), void, \
      (int64_t score, System::String* category)) \
    X(GameCenterPlatform_Internal_LoadScores, ZENTU_GAMECENTER_KEY("Internal_LoadScores"), void, (System::String * category)) \
    X(GameCenterPlatform_Internal_ShowAchievementsUI, ZENTU_GAMECENTER_KEY("Internal_ShowAchievementsUI"), void, ()) \
    X(GameCenterPlatform_Internal_ShowLeaderboardUI, ZENTU_GAMECENTER_KEY("Internal_ShowLeaderboardUI"), void, ()) \
    X(GameCenterPlatform_Internal_LoadUsers, ZENTU_GAMECENTER_KEY("Internal_LoadUsers"), void, (System::Array * userIDs)) \
    X(GameCenterPlatform_Internal_ResetAllAchievements, ZENTU_GAMECENTER_KEY("Internal_ResetAllAchievements"), void, ()) \
    X(GameCenterPlatform_Internal_ShowDefaultAchievementBanner, ZENTU_GAMECENTER_KEY("Internal_ShowDefaultAchievementBanner"), \
      void, (bool value)) \
    X(GameCenterPlatform_Internal_ShowSpecificLeaderboardUI, ZENTU_GAMECENTER_KEY("Internal_ShowSpecificLeaderboardUI"), \
      void, (System::String * leaderboardID, int32_t timeScope))
// clang-format on

ZENTU_GAMECENTERPLATFORM_INTERNAL_CALLS(ZM_DECLARE_NATIVE)
