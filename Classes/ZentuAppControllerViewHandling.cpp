// The application controller's views and input: the engine view and its controllers, the splash
// screen, the on-screen keyboard, and the host's touch, motion, rotation and controller events.
#include <algorithm>

#include "Classes/UI/HostTouchTracker.h"
#include "Classes/UI/KeyboardDelegate.h"
#include "Classes/UI/SplashScreen.h"
#include "Classes/UI/ZentuViewHandling.h"
#include "Classes/Zentu/DisplayManager.h"
#include "Classes/Zentu/EngineEntryPoints.h"
#include "Classes/Zentu/GameControllers.h"
#include "Classes/Zentu/MotionSensors.h"
#include "Classes/Zentu/ShellRendering.h"
#include "Classes/Zentu/ShellState.h"
#include "Classes/ZentuAppController.h"
#include "Runtime/Platform/OnScreenKeyboard.h"
#include "Runtime/Platform/ScreenManagerIPhone.h"
#include "Runtime/Platform/SystemInformation.h"
#include "Runtime/Platform/TouchInput.h"
#include "Runtime/Player/FunctionKeyEvent.h"
#include "Runtime/Player/GUIEventManager.h"

namespace
{
// The system keyboard of the host covers the bottom of the engine view: 216 points, as a phone's.
constexpr double kSystemKeyboardHeight = 216.0;

// What the engine asks of the main display's surface: the screen manager's requested size (the
// screen's when nothing was requested), the quality level's anti-aliasing and the depth setting.
RenderingSurfaceParams RequestedMainSurfaceParams()
{
    // Width and height start at 0 and are filled in by the call below. A value that is not above 0
    // stands for the screen's own size in MainSurfaceDiffersFromRequest.
    RenderingSurfaceParams params = {GetTargetAntiAliasing(), 0, 0, 0,
                                     GetDisplayEngineHooks().isDepthAndStencilDisabled() ? 1 : 0, 0};
    GetRequestedSurfaceSize(params.width, params.height);
    return params;
}

// The main display's surface no longer matches the request: a script asked for another rendering
// resolution, anti-aliasing or depth setting.
bool MainSurfaceDiffersFromRequest()
{
    DisplayManager* displays = DisplayManager::Instance();
    DisplayConnection* main = displays ? displays->mainDisplay() : nullptr;
    const ZentuDisplaySurfaceBase* surface = main ? main->surface() : nullptr;
    // Without a surface there is nothing to rebuild, so this counts as no difference.
    if (surface == nullptr)
        return false;
    const RenderingSurfaceParams wanted = RequestedMainSurfaceParams();
    // With a screen 1136 wide, a request of 0 is compared as 1136, while a request of 640 against
    // a target of 1136 reports a difference.
    const uint32_t width = wanted.width > 0 ? uint32_t(wanted.width) : surface->screenWidth;
    const uint32_t height = wanted.height > 0 ? uint32_t(wanted.height) : surface->screenHeight;
    // The sample count matters only where multisampling is supported. Elsewhere a request the
    // surface cannot meet would be reported as a difference at every check.
    return surface->targetWidth != width || surface->targetHeight != height ||
           surface->noDepthAndStencil != wanted.noDepthAndStencil || surface->sRGB != wanted.sRGB ||
           (GetDisplaySurfaceCapabilities().msaaSupported && surface->sampleCount != wanted.sampleCount);
}
} // namespace

// Builds the view, the touch tracker and the keyboard, and connects them to the engine through
// hooks and raw pointers. The lambdas capture this and read m_Views when called, so TearDownViews
// has to disconnect them before the views go.
void ZentuAppController::SetUpViews()
{
    const host::HostWindow& window = m_Host->Window();
    auto view = std::make_unique<ZentuView>(window.widthPoints, window.heightPoints, m_Host->MainScreen().scale);
    m_Views = std::make_unique<ZentuViewHandling>(std::move(view));
    m_Touches = std::make_unique<HostTouchTracker>();
    // Taken from m_Views because the local pointer was moved from and is now empty.
    ZentuView& zentuView = m_Views->zentuView();
    ZentuView::Hooks viewHooks;
    viewHooks.recreateSurface = [this] { recreateMainDisplaySurface(); };
    viewHooks.onSurfaceSizeChanged = &SetScreenSizeFromSurface;
    // The ready flag is tested first, so the surface is not compared before callbackGfxInited has
    // finished setting it up.
    viewHooks.surfaceDiffersFromRequest = [] { return MainDisplayRenderingReady && MainSurfaceDiffersFromRequest(); };
    zentuView.setHooks(std::move(viewHooks));
    // Both calls hand out pointers into the view, which m_Views owns; TearDownViews sets them back
    // to null.
    SetTouchEngineView(&zentuView.touchView());
    SetMotionOrientationView(&zentuView);

    KeyboardDelegate::Platform keyboard;
    // The size is read at each call, so a rotated or resized view is answered with its current
    // bounds.
    keyboard.engineViewSize = [this](double& width, double& height)
    {
        width = m_Views->zentuView().geometry().boundsWidth;
        height = m_Views->zentuView().geometry().boundsHeight;
    };
    // The keyboard spans the full width at the bottom edge: in a view of 320 by 568 points its
    // frame starts at y 352 and is 216 high.
    keyboard.systemKeyboardFrame = [this]
    {
        const OrientedViewGeometry& bounds = m_Views->zentuView().geometry();
        return KeyboardRect{0.0, bounds.boundsHeight - kSystemKeyboardHeight, bounds.boundsWidth,
                            kSystemKeyboardHeight};
    };
    keyboard.statusBarHeight = [] { return StatusBarHiddenSetting() ? 0.0 : 20.0; };
    keyboard.screenDPI = [this] { return m_Host->MainScreen().dpi; };
    keyboard.setTextInputActive = [this](bool active) { m_Host->SetTextInputActive(active); };
    // The platform functions are in place before Initialize, so that the delegate can use them
    // from its start.
    KeyboardDelegate::SetPlatform(std::move(keyboard));
    KeyboardDelegate::Initialize();
    InstallKeyboardShell();
    AppInitGameControllers(true);
}

// Undoes SetUpViews, with the objects themselves released last. Without views it does nothing, so
// a second call is harmless.
void ZentuAppController::TearDownViews()
{
    if (!m_Views)
        return;
    StopLoadingIndicator();
    RemoveSplashScreen();
    SetOnScreenKeyboardShell(nullptr);
    KeyboardDelegate::Destroy();
    // An empty platform drops the lambdas that captured this controller.
    KeyboardDelegate::SetPlatform({});
    SetTouchEngineView(nullptr);
    SetMotionOrientationView(nullptr);
    AppStopMotionUpdates();
    ResetGameControllers();
    m_Touches.reset();
    // Goes last: the engine's touch and motion code and the keyboard were cut off from the view
    // above.
    m_Views.reset();
}

// Needs SetUpViews to have run. Builds the interface, shows and lays out the window, and then
// covers it with the splash screen and loading indicator that showGameUI later removes.
void ZentuAppController::createUI()
{
    if (!m_Views)
        throw ShellAssertionFailure("_zentuView should be inited at this point");
    m_Views->createUI();
    m_Host->Window().visible = true;
    // A window that shows lays out its view: the engine hears of the surface's size and orientation.
    m_Views->zentuView().layoutSubviews();
    m_Host->Window().key = true;

    SplashDeviceInfo device;
    const host::DeviceProfile& profile = m_Host->Profile();
    // Every idiom other than "pad" is treated as a phone.
    device.phone = profile.idiom != "pad";
    device.screenWidth = profile.screenWidthPoints;
    device.screenHeight = profile.screenHeightPoints;
    device.scale = profile.scale;
    device.os7OrLater = IsOS7OrLater;
    device.os8OrLater = IsOS8OrLater;
    device.bundleFolder = m_Settings.bundleFolder;
    // Without a storyboard name the field keeps its default.
    if (const char* storyboard = GetLaunchStoryboardName())
        device.launchStoryboardName = storyboard;
    device.supportedOrientations = {"UIInterfaceOrientationPortrait", "UIInterfaceOrientationPortraitUpsideDown",
                                    "UIInterfaceOrientationLandscapeRight", "UIInterfaceOrientationLandscapeLeft"};
    // An orientation of 0 means none has been set yet, and 1 is used in its place.
    PresentSplashScreen(device, m_Views->curOrientation() != 0 ? m_Views->curOrientation() : 1);
    // No bundle information dictionary names an indicator style here: none is shown.
    StartLoadingIndicator(&SplashScreenInstance()->geometry, -1, profile.scale);
}

// Rebuilds the main display's surface to match the current request; the view calls it through its
// recreateSurface hook. Does nothing until rendering is ready or when there is no main display.
void ZentuAppController::recreateMainDisplaySurface()
{
    if (!MainDisplayRenderingReady)
        return;
    DisplayManager* displays = DisplayManager::Instance();
    DisplayConnection* main = displays ? displays->mainDisplay() : nullptr;
    if (main == nullptr)
        return;
    RenderingSurfaceParams params = RequestedMainSurfaceParams();
    // The delegate receives the parameters by pointer before they are used, so changes it makes go
    // into the new surface.
    if (renderDelegate)
        renderDelegate->onBeforeMainDisplaySurfaceRecreate(&params);
    {
        // The graphics context is borrowed for the rebuild alone; both delegate calls happen
        // outside it.
        const ScopedShellGLContext context;
        main->recreateSurface(params);
    }
    if (renderDelegate)
        renderDelegate->onAfterMainDisplaySurfaceRecreate();
    // Once the game is showing, a frame is run to fill the new surface, without presenting it.
    // Before showGameUI sets ShellStarted there is no game picture to restore, and while paused no
    // frame is run.
    if (ShellStarted)
    {
        SkipPresent = true;
        if (!IsPlayerPaused())
            RunShellFrame();
        SkipPresent = false;
    }
}

// Routes one host event to the part that deals with it. The result says whether the kind is known
// here, not whether anything happened: text without a keyboard is still answered with true. Before
// SetUpViews and after TearDownViews every event is refused.
bool ZentuAppController::HandleInputEvent(const host::HostEvent& event)
{
    if (!m_Views)
        return false;
    ZentuView& view = m_Views->zentuView();
    // May be null, so each use below checks it.
    KeyboardDelegate* keyboard = KeyboardDelegate::InstanceIfCreated();
    switch (event.kind)
    {
    case host::HostEventKind::kTouch:
        m_Touches->Handle(view, event.word, int64_t(event.numbers[0]), float(event.numbers[1]), float(event.numbers[2]),
                          m_Host->Now());
        return true;
    case host::HostEventKind::kAcceleration:
        OnAccelerometerData(event.numbers[0], event.numbers[1], event.numbers[2], m_Host->Now());
        return true;
    case host::HostEventKind::kRotate:
        m_Views->deviceDidRotate(int(event.numbers[0]));
        return true;
    // The window's size is updated first, cut to whole points, then the view's bounds. The layout
    // that follows lets the engine hear of the new size, as in createUI.
    case host::HostEventKind::kResize:
        m_Host->Window().widthPoints = int(event.numbers[0]);
        m_Host->Window().heightPoints = int(event.numbers[1]);
        view.setBounds(event.numbers[0], event.numbers[1]);
        view.layoutSubviews();
        return true;
    case host::HostEventKind::kKeyboardText:
        if (keyboard)
            keyboard->insertText(event.text);
        return true;
    case host::HostEventKind::kKeyboardKey:
    {
        // The order decides who gets the key. Return goes to the keyboard whenever one exists;
        // escape does so only while its input view is being edited, and is otherwise tried as a
        // function key like the rest. A key that makes no event is dropped.
        NativeInputEvent key;
        if (keyboard && event.word == "return")
            keyboard->pressReturnKey();
        else if (keyboard && event.word == "escape" && keyboard->inputView && keyboard->inputView->firstResponder)
            keyboard->textInputCancel();
        else if (MakeFunctionKeyEvent(event.word.c_str(), event.numbers.empty() ? 0 : int32_t(event.numbers[0]), key))
            GetGUIEventManager().QueueEvent(key);
        return true;
    }
    case host::HostEventKind::kGamepadConnect:
        // Without a controller list the event is accepted and ignored.
        if (std::vector<GameControllerState>* pads = AppGetGameControllers())
        {
            GameControllerState pad;
            pad.extendedProfile = event.word == "extended";
            // A position past the end is pulled back to it: position 5 with two pads connected
            // adds the new one at index 2. Inserting earlier moves the later pads up by one.
            const size_t at = std::min(size_t(event.numbers[0]), pads->size());
            pads->insert(pads->begin() + ptrdiff_t(at), pad);
        }
        return true;
    case host::HostEventKind::kGamepadDisconnect:
        // A position outside the list is ignored. Erasing moves the later pads down, so after pad
        // 0 of three is removed, the former pad 1 is addressed as 0.
        if (std::vector<GameControllerState>* pads = AppGetGameControllers())
            if (size_t(event.numbers[0]) < pads->size())
                pads->erase(pads->begin() + ptrdiff_t(event.numbers[0]));
        return true;
    case host::HostEventKind::kGamepadElement:
        SetGameControllerElement(int(event.numbers[0]), event.word.c_str(), float(event.numbers[1]));
        return true;
    default:
        return false;
    }
}
