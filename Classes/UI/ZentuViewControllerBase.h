#pragma once
// The view controllers of the engine view: they decide which interface orientations the OS may show
// the game in. ZentuDefaultViewController follows the device through every orientation the screen
// manager allows (used only while scripts ask for autorotation); the four fixed-orientation
// controllers allow exactly one. Each posts the view-controller notifications around its view's
// appearance, and a fixed controller tells the view handling its orientation before it appears.
//
// Main thread only.
#include "Classes/UI/OrientationSupport.h"

class ZentuView;
class ZentuViewHandling;

namespace host
{
class PlatformDictionary;
}

// The screen manager's orientation state as the shell reads it.
bool QueryAutorotationRequested();
// The engine orientation scripts asked for (1-5): the screen's current one when nothing was asked,
// portrait when the screen has none yet.
int QueryRequestedOrientation();
// Engine orientation 1-4 allowed under autorotation.
bool IsOrientationEnabled(int orientation);

// The status bar values of the bundle's information dictionary: hidden unless "UIStatusBarHidden" is
// present and false; style 1 (light content) for the two black styles of "UIStatusBarStyle", else 0.
// Read once and cached for the process (CacheStatusBarSettings; tests may cache again).
void CacheStatusBarSettings(const host::PlatformDictionary& info);
bool StatusBarHiddenSetting();
int StatusBarStyleSetting();

class ZentuViewControllerBase
{
public:
    virtual ~ZentuViewControllerBase() = default;

    bool shouldAutorotate() const { return true; }
    virtual unsigned supportedInterfaceOrientations() const = 0;
    // The one orientation of a fixed controller; 0 for the autorotating one.
    virtual int fixedInterfaceOrientation() const { return 0; }
    bool prefersStatusBarHidden() const { return StatusBarHiddenSetting(); }
    int preferredStatusBarStyle() const { return StatusBarStyleSetting(); }

    virtual void viewWillAppear();
    void viewDidAppear();
    void viewWillDisappear();
    void viewDidDisappear();

    // The OS's size transition towards the orientation that the transform turns to. Ignored entirely
    // when the controller does not support that orientation; answers whether it was taken.
    bool viewWillTransitionToSize(const AffineTransform& targetTransform);
    // The transition's completion.
    void rotationTransitionCompleted();

    ZentuView* view = nullptr;
    ZentuViewHandling* owner = nullptr;
    // The orientation the OS shows the controller in.
    int interfaceOrientation = 1;
    bool wantsFullScreenLayout = false;
    // The size transitions that reached the base implementation (tests).
    int transitionsPassedOn = 0;

private:
    int m_TransitionFrom = 0;
};

class ZentuDefaultViewController : public ZentuViewControllerBase
{
public:
    // A ShellAssertionFailure when autorotation is not requested.
    unsigned supportedInterfaceOrientations() const override;
};

class ZentuFixedOrientationViewController : public ZentuViewControllerBase
{
public:
    explicit ZentuFixedOrientationViewController(int orientation) : m_Orientation(orientation) {}
    unsigned supportedInterfaceOrientations() const override { return InterfaceOrientationMask(m_Orientation); }
    int fixedInterfaceOrientation() const override { return m_Orientation; }
    void viewWillAppear() override;

private:
    int m_Orientation;
};

struct ZentuPortraitOnlyViewController : ZentuFixedOrientationViewController
{
    ZentuPortraitOnlyViewController() : ZentuFixedOrientationViewController(1) {}
};
struct ZentuPortraitUpsideDownOnlyViewController : ZentuFixedOrientationViewController
{
    ZentuPortraitUpsideDownOnlyViewController() : ZentuFixedOrientationViewController(2) {}
};
struct ZentuLandscapeRightOnlyViewController : ZentuFixedOrientationViewController
{
    ZentuLandscapeRightOnlyViewController() : ZentuFixedOrientationViewController(3) {}
};
struct ZentuLandscapeLeftOnlyViewController : ZentuFixedOrientationViewController
{
    ZentuLandscapeLeftOnlyViewController() : ZentuFixedOrientationViewController(4) {}
};
