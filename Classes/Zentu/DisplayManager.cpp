/*
 * Keeps a connection for each screen and takes its rendering surface from creation through the
 * frames to release. A connection gets a window and view, allocates a GL or Metal surface, and
 * reaches that interface's code through a function table chosen by the surface's api. A resolution
 * request is only stored, and is applied after the next present, once the finished frame has been
 * shown. When a screen joins or leaves, the connections are changed first and the new list of
 * handles is then reported through replaceable hooks. The App functions look a screen up by its
 * handle and treat an unknown one as absent.
 */
#include "Classes/Zentu/DisplayManager.h"

#include <cmath>
#include <cstdlib>

#include "Classes/Zentu/DeferredShellEvents.h"
#include "Classes/Zentu/DisplayNatives.h"
#include "Classes/Zentu/GlesHelper.h"
#include "Classes/Zentu/MetalHelper.h"
#include "Classes/Zentu/ShellRendering.h"
#include "Classes/Zentu/ShellState.h"
#include "Platform/Host/GLContext.h"
#include "Platform/Host/Host.h"
#include "Runtime/Core/Utilities/Logging.h"
#include "Runtime/GfxDevice/Metal/MetalShell.h"
#include "Runtime/Player/PlayerSettings.h"
#include "Runtime/Player/ScreenManager.h"

namespace
{
// Null before Initialize and after Destroy; the App functions then behave as if there were no
// displays.
DisplayManager* s_DisplayManager;

void DetachNoCameras(RenderSurfaceBase*, RenderSurfaceBase*)
{
    // Cameras do not target display buffers yet: there is nothing to detach them from.
}

// The managed list is replaced at once; scripts hear of it in the next frame's deferred events.
void RaiseDisplaysUpdated(void* const* handles, int count)
{
    RecreateManagedDisplayList(handles, count);
    NotifyDisplayListChanged();
}

bool DepthAndStencilDisabledInSettings()
{
    // Missing settings count as depth and stencil enabled.
    const PlayerSettings* settings = GetPlayerSettingsPtr();
    return settings != nullptr && settings->disableDepthAndStencilBuffers;
}

const DisplayEngineHooks kDefaultDisplayHooks = {&DetachNoCameras, &RaiseDisplaysUpdated, &RequestDisplayResolution,
                                                 &DepthAndStencilDisabledInSettings};
// A mutable copy, so that single hooks can be replaced and ResetDisplayEngineHooks can restore the
// defaults.
DisplayEngineHooks s_DisplayHooks = kDefaultDisplayHooks;

DisplayConnection* ConnectionOf(const void* screen)
{
    // Handles are only compared, not dereferenced, so the handle of a screen that has gone simply
    // finds nothing.
    return s_DisplayManager != nullptr ? s_DisplayManager->display(screen) : nullptr;
}

// A secondary display is set up on the engine's first question about it: a view shown at once and
// a surface at the screen's own size.
void AppPrepareDisplay(DisplayConnection& connection)
{
    // The main display must have its view before it gets here, because createView throws for it.
    if (connection.view() == nullptr)
        connection.createView(true);
    ZentuDisplaySurfaceBase* surface = connection.surface();
    // Later questions about the same display stop here and leave its buffers alone.
    if (surface != nullptr && GetDisplaySurfaceFunctions(surface->api).isSetUp(surface))
        return;
    // Secondary displays take plain colour formats: only the main display follows the colour space.
    const RenderingSurfaceParams params = {0, -1, -1, 0, s_DisplayHooks.isDepthAndStencilDisabled() ? 1 : 0, 0};
    // The parameters ask for no multisampling, the screen's own size (-1, -1), no sRGB and no
    // pixel-buffer target.
    connection.recreateSurface(params);
    // The rest hands rendering back to the main display after the new surface's setup: its GL
    // context is made current first, then its display frame is begun again.
    DisplayConnection* main = s_DisplayManager->mainDisplay();
    ZentuDisplaySurfaceBase* mainSurface = main != nullptr ? main->surface() : nullptr;
    if (mainSurface == nullptr)
        return;
    if (mainSurface->api != apiMetal)
    {
        if (void* context = AppGetMainDisplayContext())
            SetCurrentDisplayGLContext(context);
    }
    GetDisplaySurfaceFunctions(mainSurface->api).beginDisplayFrame(mainSurface);
}
} // namespace

DisplayEngineHooks& GetDisplayEngineHooks()
{
    return s_DisplayHooks;
}

void ResetDisplayEngineHooks()
{
    s_DisplayHooks = kDefaultDisplayHooks;
}

// ---- DisplayConnection -----------------------------------------------------------------------------

DisplayConnection::DisplayConnection(host::HostScreen* screen) : m_Screen(screen)
{
    // Points times scale gives pixels: 1024 x 768 points at scale 2 is 2048 x 1536. A view, once
    // attached, replaces these values.
    m_ScreenSize[0] = double(screen->widthPoints) * double(screen->scale);
    m_ScreenSize[1] = double(screen->heightPoints) * double(screen->scale);
}

DisplayConnection::~DisplayConnection()
{
    freeSurface();
}

// Releases the buffers through the interface's own functions, then the objects, then the memory.
// Doing nothing without a surface makes a second call harmless, and initRendering can allocate a
// new one afterwards.
void DisplayConnection::freeSurface()
{
    if (m_Surface == nullptr)
        return;
    const DisplaySurfaceFunctions& functions = GetDisplaySurfaceFunctions(m_Surface->api);
    functions.releaseScreenBuffer(m_Surface);
    functions.releaseTargetBuffers(m_Surface);
    functions.releaseDepthBuffer(m_Surface);
    functions.releaseEngineBuffers(m_Surface);
    // The surface lives in calloc memory and has no destructor run, so the objects it holds must
    // be let go by hand before the free.
    if (m_Surface->api == apiMetal)
        ReleaseDisplaySurfaceObjectsMTL(static_cast<ZentuDisplaySurfaceMTL*>(m_Surface));
    std::free(m_Surface);
    m_Surface = nullptr;
}

// Only borrows the window and view, which must outlive their use here. A view scale of zero or
// less counts as 1.
void DisplayConnection::createWithWindowAndView(host::HostWindow* window, host::HostView* view)
{
    m_Window = window;
    m_View = view;
    // The layer's bounds are points: pixels over the view's scale, rounded through single precision.
    const float scale = view->contentScale > 0.0f ? view->contentScale : 1.0f;
    // Rounding to whole points can lose pixels: 1000 pixels at scale 3 are 333.33 points, rounded
    // to 333, which gives a screen size of 999.
    const double boundsWidth = std::round(float(double(view->widthPixels) / scale));
    const double boundsHeight = std::round(float(double(view->heightPixels) / scale));
    m_ScreenSize[0] = boundsWidth * scale;
    m_ScreenSize[1] = boundsHeight * scale;
}

void DisplayConnection::createView(bool useForRendering, bool showRightAway)
{
    (void)useForRendering; // every view of this platform can be rendered into
    // The main display's window and view come from outside through createWithWindowAndView, so
    // making a second pair for it is refused.
    if (s_DisplayManager != nullptr && s_DisplayManager->mainDisplay() == this)
        throw ShellAssertionFailure(
            "DisplayConnection for mainScreen should be created with createWithWindow:andView:");
    // An existing view is kept, and showRightAway then has no effect.
    if (m_View != nullptr)
        return;
    m_OwnedWindow = std::make_unique<host::HostWindow>();
    m_OwnedWindow->screenIndex = m_Screen->index;
    m_OwnedWindow->widthPoints = m_Screen->widthPoints;
    m_OwnedWindow->heightPoints = m_Screen->heightPoints;
    m_OwnedView = std::make_unique<host::HostView>();
    m_OwnedView->contentScale = m_Screen->scale;
    // Rounded to the nearest pixel: 333 points at scale 1.5 are 499.5, so 500 pixels.
    m_OwnedView->widthPixels = int(std::lround(double(m_Screen->widthPoints) * double(m_Screen->scale)));
    m_OwnedView->heightPixels = int(std::lround(double(m_Screen->heightPoints) * double(m_Screen->scale)));
    // Must follow the assignments above, since it reads the view's pixel size and scale.
    createWithWindowAndView(m_OwnedWindow.get(), m_OwnedView.get());
    if (showRightAway)
    {
        m_OwnedWindow->visible = true;
        m_OwnedWindow->key = true;
    }
}

void DisplayConnection::shouldShowWindow(bool show)
{
    if (m_Window == nullptr)
        return;
    // A hidden window also gives up its screen, with index -1; showing it again returns it to this
    // connection's screen.
    m_Window->visible = show;
    m_Window->screenIndex = show ? m_Screen->index : -1;
}

// Allocates the surface and its interface objects but builds no buffers; recreateSurface does
// that. An existing surface is kept.
void DisplayConnection::initRendering()
{
    if (m_Surface != nullptr)
        return;
    const int32_t api = ZentuSelectedRenderingAPI();
    if (api == apiMetal)
    {
        // Zeroed memory matters here: the stored sizes start at 0, so the first recreateSurface
        // sees a changed screen size and builds everything.
        auto* surface = static_cast<ZentuDisplaySurfaceMTL*>(std::calloc(1, sizeof(ZentuDisplaySurfaceMTL)));
        MetalShell* shell = GetMetalShell();
        InitDisplaySurfaceObjectsMTL(surface, shell != nullptr ? shell->GetMetalDevice() : nullptr, m_View);
        m_Surface = surface;
    }
    else
    {
        auto* surface = static_cast<ZentuDisplaySurfaceGLES*>(std::calloc(1, sizeof(ZentuDisplaySurfaceGLES)));
        m_GLESLayer = GLESDisplayLayer{m_View, false, false, 0, 0};
        // The surface points into this connection, which must therefore stay at its address while
        // the surface exists; the manager holds connections by unique_ptr for that.
        surface->layer = &m_GLESLayer;
        surface->context = NewSharedGLContext(GetMainGLContext());
        m_Surface = surface;
    }
    // Fixed for the surface's life. The function tables and the casts in surfaceGLES and
    // surfaceMTL depend on it, so it is set before the surface is used.
    m_Surface->api = api;
}

ZentuDisplaySurfaceGLES* DisplayConnection::surfaceGLES() const
{
    // A missing surface fails the same way as one of the wrong interface, so a returned pointer is
    // not null.
    if (m_Surface == nullptr || m_Surface->api == apiMetal)
        throw ShellAssertionFailure("_surface->api != apiMetal");
    return static_cast<ZentuDisplaySurfaceGLES*>(m_Surface);
}

ZentuDisplaySurfaceMTL* DisplayConnection::surfaceMTL() const
{
    if (m_Surface == nullptr || m_Surface->api != apiMetal)
        throw ShellAssertionFailure("_surface->api == apiMetal");
    return static_cast<ZentuDisplaySurfaceMTL*>(m_Surface);
}

// Works in three steps whose order matters: compare the request with the stored values, store the
// new ones, then build from them. It creates the surface on first use.
void DisplayConnection::recreateSurface(const RenderingSurfaceParams& p)
{
    initRendering();
    ZentuDisplaySurfaceBase& s = *m_Surface;
    const DisplaySurfaceFunctions& functions = GetDisplaySurfaceFunctions(s.api);

    const float scale = m_Screen->scale;
    if (m_View != nullptr)
    {
        const float viewScale = m_View->contentScale > 0.0f ? m_View->contentScale : 1.0f;
        // Goes from view pixels to points and on to screen pixels: 1500 pixels at view scale 2 are
        // 750 points, or 2250 pixels on a screen of scale 3.
        m_ScreenSize[0] = double(float(m_View->widthPixels) / viewScale) * double(scale);
        m_ScreenSize[1] = double(float(m_View->heightPixels) / viewScale) * double(scale);
    }

    // Compares with the previous size, so it must run before screenWidth and screenHeight are
    // overwritten below.
    const bool systemChanged = double(s.screenWidth) != m_ScreenSize[0] || double(s.screenHeight) != m_ScreenSize[1];
    const bool msaaSupported = GetDisplaySurfaceCapabilities().msaaSupported;
    // Without multisampling support a requested count neither causes a rebuild nor is stored; 0 is
    // kept instead.
    const bool msaaChanged = msaaSupported && s.sampleCount != p.sampleCount;

    // A new rendering or screen size rebuilds target and depth; otherwise each is rebuilt only for
    // what it depends on.
    const bool sizeChanged = (p.width >= 1 && s.targetWidth != uint32_t(p.width)) ||
                             (p.height >= 1 && s.targetHeight != uint32_t(p.height)) ||
                             (p.width <= 0 && s.targetWidth != s.screenWidth) ||
                             (p.height <= 0 && s.targetHeight != s.screenHeight) || systemChanged;
    // A pixel-buffer target matters only to the colour target, and the depth switch only to the
    // depth buffer, so changing one leaves the other's buffers in place.
    const bool rebuildTarget = sizeChanged || msaaChanged || s.cvBackedTarget != p.cvBackedTarget;
    const bool rebuildDepth = sizeChanged || msaaChanged || s.noDepthAndStencil != p.noDepthAndStencil;

    // The build functions receive nothing but the surface, so the new values have to be in it
    // before they run.
    s.noDepthAndStencil = p.noDepthAndStencil;
    s.screenWidth = uint32_t(m_ScreenSize[0]);
    s.screenHeight = uint32_t(m_ScreenSize[1]);
    // A size below 1 follows the screen: -1 on a 2048-wide screen gives a 2048-wide target, while
    // 1280 is taken as it is.
    s.targetWidth = p.width >= 1 ? uint32_t(p.width) : s.screenWidth;
    s.targetHeight = p.height >= 1 ? uint32_t(p.height) : s.screenHeight;
    s.sampleCount = msaaSupported ? p.sampleCount : 0;
    s.cvBackedTarget = p.cvBackedTarget;
    s.sRGB = p.sRGB;

    // The screen buffer follows the system size, not the rendering size; the second test covers a
    // surface that has none yet.
    const bool rebuildScreen = systemChanged || !functions.hasScreenBuffer(&s);
    if (rebuildScreen)
        functions.buildScreenBuffer(&s);
    if (rebuildTarget)
        functions.buildTargetBuffers(&s);
    if (rebuildDepth)
        functions.buildDepthBuffer(&s);
    // Comes last so that it wraps the buffers just built.
    if (rebuildScreen || rebuildTarget)
        functions.wrapEngineBuffers(&s);
}

void DisplayConnection::present()
{
    if (m_Surface == nullptr)
        return;
    const DisplaySurfaceFunctions& functions = GetDisplaySurfaceFunctions(m_Surface->api);
    functions.preparePresent(m_Surface);
    functions.presentScreen(m_Surface);
    // A requested size is applied only now, after the frame drawn at the old size has been shown.
    if (!m_NeedRecreateSurface)
        return;
    ZentuDisplaySurfaceBase& s = *m_Surface;
    // Apart from the size, the surface's current settings are passed back in, so the rebuild
    // changes nothing else.
    const RenderingSurfaceParams params = {
        s.sampleCount,       int32_t(m_RequestedRenderingSize[0]), int32_t(m_RequestedRenderingSize[1]), s.sRGB,
        s.noDepthAndStencil, s.cvTextureCache != nullptr ? 1 : 0};
    recreateSurface(params);
    m_NeedRecreateSurface = false;
    // Records what was really built: a request of 0 x 0 turns into the screen's size here.
    m_RequestedRenderingSize[0] = double(s.targetWidth);
    m_RequestedRenderingSize[1] = double(s.targetHeight);
}

// Only the last request before a present counts, as each one overwrites the one before.
void DisplayConnection::requestRenderingResolution(double width, double height)
{
    m_RequestedRenderingSize[0] = width;
    m_RequestedRenderingSize[1] = height;
    m_NeedRecreateSurface = true;
}

// ---- DisplayManager --------------------------------------------------------------------------------

void DisplayManager::Initialize(host::Host& host)
{
    if (s_DisplayManager != nullptr)
        throw ShellAssertionFailure("[DisplayManager Initialize] called after creating handler");
    // Runs only for the first manager, because a second Initialize throws above.
    RegisterDisplayNatives();
    s_DisplayManager = new DisplayManager(const_cast<host::HostScreen&>(host.MainScreen()));
}

DisplayManager* DisplayManager::Instance()
{
    return s_DisplayManager;
}

// Can be called without a manager, since deleting null does nothing, and Initialize may be called
// again afterwards.
void DisplayManager::Destroy()
{
    delete s_DisplayManager;
    s_DisplayManager = nullptr;
}

DisplayManager::DisplayManager(host::HostScreen& mainScreen) : m_MainScreen(&mainScreen)
{
    // The connections' createView asks the singleton which one is the main display.
    if (s_DisplayManager == nullptr)
        s_DisplayManager = this;
    // Registers the main screen and any external ones; the main connection can be looked up only
    // after this.
    for (host::HostScreen* screen : screens())
        registerScreen(screen);
    m_MainDisplay = display(m_MainScreen);
}

DisplayManager::~DisplayManager()
{
    // Connections free their surfaces while Instance still answers this manager, so release code
    // can go on asking about displays.
    m_Connections.clear();
    if (s_DisplayManager == this)
        s_DisplayManager = nullptr;
}

std::vector<host::HostScreen*> DisplayManager::screens() const
{
    // The main screen comes first and the external ones follow in order, so an external screen's
    // place in this list equals its index.
    std::vector<host::HostScreen*> list{m_MainScreen};
    for (const auto& screen : m_ExternalScreens)
        list.push_back(screen.get());
    return list;
}

void DisplayManager::registerScreen(host::HostScreen* screen)
{
    auto connection = std::make_unique<DisplayConnection>(screen);
    for (Entry& entry : m_Connections)
        if (entry.screen == screen)
        {
            // Registering a known screen replaces its connection in place; the old one is
            // destroyed and frees its surface.
            entry.connection = std::move(connection);
            return;
        }
    m_Connections.push_back(Entry{screen, std::move(connection)});
}

DisplayConnection* DisplayManager::display(const void* screen) const
{
    for (const Entry& entry : m_Connections)
        if (entry.screen == screen)
            return entry.connection.get();
    return nullptr;
}

void DisplayManager::startFrameRendering()
{
    enumerateDisplaysWithBlock(
        [](DisplayConnection& connection)
        {
            ZentuDisplaySurfaceBase* surface = connection.surface();
            GetDisplaySurfaceFunctions(surface->api).beginDisplayFrame(surface);
        });
}

void DisplayManager::endFrameRendering()
{
    enumerateDisplaysWithBlock(
        [](DisplayConnection& connection)
        {
            ZentuDisplaySurfaceBase* surface = connection.surface();
            GetDisplaySurfaceFunctions(surface->api).endDisplayFrame(surface);
        });
}

void DisplayManager::present()
{
    enumerateDisplaysWithBlock([](DisplayConnection& connection) { connection.present(); });
}

host::HostScreen* DisplayManager::screenDidConnect(int widthPoints, int heightPoints, float scale)
{
    auto screen = std::make_unique<host::HostScreen>();
    // External screens count from 1: with two already present, the next gets index 3.
    screen->index = int(m_ExternalScreens.size()) + 1;
    screen->widthPoints = widthPoints;
    screen->heightPoints = heightPoints;
    screen->scale = scale;
    // The address stays valid while the list grows, because the list holds pointers and the screen
    // itself does not move.
    host::HostScreen* handle = screen.get();
    m_ExternalScreens.push_back(std::move(screen));
    // Must come before the update, which lists only external screens that count as available.
    registerScreen(handle);
    updateDisplayListInZentu();
    return handle;
}

bool DisplayManager::screenDidDisconnect(int index)
{
    // Accepts 1 up to the number of external screens, so index 0 cannot remove the main one.
    if (index < 1 || size_t(index) > m_ExternalScreens.size())
        return false;
    screenDidDisconnect(m_ExternalScreens[size_t(index) - 1].get());
    return true;
}

// Takes a screen apart from the outside in: cameras, connection, then the screen object, and
// reports the shorter list at the end.
void DisplayManager::screenDidDisconnect(host::HostScreen* screen)
{
    if (screen == m_MainScreen)
        return;
    for (auto entry = m_Connections.begin(); entry != m_Connections.end(); ++entry)
    {
        if (entry->screen != screen)
            continue;
        // Has to happen while the buffers exist, because erasing the connection below frees the
        // surface that names them.
        if (ZentuDisplaySurfaceBase* surface = entry->connection->surface())
            s_DisplayHooks.detachCamerasFromDisplayBuffers(surface->renderColorBuffer, surface->renderDepthBuffer);
        m_Connections.erase(entry);
        break;
    }
    // The screen is freed only after its connection, which points to it. From here on the handle
    // may no longer be dereferenced.
    for (auto owned = m_ExternalScreens.begin(); owned != m_ExternalScreens.end(); ++owned)
        if (owned->get() == screen)
        {
            m_ExternalScreens.erase(owned);
            break;
        }
    // Closes the gap in the indices: after removing 2 from 1, 2, 3, the old 3 becomes 2. An index
    // is therefore no lasting identity; the handle is.
    for (size_t i = 0; i < m_ExternalScreens.size(); ++i)
        m_ExternalScreens[i]->index = int(i) + 1;
    updateDisplayListInZentu();
}

void DisplayManager::updateDisplayListInZentu()
{
    // The main screen is always reported, first, even while it has no connection (a headless run): an
    // empty list would leave scripts holding a main display that is no longer listed.
    std::vector<void*> handles{m_MainScreen};
    for (host::HostScreen* screen : screens())
        if (screen != m_MainScreen && displayAvailable(screen))
            handles.push_back(screen);
    // The array lives only for this call, so a hook that needs the handles later must copy them.
    s_DisplayHooks.updateDisplayList(handles.data(), int(handles.size()));
}

// ---- The engine's functions ------------------------------------------------------------------------

int AppGetDisplayCount()
{
    return s_DisplayManager != nullptr ? s_DisplayManager->displayCount() : 0;
}

bool AppIsDisplayAvailable(const void* screen)
{
    return ConnectionOf(screen) != nullptr;
}

void AppGetDisplaySystemSize(const void* screen, int32_t* width, int32_t* height)
{
    *width = 0;
    *height = 0;
    DisplayConnection* connection = ConnectionOf(screen);
    if (connection == nullptr)
        return;
    // Asking for the size may create the window, view and surface of a secondary display, so this
    // is more than a read.
    AppPrepareDisplay(*connection);
    if (const ZentuDisplaySurfaceBase* surface = connection->surface())
    {
        *width = int32_t(surface->screenWidth);
        *height = int32_t(surface->screenHeight);
    }
}

void AppGetDisplayRenderBuffers(const void* screen, RenderSurfaceBase** color, RenderSurfaceBase** depth)
{
    // Either out may be null when the caller wants just one buffer. Both are cleared first, so an
    // unknown screen yields null buffers.
    if (color != nullptr)
        *color = nullptr;
    if (depth != nullptr)
        *depth = nullptr;
    DisplayConnection* connection = ConnectionOf(screen);
    if (connection == nullptr)
        return;
    AppPrepareDisplay(*connection);
    const ZentuDisplaySurfaceBase* surface = connection->surface();
    if (surface == nullptr)
        return;
    if (color != nullptr)
        *color = surface->renderColorBuffer;
    if (depth != nullptr)
        *depth = surface->renderDepthBuffer;
}

void AppRequestRenderingResolution(const void* screen, int32_t width, int32_t height)
{
    DisplayConnection* connection = ConnectionOf(screen);
    if (connection == nullptr)
        return;
    AppPrepareDisplay(*connection);
    // The manager cannot be null here, since a connection was found through it. The main display's
    // request goes to the engine's hook, while another display keeps its own until its next
    // present.
    if (connection == s_DisplayManager->mainDisplay())
        s_DisplayHooks.requestDisplayResolution(uint32_t(width), uint32_t(height));
    else
        connection->requestRenderingResolution(double(width), double(height));
}

void AppStartFrameRendering()
{
    if (s_DisplayManager != nullptr)
        s_DisplayManager->startFrameRendering();
}

void* AppGetMainDisplayContext()
{
    DisplayConnection* main = s_DisplayManager != nullptr ? s_DisplayManager->mainDisplay() : nullptr;
    // Testing for Metal here keeps surfaceGLES below from throwing; under Metal or before the
    // first surface the answer is null.
    if (main == nullptr || main->surface() == nullptr || main->surface()->api == apiMetal)
        return nullptr;
    return main->surfaceGLES()->context;
}

void RequestDisplayResolution(uint32_t width, uint32_t height)
{
    // One zero side is enough to be reported as native: 0 x 720 prints the native message, though
    // both values are still passed on.
    if (width == 0 || height == 0)
        PrintToConsole("Requesting Native Resolution\n");
    else
        PrintToConsole("Requesting Resolution: %ux%u\n", width, height);
    // Without a screen manager the request ends with the message. The last two arguments mark
    // their settings as not requested.
    if (ScreenManager* screen = GetScreenManagerPtr())
        screen->RequestResolution(int32_t(width), int32_t(height), ScreenManager::kNotRequested,
                                  ScreenManager::kNotRequested);
}
