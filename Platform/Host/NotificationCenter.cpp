/*
 * Keeps subscriptions in one list in the order they were added and matches each post against it by
 * name and sender. Every subscription gets its own serial, which lets a delivery tell whether an
 * entry it copied is still in the list.
 */
#include "Platform/Host/NotificationCenter.h"

#include <algorithm>

namespace host
{
void NotificationCenter::AddObserver(const void* observer, const std::string& name, const void* sender,
                                     NotificationHandler handler)
{
    // Serials are not reused, so an observer that leaves and subscribes again during a delivery is
    // not mistaken for its old entry.
    m_Entries.push_back(Entry{m_NextSerial++, observer, name, sender, std::move(handler)});
}

void NotificationCenter::RemoveObserver(const void* observer, const std::string& name)
{
    std::erase_if(m_Entries, [&](const Entry& e) { return e.observer == observer && e.name == name; });
}

void NotificationCenter::RemoveObserver(const void* observer)
{
    std::erase_if(m_Entries, [&](const Entry& e) { return e.observer == observer; });
}

void NotificationCenter::Post(const std::string& name, const void* object, const PlatformDictionary* userInfo)
{
    // Handlers may change the list: deliver to a snapshot, and only to entries still subscribed.
    std::vector<Entry> targets;
    // The copy includes the handler, so one that removes its own subscription keeps running on
    // storage that stays alive.
    for (const Entry& entry : m_Entries)
        if (entry.name == name && (entry.sender == nullptr || entry.sender == object))
            targets.push_back(entry);
    const HostNotification notification{name, object, userInfo};
    for (const Entry& target : targets)
    {
        const bool stillSubscribed = std::any_of(m_Entries.begin(), m_Entries.end(),
                                                 [&](const Entry& e) { return e.serial == target.serial; });
        if (stillSubscribed)
            target.handler(notification);
    }
}

NotificationCenter& NotificationCenter::Default()
{
    static NotificationCenter center;
    return center;
}
} // namespace host
