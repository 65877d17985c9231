#pragma once
// AdInterstitial: the local advertising stand-in's full-screen advertisement. Once loaded it can be
// presented from a view controller; it then covers the parent as a coloured rectangle with text, and
// the root view it covers disappears (the presentation hook tells the shell) until it is dismissed.
// Main thread.
#include <functional>
#include <string>

#include "Platform/Ads/AdOverlay.h"

namespace ads
{
class AdInterstitial;

// Each callback is the last thing the interstitial's call does, so a delegate may destroy it there.
class AdInterstitialDelegate
{
public:
    virtual ~AdInterstitialDelegate() = default;
    virtual bool interstitialAdActionShouldBegin(AdInterstitial&, bool /*willLeaveApplication*/) { return true; }
    virtual void interstitialAdActionDidFinish(AdInterstitial&) {}
    virtual void interstitialAdDidLoad(AdInterstitial&) {}
    virtual void interstitialAdDidUnload(AdInterstitial&) {}
    virtual void interstitialAdDidFail(AdInterstitial&, const std::string& /*localizedDescription*/) {}
};

// Called with true when an interstitial covers the root view and false when it uncovers it again.
void SetInterstitialPresentationHook(std::function<void(bool covered)> hook);

class AdInterstitial
{
public:
    AdInterstitial();
    ~AdInterstitial();
    AdInterstitial(const AdInterstitial&) = delete;
    AdInterstitial& operator=(const AdInterstitial&) = delete;

    AdInterstitialDelegate* delegate = nullptr;

    bool loaded() const { return m_Loaded; }
    bool presented() const { return m_Presented; }

    // Covers parent; false (nothing shown) unless an advertisement is loaded and none is presented.
    bool presentFromViewController(const void* controller, const AdParentView* parent);
    // The user closed it: uncovers the root view; the advertisement is used up.
    void dismiss();

    void deliverLoaded();
    void deliverFailure(const std::string& localizedDescription);
    // The user's tap on a presented interstitial: asks the delegate, then the action runs and finishes.
    void performAction(bool willLeaveApplication);

    bool overlayItem(AdOverlayItem& out) const;

private:
    bool m_Loaded = false;
    bool m_Presented = false;
    const AdParentView* m_Parent = nullptr;
};
} // namespace ads
