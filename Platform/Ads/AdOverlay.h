#pragma once
// Geometry of the advertising stand-in and what the shell's overlay draws for it: every live banner
// and interstitial registers itself here, so that the overlay and the headless timeline find them.
// Main thread.
#include <cstdint>
#include <string>
#include <vector>

namespace ads
{
struct AdPoint
{
    double x = 0.0;
    double y = 0.0;
};

struct AdSize
{
    double width = 0.0;
    double height = 0.0;
};

struct AdRect
{
    double x = 0.0;
    double y = 0.0;
    double width = 0.0;
    double height = 0.0;
};

// The view an advertisement is placed in (the shell's root view); the shell keeps its size current.
struct AdParentView
{
    AdSize size;
};

// A rectangle of one colour (0xRRGGBB) with a line of text centred in it, in the parent's points.
struct AdOverlayItem
{
    AdRect frame;
    uint32_t color = 0;
    std::string text;
};

class AdBannerView;
class AdInterstitial;

const std::vector<AdBannerView*>& LiveBannerViews();
const std::vector<AdInterstitial*>& LiveInterstitials();

// The items of every banner that shows, then the presented interstitials over them.
std::vector<AdOverlayItem> CollectAdOverlay();

// A headless timeline's ad event: "banner-loaded", "banner-failed", "banner-clicked" (an action that
// stays in the application, begun and finished) or "interstitial-loaded", applied to every live view
// of that kind. False when there is none (or the event is unknown), so that the caller can report the
// event itself.
bool DeliverTimelineAdEvent(const std::string& event);

namespace detail
{
void RegisterBanner(AdBannerView* banner, bool live);
void RegisterInterstitial(AdInterstitial* interstitial, bool live);
} // namespace detail
} // namespace ads
