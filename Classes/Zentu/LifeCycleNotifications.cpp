/*
 * Turns posts on the host's default notification centre into virtual calls on listener objects.
 * Two tables pair a method bit with a notification name and a member function, and registering
 * walks a table and adds an observer for each bit set in the listener's mask. Posting sends a name
 * together with one of two stored sender pointers. A render plug-in subscribes itself when it is
 * first handed the main display surface; the array plug-in passes calls on to its elements,
 * testing an element's mask at call time for the optional methods.
 */
#include "Classes/Zentu/LifeCycleNotifications.h"

#include "Platform/Host/Host.h"

// These constants have external linkage only because the header declares them extern first; a
// const at namespace scope is otherwise private to its source file.
const char* const kZentuViewWillAppear = "kZentuViewWillAppear";
const char* const kZentuViewDidAppear = "kZentuViewDidAppear";
const char* const kZentuViewWillDisappear = "kZentuViewWillDisappear";
const char* const kZentuViewDidDisappear = "kZentuViewDidDisappear";
const char* const kZentuInterfaceWillChangeOrientation = "kZentuInterfaceWillChangeOrientation";
const char* const kZentuInterfaceDidChangeOrientation = "kZentuInterfaceDidChangeOrientation";
const char* const kZentuDidReceiveLocalNotification = "kZentuDidReceiveLocalNotification";
const char* const kZentuDidReceiveRemoteNotification = "kZentuDidReceiveRemoteNotification";
const char* const kZentuDidRegisterForRemoteNotificationsWithDeviceToken =
    "kZentuDidRegisterForRemoteNotificationsWithDeviceToken";
const char* const kZentuDidFailToRegisterForRemoteNotificationsWithError =
    "kZentuDidFailToRegisterForRemoteNotificationsWithError";
const char* const kZentuOnOpenURL = "kZentuOnOpenURL";

namespace
{
using host::HostNotification;
using host::NotificationCenter;

// Both pointers are null until SetNotificationSenders runs, are not owned, and are only handed to
// Post here, never dereferenced.
const void* s_ApplicationDelegate;
const void* s_RootViewController;

struct ViewControllerSubscription
{
    unsigned method;
    // Holds the address of the name variable, read when subscribing, so the table does not depend
    // on the order in which source files initialise their globals.
    const char* const* name;
    // Calling through a pointer to a virtual member still dispatches virtually, so the listener's
    // override runs.
    void (ZentuViewControllerListener::*handler)(const HostNotification&);
};

// In the order the subscriptions are made.
const ViewControllerSubscription kViewControllerSubscriptions[] = {
    {ZentuViewControllerListener::kViewDidDisappear, &kZentuViewDidDisappear, &ZentuViewControllerListener::viewDidDisappear},
    {ZentuViewControllerListener::kViewWillDisappear, &kZentuViewWillDisappear,
     &ZentuViewControllerListener::viewWillDisappear},
    {ZentuViewControllerListener::kViewDidAppear, &kZentuViewDidAppear, &ZentuViewControllerListener::viewDidAppear},
    {ZentuViewControllerListener::kViewWillAppear, &kZentuViewWillAppear, &ZentuViewControllerListener::viewWillAppear},
    {ZentuViewControllerListener::kInterfaceWillChangeOrientation, &kZentuInterfaceWillChangeOrientation,
     &ZentuViewControllerListener::interfaceWillChangeOrientation},
    {ZentuViewControllerListener::kInterfaceDidChangeOrientation, &kZentuInterfaceDidChangeOrientation,
     &ZentuViewControllerListener::interfaceDidChangeOrientation},
};

struct LifeCycleSubscription
{
    unsigned method;
    const char* const* name;
    void (LifeCycleListener::*handler)(const HostNotification&);
};

const LifeCycleSubscription kLifeCycleSubscriptions[] = {
    {LifeCycleListener::kDidFinishLaunching, &host::kApplicationDidFinishLaunchingNotification,
     &LifeCycleListener::didFinishLaunching},
    {LifeCycleListener::kDidBecomeActive, &host::kApplicationDidBecomeActiveNotification,
     &LifeCycleListener::didBecomeActive},
    {LifeCycleListener::kWillResignActive, &host::kApplicationWillResignActiveNotification,
     &LifeCycleListener::willResignActive},
    {LifeCycleListener::kDidEnterBackground, &host::kApplicationDidEnterBackgroundNotification,
     &LifeCycleListener::didEnterBackground},
    {LifeCycleListener::kWillEnterForeground, &host::kApplicationWillEnterForegroundNotification,
     &LifeCycleListener::willEnterForeground},
    {LifeCycleListener::kWillTerminate, &host::kApplicationWillTerminateNotification, &LifeCycleListener::willTerminate},
};
} // namespace

void RegisterViewControllerListener(ZentuViewControllerListener* listener)
{
    // The mask is read once, here: a listener that changes its answer later keeps the
    // subscriptions it got. A mask of 5 (kViewDidDisappear | kViewDidAppear) picks the first and
    // third rows.
    const unsigned answered = listener->AnsweredMethods();
    for (const ViewControllerSubscription& s : kViewControllerSubscriptions)
        if (answered & s.method)
            NotificationCenter::Default().AddObserver(
                listener, *s.name, nullptr, [listener, handler = s.handler](const HostNotification& n) {
                    (listener->*handler)(n);
                });
}

void UnregisterViewControllerListener(ZentuViewControllerListener* listener)
{
    for (const ViewControllerSubscription& s : kViewControllerSubscriptions)
        NotificationCenter::Default().RemoveObserver(listener, *s.name);
}

void RegisterLifeCycleListener(LifeCycleListener* listener)
{
    // Only bits 0 to 5 occur in the table, so the render plug-in bits, 8 to 10, pass through here
    // without effect. A mask of 34 (2 + 32) subscribes didBecomeActive and willTerminate.
    const unsigned answered = listener->AnsweredMethods();
    for (const LifeCycleSubscription& s : kLifeCycleSubscriptions)
        if (answered & s.method)
            NotificationCenter::Default().AddObserver(
                listener, *s.name, nullptr, [listener, handler = s.handler](const HostNotification& n) {
                    (listener->*handler)(n);
                });
}

void PostViewControllerNotification(const char* name)
{
    NotificationCenter::Default().Post(name, s_RootViewController);
}

void PostAppDelegateNotification(const char* name, const host::PlatformDictionary* payload)
{
    NotificationCenter::Default().Post(name, s_ApplicationDelegate, payload);
}

// Replaces both senders together, so changing one means passing the other again. Later posts carry
// the new values.
void SetNotificationSenders(const void* applicationDelegate, const void* rootViewController)
{
    s_ApplicationDelegate = applicationDelegate;
    s_RootViewController = rootViewController;
}

void RenderPluginDelegate::mainDisplayInited(host::HostDisplaySurface* surface)
{
    mainDisplaySurface = surface;
    // A repeated call only replaces the surface; the flag keeps the listener from being registered
    // a second time. The subscriptions therefore follow the mask the object reports on the first
    // call.
    if (!m_Subscribed)
    {
        m_Subscribed = true;
        RegisterLifeCycleListener(this);
    }
}

// Fixed at 0x73E (0x3E for the life-cycle bits, 0x700 for the rendering ones), whatever the
// elements answer; the forwarding methods do the filtering.
unsigned RenderPluginArrayDelegate::AnsweredMethods() const
{
    return kDidBecomeActive | kWillResignActive | kDidEnterBackground | kWillEnterForeground | kWillTerminate |
           kOnBeforeMainDisplaySurfaceRecreate | kOnAfterMainDisplaySurfaceRecreate | kOnFrameResolved;
}

// No mask test here, since this method is required of a plug-in. Elements must be in the array
// beforehand: one added later gets no surface from this call.
void RenderPluginArrayDelegate::mainDisplayInited(host::HostDisplaySurface* surface)
{
    RenderPluginDelegate::mainDisplayInited(surface);
    // Elements must be non-null, and must not add to or remove from delegateArray during the call,
    // as that would invalidate the loop's iterators. The same holds for the other forwarding
    // loops.
    for (RenderPluginDelegate* d : delegateArray)
        d->mainDisplayInited(surface);
}

// The elements receive the same params pointer in turn, so a change made by one is seen by those
// after it.
void RenderPluginArrayDelegate::onBeforeMainDisplaySurfaceRecreate(RenderingSurfaceParams* params)
{
    for (RenderPluginDelegate* d : delegateArray)
        if (d->AnsweredMethods() & kOnBeforeMainDisplaySurfaceRecreate)
            d->onBeforeMainDisplaySurfaceRecreate(params);
}

void RenderPluginArrayDelegate::onAfterMainDisplaySurfaceRecreate()
{
    for (RenderPluginDelegate* d : delegateArray)
        if (d->AnsweredMethods() & kOnAfterMainDisplaySurfaceRecreate)
            d->onAfterMainDisplaySurfaceRecreate();
}

void RenderPluginArrayDelegate::onFrameResolved()
{
    for (RenderPluginDelegate* d : delegateArray)
        if (d->AnsweredMethods() & kOnFrameResolved)
            d->onFrameResolved();
}

// The bit names need no class qualifier because the macro expands to a member function, where the
// inherited constants are in scope.
#define ZENTU_FORWARD_LIFE_CYCLE(method, bit)                                                                        \
    void RenderPluginArrayDelegate::method(const host::HostNotification& n)                                          \
    {                                                                                                                \
        for (RenderPluginDelegate* d : delegateArray)                                                                \
            if (d->AnsweredMethods() & bit)                                                                          \
                d->method(n);                                                                                        \
    }
// A method forwarded here also needs its bit in AnsweredMethods() above, or the array is never
// subscribed to its notification.
ZENTU_FORWARD_LIFE_CYCLE(didBecomeActive, kDidBecomeActive)
ZENTU_FORWARD_LIFE_CYCLE(willResignActive, kWillResignActive)
ZENTU_FORWARD_LIFE_CYCLE(didEnterBackground, kDidEnterBackground)
ZENTU_FORWARD_LIFE_CYCLE(willEnterForeground, kWillEnterForeground)
ZENTU_FORWARD_LIFE_CYCLE(willTerminate, kWillTerminate)
#undef ZENTU_FORWARD_LIFE_CYCLE
