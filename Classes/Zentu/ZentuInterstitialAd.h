#pragma once
// ZentuInterstitialAd: holds the advertising stand-in's full-screen advertisement and presents it
// from a view controller. The engine pauses once the root view has disappeared behind a requested
// presentation and resumes when it reappears; a loaded advertisement is reported to the scripts
// (through the deferred shell events). With auto-reload a fresh advertisement replaces one that was
// shown or unloaded. Main thread.
#include <memory>

#include "Classes/Zentu/LifeCycleNotifications.h"
#include "Platform/Ads/AdInterstitial.h"

// The process-wide presentation state.
enum InterstitialPresentationState
{
    kInterstitialIdle = 0,
    kInterstitialPresentationRequested = 1,
    kInterstitialEnginePaused = 2,
};
InterstitialPresentationState GetInterstitialPresentationState();

class ZentuInterstitialAd : public ZentuViewControllerListener, public ads::AdInterstitialDelegate
{
public:
    // controller presents the advertisement over parent.
    ZentuInterstitialAd(const void* controller, const ads::AdParentView* parent, bool autoReload);
    ~ZentuInterstitialAd() override;
    ZentuInterstitialAd(const ZentuInterstitialAd&) = delete;
    ZentuInterstitialAd& operator=(const ZentuInterstitialAd&) = delete;

    // Null after unloadAD until reloadAD.
    ads::AdInterstitial* view() { return m_View.get(); }

    void show();
    void unloadAD();
    void reloadAD();

    unsigned AnsweredMethods() const override { return kViewDidDisappear | kViewWillAppear; }
    void viewDidDisappear(const host::HostNotification&) override;
    void viewWillAppear(const host::HostNotification&) override;

    bool interstitialAdActionShouldBegin(ads::AdInterstitial&, bool willLeaveApplication) override;
    void interstitialAdActionDidFinish(ads::AdInterstitial&) override;
    void interstitialAdDidLoad(ads::AdInterstitial&) override;
    void interstitialAdDidUnload(ads::AdInterstitial&) override;
    void interstitialAdDidFail(ads::AdInterstitial&, const std::string& localizedDescription) override;

private:
    void reloadOrUnload();

    std::unique_ptr<ads::AdInterstitial> m_View;
    const void* m_PresentController;
    const ads::AdParentView* m_Parent;
    bool m_AutoReload;
};
