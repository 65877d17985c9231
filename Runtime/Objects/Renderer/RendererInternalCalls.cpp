/*
 * Implements the managed Renderer's members on top of the native Renderer. Each function converts
 * its managed receiver first and then reads or changes the native object directly. Material slots
 * store instance IDs, so the getters resolve an ID through SlotMaterial and wrap the result, while
 * the setter goes from wrapper to native object to ID. The bounds call goes through the game
 * object and measures the first renderer found there.
 */
#include "Runtime/Objects/Renderer/RendererInternalCalls.h"

#include "Runtime/Mono/InternalCalls/InternalCallConventions.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingManager.h"
#include "Runtime/Objects/ClassID.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Objects/Renderer/Renderer.h"
#include "Runtime/Shaders/Material.h"

namespace
{
// The material of a slot, resolved (loaded when stored but not loaded); null for an empty slot or an
// object that is not a material.
Material* SlotMaterial(const Renderer& renderer, int slot)
{
    Object* object = DereferenceInstanceID(renderer.GetMaterial(slot));
    return object != nullptr && object->IsDerivedFrom(kClassMaterial) ? static_cast<Material*>(object) : nullptr;
}

// The world bounds of the first renderer on the game object; all zero without one or when its
// extents are all zero (a renderer with nothing to draw).
AABB FirstRendererBounds(GameObject& gameObject)
{
    for (int i = 0; i < gameObject.GetComponentCount(); ++i)
    {
        Component& component = gameObject.GetComponentAtIndex(i);
        if (!component.IsDerivedFrom(kClassRenderer))
            continue;
        AABB bounds;
        static_cast<Renderer&>(component).GetWorldAABB(bounds);
        // The centre is dropped along with the size: a box with zero extents at (5, 0, 0) comes
        // back at the origin. A flat box such as extents (1, 0, 1) is returned unchanged.
        if (bounds.m_Extent == Vector3f::zero)
            return AABB(Vector3f::zero, Vector3f::zero);
        return bounds;
    }
    return AABB(Vector3f::zero, Vector3f::zero);
}
} // namespace

bool Renderer_get_enabled(System::Object* self)
{
    return ScriptingObjectToNative<Renderer>(self).GetEnabled();
}

void Renderer_set_enabled(System::Object* self, bool value)
{
    ScriptingObjectToNative<Renderer>(self).SetEnabled(value);
}

// The flag maps to shadow casting mode 1 or 0; no other mode can be set through this call.
void Renderer_set_castShadows(System::Object* self, bool value)
{
    ScriptingObjectToNative<Renderer>(self).SetShadowCastingMode(value ? 1 : 0);
}

void Renderer_set_receiveShadows(System::Object* self, bool value)
{
    ScriptingObjectToNative<Renderer>(self).SetReceiveShadows(value);
}

// Changes slot 0 only and leaves further slots alone. A null material stores ID 0, which empties
// the slot.
void Renderer_set_material(System::Object* self, System::Object* material)
{
    Renderer& renderer = ScriptingObjectToNative<Renderer>(self);
    Object* native = ScriptingArgumentToNative<Object>(material);
    // Slot 0 has to exist before it can be assigned.
    if (renderer.GetMaterialCount() == 0)
        renderer.SetMaterialCount(1);
    renderer.SetMaterialAt(native ? native->GetInstanceID() : 0, 0);
}

// A getter that can change the renderer: it may add a slot and replace the shared material in slot
// 0 with the renderer's own instance.
System::Object* Renderer_get_material(System::Object* self)
{
    Renderer& renderer = ScriptingObjectToNative<Renderer>(self);
    if (renderer.GetMaterialCount() == 0)
        renderer.SetMaterialCount(1);
    Material* shared = SlotMaterial(renderer, 0);
    Material* own = Material::InstantiateForRenderer(shared, renderer.GetInstanceID(), false);
    // Stores the ID only when a different material came back, so once the slot holds the
    // renderer's own copy, further calls leave it as it is.
    if (own != nullptr && own != shared)
        renderer.SetMaterialAt(own->GetInstanceID(), 0);
    return GetOrCreateScriptingWrapper(own);
}

// Unlike Renderer_get_material, this neither adds a slot nor makes a copy; a renderer without
// slots answers null.
System::Object* Renderer_get_sharedMaterial(System::Object* self)
{
    Renderer& renderer = ScriptingObjectToNative<Renderer>(self);
    if (renderer.GetMaterialCount() == 0)
        return nullptr;
    return GetOrCreateScriptingWrapper(SlotMaterial(renderer, 0));
}

System::Array* Renderer_get_sharedMaterials(System::Object* self)
{
    Renderer& renderer = ScriptingObjectToNative<Renderer>(self);
    ScriptingManager* manager = GetScriptingManagerOrNull();
    zm::ClassRecord* klass = manager ? manager->GetClassForClassID(kClassMaterial) : nullptr;
    // The array needs the managed Material class as its element type, so a missing scripting
    // manager or class raises an exception before anything is allocated.
    if (klass == nullptr)
        RaiseManagedException("System", "TypeLoadException", "Unable to find type [ZentuEngine.dll]ZentuEngine.Material");
    // Read once, so the array length and the loop bound agree. Empty slots keep their place as
    // null elements, which makes array index and slot number the same.
    const int count = renderer.GetMaterialCount();
    System::Array* array = CreateScriptingArray(klass, count);
    for (int i = 0; i < count; ++i)
    {
        // Wrapping may allocate and collect; the array is reachable from this frame throughout.
        System::Object* wrapper = GetOrCreateScriptingWrapper(SlotMaterial(renderer, i));
        *ScriptingArrayReferenceElementAddress(array, i) = wrapper;
    }
    return array;
}

void Renderer_INTERNAL_get_bounds(System::Object* self, AABB* bounds)
{
    Renderer& renderer = ScriptingObjectToNative<Renderer>(self);
    // A renderer without a game object gets the all-zero box, so the output is written on both
    // paths.
    GameObject* gameObject = renderer.GetGameObjectPtr();
    *bounds = gameObject ? FirstRendererBounds(*gameObject) : AABB(Vector3f::zero, Vector3f::zero);
}

int32_t Renderer_get_sortingLayerID(System::Object* self)
{
    return ScriptingObjectToNative<Renderer>(self).GetSortingLayerID();
}

int32_t Renderer_get_sortingOrder(System::Object* self)
{
    return ScriptingObjectToNative<Renderer>(self).GetSortingOrder();
}
