/*
 * Keeps one shared list of GUI element instance IDs and uses it to draw and hit-test those
 * elements for a camera. Elements queue themselves in and out of the list. A layer's Render
 * applies the queued changes, resolves the IDs to objects and screen rectangles, sorts them and
 * draws those the camera's culling mask lets through. HitTest shares the resolve step but leaves
 * queued changes waiting. The render loop gets here through a hook that exists between the layer
 * class's initialization and cleanup.
 */
#include "Runtime/Camera/GUIElement.h"

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/RenderLoop.h"
#include "Runtime/Core/Memory/Memory.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Objects/ClassTable.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/ObjectTransfer.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Player/ScreenManager.h"

namespace
{
// Null before InitializeGUILayerClass and after CleanupGUILayerClass, so the element and layer
// methods test it before use.
GUIElementList* s_GUIElements = nullptr;

// The render loop's hook: a camera draws its GUI only with an enabled GUI layer.
void RenderCameraGUILayer(Camera& camera)
{
    GameObject* owner = camera.GetGameObjectPtr();
    GUILayer* layer = owner != nullptr ? static_cast<GUILayer*>(owner->FindComponentByClassID(kClassGUILayer)) : nullptr;
    if (layer != nullptr && layer->IsAddedToManager())
        layer->Render();
}

void InitializeGUILayerClass()
{
    s_GUIElements = ZentuNew<GUIElementList>(kMemRenderer);
    GetRenderLoopHooks().renderGUILayer = &RenderCameraGUILayer;
}

void CleanupGUILayerClass()
{
    // A hook that something else has installed since stays in place.
    if (GetRenderLoopHooks().renderGUILayer == &RenderCameraGUILayer)
        GetRenderLoopHooks().renderGUILayer = nullptr;
    ZentuDelete(s_GUIElements, kMemRenderer);
    s_GUIElements = nullptr;
}

// The resolved elements of the list, in ascending instance-ID order.
void ResolveGUIElements(dynamic_array<GUIElement*>& elements, dynamic_array<GUIElementEntry>& entries,
                        const Rectf& cameraRect)
{
    // Both arrays grow in step, so entries[i] describes elements[i]. An ID that no longer
    // resolves, or whose object has no transform, is skipped in both.
    for (int32_t id : s_GUIElements->GetElements())
    {
        GUIElement* element = PPtr<GUIElement>(id).Dereference();
        GameObject* owner = element != nullptr ? element->GetGameObjectPtr() : nullptr;
        if (owner == nullptr || owner->FindTransformComponent() == nullptr)
            continue;
        // The depth is the local z, so a parent's position does not change it.
        entries.push_back(GUIElementEntry{id, owner->GetTransform().GetLocalPosition().z, owner->GetLayer(),
                                          element->GetScreenRect(cameraRect)});
        elements.push_back(element);
    }
}
} // namespace

GUIElementList* GetGUIElementList()
{
    return s_GUIElements;
}

GUIElement::GUIElement(MemoryLabel label, ObjectCreationMode mode) : Behaviour(label, mode) {}

template <class TransferFunction> void GUIElement::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
}

ZENTU_IMPLEMENT_OBJECT_TRANSFERS(GUIElement)

void GUIElement::RegisterWithUpdateManager()
{
    if (s_GUIElements != nullptr)
        s_GUIElements->QueueAdd(GetInstanceID());
}

void GUIElement::UnregisterFromUpdateManager()
{
    if (s_GUIElements != nullptr)
        s_GUIElements->QueueRemove(GetInstanceID());
}

void GUIElement::CleanupBeforeDelete()
{
    // Covers an element deleted while still listed; its ID may then be queued for removal twice.
    if (s_GUIElements != nullptr)
        s_GUIElements->QueueRemove(GetInstanceID());
    Super::CleanupBeforeDelete();
}

bool GUIElement::HitTest(float x, float y, const Rectf& cameraRect)
{
    // Tests the rectangle alone; layer and culling mask play no part here.
    return GUIRectContains(GetScreenRect(cameraRect), x, y);
}

GUILayer::GUILayer(MemoryLabel label, ObjectCreationMode mode) : Behaviour(label, mode) {}

template <class TransferFunction> void GUILayer::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
}

ZENTU_IMPLEMENT_OBJECT_TRANSFERS(GUILayer)

Camera* GUILayer::GetCamera() const
{
    GameObject* owner = GetGameObjectPtr();
    return owner != nullptr ? static_cast<Camera*>(owner->FindComponentByClassID(kClassCamera)) : nullptr;
}

void GUILayer::Render()
{
    if (s_GUIElements == nullptr)
        return;
    // Must come before the empty test, or the first element ever queued would keep waiting.
    s_GUIElements->ApplyPending();
    Camera* camera = GetCamera();
    GfxDevice* device = GetGfxDevice();
    if (s_GUIElements->GetElements().empty() || camera == nullptr || device == nullptr)
        return;
    const Rectf cameraRect = camera->GetPixelRect();
    dynamic_array<GUIElement*> elements(kMemTempAlloc);
    dynamic_array<GUIElementEntry> entries(kMemTempAlloc);
    ResolveGUIElements(elements, entries, cameraRect);
    // Sort the entries, then find each one's element by ID (both arrays are in ID order).
    dynamic_array<GUIElementEntry> order = entries;
    SortGUIElementsForDrawing(order);
    const uint32_t mask = camera->GetCullingMask();
    // GUI elements draw with sRGB writes off; the previous setting returns after the loop, so
    // don't leave the function in between.
    const bool sRGB = device->GetSRGBWrite();
    device->SetSRGBWrite(false);
    for (const GUIElementEntry& entry : order)
    {
        // The range test comes first because shifting a 32-bit value by 32 or more is undefined.
        if (entry.layer >= 32 || (mask & (1u << entry.layer)) == 0)
            continue;
        // Lower-bound search by ID. With IDs 10, 20, 30 and 20 wanted, middle 1 sets high to 1,
        // middle 0 sets low to 1, and elements[1] is drawn. No match test follows because order is
        // a copy of entries.
        size_t low = 0, high = entries.size();
        while (low < high)
        {
            const size_t middle = (low + high) / 2;
            if (entries[middle].instanceID < entry.instanceID)
                low = middle + 1;
            else
                high = middle;
        }
        elements[low]->RenderGUIElement(cameraRect);
    }
    device->SetSRGBWrite(sRGB);
}

GUIElement* GUILayer::HitTest(float x, float y)
{
    Camera* camera = GetCamera();
    ScreenManager* screen = GetScreenManagerPtr();
    if (camera == nullptr || s_GUIElements == nullptr || screen == nullptr)
        return nullptr;
    const Vector3f viewport = camera->ScreenToViewportPoint(Vector3f(x, y, 0));
    // Written as a negation so that NaN coordinates are rejected too.
    if (!(viewport.x >= 0.0f && viewport.x < 1.0f && viewport.y >= 0.0f && viewport.y < 1.0f))
        return nullptr;
    const Rectf cameraRect = camera->GetPixelRect();
    const float px = viewport.x * float(screen->GetWidth()), py = viewport.y * float(screen->GetHeight());
    dynamic_array<GUIElement*> elements(kMemTempAlloc);
    dynamic_array<GUIElementEntry> entries(kMemTempAlloc);
    ResolveGUIElements(elements, entries, cameraRect);
    // The index refers to entries and is valid for elements as well; a negative one means no hit.
    const int hit = PickGUIElementHit(entries, px, py, camera->GetCullingMask());
    return hit >= 0 ? elements[size_t(hit)] : nullptr;
}

void AttachGUIElementClass()
{
    // No instance factory is given, unlike for GUILayer below.
    AttachClassImplementation(kClassGUIElement, {nullptr, int(sizeof(GUIElement)), nullptr, nullptr, nullptr});
}

void AttachGUILayerClass()
{
    // The layer class's initialize and cleanup functions also own the element list, so GUIElement
    // registers none.
    AttachClassImplementation(kClassGUILayer, {&ProduceClassInstance<GUILayer>, int(sizeof(GUILayer)),
                                               &InitializeGUILayerClass, nullptr, &CleanupGUILayerClass});
}
