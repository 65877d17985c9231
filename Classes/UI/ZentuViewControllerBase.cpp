/*
 * Turns the screen manager's orientation state into answers for the OS, and runs a controller's
 * appearance and rotation steps. An accepted rotation has two halves: viewWillTransitionToSize
 * records the old orientation and opens the keyboard's reorientation, then
 * rotationTransitionCompleted lays out the view, tells the owner and closes it. The second half
 * relies on m_TransitionFrom from the first, so it must follow an accepted transition.
 */
#include "Classes/UI/ZentuViewControllerBase.h"

#include "Classes/UI/KeyboardDelegate.h"
#include "Classes/UI/ZentuView.h"
#include "Classes/UI/ZentuViewHandling.h"
#include "Classes/Zentu/LifeCycleNotifications.h"
#include "Classes/Zentu/ShellState.h"
#include "Platform/Host/PlatformDictionary.h"
#include "Runtime/Player/ScreenManager.h"

namespace
{
// These defaults are what controllers report until CacheStatusBarSettings has run.
bool s_StatusBarHidden = true;
int s_StatusBarStyle = 0;
} // namespace

bool QueryAutorotationRequested()
{
    return QueryRequestedOrientation() == ScreenManager::kAutoRotation;
}

int QueryRequestedOrientation()
{
    ScreenManager* screen = GetScreenManagerPtr();
    if (screen == nullptr)
        return ScreenManager::kPortrait;
    int requested = screen->GetRequestedOrientation();
    // An out-of-range request falls back to the screen's current orientation, which is
    // range-checked in turn below: request 0 with current 3 gives 3, and 0 with 0 gives portrait.
    if (requested < ScreenManager::kPortrait || requested > ScreenManager::kAutoRotation)
        requested = screen->GetScreenOrientation();
    // A screen that has no orientation yet is upright.
    return requested >= ScreenManager::kPortrait && requested <= ScreenManager::kAutoRotation
               ? requested
               : ScreenManager::kPortrait;
}

bool IsOrientationEnabled(int orientation)
{
    ScreenManager* screen = GetScreenManagerPtr();
    if (screen == nullptr || orientation < 1 || orientation > 4)
        return false;
    // Orientation n is bit n - 1 of the allowed mask, so a mask of 9 (binary 1001) enables 1 and
    // 4.
    return (screen->GetAllowedOrientations() & (1 << (orientation - 1))) != 0;
}

void CacheStatusBarSettings(const host::PlatformDictionary& info)
{
    s_StatusBarHidden = !info.Contains("UIStatusBarHidden") || info.GetBool("UIStatusBarHidden", true);
    const std::string style = info.GetString("UIStatusBarStyle");
    s_StatusBarStyle = style == "UIStatusBarStyleBlackOpaque" || style == "UIStatusBarStyleBlackTranslucent" ? 1 : 0;
}

bool StatusBarHiddenSetting()
{
    return s_StatusBarHidden;
}

int StatusBarStyleSetting()
{
    return s_StatusBarStyle;
}

void ZentuViewControllerBase::viewWillAppear()
{
    PostViewControllerNotification(kZentuViewWillAppear);
}

void ZentuViewControllerBase::viewDidAppear()
{
    PostViewControllerNotification(kZentuViewDidAppear);
}

void ZentuViewControllerBase::viewWillDisappear()
{
    PostViewControllerNotification(kZentuViewWillDisappear);
}

void ZentuViewControllerBase::viewDidDisappear()
{
    PostViewControllerNotification(kZentuViewDidDisappear);
}

bool ZentuViewControllerBase::viewWillTransitionToSize(const AffineTransform& targetTransform)
{
    const int current = InterfaceToEngineOrientation(interfaceOrientation);
    const int next = OrientationAfterTransform(current, targetTransform);
    // Refusing before anything is changed matters: the caller then skips the completion, and no
    // keyboard reorientation is left open.
    if ((supportedInterfaceOrientations() & InterfaceOrientationMask(EngineToInterfaceOrientation(next))) == 0)
        return false;
    m_TransitionFrom = current;
    KeyboardDelegate::StartReorientation();
    if (owner)
        owner->interfaceWillChangeOrientationTo(next);
    ++transitionsPassedOn;
    interfaceOrientation = EngineToInterfaceOrientation(next);
    return true;
}

void ZentuViewControllerBase::rotationTransitionCompleted()
{
    // The layout comes first because it compares the bounds with the surface size and sets the
    // rebuild flag that the owner's didRotate step reads next.
    if (view)
        view->layoutSubviews();
    if (owner)
        owner->interfaceDidChangeOrientationFrom(EngineToInterfaceOrientation(m_TransitionFrom));
    KeyboardDelegate::FinishReorientation();
}

unsigned ZentuDefaultViewController::supportedInterfaceOrientations() const
{
    // viewWillTransitionToSize asks for this mask too, so a rotation sent to this controller also
    // throws once autorotation is no longer requested.
    if (!QueryAutorotationRequested())
        throw ShellAssertionFailure("ZentuDefaultViewController should be used only if zentu is set to autorotate");
    unsigned mask = 0;
    for (int o = 1; o <= 4; ++o)
        if (IsOrientationEnabled(o))
            mask |= InterfaceOrientationMask(o);
    return mask;
}

void ZentuFixedOrientationViewController::viewWillAppear()
{
    // Sets the content orientation outright rather than by a relative turn, and does so before the
    // notification, so observers already find it in place.
    if (owner)
        owner->updateAppOrientation(m_Orientation);
    ZentuViewControllerBase::viewWillAppear();
}
