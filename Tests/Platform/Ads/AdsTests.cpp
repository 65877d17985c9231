/*
 * Drives banner views and interstitials by hand, then reads back what reached their delegates and
 * what the overlay would draw. Loads, failures and clicks are fed in either on the object itself
 * or as named timeline events. The timeline and the overlay find live ad objects without being
 * handed them, so a view left alive by one test would show up in the next; the tests keep theirs
 * in local scope. The presentation hook is shared in the same way and is reset by the test that
 * sets it.
 */
#include <gtest/gtest.h>

#include <memory>

#include "Platform/Ads/AdBannerView.h"
#include "Platform/Ads/AdInterstitial.h"

namespace
{
// Turns each callback into a line of text, so that a test can compare the whole sequence at once.
// The answer to a begin request is whatever allow holds at that moment.
struct RecordingBannerDelegate : ads::AdBannerViewDelegate
{
    bool allow = true;
    std::vector<std::string> events;
    bool bannerViewActionShouldBegin(ads::AdBannerView&, bool leaves) override
    {
        // Recorded before the answer is given, so a refused action leaves a "should-begin" as
        // well.
        events.push_back(leaves ? "should-begin leaving" : "should-begin");
        return allow;
    }
    void bannerViewActionDidFinish(ads::AdBannerView&) override { events.push_back("finished"); }
    void bannerViewDidLoadAd(ads::AdBannerView&) override { events.push_back("loaded"); }
    void bannerViewDidFailToReceiveAd(ads::AdBannerView&, const std::string& error) override
    {
        events.push_back("failed " + error);
    }
};

TEST(AdBannerView, FittedSizes)
{
    // A banner takes the parent's full width and a height that depends on it: 50 at widths of 320
    // and 480, 66 at 768. The medium rectangle stays 300 by 250 in both parents.
    struct Case
    {
        int type;
        ads::AdSize parent;
        ads::AdSize fitted;
    } cases[] = {
        {ads::kAdTypeBanner, {320, 480}, {320, 50}},
        {ads::kAdTypeBanner, {480, 320}, {480, 50}},
        {ads::kAdTypeBanner, {768, 1024}, {768, 66}},
        {ads::kAdTypeMediumRectangle, {320, 480}, {300, 250}},
        {ads::kAdTypeMediumRectangle, {1024, 768}, {300, 250}},
    };
    for (const Case& c : cases)
    {
        ads::AdBannerView view(c.type);
        const ads::AdSize size = view.sizeThatFits(c.parent);
        EXPECT_EQ(c.fitted.width, size.width) << c.type << " " << c.parent.width;
        EXPECT_EQ(c.fitted.height, size.height) << c.type << " " << c.parent.width;
    }
}

TEST(AdBannerView, ActionNeedsALoadedAdAndTheDelegatesConsent)
{
    RecordingBannerDelegate delegate;
    ads::AdBannerView view(ads::kAdTypeBanner);
    view.delegate = &delegate;
    // Without an ad the delegate is not even asked: the expected list starts with "loaded".
    EXPECT_FALSE(view.beginAction(false)) << "nothing loaded";

    view.deliverLoaded();
    delegate.allow = false;
    EXPECT_FALSE(view.beginAction(false));
    delegate.allow = true;
    ASSERT_TRUE(view.beginAction(false));
    // Refused without asking the delegate, which is why the expected list has just two plain
    // "should-begin" entries, one for the refusal and one for the consent above.
    EXPECT_FALSE(view.beginAction(false)) << "one action at a time";
    view.finishAction();
    // No action is left to end, so the second call adds no further "finished".
    view.finishAction();
    // Leaving the application starts no action the application sees the end of.
    EXPECT_TRUE(view.beginAction(true));
    view.finishAction();
    view.deliverFailure("no fill");
    const std::vector<std::string> expected = {"loaded",   "should-begin",         "should-begin",
                                               "finished", "should-begin leaving", "failed no fill"};
    EXPECT_EQ(expected, delegate.events);
    // The failure also drops the ad that had been loaded before it.
    EXPECT_FALSE(view.adLoaded());
}

TEST(AdOverlay, ShowsLoadedBannersInAParentAndPresentedInterstitialsOverThem)
{
    ads::AdParentView parent{{320, 480}};
    ads::AdBannerView banner(ads::kAdTypeBanner);
    // The frame comes from the centre and the bounds: x is 160 - 320 / 2 = 0 and y is 455 - 50 / 2
    // = 430, so the banner sits at the bottom edge of the 480 high parent.
    banner.center = {160, 455};
    banner.bounds = {0, 0, 320, 50};
    EXPECT_TRUE(ads::CollectAdOverlay().empty()) << "in no parent";
    banner.superview = &parent;
    EXPECT_TRUE(ads::CollectAdOverlay().empty()) << "nothing loaded";
    banner.deliverLoaded();
    std::vector<ads::AdOverlayItem> items = ads::CollectAdOverlay();
    ASSERT_EQ(1u, items.size());
    EXPECT_EQ(0, items[0].frame.x);
    EXPECT_EQ(430, items[0].frame.y);
    EXPECT_EQ(50, items[0].frame.height);
    EXPECT_FALSE(items[0].text.empty());
    // Hiding takes the banner out of the overlay but keeps its ad, so it is back among the items
    // later without a new load.
    banner.hidden = true;
    EXPECT_TRUE(ads::CollectAdOverlay().empty());
    banner.hidden = false;

    std::vector<bool> covered;
    // The hook captures a local vector by reference, so it has to be removed before the test
    // returns. The two refused presentations do not reach it, which leaves one true for the
    // presentation and one false for the dismissal.
    ads::SetInterstitialPresentationHook([&covered](bool c) { covered.push_back(c); });
    ads::AdInterstitial interstitial;
    int controller = 0;
    EXPECT_FALSE(interstitial.presentFromViewController(&controller, &parent)) << "nothing loaded";
    interstitial.deliverLoaded();
    ASSERT_TRUE(interstitial.presentFromViewController(&controller, &parent));
    EXPECT_FALSE(interstitial.presentFromViewController(&controller, &parent)) << "already presented";
    items = ads::CollectAdOverlay();
    // The interstitial comes after the banner in the list and fills the parent's whole height of
    // 480.
    ASSERT_EQ(2u, items.size());
    EXPECT_EQ(480, items[1].frame.height);
    EXPECT_NE(items[0].color, items[1].color);
    interstitial.dismiss();
    EXPECT_FALSE(interstitial.loaded()) << "used up";
    EXPECT_EQ((std::vector<bool>{true, false}), covered);
    ads::SetInterstitialPresentationHook(nullptr);
}

// Assigning to the slot destroys the interstitial that is delivering the callback, so the delivery
// has to cope with its object vanishing. The callback leaves its argument untouched for the same
// reason.
struct ReplacingDelegate : ads::AdInterstitialDelegate
{
    // Points at the test's own unique_ptr and has to be set before the first load is delivered.
    std::unique_ptr<ads::AdInterstitial>* slot = nullptr;
    int loads = 0;
    void interstitialAdDidLoad(ads::AdInterstitial&) override
    {
        ++loads;
        // Replaced from inside the callback, as a wrapper reloads.
        *slot = std::make_unique<ads::AdInterstitial>();
        (*slot)->delegate = this;
    }
};

TEST(AdOverlay, TimelineEventsReachEveryLiveViewAndSurviveReplacement)
{
    EXPECT_FALSE(ads::DeliverTimelineAdEvent("banner-loaded")) << "no live banner";
    EXPECT_FALSE(ads::DeliverTimelineAdEvent("interstitial-loaded"));

    RecordingBannerDelegate bannerDelegate;
    ads::AdBannerView banner(ads::kAdTypeMediumRectangle);
    banner.delegate = &bannerDelegate;
    EXPECT_TRUE(ads::DeliverTimelineAdEvent("banner-loaded"));
    EXPECT_TRUE(ads::DeliverTimelineAdEvent("banner-clicked"));
    EXPECT_TRUE(ads::DeliverTimelineAdEvent("banner-failed"));
    // An unknown event is refused and reaches no delegate. The three accepted ones give four
    // entries, because a click both begins and finishes an action: loaded, should-begin, finished,
    // failed.
    EXPECT_FALSE(ads::DeliverTimelineAdEvent("banner-exploded"));
    ASSERT_EQ(4u, bannerDelegate.events.size());
    EXPECT_EQ("finished", bannerDelegate.events[2]);
    EXPECT_EQ("failed ", bannerDelegate.events[3].substr(0, 7));

    ReplacingDelegate delegate;
    // Declared after the delegate, so it is destroyed first and its delegate pointer stays valid
    // for its whole life.
    std::unique_ptr<ads::AdInterstitial> interstitial = std::make_unique<ads::AdInterstitial>();
    delegate.slot = &interstitial;
    interstitial->delegate = &delegate;
    EXPECT_TRUE(ads::DeliverTimelineAdEvent("interstitial-loaded"));
    EXPECT_EQ(1, delegate.loads) << "the replacement, made during the delivery, waits for the next event";
    EXPECT_EQ(1u, ads::LiveInterstitials().size());
}
} // namespace
