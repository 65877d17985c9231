/*
 * Supplies a behaviour whose calls can be observed while the three script update managers drive
 * it, a fixture that owns such behaviours, and helpers that move an object to and from bytes. Each
 * update operation funnels into Called, which logs the label and then runs the test's callback.
 * The fixture holds raw pointers until TearDown, so a behaviour that has to go earlier must leave
 * through DestroyBehaviour.
 */
#include "Tests/Runtime/Objects/BehaviourTestSupport.h"

#include <algorithm>
#include <cstring>

#include "Runtime/Core/Memory/Memory.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Tests/Runtime/Serialization/SerializationTestSupport.h"

std::vector<std::string>& CallLog()
{
    static std::vector<std::string> log;
    return log;
}

void TestBehaviour::RegisterWithUpdateManager()
{
    // Counts calls of the hook, so a test can tell that a registration was skipped from it having
    // been made twice.
    ++m_RegisterCalls;
    GetBehaviourManager().AddBehaviour(m_UpdateNode, m_Key);
    GetFixedBehaviourManager().AddBehaviour(m_FixedUpdateNode, m_Key);
    GetLateBehaviourManager().AddBehaviour(m_LateUpdateNode, m_Key);
}

void TestBehaviour::UnregisterFromUpdateManager()
{
    ++m_UnregisterCalls;
    BaseBehaviourManager::RemoveBehaviour(m_UpdateNode);
    BaseBehaviourManager::RemoveBehaviour(m_FixedUpdateNode);
    BaseBehaviourManager::RemoveBehaviour(m_LateUpdateNode);
}

void TestBehaviour::Called(const char* what)
{
    // Logged before the callback runs, so whatever the callback triggers in other behaviours
    // appears after this label.
    CallLog().push_back(m_Label);
    if (m_OnCall)
        m_OnCall(*this, what);
}

namespace
{
void Detach(TestBehaviour& behaviour)
{
    if (GameObject* gameObject = behaviour.GetGameObjectPtr())
        gameObject->RemoveComponentAtIndex(gameObject->GetComponentIndex(&behaviour));
}
} // namespace

void BehaviourTest::SetUp()
{
    GameObjectTest::SetUp();
    CallLog().clear();
}

void BehaviourTest::TearDown()
{
    for (TestBehaviour* behaviour : m_Behaviours)
    {
        // Detached before deletion, so no game object is left holding a pointer to a deleted
        // component.
        Detach(*behaviour);
        DeleteObject(behaviour);
    }
    m_Behaviours.clear();
    GameObjectTest::TearDown();
}

TestBehaviour& BehaviourTest::AddBehaviour(GameObject& gameObject, const char* label, int key)
{
    void* memory = AllocateWithLabel(sizeof(TestBehaviour), 16, kMemBaseObject);
    TestBehaviour* behaviour = new (memory) TestBehaviour(kMemBaseObject, kCreateObjectDefault);
    TakeNextRuntimeInstanceID(*behaviour);
    // The key has to be set before Awake, which on an active game object already registers the
    // behaviour under m_Key.
    behaviour->m_Label = label;
    behaviour->m_Key = key;
    m_Behaviours.push_back(behaviour);
    gameObject.AddComponentInternal(behaviour);
    behaviour->Awake(kAwakeAddedFromCode);
    return *behaviour;
}

void BehaviourTest::DestroyBehaviour(TestBehaviour& behaviour)
{
    // Taken off the list first, or TearDown would delete it a second time. The behaviour must
    // still be listed, since erasing the end iterator is undefined.
    m_Behaviours.erase(std::find(m_Behaviours.begin(), m_Behaviours.end(), &behaviour));
    behaviour.Deactivate(0);
    Detach(behaviour);
    DeleteObject(&behaviour);
}

std::vector<uint8_t> WriteObjectBytes(Object& object, TransferFlags flags)
{
    BlockMemoryCacheWriter blocks(kMemSerialization);
    StreamedWriter writer;
    CachedBlockWriter& cursor = writer.Begin(flags, StreamedWriter::kTargetPlatformUnset);
    cursor.InitWrite(blocks);
    object.TransferStreamedWrite(writer);
    uint64_t size = cursor.GetPosition();
    cursor.CompleteWriting();
    std::vector<uint8_t> bytes(size);
    // Copies block by block; with a size of kBlockSize + 10 the second round copies only the last
    // 10 bytes, and with size 0 the loop does not run.
    for (uint64_t at = 0; at < size; at += BlockMemoryCacheWriter::kBlockSize)
        std::memcpy(bytes.data() + at, blocks.GetBlocks()[at / BlockMemoryCacheWriter::kBlockSize],
                    std::min<uint64_t>(BlockMemoryCacheWriter::kBlockSize, size - at));
    return bytes;
}

bool ReadObjectBytes(Object& object, const std::vector<uint8_t>& bytes, TransferFlags flags)
{
    ByteVectorCacher cacher(bytes);
    StreamedReader reader(flags, kMemBaseObject);
    reader.GetCachedReader().InitRead(cacher, 0, bytes.size());
    object.TransferStreamedRead(reader);
    bool failed = reader.GetCachedReader().HasFailed();
    // Bytes left over count as failure, so a layout that reads too little is caught too.
    return !failed && reader.GetCachedReader().EndRead() == bytes.size();
}

bool ReadObjectSafe(Object& object, const TypeTree& stored, const std::vector<uint8_t>& bytes)
{
    ByteVectorCacher cacher(bytes);
    SafeReader reader;
    reader.Begin(stored.Root(), 0, bytes.size(), kNoTransferFlags, kMemBaseObject).InitRead(cacher, 0, bytes.size());
    object.TransferSafeRead(reader);
    // Only a reader failure counts here; unlike in ReadObjectBytes, the end position is not
    // compared with the size.
    bool failed = reader.GetCachedReader().HasFailed();
    reader.GetCachedReader().EndRead();
    return !failed;
}
