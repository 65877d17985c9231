// Script fields in type trees, read through a stored type tree and read from data of the other byte
// order: the stored shapes, the conversions and renames of the type-tree-driven read, and that both
// readers give what the streamed read gives for the same values.
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/Serialization/SerializationCommands.h"
#include "Runtime/Mono/Serialization/TransferScriptFields.h"
#include "Runtime/Objects/ComponentRules.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/ObjectDestruction.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Objects/ScriptComponentHooks.h"
#include "Runtime/Persistence/AssetFileFormat.h"
#include "Runtime/Serialization/BlockMemoryCacheWriter.h"
#include "Runtime/Serialization/ConversionFunctions.h"
#include "Runtime/Serialization/SafeReader.h"
#include "Runtime/Serialization/StreamedReader.h"
#include "Runtime/Serialization/StreamedWriter.h"
#include "Runtime/Serialization/TypeTreeBuilder.h"
#include "Tests/Runtime/Mono/ScriptFieldLayoutTestScripts.h"
#include "Tests/Runtime/Serialization/SerializationTestSupport.h"
#include "Tests/Support/ConsoleCapture.h"

namespace
{
// The class record of T picks what is created, so the cast to T* holds by construction. Nested
// serializable objects such as SfWave are not made here but with zm::New.
template <class T> T* NewScript()
{
    return static_cast<T*>(CreateScriptingObject(T::StaticClass()));
}

// Allocation and construction are two separate steps here: the list is handed out after its own
// ctor() has run, so that Add can be called on it straight away.
template <class T> SfList<T>* NewList()
{
    auto* list = zm::New<SfList<T>>();
    list->ctor();
    return list;
}

// Elements are copied by assignment, so for reference types such as System::String* the array
// holds the same objects that the caller passed. An empty list gives an array of length 0, not
// null.
template <class T> zm::Array<T>* NewArray(std::initializer_list<T> values)
{
    auto* array = zm::Array<T>::New(int32_t(values.size()));
    std::copy(values.begin(), values.end(), array->Data());
    return array;
}

// Gives the streamed bytes of the script fields alone, without a behaviour around them. Most round
// trips below compare two results of this function, which covers the serialized fields without
// listing them one by one.
std::vector<uint8_t> WriteFields(System::Object* instance)
{
    BlockMemoryCacheWriter blocks(kMemSerialization);
    StreamedWriter writer;
    CachedBlockWriter& cursor = writer.Begin(kNoTransferFlags, StreamedWriter::kTargetPlatformUnset);
    cursor.InitWrite(blocks);
    TransferScriptFields(writer, instance, instance->GetClass(), nullptr);
    // The position is the length of the stream. It is taken while the cursor is still writing, and
    // the vector is sized from it.
    uint64_t size = cursor.GetPosition();
    cursor.CompleteWriting();
    std::vector<uint8_t> bytes(size);
    // The cache keeps its data in separate blocks, so they are joined one at a time. The last copy
    // is cut to what remains: a stream of one block plus 10 bytes copies a full block and then 10
    // bytes.
    for (uint64_t at = 0; at < size; at += BlockMemoryCacheWriter::kBlockSize)
        std::memcpy(bytes.data() + at, blocks.GetBlocks()[at / BlockMemoryCacheWriter::kBlockSize],
                    std::min<uint64_t>(BlockMemoryCacheWriter::kBlockSize, size - at));
    return bytes;
}

// The instance's fields under a "Base" node, as a behaviour's type tree holds them.
void GenerateFieldTree(System::Object* instance, TypeTree& tree)
{
    // Starting from an empty tree lets a caller pass the same TypeTree again for another instance,
    // as the field shape test does.
    tree.Reset();
    TypeTreeBuilder builder(tree, kNoTransferFlags, nullptr, 0);
    // "Base" becomes the root of the tree, so paths given to FindDescendant start below it:
    // "waves.Array.data", not "Base.waves". ReadByTree has to enter a field of the same name
    // before it transfers the script fields.
    builder.EnterField("Base", "MonoBehaviour", nullptr, kNoTransferMetaFlags);
    TransferScriptFields(builder, instance, instance->GetClass(), nullptr);
    builder.LeaveField();
}

// True when the read did not fail.
bool ReadByTree(const TypeTree& stored, const std::vector<uint8_t>& bytes, System::Object* instance,
                TransferFlags flags = kNoTransferFlags)
{
    // The session ties the stored tree to the bytes it describes. Both are taken from the caller
    // and must match, except where a test damages one of them on purpose.
    SafeReadSession session(stored, bytes, flags);
    SafeReader& reader = session.Reader();
    // LeaveField is called only when the field was entered, which keeps the two calls paired. If
    // "Base" were missing, the instance would keep its values and the result would still come from
    // End().
    if (reader.EnterField("Base", "MonoBehaviour", nullptr, true) != SafeReader::kFieldMissing)
    {
        TransferScriptFields(reader, instance, instance->GetClass(), nullptr);
        reader.LeaveField();
    }
    return session.End();
}

// Reads without a type tree, so the bytes must have exactly the layout of the instance's class.
// Success takes two things: no failure in the reader, and an end position equal to the size of the
// input, so a read that stops short also counts as failed.
bool ReadSwapped(const std::vector<uint8_t>& bytes, System::Object* instance)
{
    ByteVectorCacher cacher(bytes, 256);
    SwappedReader reader(kNoTransferFlags, kMemSerialization);
    reader.GetCachedReader().InitRead(cacher, 0, bytes.size());
    TransferScriptFields(reader, instance, instance->GetClass(), nullptr);
    // The failure flag is picked up before EndRead finishes the read, and both results are then
    // combined.
    bool failed = reader.GetCachedReader().HasFailed();
    return reader.GetCachedReader().EndRead() == bytes.size() && !failed;
}

// The same stream in the other byte order, walked with its type tree: every value of 2, 4 or 8 bytes
// reversed, except packed colours, whose bytes are stored in one order on every machine.
size_t SwapByTree(const TypeTreeIterator& node, std::vector<uint8_t>& bytes, size_t at)
{
    // Takes the offset where the node's data starts and returns the offset just after it,
    // including padding. The input has to be in this machine's order: a second pass over the
    // result would take reversed counts for real ones.
    const TypeTreeNode& record = node.Node();
    if (record.m_IsArray)
    {
        // The count is copied out before its bytes are reversed, because the loop below still
        // needs its value. On a little-endian machine a count of 3 goes from 03 00 00 00 to 00 00
        // 00 03 while the local stays 3.
        int32_t count;
        std::memcpy(&count, &bytes[at], 4);
        std::reverse(bytes.begin() + long(at), bytes.begin() + long(at) + 4);
        at += 4;
        // The first child of an array node stands for the count, already handled above; its
        // sibling describes one element. The same element node is walked again for each stored
        // element, each time at a later offset.
        TypeTreeIterator element = node.FirstChild().NextSibling();
        for (int32_t i = 0; i < count; ++i)
            at = SwapByTree(element, bytes, at);
    }
    else if (node.FirstChild().IsEnd())
    {
        size_t size = size_t(record.m_ByteSize);
        // Single bytes have no order and are just stepped over. The check on the name "rgba" is
        // what keeps a packed colour as it is, since its 4-byte size alone would have it reversed.
        if ((size == 2 || size == 4 || size == 8) && std::strcmp(node.Name(), "rgba") != 0)
            std::reverse(bytes.begin() + long(at), bytes.begin() + long(at + size));
        at += size;
    }
    else
    {
        for (TypeTreeIterator child = node.FirstChild(); !child.IsEnd(); child = child.NextSibling())
            at = SwapByTree(child, bytes, at);
    }
    // Padding follows the node's data and is counted from the start of the buffer, so the
    // outermost call must start at offset 0. An offset of 5 moves to 8, and 8 stays 8.
    if (record.m_MetaFlag & kMetaAlignAfter)
        at = (at + 3) & ~size_t(3);
    return at;
}

SfEverything* FilledEverything()
{
    // Some references are left unset on purpose of coverage: motto, scores, buddy, crew, curve and
    // gradient are not assigned here, so the round trips also pass through fields without a value
    // from the test.
    auto* source = NewScript<SfEverything>();
    source->flag = true;
    source->small = 200;
    source->shortValue = -1234;
    source->number = -77;
    // Eight different bytes, so a partly or wrongly reversed value cannot look like the right one.
    source->big = 0x0102030405060708;
    source->ratio = 0.25f;
    source->precise = 1.0 / 3.0;
    source->letter = u'Z';
    source->mode = SfMode::Hunt;
    source->tone = SfTone::High;
    source->name = zm::NewString("Nautilus");
    source->v2 = {1, 2};
    source->v3 = {3, 4, 5};
    source->v4 = {6, 7, 8, 9};
    source->rotation = {0.5f, 0.5f, 0.5f, 0.5f};
    source->area = {1, 2, 30, 40};
    source->color = {0.1f, 0.2f, 0.3f, 0.4f};
    source->tint = {10, 20, 30, 40};
    source->layers.m_Mask = 0x1234;
    source->box = {{1, 2, 3}, {4, 5, 6}};
    // Sixteen consecutive floats are filled through a float pointer, each with its own index. Two
    // elements that change places in a read therefore change the bytes written afterwards.
    for (int i = 0; i < 16; ++i)
        reinterpret_cast<float*>(&source->matrix)[i] = float(i);
    source->samples = NewArray<float>({1.5f, 2.5f});
    source->labels = NewArray<System::String*>({zm::NewString("a"), zm::NewString("bc")});
    // Element 0 is left as the array was created and element 1 gets values, so a read with a wrong
    // element size puts 9, 7 and 8 in the wrong place.
    source->spots = zm::Array<SfSpot>::New(2);
    source->spots->Data()[1].depth = 9;
    source->spots->Data()[1].offset = {7, 8};
    source->spot.depth = 3;
    source->wave = zm::New<SfWave>();
    source->wave->delay = 4;
    source->waves = zm::Array<SfWave*>::New(1);
    source->waves->Data()[0] = zm::New<SfWave>();
    source->waves->Data()[0]->delay = 6;
    return source;
}

// A stored layout built by hand: nodes under "Base" and their bytes.
class StoredLayout
{
public:
    // "Base" stays open while fields are added and is closed by Tree(). The builder records the
    // shape and m_Bytes the values, and the two must grow in the same order.
    StoredLayout() { m_Builder.EnterField("Base", "MonoBehaviour", nullptr, kNoTransferMetaFlags); }

    // Adds a node and its bytes together. A value below 4 bytes is also aligned: Value<uint8_t>
    // with 1 gives a node of size 1 marked for alignment, and the bytes 01 00 00 00.
    template <class T> StoredLayout& Value(const char* name, const char* typeName, T value)
    {
        Leaf(name, typeName, int32_t(sizeof(T)));
        Put(value);
        if (sizeof(T) < 4)
        {
            // Align tells the reader to skip padding and Pad supplies it. One without the other
            // would shift the fields that follow.
            m_Builder.Align();
            Pad();
        }
        return *this;
    }
    // Opens a node with children; the fields added until the matching Leave() go below it. It adds
    // no bytes of its own, since a structure is stored as its members one after another.
    StoredLayout& Enter(const char* name, const char* typeName, int version = 1)
    {
        m_Builder.EnterField(name, typeName, nullptr, kNoTransferMetaFlags);
        if (version != 1)
            m_Builder.SetVersion(version);
        return *this;
    }
    // Each Enter needs its Leave before Tree() is called, because Tree() closes a single level,
    // the one of "Base".
    StoredLayout& Leave()
    {
        m_Builder.LeaveField();
        return *this;
    }
    // "vector" → "Array" → count → "data" elements of one basic type.
    template <class T> StoredLayout& Array(const char* name, const char* elementType, std::vector<T> values)
    {
        // The tree holds one "data" node however many values there are; the count and the values
        // go only into the bytes. The three bytes {200, 1, 0} take 4 bytes of count and 3 of data,
        // padded from 7 to 8.
        m_Builder.EnterField(name, "vector", nullptr, kNoTransferMetaFlags);
        m_Builder.EnterArray("Array", "Array", nullptr, kNoTransferMetaFlags);
        Leaf("data", elementType, int32_t(sizeof(T)));
        m_Builder.LeaveArray();
        m_Builder.LeaveField();
        Put(int32_t(values.size()));
        for (T value : values)
            Put(value);
        if (sizeof(T) < 4)
        {
            m_Builder.Align();
            Pad();
        }
        return *this;
    }
    // Declares a node without storing anything. Together with Put it lets a test choose the stated
    // size and the real bytes separately, as the one with the impossible size does.
    void Leaf(const char* name, const char* typeName, int32_t size)
    {
        m_Builder.EnterField(name, typeName, nullptr, kNoTransferMetaFlags);
        m_Builder.SetByteSize(size);
        m_Builder.LeaveField();
    }
    // Appends the value as it lies in memory, so in this machine's byte order. T has to be a plain
    // value without pointers for the bytes to mean anything.
    template <class T> void Put(T value)
    {
        const uint8_t* raw = reinterpret_cast<const uint8_t*>(&value);
        m_Bytes.insert(m_Bytes.end(), raw, raw + sizeof(T));
    }
    // Pads with zeros up to a multiple of 4 counted from the start of m_Bytes, the same origin the
    // reader aligns from. Nothing is added when the size is already a multiple.
    void Pad()
    {
        while (m_Bytes.size() % 4 != 0)
            m_Bytes.push_back(0);
    }
    // The first call closes "Base", so the fields must be complete by then. Later calls return the
    // same tree without leaving a field twice, which matters where one layout is read into two
    // objects.
    const TypeTree& Tree()
    {
        if (!m_Closed)
            m_Builder.LeaveField();
        m_Closed = true;
        return m_Tree;
    }
    const std::vector<uint8_t>& Bytes() const { return m_Bytes; }

private:
    // The order of these two members matters: members are initialised in the order of declaration,
    // and the builder's initialiser refers to m_Tree.
    TypeTree m_Tree;
    TypeTreeBuilder m_Builder{m_Tree, kNoTransferFlags, nullptr, 0};
    std::vector<uint8_t> m_Bytes;
    bool m_Closed = false;
};

class ScriptFieldTypeTreeTest : public testing::Test
{
protected:
    // The type-tree-driven read can turn one stored type into another only through registered
    // functions, so they are registered before each test body.
    void SetUp() override { RegisterStandardConversionFunctions(); }
};

// One expected node, found by its path below the root. A byteSize of -1 marks a node without a
// fixed size, such as a string or an array.
struct NodeExpectation
{
    const char* path;
    const char* typeName;
    int32_t byteSize;
    uint32_t metaFlags; // without the child-aligns mark
    int version;
};

// Checks the listed nodes only; further nodes in the tree go unnoticed. The ASSERT ends this
// helper on the first missing path, but the calling test goes on after it.
void ExpectNodes(const TypeTree& tree, const std::vector<NodeExpectation>& expected)
{
    for (const NodeExpectation& node : expected)
    {
        TypeTreeIterator found = tree.Root().FindDescendant(node.path);
        ASSERT_FALSE(found.IsEnd()) << node.path;
        EXPECT_STREQ(found.TypeName(), node.typeName) << node.path;
        EXPECT_EQ(found.Node().m_ByteSize, node.byteSize) << node.path;
        // The child-aligns mark is masked out so that the tables need to state only the flags of
        // the node itself, not a mark that speaks of the nodes below it.
        EXPECT_EQ(found.Node().m_MetaFlag & ~kMetaChildAligns, node.metaFlags) << node.path;
        EXPECT_EQ(found.Node().m_Version, node.version) << node.path;
    }
}

// ---- Type trees ------------------------------------------------------------------------------------

TEST_F(ScriptFieldTypeTreeTest, FieldShapesCarryTheirTypesSizesFlagsAndAlignment)
{
    auto* layout = NewScript<SfLayout>();
    TypeTree tree;
    GenerateFieldTree(layout, tree);
    const uint32_t kAlign = kMetaAlignAfter;
    // The sizes of structures are the sums of their serialized members: a reference is 12, from a
    // 4-byte m_FileID and an 8-byte m_PathID, and "item" is 8, from a float and an int. Arrays
    // have no fixed size, so they show -1 while their "data" node shows the size of one element.
    ExpectNodes(tree, {
                          {"flag", "UInt8", 1, 0x900 | kAlign, 1},
                          {"letter", "UInt16", 2, 0x2000800 | kAlign, 1},
                          {"number", "int", 4, 0x800, 1},
                          {"big", "SInt64", 8, 0x800, 1},
                          {"huge", "UInt64", 8, 0x800, 1},
                          {"text", "string", -1, 0x800, 1},
                          {"text.Array", "Array", -1, 0x801 | kAlign, 1},
                          {"text.Array.data", "char", 1, 0x801, 1},
                          // Byte arrays align after the "Array" node and the field; signed bytes only after the field.
                          {"bytes", "vector", -1, 0x800 | kAlign, 1},
                          {"bytes.Array", "Array", -1, 0x800 | kAlign, 1},
                          {"bytes.Array.data", "UInt8", 1, 0x800, 1},
                          {"signedBytes", "vector", -1, 0x800 | kAlign, 1},
                          {"signedBytes.Array", "Array", -1, 0x800, 1},
                          {"signedBytes.Array.data", "SInt8", 1, 0x800, 1},
                          // Each string element is a whole string shape with its own aligned "Array".
                          {"texts.Array.data", "string", -1, 0x800, 1},
                          {"texts.Array.data.Array", "Array", -1, 0x801 | kAlign, 1},
                          {"points.Array.data", "Vector3f", 12, 0x200800, 1},
                          {"part", "PPtr<$Component>", 12, 0x800, 1},
                          {"part.m_FileID", "int", 4, 0x801, 1},
                          {"part.m_PathID", "SInt64", 8, 0x801, 1},
                          {"parts.Array.data", "PPtr<$Component>", 12, 0x800, 1},
                          {"item", "SfItem", 8, 0x800, 1},
                          {"item.weight", "float", 4, 0x800, 1},
                          // An array or list of a nested class is typed after its element class.
                          {"items", "SfItem", -1, 0x800, 1},
                          {"items.Array.data", "Generic Mono", 8, 0x800, 1},
                          {"items.Array.data.count", "int", 4, 0x800, 1},
                          {"scores", "vector", -1, 0x800, 1},
                          {"tint", "ColorRGBA", 4, 0x800, 2},
                          {"tint.rgba", "unsigned int", 4, 0x801, 1},
                          {"layers", "BitField", 4, 0x800, 2},
                          {"layers.m_Bits", "unsigned int", 4, 0x400801, 1},
                      });

    auto* everything = NewScript<SfEverything>();
    GenerateFieldTree(everything, tree);
    // Value types add up in the same way: "spot" is 12, from a 4-byte depth and an 8-byte offset;
    // "box" is 24, from two vectors of 12; "matrix" is 64, from sixteen floats.
    ExpectNodes(tree, {
                          {"color", "ColorRGBA", 16, 0x200800, 1},
                          {"color.a", "float", 4, 0x200801, 1},
                          {"area", "Rectf", 16, 0x800, 2},
                          {"area.height", "float", 4, 0x800, 1},
                          {"box", "AABB", 24, 0x800, 1},
                          {"box.m_Extent", "Vector3f", 12, 0x200800, 1},
                          {"matrix", "Matrix4x4f", 64, 0x800, 1},
                          {"matrix.e23", "float", 4, 0x800, 1},
                          {"rotation", "Quaternionf", 16, 0x200800, 1},
                          {"curve", "AnimationCurve", -1, 0x800, 2},
                          {"curve.m_Curve", "vector", -1, 0x801, 1},
                          {"curve.m_Curve.Array.data", "Keyframe", 16, 0x801, 1},
                          {"curve.m_PostInfinity", "int", 4, 0x801, 1},
                          // Sizes count the values only; the padding after the key counts is the alignment mark's.
                          {"gradient", "GradientNEW", 66, 0x800, 1},
                          {"gradient.key7", "ColorRGBA", 4, 0x801, 2},
                          {"gradient.atime7", "UInt16", 2, 0x801, 1},
                          {"gradient.m_NumAlphaKeys", "UInt8", 1, 0x801 | kAlign, 1},
                          {"spot", "SfSpot", 12, 0x800, 1},
                          {"spots.Array.data", "Generic Mono", 12, 0x800, 1},
                      });
}

// The exact list of children shows both the order, with the base class's health ahead of the
// fields of SfBoss, and what stays out: the static count and the two call counters.
TEST_F(ScriptFieldTypeTreeTest, BossFieldsFollowTheBehavioursOwnAndCallbacksAddNothing)
{
    auto* boss = NewScript<SfBoss>();
    TypeTree tree;
    GenerateFieldTree(boss, tree);
    std::vector<std::string> children;
    for (TypeTreeIterator child = tree.Root().FirstChild(); !child.IsEnd(); child = child.NextSibling())
        children.push_back(child.Name());
    EXPECT_EQ(children, (std::vector<std::string>{"health", "home", "waves"}));
    // Building a tree goes through the same transfer as writing, yet it must not run the script's
    // OnBeforeSerialize.
    EXPECT_EQ(boss->beforeCalls, 0);
    // An element of "waves" takes 16 bytes, 4 for delay and 12 for the target reference. The
    // member constructed of SfWave has no part in that size.
    ExpectNodes(tree, {
                          {"health", "int", 4, 0x800, 1},
                          {"home", "Vector3f", 12, 0x200800, 1},
                          {"home.z", "float", 4, 0x200800, 1},
                          {"waves", "SfWave", -1, 0x800, 1},
                          {"waves.Array.size", "int", 4, 0x800, 1},
                          {"waves.Array.data", "Generic Mono", 16, 0x800, 1},
                          {"waves.Array.data.delay", "float", 4, 0x800, 1},
                          {"waves.Array.data.target", "PPtr<$MonoBehaviour>", 12, 0x800, 1},
                          {"waves.Array.data.target.m_PathID", "SInt64", 8, 0x801, 1},
                      });
}

// Generating a tree changes the instance: a nested class is described by walking an object, so a
// null field gets one. Code that compares an instance before and after has to allow for this.
TEST_F(ScriptFieldTypeTreeTest, GeneratingFillsNullNestedFieldsWithConstructedObjects)
{
    auto* layout = NewScript<SfLayout>();
    TypeTree tree;
    GenerateFieldTree(layout, tree);
    ASSERT_NE(layout->item, nullptr);
    EXPECT_EQ(layout->item->constructed, 1);
    // Arrays are only looked at.
    EXPECT_EQ(layout->items, nullptr);
    EXPECT_EQ(layout->points, nullptr);
}

// ---- Type-tree-driven read -----------------------------------------------------------------------

SfLayout* FilledLayout()
{
    // The lengths are chosen to need padding: 5 bytes, 3 signed bytes, and strings of 3, 0 and 2
    // characters inside one array. An error in alignment would shift the fields after them.
    auto* source = NewScript<SfLayout>();
    source->flag = true;
    source->letter = u'q';
    // The top bit is set, so the value would turn negative if it went through a signed 64-bit
    // type.
    source->huge = 0xF0E0D0C0B0A09080ull;
    source->text = zm::NewString("reef");
    source->bytes = NewArray<uint8_t>({1, 2, 3, 4, 5});
    source->signedBytes = NewArray<int8_t>({-1, -2, -3});
    source->texts = NewArray<System::String*>({zm::NewString("abc"), zm::NewString(""), zm::NewString("de")});
    source->points = NewArray<ZentuEngine::Vector3>({{1, 2, 3}, {4, 5, 6}});
    source->tints = NewArray<ZentuEngine::Color32>({{1, 2, 3, 4}});
    source->item = zm::New<SfItem>();
    source->item->weight = 2.5f;
    source->items = NewList<SfItem*>();
    source->items->Add(zm::New<SfItem>());
    source->items->get_Item(0)->count = 77;
    source->tint = {9, 8, 7, 6};
    source->layers.m_Mask = -1;
    return source;
}

// Takes each filled object through three reads: by its own tree, by the swapped reader, and by the
// tree with the swap flag. Each copy is written again and must give the original bytes.
TEST_F(ScriptFieldTypeTreeTest, ReadThroughItsOwnTreeGivesWhatTheStreamedReadGives)
{
    for (System::Object* source :
         {static_cast<System::Object*>(FilledEverything()), static_cast<System::Object*>(FilledLayout())})
    {
        SCOPED_TRACE(GetScriptingClassName(source->GetClass()));
        std::vector<uint8_t> bytes = WriteFields(source);
        TypeTree tree;
        GenerateFieldTree(source, tree);
        System::Object* copy = CreateScriptingObject(source->GetClass());
        ASSERT_TRUE(ReadByTree(tree, bytes, copy));
        EXPECT_EQ(WriteFields(copy), bytes);

        // The same values written in the other byte order: the swapped read and the type-tree-driven
        // read with the swap flag give them back.
        std::vector<uint8_t> swapped = bytes;
        // Ending exactly at the size of the stream shows that the tree accounts for every stored
        // byte, padding included. The next check makes sure that the swap changed something, or
        // the two reads after it would prove nothing.
        ASSERT_EQ(SwapByTree(tree.Root(), swapped, 0), bytes.size());
        ASSERT_NE(swapped, bytes);
        System::Object* fromSwapped = CreateScriptingObject(source->GetClass());
        ASSERT_TRUE(ReadSwapped(swapped, fromSwapped));
        EXPECT_EQ(WriteFields(fromSwapped), bytes);
        System::Object* fromSwappedTree = CreateScriptingObject(source->GetClass());
        ASSERT_TRUE(ReadByTree(tree, swapped, fromSwappedTree, kTransferByteSwapped));
        EXPECT_EQ(WriteFields(fromSwappedTree), bytes);
    }
}

// Fields are found by name, so the stored order need not follow the class. What happens when the
// stored type differs depends on the pair of types: the value is converted, the field keeps its
// value, or, for the string, it ends up empty.
TEST_F(ScriptFieldTypeTreeTest, StoredTypesAreConvertedWhereAConversionExists)
{
    StoredLayout stored;
    stored.Value<uint8_t>("flag", "bool", 1)
        .Value<int32_t>("big", "int", -5)
        .Value<int64_t>("huge", "SInt64", -2)
        .Value<int32_t>("ratio", "int", 7)
        .Value<float>("number", "float", 9.5f)
        .Value<int32_t>("text", "int", 3)
        .Array<uint8_t>("numbers", "UInt8", {200, 1, 0});
    auto* layout = NewScript<SfLayout>();
    // These starting values tell a field that was left alone from one that was overwritten with
    // zero or with an empty string.
    layout->number = 11;
    layout->huge = 99;
    layout->text = zm::NewString("kept?");
    ASSERT_TRUE(ReadByTree(stored.Tree(), stored.Bytes(), layout));
    EXPECT_TRUE(layout->flag);
    EXPECT_EQ(layout->big, -5);   // sign-extended
    EXPECT_EQ(layout->huge, 99u); // no conversion from "SInt64": the field keeps its value
    EXPECT_EQ(layout->ratio, 7.0f);
    EXPECT_EQ(layout->number, 11);                      // no conversion from "float" to "int"
    EXPECT_EQ(ScriptingStringToUTF8(layout->text), ""); // found under another type
    ASSERT_NE(layout->numbers, nullptr);
    ASSERT_EQ(layout->numbers->Length(), 3);
    // The byte 200 has to widen as unsigned. Taken as a signed byte it would arrive as -56.
    EXPECT_EQ(layout->numbers->Data()[0], 200);
    EXPECT_EQ(layout->numbers->Data()[2], 0);
}

// Only "number" is stored, so the other fields of SfLayout are missing from the tree. The first
// object has some of them set beforehand, the second has none, which separates keeping a value
// from creating a default.
TEST_F(ScriptFieldTypeTreeTest, MissingFieldsKeepTheirValuesAndNullContainersFollowTheirKind)
{
    StoredLayout stored;
    stored.Value<int32_t>("number", "int", 5);
    auto* layout = NewScript<SfLayout>();
    layout->text = zm::NewString("kept");
    layout->ratio = 2.5f;
    SfItem* item = zm::New<SfItem>();
    item->count = 3;
    layout->item = item;
    ASSERT_TRUE(ReadByTree(stored.Tree(), stored.Bytes(), layout));
    EXPECT_EQ(layout->number, 5);
    EXPECT_EQ(ScriptingStringToUTF8(layout->text), "kept");
    EXPECT_EQ(layout->ratio, 2.5f);
    // Comparing the pointers shows that the existing nested object was kept, not replaced by
    // another with equal contents.
    EXPECT_EQ(layout->item, item);
    EXPECT_EQ(item->count, 3);
    EXPECT_EQ(layout->points, nullptr); // an array that held null stays null
    ASSERT_NE(layout->scores, nullptr); // a list that held null gets a new empty one
    EXPECT_EQ(layout->scores->get_Count(), 0);

    auto* empty = NewScript<SfLayout>();
    ASSERT_TRUE(ReadByTree(stored.Tree(), stored.Bytes(), empty));
    ASSERT_NE(empty->item, nullptr); // a null nested field gets its default object
    EXPECT_EQ(empty->item->constructed, 1);
}

TEST_F(ScriptFieldTypeTreeTest, EmptyStoredArraysKeepAnEmptyArrayAndMatchingNestedArraysAreReadInPlace)
{
    StoredLayout stored;
    stored.Array<int32_t>("numbers", "int", {});
    auto* layout = NewScript<SfLayout>();
    // The array already has the stored length of 0, so the read has no reason to replace it. The
    // pointer comparison below would catch a new empty array, which a check of the length would
    // not.
    auto* keep = zm::Array<int32_t>::New(0);
    layout->numbers = keep;
    ASSERT_TRUE(ReadByTree(stored.Tree(), stored.Bytes(), layout));
    EXPECT_EQ(layout->numbers, keep);

    // A nested-class list of the stored count is read into its own elements.
    SfLayout* source = NewScript<SfLayout>();
    source->items = NewList<SfItem*>();
    for (int i = 0; i < 2; ++i)
    {
        SfItem* element = zm::New<SfItem>();
        element->count = 10 + i;
        source->items->Add(element);
    }
    TypeTree tree;
    GenerateFieldTree(source, tree);
    std::vector<uint8_t> bytes = WriteFields(source);
    SfLayout* target = NewScript<SfLayout>();
    target->items = NewList<SfItem*>();
    // The target list holds two elements, the same as the stored count. With equal counts the
    // elements are filled where they are, so this object must still be the first one after the
    // read and have the count 10.
    SfItem* first = zm::New<SfItem>();
    target->items->Add(first);
    target->items->Add(zm::New<SfItem>());
    ASSERT_TRUE(ReadByTree(tree, bytes, target));
    ASSERT_EQ(target->items->get_Count(), 2);
    EXPECT_EQ(target->items->get_Item(0), first);
    EXPECT_EQ(first->count, 10);
    EXPECT_EQ(target->items->get_Item(1)->count, 11);
}

// Covers three stored forms that differ from the class: a field under a former name, a layer mask
// of version 1, and a reference whose file ID is used directly as an instance ID.
TEST_F(ScriptFieldTypeTreeTest, RenamedFieldsLayerMaskVersionOneAndFileIDsAsInstanceIDs)
{
    StoredLayout stored;
    stored.Value<int32_t>("oldNumber", "int", 42);
    stored.Enter("layers", "BitField").Value<uint32_t>("m_Bits", "unsigned int", 0x21).Leave();
    stored.Enter("part", "PPtr<$Component>")
        .Value<int32_t>("m_FileID", "int", 12345)
        .Value<int64_t>("m_PathID", "SInt64", 9)
        .Leave();
    // The rename belongs to one class and maps the stored name to the present one. It must be
    // registered before the read that relies on it.
    RegisterRenamedField("SfLayout", "oldNumber", "number");
    auto* layout = NewScript<SfLayout>();
    ASSERT_TRUE(ReadByTree(stored.Tree(), stored.Bytes(), layout));
    EXPECT_EQ(layout->number, 42);
    // Version 1 of the mask gives only the low 16 bits, and the high 16 are set on reading: 0x21
    // becomes 0xFFFF0021. In the second layout, marked as version 2, the same stored value stays
    // 0x21.
    EXPECT_EQ(uint32_t(layout->layers.m_Mask), 0xFFFF0021u);
    // No such object: the reference reads as null, after asking for the file ID itself.
    EXPECT_EQ(layout->part, nullptr);

    StoredLayout current;
    current.Enter("layers", "BitField", 2).Value<uint32_t>("m_Bits", "unsigned int", 0x21).Leave();
    ASSERT_TRUE(ReadByTree(current.Tree(), current.Bytes(), layout));
    EXPECT_EQ(uint32_t(layout->layers.m_Mask), 0x21u);
}

TEST_F(ScriptFieldTypeTreeTest, StridePathAgreesWithTheElementByElementPath)
{
    SfLayout* source = NewScript<SfLayout>();
    source->points = zm::Array<ZentuEngine::Vector3>::New(5);
    // The three components follow different formulas, so swapped or shifted ones show up: the last
    // point is {4, 8, -4}, and its z is checked at the end.
    for (int i = 0; i < 5; ++i)
        source->points->Data()[i] = {float(i), float(i * 2), float(-i)};
    source->tints = NewArray<ZentuEngine::Color32>({{1, 2, 3, 4}, {5, 6, 7, 8}});
    source->numbers = NewArray<int32_t>({4, -4, 40});
    std::vector<uint8_t> bytes = WriteFields(source);
    TypeTree tree;
    GenerateFieldTree(source, tree);

    // This read must come before the loop below, which changes the flags in the same tree and so
    // would take this read off the stride path as well.
    auto* byStride = NewScript<SfLayout>();
    ASSERT_TRUE(ReadByTree(tree, bytes, byStride));
    // Marking a component as followed by alignment (a no-op after 4 bytes) takes the elements off the
    // stride path.
    for (const char* path : {"points.Array.data", "tints.Array.data", "numbers.Array.data"})
    {
        TypeTreeIterator element = tree.Root().FindDescendant(path);
        ASSERT_FALSE(element.IsEnd()) << path;
        // Only the description changes here, not the bytes. The elements are 12, 4 and 4 bytes
        // long, so they already end on a multiple of 4 and the same stream still fits.
        tree.GetNode(element).m_MetaFlag |= kMetaAlignAfter;
    }
    auto* byElement = NewScript<SfLayout>();
    ASSERT_TRUE(ReadByTree(tree, bytes, byElement));
    EXPECT_EQ(WriteFields(byStride), bytes);
    EXPECT_EQ(WriteFields(byElement), bytes);
    EXPECT_EQ(byElement->points->Data()[4].z, -4.0f);
    EXPECT_EQ(byElement->tints->Data()[1].a, 8);
}

TEST_F(ScriptFieldTypeTreeTest, CountsBeyondTheDataFailTheReadAndLeaveTheArrayEmpty)
{
    StoredLayout stored;
    stored.Array<int32_t>("numbers", "int", {1, 2});
    std::vector<uint8_t> bytes = stored.Bytes();
    const int32_t huge = 0x7fffffff;
    // "numbers" is the sole stored field, so its count is the first 4 bytes. It now claims
    // 2147483647 elements while 8 bytes of data follow, and the read has to notice that instead of
    // trusting the count.
    std::memcpy(bytes.data(), &huge, 4);
    auto* layout = NewScript<SfLayout>();
    EXPECT_FALSE(ReadByTree(stored.Tree(), bytes, layout));
    ASSERT_NE(layout->numbers, nullptr);
    EXPECT_EQ(layout->numbers->Length(), 0);
}

TEST_F(ScriptFieldTypeTreeTest, UnknownTypesAreSkippedAndImpossibleSizesFailTheRead)
{
    // A field of a type no reader knows is stepped over by its stored size.
    StoredLayout unknown;
    // The skipped value is -1, so if the reader failed to step over these 4 bytes, "number" would
    // come out as -1 and not as 31.
    unknown.Leaf("junk", "Mystery", 4);
    unknown.Put(int32_t(-1));
    unknown.Value<int32_t>("number", "int", 31).Value<int32_t>("ratio", "Mystery", 5);
    auto* layout = NewScript<SfLayout>();
    layout->ratio = 1.5f;
    ASSERT_TRUE(ReadByTree(unknown.Tree(), unknown.Bytes(), layout));
    EXPECT_EQ(layout->number, 31);
    EXPECT_EQ(layout->ratio, 1.5f);

    // A stored size that places the next field beyond the object's data: that field reads as nothing
    // and the read fails with the corruption message.
    StoredLayout impossible;
    // The node claims 1073741824 bytes but none are stored for it. The next field would therefore
    // start far beyond the 4 bytes that the layout really holds.
    impossible.Leaf("junk", "Mystery", 1 << 30);
    impossible.Value<int32_t>("number", "int", 31);
    auto* other = NewScript<SfLayout>();
    other->number = 8;
    // The capture has to exist before the read, since the message about the damaged data is looked
    // for in its text afterwards.
    ConsoleCapture console;
    EXPECT_FALSE(ReadByTree(impossible.Tree(), impossible.Bytes(), other));
    EXPECT_EQ(other->number, 0);
    EXPECT_NE(console.Text().find("is corrupted"), std::string::npos) << console.Text();
}

// ---- Through the behaviour ------------------------------------------------------------------------------

class ScriptBehaviourTypeTreeTest : public ScriptFieldTypeTreeTest
{
protected:
    // Works through the list from front to back and looks each object up by its ID. Objects
    // already gone by then, for example along with another one, are simply not found and skipped.
    void TearDown() override
    {
        for (int id : m_Objects)
            if (Object* object = FindObjectInMap(id))
                DestroyObjectImmediate(object);
    }
    MonoBehaviour& NewBehaviour(zm::ClassRecord* klass)
    {
        // A script is created, and noted for destruction, only when none exists for the class yet.
        // Scripts that were there before are left to whoever made them.
        if (FindScriptForClass(reinterpret_cast<ScriptingClassPtr>(klass)) == nullptr)
            m_Objects.push_back(CreateMonoScriptForClass(klass)->GetInstanceID());
        GameObject& gameObject = CreateGameObjectWithHideFlags("diver", true, 0, "Transform", nullptr);
        // Game objects go to the front of the list and scripts to its end, so TearDown destroys
        // the behaviours' objects before the scripts they use.
        m_Objects.insert(m_Objects.begin(), gameObject.GetInstanceID());
        EngineString error;
        Component* added =
            AddComponent(gameObject, kClassMonoBehaviour, reinterpret_cast<ScriptingClassPtr>(klass), &error);
        EXPECT_TRUE(error.empty()) << error;
        return *static_cast<MonoBehaviour*>(added);
    }
    // A behaviour to read another's bytes into, the bytes naming the reader's own game object (the
    // behaviour's first field) so that it stays where it is.
    MonoBehaviour& NewReadTarget(const TypeTree& tree, std::vector<uint8_t>& bytes)
    {
        // The target starts as an SfUnit, a different class from the SfBoss that the bytes
        // describe, so a successful read also has to change the script and its instance.
        MonoBehaviour& target = NewBehaviour(SfUnit::StaticClass());
        EXPECT_STREQ(tree.Root().FirstChild().Name(), "m_GameObject");
        int32_t own = target.GetGameObject().GetInstanceID();
        // Changes the caller's bytes: the first 4 are the file ID of m_GameObject, which outside
        // files is an instance ID. The ID is written in this machine's order, so this has to
        // happen before any byte swap.
        std::memcpy(bytes.data(), &own, 4);
        return target;
    }
    // Instance IDs rather than pointers, in the order of destruction.
    std::vector<int> m_Objects;
};

// Does what WriteFields does, but for the whole behaviour: its own fields, m_GameObject first,
// come before those of the script.
std::vector<uint8_t> WriteBehaviour(MonoBehaviour& behaviour)
{
    BlockMemoryCacheWriter blocks(kMemSerialization);
    StreamedWriter writer;
    CachedBlockWriter& cursor = writer.Begin(kNoTransferFlags, StreamedWriter::kTargetPlatformUnset);
    cursor.InitWrite(blocks);
    behaviour.TransferStreamedWrite(writer);
    uint64_t size = cursor.GetPosition();
    cursor.CompleteWriting();
    std::vector<uint8_t> bytes(size);
    for (uint64_t at = 0; at < size; at += BlockMemoryCacheWriter::kBlockSize)
        std::memcpy(bytes.data() + at, blocks.GetBlocks()[at / BlockMemoryCacheWriter::kBlockSize],
                    std::min<uint64_t>(BlockMemoryCacheWriter::kBlockSize, size - at));
    return bytes;
}

// Takes one SfBoss through the behaviour's own transfer functions: tree, streamed write, read by
// tree, read by tree after a rename, and swapped read. It ends with a reference to that behaviour.
TEST_F(ScriptBehaviourTypeTreeTest, BehaviourTreeHoldsScriptFieldsAndItsSafeAndSwappedReadsFillThem)
{
    MonoBehaviour& source = NewBehaviour(SfBoss::StaticClass());
    auto* boss = static_cast<SfBoss*>(source.GetInstance());
    boss->health = 350;
    boss->home = {1, 2, 3};
    TypeTree tree;
    GenerateObjectTypeTree(source, tree, kNoTransferFlags);
    TypeTreeIterator name = tree.Root().FindDescendant("m_Name");
    ASSERT_FALSE(name.IsEnd());
    // The script's fields start right after m_Name, the last of the behaviour's own. The second
    // tree below, made for comparing, must stop at that point.
    EXPECT_STREQ(name.NextSibling().Name(), "health");
    EXPECT_FALSE(tree.Root().FindDescendant("waves.Array.data.target").IsEnd());

    // The per-class tree of an asset file ends with the behaviour's own fields.
    TypeTree fileTree;
    GenerateObjectTypeTree(source, fileTree, kAssetFileOptionTypeTreeForCompare);
    EXPECT_TRUE(fileTree.Root().FindDescendant("m_Name").NextSibling().IsEnd());

    std::vector<uint8_t> bytes = WriteBehaviour(source);
    MonoBehaviour& target = NewReadTarget(tree, bytes);
    {
        ConsoleCapture quiet; // the behaviour reports its missing script
        // Without a script the target has nothing to fall back on, so the class and the instance
        // checked below must come from the bytes.
        target.SetScript(PPtr<MonoScript>());
    }
    {
        SafeReadSession session(tree, bytes);
        target.TransferSafeRead(session.Reader());
        ASSERT_TRUE(session.End());
    }
    auto* read = static_cast<SfBoss*>(target.GetInstance());
    ASSERT_NE(read, nullptr);
    ASSERT_EQ(read->GetClass(), SfBoss::StaticClass());
    EXPECT_EQ(read->health, 350);
    EXPECT_EQ(read->home.z, 3.0f);
    // The callback must have run exactly once for the one read into this instance.
    EXPECT_EQ(read->afterCalls, 1);

    // A field renamed in the script class is found under its former name.
    tree.SetName(tree.Root().FindDescendant("health"), "vitality");
    RegisterRenamedField("SfBoss", "vitality", "health");
    read->health = 0;
    {
        SafeReadSession session(tree, bytes);
        target.TransferSafeRead(session.Reader());
        ASSERT_TRUE(session.End());
    }
    // The instance is fetched again, so the check does not depend on whether the read kept the
    // earlier one.
    EXPECT_EQ(static_cast<SfBoss*>(target.GetInstance())->health, 350);

    std::vector<uint8_t> swapped = bytes;
    // The copy gets the new target's ID first and is swapped after that. The edited name in the
    // tree does no harm: SwapByTree looks only for "rgba", and the swapped reader uses no tree.
    MonoBehaviour& fromSwapped = NewReadTarget(tree, swapped);
    ASSERT_EQ(SwapByTree(tree.Root(), swapped, 0), bytes.size());
    {
        ByteVectorCacher cacher(swapped, 256);
        SwappedReader reader(kNoTransferFlags, kMemSerialization);
        reader.GetCachedReader().InitRead(cacher, 0, swapped.size());
        fromSwapped.TransferSwappedRead(reader);
        EXPECT_EQ(reader.GetCachedReader().EndRead(), swapped.size());
    }
    ASSERT_NE(fromSwapped.GetInstance(), nullptr);
    EXPECT_EQ(static_cast<SfBoss*>(fromSwapped.GetInstance())->health, 350);
    EXPECT_EQ(static_cast<SfBoss*>(fromSwapped.GetInstance())->home.y, 2.0f);

    // Outside files a stored reference's file ID is the instance ID itself.
    StoredLayout stored;
    stored.Enter("part", "PPtr<$Component>")
        .Value<int32_t>("m_FileID", "int", source.GetInstanceID())
        .Value<int64_t>("m_PathID", "SInt64", 0)
        .Leave();
    auto* layout = NewScript<SfLayout>();
    ASSERT_TRUE(ReadByTree(stored.Tree(), stored.Bytes(), layout));
    // The stored instance ID names the native behaviour, while the script field receives the
    // managed object that belongs to it.
    EXPECT_EQ(static_cast<System::Object*>(layout->part), source.GetInstance());
}

// ---- Byte-swapped read -------------------------------------------------------------------------------

TEST_F(ScriptFieldTypeTreeTest, SwappedReadReversesValuesButKeepsPackedColours)
{
    // Spells out the other byte order by hand instead of using SwapByTree, so the swapped reader
    // is checked against bytes that do not depend on that helper.
    auto* layout = NewScript<SfLayout>();
    std::vector<uint8_t> bytes = WriteFields(layout); // the layout of the empty object, all zeros
    std::vector<uint8_t> big = {1};                   // flag, then alignment
    big.resize(4);
    big.insert(big.end(), {0x12, 0x34, 0, 0});                               // letter, aligned
    big.insert(big.end(), {0, 0, 0, 42});                                    // number
    big.insert(big.end(), {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08}); // big
    // The first 20 bytes are written by hand: 4 for flag, 4 for letter, 4 for number and 8 for
    // big. The rest is taken from the empty object, whose zeros read the same in both orders.
    big.insert(big.end(), bytes.begin() + long(big.size()), bytes.end());
    // The packed colour "tint" lies 12 bytes from the end (tint, an empty tints, layers).
    size_t tint = big.size() - 12;
    big[tint] = 9;
    big[tint + 1] = 8;
    big[tint + 2] = 7;
    big[tint + 3] = 6;
    ASSERT_TRUE(ReadSwapped(big, layout));
    EXPECT_TRUE(layout->flag);
    // On a little-endian machine the bytes 12 34 would give 0x3412 without the swap. The colour
    // shows the opposite: if it were reversed, r would be 6 and a would be 9.
    EXPECT_EQ(layout->letter, u'\x1234');
    EXPECT_EQ(layout->number, 42);
    EXPECT_EQ(layout->big, 0x0102030405060708);
    EXPECT_EQ(layout->tint.r, 9);
    EXPECT_EQ(layout->tint.a, 6);
}
} // namespace
