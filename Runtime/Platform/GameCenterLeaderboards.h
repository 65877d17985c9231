#pragma once
// The game service's leaderboards as the scripts' GcLeaderboard reaches them: a platform leaderboard
// is made (for everyone, or for given player IDs), asked to load a range of scores, polled for
// loading, and released. The platform layer installs its implementation at launch
// (SetGameCenterLeaderboards); without one (no game service, as in the headless player) no
// leaderboard is made, nothing loads and nothing is ever loading.
//
// The results of a load go to the managed GcLeaderboard named by a weak GC handle: the platform layer
// delivers them only while the handle's target is alive. Main thread.
#include <cstdint>
#include <vector>

#include "Runtime/Core/Memory/EngineString.h"
#include "Runtime/Core/Memory/STLAllocator.h"

using GameCenterPlayerIDs = std::vector<EngineString, stl_allocator<EngineString, kMemString>>;

class GameCenterLeaderboards
{
public:
    virtual ~GameCenterLeaderboards() = default;

    // A retained platform leaderboard; null when none can be made.
    virtual void* CreateLeaderboard() = 0;
    virtual void* CreateLeaderboardForPlayers(const GameCenterPlayerIDs& playerIDs) = 0;
    // Sets the category, scopes and range (ranks from `from`, count of them) and starts loading.
    virtual void LoadScores(void* leaderboard, const char* category, int32_t from, int32_t count, int32_t playerScope,
                            int32_t timeScope, uint32_t resultsHandle) = 0;
    virtual bool IsLoading(void* leaderboard) = 0;
    virtual void Release(void* leaderboard) = 0;
};

GameCenterLeaderboards* GetGameCenterLeaderboards();
void SetGameCenterLeaderboards(GameCenterLeaderboards* leaderboards);
