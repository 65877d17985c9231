// The splash screen: launch image names for the devices, sizes, scales, systems and orientations, the
// orientations its controller allows, and the loading indicator only for a style from 0.
#include <string>

#include <gtest/gtest.h>

#include "Classes/UI/SplashScreen.h"

namespace
{
// The list of orientations is taken by value and moved into the device, so the shared constants
// below can be passed again and again. Fields not set here keep the defaults of SplashDeviceInfo,
// os7OrLater among them.
SplashDeviceInfo Device(bool phone, double width, double height, float scale, std::vector<std::string> orientations)
{
    SplashDeviceInfo device;
    device.phone = phone;
    device.screenWidth = width;
    device.screenHeight = height;
    device.scale = scale;
    device.supportedOrientations = std::move(orientations);
    return device;
}

const std::vector<std::string> kPortraitOnly = {"UIInterfaceOrientationPortrait"};
const std::vector<std::string> kLandscapeOnly = {"UIInterfaceOrientationLandscapeRight",
                                                 "UIInterfaceOrientationLandscapeLeft"};

// On the phone rows the suffix does not simply repeat the scale: 375 by 667 at scale 3 still
// expects @2x, while 414 by 736 at scale 3 expects @3x. For the tablet the allowed orientations
// outweigh the one passed in: a landscape-only device asked with orientation 1 still gets a
// Landscape name.
TEST(SplashScreen, LaunchImageNamesFollowTheDevice)
{
    struct Case
    {
        SplashDeviceInfo device;
        int orientation;
        const char* name;
    } cases[] = {
        {Device(true, 375, 667, 3, kPortraitOnly), 1, "LaunchImage-800-667h@2x"},
        {Device(true, 320, 568, 2, kPortraitOnly), 1, "LaunchImage-700-568h@2x"},
        {Device(true, 414, 736, 3, kLandscapeOnly), 3, "LaunchImage-800-Landscape-736h@3x"},
        {Device(false, 768, 1024, 2, kPortraitOnly), 1, "LaunchImage-700-Portrait@2x~ipad"},
        {Device(false, 768, 1024, 2, kLandscapeOnly), 1, "LaunchImage-700-Landscape@2x~ipad"},
        {Device(false, 768, 1024, 1, kLandscapeOnly), 4, "LaunchImage-700-Landscape~ipad"},
        {Device(true, 320, 480, 1, kPortraitOnly), 1, "LaunchImage-700"},
    };
    // Device() has no parameter for the system, so the 320 by 480 row is altered after the table
    // is built, and its first name is never compared. The index is fixed: a row inserted before it
    // must move the 6 as well.
    cases[6].device.os7OrLater = false;
    cases[6].name = "LaunchImage";
    for (const Case& c : cases)
        EXPECT_EQ(c.name, LaunchImageName(c.device, ComputeSplashFlags(c.device), c.orientation)) << c.name;
}

TEST(SplashScreen, APhoneSplashStaysUprightWhenPortraitIsAllowed)
{
    SplashScreenController controller;
    controller.create(
        Device(true, 375, 667, 2, {"UIInterfaceOrientationPortrait", "UIInterfaceOrientationLandscapeLeft"}), 1);
    EXPECT_FALSE(controller.flags().followsOrientation);
    // 2 is 1 << 1, portrait alone, although the device also lists landscape left.
    EXPECT_EQ(2u, controller.supportedInterfaceOrientations());
    EXPECT_EQ("LaunchImage-800-667h@2x", controller.view()->imageName);
    EXPECT_FALSE(controller.view()->imageLoaded); // no bundle: an image view without image

    // A tablet follows the device and picks the image of the new orientation.
    SplashScreenController tablet;
    SplashDeviceInfo pad =
        Device(false, 768, 1024, 2, {"UIInterfaceOrientationPortrait", "UIInterfaceOrientationLandscapeRight"});
    tablet.create(pad, 1);
    // 18 is 2 + 16, the UIKit bits for a flexible width and a flexible height.
    EXPECT_EQ(18u, tablet.view()->autoresizingMask);
    tablet.willRotateToOrientation(3);
    EXPECT_EQ("LaunchImage-700-Landscape@2x~ipad", tablet.view()->imageName);
}

TEST(SplashScreen, TheLaunchNibIsLoadedOnceAndALandscapeOnlyNibTurnsTheSplash)
{
    SplashDeviceInfo device = Device(true, 375, 667, 2, kLandscapeOnly);
    device.launchStoryboardName = "LaunchScreen-iPhone";
    SplashScreenController controller;
    controller.create(device, 1);
    EXPECT_TRUE(controller.flags().landscapeOnlyNib);
    EXPECT_FALSE(controller.flags().landscapeLeft); // right wins with a nib
    EXPECT_EQ("LaunchScreen-iPhone", controller.view()->nibName);
    EXPECT_TRUE(controller.view()->imageName.empty());
    // The splash is created upright, yet the landscape-only nib swaps the 375 by 667 screen, so
    // the bounds become 667 wide.
    EXPECT_NEAR(667.0, controller.view()->geometry.boundsWidth, 1e-9);
}

TEST(SplashScreen, TheLoadingIndicatorNeedsAStyle)
{
    PresentSplashScreen(Device(true, 375, 667, 2, kPortraitOnly), 1);
    ASSERT_NE(nullptr, SplashScreenInstance());
    StartLoadingIndicator(&SplashScreenInstance()->geometry, -1, 2.0f);
    EXPECT_EQ(nullptr, ActivityIndicatorInstance());
    StartLoadingIndicator(&SplashScreenInstance()->geometry, 2, 2.0f);
    ASSERT_NE(nullptr, ActivityIndicatorInstance());
    EXPECT_TRUE(ActivityIndicatorInstance()->animating);
    // Half of the splash's 375 points: the indicator is centred in the geometry passed in.
    EXPECT_EQ(187.5, ActivityIndicatorInstance()->centreX);
    // Both instances are reached through global accessors, so the test takes them down itself and
    // leaves neither for a later test.
    StopLoadingIndicator();
    RemoveSplashScreen();
    EXPECT_EQ(nullptr, ActivityIndicatorInstance());
    EXPECT_EQ(nullptr, SplashScreenInstance());
}
} // namespace
