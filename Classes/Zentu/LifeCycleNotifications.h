#pragma once
// Life-cycle notifications and render plug-in delegates: how code inside the process (the shell's own
// advertising views, render plug-ins) learns of the application's and the view controllers' life
// cycle without being called by name.
//
// The shell posts the names below on the host's default notification centre. Listeners are C++
// objects whose optional methods are virtuals; which of them a listener "answers" is its
// AnsweredMethods() mask, and only answered methods are subscribed or called. Everything is
// delivered synchronously on the main thread, inside the posting call.
#include <vector>

#include "Platform/Host/NotificationCenter.h"
#include "Platform/Host/PlatformDictionary.h"

namespace host
{
class HostDisplaySurface;
}
struct RenderingSurfaceParams;

extern const char* const kZentuViewWillAppear;
extern const char* const kZentuViewDidAppear;
extern const char* const kZentuViewWillDisappear;
extern const char* const kZentuViewDidDisappear;
extern const char* const kZentuInterfaceWillChangeOrientation;
extern const char* const kZentuInterfaceDidChangeOrientation;
extern const char* const kZentuDidReceiveLocalNotification;
extern const char* const kZentuDidReceiveRemoteNotification;
extern const char* const kZentuDidRegisterForRemoteNotificationsWithDeviceToken;
extern const char* const kZentuDidFailToRegisterForRemoteNotificationsWithError;
extern const char* const kZentuOnOpenURL;

class ZentuViewControllerListener
{
public:
    static constexpr unsigned kViewDidDisappear = 1u << 0;
    static constexpr unsigned kViewWillDisappear = 1u << 1;
    static constexpr unsigned kViewDidAppear = 1u << 2;
    static constexpr unsigned kViewWillAppear = 1u << 3;
    static constexpr unsigned kInterfaceWillChangeOrientation = 1u << 4;
    static constexpr unsigned kInterfaceDidChangeOrientation = 1u << 5;
    virtual ~ZentuViewControllerListener() = default;
    virtual unsigned AnsweredMethods() const = 0;
    virtual void viewDidDisappear(const host::HostNotification&) {}
    virtual void viewWillDisappear(const host::HostNotification&) {}
    virtual void viewDidAppear(const host::HostNotification&) {}
    virtual void viewWillAppear(const host::HostNotification&) {}
    virtual void interfaceWillChangeOrientation(const host::HostNotification&) {}
    virtual void interfaceDidChangeOrientation(const host::HostNotification&) {}
};

class LifeCycleListener
{
public:
    static constexpr unsigned kDidFinishLaunching = 1u << 0;
    static constexpr unsigned kDidBecomeActive = 1u << 1;
    static constexpr unsigned kWillResignActive = 1u << 2;
    static constexpr unsigned kDidEnterBackground = 1u << 3;
    static constexpr unsigned kWillEnterForeground = 1u << 4;
    static constexpr unsigned kWillTerminate = 1u << 5;
    virtual ~LifeCycleListener() = default;
    virtual unsigned AnsweredMethods() const = 0;
    virtual void didFinishLaunching(const host::HostNotification&) {}
    virtual void didBecomeActive(const host::HostNotification&) {}
    virtual void willResignActive(const host::HostNotification&) {}
    virtual void didEnterBackground(const host::HostNotification&) {}
    virtual void willEnterForeground(const host::HostNotification&) {}
    virtual void willTerminate(const host::HostNotification&) {}
};

// Subscribes each answered method to its notification, from any sender.
void RegisterViewControllerListener(ZentuViewControllerListener* listener);
// Removes all six subscriptions, whichever the listener answered.
void UnregisterViewControllerListener(ZentuViewControllerListener* listener);
// Subscribes each answered method to the host's application notification. There is no removal: a
// subscribed listener stays subscribed for the life of the process (it must outlive it).
void RegisterLifeCycleListener(LifeCycleListener* listener);

// Posts with the root view controller (the shell's, or null before it exists) as the object.
void PostViewControllerNotification(const char* name);
// Posts with the application delegate as the object and the payload as user info.
void PostAppDelegateNotification(const char* name, const host::PlatformDictionary* payload);
// The objects those posts carry; the application controller sets them.
void SetNotificationSenders(const void* applicationDelegate, const void* rootViewController);

// A render plug-in: the application controller holds at most one and calls it at fixed points of the
// rendering. mainDisplayInited is required; the others are optional (the plug-in's answered mask).
class RenderPluginDelegate : public LifeCycleListener
{
public:
    static constexpr unsigned kOnBeforeMainDisplaySurfaceRecreate = 1u << 8;
    static constexpr unsigned kOnAfterMainDisplaySurfaceRecreate = 1u << 9;
    static constexpr unsigned kOnFrameResolved = 1u << 10;
    unsigned AnsweredMethods() const override { return 0; }
    // Stores the surface and subscribes this object to the life-cycle notifications.
    virtual void mainDisplayInited(host::HostDisplaySurface* surface);
    virtual void onBeforeMainDisplaySurfaceRecreate(RenderingSurfaceParams*) {}
    virtual void onAfterMainDisplaySurfaceRecreate() {}
    virtual void onFrameResolved() {}

    host::HostDisplaySurface* mainDisplaySurface = nullptr; // not owned

private:
    bool m_Subscribed = false;
};

// Lets several plug-ins share the controller's one slot: forwards each call to every element that
// answers it, in array order (mainDisplayInited after subscribing itself; no didFinishLaunching).
class RenderPluginArrayDelegate : public RenderPluginDelegate
{
public:
    unsigned AnsweredMethods() const override;
    void mainDisplayInited(host::HostDisplaySurface* surface) override;
    void onBeforeMainDisplaySurfaceRecreate(RenderingSurfaceParams* params) override;
    void onAfterMainDisplaySurfaceRecreate() override;
    void onFrameResolved() override;
    void didBecomeActive(const host::HostNotification& n) override;
    void willResignActive(const host::HostNotification& n) override;
    void didEnterBackground(const host::HostNotification& n) override;
    void willEnterForeground(const host::HostNotification& n) override;
    void willTerminate(const host::HostNotification& n) override;

    std::vector<RenderPluginDelegate*> delegateArray; // not owned
};
