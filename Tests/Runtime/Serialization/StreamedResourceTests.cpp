/*
 * Checks how a path with an offset and a size is described, stored and compared. One test inspects
 * the generated type tree, the next writes values to bytes and reads them back in both byte
 * orders, and another reads bytes through the tree of a smaller look-alike type. The tree-driven
 * test registers the conversion functions before it reads and clears them at its end, because they
 * are shared state and not part of any object in the test.
 */
#include <gtest/gtest.h>

#include "Runtime/Core/Utilities/StreamedResource.h"
#include "Runtime/Serialization/PPtrRemapper.h"
#include "Tests/Runtime/Serialization/SerializationTestSupport.h"

namespace
{
StreamedResource Make(const char* source, uint64_t offset, uint64_t size)
{
    StreamedResource resource;
    resource.m_Source = source;
    resource.m_Offset = offset;
    resource.m_Size = size;
    return resource;
}
// Reports the type name StreamedResource but has no m_Offset and keeps m_Size in 32 bits. A tree
// generated from it therefore differs from the type being read by one missing field and one
// narrower field.
struct OnlySource
{
    EngineString m_Source = "data/sound.resource";
    uint32_t m_Size = 12;
    static const char* GetTypeString() { return "StreamedResource"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Source, "m_Source", 1);
        transfer.Transfer(m_Size, "m_Size", 1);
    }
};
} // namespace

TEST(StreamedResource, TypeTreeHasThreeHiddenFields)
{
    StreamedResource resource;
    TypeTree tree;
    GenerateTypeTree(resource, tree);
    EXPECT_STREQ(tree.Root().TypeName(), "StreamedResource");
    TypeTreeIterator source = tree.Root().FindDescendant("m_Source");
    EXPECT_STREQ(source.TypeName(), "string");
    EXPECT_EQ(source.Node().m_MetaFlag, uint32_t(kMetaHidden | kMetaChildAligns));
    // The array node carries the align mark because the padding follows the characters; the string
    // node above it records that something below it aligns.
    EXPECT_EQ(tree.Root().FindDescendant("m_Source.Array").Node().m_MetaFlag, uint32_t(kMetaHidden | kMetaAlignAfter));
    EXPECT_STREQ(tree.Root().FindDescendant("m_Source.Array.data").TypeName(), "char");
    for (const char* name : {"m_Offset", "m_Size"})
    {
        TypeTreeIterator field = tree.Root().FindDescendant(name);
        EXPECT_STREQ(field.TypeName(), "UInt64");
        EXPECT_EQ(field.Node().m_ByteSize, 8);
        EXPECT_EQ(field.Node().m_MetaFlag, uint32_t(kMetaHidden));
    }
}

TEST(StreamedResource, StreamedFormPadsThePath)
{
    for (auto [path, padding] : {std::pair{"abcde", 3u}, {"abcd", 0u}})
    {
        StreamedResource resource = Make(path, 0x0102030405060708ull, 99);
        std::vector<uint8_t> bytes = WriteStreamed(resource);
        // A four-byte length comes first, then the path and its padding. For "abcde" the offset
        // starts at 4 + 5 + 3 = 12 and the stream is 28 bytes long; for "abcd" it starts at 8 and
        // the stream is 24 bytes long.
        size_t offsetAt = 4 + std::strlen(path) + padding;
        ASSERT_EQ(bytes.size(), offsetAt + 16);
        uint64_t offset;
        std::memcpy(&offset, bytes.data() + offsetAt, 8);
        EXPECT_EQ(offset, 0x0102030405060708ull);

        StreamedResource read;
        ASSERT_TRUE(ReadStreamed<StreamedReader>(bytes, read));
        EXPECT_EQ(read, resource);

        // The same layout with every number reversed.
        std::reverse(bytes.begin(), bytes.begin() + 4);
        std::reverse(bytes.begin() + offsetAt, bytes.begin() + offsetAt + 8);
        std::reverse(bytes.begin() + offsetAt + 8, bytes.begin() + offsetAt + 16);
        StreamedResource swapped;
        ASSERT_TRUE(ReadStreamed<SwappedReader>(bytes, swapped));
        EXPECT_EQ(swapped, resource);
    }
}

TEST(StreamedResource, TypeTreeDrivenReadKeepsMissingFields)
{
    RegisterStandardConversionFunctions();
    OnlySource stored;
    TypeTree tree;
    GenerateTypeTree(stored, tree);
    // These values differ from the stored ones, so a field left alone can be told from a field
    // read: 5 has to survive, while 6 has to become 12.
    StreamedResource read = Make("old", 5, 6);
    ReadSafe(tree, WriteStreamed(stored), read);
    EXPECT_EQ(read.m_Source, "data/sound.resource");
    EXPECT_EQ(read.m_Offset, 5u);
    EXPECT_EQ(read.m_Size, 12u) << "converted from the stored unsigned int";
    ClearConversionFunctions();
}

TEST(StreamedResource, EqualOnlyWithTheSameFileOffsetAndSize)
{
    EXPECT_EQ(Make("a.resource", 0, 10), Make("a.resource", 0, 10));
    EXPECT_NE(Make("a.resource", 0, 10), Make("a.resource", 4, 10));
    EXPECT_NE(Make("a.resource", 0, 10), Make("a.resource", 0, 11));
    EXPECT_NE(Make("a.resource", 0, 10), Make("b.resource", 0, 10));

    // Nothing in it is a reference.
    StreamedResource resource = Make("a.resource", 0, 10);
    PPtrRemapper remapper(kNoTransferFlags, true);
    remapper.Transfer(resource, "Base");
    EXPECT_EQ(resource, Make("a.resource", 0, 10));
}
