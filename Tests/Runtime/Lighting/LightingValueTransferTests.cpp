/*
 * Checks how spherical harmonics and a 128-bit hash pass through serialization: as a generated
 * type tree, as streamed bytes read in either byte order, and as a read guided by the type tree of
 * a shorter record. One sample record serves the first two tests, while the third writes 26
 * coefficients and reads them into the 27 of the real type. The order and names used in the
 * Transfer methods decide both the tree and the byte layout, so the byte offsets and child names
 * in the tests depend on them.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "Runtime/Lighting/SphericalHarmonicsSerializeTraits.h"
#include "Runtime/Serialization/Hash128SerializeTraits.h"
#include "Runtime/Serialization/TypeTree.h"
#include "Tests/Runtime/Serialization/SerializationTestSupport.h"

namespace
{
// The lighting values as a record of the render settings or lightmap settings holds them.
struct LightingValues
{
    static const char* GetTypeString() { return "LightingValues"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        // The probe goes first, so its 27 floats fill bytes 0 to 107 and the hash bytes 108 to
        // 123; the byte-order test reverses groups of four on that assumption.
        transfer.Transfer(probe, "m_AmbientProbe");
        transfer.Transfer(hash, "m_Hash");
    }
    SphericalHarmonicsL2 probe;
    Hash128 hash;
};

// An older record whose harmonics stop at sh[25].
struct ShortHarmonics
{
    // Gives the same type name as the full harmonics, so the stored tree differs from the current
    // one only in the missing coefficient.
    static const char* GetTypeString() { return "SphericalHarmonicsL2"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        // One-digit indices are padded with a space, as in the "sh[%2d]" the type tree test
        // expects; the names must agree for a stored value to find its coefficient.
        static const char* const kNames[26] = {
            "sh[ 0]", "sh[ 1]", "sh[ 2]", "sh[ 3]", "sh[ 4]", "sh[ 5]", "sh[ 6]", "sh[ 7]", "sh[ 8]",
            "sh[ 9]", "sh[10]", "sh[11]", "sh[12]", "sh[13]", "sh[14]", "sh[15]", "sh[16]", "sh[17]",
            "sh[18]", "sh[19]", "sh[20]", "sh[21]", "sh[22]", "sh[23]", "sh[24]", "sh[25]"};
        for (int i = 0; i < 26; ++i)
            transfer.Transfer(values[i], kNames[i]);
    }
    float values[26];
};

LightingValues SampleValues()
{
    // Coefficients run from 0.5 to 26.5, all distinct and exact in binary, so the round trips can
    // be compared bit by bit.
    LightingValues values;
    for (int i = 0; i < SphericalHarmonicsL2::kFloatCount; ++i)
        values.probe.sh[i] = float(i) + 0.5f;
    const uint8_t bytes[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    std::memcpy(values.hash.u64, bytes, 16);
    return values;
}
} // namespace

TEST(LightingValueTransfers, TheTypeTreeNamesEveryCoefficientAndHashByte)
{
    LightingValues values = SampleValues();
    TypeTree tree;
    GenerateTypeTree(values, tree);
    TypeTreeIterator probe = tree.Root().FindDescendant("m_AmbientProbe");
    ASSERT_FALSE(probe.IsEnd());
    EXPECT_STREQ("SphericalHarmonicsL2", probe.TypeName());
    int count = 0;
    for (TypeTreeIterator child = probe.FirstChild(); !child.IsEnd(); child = child.NextSibling())
    {
        char expected[8];
        std::snprintf(expected, sizeof(expected), "sh[%2d]", count++);
        EXPECT_STREQ(expected, child.Name());
        EXPECT_STREQ("float", child.TypeName());
        EXPECT_EQ(4, child.Node().m_ByteSize);
    }
    EXPECT_EQ(27, count);
    TypeTreeIterator last = tree.Root().FindDescendant("m_Hash.bytes[15]");
    ASSERT_FALSE(last.IsEnd());
    EXPECT_STREQ("UInt8", last.TypeName());
}

TEST(LightingValueTransfers, StreamedAndByteSwappedReadsSwapFloatsButNeverHashBytes)
{
    LightingValues values = SampleValues();
    const std::vector<uint8_t> bytes = WriteStreamed(values);
    ASSERT_EQ(27u * 4u + 16u, bytes.size());
    LightingValues copy{};
    ASSERT_TRUE(ReadStreamed<StreamedReader>(bytes, copy));
    EXPECT_EQ(0, std::memcmp(values.probe.sh, copy.probe.sh, sizeof(copy.probe.sh)));
    EXPECT_EQ(values.hash, copy.hash);

    // The same values as a file of the other byte order stores them.
    std::vector<uint8_t> other = bytes;
    // Only the floats are reversed. The hash is stored as single bytes, which have no byte order,
    // so it stays as written.
    for (size_t at = 0; at < 27 * 4; at += 4)
        std::reverse(other.begin() + long(at), other.begin() + long(at) + 4);
    LightingValues swapped{};
    ASSERT_TRUE(ReadStreamed<SwappedReader>(other, swapped));
    EXPECT_EQ(0, std::memcmp(values.probe.sh, swapped.probe.sh, sizeof(swapped.probe.sh)));
    EXPECT_EQ(values.hash, swapped.hash);
}

TEST(LightingValueTransfers, AMissingCoefficientKeepsItsValueInATypeTreeRead)
{
    ShortHarmonics stored;
    for (int i = 0; i < 26; ++i)
        stored.values[i] = -float(i);
    TypeTree tree;
    GenerateTypeTree(stored, tree);
    const std::vector<uint8_t> bytes = WriteStreamed(stored);
    SphericalHarmonicsL2 sh;
    // 7 marks what the read leaves alone: no stored value is positive, so a 7 in sh[26] afterwards
    // can only be the old value.
    std::fill(sh.sh, sh.sh + 27, 7.0f);
    SafeReadSession session(tree, bytes);
    session.Reader().Transfer(sh, "Base");
    EXPECT_TRUE(session.End());
    EXPECT_EQ(-25.0f, sh.sh[25]);
    EXPECT_EQ(-1.0f, sh.sh[1]);
    EXPECT_EQ(7.0f, sh.sh[26]);
}
