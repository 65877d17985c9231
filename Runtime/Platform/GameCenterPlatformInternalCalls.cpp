/*
 * Adapts managed calls to the functions of GameCenterServices.h. Managed strings become UTF-8
 * std::string values on the way in, and the player's name and ID become managed strings on the way
 * out. Numbers, flags and image objects pass through unchanged. No state is kept here, and checks
 * for a supported service or a signed-in player are left to the called functions.
 */
#include "Runtime/Platform/GameCenterPlatformInternalCalls.h"

#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Platform/GameCenterServices.h"

namespace
{
// Going through c_str makes a plain std::string copy that ends at the first NUL character of the
// text.
std::string GameCenterUTF8(System::String* text)
{
    return ScriptingStringArgumentToUTF8(text).c_str();
}
} // namespace

void GameCenterPlatform_Internal_Authenticate()
{
    GameCenterAuthenticate();
}

bool GameCenterPlatform_Internal_Authenticated()
{
    return GameCenterIsAuthenticated();
}

System::String* GameCenterPlatform_Internal_UserName()
{
    // The temporary string lives until the end of this statement, so its c_str stays valid for the
    // call. Without a supported service the text is empty.
    return CreateScriptingString(GameCenterUserName().c_str());
}

System::String* GameCenterPlatform_Internal_UserID()
{
    return CreateScriptingString(GameCenterUserID().c_str());
}

bool GameCenterPlatform_Internal_Underage()
{
    return GameCenterIsUnderage();
}

System::Object* GameCenterPlatform_Internal_UserImage()
{
    return GameCenterUserImage();
}

void GameCenterPlatform_Internal_LoadFriends()
{
    GameCenterLoadFriends();
}

void GameCenterPlatform_Internal_LoadAchievementDescriptions()
{
    GameCenterLoadAchievementDescriptions();
}

void GameCenterPlatform_Internal_LoadAchievements()
{
    GameCenterLoadAchievements();
}

void GameCenterPlatform_Internal_ReportProgress(System::String* identifier, double percent)
{
    GameCenterReportProgress(GameCenterUTF8(identifier), percent);
}

void GameCenterPlatform_Internal_ReportScore(int64_t score, System::String* category)
{
    GameCenterReportScore(score, GameCenterUTF8(category));
}

void GameCenterPlatform_Internal_LoadScores(System::String* category)
{
    GameCenterLoadScores(GameCenterUTF8(category));
}

void GameCenterPlatform_Internal_ShowAchievementsUI()
{
    GameCenterShowAchievementsUI();
}

void GameCenterPlatform_Internal_ShowLeaderboardUI()
{
    GameCenterShowLeaderboardUI();
}

void GameCenterPlatform_Internal_LoadUsers(System::Array* userIDs)
{
    std::vector<std::string> ids;
    for (int32_t i = 0; i < GetScriptingArrayLength(userIDs); ++i)
        ids.push_back(GameCenterUTF8(reinterpret_cast<System::String*>(GetScriptingArrayReferenceElement(userIDs, i))));
    // Order and duplicates are kept. An empty array gives an empty list, which a supported
    // service's load answers with its notification without asking for players.
    GameCenterLoadUsers(ids);
}

void GameCenterPlatform_Internal_ResetAllAchievements()
{
    GameCenterResetAllAchievements();
}

void GameCenterPlatform_Internal_ShowDefaultAchievementBanner(bool value)
{
    GameCenterSetShowDefaultAchievementBanner(value);
}

void GameCenterPlatform_Internal_ShowSpecificLeaderboardUI(System::String* leaderboardID, int32_t timeScope)
{
    GameCenterShowSpecificLeaderboardUI(GameCenterUTF8(leaderboardID), timeScope);
}
