#pragma once
// GameObject: a named object in a scene that carries components. It holds its components in order
// with their class IDs (the transform first once complete), a layer, a tag, its own active flag and a
// cached answer whether it is active in the hierarchy (its own flag and every ancestor's through the
// Transform tree). Activation wakes components through the awake queue; deactivation puts them to
// sleep at once, deepest first. Active game objects sit in one of two process-wide lists (tagged and
// untagged) that the lookups by tag and by name walk.
//
// Main thread only; nothing here locks. Component lookups are linear scans of a short array; the
// derived-class variants cost one bit test per component.
#include <cstdint>

#include "Runtime/Core/Memory/dynamic_array.h"
#include "Runtime/Objects/Component.h"
#include "Runtime/Objects/ComponentPair.h"
#include "Runtime/Objects/EditorExtension.h"
#include "Runtime/Objects/InternedName.h"
#include "Runtime/Objects/MessageData.h"

class GameObject;
class LoadedObjectAwakeQueue;
class Transform;
struct MessageIdentifier;

// A link of the intrusive circular lists of active game objects; a list's head is a link without owner.
struct ActiveListLink
{
    ActiveListLink* previous = nullptr;
    ActiveListLink* next = nullptr;
    GameObject* owner = nullptr;

    bool IsInList() const { return next != nullptr; }
};

// The two lists, front first. Created by GameObject's class initialise callback.
struct ActiveGameObjectLists
{
    ActiveListLink tagged;
    ActiveListLink untagged;
};
// Null before GameObject's class initialise callback and after its cleanup.
ActiveGameObjectLists* GetActiveGameObjectLists();

class GameObject : public EditorExtension
{
    // Serialized (layout version 4): m_Component (left out with transfer flag 0x4000), m_Layer, m_Name,
    // m_Tag, m_IsActive. A persistent game object stored with version 3 or lower reads as active.
    ZENTU_DECLARE_OBJECT_TRANSFERS(GameObject, EditorExtension)

public:
    // (class ID, component), in the form the game object's serialized component list takes.
    typedef ComponentPairOf<Component> ComponentPair;
    typedef dynamic_array<ComponentPair> Container;

    GameObject(MemoryLabel label, ObjectCreationMode mode);
    ~GameObject() override;

    int GetClassIDVirtual() const override { return kClassGameObject; }
    // Interest mask first, then list membership; the mode is not used.
    void Awake(AwakeMode mode) override;
    // Layer 0 and tag 0.
    void Reset() override;
    const char* GetName() const override { return m_Name.c_str(); }
    void SetName(const char* name) override;
    // Stores the flags and hands them to every component.
    void SetHideFlags(int flags) override;
    // After loading: CheckComponentList, then keeps exactly one transform, first (each repair logged
    // with this instance ID).
    void CheckConsistency() override;
    // The list half of the repair: drops duplicate, unloadable and foreign component entries and fixes
    // class IDs and owner links, so that afterwards every listed component names this game object.
    // A loader runs it on every game object it read before any of them merges transforms: a merged
    // transform is deleted, and another game object that listed it too would keep a dangling entry.
    void CheckComponentList();

    // --- Components ---
    int GetComponentCount() const { return int(m_Component.size()); }
    Component& GetComponentAtIndex(int index) const { return *m_Component[index].component; }
    int GetComponentClassIDAtIndex(int index) const { return m_Component[index].classID; }
    const Container& GetComponentContainer() const { return m_Component; }

    Component* FindComponentByClassID(int classID) const;
    // The Transform or RectTransform; null while the game object is incomplete.
    Transform* FindTransformComponent() const;
    Transform& GetTransform() const { return *FindTransformComponent(); }
    Component* FindComponentDerivedFrom(int classID) const;
    int CountComponentsDerivedFrom(int classID) const;
    // First component (list order) whose class derives from any class that classID conflicts with.
    Component* FindComponentConflictingWith(int classID) const;
    // -1 when absent.
    int GetComponentIndex(const Component* component) const;
    // The first component of exactly classID here, else on the parent's game object, up to the root;
    // null without a Transform.
    Component* FindComponentInParents(int classID) const;

    // Keeps one transform component (Transform or RectTransform) and moves it to the first place,
    // merging surplus ones into it (their children move over) and deleting them; adds a Transform when
    // there is none. preferPlainTransform keeps a plain Transform over a RectTransform; a persistent
    // game object keeps several transforms unless allowOnPrefabs. False when more than one was found.
    bool EnsureSingleTransformFirst(bool preferPlainTransform, bool allowOnPrefabs);
    // Moves source's place under its parent and its children to destination; with copyLocalValues also
    // its local position, rotation and scale, marked pending but not announced.
    static void MergeTransformInto(Transform& source, Transform& destination, bool copyLocalValues);

    // Appends, passes the hide flags, sets the owner, awakens it (mode 8 when active in the hierarchy,
    // else 0), tells all components (OnDidAddComponent) and updates the interest mask.
    void AddComponentInternal(Component* component);
    // Appends and sets the owner; nothing else (for hidden auxiliary game objects and copies).
    void AddComponentToList(Component* component);
    // Room for count components, so that building a copy's list allocates once.
    void ReserveComponents(int count) { m_Component.Reserve(size_t(count)); }
    // Detaches the component at index, tells the rest (OnDidRemoveComponent), updates the interest mask.
    void RemoveComponentAtIndex(int index);

    // --- Messages ---
    // Every component whose class handles the message gets it, in list order; one bit test for the
    // others. Components a handler appends after the current position receive it in the same pass.
    void SendMessageToComponents(const MessageIdentifier& message, MessageData& data);
    // True when some component would receive the message (scripts are asked).
    bool WillHandleMessage(const MessageIdentifier& message) const;

    uint32_t GetMessageInterest() const { return m_MessageInterest; }
    uint32_t ComputeMessageInterest() const;
    // Recomputes the mask and hands it to every component when it changed; stays 0 while destroyed.
    void UpdateMessageInterest();

    // --- Activity ---
    bool IsActive() const { return m_IsActive; }
    bool IsActiveInHierarchy();
    bool IsActiveInHierarchyUncached() const;
    void Activate();
    void Deactivate(int mode);
    void SetActive(bool active);
    void SetActiveRecursively(bool active);
    void SetActiveFlagRecursively(bool active);
    // Re-evaluates activity for this game object and its descendants: components of game objects that
    // became active are awakened after the pass (queue order), those that became inactive are
    // deactivated during it, children before their parent.
    void ActivateAwakeRecursively(int deactivateMode);
    // Re-runs the activation pass when the cached state has been computed (after hierarchy changes).
    void ReevaluateActivation();
    void UpdateActiveListMembership();
    bool IsActivating() const { return m_IsActivating; }

    // --- Layer, tag, destruction ---
    uint32_t GetLayer() const { return m_Layer; }
    // Refuses 32 and above with an error and keeps the old layer.
    void SetLayer(uint32_t layer);
    uint32_t GetLayerMask() const { return 1u << m_Layer; }
    int GetTag() const { return m_Tag; }
    void SetTag(int tag);
    bool IsBeingDestroyed() const { return m_IsBeingDestroyed; }
    void MarkBeingDestroyed();
    // Instantiation: layer, tag, own flag and name; the clone's activity cache is reset.
    void CopyBasicFields(GameObject& clone) const;

    const ActiveListLink& GetActiveListLink() const { return m_ActiveListLink; }

private:
    void RemoveComponentPair(int index) { m_Component.erase(m_Component.begin() + index); }
    void ActivateAwakeRecursivelyInternal(int deactivateMode, LoadedObjectAwakeQueue& queue);
    void UnlinkFromActiveList();

    static constexpr uint8_t kActiveCacheUnknown = 255;

    Container m_Component;
    uint32_t m_Layer;
    uint16_t m_Tag;
    bool m_IsActive;
    uint8_t m_IsActiveCached;
    bool m_IsBeingDestroyed;
    bool m_IsActivating;
    uint32_t m_MessageInterest;
    InternedName m_Name;
    ActiveListLink m_ActiveListLink;
};

// Attaches GameObject's factory and its initialise and cleanup callbacks (active lists; the cleanup
// also frees the message tables). Called by RegisterObjectsModuleClasses; calling it again changes
// nothing.
void AttachGameObjectClass();
