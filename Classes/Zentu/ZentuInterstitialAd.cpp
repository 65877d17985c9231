/*
 * Presents a full-screen advertisement and pauses the engine while it covers the root view. show
 * records a request, the presentation hook turns covering and uncovering into view notifications,
 * and the listener methods move the shared state on and pause or resume the player. The
 * advertisement object itself is replaced or dropped by its own callbacks.
 */
#include "Classes/Zentu/ZentuInterstitialAd.h"

#include "Classes/Zentu/DeferredShellEvents.h"
#include "Classes/Zentu/EngineEntryPoints.h"
#include "Runtime/Core/Utilities/Logging.h"

namespace
{
// Shared by all instances. It goes from idle to requested in show, to engine paused in
// viewDidDisappear and back to idle in viewWillAppear.
InterstitialPresentationState s_PresentationState = kInterstitialIdle;

// A presented interstitial covers the root view controller's view as a modal presentation would.
void PostRootViewCovered(bool covered)
{
    if (covered)
    {
        PostViewControllerNotification(kZentuViewWillDisappear);
        PostViewControllerNotification(kZentuViewDidDisappear);
    }
    else
    {
        PostViewControllerNotification(kZentuViewWillAppear);
        PostViewControllerNotification(kZentuViewDidAppear);
    }
}
} // namespace

InterstitialPresentationState GetInterstitialPresentationState()
{
    return s_PresentationState;
}

ZentuInterstitialAd::ZentuInterstitialAd(const void* controller, const ads::AdParentView* parent, bool autoReload)
    : m_View(std::make_unique<ads::AdInterstitial>()), m_PresentController(controller), m_Parent(parent),
      m_AutoReload(autoReload)
{
    // The hook is one free function for the whole process, so it stays valid after this object is
    // gone and needs no removal.
    ads::SetInterstitialPresentationHook(&PostRootViewCovered);
    RegisterViewControllerListener(this);
    m_View->delegate = this;
}

ZentuInterstitialAd::~ZentuInterstitialAd()
{
    UnregisterViewControllerListener(this);
    unloadAD();
}

void ZentuInterstitialAd::show()
{
    // Set before presenting, so that a disappearance notification sent during the call already
    // finds the request.
    s_PresentationState = kInterstitialPresentationRequested;
    if (m_View)
        m_View->presentFromViewController(m_PresentController, m_Parent);
}

void ZentuInterstitialAd::unloadAD()
{
    // The view is detached first, so its destruction has no delegate to call.
    if (m_View)
        m_View->delegate = nullptr;
    m_View.reset();
}

void ZentuInterstitialAd::reloadAD()
{
    unloadAD();
    m_View = std::make_unique<ads::AdInterstitial>();
    m_View->delegate = this;
}

void ZentuInterstitialAd::viewDidDisappear(const host::HostNotification&)
{
    // The root view can disappear for other reasons; without a request the player is left alone.
    if (s_PresentationState != kInterstitialPresentationRequested)
        return;
    SetPlayerPaused(true);
    s_PresentationState = kInterstitialEnginePaused;
}

void ZentuInterstitialAd::viewWillAppear(const host::HostNotification&)
{
    // Resumes only after the pause made in viewDidDisappear, so a pause set elsewhere is not
    // undone by a reappearing view.
    if (s_PresentationState != kInterstitialEnginePaused)
        return;
    SetPlayerPaused(false);
    s_PresentationState = kInterstitialIdle;
}

bool ZentuInterstitialAd::interstitialAdActionShouldBegin(ads::AdInterstitial&, bool)
{
    return true;
}

void ZentuInterstitialAd::interstitialAdActionDidFinish(ads::AdInterstitial&)
{
    reloadOrUnload();
}

void ZentuInterstitialAd::interstitialAdDidLoad(ads::AdInterstitial&)
{
    NotifyInterstitialWasLoaded();
}

void ZentuInterstitialAd::interstitialAdDidUnload(ads::AdInterstitial&)
{
    reloadOrUnload();
}

void ZentuInterstitialAd::interstitialAdDidFail(ads::AdInterstitial&, const std::string& localizedDescription)
{
    PrintErrorToConsole("ADInterstitialAd error: %s\n", localizedDescription.c_str());
    // A failed advertisement is replaced whatever m_AutoReload says, unlike one that was finished
    // or unloaded.
    reloadAD();
}

void ZentuInterstitialAd::reloadOrUnload()
{
    if (m_AutoReload)
        reloadAD();
    else
        unloadAD();
}
