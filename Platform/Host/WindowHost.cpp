/*
 * Runs a host inside one SDL window, turning SDL's event queue into host events and the display's
 * pixels into window contents. Create brings up SDL and the window, and hands the window to both a
 * display surface that borrows it and the WindowHost that later destroys it. WaitForRefresh paces
 * the main thread against the steady clock, drains the queue through HandleSdlEvent, then samples
 * the arrow keys. HandleSdlEvent keeps the little state that translation needs: focus, the mouse
 * button, the window size and the list of controllers. Presenting goes the other way, from the
 * off-screen image through a pixel buffer into the window's surface.
 */
#include "Platform/Host/WindowHost.h"

#include <SDL2/SDL.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <cstring>
#include <thread>

#include "Platform/Host/GLDisplaySurface.h"
#include "Runtime/Core/Utilities/Logging.h"

// Handed to posix_spawnp so that the opened program inherits this process's environment; POSIX
// leaves the declaration to the program.
extern char** environ;


namespace host
{
namespace
{
// The steady clock does not jump when the system time is changed, so deadlines and differences
// stay valid; its zero point is arbitrary and only differences mean anything.
double RealSeconds()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// The window's image is the display the device renders into (the OpenGL ES display framebuffer when
// Mesa gives a context, else memory); presenting copies it into the window's own surface.
class WindowDisplaySurface : public HostDisplaySurface
{
public:
    // The base and the off-screen image get the same size. The window is only borrowed here, so it
    // has to outlive this surface.
    WindowDisplaySurface(SDL_Window* window, int width, int height)
        : HostDisplaySurface(width, height), m_Image(CreateHeadlessDisplaySurface(width, height)), m_Target(window)
    {
    }

    // Both sizes must change together: Present steps through the image's pixels with a row length
    // taken from the base's m_Width.
    void Resize(int width, int height) override
    {
        HostDisplaySurface::Resize(width, height);
        m_Image->Resize(width, height);
    }
    void MakeCurrent() override { m_Image->MakeCurrent(); }
    void Clear(float red, float green, float blue, float alpha) override { m_Image->Clear(red, green, blue, alpha); }
    bool ReadPixels(std::vector<uint8_t>& rgba) const override { return m_Image->ReadPixels(rgba); }

    void Present() override
    {
        HostDisplaySurface::Present();
        m_Image->Present();
        // Fetched anew on each present because SDL invalidates a window's surface when the window
        // changes size. When there is no surface or the pixels cannot be read, the window keeps
        // its previous contents.
        SDL_Surface* target = SDL_GetWindowSurface(m_Target);
        if (target == nullptr || !m_Image->ReadPixels(m_Pixels))
            return;
        // Only the overlap is copied, so neither buffer is overrun while image and window differ
        // in size. A 320-pixel-wide image in a 300-pixel-wide window copies 300 pixels a row, yet
        // still steps 1280 bytes (320 * 4) from one source row to the next.
        const int width = std::min(m_Width, target->w);
        const int height = std::min(m_Height, target->h);
        SDL_LockSurface(target);
        // ABGR8888 names a packed 32-bit value; on a little-endian machine its bytes lie in memory
        // as R, G, B, A, the order ReadPixels delivers. SDL converts to whatever format the window
        // has.
        SDL_ConvertPixels(width, height, SDL_PIXELFORMAT_ABGR8888, m_Pixels.data(), m_Width * 4, target->format->format,
                          target->pixels, target->pitch);
        SDL_UnlockSurface(target);
        SDL_UpdateWindowSurface(m_Target);
    }

private:
    std::unique_ptr<HostDisplaySurface> m_Image;
    SDL_Window* m_Target;
    // Kept between presents so that the buffer's memory can be reused from frame to frame.
    std::vector<uint8_t> m_Pixels;
};

// The host's names of the navigation and deletion keys a GUI text field takes; null for other keys.
const char* FunctionKeyName(SDL_Keycode key)
{
    // A null result makes the key-down handler send nothing for the key; printable characters
    // reach the application through SDL_TEXTINPUT instead.
    switch (key)
    {
    case SDLK_LEFT: return "left";
    case SDLK_RIGHT: return "right";
    case SDLK_UP: return "up";
    case SDLK_DOWN: return "down";
    case SDLK_HOME: return "home";
    case SDLK_END: return "end";
    case SDLK_PAGEUP: return "pageup";
    case SDLK_PAGEDOWN: return "pagedown";
    case SDLK_INSERT: return "insert";
    case SDLK_DELETE: return "delete";
    case SDLK_BACKSPACE: return "backspace";
    default: return nullptr;
    }
}

// The GUI's modifier bits: shift 1, control 2, alt 4, command 8.
int KeyModifiers(Uint16 mod)
{
    // SDL's masks cover the left and right key of each pair. Shift with command held gives 1 | 8 =
    // 9.
    return ((mod & KMOD_SHIFT) ? 1 : 0) | ((mod & KMOD_CTRL) ? 2 : 0) | ((mod & KMOD_ALT) ? 4 : 0) |
           ((mod & KMOD_GUI) ? 8 : 0);
}

// The meaning of the numbers goes by position and depends on the kind: a touch carries {id, x, y},
// a controller element {index, value}. The word holds the phase, key or element name.
HostEvent MakeEvent(HostEventKind kind, std::initializer_list<double> numbers, const std::string& word = "")
{
    HostEvent event;
    event.kind = kind;
    event.numbers = numbers;
    event.word = word;
    return event;
}
} // namespace

std::unique_ptr<WindowHost> WindowHost::Create(const DeviceProfile& profile, std::string& error)
{
    // The window surface must stay a plain memory framebuffer: an accelerated one makes a GLX context
    // current on this thread, which the display's EGL context already holds.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS | SDL_INIT_GAMECONTROLLER) != 0)
    {
        error = std::string("no window can be opened: ") + SDL_GetError();
        return nullptr;
    }
    // A desktop window shows the phone's screen one pixel a point: the profile's scale would make it
    // larger than most desktops.
    const int width = profile.screenWidthPoints;
    const int height = profile.screenHeightPoints;
    SDL_Window* window = SDL_CreateWindow("Zentu", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                          width, height, SDL_WINDOW_SHOWN);
    // SDL is shut down here because no WindowHost exists yet whose destructor would do it. The
    // error text is copied first, while SDL still holds it.
    if (window == nullptr)
    {
        error = std::string("the window cannot be created: ") + SDL_GetError();
        SDL_Quit();
        return nullptr;
    }
    auto display = std::make_unique<WindowDisplaySurface>(window, width, height);
    // The constructor is private, so std::make_unique cannot reach it.
    return std::unique_ptr<WindowHost>(new WindowHost(profile, window, std::move(display)));
}

// m_NextRefresh is initialised from m_Start, which works because the class declares m_Start first;
// members are initialised in declaration order, not in the order written here.
WindowHost::WindowHost(const DeviceProfile& profile, void* window, std::unique_ptr<HostDisplaySurface> display)
    : Host(profile, std::move(display)), m_SdlWindow(window), m_Start(RealSeconds()), m_NextRefresh(m_Start)
{
    m_Window.visible = true;
    m_View.contentScale = 1.0f;
}

WindowHost::~WindowHost()
{
    // The display holds a plain pointer to the window, so it goes first. Left to the base class,
    // it would be destroyed after this body, when the window and SDL are already gone.
    m_Display.reset();
    SDL_DestroyWindow(static_cast<SDL_Window*>(m_SdlWindow));
    SDL_Quit();
}

// Seconds since construction, so the host's time starts near zero.
double WindowHost::Now() const
{
    return RealSeconds() - m_Start;
}

void WindowHost::WaitForRefresh(HostApplication& application)
{
    // The deadline advances by a fixed step rather than from the current time, so small delays do
    // not add up. At 60 Hz, a call 40 ms past its deadline does not sleep, and immediate further
    // calls are about 23 and 7 ms late, so they do not sleep either; the one after that waits
    // again.
    m_NextRefresh += kRefreshInterval;
    const double now = RealSeconds();
    if (m_NextRefresh > now)
        std::this_thread::sleep_for(std::chrono::duration<double>(m_NextRefresh - now));
    else if (now - m_NextRefresh > 0.25)
        m_NextRefresh = now; // a long stall (debugger, suspended process) does not replay its refreshes
    SDL_Event event;
    // The queue is emptied on each refresh. Once an event has made the host exit, the remaining
    // events and the tilt sample are dropped.
    while (SDL_PollEvent(&event))
    {
        HandleSdlEvent(application, &event);
        if (IsExiting())
            return;
    }
    // The arrow keys stand in for tilting the device.
    const Uint8* keys = SDL_GetKeyboardState(nullptr);
    // SDL updates this key array while events are polled, so it is read after the loop. Entries
    // are 0 or 1: right alone gives x = 1 and a sample of {0.5, 0, -1}, while right and left
    // together cancel out and send nothing.
    const double x = double(keys[SDL_SCANCODE_RIGHT]) - double(keys[SDL_SCANCODE_LEFT]);
    const double y = double(keys[SDL_SCANCODE_UP]) - double(keys[SDL_SCANCODE_DOWN]);
    if (x != 0 || y != 0)
        application.HandleEvent(MakeEvent(HostEventKind::kAcceleration, {x * 0.5, y * 0.5, -1.0}));
}

// The index is a position in the list, not a lasting identity: it shifts when an earlier
// controller is removed. Callers ignore events for which this returns -1.
int WindowHost::ControllerIndex(int instanceId) const
{
    for (size_t i = 0; i < m_ControllerIds.size(); ++i)
        if (m_ControllerIds[i] == instanceId)
            return int(i);
    return -1;
}

// SDL is told only about real changes. The base call comes last because the tests compare against
// the state it is about to replace.
void WindowHost::SetTextInputActive(bool active)
{
    if (active && !IsTextInputActive())
        SDL_StartTextInput();
    else if (!active && IsTextInputActive())
        SDL_StopTextInput();
    Host::SetTextInputActive(active);
}

void WindowHost::LaunchURL(const std::string& url)
{
    // The URL is one argument of xdg-open: no shell ever reads it.
    std::string program = "xdg-open";
    // argv needs writable char pointers, so the strings are local copies; they only have to live
    // until posix_spawnp returns.
    std::string argument = url;
    char* const argv[] = {program.data(), argument.data(), nullptr};
    pid_t child = 0;
    // posix_spawnp returns the error number itself instead of setting errno, which is why strerror
    // is given the result.
    const int error = posix_spawnp(&child, "xdg-open", nullptr, nullptr, argv, environ);
    if (error != 0)
    {
        PrintErrorToConsole("\"%s\" cannot be opened: xdg-open cannot be started (%s)\n", url.c_str(),
                            std::strerror(error));
        return;
    }
    // Reaped without blocking the main thread.
    std::thread([child] { waitpid(child, nullptr, 0); }).detach();
}

void WindowHost::Touch(HostApplication& application, const char* phase, double id, double x, double y)
{
    application.HandleEvent(MakeEvent(HostEventKind::kTouch, {id, x, y}, phase));
}

// Takes a plain pointer so that the class's header needs no SDL types; raw must point at an
// SDL_Event.
void WindowHost::HandleSdlEvent(HostApplication& application, const void* raw)
{
    const SDL_Event& event = *static_cast<const SDL_Event*>(raw);
    switch (event.type)
    {
    case SDL_QUIT:
        Terminate();
        break;
    case SDL_WINDOWEVENT:
        switch (event.window.event)
        {
        case SDL_WINDOWEVENT_FOCUS_GAINED:
            // The host starts out active, so the focus event of a newly shown window delivers
            // nothing. Repeated gains or losses are swallowed in the same way.
            if (!m_Active)
            {
                m_Active = true;
                DeliverBecomeActive(application);
            }
            break;
        case SDL_WINDOWEVENT_FOCUS_LOST:
            if (m_Active)
            {
                m_Active = false;
                DeliverResignActive(application);
            }
            break;
        case SDL_WINDOWEVENT_MINIMIZED:
            DeliverEnterBackground(application);
            break;
        case SDL_WINDOWEVENT_RESTORED:
            DeliverEnterForeground(application);
            break;
        case SDL_WINDOWEVENT_CLOSE:
            Terminate();
            break;
        case SDL_WINDOWEVENT_SIZE_CHANGED:
            // Stored before the application hears of the resize; later finger positions are scaled
            // by these values.
            m_Window.widthPoints = event.window.data1;
            m_Window.heightPoints = event.window.data2;
            application.HandleEvent(MakeEvent(HostEventKind::kResize, {double(event.window.data1), double(event.window.data2)}));
            break;
        default:
            break;
        }
        break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
        // Fingers arrive as finger events too; their synthesised mouse copies would count twice.
        if (event.button.which == SDL_TOUCH_MOUSEID || event.button.button != SDL_BUTTON_LEFT)
            break;
        // Remembered so that motion counts as a touch only while the left button is held; plain
        // hovering is ignored.
        m_MouseDown = event.type == SDL_MOUSEBUTTONDOWN;
        Touch(application, m_MouseDown ? "began" : "ended", 0, event.button.x, event.button.y);
        break;
    case SDL_MOUSEMOTION:
        if (m_MouseDown && event.motion.which != SDL_TOUCH_MOUSEID)
            Touch(application, "moved", 0, event.motion.x, event.motion.y);
        break;
    case SDL_FINGERDOWN:
    case SDL_FINGERUP:
    case SDL_FINGERMOTION:
    {
        // A finger at 0.5 across a window 320 points wide arrives as x = 160. SDL's finger 0
        // becomes touch 1.
        const char* phase = event.type == SDL_FINGERDOWN ? "began" : event.type == SDL_FINGERUP ? "ended" : "moved";
        // Finger positions are fractions of the window; identifiers above 0 keep 0 for the mouse.
        Touch(application, phase, double(event.tfinger.fingerId) + 1.0, event.tfinger.x * m_Window.widthPoints,
              event.tfinger.y * m_Window.heightPoints);
        break;
    }
    case SDL_CONTROLLERDEVICEADDED:
        // Every SDL game controller has the extended profile's elements; its index is its place in
        // the list of connected controllers.
        if (SDL_GameController* pad = SDL_GameControllerOpen(event.cdevice.which))
        {
            // For an added device, which is a device index; in the removal, axis and button events
            // it is the joystick's instance id. The instance id is therefore what gets stored, so
            // that ControllerIndex can match those later events.
            m_ControllerIds.push_back(SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(pad)));
            application.HandleEvent(
                MakeEvent(HostEventKind::kGamepadConnect, {double(m_ControllerIds.size() - 1)}, "extended"));
        }
        break;
    case SDL_CONTROLLERDEVICEREMOVED:
        // The place is looked up before the erase, so the event carries the number the controller
        // had. Later controllers then move down one: with ids {3, 5, 7}, removing 5 reports index
        // 1, and 7 has index 1 from then on.
        if (const int index = ControllerIndex(event.cdevice.which); index >= 0)
        {
            m_ControllerIds.erase(m_ControllerIds.begin() + index);
            application.HandleEvent(MakeEvent(HostEventKind::kGamepadDisconnect, {double(index)}));
        }
        break;
    case SDL_CONTROLLERAXISMOTION:
    {
        // Indexed directly by SDL's axis number, so the order must follow SDL_GameControllerAxis;
        // the bound of 6 below must match the number of entries.
        static const char* const kAxisElements[] = {"left-x", "left-y", "right-x", "right-y", "l2", "r2"};
        const int index = ControllerIndex(event.caxis.which);
        if (event.caxis.axis >= 6 || index < 0)
            break;
        // A stick pushed fully right, 32767, gives 1.0; triggers start at 0 and reach 1.0.
        double value = event.caxis.value / 32767.0;
        // SDL's sticks point y down; the controller framework's point y up.
        if (event.caxis.axis == SDL_CONTROLLER_AXIS_LEFTY || event.caxis.axis == SDL_CONTROLLER_AXIS_RIGHTY)
            value = -value;
        application.HandleEvent(MakeEvent(HostEventKind::kGamepadElement, {double(index), value},
                                          kAxisElements[event.caxis.axis]));
        break;
    }
    case SDL_CONTROLLERBUTTONDOWN:
    case SDL_CONTROLLERBUTTONUP:
    {
        const bool down = event.type == SDL_CONTROLLERBUTTONDOWN;
        // Stays null for buttons without a counterpart in the switch, and the event is then
        // dropped. The release of start is dropped too, so the application sees only a 1.0 for
        // "pause".
        const char* element = nullptr;
        switch (event.cbutton.button)
        {
        case SDL_CONTROLLER_BUTTON_A: element = "a"; break;
        case SDL_CONTROLLER_BUTTON_B: element = "b"; break;
        case SDL_CONTROLLER_BUTTON_X: element = "x"; break;
        case SDL_CONTROLLER_BUTTON_Y: element = "y"; break;
        case SDL_CONTROLLER_BUTTON_LEFTSHOULDER: element = "l1"; break;
        case SDL_CONTROLLER_BUTTON_RIGHTSHOULDER: element = "r1"; break;
        case SDL_CONTROLLER_BUTTON_DPAD_UP: element = "up"; break;
        case SDL_CONTROLLER_BUTTON_DPAD_RIGHT: element = "right"; break;
        case SDL_CONTROLLER_BUTTON_DPAD_DOWN: element = "down"; break;
        case SDL_CONTROLLER_BUTTON_DPAD_LEFT: element = "left"; break;
        case SDL_CONTROLLER_BUTTON_START: element = down ? "pause" : nullptr; break; // the pause button acts on press
        default: break;
        }
        const int index = ControllerIndex(event.cbutton.which);
        if (element != nullptr && index >= 0)
            application.HandleEvent(MakeEvent(HostEventKind::kGamepadElement, {double(index), down ? 1.0 : 0.0}, element));
        break;
    }
    // SDL repeats key-down events while a key is held, so a held arrow or backspace repeats here.
    // The arrow keys are reported by name as well as tilting the device.
    case SDL_KEYDOWN:
        // While the system keyboard is up, Return is its return key and Escape cancels it.
        if (IsTextInputActive() && (event.key.keysym.sym == SDLK_RETURN || event.key.keysym.sym == SDLK_ESCAPE))
            application.HandleEvent(MakeEvent(HostEventKind::kKeyboardKey, {},
                                              event.key.keysym.sym == SDLK_RETURN ? "return" : "escape"));
        else if (const char* name = FunctionKeyName(event.key.keysym.sym))
            application.HandleEvent(
                MakeEvent(HostEventKind::kKeyboardKey, {double(KeyModifiers(event.key.keysym.mod))}, name));
        break;
    case SDL_TEXTINPUT:
    {
        // Typed characters go in the event's text field rather than in word, which carries names.
        // SDL supplies them as UTF-8, and one event may hold several characters.
        HostEvent text = MakeEvent(HostEventKind::kKeyboardText, {});
        text.text = event.text.text;
        application.HandleEvent(text);
        break;
    }
    default:
        break;
    }
}
} // namespace host
