#pragma once
// Deferred shell events: events that reach the shell between frames (the display list changed, the
// platform banner or interstitial reported something, the application resigned or regained activity)
// only raise a flag; the player loop delivers every raised flag once per frame, in the fixed order of
// the list below, from DispatchShellEvents. Several events of one kind between two frames are
// delivered once.
//
//   flag                 raised by                           delivered as
//   displays updated     NotifyDisplayListChanged            ZentuEngine.Display.FireDisplaysUpdated()
//   banner clicked       NotifyBannerWasClicked              ZentuEngine.iOS.ADBannerView.FireBannerWasClicked()
//   banner loaded        NotifyBannerWasLoaded               ZentuEngine.iOS.ADBannerView.FireBannerWasLoaded()
//   banner failed        NotifyBannerFailedToLoad            ZentuEngine.iOS.ADBannerView.FireBannerFailedToLoad()
//   interstitial loaded  NotifyInterstitialWasLoaded         ZentuEngine.iOS.ADInterstitialAd.FireInterstitialWasLoaded()
//   will resign active   NotifyApplicationWillResignActive   "OnApplicationPause"(true) to every game object
//   did become active    NotifyApplicationDidBecomeActive    "OnApplicationPause"(false) to every game object
//
// Main thread only. The flags are plain bytes: nothing else touches them.

void NotifyDisplayListChanged();
void NotifyBannerWasClicked();
void NotifyBannerWasLoaded();
void NotifyBannerFailedToLoad();
void NotifyInterstitialWasLoaded();
void NotifyApplicationWillResignActive();
void NotifyApplicationDidBecomeActive();

// Once per frame, from the player loop (through the platform services' shell hook).
void DispatchShellEvents();

// The managed static methods of the first five flags are called through the scripting bridge, which
// installs this invoker when the managed runtime starts. Without one those flags are cleared without
// a call. The invoker logs a managed exception and hands it to the unhandled-exception handling.
typedef void (*ShellEventInvoker)(const char* nameSpace, const char* className, const char* methodName);
void SetShellEventInvoker(ShellEventInvoker invoker);

// Clears every flag (tests, and a shell started again in one process).
void ResetShellEvents();
