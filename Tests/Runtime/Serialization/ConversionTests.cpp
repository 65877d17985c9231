/*
 * Checks how a stored value is converted when the field that reads it has another type. Convert
 * writes a value together with its type tree, then reads both back through ReadSafe into a field
 * of the wanted type. The conversion table is shared state: the fixture fills it before a test and
 * clears it afterwards, so Convert depends on running inside that fixture. The last test looks up
 * table entries directly.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "Runtime/Serialization/ConversionFunctions.h"
#include "Tests/Runtime/Serialization/SerializationTestSupport.h"

namespace
{
// The type name stays "One" whatever T is, so the stored and the reading side differ only in the
// type of v.
template <class T>
struct One
{
    T v{};
    static const char* GetTypeString() { return "One"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(v, "v");
    }
};

// Stores stored as its own type, then reads it into a field of type W that starts as initial.
template <class S, class W>
W Convert(S stored, W initial, TransferFlags flags = kNoTransferFlags)
{
    One<S> written;
    written.v = stored;
    TypeTree tree;
    GenerateTypeTree(written, tree);
    std::vector<uint8_t> bytes = WriteStreamed(written);
    // The field is the only content, so its bytes start at offset 0. Reversing them imitates a
    // file of the other byte order: FE FF for int16_t -2 becomes FF FE.
    if (flags & kTransferByteSwapped)
        std::reverse(bytes.begin(), bytes.begin() + sizeof(S));
    One<W> read;
    read.v = initial;
    ReadSafe(tree, bytes, read, flags);
    return read.v;
}

class ConversionTest : public testing::Test
{
protected:
    void SetUp() override { RegisterStandardConversionFunctions(); }
    void TearDown() override { ClearConversionFunctions(); }
};
} // namespace

TEST_F(ConversionTest, IntegersAreExtendedByTheirStoredSignThenCut)
{
    EXPECT_EQ(Convert<int16_t>(-2, int32_t(0)), -2);
    EXPECT_EQ(Convert<uint16_t>(65534, int16_t(0)), -2);
    // The stored type decides the extension: int32_t -1 fills the upper half with ones, while
    // uint32_t 0xFFFFFFFF below is filled with zeros and gives 4294967295.
    EXPECT_EQ(Convert<int32_t>(-1, uint64_t(0)), 0xFFFFFFFFFFFFFFFFull);
    EXPECT_EQ(Convert<uint32_t>(0xFFFFFFFFu, int64_t(0)), int64_t(4294967295));
    EXPECT_EQ(Convert<uint64_t>(0x1234567890ABCDEFull, uint8_t(0)), 0xEF);
    EXPECT_EQ(Convert<int8_t>(-3, uint16_t(0)), 65533);
    EXPECT_EQ(Convert<int16_t>(-2, int32_t(0), kTransferByteSwapped), -2);
}

TEST_F(ConversionTest, BoolsReceiveOneForAnyNonzeroValue)
{
    EXPECT_EQ(Convert<uint8_t>(2, false), true);
    EXPECT_EQ(Convert<uint8_t>(0, true), false);
    EXPECT_EQ(Convert<int32_t>(-7, false), true);
    EXPECT_EQ(Convert<bool>(true, int32_t(5)), 1);
}

TEST_F(ConversionTest, FloatingConversions)
{
    EXPECT_EQ(Convert<float>(1.5f, 0.0), 1.5);
    EXPECT_EQ(Convert<double>(0.1, 0.0f), 0.1f);
    EXPECT_EQ(Convert<int32_t>(-7, 0.0f), -7.0f);
    EXPECT_EQ(Convert<double>(1e300, 0.0f), std::numeric_limits<float>::infinity());
    EXPECT_EQ(Convert<double>(-1e300, 0.0f), -std::numeric_limits<float>::infinity());
    EXPECT_TRUE(std::isnan(Convert<double>(std::nan(""), 0.0f)));
}

// Each initial value differs from the stored one, so an unexpected conversion would show.
TEST_F(ConversionTest, PairsWithoutAConversionKeepTheValue)
{
    EXPECT_EQ(Convert<uint64_t>(5, 2.5f), 2.5f);
    EXPECT_EQ(Convert<float>(3.5f, int32_t(11)), 11);
    EXPECT_EQ(Convert<int64_t>(5, int32_t(11)), 11);
}

TEST_F(ConversionTest, TheStandardTableHasItsSeventyFivePairs)
{
    const char* stored[] = {"UInt64", "int", "unsigned int", "UInt16", "SInt16", "UInt8", "SInt8", "bool"};
    const char* wanted[] = {"UInt64", "SInt64", "int", "unsigned int", "UInt16", "SInt16", "UInt8", "SInt8", "bool"};
    int found = 0;
    // 8 stored types times 9 wanted types give 72 pairs, same-type pairs included; the three
    // floating pairs below make 75. SInt64 is missing from the stored list on purpose of the check
    // further down.
    for (const char* s : stored)
        for (const char* w : wanted)
            found += FindConversionFunction(s, w) != nullptr;
    found += FindConversionFunction("float", "double") != nullptr;
    found += FindConversionFunction("double", "float") != nullptr;
    found += FindConversionFunction("int", "float") != nullptr;
    EXPECT_EQ(found, 75);
    EXPECT_EQ(FindConversionFunction("SInt64", "int"), nullptr);
    EXPECT_EQ(FindConversionFunction("float", "int"), nullptr);
    ClearConversionFunctions();
    EXPECT_EQ(FindConversionFunction("int", "float"), nullptr);
}
