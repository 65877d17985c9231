// The game service's leaderboard natives over a fake of the platform's leaderboards: loads make and
// release platform leaderboards (a second load releases the first), the ranges of both load forms,
// polling, disposal twice, and the answers without a game service.
#include <map>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Managed/ZentuEngine/NativeHolders.h"
#include "Platform/ManagedRuntime/Array.h"
#include "Platform/ManagedRuntime/GCHandle.h"
#include "Platform/ManagedRuntime/InternalCalls.h"
#include "Runtime/Mono/InternalCalls/InternalCallLists.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Platform/GameCenterLeaderboards.h"
#include "Runtime/Platform/GcLeaderboardInternalCalls.h"
#include "Tests/Runtime/Mono/NativesTestEnvironment.h"

namespace
{
// Leaderboards are numbered from 1; the fake remembers which are alive and what was asked of them.
class FakeLeaderboards : public GameCenterLeaderboards
{
public:
    void* CreateLeaderboard() override { return Make(); }
    void* CreateLeaderboardForPlayers(const GameCenterPlayerIDs& playerIDs) override
    {
        // Copies the IDs, so the test can compare them after the native call has returned.
        players.assign(playerIDs.begin(), playerIDs.end());
        return Make();
    }
    void LoadScores(void* leaderboard, const char* category, int32_t from, int32_t count, int32_t playerScope,
                    int32_t timeScope, uint32_t resultsHandle) override
    {
        // One line per load: the leaderboard's number, category, first rank, count, player scope
        // and time scope. "1 reef.depth 5 25 1 0" is thus leaderboard 1 asked for 25 ranks from 5.
        loads.push_back(std::to_string(reinterpret_cast<uintptr_t>(leaderboard)) + " " + category + " " +
                        std::to_string(from) + " " + std::to_string(count) + " " + std::to_string(playerScope) + " " +
                        std::to_string(timeScope));
        // Resolves the handle at once and keeps only the object, to compare it with the managed
        // leaderboard that asked.
        lastResults = zm::GCHandleTarget(resultsHandle);
    }
    // A leaderboard counts as loading for as long as it is alive, so a true answer also proves
    // that the question reached this fake.
    bool IsLoading(void* leaderboard) override { return alive.count(reinterpret_cast<uintptr_t>(leaderboard)) != 0; }
    void Release(void* leaderboard) override
    {
        // erase returns 1 only for a number that is still in the set, so a double release fails
        // the test at the place where it happens.
        EXPECT_EQ(1u, alive.erase(reinterpret_cast<uintptr_t>(leaderboard))) << "released twice or never made";
    }

    std::set<uintptr_t> alive;
    std::vector<std::string> loads;
    std::vector<std::string> players;
    System::Object* lastResults = nullptr;

private:
    void* Make()
    {
        // Incremented before use, so the first handle is 1 and none is null, which could be taken
        // for no leaderboard.
        alive.insert(++m_Next);
        return reinterpret_cast<void*>(m_Next);
    }
    uintptr_t m_Next = 0;
};

class GcLeaderboardInternalCalls : public testing::Test
{
protected:
    void SetUp() override { SetGameCenterLeaderboards(&m_Platform); }
    void TearDown() override { SetGameCenterLeaderboards(nullptr); }

    FakeLeaderboards m_Platform;
};

// Any object with a pointer first stands in for the managed leaderboard.
System::Object* NewManagedLeaderboard()
{
    return zm::New<ZentuEngine::Gradient>();
}

// Reads the pointer the natives keep in the managed object: set by a load, null again after
// disposal.
void* RecordOf(System::Object* leaderboard)
{
    return static_cast<ZentuEngine::Gradient*>(leaderboard)->m_Ptr;
}

TEST_F(GcLeaderboardInternalCalls, ALoadMakesALeaderboardForTheObjectAndASecondLoadReleasesTheFirst)
{
    System::Object* board = NewManagedLeaderboard();
    GcLeaderboard_Internal_LoadScores(board, CreateScriptingString("reef.depth"), 5, 25, 1, 0);
    EXPECT_EQ((std::vector<std::string>{"1 reef.depth 5 25 1 0"}), m_Platform.loads);
    EXPECT_EQ(board, m_Platform.lastResults) << "results go to the managed object";
    EXPECT_TRUE(GcLeaderboard_Loading(board));

    GcLeaderboard_Internal_LoadScores(board, CreateScriptingString("reef.depth"), 1, 10, 0, 2);
    // The second load got number 2 and number 1 is gone, so one managed object holds at most one
    // platform leaderboard.
    EXPECT_EQ((std::set<uintptr_t>{2}), m_Platform.alive) << "the first platform leaderboard was released";

    GcLeaderboard_Dispose(board);
    EXPECT_TRUE(m_Platform.alive.empty());
    EXPECT_EQ(nullptr, RecordOf(board));
    // The record is already null, so nothing is released again; the fake would report it
    // otherwise. Disposing a null object is accepted too.
    GcLeaderboard_Dispose(board);
    GcLeaderboard_Dispose(nullptr);
    EXPECT_FALSE(GcLeaderboard_Loading(board));
}

TEST_F(GcLeaderboardInternalCalls, LoadsForGivenPlayersAskForTheFirstTenRanksOfEveryone)
{
    System::Object* board = NewManagedLeaderboard();
    System::Array* ids = CreateScriptingArray(zm::ClassOf<System::String*>(), 2);
    *ScriptingArrayReferenceElementAddress(ids, 0) = CreateScriptingString("G:1");
    *ScriptingArrayReferenceElementAddress(ids, 1) = CreateScriptingString("G:2");
    // This form passes only the time scope, here 1. The native fills in first rank 1, count 10 and
    // player scope 0, which gives the "1 10 0" in the middle of the recorded line.
    GcLeaderboard_Internal_LoadScoresWithUsers(board, CreateScriptingString("reef.fish"), 1, ids);
    EXPECT_EQ((std::vector<std::string>{"G:1", "G:2"}), m_Platform.players);
    EXPECT_EQ((std::vector<std::string>{"1 reef.fish 1 10 0 1"}), m_Platform.loads);
    GcLeaderboard_Dispose(board);
}

TEST_F(GcLeaderboardInternalCalls, WithoutAGameServiceNothingLoadsAndNothingLeaks)
{
    SetGameCenterLeaderboards(nullptr);
    System::Object* board = NewManagedLeaderboard();
    GcLeaderboard_Internal_LoadScores(board, CreateScriptingString("reef.depth"), 1, 1, 0, 2);
    // The record is made even though no platform leaderboard could be, so later calls must cope
    // with a record that has nothing behind it.
    EXPECT_NE(nullptr, RecordOf(board));
    EXPECT_FALSE(GcLeaderboard_Loading(board));
    // A second load replaces such an empty record, and there must be no attempt to release a
    // platform leaderboard for it.
    GcLeaderboard_Internal_LoadScores(board, CreateScriptingString("reef.depth"), 1, 1, 0, 2);
    GcLeaderboard_Dispose(board);
    EXPECT_EQ(nullptr, RecordOf(board));
    EXPECT_TRUE(m_Platform.loads.empty());
    EXPECT_FALSE(GcLeaderboard_Loading(nullptr));
}

TEST_F(GcLeaderboardInternalCalls, ALeaderboardGoesBackToItsServiceAfterTheServiceWasUninstalled)
{
    System::Object* board = NewManagedLeaderboard();
    GcLeaderboard_Internal_LoadScores(board, CreateScriptingString("reef.depth"), 1, 1, 0, 2);
    SetGameCenterLeaderboards(nullptr);
    // The record remembers the service that made its leaderboard. Asking the currently installed
    // one, which is none, would give false here and would leave Dispose with nobody to release to.
    EXPECT_TRUE(GcLeaderboard_Loading(board)) << "its service still has it";
    GcLeaderboard_Dispose(board);
    EXPECT_TRUE(m_Platform.alive.empty()) << "the leaderboard leaked";
}

TEST(PlatformModule, RegistrationBindsTheGameServiceTouchAndKeyboardKeys)
{
    // The program also binds the textures module's keys, which the game service's images need.
    const std::set<std::string> platformClasses = {"Input", "SocialPlatforms.GameCenter.GameCenterPlatform",
                                                   "SocialPlatforms.GameCenter.GcLeaderboard", "TouchScreenKeyboard"};
    // Counts keys by class. Comparing whole maps below catches a class with no keys at all as well
    // as a wrong number, because only classes that were met get an entry.
    std::map<std::string, int> perClass;
    for (const std::string& key : BoundModuleInternalCallKeys())
    {
        // Takes the class part of a key, so that keys of other modules can be skipped by name.
        // When an internal call is added to or removed from one of the four classes, its number
        // below has to change with it.
        const std::string className = InternalCallClassPart(key.c_str()).c_str();
        if (platformClasses.count(className) != 0)
            ++perClass[className];
    }
    EXPECT_EQ((std::map<std::string, int>{{"Input", 3},
                                          {"SocialPlatforms.GameCenter.GameCenterPlatform", 18},
                                          {"SocialPlatforms.GameCenter.GcLeaderboard", 4},
                                          {"TouchScreenKeyboard", 9}}),
              perClass);
}
} // namespace
