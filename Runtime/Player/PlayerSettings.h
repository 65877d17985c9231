#pragma once
// PlayerSettings: the global manager (slot 0) that carries the project's build-time player options:
// names and bundle identity, screen and orientation defaults, rendering choices, the mobile options,
// the default cursor, supported aspect ratios, assets the settings keep loaded, cloud identifiers, and
// the options of other target platforms, which the stored layout carries and this player reads
// without using. Other code reads the fields it needs when it needs them; nothing is pushed.
//
// Written only while it is constructed, reset and loaded at start-up, on the main thread; read-only
// afterwards, with no lock. Stored with layout version 7; older data is read by field name, with the
// renames the class registers at start-up.
#include <cstdint>
#include <vector>

#include "Runtime/Core/Memory/EngineString.h"
#include "Runtime/Core/Memory/STLAllocator.h"
#include "Runtime/Objects/GameManager.h"
#include "Runtime/Objects/PPtr.h"

// A stored reference to a texture ("PPtr<Texture2D>"), held as the instance ID; resolved only when
// the default cursor is installed.
struct Texture2DReference
{
    int32_t instanceID = 0;

    int GetInstanceID() const { return instanceID; }
    void StoreReadInstanceID(int32_t id, TransferFlags) { instanceID = id; }
    // The texture, or null when the reference is empty, does not resolve or names another class.
    Object* Resolve() const;
};

template <>
struct SerializeTraits<Texture2DReference>
{
    static constexpr bool kIsBasicType = false;
    static const char* GetTypeString() { return "PPtr<Texture2D>"; }
    template <class TransferFunction>
    static void Transfer(Texture2DReference& data, TransferFunction& transfer)
    {
        TransferReferenceHolder(data, transfer);
    }
};

struct StoredVector2f
{
    float x = 0.0f;
    float y = 0.0f;

    static const char* GetTypeString() { return "Vector2f"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(x, "x");
        transfer.Transfer(y, "y");
    }
};

// Which aspect ratios the player supports, indexed by aspect-ratio number (0 "Others", 1 "4:3",
// 2 "5:4", 3 "16:10", 4 "16:9"); stored in the order "4:3", "5:4", "16:10", "16:9", "Others".
struct AspectRatios
{
    enum
    {
        kOthers = 0,
        k4by3 = 1,
        k5by4 = 2,
        k16by10 = 3,
        k16by9 = 4,
        kCount = 5
    };
    bool supported[kCount] = {true, true, true, true, true};

    static const char* GetTypeString() { return "AspectRatios"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(supported[k4by3], "4:3");
        transfer.Transfer(supported[k5by4], "5:4");
        transfer.Transfer(supported[k16by10], "16:10");
        transfer.Transfer(supported[k16by9], "16:9");
        transfer.Transfer(supported[kOthers], "Others");
        transfer.Align();
    }
};

// The fields that Reset gives their defaults again, with those defaults, in stored order. Most are
// read and not used by this player; the ones that are used:
//   defaultScreenOrientation  0 portrait, 1 upside down, 2 landscape right, 3 landscape left, 4 auto
//   targetResolution          the mobile drawing surface's resolution choice (converted after transfers)
//   accelerometerFrequency, iosAppInBackgroundBehavior, useOSAutorotation, disableDepthAndStencilBuffers,
//   overrideIPodMusic, prepareIOSForRecording   read by the platform layer and the audio start-up
//   m_MobileRenderingPath     the path of cameras whose own path is -1
//   m_ActiveColorSpace        0 gamma, 1 linear (GetValidatedColorSpace)
//   allowedAutorotateTo*      GetAutorotationAllowed
//   submitAnalytics           whether the hardware statistics report is sent
//   gpuSkinning               skinning on the graphics device where supported
//   bundleIdentifier          sent in the hardware statistics report
//   virtualRealitySupported   read by the quality settings
struct PlayerSettingsResetFields
{
    bool AndroidProfiler = false;
    int32_t defaultScreenOrientation = 4;
    int32_t targetDevice = 2;
    int32_t targetResolution = 0;
    bool useOnDemandResources = false;
    int32_t accelerometerFrequency = 60;
    Texture2DReference defaultCursor;
    StoredVector2f cursorHotspot;
    bool m_UnusedFlag1 = false;
    int32_t defaultScreenWidth = 1024;
    int32_t defaultScreenHeight = 768;
    int32_t defaultScreenWidthWeb = 960;
    int32_t defaultScreenHeightWeb = 600;
    int32_t m_RenderingPath = 1;
    int32_t m_MobileRenderingPath = 1;
    int32_t m_ActiveColorSpace = 0;
    bool m_MTRendering = true;
    bool m_MobileMTRendering = false;
    bool m_Stereoscopic3D = false;
    int32_t iosShowActivityIndicatorOnLoading = -1;
    int32_t androidShowActivityIndicatorOnLoading = -1;
    int32_t iosAppInBackgroundBehavior = 0;
    int32_t displayResolutionDialog = 1;
    bool iosAllowHTTPDownload = true;
    bool allowedAutorotateToPortrait = true;
    bool allowedAutorotateToPortraitUpsideDown = true;
    bool allowedAutorotateToLandscapeRight = true;
    bool allowedAutorotateToLandscapeLeft = true;
    bool useOSAutorotation = true;
    bool use32BitDisplayBuffer = true;
    bool disableDepthAndStencilBuffers = false;
    bool defaultIsFullScreen = true;
    bool defaultIsNativeResolution = true;
    bool runInBackground = false;
    bool captureSingleScreen = false;
    bool overrideIPodMusic = false;
    bool prepareIOSForRecording = false;
    bool submitAnalytics = true;
    bool usePlayerLog = true;
    bool bakeCollisionMeshes = false;
    bool forceSingleInstance = false;
    bool resizableWindow = false;
    bool m_UnusedFlag2 = false;
    bool gpuSkinning = false;
    bool xboxPIXTextureCapture = false;
    bool xboxEnableAvatar = false;
    bool xboxEnableKinect = false;
    bool xboxEnableKinectAutoTracking = false;
    bool xboxEnableFitness = false;
    bool visibleInBackground = false;
    int32_t macFullscreenMode = 2;
    int32_t d3d9FullscreenMode = 1;
    int32_t d3d11FullscreenMode = 1;
    uint32_t xboxSpeechDB = 0;
    bool xboxEnableHeadOrientation = false;
    bool xboxEnableGuest = false;
    bool n3dsDisableStereoscopicView = false;
    bool n3dsEnableSharedListOpt = true;
    bool n3dsEnableVSync = false;
    int32_t xboxOneResolution = 0;
    int32_t videoMemoryForVertexBuffers = 0;
    int32_t psp2PowerMode = 0;
    bool psp2AcquireBGM = true;
    int32_t wiiUTVResolution = 0;
    int32_t wiiUGamePadMSAA = 1;
    bool wiiUSupportsNunchuk = false;
    bool wiiUSupportsClassicController = false;
    bool wiiUSupportsBalanceBoard = false;
    bool wiiUSupportsMotionPlus = false;
    bool wiiUSupportsProController = false;
    bool wiiUAllowScreenCapture = true;
    int32_t wiiUControllerCount = 0;
    EngineString bundleIdentifier = "com.Company.ProductName";
    EngineString bundleVersion = "1.0";
    bool metroEnableIndependentInputSource = false;
    bool metroEnableLowLatencyPresentationAPI = false;
    bool xboxOneDisableKinectGpuReservation = false;
    bool virtualRealitySupported = false;
    bool cloudEnabled = false;
};

class PlayerSettings : public GlobalGameManager, public PlayerSettingsResetFields
{
    ZENTU_DECLARE_OBJECT_TRANSFERS(PlayerSettings, GlobalGameManager)

public:
    PlayerSettings(MemoryLabel label, ObjectCreationMode mode);
    int GetClassIDVirtual() const override { return kClassPlayerSettings; }

    // Every field back to its default but the names, cloud identifiers, the second splash texture,
    // the preloaded assets and the aspect ratios, which keep their values.
    void Reset() override;
    // Clamps the rendering path into 0-3 and the colour space into 0-1.
    void CheckConsistency() override;
    // Modes 1 and 2 install the default cursor when a graphics device exists.
    void Awake(AwakeMode mode) override;

    // The active colour space when the device reads and writes sRGB, else 0 (gamma).
    int32_t GetValidatedColorSpace() const;
    // The autorotation flag of orientation index 0-3 (portrait, portrait upside down, landscape right,
    // landscape left); any other index logs "orientation out of range" and answers false.
    bool GetAutorotationAllowed(int32_t orientation) const;
    int32_t GetMobileRenderingPath() const { return m_MobileRenderingPath; }
    bool GetSubmitAnalytics() const { return submitAnalytics; }
    // Resolves defaultCursor and, when it names a texture, makes it the current and default cursor.
    void InstallDefaultCursor() const;

    // Kept by Reset; their defaults come from construction.
    EngineString companyName;
    EngineString productName;
    Texture2DReference ps3SplashScreen;
    AspectRatios m_SupportedAspectRatios;
    std::vector<PPtr<Object>, stl_allocator<PPtr<Object>, kMemManager>> preloadedAssets;
    EngineString cloudProjectId;
    EngineString projectName;
    EngineString organizationId;

private:
    // 2 becomes 0 and 1 becomes 6: every transfer converts the value it has just handled.
    void ConvertTargetResolution();
};

ZENTU_OBJECT_CLASS_TRAITS(PlayerSettings)

// The manager in slot 0: GetPlayerSettings for callers that rely on its presence, GetPlayerSettingsPtr
// for those that fall back without it.
PlayerSettings& GetPlayerSettings();
PlayerSettings* GetPlayerSettingsPtr();

// What the settings ask of the graphics device and the cursor, filled by those modules when they
// start; a missing entry answers "no device", "no sRGB support" or installs nothing.
struct PlayerSettingsGraphicsHooks
{
    bool (*deviceExists)();
    bool (*sRGBReadWrite)();
    void (*setCursorDefault)(Object& texture, StoredVector2f hotspot);
};
// Null removes the hooks. The hooks must outlive their installation.
void SetPlayerSettingsGraphicsHooks(const PlayerSettingsGraphicsHooks* hooks);

// Attaches the class to the class table (its initialise callback registers the former field names,
// its post-initialise callback installs the default cursor).
void AttachPlayerSettingsClass();
