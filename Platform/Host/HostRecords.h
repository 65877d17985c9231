#pragma once
// The platform's objects as the shell sees them: plain records that the host back ends fill and the
// shell reads. They carry no behaviour; the back end that owns the real window keeps them current.
//
// Main thread: written by the host's run loop between frames, read by the shell inside them.
#include <cstdint>

namespace host
{
// One display the platform knows. Sizes in points; pixels are points times scale.
struct HostScreen
{
    int index = 0;
    int widthPoints = 0;
    int heightPoints = 0;
    float scale = 1.0f;
    float dpi = 0.0f;
    bool available = true;
};

struct HostWindow
{
    int screenIndex = 0;
    int widthPoints = 0;
    int heightPoints = 0;
    bool visible = false;
    bool key = false;
};

// The view the engine draws into: its size in pixels is what the display surface is built with.
struct HostView
{
    int widthPixels = 0;
    int heightPixels = 0;
    float contentScale = 1.0f;
    bool multipleTouch = true;
};

enum class TouchPhase : int32_t
{
    kBegan = 0,
    kMoved = 1,
    kStationary = 2,
    kEnded = 3,
    kCancelled = 4,
};

// One finger (or the mouse) as the platform reports it. Positions in view points, origin top left.
struct HostTouch
{
    int64_t identifier = 0;
    TouchPhase phase = TouchPhase::kBegan;
    float x = 0.0f;
    float y = 0.0f;
    float previousX = 0.0f;
    float previousY = 0.0f;
    int tapCount = 1;
    double timestamp = 0.0;
};
} // namespace host
