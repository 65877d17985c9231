/*
 * Keeps a renderer component and its node in the renderer scene in step. Changes that bring a
 * renderer in link it into a pending list, and ProcessPendingRenderers later calls UpdateRenderer,
 * which decides afresh whether it belongs in the scene and refills its node. Hiding and
 * deactivating take it out at once instead. The scene handle ties the two sides together: -1 means
 * no node, and code that touches the node checks it first. The lists, the hidden identity
 * Transform's IDs and the scene callbacks are process-wide, set up and torn down by the class
 * callbacks at the end of the anonymous namespace.
 */
#include "Runtime/Objects/Renderer/Renderer.h"

#include "Runtime/Camera/LODGroupManager.h"
#include "Runtime/Camera/RendererScene.h"
#include "Runtime/Core/Memory/Memory.h"
#include "Runtime/Objects/ClassTable.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/ManagerSlots.h"
#include "Runtime/Objects/MessageData.h"
#include "Runtime/Objects/MessageIdentifier.h"
#include "Runtime/Objects/Messages.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Objects/Renderer/RendererAnimationBinding.h"
#include "Runtime/Objects/TagManager.h"
#include "Runtime/Objects/Transform/MathSerializeTraits.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Shaders/ShaderPropertyBlock.h"

namespace
{
// The two pending lists: renderers waiting for UpdateRenderer, and those that asked again while the
// first list was being updated. Circular, so linking and unlinking never test for the ends.
PendingRendererLink s_PendingLists[2];

// Hide flags of the hidden identity Transform's objects: not saved, not shown, not unloaded.
constexpr int kIdentityTransformHideFlags = 61;
int s_IdentityGameObjectID = 0;
int s_IdentityTransformID = 0;

// A head starts zeroed and is linked to itself on first use, which the circular list needs. The
// same test revives a head that CleanupRendererClass has reset.
PendingRendererLink& ListHead(int list)
{
    PendingRendererLink& head = s_PendingLists[list];
    if (head.next == nullptr)
        head.previous = head.next = &head;
    return head;
}

// Needs no list argument, since the neighbours are enough. Null pointers afterwards mark the link
// as free, so a second call does nothing; owner is left alone because the link will be used again.
void Unlink(PendingRendererLink& link)
{
    if (!link.IsLinked())
        return;
    link.previous->next = link.next;
    link.next->previous = link.previous;
    link.previous = link.next = nullptr;
}

// Unlinking first keeps a link in one list at a time. Appending one that is already queued moves
// it to the end.
void Append(PendingRendererLink& head, PendingRendererLink& link)
{
    Unlink(link);
    link.previous = head.previous;
    link.next = &head;
    head.previous->next = &link;
    head.previous = &link;
}

// Moves every link of source to the end of destination, in order.
void Splice(PendingRendererLink& source, PendingRendererLink& destination)
{
    // Append takes the link out of source, so source.next moves on by itself. With A, B in source
    // and C in destination the result is C, A, B. The two heads must differ, or the loop would
    // never end.
    while (source.next != &source)
        Append(destination, *source.next);
}

// A component without a game object counts as inactive, so it never enters the scene.
bool IsGameObjectActive(const Renderer& renderer)
{
    GameObject* gameObject = renderer.GetGameObjectPtr();
    return gameObject != nullptr && gameObject->IsActiveInHierarchy();
}

uint32_t GameObjectInterest(const Renderer& renderer)
{
    GameObject* gameObject = renderer.GetGameObjectPtr();
    return gameObject != nullptr ? gameObject->GetMessageInterest() : 0;
}

// The scene calls this to write a handle into a renderer. BaseRenderer is the second base, so the
// static_cast may shift the pointer; a reinterpret_cast would not.
void OnSceneHandleChanged(BaseRenderer* renderer, int handle)
{
    static_cast<Renderer*>(renderer)->SetSceneHandle(handle);
}

void HandleTransformChanged(void* receiver, int, MessageData&)
{
    static_cast<Renderer*>(receiver)->MarkTransformDirty();
}

// Only a renderer with a node needs the new layer now; for the others RefreshSceneNode reads it
// when they enter the scene.
void HandleLayersChanged(void* receiver, int, MessageData&)
{
    Renderer& renderer = *static_cast<Renderer*>(receiver);
    if (renderer.IsInScene())
        GetRendererScene().GetNode(renderer.GetSceneHandle()).layer = renderer.GetLayer();
}

void InitializeRendererClass()
{
    RegisterMessageHandler(kClassRenderer, kOnTransformChanged, &HandleTransformChanged,
                           MessageIdentifier::kParameterInt);
    RegisterMessageHandler(kClassRenderer, kOnLayersChanged, &HandleLayersChanged, 0);
    RendererScene::SetSceneHandleChangedCallback(&OnSceneHandleChanged);
    SetPendingRendererUpdate(&ProcessPendingRenderers);
    RegisterRendererAnimationBindings();
}

// The cast is unchecked, so classID must name T's own class. Reset comes before Awake so that
// Awake sees default values.
template <class T>
T& ProduceHiddenObject(int classID)
{
    T& object = *static_cast<T*>(ProduceObject(classID, 0, kMemBaseObject, kCreateObjectDefault));
    object.Reset();
    object.Awake(kAwakeAddedFromCode);
    return object;
}

void CreateIdentityTransform()
{
    GameObject& gameObject = ProduceHiddenObject<GameObject>(kClassGameObject);
    Transform& transform = ProduceHiddenObject<Transform>(kClassTransform);
    gameObject.AddComponentToList(&transform);
    gameObject.SetHideFlags(kIdentityTransformHideFlags);
    transform.SetHideFlags(kIdentityTransformHideFlags);
    // IDs are kept rather than pointers, so a later lookup goes through the object map and cannot
    // follow a stale address.
    s_IdentityGameObjectID = gameObject.GetInstanceID();
    s_IdentityTransformID = transform.GetInstanceID();
}

void CleanupRendererClass()
{
    // The object model destroys what is left at shutdown; whatever still exists here goes quietly,
    // transform first, so neither outlives the registry.
    DeleteObject(FindObjectInMap(s_IdentityTransformID));
    DeleteObject(FindObjectInMap(s_IdentityGameObjectID));
    s_IdentityGameObjectID = s_IdentityTransformID = 0;
    RendererScene::SetSceneHandleChangedCallback(nullptr);
    SetPendingRendererUpdate(nullptr);
    UnregisterRendererAnimationBindings();
    // Renderers still linked belong to objects that are gone with the registry.
    for (PendingRendererLink& head : s_PendingLists)
        head = PendingRendererLink();
}
} // namespace

Renderer::Renderer(RendererType type, MemoryLabel label, ObjectCreationMode mode)
    : Component(label, mode),
      BaseRenderer(type),
      m_SceneHandle(-1),
      m_Materials(label),
      m_SubsetIndices(label),
      m_LODGroup(nullptr),
      m_Enabled(true),
      m_SceneVisible(true),
      m_SortingLayerID(0),
      m_SortingOrder(0),
      m_SortingLayer(0)
{
    // Set once and never cleared by Unlink; ProcessPendingRenderers relies on it to get from a
    // link back to its renderer.
    m_PendingLink.owner = this;
    // A component renderer interpolates light probes and blends reflection probes unless told not to.
    m_UseLightProbes = 1;
    m_ReflectionProbeUsage = 1;
}

Renderer::~Renderer()
{
    // Normally gone already (deactivation); a renderer deleted without it must not stay in the scene.
    if (IsInScene())
        if (RendererScene* scene = GetRendererScenePtr())
            scene->RemoveRenderer(m_SceneHandle);
    Unlink(m_PendingLink);
    ClearCustomProperties();
}

// The pending list and the level-of-detail group both hold raw pointers to this renderer, so both
// must let go before it is deleted.
void Renderer::CleanupBeforeDelete()
{
    Unlink(m_PendingLink);
    SetLODGroup(nullptr);
}

void Renderer::Awake(AwakeMode mode)
{
    Super::Awake(mode);
    if ((mode & 0x01) == 0)
        SetSceneVisibility(m_SceneVisible);
    // The layer's position is not serialized, only its ID, so it is looked up here. Without a tag
    // manager the old value stays.
    if ((mode & (0x01 | 0x04 | 0x08)) != 0)
        if (GetManagerInSlotOrNull(kTagManagerSlot) != nullptr)
            m_SortingLayer = int16_t(GetTagManager().SortingLayerValueFromID(uint32_t(m_SortingLayerID)));
    // Tests activity alone, so a disabled renderer is queued too; UpdateRenderer then keeps it out
    // through ShouldBeInScene.
    SetInGlobalRendererList(IsGameObjectActive(*this));
    // Must follow the layer lookup, because the key packs m_SortingLayer.
    UpdateSortingKey();
}

void Renderer::CheckConsistency()
{
    Super::CheckConsistency();
    FixSubsetIndices();
}

// Updates a node that exists; otherwise RefreshSceneNode takes the bit from the game object later.
// A mask of 0x14 gives 1, 0x04 gives 0.
void Renderer::SetMessageInterest(uint32_t mask)
{
    if (IsInScene())
        GetRendererScene().GetNode(m_SceneHandle).wantsWillRender = (mask & kWillRenderObjectInterest) ? 1 : 0;
}

void Renderer::Deactivate(int mode)
{
    Super::Deactivate(mode);
    RemoveFromScene();
    // Comes last because leaving the scene can run invisibility callbacks, and one of them might
    // queue the renderer again.
    Unlink(m_PendingLink);
}

void Renderer::BecameVisible()
{
    m_IsVisible = true;
    InvokeEventCallbacks(0);
    MessageData data;
    SendMessageToGameObject(kOnBecameVisible, data);
}

void Renderer::BecameInvisible()
{
    m_IsVisible = false;
    MessageData data;
    SendMessageToGameObject(kOnBecameInvisible, data);
    InvokeEventCallbacks(1);
}

uint32_t Renderer::GetLayer() const
{
    GameObject* gameObject = GetGameObjectPtr();
    return gameObject != nullptr ? gameObject->GetLayer() : 0;
}

// The order matters: the world bounds are the local bounds carried through the world matrix, so
// both must be current first.
void Renderer::UpdateTransformInfo()
{
    Transform& transform = GetBatchRootOrOwnTransform();
    if (m_TransformDirty)
        m_TransformInfo.transformType = uint32_t(transform.GetLocalToWorldMatrix(m_TransformInfo.worldMatrix));
    if (m_BoundsDirty)
        UpdateLocalAABB();
    m_TransformInfo.worldAABB = TransformAABB(m_TransformInfo.localAABB, m_TransformInfo.worldMatrix);
}

// With three materials and no indices yet, index 1 and value 7 give 0, 7, 2. Filling the array
// also makes the renderer count as statically batched, which changes the Transform its bounds come
// from, so they are marked dirty even when index is out of range.
void Renderer::SetSubsetIndex(int index, int value)
{
    if (m_SubsetIndices.empty())
    {
        m_SubsetIndices.resize_uninitialized(m_Materials.size());
        for (size_t i = 0; i < m_SubsetIndices.size(); ++i)
            m_SubsetIndices[i] = uint32_t(i);
    }
    if (index >= 0 && size_t(index) < m_SubsetIndices.size())
        m_SubsetIndices[size_t(index)] = uint32_t(value);
    MarkBoundsDirty();
}

void Renderer::UpdateRenderer()
{
    if (!ShouldBeInScene())
    {
        RemoveFromScene();
        return;
    }
    AddToScene();
    RefreshSceneNode();
}

void Renderer::RefreshSceneNode()
{
    // AddToScene leaves the handle at -1 when there is no scene, so this can be reached without a
    // node.
    if (!IsInScene())
        return;
    RendererScene& scene = GetRendererScene();
    AABB bounds;
    GetWorldAABB(bounds);
    scene.SetBounds(m_SceneHandle, bounds);
    SceneNode& node = scene.GetNode(m_SceneHandle);
    node.wantsWillRender = (GameObjectInterest(*this) & kWillRenderObjectInterest) ? 1 : 0;
    node.layer = GetLayer();
    if (m_LODGroup != nullptr)
    {
        const LODMembership membership = GetRendererLODMembership(*m_LODGroup, GetInstanceID());
        node.lodManagerIndex = m_LODGroup->managerIndex;
        node.lodGroupIndex = membership.groupIndex;
        node.lodMask = membership.mask;
    }
    else
    {
        // Written even without a group, so that a node does not keep the membership of a group the
        // renderer has left.
        node.lodManagerIndex = 0;
        node.lodGroupIndex = 0;
        node.lodMask = 0;
    }
}

void Renderer::AddToScene()
{
    if (IsInScene())
        return;
    if (RendererScene* scene = GetRendererScenePtr())
        m_SceneHandle = scene->AddRenderer(*this);
}

void Renderer::RemoveFromScene()
{
    if (!IsInScene())
        return;
    GetRendererScene().RemoveRenderer(m_SceneHandle);
    // Cleared before BecameInvisible, so that handlers it calls already see the renderer outside
    // the scene.
    m_SceneHandle = -1;
    if (m_IsVisible)
        BecameInvisible();
}

// Passing the unchanged visibility works because SetSceneVisibility compares with actual scene
// membership, not with the old flag.
void Renderer::SetEnabled(bool enabled)
{
    m_Enabled = enabled;
    SetSceneVisibility(m_SceneVisible);
}

void Renderer::SetSceneVisibility(bool visible)
{
    m_SceneVisible = visible;
    const bool shouldBeInScene = ShouldBeInScene();
    // A renderer queued and then hidden before the pass returns here still linked; UpdateRenderer
    // asks ShouldBeInScene again and leaves it out.
    if (IsInScene() == shouldBeInScene)
        return;
    if (!shouldBeInScene)
    {
        RemoveFromScene();
        Unlink(m_PendingLink);
        InvokeEventCallbacks(1);
        return;
    }
    if (!m_PendingLink.IsLinked())
        Append(ListHead(0), m_PendingLink);
}

bool Renderer::ShouldBeInScene()
{
    return m_Enabled && m_SceneVisible && IsGameObjectActive(*this);
}

void Renderer::SetInGlobalRendererList(bool linked)
{
    if (linked)
        Append(ListHead(0), m_PendingLink);
    else
        Unlink(m_PendingLink);
}

void Renderer::MarkTransformDirty()
{
    m_TransformDirty = true;
    MarkBoundsDirty();
}

// The flag is set even outside the scene, so the local bounds are recomputed at the next
// UpdateTransformInfo; only a renderer with a node can be reported to the scene.
void Renderer::MarkBoundsDirty()
{
    m_BoundsDirty = true;
    if (IsInScene())
        GetRendererScene().SetDirtyBounds(m_SceneHandle);
}

// A negative or unchanged count does nothing. New slots hold null references.
void Renderer::SetMaterialCount(int count)
{
    if (count < 0 || size_t(count) == m_Materials.size())
        return;
    m_Materials.ResizeWithValue(size_t(count), PPtr<Material>());
    FixSubsetIndices();
    MarkBoundsDirty();
}

// An empty array stays empty, meaning not batched. Otherwise it follows the material count: 5, 6
// grown to four materials becomes 5, 6, 2, 3, and shrinking cuts the tail.
void Renderer::FixSubsetIndices()
{
    if (m_SubsetIndices.empty() || m_SubsetIndices.size() == m_Materials.size())
        return;
    const size_t oldSize = m_SubsetIndices.size();
    m_SubsetIndices.resize_uninitialized(m_Materials.size());
    for (size_t i = oldSize; i < m_SubsetIndices.size(); ++i)
        m_SubsetIndices[i] = uint32_t(i);
    MarkBoundsDirty();
}

void Renderer::ClearSubsetIndices()
{
    m_SubsetIndices.ClearAndDeallocate();
    MarkBoundsDirty();
}

// Non-empty subset indices are the test for static batching. An unbatched renderer must have a
// game object, and the fallback needs CreateIdentityTransform to have run.
Transform& Renderer::GetBatchRootOrOwnTransform()
{
    if (m_SubsetIndices.empty())
        return GetGameObject().GetTransform();
    if (Transform* root = m_StaticBatchRoot.Dereference())
        return *root;
    return *GetIdentityTransform();
}

void Renderer::SetLODGroup(LODLevelList* group)
{
    if (m_LODGroup == group)
        return;
    if (m_LODGroup != nullptr)
    {
        dynamic_array<void*>& renderers = m_LODGroup->renderers;
        for (size_t i = 0; i < renderers.size(); ++i)
            if (renderers[i] == this)
            {
                // The last entry fills the gap, so removal does not keep the group's order.
                renderers[i] = renderers.back();
                renderers.pop_back();
                break;
            }
    }
    m_LODGroup = group;
    if (group != nullptr)
        group->renderers.push_back(this);
}

ShaderPropertyBlock& Renderer::GetOrCreateCustomProperties()
{
    if (m_CustomProperties == nullptr)
        m_CustomProperties = ZentuNew<ShaderPropertyBlock>(GetMemoryLabel());
    return *m_CustomProperties;
}

void Renderer::ClearCustomProperties()
{
    // Must use the label GetOrCreateCustomProperties allocated with. References that method handed
    // out end here.
    ZentuDelete(m_CustomProperties, GetMemoryLabel());
    m_CustomProperties = nullptr;
}

void Renderer::CopyCustomProperties(const ShaderPropertyBlock& source)
{
    ShaderPropertyBlock& properties = GetOrCreateCustomProperties();
    properties = source;
    // Computed after the copy so that the hash matches the new contents.
    properties.ComputeHash();
}

// Meta flags of the stored type tree.
constexpr TransferMetaFlags kHiddenMetaFlags = 0x1;
constexpr TransferMetaFlags kLightmapIndexMetaFlags = 0x800001;
constexpr TransferMetaFlags kLightmapTilingMetaFlags = 0xA00001;

// One function serves reading, writing and remapping, so the order, names and Align calls define
// the stored layout. The lightmap names differ from their members and must stay as they are.
// Values go straight into the fields without the setters, so scene registration and the sorting
// key are left to Awake.
template <class TransferFunction>
void Renderer::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Enabled, "m_Enabled", kHiddenMetaFlags);
    transfer.Align();
    transfer.Transfer(m_CastShadows, "m_CastShadows", kNoTransferMetaFlags);
    transfer.Transfer(m_ReceiveShadows, "m_ReceiveShadows", kNoTransferMetaFlags);
    transfer.Align();
    transfer.Transfer(m_LightmapIndex, "m_LightmapIndex", kLightmapIndexMetaFlags);
    transfer.Transfer(m_LightmapIndexDynamic, "m_LightmapIndexDynamic", kLightmapIndexMetaFlags);
    transfer.Transfer(m_LightmapScaleOffset, "m_LightmapTilingOffset", kLightmapTilingMetaFlags);
    transfer.Transfer(m_LightmapScaleOffsetDynamic, "m_LightmapTilingOffsetDynamic", kLightmapTilingMetaFlags);
    transfer.Transfer(m_Materials, "m_Materials", kNoTransferMetaFlags);
    transfer.Transfer(m_SubsetIndices, "m_SubsetIndices", kHiddenMetaFlags);
    transfer.Transfer(m_StaticBatchRoot, "m_StaticBatchRoot", kHiddenMetaFlags);
    // Stored as a bool: only the usage 1 survives a round trip as 1, any other as 0.
    bool useLightProbes = m_UseLightProbes == 1;
    transfer.Transfer(useLightProbes, "m_UseLightProbes", kNoTransferMetaFlags);
    // Writing leaves the member alone: a usage of 2 is stored as false but stays 2 in memory.
    if constexpr (TransferFunction::kIsReading || TransferFunction::kIsRemapping)
        m_UseLightProbes = useLightProbes ? 1 : 0;
    transfer.Align();
    transfer.Transfer(m_ReflectionProbeUsage, "m_ReflectionProbeUsage", kNoTransferMetaFlags);
    transfer.Transfer(m_ProbeAnchor, "m_ProbeAnchor", kNoTransferMetaFlags);
    transfer.Align();
    transfer.Transfer(m_SortingLayerID, "m_SortingLayerID", kHiddenMetaFlags);
    transfer.Transfer(m_SortingOrder, "m_SortingOrder", kHiddenMetaFlags);
    transfer.Align();
}
ZENTU_IMPLEMENT_OBJECT_TRANSFERS(Renderer)

void ProcessPendingRenderers(bool merge)
{
    PendingRendererLink& first = ListHead(0);
    PendingRendererLink& second = ListHead(1);
    if (merge)
        Splice(second, first);
    // Work on a detached copy of the first list: a renderer that queues itself again while being
    // updated lands in the (now empty) first list and is not updated twice in this pass.
    PendingRendererLink batch;
    batch.previous = batch.next = &batch;
    Splice(first, batch);
    while (batch.next != &batch)
    {
        PendingRendererLink& link = *batch.next;
        // Unlinked before the update, so the renderer can queue itself again. Reading batch.next
        // anew each turn also copes with an update that unlinks other renderers.
        Unlink(link);
        link.owner->UpdateRenderer();
    }
    // If A queues itself again while A and B are updated, the first list ends empty and the second
    // holds A. A then waits for a pass with merge.
    Splice(first, second);
}

int CountPendingRenderers(int list)
{
    PendingRendererLink& head = ListHead(list);
    int count = 0;
    for (PendingRendererLink* link = head.next; link != &head; link = link->next)
        ++count;
    return count;
}

// Looked up on each call, so the result is null once CleanupRendererClass has deleted the object.
Transform* GetIdentityTransform()
{
    return static_cast<Transform*>(FindObjectInMap(s_IdentityTransformID));
}

void AttachRendererClass()
{
    AttachClassImplementation(kClassRenderer, {nullptr, int(sizeof(Renderer)), &InitializeRendererClass,
                                               &CreateIdentityTransform, &CleanupRendererClass});
}
