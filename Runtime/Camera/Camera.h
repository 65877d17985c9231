#pragma once
// Camera (class ID 20): the component that defines a view: where it looks from (its Transform), how it
// projects, which layers it sees, where its image goes (the screen or a render texture) and how the
// target is cleared. This file holds the component's data, its serialized form, its matrices, its
// viewport and target handling and the device state it sets before drawing. The render manager
// (RenderManager.h) keeps every enabled camera in depth order and drives the per-frame walks.
//
// Main thread only. Costs: the matrix getters rebuild lazily, once per change; SetupRender writes the
// device's matrices and a few dozen built-in shader values.
#include <cstdint>

#include "Runtime/Camera/CullingKernels.h"
#include "Runtime/Camera/CullingTypes.h"
#include "Runtime/Camera/ImageFilters.h"
#include "Runtime/Camera/RenderEventCommandBufferLists.h"
#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Math/Rect.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Objects/Behaviour.h"
#include "Runtime/Objects/Transform/Vector2.h"
#include "Runtime/Player/IRaycast.h"
#include "Runtime/Textures/RenderTextureTarget.h"

struct CullResults;
struct CullingRequest;
class IntermediateRenderers;
class RenderLoop;
class Shader;
class Texture;
struct ShaderGlobalState;

// The managed API's error for a layer cull distance array of another length (the leading space is
// part of the text).
inline constexpr const char kLayerCullDistancesNeed32Floats[] =
    " Array needs to contain exactly 32 floats for layerCullDistances.";

// A layer mask as files store it: "BitField" with "m_Bits".
struct BitField
{
    uint32_t m_Bits = 0;
    static const char* GetTypeString() { return "BitField"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(2);
        transfer.Transfer(m_Bits, "m_Bits", 0x400001);
        // Masks of the first layout kept layers 16 to 31 together under bit 5.
        if (transfer.FileVersionEquals(1) && (m_Bits & (1u << 5)) != 0)
            m_Bits |= 0xFFFF0000u;
    }
};

// What the device and the shaders are given for one render of a camera.
struct CameraRenderMatrices
{
    Matrix4x4f worldToCamera;
    Matrix4x4f projection;
    Vector3f position;
    float fieldOfView;
    float aspect;
};

// The three matrices a pass may replace for a while, with their implicit flags.
struct CameraMatrixState
{
    Matrix4x4f worldToCamera, projection, nonObliqueProjection;
    bool implicitWorldToCamera, implicitProjection, implicitNonObliqueProjection;
};

class Camera : public Behaviour
{
    ZENTU_DECLARE_OBJECT_TRANSFERS(Camera, Behaviour)

public:
    enum ClearFlags
    {
        kClearSkybox = 1,
        kClearSolidColor = 2,
        kClearDepthOnly = 3,
        kClearNothing = 4
    };
    enum RenderingPath
    {
        kRenderPathUsePlayerSettings = -1,
        kRenderPathVertexLit = 0,
        kRenderPathForward = 1,
        kRenderPathLegacyDeferred = 2,
        kRenderPathDeferredShading = 3
    };
    enum RenderFlags
    {
        // Render even when disabled (scripted, cubemap and forced renders), after-render steps included.
        kRenderFlagEvenIfDisabled = 1,
        kRenderFlagSetRenderTargets = 2,
        kRenderFlagPrepareImageFilters = 4,
        // A scripted render: the device's camera state is neither saved nor restored.
        kRenderFlagNoSaveRestore = 8,
        kRenderFlagSecondStageTarget = 16,
        // A replacement-shader render: no OnPreRender, OnPostRender or GUI layer.
        kRenderFlagReplacementShader = 32,
        // Every eye of a stereo render but the last: the camera's intermediate renderers stay.
        kRenderFlagKeepIntermediateRenderers = 64
    };
    static constexpr int kLayerCount = 32;
    static constexpr int kMaxTargetSurfaces = kMaxColorRenderTargets;

    Camera(MemoryLabel label, ObjectCreationMode mode);
    ~Camera() override;
    int GetClassIDVirtual() const override { return kClassCamera; }

    // Defaults of a new component; every matrix dirty.
    void Reset() override;
    // Rendering path into -1..3, eye mask 1, 2 or 3, a perspective near of at least 0.01, far at least
    // near + 0.01.
    void CheckConsistency() override;
    // Re-inserts a registered camera (its depth or target may have changed) unless loading.
    void Awake(AwakeMode mode) override;
    // Drops its command buffers, releases the target texture's device surfaces and leaves the render
    // manager's lists.
    void CleanupBeforeDelete() override;
    // The transform moved: world-to-camera and world-to-clip are rebuilt at their next use.
    void OnTransformChanged();

    // ---- Properties (each marks what depends on it dirty) -------------------------------------------
    float GetFieldOfView() const { return m_FieldOfView; }
    void SetFieldOfView(float degrees);
    float GetNear() const { return m_NearClip; }
    void SetNear(float distance);
    float GetFar() const { return m_FarClip; }
    void SetFar(float distance);
    float GetOrthographicSize() const { return m_OrthographicSize; }
    void SetOrthographicSize(float size);
    bool GetOrthographic() const { return m_Orthographic; }
    void SetOrthographic(bool orthographic);
    float GetAspect() const { return m_Aspect; }
    // Fixes the aspect until ResetAspect.
    void SetAspect(float aspect);
    // Aspect from the pixel rect (1 for a zero height), implicit again.
    void ResetAspect();
    void ResetAspectIfImplicit();
    const Rectf& GetNormalizedViewportRect() const { return m_NormalizedViewPortRect; }
    void SetNormalizedViewportRect(const Rectf& rect);
    float GetDepth() const { return m_Depth; }
    // Re-sorts a registered camera: it goes behind the others of the same depth.
    void SetDepth(float depth);
    uint32_t GetClearFlags() const { return m_ClearFlags; }
    void SetClearFlags(uint32_t flags) { m_ClearFlags = flags; }
    uint32_t GetCullingMask() const { return m_CullingMask.m_Bits; }
    void SetCullingMask(uint32_t mask) { m_CullingMask.m_Bits = mask; }
    uint32_t GetEventMask() const { return m_EventMask; }
    const ColorRGBA& GetBackgroundColor() const { return m_BackGroundColor; }
    void SetBackgroundColor(const ColorRGBA& color) { m_BackGroundColor = color; }
    int GetStoredRenderingPath() const { return m_RenderingPath; }
    // Stored as it is; GetRenderingPath copes with any value.
    void SetRenderingPath(int path) { m_RenderingPath = path; }
    uint32_t GetTargetDisplay() const { return m_TargetDisplay; }
    int GetTargetEye() const { return m_TargetEye; }
    bool GetHDR() const { return m_HDR; }
    void SetHDR(bool hdr) { m_HDR = hdr; }
    bool GetUsingHDR() const { return m_UsingHDR; }
    bool GetOcclusionCulling() const { return m_OcclusionCulling; }
    void SetOcclusionCulling(bool occlusionCulling) { m_OcclusionCulling = occlusionCulling; }
    // Bit 0 the scene depth texture, bit 1 the depth-normals texture.
    uint32_t GetDepthTextureMode() const { return m_DepthTextureMode; }
    void SetDepthTextureMode(uint32_t mode) { m_DepthTextureMode = mode; }
    // Exactly 32 floats, else false (the managed side raises kLayerCullDistancesNeed32Floats); 0 means
    // the far plane.
    bool SetLayerCullDistances(const float* distances, int count);
    const float* GetLayerCullDistances() const { return m_LayerCullDistances; }
    bool GetLayerCullSpherical() const { return m_LayerCullSpherical; }
    void SetLayerCullSpherical(bool spherical) { m_LayerCullSpherical = spherical; }

    // ---- Target ------------------------------------------------------------------------------------------
    int GetTargetTextureInstanceID() const { return m_TargetTexture.GetInstanceID(); }
    // The target texture when it resolves, else null (the camera renders to its surfaces).
    RenderTextureTarget* GetTargetTexture() const;
    // The texture's surfaces, or the back buffer's for null; moves the camera between the render
    // manager's lists.
    void SetTargetTexture(RenderTextureTarget* texture);
    // The general form: count colour surfaces (at most 8), a depth surface and the textures they
    // belong to. Does nothing when the texture is the same and nothing else changed.
    void SetTargetBuffers(RenderTextureTarget* texture, int count, RenderSurfaceBase* const* colors,
                          RenderSurfaceBase* depth, RenderTextureTarget* const* originating);
    // The first colour surface the camera renders into without an intermediate texture (the device's
    // back buffer unless surfaces were set).
    RenderSurfaceBase* GetColorSurface(int index) const;
    RenderSurfaceBase* GetDepthSurface() const;
    bool TargetsBackBuffer() const { return m_TargetsBackBuffer; }
    // The texture rendered into during a render, null for the surfaces.
    RenderTextureTarget* GetCurrentTargetTexture() const { return m_CurrentTargetTexture; }
    // The image filters' opaque stage hands the rest of the render its output.
    void SetCurrentTargetTexture(RenderTextureTarget* texture) { m_CurrentTargetTexture = texture; }

    // ---- Matrices ----------------------------------------------------------------------------------------
    // scale(1, 1, -1) x the transform's world-to-local without scale: the camera looks down -z.
    const Matrix4x4f& GetWorldToCameraMatrix() const;
    Matrix4x4f GetCameraToWorldMatrix() const;
    const Matrix4x4f& GetProjectionMatrix() const;
    // The projection without oblique (off-centre) terms, kept for the skybox and the plane queries.
    const Matrix4x4f& GetNonObliqueProjectionMatrix() const;
    const Matrix4x4f& GetWorldToClipMatrix() const;
    // Stays until SetMatrixState restores the implicit form.
    void SetWorldToCameraMatrix(const Matrix4x4f& matrix);
    // An off-centre matrix leaves the non-oblique projection as it was.
    void SetProjectionMatrix(const Matrix4x4f& matrix);
    void CalculateProjectionMatrix(float nearPlane, float farPlane, Matrix4x4f& out) const;
    float GetProjectionNear() const;
    float GetProjectionFar() const;
    // The projection with another near plane (the skybox's); a script-set projection keeps the frustum
    // of the non-oblique one, its sides scaled by the new near over the stored one.
    Matrix4x4f GetProjectionWithNear(float nearPlane) const;
    CameraMatrixState GetMatrixState() const;
    void SetMatrixState(const CameraMatrixState& state);
    CameraRenderMatrices GetRenderMatrices() const;
    Vector3f GetPosition() const;
    // What level-of-detail selection needs of the camera.
    LODParameters GetLODParameters() const;
    // The quality level's shadow distance, at most the far plane.
    float GetShadowDistance() const;
    // Shadows can be drawn within a shadow distance and the projection is not off-centre: the
    // screen-space collection of directional shadows can rebuild positions from the depth texture.
    bool ShadowsNeedDepthTexture() const;

    // ---- Viewport ------------------------------------------------------------------------------------------
    // The normalized rect over the target's size, intersected with the target.
    Rectf GetPixelRect() const;
    RectInt GetPixelRectRounded() const;
    // The pixel rect when rendering into the camera's own target, else the whole intermediate texture.
    Rectf GetRenderTargetRect() const;
    // False for an empty or off-target viewport, far <= near, a perspective near <= 0, or a zero size.
    bool IsValidToRender() const;

    // ---- Point conversions (screen points in pixels, z the distance in front of the camera) -----------
    // World to the rounded pixel rect; (0, 0, 0) for a point in the camera plane.
    Vector3f WorldToScreenPoint(const Vector3f& point) const;
    Vector3f WorldToViewportPoint(const Vector3f& point) const;
    // (0, 0, 0) when the unprojection degenerates.
    Vector3f ScreenToWorldPoint(const Vector3f& point) const;
    Vector3f ScreenToViewportPoint(const Vector3f& point) const;
    Vector3f ViewportToScreenPoint(const Vector3f& point) const;
    Vector3f ViewportToWorldPoint(const Vector3f& point) const;
    // From the near plane through the screen point; from the camera along +z when an unprojection fails.
    Ray ScreenPointToRay(const Vector2f& point) const;
    // Viewport x, y and a distance z to camera space (the deferred light pass); keeps z.
    Vector3f ViewportToCameraPoint(const Vector3f& point) const;
    // World distance across the pixel rect's bottom edge at the far plane.
    float GetFarPlaneWorldWidth() const;

    // ---- Rendering decisions and set-up ------------------------------------------------------------------
    // The effective path: -1 reads the player settings; a deferred path the device, projection or
    // render-texture support cannot serve becomes forward (1).
    int GetRenderingPath() const;
    bool CalculateUsingHDR() const;
    bool UsesIntermediateTarget() const;
    bool RendersDirectlyToBackBuffer(bool usesIntermediate) const;
    // Keywords, targets, viewport, device matrices and the camera's shader values (flags: RenderFlags).
    void SetupRender(ShaderGlobalState& state, const CameraRenderMatrices& matrices, int flags);
    void SetCameraShaderProps(ShaderGlobalState& state, const CameraRenderMatrices& matrices);
    // Clears the viewport by the clear flags (colour only when asked); nothing for an empty mask.
    void Clear(bool colorOnly = false);
    // The device clear mask of the clear flags.
    static uint32_t GetClearMask(uint32_t clearFlags);
    // ---- One render (RenderLoop.h holds the lists and the per-step slots) -----------------------------
    // Culls the scene for this camera into results, lights included (occlusion when the camera asks for
    // it); the results stay unculled for a camera that is invalid, disabled or inactive.
    void Cull(CullResults& results);
    // The same with a replacement shader and tag ("" for none), forced even for a disabled camera.
    void CullWithReplacement(Shader* replacement, const char* tag, CullResults& results);
    // Sends "OnPreCull", then culls (unless the camera was disabled meanwhile and the request is not
    // forced). A cull started while this camera culls logs "Recursive culling with the same camera is
    // not possible." and does nothing.
    void CullWithParameters(const CullingRequest& request, CullResults& results);
    // The camera's render matrices, then Render.
    void RenderAfterCull(CullResults& results, ShaderGlobalState& state, int renderFlags);
    // The whole sequence of one camera's frame from culled results: OnPreRender, depth textures,
    // set-up, the path loop with skybox and opaque image effects, OnPostRender, flares and
    // OnRenderObject, final image effects, GUI layer, event 20 and the clean-up. A render started while
    // this camera renders logs a warning and does nothing.
    void Render(CullResults& results, ShaderGlobalState& state, const CameraRenderMatrices& matrices, int renderFlags);
    // The path loop and OnPostRender.
    void RenderScene(CullResults& results, int renderFlags);
    // A render asked for by a script (and by reflection probes): the device's camera state is saved
    // and restored unless flags has kRenderFlagNoSaveRestore.
    void RenderFromScript(int renderFlags, Shader* replacement, const char* tag);
    // Releases the render's built-in targets and what the lighting, depth and command-buffer steps
    // keep for one render.
    void CleanupAfterRender(const CullResults& results);
    // 2: the current target texture; 1: the device's active render texture; others the render loop's.
    RenderTextureTarget* GetBuiltinRenderTarget(int type) const;
    bool IsCulling() const { return m_IsCulling; }
    bool IsRendering() const { return m_IsRendering; }
    RenderLoop& GetRenderLoop();
    // The command buffers run at the camera's render events (CameraEvent, RenderLoop.h).
    RenderEventCommandBufferLists& GetCommandBuffers() { return m_CommandBuffers; }
    const Vector3f& GetVelocity() const { return m_Velocity; }
    // The camera's own one-render renderers; cleared at the end of its rendering.
    IntermediateRenderers& GetIntermediateRenderers();
    // Makes the camera current in the render manager and sets it up with flags 3.
    void MakeCurrentAndSetupRender(ShaderGlobalState& state);
    // Renders the faces whose bit (1 << face) is set into a readable RGB24/ARGB32 cube map or a cube
    // render texture, with a field of view of 90 and the forward path; everything the camera had is
    // restored. False, logged, for a target that cannot take the faces. customCull, when set, is handed
    // to the culling of every face (the reflection probes' sky-only render removes every renderer).
    bool RenderToCubemap(Texture* target, int faceMask, CustomCullCallback customCull = nullptr,
                         void* customCullData = nullptr);
    // A script's OnRenderImage joins or leaves the camera's image-effect chain.
    void AddImageFilter(const ImageFilter& filter);
    void RemoveImageFilter(Component* owner, ImageFilterCallback callback);

protected:
    void RegisterWithUpdateManager() override;
    void UnregisterFromUpdateManager() override;

private:
    void MarkMatricesDirty();
    void ReleaseCommandBufferTemporaries(const CullResults& results);

    // Serialized, in transfer order.
    uint32_t m_ClearFlags;
    ColorRGBA m_BackGroundColor;
    Rectf m_NormalizedViewPortRect;
    float m_NearClip;
    float m_FarClip;
    float m_FieldOfView;
    bool m_Orthographic;
    float m_OrthographicSize;
    float m_Depth;
    BitField m_CullingMask;
    int32_t m_RenderingPath;
    PPtr<RenderTexture> m_TargetTexture;
    uint32_t m_TargetDisplay;
    int32_t m_TargetEye;
    bool m_HDR;
    bool m_OcclusionCulling;
    float m_StereoConvergence;
    float m_StereoSeparation;
    bool m_StereoMirrorMode;

    // Run time.
    uint32_t m_EventMask;
    float m_LayerCullDistances[kLayerCount];
    bool m_LayerCullSpherical;
    float m_Aspect;
    bool m_ImplicitWorldToCamera, m_ImplicitProjection, m_ImplicitNonObliqueProjection, m_ImplicitAspect;
    mutable bool m_DirtyWorldToCamera, m_DirtyProjection, m_DirtyWorldToClip, m_DirtyNonObliqueProjection;
    mutable Matrix4x4f m_WorldToCamera, m_Projection, m_WorldToClip, m_NonObliqueProjection;
    Vector3f m_Velocity, m_LastPosition;
    bool m_UsingHDR;
    // The surfaces the camera renders into without an intermediate texture. While m_TargetsBackBuffer
    // holds they are the device's back buffer, looked up at use: the device may be replaced after the
    // camera was made.
    bool m_TargetsBackBuffer;
    int m_TargetSurfaceCount;
    RenderSurfaceBase* m_ColorSurfaces[kMaxTargetSurfaces];
    RenderSurfaceBase* m_DepthSurface;
    RenderTextureTarget* m_OriginatingTextures[kMaxTargetSurfaces];
    RenderTextureTarget* m_CurrentTargetTexture;
    IntermediateRenderers* m_IntermediateRenderers; // made on first use
    RenderLoop* m_RenderLoop;                       // made on first use
    RenderEventCommandBufferLists m_CommandBuffers;
    bool m_IsCulling;
    bool m_IsRendering;
    uint32_t m_DepthTextureMode = 0;
};

// What a scripted render saves of the device and the render manager, and puts back.
struct CameraRenderState
{
    RectInt viewport;
    RenderTextureTarget* activeTexture;
    bool sRGBWrite;
    int32_t currentCamera;
    Matrix4x4f world, view, projection;
};
void SaveCameraRenderState(CameraRenderState& state);
void RestoreCameraRenderState(const CameraRenderState& state, ShaderGlobalState& shaderState);

ZENTU_OBJECT_CLASS_TRAITS(Camera)

// Attaches the class to the class table (called by RegisterCameraModuleClasses). Its initialise
// callback registers the transform-changed handler, the "is ortho graphic" field rename and the
// camera's shader keywords.
void AttachCameraClass();

// The sRGB-to-linear conversion of a clear colour in linear colour space (alpha unchanged).
ColorRGBA GammaToLinearClearColor(const ColorRGBA& color);
