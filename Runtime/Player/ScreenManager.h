#pragma once
// ScreenManager: the engine's view of the screen: its size and density, the pending resolution
// request, the cursor state, and the orientations the application allows and asks for. This is the
// base; the platform's class (the shell's, or HeadlessScreenManager without one) answers the platform-dependent operations.
//
// One instance, created by CreateScreenManager during engine initialisation and destroyed by
// DestroyScreenManager during cleanup; not an engine object, not serialized. Main thread only.
// The player loop applies a pending resolution request at the end of every frame.
#include <cstdint>
#include <vector>

#include "Runtime/Core/Memory/STLAllocator.h"

class Object;

class ScreenManager
{
public:
    struct Resolution
    {
        int32_t width;
        int32_t height;
        int32_t refreshRate;
    };
    typedef std::vector<Resolution, stl_allocator<Resolution, kMemManager>> Resolutions;

    // Orientation codes (RequestOrientation, GetScreenOrientation).
    enum Orientation
    {
        kPortrait = 1,
        kPortraitUpsideDown = 2,
        kLandscapeLeft = 3,
        kLandscapeRight = 4,
        kAutoRotation = 5
    };
    // Bits of the allowed-orientation set.
    enum OrientationBit
    {
        kAllowPortrait = 1,
        kAllowPortraitUpsideDown = 2,
        kAllowLandscapeLeft = 4,
        kAllowLandscapeRight = 8
    };
    // -1 in a requested value: not requested.
    static constexpr int32_t kNotRequested = -1;

    ScreenManager();
    virtual ~ScreenManager();
    ScreenManager(const ScreenManager&) = delete;
    ScreenManager& operator=(const ScreenManager&) = delete;

    // Stores the four values as the pending request (-1 for a value not requested).
    virtual void RequestResolution(int32_t width, int32_t height, int32_t fullscreen, int32_t refreshRate);
    // Applies the pending request with the current values standing in for what was not requested,
    // then clears it; false when nothing was requested.
    virtual bool ApplyPendingResolution();
    // Applies a resolution now; the base has no screen to change and answers false.
    virtual bool SetResolutionImmediate(int32_t width, int32_t height, bool fullscreen, int32_t refreshRate);
    virtual Resolutions GetResolutions() const { return Resolutions(); }
    virtual Resolution GetResolution() const { return GetCurrentResolution(); }
    // The base: the screen's width and height at refresh rate 0.
    virtual Resolution GetCurrentResolution() const { return {GetWidth(), GetHeight(), 0}; }
    virtual bool GetShowCursor() const { return true; }
    virtual void SetShowCursor(bool) {}
    virtual bool GetCursorLock() const { return false; }
    virtual void SetCursorLock(bool) {}
    // -1: the platform's default.
    virtual int32_t GetSleepTimeout() const { return -1; }
    virtual void SetSleepTimeout(int32_t) {}
    virtual bool GetCursorInsideWindow() const { return m_CursorInsideWindow; }
    // Stores it and applies the cursor visibility again, which may depend on it.
    virtual void SetCursorInsideWindow(bool inside);
    virtual int32_t GetWidth() const = 0;
    virtual int32_t GetHeight() const = 0;
    virtual float GetDPI() const { return 0.0f; }
    virtual bool IsFullScreen() const { return m_IsFullscreen; }
    virtual bool IsStereoscopic() const { return false; }
    virtual void RequestOrientation(int32_t orientation) { m_RequestedOrientation = orientation; }
    virtual int32_t GetScreenOrientation() const { return m_ScreenOrientation; }
    virtual void SetScreenOrientation(int32_t orientation) { m_ScreenOrientation = orientation; }
    // Sets or clears one OrientationBit, then lets the platform rotate to the device's orientation if
    // it now may.
    virtual void SetAllowedOrientation(int32_t orientationBit, bool allowed);

    // False also releases a locked cursor.
    void SetAllowCursorLock(bool allow);
    bool GetAllowCursorLock() const { return m_AllowCursorLock; }
    int32_t GetAllowedOrientations() const { return m_AllowedOrientations; }
    int32_t GetRequestedOrientation() const { return m_RequestedOrientation; }
    // The player settings' four autorotation flags become the allowed orientations.
    void SetAllowedOrientationsFromPlayerSettings();
    // Player-settings orientation index 0-3 (portrait, upside down, landscape right, landscape left)
    // requested as its code; other indices do nothing.
    void RequestDefaultOrientation(int32_t index);
    // The texture the shell draws a frame rendered at a lower resolution through, created on first
    // use by the texture module's factory (SetLowerResBlitTextureFactory); null while there is none.
    Object* GetLowerResBlitTexture();

protected:
    // Rotates to the device's current orientation when the allowed set lets it. The base has no
    // device to follow.
    virtual void AttemptRotationToDeviceOrientation() {}

    int32_t m_RequestedWidth;
    int32_t m_RequestedHeight;
    int32_t m_RequestedFullscreen;
    int32_t m_RequestedRefreshRate;
    bool m_CursorVisible;
    bool m_AllowCursorLock;
    bool m_CursorInsideWindow;
    bool m_IsFullscreen;
    int32_t m_AllowedOrientations;
    int32_t m_ScreenOrientation;
    int32_t m_RequestedOrientation;

private:
    void ClearRequest();

    Object* m_LowerResBlitTexture;
};

// Creates the platform's screen manager as the one instance: the installed factory's, else the
// headless one.
void CreateScreenManager();
// The player's shell installs the screen manager of its platform; null goes back to the headless one.
typedef ScreenManager* (*ScreenManagerFactory)();
void SetScreenManagerFactory(ScreenManagerFactory factory);
// Deletes it and clears the instance.
void DestroyScreenManager();
ScreenManager& GetScreenManager();
ScreenManager* GetScreenManagerPtr();

// The texture module's maker of the lower-resolution blit texture: an object constructed under the
// label, not yet registered. Null until that module is present.
typedef Object* (*LowerResBlitTextureFactory)(MemoryLabel label);
void SetLowerResBlitTextureFactory(LowerResBlitTextureFactory factory);
