#pragma once
// GameServiceStore: what the local game service keeps between runs, in one SQLite file: players and
// their photos, friendships, achievement descriptions with their images, each player's achievement
// progress, leaderboards and every reported score.
//
// Every statement binds its values: identifiers, aliases and categories come from scripts and
// players and never become part of an SQL text. A store opened with an empty path lives in memory.
//
// One thread at a time: the service calls it from its service thread only, and tests before the
// service starts. Each write is its own transaction.
#include <cstdint>
#include <string>
#include <vector>

#include "Platform/GameService/GameServiceRecords.h"

struct sqlite3;

namespace gameservice
{
class GameServiceStore
{
public:
    GameServiceStore() = default;
    ~GameServiceStore();
    GameServiceStore(const GameServiceStore&) = delete;
    GameServiceStore& operator=(const GameServiceStore&) = delete;

    // Creates the tables when missing. False, with the reason in error, when the file cannot be
    // opened or its tables made; the store then answers every request with an error.
    bool Open(const std::string& path, std::string& error);
    bool IsOpen() const { return m_Database != nullptr; }

    // ---- Content (set up by tools, tests and the service's own writes) ----------------------------
    bool PutPlayer(const ServicePlayer& player, const ImageBytes& photo, std::string& error);
    bool PutFriendship(const std::string& playerID, const std::string& friendID, std::string& error);
    bool PutAchievementDescription(const ServiceAchievementDescription& description, const ImageBytes& image,
                                   std::string& error);
    bool PutLeaderboard(const std::string& category, const std::string& title, std::string& error);

    // ---- Queries -----------------------------------------------------------------------------------
    bool FriendIDs(const std::string& playerID, std::vector<std::string>& ids, std::string& error);
    // The known players among ids, in the order of ids; unknown IDs are left out.
    bool Players(const std::string& localPlayerID, const std::vector<std::string>& ids,
                 std::vector<ServicePlayer>& players, std::string& error);
    // False with an error when the player is unknown or has no photo.
    bool PlayerPhoto(const std::string& playerID, ImageBytes& photo, std::string& error);
    bool AchievementDescriptions(std::vector<ServiceAchievementDescription>& descriptions, std::string& error);
    bool AchievementImage(const std::string& identifier, ImageBytes& image, std::string& error);
    // The player's reported achievements, in the order they were first reported.
    bool Achievements(const std::string& playerID, std::vector<ServiceAchievement>& achievements, std::string& error);
    // Keeps the higher of the stored and the new percent; the date is the report's.
    bool ReportAchievement(const std::string& playerID, const std::string& identifier, double percent, int64_t date,
                           std::string& error);
    bool ResetAchievements(const std::string& playerID, std::string& error);
    bool ReportScore(const std::string& playerID, const std::string& category, int64_t value, int64_t date,
                     std::string& error);
    // Each player's best score in the query's scopes, ranked by value (higher first; ties: earlier date,
    // then player ID), cut to the query's range.
    bool LoadScores(const std::string& localPlayerID, const LeaderboardQuery& query, int64_t now,
                    LeaderboardResult& result, std::string& error);

private:
    bool Fail(const char* what, std::string& error) const;

    sqlite3* m_Database = nullptr;
};
} // namespace gameservice
