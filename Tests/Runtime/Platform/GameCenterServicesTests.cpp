// The game-service requests over the local service with the managed GameCenterPlatform: what reaches
// the scripts at once, what is queued and delivered one per frame, the achievement cache, the score
// halves, the placeholder image, the answers without authentication or without a service, and the
// managed social API's own behaviour (one platform, stored callbacks, receivers on bad input).
#include <algorithm>
#include <chrono>
#include <cstring>
#include <future>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Managed/ZentuEngine/GameCenterPlatform.h"
#include "Managed/ZentuEngine/Texture.h"
#include "Platform/GameService/GameService.h"
#include "Platform/ManagedRuntime/Delegate.h"
#include "Platform/ManagedRuntime/String.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingWrapper.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Platform/GameCenterCallbacks.h"
#include "Runtime/Platform/GameCenterRecords.h"
#include "Runtime/Platform/GameCenterServices.h"
#include "Runtime/Platform/PlatformPlayerServices.h"
#include "Runtime/Textures/PngEncoding.h"
#include "Runtime/Textures/SharedTextureData.h"
#include "Runtime/Textures/Texture2D.h"
#include "Tests/Runtime/Textures/TextureTestSupport.h"
#include "Tests/Support/ConsoleCapture.h"

namespace
{
using ZentuEngine::SocialAchievementDescription;
using ZentuEngine::SocialArrayCallback;
using ZentuEngine::SocialBoolCallback;
using ZentuEngine::SocialFacade;
using ZentuEngine::SocialLeaderboard;
using ZentuEngine::SocialLocalUser;
using ZentuEngine::SocialPlatformHolder;
using ZentuEngine::SocialRange;
using ZentuEngine::SocialScore;
using ZentuEngine::SocialUserProfile;
namespace GameCenter = ZentuEngine::SocialPlatforms::GameCenter;
using GameCenter::GameCenterPlatform;

// What the scripts' callbacks heard, in order.
std::vector<std::string> s_Heard;

void HeardBool(bool value)
{
    s_Heard.push_back(value ? "true" : "false");
}
void HeardScore(bool value)
{
    s_Heard.push_back(std::string("score ") + (value ? "true" : "false"));
}
void HeardReset(bool value)
{
    s_Heard.push_back(std::string("reset ") + (value ? "true" : "false"));
}
// The "first" prefix sets this callback apart from HeardArray, so a test with two loads can tell
// which of the two delegates was called.
void HeardFirstLoad(System::Array* results)
{
    s_Heard.push_back("first " + std::to_string(zm::ArrayLength(results)));
}
void HeardArray(System::Array* results)
{
    s_Heard.push_back("array " + std::to_string(zm::ArrayLength(results)));
}

zm::Array<SocialScore*>* s_LoadedScores;
// Keeps the array itself for tests that look into the scores, where HeardArray records only the
// length.
void KeepScores(System::Array* results)
{
    s_LoadedScores = zm::Array<SocialScore*>::FromArray(results);
}

// Wraps a plain native function in a managed delegate of the callback's class, so the platform can
// store and invoke it like one made by a script. Passing another function lets a test label its
// answers.
SocialBoolCallback* BoolCallback(void (*function)(bool) = &HeardBool)
{
    return static_cast<SocialBoolCallback*>(
        zm::NewDelegateForNativeFunction(SocialBoolCallback::StaticClass(), reinterpret_cast<void*>(function)));
}

SocialArrayCallback* ArrayCallback(void (*function)(System::Array*) = &HeardArray)
{
    return static_cast<SocialArrayCallback*>(
        zm::NewDelegateForNativeFunction(SocialArrayCallback::StaticClass(), reinterpret_cast<void*>(function)));
}

// Checks the size again after each delivery, so answers queued by a callback during the loop are
// delivered too.
void DispatchAll()
{
    while (GameCenterCallbackQueueSize() > 0)
        DispatchOneGameCenterCallback();
}

// Makes a real encoded PNG with every channel at 200, four bytes per pixel and rows of width * 4
// bytes. A 3 by 2 image has 24 bytes before encoding. Tests choose small sizes that differ from
// the placeholder's 76.
gameservice::ImageBytes SmallPng(int width, int height)
{
    std::vector<uint8_t> pixels(size_t(width * height * 4), 200);
    dynamic_array<uint8_t> encoded;
    EXPECT_TRUE(WritePNGWithLibpng(pixels.data(), width, height, width * 4, kTexFormatRGBA32, &encoded,
                                   &AppendBytesToBuffer));
    return gameservice::ImageBytes(encoded.begin(), encoded.end());
}

// Goes from the managed wrapper to the engine's texture behind it, where the size and the pixels
// can be read.
Texture2D& NativeTexture(System::Object* wrapper)
{
    EXPECT_NE(nullptr, wrapper);
    return *static_cast<Texture2D*>(GetNativeObjectFromWrapper(wrapper));
}

// Fixture that runs a real local game service behind the managed platform. The service, the
// callback queue, the platform's static fields and s_Heard all outlive a single call, so Install
// and TearDown bring them to a known state around each test.
class GameCenterServices : public testing::Test
{
protected:
    void SetUp() override
    {
        // TearDown looks IDs up here by binary search, so this list has to be sorted. It is taken
        // before the service is installed so that it holds only textures the test did not make.
        CollectInstanceIDsOfClass(kClassTexture2D, m_TexturesBefore, true);
        Install(gameservice::GameServiceSettings{}, "8.2");
    }

    // Replaces the current service with one made from the given settings and system version. Tests
    // may call it again midway; answers heard so far are then forgotten.
    void Install(const gameservice::GameServiceSettings& settings, const char* systemVersion)
    {
        Uninstall();
        m_Service = std::make_unique<gameservice::GameService>(settings);
        std::string error;
        ASSERT_TRUE(m_Service->Start(error)) << error;
        // The service is registered only once it has started; a failed start leaves this function
        // before the scripts can reach it.
        SetGameCenterService(m_Service.get(), systemVersion);
        s_Heard.clear();
        // Each test is a fresh launch for the scripts: the local user starts over.
        zm::EnsureClassConstructed(GameCenterPlatform::StaticClass());
        // Cleared after the class constructor has run, so that a later first use of the class
        // cannot run it and undo this.
        GameCenterPlatform::m_LocalUser = nullptr;
    }

    // The order matters: pending completions finish while the service is still registered, then
    // the global pointer is cleared, and only then is the object destroyed. With no service yet,
    // as on the first Install, the wait is skipped.
    void Uninstall()
    {
        if (m_Service)
            m_Service->WaitUntilIdle();
        SetGameCenterService(nullptr, nullptr);
        m_Service.reset();
    }

    // The textures the test made (images, placeholders, new profiles' images) go with it.
    void TearDown() override
    {
        // Done first so that no completion still running can create another texture while the
        // existing ones are being collected.
        Uninstall();
        // Loads keep their native records until disposed (the finalizer's work in the player).
        System::Collections::Generic::List<GameCenter::GcLeaderboard*>* boards = GameCenterPlatform::m_GcBoards;
        // The list is null when its class has made none, hence the check in the loop condition.
        for (int32_t i = 0; boards != nullptr && i < boards->get_Count(); ++i)
            boards->get_Item(i)->Dispose();
        dynamic_array<Object*> textures;
        CollectObjectsOfClass(kClassTexture2D, textures, false);
        // Works from a collected list, so deleting does not disturb a walk over live objects.
        // Textures whose ID was recorded in SetUp stay, since they belong to others.
        for (Object* texture : textures)
            if (!std::binary_search(m_TexturesBefore.begin(), m_TexturesBefore.end(), texture->GetInstanceID()))
                DeleteObject(texture);
    }

    GameCenterPlatform* Platform() { return SocialFacade::get_CurrentPlatform(); }

    // Signs the local player in for tests about something else, and empties s_Heard afterwards so
    // that their expectations list only their own answers.
    void Authenticate()
    {
        Platform()->Authenticate(nullptr, BoolCallback());
        Settle();
        DispatchAll();
        ASSERT_EQ((std::vector<std::string>{"true"}), s_Heard);
        s_Heard.clear();
    }

    // Lets the service finish without delivering the callback queue, so a test can still tell what
    // reached the scripts directly from what waits for a frame. The repeated waits cover
    // completions that ask for more, as a progress report does after reloading the achievements.
    void Settle()
    {
        m_Service->WaitUntilIdle();
        m_Service->WaitUntilIdle(); // completions may have made requests of their own
        m_Service->WaitUntilIdle();
    }

    // Declared before the service, so it is constructed earlier and destroyed later than
    // m_Service.
    ScopedTextureDevice m_Device;
    dynamic_array<int32_t> m_TexturesBefore;
    std::unique_ptr<gameservice::GameService> m_Service;
};

TEST_F(GameCenterServices, AuthenticationAnswersThroughTheQueueAndASecondOneAtOnce)
{
    Platform()->Authenticate(nullptr, BoolCallback());
    Settle();
    EXPECT_TRUE(s_Heard.empty()) << "the answer waits for the player loop";
    ASSERT_EQ(1u, GameCenterCallbackQueueSize());
    DispatchOneGameCenterCallback();
    EXPECT_EQ((std::vector<std::string>{"true"}), s_Heard);
    SocialLocalUser* user = SocialFacade::get_localUser();
    EXPECT_TRUE(user->get_authenticated());
    EXPECT_EQ("G:1", zm::ToUTF8(user->get_id()));
    EXPECT_EQ("Diver", zm::ToUTF8(user->get_userName()));
    EXPECT_EQ(76, NativeTexture(user->m_Image).GetDataWidth()) << "no photo: the placeholder";

    // The user is already authenticated, so the second call answers without a new request and
    // without the queue: the count stays the same and the second "true" is heard before any
    // dispatch.
    const int requests = m_Service->RequestCount();
    Platform()->Authenticate(nullptr, BoolCallback());
    EXPECT_EQ((std::vector<std::string>{"true", "true"}), s_Heard);
    EXPECT_EQ(requests, m_Service->RequestCount());
    EXPECT_EQ(0u, GameCenterCallbackQueueSize());
}

TEST_F(GameCenterServices, AuthenticationIsRefusedWhenDeniedOrWithoutAService)
{
    std::string error;
    // The service is present and running but refuses the player, so this answer still travels
    // through the queue, unlike the two cases below.
    ASSERT_TRUE(m_Service->ApplyEvent("deny-auth", error));
    Platform()->Authenticate(nullptr, BoolCallback());
    m_Service->WaitUntilIdle();
    DispatchAll();
    EXPECT_EQ((std::vector<std::string>{"false"}), s_Heard);

    // A device without the service, and a system too old for it: answered at once.
    gameservice::GameServiceSettings missing;
    missing.available = false;
    // The first pair has a new enough system without the service, the second has the service on
    // system 4.0. Either reason alone must be enough to refuse.
    for (const auto& [settings, version] : {std::pair{missing, "8.2"}, std::pair{gameservice::GameServiceSettings{}, "4.0"}})
    {
        Install(settings, version);
        Platform()->Authenticate(nullptr, BoolCallback());
        EXPECT_EQ((std::vector<std::string>{"false"}), s_Heard) << version;
        EXPECT_EQ("", std::string(GameCenterUserName().c_str()));
        EXPECT_FALSE(GameCenterIsAuthenticated());
        // The refusal is decided before the service is asked, which is why no wait or dispatch is
        // needed above.
        EXPECT_EQ(0, m_Service->RequestCount());
    }
}

TEST_F(GameCenterServices, ThePhotoOfTheLocalPlayerBecomesItsImage)
{
    std::string error;
    // The photo has to be stored before Authenticate, because the image is set during
    // authentication. Its unequal sides, 3 and 2, would expose swapped dimensions, and neither
    // matches the placeholder's 76.
    ASSERT_TRUE(m_Service->Store().PutPlayer({"G:1", "Diver", false}, SmallPng(3, 2), error)) << error;
    Authenticate();
    Texture2D& image = NativeTexture(GameCenterUserImage());
    EXPECT_EQ(3, image.GetDataWidth());
    EXPECT_EQ(2, image.GetDataHeight());
}

TEST_F(GameCenterServices, ThePlaceholderIs76SquareOfFormat5WithZeroPixels)
{
    Texture2D& placeholder = NativeTexture(CreatePlaceholderPlayerImage());
    EXPECT_EQ(76, placeholder.GetDataWidth());
    EXPECT_EQ(76, placeholder.GetDataHeight());
    EXPECT_EQ(TextureFormat(5), placeholder.GetTextureFormat());
    EXPECT_FALSE(placeholder.HasMipMap());
    const SharedTextureData* data = placeholder.GetSharedTextureData();
    ASSERT_NE(nullptr, data);
    const uint8_t* bytes = data->GetData();
    const size_t size = size_t(data->GetImageSize());
    // Counts the zero bytes over the whole image, so a single byte left uncleared makes the count
    // fall short of the size.
    EXPECT_EQ(size, std::count(bytes, bytes + size, uint8_t(0))) << "the storage's fill pattern shows";
}

TEST_F(GameCenterServices, UsersLoadedWithAnEmptyListOnlyTriggerTheUsersCallback)
{
    Authenticate();
    // No wait follows: with nothing to look up, the callback is already in the queue when
    // LoadUsers returns.
    Platform()->LoadUsers(zm::Array<System::String*>::New(0), ArrayCallback());
    // Read before the dispatch, so that a callback which replaced the array would show as a
    // different pointer, and the reported length can be compared with the array that was kept.
    zm::Array<SocialUserProfile*>* before = GameCenterPlatform::s_users;
    ASSERT_EQ(1u, GameCenterCallbackQueueSize());
    DispatchAll();
    EXPECT_EQ(before, GameCenterPlatform::s_users) << "the users were cleared";
    EXPECT_EQ((std::vector<std::string>{"array " + std::to_string(zm::ArrayLength(before->AsArray()))}), s_Heard);
}

TEST_F(GameCenterServices, UsersArriveAtOnceWithTheirPhotosAndTheCallbackComesLast)
{
    std::string error;
    ASSERT_TRUE(m_Service->Store().PutPlayer({"G:2", "Eve", false}, SmallPng(4, 4), error));
    ASSERT_TRUE(m_Service->Store().PutPlayer({"G:3", "", false}, {}, error));
    // Makes G:3 a friend of the local player G:1, which is what get_isFriend reports for the first
    // result below.
    ASSERT_TRUE(m_Service->Store().PutFriendship("G:1", "G:3", error));
    Authenticate();
    auto* ids = zm::Array<System::String*>::New(3);
    // The order is deliberately not that of the store. Results follow the request with the unknown
    // G:404 closed up, so G:3 lands at index 0 and G:2 at index 1.
    ids->Data()[0] = zm::NewString("G:3");
    ids->Data()[1] = zm::NewString("G:404");
    ids->Data()[2] = zm::NewString("G:2");
    Platform()->LoadUsers(ids, ArrayCallback());
    Settle();
    zm::Array<SocialUserProfile*>* users = GameCenterPlatform::s_users;
    ASSERT_EQ(2, users->Length()) << "the unknown player is left out";
    EXPECT_EQ(nullptr, users->Data()[0]->get_userName()) << "no alias: null";
    EXPECT_TRUE(users->Data()[0]->get_isFriend());
    EXPECT_EQ("Eve", zm::ToUTF8(users->Data()[1]->get_userName()));
    EXPECT_EQ(4, NativeTexture(users->Data()[1]->m_Image).GetDataWidth());
    EXPECT_EQ(76, NativeTexture(users->Data()[0]->m_Image).GetDataWidth()) << "no photo: the placeholder";
    // The profiles and photos are already in s_users at this point; only the callback waits in the
    // queue. A script therefore finds complete data when it is called.
    EXPECT_TRUE(s_Heard.empty());
    DispatchAll();
    EXPECT_EQ((std::vector<std::string>{"array 2"}), s_Heard);
}

TEST_F(GameCenterServices, FriendsWithoutAuthenticationAnswerFalseAtOnce)
{
    ConsoleCapture console;
    Platform()->LoadFriends(nullptr, BoolCallback());
    EXPECT_EQ((std::vector<std::string>{"false"}), s_Heard);
    EXPECT_EQ(0, m_Service->RequestCount());
    // Receivers are found by name at run time, so a wrong name in the refusal path would only be
    // logged. This makes sure that path names a method that exists.
    EXPECT_EQ(std::string::npos, console.Text().find("has no method")) << console.Text();
}

TEST_F(GameCenterServices, AMethodTheClassLacksIsLoggedAndNothingRuns)
{
    ConsoleCapture console;
    // The result is true although the class has no such method; the log line is the only sign. The
    // receiver that does exist is TriggerFriendsCallbackWrapper.
    EXPECT_TRUE(InvokeGameCenterMethod("FriendsCallbackWrapper", GameCenterArgument::Int(0)));
    EXPECT_NE(std::string::npos, console.Text().find("GameCenterPlatform has no method FriendsCallbackWrapper"))
        << console.Text();
}

TEST_F(GameCenterServices, EveryReceiverTheServiceNamesExists)
{
    // These names are looked up as strings, so renaming a managed method still compiles and its
    // answers would merely be logged as missing. Keep the list in step with the names used for
    // invoking.
    const char* const platformReceivers[] = {
        "AuthenticateCallbackWrapper", "ClearFriends", "ClearUsers", "SetFriends", "SetUser", "SetFriendImage",
        "SetUserImage", "TriggerFriendsCallbackWrapper", "TriggerUsersCallbackWrapper", "ClearAchievementDescriptions",
        "SetAchievementDescription", "SetAchievementDescriptionImage", "TriggerAchievementDescriptionCallback",
        "AchievementCallbackWrapper", "ProgressCallbackWrapper", "TriggerResetAchievementCallback",
        "ScoreCallbackWrapper", "ScoreLoaderCallbackWrapper", "LeaderboardCallbackWrapper"};
    for (const char* name : platformReceivers)
        EXPECT_NE(nullptr, FindScriptingMethod(GameCenterPlatform::StaticClass(), name, -1).method) << name;
    // These receivers belong to the leaderboard object and not to the platform, so they are looked
    // up on another class.
    for (const char* name : {"SetScores", "SetLocalScore", "SetMaxRange", "SetTitle"})
        EXPECT_NE(nullptr, FindScriptingMethod(GameCenter::GcLeaderboard::StaticClass(), name, -1).method) << name;
}

TEST_F(GameCenterServices, ProgressNotAboveTheCachedPercentIsNeverReported)
{
    std::string error;
    // Written straight into the store, so these two do not count towards AchievementReportCount.
    ASSERT_TRUE(m_Service->Store().ReportAchievement("G:1", "reef.shark", 30.0, 1, error));
    ASSERT_TRUE(m_Service->Store().ReportAchievement("G:1", "reef.pearl", 100.0, 1, error));
    Authenticate();
    // Fills the achievement cache with 30 and 100 percent. The array is heard without a dispatch,
    // so this answer does not go through the queue.
    Platform()->LoadAchievements(ArrayCallback());
    Settle();
    EXPECT_EQ((std::vector<std::string>{"array 2"}), s_Heard);
    s_Heard.clear();

    // With the cache: checked at once and again after the reload, so two answers.
    Platform()->ReportProgress(zm::NewString("reef.shark"), 50.0, BoolCallback());
    Settle();
    DispatchAll();
    // One check passes because 50 is above the stored 30. The other sends nothing, as the report
    // count of 1 shows, and answers false.
    EXPECT_EQ((std::vector<std::string>{"true", "false"}), s_Heard);
    EXPECT_EQ(1, m_Service->AchievementReportCount());

    s_Heard.clear();
    Platform()->ReportProgress(zm::NewString("reef.shark"), 40.0, BoolCallback());
    Platform()->ReportProgress(zm::NewString("reef.pearl"), 100.0, BoolCallback());
    Settle();
    DispatchAll();
    // Two calls with two checks each give four refusals: 40 is below the 50 reported before, and
    // 100 is not above 100. Equal progress counts as no progress.
    EXPECT_EQ((std::vector<std::string>{"false", "false", "false", "false"}), s_Heard);
    EXPECT_EQ(1, m_Service->AchievementReportCount()) << "only the first report reached the service";

    // An achievement the cache does not know is made and reported.
    s_Heard.clear();
    Platform()->ReportProgress(zm::NewString("reef.new"), 100.0, BoolCallback());
    Settle();
    DispatchAll();
    EXPECT_EQ(2, m_Service->AchievementReportCount());
}

TEST_F(GameCenterServices, QueuedAnswersReachTheScriptsOnePerFrameInOrder)
{
    Authenticate();
    // Each request gets a callback with its own label, so the expected strings prove the order as
    // well as the number of answers.
    Platform()->ReportScore(5, zm::NewString("reef.depth"), BoolCallback(&HeardScore));
    Platform()->ResetAllAchievements(BoolCallback(&HeardReset));
    m_Service->WaitUntilIdle();
    DispatchOneGameCenterCallback();
    EXPECT_EQ((std::vector<std::string>{"score true"}), s_Heard);
    DispatchOneGameCenterCallback();
    EXPECT_EQ((std::vector<std::string>{"score true", "reset true"}), s_Heard);
    // The queue is empty by now, and dispatching from an empty queue must do nothing.
    DispatchOneGameCenterCallback();
    EXPECT_EQ(2u, s_Heard.size());
}

// A callback that makes another thread queue an answer: while the dispatch holds the queue's lock,
// that thread cannot.
std::future<void> s_OtherThreadQueue;
bool s_OtherThreadGotThrough = false;
void QueueFromAnotherThread(bool)
{
    // The future is kept in a static because the destructor of a future from std::async waits for
    // its task. A local one would hang here if the dispatch held the lock, and the test would
    // never finish.
    s_OtherThreadQueue = std::async(std::launch::async, [] { QueueGameCenterCallback("ScoreCallbackWrapper", 1); });
    // The time limit turns a would-be deadlock into a failed expectation: the wait gives up after
    // two seconds, the dispatch returns and the other thread can go on.
    s_OtherThreadGotThrough = s_OtherThreadQueue.wait_for(std::chrono::seconds(2)) == std::future_status::ready;
}

TEST_F(GameCenterServices, TheDispatchInvokesWithoutHoldingTheQueue)
{
    Authenticate();
    Platform()->ReportScore(5, zm::NewString("reef.depth"), BoolCallback(&QueueFromAnotherThread));
    m_Service->WaitUntilIdle();
    DispatchOneGameCenterCallback();
    // Waits for the other thread in either outcome, so the queue size below is read only after its
    // answer has been added.
    s_OtherThreadQueue.wait();
    EXPECT_TRUE(s_OtherThreadGotThrough);
    // The delivered answer is gone and the new one remains, so a dispatch delivers one entry even
    // if another is queued during the call.
    EXPECT_EQ(1u, GameCenterCallbackQueueSize());
}

TEST_F(GameCenterServices, ScoresSplitIntoTheirHalvesAndComeBackWhole)
{
    // The low word is unsigned and the high word signed. For -2 they are 0xfffffffe and -1, and -1
    // * 2^32 + 4294967294 gives -2 again; for 2^32 + 5 they are 5 and 1.
    const int64_t values[] = {(int64_t(1) << 32) + 5, -2, 7};
    const uint32_t lows[] = {5, 0xfffffffeu, 7};
    const int32_t highs[] = {1, -1, 0};
    for (int i = 0; i < 3; ++i)
    {
        GcScoreData record;
        FillScoreData({"reef.depth", "G:1", values[i], 1000, "x", 3}, record);
        EXPECT_EQ(lows[i], record.valueLow);
        EXPECT_EQ(highs[i], record.valueHigh);
        GameCenter::GcScoreData managed;
        // The native and the managed record must have the same layout, field for field, because
        // records are copied as raw bytes. A field added or moved on one side has to change on the
        // other.
        std::memcpy(static_cast<void*>(&managed), &record, sizeof(record));
        EXPECT_EQ(values[i], managed.ToScore()->get_value());
    }
}

TEST_F(GameCenterServices, AScoreReportedBeforeAuthenticationAnswersFalseAtOnce)
{
    SocialFacade::ReportScore(5, zm::NewString("reef.depth"), BoolCallback());
    EXPECT_EQ((std::vector<std::string>{"false"}), s_Heard);
    EXPECT_EQ(0, m_Service->RequestCount());
}

TEST_F(GameCenterServices, TheScoreLoaderGetsAtMostTheBestScore)
{
    std::string error;
    ASSERT_TRUE(m_Service->Store().ReportScore("G:2", "reef.depth", 90, 5, error));
    // The low word of this score is only 5, so comparing low words alone would put it behind the
    // 90 of G:2.
    ASSERT_TRUE(m_Service->Store().ReportScore("G:1", "reef.depth", (int64_t(1) << 32) + 5, 5, error));
    Authenticate();
    // Reset so that an array kept by an earlier test cannot satisfy the checks below.
    s_LoadedScores = nullptr;
    Platform()->LoadScores(zm::NewString("reef.depth"), ArrayCallback(&KeepScores));
    Settle();
    ASSERT_NE(nullptr, s_LoadedScores);
    ASSERT_EQ(1, s_LoadedScores->Length());
    EXPECT_EQ((int64_t(1) << 32) + 5, s_LoadedScores->Data()[0]->get_value());
    EXPECT_EQ("G:1", zm::ToUTF8(s_LoadedScores->Data()[0]->m_UserID));
}
TEST_F(GameCenterServices, AGivenPlayersLeaderboardLoadsThoseScoresIntoTheLeaderboardObject)
{
    std::string error;
    ASSERT_TRUE(m_Service->Store().PutLeaderboard("reef.depth", "Deepest dive", error));
    for (const auto& [player, value] : {std::pair{"G:1", 10}, std::pair{"G:2", 90}, std::pair{"G:3", 60}})
        ASSERT_TRUE(m_Service->Store().ReportScore(player, "reef.depth", value, 5, error));
    Authenticate();
    SocialLeaderboard* board = SocialFacade::CreateLeaderboard();
    board->set_id(zm::NewString("reef.depth"));
    // From rank 5 there would be nothing among two players, so the two scores found below show
    // that the range was not applied.
    board->set_range(SocialRange{5, 1}); // ignored with a user filter
    auto* filter = zm::Array<System::String*>::New(2);
    filter->Data()[0] = zm::NewString("G:3");
    filter->Data()[1] = zm::NewString("G:1");
    board->SetUserFilter(filter);
    board->LoadScores(BoolCallback());
    Settle();
    EXPECT_FALSE(Platform()->GetLoading(board));
    ASSERT_EQ(2, board->get_scores()->Length());
    EXPECT_EQ("G:3", zm::ToUTF8(board->get_scores()->Data()[0]->m_UserID));
    // Ranks are counted among the given players only: G:3 with 60 is first and G:1 with 10 second.
    // Among all three players G:1 would be third, behind the 90 of G:2.
    EXPECT_EQ(2, board->get_scores()->Data()[1]->m_Rank);
    ASSERT_NE(nullptr, board->m_LocalUserScore);
    // The local player is G:1, so its own score is the 10 stored above.
    EXPECT_EQ(10, board->m_LocalUserScore->get_value());
    EXPECT_EQ(2u, board->m_MaxRange);
    EXPECT_EQ("Deepest dive", zm::ToUTF8(board->m_Title));
    // Scores, range and title are in the board before this point; the dispatch only delivers the
    // script's callback.
    DispatchAll();
    EXPECT_EQ((std::vector<std::string>{"true"}), s_Heard);
}

TEST_F(GameCenterServices, OverlappingDescriptionLoadsEachFinish)
{
    std::string error;
    ASSERT_TRUE(m_Service->Store().PutAchievementDescription({"reef.shark", "Shark", "Met one", "Meet one", false, 10},
                                                             SmallPng(2, 2), error));
    ASSERT_TRUE(m_Service->Store().PutAchievementDescription({"reef.pearl", "Pearl", "Found", "Find", true, 5}, {}, error));
    Authenticate();
    Platform()->LoadAchievementDescriptions(ArrayCallback());
    // Started before the first load has been waited for, so both run against the same static
    // cache. Each must still end with its own callback and a full array of two.
    Platform()->LoadAchievementDescriptions(ArrayCallback());
    Settle();
    DispatchAll();
    EXPECT_EQ((std::vector<std::string>{"array 2", "array 2"}), s_Heard);
    zm::Array<SocialAchievementDescription*>* cache = GameCenterPlatform::s_adCache;
    ASSERT_EQ(2, cache->Length());
    EXPECT_EQ(2, NativeTexture(cache->Data()[0]->m_Image).GetDataWidth());
    // A missing achievement image stays null, whereas a player without a photo gets the
    // placeholder.
    EXPECT_EQ(nullptr, cache->Data()[1]->m_Image) << "an image that failed to load is not set";
    EXPECT_TRUE(cache->Data()[1]->get_hidden());
}

// ---- The managed platform on its own -----------------------------------------------------------------

TEST_F(GameCenterServices, EveryUseReachesTheOnePlatform)
{
    GameCenterPlatform* first = SocialFacade::get_CurrentPlatform();
    ASSERT_NE(nullptr, first);
    // The holder and the facade must hand out the same object, since state such as the local user
    // would otherwise be split between two platforms.
    EXPECT_EQ(first, SocialPlatformHolder::get_Instance());
    EXPECT_EQ(first->get_localUser(), SocialFacade::get_localUser());
    EXPECT_EQ(first, SocialFacade::get_CurrentPlatform());
}

TEST_F(GameCenterServices, TwoAchievementLoadsBeforeTheAnswerCallTheSecondCallbackTwice)
{
    Authenticate();
    // The service thread is held until both loads are asked for, so the first answer cannot come
    // between them however the threads are scheduled.
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    // The completion blocks on the future and so occupies the service. A shared_future is used
    // because the lambda captures it by copy, which a plain future does not allow.
    m_Service->LoadFriendIDs([released](const std::vector<std::string>&, const gameservice::ServiceError&) { released.wait(); });
    Platform()->LoadAchievements(ArrayCallback(&HeardFirstLoad));
    Platform()->LoadAchievements(ArrayCallback());
    // Has to come before Settle, which would otherwise wait for a service that is itself waiting
    // for this promise.
    release.set_value();
    Settle();
    // The platform stores one callback for this request, so the second load replaces the first and
    // both answers go to it; "first 0" is never heard.
    EXPECT_EQ((std::vector<std::string>{"array 0", "array 0"}), s_Heard);
}

TEST_F(GameCenterServices, FriendReceiversKeepAnArrayOfTheSameSizeAndRefuseAPlaceItLacks)
{
    GameCenterPlatform::ClearFriends(2);
    zm::Array<SocialUserProfile*>* friends = GameCenterPlatform::s_friends;
    ::GcUserProfileData record{zm::NewString("Eve"), zm::NewString("G:2"), 1, nullptr};
    GameCenter::GcUserProfileData managed;
    std::memcpy(static_cast<void*>(&managed), &record, sizeof(record));
    GameCenterPlatform::SetFriends(managed, 1);
    // The size is unchanged, so the array and the friend placed at index 1 both survive. A
    // different size, as with 3 below, makes a new array.
    GameCenterPlatform::ClearFriends(2);
    EXPECT_EQ(friends, GameCenterPlatform::s_friends);
    ASSERT_NE(nullptr, friends->Data()[1]);
    EXPECT_TRUE(friends->Data()[1]->get_isFriend());

    ConsoleCapture console;
    // Index 2 is one past the end of a list of two, the nearest place that must be refused.
    GameCenterPlatform::SetFriendImage(nullptr, 2);
    EXPECT_NE(std::string::npos, console.Text().find("A player's photo arrived for a place the player list does not have."))
        << console.Text();
    EXPECT_NE(std::string::npos, console.Text().find("The photo is dropped.")) << console.Text();
    EXPECT_EQ(nullptr, friends->Data()[1]->m_Image);
    GameCenterPlatform::ClearFriends(3);
    EXPECT_NE(friends, GameCenterPlatform::s_friends);
}
TEST_F(GameCenterServices, RecordsConvertDatesFriendsAndWordsAsTheyStand)
{
    // The Unix epoch in .NET ticks of 100 nanoseconds, counted from year 1. One second is
    // 10,000,000 ticks, so 86400 seconds add 864,000,000,000; the negative case checks a date
    // before 1970.
    constexpr uint64_t kEpochTicks = 621355968000000000ull;
    for (int32_t seconds : {0, 86400, -86400})
    {
        GameCenter::GcAchievementData data{zm::NewString("reef.shark"), 50.0, 0, 2, seconds};
        ZentuEngine::SocialAchievement* achievement = data.ToAchievement();
        EXPECT_EQ(uint64_t(int64_t(kEpochTicks) + int64_t(seconds) * 10000000), achievement->get_lastReportedDate()._dateData);
        EXPECT_TRUE(achievement->get_hidden()) << "any non-zero int is hidden";
    }
    // 0x80000005 is 2^31 + 5. Sign-extending the low word would give -2147483643 instead.
    GameCenter::GcScoreData score{nullptr, 0x80000005u, 0, 0, nullptr, nullptr, 1};
    EXPECT_EQ((int64_t(1) << 31) + 5, score.ToScore()->get_value()) << "the low word is unsigned";

    // The friend flag is compared with 1, unlike the hidden flag above, where 2 counts as set.
    GameCenter::GcUserProfileData profile{zm::NewString("Eve"), zm::NewString("G:2"), 2, nullptr};
    EXPECT_FALSE(profile.ToUserProfile()->get_isFriend()) << "only 1 is a friend";
    auto* list = zm::Array<SocialUserProfile*>::New(1);
    ConsoleCapture console;
    // Index 1 is outside a list of one: the profile is dropped with a log line and the existing
    // element is left alone. Index 0 afterwards shows that the same record is otherwise accepted.
    profile.AddToArray(list, 1);
    EXPECT_EQ(nullptr, list->Data()[0]);
    EXPECT_NE(std::string::npos, console.Text().find("A player's profile arrived for a place")) << console.Text();
    profile.AddToArray(list, 0);
    EXPECT_EQ("G:2", zm::ToUTF8(list->Data()[0]->get_id()));
}

TEST_F(GameCenterServices, NewRecordsStartWithTheirDefaults)
{
    SocialLeaderboard* board = SocialFacade::CreateLeaderboard();
    EXPECT_EQ(1, board->get_range().from);
    EXPECT_EQ(10, board->get_range().count);
    EXPECT_EQ(2, board->get_timeScope());
    EXPECT_EQ(0, board->get_userScope());
    EXPECT_EQ(0, board->GetUserFilter()->Length());
    ASSERT_NE(nullptr, board->m_LocalUserScore);
    // A rank of -1 marks a local score that has not been loaded; the object itself exists from the
    // start, so scripts need no null check.
    EXPECT_EQ(-1, board->m_LocalUserScore->m_Rank);
    EXPECT_EQ("0", zm::ToUTF8(board->m_LocalUserScore->m_UserID)) << "the default profile's id";

    auto* profile = zm::New<SocialUserProfile>();
    // Allocation and construction are separate calls here; the defaults checked below are set by
    // ctor.
    profile->ctor();
    EXPECT_EQ(3, profile->get_state());
    // A new profile gets its own 32 by 32 image, distinct from the 76 by 76 placeholder that
    // loaded players receive.
    EXPECT_EQ(32, NativeTexture(profile->m_Image).GetDataWidth());
    EXPECT_EQ(32, NativeTexture(profile->m_Image).GetDataHeight());

    auto* achievement = zm::New<ZentuEngine::SocialAchievement>();
    achievement->ctor(zm::NewString("reef.shark"), 20.0);
    EXPECT_FALSE(achievement->get_completed());
    // Zero ticks is .NET's smallest date, so an achievement never reported has that date and not
    // the Unix epoch.
    EXPECT_EQ(0u, achievement->get_lastReportedDate()._dateData);
}
} // namespace
