/*
 * Loads, stores and checks the player settings and passes the default cursor to the graphics side.
 * Graphics is reached only through a table of function pointers, so these settings work without a
 * device. Transfer moves the fields, CheckConsistency limits two of them, and Awake installs the
 * cursor if a device already exists. AttachPlayerSettingsClass hands the class table the factory,
 * the field renames and a second route to the cursor installation.
 */
#include "Runtime/Player/PlayerSettings.h"

#include <algorithm>

#include "Runtime/Core/Utilities/Logging.h"
#include "Runtime/Objects/ClassTable.h"
#include "Runtime/Objects/ManagerSlots.h"
#include "Runtime/Serialization/FieldRenameTable.h"

namespace
{
// Borrowed, not copied: the table must outlive its use here. Null, or a null entry in it, means
// that the graphics function is unavailable.
const PlayerSettingsGraphicsHooks* s_GraphicsHooks = nullptr;

bool GraphicsDeviceExists()
{
    return s_GraphicsHooks != nullptr && s_GraphicsHooks->deviceExists != nullptr && s_GraphicsHooks->deviceExists();
}

constexpr TransferMetaFlags kCursorHotspotMetaFlags = 0x200000;
// Highest accepted values, inclusive; CheckConsistency clamps to them.
constexpr int32_t kMaxRenderingPath = 3;
constexpr int32_t kMaxColorSpace = 1;

// Old name first, current name second. The current name is the one Transfer uses: data stored as
// iPhoneBundleIdentifier, for example, lands in bundleIdentifier. Renaming a string in Transfer
// needs another entry here to keep existing data readable.
void RegisterPlayerSettingsRenames()
{
    RegisterRenamedField("PlayerSettings", "defaultWebScreenWidth", "defaultScreenWidthWeb");
    RegisterRenamedField("PlayerSettings", "defaultWebScreenHeight", "defaultScreenHeightWeb");
    RegisterRenamedField("PlayerSettings", "iPhoneBundleIdentifier", "bundleIdentifier");
    RegisterRenamedField("PlayerSettings", "iPhoneBundleVersion", "bundleVersion");
    RegisterRenamedField("PlayerSettings", "enableHWStatistics", "submitAnalytics");
    RegisterRenamedField("PlayerSettings", "firstStreamedLevelWithResources", "firstStreamedSceneWithResources");
}

void InstallDefaultCursorAtStartup()
{
    // Uses the pointer form because the settings manager may not exist, in which case there is no
    // cursor to install.
    if (PlayerSettings* settings = GetPlayerSettingsPtr())
        settings->InstallDefaultCursor();
}
} // namespace

// Looks the object up again at each call, so a texture that has gone gives null and not a stale
// pointer. The class test also accepts classes derived from Texture2D and turns a reference to
// another kind of object into null.
Object* Texture2DReference::Resolve() const
{
    Object* object = DereferenceInstanceID(instanceID);
    if (object == nullptr || !IsDerivedFromClassID(object->GetClassID(), kClassTexture2D))
        return nullptr;
    return object;
}

void SetPlayerSettingsGraphicsHooks(const PlayerSettingsGraphicsHooks* hooks)
{
    s_GraphicsHooks = hooks;
}

PlayerSettings::PlayerSettings(MemoryLabel label, ObjectCreationMode mode) : GlobalGameManager(label, mode)
{
}

void PlayerSettings::Reset()
{
    GlobalGameManager::Reset();
    // Assigns defaults to the PlayerSettingsResetFields part alone; fields declared outside it
    // keep their values. A new field that Reset should restore belongs in that struct.
    static_cast<PlayerSettingsResetFields&>(*this) = PlayerSettingsResetFields();
}

// Forces out-of-range values to the nearest limit: rendering path 7 becomes 3 and colour space -1
// becomes 0. Code that uses these as enumerations can then rely on 0 to 3 and 0 to 1.
void PlayerSettings::CheckConsistency()
{
    GlobalGameManager::CheckConsistency();
    m_RenderingPath = std::clamp(m_RenderingPath, 0, kMaxRenderingPath);
    m_ActiveColorSpace = std::clamp(m_ActiveColorSpace, 0, kMaxColorSpace);
}

void PlayerSettings::Awake(AwakeMode mode)
{
    GlobalGameManager::Awake(mode);
    // Without a device the cursor is left alone here; InstallDefaultCursorAtStartup is the other
    // way to it.
    if ((mode == 1 || mode == 2) && GraphicsDeviceExists())
        InstallDefaultCursor();
}

// The stored choice counts only if the device reports sRGB read and write. A stored 1 yields 0
// when the hook is missing or answers false, and m_ActiveColorSpace itself stays 1.
int32_t PlayerSettings::GetValidatedColorSpace() const
{
    bool sRGB = s_GraphicsHooks != nullptr && s_GraphicsHooks->sRGBReadWrite != nullptr && s_GraphicsHooks->sRGBReadWrite();
    return sRGB ? m_ActiveColorSpace : 0;
}

bool PlayerSettings::GetAutorotationAllowed(int32_t orientation) const
{
    switch (orientation)
    {
    case 0:
        return allowedAutorotateToPortrait;
    case 1:
        return allowedAutorotateToPortraitUpsideDown;
    case 2:
        // Landscape right is 2 and left is 3; callers must number orientations this way.
        return allowedAutorotateToLandscapeRight;
    case 3:
        return allowedAutorotateToLandscapeLeft;
    default:
        // An unknown orientation is logged and refused, so a bad value cannot permit a rotation.
        ErrorString("orientation out of range");
        return false;
    }
}

void PlayerSettings::InstallDefaultCursor() const
{
    Object* texture = defaultCursor.Resolve();
    // An unset or unusable texture is no error: the function returns silently and whatever cursor
    // is in place stays.
    if (texture == nullptr || s_GraphicsHooks == nullptr || s_GraphicsHooks->setCursorDefault == nullptr)
        return;
    s_GraphicsHooks->setCursorDefault(*texture, cursorHotspot);
}

// Maps two stored values to their present numbers: 2 becomes 0, 1 becomes 6, and others pass
// unchanged. Since 0 and 6 map to themselves, repeating the conversion changes nothing, which
// matters because Transfer calls it on every pass without testing the direction.
void PlayerSettings::ConvertTargetResolution()
{
    if (targetResolution == 2)
        targetResolution = 0;
    else if (targetResolution == 1)
        targetResolution = 6;
}

// One template serves each transfer direction and format. The order of the calls and the Align
// padding define the layout for streams read in sequence, so moving, adding or removing a line
// shifts everything after it and existing data no longer matches. The strings are the stored field
// names and may differ from the members.
template <class TransferFunction>
void PlayerSettings::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    // No field below depends on the stored version: older data is handled by the rename table and
    // by ConvertTargetResolution.
    transfer.SetVersion(7);
    transfer.Transfer(AndroidProfiler, "AndroidProfiler");
    transfer.Align();
    transfer.Transfer(defaultScreenOrientation, "defaultScreenOrientation");
    transfer.Transfer(targetDevice, "targetDevice");
    transfer.Transfer(targetResolution, "targetResolution");
    ConvertTargetResolution();
    transfer.Transfer(useOnDemandResources, "useOnDemandResources");
    transfer.Align();
    transfer.Transfer(accelerometerFrequency, "accelerometerFrequency");
    transfer.Align();
    transfer.Transfer(companyName, "companyName");
    transfer.Transfer(productName, "productName");
    // Only the reference is transferred; the texture is looked up when InstallDefaultCursor needs
    // it.
    transfer.Transfer(defaultCursor, "defaultCursor");
    transfer.Transfer(cursorHotspot, "cursorHotspot", kCursorHotspotMetaFlags);
    transfer.Transfer(m_UnusedFlag1, "m_UnusedFlag1");
    transfer.Align();
    transfer.Transfer(defaultScreenWidth, "defaultScreenWidth");
    transfer.Transfer(defaultScreenHeight, "defaultScreenHeight");
    transfer.Transfer(defaultScreenWidthWeb, "defaultScreenWidthWeb");
    transfer.Transfer(defaultScreenHeightWeb, "defaultScreenHeightWeb");
    // This and m_ActiveColorSpace pass through as stored; CheckConsistency does the limiting.
    transfer.Transfer(m_RenderingPath, "m_RenderingPath");
    transfer.Transfer(m_MobileRenderingPath, "m_MobileRenderingPath");
    transfer.Transfer(m_ActiveColorSpace, "m_ActiveColorSpace");
    transfer.Transfer(m_MTRendering, "m_MTRendering");
    transfer.Transfer(m_MobileMTRendering, "m_MobileMTRendering");
    transfer.Transfer(m_Stereoscopic3D, "m_Stereoscopic3D");
    transfer.Align();
    transfer.Transfer(iosShowActivityIndicatorOnLoading, "iosShowActivityIndicatorOnLoading");
    transfer.Transfer(androidShowActivityIndicatorOnLoading, "androidShowActivityIndicatorOnLoading");
    transfer.Transfer(iosAppInBackgroundBehavior, "iosAppInBackgroundBehavior");
    transfer.Transfer(displayResolutionDialog, "displayResolutionDialog");
    transfer.Transfer(iosAllowHTTPDownload, "iosAllowHTTPDownload");
    transfer.Transfer(allowedAutorotateToPortrait, "allowedAutorotateToPortrait");
    transfer.Transfer(allowedAutorotateToPortraitUpsideDown, "allowedAutorotateToPortraitUpsideDown");
    transfer.Transfer(allowedAutorotateToLandscapeRight, "allowedAutorotateToLandscapeRight");
    transfer.Transfer(allowedAutorotateToLandscapeLeft, "allowedAutorotateToLandscapeLeft");
    transfer.Transfer(useOSAutorotation, "useOSAutorotation");
    transfer.Transfer(use32BitDisplayBuffer, "use32BitDisplayBuffer");
    transfer.Transfer(disableDepthAndStencilBuffers, "disableDepthAndStencilBuffers");
    transfer.Align();
    transfer.Transfer(defaultIsFullScreen, "defaultIsFullScreen");
    transfer.Transfer(defaultIsNativeResolution, "defaultIsNativeResolution");
    transfer.Transfer(runInBackground, "runInBackground");
    transfer.Transfer(captureSingleScreen, "captureSingleScreen");
    // This name and the next contain spaces, unlike their members. They are the stored keys, so
    // tidying them would lose the values in named data.
    transfer.Transfer(overrideIPodMusic, "Override IPod Music");
    transfer.Transfer(prepareIOSForRecording, "Prepare IOS For Recording");
    transfer.Transfer(submitAnalytics, "submitAnalytics");
    transfer.Transfer(usePlayerLog, "usePlayerLog");
    transfer.Transfer(bakeCollisionMeshes, "bakeCollisionMeshes");
    transfer.Transfer(forceSingleInstance, "forceSingleInstance");
    transfer.Transfer(resizableWindow, "resizableWindow");
    transfer.Transfer(m_UnusedFlag2, "m_UnusedFlag2");
    transfer.Transfer(gpuSkinning, "gpuSkinning");
    transfer.Transfer(xboxPIXTextureCapture, "xboxPIXTextureCapture");
    transfer.Transfer(xboxEnableAvatar, "xboxEnableAvatar");
    transfer.Transfer(xboxEnableKinect, "xboxEnableKinect");
    transfer.Transfer(xboxEnableKinectAutoTracking, "xboxEnableKinectAutoTracking");
    transfer.Transfer(xboxEnableFitness, "xboxEnableFitness");
    transfer.Transfer(visibleInBackground, "visibleInBackground");
    transfer.Align();
    transfer.Transfer(macFullscreenMode, "macFullscreenMode");
    transfer.Transfer(d3d9FullscreenMode, "d3d9FullscreenMode");
    transfer.Transfer(d3d11FullscreenMode, "d3d11FullscreenMode");
    transfer.Align();
    transfer.Transfer(xboxSpeechDB, "xboxSpeechDB");
    transfer.Transfer(xboxEnableHeadOrientation, "xboxEnableHeadOrientation");
    transfer.Transfer(xboxEnableGuest, "xboxEnableGuest");
    transfer.Align();
    transfer.Transfer(n3dsDisableStereoscopicView, "n3dsDisableStereoscopicView");
    transfer.Transfer(n3dsEnableSharedListOpt, "n3dsEnableSharedListOpt");
    transfer.Transfer(n3dsEnableVSync, "n3dsEnableVSync");
    transfer.Align();
    transfer.Transfer(xboxOneResolution, "xboxOneResolution");
    transfer.Align();
    transfer.Transfer(ps3SplashScreen, "ps3SplashScreen");
    transfer.Transfer(videoMemoryForVertexBuffers, "videoMemoryForVertexBuffers");
    transfer.Transfer(psp2PowerMode, "psp2PowerMode");
    transfer.Transfer(psp2AcquireBGM, "psp2AcquireBGM");
    transfer.Align();
    transfer.Transfer(wiiUTVResolution, "wiiUTVResolution");
    transfer.Transfer(wiiUGamePadMSAA, "wiiUGamePadMSAA");
    transfer.Transfer(wiiUSupportsNunchuk, "wiiUSupportsNunchuk");
    transfer.Transfer(wiiUSupportsClassicController, "wiiUSupportsClassicController");
    transfer.Transfer(wiiUSupportsBalanceBoard, "wiiUSupportsBalanceBoard");
    transfer.Transfer(wiiUSupportsMotionPlus, "wiiUSupportsMotionPlus");
    transfer.Transfer(wiiUSupportsProController, "wiiUSupportsProController");
    transfer.Transfer(wiiUAllowScreenCapture, "wiiUAllowScreenCapture");
    transfer.Align();
    transfer.Transfer(wiiUControllerCount, "wiiUControllerCount");
    transfer.Transfer(m_SupportedAspectRatios, "m_SupportedAspectRatios");
    transfer.Transfer(bundleIdentifier, "bundleIdentifier");
    transfer.Transfer(bundleVersion, "bundleVersion");
    transfer.Transfer(preloadedAssets, "preloadedAssets");
    transfer.Transfer(metroEnableIndependentInputSource, "metroEnableIndependentInputSource");
    transfer.Transfer(metroEnableLowLatencyPresentationAPI, "metroEnableLowLatencyPresentationAPI");
    transfer.Transfer(xboxOneDisableKinectGpuReservation, "xboxOneDisableKinectGpuReservation");
    transfer.Align();
    transfer.Transfer(virtualRealitySupported, "virtualRealitySupported");
    transfer.Align();
    transfer.Align();
    transfer.Transfer(cloudProjectId, "cloudProjectId");
    transfer.Transfer(projectName, "projectName");
    transfer.Transfer(organizationId, "organizationId");
    transfer.Transfer(cloudEnabled, "cloudEnabled");
}
// Must follow the template in this source file, the only place where its body is visible.
ZENTU_IMPLEMENT_OBJECT_TRANSFERS(PlayerSettings)

PlayerSettings& GetPlayerSettings()
{
    // Dereferences the slot without a test, so it needs the manager to exist. Code that may run
    // before that should use GetPlayerSettingsPtr and handle null.
    return *static_cast<PlayerSettings*>(GetManagerInSlot(kPlayerSettingsSlot));
}

PlayerSettings* GetPlayerSettingsPtr()
{
    return static_cast<PlayerSettings*>(GetManagerInSlotOrNull(kPlayerSettingsSlot));
}

void AttachPlayerSettingsClass()
{
    // The two functions are only registered here, not called. RegisterPlayerModuleClasses makes
    // this call between its begin and end calls.
    AttachClassImplementation(kClassPlayerSettings, {&ProduceClassInstance<PlayerSettings>, int(sizeof(PlayerSettings)),
                                                     &RegisterPlayerSettingsRenames, &InstallDefaultCursorAtStartup, nullptr});
}
