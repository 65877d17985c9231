/*
 * Connects the game's social requests to the native Game Center calls. A request stores its
 * callback in a static slot and then calls native code; the answer comes in through a receiver,
 * which turns the plain records into Social objects and invokes the stored callback. Each kind of
 * request has one slot, so a second request of that kind replaces the callback of the first, and a
 * slot keeps its callback after the answer. Friends, users and achievement descriptions arrive in
 * steps: the Clear method sizes an array, the Set methods fill it, and the Trigger method delivers
 * it.
 */
#include "Managed/ZentuEngine/GameCenterPlatform.h"

#include "Managed/ZentuEngine/Debug.h"
#include "Managed/ZentuEngine/Delegates.h"
#include "Managed/ZentuEngine/Texture.h"
#include "Managed/ZentuEngine/ZentuEngineImage.h"
#include "Platform/ManagedRuntime/Exception.h"
#include "Platform/ManagedRuntime/StackTrace.h"
#include "Runtime/Platform/GameCenterPlatformInternalCalls.h"
#include "Runtime/Platform/GameCenterRecords.h"
#include "Runtime/Platform/GcLeaderboardInternalCalls.h"

namespace ZentuEngine::SocialPlatforms::GameCenter
{
namespace
{
// One slot for each native function in the two lists; the Internal_ methods further down call
// through them.
ZENTU_GAMECENTERPLATFORM_INTERNAL_CALLS(ZM_DECLARE_SLOT)
ZENTU_GCLEADERBOARD_INTERNAL_CALLS(ZM_DECLARE_SLOT)

// The records are filled by the engine in memory: the two declarations must agree.
static_assert(sizeof(GcUserProfileData) == sizeof(::GcUserProfileData));
// Equal sizes would not reveal two swapped fields of the same width, so the offsets of chosen
// fields are compared as well. Fields without a check of their own have to be kept in step by
// hand.
static_assert(offsetof(GcUserProfileData, image) == offsetof(::GcUserProfileData, image));
static_assert(sizeof(GcAchievementDescriptionData) == sizeof(::GcAchievementDescriptionData));
static_assert(offsetof(GcAchievementDescriptionData, m_Points) == offsetof(::GcAchievementDescriptionData, points));
static_assert(sizeof(GcAchievementData) == sizeof(::GcAchievementData));
static_assert(offsetof(GcAchievementData, m_LastReportedDate) == offsetof(::GcAchievementData, lastReportedDate));
static_assert(sizeof(GcScoreData) == sizeof(::GcScoreData));
// The offsets checked here cover the upper half of the value, both strings after it and the rank;
// a shift in any of them would put wrong data into the scores without an error.
static_assert(offsetof(GcScoreData, m_ValueHigh) == offsetof(::GcScoreData, valueHigh));
static_assert(offsetof(GcScoreData, m_FormattedValue) == offsetof(::GcScoreData, formattedValue));
static_assert(offsetof(GcScoreData, m_PlayerID) == offsetof(::GcScoreData, playerID));
static_assert(offsetof(GcScoreData, m_Rank) == offsetof(::GcScoreData, rank));

// 100-nanosecond ticks from 0001-01-01 to 1970-01-01.
constexpr uint64_t kUnixEpochTicks = 621355968000000000ull;
// 10,000,000 ticks of 100 nanoseconds make one second.
constexpr uint64_t kTicksPerSecond = 10000000ull;

// Zero seconds gives 1970-01-01 itself, and 86400 seconds adds 864000000000 ticks, giving
// 621356832000000000 for the next day. Negative seconds give dates before 1970. The seconds are
// widened to 64 bits before the multiplication, since a 32-bit product would overflow from 215
// seconds on; the full 32-bit range of seconds then fits.
System::DateTime DateFromUnixSeconds(int32_t seconds)
{
    return System::DateTime{uint64_t(int64_t(kUnixEpochTicks) + int64_t(seconds) * int64_t(kTicksPerSecond))};
}

void LogGameCenterMessage(const char* message)
{
    Debug::Log(zm::NewString(message));
}

// get_localUser takes this id as the sign that the real user details have not been fetched yet. A
// null id does not count as the initial one.
bool IsInitialUserID(System::String* id)
{
    return id != nullptr && zm::ToUTF8(id) == kInitialUserID;
}

// One user object is created and then kept, and RefreshLocalUser updates it in place, so a
// reference the game holds sees the new details. The class constructor sets m_LocalUser to null
// and must therefore have run before this is called.
SocialLocalUser* EnsureLocalUser()
{
    if (GameCenterPlatform::m_LocalUser == nullptr)
    {
        auto* user = zm::New<SocialLocalUser>();
        user->ctor();
        GameCenterPlatform::m_LocalUser = user;
    }
    return GameCenterPlatform::m_LocalUser;
}

// Converts the records one for one in their order; an empty input gives an empty array. The input
// arrives untyped and is read as an array of GcScoreData records stored by value.
zm::Array<SocialScore*>* ToScores(System::Array* records)
{
    auto* datas = zm::Array<GcScoreData>::FromArray(zm::NotNull(records));
    auto* scores = zm::Array<SocialScore*>::New(datas->Length());
    for (int32_t i = 0; i < datas->Length(); ++i)
        scores->Data()[i] = datas->Data()[i].ToScore();
    return scores;
}

// The static constructor resets the callbacks, arrays and local user. Methods that touch this
// state call here first, because a constructor running later would wipe what they had stored; a
// receiver can also be the first method of the class to run.
void EnsurePlatformConstructed()
{
    zm::EnsureClassConstructed(GameCenterPlatform::StaticClass());
}
} // namespace

// ---- Records -----------------------------------------------------------------------------------------

SocialUserProfile* GcUserProfileData::ToUserProfile()
{
    auto* profile = zm::New<SocialUserProfile>();
    // Just the value 1 means friend; other numbers count as not a friend. The record carries no
    // online state, so the profile starts as offline.
    profile->ctor(userName, userID, isFriend == 1, kUserStateOffline, image);
    return profile;
}

// Data() is indexed directly below, so the range is checked here by hand. With a length of 3 the
// places 0 to 2 are filled, while -1 and 3 are logged and dropped without raising an exception
// into the caller.
void GcUserProfileData::AddToArray(zm::Array<SocialUserProfile*>* array, int32_t index)
{
    if (index < 0 || index >= zm::NotNull(array)->Length())
    {
        LogGameCenterMessage("A player's profile arrived for a place the player list does not have; it is dropped.");
        return;
    }
    array->Data()[index] = ToUserProfile();
}

SocialAchievementDescription* GcAchievementDescriptionData::ToDescription()
{
    auto* description = zm::New<SocialAchievementDescription>();
    // The hidden flag is a number in the record, and anything but 0 counts as true.
    description->ctor(m_Identifier, m_Title, m_Image, m_AchievedDescription, m_UnachievedDescription, m_Hidden != 0,
                      m_Points);
    return description;
}

SocialAchievement* GcAchievementData::ToAchievement()
{
    auto* achievement = zm::New<SocialAchievement>();
    // Completion and percentage are taken separately from the record; neither is derived from the
    // other.
    achievement->ctor(m_Identifier, m_PercentCompleted, m_Completed != 0, m_Hidden != 0,
                      DateFromUnixSeconds(m_LastReportedDate));
    return achievement;
}

SocialScore* GcScoreData::ToScore()
{
    auto* score = zm::New<SocialScore>();
    // The 64-bit score comes as two 32-bit halves. They are joined as unsigned bits, and the sign
    // appears in the last conversion: high 1 and low 5 give 4294967301, while high -1 and low
    // 4294967294 give -2.
    const int64_t value = int64_t((uint64_t(uint32_t(m_ValueHigh)) << 32) | uint64_t(m_ValueLow));
    score->ctor(m_Category, value, m_PlayerID, DateFromUnixSeconds(m_Date), m_FormattedValue, m_Rank);
    return score;
}

// ---- GcLeaderboard -----------------------------------------------------------------------------------

void GcLeaderboard::ctor(SocialLeaderboard* board)
{
    m_InternalLeaderboard = nullptr;
    // Results are written into the same board object the game passed to LoadScores, so the game
    // reads them there and gets no separate list.
    m_GenericLeaderboard = board;
}

// Without a board the records are not converted at all. SetLocalScore, SetMaxRange and SetTitle
// likewise do nothing then.
void GcLeaderboard::SetScores(System::Array* scoreDatas)
{
    ZM_FRAME();
    if (m_GenericLeaderboard != nullptr)
        m_GenericLeaderboard->SetScores(ToScores(scoreDatas));
}

void GcLeaderboard::SetLocalScore(GcScoreData scoreData)
{
    ZM_FRAME();
    if (m_GenericLeaderboard != nullptr)
        m_GenericLeaderboard->SetLocalUserScore(scoreData.ToScore());
}

void GcLeaderboard::SetMaxRange(uint32_t maxRange)
{
    if (m_GenericLeaderboard != nullptr)
        m_GenericLeaderboard->SetMaxRange(maxRange);
}

void GcLeaderboard::SetTitle(System::String* title)
{
    if (m_GenericLeaderboard != nullptr)
        m_GenericLeaderboard->SetTitle(title);
}

// The wrapper passes itself along with the query, which gives native code the object whose setters
// take the results. This form asks for a range of ranks, the next one for named users.
void GcLeaderboard::Internal_LoadScores(System::String* category, int32_t from, int32_t count, int32_t userScope,
                                        int32_t timeScope)
{
    ZM_FRAME();
    ZM_INTERNAL_CALL(GcLeaderboard_Internal_LoadScores)(this, category, from, count, userScope, timeScope);
}

void GcLeaderboard::Internal_LoadScoresWithUsers(System::String* category, int32_t timeScope, System::Array* userIDs)
{
    ZM_FRAME();
    ZM_INTERNAL_CALL(GcLeaderboard_Internal_LoadScoresWithUsers)(this, category, timeScope, userIDs);
}

bool GcLeaderboard::Loading()
{
    ZM_FRAME();
    return ZM_INTERNAL_CALL(GcLeaderboard_Loading)(this);
}

// Finalize calls this too, so it can run again on a wrapper that was already disposed explicitly.
void GcLeaderboard::Dispose()
{
    ZM_FRAME();
    ZM_INTERNAL_CALL(GcLeaderboard_Dispose)(this);
}

// The base finalizer runs whether or not Dispose raises; the catch and rethrow do the work of a
// finally block.
void GcLeaderboard::Finalize()
{
    try
    {
        Dispose();
    }
    catch (const zm::ManagedException&)
    {
        System::Object::Finalize();
        throw;
    }
    System::Object::Finalize();
}

// ---- GameCenterPlatform: state -----------------------------------------------------------------------

SocialBoolCallback* GameCenterPlatform::s_AuthenticateCallback;
// Answered by TriggerFriendsCallbackWrapper with a success flag. The slots of type
// SocialArrayCallback receive an array of results instead.
SocialBoolCallback* GameCenterPlatform::s_FriendsCallback;
SocialArrayCallback* GameCenterPlatform::s_AchievementDescriptionLoaderCallback;
SocialArrayCallback* GameCenterPlatform::s_AchievementLoaderCallback;
SocialBoolCallback* GameCenterPlatform::s_ProgressCallback;
SocialBoolCallback* GameCenterPlatform::s_ScoreCallback;
SocialArrayCallback* GameCenterPlatform::s_ScoreLoaderCallback;
SocialBoolCallback* GameCenterPlatform::s_LeaderboardCallback;
SocialArrayCallback* GameCenterPlatform::s_UsersCallback;
// Holds the descriptions between ClearAchievementDescriptions, which sizes it, and
// TriggerAchievementDescriptionCallback, which delivers it.
zm::Array<SocialAchievementDescription*>* GameCenterPlatform::s_adCache;
// Goes to the local user as the friends list once loading ends, as well as serving as the place
// where arriving profiles are collected.
zm::Array<SocialUserProfile*>* GameCenterPlatform::s_friends;
zm::Array<SocialUserProfile*>* GameCenterPlatform::s_users;
SocialBoolCallback* GameCenterPlatform::s_ResetAchievements;
SocialLocalUser* GameCenterPlatform::m_LocalUser;
// One wrapper per LoadScores call for a board. The list keeps the wrappers reachable, so that a
// wrapper is not collected and its finalizer does not dispose of the native side while a load is
// still running.
System::Collections::Generic::List<GcLeaderboard*>* GameCenterPlatform::m_GcBoards;

void GameCenterPlatform::StaticConstructor()
{
    s_AuthenticateCallback = nullptr;
    s_FriendsCallback = nullptr;
    s_AchievementDescriptionLoaderCallback = nullptr;
    s_AchievementLoaderCallback = nullptr;
    s_ProgressCallback = nullptr;
    s_ScoreCallback = nullptr;
    s_ScoreLoaderCallback = nullptr;
    s_LeaderboardCallback = nullptr;
    s_UsersCallback = nullptr;
    // Empty arrays in place of null mean that a Trigger call arriving before any Clear call still
    // has an array to deliver.
    s_adCache = zm::Array<SocialAchievementDescription*>::New(0);
    s_friends = zm::Array<SocialUserProfile*>::New(0);
    s_users = zm::Array<SocialUserProfile*>::New(0);
    s_ResetAchievements = nullptr;
    m_LocalUser = nullptr;
    m_GcBoards = zm::New<System::Collections::Generic::List<GcLeaderboard*>>();
    m_GcBoards->ctor();
}

// ---- Requests ----------------------------------------------------------------------------------------

SocialLocalUser* GameCenterPlatform::get_localUser()
{
    ZM_FRAME();
    EnsurePlatformConstructed();
    SocialLocalUser* user = EnsureLocalUser();
    // The details are fetched while the id is still the initial one. Once a real id is stored,
    // reading the user no longer refreshes it, and later changes reach it through
    // AuthenticateCallbackWrapper.
    if (Internal_Authenticated() && IsInitialUserID(user->get_id()))
        RefreshLocalUser();
    return m_LocalUser;
}

// The user argument is ignored, since there is a single local user for the whole class.
void GameCenterPlatform::Authenticate(SocialLocalUser*, SocialBoolCallback* callback)
{
    ZM_FRAME();
    EnsurePlatformConstructed();
    // Stored before the native call, so that an answer given during that call already finds its
    // callback. The other requests keep the same order.
    s_AuthenticateCallback = callback;
    Internal_Authenticate();
}

// No authentication check is made on this side; the request goes to native code in either case,
// and the outcome arrives in TriggerFriendsCallbackWrapper.
void GameCenterPlatform::LoadFriends(SocialLocalUser*, SocialBoolCallback* callback)
{
    ZM_FRAME();
    EnsurePlatformConstructed();
    s_FriendsCallback = callback;
    Internal_LoadFriends();
}

void GameCenterPlatform::LoadUsers(zm::Array<System::String*>* userIDs, SocialArrayCallback* callback)
{
    ZM_FRAME();
    EnsurePlatformConstructed();
    // Without an authenticated user the callback runs at once, before this method returns, and
    // gets an empty array of the right element type. The slot is left alone, so an earlier request
    // that is still waiting keeps its callback.
    if (!RequireAuthenticated())
    {
        InvokeDelegateChain<void>(callback, zm::Array<SocialUserProfile*>::New(0)->AsArray());
        return;
    }
    s_UsersCallback = callback;
    Internal_LoadUsers(userIDs);
}

void GameCenterPlatform::LoadAchievementDescriptions(SocialArrayCallback* callback)
{
    ZM_FRAME();
    EnsurePlatformConstructed();
    // A refused request answers with an empty description array, which the caller cannot tell from
    // a game that has no achievements except by the logged message.
    if (!RequireAuthenticated())
    {
        InvokeDelegateChain<void>(callback, zm::Array<SocialAchievementDescription*>::New(0)->AsArray());
        return;
    }
    s_AchievementDescriptionLoaderCallback = callback;
    Internal_LoadAchievementDescriptions();
}

void GameCenterPlatform::LoadAchievements(SocialArrayCallback* callback)
{
    ZM_FRAME();
    EnsurePlatformConstructed();
    if (!RequireAuthenticated())
    {
        InvokeDelegateChain<void>(callback, zm::Array<SocialAchievement*>::New(0)->AsArray());
        return;
    }
    s_AchievementLoaderCallback = callback;
    Internal_LoadAchievements();
}

// The progress is passed on unchanged, with no range check here. A refusal answers false straight
// away.
void GameCenterPlatform::ReportProgress(System::String* id, double progress, SocialBoolCallback* callback)
{
    ZM_FRAME();
    EnsurePlatformConstructed();
    if (!RequireAuthenticated())
    {
        InvokeDelegateChain<void>(callback, false);
        return;
    }
    s_ProgressCallback = callback;
    Internal_ReportProgress(id, progress);
}

void GameCenterPlatform::ReportScore(int64_t score, System::String* leaderboardID, SocialBoolCallback* callback)
{
    ZM_FRAME();
    EnsurePlatformConstructed();
    // Refusal is reported as false through the caller's own callback and leaves s_ScoreCallback
    // untouched.
    if (!RequireAuthenticated())
    {
        InvokeDelegateChain<void>(callback, false);
        return;
    }
    s_ScoreCallback = callback;
    Internal_ReportScore(score, leaderboardID);
}

// This overload takes a category and returns the scores as an array through
// ScoreLoaderCallbackWrapper; the overload for a board fills the board and reports just success or
// failure.
void GameCenterPlatform::LoadScores(System::String* category, SocialArrayCallback* callback)
{
    ZM_FRAME();
    EnsurePlatformConstructed();
    if (!RequireAuthenticated())
    {
        InvokeDelegateChain<void>(callback, zm::Array<SocialScore*>::New(0)->AsArray());
        return;
    }
    s_ScoreLoaderCallback = callback;
    Internal_LoadScores(category);
}

void GameCenterPlatform::LoadScores(SocialLeaderboard* board, SocialBoolCallback* callback)
{
    ZM_FRAME();
    EnsurePlatformConstructed();
    if (!RequireAuthenticated())
    {
        InvokeDelegateChain<void>(callback, false);
        return;
    }
    s_LeaderboardCallback = callback;
    auto* gcBoard = zm::New<GcLeaderboard>();
    gcBoard->ctor(board);
    // Added before the native load starts, so GetLoading can find the board from the first moment
    // and the wrapper stays alive until the results come.
    m_GcBoards->Add(gcBoard);
    zm::Array<System::String*>* filter = zm::NotNull(board)->GetUserFilter();
    // An empty filter asks for the board's rank range within its user scope. With a filter, for
    // example three ids, just those users are requested and the range and user scope play no part.
    if (zm::NotNull(filter)->Length() == 0)
        gcBoard->Internal_LoadScores(board->get_id(), board->get_range().from, board->get_range().count,
                                     board->get_userScope(), board->get_timeScope());
    else
        gcBoard->Internal_LoadScoresWithUsers(board->get_id(), board->get_timeScope(), filter->AsArray());
}

// Wrappers are searched in the order in which their loads began, and the first one that holds the
// board gives the answer. A board that was never loaded, or a user who is not authenticated, gives
// false.
bool GameCenterPlatform::GetLoading(SocialLeaderboard* board)
{
    ZM_FRAME();
    EnsurePlatformConstructed();
    if (!Internal_Authenticated())
        return false;
    for (int32_t i = 0; i < m_GcBoards->get_Count(); ++i)
        if (GcLeaderboard* gcBoard = m_GcBoards->get_Item(i); zm::NotNull(gcBoard)->Contains(board))
            return gcBoard->Loading();
    return false;
}

// Goes to native code without a local authentication check; TriggerResetAchievementCallback
// reports the outcome.
void GameCenterPlatform::ResetAllAchievements(SocialBoolCallback* callback)
{
    ZM_FRAME();
    EnsurePlatformConstructed();
    s_ResetAchievements = callback;
    Internal_ResetAllAchievements();
}

// The methods that show native screens store no callback and touch no static state, which is why
// they do not run the class constructor first.
void GameCenterPlatform::ShowAchievementsUI()
{
    ZM_FRAME();
    Internal_ShowAchievementsUI();
}

void GameCenterPlatform::ShowLeaderboardUI()
{
    ZM_FRAME();
    Internal_ShowLeaderboardUI();
}

// Opens one particular leaderboard for the given time scope; the overload without arguments names
// no board.
void GameCenterPlatform::ShowLeaderboardUI(System::String* leaderboardID, int32_t timeScope)
{
    ZM_FRAME();
    Internal_ShowSpecificLeaderboardUI(leaderboardID, timeScope);
}

void GameCenterPlatform::ShowDefaultAchievementCompletionBanner(bool value)
{
    ZM_FRAME();
    Internal_ShowDefaultAchievementBanner(value);
}

// Makes a plain object without contacting the service; nothing is requested until the board is
// passed to LoadScores.
SocialLeaderboard* GameCenterPlatform::CreateLeaderboard()
{
    auto* board = zm::New<SocialLeaderboard>();
    board->ctor();
    return board;
}

SocialAchievement* GameCenterPlatform::CreateAchievement()
{
    auto* achievement = zm::New<SocialAchievement>();
    achievement->ctor();
    return achievement;
}

bool GameCenterPlatform::RequireAuthenticated()
{
    // Going through get_localUser matters: it refreshes a user who still has the initial id, so an
    // authentication that finished without reaching AuthenticateCallbackWrapper's refresh is
    // noticed here.
    if (get_localUser()->get_authenticated())
        return true;
    LogGameCenterMessage("The local user is not authenticated: the game service cannot take this request yet.");
    return false;
}

// Copies the current native details into the existing user object and does not replace it. The
// class constructor must have run first; both callers in this file see to that.
void GameCenterPlatform::RefreshLocalUser()
{
    ZM_FRAME();
    SocialLocalUser* user = EnsureLocalUser();
    user->SetAuthenticated(Internal_Authenticated());
    user->SetUserName(Internal_UserName());
    user->SetUserID(Internal_UserID());
    user->SetUnderage(Internal_Underage());
    user->SetImage(Internal_UserImage());
}

// ---- Receivers ---------------------------------------------------------------------------------------

void GameCenterPlatform::AuthenticateCallbackWrapper(int32_t result)
{
    ZM_FRAME();
    EnsurePlatformConstructed();
    // Without a callback the user is not refreshed either; get_localUser makes up for it on the
    // next read while the id is still the initial one.
    if (s_AuthenticateCallback == nullptr)
        return;
    // Refreshed before the callback runs, so that game code reading the local user inside it sees
    // the new name, id and authentication state.
    RefreshLocalUser();
    // A result of 1 means success; other numbers are passed on as false.
    InvokeDelegateChain<void>(s_AuthenticateCallback, result == 1);
}

// An array of the right length is kept together with its entries, which stay until the Set calls
// overwrite them. Going from 5 users to 5 reuses the array, while going from 5 to 4 makes a new
// one with empty places.
void GameCenterPlatform::ResizeUserArray(zm::Array<SocialUserProfile*>*& array, int32_t size)
{
    if (array == nullptr || array->Length() != size)
        array = zm::Array<SocialUserProfile*>::New(size);
}

void GameCenterPlatform::SetUserProfileArrayElement(GcUserProfileData& data, zm::Array<SocialUserProfile*>* array,
                                                    int32_t number)
{
    data.AddToArray(zm::NotNull(array), number);
}

// The place must already hold a profile, because the photo is set on that object; a photo has to
// come after the profile for the same number. Numbers outside the array are logged and dropped.
void GameCenterPlatform::SetUserArrayImage(zm::Array<SocialUserProfile*>* array, Texture2D* texture, int32_t number)
{
    zm::NotNull(array);
    if (number < 0 || number >= array->Length())
    {
        LogGameCenterMessage("A player's photo arrived for a place the player list does not have.");
        LogGameCenterMessage("The photo is dropped.");
        return;
    }
    zm::NotNull(array->Data()[number])->SetImage(texture);
}

// Starts a friends load and must come before SetFriends, since the size given here decides which
// numbers are accepted.
void GameCenterPlatform::ClearFriends(int32_t size)
{
    EnsurePlatformConstructed();
    ResizeUserArray(s_friends, size);
}

// The record is taken by value and converted at once, so the stored profile does not depend on the
// record afterwards.
void GameCenterPlatform::SetFriends(GcUserProfileData data, int32_t number)
{
    ZM_FRAME();
    EnsurePlatformConstructed();
    SetUserProfileArrayElement(data, s_friends, number);
}

void GameCenterPlatform::SetFriendImage(Texture2D* texture, int32_t number)
{
    ZM_FRAME();
    EnsurePlatformConstructed();
    SetUserArrayImage(s_friends, texture, number);
}

void GameCenterPlatform::TriggerFriendsCallbackWrapper(int32_t result)
{
    ZM_FRAME();
    EnsurePlatformConstructed();
    // The local user gets the list before the callback runs, so the callback can read it there.
    // This happens even when no callback is set or the result reports a failure.
    if (s_friends != nullptr)
        EnsureLocalUser()->SetFriends(s_friends);
    if (s_FriendsCallback != nullptr)
        InvokeDelegateChain<void>(s_FriendsCallback, result == 1);
}

// Users looked up by id are collected in an array of their own, so such a lookup does not disturb
// the friends list.
void GameCenterPlatform::ClearUsers(int32_t size)
{
    EnsurePlatformConstructed();
    ResizeUserArray(s_users, size);
}

void GameCenterPlatform::SetUser(GcUserProfileData data, int32_t number)
{
    ZM_FRAME();
    EnsurePlatformConstructed();
    SetUserProfileArrayElement(data, s_users, number);
}

void GameCenterPlatform::SetUserImage(Texture2D* texture, int32_t number)
{
    ZM_FRAME();
    EnsurePlatformConstructed();
    SetUserArrayImage(s_users, texture, number);
}

// There is no success flag here: the callback gets whatever profiles have been collected, and
// places that no SetUser call filled are still null in a new array.
void GameCenterPlatform::TriggerUsersCallbackWrapper()
{
    ZM_FRAME();
    EnsurePlatformConstructed();
    if (s_UsersCallback != nullptr)
        InvokeDelegateChain<void>(s_UsersCallback, s_users != nullptr ? s_users->AsArray() : nullptr);
}

void GameCenterPlatform::ClearAchievementDescriptions(int32_t size)
{
    EnsurePlatformConstructed();
    // As with the user arrays, a matching length keeps the array and its old entries until they
    // are overwritten.
    if (s_adCache == nullptr || s_adCache->Length() != size)
        s_adCache = zm::Array<SocialAchievementDescription*>::New(size);
}

// Valid numbers run from 0 to one less than the size given to ClearAchievementDescriptions, which
// therefore has to come first.
void GameCenterPlatform::SetAchievementDescription(GcAchievementDescriptionData data, int32_t number)
{
    ZM_FRAME();
    EnsurePlatformConstructed();
    (*zm::NotNull(s_adCache))[number] = data.ToDescription();
}

// Images come separately from the descriptions, and SetAchievementDescription must have filled the
// place before its image arrives.
void GameCenterPlatform::SetAchievementDescriptionImage(Texture2D* texture, int32_t number)
{
    ZM_FRAME();
    EnsurePlatformConstructed();
    if (number < 0 || number >= zm::NotNull(s_adCache)->Length())
    {
        LogGameCenterMessage("An achievement image arrived for a description that is not loaded; it is dropped.");
        return;
    }
    zm::NotNull(s_adCache->Data()[number])->SetImage(texture);
}

void GameCenterPlatform::TriggerAchievementDescriptionCallback()
{
    ZM_FRAME();
    EnsurePlatformConstructed();
    if (s_AchievementDescriptionLoaderCallback == nullptr || s_adCache == nullptr)
        return;
    // An empty list is logged but still delivered, so the waiting game code gets its answer.
    if (s_adCache->Length() == 0)
        LogGameCenterMessage("No achievement descriptions came back from the game service.");
    InvokeDelegateChain<void>(s_AchievementDescriptionLoaderCallback, s_adCache->AsArray());
}

void GameCenterPlatform::AchievementCallbackWrapper(System::Array* result)
{
    ZM_FRAME();
    EnsurePlatformConstructed();
    // Checked before the records are looked at, so with no callback set there is no conversion and
    // a null result raises nothing.
    if (s_AchievementLoaderCallback == nullptr)
        return;
    auto* datas = zm::Array<GcAchievementData>::FromArray(zm::NotNull(result));
    if (datas->Length() == 0)
        LogGameCenterMessage("No achievements came back from the game service.");
    // These results come in one call and go into a new array each time, unlike the descriptions,
    // which are gathered in a cache over several calls.
    auto* achievements = zm::Array<SocialAchievement*>::New(datas->Length());
    for (int32_t i = 0; i < datas->Length(); ++i)
        achievements->Data()[i] = datas->Data()[i].ToAchievement();
    InvokeDelegateChain<void>(s_AchievementLoaderCallback, achievements->AsArray());
}

// The outcome already comes as a bool here, so it is passed on without the comparison with 1 that
// the friends and authentication receivers make.
void GameCenterPlatform::ProgressCallbackWrapper(bool success)
{
    ZM_FRAME();
    EnsurePlatformConstructed();
    if (s_ProgressCallback != nullptr)
        InvokeDelegateChain<void>(s_ProgressCallback, success);
}

void GameCenterPlatform::ScoreCallbackWrapper(bool success)
{
    ZM_FRAME();
    EnsurePlatformConstructed();
    if (s_ScoreCallback != nullptr)
        InvokeDelegateChain<void>(s_ScoreCallback, success);
}

// Answers the LoadScores overload that takes a category. The conversion happens as the argument is
// built, so the records are touched just when a callback is set.
void GameCenterPlatform::ScoreLoaderCallbackWrapper(System::Array* result)
{
    ZM_FRAME();
    EnsurePlatformConstructed();
    if (s_ScoreLoaderCallback != nullptr)
        InvokeDelegateChain<void>(s_ScoreLoaderCallback, ToScores(result)->AsArray());
}

// Carries the outcome alone; the scores themselves reach the game's board through
// GcLeaderboard::SetScores.
void GameCenterPlatform::LeaderboardCallbackWrapper(bool success)
{
    ZM_FRAME();
    EnsurePlatformConstructed();
    if (s_LeaderboardCallback != nullptr)
        InvokeDelegateChain<void>(s_LeaderboardCallback, success);
}

// Answers ResetAllAchievements, whose slot is separate from the progress slot, so a reset and a
// progress report can wait at the same time.
void GameCenterPlatform::TriggerResetAchievementCallback(bool result)
{
    ZM_FRAME();
    EnsurePlatformConstructed();
    if (s_ResetAchievements != nullptr)
        InvokeDelegateChain<void>(s_ResetAchievements, result);
}

// ---- Internal calls ----------------------------------------------------------------------------------

void GameCenterPlatform::Internal_Authenticate()
{
    ZM_INTERNAL_CALL(GameCenterPlatform_Internal_Authenticate)();
}
// Asks native code on each call and keeps no copy, unlike the flag on the local user, which is as
// old as the last refresh.
bool GameCenterPlatform::Internal_Authenticated()
{
    return ZM_INTERNAL_CALL(GameCenterPlatform_Internal_Authenticated)();
}
System::String* GameCenterPlatform::Internal_UserName()
{
    return ZM_INTERNAL_CALL(GameCenterPlatform_Internal_UserName)();
}
System::String* GameCenterPlatform::Internal_UserID()
{
    return ZM_INTERNAL_CALL(GameCenterPlatform_Internal_UserID)();
}
bool GameCenterPlatform::Internal_Underage()
{
    return ZM_INTERNAL_CALL(GameCenterPlatform_Internal_Underage)();
}
// The native call returns a general object that is cast without a check, so its result has to be a
// Texture2D or null.
Texture2D* GameCenterPlatform::Internal_UserImage()
{
    return static_cast<Texture2D*>(ZM_INTERNAL_CALL(GameCenterPlatform_Internal_UserImage)());
}
void GameCenterPlatform::Internal_LoadFriends()
{
    ZM_INTERNAL_CALL(GameCenterPlatform_Internal_LoadFriends)();
}
void GameCenterPlatform::Internal_LoadAchievementDescriptions()
{
    ZM_INTERNAL_CALL(GameCenterPlatform_Internal_LoadAchievementDescriptions)();
}
void GameCenterPlatform::Internal_LoadAchievements()
{
    ZM_INTERNAL_CALL(GameCenterPlatform_Internal_LoadAchievements)();
}
void GameCenterPlatform::Internal_ReportProgress(System::String* id, double progress)
{
    ZM_INTERNAL_CALL(GameCenterPlatform_Internal_ReportProgress)(id, progress);
}
void GameCenterPlatform::Internal_ReportScore(int64_t score, System::String* category)
{
    ZM_INTERNAL_CALL(GameCenterPlatform_Internal_ReportScore)(score, category);
}
// Takes a category alone, with no range or scope; those can be given through GcLeaderboard.
void GameCenterPlatform::Internal_LoadScores(System::String* category)
{
    ZM_INTERNAL_CALL(GameCenterPlatform_Internal_LoadScores)(category);
}
void GameCenterPlatform::Internal_ShowAchievementsUI()
{
    ZM_INTERNAL_CALL(GameCenterPlatform_Internal_ShowAchievementsUI)();
}
void GameCenterPlatform::Internal_ShowLeaderboardUI()
{
    ZM_INTERNAL_CALL(GameCenterPlatform_Internal_ShowLeaderboardUI)();
}
void GameCenterPlatform::Internal_LoadUsers(zm::Array<System::String*>* userIds)
{
    // A null list is passed on as null, because AsArray is not to be called through a null
    // pointer.
    ZM_INTERNAL_CALL(GameCenterPlatform_Internal_LoadUsers)(userIds != nullptr ? userIds->AsArray() : nullptr);
}
void GameCenterPlatform::Internal_ResetAllAchievements()
{
    ZM_INTERNAL_CALL(GameCenterPlatform_Internal_ResetAllAchievements)();
}
void GameCenterPlatform::Internal_ShowDefaultAchievementBanner(bool value)
{
    ZM_INTERNAL_CALL(GameCenterPlatform_Internal_ShowDefaultAchievementBanner)(value);
}
void GameCenterPlatform::Internal_ShowSpecificLeaderboardUI(System::String* leaderboardID, int32_t timeScope)
{
    ZM_INTERNAL_CALL(GameCenterPlatform_Internal_ShowSpecificLeaderboardUI)(leaderboardID, timeScope);
}

// ---- Registration ------------------------------------------------------------------------------------

using ShowLeaderboardDefault = void();
using ShowLeaderboardSpecific = void(System::String*, int32_t);
using LoadScoresOfCategory = void(System::String*, SocialArrayCallback*);
using LoadScoresOfBoard = void(SocialLeaderboard*, SocialBoolCallback*);

// The aliases above select one signature each where ShowLeaderboardUI and LoadScores are
// overloaded, so a further overload needs its own alias and entry. The receivers are registered as
// private methods: no C++ code in this file calls them, and they are found through these entries,
// so renaming one changes the name it is found by.
ZM_BEGIN_VALUE_TYPE(GcUserProfileData, ZentuEngineImage, "ZentuEngine.SocialPlatforms.GameCenter", "GcUserProfileData")
    ZM_FIELD(userName, zm::FieldAttr::Public)
    ZM_FIELD(userID, zm::FieldAttr::Public)
    ZM_FIELD(isFriend, zm::FieldAttr::Public)
    ZM_FIELD(image, zm::FieldAttr::Public)
    ZM_METHOD(ToUserProfile, zm::MethodAttr::Public)
    ZM_METHOD(AddToArray, zm::MethodAttr::Public)
ZM_END_CLASS()

ZM_BEGIN_VALUE_TYPE(GcAchievementDescriptionData, ZentuEngineImage, "ZentuEngine.SocialPlatforms.GameCenter",
                    "GcAchievementDescriptionData")
    ZM_FIELD(m_Identifier, zm::FieldAttr::Public)
    ZM_FIELD(m_Title, zm::FieldAttr::Public)
    ZM_FIELD(m_Image, zm::FieldAttr::Public)
    ZM_FIELD(m_AchievedDescription, zm::FieldAttr::Public)
    ZM_FIELD(m_UnachievedDescription, zm::FieldAttr::Public)
    ZM_FIELD(m_Hidden, zm::FieldAttr::Public)
    ZM_FIELD(m_Points, zm::FieldAttr::Public)
    ZM_METHOD(ToDescription, zm::MethodAttr::Public)
ZM_END_CLASS()

ZM_BEGIN_VALUE_TYPE(GcAchievementData, ZentuEngineImage, "ZentuEngine.SocialPlatforms.GameCenter", "GcAchievementData")
    ZM_FIELD(m_Identifier, zm::FieldAttr::Public)
    ZM_FIELD(m_PercentCompleted, zm::FieldAttr::Public)
    ZM_FIELD(m_Completed, zm::FieldAttr::Public)
    ZM_FIELD(m_Hidden, zm::FieldAttr::Public)
    ZM_FIELD(m_LastReportedDate, zm::FieldAttr::Public)
    ZM_METHOD(ToAchievement, zm::MethodAttr::Public)
ZM_END_CLASS()

ZM_BEGIN_VALUE_TYPE(GcScoreData, ZentuEngineImage, "ZentuEngine.SocialPlatforms.GameCenter", "GcScoreData")
    ZM_FIELD(m_Category, zm::FieldAttr::Public)
    ZM_FIELD(m_ValueLow, zm::FieldAttr::Public)
    ZM_FIELD(m_ValueHigh, zm::FieldAttr::Public)
    ZM_FIELD(m_Date, zm::FieldAttr::Public)
    ZM_FIELD(m_FormattedValue, zm::FieldAttr::Public)
    ZM_FIELD(m_PlayerID, zm::FieldAttr::Public)
    ZM_FIELD(m_Rank, zm::FieldAttr::Public)
    ZM_METHOD(ToScore, zm::MethodAttr::Public)
ZM_END_CLASS()

ZM_BEGIN_CLASS(GcLeaderboard, ZentuEngineImage, "ZentuEngine.SocialPlatforms.GameCenter", "GcLeaderboard")
    ZM_FIELD(m_InternalLeaderboard, zm::FieldAttr::Private)
    ZM_FIELD(m_GenericLeaderboard, zm::FieldAttr::Private)
    ZM_CTOR(ctor)
    ZM_METHOD(Contains, zm::MethodAttr::Assembly)
    ZM_METHOD(SetScores, zm::MethodAttr::Assembly)
    ZM_METHOD(SetLocalScore, zm::MethodAttr::Assembly)
    ZM_METHOD(SetMaxRange, zm::MethodAttr::Assembly)
    ZM_METHOD(SetTitle, zm::MethodAttr::Assembly)
    ZM_METHOD(Internal_LoadScores, zm::MethodAttr::Assembly)
    ZM_METHOD(Internal_LoadScoresWithUsers, zm::MethodAttr::Assembly)
    ZM_METHOD(Loading, zm::MethodAttr::Assembly)
    ZM_METHOD(Dispose, zm::MethodAttr::Public)
    ZM_METHOD(Finalize, zm::MethodAttr::Family | zm::MethodAttr::Virtual)
ZM_END_CLASS()

ZM_BEGIN_CLASS(GameCenterPlatform, ZentuEngineImage, "ZentuEngine.SocialPlatforms.GameCenter", "GameCenterPlatform")
    ZM_IMPLEMENTS(IGameServicePlatform)
    ZM_STATIC_FIELD(s_AuthenticateCallback, zm::FieldAttr::Private)
    ZM_STATIC_FIELD(s_FriendsCallback, zm::FieldAttr::Private)
    ZM_STATIC_FIELD(s_AchievementDescriptionLoaderCallback, zm::FieldAttr::Private)
    ZM_STATIC_FIELD(s_AchievementLoaderCallback, zm::FieldAttr::Private)
    ZM_STATIC_FIELD(s_ProgressCallback, zm::FieldAttr::Private)
    ZM_STATIC_FIELD(s_ScoreCallback, zm::FieldAttr::Private)
    ZM_STATIC_FIELD(s_ScoreLoaderCallback, zm::FieldAttr::Private)
    ZM_STATIC_FIELD(s_LeaderboardCallback, zm::FieldAttr::Private)
    ZM_STATIC_FIELD(s_UsersCallback, zm::FieldAttr::Private)
    ZM_STATIC_FIELD(s_adCache, zm::FieldAttr::Private)
    ZM_STATIC_FIELD(s_friends, zm::FieldAttr::Private)
    ZM_STATIC_FIELD(s_users, zm::FieldAttr::Private)
    ZM_STATIC_FIELD(s_ResetAchievements, zm::FieldAttr::Private)
    ZM_STATIC_FIELD(m_LocalUser, zm::FieldAttr::Private)
    ZM_STATIC_FIELD(m_GcBoards, zm::FieldAttr::Private)
    ZM_CTOR(ctor)
    ZM_CCTOR(StaticConstructor)
    ZM_PROPERTY_GET(localUser, zm::MethodAttr::Public)
    ZM_METHOD(ReportScore, zm::MethodAttr::Public)
    ZM_METHOD(CreateLeaderboard, zm::MethodAttr::Public)
    ZM_METHOD(ShowAchievementsUI, zm::MethodAttr::Public)
    ZM_METHOD(Authenticate, zm::MethodAttr::Public)
    ZM_METHOD_OVERLOAD(ShowLeaderboardUI, ShowLeaderboardDefault, zm::MethodAttr::Public)
    ZM_METHOD_OVERLOAD(LoadScores, LoadScoresOfBoard, zm::MethodAttr::Public)
    ZM_METHOD(LoadFriends, zm::MethodAttr::Public)
    ZM_METHOD(LoadUsers, zm::MethodAttr::Public)
    ZM_METHOD(LoadAchievementDescriptions, zm::MethodAttr::Public)
    ZM_METHOD(LoadAchievements, zm::MethodAttr::Public)
    ZM_METHOD(ReportProgress, zm::MethodAttr::Public)
    ZM_METHOD_OVERLOAD(LoadScores, LoadScoresOfCategory, zm::MethodAttr::Public)
    ZM_METHOD(GetLoading, zm::MethodAttr::Public)
    ZM_METHOD(ResetAllAchievements, zm::MethodAttr::Public)
    ZM_METHOD_OVERLOAD(ShowLeaderboardUI, ShowLeaderboardSpecific, zm::MethodAttr::Public)
    ZM_METHOD(ShowDefaultAchievementCompletionBanner, zm::MethodAttr::Public)
    ZM_METHOD(CreateAchievement, zm::MethodAttr::Public)
    ZM_METHOD(AuthenticateCallbackWrapper, zm::MethodAttr::Private)
    ZM_METHOD(ClearFriends, zm::MethodAttr::Private)
    ZM_METHOD(SetFriends, zm::MethodAttr::Private)
    ZM_METHOD(SetFriendImage, zm::MethodAttr::Private)
    ZM_METHOD(TriggerFriendsCallbackWrapper, zm::MethodAttr::Private)
    ZM_METHOD(ClearUsers, zm::MethodAttr::Private)
    ZM_METHOD(SetUser, zm::MethodAttr::Private)
    ZM_METHOD(SetUserImage, zm::MethodAttr::Private)
    ZM_METHOD(TriggerUsersCallbackWrapper, zm::MethodAttr::Private)
    ZM_METHOD(ClearAchievementDescriptions, zm::MethodAttr::Private)
    ZM_METHOD(SetAchievementDescription, zm::MethodAttr::Private)
    ZM_METHOD(SetAchievementDescriptionImage, zm::MethodAttr::Private)
    ZM_METHOD(TriggerAchievementDescriptionCallback, zm::MethodAttr::Private)
    ZM_METHOD(AchievementCallbackWrapper, zm::MethodAttr::Private)
    ZM_METHOD(ProgressCallbackWrapper, zm::MethodAttr::Private)
    ZM_METHOD(ScoreCallbackWrapper, zm::MethodAttr::Private)
    ZM_METHOD(ScoreLoaderCallbackWrapper, zm::MethodAttr::Private)
    ZM_METHOD(LeaderboardCallbackWrapper, zm::MethodAttr::Private)
    ZM_METHOD(TriggerResetAchievementCallback, zm::MethodAttr::Private)
ZM_END_CLASS()
} // namespace ZentuEngine::SocialPlatforms::GameCenter
