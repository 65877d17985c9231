/*
 * Turns a camera's stored settings into view and projection matrices, picks the surface it draws
 * to and carries out one render. Setters store a value and raise dirty flags; the const matrix
 * getters rebuild on demand, unless a matrix was supplied explicitly and its implicit flag is off.
 * Culling comes first: CullWithParameters fills a CullResults, and Render leaves at once if those
 * results are not marked as culled. Render then sends events, configures the device through
 * SetupRender, runs the render loop and releases temporaries. RenderFromScript wraps both halves
 * and can save and restore the device state around them.
 */
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/IntermediateRenderer.h"
#include "Runtime/Camera/SceneCulling.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Runtime/Camera/Blit.h"
#include "Runtime/Camera/CameraUtility.h"
#include "Runtime/Camera/ForwardLightingHooks.h"
#include "Runtime/Camera/DepthTextures.h"
#include "Runtime/Camera/LODGroupManager.h"
#include "Runtime/Camera/RenderLoop.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Core/Math/ColorSpace.h"
#include "Runtime/Core/Memory/Memory.h"
#include "Runtime/Core/Utilities/Logging.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Mono/ScriptingManager.h"
#include "Runtime/Objects/ClassTable.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GlobalCallbacks.h"
#include "Runtime/Objects/ManagerSlots.h"
#include "Runtime/Objects/MessageData.h"
#include "Runtime/Objects/Messages.h"
#include "Runtime/Objects/ObjectTransfer.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Player/PlayerSettings.h"
#include "Runtime/Player/QualitySettings.h"
#include "Runtime/Player/ScreenManager.h"
#include "Runtime/Player/TimeManager.h"
#include "Runtime/Serialization/FieldRenameTable.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Fragscape/ShaderTags.h"
#include "Runtime/Shaders/GrabPass.h"
#include "Runtime/Shaders/PropertySheet.h"
#include "Runtime/Shaders/SavedPropertySheet.h" // the stored form of colours
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderGlobalState.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Textures/RenderTexture.h"

// Stored forms of the camera's structured fields.
template <>
struct SerializeTraits<Rectf>
{
    static constexpr bool kIsBasicType = false;
    static const char* GetTypeString() { return "Rectf"; }
    template <class TransferFunction>
    static void Transfer(Rectf& data, TransferFunction& transfer)
    {
        transfer.SetVersion(2);
        transfer.Transfer(data.x, "x");
        transfer.Transfer(data.y, "y");
        transfer.Transfer(data.width, "width");
        transfer.Transfer(data.height, "height");
    }
};

namespace
{
constexpr TransferMetaFlags kCameraSettingMetaFlags = 2048;
// Built-in vector and matrix indices the camera writes (the built-in name tables' order).
constexpr int kVecWorldSpaceCameraPos = 36;
constexpr int kVecProjectionParams = 38;
constexpr int kVecScreenParams = 39;
constexpr int kVecZBufferParams = 40;
constexpr int kVecOrthoParams = 41;
constexpr int kMatWorldToCamera = 3;
constexpr int kMatCameraToWorld = 4;
constexpr int kMatCameraProjection = 15;
constexpr int kMatCameraInvProjection = 16;

// Shared by the constructor and Reset so that a new camera and a reset one match. The channels are
// byte values over 255: red 49 becomes about 0.19, and alpha 5 about 0.02, almost transparent.
const ColorRGBA kDefaultBackgroundColor(49.0f / 255.0f, 77.0f / 255.0f, 121.0f / 255.0f, 5.0f / 255.0f);

FastPropertyName s_ReflectionName;
FastPropertyName s_CameraDepthTextureName;
FastPropertyName s_CameraDepthNormalsTextureName;

// Looks at the x and y terms of the third row, where clip z depends on view x or y, as it does
// with a tilted near plane. A frustum merely shifted sideways keeps its shift in the third column
// and returns false here.
bool HasOffCentreTerms(const Matrix4x4f& projection)
{
    return projection.Get(2, 0) != 0.0f || projection.Get(2, 1) != 0.0f;
}

// This platform's screens are never multisampled for image effects; the GLES and Metal devices resolve
// only render textures.
bool CanUseImageEffectsWithMultisampledScreen()
{
    return false;
}

// Without quality settings the answer is 0, which the callers treat as no multisampling.
int QualityAntiAliasing()
{
    const QualitySettings* quality = GetQualitySettingsOrNull();
    return quality != nullptr ? quality->GetCurrent().antiAliasing : 0;
}

// The sRGB decoding curve, with a linear toe below 0.04045 and a plain 2.2 power from 1 upwards
// for bright HDR values. An input of 0.5 gives about 0.214, 1 gives 1 and 2 gives about 4.59.
// Negative input takes the linear branch, so pow is not given a negative base.
float GammaToLinearChannel(float c)
{
    if (c <= 0.04045f)
        return c / 12.92f;
    if (c < 1.0f)
        return std::pow((c + 0.055f) / 1.055f, 2.4f);
    return std::pow(c, 2.2f);
}

// Adapts the untyped message callback to the member function. The cast holds because the handler
// is registered for kClassCamera.
void HandleCameraTransformChangedMessage(void* receiver, int, MessageData&)
{
    static_cast<Camera*>(receiver)->OnTransformChanged();
}

// Handed to the class system by AttachCameraClass. The property names must be initialised here
// before SetCameraShaderProps writes the reflection matrix under one of them.
void InitializeCameraClass()
{
    RegisterMessageHandler(kClassCamera, kOnTransformChanged, &HandleCameraTransformChangedMessage,
                           MessageIdentifier::kParameterInt);
    // Transfer uses the key "orthographic"; this entry links the other spelling to it, so data
    // stored under that key is still read.
    RegisterRenamedField("Camera", "is ortho graphic", "orthographic");
    ShaderKeywordRegistry::GetOrCreate("SOFTPARTICLES_ON");
    ShaderKeywordRegistry::GetOrCreate("ZENTU_HDR_ON");
    ShaderKeywordRegistry::GetOrCreate("ZENTU_COLORSPACE_GAMMA");
    s_ReflectionName.Init("_Reflection");
    s_CameraDepthTextureName.Init("_CameraDepthTexture");
    s_CameraDepthNormalsTextureName.Init("_CameraDepthNormalsTexture");
}

// A camera without a game object has no components to hear the message, so nothing is sent.
void SendMessageToCameraObject(Camera& camera, const MessageIdentifier& message)
{
    if (GameObject* gameObject = camera.GetGameObjectPtr())
    {
        MessageData data;
        gameObject->SendMessageToComponents(message, data);
    }
}

// The managed Camera's static events (preCullCallback and the others): scripts that subscribe there
// rather than on the camera's game object hear every camera.
void FireManagedCameraEvent(Camera& camera, ScriptingMethodRef CommonScriptingClasses::*event)
{
    const ScriptingManager* manager = GetScriptingManagerOrNull();
    if (manager == nullptr)
        return;
    // The event argument is a pointer to member that selects one method of the common classes, so
    // this one function serves pre-cull, pre-render and post-render. An unset method is skipped
    // silently.
    const ScriptingMethodRef method = manager->GetCommonClasses().*event;
    if (method)
        InvokeWithNativeObjectArgument(method, &camera);
}

// Both the game object's message and the managed event, in that order.
void SendCameraEvent(Camera& camera, const MessageIdentifier& message,
                     ScriptingMethodRef CommonScriptingClasses::*event)
{
    SendMessageToCameraObject(camera, message);
    FireManagedCameraEvent(camera, event);
}
} // namespace

// Alpha is copied unchanged because it is not a light intensity; only the three colour channels
// follow the gamma curve.
ColorRGBA GammaToLinearClearColor(const ColorRGBA& color)
{
    return ColorRGBA(GammaToLinearChannel(color.r), GammaToLinearChannel(color.g), GammaToLinearChannel(color.b),
                     color.a);
}

// The implicit and dirty flags start true, so the identity matrices here are only placeholders
// that the first getter call replaces. The render loop and the intermediate renderers start null
// and are created on first use.
Camera::Camera(MemoryLabel label, ObjectCreationMode mode)
    : Behaviour(label, mode), m_ClearFlags(kClearSkybox),
      m_BackGroundColor(kDefaultBackgroundColor), m_NormalizedViewPortRect{0.0f, 0.0f, 1.0f, 1.0f}, m_NearClip(0.3f),
      m_FarClip(1000.0f), m_FieldOfView(60.0f), m_Orthographic(false), m_OrthographicSize(5.0f), m_Depth(0.0f),
      m_RenderingPath(kRenderPathUsePlayerSettings), m_TargetDisplay(0), m_TargetEye(3), m_HDR(false),
      m_OcclusionCulling(true), m_StereoConvergence(10.0f), m_StereoSeparation(0.022f), m_StereoMirrorMode(false),
      m_EventMask(0xFFFFFFFFu), m_LayerCullDistances{}, m_LayerCullSpherical(false), m_Aspect(1.0f),
      m_ImplicitWorldToCamera(true), m_ImplicitProjection(true), m_ImplicitNonObliqueProjection(true),
      m_ImplicitAspect(true), m_DirtyWorldToCamera(true), m_DirtyProjection(true), m_DirtyWorldToClip(true),
      m_DirtyNonObliqueProjection(true), m_WorldToCamera(Matrix4x4f::identity), m_Projection(Matrix4x4f::identity),
      m_WorldToClip(Matrix4x4f::identity), m_NonObliqueProjection(Matrix4x4f::identity), m_Velocity(0.0f, 0.0f, 0.0f),
      m_LastPosition(0.0f, 0.0f, 0.0f), m_UsingHDR(false), m_TargetsBackBuffer(true),
      m_TargetSurfaceCount(1), m_ColorSurfaces{}, m_DepthSurface(nullptr), m_OriginatingTextures{},
      m_CurrentTargetTexture(nullptr), m_IntermediateRenderers(nullptr), m_RenderLoop(nullptr),
      m_CommandBuffers(kCameraEventCount), m_IsCulling(false), m_IsRendering(false)
{
    // All 32 bits are set, so a new camera masks out no layer.
    m_CullingMask.m_Bits = 0xFFFFFFFFu;
}

Camera::~Camera()
{
    // The camera owns both objects. Either may still be null, since they are created only when
    // something asks for them.
    if (m_IntermediateRenderers != nullptr)
        ZentuDelete(m_IntermediateRenderers, kMemRenderer);
    if (m_RenderLoop != nullptr)
        ZentuDelete(m_RenderLoop, kMemRenderer);
}

// Creates the container on first use and keeps it for the camera's lifetime. Render empties it
// after drawing, unless told to keep the contents, but does not delete it.
IntermediateRenderers& Camera::GetIntermediateRenderers()
{
    if (m_IntermediateRenderers == nullptr)
        m_IntermediateRenderers = ZentuNew<IntermediateRenderers>(kMemRenderer);
    return *m_IntermediateRenderers;
}

// One template both reads and writes, so the order of the calls and the key strings define the
// stored layout; changing either affects existing data. The event mask, the layer cull distances
// and explicitly set matrices are not stored here.
template <class TransferFunction>
void Camera::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(2);
    transfer.Transfer(m_ClearFlags, "m_ClearFlags", kCameraSettingMetaFlags);
    transfer.Transfer(m_BackGroundColor, "m_BackGroundColor", kCameraSettingMetaFlags);
    transfer.Transfer(m_NormalizedViewPortRect, "m_NormalizedViewPortRect");
    transfer.Transfer(m_NearClip, "near clip plane");
    transfer.Transfer(m_FarClip, "far clip plane");
    transfer.Transfer(m_FieldOfView, "field of view", kCameraSettingMetaFlags);
    transfer.Transfer(m_Orthographic, "orthographic");
    // A bool is smaller than the float that follows, so the stream is realigned before going on.
    // Reading and writing share this step and therefore stay in sync.
    transfer.Align();
    transfer.Transfer(m_OrthographicSize, "orthographic size");
    transfer.Transfer(m_Depth, "m_Depth");
    transfer.Transfer(m_CullingMask, "m_CullingMask");
    transfer.Transfer(m_RenderingPath, "m_RenderingPath");
    transfer.Transfer(m_TargetTexture, "m_TargetTexture");
    transfer.Transfer(m_TargetDisplay, "m_TargetDisplay");
    transfer.Transfer(m_TargetEye, "m_TargetEye");
    transfer.Transfer(m_HDR, "m_HDR");
    transfer.Transfer(m_OcclusionCulling, "m_OcclusionCulling");
    transfer.Align();
    transfer.Transfer(m_StereoConvergence, "m_StereoConvergence");
    transfer.Transfer(m_StereoSeparation, "m_StereoSeparation");
    transfer.Transfer(m_StereoMirrorMode, "m_StereoMirrorMode");
    // Loaded values go straight into the fields and bypass the setters, so the cached matrices
    // have to be invalidated here. Writing changes nothing and leaves them alone.
    if constexpr (TransferFunction::kIsReading)
        MarkMatricesDirty();
}

ZENTU_IMPLEMENT_OBJECT_TRANSFERS(Camera)

void Camera::Reset()
{
    Behaviour::Reset();
    // The values repeat the constructor's initialisers, so a change to a default has to be made in
    // both places. Fields not listed here, such as the culling mask and the occlusion switch, keep
    // their current values.
    m_ClearFlags = kClearSkybox;
    m_BackGroundColor = kDefaultBackgroundColor;
    m_NormalizedViewPortRect = Rectf{0.0f, 0.0f, 1.0f, 1.0f};
    m_NearClip = 0.3f;
    m_FarClip = 1000.0f;
    m_FieldOfView = 60.0f;
    m_Orthographic = false;
    m_OrthographicSize = 5.0f;
    m_Depth = 0.0f;
    m_RenderingPath = kRenderPathUsePlayerSettings;
    m_TargetTexture = PPtr<RenderTexture>();
    m_TargetDisplay = 0;
    m_TargetEye = 3;
    m_HDR = false;
    MarkMatricesDirty();
}

// Pulls stored values back into usable ranges. The near plane is fixed before the far plane
// because the far limit is derived from it: a perspective camera with near 0 and far 0.005 ends up
// with 0.01 and 0.02.
void Camera::CheckConsistency()
{
    Behaviour::CheckConsistency();
    m_RenderingPath = std::clamp(m_RenderingPath, int32_t(kRenderPathUsePlayerSettings), int32_t(kRenderPathDeferredShading));
    // 1 and 2 are kept as they are; any other value becomes 3, the default.
    if (m_TargetEye != 1 && m_TargetEye != 2)
        m_TargetEye = 3;
    // A perspective projection divides by depth and needs a positive near plane. An orthographic
    // one does not, so its near plane may stay zero or negative.
    if (!m_Orthographic && m_NearClip < 0.01f)
        m_NearClip = 0.01f;
    if (m_FarClip < m_NearClip + 0.01f)
        m_FarClip = m_NearClip + 0.01f;
}

// For changes that may touch several inputs at once, such as loading or Reset. A raised flag has
// no effect on a matrix whose implicit flag is off; the world-to-clip product has no such flag and
// is rebuilt regardless.
void Camera::MarkMatricesDirty()
{
    m_DirtyWorldToCamera = m_DirtyProjection = m_DirtyWorldToClip = m_DirtyNonObliqueProjection = true;
}

// Moving the object changes the view matrix and the product built from it. The projection does not
// depend on the transform and stays cached.
void Camera::OnTransformChanged()
{
    m_DirtyWorldToCamera = true;
    m_DirtyWorldToClip = true;
}

void Camera::Awake(AwakeMode mode)
{
    Behaviour::Awake(mode);
    RenderManager* manager = GetRenderManagerPtr();
    if ((mode & 1) == 0 && IsAddedToManager() && manager != nullptr)
    {
        // A camera already in the manager is taken out and added again, so that it is filed under
        // its present values and not those it had when first registered.
        manager->RemoveCamera(*this);
        manager->AddCamera(*this);
    }
    m_DirtyWorldToCamera = m_DirtyProjection = m_DirtyWorldToClip = true;
    // The aspect follows the target size and the viewport rectangle, which loading may have
    // replaced.
    ResetAspectIfImplicit();
}

void Camera::RegisterWithUpdateManager()
{
    if (RenderManager* manager = GetRenderManagerPtr())
        manager->AddCamera(*this);
    ResetAspectIfImplicit();
    // Starting from the present position keeps the first velocity small. With the constructor's
    // origin instead, a camera placed 100 units away would seem to have covered that distance in
    // one frame.
    m_LastPosition = GetPosition();
    m_Velocity = Vector3f(0.0f, 0.0f, 0.0f);
    // Only display 0 exists here: a camera meant for another display switches itself off.
    if (m_TargetDisplay >= 1)
        SetEnabled(false);
}

void Camera::UnregisterFromUpdateManager()
{
    if (RenderManager* manager = GetRenderManagerPtr())
        manager->RemoveCamera(*this);
}

void Camera::CleanupBeforeDelete()
{
    m_CommandBuffers.RemoveAll();
    if (RenderTextureTarget* target = GetTargetTexture())
        target->Release();
    // A plain pointer to a texture the camera does not own, dropped so that nothing reaches the
    // texture through this camera later.
    m_CurrentTargetTexture = nullptr;
    // A camera deleted without being deactivated first would leave its ID in the lists: harmless
    // (walks skip IDs that no longer resolve) but never cleaned up.
    if (RenderManager* manager = GetRenderManagerPtr())
        manager->RemoveCamera(*this);
    // Level-of-detail selections are kept per camera; the other managers' owners are not built yet.
    if (LODGroupManager* lod = GetLODManagerPtr())
        lod->RemoveCamera(this);
    Behaviour::CleanupBeforeDelete();
}

// ---- Properties --------------------------------------------------------------------------------------

void Camera::SetFieldOfView(float degrees)
{
    // The setters store the value as given. Limits are applied by CheckConsistency, and
    // IsValidToRender refuses combinations that cannot be drawn.
    m_FieldOfView = degrees;
    // The view matrix does not depend on the lens, so it is not flagged. If an explicit projection
    // is in force, GetProjectionMatrix ignores the flag and keeps returning that matrix.
    m_DirtyProjection = m_DirtyWorldToClip = true;
}

void Camera::SetNear(float distance)
{
    m_NearClip = distance;
    m_DirtyProjection = m_DirtyWorldToClip = true;
}

void Camera::SetFar(float distance)
{
    m_FarClip = distance;
    m_DirtyProjection = m_DirtyWorldToClip = true;
}

void Camera::SetOrthographicSize(float size)
{
    m_OrthographicSize = size;
    m_DirtyProjection = m_DirtyWorldToClip = true;
}

// The projection is built by a different formula in each mode, reading either the size or the
// field of view, so switching has to invalidate it. Both values are kept, and switching back
// restores the earlier lens.
void Camera::SetOrthographic(bool orthographic)
{
    m_Orthographic = orthographic;
    m_DirtyProjection = m_DirtyWorldToClip = true;
}

// Turns the implicit flag off, so later changes of target or viewport no longer alter the aspect
// until ResetAspect is called.
void Camera::SetAspect(float aspect)
{
    m_Aspect = aspect;
    m_ImplicitAspect = false;
    m_DirtyProjection = m_DirtyWorldToClip = true;
}

// Derives the aspect from the clipped pixel rectangle and makes it implicit again. The left half
// of a 1920 by 1080 target gives 960 / 1080, about 0.89; an empty height gives 1 instead of a
// division by zero.
void Camera::ResetAspect()
{
    const Rectf rect = GetPixelRect();
    m_Aspect = rect.height != 0.0f ? rect.width / rect.height : 1.0f;
    m_ImplicitAspect = true;
    m_DirtyProjection = m_DirtyWorldToClip = true;
}

void Camera::ResetAspectIfImplicit()
{
    if (m_ImplicitAspect)
        ResetAspect();
}

void Camera::SetNormalizedViewportRect(const Rectf& rect)
{
    m_NormalizedViewPortRect = rect;
    // The pixel rectangle scales with the normalized one, so an implicit aspect has to be
    // recalculated; an explicit one is left alone.
    ResetAspectIfImplicit();
}

// An active, enabled camera is registered afresh so that the manager files it under the new depth.
// Registering also restarts velocity tracking from the present position. An inactive camera only
// stores the value, to be used when it registers.
void Camera::SetDepth(float depth)
{
    m_Depth = depth;
    GameObject* gameObject = GetGameObjectPtr();
    if (gameObject != nullptr && gameObject->IsActiveInHierarchy() && GetEnabled())
    {
        UnregisterFromUpdateManager();
        RegisterWithUpdateManager();
    }
}

// Accepts exactly one distance per layer or nothing at all, because the copy always fills the
// whole array. On false the previous distances are untouched.
bool Camera::SetLayerCullDistances(const float* distances, int count)
{
    if (count != kLayerCount || distances == nullptr)
        return false;
    std::memcpy(m_LayerCullDistances, distances, sizeof(m_LayerCullDistances));
    return true;
}

// ---- Target ------------------------------------------------------------------------------------------

RenderTextureTarget* Camera::GetTargetTexture() const
{
    // The stored ID is resolved again on each call, so callers must be ready for null, which is
    // also the normal answer for a camera that draws to the screen.
    return ResolveRenderTextureTarget(m_TargetTexture.GetInstanceID());
}

// The back buffer offers a single colour surface, at index 0. With explicit surfaces, slots at or
// past the count are null because SetTargetBuffers clears them, and an index outside the array
// also gives null.
RenderSurfaceBase* Camera::GetColorSurface(int index) const
{
    if (m_TargetsBackBuffer)
    {
        GfxDevice* device = GetGfxDevice();
        return index == 0 && device != nullptr ? device->GetBackBufferColorSurface() : nullptr;
    }
    return index >= 0 && index < kMaxTargetSurfaces ? m_ColorSurfaces[index] : nullptr;
}

RenderSurfaceBase* Camera::GetDepthSurface() const
{
    if (m_TargetsBackBuffer)
    {
        GfxDevice* device = GetGfxDevice();
        return device != nullptr ? device->GetBackBufferDepthSurface() : nullptr;
    }
    return m_DepthSurface;
}

void Camera::SetTargetTexture(RenderTextureTarget* texture)
{
    if (texture == nullptr)
    {
        // Null colours are the signal SetTargetBuffers reads as the back buffer, so the count of 1
        // stands for the screen's single colour surface.
        SetTargetBuffers(nullptr, 1, nullptr, nullptr, nullptr);
        return;
    }
    RenderSurfaceBase* color = texture->GetColorSurface();
    RenderTextureTarget* owner = texture;
    // The addresses of two locals are enough here, since SetTargetBuffers copies the entries into
    // the camera's own arrays before it returns.
    SetTargetBuffers(texture, 1, &color, texture->GetDepthSurface(), &owner);
}

void Camera::SetTargetBuffers(RenderTextureTarget* texture, int count, RenderSurfaceBase* const* colors,
                              RenderSurfaceBase* depth, RenderTextureTarget* const* originating)
{
    // Keeps the count within the fixed arrays, both for the loops below and for SetupRender, which
    // later fills a local array of the same size.
    count = std::clamp(count, 0, int(kMaxTargetSurfaces));
    // Null colours mean the back buffer (a texture of none).
    const bool backBuffer = texture == nullptr && colors == nullptr;
    const int newID = texture != nullptr ? texture->GetTargetInstanceID() : 0;
    // For a texture, an equal ID is enough to leave early. Without one both IDs are 0, which
    // covers the screen as well as raw surfaces, so the kind of target, the count and each surface
    // must also match.
    if (newID == m_TargetTexture.GetInstanceID())
    {
        bool unchanged = texture != nullptr;
        if (!unchanged)
        {
            unchanged = backBuffer == m_TargetsBackBuffer && count == m_TargetSurfaceCount;
            for (int i = 0; unchanged && !backBuffer && i < count; ++i)
                unchanged = colors[i] == m_ColorSurfaces[i];
            unchanged = unchanged && (backBuffer || depth == m_DepthSurface);
        }
        if (unchanged)
            return;
    }

    RenderManager* manager = GetRenderManagerPtr();
    // These two facts describe the old target and must be read before the fields below are
    // overwritten.
    const bool wasCurrent = manager != nullptr && manager->GetCurrentCameraInstanceID() == GetInstanceID();
    const bool renderedToScreen = m_TargetTexture.GetInstanceID() == 0 && m_OriginatingTextures[0] == nullptr;

    m_TargetTexture.SetInstanceID(newID);
    m_TargetsBackBuffer = backBuffer;
    m_TargetSurfaceCount = count;
    // Walks the whole array and not just the used part, so that no surface of a previous, larger
    // set stays behind. Going from three surfaces to one clears slots 1 and 2.
    for (int i = 0; i < kMaxTargetSurfaces; ++i)
    {
        const bool used = !backBuffer && i < count;
        m_ColorSurfaces[i] = used ? colors[i] : nullptr;
        m_OriginatingTextures[i] = used && originating != nullptr ? originating[i] : nullptr;
    }
    m_DepthSurface = backBuffer ? nullptr : depth;
    // Must follow the assignments above, because the pixel rectangle is measured on the new
    // target.
    ResetAspectIfImplicit();

    // Re-adding lets the manager file the camera by its new target. The ID lookup above had to
    // come first, as removal may affect what the manager holds.
    if (manager != nullptr && IsAddedToManager())
    {
        manager->RemoveCamera(*this);
        manager->AddCamera(*this);
    }
    // Applies when the current camera moves from one off-screen target to a texture. wasCurrent
    // can be true only with a manager, so the call needs no null check of its own.
    if (wasCurrent && !renderedToScreen && texture != nullptr)
        manager->SetCurrentCamera(this);
}

// ---- Matrices ----------------------------------------------------------------------------------------

Vector3f Camera::GetPosition() const
{
    GameObject* gameObject = GetGameObjectPtr();
    // A camera without a game object has no transform and counts as standing at the origin.
    return gameObject != nullptr ? gameObject->GetTransform().GetPosition() : Vector3f(0.0f, 0.0f, 0.0f);
}

// Returns a cached matrix, rebuilt only when the transform has changed and no explicit matrix is
// set. The Z flip is there because view space looks down negative Z while the transform faces
// positive Z: a point 5 units ahead gets view z of -5. The transform's scale is left out so that a
// scaled object does not stretch the picture.
const Matrix4x4f& Camera::GetWorldToCameraMatrix() const
{
    if (m_DirtyWorldToCamera && m_ImplicitWorldToCamera)
    {
        m_WorldToCamera.SetScale(Vector3f(1.0f, 1.0f, -1.0f));
        if (GameObject* gameObject = GetGameObjectPtr())
            m_WorldToCamera.MultiplyInPlace(gameObject->GetTransform().GetWorldToLocalMatrixNoScale());
        m_DirtyWorldToCamera = false;
    }
    return m_WorldToCamera;
}

// Inverted on each call and not cached. Its Z axis points backwards, out of the view, which is why
// ScreenPointToRay negates it.
Matrix4x4f Camera::GetCameraToWorldMatrix() const
{
    Matrix4x4f out;
    InvertMatrixFull(GetWorldToCameraMatrix(), out);
    return out;
}

// The orthographic size is half the visible height. Size 5 with aspect 1.6 spans -8 to 8 across
// and -5 to 5 upwards, so 16 by 10 units. The planes are parameters so that GetProjectionWithNear
// can ask for another near plane.
void Camera::CalculateProjectionMatrix(float nearPlane, float farPlane, Matrix4x4f& out) const
{
    if (m_Orthographic)
        out.SetOrtho(-m_OrthographicSize * m_Aspect, m_OrthographicSize * m_Aspect, -m_OrthographicSize,
                     m_OrthographicSize, nearPlane, farPlane);
    else
        out.SetPerspective(m_FieldOfView, m_Aspect, nearPlane, farPlane);
}

// Rebuilds only when the flag is up and no explicit matrix is set. The returned reference points
// at the cache, so a later rebuild or set changes what the caller sees through it.
const Matrix4x4f& Camera::GetProjectionMatrix() const
{
    if (m_DirtyProjection && m_ImplicitProjection)
    {
        CalculateProjectionMatrix(m_NearClip, m_FarClip, m_Projection);
        m_DirtyProjection = false;
    }
    return m_Projection;
}

// A second projection kept free of tilted planes, so that GetProjectionNear and GetProjectionFar
// still have something to read the distances from when the main one is tilted.
const Matrix4x4f& Camera::GetNonObliqueProjectionMatrix() const
{
    if (m_DirtyNonObliqueProjection && m_ImplicitNonObliqueProjection)
    {
        CalculateProjectionMatrix(m_NearClip, m_FarClip, m_NonObliqueProjection);
        m_DirtyNonObliqueProjection = false;
    }
    return m_NonObliqueProjection;
}

const Matrix4x4f& Camera::GetWorldToClipMatrix() const
{
    if (m_DirtyWorldToClip)
    {
        // Projection times view, so a point is taken into camera space first and then into clip
        // space. Both getters refresh their own caches on the way.
        m_WorldToClip = GetProjectionMatrix();
        m_WorldToClip.MultiplyInPlace(GetWorldToCameraMatrix());
        m_DirtyWorldToClip = false;
    }
    return m_WorldToClip;
}

// From here on the view no longer follows the transform. GetPosition still does, so position and
// view matrix can disagree while an explicit matrix is in force.
void Camera::SetWorldToCameraMatrix(const Matrix4x4f& matrix)
{
    m_WorldToCamera = matrix;
    m_ImplicitWorldToCamera = false;
    m_DirtyWorldToClip = true;
}

void Camera::SetProjectionMatrix(const Matrix4x4f& matrix)
{
    m_Projection = matrix;
    m_ImplicitProjection = false;
    m_DirtyWorldToClip = true;
    // A matrix without tilt also serves as the source for the near and far planes. A tilted one
    // leaves the earlier non-oblique matrix in place, because plane distances cannot be read from
    // it in the same way.
    if (!HasOffCentreTerms(matrix))
    {
        m_NonObliqueProjection = matrix;
        m_ImplicitNonObliqueProjection = false;
    }
}

// While the non-oblique matrix is implicit the setting itself is the answer. Otherwise the near
// plane is the sum of the fourth and third rows, divided by the length of its normal. With near 1
// and far 3 the third row ends in -2, -3 and the fourth in -1, 0, so the normal is -3 and the
// result 3 / 3 = 1.
float Camera::GetProjectionNear() const
{
    const Matrix4x4f& m = GetNonObliqueProjectionMatrix();
    if (m_ImplicitNonObliqueProjection)
        return m_NearClip;
    // The extraction is used only when the upper 3 by 3 part is diagonal. A shifted or skewed
    // matrix falls back to the stored setting.
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 3; ++column)
            if (row != column && m.Get(row, column) != 0.0f)
                return m_NearClip;
    const Vector3f normal(m.Get(3, 0) + m.Get(2, 0), m.Get(3, 1) + m.Get(2, 1), m.Get(3, 2) + m.Get(2, 2));
    return -(m.Get(3, 3) + m.Get(2, 3)) / Magnitude(normal);
}

// The far counterpart subtracts the third row instead of adding it. For the same matrix with
// planes 1 and 3 the normal is -1 + 2 = 1 and the result (0 + 3) / 1 = 3.
float Camera::GetProjectionFar() const
{
    const Matrix4x4f& m = GetNonObliqueProjectionMatrix();
    if (m_ImplicitNonObliqueProjection)
        return m_FarClip;
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 3; ++column)
            if (row != column && m.Get(row, column) != 0.0f)
                return m_FarClip;
    const Vector3f normal(m.Get(3, 0) - m.Get(2, 0), m.Get(3, 1) - m.Get(2, 1), m.Get(3, 2) - m.Get(2, 2));
    return (m.Get(3, 3) - m.Get(2, 3)) / Magnitude(normal);
}

// Builds the camera's projection with another near plane and leaves the cached matrices as they
// are. An implicit projection is simply recalculated; an explicit one has to be taken apart first
// to find its sides.
Matrix4x4f Camera::GetProjectionWithNear(float nearPlane) const
{
    Matrix4x4f out;
    if (m_ImplicitProjection)
    {
        CalculateProjectionMatrix(nearPlane, m_FarClip, out);
        return out;
    }
    // Recover the non-oblique frustum at the stored near plane and scale its sides to the new one.
    const Matrix4x4f& m = GetNonObliqueProjectionMatrix();
    const float storedNear = GetProjectionNear();
    const float farPlane = GetProjectionFar();
    if (m.Get(3, 3) == 1.0f) // orthographic: the sides do not depend on the near plane
    {
        // Solves the first two rows for clip values -1 and 1. A horizontal scale of 0.125 without
        // offset gives sides of -8 and 8.
        const float left = (-1.0f - m.Get(0, 3)) / m.Get(0, 0), right = (1.0f - m.Get(0, 3)) / m.Get(0, 0);
        const float bottom = (-1.0f - m.Get(1, 3)) / m.Get(1, 1), top = (1.0f - m.Get(1, 3)) / m.Get(1, 1);
        out.SetOrtho(left, right, bottom, top, nearPlane, farPlane);
        return out;
    }
    // The sides of a perspective frustum grow in proportion to distance. Moving the near plane
    // from 0.5 to 2 gives a scale of 4, so a side at 0.25 moves to 1 and the angle of view is
    // unchanged. The stored near plane must not be zero.
    const float scale = nearPlane / storedNear;
    const float left = storedNear * (m.Get(0, 2) - 1.0f) / m.Get(0, 0) * scale;
    const float right = storedNear * (m.Get(0, 2) + 1.0f) / m.Get(0, 0) * scale;
    const float bottom = storedNear * (m.Get(1, 2) - 1.0f) / m.Get(1, 1) * scale;
    const float top = storedNear * (m.Get(1, 2) + 1.0f) / m.Get(1, 1) * scale;
    out.SetFrustum(left, right, top, bottom, nearPlane, farPlane);
    return out;
}

CameraMatrixState Camera::GetMatrixState() const
{
    // Reading through the getters settles pending rebuilds first, so the state does not capture an
    // out-of-date matrix.
    return CameraMatrixState{GetWorldToCameraMatrix(), GetProjectionMatrix(), GetNonObliqueProjectionMatrix(),
                             m_ImplicitWorldToCamera, m_ImplicitProjection, m_ImplicitNonObliqueProjection};
}

void Camera::SetMatrixState(const CameraMatrixState& state)
{
    m_WorldToCamera = state.worldToCamera;
    m_Projection = state.projection;
    m_NonObliqueProjection = state.nonObliqueProjection;
    m_ImplicitWorldToCamera = state.implicitWorldToCamera;
    m_ImplicitProjection = state.implicitProjection;
    m_ImplicitNonObliqueProjection = state.implicitNonObliqueProjection;
    // After this, implicit matrices are recalculated from the camera's present settings, while
    // explicit ones come back exactly as saved. Only the world-to-clip product is rebuilt in both
    // cases.
    MarkMatricesDirty();
}

CameraRenderMatrices Camera::GetRenderMatrices() const
{
    return CameraRenderMatrices{GetWorldToCameraMatrix(), GetProjectionMatrix(), GetPosition(), m_FieldOfView, m_Aspect};
}

LODParameters Camera::GetLODParameters() const
{
    LODParameters parameters;
    parameters.isOrthographic = m_Orthographic ? 1 : 0;
    parameters.cameraPosition = GetPosition();
    parameters.fieldOfView = m_FieldOfView;
    parameters.orthoSize = m_OrthographicSize;
    // The height in pixels of the camera's own viewport, so a half-height view reports half the
    // size of a full one.
    parameters.cameraPixelHeight = GetPixelRectRounded().height;
    return parameters;
}

// Shadows beyond the far plane could not be seen, so the distance is capped there: a setting of
// 150 with a far plane at 100 gives 100. Without quality settings the far plane itself is used.
float Camera::GetShadowDistance() const
{
    const QualitySettings* quality = GetQualitySettingsOrNull();
    const float distance = quality != nullptr ? quality->GetCurrentShadowDistance() : m_FarClip;
    return std::min(distance, m_FarClip);
}

// Needs both a hook that reports shadow support and a projection whose third row has no x or y
// term, the same test as HasOffCentreTerms. A hook that is not installed counts as no support.
bool Camera::ShadowsNeedDepthTexture() const
{
    const ForwardLightingHooks& hooks = GetForwardLightingHooks();
    if (hooks.shadowsSupported == nullptr || !hooks.shadowsSupported())
        return false;
    const Matrix4x4f& projection = GetProjectionMatrix();
    return projection.Get(2, 0) == 0.0f && projection.Get(2, 1) == 0.0f;
}

// ---- Viewport ----------------------------------------------------------------------------------------

Rectf Camera::GetPixelRect() const
{
    // The size comes from the target texture, else from the first colour surface, else from the
    // screen. If none is available it stays 0 and the result is an empty rectangle.
    float width = 0.0f, height = 0.0f;
    if (RenderTextureTarget* target = GetTargetTexture())
    {
        width = float(target->GetWidth());
        height = float(target->GetHeight());
    }
    else if (const RenderSurfaceBase* surface = GetColorSurface(0); surface != nullptr && surface->width > 0)
    {
        width = float(surface->width);
        height = float(surface->height);
    }
    // A back buffer that does not know its size yet (no display bound) is the screen's.
    else if (ScreenManager* screen = GetScreenManagerPtr())
    {
        width = float(screen->GetWidth());
        height = float(screen->GetHeight());
    }
    const Rectf& n = m_NormalizedViewPortRect;
    Rectf rect{n.x * width, n.y * height, n.width * width, n.height * height};
    // Clips the rectangle to the target. The right and top edges are taken before x and y are
    // moved, or the size would be wrong: on a target 1000 wide, x -0.25 and width 1 give edges
    // -250 and 750, hence x 0 and width 750. A rectangle fully outside ends with size 0, not a
    // negative one.
    const float right = std::min(rect.x + rect.width, width);
    const float top = std::min(rect.y + rect.height, height);
    rect.x = std::max(rect.x, 0.0f);
    rect.y = std::max(rect.y, 0.0f);
    rect.width = std::max(right - rect.x, 0.0f);
    rect.height = std::max(top - rect.y, 0.0f);
    return rect;
}

RectInt Camera::GetPixelRectRounded() const
{
    return RoundRectToPixels(GetPixelRect());
}

// An intermediate texture is covered from corner to corner. Only when drawing straight to the
// camera's own target does the camera's rectangle within that target apply.
Rectf Camera::GetRenderTargetRect() const
{
    RenderTextureTarget* target = GetTargetTexture();
    if (m_CurrentTargetTexture == nullptr || m_CurrentTargetTexture == target)
        return GetPixelRect();
    return Rectf{0.0f, 0.0f, float(m_CurrentTargetTexture->GetWidth()), float(m_CurrentTargetTexture->GetHeight())};
}

// Gatekeeper for culling and rendering. It rejects a viewport that is empty or lies wholly outside
// the target, planes in the wrong order and a perspective near plane at or behind the eye.
bool Camera::IsValidToRender() const
{
    const Rectf& n = m_NormalizedViewPortRect;
    if (n.width <= 0.00001f || n.height <= 0.00001f)
        return false;
    if (n.x >= 1.0f || n.x + n.width <= 0.0f || n.y >= 1.0f || n.y + n.height <= 0.0f)
        return false;
    if (m_FarClip <= m_NearClip)
        return false;
    if (!m_Orthographic && m_NearClip <= 0.0f)
        return false;
    // The sign is ignored, so a negative size or angle passes. Only a value near zero, which would
    // give a degenerate projection, is refused.
    const float size = m_Orthographic ? m_OrthographicSize : m_FieldOfView;
    return std::fabs(size) >= 0.000001f;
}

// ---- Point conversions --------------------------------------------------------------------------------

Vector3f Camera::WorldToScreenPoint(const Vector3f& point) const
{
    Vector3f out;
    ProjectPointToScreen(point, GetCameraToWorldMatrix(), GetWorldToClipMatrix(), GetPixelRectRounded(), out);
    return out;
}

Vector3f Camera::WorldToViewportPoint(const Vector3f& point) const
{
    return ScreenToViewportPoint(WorldToScreenPoint(point));
}

// Inverts the combined matrix on each call, so converting many points one by one repeats that
// work.
Vector3f Camera::ScreenToWorldPoint(const Vector3f& point) const
{
    Matrix4x4f clipToWorld;
    InvertMatrixFull(GetWorldToClipMatrix(), clipToWorld);
    Vector3f out;
    UnprojectScreenPoint(point, GetCameraToWorldMatrix(), clipToWorld, GetPixelRectRounded(), out);
    return out;
}

// Uses the unrounded rectangle and passes z through unchanged. With x 100 and width 400, a point
// at 300 becomes 0.5; ViewportToScreenPoint is the exact reverse.
Vector3f Camera::ScreenToViewportPoint(const Vector3f& point) const
{
    const Rectf rect = GetPixelRect();
    return Vector3f((point.x - rect.x) / rect.width, (point.y - rect.y) / rect.height, point.z);
}

Vector3f Camera::ViewportToScreenPoint(const Vector3f& point) const
{
    const Rectf rect = GetPixelRect();
    return Vector3f(point.x * rect.width + rect.x, point.y * rect.height + rect.y, point.z);
}

Vector3f Camera::ViewportToWorldPoint(const Vector3f& point) const
{
    return ScreenToWorldPoint(ViewportToScreenPoint(point));
}

// The ray starts on the near plane under the given pixel, not at the camera's position. If either
// unprojection fails, the result is a ray from the camera's position along world Z.
Ray Camera::ScreenPointToRay(const Vector2f& point) const
{
    const Matrix4x4f cameraToWorld = GetCameraToWorldMatrix();
    Matrix4x4f clipToWorld;
    InvertMatrixFull(GetWorldToClipMatrix(), clipToWorld);
    const RectInt viewport = GetPixelRectRounded();
    Ray ray;
    if (!UnprojectScreenPoint(Vector3f(point.x, point.y, m_NearClip), cameraToWorld, clipToWorld, viewport, ray.origin))
        return Ray{GetPosition(), Vector3f(0.0f, 0.0f, 1.0f)};
    if (m_Orthographic)
    {
        // Orthographic rays are all parallel, so the direction is the camera's forward axis and
        // does not depend on the pixel.
        ray.direction = Normalize(-cameraToWorld.GetAxisZ());
        return ray;
    }
    Vector3f far;
    // A second point 1000 units deeper under the same pixel fixes the perspective direction. The
    // distance is only a baseline and vanishes in the normalisation.
    if (!UnprojectScreenPoint(Vector3f(point.x, point.y, m_NearClip + 1000.0f), cameraToWorld, clipToWorld, viewport,
                              far))
        return Ray{GetPosition(), Vector3f(0.0f, 0.0f, 1.0f)};
    ray.direction = Normalize(far - ray.origin);
    return ray;
}

Vector3f Camera::ViewportToCameraPoint(const Vector3f& point) const
{
    Matrix4x4f inverse;
    InvertMatrixFull(GetProjectionMatrix(), inverse);
    // Viewport coordinates run from 0 to 1 and clip coordinates from -1 to 1, so 0.75 becomes 0.5.
    const float x = 2.0f * point.x - 1.0f, y = 2.0f * point.y - 1.0f, z = 2.0f * (point.z - m_NearClip) / m_FarClip - 1.0f;
    const float cx = inverse[0] * x + inverse[4] * y + inverse[8] * z + inverse[12];
    const float cy = inverse[1] * x + inverse[5] * y + inverse[9] * z + inverse[13];
    const float w = inverse[3] * x + inverse[7] * y + inverse[11] * z + inverse[15];
    // Guards the division by w. The z component of the inverse is not worked out because the
    // result carries the caller's depth unchanged.
    if (std::fabs(w) <= 0.0000001f)
        return Vector3f(0.0f, 0.0f, point.z);
    return Vector3f(cx / w, cy / w, point.z);
}

// The distance between the two lower corners of the view at far plane depth. Working through
// ScreenToWorldPoint makes it hold for both projection kinds.
float Camera::GetFarPlaneWorldWidth() const
{
    const Rectf rect = GetPixelRect();
    const Vector3f left = ScreenToWorldPoint(Vector3f(rect.x, rect.y, m_FarClip));
    const Vector3f right = ScreenToWorldPoint(Vector3f(rect.x + rect.width, rect.y, m_FarClip));
    return Magnitude(right - left);
}

// ---- Rendering decisions and set-up ------------------------------------------------------------------

int Camera::GetRenderingPath() const
{
    // The camera's own choice wins over the player setting, and without player settings the path
    // is forward.
    int path = m_RenderingPath;
    if (path == kRenderPathUsePlayerSettings)
    {
        const PlayerSettings* settings = GetPlayerSettingsPtr();
        path = settings != nullptr ? settings->GetMobileRenderingPath() : kRenderPathForward;
    }
    if (path != kRenderPathLegacyDeferred && path != kRenderPathDeferredShading)
        return path;
    const GraphicsCaps& caps = GetGraphicsCaps();
    const bool deviceSupports =
        path == kRenderPathDeferredShading ? caps.supportsDeferredShading : caps.supportsLegacyDeferred;
    // Deferred paths fall back to forward when the device lacks them, render textures are
    // unavailable, the camera is orthographic or its projection has a tilted near plane. Other
    // paths were returned above without these checks.
    if (!deviceSupports || m_Orthographic || !RenderTexturesSupported() || HasOffCentreTerms(GetProjectionMatrix()))
        return kRenderPathForward;
    return path;
}

bool Camera::CalculateUsingHDR() const
{
    if (!m_HDR)
        return false;
    GfxDevice* device = GetGfxDevice();
    if (device == nullptr)
        return false;
    const int hdrFormat = device->GetDefaultHDRRenderTextureFormat();
    const GraphicsCaps& caps = GetGraphicsCaps();
    // The range test must come before the lookup, because the format is used as an index into the
    // capability table.
    if (hdrFormat < 0 || hdrFormat >= kRenderTextureFormatCount || !caps.renderTextureFormatSupported[hdrFormat])
        return false;
    const int path = GetRenderingPath();
    // A forward camera gets HDR only with anti-aliasing at 0: a quality level with 4 samples turns
    // it off, while a deferred path keeps it.
    const bool deferred = path == kRenderPathLegacyDeferred || path == kRenderPathDeferredShading;
    // HDR deferred shading needs nothing beyond the HDR format on these devices.
    return deferred || QualityAntiAliasing() == 0;
}

// Deferred paths always need an intermediate target. A forward camera needs one only for opaque
// image filters, and on multisampling devices with more than one sample not even then.
bool Camera::UsesIntermediateTarget() const
{
    const int path = GetRenderingPath();
    if (path == kRenderPathLegacyDeferred || path == kRenderPathDeferredShading)
        return true;
    if (GetGraphicsCaps().hasMultisampleRenderbuffers && QualityAntiAliasing() > 1 &&
        !CanUseImageEffectsWithMultisampledScreen())
        return false;
    // Tests the pointer instead of calling GetRenderLoop, which would create the loop and is not
    // const. No loop means no filters have been added.
    return m_RenderLoop != nullptr && m_RenderLoop->GetImageFilters().HasOpaqueFilters();
}

// Decides whether SetupRender skips the image filter chain's temporary texture. That is possible
// only when no intermediate is needed and the camera's first surface really is the device's back
// buffer.
bool Camera::RendersDirectlyToBackBuffer(bool usesIntermediate) const
{
    if (usesIntermediate || GetTargetTexture() != nullptr)
        return false;
    GfxDevice* device = GetGfxDevice();
    RenderSurfaceBase* first = GetColorSurface(0);
    if (device == nullptr || first == nullptr || first != device->GetBackBufferColorSurface())
        return false;
    if (GetGraphicsCaps().hasMultisampleRenderbuffers && !CanUseImageEffectsWithMultisampledScreen() &&
        QualityAntiAliasing() >= 2)
        return true;
    // A camera that clears only depth, or nothing, draws over what the back buffer already holds,
    // so it goes there directly.
    return m_ClearFlags != kClearSkybox && m_ClearFlags != kClearSolidColor;
}

void Camera::SetupRender(ShaderGlobalState& state, const CameraRenderMatrices& matrices, int flags)
{
    GfxDevice* device = GetGfxDevice();
    if (device == nullptr)
        return;
    // Settled before the rest, because the keyword below and the preparation of the image filters
    // both depend on it.
    m_UsingHDR = CalculateUsingHDR();
    const int hdrKeyword = ShaderKeywordRegistry::GetOrCreate("ZENTU_HDR_ON");
    // The keyword state is shared and outlives this camera, so it must be switched off explicitly
    // too; otherwise an HDR camera would leave the keyword on for the next one. The colour space
    // keyword is handled the same way.
    if (m_UsingHDR)
        state.keywords.Enable(hdrKeyword);
    else
        state.keywords.Disable(hdrKeyword);
    const int gammaKeyword = ShaderKeywordRegistry::GetOrCreate("ZENTU_COLORSPACE_GAMMA");
    if (GetActiveColorSpace() == kLinearColorSpace)
        state.keywords.Disable(gammaKeyword);
    else
        state.keywords.Enable(gammaKeyword);

    const bool usesIntermediate = UsesIntermediateTarget();
    ImageFilters& filters = GetRenderLoop().GetImageFilters();
    if ((flags & kRenderFlagPrepareImageFilters) != 0)
    {
        const int path = GetRenderingPath();
        const bool deferred = path == kRenderPathLegacyDeferred || path == kRenderPathDeferredShading;
        RenderTextureTarget* target = GetTargetTexture();
        // The target's own sample count is passed on only for a texture on a multisampling device
        // with a non-deferred path. In the other cases the chain works with one sample.
        const int antiAliasing = target != nullptr && GetGraphicsCaps().hasMultisampleRenderbuffers && !deferred
                                     ? target->GetAntiAliasing()
                                     : 1;
        filters.Prepare(usesIntermediate, m_UsingHDR, antiAliasing);
    }
    // Reset first, then filled from the filter chain, then from the camera's own target. If it is
    // still null afterwards, the camera draws to the back buffer or to raw surfaces.
    m_CurrentTargetTexture = nullptr;
    if (!RendersDirectlyToBackBuffer(usesIntermediate))
    {
        RenderTexture* chainTexture = (flags & kRenderFlagSecondStageTarget) != 0 ? filters.GetSecondTemporary()
                                                                                  : filters.GetFirstTemporary();
        RenderTextureTarget* target = GetTargetTexture();
        // Clearing only depth (or nothing) keeps what the target held: the chain starts from a copy of it.
        if (chainTexture != nullptr && (flags & kRenderFlagSecondStageTarget) == 0 && target != nullptr &&
            (m_ClearFlags == kClearDepthOnly || m_ClearFlags == kClearNothing))
            Blit(dynamic_cast<RenderTexture*>(target), chainTexture);
        m_CurrentTargetTexture = chainTexture;
    }
    if (m_CurrentTargetTexture == nullptr)
        m_CurrentTargetTexture = GetTargetTexture();

    if ((flags & kRenderFlagSetRenderTargets) != 0)
    {
        if (m_CurrentTargetTexture != nullptr)
            SetActiveRenderTexture(m_CurrentTargetTexture, 0, -1, kRenderTargetKeepViewport);
        else
        {
            RenderSurfaceBase* colors[kMaxTargetSurfaces];
            // The count was clamped in SetTargetBuffers, so it cannot run past the local array.
            const int count = m_TargetsBackBuffer ? 1 : m_TargetSurfaceCount;
            for (int i = 0; i < count; ++i)
                colors[i] = GetColorSurface(i);
            SetActiveRenderSurfaces(count, colors, GetDepthSurface(), m_OriginatingTextures[0], 0, -1,
                                    kRenderTargetKeepViewport);
        }
        // The camera's own rectangle, not the whole target, is the viewport.
        if (m_TargetDisplay == 0)
        {
            // On the back buffer the camera's own rectangle applies. Elsewhere GetRenderTargetRect
            // decides, since an intermediate texture is filled completely.
            const bool toBackBuffer = device->GetActiveRenderColorSurface(0) == device->GetBackBufferColorSurface();
            RectInt viewport = RoundRectToPixels(toBackBuffer ? GetPixelRect() : GetRenderTargetRect());
            PrepareViewportRectForDevice(*device, viewport);
            device->SetViewport(viewport);
        }
    }
    // Uses the matrices passed in and not the camera's cached ones, so a caller can render from a
    // different view without changing the camera.
    device->SetProjectionMatrix(matrices.projection);
    device->SetViewMatrix(matrices.worldToCamera);
    SetCameraShaderProps(state, matrices);
}

void Camera::SetCameraShaderProps(ShaderGlobalState& state, const CameraRenderMatrices& matrices)
{
    // Dereferenced without a test; SetupRender has already returned if there is no device.
    GfxDevice& device = *GetGfxDevice();
    BuiltinShaderValues& values = device.GetBuiltinParamValues();
    values.GetVector(kVecWorldSpaceCameraPos) = Vector4f(matrices.position, 0.0f);

    Matrix4x4f worldToCamera;
    // A second Z flip cancels the one in the view matrix, so shaders get a camera space where
    // forward is positive: a point 5 units ahead has z 5 here and -5 in the view matrix.
    worldToCamera.SetScale(Vector3f(1.0f, 1.0f, -1.0f));
    worldToCamera.MultiplyInPlace(matrices.worldToCamera);
    Matrix4x4f cameraToWorld;
    Matrix4x4f::InvertAffine(worldToCamera, cameraToWorld);
    values.GetMatrix(kMatWorldToCamera) = worldToCamera;
    values.GetMatrix(kMatCameraToWorld) = cameraToWorld;

    // Keeps only the rotation, with the Y axis mirrored. The translation is dropped because a
    // reflection lookup depends on direction and not on position.
    Matrix4x4f reflection = worldToCamera;
    reflection.SetPosition(Vector3f(0.0f, 0.0f, 0.0f));
    reflection.Scale(Vector3f(1.0f, -1.0f, 1.0f));
    if (state.properties != nullptr)
        state.properties->SetMatrix(s_ReflectionName, reflection);

    UpdateCameraWorldClipPlanes(device);

    // Read from the non-oblique matrix, so the planes stay meaningful even when the projection in
    // use has a tilted near plane.
    const float nearPlane = GetProjectionNear();
    const float farPlane = GetProjectionFar();
    const float projectionSign = device.GetInvertProjectionMatrix() ? -1.0f : 1.0f;
    values.GetVector(kVecProjectionParams) =
        Vector4f(projectionSign, nearPlane, farPlane, farPlane != 0.0f ? 1.0f / farPlane : 1.0f);

    const Rectf pixels = GetPixelRect();
    // The last two components are 1 plus the size of a pixel: a width of 800 gives 1.00125. A
    // shader gets the pixel size by subtracting 1 and needs no division.
    values.GetVector(kVecScreenParams) =
        Vector4f(pixels.width, pixels.height, 1.0f + 1.0f / pixels.width, 1.0f + 1.0f / pixels.height);

    // Factors for turning a depth value back into a distance. Near 0.5 and far 100 give x = 200
    // and the vector (-199, 200, -1.99, 2). 1 / (-199 * depth + 200) is then 1 at depth 1 and
    // 0.005, near over far, at depth 0. The fallbacks to 1 avoid dividing by zero.
    const float x = farPlane / (nearPlane != 0.0f ? nearPlane : 1.0f);
    const float farDivisor = farPlane != 0.0f ? farPlane : 1.0f;
    values.GetVector(kVecZBufferParams) = Vector4f(1.0f - x, x, (1.0f - x) / farDivisor, x / farDivisor);

    const Matrix4x4f& projection = matrices.projection;
    // Judged by the matrix itself and not by m_Orthographic, so an explicit orthographic matrix is
    // recognised too. A last row of 0, 0, 0, 1 means w stays 1.
    const bool orthographicMatrix = projection.Get(3, 0) == 0.0f && projection.Get(3, 1) == 0.0f &&
                                    projection.Get(3, 2) == 0.0f && projection.Get(3, 3) == 1.0f;
    values.GetVector(kVecOrthoParams) =
        Vector4f(m_OrthographicSize * m_Aspect, m_OrthographicSize, 0.0f, orthographicMatrix ? 1.0f : 0.0f);

    values.GetMatrix(kMatCameraProjection) = projection;
    InvertMatrixFull(projection, values.GetMatrix(kMatCameraInvProjection));
}

// Skybox and solid colour share the default branch with unknown values, which therefore clear
// everything.
uint32_t Camera::GetClearMask(uint32_t clearFlags)
{
    switch (clearFlags)
    {
    case kClearDepthOnly:
        return kGfxClearDepth | kGfxClearStencil;
    case kClearNothing:
        return 0;
    default:
        return kGfxClearAll;
    }
}

// With colorOnly the depth and stencil bits are masked off. For a camera that clears only depth
// nothing remains, and the call ends without touching the device.
void Camera::Clear(bool colorOnly)
{
    GfxDevice* device = GetGfxDevice();
    uint32_t mask = GetClearMask(m_ClearFlags);
    if (colorOnly)
        mask &= kGfxClearColor;
    if (device == nullptr || mask == 0)
        return;
    // The background colour is stored in gamma space, so a linear pipeline needs it converted to
    // show the same shade.
    const ColorRGBA color =
        GetActiveColorSpace() == kLinearColorSpace ? GammaToLinearClearColor(m_BackGroundColor) : m_BackGroundColor;
    // The scissor limits the clear to the camera's area, so cameras sharing a target do not wipe
    // each other's picture. It is switched off afterwards so that later drawing is not cut off.
    RectInt scissor = RoundRectToPixels(GetRenderTargetRect());
    PrepareViewportRectForDevice(*device, scissor);
    device->SetScissorRect(scissor);
    device->Clear(mask, color, 1.0f, 0);
    device->DisableScissor();
}

// Makes the camera current and readies the device for drawing with it, without culling or
// rendering anything. The render target is bound as well.
void Camera::MakeCurrentAndSetupRender(ShaderGlobalState& state)
{
    if (RenderManager* manager = GetRenderManagerPtr())
        manager->SetCurrentCamera(this);
    SetupRender(state, GetRenderMatrices(), kRenderFlagSetRenderTargets | 1);
}

void AttachCameraClass()
{
    // The initialiser is handed over, not called, so the keywords and property names exist only
    // after the class system has run it.
    AttachClassImplementation(
        kClassCamera, {&ProduceClassInstance<Camera>, int(sizeof(Camera)), &InitializeCameraClass, nullptr, nullptr});
}

// ---- One render ---------------------------------------------------------------------------------------

void Camera::AddImageFilter(const ImageFilter& filter)
{
    // Creates the render loop if need be. From then on UsesIntermediateTarget has filters to ask
    // about, so adding one can change where the camera draws.
    GetRenderLoop().GetImageFilters().AddImageFilter(filter);
}

void Camera::RemoveImageFilter(Component* owner, ImageFilterCallback callback)
{
    GetRenderLoop().GetImageFilters().RemoveImageFilter(owner, callback);
}

// Created on first use and owned by the camera. The loop receives a reference back to the camera,
// and the destructor deletes it.
RenderLoop& Camera::GetRenderLoop()
{
    if (m_RenderLoop == nullptr)
        m_RenderLoop = ZentuNew<RenderLoop>(kMemRenderer, *this);
    return *m_RenderLoop;
}

void Camera::Cull(CullResults& results)
{
    const uint32_t flags = kCullLights | (m_OcclusionCulling ? kCullUseOcclusion : 0u);
    CullWithParameters(CullingRequest{this, nullptr, -1, flags, nullptr, 0}, results);
}

void Camera::CullWithReplacement(Shader* replacement, const char* tag, CullResults& results)
{
    // Unlike Cull, this lets an inactive or disabled camera through, which RenderFromScript relies
    // on to render cameras that are switched off.
    const uint32_t flags = kCullEvenIfInactive | kCullLights | (m_OcclusionCulling ? kCullUseOcclusion : 0u);
    // A null or empty tag becomes -1, the same value Cull passes when there is no replacement.
    const int32_t tagID = tag != nullptr && tag[0] != '\0' ? ShaderTagNameToID(tag) : -1;
    CullWithParameters(CullingRequest{this, replacement, tagID, flags, nullptr, 0}, results);
}

void Camera::CullWithParameters(const CullingRequest& request, CullResults& results)
{
    // Blocks a nested call while CullScene is at work, since both would use the same camera's
    // state. The results are left as they were.
    if (m_IsCulling)
    {
        ErrorString("Recursive culling with the same camera is not possible.", GetInstanceID());
        return;
    }
    if (!IsValidToRender())
        return;
    // Sent before the activity test on purpose of order: a handler may disable the camera or
    // change its object, and the state read below then reflects that. The early returns leave the
    // results untouched.
    SendCameraEvent(*this, kOnPreCull, &CommonScriptingClasses::camera_FireOnPreCull);
    GameObject* gameObject = GetGameObjectPtr();
    const bool active = gameObject != nullptr && gameObject->IsActiveInHierarchy() && GetEnabled();
    if (!active && (request.flags & kCullEvenIfInactive) == 0)
        return;
    m_IsCulling = true;
    CullScene(request, results);
    m_IsCulling = false;
}

void Camera::RenderAfterCull(CullResults& results, ShaderGlobalState& state, int renderFlags)
{
    Render(results, state, GetRenderMatrices(), renderFlags);
}

// Draws culled results once. It returns without effect if the camera is invalid, nothing was
// culled, the camera is already rendering or there is no device. m_IsRendering covers the events,
// the scene and the image effects, so a handler cannot start the same camera again meanwhile.
void Camera::Render(CullResults& results, ShaderGlobalState& state, const CameraRenderMatrices& matrices,
                    int renderFlags)
{
    if (!IsValidToRender() || !results.culled)
        return;
    if (m_IsRendering)
    {
        WarningString("Attempting to render from a camera that is currently rendering. Create a copy of the "
                      "camera (Camera.CopyFrom) if you wish to do this.",
                      GetInstanceID());
        return;
    }
    GfxDevice* devicePointer = GetGfxDevice();
    if (devicePointer == nullptr)
        return;
    GfxDevice& device = *devicePointer;
    // A frame begun here is not ended here; RenderFromScript opens its own beforehand so that it
    // knows whether it has to end it.
    if (!device.IsInsideFrame())
        device.BeginFrame();
    m_IsRendering = true;

    const Vector3f position = GetPosition();
    const GameManager* time = GetManagerInSlotOrNull(kTimeManagerSlot);
    const float inverseDeltaTime = time != nullptr ? static_cast<const TimeManager*>(time)->GetInvDeltaTime() : 1.0f;
    // Distance moved since the last render, per second: 2 units at an inverse delta time of 50
    // give 100. Without a time manager the factor is 1 and the result is the plain movement.
    m_Velocity = (position - m_LastPosition) * inverseDeltaTime;
    m_LastPosition = position;

    if (RenderManager* manager = GetRenderManagerPtr())
        manager->SetCurrentCamera(this);
    GetGlobalCallbacks().cameraWillRender.Invoke(*this);

    const RenderLoopHooks& hooks = GetRenderLoopHooks();
    // A render with replacement shaders skips the pre-render and post-render events and the GUI
    // layer.
    const bool replacementRender = (renderFlags & kRenderFlagReplacementShader) != 0;
    if (!replacementRender)
        SendCameraEvent(*this, kOnPreRender, &CommonScriptingClasses::camera_FireOnPreRender);
    // An installed hook takes the place of the built-in update; the two do not both run.
    if (hooks.updateDepthTextures != nullptr)
        hooks.updateDepthTextures(*this, results);
    else
        UpdateDepthTextures(*this, results);
    // Comes after the depth textures, so the target, viewport and matrices set here are the ones
    // in force when the scene starts.
    SetupRender(state, matrices, renderFlags | kRenderFlagPrepareImageFilters);
    RenderScene(results, renderFlags);

    // An event handler may have disabled the camera during the render. Flares, image effects and
    // the final event are then skipped, unless the caller asked to go on regardless.
    const bool afterRenderSteps = (renderFlags & kRenderFlagEvenIfDisabled) != 0 || GetEnabled();
    if (afterRenderSteps)
    {
        if (results.replacementShader == nullptr)
        {
            if (hooks.renderFlares != nullptr)
                hooks.renderFlares(*this);
            if (RenderManager* manager = GetRenderManagerPtr())
                manager->InvokeOnRenderObject();
        }
        ApplyImageEffects(GetRenderLoop(), GetTargetTexture(), false);
    }
    // The image effects are done with the chain's temporary texture, so the current target goes
    // back to the camera's own before the GUI layer and the last event.
    m_CurrentTargetTexture = GetTargetTexture();
    m_IsRendering = false;
    if (afterRenderSteps)
    {
        if (!replacementRender && hooks.renderGUILayer != nullptr)
            hooks.renderGUILayer(*this);
        RunCameraEvent(*this, kCameraEventAfterEverything);
    }

    // Waits for outstanding work on the results before the renderers and temporaries below are
    // released.
    results.SyncFences();
    if ((renderFlags & kRenderFlagKeepIntermediateRenderers) == 0 && m_IntermediateRenderers != nullptr)
        m_IntermediateRenderers->Clear(0);
    CleanupAfterRender(results);
}

void Camera::RenderScene(CullResults& results, int renderFlags)
{
    if (!IsValidToRender())
        return;
    // The path comes from the cull results and is not asked for again, so drawing matches what
    // culling prepared even if a setting changed in between.
    RunRenderLoop(GetRenderLoop(), int(results.sceneCullParameters.renderingPath), results);
    if ((renderFlags & kRenderFlagReplacementShader) == 0)
        SendCameraEvent(*this, kOnPostRender, &CommonScriptingClasses::camera_FireOnPostRender);
    // Resets the winding so that an inverted setting does not carry over to whatever is drawn
    // next.
    GetGfxDevice()->SetInvertWinding(false);
    Shader::ProcessDeferredReplacements();
}

// Returns what one render borrowed. Depth textures and built-in targets are released only if a
// render loop exists; grab textures and command buffer temporaries in either case. The hook runs
// last, when these are already gone.
void Camera::CleanupAfterRender(const CullResults& results)
{
    if (m_RenderLoop != nullptr)
    {
        ReleaseDepthTextures(*this);
        m_RenderLoop->ReleaseBuiltinRenderTargets();
    }
    ReleaseGrabPassTextures();
    ReleaseCommandBufferTemporaries(results);
    if (GetRenderLoopHooks().cleanupAfterRender != nullptr)
        GetRenderLoopHooks().cleanupAfterRender(*this, results);
}

// The shadowed lights' command buffers may have taken temporaries while this camera rendered their
// shadows; each render starts without any.
void Camera::ReleaseCommandBufferTemporaries(const CullResults& results)
{
    const dynamic_array<CulledLight>& lights = results.culledLights.lights;
    // A light is skipped if its index lies outside the culled list or it has no command buffers.
    for (const ShadowedLight& shadowed : results.shadowedLights)
        if (shadowed.culledLightIndex < lights.size() && lights[shadowed.culledLightIndex].commandBuffers != nullptr)
            lights[shadowed.culledLightIndex].commandBuffers->ReleaseAllTempRenderTextures();
    m_CommandBuffers.ReleaseAllTempRenderTextures();
}

// The camera target and the active texture change during a render, so they are answered from
// current state. Other types belong to the render loop, and without one the answer is null.
RenderTextureTarget* Camera::GetBuiltinRenderTarget(int type) const
{
    if (type == kBuiltinTargetCameraTarget)
        return m_CurrentTargetTexture;
    if (type == kBuiltinTargetCurrentActive)
        return GetActiveRenderTexture();
    return m_RenderLoop != nullptr ? m_RenderLoop->GetBuiltinRenderTarget(type) : nullptr;
}

void Camera::RenderFromScript(int renderFlags, Shader* replacement, const char* tag)
{
    if (GetGfxDevice() == nullptr)
        return;
    UpdateRenderersBeforeRendering();
    if (GetRenderLoopHooks().beforeScriptedRender != nullptr)
        GetRenderLoopHooks().beforeScriptedRender(*this);
    GetGlobalCallbacks().cameraWillRenderFromScript.Invoke(*this);
    const bool saveState = (renderFlags & kRenderFlagNoSaveRestore) == 0;
    // Filled before the current camera and the device matrices are changed below, so it describes
    // the caller's situation. It stays unused when the caller opts out of saving.
    CameraRenderState saved;
    if (saveState)
        SaveCameraRenderState(saved);
    if (RenderManager* manager = GetRenderManagerPtr())
        manager->SetCurrentCamera(this);
    ResetAspectIfImplicit();

    GfxDevice& device = *GetGfxDevice();
    bool beganFrame = false;
    CullResults* results = ZentuNew<CullResults>(kMemCulling);
    // The results are waited for and destroyed, and a frame this call began is ended, on every way out.
    struct FinishScriptedRender
    {
        CullResults* results;
        GfxDevice& device;
        bool& beganFrame;
        ~FinishScriptedRender()
        {
            results->SyncFences();
            if (beganFrame)
                device.EndFrame();
            ZentuDelete(results, kMemCulling);
        }
    } finish{results, device, beganFrame};

    // Culling may refuse, for instance for an invalid viewport. Render then finds the results not
    // marked as culled and returns, and the clean-up object still frees them.
    CullWithReplacement(replacement, tag, *results);
    // The frame is opened here and not left to Render, so that beganFrame records who has to end
    // it. A frame that was already open stays open for its owner.
    if (!device.IsInsideFrame())
    {
        device.BeginFrame();
        beganFrame = true;
        if (!device.IsValidState())
            return;
    }
    // A script may render a disabled camera, so Render is told to run the flares, image effects
    // and final event as well.
    int flags = renderFlags | kRenderFlagEvenIfDisabled;
    if (replacement != nullptr)
        flags |= kRenderFlagReplacementShader;
    Render(*results, GetShaderGlobalState(), GetRenderMatrices(), flags);
    // Runs before the clean-up object is destroyed, so the state goes back while the frame is
    // still open.
    if (saveState)
        RestoreCameraRenderState(saved, GetShaderGlobalState());
}

// The camera is noted by instance ID and not by pointer, so restoring looks it up again and can
// cope with null. An ID of 0 means there was no manager to ask.
void SaveCameraRenderState(CameraRenderState& state)
{
    GfxDevice& device = *GetGfxDevice();
    state.viewport = device.GetViewport();
    state.activeTexture = GetActiveRenderTexture();
    state.sRGBWrite = device.GetSRGBWrite();
    RenderManager* manager = GetRenderManagerPtr();
    state.currentCamera = manager != nullptr ? manager->GetCurrentCameraInstanceID() : 0;
    state.world = device.GetWorldMatrix();
    state.view = device.GetViewMatrix();
    state.projection = device.GetProjectionMatrix();
}

// Order matters: SetupRender writes the view and projection matrices and the shader values for the
// earlier camera, so the saved device values are put back after it. Passing no flags keeps it from
// binding a target or preparing image filters.
void RestoreCameraRenderState(const CameraRenderState& state, ShaderGlobalState& shaderState)
{
    GfxDevice& device = *GetGfxDevice();
    Camera* camera = PPtr<Camera>(state.currentCamera).Dereference();
    if (RenderManager* manager = GetRenderManagerPtr())
        manager->SetCurrentCamera(camera);
    if (camera != nullptr)
        camera->SetupRender(shaderState, camera->GetRenderMatrices(), 0);
    SetActiveRenderTexture(state.activeTexture, 0, -1, kRenderTargetKeepViewport);
    device.SetSRGBWrite(state.sRGBWrite);
    // Set after the render target, so that the saved viewport is the one left in force.
    device.SetViewport(state.viewport);
    device.SetWorldMatrix(state.world);
    device.SetViewMatrix(state.view);
    device.SetProjectionMatrix(state.projection);
    // Comes last, once the saved view and projection matrices are back on the device, so that the
    // planes match them.
    UpdateCameraWorldClipPlanes(device);
}
