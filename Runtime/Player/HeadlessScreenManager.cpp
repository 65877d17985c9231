/*
 * Simulates a screen without a window: size, refresh rate and orientation are plain state that
 * changes at once. A shared configuration is copied into each manager at construction, so
 * replacing it later leaves existing managers as they are. Orientation requests and device turns
 * meet in AttemptRotationToDeviceOrientation, which decides whether the screen follows the device.
 */
#include "Runtime/Player/HeadlessScreenManager.h"

#include <cstdio>

#include "Runtime/Core/Utilities/Logging.h"

namespace
{
HeadlessScreenConfig s_Config;

// The 0 for automatic rotation and unknown codes also serves callers as the test for a fixed
// orientation.
int32_t OrientationBitOf(int32_t orientation)
{
    switch (orientation)
    {
    case ScreenManager::kPortrait:
        return ScreenManager::kAllowPortrait;
    case ScreenManager::kPortraitUpsideDown:
        return ScreenManager::kAllowPortraitUpsideDown;
    case ScreenManager::kLandscapeLeft:
        return ScreenManager::kAllowLandscapeLeft;
    case ScreenManager::kLandscapeRight:
        return ScreenManager::kAllowLandscapeRight;
    default:
        return 0;
    }
}
} // namespace

void SetHeadlessScreenConfig(const HeadlessScreenConfig& config)
{
    s_Config = config;
}

const HeadlessScreenConfig& GetHeadlessScreenConfig()
{
    return s_Config;
}

HeadlessScreenManager::HeadlessScreenManager(const HeadlessScreenConfig& config)
    : m_Config(config), m_Width(config.width), m_Height(config.height), m_DPI(config.dpi),
      m_RefreshRate(config.refreshRate), m_DeviceOrientation(config.deviceOrientation), m_SleepTimeout(-1),
      m_CursorLocked(false)
{
}

bool HeadlessScreenManager::SetResolutionImmediate(int32_t width, int32_t height, bool fullscreen, int32_t refreshRate)
{
    if (width <= 0 || height <= 0)
    {
        char message[96];
        std::snprintf(message, sizeof(message), "Invalid screen resolution %d x %d; keeping %d x %d", int(width),
                      int(height), int(m_Width), int(m_Height));
        ErrorString(message);
        return false;
    }
    m_Width = width;
    m_Height = height;
    m_IsFullscreen = fullscreen;
    // A refresh rate the caller leaves open keeps the screen's.
    if (refreshRate > 0)
        m_RefreshRate = refreshRate;
    return true;
}

ScreenManager::Resolutions HeadlessScreenManager::GetResolutions() const
{
    // Built from m_Config, not m_Width and m_Height, so the offered mode stays the same after
    // SetResolutionImmediate.
    return Resolutions(1, Resolution{m_Config.width, m_Config.height, m_Config.refreshRate});
}

void HeadlessScreenManager::RequestOrientation(int32_t orientation)
{
    // Runs first because the rotation attempt below reads m_RequestedOrientation, which this class
    // does not set itself.
    ScreenManager::RequestOrientation(orientation);
    if (orientation == kAutoRotation)
        AttemptRotationToDeviceOrientation();
    else if (OrientationBitOf(orientation) != 0)
        m_ScreenOrientation = orientation;
}

void HeadlessScreenManager::SetDeviceOrientation(int32_t orientation)
{
    if (OrientationBitOf(orientation) == 0)
        return;
    // Stored even when the screen may not follow now, so a later request for automatic rotation
    // can still pick it up.
    m_DeviceOrientation = orientation;
    AttemptRotationToDeviceOrientation();
}

void HeadlessScreenManager::AttemptRotationToDeviceOrientation()
{
    // With only portrait allowed, a device turned to landscape left leaves the screen as it was. A
    // device code without a bit gives 0 and never matches.
    if (m_RequestedOrientation == kAutoRotation && (m_AllowedOrientations & OrientationBitOf(m_DeviceOrientation)))
        m_ScreenOrientation = m_DeviceOrientation;
}
