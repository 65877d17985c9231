/*
 * Keeps a game object's component list, its activity and its mask of message interests in step.
 * Lookups go by the class ID stored beside each component pointer. A change of activity sets the
 * object's own flag, then walks down the transform tree recomputing cached states: components that
 * become inactive are told during the walk, those that become active are queued and awoken after
 * it. Active game objects are also linked into one of two global lists, tagged or untagged, which
 * the class initialisation must have created first.
 */
#include "Runtime/Objects/GameObject.h"

#include "Runtime/Core/Memory/Memory.h"
#include "Runtime/Core/Utilities/Logging.h"
#include "Runtime/Objects/ClassTable.h"
#include "Runtime/Objects/Component.h"
#include "Runtime/Objects/ComponentRequirements.h"
#include "Runtime/Objects/LoadedObjectAwakeQueue.h"
#include "Runtime/Objects/Messages.h"
#include "Runtime/Objects/Transform/RectTransform.h"
#include "Runtime/Objects/Transform/Transform.h"

namespace
{
ActiveGameObjectLists* s_ActiveLists = nullptr;

// The list is a ring closed by its head. An empty one points at itself, so linking and unlinking
// need no null checks.
void InitHead(ActiveListLink& head)
{
    head.previous = &head;
    head.next = &head;
}

void LinkAtFront(ActiveListLink& head, ActiveListLink& link)
{
    link.previous = &head;
    // The old first link is read before head.next is overwritten. In an empty ring head.next is
    // the head itself, so the new link becomes both its next and its previous.
    link.next = head.next;
    head.next->previous = &link;
    head.next = &link;
}

void InitializeGameObjectClass()
{
    // A second run must not drop the lists that active game objects are linked into.
    if (s_ActiveLists != nullptr)
        return;
    s_ActiveLists = ZentuNew<ActiveGameObjectLists>(kMemBaseObject);
    InitHead(s_ActiveLists->tagged);
    InitHead(s_ActiveLists->untagged);
}

void CleanupGameObjectClass()
{
    ZentuDelete(s_ActiveLists, kMemBaseObject);
    s_ActiveLists = nullptr;
    DestroyMessageHandler();
}
} // namespace

ActiveGameObjectLists* GetActiveGameObjectLists()
{
    return s_ActiveLists;
}

// The cached activity starts as unknown, so the first question computes it.
GameObject::GameObject(MemoryLabel label, ObjectCreationMode mode)
    : EditorExtension(label, mode), m_Component(label), m_Layer(0), m_Tag(0), m_IsActive(false),
      m_IsActiveCached(kActiveCacheUnknown), m_IsBeingDestroyed(false), m_IsActivating(false), m_MessageInterest(0)
{
    m_Name.InitEmpty();
}

GameObject::~GameObject()
{
    // Destruction deactivates first; a game object deleted without that must not leave a dangling link
    // in the lists that the lookups by name walk.
    UnlinkFromActiveList();
}

void GameObject::Awake(AwakeMode)
{
    UpdateMessageInterest();
    UpdateActiveListMembership();
}

void GameObject::Reset()
{
    m_Layer = 0;
    m_Tag = 0;
}

void GameObject::SetName(const char* name)
{
    InternNameString(m_Name, name, GetMemoryLabel());
}

void GameObject::SetHideFlags(int flags)
{
    Object::SetHideFlags(flags);
    for (const ComponentPair& pair : m_Component)
    {
        // The qualified name calls Object's version directly, past any override in a component
        // class.
        if (pair.component != nullptr)
            pair.component->Object::SetHideFlags(flags);
    }
}

// --- Components ---

Component* GameObject::FindComponentByClassID(int classID) const
{
    for (const ComponentPair& pair : m_Component)
    {
        // Matches the exact class; a component of a derived class is passed over.
        // FindComponentDerivedFrom accepts both.
        if (pair.classID == classID)
            return pair.component;
    }
    return nullptr;
}

Transform* GameObject::FindTransformComponent() const
{
    for (const ComponentPair& pair : m_Component)
    {
        // The first entry listed as a transform decides: if its component is gone or of another
        // class, the answer is null and no later entry is tried.
        if (pair.classID != kClassTransform && pair.classID != kClassRectTransform)
            continue;
        // Until the load repair has run, the list's class IDs are the stored file's: a damaged file can
        // name any component a Transform.
        Component* component = pair.component.Get();
        return component != nullptr && component->IsDerivedFrom(kClassTransform) ? static_cast<Transform*>(component)
                                                                                : nullptr;
    }
    return nullptr;
}

Component* GameObject::FindComponentDerivedFrom(int classID) const
{
    for (const ComponentPair& pair : m_Component)
    {
        // The exact class is what callers ask for most (the transform first of all): no table walk.
        if (pair.classID == classID || IsDerivedFromClassID(pair.classID, classID))
            return pair.component;
    }
    return nullptr;
}

int GameObject::CountComponentsDerivedFrom(int classID) const
{
    int count = 0;
    // Counts by the stored class ID, so an entry whose component pointer is null counts too.
    for (const ComponentPair& pair : m_Component)
        count += IsDerivedFromClassID(pair.classID, classID) ? 1 : 0;
    return count;
}

Component* GameObject::FindComponentConflictingWith(int classID) const
{
    const auto& conflicts = GetConflictingComponentClasses(classID);
    for (const ComponentPair& pair : m_Component)
    {
        for (int conflicting : conflicts)
        {
            // A conflict with a class covers its subclasses as well. The component returned is the
            // first in list order, whatever the order of the conflicts.
            if (IsDerivedFromClassID(pair.classID, conflicting))
                return pair.component;
        }
    }
    return nullptr;
}

int GameObject::GetComponentIndex(const Component* component) const
{
    for (size_t i = 0; i < m_Component.size(); ++i)
    {
        if (m_Component[i].component == component)
            return int(i);
    }
    return -1;
}

void GameObject::AddComponentInternal(Component* component)
{
    // The component is listed and given its owner before Awake, so Awake can already reach the
    // game object and the other components. It is also in the list when the message goes out, and
    // so can receive the news of its own arrival.
    m_Component.push_back({component->GetClassID(), component});
    component->Object::SetHideFlags(GetHideFlags());
    component->SetGameObjectInternal(this);
    component->Awake(IsActiveInHierarchy() ? kAwakeActivation : kAwakeDefault);

    MessageData data(component, kClassComponent);
    SendMessageToComponents(kOnDidAddComponent, data);
    UpdateMessageInterest();
}

void GameObject::AddComponentToList(Component* component)
{
    // No hide flags, Awake or message here, and the interest mask stays as it was until the next
    // UpdateMessageInterest, which GameObject::Awake runs.
    m_Component.push_back({component->GetClassID(), component});
    component->SetGameObjectInternal(this);
}

void GameObject::RemoveComponentAtIndex(int index)
{
    // The pointer is read before the erase destroys its entry. The message follows the removal, so
    // the removed component does not receive it but travels in its data. The index is not checked:
    // it must be a valid one, such as GetComponentIndex returns when it is not -1.
    Component* component = m_Component[index].component;
    m_Component.erase(m_Component.begin() + index);
    if (component != nullptr)
        component->SetGameObjectInternal(nullptr);

    MessageData data(component, kClassComponent);
    SendMessageToComponents(kOnDidRemoveComponent, data);
    UpdateMessageInterest();
}

// --- Messages ---

void GameObject::SendMessageToComponents(const MessageIdentifier& message, MessageData& data)
{
    MessageHandler* handler = GetMessageHandlerTable();
    if (handler == nullptr)
        return;
    int messageID = message.messageID;
    // The length is read again at every step: a handler may add components, which then receive the
    // message in this pass, or remove them.
    for (size_t i = 0; i < m_Component.size(); ++i)
    {
        // The pair is copied because a handler that adds a component can make the array
        // reallocate, which would leave a reference dangling.
        ComponentPair pair = m_Component[i];
        if (handler->HasMessageCallback(messageID, pair.classID))
            handler->Invoke(pair.component, pair.classID, messageID, data);
    }
}

bool GameObject::WillHandleMessage(const MessageIdentifier& message) const
{
    MessageHandler* handler = GetMessageHandlerTable();
    if (handler == nullptr)
        return false;
    for (const ComponentPair& pair : m_Component)
    {
        // Two questions: whether the class has a callback for the message at all, then whether
        // this particular component would act on it.
        if (handler->HasMessageCallback(message.messageID, pair.classID) &&
            handler->WillHandleMessage(pair.component, pair.classID, message.messageID))
            return true;
    }
    return false;
}

uint32_t GameObject::ComputeMessageInterest() const
{
    uint32_t mask = 0;
    for (const ComponentPair& pair : m_Component)
    {
        if (pair.component != nullptr)
            mask |= pair.component->GetMessageInterest();
    }
    return mask;
}

void GameObject::UpdateMessageInterest()
{
    uint32_t old = m_MessageInterest;
    m_MessageInterest = 0;
    // Once destruction has begun the mask stays 0 and the components are not told.
    if (m_IsBeingDestroyed)
        return;
    m_MessageInterest = ComputeMessageInterest();
    if (m_MessageInterest == old)
        return;
    for (const ComponentPair& pair : m_Component)
    {
        // Components receive the union, not their own bits: with interests 1 and 4 in the list,
        // both are given 5.
        if (pair.component != nullptr)
            pair.component->SetMessageInterest(m_MessageInterest);
    }
}

// --- Activity ---

bool GameObject::IsActiveInHierarchy()
{
    if (m_IsActiveCached != kActiveCacheUnknown)
        return m_IsActiveCached != 0;

    // A game object that belongs to a file (a prefab asset) is never active.
    bool result = m_IsActive && !IsPersistent();
    // The object's own state is cached first. It is already the final answer when the object is
    // inactive itself or has no parent game object.
    m_IsActiveCached = result ? 1 : 0;

    Transform* transform = FindTransformComponent();
    Transform* parent = transform != nullptr ? transform->GetParent() : nullptr;
    if (parent == nullptr || parent->GetGameObjectPtr() == nullptr || !result)
        return result;

    // Otherwise the parent's answer replaces it: an active child under an inactive parent goes
    // from 1 to 0. The recursion fills the parents' caches on its way up and stops at the first
    // one already known.
    result = parent->GetGameObject().IsActiveInHierarchy();
    m_IsActiveCached = result ? 1 : 0;
    return result;
}

bool GameObject::IsActiveInHierarchyUncached() const
{
    // Reads the flags alone and leaves the cache untouched. Persistence is not tested, so a prefab
    // asset whose flags are set answers true here and false from IsActiveInHierarchy.
    const GameObject* gameObject = this;
    while (gameObject != nullptr)
    {
        if (!gameObject->m_IsActive)
            return false;
        Transform* transform = gameObject->FindTransformComponent();
        Transform* parent = transform != nullptr ? transform->GetParent() : nullptr;
        gameObject = parent != nullptr ? parent->GetGameObjectPtr() : nullptr;
    }
    return true;
}

void GameObject::Activate()
{
    // Besides skipping needless work, this call makes sure the old state is in the cache, which
    // the walk below compares with the new one. Under an inactive parent the flag is set, the
    // state stays 0 and no component is awoken.
    if (IsActiveInHierarchy())
        return;
    m_IsActive = true;
    ActivateAwakeRecursively(0);
}

void GameObject::Deactivate(int mode)
{
    if (!IsActiveInHierarchy())
    {
        // The components are already inactive through a parent or the object's own flag, so no
        // walk is needed. Clearing the flag keeps the object inactive when the parent is activated
        // later.
        m_IsActive = false;
        return;
    }
    m_IsActive = false;
    ActivateAwakeRecursively(mode);
}

void GameObject::SetActive(bool active)
{
    if (active)
        Activate();
    else
        Deactivate(0);
}

void GameObject::SetActiveRecursively(bool active)
{
    // The flags of the whole subtree are set before the single walk, so each state is recomputed
    // from final flags.
    SetActiveFlagRecursively(active);
    ActivateAwakeRecursively(0);
}

void GameObject::SetActiveFlagRecursively(bool active)
{
    if (Transform* transform = FindTransformComponent())
        ForEachChildGameObject(*transform, [active](GameObject& child) { child.SetActiveFlagRecursively(active); });
    m_IsActive = active;
}

void GameObject::ActivateAwakeRecursively(int deactivateMode)
{
    LoadedObjectAwakeQueue queue(kMemTempAlloc);
    ActivateAwakeRecursivelyInternal(deactivateMode, queue);
    // Awakening waits until the whole subtree has its new states. By then m_IsActivating is
    // cleared again, so an Awake may itself activate or deactivate these game objects.
    queue.AwakeObjects(kAwakeActivation);
}

void GameObject::ActivateAwakeRecursivelyInternal(int deactivateMode, LoadedObjectAwakeQueue& queue)
{
    // Catches a component's Deactivate, run inside the walk below, that changes the activity of a
    // game object still being walked.
    if (m_IsActivating)
    {
        ErrorString("GameObject is already being activated or deactivated.", GetInstanceID());
        return;
    }
    m_IsActivating = true;

    // An unknown cache counts as a change, since there is no old state to compare with. The
    // components are then awoken or deactivated according to the computed state.
    bool changed = true;
    bool active;
    if (m_IsActiveCached == kActiveCacheUnknown)
        active = IsActiveInHierarchy();
    else
    {
        bool old = m_IsActiveCached != 0;
        // Without this reset IsActiveInHierarchy would return the old value. The parent is
        // recomputed before its children are visited, so a child reads the parent's new state: a
        // child cached as 1 under a parent now at 0 becomes 0 and counts as changed.
        m_IsActiveCached = kActiveCacheUnknown;
        active = IsActiveInHierarchy();
        changed = active != old;
    }

    // Children first, whether or not this game object changed: a child's own state may differ.
    // By index (the helper's walk): a deactivation callback may re-parent children of this transform.
    if (Transform* transform = FindTransformComponent())
        ForEachChildGameObject(*transform, [&](GameObject& child) {
            child.ActivateAwakeRecursivelyInternal(deactivateMode, queue);
        });

    if (changed)
    {
        // By index, with the size read at each step, because a Deactivate call may change the
        // component list.
        for (size_t i = 0; i < m_Component.size(); ++i)
        {
            Component* component = m_Component[i].component;
            if (component == nullptr)
                continue;
            if (active)
            {
                component->SetGameObjectInternal(this);
                queue.Add(*component);
            }
            else
                component->Deactivate(deactivateMode);
        }
        if (active)
            UpdateActiveListMembership();
        else
            UnlinkFromActiveList();
    }
    m_IsActivating = false;
}

void GameObject::ReevaluateActivation()
{
    // An unknown state needs no walk: the next question computes it afresh. A known one may be out
    // of date, for instance 1 after a move under an inactive parent.
    if (m_IsActiveCached != kActiveCacheUnknown)
        ActivateAwakeRecursively(0);
}

void GameObject::UnlinkFromActiveList()
{
    if (!m_ActiveListLink.IsInList())
        return;
    // The neighbours are joined before the link's own pointers are cleared, since those pointers
    // are the way to reach them.
    m_ActiveListLink.previous->next = m_ActiveListLink.next;
    m_ActiveListLink.next->previous = m_ActiveListLink.previous;
    m_ActiveListLink.previous = nullptr;
    m_ActiveListLink.next = nullptr;
}

void GameObject::UpdateActiveListMembership()
{
    // Always unlinks first: linking a node that is still in a ring would break that ring, and a
    // changed tag may call for the other list. An object that stays active therefore moves to the
    // front.
    UnlinkFromActiveList();
    if (s_ActiveLists == nullptr || !IsActiveInHierarchy())
        return;
    m_ActiveListLink.owner = this;
    LinkAtFront(m_Tag != 0 ? s_ActiveLists->tagged : s_ActiveLists->untagged, m_ActiveListLink);
}

// --- Layer, tag, destruction ---

void GameObject::SetLayer(uint32_t layer)
{
    // The parameter is unsigned, so a negative layer is refused as well: -1 arrives as 4294967295.
    if (layer >= 32)
    {
        ErrorString("A game object can only be in one layer. The layer needs to be in the range [0...31]");
        return;
    }
    m_Layer = layer;
    MessageData data;
    SendMessageToComponents(kOnLayersChanged, data);
}

void GameObject::SetTag(int tag)
{
    m_Tag = uint16_t(tag);
    // A change between zero and nonzero moves an active game object to the other list.
    UpdateActiveListMembership();
    MessageData data;
    SendMessageToComponents(kOnLayersChanged, data);
}

void GameObject::MarkBeingDestroyed()
{
    // The flag is set before the components hear of it, so an UpdateMessageInterest called from a
    // WillDestroy already yields 0.
    m_IsBeingDestroyed = true;
    for (size_t i = 0; i < m_Component.size(); ++i)
    {
        if (m_Component[i].component != nullptr)
            m_Component[i].component->WillDestroy();
    }
}

void GameObject::CopyBasicFields(GameObject& clone) const
{
    clone.m_Layer = m_Layer;
    clone.m_Tag = m_Tag;
    clone.m_IsActive = m_IsActive;
    clone.m_Name.CopyFrom(m_Name);
    // The clone may get another parent, so the cached state is not carried over. Components are
    // not copied here, and the clone joins no active list until its own Awake or activation.
    clone.m_IsActiveCached = kActiveCacheUnknown;
}

void AttachGameObjectClass()
{
    AttachClassImplementation(kClassGameObject, {&ProduceClassInstance<GameObject>, int(sizeof(GameObject)),
                                                 &InitializeGameObjectClass, nullptr, &CleanupGameObjectClass});
}
