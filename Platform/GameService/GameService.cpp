/*
 * Answers player, achievement and score requests on one service thread, backed by m_Store. A
 * request captures its arguments in a task, Post queues it, and RunTasks runs the tasks in order
 * and calls completions on that thread. Nothing queued is answered until Start has launched the
 * thread. The shown screen is kept apart under its own mutex, but its dismissal callback is queued
 * like a request.
 */
#include "Platform/GameService/GameService.h"

#include <cassert>
#include <ctime>

namespace gameservice
{
namespace
{
const char* const kNotAuthenticatedError = "The local player is not authenticated.";
const char* const kUnavailableError = "The game service is not available on this device.";
} // namespace

GameService::GameService(const GameServiceSettings& settings) : m_Settings(settings)
{
    m_Thread.SetName("ZentuGameService");
}

GameService::~GameService()
{
    if (!m_Thread.IsRunning())
        return;
    {
        // RunTasks reads the flag under the same lock, and the signal wakes it even when the queue
        // is empty. Requests still queued run before the thread ends, so what their completions
        // use must still exist.
        ScopedMutexLock lock(m_TaskMutex);
        m_Stopping = true;
    }
    m_TaskSignal.Signal();
    m_Thread.WaitForExit(false);
}

bool GameService::Start(std::string& error)
{
    // A store that fails to open does not keep the thread from starting: loads and reports are
    // then answered with m_StoreError. A false result therefore does not by itself mean that no
    // thread runs.
    if (!m_Store.IsOpen() && !m_Store.Open(m_Settings.storePath, error))
        m_StoreError = error;
    if (!m_Thread.IsRunning() && !m_Thread.Run(&GameService::ServiceThreadEntry, this))
    {
        error = "Cannot start the game service thread.";
        return false;
    }
    return m_StoreError.empty();
}

// The clock is called on the service thread and replaced without a lock, so set it before posting
// requests.
void GameService::SetClock(std::function<int64_t()> clock)
{
    m_Clock = std::move(clock);
}

int64_t GameService::Now() const
{
    return m_Clock ? m_Clock() : int64_t(std::time(nullptr));
}

// True means the event was known, not that it changed anything: "dismiss" succeeds with no view
// shown. "sign-out" clears the flag at once, not through the queue, so it also affects loads and
// reports still waiting.
bool GameService::ApplyEvent(const std::string& text, std::string& error)
{
    if (text == "deny-auth" || text == "allow-auth")
        SetDenyAuthentication(text == "deny-auth");
    else if (text == "fail-loads" || text == "succeed-loads")
        SetFailLoads(text == "fail-loads");
    else if (text == "fail-reports" || text == "succeed-reports")
        SetFailReports(text == "fail-reports");
    else if (text == "dismiss")
        DismissView();
    else if (text == "sign-out")
        m_Authenticated = false;
    else
    {
        error = "unknown game-service event \"" + text + "\"";
        return false;
    }
    return true;
}

// ---- The service thread ------------------------------------------------------------------------------

void GameService::Post(std::function<void()> task)
{
    ++m_RequestCount;
    {
        ScopedMutexLock lock(m_TaskMutex);
        m_Tasks.push_back(std::move(task));
    }
    m_TaskSignal.Signal();
}

void* GameService::ServiceThreadEntry(void* service)
{
    static_cast<GameService*>(service)->RunTasks();
    return nullptr;
}

void GameService::RunTasks()
{
    for (;;)
    {
        // Each signal lets at most one task through. Three queued tasks and the destructor's
        // signal make four wake-ups: three run a task, and the fourth finds the queue empty and
        // ends the thread.
        m_TaskSignal.WaitForSignal();
        std::function<void()> task;
        {
            ScopedMutexLock lock(m_TaskMutex);
            if (m_Tasks.empty())
            {
                if (m_Stopping)
                    return;
                continue;
            }
            task = std::move(m_Tasks.front());
            m_Tasks.pop_front();
        }
        // Completions run without the queue's lock, so they may make requests of their own.
        task();
    }
}

// Queues a marker task and waits for it, which covers requests posted earlier but not those that
// completions add behind the marker. Must not be called from a completion, as the service thread
// would wait for a task that only it can run.
void GameService::WaitUntilIdle()
{
    if (!m_Thread.IsRunning())
        return;
    Semaphore done;
    Post([&done] { done.Signal(); });
    done.WaitForSignal();
}

// An empty error lets the load go ahead; otherwise the first reason found wins. The check runs
// inside the task, so a load posted right after Authenticate sees the outcome of that sign-in.
ServiceError GameService::LoadRefusal() const
{
    if (!m_Settings.available)
        return kUnavailableError;
    if (!m_StoreError.empty())
        return m_StoreError;
    if (!m_Authenticated)
        return kNotAuthenticatedError;
    if (m_FailLoads)
        return "The game service could not load the data.";
    return {};
}

ServiceError GameService::ReportRefusal() const
{
    if (!m_Settings.available)
        return kUnavailableError;
    if (!m_StoreError.empty())
        return m_StoreError;
    if (!m_Authenticated)
        return kNotAuthenticatedError;
    if (m_FailReports)
        return "The game service could not send the report.";
    return {};
}

// ---- Requests ----------------------------------------------------------------------------------------

void GameService::Authenticate(ErrorHandler completion)
{
    Post([this, completion = std::move(completion)] {
        ServiceError error;
        if (!m_Settings.available)
            error = kUnavailableError;
        else if (m_DenyAuthentication)
            error = "The player declined to sign in.";
        // A refused sign-in also signs out a player who was signed in. The store is not consulted,
        // so signing in can succeed while loads still fail with m_StoreError.
        m_Authenticated = error.empty();
        completion(error);
    });
}

// Common path of the loads: read fills the result or sets the error, and the completion is called
// either way. After a refusal read is skipped and the completion gets a value-initialised result.
template <class Result, class Read, class Handler> void GameService::PostLoad(Read read, Handler completion)
{
    Post([this, read = std::move(read), completion = std::move(completion)] {
        Result result{};
        ServiceError error = LoadRefusal();
        if (error.empty())
            read(result, error);
        completion(result, error);
    });
}

void GameService::LoadFriendIDs(IDsHandler completion)
{
    PostLoad<std::vector<std::string>>([this](std::vector<std::string>& ids, ServiceError& error)
                                       { m_Store.FriendIDs(m_Settings.localPlayerID, ids, error); },
                                       std::move(completion));
}

void GameService::LoadPlayers(const std::vector<std::string>& playerIDs, PlayersHandler completion)
{
    // The IDs are captured by copy because the caller's vector may be gone when the task runs.
    PostLoad<std::vector<ServicePlayer>>([this, playerIDs](std::vector<ServicePlayer>& players, ServiceError& error)
                                         { m_Store.Players(m_Settings.localPlayerID, playerIDs, players, error); },
                                         std::move(completion));
}

void GameService::LoadPlayerPhoto(const std::string& playerID, ImageHandler completion)
{
    PostLoad<ImageBytes>([this, playerID](ImageBytes& photo, ServiceError& error)
                         { m_Store.PlayerPhoto(playerID, photo, error); },
                         std::move(completion));
}

void GameService::LoadAchievementDescriptions(DescriptionsHandler completion)
{
    PostLoad<std::vector<ServiceAchievementDescription>>(
        [this](std::vector<ServiceAchievementDescription>& descriptions, ServiceError& error)
        { m_Store.AchievementDescriptions(descriptions, error); },
        std::move(completion));
}

void GameService::LoadAchievementImage(const std::string& identifier, ImageHandler completion)
{
    PostLoad<ImageBytes>([this, identifier](ImageBytes& image, ServiceError& error)
                         { m_Store.AchievementImage(identifier, image, error); },
                         std::move(completion));
}

void GameService::LoadAchievements(AchievementsHandler completion)
{
    PostLoad<std::vector<ServiceAchievement>>([this](std::vector<ServiceAchievement>& achievements, ServiceError& error)
                                              { m_Store.Achievements(m_Settings.localPlayerID, achievements, error); },
                                              std::move(completion));
}

void GameService::ReportAchievement(const std::string& identifier, double percent, bool showsCompletionBanner,
                                    ErrorHandler completion)
{
    Post([this, identifier, percent, showsCompletionBanner, completion = std::move(completion)] {
        ServiceError error = ReportRefusal();
        if (error.empty() && m_Store.ReportAchievement(m_Settings.localPlayerID, identifier, percent, Now(), error))
        {
            ++m_AchievementReports;
            // Counted only after the store accepts the report: 100.0 with the flag set adds one,
            // 99.9 adds none.
            if (showsCompletionBanner && percent >= 100.0)
                ++m_BannersShown;
        }
        completion(error);
    });
}

void GameService::ResetAchievements(ErrorHandler completion)
{
    Post([this, completion = std::move(completion)] {
        // A reset is refused like a report, so "fail-reports" blocks it too.
        ServiceError error = ReportRefusal();
        if (error.empty())
            m_Store.ResetAchievements(m_Settings.localPlayerID, error);
        completion(error);
    });
}

void GameService::ReportScore(const std::string& category, int64_t value, ErrorHandler completion)
{
    Post([this, category, value, completion = std::move(completion)] {
        ServiceError error = ReportRefusal();
        if (error.empty())
            m_Store.ReportScore(m_Settings.localPlayerID, category, value, Now(), error);
        completion(error);
    });
}

void GameService::LoadScores(const LeaderboardQuery& query, ScoresHandler completion)
{
    PostLoad<LeaderboardResult>([this, query](LeaderboardResult& result, ServiceError& error)
                                { m_Store.LoadScores(m_Settings.localPlayerID, query, Now(), result, error); },
                                std::move(completion));
}

// ---- Screens -----------------------------------------------------------------------------------------

void GameService::PresentView(ServiceView view, const std::string& category, int32_t timeScope,
                              std::function<void()> onDismissed)
{
    std::function<void()> replaced;
    std::string description = view == ServiceView::kAchievements ? "achievements" : "leaderboard";
    // Category "points" with scope 2 gives "leaderboard points 2"; without a category the scope is
    // left out too.
    if (view == ServiceView::kLeaderboard && !category.empty())
        description += " " + category + " " + std::to_string(timeScope);
    {
        ScopedMutexLock lock(m_ViewMutex);
        m_ViewDescription = description;
        // A replaced view counts as dismissed, so its callback is taken here and posted once the
        // lock is released. The flag decides, since DismissView leaves a moved-from function
        // behind.
        if (m_ViewShown)
            replaced = std::move(m_ViewDismissed);
        m_ViewShown = true;
        m_ViewDismissed = std::move(onDismissed);
    }
    if (replaced)
        Post(std::move(replaced));
}

bool GameService::DismissView()
{
    std::function<void()> dismissed;
    {
        ScopedMutexLock lock(m_ViewMutex);
        if (!m_ViewShown)
            return false;
        m_ViewShown = false;
        m_ViewDescription.clear();
        dismissed = std::move(m_ViewDismissed);
    }
    // Posted after m_ViewMutex is released, so the view and task mutexes are not held together.
    if (dismissed)
        Post(std::move(dismissed));
    return true;
}

std::string GameService::ShownViewDescription() const
{
    ScopedMutexLock lock(m_ViewMutex);
    return m_ViewDescription;
}

bool GameService::IsViewShown() const
{
    ScopedMutexLock lock(m_ViewMutex);
    return m_ViewShown;
}
} // namespace gameservice
