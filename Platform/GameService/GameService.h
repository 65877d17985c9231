#pragma once
// GameService: the local stand-in for the phone's game service. It keeps one local player, that
// player's friends, achievement descriptions and progress, leaderboards and scores in a
// GameServiceStore, and answers requests the way the phone's service does: later, on a thread of its
// own. Every request returns at once; its completion handler runs on the service thread, in the
// order the requests were made, and is the only place its results appear.
//
// Switches stand in for what the real service decides on its own and tests must reach: the service
// may be missing altogether (the device profile's GameService key), may deny authentication, may
// fail every load or every report, and its screens stay up until dismissed. The input timeline's
// "gameservice" events flip them (ApplyEvent lists the words).
//
// Threads: requests, switches and the local player's state from any thread; completions on the
// service thread, which must not wait for the service (WaitUntilIdle from a completion would never
// return). The destructor lets the queued requests finish and joins the thread.
#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "Platform/GameService/GameServiceRecords.h"
#include "Platform/GameService/GameServiceStore.h"
#include "Runtime/Core/Threads/Mutex.h"
#include "Runtime/Core/Threads/Semaphore.h"
#include "Runtime/Core/Threads/Thread.h"

namespace gameservice
{
struct GameServiceSettings
{
    std::string storePath; // the SQLite file; empty keeps everything in memory
    std::string localPlayerID = "G:1";
    std::string localPlayerAlias = "Diver";
    bool localPlayerUnderage = false;
    bool available = true; // false: the device has no game service
};

class GameService
{
public:
    using ErrorHandler = std::function<void(const ServiceError&)>;
    using IDsHandler = std::function<void(const std::vector<std::string>&, const ServiceError&)>;
    using PlayersHandler = std::function<void(const std::vector<ServicePlayer>&, const ServiceError&)>;
    using ImageHandler = std::function<void(const ImageBytes&, const ServiceError&)>;
    using DescriptionsHandler =
        std::function<void(const std::vector<ServiceAchievementDescription>&, const ServiceError&)>;
    using AchievementsHandler = std::function<void(const std::vector<ServiceAchievement>&, const ServiceError&)>;
    using ScoresHandler = std::function<void(const LeaderboardResult&, const ServiceError&)>;

    explicit GameService(const GameServiceSettings& settings);
    ~GameService();
    GameService(const GameService&) = delete;
    GameService& operator=(const GameService&) = delete;

    // Opens the store and starts the service thread. False, with the reason, when the store cannot
    // be opened: the service then fails every request.
    bool Start(std::string& error);
    // The store, for content set-up before Start (tools and tests).
    GameServiceStore& Store() { return m_Store; }

    bool IsAvailable() const { return m_Settings.available; }

    // ---- Switches ------------------------------------------------------------------------------------
    void SetDenyAuthentication(bool deny) { m_DenyAuthentication = deny; }
    void SetFailLoads(bool fail) { m_FailLoads = fail; }
    void SetFailReports(bool fail) { m_FailReports = fail; }
    // A timeline event's text: "deny-auth", "allow-auth", "fail-loads", "succeed-loads",
    // "fail-reports", "succeed-reports", "dismiss" (the shown screen goes), "sign-out". False with
    // a reason for any other text.
    bool ApplyEvent(const std::string& text, std::string& error);
    // Seconds since 1970 that dates reports and picks the time scopes; the system clock by default.
    void SetClock(std::function<int64_t()> clock);

    // ---- The local player (any thread) ---------------------------------------------------------------
    bool IsAuthenticated() const { return m_Authenticated; }
    const std::string& LocalPlayerID() const { return m_Settings.localPlayerID; }
    const std::string& LocalPlayerAlias() const { return m_Settings.localPlayerAlias; }
    bool IsLocalPlayerUnderage() const { return m_Settings.localPlayerUnderage; }

    // ---- Requests; each completion runs once on the service thread -----------------------------------
    // Requests other than Authenticate fail while the local player is not authenticated.
    void Authenticate(ErrorHandler completion);
    void LoadFriendIDs(IDsHandler completion);
    // The known players among the IDs, in their order.
    void LoadPlayers(const std::vector<std::string>& playerIDs, PlayersHandler completion);
    void LoadPlayerPhoto(const std::string& playerID, ImageHandler completion);
    void LoadAchievementDescriptions(DescriptionsHandler completion);
    void LoadAchievementImage(const std::string& identifier, ImageHandler completion);
    void LoadAchievements(AchievementsHandler completion);
    // With showsCompletionBanner, a report that completes the achievement shows the service's banner.
    void ReportAchievement(const std::string& identifier, double percent, bool showsCompletionBanner,
                           ErrorHandler completion);
    int BannersShown() const { return m_BannersShown; }
    // Achievement reports that reached the store.
    int AchievementReportCount() const { return m_AchievementReports; }
    void ResetAchievements(ErrorHandler completion);
    void ReportScore(const std::string& category, int64_t value, ErrorHandler completion);
    void LoadScores(const LeaderboardQuery& query, ScoresHandler completion);

    // ---- Screens -------------------------------------------------------------------------------------
    // Shows a screen until it is dismissed; onDismissed then runs on the service thread. A screen
    // shown while another is up replaces it (the other's handler runs first).
    void PresentView(ServiceView view, std::function<void()> onDismissed) { PresentView(view, {}, -1, std::move(onDismissed)); }
    // A leaderboard screen opened at a category and time scope (-1: the screen's defaults).
    void PresentView(ServiceView view, const std::string& category, int32_t timeScope,
                     std::function<void()> onDismissed);
    // False when no screen is shown.
    bool DismissView();
    bool IsViewShown() const;
    // "achievements", or "leaderboard" with the category and time scope when given; empty when none.
    std::string ShownViewDescription() const;

    // Returns once every request made before the call has completed. Not from the service thread.
    void WaitUntilIdle();
    int RequestCount() const { return m_RequestCount; }

private:
    void Post(std::function<void()> task);
    // A load on the service thread: refused as the switches say, else read(result, error) from the store;
    // the completion gets the result either way.
    template <class Result, class Read, class Handler> void PostLoad(Read read, Handler completion);
    static void* ServiceThreadEntry(void* service);
    void RunTasks();
    // The reason a request cannot be served now; empty when it can.
    ServiceError LoadRefusal() const;
    ServiceError ReportRefusal() const;
    int64_t Now() const;

    GameServiceSettings m_Settings;
    GameServiceStore m_Store;
    std::string m_StoreError;
    std::function<int64_t()> m_Clock;

    std::atomic<bool> m_Authenticated{false};
    std::atomic<bool> m_DenyAuthentication{false};
    std::atomic<bool> m_FailLoads{false};
    std::atomic<bool> m_FailReports{false};
    std::atomic<int> m_RequestCount{0};
    std::atomic<int> m_BannersShown{0};
    std::atomic<int> m_AchievementReports{0};

    mutable Mutex m_ViewMutex;
    std::function<void()> m_ViewDismissed ZENTU_GUARDED_BY(m_ViewMutex);
    bool m_ViewShown ZENTU_GUARDED_BY(m_ViewMutex) = false;
    std::string m_ViewDescription ZENTU_GUARDED_BY(m_ViewMutex);

    Mutex m_TaskMutex;
    std::deque<std::function<void()>> m_Tasks ZENTU_GUARDED_BY(m_TaskMutex);
    bool m_Stopping ZENTU_GUARDED_BY(m_TaskMutex) = false;
    Semaphore m_TaskSignal;
    Thread m_Thread;
};
} // namespace gameservice
