/*
 * Holds the pointer to the installed leaderboard implementation, null until one is set, without
 * taking ownership of it.
 */
#include "Runtime/Platform/GameCenterLeaderboards.h"

namespace
{
GameCenterLeaderboards* s_GameCenterLeaderboards;
} // namespace

GameCenterLeaderboards* GetGameCenterLeaderboards()
{
    return s_GameCenterLeaderboards;
}

void SetGameCenterLeaderboards(GameCenterLeaderboards* leaderboards)
{
    s_GameCenterLeaderboards = leaderboards;
}
