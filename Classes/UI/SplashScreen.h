#pragma once
// The splash screen: from the moment the window shows until the first game frame, the shell covers
// the screen with the application's launch image (or its launch-screen nib) so that the start looks
// continuous with the system's own launch screen, optionally with a spinning activity indicator on
// top. The launch image's name follows the platform's naming for the device, screen size, scale,
// system version and, where launch images depend on it, the orientation. createUI shows both,
// showGameUI removes both. A launch image that does not exist leaves the splash without an image.
//
// Main thread only. The process-wide splash and indicator are created and dropped by the functions
// at the end.
#include <memory>
#include <string>
#include <vector>

#include "Classes/UI/OrientationSupport.h"

// What the splash reads from the device and the bundle.
struct SplashDeviceInfo
{
    bool phone = true;          // a phone idiom, or no idiom reported
    double screenWidth = 375.0; // main screen bounds in points
    double screenHeight = 667.0;
    float scale = 2.0f;
    bool os7OrLater = true;
    bool os8OrLater = true;
    std::string launchStoryboardName;               // the bundle's launch storyboard, may be empty
    std::vector<std::string> supportedOrientations; // "UISupportedInterfaceOrientations"
    std::string bundleFolder;                       // where "<name>.png" launch images are looked up
};

struct SplashFlags
{
    bool portrait = false;
    bool upsideDown = false;
    bool landscapeRight = false;
    bool landscapeLeft = false;
    bool followsOrientation = false;
    bool usesNib = false;
    bool landscapeOnlyNib = false;
};

SplashFlags ComputeSplashFlags(const SplashDeviceInfo& device);
// "-Portrait", "-Landscape" or "" for an interface orientation.
std::string LaunchImageOrientationSuffix(const SplashFlags& flags, int orientation);
// The launch image's resource name (without ".png") for the orientation.
std::string LaunchImageName(const SplashDeviceInfo& device, const SplashFlags& flags, int orientation);

class SplashScreen
{
public:
    SplashScreen(const SplashDeviceInfo& device, const SplashFlags& flags);
    // Picks the image (or loads the nib once) for the orientation.
    void updateOrientation(int orientation);

    OrientedViewGeometry geometry;
    float contentScaleFactor = 1.0f;
    unsigned autoresizingMask = 0;
    std::string imageName;    // the launch image last chosen, empty with the nib
    bool imageLoaded = false; // the image file exists
    std::string nibName;      // the launch-screen nib loaded, empty without
    bool hasImageView = false;

private:
    const SplashDeviceInfo& m_Device;
    const SplashFlags& m_Flags;
};

class SplashScreenController
{
public:
    // Creates the splash over the window at the controller's current interface orientation.
    void create(const SplashDeviceInfo& device, int currentInterfaceOrientation);
    bool shouldAutorotate() const { return true; }
    unsigned supportedInterfaceOrientations() const;
    // The rotation handlers: the splash follows the new orientation or stays upright.
    void willRotateToOrientation(int interfaceOrientation);
    void didRotate();
    void viewWillTransitionToSize(const AffineTransform& targetTransform);

    SplashScreen* view() const { return m_View.get(); }
    const SplashFlags& flags() const { return m_Flags; }
    int interfaceOrientation = 1;

private:
    SplashDeviceInfo m_Device;
    SplashFlags m_Flags;
    std::unique_ptr<SplashScreen> m_View;
};

class ActivityIndicator
{
public:
    explicit ActivityIndicator(int style) : style(style) {}
    void show(const OrientedViewGeometry* parent);
    void layoutSubviews();
    int style;
    float contentScaleFactor = 1.0f;
    bool animating = false;
    double centreX = 0.0, centreY = 0.0;

private:
    const OrientedViewGeometry* m_Parent = nullptr;
};

void PresentSplashScreen(const SplashDeviceInfo& device, int currentInterfaceOrientation);
void RemoveSplashScreen();
SplashScreenController* SplashScreenControllerInstance();
SplashScreen* SplashScreenInstance();
// Nothing for a negative style or when an indicator exists.
void StartLoadingIndicator(const OrientedViewGeometry* parent, int style, float screenScale);
void StopLoadingIndicator();
ActivityIndicator* ActivityIndicatorInstance();
