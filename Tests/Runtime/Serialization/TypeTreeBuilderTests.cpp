/*
 * Feeds small types through the type tree builder and compares the resulting nodes with the
 * expected text. GenerateTypeTree covers whole objects, while the tests that need flags, null data
 * or a second data range drive the builder directly with EnterField, Transfer and LeaveField.
 * Describe turns a tree into one line per node, so a single comparison covers names, nesting,
 * sizes, indices and meta flags. Byte offsets are not in that text and are checked separately.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Core/Memory/EngineString.h"
#include "Runtime/Serialization/TypeTreeBuilder.h"
#include "Tests/Runtime/Serialization/SerializationTestSupport.h"

namespace
{
struct TwoFields
{
    int32_t m_A = 0;
    float m_B = 0;
    static const char* GetTypeString() { return "TwoFields"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_A, "m_A");
        transfer.Transfer(m_B, "m_B");
    }
};

// Ends with Align after a one-byte field, which gives the alignment marks a place to start from
// when this type is nested in Outer.
struct Flagged
{
    bool m_Enabled = false;
    static const char* GetTypeString() { return "Flagged"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Enabled, "m_Enabled");
        transfer.Align();
    }
};

// Places a fixed-size field after the aligned inner type and a variable-size list at the end, so
// that one tree shows marks moving upwards, siblings staying unmarked and an unknown size reaching
// the root.
struct Outer
{
    Flagged m_Inner;
    int32_t m_After = 0;
    std::vector<int32_t> m_List;
    static const char* GetTypeString() { return "Outer"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(3);
        transfer.Transfer(m_Inner, "m_Inner");
        transfer.Transfer(m_After, "m_After");
        transfer.Transfer(m_List, "m_List");
    }
};

std::vector<std::string> Describe(const TypeTree& tree)
{
    std::vector<std::string> lines;
    for (size_t i = 0; i < tree.GetNodeCount(); ++i)
    {
        // Node positions follow depth-first order, so the lines read from top to bottom like an
        // indented outline.
        TypeTreeIterator it(&tree, uint32_t(i));
        const TypeTreeNode& node = it.Node();
        char line[256];
        // The starred width pads an empty string to two spaces per level, which leaves the root
        // without indentation. The meta flags are printed in hexadecimal.
        snprintf(line, sizeof(line), "%*s%s %s size=%d index=%d meta=%x%s", node.m_Depth * 2, "", it.TypeName(),
                 it.Name(), node.m_ByteSize, node.m_Index, node.m_MetaFlag, node.m_IsArray ? " array" : "");
        lines.push_back(line);
    }
    return lines;
}
} // namespace

TEST(TypeTreeBuilder, FixedFieldsSumIntoTheRootAndAreNumberedInOrder)
{
    TwoFields value;
    TypeTree tree;
    GenerateTypeTree(value, tree);
    std::vector<std::string> expected = {
        "TwoFields Base size=8 index=0 meta=0",
        "  int m_A size=4 index=1 meta=0",
        "  float m_B size=4 index=2 meta=0",
    };
    EXPECT_EQ(Describe(tree), expected);
    EXPECT_EQ(tree.Root().FindDescendant("m_B").GetByteOffset(), int32_t(offsetof(TwoFields, m_B)));
}

TEST(TypeTreeBuilder, AlignmentMarksTheFieldAndEveryEnclosingNode)
{
    Outer value;
    TypeTree tree;
    GenerateTypeTree(value, tree);
    // The bool gets 4000, the align mark itself, and both nodes around it get 8000. Padding is not
    // counted in a size, so m_Inner stays at 1. The list has no fixed size, and its -1 makes the
    // root -1 as well instead of a partial sum.
    std::vector<std::string> expected = {
        "Outer Base size=-1 index=0 meta=8000",
        "  Flagged m_Inner size=1 index=1 meta=8000",
        "    bool m_Enabled size=1 index=2 meta=4000",
        "  int m_After size=4 index=3 meta=0",
        "  vector m_List size=-1 index=4 meta=0",
        "    Array Array size=-1 index=5 meta=0 array",
        "      int size size=4 index=6 meta=0",
        "      int data size=4 index=7 meta=0",
    };
    EXPECT_EQ(Describe(tree), expected);
    EXPECT_EQ(tree.Root().Node().m_Version, 3);
    // The count and the described element live in temporaries: no byte offsets.
    EXPECT_EQ(tree.Root().FindDescendant("m_List.Array.data").GetByteOffset(), -1);
    EXPECT_EQ(tree.Root().FindDescendant("m_List").GetByteOffset(), int32_t(offsetof(Outer, m_List)));
}

TEST(TypeTreeBuilder, StringsHaveAHiddenAlignedCharArray)
{
    EngineString name;
    TypeTree tree;
    // With no EnterField around it, the first transferred value becomes the root, which is why
    // m_Name appears at depth 0 with index 0.
    TypeTreeBuilder builder(tree, kNoTransferFlags, nullptr, 0);
    builder.Transfer(name, "m_Name");
    std::vector<std::string> expected = {
        "string m_Name size=-1 index=0 meta=8000",
        "  Array Array size=-1 index=1 meta=4001 array",
        "    int size size=4 index=2 meta=1",
        "    char data size=1 index=3 meta=1",
    };
    EXPECT_EQ(Describe(tree), expected);
}

TEST(TypeTreeBuilder, ChildrenInheritMetaFlagsButNotTheAlignmentMark)
{
    TestReference reference;
    TypeTree tree;
    TypeTreeBuilder builder(tree, kNoTransferFlags, nullptr, 0);
    // The parent carries the 8000 mark from the start. The expected lines show that it stays
    // there: the reference keeps its own 10041, and its two children take over exactly that value.
    builder.EnterField("Base", "Holder", nullptr, kMetaChildAligns);
    builder.Transfer(reference, "m_GameObject", 0x10041);
    builder.LeaveField();
    std::vector<std::string> expected = {
        "Holder Base size=12 index=0 meta=8000",
        "  PPtr<Object> m_GameObject size=12 index=1 meta=10041",
        "    int m_FileID size=4 index=2 meta=10041",
        "    SInt64 m_PathID size=8 index=3 meta=10041",
    };
    EXPECT_EQ(Describe(tree), expected);
}

TEST(TypeTreeBuilder, MarkedFieldsLoseTheirIndexOnlyWhenTheTransferAsks)
{
    for (TransferFlags flags : {kNoTransferFlags, TransferFlags(kTransferOmitMarkedFieldIndices)})
    {
        TwoFields value;
        TypeTree tree;
        TypeTreeBuilder builder(tree, flags, &value, sizeof(value));
        builder.EnterField("Base", "TwoFields", &value, 0);
        builder.Transfer(value.m_A, "m_A", kMetaNoFieldIndex);
        builder.Transfer(value.m_B, "m_B");
        builder.LeaveField();
        bool omitted = flags & kTransferOmitMarkedFieldIndices;
        // A field without an index uses up no number. With the flag m_A gets -1 and m_B moves up
        // to 1; without it they get 1 and 2, following the root's 0.
        EXPECT_EQ(tree.Root().FirstChild().Node().m_Index, omitted ? -1 : 1);
        EXPECT_EQ(tree.Root().LastChild().Node().m_Index, omitted ? 1 : 2);
    }
}

TEST(TypeTreeBuilder, SecondaryRangeOffsetsCarryBit31)
{
    TwoFields native;
    TwoFields script;
    int32_t elsewhere = 0;
    TypeTree tree;
    TypeTreeBuilder builder(tree, kNoTransferFlags, &native, sizeof(native));
    // Gives the builder a second object to measure from. An address in the first range yields a
    // plain offset, one in this range yields an offset with bit 31 set, and one in neither yields
    // -1.
    builder.SetSecondaryDataRange(&script, sizeof(script));
    builder.EnterField("Base", "MonoBehaviour", &native, 0);
    builder.Transfer(native.m_B, "m_Native");
    builder.Transfer(script.m_B, "m_Script");
    builder.Transfer(elsewhere, "m_Elsewhere");
    builder.LeaveField();
    EXPECT_EQ(tree.Root().FindDescendant("m_Native").GetByteOffset(), 4);
    // m_B follows a four-byte int, so its offset is 4 and the marked form is 0x80000004. Since -1
    // has bit 31 set too, code that reads offsets must rule out -1 before it tests the bit.
    EXPECT_EQ(uint32_t(tree.Root().FindDescendant("m_Script").GetByteOffset()), 0x80000004u);
    EXPECT_EQ(tree.Root().FindDescendant("m_Elsewhere").GetByteOffset(), -1);
}

TEST(TypeTreeBuilder, TypelessDataIsAnAlignedByteArray)
{
    TypeTree tree;
    TypeTreeBuilder builder(tree, kNoTransferFlags, nullptr, 0);
    uint32_t count = 7;
    builder.EnterField("Base", "Blob", nullptr, 0);
    // The header takes the count by reference but leaves it alone, as the last check shows with 7.
    // The body gets a null pointer because describing the data does not need the data.
    builder.TransferTypelessDataHeader(count, "m_Bytes");
    builder.TransferTypelessDataBody(count, nullptr);
    builder.LeaveField();
    std::vector<std::string> expected = {
        "Blob Base size=-1 index=0 meta=8000",
        "  TypelessData m_Bytes size=-1 index=1 meta=4000 array",
        "    int size size=4 index=2 meta=0",
        "    UInt8 data size=1 index=3 meta=0",
    };
    EXPECT_EQ(Describe(tree), expected);
    EXPECT_EQ(count, 7u);
}
