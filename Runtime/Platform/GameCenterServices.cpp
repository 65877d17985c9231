/*
 * Carries script requests to the installed GameService and brings its answers back to managed
 * code. SetGameCenterService comes first: without an available service on system 4.1 or later,
 * requests do nothing or give a default answer. A typical request passes the service a completion
 * handler, which attaches its thread, sends records with InvokeGameCenterMethod and ends with a
 * queued notification. The service pointer, version, player image and achievement cache share
 * s_GameCenterMutex, which requests release before calling the service; the banner and view flags
 * are atomics.
 */
#include "Runtime/Platform/GameCenterServices.h"

#include <atomic>
#include <cstring>
#include <ctime>
#include <map>
#include <memory>

#include "Platform/GameService/GameService.h"
#include "Platform/Host/DeviceProfile.h"
#include "Platform/ManagedRuntime/GCHandle.h"
#include "Runtime/Core/Threads/CurrentThread.h"
#include "Runtime/Core/Threads/Mutex.h"
#include "Runtime/Core/Utilities/Logging.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingManager.h"
#include "Runtime/Mono/ScriptingWrapper.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Platform/GameCenterCallbacks.h"
#include "Runtime/Platform/GameCenterLeaderboards.h"
#include "Runtime/Platform/GameCenterRecords.h"
#include "Runtime/Textures/ImageDecoding.h"
#include "Runtime/Textures/SharedTextureData.h"
#include "Runtime/Textures/Texture2D.h"

using gameservice::GameService;
using gameservice::ImageBytes;
using gameservice::ServiceError;

namespace
{
// Width and height in pixels of the blank image that stands in for a player's photo.
constexpr int kPlaceholderSide = 76;
constexpr int kGameCenterTextureFormat = 5;

// What the achievement cache knows of one achievement.
struct CachedAchievement
{
    // Either the service's figure or the percent of the latest report sent, stored before the
    // service has answered it.
    double percentCompleted;
    // Fixed when the entry is made: false for entries loaded from the service, the current banner
    // setting for those made by a first report.
    bool showsCompletionBanner;
};

// The process-wide state. The service pointer and the version are set on the main thread before any
// request; the rest is shared with the completion handlers under s_GameCenterMutex.
struct GameCenterState
{
    // Not owned. Completion handlers keep the bare pointer too, so the service must outlive the
    // requests made to it.
    GameService* service = nullptr;
    std::string systemVersion;
    // Worked out once in SetGameCenterService; SupportedService relies on it instead of asking the
    // service again.
    bool supported = false;
    uint32_t localPlayerImage = 0; // a strong handle: the state lives outside the collector's sight
    // Tells a cache that was loaded and found empty from one that was not loaded yet.
    bool cacheExists = false;
    std::map<std::string, CachedAchievement> cache;
};

Mutex s_GameCenterMutex;
GameCenterState s_GameCenter ZENTU_GUARDED_BY(s_GameCenterMutex);
std::atomic<bool> s_ShowDefaultBanner{false};
std::atomic<bool> s_AchievementsViewShown{false};
std::atomic<bool> s_LeaderboardViewShown{false};

// The gate the requests pass through: null when there is no service, it is not available or the
// system is too old. The lock covers only the reading of the pointer, not its later use.
GameService* SupportedService()
{
    ScopedMutexLock lock(s_GameCenterMutex);
    return s_GameCenter.supported ? s_GameCenter.service : nullptr;
}

// Takes s_GameCenterMutex itself. CachedAchievementReport, which already holds the mutex when it
// needs the version, compares the strings directly instead.
bool IsSystemVersionAtLeast(const char* version)
{
    ScopedMutexLock lock(s_GameCenterMutex);
    return host::CompareVersionStrings(s_GameCenter.systemVersion, version) >= 0;
}

// Swaps the strong handle under the lock: the old image is let go and the new one is kept alive
// until the next swap. A null image leaves handle 0, which stands for no image.
void SetLocalPlayerImage(System::Object* image)
{
    ScopedMutexLock lock(s_GameCenterMutex);
    zm::FreeGCHandle(s_GameCenter.localPlayerImage);
    s_GameCenter.localPlayerImage = image != nullptr ? zm::NewGCHandle(image, zm::GCHandleKind::Strong) : 0;
}

const CommonScriptingClasses* GameCenterCommonClasses()
{
    ScriptingManager* manager = GetScriptingManagerOrNull();
    return manager != nullptr ? &manager->GetCommonClasses() : nullptr;
}

// Gives managed record fields null instead of an empty string when the service has no text.
System::String* StringOrNull(const std::string& text)
{
    return text.empty() ? nullptr : CreateScriptingString(text.c_str());
}

// The managed records hold dates in 32 bits; seconds up to 2147483647 pass through unchanged.
int32_t SecondsToInt(int64_t seconds)
{
    return int32_t(seconds);
}

std::string FormatServiceDate(int64_t seconds)
{
    const time_t time = time_t(seconds);
    struct tm parts;
    char text[64];
    // The fixed +0000 is right because gmtime_r breaks the time down in UTC: 0 gives 1970-01-01
    // 00:00:00 +0000. If either call fails, the bare number is returned so that the log line still
    // shows the date.
    if (gmtime_r(&time, &parts) == nullptr || std::strftime(text, sizeof(text), "%Y-%m-%d %H:%M:%S +0000", &parts) == 0)
        return std::to_string(seconds);
    return text;
}

// ---- Textures ----------------------------------------------------------------------------------------

Texture2D* NewGameCenterTexture(int width, int height)
{
    auto* texture = static_cast<Texture2D*>(ProduceObject(kClassTexture2D, 0, kMemBaseObject, kCreateObjectDefault));
    texture->Reset();
    // Storage that is not written would show whatever the fill pattern is: clear it.
    if (texture->InitTexture(width, height, TextureFormat(kGameCenterTextureFormat), Texture2D::kNoFill, 1, -1,
                             nullptr))
        if (SharedTextureData* data = texture->GetSharedTextureData())
            std::memset(data->GetData(), 0, size_t(data->GetImageSize()) * size_t(data->GetImageCount()));
    // Not awake yet: pixels are written first, then FinishGameCenterTexture awakens and wraps the
    // texture. It is returned even when InitTexture fails, which is why TextureFromImageBytes
    // checks for storage before decoding.
    return texture;
}

// The graphics device belongs to the main thread: a texture made on a service thread is queued for
// the main thread's upload instead.
System::Object* FinishGameCenterTexture(Texture2D* texture)
{
    if (CurrentThreadIsMainThread())
        texture->Awake(kAwakeAddedFromCode);
    else
        texture->AwakeOnLoadingThread();
    return GetOrCreateScriptingWrapper(texture);
}

// The width and height of a PNG file from its header; false when it is not one.
bool PngSize(const ImageBytes& image, int& width, int& height)
{
    static const uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    // 24 bytes cover the signature (8), the first chunk's length and type (4 + 4), and the width
    // and height (4 + 4), so the reads at 16 and 20 stay inside the buffer.
    if (image.size() < 24 || std::memcmp(image.data(), kSignature, 8) != 0)
        return false;
    auto read32 = [&](size_t at) {
        // PNG stores numbers with the highest byte first: 00 00 01 02 reads as 258.
        return uint32_t(image[at]) << 24 | uint32_t(image[at + 1]) << 16 | uint32_t(image[at + 2]) << 8 | image[at + 3];
    };
    const uint32_t w = read32(16), h = read32(20);
    // Checked while still unsigned, so a huge value cannot turn negative in the casts below. The
    // outputs are written only on success.
    if (w == 0 || h == 0 || w > Texture2D::kMaxTextureSide || h > Texture2D::kMaxTextureSide)
        return false;
    width = int(w);
    height = int(h);
    return true;
}

// ---- Delivery ----------------------------------------------------------------------------------------

void TriggerUsersLoaded(bool friends)
{
    // The friends receiver takes a number and the users receiver takes none, hence the two forms.
    if (friends)
        QueueGameCenterCallback("TriggerFriendsCallbackWrapper", 1);
    else
        QueueGameCenterCallback("TriggerUsersCallbackWrapper");
}

// Asks for one photo per player and queues the final notification when the last one has arrived.
// The list must not be empty, since no handler would then run to send the notification;
// RunUsersLoad deals with that case itself. Answers may come in any order, because each handler
// carries its player's index.
void LoadUserPhotos(GameService* service, const std::vector<gameservice::ServicePlayer>& players, bool friends)
{
    // Each load counts its own arrivals: overlapping loads never take each other's photos for theirs.
    auto arrived = std::make_shared<std::atomic<size_t>>(0);
    const size_t count = players.size();
    for (size_t i = 0; i < count; ++i)
        service->LoadPlayerPhoto(players[i].playerID,
                                 [friends, i, count, arrived](const ImageBytes& photo, const ServiceError& error) {
                                     GameCenterThreadAttach attach;
                                     if (!attach.CanCallManagedCode())
                                         return;
                                     // A failed photo still sends an image, since
                                     // TextureFromPlayerPhoto makes a placeholder for it. If the
                                     // receiver throws, the arrival is not counted and this load
                                     // sends no final notification.
                                     if (!InvokeGameCenterMethod(friends ? "SetFriendImage" : "SetUserImage",
                                                                 GameCenterArgument::Object(TextureFromPlayerPhoto(photo, error)),
                                                                 GameCenterArgument::Int(int32_t(i))))
                                         return;
                                     // The atomic increment returns the new count, so exactly one
                                     // handler sees the total. With three players the results are
                                     // 1, 2 and 3, and the third triggers the notification
                                     // whichever photo it carries.
                                     if (++*arrived == count)
                                         TriggerUsersLoaded(friends);
                                 });
}

void RunUsersLoad(GameService* service, const std::vector<std::string>& playerIDs, bool friends)
{
    // There is nobody to ask about, but the scripts still wait for an answer.
    if (playerIDs.empty())
    {
        TriggerUsersLoaded(friends);
        return;
    }
    service->LoadPlayers(playerIDs, [service, friends](const std::vector<gameservice::ServicePlayer>& players,
                                                       const ServiceError& error) {
        GameCenterThreadAttach attach;
        // Queueing needs no managed code on this thread, so the notification can go out even when
        // attaching failed. The list the scripts hold is not cleared on this path.
        if (!error.empty() || !attach.CanCallManagedCode())
        {
            TriggerUsersLoaded(friends);
            return;
        }
        const int32_t count = int32_t(players.size());
        // The receiver learns the count before the records arrive with their indexes.
        if (!InvokeGameCenterMethod(friends ? "ClearFriends" : "ClearUsers", GameCenterArgument::Int(count)))
            return;
        // Decides who ends the load. Before 5.0 each record carries a placeholder and the
        // notification follows the last record; from 5.0 the image is null at first and
        // LoadUserPhotos notifies after the last photo.
        const bool photos = IsSystemVersionAtLeast("5.0");
        for (int32_t i = 0; i < count; ++i)
        {
            GcUserProfileData record{StringOrNull(players[size_t(i)].alias), StringOrNull(players[size_t(i)].playerID),
                                     players[size_t(i)].isFriend ? 1 : 0,
                                     photos ? nullptr : CreatePlaceholderPlayerImage()};
            if (!InvokeGameCenterMethod(friends ? "SetFriends" : "SetUser", GameCenterArgument::Record(&record),
                                        GameCenterArgument::Int(i)))
                return;
        }
        if (count == 0 || !photos)
            TriggerUsersLoaded(friends);
        else
            LoadUserPhotos(service, players, friends);
    });
}

void LoadDescriptionImages(GameService* service, const std::vector<gameservice::ServiceAchievementDescription>& list)
{
    // Owned jointly by the handlers, because this function may return long before the last of them
    // runs.
    auto arrived = std::make_shared<std::atomic<size_t>>(0);
    const size_t count = list.size();
    for (size_t i = 0; i < count; ++i)
        service->LoadAchievementImage(list[i].identifier, [i, count, arrived](const ImageBytes& image,
                                                                             const ServiceError& error) {
            GameCenterThreadAttach attach;
            if (!attach.CanCallManagedCode())
                return;
            // A failed load sends no image but is counted below, so one missing picture does not
            // hold back the notification. A receiver that throws returns before the count.
            if (error.empty() && !InvokeGameCenterMethod("SetAchievementDescriptionImage",
                                                         GameCenterArgument::Object(TextureFromImageBytes(image)),
                                                         GameCenterArgument::Int(int32_t(i))))
                return;
            if (++*arrived == count)
                QueueGameCenterCallback("TriggerAchievementDescriptionCallback");
        });
}

// Reports the percent unless the cache knows as much already; the notification is always queued.
void CachedAchievementReport(GameService* service, const std::string& identifier, double percent)
{
    bool report = false;
    bool banner = false;
    {
        ScopedMutexLock lock(s_GameCenterMutex);
        auto found = s_GameCenter.cache.find(identifier);
        if (found == s_GameCenter.cache.end())
        {
            PrintToConsole("Looking for %s, cache count is %zu\n", identifier.c_str(), s_GameCenter.cache.size());
            found = s_GameCenter.cache.find(identifier);
        }
        if (found != s_GameCenter.cache.end())
        {
            // Only progress goes out. With 50 cached, 75 is reported while 50 or 40 is not; an
            // achievement cached at 100 is not reported again.
            report = found->second.percentCompleted < 100.0 && found->second.percentCompleted < percent;
            if (!report)
                PrintToConsole("Already reported %s\n", identifier.c_str());
        }
        else
        {
            const bool bannerSupported = host::CompareVersionStrings(s_GameCenter.systemVersion, "5.0") >= 0;
            found = s_GameCenter.cache.emplace(identifier, CachedAchievement{0.0, bannerSupported && s_ShowDefaultBanner})
                        .first;
            // A first report goes out whatever its percent, even 0, because the service may not
            // know the achievement yet.
            report = true;
        }
        if (report)
        {
            // Stored under the same lock as the check, so a second report of the same percent from
            // another thread finds it and is not sent as well. The banner flag is copied out
            // because the entry must not be read after the lock ends.
            found->second.percentCompleted = percent;
            banner = found->second.showsCompletionBanner;
        }
    }
    if (!report)
    {
        // A skipped report answers 0, the same value as a failed one.
        QueueGameCenterCallback("ProgressCallbackWrapper", 0);
        return;
    }
    service->ReportAchievement(identifier, percent, banner, [](const ServiceError& error) {
        QueueGameCenterCallback("ProgressCallbackWrapper", error.empty() ? 1 : 0);
    });
}

void ReplaceAchievementCache(const std::vector<gameservice::ServiceAchievement>& achievements, bool keepExisting)
{
    ScopedMutexLock lock(s_GameCenterMutex);
    // With keepExisting the list fills the cache only when none exists, so percents recorded by
    // reports in the meantime are not overwritten. GameCenterLoadAchievements passes false and
    // always takes the service's list.
    if (keepExisting && s_GameCenter.cacheExists)
        return;
    s_GameCenter.cache.clear();
    for (const gameservice::ServiceAchievement& achievement : achievements)
        s_GameCenter.cache[achievement.identifier] = CachedAchievement{achievement.percentComplete, false};
    // Set even for an empty list, so later reports can be checked at once.
    s_GameCenter.cacheExists = true;
}

bool AchievementCacheExists()
{
    ScopedMutexLock lock(s_GameCenterMutex);
    return s_GameCenter.cacheExists;
}

// The scores of a load go to the managed leaderboard named by the weak handle, or, with handle 0, to
// the platform's score loader.
void DeliverLoadedScores(const gameservice::LeaderboardResult& result, const ServiceError& error,
                         uint32_t leaderboardHandle)
{
    GameCenterThreadAttach attach;
    const CommonScriptingClasses* classes = GameCenterCommonClasses();
    if (!attach.CanCallManagedCode() || classes == nullptr)
        return;
    const int32_t count = error.empty() ? int32_t(result.scores.size()) : 0;
    // An error leaves count at 0, so the score loader still receives an array, just an empty one.
    System::Array* scores = CreateScriptingArray(classes->gcScoreData, count);
    if (!error.empty())
    {
        PrintLogToConsole("Failed to load scores %s\n", error.c_str());
        // A failed load leaves the leaderboard's contents alone and only queues the 0; its setters
        // are not called.
        if (leaderboardHandle != 0)
            QueueGameCenterCallback("LeaderboardCallbackWrapper", 0);
    }
    else
    {
        for (int32_t i = 0; i < count; ++i)
        {
            const gameservice::ServiceScore& score = result.scores[size_t(i)];
            PrintLogToConsole("Nr %d: %s - %s - %s\n", i, score.playerID.c_str(), score.formattedValue.c_str(),
                              FormatServiceDate(score.date).c_str());
            // Fills the record in place inside the managed array. The size passed here is the step
            // between elements, so it must equal the managed type's size.
            FillScoreData(score, *static_cast<GcScoreData*>(ScriptingArrayElementAddress(scores, i, sizeof(GcScoreData))));
        }
        if (leaderboardHandle != 0)
        {
            // A leaderboard the scripts dropped meanwhile gets nothing; the notification still goes.
            if (System::Object* leaderboard = zm::GCHandleTarget(leaderboardHandle))
            {
                const GameCenterArgument scoresArgument = GameCenterArgument::Object(scores);
                if (!InvokeGameCenterMethod("SetScores", leaderboard, 1, &scoresArgument))
                    return;
                // The local player's score is sent separately, and only when the result has one.
                // If any setter throws, the remaining setters and the notification are skipped.
                if (result.hasLocalPlayerScore)
                {
                    GcScoreData local;
                    FillScoreData(result.localPlayerScore, local);
                    const GameCenterArgument localArgument = GameCenterArgument::Record(&local);
                    if (!InvokeGameCenterMethod("SetLocalScore", leaderboard, 1, &localArgument))
                        return;
                }
                const GameCenterArgument range = GameCenterArgument::Int(int32_t(result.maxRange));
                if (!InvokeGameCenterMethod("SetMaxRange", leaderboard, 1, &range))
                    return;
                const GameCenterArgument title = GameCenterArgument::Object(StringOrNull(result.title));
                if (!InvokeGameCenterMethod("SetTitle", leaderboard, 1, &title))
                    return;
            }
            QueueGameCenterCallback("LeaderboardCallbackWrapper", 1);
        }
    }
    // Invoked at once because it carries the array: a queue entry holds only a name and a number.
    // On an error this is also how the loader learns that the load has ended.
    if (leaderboardHandle == 0)
        InvokeGameCenterMethod("ScoreLoaderCallbackWrapper", GameCenterArgument::Object(scores));
}

// ---- Leaderboards of the scripts' GcLeaderboard --------------------------------------------------------

// One platform leaderboard: shared by its owner (the GcLeaderboard's record) and the load in flight,
// so that a record disposed while loading leaves the completion something to write to.
struct ServiceLeaderboard
{
    // Empty for a leaderboard that covers everyone.
    std::vector<std::string> playerIDs;
    // Set by LoadScores, cleared by the completion handler and polled through IsLoading, possibly
    // on different threads.
    std::atomic<bool> loading{false};
    uint32_t resultsHandle = 0; // weak; set once, by the one load of the record

    // Runs when the last holder lets go, which may be the completion handler after the owner has
    // released its record.
    ~ServiceLeaderboard() { zm::FreeGCHandle(resultsHandle); }
};
using ServiceLeaderboardRef = std::shared_ptr<ServiceLeaderboard>;

// Hands out leaderboards as opaque pointers, each a heap-allocated ServiceLeaderboardRef rather
// than the board itself. The owner must pass such a pointer to Release exactly once and not use it
// afterwards. Releasing drops only the owner's share, so a load in flight keeps its board.
class ServiceLeaderboards : public GameCenterLeaderboards
{
public:
    void* CreateLeaderboard() override { return new ServiceLeaderboardRef(std::make_shared<ServiceLeaderboard>()); }
    void* CreateLeaderboardForPlayers(const GameCenterPlayerIDs& playerIDs) override
    {
        auto* leaderboard = new ServiceLeaderboardRef(std::make_shared<ServiceLeaderboard>());
        for (const EngineString& id : playerIDs)
            (*leaderboard)->playerIDs.emplace_back(id.c_str());
        return leaderboard;
    }
    void LoadScores(void* leaderboard, const char* category, int32_t from, int32_t count, int32_t playerScope,
                    int32_t timeScope, uint32_t resultsHandle) override
    {
        GameService* service = SupportedService();
        // Copies the shared reference, and the handler below captures that copy, which keeps the
        // board alive until the load ends.
        ServiceLeaderboardRef board = *static_cast<ServiceLeaderboardRef*>(leaderboard);
        if (service == nullptr)
            return;
        zm::FreeGCHandle(board->resultsHandle);
        // The board gets a weak handle of its own to the same target, so it does not depend on how
        // long the caller keeps the one passed in. Being weak, it does not keep the managed
        // leaderboard alive.
        board->resultsHandle = zm::NewGCHandle(zm::GCHandleTarget(resultsHandle), zm::GCHandleKind::Weak);
        // Must come before the service call: a completion that ran at once would clear the flag,
        // and setting it afterwards would leave the board loading forever.
        board->loading = true;
        gameservice::LeaderboardQuery query{category, board->playerIDs, playerScope, timeScope, from, count};
        service->LoadScores(query, [board](const gameservice::LeaderboardResult& result, const ServiceError& error) {
            DeliverLoadedScores(result, error, board->resultsHandle);
            // Cleared after delivery, so once polling sees false the setters have already been
            // called.
            board->loading = false;
        });
    }
    bool IsLoading(void* leaderboard) override { return (*static_cast<ServiceLeaderboardRef*>(leaderboard))->loading; }
    void Release(void* leaderboard) override { delete static_cast<ServiceLeaderboardRef*>(leaderboard); }
};

ServiceLeaderboards s_ServiceLeaderboards;
} // namespace

// ---- Installation and the local player ---------------------------------------------------------------

void SetGameCenterService(GameService* service, const char* systemVersion)
{
    {
        ScopedMutexLock lock(s_GameCenterMutex);
        s_GameCenter.service = service;
        s_GameCenter.systemVersion = systemVersion != nullptr ? systemVersion : "";
        // A null service short-circuits before IsAvailable is called. A null version was turned
        // into an empty string above, so the comparison always has a text to work on.
        s_GameCenter.supported = service != nullptr && service->IsAvailable() &&
                                 host::CompareVersionStrings(s_GameCenter.systemVersion, "4.1") >= 0;
        // The image and the cached percents belong to the previous service and must not show up
        // under the new one.
        zm::FreeGCHandle(s_GameCenter.localPlayerImage);
        s_GameCenter.localPlayerImage = 0;
        s_GameCenter.cacheExists = false;
        s_GameCenter.cache.clear();
    }
    s_ShowDefaultBanner = false;
    s_AchievementsViewShown = false;
    s_LeaderboardViewShown = false;
    // Drops notifications of the former service that are still waiting for the player loop.
    ClearGameCenterCallbackQueue();
    // SupportedService takes the mutex itself, so this stands outside the locked block. Without
    // support the leaderboards are uninstalled.
    SetGameCenterLeaderboards(SupportedService() != nullptr ? &s_ServiceLeaderboards : nullptr);
}

GameService* GetGameCenterService()
{
    ScopedMutexLock lock(s_GameCenterMutex);
    // Returns the installed service even when it is not supported, unlike SupportedService.
    return s_GameCenter.service;
}

bool GameCenterIsSupported()
{
    return SupportedService() != nullptr;
}

void GameCenterAuthenticate()
{
    GameService* service = SupportedService();
    if (service == nullptr || service->IsAuthenticated())
    {
        // Nothing to wait for, so the answer is immediate: 1 when the player is already signed in,
        // 0 without a supported service.
        InvokeGameCenterMethod("AuthenticateCallbackWrapper", GameCenterArgument::Int(service != nullptr ? 1 : 0));
        return;
    }
    // The error is not looked at: the player's state says whether it worked.
    service->Authenticate([service](const ServiceError&) {
        if (!service->IsAuthenticated())
        {
            QueueGameCenterCallback("AuthenticateCallbackWrapper", 0);
            return;
        }
        if (IsSystemVersionAtLeast("5.0"))
        {
            // The photo is fetched before success is announced, so the image is already stored
            // when the scripts hear of the sign-in.
            service->LoadPlayerPhoto(service->LocalPlayerID(), [](const ImageBytes& photo, const ServiceError& error) {
                GameCenterThreadAttach attach;
                // If the thread cannot be attached, only the image is skipped; the sign-in is
                // still announced.
                if (attach.CanCallManagedCode())
                    SetLocalPlayerImage(TextureFromPlayerPhoto(photo, error));
                QueueGameCenterCallback("AuthenticateCallbackWrapper", 1);
            });
            return;
        }
        GameCenterThreadAttach attach;
        if (attach.CanCallManagedCode())
            SetLocalPlayerImage(CreatePlaceholderPlayerImage());
        QueueGameCenterCallback("AuthenticateCallbackWrapper", 1);
    });
}

bool GameCenterIsAuthenticated()
{
    GameService* service = SupportedService();
    return service != nullptr && service->IsAuthenticated();
}

EngineString GameCenterUserName()
{
    GameService* service = SupportedService();
    return service != nullptr ? EngineString(service->LocalPlayerAlias().c_str()) : EngineString();
}

EngineString GameCenterUserID()
{
    GameService* service = SupportedService();
    return service != nullptr ? EngineString(service->LocalPlayerID().c_str()) : EngineString();
}

bool GameCenterIsUnderage()
{
    GameService* service = SupportedService();
    return service != nullptr && service->IsLocalPlayerUnderage();
}

System::Object* GameCenterUserImage()
{
    if (GameCenterIsAuthenticated())
    {
        // The lock ends with this block, before SetLocalPlayerImage below takes the same mutex.
        ScopedMutexLock lock(s_GameCenterMutex);
        if (System::Object* image = zm::GCHandleTarget(s_GameCenter.localPlayerImage))
            return image;
    }
    System::Object* placeholder = CreatePlaceholderPlayerImage();
    // Storing the placeholder lets later calls for a signed-in player return it instead of making
    // another texture. Without a signed-in player, each call makes a new one.
    SetLocalPlayerImage(placeholder);
    return placeholder;
}

// ---- Players -----------------------------------------------------------------------------------------

void GameCenterLoadFriends()
{
    GameService* service = SupportedService();
    if (service == nullptr)
        return;
    if (!service->IsAuthenticated())
    {
        // The friends receiver answers the scripts' callback with false.
        InvokeGameCenterMethod("TriggerFriendsCallbackWrapper", GameCenterArgument::Int(0));
        return;
    }
    // The error is not looked at: if no IDs come, RunUsersLoad gets an empty list and sends the
    // notification straight away.
    service->LoadFriendIDs([service](const std::vector<std::string>& ids, const ServiceError&) {
        RunUsersLoad(service, ids, true);
    });
}

void GameCenterLoadUsers(const std::vector<std::string>& playerIDs)
{
    if (GameService* service = SupportedService())
        RunUsersLoad(service, playerIDs, false);
}

// ---- Achievements ------------------------------------------------------------------------------------

void GameCenterLoadAchievementDescriptions()
{
    GameService* service = SupportedService();
    if (service == nullptr)
        return;
    service->LoadAchievementDescriptions([service](const std::vector<gameservice::ServiceAchievementDescription>& list,
                                                   const ServiceError& error) {
        if (!error.empty())
        {
            PrintLogToConsole("Failed to load achievement descriptions %s\n", error.c_str());
            // Both steps are queued, so no attached thread is needed. The queue keeps their order,
            // so the list is cleared before the callback fires, one frame apart.
            QueueGameCenterCallback("ClearAchievementDescriptions", 0);
            QueueGameCenterCallback("TriggerAchievementDescriptionCallback");
            return;
        }
        GameCenterThreadAttach attach;
        if (!attach.CanCallManagedCode())
            return;
        const int32_t count = int32_t(list.size());
        if (!InvokeGameCenterMethod("ClearAchievementDescriptions", GameCenterArgument::Int(count)))
            return;
        // LoadDescriptionImages notifies from its image handlers, and an empty list would give it
        // none.
        if (count == 0)
        {
            QueueGameCenterCallback("TriggerAchievementDescriptionCallback");
            return;
        }
        for (int32_t i = 0; i < count; ++i)
        {
            const gameservice::ServiceAchievementDescription& description = list[size_t(i)];
            // Empty texts are passed on to CreateScriptingString here rather than replaced by null
            // as StringOrNull would do.
            GcAchievementDescriptionData record{CreateScriptingString(description.identifier.c_str()),
                                                CreateScriptingString(description.title.c_str()),
                                                nullptr,
                                                CreateScriptingString(description.achievedDescription.c_str()),
                                                CreateScriptingString(description.unachievedDescription.c_str()),
                                                description.hidden ? 1 : 0,
                                                description.maximumPoints};
            if (!InvokeGameCenterMethod("SetAchievementDescription", GameCenterArgument::Record(&record),
                                        GameCenterArgument::Int(i)))
                return;
        }
        // The records go out before the images are requested, so each image arrives with the index
        // of a description the scripts already have.
        LoadDescriptionImages(service, list);
    });
}

void GameCenterLoadAchievements()
{
    GameService* service = SupportedService();
    if (service == nullptr)
        return;
    service->LoadAchievements([](const std::vector<gameservice::ServiceAchievement>& achievements,
                                 const ServiceError& error) {
        GameCenterThreadAttach attach;
        const CommonScriptingClasses* classes = GameCenterCommonClasses();
        if (!error.empty())
            PrintLogToConsole("Failed to load achievements %s\n", error.c_str());
        else
            ReplaceAchievementCache(achievements, false);
        if (!attach.CanCallManagedCode() || classes == nullptr)
            return;
        // A failed load still calls the receiver, with an empty array, so the scripts' request
        // ends.
        const int32_t count = error.empty() ? int32_t(achievements.size()) : 0;
        System::Array* array = CreateScriptingArray(classes->gcAchievementData, count);
        for (int32_t i = 0; i < count; ++i)
        {
            const gameservice::ServiceAchievement& achievement = achievements[size_t(i)];
            PrintLogToConsole("Nr %d: %s - %d - %s\n", i, achievement.identifier.c_str(), achievement.completed ? 1 : 0,
                              FormatServiceDate(achievement.lastReportedDate).c_str());
            auto* record = static_cast<GcAchievementData*>(ScriptingArrayElementAddress(array, i, sizeof(GcAchievementData)));
            *record = GcAchievementData{CreateScriptingString(achievement.identifier.c_str()), achievement.percentComplete,
                                        achievement.completed ? 1 : 0, achievement.hidden ? 1 : 0,
                                        SecondsToInt(achievement.lastReportedDate)};
        }
        InvokeGameCenterMethod("AchievementCallbackWrapper", GameCenterArgument::Object(array));
    });
}

void GameCenterReportProgress(const std::string& identifier, double percent)
{
    GameService* service = SupportedService();
    if (service == nullptr)
        return;
    // With 20 cached, a report of 50 goes out here and stores 50; the check after the reload finds
    // 50 not below 50 and answers 0. Without a cache, only the later check runs.
    if (AchievementCacheExists())
        CachedAchievementReport(service, identifier, percent);
    // The cache may be older than the service's knowledge: the report is checked again once the
    // achievements are reloaded (and, when the first check reported, answered a second time).
    service->LoadAchievements([service, identifier, percent](const std::vector<gameservice::ServiceAchievement>& list,
                                                             const ServiceError& error) {
        if (!error.empty())
            return;
        // Passing true keeps the percent that the first check may have just stored; the list is
        // used only if there is still no cache.
        ReplaceAchievementCache(list, true);
        CachedAchievementReport(service, identifier, percent);
    });
}

void GameCenterResetAllAchievements()
{
    if (GameService* service = SupportedService())
        service->ResetAchievements([](const ServiceError& error) {
            QueueGameCenterCallback("TriggerResetAchievementCallback", error.empty() ? 1 : 0);
        });
}

void GameCenterSetShowDefaultAchievementBanner(bool show)
{
    // Affects only achievements whose cache entry is made after this call, since each entry keeps
    // its own banner flag.
    s_ShowDefaultBanner = show;
}

// ---- Scores ------------------------------------------------------------------------------------------

void GameCenterReportScore(int64_t score, const std::string& category)
{
    if (GameService* service = SupportedService())
        service->ReportScore(category, score, [](const ServiceError& error) {
            QueueGameCenterCallback("ScoreCallbackWrapper", error.empty() ? 1 : 0);
        });
}

void GameCenterLoadScores(const std::string& category)
{
    GameService* service = SupportedService();
    if (service == nullptr)
        return;
    // The fields are in the same order as in ServiceLeaderboards::LoadScores: no player IDs,
    // playerScope 0, timeScope 2, then from 1 and count 1, so only the first rank is asked for.
    gameservice::LeaderboardQuery query{category, {}, 0, 2, 1, 1};
    service->LoadScores(query, [](const gameservice::LeaderboardResult& result, const ServiceError& error) {
        // Handle 0 sends the scores to the platform's score loader instead of a leaderboard
        // object.
        DeliverLoadedScores(result, error, 0);
    });
}

void FillScoreData(const gameservice::ServiceScore& score, GcScoreData& record)
{
    // Splitting the unsigned form keeps the sign in the high half. 5000000000 gives low 705032704
    // and high 1; -1 gives low 4294967295 and high -1.
    const uint64_t value = uint64_t(score.value);
    record = GcScoreData{StringOrNull(score.category), uint32_t(value & 0xffffffffu), int32_t(uint32_t(value >> 32)),
                         SecondsToInt(score.date), StringOrNull(score.formattedValue), StringOrNull(score.playerID),
                         score.rank};
}

// ---- Screens -----------------------------------------------------------------------------------------

void GameCenterShowAchievementsUI()
{
    GameService* service = SupportedService();
    // exchange tests and sets the flag in one step, so a second request while the view is open
    // does nothing. The service is tested first, so the flag is not raised when no view will open
    // to lower it again.
    if (service == nullptr || s_AchievementsViewShown.exchange(true))
        return;
    service->PresentView(gameservice::ServiceView::kAchievements, [] { s_AchievementsViewShown = false; });
}

void GameCenterShowLeaderboardUI()
{
    GameService* service = SupportedService();
    // This flag is shared with GameCenterShowSpecificLeaderboardUI: only one of the two
    // leaderboard views can be open at a time.
    if (service == nullptr || s_LeaderboardViewShown.exchange(true))
        return;
    service->PresentView(gameservice::ServiceView::kLeaderboard, [] { s_LeaderboardViewShown = false; });
}

void GameCenterShowSpecificLeaderboardUI(const std::string& category, int32_t timeScope)
{
    GameService* service = SupportedService();
    if (service == nullptr || s_LeaderboardViewShown.exchange(true))
        return;
    // The closing handler lowers the shared flag; until it runs, further leaderboard requests are
    // ignored.
    service->PresentView(gameservice::ServiceView::kLeaderboard, category, timeScope,
                         [] { s_LeaderboardViewShown = false; });
}

// ---- Textures ----------------------------------------------------------------------------------------

System::Object* CreatePlaceholderPlayerImage()
{
    return FinishGameCenterTexture(NewGameCenterTexture(kPlaceholderSide, kPlaceholderSide));
}

System::Object* TextureFromImageBytes(const ImageBytes& image)
{
    int width = 0, height = 0;
    if (!PngSize(image, width, height))
        width = height = 1; // the decoder logs the bad file and leaves its error image
    Texture2D* texture = NewGameCenterTexture(width, height);
    // Decoding needs pixel storage; without it the texture is finished as it is.
    if (texture->GetSharedTextureData() != nullptr)
        LoadImageIntoTexture(*texture, image.data(), image.size(), 0, false);
    return FinishGameCenterTexture(texture);
}

System::Object* TextureFromPlayerPhoto(const ImageBytes& photo, const ServiceError& error)
{
    // Bytes are used even when an error came with them. Only an error without bytes gives the
    // placeholder; no error and no bytes goes on to the 1 by 1 texture of TextureFromImageBytes.
    if (error.empty() || !photo.empty())
        return TextureFromImageBytes(photo);
    return CreatePlaceholderPlayerImage();
}
