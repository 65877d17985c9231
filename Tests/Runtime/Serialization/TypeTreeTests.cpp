/*
 * Covers the type tree as a data structure and as bytes read from file metadata. The first tests
 * pin the common string table, string interning, iteration and layout comparison; the later ones
 * build metadata by hand and read it in the blob form, the older record form and as part of a type
 * entry. MetadataWriter emits every number in the chosen byte order, and SmallBlob and PutOldNode
 * build on it. The readers take a cursor by reference, so the tests check its position as well as
 * the tree.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Runtime/Serialization/ByteSwap.h"
#include "Runtime/Serialization/CommonStrings.h"
#include "Runtime/Serialization/TransferFlags.h"
#include "Runtime/Serialization/TypeEntry.h"
#include "Runtime/Serialization/TypeTree.h"
#include "Tests/Support/ConsoleCapture.h"

namespace
{
// Builds the stored form of a common string reference: the position in the shared table with a
// marker bit added, so "int" at 222 becomes 0x800000DE. The name must be in the table, because a
// null result would make the subtraction meaningless.
uint32_t Common(const char* name)
{
    return uint32_t(FindCommonString(name) - GetCommonStringTable()) | kCommonStringOffsetBit;
}

// Builds metadata bytes in either byte order.
struct MetadataWriter
{
    // Must be set before the first Put, since bytes already written are not converted afterwards.
    bool swapped = false;
    std::vector<uint8_t> bytes;

    template <class T>
    void Put(T value)
    {
        // value is a by-value copy, so reversing it leaves the caller's variable unchanged.
        if (swapped)
            SwapEndianBytes(value);
        const uint8_t* raw = reinterpret_cast<const uint8_t*>(&value);
        bytes.insert(bytes.end(), raw, raw + sizeof(T));
    }
    // Copies the terminating zero as well, because the old record form stores no length and the
    // reader finds the end by it.
    void PutString(const char* text) { bytes.insert(bytes.end(), text, text + std::strlen(text) + 1); }
    // Writes one 24-byte node: a two-byte version, two single bytes and five four-byte words.
    // Depth and the array mark bypass Put because a single byte has no byte order. The patch
    // offsets in the rejection test rely on this layout.
    void PutNode(int16_t version, uint8_t depth, uint8_t isArray, uint32_t type, uint32_t name, int32_t size,
                 int32_t index, uint32_t meta)
    {
        Put(version);
        bytes.push_back(depth);
        bytes.push_back(isArray);
        Put(type);
        Put(name);
        Put(size);
        Put(index);
        Put(meta);
    }
};

// Blob: root "Base" of type "MyThing" (own string at 0), child "m_Value" (own string at 8) of type int.
MetadataWriter SmallBlob(bool swapped)
{
    MetadataWriter writer;
    writer.swapped = swapped;
    // The literal holds two strings and its implicit final zero makes the second one complete: 8 +
    // 8 = 16 bytes, with m_Value starting at 8. The whole blob is 8 bytes of counts, 48 of nodes
    // and these 16, 72 in total.
    const char strings[] = "MyThing\0m_Value";
    writer.Put(uint32_t(2));
    writer.Put(uint32_t(sizeof(strings)));
    writer.PutNode(1, 0, 0, 0, Common("Base"), 4, 0, 0);
    writer.PutNode(3, 1, 0, Common("int"), 8, 4, 1, kMetaAlignAfter);
    writer.bytes.insert(writer.bytes.end(), strings, strings + sizeof(strings));
    return writer;
}
} // namespace

TEST(CommonStrings, TableOffsetsAreThoseOfTheFileFormat)
{
    struct Case
    {
        // Stored trees refer to these strings by position, so a changed, inserted or reordered
        // entry would give existing data other names. Each entry takes its length plus a zero:
        // "Array" at 49 takes six bytes, which puts "Base" at 55.
        const char* name;
        uint32_t offset;
    } cases[] = {{"AABB", 0},          {"Array", 49},         {"Base", 55},   {"float", 161},
                 {"int", 222},         {"m_Name", 427},       {"PPtr<Object>", 633}, {"string", 840},
                 {"TypelessData", 894}, {"UInt8", 928},       {"vector", 981},
                 {"m_ScriptingClassIdentifier", 1015}, {"", 1042}};
    for (const Case& c : cases)
    {
        const char* found = FindCommonString(c.name);
        ASSERT_NE(found, nullptr) << c.name;
        EXPECT_EQ(uint32_t(found - GetCommonStringTable()), c.offset) << c.name;
    }
    EXPECT_EQ(FindCommonString("m_NotCommon"), nullptr);
    // A pointer that already lies in the table must come back as the same pointer, not as one to
    // an equal string elsewhere.
    const char* inside = GetCommonStringTable() + 222;
    EXPECT_EQ(FindCommonString(inside), inside);
}

TEST(TypeTree, FreshTreeHasOneRootNode)
{
    TypeTree tree;
    ASSERT_EQ(tree.GetNodeCount(), 1u);
    const TypeTreeNode& root = tree.Root().Node();
    EXPECT_EQ(root.m_Version, 1);
    EXPECT_EQ(root.m_Depth, 0);
    EXPECT_EQ(root.m_ByteSize, -1);
    EXPECT_EQ(root.m_Index, -1);
    EXPECT_EQ(root.m_MetaFlag, 0u);
    EXPECT_STREQ(tree.Root().Name(), "");
    EXPECT_TRUE(tree.Root().Parent().IsEnd());
    EXPECT_TRUE(tree.Root().FirstChild().IsEnd());
    EXPECT_EQ(tree.Root().GetByteOffset(), -1);
}

TEST(TypeTree, InterningUsesTheCommonTableThenTheOwnBuffer)
{
    TypeTree tree;
    // A common name is returned with bit 31 set and adds nothing to the tree's own buffer, as the
    // size check further down confirms.
    EXPECT_EQ(tree.InternString("int"), 222u | 0x80000000u);
    uint32_t first = tree.InternString("m_Speed");
    uint32_t second = tree.InternString("m_Speed");
    EXPECT_EQ(first, second);
    // Two requests for m_Speed leave 7 + 1 = 8 bytes in the buffer, so the repeat was found and
    // not appended. The next new string then starts at offset 8.
    EXPECT_EQ(tree.GetStringBuffer().size(), std::strlen("m_Speed") + 1);
    EXPECT_EQ(tree.InternString("m_Other"), std::strlen("m_Speed") + 1);
    EXPECT_STREQ(tree.GetString(first), "m_Speed");
}

TEST(TypeTree, IteratorsWalkTheDepthFirstArray)
{
    // Base { a { x y } b }
    TypeTree tree;
    // The nodes are added in depth-first order, so they sit at positions 0 to 4 with depths 0, 1,
    // 2, 2, 1, and the iterators taken early still match at the end.
    TypeTreeIterator a = tree.AddChild(tree.Root());
    tree.SetName(a, "a");
    TypeTreeIterator x = tree.AddChild(a);
    tree.SetName(x, "x");
    TypeTreeIterator y = tree.AddChild(a);
    tree.SetName(y, "y");
    TypeTreeIterator b = tree.AddChild(tree.Root());
    tree.SetName(b, "b");

    EXPECT_EQ(tree.Root().FirstChild(), a);
    // The next sibling of a lies past its whole subtree, so x and y are skipped. For y the search
    // must stop at b, which follows directly in the array but is one level higher.
    EXPECT_EQ(a.NextSibling(), b);
    EXPECT_TRUE(b.NextSibling().IsEnd());
    EXPECT_TRUE(y.NextSibling().IsEnd());
    EXPECT_EQ(tree.Root().LastChild(), b);
    EXPECT_EQ(y.Parent(), a);
    EXPECT_EQ(b.Parent(), tree.Root());
    EXPECT_TRUE(b.FirstChild().IsEnd());
    EXPECT_EQ(tree.Root().FindDescendant("a.y"), y);
    EXPECT_TRUE(tree.Root().FindDescendant("a.z").IsEnd());
}

TEST(TypeTree, FindDescendantMatchesWholeNamesOnly)
{
    TypeTree tree;
    // The longer name comes first and has an Array child of its own, so a match on the prefix
    // alone would return the wrong node.
    TypeTreeIterator longer = tree.AddChild(tree.Root());
    tree.SetName(longer, "m_MaterialsOld");
    TypeTreeIterator longerArray = tree.AddChild(longer);
    tree.SetName(longerArray, "Array");
    TypeTreeIterator materials = tree.AddChild(tree.Root());
    tree.SetName(materials, "m_Materials");
    TypeTreeIterator array = tree.AddChild(materials);
    tree.SetName(array, "Array");
    EXPECT_EQ(tree.Root().FindDescendant("m_Materials.Array"), array);
}

TEST(TypeTree, LayoutEqualityIgnoresIndicesAndMostMetaFlags)
{
    auto build = [](TypeTree& tree, int32_t index, uint32_t meta) {
        TypeTreeIterator child = tree.AddChild(tree.Root());
        tree.SetName(child, "m_Value");
        tree.SetTypeName(child, "int");
        tree.GetNode(child).m_ByteSize = 4;
        tree.GetNode(child).m_Index = index;
        tree.GetNode(child).m_MetaFlag = meta;
    };
    TypeTree a, b, c;
    build(a, 1, 0x1);
    // Differs from a in the index and in every meta bit it sets, yet must compare equal; the mark
    // that a child aligns does not count by itself.
    build(b, 7, 0x40 | kMetaChildAligns);
    // The align mark does count, because it adds padding to the data and so moves whatever
    // follows.
    build(c, 1, kMetaAlignAfter);
    EXPECT_TRUE(TypeTreeLayoutEquals(a.Root(), b.Root()));
    EXPECT_FALSE(TypeTreeLayoutEquals(a.Root(), c.Root()));
    TypeTree d;
    build(d, 1, 0x1);
    TypeTreeIterator extra = d.AddChild(d.Root());
    d.SetName(extra, "m_Extra");
    EXPECT_FALSE(TypeTreeLayoutEquals(a.Root(), d.Root()));
}

TEST(TypeTree, BlobFormReadsInBothByteOrders)
{
    for (bool swapped : {false, true})
    {
        MetadataWriter writer = SmallBlob(swapped);
        // Reading must stop exactly here, 72 bytes in. A cursor that ends anywhere else would make
        // the following metadata unreadable.
        writer.bytes.push_back(0xEE); // the next thing in the metadata
        TypeTree tree;
        const uint8_t* cursor = writer.bytes.data();
        ASSERT_TRUE(tree.ReadFromMetadata(cursor, writer.bytes.data() + writer.bytes.size(), 15, swapped));
        EXPECT_EQ(*cursor, 0xEE);
        ASSERT_EQ(tree.GetNodeCount(), 2u);
        EXPECT_STREQ(tree.Root().TypeName(), "MyThing");
        EXPECT_STREQ(tree.Root().Name(), "Base");
        TypeTreeIterator value = tree.Root().FirstChild();
        ASSERT_FALSE(value.IsEnd());
        EXPECT_STREQ(value.Name(), "m_Value");
        EXPECT_STREQ(value.TypeName(), "int");
        EXPECT_EQ(value.Node().m_Version, 3);
        EXPECT_EQ(value.Node().m_Depth, 1);
        EXPECT_EQ(value.Node().m_MetaFlag, uint32_t(kMetaAlignAfter));
        // Byte offsets describe objects in memory and are not part of the stored form, so a tree
        // read from metadata has none.
        EXPECT_TRUE(tree.GetByteOffsets().size() == 0);
    }
}

TEST(TypeTree, BlobFormRejectsWhatDoesNotDescribeAWellFormedTree)
{
    struct Case
    {
        const char* what;
        size_t patchAt;
        std::vector<uint8_t> patch;
    };
    // Offsets into SmallBlob: counts at 0 and 4, nodes at 8 and 32, strings at 56.
    const Case cases[] = {
        {"node count far beyond the metadata", 0, {0xFF, 0xFF, 0xFF, 0x0F}},
        {"string size beyond the metadata", 4, {0xFF, 0xFF, 0xFF, 0xFF}},
        {"no nodes at all", 0, {0, 0, 0, 0}},
        {"root below depth 0", 8 + 2, {1}},
        {"child two levels below its predecessor", 32 + 2, {2}},
        {"own string offset past the buffer", 32 + 8, {200, 0, 0, 0}},
        {"common string offset past the table", 32 + 4, {0x20, 0x04, 0, 0x80}},
        {"byte size below -1", 32 + 12, {0xFE, 0xFF, 0xFF, 0xFF}},
        {"own string without its terminator", 56 + 15, {'x'}},
    };
    for (const Case& c : cases)
    {
        MetadataWriter writer = SmallBlob(false);
        std::memcpy(writer.bytes.data() + c.patchAt, c.patch.data(), c.patch.size());
        TypeTree tree;
        const uint8_t* begin = writer.bytes.data();
        const uint8_t* cursor = begin;
        EXPECT_FALSE(tree.ReadFromMetadata(cursor, begin + writer.bytes.size(), 15, false)) << c.what;
        // A rejected tree must leave the cursor where it started, so the caller never continues
        // from a position inside bad data.
        EXPECT_EQ(cursor, begin) << c.what;
    }
    MetadataWriter truncated = SmallBlob(false);
    const uint8_t* cursor = truncated.bytes.data();
    TypeTree tree;
    // One byte less cuts off the last string's zero, so the 16 string bytes that the header
    // announces no longer fit.
    EXPECT_FALSE(tree.ReadFromMetadata(cursor, cursor + truncated.bytes.size() - 1, 15, false));
}

namespace
{
// One old-form record; children follow as separate records.
void PutOldNode(MetadataWriter& writer, int version, const char* type, const char* name, int32_t size,
                int32_t index, uint32_t meta, uint32_t children)
{
    writer.PutString(type);
    writer.PutString(name);
    writer.Put(size);
    // Version 2 has one more word here. The reader has to step over it, or the index would come
    // out as 0xDEAD and every later field would shift.
    if (version == 2)
        writer.Put(uint32_t(0xDEAD));
    // Version 3 stores neither an index nor meta flags, which makes its records two words shorter
    // than those of versions 5 and 11.
    if (version != 3)
        writer.Put(index);
    writer.Put(int32_t(0));   // is-array
    writer.Put(int32_t(2));   // version
    if (version != 3)
        writer.Put(meta);
    writer.Put(children);
}
} // namespace

TEST(TypeTree, OldFormReadsEachFileVersionsRecordLayout)
{
    for (int version : {2, 3, 5, 11})
    {
        for (bool swapped : {false, true})
        {
            MetadataWriter writer;
            writer.swapped = swapped;
            // The root announces one child, and that child's record follows directly. Nesting
            // comes from these counts alone, as the records hold no depth.
            PutOldNode(writer, version, "Thing", "Base", 4, 0, 0, 1);
            PutOldNode(writer, version, "SInt32", "m_Count", 4, 1, 0x10, 0);
            TypeTree tree;
            const uint8_t* cursor = writer.bytes.data();
            const uint8_t* end = cursor + writer.bytes.size();
            ASSERT_TRUE(tree.ReadFromMetadata(cursor, end, version, swapped)) << version;
            EXPECT_EQ(cursor, end);
            TypeTreeIterator count = tree.Root().FirstChild();
            ASSERT_FALSE(count.IsEnd());
            EXPECT_EQ(count.Node().m_TypeStrOffset, 222u | 0x80000000u) << "SInt32 reads as int";
            EXPECT_EQ(count.Node().m_Version, 2);
            EXPECT_EQ(count.Node().m_Depth, 1);
            // What version 3 does not store keeps the defaults of a fresh node: index -1 and no
            // meta flags.
            EXPECT_EQ(count.Node().m_Index, version == 3 ? -1 : 1);
            EXPECT_EQ(count.Node().m_MetaFlag, version == 3 ? 0u : 0x10u);
        }
    }
}

TEST(TypeTree, OldFormStopsAtImplausibleHeaders)
{
    ConsoleCapture console;
    MetadataWriter tooMany;
    PutOldNode(tooMany, 5, "Thing", "Base", 4, 0, 0, 5001);
    TypeTree wide;
    const uint8_t* cursor = tooMany.bytes.data();
    EXPECT_FALSE(wide.ReadFromMetadata(cursor, cursor + tooMany.bytes.size(), 5, false));
    // The single record has no children behind it, so the read would fail in any case by running
    // out of data. The message shows that the count of 5001 itself was refused.
    EXPECT_NE(console.Text().find("Fatal error while reading file. Header is invalid!"), std::string::npos);

    console.Clear();
    MetadataWriter deep;
    // Writes 51 records, at depths 0 to 50, each announcing one child. As above, the message tells
    // a refusal of the depth from a plain end of data, and the console is cleared first so that
    // the earlier message cannot satisfy the check.
    for (int level = 0; level <= 50; ++level)
        PutOldNode(deep, 5, "Thing", "x", 4, 0, 0, 1);
    TypeTree tall;
    cursor = deep.bytes.data();
    EXPECT_FALSE(tall.ReadFromMetadata(cursor, cursor + deep.bytes.size(), 5, false));
    EXPECT_NE(console.Text().find("Header is invalid!"), std::string::npos);

    // A record cut short fails without reading past the end.
    MetadataWriter cut;
    PutOldNode(cut, 5, "Thing", "Base", 4, 0, 0, 0);
    // The record is 6 + 5 + 24 = 35 bytes long. Length 3 ends inside the type name, 9 inside the
    // field name, and 34 one byte before the child count is complete.
    for (size_t length : {size_t(3), size_t(9), cut.bytes.size() - 1})
    {
        TypeTree tree;
        // A copy of exactly this length leaves no remaining record bytes behind the end, so
        // reading too far would not quietly find valid data.
        std::vector<uint8_t> bytes(cut.bytes.begin(), cut.bytes.begin() + length);
        cursor = bytes.data();
        EXPECT_FALSE(tree.ReadFromMetadata(cursor, cursor + bytes.size(), 5, false)) << length;
    }
}

TEST(TypeEntry, ReadsScriptIDOnlyForScriptClassesAndOwnsItsTree)
{
    for (int32_t classID : {114, -1})
    {
        MetadataWriter writer;
        writer.swapped = true;
        // Class -1 has four extra words in front of the type hash and class 114 has none. Had they
        // been expected for 114 too, the hash words would have been taken as the script ID and the
        // hash would not end in 8.
        if (classID < 0)
            for (uint32_t word : {1u, 2u, 3u, 4u})
                writer.Put(word);
        for (uint32_t word : {5u, 6u, 7u, 8u})
            writer.Put(word);
        MetadataWriter blob = SmallBlob(true);
        writer.bytes.insert(writer.bytes.end(), blob.bytes.begin(), blob.bytes.end());

        AssetTypeEntry entry;
        const uint8_t* cursor = writer.bytes.data();
        const uint8_t* end = cursor + writer.bytes.size();
        ASSERT_TRUE(ReadTypeEntry(entry, cursor, end, 17, true, classID, true));
        EXPECT_EQ(cursor, end);
        EXPECT_EQ(entry.scriptID[0], classID < 0 ? 1u : 0u);
        EXPECT_EQ(entry.typeHash[3], 8u);
        ASSERT_NE(entry.typeTree, nullptr);
        EXPECT_EQ(entry.typeTree->GetNodeCount(), 2u);
    }

    MetadataWriter broken;
    for (uint32_t word : {5u, 6u, 7u, 8u})
        broken.Put(word);
    // Announces 1000 nodes with nothing behind them. The hash is read without trouble, then the
    // tree fails, and the entry must be left without a tree and not with a half-read one.
    broken.Put(uint32_t(1000));
    AssetTypeEntry entry;
    const uint8_t* cursor = broken.bytes.data();
    EXPECT_FALSE(ReadTypeEntry(entry, cursor, cursor + broken.bytes.size(), 17, true, 1, false));
    EXPECT_EQ(entry.typeTree, nullptr);
}
