/*
 * Keeps one advertising banner placed in its parent view and ties the engine's pause state and the
 * script events to it. A change of layout code, manual centre, visibility or orientation ends in
 * layoutBannerImpl, which gets the centre from layoutXImpl and layoutYImpl and writes the result
 * to the view and to the touch rectangle. The banner's own callbacks pause or resume the player
 * and pass its events on.
 */
#include "Classes/Zentu/ZentuADBanner.h"

#include "Classes/Zentu/DeferredShellEvents.h"
#include "Classes/Zentu/EngineEntryPoints.h"
#include "Runtime/Core/Utilities/Logging.h"

ZentuADBanner::ZentuADBanner(const ads::AdParentView* parent, int layout, int adType)
    : m_View(std::make_unique<ads::AdBannerView>(adType)), m_BannerLayout(layout)
{
    RegisterViewControllerListener(this);
    // The first layout measures the banner with the parent's size; it takes its fitted size only then.
    m_View->bounds = ads::AdRect{0.0, 0.0, parent->size.width, parent->size.height};
    m_View->delegate = this;
    m_View->superview = parent;
    layoutBannerImpl();
    // The address of a member is registered here, so the destructor has to take it out again
    // before the object goes.
    AddTouchForwardingView(&m_TouchView, 1);
}

ZentuADBanner::~ZentuADBanner()
{
    UnregisterViewControllerListener(this);
    RemoveTouchForwardingView(&m_TouchView);
    m_View->delegate = nullptr;
    m_View->superview = nullptr;
}

void ZentuADBanner::interfaceWillChangeOrientation(const host::HostNotification&)
{
    m_View->hidden = true;
}

void ZentuADBanner::interfaceDidChangeOrientation(const host::HostNotification&)
{
    // A banner that is not showing stays hidden after the turn; showBanner clears the flag later.
    // The layout runs in both cases, as the parent's size may have changed.
    if (m_ShowingBanner)
        m_View->hidden = false;
    layoutBannerImpl();
}

void ZentuADBanner::layoutBanner(int layout)
{
    m_BannerLayout = layout;
    layoutBannerImpl();
}

void ZentuADBanner::positionForUserLayout(ads::AdPoint center)
{
    m_UserLayoutCenter = center;
    layoutBannerImpl();
}

void ZentuADBanner::showBanner(bool show)
{
    // Cleared even when show is false: such a banner is out of sight by its position below the
    // parent, not by this flag.
    m_View->hidden = false;
    m_ShowingBanner = show;
    layoutBannerImpl();
}

bool ZentuADBanner::bannerViewActionShouldBegin(ads::AdBannerView&, bool willLeaveApplication)
{
    if (!willLeaveApplication)
        SetPlayerPaused(true);
    return true;
}

void ZentuADBanner::bannerViewActionDidFinish(ads::AdBannerView&)
{
    SetPlayerPaused(false);
    NotifyBannerWasClicked();
}

void ZentuADBanner::bannerViewDidLoadAd(ads::AdBannerView&)
{
    NotifyBannerWasLoaded();
}

void ZentuADBanner::bannerViewDidFailToReceiveAd(ads::AdBannerView&, const std::string& localizedDescription)
{
    PrintErrorToConsole("ADBannerView error: %s\n", localizedDescription.c_str());
    // Must be cleared before the layout below, which then moves the failed banner out of the
    // parent.
    m_ShowingBanner = false;
    NotifyBannerFailedToLoad();
    layoutBannerImpl();
}

void ZentuADBanner::layoutBannerImpl()
{
    const ads::AdParentView* parent = m_View->superview;
    if (parent == nullptr)
        return;
    // Both coordinates are worked out from the bounds the previous layout left, before the new
    // fitted size is stored.
    const float x = layoutXImpl(*parent);
    const float y = layoutYImpl(*parent);
    const ads::AdSize size = m_View->sizeThatFits(parent->size);
    m_View->center = ads::AdPoint{x, y};
    m_View->bounds.width = size.width;
    m_View->bounds.height = size.height;
    m_TouchView =
        TouchView{float(x - size.width * 0.5), float(y - size.height * 0.5), float(size.width), float(size.height)};
}

float ZentuADBanner::layoutXImpl(const ads::AdParentView& parent) const
{
    const bool mediumRectangle = m_View->adType() == ads::kAdTypeMediumRectangle;
    if (m_BannerLayout == -1)
        return float(mediumRectangle ? m_UserLayoutCenter.x : parent.size.width * 0.5);
    if (!mediumRectangle)
        return float(parent.size.width * 0.5);
    switch ((m_BannerLayout >> 2) & 3)
    {
    case 0:
        return float(m_View->bounds.width * 0.5);
    case 1:
        return float(parent.size.width - m_View->bounds.width * 0.5);
    case 2:
        return float(parent.size.width * 0.5);
    default:
        return float(m_UserLayoutCenter.x);
    }
}

float ZentuADBanner::layoutYImpl(const ads::AdParentView& parent) const
{
    // With a parent 480 high and a banner 50 high the centre is at 530, so the banner's top edge
    // is at 505, below the parent.
    if (!m_ShowingBanner)
        return float(parent.size.height + m_View->bounds.height);
    // Has to come before the bit tests: -1 has all bits set, and for a standard banner -1 & 1
    // would select the bottom.
    if (m_BannerLayout == -1)
        return float(m_UserLayoutCenter.y);
    // Code 9 (binary 1001) gives a medium rectangle vertical place 1, the bottom, and horizontal
    // place 2, the centre; a standard banner also gets 1 from it.
    const int vertical = m_View->adType() == ads::kAdTypeMediumRectangle ? (m_BannerLayout & 3) : (m_BannerLayout & 1);
    switch (vertical)
    {
    case 0:
        return float(m_View->bounds.height * 0.5);
    case 1:
        return float(parent.size.height - m_View->bounds.height * 0.5);
    case 2:
        return float(parent.size.height * 0.5);
    default:
        return float(m_UserLayoutCenter.y);
    }
}
