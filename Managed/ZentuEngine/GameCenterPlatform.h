/*
 * Splits the game service's two-way traffic into requests that go out through the Internal_ calls
 * and receivers that bring the answers back. Friends, users and achievement descriptions arrive in
 * steps: a Clear receiver takes the size, Set receivers take one record or texture with its index,
 * and a Trigger receiver ends the load. Achievements and scores arrive as a whole array in one
 * call. The steps of a load share static arrays, so their order matters: an index means something
 * only against the array sized for that load.
 */
#pragma once
// ZentuEngine.SocialPlatforms.GameCenter: the game-service platform of the social API. Requests store
// the caller's callback in a static field and call an internal call; the answers come back later
// through the receivers below, which the engine's game-service code invokes by name with its records
// (converted here into the social API's objects) and which call the stored callbacks. GcLeaderboard
// follows one score load into a leaderboard object.
//
// Receivers run on the main thread when queued, and on the game service's thread when they carry
// data; with a null callback they do nothing.
#include <cstdint>

#include "Managed/ZentuEngine/SocialPlatforms.h"
#include "Platform/ManagedRuntime/List.h"

namespace ZentuEngine::SocialPlatforms::GameCenter
{
// The engine hands this record over by value, so the order and width of the fields are part of the
// contract with native code. Flags are 32-bit integers here; narrowing one to bool would shift the
// fields after it or change how they are read.
struct GcUserProfileData
{
    ZM_VALUE_TYPE(GcUserProfileData, false)
    System::String* userName;
    System::String* userID;
    int32_t isFriend;
    Texture2D* image;

    SocialUserProfile* ToUserProfile();
    // Stores the converted profile at index; outside the array it logs and stores nothing.
    void AddToArray(zm::Array<SocialUserProfile*>* array, int32_t index);
};

struct GcAchievementDescriptionData
{
    ZM_VALUE_TYPE(GcAchievementDescriptionData, false)
    System::String* m_Identifier;
    System::String* m_Title;
    Texture2D* m_Image;
    System::String* m_AchievedDescription;
    System::String* m_UnachievedDescription;
    int32_t m_Hidden;
    int32_t m_Points;

    SocialAchievementDescription* ToDescription();
};

// The completion flag travels beside the percentage, and nothing in the record ties the two
// together.
struct GcAchievementData
{
    ZM_VALUE_TYPE(GcAchievementData, false)
    System::String* m_Identifier;
    double m_PercentCompleted;
    int32_t m_Completed;
    int32_t m_Hidden;
    int32_t m_LastReportedDate;

    SocialAchievement* ToAchievement();
};

struct GcScoreData
{
    ZM_VALUE_TYPE(GcScoreData, false)
    System::String* m_Category;
    // The score is split into two 32-bit halves, the low one unsigned and the high one signed, and
    // its value is high * 4294967296 + low. High 1 with low 5 is 4294967301; high -1 with low
    // 4294967295 is -1. Sign-extending the low half would spoil scores whose bit 31 is set.
    uint32_t m_ValueLow;
    int32_t m_ValueHigh;
    int32_t m_Date;
    System::String* m_FormattedValue;
    System::String* m_PlayerID;
    int32_t m_Rank;

    SocialScore* ToScore();
};

// Follows one leaderboard load: the native record of the load (first, where the natives read it) and
// the leaderboard object the results go to.
class GcLeaderboard : public System::Object
{
    ZM_CLASS(GcLeaderboard, System::Object)
public:
    void* m_InternalLeaderboard;
    SocialLeaderboard* m_GenericLeaderboard;

    void ctor(SocialLeaderboard* board);
    // Compares by identity, not by content: two leaderboard objects for the same category don't
    // match. A null argument matches only while m_GenericLeaderboard is null.
    bool Contains(SocialLeaderboard* board) { return m_GenericLeaderboard == board; }
    void SetScores(System::Array* scoreDatas);
    void SetLocalScore(GcScoreData scoreData);
    void SetMaxRange(uint32_t maxRange);
    void SetTitle(System::String* title);
    void Internal_LoadScores(System::String* category, int32_t from, int32_t count, int32_t userScope,
                             int32_t timeScope);
    // Takes no range and no user scope, unlike Internal_LoadScores: the list of user IDs picks the
    // scores instead.
    void Internal_LoadScoresWithUsers(System::String* category, int32_t timeScope, System::Array* userIDs);
    bool Loading();
    void Dispose();
    // The collector decides when a finalizer runs, so Dispose is the way to end a load at a known
    // point.
    void Finalize() override;
};

class GameCenterPlatform : public System::Object
{
    ZM_CLASS(GameCenterPlatform, System::Object)
public:
    // A callback field holds one pointer, so requests of the same kind can't be told apart: if a
    // second one stores its callback before the first is answered, the first callback is lost.
    static SocialBoolCallback* s_AuthenticateCallback;
    static SocialBoolCallback* s_FriendsCallback;
    static SocialArrayCallback* s_AchievementDescriptionLoaderCallback;
    static SocialArrayCallback* s_AchievementLoaderCallback;
    static SocialBoolCallback* s_ProgressCallback;
    static SocialBoolCallback* s_ScoreCallback;
    static SocialArrayCallback* s_ScoreLoaderCallback;
    static SocialBoolCallback* s_LeaderboardCallback;
    static SocialArrayCallback* s_UsersCallback;
    static zm::Array<SocialAchievementDescription*>* s_adCache;
    // Kept apart from s_users, so a friends load and a users load that overlap don't overwrite
    // each other's entries.
    static zm::Array<SocialUserProfile*>* s_friends;
    static zm::Array<SocialUserProfile*>* s_users;
    static SocialBoolCallback* s_ResetAchievements;
    static SocialLocalUser* m_LocalUser;
    // Static despite its prefix, like m_LocalUser. A GcLeaderboard stays reachable while it is in
    // this list, so it isn't finalized until it is taken out.
    static System::Collections::Generic::List<GcLeaderboard*>* m_GcBoards;

    void ctor() {}
    static void StaticConstructor();

    // ---- Requests (IGameServicePlatform and the platform's own) ------------------------------------
    SocialLocalUser* get_localUser();
    void ReportScore(int64_t score, System::String* leaderboardID, SocialBoolCallback* callback);
    SocialLeaderboard* CreateLeaderboard();
    void ShowAchievementsUI();
    void Authenticate(SocialLocalUser* user, SocialBoolCallback* callback);
    void ShowLeaderboardUI();
    // Reports only success or failure, since the scores go into the board; the overload taking a
    // category hands the scores to its callback as an array.
    void LoadScores(SocialLeaderboard* board, SocialBoolCallback* callback);
    void LoadFriends(SocialLocalUser* user, SocialBoolCallback* callback);
    void LoadUsers(zm::Array<System::String*>* userIDs, SocialArrayCallback* callback);
    void LoadAchievementDescriptions(SocialArrayCallback* callback);
    void LoadAchievements(SocialArrayCallback* callback);
    void ReportProgress(System::String* id, double progress, SocialBoolCallback* callback);
    void LoadScores(System::String* category, SocialArrayCallback* callback);
    bool GetLoading(SocialLeaderboard* board);
    void ResetAllAchievements(SocialBoolCallback* callback);
    void ShowLeaderboardUI(System::String* leaderboardID, int32_t timeScope);
    static void ShowDefaultAchievementCompletionBanner(bool value);
    SocialAchievement* CreateAchievement();

    // ---- Receivers, invoked by name -------------------------------------------------------------------
    static void AuthenticateCallbackWrapper(int32_t result);
    // Native code finds the receivers by name, so renaming one or changing its parameters still
    // compiles but breaks the call at run time.
    static void ClearFriends(int32_t size);
    static void SetFriends(GcUserProfileData data, int32_t number);
    static void SetFriendImage(Texture2D* texture, int32_t number);
    // The result comes as an integer while s_FriendsCallback is a bool callback, so it has to be
    // converted on the way.
    static void TriggerFriendsCallbackWrapper(int32_t result);
    static void ClearUsers(int32_t size);
    static void SetUser(GcUserProfileData data, int32_t number);
    // The texture comes apart from the profile and is matched to it only by number, so both calls
    // must use the same index.
    static void SetUserImage(Texture2D* texture, int32_t number);
    static void TriggerUsersCallbackWrapper();
    static void ClearAchievementDescriptions(int32_t size);
    static void SetAchievementDescription(GcAchievementDescriptionData data, int32_t number);
    static void SetAchievementDescriptionImage(Texture2D* texture, int32_t number);
    static void TriggerAchievementDescriptionCallback();
    static void AchievementCallbackWrapper(System::Array* result);
    static void ProgressCallbackWrapper(bool success);
    static void ScoreCallbackWrapper(bool success);
    static void ScoreLoaderCallbackWrapper(System::Array* result);
    static void LeaderboardCallbackWrapper(bool success);
    static void TriggerResetAchievementCallback(bool result);

    // ---- Internal calls ---------------------------------------------------------------------------------
    static void Internal_Authenticate();
    // This and the user getters below return their answer directly, with no receiver involved.
    static bool Internal_Authenticated();
    static System::String* Internal_UserName();
    static System::String* Internal_UserID();
    static bool Internal_Underage();
    static Texture2D* Internal_UserImage();
    static void Internal_LoadFriends();
    static void Internal_LoadAchievementDescriptions();
    static void Internal_LoadAchievements();
    static void Internal_ReportProgress(System::String* id, double progress);
    static void Internal_ReportScore(int64_t score, System::String* category);
    static void Internal_LoadScores(System::String* category);
    static void Internal_ShowAchievementsUI();
    static void Internal_ShowLeaderboardUI();
    static void Internal_LoadUsers(zm::Array<System::String*>* userIds);
    static void Internal_ResetAllAchievements();
    static void Internal_ShowDefaultAchievementBanner(bool value);
    static void Internal_ShowSpecificLeaderboardUI(System::String* leaderboardID, int32_t timeScope);

private:
    // Takes the pointer by reference so that it can replace the caller's static field, s_friends
    // or s_users; passed by value, a new array would be lost on return. A size of 3 makes 0 to 2
    // the valid indexes.
    static void ResizeUserArray(zm::Array<SocialUserProfile*>*& array, int32_t size);
    static void SetUserArrayImage(zm::Array<SocialUserProfile*>* array, Texture2D* texture, int32_t number);
    static void SetUserProfileArrayElement(GcUserProfileData& data, zm::Array<SocialUserProfile*>* array,
                                           int32_t number);
    bool RequireAuthenticated();
    static void RefreshLocalUser();
};
} // namespace ZentuEngine::SocialPlatforms::GameCenter
