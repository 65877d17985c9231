#pragma once
// RenderManager: the registry of every enabled camera and the driver that renders them once per frame.
// Cameras with a target texture (off-screen) and cameras that draw to a display (on-screen) live in two
// lists, each ascending by depth, cameras of equal depth in the order they were added. The player loop
// renders the off-screen list first, then the on-screen list. While a list is walked, additions and
// removals (scripts enabling cameras, changing depths or targets) are queued and applied when the walk
// ends, removals first.
//
// Cameras are held by instance ID and resolved at each use: a camera destroyed behind the manager's
// back is skipped, never dereferenced. One manager exists between CreateRenderManager and
// DestroyRenderManager (the graphics settings class's start-up and clean-up).
//
// Main thread. Costs: adding or removing is linear in the list length (tens of cameras at most).
#include <cstdint>
#include <map>

#include "Runtime/Camera/RendererScene.h"
#include "Runtime/Core/Memory/dynamic_array.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"

class Camera;
class MonoBehaviour;
struct CullResults;

// The managed API's error for a short array given to GetAllCameras.
inline constexpr const char kGetAllCamerasArrayTooSmall[] =
    "Passed in array to fill with cameras is to small to hold the number of cameras. Use Camera.allCamerasCount "
    "to get the needed size.";

// Something drawn by every camera between render objects, ordered by a render queue (projectors, the
// halo manager); the render loop hands it the camera's culling results.
class Renderable
{
public:
    virtual ~Renderable() = default;
    virtual void RenderRenderable(const CullResults& results) = 0;
};

class RenderManager
{
public:
    typedef dynamic_array<int32_t> CameraList; // instance IDs
    typedef std::multimap<uint32_t, Renderable*> Renderables;

    explicit RenderManager(MemoryLabel label);
    RenderManager(const RenderManager&) = delete;
    RenderManager& operator=(const RenderManager&) = delete;

    // While a walk runs: queued (cancelling a queued removal). Otherwise inserted before the first
    // camera of greater depth, in the off-screen list when the camera's target texture resolves.
    void AddCamera(Camera& camera);
    // While a walk runs: queued (cancelling a queued addition). A current camera that is removed is
    // replaced by the first on-screen camera, or none.
    void RemoveCamera(Camera& camera);
    // Queued removals, then queued additions.
    void ApplyPendingCameraChanges();

    // The two per-frame walks.
    void RenderOffscreenCameras();
    void RenderCameras();
    // Instead of the walks on a frame that renders nothing: the scene's bounds come up to date, the
    // removals it deferred are applied and the one-frame renderers are dropped.
    void DiscardFrameRenderers();

    // Every on-screen camera with an implicit aspect takes its aspect from its pixel rect again.
    void UpdateImplicitAspects();
    // A render texture is about to destroy the surface: every off-screen camera rendering into it logs
    // "Releasing render texture that is set as Camera.targetTexture!" and falls back to the screen.
    void OnRenderTextureReleased(RenderSurfaceBase* surface);

    // After any entries of the same order.
    void AddCameraRenderable(Renderable* renderable, uint32_t order);
    void RemoveCameraRenderable(Renderable* renderable);
    const Renderables& GetRenderables() const { return m_Renderables; }

    // The behaviours whose script has OnRenderObject, called after a camera's scene (and its
    // OnPostRender) and before its final image effects. Adding twice keeps one entry.
    void AddRenderObjectBehaviour(MonoBehaviour& behaviour);
    void RemoveRenderObjectBehaviour(MonoBehaviour& behaviour);
    void InvokeOnRenderObject();

    Camera* GetCurrentCamera() const;
    int GetCurrentCameraInstanceID() const { return m_CurrentCamera; }
    void SetCurrentCamera(Camera* camera);

    const CameraList& GetOnscreenCameras() const { return m_Onscreen; }
    const CameraList& GetOffscreenCameras() const { return m_Offscreen; }
    bool IsRendering() const { return m_Rendering; }
    // Both lists' lengths.
    int GetAllCamerasCount() const;
    // The cameras, on-screen first, each list in order, and null in the rest of out; the count. An
    // array shorter than GetAllCamerasCount is left untouched and -1 is returned (the managed side
    // raises kGetAllCamerasArrayTooSmall).
    int GetAllCameras(Camera** out, int capacity) const;

    // Optional hook run after the off-screen walk (the reflection probes' per-frame update).
    typedef void (*AfterOffscreenCallback)();
    static void SetAfterOffscreenCallback(AfterOffscreenCallback callback);

private:
    void RenderCamera(Camera& camera);
    void InsertSorted(CameraList& list, Camera& camera);

    int32_t m_CurrentCamera;
    CameraList m_Onscreen;
    CameraList m_Offscreen;
    CameraList m_PendingAdditions;
    CameraList m_PendingRemovals;
    bool m_Rendering;
    Renderables m_Renderables;
    CameraList m_RenderObjectBehaviours; // instance IDs, in the order they came
    CameraList m_RenderObjectWalk;
};

// Creation and destruction as the graphics settings class does them at start-up and shutdown (tests
// call them too). Creating twice keeps the first manager.
void CreateRenderManager();
void DestroyRenderManager();
// Null outside CreateRenderManager .. DestroyRenderManager.
RenderManager* GetRenderManagerPtr();
RenderManager& GetRenderManager();

// Before the cameras render: every renderer queued for an update (both pending lists) is updated.
void UpdateRenderersBeforeRendering();

// The player loop's entry points; each does nothing before the manager exists.
void RenderOffscreenCameras();
void RenderOnscreenCameras();
void DiscardFrameRenderers();
