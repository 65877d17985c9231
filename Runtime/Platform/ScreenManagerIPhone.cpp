/*
 * Keeps the screen's size and orientation in one module-level record that the shell's surface
 * reports write and the manager's getters read. A report enters through SetScreenSizeFromSurface,
 * which corrects the orientation to the surface's aspect, turns a requested size to match and
 * publishes the outcome through SetScreenSize. A request for a resolution or an orientation
 * changes only the requested fields here; the size the getters answer changes at the next
 * SetScreenSize.
 */
#include "Runtime/Platform/ScreenManagerIPhone.h"

#include <utility>

#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Core/Utilities/Logging.h"
#include "Runtime/Core/Memory/Memory.h"
#include "Runtime/Platform/DeviceSettings.h"

namespace
{
struct ScreenState
{
    int32_t surfaceWidth = 0;
    int32_t surfaceHeight = 0;
    int32_t screenWidth = 0;
    int32_t screenHeight = 0;
    // -1 means no request. The readers test for a value above 0, so a request of 0 also falls back
    // to the surface's or the screen's size.
    int32_t requestedWidth = -1;
    int32_t requestedHeight = -1;
    int32_t currentOrientation = 0;
    int32_t requestedOrientation = 0;
};

ScreenState s_Screen;

constexpr int32_t kSleepTimeoutWhileIdleTimerRuns = 15;
constexpr int32_t kNeverSleep = -1;

bool IsPortrait(int orientation)
{
    return orientation == ScreenManager::kPortrait || orientation == ScreenManager::kPortraitUpsideDown;
}

bool IsLandscape(int orientation)
{
    return orientation == ScreenManager::kLandscapeLeft || orientation == ScreenManager::kLandscapeRight;
}
} // namespace

void ScreenManagerIPhone::RequestResolution(int32_t width, int32_t height, int32_t fullscreen, int32_t refreshRate)
{
    ScreenManager::RequestResolution(width, height, fullscreen, refreshRate);
    s_Screen.requestedWidth = width;
    s_Screen.requestedHeight = height;
    // Turns the new request to the orientation in force: 1280 by 720 asked for in portrait is kept
    // as 720 by 1280.
    UpdateScreenSizeForOrientation(GetResolvedRequestedOrientation());
}

ScreenManager::Resolution ScreenManagerIPhone::GetCurrentResolution() const
{
    return {s_Screen.screenWidth, s_Screen.screenHeight, 60};
}

int32_t ScreenManagerIPhone::GetSleepTimeout() const
{
    return IsIdleTimerEnabled() ? kSleepTimeoutWhileIdleTimerRuns : kNeverSleep;
}

void ScreenManagerIPhone::SetSleepTimeout(int32_t timeout)
{
    // The timeout itself is not kept: after a call with 30 the getter answers 15 for as long as
    // the idle timer runs.
    SetIdleTimerEnabled(timeout != kNeverSleep);
}

int32_t ScreenManagerIPhone::GetWidth() const
{
    return s_Screen.screenWidth;
}

int32_t ScreenManagerIPhone::GetHeight() const
{
    return s_Screen.screenHeight;
}

float ScreenManagerIPhone::GetDPI() const
{
    return AppGetScreenDPI();
}

void ScreenManagerIPhone::RequestOrientation(int32_t orientation)
{
    ScreenManager::RequestOrientation(orientation);
    s_Screen.requestedOrientation = orientation;
    // Automatic rotation names no orientation to turn the requested size to, so the current one
    // decides.
    UpdateScreenSizeForOrientation(orientation == kAutoRotation ? s_Screen.currentOrientation : orientation);
}

int32_t ScreenManagerIPhone::GetScreenOrientation() const
{
    return s_Screen.currentOrientation;
}

void ScreenManagerIPhone::SetScreenOrientation(int32_t)
{
    PrintLogToConsole("DO NOT CALL ScreenManagerIPhone::SetScreenOrientation\n");
}

ScreenManager* CreateScreenManagerIPhone()
{
    return ZentuNew<ScreenManagerIPhone>(kMemManager);
}

int SetScreenSizeFromSurface(unsigned width, unsigned height, int orientation)
{
    // Recorded before the test for 0, so that a report with an unknown orientation still updates
    // the surface while the screen size stays as it was.
    s_Screen.surfaceWidth = int32_t(width);
    s_Screen.surfaceHeight = int32_t(height);
    s_Screen.currentOrientation = orientation;
    if (orientation == 0)
        return 0;

    // The surface's aspect wins over what the view controller believed.
    if (height < width && IsPortrait(orientation))
        orientation = orientation == ScreenManager::kPortrait ? ScreenManager::kLandscapeLeft
                                                              : ScreenManager::kLandscapeRight;
    else if (width < height && IsLandscape(orientation))
        orientation = orientation == ScreenManager::kLandscapeLeft ? ScreenManager::kPortraitUpsideDown
                                                                   : ScreenManager::kPortrait;
    // From here on the orientation is the corrected one: a 1920 by 1080 surface reported as
    // kPortrait has become kLandscapeLeft. A square surface corrects nothing. The record's current
    // orientation keeps the value the shell reported.
    UpdateScreenSizeForOrientation(orientation);
    // A fixed request follows the correction; automatic rotation has to stay as it is, or the next
    // report would find it switched off.
    if (s_Screen.requestedOrientation != ScreenManager::kAutoRotation)
        s_Screen.requestedOrientation = orientation;
    // Comes after the turn above, which may have swapped the two requested values. Width and
    // height fall back to the surface separately.
    SetScreenSize(s_Screen.requestedWidth > 0 ? s_Screen.requestedWidth : s_Screen.surfaceWidth,
                  s_Screen.requestedHeight > 0 ? s_Screen.requestedHeight : s_Screen.surfaceHeight);
    return orientation;
}

void SetScreenSize(int width, int height)
{
    s_Screen.screenWidth = width;
    s_Screen.screenHeight = height;
    // The shell can report a surface before the engine exists; then the size is only stored.
    if (RenderManager* renderManager = GetRenderManagerPtr())
        renderManager->UpdateImplicitAspects();
}

int GetResolvedRequestedOrientation()
{
    return IsAutoRotationRequested() ? s_Screen.currentOrientation : s_Screen.requestedOrientation;
}

bool IsAutoRotationRequested()
{
    return s_Screen.requestedOrientation == ScreenManager::kAutoRotation;
}

void UpdateScreenSizeForOrientation(int orientation)
{
    if (s_Screen.requestedWidth <= 0 || s_Screen.requestedHeight <= 0)
        return;
    // Swaps only when the aspect contradicts the orientation, so a repeated call with the same
    // orientation changes nothing.
    const bool swap = (IsPortrait(orientation) && s_Screen.requestedHeight < s_Screen.requestedWidth) ||
                      (IsLandscape(orientation) && s_Screen.requestedWidth < s_Screen.requestedHeight);
    if (swap)
        std::swap(s_Screen.requestedWidth, s_Screen.requestedHeight);
}

void GetRequestedSurfaceSize(int32_t& width, int32_t& height)
{
    width = s_Screen.requestedWidth > 0 ? s_Screen.requestedWidth : s_Screen.screenWidth;
    height = s_Screen.requestedHeight > 0 ? s_Screen.requestedHeight : s_Screen.screenHeight;
}

void ResetScreenState()
{
    s_Screen = ScreenState();
}
