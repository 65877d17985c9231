#pragma once
// The render loop driver's records: the RenderObjectEntry (one drawable material slot of a visible
// renderer) that every path loop consumes, and the per-camera RenderLoop holding the opaque and
// transparent lists and the built-in render-target slots. Camera::Render (Camera.cpp) drives one
// camera's frame through RunRenderLoop below; the path loops (forward, vertex lit, the deferred
// paths), the image filters, the command buffers, the depth textures and the skybox reach it through
// the slots at the end of this file, each filled by the library that owns the step.
//
// Main thread. Costs: building the lists is linear in the visible renderers' material slots; the
// lists keep their storage between frames, so a steady scene allocates nothing per frame.
#include <cstdint>

#include "Runtime/Camera/ImageFilters.h"
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Math/Rect.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Core/Memory/dynamic_array.h"
#include "Runtime/Objects/Transform/Vector2.h"

class Camera;
class Material;
class RenderTextureTarget;
class Shader;
struct CullResults;
struct VisibleNode;

// Render queues: up to this one a slot is opaque, above it transparent.
constexpr int kRenderQueueOpaqueLast = 2500;

struct RenderObjectEntry
{
    Material* material; // the default material for an empty slot
    int16_t queue;
    uint16_t subsetIndex;
    uint16_t subshaderWord; // bits 0-14 replacement subshader (all ones: none), bit 15 odd negative scale
    uint16_t materialIndex;
    uint32_t lightmapIndices; // static index low 16 bits, dynamic index high 16 bits
    int32_t staticBatchKey;
    float sortDistance; // transparency sort key
    float viewDepth;    // of the bounds centre, in front of the camera
    const VisibleNode* visibleNode;
    Shader* shader; // the replacement shader when one is used, else the material's
    int16_t canvasSortValue;
    uint32_t sortingOrderKey;
};

constexpr uint16_t kSubshaderIndexNone = 0x7FFF;
constexpr uint16_t kSubshaderOddNegativeScale = 0x8000;

typedef dynamic_array<RenderObjectEntry> RenderObjectList;

// Built-in render-target slots (1 and 2 are answered from the device and the camera).
enum BuiltinRenderTarget
{
    kBuiltinTargetCurrentActive = 1,
    kBuiltinTargetCameraTarget = 2,
    kBuiltinTargetDepth = 3,
    kBuiltinTargetDepthNormals = 4,
    kBuiltinTargetDeferredDepth = 5,
    kBuiltinTargetPrepassDepth = 6,
    kBuiltinTargetPrepassNormalsSpec = 7,
    kBuiltinTargetPrepassLight = 8,
    kBuiltinTargetGBuffer0 = 10,
    kBuiltinTargetReflections = 14,
    kBuiltinTargetSlotCount = 15
};

// The camera events whose command buffers the driver runs itself.
enum CameraEvent
{
    kCameraEventBeforeImageEffectsOpaque = 12,
    kCameraEventAfterImageEffectsOpaque = 13,
    kCameraEventBeforeImageEffects = 18,
    kCameraEventAfterImageEffects = 19,
    kCameraEventAfterEverything = 20,
    kCameraEventCount = 23
};

class RenderLoop
{
public:
    explicit RenderLoop(Camera& camera);
    RenderLoop(const RenderLoop&) = delete;
    RenderLoop& operator=(const RenderLoop&) = delete;

    // The start of a render: the camera's matrix, position and target rect, the sort mode, both lists
    // emptied (storage kept) and the built-in slots cleared.
    void Begin(bool hasReplacementShader);
    // One entry per drawable material slot of every visible renderer that is not shadows-only, in the
    // results' order: queue at most 2500 to the opaque list, above to the transparent one.
    void BuildRenderObjectLists(const CullResults& results);

    Camera& GetCamera() const { return m_Camera; }
    RenderObjectList& GetOpaqueObjects() { return m_Opaque; }
    RenderObjectList& GetTransparentObjects() { return m_Transparent; }
    const Matrix4x4f& GetWorldToCamera() const { return m_WorldToCamera; }
    const Vector3f& GetCameraPosition() const { return m_CameraPosition; }
    const Rectf& GetRenderTargetRect() const { return m_RenderTargetRect; }
    bool GetSortOrthographic() const { return m_SortOrthographic; }
    bool HasReplacementShader() const { return m_HasReplacementShader; }
    const CullResults* GetCullResults() const { return m_CullResults; }
    void SetCullResults(const CullResults* results) { m_CullResults = results; }

    // Slots 3 and 4 and up; 1 and 2 are answered by Camera::GetBuiltinRenderTarget.
    RenderTextureTarget* GetBuiltinRenderTarget(int type) const;
    void SetBuiltinRenderTarget(int type, RenderTextureTarget* texture);
    // Gives every filled slot to the release slot (see RenderLoopHooks) and empties them.
    void ReleaseBuiltinRenderTargets();
    // The camera's image-effect chain.
    ImageFilters& GetImageFilters() { return m_ImageFilters; }

private:
    Camera& m_Camera;
    const CullResults* m_CullResults;
    Matrix4x4f m_WorldToCamera;
    Rectf m_RenderTargetRect;
    Vector3f m_CameraPosition;
    bool m_SortOrthographic;
    bool m_HasReplacementShader;
    RenderObjectList m_Opaque;
    RenderObjectList m_Transparent;
    RenderTextureTarget* m_BuiltinTargets[kBuiltinTargetSlotCount];
    ImageFilters m_ImageFilters;
};

// The replacement subshader a material slot draws with: without a replacement the shader's active
// subshader; with a negative tag 0; else the first replacement subshader whose tag has the material's
// own value for it (or the active subshader's value), -1 when none matches or neither has the tag.
int FindReplacementSubShaderIndex(const Shader& shader, const Shader* replacement, int32_t tag,
                                  int32_t materialTagValue);

// Builds the lists from culled results and draws them by the path (0 vertex lit, 1 forward, 2 light
// pre-pass, 3 deferred shading): opaque objects, skybox, opaque image effects, transparent objects.
// Until a path loop is installed (RenderLoopHooks::renderObjects) the opaque step only clears the
// camera, as every path loop does first.
void RunRenderLoop(RenderLoop& loop, int renderingPath, const CullResults& results);
// Command buffers of the before-event, the camera's image filters of the stage, the after-event.
void ApplyImageEffects(RenderLoop& loop, RenderTextureTarget* target, bool opaque);

// ---- Slots filled by the libraries that own the steps (null: the step does nothing) --------------------
struct RenderLoopHooks
{
    // Draws a list in queue order with the path's loop; queue range 0..2501 or 2501..5000.
    void (*renderObjects)(RenderLoop& loop, int path, RenderObjectList& objects, bool opaque);
    // Takes the place of running the camera's command buffers of one event (null: they run).
    void (*runCameraEvent)(Camera& camera, int event);
    // The image filter chain of a stage; answers the texture the chain rendered into (the camera's
    // current target afterwards for the opaque stage), or null.
    RenderTextureTarget* (*applyImageFilters)(Camera& camera, RenderTextureTarget* target, bool opaque);
    void (*updateDepthTextures)(Camera& camera, const CullResults& results);
    void (*renderSkybox)(Camera& camera);
    void (*renderFlares)(Camera& camera);
    void (*renderGUILayer)(Camera& camera);
    // Shadow maps, depth textures, grab-pass and command-buffer temporaries of the render.
    void (*cleanupAfterRender)(Camera& camera, const CullResults& results);
    void (*releaseRenderTarget)(RenderTextureTarget* texture);
    // Before a scripted render culls (the UI canvas brings its canvases up to date).
    void (*beforeScriptedRender)(Camera& camera);
};
RenderLoopHooks& GetRenderLoopHooks();
// The camera's command buffers of the event, in list order (the hook instead when set).
void RunCameraEvent(Camera& camera, int event);
