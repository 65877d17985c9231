#pragma once
// What the platform told the application about notifications, kept for the scripting layer's
// notification services: the local notifications received (also the one the application was
// launched with), the remote (push) notifications parsed into records, the push device token, the
// text of the last failed push registration, and the calendar tables a repeating local notification
// is expressed with. The application controller fills them from its platform callbacks.
//
// The queues only grow, in order of arrival; every entry stays owned by its queue until
// ClearNotificationStores. A queue that passes 1,000 entries logs one warning (nobody is reading it).
// Main thread only, no lock.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Platform/Host/PlatformDictionary.h"

struct RemoteNotificationRecord
{
    std::string alertBody;
    bool showView = true;
    int32_t badge = 0;
    std::string sound;
    // Every payload entry whose key is not "aps"; empty optional when there is none.
    std::optional<host::PlatformDictionary> userInfo;
};

typedef std::vector<std::unique_ptr<host::PlatformDictionary>> LocalNotificationQueue;
typedef std::vector<std::unique_ptr<RemoteNotificationRecord>> RemoteNotificationQueue;

constexpr size_t kNotificationQueueWarningSize = 1000;

// Appends a copy of the platform's local notification.
void QueueLocalNotification(const host::PlatformDictionary& notification);
// Parses a copy of the payload into a new record and appends it.
void QueueRemoteNotification(const host::PlatformDictionary& payload);
// A new token replaces the old one.
void SetRemoteNotificationDeviceToken(const std::vector<uint8_t>& token);
// The error's description; an error without one stores "unknown error".
void SetRemoteNotificationError(const std::string& localizedDescription);

// Payloads come from outside: a value of the wrong type leaves the record's default, as does a text
// longer than a push payload can be or a badge beyond 32 bits; each payload with such a value logs
// one line.
void ParseRemoteNotificationPayload(RemoteNotificationRecord& record, const host::PlatformDictionary& payload);

const LocalNotificationQueue& GetLocalNotificationQueue();
const RemoteNotificationQueue& GetRemoteNotificationQueue();
// Empty until a token arrives.
const std::vector<uint8_t>& GetRemoteNotificationDeviceToken();
const std::string& GetRemoteNotificationError();

// The engine's calendar numbers 0-10 and the platform's calendar identifiers: "gregorian",
// "buddhist", "chinese", "hebrew", "islamic", "islamic-civil", "japanese", "roc", "persian",
// "indian", "iso8601". Null and -1 for values outside the table.
const char* CalendarIdentifierByNumber(int number);
int CalendarNumberByIdentifier(const std::string& identifier);

// Empties the queues and forgets the token and the error (shutdown, tests).
void ClearNotificationStores();
