// The window back end on SDL2: events of the window system become the application's life cycle and
// touches. Needs a display; under CI it runs in a virtual one (xvfb-run), and skips without any.
#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include <cmath>
#include <string>
#include <vector>

#include "Platform/Host/WindowHost.h"

using namespace host;

namespace
{
// Writes each callback down as a line of text, so a test can compare whole sequences. It also
// feeds the pushed events into SDL from inside the running loop, since Run does not return to the
// test before the end.
class WindowApplication : public HostApplication
{
public:
    std::vector<std::string> log;
    std::vector<SDL_Event> toPush; // pushed once the display link runs
    std::vector<double> tickTimes;

    void DidFinishLaunching(Host& host, const PlatformDictionary&) override
    {
        m_Host = &host;
        log.push_back("launch");
    }
    void DidBecomeActive() override
    {
        log.push_back("active");
        // Becoming active happens again when the focus returns, so the link made the first time is
        // kept.
        if (m_Host->HasDisplayLink())
            return;
        m_Host->CreateDisplayLink(
            [this] {
                tickTimes.push_back(m_Host->Now());
                // An equality test queues the events on one tick only; a "from the second tick on"
                // test would push the whole list again and again.
                if (m_Host->TickCount() == 2)
                    for (SDL_Event& event : toPush)
                        SDL_PushEvent(&event);
            },
            1);
    }
    void WillResignActive() override { log.push_back("resign"); }
    void DidEnterBackground() override { log.push_back("background"); }
    void WillEnterForeground() override { log.push_back("foreground"); }
    void WillTerminate() override { log.push_back("terminate"); }
    void DidReceiveMemoryWarning() override { log.push_back("memwarning"); }
    void HandleEvent(const HostEvent& event) override
    {
        // The three numbers are the touch's identifier, x and y, cut to whole numbers: "touch
        // began 0 10,20".
        if (event.kind == HostEventKind::kTouch)
            log.push_back("touch " + event.word + " " + std::to_string(int(event.numbers[0])) + " " +
                          std::to_string(int(event.numbers[1])) + "," + std::to_string(int(event.numbers[2])));
    }

private:
    Host* m_Host = nullptr;
};

SDL_Event WindowEvent(Uint8 kind)
{
    SDL_Event event{};
    event.type = SDL_WINDOWEVENT;
    event.window.event = kind;
    return event;
}

// A device number of 0 keeps the event apart from SDL_TOUCH_MOUSEID, which marks mouse events that
// SDL makes out of real touches.
SDL_Event MouseButton(Uint32 type, int x, int y)
{
    SDL_Event event{};
    event.type = type;
    event.button.button = SDL_BUTTON_LEFT;
    event.button.which = 0;
    event.button.x = x;
    event.button.y = y;
    return event;
}

// Gives null when no window can be made, which the callers turn into a skip. The scale of 1 lets
// the mouse positions come back as the same numbers in the touches.
std::unique_ptr<WindowHost> CreateOrSkip()
{
    std::string error;
    DeviceProfile profile;
    profile.screenWidthPoints = 160;
    profile.screenHeightPoints = 120;
    profile.scale = 1.0f;
    return WindowHost::Create(profile, error);
}

TEST(WindowHost, WindowEventsBecomeTheLifeCycleAndTheMouseATouch)
{
    std::unique_ptr<WindowHost> host = CreateOrSkip();
    if (!host)
        GTEST_SKIP() << "no display to open a window on";
    WindowApplication application;
    application.toPush = {WindowEvent(SDL_WINDOWEVENT_FOCUS_LOST), WindowEvent(SDL_WINDOWEVENT_MINIMIZED),
                          WindowEvent(SDL_WINDOWEVENT_RESTORED), WindowEvent(SDL_WINDOWEVENT_FOCUS_GAINED),
                          MouseButton(SDL_MOUSEBUTTONDOWN, 10, 20), MouseButton(SDL_MOUSEBUTTONUP, 11, 21),
                          WindowEvent(SDL_WINDOWEVENT_CLOSE)};
    EXPECT_EQ(0, host->Run(application));
    // Drops the "active" that directly follows "launch", as that one belongs to the start; the one
    // after "foreground" stays and is compared.
    std::vector<std::string> lifeCycle;
    for (const std::string& entry : application.log)
        if (entry != "active" || lifeCycle.empty() || lifeCycle.back() != "launch")
            lifeCycle.push_back(entry);
    // The window system may report its own focus changes; the pushed ones arrive in this order.
    const std::vector<std::string> expected = {"resign", "background", "foreground", "active",
                                               "touch began 0 10,20", "touch ended 0 11,21", "terminate"};
    // Takes the last seven entries. The min keeps the start inside the vector when fewer were
    // logged, so a short log fails the comparison instead of reading out of bounds.
    std::vector<std::string> tail(lifeCycle.end() - std::min(lifeCycle.size(), expected.size()), lifeCycle.end());
    EXPECT_EQ(expected, tail);
}

TEST(WindowHost, PresentedImageReachesTheWindow)
{
    std::unique_ptr<WindowHost> host = CreateOrSkip();
    if (!host)
        GTEST_SKIP() << "no display to open a window on";
    host->MainDisplay().Clear(0.0f, 1.0f, 0.0f, 1.0f);
    host->MainDisplay().Present();
    // The surface belongs to the window, so it is not freed here.
    SDL_Surface* surface = SDL_GetWindowSurface(static_cast<SDL_Window*>(host->NativeWindow()));
    ASSERT_NE(nullptr, surface);
    Uint8 r = 0, g = 0, b = 0;
    SDL_LockSurface(surface);
    // Reads the first pixel as 32 bits, which needs a surface of four bytes per pixel; SDL_GetRGB
    // then sorts out the order of the channels.
    SDL_GetRGB(*static_cast<Uint32*>(surface->pixels), surface->format, &r, &g, &b);
    SDL_UnlockSurface(surface);
    EXPECT_EQ(0, r);
    EXPECT_EQ(255, g);
    EXPECT_EQ(0, b);
}
} // namespace
