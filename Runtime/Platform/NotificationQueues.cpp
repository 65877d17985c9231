/*
 * Keeps what the platform reported about notifications in one main-thread store that the getters
 * expose by const reference. A remote payload is parsed field by field into a record before it is
 * queued, while a local notification is queued as a dictionary. Parsing is lenient: a rejected
 * value leaves the record's default and is named in a log line, and the record is queued all the
 * same. The calendar lookups use a fixed table and share no state with the queues.
 */
#include "Runtime/Platform/NotificationQueues.h"

#include <limits>

#include "Runtime/Core/Utilities/Logging.h"

namespace
{
// The platform's push payloads are at most 4 KiB as a whole.
constexpr size_t kMaxPayloadTextLength = 4096;

// The position in this array is the calendar's number, so reordering or inserting entries
// renumbers the calendars. kCalendarCount follows the array's length by itself.
const char* const kCalendarIdentifiers[] = {"gregorian", "buddhist", "chinese", "hebrew", "islamic", "islamic-civil",
                                            "japanese",  "roc",      "persian", "indian", "iso8601"};
constexpr int kCalendarCount = int(sizeof(kCalendarIdentifiers) / sizeof(kCalendarIdentifiers[0]));

// Both queues hold pointers, so a growing vector moves the pointers and leaves the entries where
// they are. The two warned flags live here so that clearing the stores also re-arms the warnings.
struct NotificationStores
{
    LocalNotificationQueue local;
    RemoteNotificationQueue remote;
    std::vector<uint8_t> deviceToken;
    std::string registrationError;
    bool localWarned = false;
    bool remoteWarned = false;
};

NotificationStores& Stores()
{
    static NotificationStores stores;
    return stores;
}

template <typename Queue> void WarnWhenPastLimit(const Queue& queue, bool& warned, const char* kind)
{
    // The limit itself is still quiet: 1,000 entries log nothing, the 1,001st logs the warning,
    // and the flag silences the later ones.
    if (warned || queue.size() <= kNotificationQueueWarningSize)
        return;
    warned = true;
    PrintWarningToConsole("%s notification queue holds %zu entries that nobody has read\n", kind, queue.size());
}

// Reading a key twice with two different fallbacks tells a value of another type (both fallbacks come
// back) from a value that is there.
bool ReadText(const host::PlatformDictionary& dictionary, const char* key, std::string& out)
{
    const std::string value = dictionary.GetString(key, "");
    // An empty text that is really stored passes, since both reads then give "". A missing or
    // mistyped value gives "" and then "-", and is refused.
    if (value.empty() && dictionary.GetString(key, "-") != "")
        return false;
    if (value.size() > kMaxPayloadTextLength)
        return false;
    out = value;
    return true;
}

bool ReadInteger(const host::PlatformDictionary& dictionary, const char* key, int32_t& out)
{
    const int64_t value = dictionary.GetInteger(key, 0);
    // A stored 1 reads as 1 both times and is accepted; a value that is no integer reads as 0 and
    // then 1.
    if (value != dictionary.GetInteger(key, 1))
        return false;
    // Checked before the cast, because 2147483648 would otherwise turn into a negative badge.
    if (value < std::numeric_limits<int32_t>::min() || value > std::numeric_limits<int32_t>::max())
        return false;
    out = int32_t(value);
    return true;
}

bool ReadBool(const host::PlatformDictionary& dictionary, const char* key, bool& out)
{
    const bool value = dictionary.GetBool(key, false);
    if (value != dictionary.GetBool(key, true))
        return false;
    out = value;
    return true;
}

// Reads the system part; answers the first key whose value was rejected, or null.
const char* ParseSystemPart(RemoteNotificationRecord& record, const host::PlatformDictionary& aps)
{
    const char* rejected = nullptr;
    host::PlatformDictionary alert;
    // The alert comes in two forms: a dictionary with a body and a show-view flag, or a plain text
    // that becomes the body itself.
    if (aps.GetDictionary("alert", alert))
    {
        if (alert.Contains("body") && !ReadText(alert, "body", record.alertBody))
            rejected = "alert.body";
        if (alert.Contains("show-view") && !ReadBool(alert, "show-view", record.showView))
            rejected = "alert.show-view";
    }
    else if (aps.Contains("alert") && !ReadText(aps, "alert", record.alertBody))
        rejected = "alert";
    // The Contains test keeps an absent key from counting as a rejected one, since the readers
    // answer false for both.
    if (aps.Contains("badge") && !ReadInteger(aps, "badge", record.badge))
        rejected = "badge";
    if (aps.Contains("sound") && !ReadText(aps, "sound", record.sound))
        rejected = "sound";
    return rejected;
}
} // namespace

void ParseRemoteNotificationPayload(RemoteNotificationRecord& record, const host::PlatformDictionary& payload)
{
    const char* rejected = nullptr;
    host::PlatformDictionary aps;
    if (payload.GetDictionary("aps", aps))
        rejected = ParseSystemPart(record, aps);
    else if (payload.Contains("aps"))
        rejected = "aps";

    host::PlatformDictionary userInfo = payload;
    // Removal needs a dictionary object of its own, as the payload is const. A payload with "aps"
    // and "id" leaves "id" here; one with "aps" alone leaves the optional empty.
    userInfo.Remove("aps");
    if (userInfo.Count() > 0)
        record.userInfo = std::move(userInfo);

    if (rejected != nullptr)
        PrintErrorToConsole(
            "Remote notification payload: \"%s\" has a value of the wrong type or size; it is ignored\n", rejected);
}

void QueueLocalNotification(const host::PlatformDictionary& notification)
{
    NotificationStores& stores = Stores();
    stores.local.push_back(std::make_unique<host::PlatformDictionary>(notification));
    WarnWhenPastLimit(stores.local, stores.localWarned, "Local");
}

void QueueRemoteNotification(const host::PlatformDictionary& payload)
{
    NotificationStores& stores = Stores();
    auto record = std::make_unique<RemoteNotificationRecord>();
    ParseRemoteNotificationPayload(*record, payload);
    stores.remote.push_back(std::move(record));
    WarnWhenPastLimit(stores.remote, stores.remoteWarned, "Remote");
}

void SetRemoteNotificationDeviceToken(const std::vector<uint8_t>& token)
{
    Stores().deviceToken = token;
}

void SetRemoteNotificationError(const std::string& localizedDescription)
{
    // The substitute text keeps a failure without a description distinguishable from no failure at
    // all, which reads as an empty string.
    Stores().registrationError = localizedDescription.empty() ? "unknown error" : localizedDescription;
}

const LocalNotificationQueue& GetLocalNotificationQueue()
{
    return Stores().local;
}

const RemoteNotificationQueue& GetRemoteNotificationQueue()
{
    return Stores().remote;
}

const std::vector<uint8_t>& GetRemoteNotificationDeviceToken()
{
    return Stores().deviceToken;
}

const std::string& GetRemoteNotificationError()
{
    return Stores().registrationError;
}

const char* CalendarIdentifierByNumber(int number)
{
    return number >= 0 && number < kCalendarCount ? kCalendarIdentifiers[number] : nullptr;
}

int CalendarNumberByIdentifier(const std::string& identifier)
{
    // The comparison is exact and case-sensitive: "islamic" gives 4 and "islamic-civil" gives 5.
    for (int number = 0; number < kCalendarCount; ++number)
        if (identifier == kCalendarIdentifiers[number])
            return number;
    return -1;
}

void ClearNotificationStores()
{
    // Assigning a fresh object destroys the queued entries, so pointers to them must not be kept
    // across this call. References to the containers themselves stay valid.
    Stores() = NotificationStores();
}
