#pragma once
// ScreenManagerIPhone: the player's screen manager. The engine does not choose the screen's size: it
// follows the drawing surface the shell makes, corrected to the surface's aspect, unless a resolution
// request asked for a size of its own (which then turns with the orientation). The size and the
// orientations live in module state, which the shell's surface reports update even before the
// engine (and this manager) exists. Main thread only.
#include "Runtime/Player/ScreenManager.h"

class ScreenManagerIPhone : public ScreenManager
{
public:
    void RequestResolution(int32_t width, int32_t height, int32_t fullscreen, int32_t refreshRate) override;
    // The size follows the surface: nothing to apply.
    bool SetResolutionImmediate(int32_t, int32_t, bool, int32_t) override { return true; }
    Resolution GetCurrentResolution() const override;
    // 15 while the idle timer runs, -1 while it is off; -1 turns it off, anything else on.
    int32_t GetSleepTimeout() const override;
    void SetSleepTimeout(int32_t timeout) override;
    int32_t GetWidth() const override;
    int32_t GetHeight() const override;
    float GetDPI() const override;
    void RequestOrientation(int32_t orientation) override;
    int32_t GetScreenOrientation() const override;
    // The view controllers turn the screen; asking the manager to do it is a mistake it reports.
    void SetScreenOrientation(int32_t orientation) override;
};

// The screen manager factory the shell installs (SetScreenManagerFactory).
ScreenManager* CreateScreenManagerIPhone();

// The shell's report of its drawing surface (pixels) and the orientation it was laid out for;
// answers the orientation corrected to the surface's aspect (0 for an unknown orientation, which
// only records the surface).
int SetScreenSizeFromSurface(unsigned width, unsigned height, int orientation);
// The size reported to the engine; cameras without an aspect of their own follow it.
void SetScreenSize(int width, int height);
// The requested orientation, or the current one under automatic rotation.
int GetResolvedRequestedOrientation();
bool IsAutoRotationRequested();
// A requested size is kept in the orientation's aspect: portrait taller than wide, landscape wider.
void UpdateScreenSizeForOrientation(int orientation);
// The size the shell's drawing surface should render at: the requested size where there is one,
// else the screen's.
void GetRequestedSurfaceSize(int32_t& width, int32_t& height);
// Back to the state at start (no surface, no request): each launch of the shell starts from it.
void ResetScreenState();
