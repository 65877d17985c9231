#pragma once
// HeadlessScreenManager: the platform's screen manager when there is no window: a screen of a
// configured size, density and refresh rate, on a device held in a configured orientation.
// Resolution changes are applied at once; the cursor and sleep settings are kept as state.
#include "Runtime/Player/ScreenManager.h"

struct HeadlessScreenConfig
{
    int32_t width = 1024;
    int32_t height = 768;
    float dpi = 96.0f;
    int32_t refreshRate = 60;
    // The orientation the device is held in (a ScreenManager::Orientation code 1-4).
    int32_t deviceOrientation = ScreenManager::kPortrait;
};

class HeadlessScreenManager : public ScreenManager
{
public:
    explicit HeadlessScreenManager(const HeadlessScreenConfig& config);

    // Positive sizes only: anything else logs an error and keeps the current resolution.
    bool SetResolutionImmediate(int32_t width, int32_t height, bool fullscreen, int32_t refreshRate) override;
    // The configured resolution, the only one the screen offers.
    Resolutions GetResolutions() const override;
    Resolution GetCurrentResolution() const override { return {m_Width, m_Height, m_RefreshRate}; }
    bool GetShowCursor() const override { return m_CursorVisible; }
    void SetShowCursor(bool visible) override { m_CursorVisible = visible; }
    bool GetCursorLock() const override { return m_CursorLocked; }
    // A lock is refused while cursor locking is not allowed.
    void SetCursorLock(bool locked) override { m_CursorLocked = locked && m_AllowCursorLock; }
    int32_t GetSleepTimeout() const override { return m_SleepTimeout; }
    void SetSleepTimeout(int32_t timeout) override { m_SleepTimeout = timeout; }
    int32_t GetWidth() const override { return m_Width; }
    int32_t GetHeight() const override { return m_Height; }
    float GetDPI() const override { return m_DPI; }
    // Codes 1-4 apply at once; 5 follows the device when its orientation is allowed.
    void RequestOrientation(int32_t orientation) override;

    // The device turned (a ScreenManager::Orientation code 1-4); the screen follows under automatic
    // rotation when the orientation is allowed.
    void SetDeviceOrientation(int32_t orientation);

protected:
    void AttemptRotationToDeviceOrientation() override;

private:
    const HeadlessScreenConfig m_Config;
    int32_t m_Width;
    int32_t m_Height;
    float m_DPI;
    int32_t m_RefreshRate;
    int32_t m_DeviceOrientation;
    int32_t m_SleepTimeout;
    bool m_CursorLocked;
};

// The configuration CreateScreenManager gives the next headless screen manager.
void SetHeadlessScreenConfig(const HeadlessScreenConfig& config);
const HeadlessScreenConfig& GetHeadlessScreenConfig();
