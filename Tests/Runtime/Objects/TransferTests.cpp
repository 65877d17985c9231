/*
 * Checks the byte layouts and read-back of strings, string vectors and object references, and the
 * type trees that describe them. Small structs each supply one Transfer template, and that
 * template drives writing, streamed reading, tree-driven reading, tree generation and ID
 * remapping. Most tests build a value, turn it into bytes, and read those bytes into a second
 * value that often starts with other contents, so that stale data would show. The reference tests
 * share a fixture of live objects, because a stored instance ID can be resolved only while its
 * object exists. The last tests run a full object class through the same operations.
 */
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "Runtime/Core/Memory/EngineString.h"
#include "Runtime/Core/Memory/ScratchString.h"
#include "Runtime/Objects/ComponentPair.h"
#include "Runtime/Objects/ObjectTransfer.h"
#include "Runtime/Objects/StringVector.h"
#include "Runtime/Serialization/GenerateIDFunctor.h"
#include "Runtime/Serialization/PersistentReferenceHooks.h"
#include "Tests/Runtime/Objects/ObjectTestSupport.h"
#include "Tests/Runtime/Serialization/SerializationTestSupport.h"

namespace
{
struct Named
{
    EngineString name;
    static const char* GetTypeString() { return "Named"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(name, "m_Name");
    }
};

// Carries its text in a ScratchString instead of an EngineString; the stored form is the same:
// length, bytes, padding.
struct Scratch
{
    ScratchString text;
    static const char* GetTypeString() { return "Scratch"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(text, "m_Text");
    }
};

struct Tags
{
    StringVector tags;
    static const char* GetTypeString() { return "Tags"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(tags, "tags");
    }
};

TEST(StringTransfer, StreamedLayoutIsLengthBytesAndAlignment)
{
    // An empty string is its four-byte length alone. The position is already a multiple of four,
    // so no padding follows.
    Named empty;
    EXPECT_EQ((std::vector<uint8_t>{0, 0, 0, 0}), WriteStreamed(empty));

    // Four length bytes and five characters make 9, so three zero bytes bring the total to 12.
    Named five;
    five.name = "Diver";
    std::vector<uint8_t> bytes = WriteStreamed(five);
    EXPECT_EQ((std::vector<uint8_t>{5, 0, 0, 0, 'D', 'i', 'v', 'e', 'r', 0, 0, 0}), bytes);

    // The target starts with 43 characters, so a read that overwrote the front without shortening
    // the string would leave a tail behind "Diver".
    Named back;
    back.name = "something longer than twenty-two characters";
    ASSERT_TRUE(ReadStreamed<StreamedReader>(bytes, back));
    EXPECT_EQ("Diver", back.name);
}

TEST(StringTransfer, SwappedLengthAndScratchStrings)
{
    Scratch value;
    // The length 5 has its high byte first here. The characters are single bytes and keep their
    // order, so swapping touches the length alone.
    ASSERT_TRUE(ReadStreamed<SwappedReader>({0, 0, 0, 5, 'S', 'h', 'a', 'r', 'k', 0, 0, 0}, value));
    EXPECT_EQ("Shark", value.text);
}

TEST(StringTransfer, LengthThatCannotFitFailsWithoutAllocating)
{
    Named value;
    value.name = "kept";
    // The count is taken after "kept" is assigned, so that whatever this assignment allocates is
    // not charged to the reads below.
    uint64_t before = GetLabelAllocationCount(kMemString);
    // The length reads as 0x7FFFFFFF, over two thousand million, while four bytes follow. It must
    // be rejected against the remaining data before a buffer of that size is requested.
    EXPECT_FALSE(ReadStreamed<StreamedReader>({0xFF, 0xFF, 0xFF, 0x7F, 'a', 'b', 'c', 'd'}, value));
    // Little-endian 0xFFFFFFF0 is -16 as a signed length.
    EXPECT_FALSE(ReadStreamed<StreamedReader>({0xF0, 0xFF, 0xFF, 0xFF}, value)); // negative
    EXPECT_EQ(before, GetLabelAllocationCount(kMemString));
}

TEST(StringVectorTransfer, TakesExactlyTheStoredCount)
{
    Tags stored;
    // "Untagged" takes 4 + 8 bytes, "Fish" 4 + 4, and "Player" 4 + 6 padded to 4 + 8. With the
    // leading count that makes 36.
    stored.tags = {"Untagged", "Fish", "Player"};
    std::vector<uint8_t> bytes = WriteStreamed(stored);
    // Count, then each string with its alignment.
    EXPECT_EQ(4u + (4 + 8) + (4 + 4) + (4 + 8), bytes.size());

    // Five old elements against three stored ones: the read has to drop the surplus, and the
    // capacity check shows that the storage for five is not kept either.
    Tags read;
    read.tags = {"a", "b", "c", "d", "e"};
    ASSERT_TRUE(ReadStreamed<StreamedReader>(bytes, read));
    EXPECT_EQ(stored.tags, read.tags);
    EXPECT_EQ(3u, read.tags.capacity());

    // The same bytes read through a type tree, which takes a different reader but must end with
    // the same contents and the same exact capacity.
    Tags throughTree;
    throughTree.tags = {"a", "b", "c", "d", "e"};
    TypeTree tree;
    GenerateTypeTree(stored, tree);
    // Starts as true, so the check below also fails if ReadSafe never reports a result.
    bool failed = true;
    ReadSafe(tree, bytes, throughTree, kNoTransferFlags, &failed);
    EXPECT_FALSE(failed);
    EXPECT_EQ(stored.tags, throughTree.tags);
    EXPECT_EQ(3u, throughTree.tags.capacity());

    // The opposite direction, from one element to three. Growth by doubling or rounding up would
    // show as a capacity other than 3.
    Tags grown;
    grown.tags = {"x"};
    ASSERT_TRUE(ReadStreamed<StreamedReader>(bytes, grown));
    EXPECT_EQ(3u, grown.tags.capacity());
    EXPECT_EQ("Player", grown.tags[2]);
}

// Holds the three forms in which a reference is transferred: a loose one resolved on demand, a
// direct one, and an array of class ID and component pairs.
struct References
{
    PPtr<Object> loose;
    ImmediatePtr<EditorExtension> direct;
    dynamic_array<ComponentPairOf<EditorExtension>> pairs{kMemTempAlloc};
    static const char* GetTypeString() { return "References"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(loose, "m_Loose");
        transfer.Transfer(direct, "m_Direct");
        transfer.Transfer(pairs, "m_Component");
    }
};

// Supplies three live objects with instance IDs. A test that makes further objects can append them
// to the list and have them deleted with the rest.
class ReferenceTransferTest : public testing::Test
{
protected:
    void SetUp() override
    {
        for (int i = 0; i < 3; ++i)
        {
            m_Objects.push_back(NewTestObject());
            // In-memory references are stored as instance IDs, so each object gets one before a
            // test refers to it.
            TakeNextRuntimeInstanceID(*m_Objects.back());
        }
    }
    void TearDown() override
    {
        for (TestObject* object : m_Objects)
            DeleteObject(object);
    }
    std::vector<TestObject*> m_Objects;
};

TEST_F(ReferenceTransferTest, InMemoryRoundTripResolvesTheSameObjects)
{
    References stored;
    stored.loose = PPtr<Object>(m_Objects[0]);
    stored.direct = m_Objects[1];
    stored.pairs.push_back({kClassEditorExtension, m_Objects[2]});
    stored.pairs.push_back({kClassEditorExtension, nullptr});
    std::vector<uint8_t> bytes = WriteStreamed(stored);
    // A reference takes 12 bytes, a 4-byte file ID and an 8-byte path ID. A pair puts a 4-byte
    // class ID before it, hence 16, and the total is 12 + 12 + 4 + 32 = 60.
    EXPECT_EQ(12u + 12u + 4u + 2 * 16u, bytes.size());

    References read;
    ASSERT_TRUE(ReadStreamed<StreamedReader>(bytes, read));
    EXPECT_EQ(m_Objects[0], read.loose.Dereference());
    EXPECT_EQ(m_Objects[1], read.direct.Get());
    ASSERT_EQ(2u, read.pairs.size());
    EXPECT_EQ(m_Objects[2], read.pairs[0].component.Get());
    EXPECT_EQ(nullptr, read.pairs[1].component.Get());
}

TEST_F(ReferenceTransferTest, NullIsWrittenAsZerosAndReadsBackNull)
{
    References stored;
    std::vector<uint8_t> bytes = WriteStreamed(stored);
    // Two null references of 12 bytes and a zero count of 4.
    EXPECT_EQ(std::vector<uint8_t>(28, 0), bytes);
    References read;
    // Set to a live object first, so that a null in the data has to clear the field and not merely
    // leave it alone.
    read.direct = m_Objects[0];
    ASSERT_TRUE(ReadStreamed<StreamedReader>(bytes, read));
    EXPECT_EQ(nullptr, read.direct.Get());
    EXPECT_EQ(0, read.loose.GetInstanceID());
}

TEST_F(ReferenceTransferTest, AReferenceToAnObjectOfAnotherClassResolvesToNull)
{
    TestObject* manager = NewTestObject(kClassTimeManager); // not an EditorExtension
    TakeNextRuntimeInstanceID(*manager);
    m_Objects.push_back(manager);
    int32_t id = manager->GetInstanceID();
    std::vector<uint8_t> bytes(28, 0);
    std::memcpy(bytes.data() + 12, &id, 4); // m_Direct's m_FileID holds the instance ID in memory copies

    References read;
    ASSERT_TRUE(ReadStreamed<StreamedReader>(bytes, read));
    EXPECT_EQ(nullptr, read.direct.Get());
    // The same ID gives null through the narrower type and the manager through PPtr<Object>. The
    // object is thus findable, and the null comes from the class check.
    EXPECT_EQ(nullptr, PPtr<EditorExtension>(id).Dereference());
    EXPECT_EQ(manager, PPtr<Object>(id).Dereference());
}

TEST_F(ReferenceTransferTest, FileFormOnTheLoadingPathAsksThePersistentManager)
{
    // Static, so that the captureless lambda below can use it.
    static TestObject* s_Loaded;
    s_Loaded = m_Objects[2];
    PersistentReferenceHooks saved = GetPersistentReferenceHooks();
    // Starts from the current hooks so that just one conversion is replaced and the others keep
    // working.
    PersistentReferenceHooks conversions = saved;
    // Maps the one pair of file 1 and path 77 to instance ID 9000; any other pair becomes 0, the
    // null ID. The zeroed m_Loose therefore stays null.
    conversions.fileIDAndPathIDToInstanceID = [](int32_t fileID, int64_t pathID) {
        return fileID == 1 && pathID == 77 ? 9000 : 0;
    };
    SetPersistentReferenceHooks(conversions);
    PersistentManagerHooks hooks = {};
    hooks.loadObjectByInstanceID = [](int id) -> Object* { return id == 9000 ? s_Loaded : nullptr; };
    ScopedPersistentHooks scoped(hooks);

    std::vector<uint8_t> bytes(28, 0);
    int32_t fileID = 1;
    int64_t pathID = 77;
    // Offset 12 is m_Direct's file ID and offset 16 its path ID.
    std::memcpy(bytes.data() + 12, &fileID, 4);
    std::memcpy(bytes.data() + 16, &pathID, 8);

    References loading;
    // With both flags the file form is converted to ID 9000, and the load hook then supplies the
    // object. The second read leaves out kTransferManagerLoad and must end null, although the load
    // hook is still installed.
    ASSERT_TRUE(ReadStreamed<StreamedReader>(bytes, loading, kTransferFileIDs | kTransferManagerLoad));
    EXPECT_EQ(s_Loaded, loading.direct.Get());

    References notLoading;
    ASSERT_TRUE(ReadStreamed<StreamedReader>(bytes, notLoading, kTransferFileIDs));
    EXPECT_EQ(nullptr, notLoading.direct.Get()) << "ID 9000 is neither in memory nor readable";
    // ScopedPersistentHooks covers the manager hooks alone; the conversion hooks are put back by
    // hand.
    SetPersistentReferenceHooks(saved);
}

TEST_F(ReferenceTransferTest, RemappingRedirectsReferencesWithWriteBack)
{
    // All three forms refer to object 0, so a single table entry has to redirect each of them.
    References value;
    value.loose = PPtr<Object>(m_Objects[0]);
    value.direct = m_Objects[0];
    value.pairs.push_back({kClassEditorExtension, m_Objects[0]});
    dynamic_array<InstanceIDRemapPair> table(kMemTempAlloc);
    table.push_back({m_Objects[0]->GetInstanceID(), m_Objects[1]->GetInstanceID()});
    RemapFunctorTempRemapTable functor(table);

    // Without write-back the remapper may look up new IDs but must leave the value as it was. The
    // second remapper differs just in that argument.
    PPtrRemapper readOnly(kNoTransferFlags, false);
    readOnly.SetGenerateIDFunctor(&functor);
    readOnly.Transfer(value, "Base");
    EXPECT_EQ(m_Objects[0], value.direct.Get());

    PPtrRemapper remapper(kNoTransferFlags, true);
    remapper.SetGenerateIDFunctor(&functor);
    remapper.Transfer(value, "Base");
    EXPECT_EQ(m_Objects[1], value.loose.Dereference());
    EXPECT_EQ(m_Objects[1], value.direct.Get());
    EXPECT_EQ(m_Objects[1], value.pairs[0].component.Get());
}

TEST(ReferenceTypeTree, ShapesOfStringsReferencesAndPairs)
{
    References value;
    TypeTree tree;
    // The pair array is empty, yet its element type still appears in the tree, as the lookup of
    // m_Component.Array.data below requires.
    GenerateTypeTree(value, tree);
    TypeTreeIterator direct = tree.Root().FindDescendant("m_Direct");
    ASSERT_FALSE(direct.IsEnd());
    EXPECT_STREQ("PPtr<EditorExtension>", direct.TypeName());
    EXPECT_STREQ("m_FileID", direct.FirstChild().Name());
    EXPECT_STREQ("int", direct.FirstChild().TypeName());
    EXPECT_STREQ("SInt64", direct.LastChild().TypeName());
    EXPECT_EQ(kMetaHidden, direct.FirstChild().Node().m_MetaFlag & kMetaHidden);
    EXPECT_EQ(kMetaHidden, direct.LastChild().Node().m_MetaFlag & kMetaHidden);
    // The 4-byte m_FileID plus the 8-byte path ID, with no padding between them.
    EXPECT_EQ(12, direct.Node().m_ByteSize);

    TypeTreeIterator pair = tree.Root().FindDescendant("m_Component.Array.data");
    ASSERT_FALSE(pair.IsEnd());
    EXPECT_STREQ("pair", pair.TypeName());
    EXPECT_STREQ("first", pair.FirstChild().Name());
    EXPECT_STREQ("int", pair.FirstChild().TypeName());
    EXPECT_STREQ("second", pair.LastChild().Name());

    Named named;
    GenerateTypeTree(named, tree);
    TypeTreeIterator name = tree.Root().FindDescendant("m_Name");
    EXPECT_STREQ("string", name.TypeName());
    // A size of -1 marks a node whose size varies with its contents. The alignment flag sits on
    // the string's first child, and the string itself notes that a child aligns.
    EXPECT_EQ(-1, name.Node().m_ByteSize);
    EXPECT_NE(0u, name.Node().m_MetaFlag & kMetaChildAligns);
    EXPECT_NE(0u, name.FirstChild().Node().m_MetaFlag & kMetaAlignAfter);
}

// An object class with fields, through the six transfer operations.
class NamedTestObject : public EditorExtension
{
public:
    NamedTestObject(MemoryLabel label, ObjectCreationMode mode) : EditorExtension(label, mode) {}
    // Also has to declare the Transfer template defined below, since the class body contains no
    // other declaration of it.
    ZENTU_DECLARE_OBJECT_TRANSFERS(NamedTestObject, EditorExtension)

    EngineString m_Name;
    ImmediatePtr<EditorExtension> m_Other;
    int32_t m_Count = 0;
};

template <class TransferFunction>
void NamedTestObject::Transfer(TransferFunction& transfer)
{
    // The base class goes first, but adds no node in the tree test below, where m_Name is the
    // root's first child.
    Super::Transfer(transfer);
    transfer.Transfer(m_Name, "m_Name");
    transfer.Transfer(m_Other, "m_Other");
    transfer.Transfer(m_Count, "m_Count");
}
ZENTU_IMPLEMENT_OBJECT_TRANSFERS(NamedTestObject)

TEST(ObjectTransfers, TypeTreeRootAndTypeTreeDrivenRead)
{
    NamedTestObject* source =
        static_cast<NamedTestObject*>(ProduceClassInstance<NamedTestObject>(kMemBaseObject, kCreateObjectDefault));
    TakeNextRuntimeInstanceID(*source);
    source->m_Name = "Reef";
    // Refers to itself, so that the copy's reference can be told apart: it must lead to source,
    // not to the copy.
    source->m_Other = source;
    source->m_Count = 42;

    TypeTree tree;
    GenerateObjectTypeTree(*source, tree, kNoTransferFlags);
    EXPECT_STREQ("Base", tree.Root().Name());
    // The type name follows the object's class ID and not the C++ class. The next test gets
    // "MonoBehaviour" from the same C++ class in this way.
    EXPECT_STREQ("EditorExtension", tree.Root().TypeName());
    EXPECT_STREQ("m_Name", tree.Root().FirstChild().Name());
    EXPECT_STREQ("m_Count", tree.Root().LastChild().Name());

    // Written as object cloning writes, read back through the stored tree.
    BlockMemoryCacheWriter blocks(kMemSerialization);
    StreamedWriter writer;
    CachedBlockWriter& cursor = writer.Begin(kNoTransferFlags, StreamedWriter::kTargetPlatformUnset);
    cursor.InitWrite(blocks);
    source->TransferStreamedWrite(writer);
    uint64_t size = cursor.GetPosition();
    cursor.CompleteWriting();
    // Just the first block is copied, up to the position the cursor had reached, so everything
    // written has to fit in one block.
    std::vector<uint8_t> bytes(blocks.GetBlocks()[0], blocks.GetBlocks()[0] + size);

    NamedTestObject copy(kMemBaseObject, kCreateObjectDefault);
    // The copy is constructed directly on the stack, so its class ID is set by hand.
    copy.SetClassIDBits(kClassEditorExtension);
    ByteVectorCacher cacher(bytes);
    SafeReader reader;
    reader.Begin(tree.Root(), 0, bytes.size(), kNoTransferFlags, kMemBaseObject).InitRead(cacher, 0, bytes.size());
    copy.TransferSafeRead(reader);
    EXPECT_FALSE(reader.GetCachedReader().HasFailed());
    reader.GetCachedReader().EndRead();
    EXPECT_EQ("Reef", copy.m_Name);
    // The reference was stored as an instance ID and resolves to the live source, which is why
    // source is deleted only after this check.
    EXPECT_EQ(source, copy.m_Other.Get());
    EXPECT_EQ(42, copy.m_Count);
    DeleteObject(source);
}
TEST(ObjectTransfers, ScriptBehaviourFieldsGetOffsetsInTheManagedInstance)
{
    static NamedTestObject* s_Behaviour;
    NamedTestObject behaviour(kMemBaseObject, kCreateObjectDefault);
    behaviour.SetClassIDBits(kClassMonoBehaviour);
    s_Behaviour = &behaviour;
    ScriptingHooks hooks = {};
    // The managed instance stands in as the one int field.
    hooks.getScriptInstanceRange = [](Object*, const void*& address, uint32_t& size) {
        address = &s_Behaviour->m_Count;
        size = 4;
        return true;
    };
    ScopedScriptingHooks scoped(hooks);

    TypeTree tree;
    GenerateObjectTypeTree(behaviour, tree, kNoTransferFlags);
    EXPECT_STREQ("MonoBehaviour", tree.Root().TypeName());
    // m_Count sits at the start of the reported range, so its offset is 0, with the top bit set to
    // mark an offset into the managed instance. m_Name lies outside the range and gets -1.
    EXPECT_EQ(int32_t(0x80000000u), tree.Root().FindDescendant("m_Count").GetByteOffset());
    EXPECT_EQ(-1, tree.Root().FindDescendant("m_Name").GetByteOffset());
}
} // namespace
