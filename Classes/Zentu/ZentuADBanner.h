#pragma once
// ZentuADBanner: places the advertising stand-in's banner in a parent view by a layout code and
// keeps it placed across rotations; pauses the engine while the user is in an advertisement and
// reports the banner's events to the scripts (through the deferred shell events).
//
// Layout code -1 puts the banner's centre at the manual centre (only its y for a standard banner,
// which is always centred horizontally). Otherwise, for a medium rectangle, bits 0-1 give the
// vertical place (0 top, 1 bottom, 2 centre, 3 the manual centre's y) and bits 2-3 the horizontal
// place (0 left, 1 right, 2 centre, 3 the manual centre's x); for a standard banner only bit 0
// counts (0 top, 1 bottom). A banner that is not showing sits below the parent's bottom edge.
// Main thread.
#include <memory>

#include "Classes/Zentu/LifeCycleNotifications.h"
#include "Platform/Ads/AdBannerView.h"
#include "Runtime/Platform/TouchInput.h"

class ZentuADBanner : public ZentuViewControllerListener, public ads::AdBannerViewDelegate
{
public:
    ZentuADBanner(const ads::AdParentView* parent, int layout, int adType = ads::kAdTypeBanner);
    ~ZentuADBanner() override;
    ZentuADBanner(const ZentuADBanner&) = delete;
    ZentuADBanner& operator=(const ZentuADBanner&) = delete;

    ads::AdBannerView& view() { return *m_View; }
    bool adVisible() const { return m_ShowingBanner; }

    void layoutBanner(int layout);
    void positionForUserLayout(ads::AdPoint center);
    void showBanner(bool show);

    // View-controller notifications: the banner hides while the interface turns.
    unsigned AnsweredMethods() const override
    {
        return kInterfaceWillChangeOrientation | kInterfaceDidChangeOrientation;
    }
    void interfaceWillChangeOrientation(const host::HostNotification&) override;
    void interfaceDidChangeOrientation(const host::HostNotification&) override;

    // The banner's events.
    bool bannerViewActionShouldBegin(ads::AdBannerView&, bool willLeaveApplication) override;
    void bannerViewActionDidFinish(ads::AdBannerView&) override;
    void bannerViewDidLoadAd(ads::AdBannerView&) override;
    void bannerViewDidFailToReceiveAd(ads::AdBannerView&, const std::string& localizedDescription) override;

private:
    void layoutBannerImpl();
    float layoutXImpl(const ads::AdParentView& parent) const;
    float layoutYImpl(const ads::AdParentView& parent) const;

    std::unique_ptr<ads::AdBannerView> m_View;
    ads::AdPoint m_UserLayoutCenter;
    int m_BannerLayout = 0;
    bool m_ShowingBanner = false;
    // The banner's frame, where its touches are measured in the engine view.
    TouchView m_TouchView;
};
