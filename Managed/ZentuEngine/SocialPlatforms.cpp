/*
 * Holds the data records of the social service (profiles, achievements, scores, leaderboards) and
 * the single platform object that does the service's work. The records fill in defaults, store
 * what they are given and print themselves through SocialRecordText. Operations that need the
 * service, such as authenticating or loading scores, are passed on to the platform that
 * SocialPlatformHolder creates on first use. SocialFacade is the static entry to that same object,
 * so calls made through a record and through the facade share one platform.
 */
#include "Managed/ZentuEngine/SocialPlatforms.h"

#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <ctime>
#include <string>

#include "Managed/ZentuEngine/GameCenterPlatform.h"
#include "Managed/ZentuEngine/Texture.h"
#include "Managed/ZentuEngine/ZentuEngineImage.h"
#include "Platform/ManagedRuntime/Exception.h"
#include "Platform/ManagedRuntime/StackTrace.h"

namespace ZentuEngine
{
namespace
{
// Side in pixels of the square texture given to a profile built without an image.
constexpr int32_t kNewProfileImageSide = 32;
constexpr int32_t kDefaultLeaderboardRangeCount = 10;
constexpr int32_t kAllTimeScope = 2;
// Marks a score that has no rank yet; it is printed as -1 like an ordinary number.
constexpr int32_t kUnrankedScore = -1;
const char* const kDefaultAchievementID = "unknown";
const char* const kDefaultLeaderboardText = "unknown";

// 100-nanosecond ticks from 0001-01-01 to 1970-01-01.
constexpr int64_t kSocialUnixEpochTicks = 621355968000000000ll;
// Ticks are 100 nanoseconds long, so ten million make a second.
constexpr int64_t kSocialTicksPerSecond = 10000000ll;

// The texts of the records' ToString forms.
constexpr const char* kSocialFieldSeparator = " | ";
// SocialScore::ToString picks these by index, so their order must follow the order in which it
// adds the fields. The separators are part of the labels, which is why the first has no leading
// comma.
constexpr const char* kScoreLabels[] = {"Score rank ", ", value ", ", leaderboard ", ", player ", ", date "};
// Used by index from 0 to 8 in SocialLeaderboard::ToString; inserting a label shifts the meaning
// of those after it.
constexpr const char* kLeaderboardLabels[] = {"Leaderboard ", ", title ",       ", loading ",
                                              ", ranks ",     ", max range ",   ", scores ",
                                              ", user scope ", ", time scope ", ", user filter "};
constexpr const char* kRangeSeparator = "/";

// A record's text, built in UTF-8 and made a managed string once at the end.
class SocialRecordText
{
public:
    // Every Add returns the same object, so a record's text is one chained expression. The
    // temporary lives until that expression ends, which is long enough for Make to build the
    // managed string from it.
    SocialRecordText& Add(const char* text)
    {
        m_Text += text;
        return *this;
    }
    // Needed as its own overload: without it a managed string pointer would convert to bool and
    // print as True or False.
    SocialRecordText& Add(System::String* text)
    {
        m_Text += zm::ToUTF8(text);
        return *this;
    }
    // The literals decay to const char* and so reach the text overload; they do not call this one
    // again.
    SocialRecordText& Add(bool value) { return Add(value ? "True" : "False"); }
    SocialRecordText& Add(int64_t value) { return Number("%" PRId64, value); }
    // Widened to share the 64-bit format. Without an exact match for 32-bit values the call would
    // be ambiguous between the bool, 64-bit and double overloads.
    SocialRecordText& Add(int32_t value) { return Add(int64_t(value)); }
    // The 64-bit type holds the full unsigned range, so 4294967295 prints as itself and not as -1.
    SocialRecordText& Add(uint32_t value) { return Add(int64_t(value)); }
    // The shortest general form that reads back to the same double in most cases (15 digits).
    SocialRecordText& Add(double value) { return Number("%.15g", value); }
    // "yyyy-MM-dd HH:mm:ss".
    SocialRecordText& Add(System::DateTime date)
    {
        using namespace std::chrono;
        // Whole seconds since 1970, with the fraction dropped. The epoch is 62135596800 seconds
        // after year 1, so a date of zero ticks gives -62135596800, which prints as 0001-01-01
        // 00:00:00.
        const int64_t seconds = int64_t(date._dateData / uint64_t(kSocialTicksPerSecond)) -
                                kSocialUnixEpochTicks / kSocialTicksPerSecond;
        const sys_seconds time{std::chrono::seconds(seconds)};
        // Rounds down and not towards zero, which matters before 1970: second -1 belongs to
        // 1969-12-31 and leaves a clock of 23:59:59. Truncation would pick 1970-01-01 and a
        // negative time of day.
        const sys_days day = floor<days>(time);
        const year_month_day ymd{day};
        const hh_mm_ss clock{time - day};
        // The casts give each value the exact type its format expects, since nothing converts
        // arguments passed through the variable list of snprintf.
        return Number("%04d-%02u-%02u %02d:%02d:%02d", int(ymd.year()), unsigned(ymd.month()), unsigned(ymd.day()),
                      int(clock.hours().count()), int(clock.minutes().count()), int(clock.seconds().count()));
    }
    System::String* Make() const { return zm::NewString(m_Text.c_str(), m_Text.size()); }

private:
    template <class... Values> SocialRecordText& Number(const char* format, Values... values)
    {
        // Room for the longest text made here: a 64-bit integer takes up to 20 characters, a
        // double with 15 digits about 22 and a date about 20. The returned length is appended
        // unchecked, so a new format must also stay under 64 characters.
        char number[64];
        const int length = std::snprintf(number, sizeof(number), format, values...);
        m_Text.append(number, size_t(length));
        return *this;
    }
    std::string m_Text;
};

// The current local wall-clock time as ticks, to the whole second.
System::DateTime LocalNow()
{
    const time_t now = std::time(nullptr);
    struct tm local;
    // tm_gmtoff is the number of seconds east of UTC, daylight saving included. If the conversion
    // fails the offset is 0 and the result is UTC.
    const int64_t offset = localtime_r(&now, &local) != nullptr ? int64_t(local.tm_gmtoff) : 0;
    // The offset is added before scaling to ticks: at Unix time 0 with an offset of 3600 the
    // result is 621356004000000000, which reads as 1970-01-01 01:00:00.
    return System::DateTime{uint64_t(kSocialUnixEpochTicks + (int64_t(now) + offset) * kSocialTicksPerSecond)};
}
} // namespace

// Shared by new profiles and by scores made without a user, so both start with the same id.
const char* const kInitialUserID = "0";

void SocialBoolCallback::NativeCall(System::Object* function, bool success)
{
    // The function object carries a plain function pointer without its type, so this cast has to
    // match the signature the engine function was written with: one bool and no result.
    reinterpret_cast<void (*)(bool)>(zm::NativeFunctionOf(function))(success);
}

void SocialArrayCallback::NativeCall(System::Object* function, System::Array* results)
{
    // The same scheme as the bool callback, with the array passed as its base type; the receiver
    // has to know the element type.
    reinterpret_cast<void (*)(System::Array*)>(zm::NativeFunctionOf(function))(results);
}

// ---- Profiles ----------------------------------------------------------------------------------------

void SocialUserProfile::ctor()
{
    ZM_FRAME();
    // Placeholder values, so that a profile can be read and printed before the platform fills it
    // in.
    m_UserName = zm::NewString("Uninitialized");
    m_ID = zm::NewString(kInitialUserID);
    m_IsFriend = false;
    m_State = kUserStateOffline;
    m_Image = zm::New<Texture2D>();
    // Makes a real texture, so a new profile has an image object and not a null one.
    m_Image->ctor(kNewProfileImageSide, kNewProfileImageSide);
}

void SocialUserProfile::ctor(System::String* name, System::String* id, bool isFriend, int32_t state, Texture2D* image)
{
    // The references are stored as given, null included; no defaults are put in their place.
    m_UserName = name;
    m_ID = id;
    m_IsFriend = isFriend;
    m_State = state;
    m_Image = image;
}

// For example, id 7, name Ann, a friend, state 0 reads "7 | Ann | True | 0". The state appears as
// its number, and the image is left out.
System::String* SocialUserProfile::ToString()
{
    const char* sep = kSocialFieldSeparator;
    return SocialRecordText().Add(m_ID).Add(sep).Add(m_UserName).Add(sep).Add(m_IsFriend).Add(sep).Add(m_State).Make();
}

void SocialLocalUser::ctor()
{
    ZM_FRAME();
    // The base is named explicitly because this class's own ctor hides it; an unqualified call
    // would recurse.
    SocialUserProfile::ctor();
    // An empty array stands for no friends, so readers of a new user find a length of 0 and not
    // null.
    m_Friends = zm::Array<SocialUserProfile*>::New(0);
    m_Authenticated = false;
    m_Underage = false;
}

// Hands this user and the callback to the platform. m_Authenticated is not changed here, so it
// must not be taken as set when this call returns.
void SocialLocalUser::Authenticate(SocialBoolCallback* callback)
{
    ZM_FRAME();
    zm::NotNull(SocialPlatformHolder::get_Instance())->Authenticate(this, callback);
}

// Works like Authenticate: the platform gets the user whose friends are wanted, and m_Friends is
// not changed by this method itself.
void SocialLocalUser::LoadFriends(SocialBoolCallback* callback)
{
    ZM_FRAME();
    zm::NotNull(SocialPlatformHolder::get_Instance())->LoadFriends(this, callback);
}

// ---- Achievements and scores -------------------------------------------------------------------------

void SocialAchievementDescription::ctor(System::String* id, System::String* title, Texture2D* image,
                                        System::String* achievedDescription, System::String* unachievedDescription,
                                        bool hidden, int32_t points)
{
    m_ID = id;
    m_Title = title;
    m_Image = image;
    m_AchievedDescription = achievedDescription;
    m_UnachievedDescription = unachievedDescription;
    m_Hidden = hidden;
    m_Points = points;
}

// Points come before the hidden flag in the text, the reverse of the constructor's parameter
// order. The image is not printed.
System::String* SocialAchievementDescription::ToString()
{
    const char* sep = kSocialFieldSeparator;
    return SocialRecordText()
        .Add(m_ID).Add(sep).Add(m_Title).Add(sep).Add(m_AchievedDescription).Add(sep).Add(m_UnachievedDescription)
        .Add(sep).Add(m_Points).Add(sep).Add(m_Hidden)
        .Make();
}

// The shorter constructors lead into the full one, so the fields are assigned in one place.
void SocialAchievement::ctor()
{
    ctor(zm::NewString(kDefaultAchievementID), 0.0);
}

void SocialAchievement::ctor(System::String* id, double percent)
{
    // Completed stays false whatever the percentage, even at 100. The zero date stands for never
    // reported and prints as 0001-01-01 00:00:00.
    ctor(id, percent, false, false, System::DateTime{});
}

void SocialAchievement::ctor(System::String* id, double percent, bool completed, bool hidden,
                             System::DateTime lastReportedDate)
{
    m_ID = id;
    m_PercentCompleted = percent;
    m_Completed = completed;
    m_Hidden = hidden;
    m_LastReportedDate = lastReportedDate;
}

// A default achievement reads "unknown | 0 | False | False | 0001-01-01 00:00:00". The percentage
// uses the general number form, so 12.5 prints as 12.5 and 100.0 as 100.
System::String* SocialAchievement::ToString()
{
    const char* sep = kSocialFieldSeparator;
    return SocialRecordText()
        .Add(m_ID).Add(sep).Add(m_PercentCompleted).Add(sep).Add(m_Completed).Add(sep).Add(m_Hidden).Add(sep)
        .Add(m_LastReportedDate)
        .Make();
}

// For a score that does not come from the service: it gets the initial user id, the local time of
// this call and the unranked mark.
void SocialScore::ctor(System::String* leaderboardID, int64_t value)
{
    ctor(leaderboardID, value, zm::NewString(kInitialUserID), LocalNow(), zm::NewString(""), kUnrankedScore);
}

void SocialScore::ctor(System::String* leaderboardID, int64_t value, System::String* userID, System::DateTime date,
                       System::String* formattedValue, int32_t rank)
{
    m_LeaderboardID = leaderboardID;
    m_Value = value;
    m_UserID = userID;
    m_Date = date;
    m_FormattedValue = formattedValue;
    m_Rank = rank;
}

// Prints the raw value, not m_FormattedValue. Value 250 on leaderboard main, made by the short
// constructor, begins "Score rank -1, value 250, leaderboard main, player 0, date ".
System::String* SocialScore::ToString()
{
    const auto& label = kScoreLabels;
    return SocialRecordText()
        .Add(label[0]).Add(m_Rank).Add(label[1]).Add(m_Value).Add(label[2]).Add(m_LeaderboardID).Add(label[3])
        .Add(m_UserID).Add(label[4]).Add(m_Date)
        .Make();
}

// ---- Leaderboards ------------------------------------------------------------------------------------

void SocialLeaderboard::ctor()
{
    // Comes first because the local user's score and the title below are made from it.
    m_ID = zm::NewString(kDefaultLeaderboardText);
    // The second number is a count and not a last rank: the default covers ten entries starting at
    // 1.
    m_Range.ctor(1, kDefaultLeaderboardRangeCount);
    m_UserScope = 0;
    m_TimeScope = kAllTimeScope;
    m_Loading = false;
    m_LocalUserScore = zm::New<SocialScore>();
    // A placeholder with value 0 and no rank, so the local score is an object from the start. It
    // takes the id the leaderboard has now, and this method sets up no link that would carry over
    // a later change of id.
    m_LocalUserScore->ctor(m_ID, 0);
    m_MaxRange = 0;
    // Empty arrays, here and for the user ids, let the lengths be read before anything is loaded.
    m_Scores = zm::Array<SocialScore*>::New(0);
    m_Title = m_ID;
    m_UserIDs = zm::Array<System::String*>::New(0);
}

// Passes the leaderboard itself, so the platform can read its id, range and scopes; set those
// before the call.
void SocialLeaderboard::LoadScores(SocialBoolCallback* callback)
{
    ZM_FRAME();
    zm::NotNull(SocialPlatformHolder::get_Instance())->LoadScores(this, callback);
}

void SocialLeaderboard::SetUserFilter(zm::Array<System::String*>* userIDs)
{
    // Null is turned into an empty array because ToString reads the length of m_UserIDs without a
    // check. A given array is kept by reference, so later changes to its elements by the caller
    // show up here.
    m_UserIDs = userIDs != nullptr ? userIDs : zm::Array<System::String*>::New(0);
}

// Scores and user filter are printed as counts, not contents. A new leaderboard reads "Leaderboard
// unknown, title unknown, loading False, ranks 1/10, max range 0, scores 0, user scope 0, time
// scope 2, user filter 0".
System::String* SocialLeaderboard::ToString()
{
    const auto& label = kLeaderboardLabels;
    // A script may have set the scores to null: that reads as none.
    const int32_t scoreCount = m_Scores != nullptr ? m_Scores->Length() : 0;
    return SocialRecordText()
        .Add(label[0]).Add(m_ID).Add(label[1]).Add(m_Title).Add(label[2]).Add(m_Loading)
        .Add(label[3]).Add(m_Range.from).Add(kRangeSeparator).Add(m_Range.count)
        .Add(label[4]).Add(m_MaxRange).Add(label[5]).Add(scoreCount).Add(label[6]).Add(m_UserScope)
        .Add(label[7]).Add(m_TimeScope).Add(label[8]).Add(m_UserIDs->Length())
        .Make();
}

// ---- The current platform ----------------------------------------------------------------------------

SocialPlatforms::GameCenter::GameCenterPlatform* SocialPlatformHolder::s_Instance;

// Creates the platform on the first call and returns the same object afterwards.
SocialPlatforms::GameCenter::GameCenterPlatform* SocialPlatformHolder::get_Instance()
{
    if (s_Instance == nullptr)
    {
        auto* platform = zm::New<SocialPlatforms::GameCenter::GameCenterPlatform>();
        platform->ctor();
        zm::EnsureClassConstructed(SocialPlatforms::GameCenter::GameCenterPlatform::StaticClass());
        // Assigned last: if the constructor or the class constructor raises, s_Instance stays null
        // and the next call starts again, so a half-built platform is not handed out.
        s_Instance = platform;
    }
    return s_Instance;
}

// The other facade methods reach the platform through this one, so whichever is called first may
// be the call that creates it.
SocialPlatforms::GameCenter::GameCenterPlatform* SocialFacade::get_CurrentPlatform()
{
    return SocialPlatformHolder::get_Instance();
}

SocialLocalUser* SocialFacade::get_localUser()
{
    ZM_FRAME();
    return zm::NotNull(get_CurrentPlatform())->get_localUser();
}

// The score comes before the leaderboard id here, while the SocialScore constructors take the id
// first.
void SocialFacade::ReportScore(int64_t score, System::String* leaderboardID, SocialBoolCallback* callback)
{
    ZM_FRAME();
    zm::NotNull(get_CurrentPlatform())->ReportScore(score, leaderboardID, callback);
}

// The platform makes the object, so its defaults are the platform's choice and not set here.
SocialLeaderboard* SocialFacade::CreateLeaderboard()
{
    ZM_FRAME();
    return zm::NotNull(get_CurrentPlatform())->CreateLeaderboard();
}

void SocialFacade::ShowPlatformUI()
{
    ZM_FRAME();
    // The general platform screen is the achievements one; leaderboards have a separate method on
    // the platform interface.
    zm::NotNull(get_CurrentPlatform())->ShowAchievementsUI();
}

using ProfileDefaultCtor = void();
using ProfileFullCtor = void(System::String*, System::String*, bool, int32_t, Texture2D*);
using AchievementDefaultCtor = void();
using AchievementShortCtor = void(System::String*, double);
using AchievementFullCtor = void(System::String*, double, bool, bool, System::DateTime);
using ScoreShortCtor = void(System::String*, int64_t);
using ScoreFullCtor = void(System::String*, int64_t, System::String*, System::DateTime, System::String*, int32_t);

// The function type aliases above pick one ctor overload for each registration, since the name
// alone would be ambiguous where a class has several. A changed constructor signature must be
// changed in its alias too.
ZM_BEGIN_CLASS(SocialBoolCallback, ZentuEngineImage, "ZentuEngine", "SocialBoolCallback")
    ZM_METHOD(NativeCall, zm::MethodAttr::Assembly)
ZM_END_CLASS()

ZM_BEGIN_CLASS(SocialArrayCallback, ZentuEngineImage, "ZentuEngine", "SocialArrayCallback")
    ZM_METHOD(NativeCall, zm::MethodAttr::Assembly)
ZM_END_CLASS()

ZM_BEGIN_CLASS(SocialUserProfile, ZentuEngineImage, "ZentuEngine", "SocialUserProfile")
    ZM_FIELD(m_UserName, zm::FieldAttr::Private)
    ZM_FIELD(m_ID, zm::FieldAttr::Private)
    ZM_FIELD(m_IsFriend, zm::FieldAttr::Private)
    ZM_FIELD(m_State, zm::FieldAttr::Private)
    ZM_FIELD(m_Image, zm::FieldAttr::Private)
    ZM_CTOR_OVERLOAD(ctor, ProfileDefaultCtor)
    ZM_CTOR_OVERLOAD(ctor, ProfileFullCtor)
    ZM_PROPERTY_GET(userName, zm::MethodAttr::Public)
    ZM_PROPERTY_GET(id, zm::MethodAttr::Public)
    ZM_PROPERTY_GET(isFriend, zm::MethodAttr::Public)
    ZM_PROPERTY_GET(state, zm::MethodAttr::Public)
    ZM_METHOD(SetUserName, zm::MethodAttr::Public)
    ZM_METHOD(SetUserID, zm::MethodAttr::Public)
    ZM_METHOD(SetImage, zm::MethodAttr::Public)
    ZM_METHOD(ToString, zm::MethodAttr::Public | zm::MethodAttr::Virtual)
ZM_END_CLASS()

ZM_BEGIN_CLASS(SocialLocalUser, ZentuEngineImage, "ZentuEngine", "SocialLocalUser")
    ZM_FIELD(m_Friends, zm::FieldAttr::Private)
    ZM_FIELD(m_Authenticated, zm::FieldAttr::Private)
    ZM_FIELD(m_Underage, zm::FieldAttr::Private)
    ZM_CTOR(ctor)
    ZM_METHOD(Authenticate, zm::MethodAttr::Public)
    ZM_METHOD(LoadFriends, zm::MethodAttr::Public)
    ZM_PROPERTY_GET(authenticated, zm::MethodAttr::Public)
    ZM_METHOD(SetFriends, zm::MethodAttr::Public)
    ZM_METHOD(SetAuthenticated, zm::MethodAttr::Public)
    ZM_METHOD(SetUnderage, zm::MethodAttr::Public)
ZM_END_CLASS()

ZM_BEGIN_CLASS(SocialAchievementDescription, ZentuEngineImage, "ZentuEngine", "SocialAchievementDescription")
    ZM_FIELD(m_Title, zm::FieldAttr::Private)
    ZM_FIELD(m_Image, zm::FieldAttr::Private)
    ZM_FIELD(m_AchievedDescription, zm::FieldAttr::Private)
    ZM_FIELD(m_UnachievedDescription, zm::FieldAttr::Private)
    ZM_FIELD(m_Hidden, zm::FieldAttr::Private)
    ZM_FIELD(m_Points, zm::FieldAttr::Private)
    ZM_FIELD(m_ID, zm::FieldAttr::Private)
    ZM_CTOR(ctor)
    ZM_PROPERTY(id, zm::MethodAttr::Public)
    ZM_PROPERTY_GET(title, zm::MethodAttr::Public)
    ZM_PROPERTY_GET(achievedDescription, zm::MethodAttr::Public)
    ZM_PROPERTY_GET(unachievedDescription, zm::MethodAttr::Public)
    ZM_PROPERTY_GET(hidden, zm::MethodAttr::Public)
    ZM_PROPERTY_GET(points, zm::MethodAttr::Public)
    ZM_METHOD(SetImage, zm::MethodAttr::Public)
    ZM_METHOD(ToString, zm::MethodAttr::Public | zm::MethodAttr::Virtual)
ZM_END_CLASS()

ZM_BEGIN_CLASS(SocialAchievement, ZentuEngineImage, "ZentuEngine", "SocialAchievement")
    ZM_FIELD(m_Completed, zm::FieldAttr::Private)
    ZM_FIELD(m_Hidden, zm::FieldAttr::Private)
    ZM_FIELD(m_LastReportedDate, zm::FieldAttr::Private)
    ZM_FIELD(m_ID, zm::FieldAttr::Private)
    ZM_FIELD(m_PercentCompleted, zm::FieldAttr::Private)
    ZM_CTOR_OVERLOAD(ctor, AchievementFullCtor)
    ZM_CTOR_OVERLOAD(ctor, AchievementShortCtor)
    ZM_CTOR_OVERLOAD(ctor, AchievementDefaultCtor)
    ZM_PROPERTY(id, zm::MethodAttr::Public)
    ZM_PROPERTY(percentCompleted, zm::MethodAttr::Public)
    ZM_PROPERTY_GET(completed, zm::MethodAttr::Public)
    ZM_PROPERTY_GET(hidden, zm::MethodAttr::Public)
    ZM_PROPERTY_GET(lastReportedDate, zm::MethodAttr::Public)
    ZM_METHOD(ToString, zm::MethodAttr::Public | zm::MethodAttr::Virtual)
ZM_END_CLASS()

ZM_BEGIN_CLASS(SocialScore, ZentuEngineImage, "ZentuEngine", "SocialScore")
    ZM_FIELD(m_Date, zm::FieldAttr::Private)
    ZM_FIELD(m_FormattedValue, zm::FieldAttr::Private)
    ZM_FIELD(m_UserID, zm::FieldAttr::Private)
    ZM_FIELD(m_Rank, zm::FieldAttr::Private)
    ZM_FIELD(m_LeaderboardID, zm::FieldAttr::Private)
    ZM_FIELD(m_Value, zm::FieldAttr::Private)
    ZM_CTOR_OVERLOAD(ctor, ScoreShortCtor)
    ZM_CTOR_OVERLOAD(ctor, ScoreFullCtor)
    ZM_PROPERTY(leaderboardID, zm::MethodAttr::Public)
    ZM_PROPERTY(value, zm::MethodAttr::Public)
    ZM_METHOD(ToString, zm::MethodAttr::Public | zm::MethodAttr::Virtual)
ZM_END_CLASS()

ZM_BEGIN_VALUE_TYPE(SocialRange, ZentuEngineImage, "ZentuEngine", "SocialRange")
    ZM_FIELD(from, zm::FieldAttr::Public)
    ZM_FIELD(count, zm::FieldAttr::Public)
    ZM_CTOR(ctor)
ZM_END_CLASS()

ZM_BEGIN_CLASS(SocialLeaderboard, ZentuEngineImage, "ZentuEngine", "SocialLeaderboard")
    ZM_FIELD(m_Loading, zm::FieldAttr::Private)
    ZM_FIELD(m_LocalUserScore, zm::FieldAttr::Private)
    ZM_FIELD(m_MaxRange, zm::FieldAttr::Private)
    ZM_FIELD(m_Scores, zm::FieldAttr::Private)
    ZM_FIELD(m_Title, zm::FieldAttr::Private)
    ZM_FIELD(m_UserIDs, zm::FieldAttr::Private)
    ZM_FIELD(m_ID, zm::FieldAttr::Private)
    ZM_FIELD(m_UserScope, zm::FieldAttr::Private)
    ZM_FIELD(m_Range, zm::FieldAttr::Private)
    ZM_FIELD(m_TimeScope, zm::FieldAttr::Private)
    ZM_CTOR(ctor)
    ZM_METHOD(LoadScores, zm::MethodAttr::Public)
    ZM_PROPERTY(id, zm::MethodAttr::Public)
    ZM_PROPERTY(userScope, zm::MethodAttr::Public)
    ZM_PROPERTY(range, zm::MethodAttr::Public)
    ZM_PROPERTY(timeScope, zm::MethodAttr::Public)
    ZM_PROPERTY_GET(scores, zm::MethodAttr::Public)
    ZM_METHOD(SetScores, zm::MethodAttr::Public)
    ZM_METHOD(GetUserFilter, zm::MethodAttr::Public)
    ZM_METHOD(SetUserFilter, zm::MethodAttr::Public)
    ZM_METHOD(SetLocalUserScore, zm::MethodAttr::Public)
    ZM_METHOD(SetMaxRange, zm::MethodAttr::Public)
    ZM_METHOD(SetTitle, zm::MethodAttr::Public)
    ZM_METHOD(ToString, zm::MethodAttr::Public | zm::MethodAttr::Virtual)
ZM_END_CLASS()

ZM_BEGIN_INTERFACE(IGameServicePlatform, ZentuEngineImage, "ZentuEngine", "IGameServicePlatform")
    ZM_ABSTRACT_METHOD(get_localUser, SocialLocalUser*(), zm::MethodAttr::Public)
    ZM_ABSTRACT_METHOD(ReportScore, void(int64_t, System::String*, SocialBoolCallback*), zm::MethodAttr::Public)
    ZM_ABSTRACT_METHOD(CreateLeaderboard, SocialLeaderboard*(), zm::MethodAttr::Public)
    ZM_ABSTRACT_METHOD(ShowAchievementsUI, void(), zm::MethodAttr::Public)
    ZM_ABSTRACT_METHOD(Authenticate, void(SocialLocalUser*, SocialBoolCallback*), zm::MethodAttr::Public)
    ZM_ABSTRACT_METHOD(ShowLeaderboardUI, void(), zm::MethodAttr::Public)
    ZM_ABSTRACT_METHOD(LoadScores, void(SocialLeaderboard*, SocialBoolCallback*), zm::MethodAttr::Public)
ZM_END_CLASS()

ZM_BEGIN_CLASS(SocialPlatformHolder, ZentuEngineImage, "ZentuEngine", "SocialPlatformHolder")
    ZM_STATIC_FIELD(s_Instance, zm::FieldAttr::Private)
    ZM_PROPERTY_GET(Instance, zm::MethodAttr::Assembly)
ZM_END_CLASS()

ZM_BEGIN_CLASS(SocialFacade, ZentuEngineImage, "ZentuEngine", "SocialFacade")
    ZM_PROPERTY_GET(CurrentPlatform, zm::MethodAttr::Public)
    ZM_PROPERTY_GET(localUser, zm::MethodAttr::Public)
    ZM_METHOD(ReportScore, zm::MethodAttr::Public)
    ZM_METHOD(CreateLeaderboard, zm::MethodAttr::Public)
    ZM_METHOD(ShowPlatformUI, zm::MethodAttr::Public)
ZM_END_CLASS()
} // namespace ZentuEngine
