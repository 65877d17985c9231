/*
 * Copying runs in two passes joined by one table of ID pairs. The first produces a bare copy of
 * each object in the source set and records its pair; the second streams each source's data into
 * its copy and redirects the references. The passes can't be merged, because a reference may point
 * at an object that comes later, and its pair must exist before the first remap. Naming and
 * placement follow, and awakening comes last, so Awake sees finished objects.
 */
#include "Runtime/Objects/Instantiate.h"

#include <algorithm>

#include "Runtime/Core/Memory/EngineString.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/LoadedObjectAwakeQueue.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Objects/ScriptComponentHooks.h"
#include "Runtime/Objects/Transform/RectTransform.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Serialization/BlockMemoryCacheWriter.h"
#include "Runtime/Serialization/MemoryCacherReadBlocks.h"
#include "Runtime/Serialization/PPtrRemapper.h"
#include "Runtime/Serialization/StreamedReader.h"
#include "Runtime/Serialization/StreamedWriter.h"

namespace
{
// The read of a copy also carries bit 28, which marks data that comes from memory, not from a file.
constexpr TransferFlags kCloneReadFlags = kTransferCloning | 0x10000000;
// Only a starting capacity; larger hierarchies grow the table as pairs are appended.
constexpr size_t kInitialTableRoom = 64;

void AppendPair(CloneRemapTable& table, const Object& source, const Object& copy)
{
    table.push_back({source.GetInstanceID(), copy.GetInstanceID()});
}

// Caller holds the object-registry lock.
Object* ProduceCloneOfObject(Object& source)
{
    Object* copy = ProduceObject(source.GetClassID(), 0, kMemBaseObject, kCreateObjectRegistryLocked);
    // A script component is set up from its source here, before CopyObjectData reads the
    // serialized fields into it.
    if (copy != nullptr && copy->IsDerivedFrom(kClassMonoBehaviour))
        InitializeBehaviourFromClone(copy, &source);
    return copy;
}

// Caller holds the object-registry lock. Returns the copy of transform.
Transform* CloneGameObjectHierarchy(GameObject& source, Transform* transform, CloneRemapTable& table)
{
    // Recursion goes parent first: for a root with children A and B, where A has a child C, the
    // table receives the root, A, C and B, each followed by its components. Attaching runs the
    // other way, C to A before A to the root.
    GameObject* copy =
        static_cast<GameObject*>(ProduceObject(kClassGameObject, 0, kMemBaseObject, kCreateObjectRegistryLocked));
    if (copy == nullptr)
        return nullptr;
    AppendPair(table, source, *copy);
    // The fill loop in CloneObjectImpl skips game objects, so whatever a game object holds itself
    // must be copied here.
    source.CopyBasicFields(*copy);
    copy->ReserveComponents(source.GetComponentCount());

    for (int i = 0; i < source.GetComponentCount(); ++i)
    {
        Component& component = source.GetComponentAtIndex(i);
        // A component whose class cannot be produced here is left out rather than kept as a hole.
        if (Object* clone = ProduceCloneOfObject(component))
        {
            copy->AddComponentToList(static_cast<Component*>(clone));
            AppendPair(table, component, *clone);
        }
    }

    // The loop above cloned the transform as an ordinary component, so it is looked up on the
    // copy. It is null when the source has none or its class could not be produced, and then the
    // children are not visited.
    Transform* copiedTransform = copy->FindTransformComponent();
    if (transform == nullptr || copiedTransform == nullptr)
        return nullptr;
    // For a plain transform this is the only copy of its local values. A RectTransform also goes
    // through serialization later, because CloneObjectImpl skips only the exact class
    // kClassTransform.
    copiedTransform->CopyLocalValues(*transform);
    const Transform::TransformList& children = transform->GetChildren();
    copiedTransform->ReserveChildren(int(children.size()));
    for (size_t i = 0; i < children.size(); ++i)
    {
        Transform* child = children[i];
        if (child == nullptr || child->GetGameObjectPtr() == nullptr)
            continue;
        if (Transform* childCopy = CloneGameObjectHierarchy(child->GetGameObject(), child, table))
            copiedTransform->AttachClonedChild(*childCopy);
    }
    return copiedTransform;
}

void CollectAndProduceClones(Object& source, CloneRemapTable& table)
{
    // A component leads to its game object and thus to the whole subtree. One without a game
    // object leaves root null and is copied alone, like any other object.
    GameObject* root = nullptr;
    if (source.IsDerivedFrom(kClassGameObject))
        root = static_cast<GameObject*>(&source);
    else if (source.IsDerivedFrom(kClassComponent))
        root = static_cast<Component&>(source).GetGameObjectPtr();

    {
        ObjectRegistryLock lock;
        if (root != nullptr)
            CloneGameObjectHierarchy(*root, root->FindTransformComponent(), table);
        else if (Object* copy = ProduceCloneOfObject(source))
            AppendPair(table, source, *copy);
    }
    // FindCopy's binary search needs this order. Pairs (30, -10) and (12, -12) become (12, -12),
    // (30, -10), so from here on the table no longer follows the hierarchy.
    std::sort(table.begin(), table.end(),
              [](const InstanceIDRemapPair& a, const InstanceIDRemapPair& b) { return a.oldID < b.oldID; });
}

// Writes source into the shared blocks from position 0 and reads the copy back from them.
void CopyObjectData(Object& source, Object& copy, BlockMemoryCacheWriter& blocks)
{
    StreamedWriter writer;
    CachedBlockWriter& cursor = writer.Begin(kTransferCloning, StreamedWriter::kTargetPlatformUnset);
    cursor.InitWrite(blocks);
    source.TransferStreamedWrite(writer);
    // The size keeps the reader within this object's bytes, since the shared blocks may still hold
    // the tail of a larger one. After a 300-byte object, a 100-byte one overwrites only the first
    // 100 bytes, and reading stops there.
    uint64_t size = cursor.GetPosition();
    cursor.CompleteWriting();

    MemoryCacherReadBlocks cacher(blocks.GetBlocks(), int32_t(size), BlockMemoryCacheWriter::kBlockSize);
    StreamedReader reader(kCloneReadFlags, copy.GetMemoryLabel());
    reader.GetCachedReader().InitRead(cacher, 0, size);
    copy.TransferStreamedRead(reader);
    reader.GetCachedReader().EndRead();
}

Object* FindCopy(const CloneRemapTable& table, int sourceID)
{
    // The search stops at the first ID not below the one sought, hence the equality test: with
    // source IDs 12 and 30, looking for 20 lands on 30 and gives null.
    const InstanceIDRemapPair* found = std::lower_bound(
        table.begin(), table.end(), sourceID, [](const InstanceIDRemapPair& pair, int id) { return pair.oldID < id; });
    return found != table.end() && found->oldID == sourceID ? FindObjectInMap(found->newID) : nullptr;
}

// Null for an object that is neither a game object nor an attached component, in which case the
// caller skips placement.
Transform* TransformOfCopy(Object* copy)
{
    if (copy == nullptr)
        return nullptr;
    if (copy->IsDerivedFrom(kClassGameObject))
        return static_cast<GameObject*>(copy)->FindTransformComponent();
    if (copy->IsDerivedFrom(kClassComponent))
    {
        GameObject* gameObject = static_cast<Component*>(copy)->GetGameObjectPtr();
        return gameObject != nullptr ? gameObject->FindTransformComponent() : nullptr;
    }
    return nullptr;
}

// Applied to the returned copy alone, so descendants keep their names. The suffix accumulates: a
// copy of "Cube(Clone)" becomes "Cube(Clone)(Clone)".
void AppendCloneSuffix(Object& copy)
{
    EngineString name(copy.GetName());
    name += "(Clone)";
    copy.SetName(name.c_str());
}
} // namespace

// The table should come in empty: the loop below fills every pair it finds, so pairs left from an
// earlier call would be copied again.
Object* CloneObjectImpl(Object& source, CloneRemapTable& table)
{
    table.Reserve(kInitialTableRoom);
    CollectAndProduceClones(source, table);

    BlockMemoryCacheWriter blocks(kMemTempAlloc);
    RemapFunctorTempRemapTable functor(table);
    PPtrRemapper remapper(kTransferCloning, true);
    remapper.SetGenerateIDFunctor(&functor);
    for (const InstanceIDRemapPair& pair : table)
    {
        Object* original = DereferenceInstanceID(pair.oldID);
        // Production already copied what game objects and plain transforms hold.
        if (original == nullptr || original->IsDerivedFrom(kClassGameObject) ||
            original->GetClassID() == kClassTransform)
            continue;
        Object* copy = FindObjectInMap(pair.newID);
        if (copy == nullptr)
            continue;
        CopyObjectData(*original, *copy, blocks);
        // This must follow the read, which brings in the source's references unchanged and would
        // overwrite any remapped earlier.
        copy->TransferRemapPPtrs(remapper);
    }
    return FindCopy(table, source.GetInstanceID());
}

Object* Instantiate(Object& source)
{
    CloneRemapTable table(kMemTempAlloc);
    Object* copy = CloneObjectImpl(source, table);
    if (copy == nullptr)
        return nullptr;
    AppendCloneSuffix(*copy);
    AwakeClones(table);
    return copy;
}

Object* InstantiatePlacedWithoutAwake(Object& source, const Vector3f& position, const Quaternionf& rotation,
                                      CloneRemapTable& table)
{
    Object* copy = CloneObjectImpl(source, table);
    if (copy == nullptr)
        return nullptr;
    AppendCloneSuffix(*copy);
    if (Transform* transform = TransformOfCopy(copy))
    {
        // The rect transform is also in the table, so AwakeClones awakens it a second time; its
        // Awake has to tolerate both calls.
        if (transform->GetClassID() == kClassRectTransform)
            transform->Awake(kAwakeDefault);
        transform->SetPosition(position);
        transform->SetRotationNormalized(rotation);
    }
    return copy;
}

Object* InstantiateWithPositionAndRotation(Object& source, const Vector3f& position, const Quaternionf& rotation)
{
    CloneRemapTable table(kMemTempAlloc);
    Object* copy = InstantiatePlacedWithoutAwake(source, position, rotation, table);
    if (copy != nullptr)
        AwakeClones(table);
    return copy;
}

void AwakeClones(const CloneRemapTable& table)
{
    LoadedObjectAwakeQueue queue(kMemTempAlloc);
    queue.Reserve(table.size());
    for (const InstanceIDRemapPair& pair : table)
    {
        // Lookup by ID skips a copy that was destroyed between production and this call, which
        // matters to callers that run their own code in between.
        Object* copy = FindObjectInMap(pair.newID);
        if (copy == nullptr)
            continue;
        copy->SetHideFlags(0);
        queue.Add(*copy);
    }
    // Awakening starts only after the loop has cleared the flags of all queued copies, so no Awake
    // sees a sibling with its old hide flags.
    queue.AwakeObjects(kAwakeAddedFromCode);
}
