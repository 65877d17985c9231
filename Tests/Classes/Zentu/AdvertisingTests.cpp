// The advertising wrappers: banner placement by layout code, pausing the engine around the user's
// actions and the reports to the scripts.
#include <gtest/gtest.h>

#include "Classes/Zentu/DeferredShellEvents.h"
#include "Classes/Zentu/EngineEntryPoints.h"
#include "Classes/Zentu/ZentuADBanner.h"
#include "Classes/Zentu/ZentuInterstitialAd.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/GameManager.h"
#include "Runtime/Objects/ManagerSlots.h"
#include "Runtime/Objects/Object.h"
#include "Tests/Support/ConsoleCapture.h"

namespace
{
std::vector<std::string> s_Invoked;

// Keeps just the method name; the other two arguments play no part in these tests.
void RecordInvocation(const char*, const char*, const char* methodName)
{
    s_Invoked.push_back(methodName);
}

class AdvertisingTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // The engine's pause needs the build settings to be loaded.
        m_BuildSettings = ProduceObject(kClassBuildSettings, 0, kMemBaseObject, kCreateObjectDefault);
        m_BuildSettings->Reset();
        SetManagerInSlot(kBuildSettingsSlot, static_cast<GameManager*>(m_BuildSettings));
        ResetShellEvents();
        s_Invoked.clear();
        SetShellEventInvoker(&RecordInvocation);
        SetPlayerPaused(false);
    }
    // Pausing needs the build settings, so the player is resumed while they are still in their
    // slot. The slot is then emptied before the object is deleted, so it never points at a deleted
    // object.
    void TearDown() override
    {
        SetShellEventInvoker(nullptr);
        SetPlayerPaused(false);
        SetManagerInSlot(kBuildSettingsSlot, nullptr);
        DeleteObject(m_BuildSettings);
    }
    Object* m_BuildSettings = nullptr;
    // Shell events wait in a queue until they are dispatched. The list is emptied first, so the
    // result holds exactly what was queued since the last dispatch, in the order it was invoked.
    static std::vector<std::string> Dispatched()
    {
        s_Invoked.clear();
        DispatchShellEvents();
        return s_Invoked;
    }
};

struct Centre
{
    double x, y;
};

TEST_F(AdvertisingTest, BannerCentres)
{
    ads::AdParentView phone{{320, 480}};
    ads::AdParentView tablet{{768, 1024}};
    // As the rows show, a rectangle's code holds the vertical place in its low two bits (0 top, 1
    // bottom, 2 centre, 3 manual) and the horizontal place in the next two (0 left, 1 right, 2
    // centre, 3 manual). So 6 is 4 + 2, right and centre, and 9 is 8 + 1, centre and bottom. The
    // standard banner looks at bit 0 alone, and -1 is manual for both types.
    struct Case
    {
        const char* name;
        ads::AdParentView* parent;
        int type;
        int layout;
        bool show;
        ads::AdPoint manual;
        Centre centre;
    } cases[] = {
        {"standard bottom", &phone, ads::kAdTypeBanner, 1, true, {}, {160, 455}},
        {"standard top", &phone, ads::kAdTypeBanner, 0, true, {}, {160, 25}},
        {"standard not showing", &phone, ads::kAdTypeBanner, 1, false, {}, {160, 530}},
        {"standard ignores bit 1", &phone, ads::kAdTypeBanner, 2, true, {}, {160, 25}},
        {"standard manual keeps x centred", &phone, ads::kAdTypeBanner, -1, true, {10, 200}, {160, 200}},
        {"rectangle right centre", &tablet, ads::kAdTypeMediumRectangle, 6, true, {}, {618, 512}},
        {"rectangle left top", &tablet, ads::kAdTypeMediumRectangle, 0, true, {}, {150, 125}},
        {"rectangle centre bottom", &tablet, ads::kAdTypeMediumRectangle, 9, true, {}, {384, 899}},
        {"rectangle manual x and y", &tablet, ads::kAdTypeMediumRectangle, 15, true, {100, 700}, {100, 700}},
        {"rectangle manual", &tablet, ads::kAdTypeMediumRectangle, -1, true, {200, 300}, {200, 300}},
    };
    for (const Case& c : cases)
    {
        ZentuADBanner banner(c.parent, c.layout, c.type);
        banner.positionForUserLayout(c.manual);
        banner.showBanner(c.show);
        // Centres follow from the sizes, 320 by 50 for the standard banner and 300 by 250 for the
        // rectangle. Right is 768 - 150 = 618 and bottom is 1024 - 125 = 899; a banner not showing
        // has its centre a full height below the edge, 480 + 50 = 530.
        EXPECT_EQ(c.centre.x, banner.view().center.x) << c.name;
        EXPECT_EQ(c.centre.y, banner.view().center.y) << c.name;
        EXPECT_EQ(c.show, banner.adVisible()) << c.name;
    }
}

TEST_F(AdvertisingTest, FirstLayoutMeasuresWithTheParentsSize)
{
    ads::AdParentView tablet{{768, 1024}};
    ZentuADBanner banner(&tablet, 4, ads::kAdTypeMediumRectangle); // right, top; hidden below the edge
    EXPECT_EQ(768 - 768 * 0.5, banner.view().center.x) << "measured with the parent's width";
    EXPECT_EQ(1024 + 1024, banner.view().center.y);
    EXPECT_EQ(300, banner.view().bounds.width);
    // The second layout works with the banner's real bounds of 300 by 250, so the centre moves
    // from 384 to 768 - 150 = 618 and the hidden position from 2048 to 1274.
    banner.layoutBanner(4);
    EXPECT_EQ(618, banner.view().center.x);
    EXPECT_EQ(1024 + 250, banner.view().center.y);
}

TEST_F(AdvertisingTest, BannerActionPausesUnlessItLeavesAndReports)
{
    ads::AdParentView phone{{320, 480}};
    ZentuADBanner banner(&phone, 1);
    banner.showBanner(true);
    ASSERT_TRUE(ads::DeliverTimelineAdEvent("banner-loaded"));
    EXPECT_EQ(std::vector<std::string>{"FireBannerWasLoaded"}, Dispatched());

    // The argument says whether the action leaves the application. One that stays pauses the
    // player until finishAction, after which a single click is reported.
    ASSERT_TRUE(banner.view().beginAction(false));
    EXPECT_TRUE(IsPlayerPaused());
    banner.view().finishAction();
    EXPECT_FALSE(IsPlayerPaused());
    EXPECT_EQ(std::vector<std::string>{"FireBannerWasClicked"}, Dispatched());

    ASSERT_TRUE(banner.view().beginAction(true));
    EXPECT_FALSE(IsPlayerPaused()) << "an action that leaves the application does not pause";

    ConsoleCapture console;
    banner.view().deliverFailure("no fill");
    EXPECT_EQ("ADBannerView error: no fill\n", console.Text());
    EXPECT_FALSE(banner.adVisible());
    EXPECT_EQ(480 + 50, banner.view().center.y) << "moved below the edge";
    // The whole queue is compared, so this also shows that the action that left the application
    // had queued no click report of its own.
    EXPECT_EQ(std::vector<std::string>{"FireBannerFailedToLoad"}, Dispatched());
}

TEST_F(AdvertisingTest, BannerHidesWhileTheInterfaceTurns)
{
    ads::AdParentView phone{{320, 480}};
    ZentuADBanner banner(&phone, 0);
    banner.showBanner(true);
    PostViewControllerNotification(kZentuInterfaceWillChangeOrientation);
    EXPECT_TRUE(banner.view().hidden);
    // The parent changes size between the two notifications, as in a real turn. The second one
    // lays the banner out again, which gives 480 / 2 = 240.
    phone.size = {480, 320};
    PostViewControllerNotification(kZentuInterfaceDidChangeOrientation);
    EXPECT_FALSE(banner.view().hidden);
    EXPECT_EQ(240, banner.view().center.x);
}

TEST_F(AdvertisingTest, InterstitialPausesWhileItCoversTheRootViewAndReloads)
{
    ads::AdParentView phone{{320, 480}};
    // The advert only needs an address to stand for the root controller, so a plain int serves.
    int controller = 0;
    ZentuInterstitialAd ad(&controller, &phone, true);
    ad.show();
    EXPECT_EQ(kInterstitialPresentationRequested, GetInterstitialPresentationState())
        << "nothing loaded: the root view stays visible";
    EXPECT_FALSE(IsPlayerPaused());

    ASSERT_TRUE(ads::DeliverTimelineAdEvent("interstitial-loaded"));
    EXPECT_EQ(std::vector<std::string>{"FireInterstitialWasLoaded"}, Dispatched());
    // Remembered because dismissing replaces the advert's view with a new interstitial; the old
    // pointer is not used after dismiss() returns.
    ads::AdInterstitial* shown = ad.view();
    ad.show();
    EXPECT_TRUE(shown->presented());
    EXPECT_EQ(kInterstitialEnginePaused, GetInterstitialPresentationState());
    EXPECT_TRUE(IsPlayerPaused());

    shown->dismiss();
    EXPECT_EQ(kInterstitialIdle, GetInterstitialPresentationState());
    EXPECT_FALSE(IsPlayerPaused());
    ASSERT_NE(nullptr, ad.view()) << "auto-reload";
    // The replacement starts out not loaded, so it needs its own loaded event before it can be
    // shown.
    EXPECT_FALSE(ad.view()->loaded());

    ConsoleCapture console;
    ad.view()->deliverFailure("timed out");
    EXPECT_EQ("ADInterstitialAd error: timed out\n", console.Text());
    EXPECT_NE(nullptr, ad.view()) << "a failed interstitial is replaced";
}

TEST_F(AdvertisingTest, InterstitialWithoutAutoReloadUnloadsAfterItsAction)
{
    ads::AdParentView phone{{320, 480}};
    int controller = 0;
    ZentuInterstitialAd ad(&controller, &phone, false);
    ad.view()->deliverLoaded();
    ad.show();
    // Without auto-reload the end of the action drops the interstitial, returns the state to idle
    // and resumes the player. A new one appears only when reloadAD() is called.
    ad.view()->performAction(false);
    EXPECT_EQ(nullptr, ad.view());
    EXPECT_EQ(kInterstitialIdle, GetInterstitialPresentationState());
    EXPECT_FALSE(IsPlayerPaused());
    ad.reloadAD();
    EXPECT_NE(nullptr, ad.view());
}
} // namespace
