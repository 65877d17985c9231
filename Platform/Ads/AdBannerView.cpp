/*
 * Keeps a banner's loaded and action flags in step with its events and turns its state into an
 * overlay item. Construction and destruction add the banner to the overlay's registry and remove
 * it. An action needs a loaded advertisement, and a second cannot begin while one is in progress.
 */
#include "Platform/Ads/AdBannerView.h"

namespace ads
{
namespace
{
constexpr uint32_t kBannerColor = 0x2E7D32;
constexpr double kTabletWidth = 768.0;
} // namespace

AdBannerView::AdBannerView(int adType) : m_AdType(adType)
{
    detail::RegisterBanner(this, true);
}

AdBannerView::~AdBannerView()
{
    detail::RegisterBanner(this, false);
}

AdSize AdBannerView::sizeThatFits(AdSize size) const
{
    if (m_AdType == kAdTypeMediumRectangle)
        return AdSize{300.0, 250.0};
    // A width of 320 gives 320 by 50 and 768 gives 768 by 66; the height passed in is ignored.
    return AdSize{size.width, size.width >= kTabletWidth ? 66.0 : 50.0};
}

void AdBannerView::deliverLoaded()
{
    m_Loaded = true;
    if (delegate)
        delegate->bannerViewDidLoadAd(*this);
}

void AdBannerView::deliverFailure(const std::string& localizedDescription)
{
    m_Loaded = false;
    if (delegate)
        delegate->bannerViewDidFailToReceiveAd(*this, localizedDescription);
}

bool AdBannerView::beginAction(bool willLeaveApplication)
{
    if (!m_Loaded || m_ActionInProgress)
        return false;
    if (delegate && !delegate->bannerViewActionShouldBegin(*this, willLeaveApplication))
        return false;
    // An action that leaves the application has no end the application sees.
    m_ActionInProgress = !willLeaveApplication;
    return true;
}

void AdBannerView::finishAction()
{
    if (!m_ActionInProgress)
        return;
    m_ActionInProgress = false;
    if (delegate)
        delegate->bannerViewActionDidFinish(*this);
}

bool AdBannerView::overlayItem(AdOverlayItem& out) const
{
    if (hidden || superview == nullptr || !m_Loaded)
        return false;
    // Centre (160, 25) with bounds 320 by 50 puts the frame at (0, 0); the origin of bounds plays
    // no part.
    out.frame = AdRect{center.x - bounds.width * 0.5, center.y - bounds.height * 0.5, bounds.width, bounds.height};
    out.color = kBannerColor;
    out.text = m_AdType == kAdTypeMediumRectangle ? "Test advertisement (300 x 250)" : "Test advertisement";
    return true;
}
} // namespace ads
