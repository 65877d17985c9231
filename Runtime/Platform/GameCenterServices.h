#pragma once
// The engine's game-service requests, made by the natives of the scripts' GameCenterPlatform: each
// starts a request of the installed game service and delivers its answer to the managed receivers
// (GameCenterCallbacks.h): data at once from the completion handler, the final notification queued
// for the player loop. Achievement progress goes through a cache of the player's achievements so
// that progress that is not above what is known is never reported.
//
// The platform layer installs the service at launch (SetGameCenterService) with the device's system
// version, which decides what the service offers (from "4.1" at all; player photos from "5.0").
// Without a service nothing is supported: authentication answers 0 at once, names are empty, and
// the other requests do nothing.
//
// Requests: main thread. Completions run on the service's thread; the state they share with the
// main thread (the cache, the local player's image, the per-request counters) is guarded.
#include <cstdint>
#include <string>
#include <vector>

#include "Platform/GameService/GameServiceRecords.h"
#include "Runtime/Core/Memory/EngineString.h"

namespace gameservice
{
class GameService;
}
namespace System
{
class Object;
}
struct GcScoreData;

// null uninstalls (tests and shutdown); the cache, the image and the banner flag are reset.
void SetGameCenterService(gameservice::GameService* service, const char* systemVersion);
gameservice::GameService* GetGameCenterService();

bool GameCenterIsSupported();
void GameCenterAuthenticate();
bool GameCenterIsAuthenticated();
EngineString GameCenterUserName();
EngineString GameCenterUserID();
bool GameCenterIsUnderage();
// The local player's photo once authenticated; otherwise a new placeholder, which is kept.
System::Object* GameCenterUserImage();
void GameCenterLoadFriends();
void GameCenterLoadUsers(const std::vector<std::string>& playerIDs);
void GameCenterLoadAchievementDescriptions();
void GameCenterLoadAchievements();
void GameCenterReportProgress(const std::string& identifier, double percent);
void GameCenterResetAllAchievements();
void GameCenterSetShowDefaultAchievementBanner(bool show);
void GameCenterReportScore(int64_t score, const std::string& category);
// The best score of the category: range 1, length 1, all time.
void GameCenterLoadScores(const std::string& category);
void GameCenterShowAchievementsUI();
void GameCenterShowLeaderboardUI();
void GameCenterShowSpecificLeaderboardUI(const std::string& category, int32_t timeScope);

// ---- Textures and records, shared with the leaderboards -----------------------------------------------
// A 76 x 76 texture of format 5 without mip maps, its pixels zero; its managed wrapper.
System::Object* CreatePlaceholderPlayerImage();
// A texture with the decoded image; its wrapper, also when the bytes do not decode.
System::Object* TextureFromImageBytes(const gameservice::ImageBytes& image);
// The photo when one came (even with an error), else a placeholder.
System::Object* TextureFromPlayerPhoto(const gameservice::ImageBytes& photo, const gameservice::ServiceError& error);
// Managed strings are made here: the caller holds the thread attached.
void FillScoreData(const gameservice::ServiceScore& score, GcScoreData& record);
