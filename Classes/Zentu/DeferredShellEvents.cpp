/*
 * Collects events as flags and turns them into managed calls and pause messages when the player
 * loop dispatches. The Notify functions only set a flag, so they can be called at any point
 * between frames and repeats merge into one delivery. Dispatch runs through the managed table
 * first and sends the pause messages last.
 */
#include "Classes/Zentu/DeferredShellEvents.h"

#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/MessageData.h"
#include "Runtime/Objects/MessageIdentifier.h"

namespace
{
struct ManagedEvent
{
    const char* nameSpace;
    const char* className;
    const char* methodName;
};

// In delivery order; the two application events follow them.
const ManagedEvent kManagedEvents[] = {
    {"ZentuEngine", "Display", "FireDisplaysUpdated"},
    {"ZentuEngine.iOS", "ADBannerView", "FireBannerWasClicked"},
    {"ZentuEngine.iOS", "ADBannerView", "FireBannerWasLoaded"},
    {"ZentuEngine.iOS", "ADBannerView", "FireBannerFailedToLoad"},
    {"ZentuEngine.iOS", "ADInterstitialAd", "FireInterstitialWasLoaded"},
};
// Must equal the number of rows above: a row's position is also its flag's index, which the Notify
// functions write as a plain number.
constexpr int kManagedEventCount = 5;

// The application flags continue after the table's, at 5 and 6, which makes 7 flags in all.
enum
{
    kWillResignActive = kManagedEventCount,
    kDidBecomeActive,
    kShellEventCount
};

bool s_Flags[kShellEventCount];
ShellEventInvoker s_Invoker;

void SendApplicationPause(bool paused)
{
    MessageData data = MessageData::FromBool(paused);
    SendMessageToAllGameObjects(kOnApplicationPause, data);
}
} // namespace

void NotifyDisplayListChanged()
{
    s_Flags[0] = true;
}

void NotifyBannerWasClicked()
{
    s_Flags[1] = true;
}

void NotifyBannerWasLoaded()
{
    s_Flags[2] = true;
}

void NotifyBannerFailedToLoad()
{
    s_Flags[3] = true;
}

void NotifyInterstitialWasLoaded()
{
    s_Flags[4] = true;
}

void NotifyApplicationWillResignActive()
{
    s_Flags[kWillResignActive] = true;
}

void NotifyApplicationDidBecomeActive()
{
    s_Flags[kDidBecomeActive] = true;
}

void DispatchShellEvents()
{
    for (int i = 0; i < kManagedEventCount; ++i)
    {
        // Without an invoker the flag is still cleared below, so old events do not pile up until
        // one is installed.
        if (s_Flags[i] && s_Invoker)
            s_Invoker(kManagedEvents[i].nameSpace, kManagedEvents[i].className, kManagedEvents[i].methodName);
        s_Flags[i] = false;
    }
    // A resign and a return between two frames arrive in that order in one frame.
    if (s_Flags[kWillResignActive])
    {
        SendApplicationPause(true);
        s_Flags[kWillResignActive] = false;
    }
    if (s_Flags[kDidBecomeActive])
    {
        SendApplicationPause(false);
        s_Flags[kDidBecomeActive] = false;
    }
}

void SetShellEventInvoker(ShellEventInvoker invoker)
{
    s_Invoker = invoker;
}

// The invoker stays installed; only pending events are dropped.
void ResetShellEvents()
{
    for (bool& flag : s_Flags)
        flag = false;
}
