#pragma once
// TouchInput: the engine's table of the fingers on the screen. The shell's engine view forwards every
// touch event of the platform (ProcessTouchEvent); once per frame, before the player loop, the table
// is aged (AgeTouchTable): each finger's phase is settled for the frame, the fingers in use are copied
// into the frame's touch list that scripts read (GetFrameTouch), and the slots of fingers that ended
// are freed. From the same list a mouse is simulated for mouse-style code and pointer events are
// queued for the immediate-mode GUI.
//
// Fixed size: 128 slots and a 128-entry frame list; recording and ageing allocate nothing and scan at
// most 128 slots. Only registering a view in a forwarding set allocates (one set node).
// Main thread only; nothing here locks.
#include <cstddef>
#include <cstdint>

// The record scripts receive: ten 32-bit fields in this order.
struct Touch
{
    int32_t fingerId; // the slot holding the finger, 0-127, stable while the finger is down
    float positionX;  // screen pixels, origin bottom left
    float positionY;
    float rawPositionX; // location in the measuring view's points, origin top left
    float rawPositionY;
    float positionDeltaX; // pixels moved during the frame
    float positionDeltaY;
    float timeDelta; // seconds between the finger's events, summed over the frame
    int32_t tapCount;
    int32_t phase; // TouchPhase
};
static_assert(sizeof(Touch) == 40, "Touch is ten 32-bit fields");

enum TouchPhase : int32_t
{
    kTouchBegan = 0,
    kTouchMoved = 1,
    kTouchStationary = 2,
    kTouchEnded = 3,
    kTouchCancelled = 4,
};

constexpr int kMaxTouches = 128;

// A platform view as the touch table sees it: its frame in window points. Views are told apart by
// address; the shell keeps them alive while registered.
struct TouchView
{
    float originX = 0.0f;
    float originY = 0.0f;
    float width = 0.0f;
    float height = 0.0f;
};

// One touch as the platform reports it: identity, the view it began in, its location and previous
// location in window points (origin top left), tap count, timestamp in seconds and phase.
struct PlatformTouch
{
    int64_t identifier = 0;
    const TouchView* view = nullptr;
    float windowX = 0.0f;
    float windowY = 0.0f;
    float previousWindowX = 0.0f;
    float previousWindowY = 0.0f;
    int32_t tapCount = 1;
    double timestamp = 0.0;
    int32_t phase = kTouchBegan;
};

// The view the engine draws into; touches of views registered with mode 1 are measured in it.
void SetTouchEngineView(const TouchView* view);

// Records one platform event: `changed` are the touches the event is about, `all` every touch the
// platform lists with it (a finger the table holds but `all` lacks is cancelled as stale).
void ProcessTouchEvent(const PlatformTouch* changed, size_t changedCount, const PlatformTouch* all, size_t allCount);

// Mode 0: the view's touches are ignored; mode 1: measured in the engine view; any other mode: in
// neither set (measured in their own view). Registering again moves the view.
void AddTouchForwardingView(const TouchView* view, int mode);
void RemoveTouchForwardingView(const TouchView* view);

// Once per frame (skipped by the caller while the player is paused). Ends with the mouse simulation
// and the game-controller poll hook.
void AgeTouchTable();
// The poll run at the end of every ageing (the shell's game controllers); null for none.
void SetTouchAgeingTailHook(void (*hook)());

int GetFrameTouchCount();
// Copies entry index of the frame's list; index must be below GetFrameTouchCount.
bool GetFrameTouch(int index, Touch& out);
// Entries of the frame's list that have neither ended nor been cancelled.
int GetActiveTouchCount();
// The answer of Input.mousePresent on this platform.
inline bool PlatformHasMouse()
{
    return false;
}

// (W * x / w, H * (1 - y / h)) with (w, h) the view's size in points and (W, H) the screen's pixels.
void ConvertViewPointToScreen(const TouchView& view, float x, float y, float screenWidth, float screenHeight,
                              float& outX, float& outY);

// Graphics start-up: the frame counter becomes 1 and the table is cleared. Shutdown clears it too.
// (Both also reset the acceleration state: see MotionInput.h; the callers run that themselves.)
void InitTouchInput();
void ClearTouchTable();
// Everything back to the load state, the view sets and the mouse memory included (tests, shutdown).
void ResetTouchInputForTests();
uint32_t GetTouchFrameCounter();
