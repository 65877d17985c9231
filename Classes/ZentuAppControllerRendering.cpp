// The rendering part of the application controller: the choice of the rendering interface, the
// display link and the frames.
#include <chrono>
#include <cmath>

#include "Classes/ZentuAppController.h"
#include "Classes/UI/SplashScreen.h"
#include "Classes/UI/ZentuViewHandling.h"
#include "Runtime/Platform/OnScreenKeyboard.h"
#include "Classes/Zentu/DisplayManager.h"
#include "Classes/Zentu/EngineEntryPoints.h"
#include "Classes/Zentu/GlesHelper.h"
#include "Classes/Zentu/MetalHelper.h"
#include "Classes/Zentu/ShellRendering.h"
#include "Classes/Zentu/ShellState.h"
#include "Runtime/Core/Utilities/Logging.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/Metal/MetalDisplayShell.h"
#include "Runtime/GfxDevice/Metal/MetalFrameFunctions.h"
#include "Runtime/Platform/DeviceSettings.h"
#include "Runtime/Textures/ImageView.h"
#include "Runtime/Textures/PngEncoding.h"

namespace
{
// A plain function that can serve as the device's callback. It keeps no controller of its own:
// AppNotifyPresent looks up the current one at each present, so a present with no controller alive
// does nothing.
void PresentThroughShell()
{
    AppNotifyPresent();
}

const char* RenderingAPIName(int api)
{
    return api == kRenderingAPIMetal ? "Metal" : api == kRenderingAPIOpenGLES3 ? "OpenGL ES 3" : "OpenGL ES 2";
}
} // namespace

// Takes thread ownership only when the current device is not the real one, that is, when another
// device stands in front of it. Otherwise m_Device becomes null, which is also how the destructor
// knows there is nothing to give back.
ScopedShellGLContext::ScopedShellGLContext() : m_Device(GetGfxDevice())
{
    if (m_Device != nullptr && m_Device != PeekRealGfxDevice())
        m_Device->AcquireThreadOwnership();
    else
        m_Device = nullptr;
}

ScopedShellGLContext::~ScopedShellGLContext()
{
    if (m_Device != nullptr)
        m_Device->ReleaseThreadOwnership();
}

// The division is truncated: 30 gives 2, 25 gives 2 (from 2.4), and 90 gives 0. A result below 1
// is not a usable interval, and the callers deal with it: createDisplayLink throws,
// FrameRateChangeInterval raises it to 1.
int DisplayLinkFrameInterval(int targetFrameRate)
{
    return int(60.0f / float(targetFrameRate));
}

// Rates below 1 never reach the division and mean every tick. A rate of 20 gives 3, while 120
// gives 0 and is raised to 1.
int FrameRateChangeInterval(int scriptRate)
{
    const int interval = scriptRate < 1 ? 1 : DisplayLinkFrameInterval(scriptRate);
    return interval < 1 ? 1 : interval;
}

void AppNotifyGfxInited()
{
    if (ZentuAppController* controller = ZentuAppController::Current())
        controller->callbackGfxInited();
}

void AppNotifyPresent()
{
    if (ZentuAppController* controller = ZentuAppController::Current())
        controller->callbackPresent();
}

// The order of the candidates is the order of preference: the first one that can really be set up
// wins. Returns 0 when none can, the same value that stands for "not chosen yet" in m_SelectedAPI.
int ChooseRenderingAPI(const int* candidates, int count, host::Host& host)
{
    for (int i = 0; i < count; ++i)
    {
        const int api = candidates[i];
        // Metal without a device is let go and the next candidate tried; the device the profile
        // allows must also be made.
        if (api == kRenderingAPIMetal && IsOS8OrLater && host.HasMetalDevice() && mtl::CreateSystemDefaultDevice())
            return api;
        // Creating the context is itself the test, and the system version is checked first, so
        // that an older system is never asked for this one. A failure moves on to the next
        // candidate.
        if (api == kRenderingAPIOpenGLES3 && IsOS7OrLater && host.CreateRenderingContext(3))
            return api;
        if (api == kRenderingAPIOpenGLES2 && host.CreateRenderingContext(2))
            return api;
    }
    return 0;
}

int ZentuSelectedRenderingAPI()
{
    return GetSelectedRenderingAPI();
}

// Must run before renderingAPI() and callbackGfxInited(), which read m_SelectedAPI. When no
// candidate works the member stays 0 and no line is printed.
void ZentuAppController::selectRenderingAPI()
{
    if (m_SelectedAPI != 0)
        throw ShellAssertionFailure("[ZentuAppController selectRenderingApi] called twice");
    int candidates[3];
    const int count = SelectRenderingAPIFromSettings(3, candidates);
    m_SelectedAPI = ChooseRenderingAPI(candidates, count, *m_Host);
    SetSelectedRenderingAPI(m_SelectedAPI);
    if (m_SelectedAPI == kRenderingAPIMetal)
    {
        const host::HostDisplaySurface& display = m_Host->MainDisplay();
        // The controller owns the shell, and SetMetalShell gets only a raw pointer. From here on a
        // non-null m_MetalShell is what makes the frame, present and read-back methods take the
        // Metal path.
        m_MetalShell = std::make_unique<MetalDisplayShell>(uint32_t(display.Width()), uint32_t(display.Height()));
        SetMetalShell(m_MetalShell.get());
    }
    if (m_SelectedAPI != 0)
        PrintToConsole("Rendering interface: %s\n", RenderingAPIName(m_SelectedAPI));
}

// Also throws after a selection that found no usable interface, since that leaves m_SelectedAPI at
// 0 too.
int ZentuAppController::renderingAPI() const
{
    if (m_SelectedAPI == 0)
        throw ShellAssertionFailure(
            "[ZentuAppController renderingAPI] called before [ZentuAppController selectRenderingApi]");
    return m_SelectedAPI;
}

// Connects the shell to a graphics device that has just come up: first the present callback, then
// the interface's own setup and the main display, and last the render delegate, which is told once
// the display is ready.
void ZentuAppController::callbackGfxInited()
{
    if (GfxDevice* device = GetGfxDevice())
        device->SetPresentCallback(&PresentThroughShell);
    {
        // The inner block ends the borrowed ownership before the render delegate is called.
        const ScopedShellGLContext context;
        if (m_SelectedAPI == kRenderingAPIMetal)
            InitMetalRendering();
        else
            InitRenderingGLES();
        AppInitMainDisplayRendering();
    }
    // Until this is set, recreateMainDisplaySurface returns at once and the view's surface check
    // reports no difference, so nothing rebuilds a surface that has not been set up.
    MainDisplayRenderingReady = true;
    // Comes before the test of renderDelegate, so that a delegate attached during this call still
    // hears of the main display.
    shouldAttachRenderDelegate();
    if (renderDelegate)
        renderDelegate->mainDisplayInited(&m_Host->MainDisplay());
}

// The main display renders at the size the player setting picks for its screen, or at the screen's own.
void ZentuAppController::AppInitMainDisplayRendering()
{
    DisplayConnection* main = DisplayManager::Instance()->mainDisplay();
    int width = 0, height = 0;
    TargetRenderSize(GetTargetResolutionSetting(), AppGetDeviceGeneration(), int(main->screenWidth()),
                     int(main->screenHeight()), width, height);
    // The size is requested before initRendering, so that the request already stands when the
    // display sets up its rendering.
    GetDisplayEngineHooks().requestDisplayResolution(uint32_t(width), uint32_t(height));
    main->initRendering();
}

// Unlike callbackFramerateChange, this refuses a target rate above 60: 90 gives an interval of 0
// and throws. The link's callback captures this, so the controller has to outlive the link.
void ZentuAppController::createDisplayLink()
{
    const int interval = DisplayLinkFrameInterval(GetTargetFrameRate());
    if (interval < 1)
        throw ShellAssertionFailure("animationFrameInterval >= 1");
    m_Host->CreateDisplayLink([this] { repaintDisplayLink(); }, interval);
}

// A change that arrives before the link exists is dropped here; createDisplayLink reads the target
// rate itself.
void ZentuAppController::callbackFramerateChange(int framesPerSecond)
{
    if (m_Host == nullptr || !m_Host->HasDisplayLink())
        return;
    m_Host->SetDisplayLinkInterval(FrameRateChangeInterval(framesPerSecond));
}

// The link stays paused from the tick until its queued frame has run, so slow frames do not pile
// up on the main queue. It is resumed even when the shell is inactive and no frame was drawn;
// otherwise no later tick would come.
void ZentuAppController::repaintDisplayLink()
{
    m_Host->SetDisplayLinkPaused(true);
    m_Host->Main().Async([this] {
        if (!ShellInactive)
        {
            // Marks the frame as one of the link's. Only such frames are counted in the statistics
            // and can be written as screenshots.
            m_InDisplayLinkFrame = true;
            repaint();
            m_InDisplayLinkFrame = false;
        }
        m_Host->SetDisplayLinkPaused(false);
    });
}

void ZentuAppController::repaint()
{
    // A keyboard a script opened last frame comes up now; then orientation requests and surface
    // rebuilds, before the frame.
    ShowRequestedKeyboard();
    if (m_Views)
    {
        m_Views->checkOrientationRequest();
        m_Views->zentuView().recreateGLESSurfaceIfNeeded();
    }
    // Checked only after the keyboard and view work, which therefore goes on while the player is
    // paused.
    if (IsPlayerPaused())
        return;
    // Frames asked for directly, such as the one from showGameUI, run untimed and stay out of the
    // statistics.
    if (!m_InDisplayLinkFrame)
    {
        RunShellFrame();
        return;
    }
    const auto start = std::chrono::steady_clock::now();
    RunShellFrame();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    ++m_Statistics.frames;
    m_Statistics.totalSeconds += seconds;
    m_Statistics.worstSeconds = std::max(m_Statistics.worstSeconds, seconds);
}

void ZentuAppController::RunShellFrame()
{
    host::HostDisplaySurface& display = m_Host->MainDisplay();
    // Behind a render thread the shell borrows the graphics context for its own display work.
    GfxDevice* threadedDevice = GetGfxThreadingMode() == kGfxThreadingThreaded ? GetGfxDevice() : nullptr;
    if (threadedDevice)
        threadedDevice->AcquireThreadOwnership();
    display.MakeCurrent();
    UpdatePlatformInput();
    // The main display's frame begins cleared; the device draws over it.
    display.Clear(0.0f, 0.0f, 0.0f, 1.0f);
    if (m_MetalShell)
        m_MetalShell->BeginDisplayFrame();
    // The external displays the engine has asked about take part in every frame.
    AppStartFrameRendering();
    // Given back before the player loop runs, so that the engine's frame does not start while the
    // shell still holds the device.
    if (threadedDevice)
        threadedDevice->ReleaseThreadOwnership();
    WillRunFrame();
    // A player loop that returns true ends the program with code 0. ShouldEndAfterFrame is asked
    // only when it returns false, and ends it with code 1.
    if (PlayerLoopFromDisplayLink())
        m_Host->Exit(0);
    else if (ShouldEndAfterFrame())
        m_Host->Exit(1);
}

// Replaces the splash screen with the game. The first frame runs with presenting switched off, and
// the repaint after it draws the one that may be shown. When the player is paused, the first is
// left out and repaint stops after its keyboard and view work.
void ZentuAppController::showGameUI()
{
    StopLoadingIndicator();
    RemoveSplashScreen();
    ShellStarted = true;
    if (!IsPlayerPaused())
    {
        SkipPresent = true;
        RunShellFrame();
        SkipPresent = false;
    }
    // The frame above may itself have asked the host to exit; no further frame is started then.
    if (!m_Host->IsExiting())
        repaint();
}

void ZentuAppController::callbackPresent()
{
    if (SkipPresent || ShellInactive)
    {
        // The frame's Metal work still runs, so that the next frame starts a fresh command buffer;
        // its drawable stays unshown and is drawn again.
        if (m_MetalShell)
            if (mtl::Ref<mtl::CommandBuffer> unshown = DetachMetalCommandBuffer())
                unshown->Commit();
        return;
    }
    // The delegate is called only if it declares that it answers this method.
    if (renderDelegate && (renderDelegate->AnsweredMethods() & RenderPluginDelegate::kOnFrameResolved))
        renderDelegate->onFrameResolved();
    if (DisplayManager* displays = DisplayManager::Instance())
    {
        displays->present();
        displays->endFrameRendering();
    }
    if (m_MetalShell)
        m_MetalShell->PresentDisplayFrame();
    else
        m_Host->MainDisplay().Present();
    // Comes after the present, because on Metal the read-back takes the layer's last presented
    // texture.
    TakeScreenshotIfRequested();
}

// Fills rgba with four bytes per pixel and no row padding on the Metal path: 100 by 50 gives 20000
// bytes. Returns false there, leaving the outputs untouched, when nothing has been presented yet.
bool ZentuAppController::ReadPresentedPixels(std::vector<uint8_t>& rgba, int& width, int& height) const
{
    if (!m_MetalShell)
    {
        const host::HostDisplaySurface& display = m_Host->MainDisplay();
        width = display.Width();
        height = display.Height();
        return display.ReadPixels(rgba);
    }
    const mtl::Ref<mtl::Texture> texture = m_MetalShell->GetLayer().LastPresented();
    if (!texture)
        return false;
    width = int(texture->Width());
    height = int(texture->Height());
    rgba.resize(size_t(width) * size_t(height) * 4);
    texture->GetBytes(rgba.data(), size_t(width) * 4, mtl::MakeRegion(0, 0, uint32_t(width), uint32_t(height)), 0);
    // The layer's drawables are BGRA.
    for (size_t i = 0; i < rgba.size(); i += 4)
        std::swap(rgba[i], rgba[i + 2]);
    return true;
}

void ZentuAppController::TakeScreenshotIfRequested()
{
    if (!m_InDisplayLinkFrame)
        return;
    // The frame of the tick that queued it: ticks count from 1, frames from 0.
    const auto request = m_Settings.screenshots.find(m_Host->TickCount() - 1);
    // Tick 5, for example, looks up the request for frame 4. Most frames have none and end here.
    if (request == m_Settings.screenshots.end())
        return;
    std::vector<uint8_t> pixels;
    int width = 0;
    int height = 0;
    const bool captured = ReadPresentedPixels(pixels, width, height);
    // The read-back is top row first; images keep the bottom row first, the order the encoder expects.
    const ImageView image(width, height, width * 4, kTexFormatRGBA32, pixels.data());
    if (captured)
        image.FlipVertically();
    // When the capture failed, the encoder is not called at all. Either failure is only logged,
    // and the frame carries on.
    if (!captured || !EncodeImageToPNGFile(image, request->second.c_str()))
        PrintErrorToConsole("Screenshot %s cannot be written: %s\n", request->second.c_str(),
                            captured ? "the file cannot be written" : "the presented image cannot be read");
    else
        PrintToConsole("Screenshot of frame %lld written to %s\n", (long long)request->first, request->second.c_str());
}
