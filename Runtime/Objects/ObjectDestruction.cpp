#include "Runtime/Objects/ObjectDestruction.h"

#include <algorithm>
#include <set>

#include "Runtime/Core/Memory/STLAllocator.h"

#include "Runtime/Core/Utilities/Logging.h"
#include "Runtime/Objects/BatchDelete.h"
#include "Runtime/Objects/ComponentRules.h"
#include "Runtime/Objects/DelayedCallManager.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Objects/Transform/Transform.h"

namespace
{
const char kDestroyedTwice[] =
    "Destroying object multiple times. Don't use DestroyImmediate on the same object in OnDisable or OnDestroy.";
const char kGameObjectActivating[] = "Cannot destroy GameObject while it is being activated or deactivated.";

bool StillExists(int instanceID)
{
    return FindObjectInMap(instanceID) != nullptr;
}

void DestroyComponent(Component& component, int flags)
{
    int instanceID = component.GetInstanceID();
    if (component.IsDerivedFrom(kClassMonoBehaviour) && IsBehaviourBeingDestroyed(&component))
    {
        ErrorString(kDestroyedTwice);
        return;
    }
    GameObject* gameObject = component.GetGameObjectPtr();
    if (gameObject == nullptr)
    {
        component.WillDestroy();
        DeleteObject(&component);
        return;
    }
    if (IsImmediateDestroyDisallowed())
    {
        ErrorString("Destroying components immediately is not permitted during physics trigger/contact, animation "
                    "event callbacks or OnValidate. You must use Destroy instead.",
                    instanceID);
        return;
    }
    if (gameObject->IsBeingDestroyed())
    {
        ErrorString(kDestroyedTwice);
        return;
    }
    if (gameObject->IsActivating())
    {
        ErrorString("Cannot destroy Component while GameObject is being activated or deactivated.",
                    gameObject->GetInstanceID());
        return;
    }
    EngineString error;
    if ((flags & kDestroySkipRemoveCheck) == 0 && !CanRemoveComponent(component, &error))
    {
        ErrorString(error.c_str(), instanceID);
        return;
    }
    if (component.GetClassID() == kClassRectTransform)
    {
        ErrorString(FormatToScratchString("Can't destroy RectTransform component of '%s'. If you want to destroy the "
                                          "game object, please call 'Destroy' on the game object instead. Destroying "
                                          "the RectTransform component is not allowed.",
                                          gameObject->GetName())
                        .c_str(),
                    instanceID);
        return;
    }

    // Scripts run in Deactivate and WillDestroy and may destroy the component themselves.
    if (gameObject->IsActiveInHierarchy())
    {
        component.Deactivate(1);
        if (!StillExists(instanceID))
            return;
    }
    component.WillDestroy();
    if (!StillExists(instanceID))
        return;

    int index = gameObject->GetComponentIndex(&component);
    if (index < 0)
        ErrorString("Component Removing internal failure");
    else
        gameObject->RemoveComponentAtIndex(index);
    DeleteObject(&component);
}

bool ParentIsActivating(GameObject& gameObject)
{
    Transform* transform = gameObject.FindTransformComponent();
    Transform* parent = transform != nullptr ? transform->GetParent() : nullptr;
    return parent != nullptr && parent->GetGameObjectPtr() != nullptr && parent->GetGameObject().IsActivating();
}

void DestroyGameObject(GameObject& gameObject)
{
    int instanceID = gameObject.GetInstanceID();
    if (IsImmediateDestroyDisallowed())
    {
        ErrorString("Destroying GameObjects immediately is not permitted during physics trigger/contact, animation "
                    "event callbacks or OnValidate. You must use Destroy instead.",
                    instanceID);
        return;
    }
    if (gameObject.IsBeingDestroyed())
    {
        ErrorString(kDestroyedTwice);
        return;
    }
    if (gameObject.IsActivating() || ParentIsActivating(gameObject))
    {
        ErrorString(kGameObjectActivating, instanceID);
        return;
    }
    DestroyGameObjectHierarchy(gameObject);
}

bool OwnedBy(const Component& component, const GameObject& gameObject)
{
    return component.GetGameObjectPtr() == &gameObject || component.GetGameObjectPtr() == nullptr;
}

// The children of every transform the game object owns: a repaired game object has one, but a prefab
// may keep several, and a transform that named its owner only from its own side is added as a second
// one. Whatever hangs below any of them goes with the game object.
template <class Visit>
void ForEachChildGameObject(GameObject& gameObject, Visit visit)
{
    dynamic_array<Transform*> transforms(kMemTempAlloc);
    for (const GameObject::ComponentPair& pair : gameObject.GetComponentContainer())
    {
        if (pair.component != nullptr && pair.component->IsDerivedFrom(kClassTransform) &&
            OwnedBy(*pair.component, gameObject))
            transforms.push_back(static_cast<Transform*>(pair.component.Get()));
    }
    for (Transform* transform : transforms)
        ForEachChildGameObject(*transform, visit);
}

// Parent before children; a game object activating keeps its subtree out of the destruction.
void MarkHierarchyBeingDestroyed(GameObject& gameObject, int& count)
{
    if (gameObject.IsActivating())
    {
        ErrorString(kGameObjectActivating, gameObject.GetInstanceID());
        return;
    }
    gameObject.MarkBeingDestroyed();
    count += gameObject.GetComponentCount() + 1;
    // A child already marked is met a second time only in a hierarchy that loops.
    ForEachChildGameObject(gameObject, [&count](GameObject& child) {
        if (!child.IsBeingDestroyed())
            MarkHierarchyBeingDestroyed(child, count);
    });
}

// What one destruction has collected. A repaired hierarchy reaches each object once; this keeps an
// object that broken data links twice (a transform on two game objects, a child met again) from
// being queued, and freed, twice.
typedef std::set<Object*, std::less<Object*>, stl_allocator<Object*, kMemTempAlloc>> CollectedObjects;

// Children's subtrees first, then the components, then the game object itself.
void CollectHierarchyForDelete(GameObject& gameObject, DeleteBatch& batch, CollectedObjects& collected)
{
    if (!collected.insert(&gameObject).second)
        return;
    if (gameObject.IsActivating())
    {
        // The survivor must not keep a parent pointer into the subtree that is freed next.
        if (Transform* transform = gameObject.FindTransformComponent())
            transform->DetachFromParent(true);
        ErrorString(kGameObjectActivating, gameObject.GetInstanceID());
        return;
    }
    ForEachChildGameObject(gameObject,
                           [&](GameObject& child) { CollectHierarchyForDelete(child, batch, collected); });
    // An entry whose component never loaded is null: there is nothing to delete for it. A component
    // that names another game object as its owner is that one's to delete.
    for (const GameObject::ComponentPair& pair : gameObject.GetComponentContainer())
    {
        if (pair.component != nullptr && OwnedBy(*pair.component, gameObject) && collected.insert(pair.component).second)
            AddToDeleteBatch(batch, pair.component);
    }
    AddToDeleteBatch(batch, &gameObject);
}

void DestroyObjectDelayedCallback(Object* object, void*)
{
    DestroyObjectImmediate(object, kDestroyDefault);
}
} // namespace

void DestroyObjectImmediate(Object* object, int flags)
{
    if (object == nullptr)
        return;
    if (object->IsDerivedFrom(kClassComponent))
        DestroyComponent(static_cast<Component&>(*object), flags);
    else if (object->IsDerivedFrom(kClassGameObject))
        DestroyGameObject(static_cast<GameObject&>(*object));
    else if (object->IsDerivedFrom(kClassAssetBundle))
        ErrorString("Destroying AssetBundle directly is not permitted.\nUse AssetBundle.UnloadBundle to destroy an "
                    "AssetBundle.",
                    object->GetInstanceID());
    else
        DeleteObject(object);
}

void DestroyGameObjectHierarchy(GameObject& gameObject)
{
    gameObject.Deactivate(2);

    int count = 0;
    MarkHierarchyBeingDestroyed(gameObject, count);
    // Every transform leaves its parent, also the extra ones a prefab may keep: a parent must not
    // keep a child that is freed next.
    // Taken first: leaving a parent sends messages, which may change the list.
    dynamic_array<Transform*> transforms(kMemTempAlloc);
    for (const GameObject::ComponentPair& pair : gameObject.GetComponentContainer())
    {
        if (pair.component != nullptr && pair.component->IsDerivedFrom(kClassTransform) &&
            OwnedBy(*pair.component, gameObject))
            transforms.push_back(static_cast<Transform*>(pair.component.Get()));
    }
    for (Transform* transform : transforms)
        transform->RemoveFromParent(true);
    if (count == 0)
        return;

    DeleteBatch batch;
    BeginDeleteBatch(batch, std::min(count, int(DeleteBatch::kMaxObjects)));
    CollectedObjects collected;
    CollectHierarchyForDelete(gameObject, batch, collected);
    UnregisterBatchForDelete(batch);
}

void DestroyObjectDelayed(Object* object, float delay)
{
    constexpr int kDestroyPasses = kRunFixedFrameRate | kRunDynamicFrameRate | kRunOnClearAll;
    ScheduleDelayedCall(&DestroyObjectDelayedCallback, object != nullptr ? object->GetInstanceID() : 0, nullptr,
                        nullptr, kDestroyPasses, delay, 0.0f);
}
