/*
 * Chooses which view controller shows the engine view and carries orientation changes through to
 * that view. At launch createUI picks the root; afterwards checkOrientationRequest follows the
 * scripts and deviceDidRotate follows the device. Both routes announce the turn, lay out the view
 * and then finish the turn, because the layout is what discovers a changed size. m_CurOrientation
 * holds the interface orientation last applied, 0 before the first one. m_RootController is a
 * plain pointer into the controller slots, which are filled once and not emptied while this object
 * lives.
 */
#include "Classes/UI/ZentuViewHandling.h"

#include "Classes/UI/KeyboardDelegate.h"
#include "Classes/Zentu/ShellState.h"

ZentuViewHandling::ZentuViewHandling(std::unique_ptr<ZentuView> view) : m_ZentuView(std::move(view)) {}

ZentuViewHandling::~ZentuViewHandling() = default;

std::unique_ptr<ZentuViewControllerBase> ZentuViewHandling::createZentuViewControllerForOrientation(int orientation)
{
    std::unique_ptr<ZentuViewControllerBase> controller;
    switch (orientation)
    {
    case 1:
        controller = std::make_unique<ZentuPortraitOnlyViewController>();
        break;
    case 2:
        controller = std::make_unique<ZentuPortraitUpsideDownOnlyViewController>();
        break;
    case 3:
        controller = std::make_unique<ZentuLandscapeRightOnlyViewController>();
        break;
    case 4:
        controller = std::make_unique<ZentuLandscapeLeftOnlyViewController>();
        break;
    default:
        throw ShellAssertionFailure("bad UIInterfaceOrientation provided");
    }
    // The owner is the controller's way back here: without it, a fixed controller's viewWillAppear
    // would skip updateAppOrientation. The caller owns the result; this method does not store it
    // in a slot.
    controller->owner = this;
    controller->interfaceOrientation = orientation;
    return controller;
}

ZentuViewControllerBase* ZentuViewHandling::createRootViewControllerForOrientation(int orientation)
{
    if (orientation < 1 || orientation > 4)
        throw ShellAssertionFailure("Bad UIInterfaceOrientation provided");
    // Filling the slot once keeps the returned pointer stable, so repeated requests for an
    // orientation yield the same controller.
    if (!m_ViewControllerForOrientation[orientation])
        m_ViewControllerForOrientation[orientation] = createZentuViewControllerForOrientation(orientation);
    return m_ViewControllerForOrientation[orientation].get();
}

ZentuViewControllerBase* ZentuViewHandling::createRootViewController()
{
    ZentuViewControllerBase* controller;
    if (QueryAutorotationRequested())
    {
        if (!m_ViewControllerForOrientation[0])
        {
            m_ViewControllerForOrientation[0] = std::make_unique<ZentuDefaultViewController>();
            m_ViewControllerForOrientation[0]->owner = this;
            // The autorotating controller starts in whatever the content shows.
            m_ViewControllerForOrientation[0]->interfaceOrientation = m_CurOrientation != 0 ? m_CurOrientation : 1;
        }
        controller = m_ViewControllerForOrientation[0].get();
    }
    else
        controller = createRootViewControllerForOrientation(EngineToInterfaceOrientation(QueryRequestedOrientation()));
    // First launch only: gives the content a starting orientation, which later relative turns
    // build on.
    if (m_CurOrientation == 0)
        updateAppOrientation(controller->interfaceOrientation);
    return controller;
}

void ZentuViewHandling::createUI()
{
    if (!m_ZentuView)
        throw ShellAssertionFailure("_zentuView should be inited at this point");
    // The member must be assigned before willStartWithViewController, which works on
    // m_RootController and ignores its argument.
    m_RootController = createRootViewController();
    willStartWithViewController(m_RootController);
    if (m_RootController == nullptr)
        throw ShellAssertionFailure("_rootController should be inited at this point");
}

void ZentuViewHandling::willStartWithViewController(ZentuViewControllerBase*)
{
    m_ZentuView->autoresizingMask = 18;
    m_RootController->view = m_ZentuView.get();
    m_RootController->wantsFullScreenLayout = true;
}

void ZentuViewHandling::willTransitionToViewController(ZentuViewControllerBase* to, ZentuViewControllerBase* from)
{
    // Clearing the old controller before setting the new one matters when both are the same: the
    // other order would leave it without a view.
    if (from)
        from->view = nullptr;
    to->view = m_ZentuView.get();
}

void ZentuViewHandling::transitionToViewController(ZentuViewControllerBase* controller)
{
    ZentuViewControllerBase* previous = m_RootController;
    willTransitionToViewController(controller, previous);
    // Re-showing the current root posts no disappear notifications, but the two appear
    // notifications still go out.
    if (previous && previous != controller)
        previous->viewWillDisappear();
    m_RootController = controller;
    controller->viewWillAppear();
    // Runs after viewWillAppear, where a fixed controller has already set its orientation. A size
    // change found here waits in the rebuild flag for the next didRotate or
    // recreateGLESSurfaceIfNeeded.
    m_ZentuView->layoutSubviews();
    if (previous && previous != controller)
        previous->viewDidDisappear();
    controller->viewDidAppear();
}

void ZentuViewHandling::updateAppOrientation(int orientation)
{
    m_CurOrientation = orientation;
    // Passing 0 as the old orientation makes the view take this one outright instead of turning
    // from its present state.
    m_ZentuView->willRotateToOrientation(orientation, 0);
    m_ZentuView->didRotate();
}

void ZentuViewHandling::interfaceWillChangeOrientationTo(int orientation)
{
    // The old value has to be saved before it is overwritten, since the view turns its content by
    // the difference: from 1 to 3 it applies the turn between those two.
    const int previous = m_CurOrientation;
    m_CurOrientation = orientation;
    m_ZentuView->willRotateToOrientation(orientation, previous);
}

void ZentuViewHandling::interfaceDidChangeOrientationFrom(int)
{
    m_ZentuView->didRotate();
}

void ZentuViewHandling::orientInterface(int orientation)
{
    // Being in the right orientation is not enough while the autorotating controller is root: with
    // orientation 1 already showing, a request for fixed 1 must still switch controllers. Once a
    // fixed controller is root, the per-frame check ends here.
    if (orientation == m_CurOrientation && m_RootController != m_ViewControllerForOrientation[0].get())
        return;
    if (ShellStarted && m_Hooks.finishGpuWork)
        m_Hooks.finishGpuWork();
    KeyboardDelegate::StartReorientation();
    const int previous = m_CurOrientation;
    interfaceWillChangeOrientationTo(orientation);
    ZentuViewControllerBase* controller = createRootViewControllerForOrientation(orientation);
    // A fixed controller appears in its own orientation, whatever the device shows.
    controller->interfaceOrientation = orientation;
    // For a fixed controller viewWillAppear sets the content orientation again outright, replacing
    // the relative turn made above. The didRotate that follows rebuilds the surface if the layout
    // found a new size.
    transitionToViewController(controller);
    interfaceDidChangeOrientationFrom(previous);
    if (m_Hooks.setStatusBarOrientation)
        m_Hooks.setStatusBarOrientation(orientation);
    KeyboardDelegate::FinishReorientation();
}

void ZentuViewHandling::orientZentu(int engineOrientation)
{
    orientInterface(EngineToInterfaceOrientation(engineOrientation));
}

void ZentuViewHandling::checkOrientationRequest()
{
    if (QueryAutorotationRequested())
    {
        // Without this return the per-frame check would repeat the whole transition and its
        // notifications each time.
        if (m_RootController != nullptr && m_RootController == m_ViewControllerForOrientation[0].get())
            return;
        transitionToViewController(createRootViewController());
        // Comes after the switch so that the OS asks the new root which orientations it supports.
        if (m_Hooks.attemptRotationToDeviceOrientation)
            m_Hooks.attemptRotationToDeviceOrientation();
        return;
    }
    orientZentu(QueryRequestedOrientation());
}

bool ZentuViewHandling::deviceDidRotate(int interfaceOrientation)
{
    if (m_RootController == nullptr || interfaceOrientation < 1 || interfaceOrientation > 4)
        return false;
    const int current = InterfaceToEngineOrientation(m_RootController->interfaceOrientation);
    if (current == interfaceOrientation)
        return false;
    // The OS swaps the bounds for a quarter turn before the transition completes.
    const AffineTransform turn = RotationBetweenOrientations(current, interfaceOrientation);
    if (!m_RootController->viewWillTransitionToSize(turn))
        return false;
    // Orientations 1 and 2 are upright, 3 and 4 sideways. Going from 1 to 3 turns bounds of 375 by
    // 667 into 667 by 375, while 1 to 2 keeps them. The swap must precede the completion, whose
    // layout compares these bounds with the surface size.
    if ((current <= 2) != (interfaceOrientation <= 2))
    {
        OrientedViewGeometry& geometry = m_ZentuView->geometry();
        m_ZentuView->setBounds(geometry.boundsHeight, geometry.boundsWidth);
    }
    m_RootController->rotationTransitionCompleted();
    return true;
}
