#pragma once
// The plain records the local game service answers with. They carry no engine or managed types: the
// engine's game-service code turns them into the records scripts receive.
#include <cstdint>
#include <string>
#include <vector>

namespace gameservice
{
// Empty when the request succeeded; otherwise a description of the failure.
using ServiceError = std::string;
using ImageBytes = std::vector<uint8_t>; // a PNG file in memory

struct ServicePlayer
{
    std::string playerID;
    std::string alias;
    bool isFriend = false; // a friend of the local player
};

struct ServiceAchievementDescription
{
    std::string identifier;
    std::string title;
    std::string achievedDescription;
    std::string unachievedDescription;
    bool hidden = false;
    int32_t maximumPoints = 0;
};

struct ServiceAchievement
{
    std::string identifier;
    double percentComplete = 0.0;
    bool completed = false; // percentComplete reached 100
    bool hidden = false;    // the description says so
    int64_t lastReportedDate = 0; // seconds since 1970-01-01
};

struct ServiceScore
{
    std::string category;
    std::string playerID;
    int64_t value = 0;
    int64_t date = 0; // seconds since 1970-01-01
    std::string formattedValue;
    int32_t rank = 0; // from 1
};

// Player scope: 0 everyone, 1 the local player's friends (and the player). Time scope: 0 the last
// day, 1 the last week, 2 all time. Ranks from `from` (1-based), `count` of them. With player IDs,
// only those players' scores are ranked and the range and player scope are ignored.
struct LeaderboardQuery
{
    std::string category;
    std::vector<std::string> playerIDs;
    int32_t playerScope = 0;
    int32_t timeScope = 2;
    int32_t from = 1;
    int32_t count = 10;
};

struct LeaderboardResult
{
    std::vector<ServiceScore> scores; // in rank order
    bool hasLocalPlayerScore = false;
    ServiceScore localPlayerScore;
    uint32_t maxRange = 0; // how many players are ranked in the scopes
    std::string title;
};

enum class ServiceView
{
    kAchievements,
    kLeaderboard
};
} // namespace gameservice
