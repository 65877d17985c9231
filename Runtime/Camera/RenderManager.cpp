/*
 * Keeps the enabled cameras in two depth-ordered lists, on-screen and off-screen, and renders each
 * list in turn. Cameras and behaviours are stored as instance IDs and resolved at use, so one
 * destroyed in the meantime turns up as null instead of a dangling pointer. While a list is
 * walked, m_Rendering makes AddCamera and RemoveCamera queue their changes, and
 * ApplyPendingCameraChanges replays them afterwards. CreateRenderManager builds the single manager
 * and installs the callbacks through which other systems reach it; DestroyRenderManager undoes
 * both.
 */
#include "Runtime/Camera/RenderManager.h"

#include <algorithm>

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraUtility.h"
#include "Runtime/Camera/HaloManager.h"
#include "Runtime/Camera/IntermediateRenderer.h"
#include "Runtime/Camera/SceneCulling.h"
#include "Runtime/Core/Memory/Memory.h"
#include "Runtime/Core/Utilities/Logging.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/MeshDrawing.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Shaders/GrabPass.h"
#include "Runtime/Shaders/ShaderGlobalState.h"
#include "Runtime/Textures/Cubemap.h"

namespace
{
// Null before CreateRenderManager and after DestroyRenderManager; the callbacks and the free frame
// functions test it for that reason.
RenderManager* s_RenderManager = nullptr;
RenderManager::AfterOffscreenCallback s_AfterOffscreen = nullptr;

// Cameras are looked up in memory only: a walk must never load an object from its file.
Camera* ResolveCamera(int32_t instanceID)
{
    return CastObjectTo<Camera>(FindObjectInMap(instanceID));
}

void EraseAll(RenderManager::CameraList& list, int32_t instanceID)
{
    // An empty list has no storage: erase only what was found.
    auto kept = std::remove(list.begin(), list.end(), instanceID);
    if (kept != list.end())
        list.erase(kept, list.end());
}

void OnSurfaceReleasing(RenderSurfaceBase* surface)
{
    if (s_RenderManager != nullptr)
        s_RenderManager->OnRenderTextureReleased(surface);
}

void LinkRenderObjectBehaviour(MonoBehaviour& behaviour, bool linked)
{
    if (s_RenderManager == nullptr)
        return;
    if (linked)
        s_RenderManager->AddRenderObjectBehaviour(behaviour);
    else
        s_RenderManager->RemoveRenderObjectBehaviour(behaviour);
}
} // namespace

RenderManager::RenderManager(MemoryLabel label)
    : m_CurrentCamera(0), m_Onscreen(label), m_Offscreen(label), m_PendingAdditions(label), m_PendingRemovals(label),
      m_Rendering(false), m_RenderObjectBehaviours(label), m_RenderObjectWalk(label)
{
}

// Outside a render the camera is taken out of both lists and inserted afresh, so calling this
// again for a listed camera re-sorts it after a depth change or moves it to the other list after a
// target change.
void RenderManager::AddCamera(Camera& camera)
{
    const int32_t id = camera.GetInstanceID();
    if (m_Rendering)
    {
        // The last request wins: an add cancels a queued removal, and RemoveCamera cancels a
        // queued add, so an ID waits in at most one of the two lists. An ID queued twice for
        // adding still ends up listed once, because the replayed AddCamera erases it first.
        EraseAll(m_PendingRemovals, id);
        m_PendingAdditions.push_back(id);
        return;
    }
    EraseAll(m_PendingAdditions, id);
    EraseAll(m_PendingRemovals, id);
    EraseAll(m_Onscreen, id);
    EraseAll(m_Offscreen, id);
    InsertSorted(camera.GetTargetTexture() != nullptr ? m_Offscreen : m_Onscreen, camera);
}

// Keeps the list in ascending depth, with equal depths in order of insertion. Adding depth 1 to
// depths 0, 1, 5 stops at the 5 and gives 0, 1, 1, 5 with the new camera third. IDs that no longer
// resolve are passed over in the search.
void RenderManager::InsertSorted(CameraList& list, Camera& camera)
{
    const float depth = camera.GetDepth();
    size_t position = list.size();
    for (size_t i = 0; i < list.size(); ++i)
    {
        Camera* other = ResolveCamera(list[i]);
        if (other != nullptr && other->GetDepth() > depth)
        {
            position = i;
            break;
        }
    }
    list.push_back(camera.GetInstanceID());
    // Moves the appended ID to its position and shifts the rest up by one: a, b, c, new with
    // position 1 becomes a, new, b, c. When no deeper camera was found, the position is that of
    // the new ID itself and nothing moves.
    std::rotate(list.begin() + ptrdiff_t(position), list.end() - 1, list.end());
}

void RenderManager::RemoveCamera(Camera& camera)
{
    const int32_t id = camera.GetInstanceID();
    EraseAll(m_PendingAdditions, id);
    EraseAll(m_PendingRemovals, id);
    // A walk goes through the lists by index, so erasing now would shift the next camera into the
    // current place and it would be skipped.
    if (m_Rendering)
        m_PendingRemovals.push_back(id);
    else
    {
        EraseAll(m_Onscreen, id);
        EraseAll(m_Offscreen, id);
    }
    if (m_CurrentCamera == id)
        m_CurrentCamera = m_Onscreen.empty() ? 0 : m_Onscreen[0];
}

// m_Rendering must already be false, otherwise the replayed calls would only queue themselves
// again.
void RenderManager::ApplyPendingCameraChanges()
{
    // Copies: each call below edits the pending lists it is walked from.
    CameraList removals(m_PendingRemovals);
    m_PendingRemovals.clear();
    for (int32_t id : removals)
        if (Camera* camera = ResolveCamera(id))
            RemoveCamera(*camera);
        else
        {
            // The camera object is gone, so RemoveCamera cannot be called and its ID is erased
            // directly.
            EraseAll(m_Onscreen, id);
            EraseAll(m_Offscreen, id);
        }
    CameraList additions(m_PendingAdditions);
    m_PendingAdditions.clear();
    for (int32_t id : additions)
        if (Camera* camera = ResolveCamera(id))
            AddCamera(*camera);
}

// Makes the camera current and leaves it so afterwards. The enabled state is read again after each
// step because script code run by a step can change it.
void RenderManager::RenderCamera(Camera& camera)
{
    m_CurrentCamera = camera.GetInstanceID();
    CullResults results;
    if (camera.GetEnabled())
        camera.Cull(results);
    // An OnPreCull handler may have disabled the camera.
    if (camera.GetEnabled())
        camera.RenderAfterCull(results, GetShaderGlobalState(), Camera::kRenderFlagSetRenderTargets);
    // A camera that did not render still drops its one-render renderers.
    if (!results.culled || !camera.GetEnabled())
        camera.GetIntermediateRenderers().Clear(0);
    // Reached whether or not the camera rendered, and before the results go out of scope.
    results.SyncFences();
}

void RenderManager::AddRenderObjectBehaviour(MonoBehaviour& behaviour)
{
    const int32_t id = behaviour.GetInstanceID();
    // Each ID is listed once, so a behaviour linked twice is still called once per walk.
    if (std::find(m_RenderObjectBehaviours.begin(), m_RenderObjectBehaviours.end(), id) ==
        m_RenderObjectBehaviours.end())
        m_RenderObjectBehaviours.push_back(id);
}

void RenderManager::RemoveRenderObjectBehaviour(MonoBehaviour& behaviour)
{
    EraseAll(m_RenderObjectBehaviours, behaviour.GetInstanceID());
}

void RenderManager::InvokeOnRenderObject()
{
    if (m_RenderObjectBehaviours.empty())
        return;
    // A behaviour may disable or destroy itself (or others) during its call: walk a copy and resolve
    // each one when its turn comes.
    m_RenderObjectWalk.resize_uninitialized(m_RenderObjectBehaviours.size());
    // The resize leaves the elements unset, so this copy must fill all of them before the walk.
    // The walk list is a member so that its storage can be reused.
    std::copy(m_RenderObjectBehaviours.begin(), m_RenderObjectBehaviours.end(), m_RenderObjectWalk.begin());
    for (int32_t id : m_RenderObjectWalk)
        if (MonoBehaviour* behaviour = PPtr<MonoBehaviour>(id).Dereference())
            behaviour->CallOnRenderObject();
}

// m_Rendering stays set for the whole walk, which keeps the indices valid while cameras run script
// code that enables or disables other cameras.
void RenderManager::RenderOffscreenCameras()
{
    m_Rendering = true;
    RendererScene* scene = GetRendererScenePtr();
    for (size_t i = 0; i < m_Offscreen.size(); ++i)
    {
        Camera* camera = ResolveCamera(m_Offscreen[i]);
        if (camera == nullptr)
        {
            // No camera is current for this turn; the previous one must not stay current in its
            // place.
            m_CurrentCamera = 0;
            continue;
        }
        RenderCamera(*camera);
        // As on screen: a renderer removed while a camera culled must not outlive that camera's turn.
        if (scene != nullptr)
            scene->ApplyPendingRemovals();
    }
    // Called while m_Rendering is still set, so cameras it adds or removes are queued and applied
    // together with those of the walk.
    if (s_AfterOffscreen != nullptr)
        s_AfterOffscreen();
    m_Rendering = false;
    ApplyPendingCameraChanges();
}

void RenderManager::RenderCameras()
{
    m_Rendering = true;
    RendererScene* scene = GetRendererScenePtr();
    for (size_t i = 0; i < m_Onscreen.size(); ++i)
    {
        Camera* camera = ResolveCamera(m_Onscreen[i]);
        if (camera == nullptr)
        {
            m_CurrentCamera = 0;
            continue;
        }
        // Only display 0 exists on this platform.
        if (camera->GetTargetDisplay() != 0)
            continue;
        RenderCamera(*camera);
        if (scene != nullptr)
            scene->ApplyPendingRemovals();
    }
    // Cleared before the queued changes are applied, so that they reach the lists. A camera
    // enabled during this walk is first rendered in a later one.
    m_Rendering = false;
    ApplyPendingCameraChanges();
}

// Does the scene's upkeep without rendering a camera, so that removals still waiting and one-frame
// renderers do not pile up when no camera walk deals with them.
void RenderManager::DiscardFrameRenderers()
{
    if (RendererScene* scene = GetRendererScenePtr())
    {
        scene->UpdateDirtyBounds();
        scene->ApplyPendingRemovals();
    }
    // Cameras keep no one-frame renderers of their own yet; the scene-level ones go here.
    RendererScene::ClearIntermediateRenderers();
}

void RenderManager::UpdateImplicitAspects()
{
    for (int32_t id : m_Onscreen)
        if (Camera* camera = ResolveCamera(id))
            camera->ResetAspectIfImplicit();
}

// Called when a surface is about to be released, so that no off-screen camera keeps it as its
// target. Only the off-screen list is searched, since AddCamera puts cameras with a target texture
// there. A match on either the colour or the depth surface is enough.
void RenderManager::OnRenderTextureReleased(RenderSurfaceBase* surface)
{
    // A copy: clearing a target moves the camera out of the off-screen list.
    CameraList offscreen(m_Offscreen);
    for (int32_t id : offscreen)
    {
        Camera* camera = ResolveCamera(id);
        if (camera == nullptr || (camera->GetColorSurface(0) != surface && camera->GetDepthSurface() != surface))
            continue;
        ErrorString("Releasing render texture that is set as Camera.targetTexture!", id);
        camera->SetTargetTexture(nullptr);
    }
}

void RenderManager::AddCameraRenderable(Renderable* renderable, uint32_t order)
{
    m_Renderables.emplace(order, renderable);
}

// The entries are keyed by order and not by renderable, so the whole container is walked and every
// entry of this renderable goes. The iterator returned by erase is used because the erased one is
// no longer valid.
void RenderManager::RemoveCameraRenderable(Renderable* renderable)
{
    for (auto it = m_Renderables.begin(); it != m_Renderables.end();)
        it = it->second == renderable ? m_Renderables.erase(it) : std::next(it);
}

Camera* RenderManager::GetCurrentCamera() const
{
    return ResolveCamera(m_CurrentCamera);
}

void RenderManager::SetCurrentCamera(Camera* camera)
{
    m_CurrentCamera = camera != nullptr ? camera->GetInstanceID() : 0;
}

// Counts list entries, including IDs whose camera no longer resolves; changes queued during a
// render are not counted yet.
int RenderManager::GetAllCamerasCount() const
{
    return int(m_Onscreen.size() + m_Offscreen.size());
}

// Writes the on-screen cameras first, then the off-screen ones, each in depth order. With 2 and 1
// of them and a capacity of 5 it returns 3 and sets the last two places to null. Too small a
// capacity returns -1 and writes nothing. Places within the returned count can be null too, for
// cameras that no longer resolve.
int RenderManager::GetAllCameras(Camera** out, int capacity) const
{
    if (capacity < GetAllCamerasCount())
        return -1;
    int written = 0;
    for (const CameraList* list : {&m_Onscreen, &m_Offscreen})
        for (int32_t id : *list)
            out[written++] = ResolveCamera(id);
    for (int i = written; i < capacity; ++i)
        out[i] = nullptr;
    return written;
}

void RenderManager::SetAfterOffscreenCallback(AfterOffscreenCallback callback)
{
    s_AfterOffscreen = callback;
}

// The current camera's rounded pixel rectangle, for render targets and temporary buffers.
// The camera stays current after its render (GUI drawn afterwards targets the whole screen); callers
// that set the back buffer's viewport ask for one that is still rendering.
static bool CurrentCameraPixelRect(RectInt& rect, bool requireRendering)
{
    Camera* camera = s_RenderManager != nullptr ? s_RenderManager->GetCurrentCamera() : nullptr;
    // On false the rectangle is left as the caller passed it.
    if (camera == nullptr || (requireRendering && !camera->IsRendering()))
        return false;
    rect = camera->GetPixelRectRounded();
    return true;
}

// Where and how big the current camera draws, for a grab pass's copy.
static bool CurrentGrabPassCamera(GrabPassCamera& grab)
{
    Camera* camera = s_RenderManager != nullptr ? s_RenderManager->GetCurrentCamera() : nullptr;
    GfxDevice* device = GetGfxDevice();
    if (camera == nullptr || device == nullptr)
        return false;
    const Rectf pixels = camera->GetPixelRect();
    grab.pixelWidth = pixels.width;
    grab.pixelHeight = pixels.height;
    // Rounded to whole pixels first, then adjusted in place for the device. The pixel width and
    // height above stay unrounded.
    grab.targetRect = RoundRectToPixels(camera->GetRenderTargetRect());
    PrepareViewportRectForDevice(*device, grab.targetRect);
    grab.hdr = camera->GetUsingHDR();
    return true;
}

// Meshes drawn at once (DrawMeshNow) are seen from the current camera, even between its renders.
static bool CurrentCameraView(Matrix4x4f& view)
{
    Camera* camera = s_RenderManager != nullptr ? s_RenderManager->GetCurrentCamera() : nullptr;
    if (camera == nullptr)
        return false;
    view = camera->GetWorldToCameraMatrix();
    return true;
}

namespace
{
bool RenderCameraIntoCubemap(Object& camera, Cubemap& cubemap, int faceMask)
{
    Camera* asCamera = CastObjectTo<Camera>(&camera);
    // An object that is not a camera gives false, the same answer as a failed render.
    return asCamera != nullptr && asCamera->RenderToCubemap(&cubemap, faceMask);
}
} // namespace

void CreateRenderManager()
{
    if (s_RenderManager != nullptr)
        return;
    // The manager exists before the callbacks are installed, so a call that arrives at once
    // already finds it. A second CreateRenderManager returns above and changes nothing.
    s_RenderManager = ZentuNew<RenderManager>(kMemRenderer, kMemRenderer);
    SetRenderSurfaceReleasingListener(&OnSurfaceReleasing);
    SetCurrentCameraRectQuery(&CurrentCameraPixelRect);
    SetGrabPassCameraQuery(&CurrentGrabPassCamera);
    SetRenderObjectListHook(&LinkRenderObjectBehaviour);
    SetImageFilterHook(&LinkScriptImageFilter);
    SetCubemapFaceRenderer(&RenderCameraIntoCubemap);
    SetCurrentCameraViewProvider(&CurrentCameraView);
    CreateHaloManager();
}

void DestroyRenderManager()
{
    if (s_RenderManager == nullptr)
        return;
    DestroyHaloManager();
    // The callbacks are removed before the manager is deleted: s_RenderManager is still set during
    // the deletion, so their null tests would not stop a call into it.
    SetRenderSurfaceReleasingListener(nullptr);
    SetCurrentCameraRectQuery(nullptr);
    SetGrabPassCameraQuery(nullptr);
    SetRenderObjectListHook(nullptr);
    SetImageFilterHook(nullptr);
    SetCubemapFaceRenderer(nullptr);
    SetCurrentCameraViewProvider(nullptr);
    ZentuDelete(s_RenderManager, kMemRenderer);
    s_RenderManager = nullptr;
}

RenderManager* GetRenderManagerPtr()
{
    return s_RenderManager;
}

// Valid only between CreateRenderManager and DestroyRenderManager, as the pointer is not tested;
// use GetRenderManagerPtr where the manager may not exist.
RenderManager& GetRenderManager()
{
    return *s_RenderManager;
}

void UpdateRenderersBeforeRendering()
{
    RunPendingRendererUpdate(true);
}

void RenderOffscreenCameras()
{
    if (s_RenderManager != nullptr)
        s_RenderManager->RenderOffscreenCameras();
}

void RenderOnscreenCameras()
{
    if (s_RenderManager != nullptr)
        s_RenderManager->RenderCameras();
}

void DiscardFrameRenderers()
{
    // A scene can exist without a manager, and it then gets the same upkeep directly. With
    // neither, nothing is done.
    if (s_RenderManager != nullptr)
        s_RenderManager->DiscardFrameRenderers();
    else if (RendererScene* scene = GetRendererScenePtr())
    {
        scene->UpdateDirtyBounds();
        scene->ApplyPendingRemovals();
        RendererScene::ClearIntermediateRenderers();
    }
}
