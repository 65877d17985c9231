/*
 * Checks how a Transform is written, read, described by a type tree and remapped. WriteObject and
 * ReadObject move an object through a byte vector, and the tests compare the result with the
 * source or with expected sizes and names. The transfer flags decide which fields take part: with
 * kTransferCloning the owner, parent and children are left out. Reading and remapping can leave
 * links that one side does not know of, so tests that create them undo them before the fixture
 * cleans up.
 */
#include <algorithm>

#include <gtest/gtest.h>

#include "Runtime/Objects/ObjectTransfer.h"
#include "Runtime/Serialization/GenerateIDFunctor.h"
#include "Runtime/Serialization/PPtrRemapper.h"
#include "Runtime/Serialization/TypeTree.h"
#include "Tests/Runtime/Objects/Transform/TransformTestSupport.h"
#include "Tests/Runtime/Serialization/SerializationTestSupport.h"

namespace
{
// Writes the object into a temporary block cache and returns a copy of the bytes. The copy is
// taken from the first block alone, so the object has to fit into one block. The transforms here
// need 80 bytes at most.
std::vector<uint8_t> WriteObject(Object& object, TransferFlags flags)
{
    BlockMemoryCacheWriter blocks(kMemSerialization);
    StreamedWriter writer;
    CachedBlockWriter& cursor = writer.Begin(flags, StreamedWriter::kTargetPlatformUnset);
    cursor.InitWrite(blocks);
    object.TransferStreamedWrite(writer);
    // The position after the transfer is the number of bytes written. The blocks themselves are
    // read after CompleteWriting.
    uint64_t size = cursor.GetPosition();
    cursor.CompleteWriting();
    return std::vector<uint8_t>(blocks.GetBlocks()[0], blocks.GetBlocks()[0] + size);
}

// Returns true if the reader reports no failure and ends exactly at the last byte. Bytes left over
// count as an error, which exposes a read that expects fewer fields than were written.
bool ReadObject(Object& object, const std::vector<uint8_t>& bytes, TransferFlags flags)
{
    ByteVectorCacher cacher(bytes);
    StreamedReader reader(flags, kMemBaseObject);
    reader.GetCachedReader().InitRead(cacher, 0, bytes.size());
    object.TransferStreamedRead(reader);
    bool failed = reader.GetCachedReader().HasFailed();
    return !failed && reader.GetCachedReader().EndRead() == bytes.size();
}

// Lists the direct children in stored order, without descending. The order matters to the callers,
// which compare it with the order of the fields in the data.
std::vector<std::string> ChildNames(TypeTreeIterator node)
{
    std::vector<std::string> names;
    for (TypeTreeIterator child = node.FirstChild(); !child.IsEnd(); child = child.NextSibling())
        names.push_back(child.Name());
    return names;
}

class TransformTransfer : public TransformTest
{
};

// Fixes the stored layout of a Transform: field names, their order, type names and selected meta
// bits. A change that fails here also changes what is written to files.
TEST_F(TransformTransfer, TypeTreeNamesTypesAndMetaFlags)
{
    GameObject& gameObject = NewGameObject("holder");
    TypeTree tree;
    GenerateObjectTypeTree(TransformOf(gameObject), tree, kNoTransferFlags);
    EXPECT_STREQ("Base", tree.Root().Name());
    EXPECT_STREQ("Transform", tree.Root().TypeName());
    EXPECT_EQ((std::vector<std::string>{"m_GameObject", "m_LocalRotation", "m_LocalPosition", "m_LocalScale",
                                        "m_Children", "m_Father"}),
              ChildNames(tree.Root()));

    // The path is relative to the tree's root, and meta holds the expected bits after masking.
    struct Field
    {
        const char* path;
        const char* type;
        uint32_t meta;
    } fields[] = {
        {"m_GameObject", "PPtr<GameObject>", 0x10041}, {"m_LocalRotation", "Quaternionf", 0x800},
        {"m_LocalPosition", "Vector3f", 0x800},        {"m_LocalScale", "Vector3f", 0x800},
        {"m_Children", "vector", 0x10041},             {"m_Father", "PPtr<Transform>", 0x10001},
    };
    for (const Field& field : fields)
    {
        TypeTreeIterator node = tree.Root().FindDescendant(field.path);
        // Stops the test if the field is missing, because the checks after it read from the node.
        ASSERT_FALSE(node.IsEnd()) << field.path;
        EXPECT_STREQ(field.type, node.TypeName()) << field.path;
        // Compares just the bits in 0x10841, so other flags may change freely. 0x40 is in the mask
        // to tell m_GameObject and m_Children, which have it, from m_Father, which does not.
        EXPECT_EQ(field.meta, node.Node().m_MetaFlag & 0x10841u) << field.path;
    }
    // A dotted path also reaches inside containers: "Array.data" stands for the element type of
    // the vector.
    EXPECT_STREQ("PPtr<Transform>", tree.Root().FindDescendant("m_Children.Array.data").TypeName());
    EXPECT_STREQ("float", tree.Root().FindDescendant("m_LocalRotation.w").TypeName());
    EXPECT_EQ((std::vector<std::string>{"x", "y", "z", "w"}),
              ChildNames(tree.Root().FindDescendant("m_LocalRotation")));

    // The same tree object is filled a second time and must then describe the cloning layout
    // alone, without the three reference fields.
    GenerateObjectTypeTree(TransformOf(gameObject), tree, kTransferCloning);
    EXPECT_EQ((std::vector<std::string>{"m_LocalRotation", "m_LocalPosition", "m_LocalScale"}),
              ChildNames(tree.Root()));
}

// Writes a child and then its parent, and reads each into a detached transform. References come
// back as pointers to the live objects, not to copies of them.
TEST_F(TransformTransfer, StreamedRoundTripResolvesTheHierarchyAndRecomputesTheScaleType)
{
    GameObject& parent = NewGameObject("parent");
    GameObject& child = NewChild(parent, "child");
    Transform& source = TransformOf(child);
    // The quaternion already has length 1, since 0.36 + 0.64 = 1, so it can be compared exactly
    // after the round trip.
    source.SetLocalTRS(Vector3f(1, 2, 3), Quaternionf(0, 0.6f, 0, 0.8f), Vector3f(-1, 2, 2));

    std::vector<uint8_t> bytes = WriteObject(source, kNoTransferFlags);
    // The sum is 68 bytes. The ten floats are four for the rotation and three each for position
    // and scale, and the 4 bytes are the count of the empty child list.
    EXPECT_EQ(12u + 40u + 4u + 12u, bytes.size()) << "owner, ten floats, empty child list, parent";

    Transform& copy = NewDetachedTransform();
    ASSERT_TRUE(ReadObject(copy, bytes, kNoTransferFlags));
    EXPECT_EQ(source.GetLocalPosition(), copy.GetLocalPosition());
    EXPECT_EQ(source.GetLocalRotation(), copy.GetLocalRotation());
    EXPECT_EQ(source.GetLocalScale(), copy.GetLocalScale());
    // The scale type is not among the stored fields, so it has to be worked out from the scale
    // (-1, 2, 2) after reading.
    EXPECT_EQ(6, copy.GetScaleType());
    // The link is one-sided: the copy points to the parent, but reading it did not add it to the
    // parent's child list.
    EXPECT_EQ(&TransformOf(parent), copy.GetParent());
    EXPECT_EQ(&child, copy.GetGameObjectPtr());

    // The parent's child list goes through as references too.
    Transform& parentCopy = NewDetachedTransform();
    ASSERT_TRUE(ReadObject(parentCopy, WriteObject(TransformOf(parent), kNoTransferFlags), kNoTransferFlags));
    ASSERT_EQ(1, parentCopy.GetChildCount());
    EXPECT_EQ(&source, &parentCopy.GetChild(0));
    // Undo the copies' links so the fixture's clean-up sees one consistent tree.
    copy.SetGameObjectInternal(nullptr);
    // The copies must let go of the game objects, which still belong to the original transforms.
    parentCopy.SetGameObjectInternal(nullptr);
    copy.SetParent(nullptr, Transform::kSilentRelink);
    // Clearing the list directly leaves the real child's pointer to its real parent untouched.
    const_cast<Transform::TransformList&>(parentCopy.GetChildren()).clear();
}

// Owner, parent and children are absent from cloning data, so the copy keeps its own empty
// references.
TEST_F(TransformTransfer, CloningTransfersOnlyTheLocalValues)
{
    GameObject& parent = NewGameObject("parent");
    GameObject& child = NewChild(parent, "child");
    TransformOf(child).SetLocalPosition(Vector3f(4, 5, 6));
    std::vector<uint8_t> bytes = WriteObject(TransformOf(child), kTransferCloning);
    // Ten floats of 4 bytes each. Any reference written by mistake would make this larger.
    EXPECT_EQ(40u, bytes.size());

    Transform& copy = NewDetachedTransform();
    ASSERT_TRUE(ReadObject(copy, bytes, kTransferCloning));
    EXPECT_EQ(Vector3f(4, 5, 6), copy.GetLocalPosition());
    EXPECT_EQ(nullptr, copy.GetParent());
    EXPECT_EQ(nullptr, copy.GetGameObjectPtr());
}

// Points a detached transform at originals through all three kinds of reference, remaps it, and
// expects the matching copies in their place.
TEST_F(TransformTransfer, RemappingRedirectsOwnerParentAndChildren)
{
    // What instantiation does to a copied hierarchy: every reference to an original becomes one to its
    // copy.
    GameObject& original = NewGameObject("original");
    GameObject& originalChild = NewChild(original, "child");
    GameObject& copy = NewGameObject("copy");
    GameObject& copyChild = NewGameObject("copy child");
    GameObject& copyParent = NewGameObject("copy parent");
    Transform& target = NewDetachedTransform();
    target.SetGameObjectInternal(&original);
    // This also enters target in the child list of "original", which is why it has to be removed
    // from there at the end.
    target.SetParent(&TransformOf(original), Transform::kSilentRelink);
    // Adds the child on one side only: originalChild still has "original" as its parent.
    const_cast<Transform::TransformList&>(target.GetChildren()).push_back(&TransformOf(originalChild));

    dynamic_array<InstanceIDRemapPair> table(kMemTempAlloc);
    table.push_back({original.GetInstanceID(), copy.GetInstanceID()});
    // The owner is remapped by the ID of a game object, the parent and the child by the IDs of
    // their transforms. A table with game object IDs alone would leave the last two unchanged.
    table.push_back({TransformOf(original).GetInstanceID(), TransformOf(copyParent).GetInstanceID()});
    table.push_back({TransformOf(originalChild).GetInstanceID(), TransformOf(copyChild).GetInstanceID()});
    // The pairs were added by role, which says nothing about their IDs, so they are put in
    // ascending order of oldID before the functor gets the table.
    std::sort(table.begin(), table.end(), [](const auto& a, const auto& b) { return a.oldID < b.oldID; });
    RemapFunctorTempRemapTable functor(table);
    PPtrRemapper remapper(kNoTransferFlags, true);
    remapper.SetGenerateIDFunctor(&functor);
    // Changes the references held by target and nothing else the test relies on: "original" still
    // lists it as a child afterwards.
    target.TransferRemapPPtrs(remapper);

    EXPECT_EQ(&copy, target.GetGameObjectPtr());
    EXPECT_EQ(&TransformOf(copyParent), target.GetParent());
    ASSERT_EQ(1, target.GetChildCount());
    EXPECT_EQ(&TransformOf(copyChild), &target.GetChild(0));
    // Undo the links so the fixture's clean-up sees one consistent tree.
    TransformOf(original).RemoveChild(&target);
    const_cast<Transform::TransformList&>(target.GetChildren()).clear();
    target.SetGameObjectInternal(nullptr);
}

// Reads data whose stored layout has fewer fields than the target asks for. Fields found in the
// stored tree are read, and the others keep the value they had.
TEST_F(TransformTransfer, TypeTreeDrivenReadLeavesFieldsTheFileLacks)
{
    GameObject& gameObject = NewGameObject("holder");
    Transform& source = TransformOf(gameObject);
    source.SetLocalTRS(Vector3f(7, 8, 9), Quaternionf::identity(), Vector3f(2, 2, 2));
    TypeTree stored;
    // The tree and the bytes must be made with the same flags, because the tree tells the reader
    // how the bytes are laid out.
    GenerateObjectTypeTree(source, stored, kTransferCloning);
    std::vector<uint8_t> bytes = WriteObject(source, kTransferCloning);

    GameObject& other = NewGameObject("other");
    Transform& target = TransformOf(other);
    ByteVectorCacher cacher(bytes);
    SafeReader reader;
    // The read runs without the cloning flag, so the target asks for its owner, parent and
    // children too, although the data holds just the ten floats.
    reader.Begin(stored.Root(), 0, bytes.size(), kNoTransferFlags, kMemBaseObject).InitRead(cacher, 0, bytes.size());
    target.TransferSafeRead(reader);
    EXPECT_FALSE(reader.GetCachedReader().HasFailed());
    reader.GetCachedReader().EndRead();

    EXPECT_EQ(Vector3f(7, 8, 9), target.GetLocalPosition());
    EXPECT_EQ(Vector3f(2, 2, 2), target.GetLocalScale());
    // The target started with a different scale, so its scale type has to be updated after this
    // kind of read as well.
    EXPECT_EQ(Transform::kUniformScaleTransform, target.GetScaleType());
    EXPECT_EQ(&other, target.GetGameObjectPtr()) << "not stored: kept";
}
} // namespace
