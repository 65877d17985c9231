/*
 * Tracks the live advertising views, gathers what they show and passes timeline events on to them.
 * The views add and remove themselves through the detail functions, and the queries read the same
 * two lists. Events go through ApplyToLive because a delegate may change those lists in the middle
 * of a delivery.
 */
#include "Platform/Ads/AdOverlay.h"

#include <algorithm>

#include "Platform/Ads/AdBannerView.h"
#include "Platform/Ads/AdInterstitial.h"

namespace ads
{
namespace
{
// The lists own nothing; a view's destructor takes its pointer out.
std::vector<AdBannerView*> s_Banners;
std::vector<AdInterstitial*> s_Interstitials;

template <typename View> void Register(std::vector<View*>& views, View* view, bool live)
{
    if (live)
        views.push_back(view);
    else
        views.erase(std::remove(views.begin(), views.end(), view), views.end());
}

// Delivering may create or destroy views (a failed interstitial is replaced), so each event works on
// a snapshot and skips views that went away meanwhile.
template <typename View, typename Apply> bool ApplyToLive(const std::vector<View*>& views, Apply apply)
{
    // The views parameter refers to the registry itself, so the search below sees changes made by
    // earlier calls. With A and B registered, if A's callback destroys B, only A is called and the
    // result is still true.
    const std::vector<View*> snapshot = views;
    for (View* view : snapshot)
        if (std::find(views.begin(), views.end(), view) != views.end())
            apply(*view);
    return !snapshot.empty();
}
} // namespace

namespace detail
{
void RegisterBanner(AdBannerView* banner, bool live)
{
    Register(s_Banners, banner, live);
}

void RegisterInterstitial(AdInterstitial* interstitial, bool live)
{
    Register(s_Interstitials, interstitial, live);
}
} // namespace detail

const std::vector<AdBannerView*>& LiveBannerViews()
{
    return s_Banners;
}

const std::vector<AdInterstitial*>& LiveInterstitials()
{
    return s_Interstitials;
}

std::vector<AdOverlayItem> CollectAdOverlay()
{
    std::vector<AdOverlayItem> items;
    // One item serves all views, as overlayItem fills every field before it returns true.
    AdOverlayItem item;
    for (const AdBannerView* banner : s_Banners)
        if (banner->overlayItem(item))
            items.push_back(item);
    for (const AdInterstitial* interstitial : s_Interstitials)
        if (interstitial->overlayItem(item))
            items.push_back(item);
    return items;
}

bool DeliverTimelineAdEvent(const std::string& event)
{
    if (event == "banner-loaded")
        return ApplyToLive(s_Banners, [](AdBannerView& banner) { banner.deliverLoaded(); });
    if (event == "banner-failed")
        return ApplyToLive(s_Banners,
                           [](AdBannerView& banner) { banner.deliverFailure("No advertisement available"); });
    if (event == "banner-clicked")
        return ApplyToLive(s_Banners,
                           [](AdBannerView& banner)
                           {
                               // A banner with no advertisement loaded refuses the action, yet the
                               // event still counts as delivered.
                               if (banner.beginAction(false))
                                   banner.finishAction();
                           });
    if (event == "interstitial-loaded")
        return ApplyToLive(s_Interstitials, [](AdInterstitial& interstitial) { interstitial.deliverLoaded(); });
    return false;
}
} // namespace ads
