#pragma once
// NotificationCenter: the platform's in-process notification centre. Code posts a named notification
// with a sender and an optional payload; every observer of that name (optionally only of that
// sender) is called synchronously, inside Post, in the order it subscribed.
//
// An observer is identified by an opaque pointer (the listener object); one observer may subscribe
// to several names, and removing it by name or altogether is cheap. Observers may subscribe or
// unsubscribe from inside a delivery: the delivery works on the list as it was when Post began, and
// skips the observers removed meanwhile.
//
// Main thread only (the shell posts and observes on it). A post costs one pass over the observers.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "Platform/Host/PlatformDictionary.h"

namespace host
{
struct HostNotification
{
    std::string name;
    const void* object = nullptr;                // the sender
    const PlatformDictionary* userInfo = nullptr; // may be null
};

typedef std::function<void(const HostNotification&)> NotificationHandler;

class NotificationCenter
{
public:
    // sender null: notifications of that name from any sender.
    void AddObserver(const void* observer, const std::string& name, const void* sender, NotificationHandler handler);
    void RemoveObserver(const void* observer, const std::string& name);
    void RemoveObserver(const void* observer);
    void Post(const std::string& name, const void* object, const PlatformDictionary* userInfo = nullptr);

    size_t ObserverCount() const { return m_Entries.size(); }

    // The process's default centre.
    static NotificationCenter& Default();

private:
    struct Entry
    {
        uint64_t serial;
        const void* observer;
        std::string name;
        const void* sender;
        NotificationHandler handler;
    };
    std::vector<Entry> m_Entries;
    uint64_t m_NextSerial = 1;
};
} // namespace host
