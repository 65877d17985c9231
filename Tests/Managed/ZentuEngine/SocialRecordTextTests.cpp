// The text forms of the social records, and the score's 64-bit value and the dates surviving the
// flat records the game service fills.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "Managed/ZentuEngine/GameCenterPlatform.h"
#include "Platform/ManagedRuntime/String.h"

namespace
{
namespace GameCenter = ZentuEngine::SocialPlatforms::GameCenter;

// Fills the plain record structs by hand, converts them with ToScore, ToUserProfile, ToAchievement
// and ToDescription, and compares the exact ToString text of the managed object that comes back.
// Strings go in through S and come out through Text, so the expected values can be plain literals.
// The leaderboard has no flat record here and is driven through its setters instead. Because whole
// texts are compared, a changed field order, separator or date format fails these tests.
System::String* S(const char* text)
{
    return zm::NewString(text);
}

std::string Text(System::Object* record)
{
    return zm::ToUTF8(record->ToString());
}

TEST(SocialRecordText, ScoresKeepTheirValueAndDateThroughTheFlatRecord)
{
    // The values test the joining of two 32-bit halves. 2147483653 is 0x80000005 in the low half,
    // which would turn negative if it were sign-extended; -1 is all ones in both halves; the third
    // has 768 above and 9 below. The seconds count from 1970: -86401 is a day and a second
    // earlier, and 951782400 falls on a leap day.
    struct Case
    {
        int64_t value;
        int32_t seconds;
        const char* text;
    } cases[] = {
        {(int64_t(1) << 31) + 5, 0,
         "Score rank 4, value 2147483653, leaderboard reef.depth, player G:7, date 1970-01-01 00:00:00"},
        {-1, -86401, "Score rank 4, value -1, leaderboard reef.depth, player G:7, date 1969-12-30 23:59:59"},
        {(int64_t(3) << 40) + 9, 951782400,
         "Score rank 4, value 3298534883337, leaderboard reef.depth, player G:7, date 2000-02-29 00:00:00"},
    };
    for (const Case& c : cases)
    {
        GameCenter::GcScoreData data{S("reef.depth"), uint32_t(uint64_t(c.value)), int32_t(uint64_t(c.value) >> 32),
                                     c.seconds,       S("formatted"),           S("G:7"),
                                     4};
        ZentuEngine::SocialScore* score = data.ToScore();
        EXPECT_EQ(c.value, score->get_value());
        EXPECT_EQ(c.text, Text(score));
        // The formatted text is not part of ToString, so the field is read directly.
        EXPECT_EQ("formatted", zm::ToUTF8(score->m_FormattedValue));
    }
}

TEST(SocialRecordText, ProfilesAchievementsAndDescriptionsJoinTheirFields)
{
    // The third field is 1 here and 2 for the stranger below: a plain nonzero test would print
    // True for both.
    GameCenter::GcUserProfileData friendData{S("Eve"), S("G:2"), 1, nullptr};
    EXPECT_EQ("G:2 | Eve | True | 3", Text(friendData.ToUserProfile()));
    GameCenter::GcUserProfileData strangerData{S("Bob"), S("G:3"), 2, nullptr};
    EXPECT_EQ("G:3 | Bob | False | 3", Text(strangerData.ToUserProfile()));

    GameCenter::GcAchievementData achievementData{S("reef.shark"), 62.5, 1, 0, 86400};
    EXPECT_EQ("reef.shark | 62.5 | True | False | 1970-01-02 00:00:00", Text(achievementData.ToAchievement()));
    // Built without a record, so it has no report date and prints the first day of year 1.
    auto* unreported = zm::New<ZentuEngine::SocialAchievement>();
    unreported->ctor(S("reef.ray"), 0.0);
    EXPECT_EQ("reef.ray | 0 | False | False | 0001-01-01 00:00:00", Text(unreported));

    // The text puts the 25 before the flag, the reverse of the record's order.
    GameCenter::GcAchievementDescriptionData descriptionData{S("reef.shark"), S("Shark"), nullptr, S("Met one"),
                                                             S("Meet one"),   1,         25};
    EXPECT_EQ("reef.shark | Shark | Met one | Meet one | 25 | True", Text(descriptionData.ToDescription()));
}

TEST(SocialRecordText, LeaderboardsCountTheirScoresAndFilter)
{
    auto* board = zm::New<ZentuEngine::SocialLeaderboard>();
    board->ctor();
    EXPECT_EQ("Leaderboard unknown, title unknown, loading False, ranks 1/10, max range 0, scores 0, user scope 0, "
              "time scope 2, user filter 0",
              Text(board));

    board->set_id(S("reef.depth"));
    board->SetTitle(S("Deepest dive"));
    ZentuEngine::SocialRange range;
    range.ctor(11, 25);
    board->set_range(range);
    board->SetMaxRange(300);
    // The three elements stay null: the text needs the array's length and must not touch the
    // elements.
    board->SetScores(zm::Array<ZentuEngine::SocialScore*>::New(3));
    board->set_userScope(1);
    board->set_timeScope(0);
    board->SetUserFilter(zm::Array<System::String*>::New(2));
    EXPECT_EQ("Leaderboard reef.depth, title Deepest dive, loading False, ranks 11/25, max range 300, scores 3, user "
              "scope 1, time scope 0, user filter 2",
              Text(board));
    // A script may clear the scores: that reads as none rather than failing.
    board->SetScores(nullptr);
    EXPECT_NE(std::string::npos, Text(board).find(", scores 0,"));
}
} // namespace
