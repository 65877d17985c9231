#pragma once
// The social API that scripts use for the game service (namespace ZentuEngine): the local user and
// other players' profiles, achievements and their descriptions, scores and leaderboards, plain
// records that only the platform's conversions and receivers write, and SocialFacade, the static entry
// that reaches the current platform (SocialPlatformHolder, which makes a GameCenterPlatform on first
// use). The objects only hold what the platform gives them; every request goes to the platform
// through IGameServicePlatform, whose members keep this slot order:
//
//   0 localUser   1 ReportScore   2 CreateLeaderboard   3 ShowAchievementsUI (the facade's
//   ShowPlatformUI)   4 Authenticate   5 ShowLeaderboardUI (called nowhere)   6 LoadScores
//
// Main thread, apart from the platform's receivers that the game service invokes from its thread.
#include <cstdint>

#include "Platform/ManagedRuntime/Array.h"
#include "Platform/ManagedRuntime/CoreLibrary.h"
#include "Platform/ManagedRuntime/Delegate.h"
#include "Platform/ManagedRuntime/Registration.h"
#include "Platform/ManagedRuntime/String.h"

namespace ZentuEngine
{
class Texture2D;
// Callbacks of the requests: a success flag, or an array of results (profiles, descriptions,
// achievements or scores, by request).
class SocialBoolCallback : public System::MulticastDelegate
{
    ZM_CLASS(SocialBoolCallback, System::MulticastDelegate)
public:
    static void NativeCall(System::Object* function, bool success);
};

class SocialArrayCallback : public System::MulticastDelegate
{
    ZM_CLASS(SocialArrayCallback, System::MulticastDelegate)
public:
    static void NativeCall(System::Object* function, System::Array* results);
};

// A new profile's user ID: the local user still has it until the platform names the player.
extern const char* const kInitialUserID;
// User states: a new profile is offline.
constexpr int32_t kUserStateOffline = 3;

class SocialUserProfile : public System::Object
{
    ZM_CLASS(SocialUserProfile, System::Object)
public:
    System::String* m_UserName;
    System::String* m_ID;
    bool m_IsFriend;
    int32_t m_State;
    Texture2D* m_Image;

    // The initial ID, offline, a new 32 x 32 texture.
    void ctor();
    void ctor(System::String* name, System::String* id, bool isFriend, int32_t state, Texture2D* image);
    System::String* get_userName() { return m_UserName; }
    System::String* get_id() { return m_ID; }
    bool get_isFriend() { return m_IsFriend; }
    int32_t get_state() { return m_State; }
    void SetUserName(System::String* name) { m_UserName = name; }
    void SetUserID(System::String* id) { m_ID = id; }
    void SetImage(Texture2D* image) { m_Image = image; }
    // "id | user name | is-friend | state".
    System::String* ToString() override;
};

class SocialLocalUser : public SocialUserProfile
{
    ZM_CLASS(SocialLocalUser, SocialUserProfile)
public:
    zm::Array<SocialUserProfile*>* m_Friends;
    bool m_Authenticated;
    bool m_Underage;

    void ctor();
    // Asks the held platform (slot 4) to authenticate this user; the callback hears whether it worked.
    void Authenticate(SocialBoolCallback* callback);
    void LoadFriends(SocialBoolCallback* callback);
    bool get_authenticated() { return m_Authenticated; }
    void SetFriends(zm::Array<SocialUserProfile*>* friends) { m_Friends = friends; }
    void SetAuthenticated(bool value) { m_Authenticated = value; }
    void SetUnderage(bool value) { m_Underage = value; }
};

class SocialAchievementDescription : public System::Object
{
    ZM_CLASS(SocialAchievementDescription, System::Object)
public:
    System::String* m_Title;
    Texture2D* m_Image;
    System::String* m_AchievedDescription;
    System::String* m_UnachievedDescription;
    bool m_Hidden;
    int32_t m_Points;
    System::String* m_ID;

    void ctor(System::String* id, System::String* title, Texture2D* image, System::String* achievedDescription,
              System::String* unachievedDescription, bool hidden, int32_t points);
    System::String* get_id() { return m_ID; }
    void set_id(System::String* id) { m_ID = id; }
    System::String* get_title() { return m_Title; }
    System::String* get_achievedDescription() { return m_AchievedDescription; }
    System::String* get_unachievedDescription() { return m_UnachievedDescription; }
    bool get_hidden() { return m_Hidden; }
    int32_t get_points() { return m_Points; }
    void SetImage(Texture2D* image) { m_Image = image; }
    // "id | title | achieved | unachieved | points | hidden".
    System::String* ToString() override;
};

class SocialAchievement : public System::Object
{
    ZM_CLASS(SocialAchievement, System::Object)
public:
    bool m_Completed;
    bool m_Hidden;
    System::DateTime m_LastReportedDate;
    System::String* m_ID;
    double m_PercentCompleted;

    // A fixed default id, 0 percent.
    void ctor();
    // Not completed, not hidden, last reported at the minimum date.
    void ctor(System::String* id, double percent);
    void ctor(System::String* id, double percent, bool completed, bool hidden, System::DateTime lastReportedDate);
    System::String* get_id() { return m_ID; }
    void set_id(System::String* id) { m_ID = id; }
    double get_percentCompleted() { return m_PercentCompleted; }
    void set_percentCompleted(double percent) { m_PercentCompleted = percent; }
    bool get_completed() { return m_Completed; }
    bool get_hidden() { return m_Hidden; }
    System::DateTime get_lastReportedDate() { return m_LastReportedDate; }
    // "id | percent | completed | hidden | last reported date".
    System::String* ToString() override;
};

class SocialScore : public System::Object
{
    ZM_CLASS(SocialScore, System::Object)
public:
    System::DateTime m_Date;
    System::String* m_FormattedValue;
    System::String* m_UserID;
    int32_t m_Rank;
    System::String* m_LeaderboardID;
    int64_t m_Value;

    // The default profile's user id, now (local time), no formatted value, rank -1.
    void ctor(System::String* leaderboardID, int64_t value);
    void ctor(System::String* leaderboardID, int64_t value, System::String* userID, System::DateTime date,
              System::String* formattedValue, int32_t rank);
    System::String* get_leaderboardID() { return m_LeaderboardID; }
    void set_leaderboardID(System::String* id) { m_LeaderboardID = id; }
    int64_t get_value() { return m_Value; }
    void set_value(int64_t value) { m_Value = value; }
    // Rank, value, leaderboard, player and date, each after its label.
    System::String* ToString() override;
};

// A leaderboard's range of ranks: from (1-based) and count.
struct SocialRange
{
    ZM_VALUE_TYPE(SocialRange, true)
    int32_t from;
    int32_t count;

    void ctor(int32_t fromRank, int32_t valueCount)
    {
        from = fromRank;
        count = valueCount;
    }
};

class SocialLeaderboard : public System::Object
{
    ZM_CLASS(SocialLeaderboard, System::Object)
public:
    bool m_Loading;
    SocialScore* m_LocalUserScore;
    uint32_t m_MaxRange;
    zm::Array<SocialScore*>* m_Scores;
    System::String* m_Title;
    zm::Array<System::String*>* m_UserIDs;
    System::String* m_ID;
    int32_t m_UserScope; // 0 everyone, 1 friends only
    SocialRange m_Range;
    int32_t m_TimeScope; // 0 today, 1 this week, 2 all time

    // A default id and title, ranks 1 to 10, everyone, all time, no scores, no user filter.
    void ctor();
    // Asks the held platform (slot 6) to load the scores; the callback hears whether it worked.
    void LoadScores(SocialBoolCallback* callback);
    System::String* get_id() { return m_ID; }
    void set_id(System::String* id) { m_ID = id; }
    int32_t get_userScope() { return m_UserScope; }
    void set_userScope(int32_t scope) { m_UserScope = scope; }
    SocialRange get_range() { return m_Range; }
    void set_range(SocialRange range) { m_Range = range; }
    int32_t get_timeScope() { return m_TimeScope; }
    void set_timeScope(int32_t scope) { m_TimeScope = scope; }
    zm::Array<SocialScore*>* get_scores() { return m_Scores; }
    void SetScores(zm::Array<SocialScore*>* scores) { m_Scores = scores; }
    // Never null.
    zm::Array<System::String*>* GetUserFilter() { return m_UserIDs; }
    void SetUserFilter(zm::Array<System::String*>* userIDs);
    void SetLocalUserScore(SocialScore* score) { m_LocalUserScore = score; }
    void SetMaxRange(uint32_t maxRange) { m_MaxRange = maxRange; }
    void SetTitle(System::String* title) { m_Title = title; }
    // Id, title, loading, range, max range, score count, scopes and user-filter count, each labelled.
    System::String* ToString() override;
};

struct IGameServicePlatform
{
    ZM_INTERFACE(IGameServicePlatform)
};
} // namespace ZentuEngine

namespace ZentuEngine::SocialPlatforms::GameCenter
{
class GameCenterPlatform;
}

namespace ZentuEngine
{
// The current platform: made on first use, never replaced.
class SocialPlatformHolder : public System::Object
{
    ZM_CLASS(SocialPlatformHolder, System::Object)
public:
    static SocialPlatforms::GameCenter::GameCenterPlatform* s_Instance;
    static SocialPlatforms::GameCenter::GameCenterPlatform* get_Instance();
};

class SocialFacade : public System::Object
{
    ZM_CLASS(SocialFacade, System::Object)
public:
    static SocialPlatforms::GameCenter::GameCenterPlatform* get_CurrentPlatform();
    static SocialLocalUser* get_localUser();
    static void ReportScore(int64_t score, System::String* leaderboardID, SocialBoolCallback* callback);
    static SocialLeaderboard* CreateLeaderboard();
    static void ShowPlatformUI();
};
} // namespace ZentuEngine
