/*
 * Keeps the platform-independent screen state and turns it into calls to virtual methods that a
 * platform class overrides. A resolution request is only stored until ApplyPendingResolution fills
 * its gaps and passes it on, while orientation and cursor changes reach the platform hooks at
 * once. The free functions own the single instance and hold the factories for it and for the blit
 * texture.
 */
#include "Runtime/Player/ScreenManager.h"

#include "Runtime/Core/Memory/Memory.h"
#include "Runtime/Objects/Object.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Player/HeadlessScreenManager.h"
#include "Runtime/Player/PlayerSettings.h"

namespace
{
ScreenManager* s_ScreenManager = nullptr;
LowerResBlitTextureFactory s_LowerResBlitTextureFactory = nullptr;
ScreenManagerFactory s_ScreenManagerFactory = nullptr;

// The blit texture is engine-internal: hidden, never saved, never unloaded as unused.
constexpr int kLowerResBlitTextureHideFlags = 61;
} // namespace

// All four request fields start as not requested, so ApplyPendingResolution does nothing until a
// request arrives.
ScreenManager::ScreenManager()
    : m_RequestedWidth(kNotRequested), m_RequestedHeight(kNotRequested), m_RequestedFullscreen(kNotRequested),
      m_RequestedRefreshRate(kNotRequested), m_CursorVisible(true), m_AllowCursorLock(true),
      m_CursorInsideWindow(false), m_IsFullscreen(false), m_AllowedOrientations(0), m_ScreenOrientation(kPortrait),
      m_RequestedOrientation(0), m_LowerResBlitTexture(nullptr)
{
}

ScreenManager::~ScreenManager()
{
    DeleteObject(m_LowerResBlitTexture);
}

void ScreenManager::RequestResolution(int32_t width, int32_t height, int32_t fullscreen, int32_t refreshRate)
{
    m_RequestedWidth = width;
    m_RequestedHeight = height;
    m_RequestedFullscreen = fullscreen;
    m_RequestedRefreshRate = refreshRate;
}

void ScreenManager::ClearRequest()
{
    m_RequestedWidth = kNotRequested;
    m_RequestedHeight = kNotRequested;
    m_RequestedFullscreen = kNotRequested;
    m_RequestedRefreshRate = kNotRequested;
}

bool ScreenManager::ApplyPendingResolution()
{
    if (m_RequestedWidth == kNotRequested && m_RequestedHeight == kNotRequested &&
        m_RequestedFullscreen == kNotRequested && m_RequestedRefreshRate == kNotRequested)
        return false;
    // A request of (1280, -1, -1, -1) on a windowed 1920 by 1080 screen becomes 1280 by 1080,
    // windowed, at the current refresh rate.
    int32_t width = m_RequestedWidth != kNotRequested ? m_RequestedWidth : GetWidth();
    int32_t height = m_RequestedHeight != kNotRequested ? m_RequestedHeight : GetHeight();
    // Only 1 means fullscreen; any other requested value gives a window.
    bool fullscreen = m_RequestedFullscreen == kNotRequested ? IsFullScreen() : m_RequestedFullscreen == 1;
    int32_t refreshRate =
        m_RequestedRefreshRate != kNotRequested ? m_RequestedRefreshRate : GetCurrentResolution().refreshRate;
    // The result is ignored and the request cleared either way, so a refused resolution is not
    // tried again next frame.
    SetResolutionImmediate(width, height, fullscreen, refreshRate);
    ClearRequest();
    return true;
}

bool ScreenManager::SetResolutionImmediate(int32_t, int32_t, bool, int32_t)
{
    return false;
}

void ScreenManager::SetCursorInsideWindow(bool inside)
{
    m_CursorInsideWindow = inside;
    SetShowCursor(GetShowCursor());
}

void ScreenManager::SetAllowedOrientation(int32_t orientationBit, bool allowed)
{
    if (allowed)
        m_AllowedOrientations |= orientationBit;
    else
        m_AllowedOrientations &= ~orientationBit;
    AttemptRotationToDeviceOrientation();
}

void ScreenManager::SetAllowCursorLock(bool allow)
{
    // Allowing the lock again does not lock the cursor; only forbidding it acts at once.
    m_AllowCursorLock = allow;
    if (!allow)
        SetCursorLock(false);
}

void ScreenManager::SetAllowedOrientationsFromPlayerSettings()
{
    const PlayerSettings* settings = GetPlayerSettingsPtr();
    if (settings == nullptr)
        return;
    // Player-settings indices 0-3 are portrait, upside down, landscape right, landscape left.
    const int32_t bits[4] = {kAllowPortrait, kAllowPortraitUpsideDown, kAllowLandscapeRight, kAllowLandscapeLeft};
    // Each flag goes through the virtual setter, so a rotation is attempted after every one, not
    // once at the end.
    for (int32_t index = 0; index < 4; ++index)
        SetAllowedOrientation(bits[index], settings->GetAutorotationAllowed(index));
}

void ScreenManager::RequestDefaultOrientation(int32_t index)
{
    // The settings order differs from the code order: index 2 gives landscape right, code 4, and
    // index 3 landscape left, code 3.
    const int32_t codes[4] = {kPortrait, kPortraitUpsideDown, kLandscapeRight, kLandscapeLeft};
    if (index < 0 || index > 3)
        return;
    RequestOrientation(codes[index]);
}

Object* ScreenManager::GetLowerResBlitTexture()
{
    // Without a factory nothing is remembered, so a later call creates the texture once one is
    // installed.
    if (m_LowerResBlitTexture != nullptr || s_LowerResBlitTextureFactory == nullptr)
        return m_LowerResBlitTexture;
    Object* texture = s_LowerResBlitTextureFactory(kMemTexture);
    if (texture == nullptr)
        return nullptr;
    TakeNextRuntimeInstanceID(*texture);
    texture->Reset();
    texture->Awake(kAwakeAddedFromCode);
    texture->SetHideFlags(kLowerResBlitTextureHideFlags);
    m_LowerResBlitTexture = texture;
    return texture;
}

void SetLowerResBlitTextureFactory(LowerResBlitTextureFactory factory)
{
    s_LowerResBlitTextureFactory = factory;
}

void CreateScreenManager()
{
    // The old instance goes first, so a second call replaces it and earlier references become
    // invalid.
    DestroyScreenManager();
    // The factory is read only here, so it must be installed beforehand. Its object must be
    // allocated under kMemManager, the label DestroyScreenManager deletes with.
    s_ScreenManager = s_ScreenManagerFactory != nullptr
                          ? s_ScreenManagerFactory()
                          : ZentuNew<HeadlessScreenManager>(kMemManager, GetHeadlessScreenConfig());
}

void SetScreenManagerFactory(ScreenManagerFactory factory)
{
    s_ScreenManagerFactory = factory;
}

void DestroyScreenManager()
{
    ZentuDelete(s_ScreenManager, kMemManager);
    s_ScreenManager = nullptr;
}

// Valid only between CreateScreenManager and DestroyScreenManager; callers that may run outside
// that span need GetScreenManagerPtr and a null test.
ScreenManager& GetScreenManager()
{
    return *s_ScreenManager;
}

ScreenManager* GetScreenManagerPtr()
{
    return s_ScreenManager;
}
