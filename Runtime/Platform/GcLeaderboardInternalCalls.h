#pragma once
// The natives of the managed SocialPlatforms.GameCenter.GcLeaderboard: a score load makes the native
// record behind the managed object (the platform leaderboard and a weak handle of the object the
// results go to) and starts loading through the game service (GameCenterLeaderboards); Loading polls
// it; Dispose releases it to the service that made it (also after another was installed). A load on an object that already holds a record releases that record
// first, so repeated loads leak nothing. Keys in ZENTU_GCLEADERBOARD_INTERNAL_CALLS;
// RegisterPlatformModule registers them.
//
// Main thread. None of them raises.
#include <cstdint>

#include "Platform/ManagedRuntime/InternalCalls.h"

namespace System
{
class Array;
class Object;
class String;
} // namespace System

// clang-format off
#define ZENTU_GCLEADERBOARD_INTERNAL_CALLS(X) \
    X(GcLeaderboard_Internal_LoadScores, "ZentuEngine.SocialPlatforms.GameCenter.GcLeaderboard::Internal_LoadScores", void, \
      (System::Object * self, System::String* category, int32_t from, int32_t count, int32_t playerScope, int32_t timeScope)) \
    X(GcLeaderboard_Internal_LoadScoresWithUsers, "ZentuEngine.SocialPlatforms.GameCenter.GcLeaderboard::Internal_LoadScoresWithUsers", \
      void, (System::Object * self, System::String* category, int32_t timeScope, System::Array* userIDs)) \
    X(GcLeaderboard_Loading, "ZentuEngine.SocialPlatforms.GameCenter.GcLeaderboard::Loading", bool, (System::Object * self)) \
    X(GcLeaderboard_Dispose, "ZentuEngine.SocialPlatforms.GameCenter.GcLeaderboard::Dispose", void, (System::Object * self))
// clang-format on

ZENTU_GCLEADERBOARD_INTERNAL_CALLS(ZM_DECLARE_NATIVE)
