#include "Runtime/Platform/GcLeaderboardInternalCalls.h"

#include <cstring>

#include "Platform/ManagedRuntime/GCHandle.h"
#include "Platform/ManagedRuntime/Object.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Platform/GameCenterLeaderboards.h"

namespace
{
// The record behind a managed GcLeaderboard. The managed object is held weakly: the record lives in
// memory the collector does not scan, and results must not revive an object scripts dropped.
// The leaderboard goes back to the service that made it, also when another one (or none) has been
// installed since.
struct GcLeaderboardRecord
{
    void* leaderboard;
    uint32_t managedHandle;
    GameCenterLeaderboards* owner;
};

GcLeaderboardRecord* LeaderboardRecordOf(System::Object* self)
{
    GcLeaderboardRecord* record = nullptr;
    if (self != nullptr)
        std::memcpy(&record, reinterpret_cast<const char*>(self) + zm::kObjectHeaderSize, sizeof(record));
    return record;
}

void SetLeaderboardRecord(System::Object* self, GcLeaderboardRecord* record)
{
    std::memcpy(reinterpret_cast<char*>(self) + zm::kObjectHeaderSize, &record, sizeof(record));
}

void ReleaseLeaderboardRecord(System::Object* self)
{
    GcLeaderboardRecord* record = LeaderboardRecordOf(self);
    if (record == nullptr)
        return;
    if (record->leaderboard != nullptr && record->owner != nullptr)
        record->owner->Release(record->leaderboard);
    zm::FreeGCHandle(record->managedHandle);
    delete record;
    SetLeaderboardRecord(self, nullptr);
}

// Replaces the object's record with one for the leaderboard and starts loading into it.
void StartLeaderboardLoad(System::Object* self, void* leaderboard, System::String* category, int32_t from,
                          int32_t count, int32_t playerScope, int32_t timeScope)
{
    ReleaseLeaderboardRecord(self);
    auto* record = new GcLeaderboardRecord{leaderboard, zm::NewGCHandle(self, zm::GCHandleKind::Weak),
                                           leaderboard != nullptr ? GetGameCenterLeaderboards() : nullptr};
    SetLeaderboardRecord(self, record);
    if (leaderboard != nullptr)
        record->owner->LoadScores(leaderboard, ScriptingStringArgumentToUTF8(category).c_str(), from, count,
                                             playerScope, timeScope, record->managedHandle);
}
} // namespace

void GcLeaderboard_Internal_LoadScores(System::Object* self, System::String* category, int32_t from, int32_t count,
                                       int32_t playerScope, int32_t timeScope)
{
    if (self == nullptr)
        return;
    void* leaderboard = GetGameCenterLeaderboards() ? GetGameCenterLeaderboards()->CreateLeaderboard() : nullptr;
    StartLeaderboardLoad(self, leaderboard, category, from, count, playerScope, timeScope);
}

void GcLeaderboard_Internal_LoadScoresWithUsers(System::Object* self, System::String* category, int32_t timeScope,
                                                System::Array* userIDs)
{
    if (self == nullptr)
        return;
    void* leaderboard = nullptr;
    if (GetGameCenterLeaderboards() != nullptr)
    {
        GameCenterPlayerIDs ids;
        for (int32_t i = 0; i < GetScriptingArrayLength(userIDs); ++i)
            ids.push_back(ScriptingStringArgumentToUTF8(
                reinterpret_cast<System::String*>(GetScriptingArrayReferenceElement(userIDs, i))));
        leaderboard = GetGameCenterLeaderboards()->CreateLeaderboardForPlayers(ids);
    }
    // Scores of given players: the first ten ranks, whoever plays.
    StartLeaderboardLoad(self, leaderboard, category, 1, 10, 0, timeScope);
}

bool GcLeaderboard_Loading(System::Object* self)
{
    GcLeaderboardRecord* record = LeaderboardRecordOf(self);
    if (record == nullptr || record->leaderboard == nullptr || record->owner == nullptr)
        return false;
    return record->owner->IsLoading(record->leaderboard);
}

void GcLeaderboard_Dispose(System::Object* self)
{
    if (self != nullptr)
        ReleaseLeaderboardRecord(self);
}
