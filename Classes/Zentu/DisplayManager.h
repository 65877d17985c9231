#pragma once
// DisplayManager: the shell's register of the screens the device drives, the built-in one and any
// external one. Each registered screen has one DisplayConnection owning the screen's window, its view
// and the display surface record (DisplaySurface.h) the engine renders through. The manager follows
// screens being connected and disconnected, tells the engine when the list changes, and runs the frame
// steps (start, end, present) over every display that has a surface.
//
// A screen is named by its HostScreen pointer: the main screen is the host's, external screens are
// owned by the manager from their connection to their disconnection. The plain App* functions at the
// end are what the engine (the managed Display API) calls; a handle that is not registered answers
// zeros and touches nothing.
//
// Main thread only; no locking. The singleton is created lazily.
#include <cstdint>
#include <memory>
#include <vector>

#include "Classes/Zentu/DisplaySurface.h"
#include "Platform/Host/HostRecords.h"

namespace host
{
class Host;
}

class DisplayConnection
{
public:
    // Sets the screen to its preferred mode: the screen size is its points times its scale.
    explicit DisplayConnection(host::HostScreen* screen);
    // Frees the surface (screen, target, depth buffers, engine records), then the view and window.
    ~DisplayConnection();
    DisplayConnection(const DisplayConnection&) = delete;
    DisplayConnection& operator=(const DisplayConnection&) = delete;

    // The main screen's window and view, made by the application controller (not owned).
    void createWithWindowAndView(host::HostWindow* window, host::HostView* view);
    // Secondary screens only: a window and a view of the screen's bounds, shown when asked to.
    void createView(bool useForRendering, bool showRightAway = true);
    void shouldShowWindow(bool show);
    // Allocates the surface record for the selected API when there is none.
    void initRendering();
    void recreateSurface(const RenderingSurfaceParams& params);
    void present();
    // Applied after the display's next present.
    void requestRenderingResolution(double width, double height);

    host::HostScreen* screen() const { return m_Screen; }
    host::HostWindow* window() const { return m_Window; }
    host::HostView* view() const { return m_View; }
    double screenWidth() const { return m_ScreenSize[0]; }
    double screenHeight() const { return m_ScreenSize[1]; }
    bool needRecreateSurface() const { return m_NeedRecreateSurface; }
    double requestedWidth() const { return m_RequestedRenderingSize[0]; }
    double requestedHeight() const { return m_RequestedRenderingSize[1]; }
    ZentuDisplaySurfaceBase* surface() const { return m_Surface; }
    // The record as the API's record; a ShellAssertionFailure for the other API.
    ZentuDisplaySurfaceGLES* surfaceGLES() const;
    ZentuDisplaySurfaceMTL* surfaceMTL() const;

private:
    void freeSurface();

    bool m_NeedRecreateSurface = false;
    double m_RequestedRenderingSize[2] = {-1.0, -1.0};
    host::HostScreen* m_Screen;
    host::HostWindow* m_Window = nullptr;
    host::HostView* m_View = nullptr;
    double m_ScreenSize[2] = {0.0, 0.0};
    ZentuDisplaySurfaceBase* m_Surface = nullptr;
    GLESDisplayLayer m_GLESLayer = {};
    // A secondary screen's own window and view.
    std::unique_ptr<host::HostWindow> m_OwnedWindow;
    std::unique_ptr<host::HostView> m_OwnedView;
};

// How the display manager reaches the engine. Each has a working default; tests replace them.
struct DisplayEngineHooks
{
    // No camera may keep rendering into buffers about to disappear.
    void (*detachCamerasFromDisplayBuffers)(RenderSurfaceBase* color, RenderSurfaceBase* depth);
    // The managed display list changed: the handles of the available screens, main screen first.
    void (*updateDisplayList)(void* const* handles, int count);
    // The main screen's resolution request goes to the engine's screen manager.
    void (*requestDisplayResolution)(uint32_t width, uint32_t height);
    // The player setting that disables the depth and stencil buffers.
    bool (*isDepthAndStencilDisabled)();
};
DisplayEngineHooks& GetDisplayEngineHooks();
void ResetDisplayEngineHooks();

class DisplayManager
{
public:
    // Creates the singleton over the host's screens; a second call is a ShellAssertionFailure
    // ("[DisplayManager Initialize] called after creating handler") and keeps the first.
    static void Initialize(host::Host& host);
    // The singleton; null before Initialize.
    static DisplayManager* Instance();
    // Drops the singleton (shell shutdown and tests).
    static void Destroy();

    explicit DisplayManager(host::HostScreen& mainScreen);
    ~DisplayManager();

    DisplayConnection* mainDisplay() const { return m_MainDisplay; }
    int displayCount() const { return int(m_Connections.size()); }
    // The connection of a screen, null when it is not registered.
    DisplayConnection* display(const void* screen) const;
    bool displayAvailable(const void* screen) const { return display(screen) != nullptr; }
    // Connections that have a surface, in registration order.
    template <class F> void enumerateDisplaysWithBlock(F&& block) const
    {
        for (const Entry& entry : m_Connections)
            if (entry.connection->surface() != nullptr)
                block(*entry.connection);
    }

    void startFrameRendering();
    void endFrameRendering();
    void present();

    // The platform's screen notifications. A connected screen is width x height pixels at scale 1;
    // the answer is its handle.
    host::HostScreen* screenDidConnect(int widthPoints, int heightPoints, float scale = 1.0f);
    // Index in the platform's screen list (0 is the main screen, which cannot go away): false when
    // there is no such external screen.
    bool screenDidDisconnect(int index);
    void screenDidDisconnect(host::HostScreen* screen);
    void updateDisplayListInZentu();

    // The platform's screen list: the main screen first, then the external ones in connection order.
    std::vector<host::HostScreen*> screens() const;

private:
    struct Entry
    {
        host::HostScreen* screen;
        std::unique_ptr<DisplayConnection> connection;
    };

    void registerScreen(host::HostScreen* screen);

    std::vector<Entry> m_Connections;
    std::vector<std::unique_ptr<host::HostScreen>> m_ExternalScreens;
    host::HostScreen* m_MainScreen;
    DisplayConnection* m_MainDisplay = nullptr;
};

// ---- What the engine calls (a display is named by its screen handle) -------------------------------
int AppGetDisplayCount();
bool AppIsDisplayAvailable(const void* screen);
// The display's on-screen size in pixels; zeros for an unknown handle.
void AppGetDisplaySystemSize(const void* screen, int32_t* width, int32_t* height);
// The engine records of the display's colour and depth buffers (each out may be null); nulls for an
// unknown handle.
void AppGetDisplayRenderBuffers(const void* screen, RenderSurfaceBase** color, RenderSurfaceBase** depth);
// The main screen's request goes to the engine's screen manager; another screen's is applied after
// its next present. Nothing for an unknown handle.
void AppRequestRenderingResolution(const void* screen, int32_t width, int32_t height);
void AppStartFrameRendering();
// The GL context of the main display's surface; null without one.
void* AppGetMainDisplayContext();

// The engine's side of a resolution request on the main screen: logs "Requesting Resolution: %ux%u\n",
// or "Requesting Native Resolution\n" when either value is 0, and asks the screen manager.
void RequestDisplayResolution(uint32_t width, uint32_t height);
