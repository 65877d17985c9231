/*
 * Checks how notification payloads turn into records and queue entries, and how the device token,
 * the registration error and the calendar tables behave. A remote payload is a dictionary whose
 * "aps" entry is the system part; tests either parse one straight into a RemoteNotificationRecord
 * or send it through QueueRemoteNotification and read the queue. Queues, token and error are
 * shared state behind free functions, so the fixture clears the stores around its tests. The
 * calendar tables are plain lookups and need no fixture.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "Runtime/Platform/NotificationQueues.h"
#include "Tests/Support/ConsoleCapture.h"

namespace
{
class NotificationQueuesTest : public testing::Test
{
protected:
    // Cleared before as well as after, because the tests compare exact queue sizes, and entries
    // left by anything that ran earlier would shift them.
    void SetUp() override { ClearNotificationStores(); }
    void TearDown() override { ClearNotificationStores(); }

    // Puts the system part under "aps", the key the parser keeps apart from custom entries. A test
    // that wants custom entries adds them to the returned dictionary, beside "aps".
    static host::PlatformDictionary Payload(const host::PlatformDictionary& aps)
    {
        host::PlatformDictionary payload;
        payload.SetDictionary("aps", aps);
        return payload;
    }
};

TEST_F(NotificationQueuesTest, PlainTextAlertIsTheBodyAndShowsTheView)
{
    host::PlatformDictionary aps;
    aps.SetString("alert", "Your turn");
    QueueRemoteNotification(Payload(aps));

    // Stops the test on an empty queue, since the next line dereferences entry 0.
    ASSERT_EQ(1u, GetRemoteNotificationQueue().size());
    const RemoteNotificationRecord& record = *GetRemoteNotificationQueue()[0];
    EXPECT_EQ("Your turn", record.alertBody);
    // A text alert has no place for a "show-view" entry, so the default, true, stands.
    EXPECT_TRUE(record.showView);
    EXPECT_EQ(0, record.badge);
    EXPECT_EQ("", record.sound);
    // With nothing beside "aps", userInfo has no value at all; it is not an empty dictionary.
    EXPECT_FALSE(record.userInfo.has_value());
}

TEST_F(NotificationQueuesTest, AlertDictionaryGivesBodyAndShowView)
{
    host::PlatformDictionary alert;
    alert.SetString("body", "Event started");
    // False is the opposite of the default, so the check below can only pass if the key was read.
    alert.SetBool("show-view", false);
    host::PlatformDictionary aps;
    aps.SetDictionary("alert", alert);

    RemoteNotificationRecord record;
    ParseRemoteNotificationPayload(record, Payload(aps));
    EXPECT_EQ("Event started", record.alertBody);
    EXPECT_FALSE(record.showView);
}

TEST_F(NotificationQueuesTest, BadgeSoundAndCustomKeys)
{
    host::PlatformDictionary aps;
    aps.SetInteger("badge", 3);
    aps.SetString("sound", "chime.caf");
    host::PlatformDictionary payload = Payload(aps);
    payload.SetString("matchId", "m-17");

    RemoteNotificationRecord record;
    ParseRemoteNotificationPayload(record, payload);
    EXPECT_EQ(3, record.badge);
    EXPECT_EQ("chime.caf", record.sound);
    ASSERT_TRUE(record.userInfo.has_value());
    // The exact key list also shows that "aps" itself is not copied into the custom entries.
    EXPECT_EQ(std::vector<std::string>{"matchId"}, record.userInfo->Keys());
    EXPECT_EQ("m-17", record.userInfo->GetString("matchId"));
}

TEST_F(NotificationQueuesTest, PayloadWithoutSystemPartKeepsDefaultsAndEveryEntry)
{
    // Without "aps" the whole payload counts as custom data, so both entries must end up in
    // userInfo.
    host::PlatformDictionary payload;
    payload.SetString("a", "1");
    payload.SetInteger("b", 2);

    RemoteNotificationRecord record;
    ParseRemoteNotificationPayload(record, payload);
    EXPECT_EQ("", record.alertBody);
    EXPECT_TRUE(record.showView);
    EXPECT_EQ(0, record.badge);
    ASSERT_TRUE(record.userInfo.has_value());
    EXPECT_EQ(2u, record.userInfo->Count());
}

TEST_F(NotificationQueuesTest, ValuesOfTheWrongTypeOrSizeLeaveTheDefaultAndLogOneLine)
{
    // Each case spoils the system part in its own way. The badge of 1 << 40 has 32 zero low bits,
    // so cutting it to 32 bits would also give 0; there it is the log line that shows the value
    // was refused.
    struct Case
    {
        const char* name;
        void (*fill)(host::PlatformDictionary& aps);
    } cases[] = {
        {"badge text", [](host::PlatformDictionary& aps) { aps.SetString("badge", "3"); }},
        {"badge beyond 32 bits", [](host::PlatformDictionary& aps) { aps.SetInteger("badge", int64_t(1) << 40); }},
        {"sound number", [](host::PlatformDictionary& aps) { aps.SetInteger("sound", 5); }},
        {"alert number", [](host::PlatformDictionary& aps) { aps.SetInteger("alert", 5); }},
        {"body too long", [](host::PlatformDictionary& aps) { aps.SetString("alert", std::string(5000, 'x')); }},
        {"show-view text",
         [](host::PlatformDictionary& aps)
         {
             // Two wrong values sit in this one alert dictionary, yet the case still expects a
             // single log line.
             host::PlatformDictionary alert;
             alert.SetString("show-view", "no");
             alert.SetInteger("body", 1);
             aps.SetDictionary("alert", alert);
         }},
    };
    for (const Case& c : cases)
    {
        host::PlatformDictionary aps;
        c.fill(aps);
        aps.SetInteger("unread", 1); // unknown system keys are ignored
        // A new capture each round keeps the line count below to one case.
        ConsoleCapture console;
        RemoteNotificationRecord record;
        ParseRemoteNotificationPayload(record, Payload(aps));
        EXPECT_EQ("", record.alertBody) << c.name;
        EXPECT_TRUE(record.showView) << c.name;
        EXPECT_EQ(0, record.badge) << c.name;
        EXPECT_EQ("", record.sound) << c.name;
        EXPECT_EQ(1, std::count(console.Text().begin(), console.Text().end(), '\n')) << c.name << console.Text();
    }

    // An "aps" of the wrong type is not taken for custom data either: userInfo stays unset, and
    // the message names the key in quotes.
    host::PlatformDictionary payload;
    payload.SetString("aps", "not a dictionary");
    ConsoleCapture console;
    RemoteNotificationRecord record;
    ParseRemoteNotificationPayload(record, payload);
    EXPECT_FALSE(record.userInfo.has_value());
    EXPECT_NE(std::string::npos, console.Text().find("\"aps\""));
}

TEST_F(NotificationQueuesTest, BadgeAcceptsAnyNumber)
{
    host::PlatformDictionary aps;
    // A real number is accepted as a badge, unlike the text "3" in the test above.
    aps.SetReal("badge", 7.0);
    RemoteNotificationRecord record;
    ParseRemoteNotificationPayload(record, Payload(aps));
    EXPECT_EQ(7, record.badge);
}

TEST_F(NotificationQueuesTest, LocalNotificationsQueueCopiesInOrder)
{
    host::PlatformDictionary notification;
    notification.SetString("alertBody", "first");
    QueueLocalNotification(notification);
    // The same dictionary is changed after it was queued. If the queue shared it instead of
    // copying, entry 0 would read "second" too.
    notification.SetString("alertBody", "second");
    QueueLocalNotification(notification);

    ASSERT_EQ(2u, GetLocalNotificationQueue().size());
    EXPECT_EQ("first", GetLocalNotificationQueue()[0]->GetString("alertBody"));
    EXPECT_EQ("second", GetLocalNotificationQueue()[1]->GetString("alertBody"));
}

TEST_F(NotificationQueuesTest, QueuesWarnOnceWhenPastAThousandEntries)
{
    host::PlatformDictionary notification;
    ConsoleCapture console;
    // Filling the queue up to the limit is silent. The next entry, the 1001st, logs one line with
    // that count, and the 49 after it add nothing.
    for (size_t i = 0; i < kNotificationQueueWarningSize; ++i)
        QueueLocalNotification(notification);
    EXPECT_EQ("", console.Text());
    for (int i = 0; i < 50; ++i)
        QueueLocalNotification(notification);
    EXPECT_EQ(1, std::count(console.Text().begin(), console.Text().end(), '\n')) << console.Text();
    EXPECT_NE(std::string::npos, console.Text().find("1001"));
    // The warning drops nothing: the entries past the limit are queued as well.
    EXPECT_EQ(kNotificationQueueWarningSize + 50, GetLocalNotificationQueue().size());
}

TEST_F(NotificationQueuesTest, OnlyTheLastDeviceTokenRemains)
{
    EXPECT_TRUE(GetRemoteNotificationDeviceToken().empty());
    SetRemoteNotificationDeviceToken({1, 2, 3});
    // A new token replaces the old one whole; three bytes followed by two leave exactly those two.
    SetRemoteNotificationDeviceToken({9, 8});
    EXPECT_EQ((std::vector<uint8_t>{9, 8}), GetRemoteNotificationDeviceToken());
}

TEST_F(NotificationQueuesTest, RegistrationErrorWithoutDescriptionIsUnknownError)
{
    // Empty text is what a reader gets before any error is set. An error with an empty description
    // is therefore stored as "unknown error", or it would look like none.
    EXPECT_EQ("", GetRemoteNotificationError());
    SetRemoteNotificationError("no network");
    EXPECT_EQ("no network", GetRemoteNotificationError());
    SetRemoteNotificationError("");
    EXPECT_EQ("unknown error", GetRemoteNotificationError());
}

TEST(NotificationCalendars, TablesMapBothWays)
{
    for (int number = 0; number <= 10; ++number)
    {
        // Ends the test on a null name before it can reach the reverse lookup.
        ASSERT_NE(nullptr, CalendarIdentifierByNumber(number));
        EXPECT_EQ(number, CalendarNumberByIdentifier(CalendarIdentifierByNumber(number)));
    }
    EXPECT_STREQ("gregorian", CalendarIdentifierByNumber(0));
    EXPECT_STREQ("iso8601", CalendarIdentifierByNumber(10));
    // Valid numbers run from 0 to 10, so one step past either end gives null. The reverse lookup
    // answers an unknown name with -1, which is outside that range.
    EXPECT_EQ(nullptr, CalendarIdentifierByNumber(11));
    EXPECT_EQ(nullptr, CalendarIdentifierByNumber(-1));
    EXPECT_EQ(-1, CalendarNumberByIdentifier("lunar"));
}
} // namespace
