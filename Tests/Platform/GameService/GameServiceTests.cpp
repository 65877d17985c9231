// The local game service: the store keeps what players send (values that look like SQL stay values),
// leaderboards rank and cut by scope and range, completions run in order on the service thread, and
// the switches deny authentication, fail loads and reports and dismiss the screen.
#include <pthread.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Platform/GameService/GameService.h"

namespace
{
using gameservice::GameService;
using gameservice::GameServiceSettings;
using gameservice::GameServiceStore;
using gameservice::LeaderboardQuery;
using gameservice::LeaderboardResult;
using gameservice::ServiceAchievement;
using gameservice::ServiceError;

// A fixed present for the store and the service clock, so that the time scopes do not depend on
// when the test runs.
constexpr int64_t kNow = 1700000000;
constexpr int64_t kDay = 24 * 60 * 60;

// An ASSERT leaves only the function it stands in, so a failure here is recorded while the calling
// test goes on. The same holds for Score and Authenticate.
void Put(GameServiceStore& store, const std::string& id, const std::string& alias)
{
    std::string error;
    ASSERT_TRUE(store.PutPlayer({id, alias, false}, {}, error)) << error;
}

void Score(GameServiceStore& store, const std::string& player, int64_t value, int64_t date,
           const std::string& category = "reef.depth")
{
    std::string error;
    ASSERT_TRUE(store.ReportScore(player, category, value, date, error)) << error;
}

// Flattens each score to "rank player value", for example "1 G:2 90", so that order, rank and
// value are compared together.
std::vector<std::string> Ranked(const LeaderboardResult& result)
{
    std::vector<std::string> lines;
    for (const auto& score : result.scores)
        lines.push_back(std::to_string(score.rank) + " " + score.playerID + " " + score.formattedValue);
    return lines;
}

TEST(GameServiceStore, ValuesThatLookLikeSqlAreStoredAsTheyAre)
{
    GameServiceStore store;
    std::string error;
    ASSERT_TRUE(store.Open("", error)) << error;
    // Used as player, as alias in a similar form and as leaderboard category, so the quote passes
    // through several columns and queries.
    const std::string hostile = "x'); DROP TABLE players; --";
    Put(store, hostile, "Robert'); DELETE FROM scores; --");
    Put(store, "G:2", "Eve");
    Score(store, hostile, 7, kNow, hostile);
    // Pasted unescaped into a condition, this identifier would make it true for every row. The
    // empty result for G:2 below shows that it is handled as plain text.
    ASSERT_TRUE(store.ReportAchievement(hostile, "a' OR '1'='1", 40.0, kNow, error)) << error;

    std::vector<gameservice::ServicePlayer> players;
    ASSERT_TRUE(store.Players("G:2", {hostile, "G:2"}, players, error)) << error;
    ASSERT_EQ(2u, players.size());
    EXPECT_EQ("Robert'); DELETE FROM scores; --", players[0].alias);
    LeaderboardResult result;
    // Eve asks, yet the score found is the other player's: the category is matched by its exact
    // text, quote included.
    ASSERT_TRUE(store.LoadScores("G:2", LeaderboardQuery{hostile, {}, 0, 2, 1, 10}, kNow, result, error)) << error;
    EXPECT_EQ((std::vector<std::string>{"1 " + hostile + " 7"}), Ranked(result));
    std::vector<ServiceAchievement> achievements;
    ASSERT_TRUE(store.Achievements(hostile, achievements, error)) << error;
    ASSERT_EQ(1u, achievements.size());
    EXPECT_EQ("a' OR '1'='1", achievements[0].identifier);
    EXPECT_TRUE(store.Achievements("G:2", achievements, error));
    EXPECT_TRUE(achievements.empty()) << "a quoted identifier matched another player's rows";
}

TEST(GameServiceStore, LeaderboardsRankEachPlayersBestInTheScopesAndCutTheRange)
{
    GameServiceStore store;
    std::string error;
    ASSERT_TRUE(store.Open("", error)) << error;
    ASSERT_TRUE(store.PutLeaderboard("reef.depth", "Deepest dive", error));
    // The queries below are asked by G:1, so the friends scope covers G:1 and G:3.
    ASSERT_TRUE(store.PutFriendship("G:1", "G:3", error));
    Score(store, "G:1", 50, kNow - 10);
    Score(store, "G:1", 80, kNow - 3 * kDay); // the best, but not today
    // Older than a week, so this top score counts only in the all-time scope.
    Score(store, "G:2", 90, kNow - 20 * kDay);
    Score(store, "G:3", 60, kNow - 100);
    Score(store, "G:4", 60, kNow - 200); // ties with G:3: the earlier score ranks first
    // Another category; it must not add a fifth player to the results.
    Score(store, "G:5", 1, kNow, "reef.fish");

    struct Case
    {
        const char* name;
        // In order: category, given players, player scope (0 everyone, 1 friends), time scope (0
        // today, 1 this week, 2 all time), first rank counted from 1, and number of ranks.
        LeaderboardQuery query;
        std::vector<std::string> expected;
        // The number of players ranked before the range is cut: 4 even when two lines or none are
        // returned.
        uint32_t maxRange;
    };
    // Each player counts once, with the best score inside the time scope: G:1 has 80 for the week
    // but 50 for today, which drops it behind the two 60s. Ranks are given within the selection,
    // so G:3 is fourth among everyone but second among friends or given players. A range past the
    // end succeeds with no scores.
    const Case cases[] = {
        {"all time, everyone", {"reef.depth", {}, 0, 2, 1, 10}, {"1 G:2 90", "2 G:1 80", "3 G:4 60", "4 G:3 60"}, 4},
        {"a range in the middle", {"reef.depth", {}, 0, 2, 2, 2}, {"2 G:1 80", "3 G:4 60"}, 4},
        {"a range past the end", {"reef.depth", {}, 0, 2, 9, 5}, {}, 4},
        {"this week", {"reef.depth", {}, 0, 1, 1, 10}, {"1 G:1 80", "2 G:4 60", "3 G:3 60"}, 3},
        {"today", {"reef.depth", {}, 0, 0, 1, 10}, {"1 G:4 60", "2 G:3 60", "3 G:1 50"}, 3},
        {"friends only", {"reef.depth", {}, 1, 2, 1, 10}, {"1 G:1 80", "2 G:3 60"}, 2},
        {"given players ignore the range", {"reef.depth", {"G:3", "G:2"}, 0, 2, 5, 1}, {"1 G:2 90", "2 G:3 60"}, 2},
    };
    for (const Case& c : cases)
    {
        LeaderboardResult result;
        ASSERT_TRUE(store.LoadScores("G:1", c.query, kNow, result, error)) << error;
        EXPECT_EQ(c.expected, Ranked(result)) << c.name;
        EXPECT_EQ(c.maxRange, result.maxRange) << c.name;
        EXPECT_EQ("Deepest dive", result.title);
    }
    LeaderboardResult result;
    // A range of one holds only G:2 with 90, while G:1, who asks, is second with 80.
    ASSERT_TRUE(store.LoadScores("G:1", {"reef.depth", {}, 0, 2, 1, 1}, kNow, result, error));
    ASSERT_TRUE(result.hasLocalPlayerScore) << "the local score is known also outside the range";
    EXPECT_EQ(2, result.localPlayerScore.rank);
}

TEST(GameServiceStore, ProgressNeverGoesBackAndTheStoreOutlivesTheService)
{
    // A writable array, because mkdtemp replaces the X characters in place.
    char folder[] = "/tmp/zentu-gameservice-XXXXXX";
    ASSERT_NE(nullptr, mkdtemp(folder));
    const std::string path = std::string(folder) + "/service.sqlite";
    std::string error;
    {
        // The inner scope closes this store before the file is opened again, so what is read below
        // comes from disk.
        GameServiceStore store;
        ASSERT_TRUE(store.Open(path, error)) << error;
        ASSERT_TRUE(store.ReportAchievement("G:1", "reef.first", 60.0, kNow, error));
        // The lower value leaves the 60 percent standing, but the report still moves the date on
        // to kNow + 5.
        ASSERT_TRUE(store.ReportAchievement("G:1", "reef.first", 20.0, kNow + 5, error));
        // Cut to 100, which also marks the achievement as completed.
        ASSERT_TRUE(store.ReportAchievement("G:1", "reef.second", 150.0, kNow, error));
    }
    GameServiceStore reopened;
    ASSERT_TRUE(reopened.Open(path, error)) << error;
    std::vector<ServiceAchievement> achievements;
    ASSERT_TRUE(reopened.Achievements("G:1", achievements, error));
    ASSERT_EQ(2u, achievements.size());
    EXPECT_EQ(60.0, achievements[0].percentComplete);
    EXPECT_EQ(kNow + 5, achievements[0].lastReportedDate);
    EXPECT_FALSE(achievements[0].completed);
    EXPECT_EQ(100.0, achievements[1].percentComplete) << "percent is capped at 100";
    EXPECT_TRUE(achievements[1].completed);
    // The file has to go first, since rmdir removes only an empty folder.
    std::remove(path.c_str());
    rmdir(folder);

    GameServiceStore unopenable;
    // The folder does not exist, so opening has to fail with a message instead of creating it.
    EXPECT_FALSE(unopenable.Open("/nonexistent-folder/zentu/service.sqlite", error));
    EXPECT_NE(std::string::npos, error.find("Cannot open the game service store")) << error;
}

class GameServiceRequests : public testing::Test
{
protected:
    void SetUp() override
    {
        std::string error;
        ASSERT_TRUE(m_Service.Start(error)) << error;
        // Scores reported through the service get their date from this clock.
        m_Service.SetClock([] { return kNow; });
    }

    // Signs the player in and waits, because the answer arrives on the service thread. Loads and
    // reports made without it are answered with an error.
    void Authenticate()
    {
        m_Service.Authenticate([](const ServiceError&) {});
        m_Service.WaitUntilIdle();
        ASSERT_TRUE(m_Service.IsAuthenticated());
    }

    GameService m_Service{GameServiceSettings{}};
};

TEST_F(GameServiceRequests, CompletionsRunLaterInRequestOrderOnTheServiceThread)
{
    Authenticate();
    const pthread_t caller = pthread_self();
    // Written by completions on the service thread and captured by reference. WaitUntilIdle has to
    // come before they are read or leave scope.
    std::vector<std::string> order;
    bool offCaller = true;
    m_Service.ReportScore("reef.depth", 5, [&](const ServiceError& error) {
        offCaller = offCaller && !pthread_equal(caller, pthread_self());
        order.push_back("score " + error);
    });
    // Finds one score because the report ahead of it has already been carried out. Both requests
    // are queued before the wait, so the order is the service's own doing.
    m_Service.LoadScores({"reef.depth", {}, 0, 2, 1, 10}, [&](const LeaderboardResult& result, const ServiceError&) {
        offCaller = offCaller && !pthread_equal(caller, pthread_self());
        order.push_back("load " + std::to_string(result.scores.size()));
    });
    m_Service.WaitUntilIdle();
    EXPECT_EQ((std::vector<std::string>{"score ", "load 1"}), order);
    EXPECT_TRUE(offCaller);
}

TEST_F(GameServiceRequests, SwitchesDenyAuthenticationAndFailLoadsAndReports)
{
    std::string error;
    ASSERT_TRUE(m_Service.ApplyEvent("deny-auth", error));
    ServiceError answer;
    m_Service.Authenticate([&](const ServiceError& e) { answer = e; });
    // Appends to what the sign-in completion assigned, so the combined text is right only if the
    // two completions run in request order.
    m_Service.LoadAchievements([&](const std::vector<ServiceAchievement>&, const ServiceError& e) { answer += "|" + e; });
    m_Service.WaitUntilIdle();
    EXPECT_FALSE(m_Service.IsAuthenticated());
    EXPECT_EQ("The player declined to sign in.|The local player is not authenticated.", answer);

    ASSERT_TRUE(m_Service.ApplyEvent("allow-auth", error));
    // The sign-in has to succeed before the next switches are set; otherwise the requests below
    // would be answered with the authentication error.
    Authenticate();
    // The two switches act separately, and each kind of request reports its own message.
    ASSERT_TRUE(m_Service.ApplyEvent("fail-loads", error));
    ASSERT_TRUE(m_Service.ApplyEvent("fail-reports", error));
    std::vector<std::string> errors;
    m_Service.LoadFriendIDs([&](const std::vector<std::string>&, const ServiceError& e) { errors.push_back(e); });
    m_Service.ReportScore("reef.depth", 1, [&](const ServiceError& e) { errors.push_back(e); });
    m_Service.WaitUntilIdle();
    EXPECT_EQ((std::vector<std::string>{"The game service could not load the data.",
                                        "The game service could not send the report."}),
              errors);
    // An unknown event is refused, and the error names it.
    EXPECT_FALSE(m_Service.ApplyEvent("explode", error));
    EXPECT_NE(std::string::npos, error.find("explode"));
}

TEST_F(GameServiceRequests, AScreenStaysUntilDismissedAndAReplacedScreenIsFinished)
{
    // The callbacks add 1 and 10, so a total of 11 shows that each ran exactly once: the first
    // when its screen was replaced, the second on dismissal. No sign-in is needed to present a
    // screen.
    int finished = 0;
    m_Service.PresentView(gameservice::ServiceView::kAchievements, [&] { finished += 1; });
    EXPECT_EQ("achievements", m_Service.ShownViewDescription());
    m_Service.PresentView(gameservice::ServiceView::kLeaderboard, "reef.depth", 1, [&] { finished += 10; });
    EXPECT_EQ("leaderboard reef.depth 1", m_Service.ShownViewDescription());
    std::string error;
    ASSERT_TRUE(m_Service.ApplyEvent("dismiss", error));
    // The finish callbacks may still be pending after the dismissal, so the sum is read only once
    // the service is idle.
    m_Service.WaitUntilIdle();
    EXPECT_EQ(11, finished);
    EXPECT_FALSE(m_Service.IsViewShown());
    // With no screen left there is nothing to dismiss, and the call says so.
    EXPECT_FALSE(m_Service.DismissView());
}

TEST(GameServiceUnavailable, EveryRequestFailsWithoutTheService)
{
    GameServiceSettings settings;
    settings.available = false;
    GameService service(settings);
    std::string error;
    // Starting succeeds even when the service is unavailable; the error reaches the caller through
    // the completions instead.
    ASSERT_TRUE(service.Start(error));
    std::vector<std::string> errors;
    service.Authenticate([&](const ServiceError& e) { errors.push_back(e); });
    // The player is not signed in either, yet the report gets the same answer as the sign-in:
    // availability takes precedence over the authentication error.
    service.ReportScore("reef.depth", 1, [&](const ServiceError& e) { errors.push_back(e); });
    service.WaitUntilIdle();
    ASSERT_EQ(2u, errors.size());
    EXPECT_EQ("The game service is not available on this device.", errors[0]);
    EXPECT_EQ(errors[0], errors[1]);
    EXPECT_FALSE(service.IsAuthenticated());
}
} // namespace
