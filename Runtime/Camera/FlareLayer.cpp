/*
 * Ties lens flare drawing to cameras that carry this behaviour. Class initialisation installs a
 * render loop hook, which draws the flares only when the camera's game object has a layer that is
 * currently registered. Registering and unregistering a layer adds or removes the camera on the
 * same game object in the flare manager.
 */
#include "Runtime/Camera/FlareLayer.h"

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/FlareManager.h"
#include "Runtime/Camera/RenderLoop.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/ObjectTransfer.h"

namespace
{
// The render loop's hook: flares are drawn only for a camera with an enabled flare layer.
void RenderCameraFlares(Camera& camera)
{
    GameObject* owner = camera.GetGameObjectPtr();
    const Behaviour* layer = owner != nullptr ? static_cast<Behaviour*>(owner->FindComponentByClassID(kClassFlareLayer))
                                              : nullptr;
    if (layer != nullptr && layer->IsAddedToManager())
        GetFlareManager().RenderFlares();
}

void InitializeFlareLayerClass()
{
    GetRenderLoopHooks().renderFlares = &RenderCameraFlares;
}

void CleanupFlareLayerClass()
{
    // Only this hook is taken out; one installed by other code stays. It goes before the manager
    // is destroyed, so that no render can reach the manager through it.
    if (GetRenderLoopHooks().renderFlares == &RenderCameraFlares)
        GetRenderLoopHooks().renderFlares = nullptr;
    DestroyFlareManager();
}
} // namespace

FlareLayer::FlareLayer(MemoryLabel label, ObjectCreationMode mode) : Behaviour(label, mode) {}

template <class TransferFunction> void FlareLayer::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
}

ZENTU_IMPLEMENT_OBJECT_TRANSFERS(FlareLayer)

Camera* FlareLayer::GetCamera() const
{
    GameObject* owner = GetGameObjectPtr();
    return owner != nullptr ? static_cast<Camera*>(owner->FindComponentByClassID(kClassCamera)) : nullptr;
}

void FlareLayer::CleanupBeforeDelete()
{
    Behaviour::CleanupBeforeDelete();
    UnregisterFromUpdateManager();
}

void FlareLayer::RegisterWithUpdateManager()
{
    if (Camera* camera = GetCamera())
        GetFlareManager().AddCamera(*camera);
}

void FlareLayer::UnregisterFromUpdateManager()
{
    Camera* camera = GetCamera();
    // CleanupBeforeDelete also comes through here, possibly without a camera or after the manager
    // was destroyed, so both are tested first.
    if (camera != nullptr && GetFlareManagerPtr() != nullptr)
        GetFlareManager().RemoveCamera(*camera);
}

void AttachFlareLayerClass()
{
    AttachClassImplementation(kClassFlareLayer, {&ProduceClassInstance<FlareLayer>, int(sizeof(FlareLayer)),
                                                 &InitializeFlareLayerClass, nullptr, &CleanupFlareLayerClass});
}
