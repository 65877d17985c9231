/*
 * Decides which launch image or nib a device would show, keeps it matched to the interface
 * orientation, and holds the loading indicator. PresentSplashScreen builds a controller, which
 * derives flags from the device, creates the view and gives it an image or nib name and its
 * geometry. Rotation then arrives either as willRotateToOrientation followed by didRotate, or as
 * one viewWillTransitionToSize call. The controller and the indicator are file statics with
 * separate lifetimes.
 */
#include "Classes/UI/SplashScreen.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "Classes/Zentu/ShellState.h"

namespace
{
std::unique_ptr<SplashScreenController> s_SplashController;
std::unique_ptr<ActivityIndicator> s_ActivityIndicator;

bool HasSide(const SplashDeviceInfo& device, double side)
{
    return device.screenWidth == side || device.screenHeight == side;
}

bool Allows(const SplashDeviceInfo& device, const char* orientation)
{
    return std::find(device.supportedOrientations.begin(), device.supportedOrientations.end(), orientation) !=
           device.supportedOrientations.end();
}
} // namespace

SplashFlags ComputeSplashFlags(const SplashDeviceInfo& device)
{
    SplashFlags flags;
    flags.portrait = Allows(device, "UIInterfaceOrientationPortrait");
    flags.upsideDown = Allows(device, "UIInterfaceOrientationPortraitUpsideDown");
    flags.landscapeRight = Allows(device, "UIInterfaceOrientationLandscapeRight");
    flags.landscapeLeft = Allows(device, "UIInterfaceOrientationLandscapeLeft");
    // Tablets follow the device's orientation, and so does a phone with a 736 side; other phones
    // keep a fixed splash.
    flags.followsOrientation = !device.phone || HasSide(device, 736.0);
    // The nib counts when the storyboard has the exact name for this kind of device; otherwise a
    // launch image is used.
    flags.usesNib = device.os8OrLater &&
                    device.launchStoryboardName == (device.phone ? "LaunchScreen-iPhone" : "LaunchScreen-iPad");
    flags.landscapeOnlyNib = flags.usesNib && !flags.portrait && !flags.upsideDown;
    return flags;
}

std::string LaunchImageOrientationSuffix(const SplashFlags& flags, int orientation)
{
    if (!flags.followsOrientation)
        return "";
    // The suffix matches the orientation when the app allows it and otherwise takes the allowed
    // kind: orientation 3 in a portrait-only app gives -Portrait, orientation 1 in a
    // landscape-only app gives -Landscape. Orientation 0 prefers portrait.
    const bool portraitAllowed = flags.portrait || flags.upsideDown;
    const bool landscapeAllowed = flags.landscapeRight || flags.landscapeLeft;
    if ((orientation == 1 || orientation == 2) && portraitAllowed)
        return "-Portrait";
    if ((orientation != 3 && orientation != 4) || !landscapeAllowed)
        return portraitAllowed ? "-Portrait" : "-Landscape";
    return "-Landscape";
}

std::string LaunchImageName(const SplashDeviceInfo& device, const SplashFlags& flags, int orientation)
{
    const std::string orientationSuffix = LaunchImageOrientationSuffix(flags, orientation);
    std::string systemPrefix = device.os7OrLater ? "-700" : "";
    char name[128];
    if (device.phone)
    {
        const float scale = std::min(device.scale, 3.0f);
        std::string scaleSuffix = scale <= 1.0f ? "" : scale <= 2.0f ? "@2x" : "@3x";
        std::string sizeSuffix;
        if (HasSide(device, 568.0))
            sizeSuffix = "-568h";
        else if (HasSide(device, 667.0))
        {
            sizeSuffix = "-667h";
            systemPrefix = "-800";
            // A phone with a 667 side asks for @2x even at scale 3, giving
            // LaunchImage-800-667h@2x.
            if (scale > 2.0f)
                scaleSuffix = "@2x";
        }
        else if (HasSide(device, 736.0))
        {
            sizeSuffix = "-736h";
            systemPrefix = "-800";
        }
        // With a 736 side, scale 3 and an allowed portrait orientation this gives
        // LaunchImage-800-Portrait-736h@3x.
        std::snprintf(name, sizeof(name), "LaunchImage%s%s%s%s", systemPrefix.c_str(), orientationSuffix.c_str(),
                      sizeSuffix.c_str(), scaleSuffix.c_str());
    }
    else
    {
        const float scale = std::min(device.scale, 2.0f);
        // Here the scale comes before ~ipad, as in LaunchImage-700-Landscape@2x~ipad for a scale
        // of 2.
        std::snprintf(name, sizeof(name), "LaunchImage%s%s%s~ipad", systemPrefix.c_str(), orientationSuffix.c_str(),
                      scale <= 1.0f ? "" : "@2x");
    }
    return name;
}

SplashScreen::SplashScreen(const SplashDeviceInfo& device, const SplashFlags& flags) : m_Device(device), m_Flags(flags)
{
    geometry.boundsWidth = device.screenWidth;
    geometry.boundsHeight = device.screenHeight;
    contentScaleFactor = device.scale;
}

void SplashScreen::updateOrientation(int orientation)
{
    if (m_Flags.usesNib)
    {
        // A nib is chosen once and ignores later orientations; no image is looked up.
        if (nibName.empty())
            nibName = m_Device.phone ? "LaunchScreen-iPhone" : "LaunchScreen-iPad";
        return;
    }
    imageName = LaunchImageName(m_Device, m_Flags, orientation);
    std::error_code error;
    // An empty folder would make the path relative to the working directory, so it is ruled out
    // first. The error_code form reports a file that is missing or cannot be examined as false
    // instead of throwing.
    imageLoaded =
        !m_Device.bundleFolder.empty() &&
        std::filesystem::is_regular_file(std::filesystem::path(m_Device.bundleFolder) / (imageName + ".png"), error);
    hasImageView = true;
}

void SplashScreenController::create(const SplashDeviceInfo& device, int currentInterfaceOrientation)
{
    m_Device = device;
    m_Flags = ComputeSplashFlags(m_Device);
    interfaceOrientation = currentInterfaceOrientation;
    m_View = std::make_unique<SplashScreen>(m_Device, m_Flags);
    if (m_Flags.followsOrientation)
        m_View->autoresizingMask = 18;
    else if (m_Flags.portrait || m_Flags.upsideDown)
        m_Flags.landscapeRight = m_Flags.landscapeLeft = false; // an upright splash on a phone
    // With a nib, landscape right wins over landscape left, so the mask offers one landscape side.
    if (m_Flags.landscapeRight && m_Flags.usesNib)
        m_Flags.landscapeLeft = false;
    const int current = InterfaceToEngineOrientation(interfaceOrientation);
    m_View->updateOrientation(current);
    // A following splash stays at the current orientation; a fixed one is turned to 3 for a
    // landscape-only nib and to 1 otherwise.
    const int target = m_Flags.followsOrientation ? current : m_Flags.landscapeOnlyNib ? 3 : 1;
    ApplyOrientationToView(interfaceOrientation, m_View->geometry, target, IsOS8OrLater);
}

unsigned SplashScreenController::supportedInterfaceOrientations() const
{
    // Bit n stands for orientation n, so portrait with landscape right gives 2 + 8 = 10. create
    // may already have narrowed the flags.
    return (m_Flags.portrait ? 2u : 0u) | (m_Flags.upsideDown ? 4u : 0u) | (m_Flags.landscapeRight ? 8u : 0u) |
           (m_Flags.landscapeLeft ? 16u : 0u);
}

void SplashScreenController::willRotateToOrientation(int to)
{
    if (m_Flags.followsOrientation && m_View)
        m_View->updateOrientation(InterfaceToEngineOrientation(to));
    interfaceOrientation = to;
}

void SplashScreenController::didRotate()
{
    if (!m_Flags.followsOrientation && m_View)
        ApplyOrientationToView(interfaceOrientation, m_View->geometry, m_Flags.landscapeOnlyNib ? 3 : 1, IsOS8OrLater);
}

void SplashScreenController::viewWillTransitionToSize(const AffineTransform& targetTransform)
{
    // The new orientation is worked out from the turn: 1 with a +90 transform becomes 3. A turn
    // that is not a multiple of 90 raises an assertion failure before anything changes.
    const int target = OrientationAfterTransform(InterfaceToEngineOrientation(interfaceOrientation), targetTransform);
    if (m_Flags.followsOrientation && m_View)
        m_View->updateOrientation(target);
    interfaceOrientation = EngineToInterfaceOrientation(target);
    // The completion keeps a splash that does not follow the device upright.
    if (!m_Flags.followsOrientation && m_View)
        ApplyOrientationToView(interfaceOrientation, m_View->geometry, 1, IsOS8OrLater);
}

void ActivityIndicator::show(const OrientedViewGeometry* parent)
{
    // The pointer is kept for later layouts, so the parent must still exist whenever
    // layoutSubviews runs.
    m_Parent = parent;
    animating = true;
    layoutSubviews();
}

void ActivityIndicator::layoutSubviews()
{
    if (m_Parent == nullptr)
        return;
    centreX = m_Parent->boundsWidth * 0.5;
    centreY = m_Parent->boundsHeight * 0.5;
}

void PresentSplashScreen(const SplashDeviceInfo& device, int currentInterfaceOrientation)
{
    s_SplashController = std::make_unique<SplashScreenController>();
    s_SplashController->create(device, currentInterfaceOrientation);
}

void RemoveSplashScreen()
{
    // Pointers handed out earlier by the two accessors below are invalid after this.
    s_SplashController.reset();
}

SplashScreenController* SplashScreenControllerInstance()
{
    return s_SplashController.get();
}

SplashScreen* SplashScreenInstance()
{
    return s_SplashController ? s_SplashController->view() : nullptr;
}

void StartLoadingIndicator(const OrientedViewGeometry* parent, int style, float screenScale)
{
    // A second start is ignored until StopLoadingIndicator clears the first, and a negative style
    // means no indicator.
    if (s_ActivityIndicator || style < 0)
        return;
    s_ActivityIndicator = std::make_unique<ActivityIndicator>(style);
    s_ActivityIndicator->contentScaleFactor = screenScale;
    s_ActivityIndicator->show(parent);
}

void StopLoadingIndicator()
{
    if (!s_ActivityIndicator)
        return;
    s_ActivityIndicator->animating = false;
    s_ActivityIndicator.reset();
}

ActivityIndicator* ActivityIndicatorInstance()
{
    return s_ActivityIndicator.get();
}
