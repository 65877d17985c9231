#pragma once
// AdBannerView: the local advertising stand-in's banner. It serves no real advertisements: a loaded
// banner is a coloured rectangle with a line of text that the shell's overlay draws where the view
// is, and its events (loaded, failed, the user's action) come from the headless timeline or from
// clicks in the window. Main thread.
#include <string>

#include "Platform/Ads/AdOverlay.h"

namespace ads
{
enum AdType
{
    kAdTypeBanner = 0,
    kAdTypeMediumRectangle = 1,
};

class AdBannerView;

// What the banner tells its owner; the defaults allow the action and ignore the rest. Each callback
// is the last thing the banner's call does, so a delegate may destroy the banner there.
class AdBannerViewDelegate
{
public:
    virtual ~AdBannerViewDelegate() = default;
    virtual bool bannerViewActionShouldBegin(AdBannerView&, bool /*willLeaveApplication*/) { return true; }
    virtual void bannerViewActionDidFinish(AdBannerView&) {}
    virtual void bannerViewDidLoadAd(AdBannerView&) {}
    virtual void bannerViewDidFailToReceiveAd(AdBannerView&, const std::string& /*localizedDescription*/) {}
};

class AdBannerView
{
public:
    explicit AdBannerView(int adType);
    ~AdBannerView();
    AdBannerView(const AdBannerView&) = delete;
    AdBannerView& operator=(const AdBannerView&) = delete;

    int adType() const { return m_AdType; }
    // A standard banner spans the width it is given, 50 points high (66 on a tablet-wide parent of
    // 768 points or more); a medium rectangle is always 300 by 250.
    AdSize sizeThatFits(AdSize size) const;

    // Frame: the centre and the bounds (origin and size) in the parent's points.
    AdPoint center;
    AdRect bounds;
    bool hidden = false;
    // The parent the banner was added to; null when it is in none.
    const AdParentView* superview = nullptr;
    AdBannerViewDelegate* delegate = nullptr;

    bool adLoaded() const { return m_Loaded; }
    bool actionInProgress() const { return m_ActionInProgress; }

    // The stand-in's events, as the advertising service would raise them.
    void deliverLoaded();
    void deliverFailure(const std::string& localizedDescription);
    // The user's tap: asks the delegate, and starts the action when it allows it. False when refused
    // or when there is no loaded advertisement.
    bool beginAction(bool willLeaveApplication);
    void finishAction();

    // What the overlay draws for this banner; false when nothing shows (hidden, outside any parent or
    // with no advertisement loaded).
    bool overlayItem(AdOverlayItem& out) const;

private:
    int m_AdType;
    bool m_Loaded = false;
    bool m_ActionInProgress = false;
};
} // namespace ads
