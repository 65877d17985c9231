/*
 * Checks an array view over a separate count and offset pointer, as constant records hold them:
 * what it writes, what it reads back and when it allocates. Write turns a record into bytes, Read
 * takes bytes back in either byte order, and ReadThroughTree goes through a type tree that may
 * describe other element types. The view works on the record's own fields and takes its memory
 * from the allocator passed in. It does not free the block a record pointed at before, so tests
 * keep such pointers and deallocate them by hand.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "Runtime/Animation/kinemot/OffsetPtrArray.h"
#include "Runtime/Core/Memory/Memory.h"
#include "Runtime/Serialization/ConversionFunctions.h"
#include "Tests/Runtime/Serialization/SerializationTestSupport.h"

namespace
{
// A constant record with one float member, as the kinemot runtime lays them out.
struct FloatRecord
{
    // The view gets this and data by reference and changes both. They have to agree, as Values
    // trusts count when it walks the data.
    uint32_t count = 0;
    OffsetPtr<float> data;

    // Returns a copy, so the result stays good after the block is deallocated. With a count of 0
    // it is an empty vector.
    std::vector<float> Values() const { return std::vector<float>(data.Get(), data.Get() + count); }
};

// What a stored record looked like: one array field of the stored element type under the member's name.
template <class Element>
struct StoredRecord
{
    // The element type and the name "m_Values" end up in the generated type tree, and the reader
    // matches against those.
    std::vector<Element> m_Values;
    static const char* GetTypeString() { return "Record"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Values, "m_Values");
    }
};

// A stored element type that no conversion turns into a float.
struct Pair
{
    float a = 0, b = 0;
    static const char* GetTypeString() { return "Pair"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(a, "a");
        transfer.Transfer(b, "b");
    }
};

// Reads the record's member through the type-tree-matched read with the allocator as user data.
// With swapped, the stored bytes are those of a machine of the other byte order (4-byte elements only).
template <class Element>
void ReadThroughTree(StoredRecord<Element>& stored, FloatRecord& record, kinemot::memory::Allocator& allocator,
                     const char* fieldName = "m_Values", bool swapped = false)
{
    TypeTree tree;
    // The tree describes the stored type, not FloatRecord, so the reader has to reconcile any
    // difference between the two.
    GenerateTypeTree(stored, tree);
    std::vector<uint8_t> bytes = WriteStreamed(stored);
    // Reversing each group of four bytes turns a stored count of 3 from 03 00 00 00 into 00 00 00
    // 03. The count and the elements are handled alike, which is why the elements must be four
    // bytes wide.
    if (swapped)
        for (size_t at = 0; at + 4 <= bytes.size(); at += 4)
            std::reverse(bytes.begin() + long(at), bytes.begin() + long(at + 4));
    SafeReadSession session(tree, bytes, swapped ? kTransferByteSwapped : kNoTransferFlags);
    SafeReader& reader = session.Reader();
    // The static read below is given no allocator, so it has to be set as user data before that
    // call.
    reader.SetUserData(&allocator);
    // The record's fields can be matched only after its root has been entered, and the LeaveField
    // below closes that step.
    ASSERT_NE(reader.EnterField("Base", "Record", nullptr, true), SafeReader::kFieldMissing);
    OffsetPtrArray<float>::TransferSafeReadField(record.data, fieldName, record.count, reader);
    reader.LeaveField();
    EXPECT_TRUE(session.End());
}

std::vector<uint8_t> Write(FloatRecord& record)
{
    BlockMemoryCacheWriter blocks(kMemSerialization);
    StreamedWriter writer;
    CachedBlockWriter& cursor = writer.Begin(kNoTransferFlags, StreamedWriter::kTargetPlatformUnset);
    cursor.InitWrite(blocks);
    // Writing needs no memory from the view, so the allocator is null here.
    OffsetPtrArray<float>(record.data, record.count, nullptr).TransferStreamedWrite(writer);
    std::vector<uint8_t> bytes(cursor.GetPosition());
    cursor.CompleteWriting();
    // An empty result has nothing to copy. Otherwise all the bytes are taken from the first block,
    // so this helper suits only records small enough to fit in one.
    if (!bytes.empty())
        std::memcpy(bytes.data(), blocks.GetBlocks()[0], bytes.size());
    return bytes;
}

// Reads with the streamed or byte-swapped reader; false when the read failed.
template <class Reader>
bool Read(const std::vector<uint8_t>& bytes, FloatRecord& record, kinemot::memory::Allocator& allocator)
{
    ByteVectorCacher cacher(bytes);
    Reader reader(kNoTransferFlags, kMemSerialization);
    reader.GetCachedReader().InitRead(cacher, 0, bytes.size());
    // The view writes through to the record, so count and data hold the result once the read
    // returns.
    OffsetPtrArray<float> view(record.data, record.count, &allocator);
    if constexpr (std::is_same_v<Reader, SwappedReader>)
        view.TransferSwappedRead(reader);
    else
        view.TransferStreamedRead(reader);
    // The failure state is picked up before EndRead closes the read.
    bool failed = reader.GetCachedReader().HasFailed();
    reader.GetCachedReader().EndRead();
    return !failed;
}

std::vector<uint8_t> Bytes(std::initializer_list<uint32_t> words, bool bigEndian)
{
    std::vector<uint8_t> out;
    // For 0x3F800000, big-endian output shifts by 24 first and starts with 3F; little-endian
    // output shifts by 0 first and starts with 00.
    for (uint32_t word : words)
        for (int i = 0; i < 4; ++i)
            out.push_back(uint8_t(word >> (bigEndian ? 24 - 8 * i : 8 * i)));
    return out;
}

class OffsetPtrArrayTest : public testing::Test
{
protected:
    // The tree read of stored integers depends on these conversions. They are registered globally,
    // so TearDown clears them again.
    void SetUp() override { RegisterStandardConversionFunctions(); }
    void TearDown() override { ClearConversionFunctions(); }

    // Counts under the same label m_Allocator uses. Tests compare the value before and after a
    // step, since the total may include other allocations.
    uint64_t Allocations() const { return GetLabelAllocationCount(kMemAnimation); }

    kinemot::memory::KinemotAllocator m_Allocator{kMemAnimation};
    // Blocks stay with the allocator by design; the test returns them at the end.
    std::vector<void*> m_Blocks;
};
} // namespace

TEST_F(OffsetPtrArrayTest, WrittenValuesReadBackIntoANewBlock)
{
    float held[3] = {1.5f, -2.0f, 0.0f};
    FloatRecord written;
    written.count = 3;
    written.data.Set(held);
    std::vector<uint8_t> bytes = Write(written);
    // The count comes first, then the raw bits of each float: 3, 1.5, -2 and 0, sixteen bytes in
    // all.
    EXPECT_EQ(bytes, Bytes({3, 0x3FC00000, 0xC0000000, 0}, false));

    FloatRecord read;
    uint64_t before = Allocations();
    ASSERT_TRUE(Read<StreamedReader>(bytes, read, m_Allocator));
    EXPECT_EQ(Allocations(), before + 1);
    EXPECT_EQ(read.Values(), (std::vector<float>{1.5f, -2.0f, 0.0f}));
    EXPECT_NE(read.data.Get(), held);
    m_Blocks.push_back(read.data.Get());

    // Reading again gives another block and leaves the first one where it was.
    float* first = read.data.Get();
    ASSERT_TRUE(Read<StreamedReader>(bytes, read, m_Allocator));
    // The record now leads only to the second block. The first is reachable just through the saved
    // pointer and m_Blocks, so both are returned by hand below.
    EXPECT_NE(read.data.Get(), first);
    EXPECT_EQ(first[0], 1.5f);
    m_Blocks.push_back(read.data.Get());
    for (void* block : m_Blocks)
        m_Allocator.Deallocate(block);
}

TEST_F(OffsetPtrArrayTest, AnEmptyMemberIsTheCountAloneAndAllocatesNothing)
{
    FloatRecord empty;
    EXPECT_EQ(Write(empty), Bytes({0}, false));

    for (bool swapped : {false, true})
    {
        FloatRecord read;
        float somewhere = 1.0f;
        // Starts with one element, so the test can tell that reading a count of 0 resets both
        // fields instead of leaving them as they were.
        read.count = 1;
        read.data.Set(&somewhere);
        uint64_t before = Allocations();
        ASSERT_TRUE(swapped ? Read<SwappedReader>(Bytes({0}, true), read, m_Allocator)
                            : Read<StreamedReader>(Bytes({0}, false), read, m_Allocator));
        EXPECT_EQ(read.count, 0u);
        EXPECT_EQ(read.data.GetOffset(), 0);
        EXPECT_EQ(Allocations(), before);
    }
}

TEST_F(OffsetPtrArrayTest, TheByteSwappedReadReversesTheCountAndEveryElement)
{
    FloatRecord read;
    ASSERT_TRUE(Read<SwappedReader>(Bytes({2, 0x3F800000, 0x40000000}, true), read, m_Allocator));
    EXPECT_EQ(read.Values(), (std::vector<float>{1.0f, 2.0f}));
    m_Allocator.Deallocate(read.data.Get());
}

TEST_F(OffsetPtrArrayTest, ACountBeyondTheDataFailsTheReadBeforeAllocating)
{
    for (bool swapped : {false, true})
    {
        FloatRecord read;
        uint64_t before = Allocations();
        // A count of 1000 needs 4000 bytes, but only four follow it. The read must notice this
        // first, or a damaged count could ask for any amount of memory.
        std::vector<uint8_t> bytes = Bytes({1000, 0x3F800000}, swapped);
        EXPECT_FALSE(swapped ? Read<SwappedReader>(bytes, read, m_Allocator)
                             : Read<StreamedReader>(bytes, read, m_Allocator));
        EXPECT_EQ(read.count, 0u);
        EXPECT_TRUE(read.data.IsNull());
        EXPECT_EQ(Allocations(), before);
    }
}

TEST_F(OffsetPtrArrayTest, TheTreeReadTakesMatchingConvertedAndForeignElements)
{
    StoredRecord<float> floats;
    floats.m_Values = {0.25f, -8.0f};
    FloatRecord fromFloats;
    ReadThroughTree(floats, fromFloats, m_Allocator);
    EXPECT_EQ(fromFloats.Values(), (std::vector<float>{0.25f, -8.0f}));

    FloatRecord fromSwappedFloats;
    ReadThroughTree(floats, fromSwappedFloats, m_Allocator, "m_Values", true);
    EXPECT_EQ(fromSwappedFloats.Values(), (std::vector<float>{0.25f, -8.0f}));

    StoredRecord<int32_t> ints;
    ints.m_Values = {3, -7};
    FloatRecord fromInts;
    ReadThroughTree(ints, fromInts, m_Allocator);
    // Integers are converted by value, so 3 becomes 3.0; taking over their bits unchanged would
    // give a tiny number instead.
    EXPECT_EQ(fromInts.Values(), (std::vector<float>{3.0f, -7.0f}));
    FloatRecord fromSwappedInts;
    ReadThroughTree(ints, fromSwappedInts, m_Allocator, "m_Values", true);
    EXPECT_EQ(fromSwappedInts.Values(), (std::vector<float>{3.0f, -7.0f}));

    // No conversion from the stored element: the stored count, every element zero.
    StoredRecord<Pair> pairs;
    // All the stored members are nonzero, so the zeros expected below cannot come from copied
    // data.
    pairs.m_Values = {Pair{1, 2}, Pair{3, 4}, Pair{5, 6}};
    FloatRecord fromPairs;
    ReadThroughTree(pairs, fromPairs, m_Allocator);
    EXPECT_EQ(fromPairs.Values(), (std::vector<float>{0.0f, 0.0f, 0.0f}));

    for (FloatRecord* record : {&fromFloats, &fromSwappedFloats, &fromInts, &fromSwappedInts, &fromPairs})
        m_Allocator.Deallocate(record->data.Get());
}

TEST_F(OffsetPtrArrayTest, AMemberMissingFromTheStoredTreeIsLeftAsItWas)
{
    StoredRecord<float> stored;
    stored.m_Values = {1.0f};
    float held[2] = {4.0f, 5.0f};
    FloatRecord record;
    record.count = 2;
    record.data.Set(held);
    uint64_t before = Allocations();
    // The tree has no "m_Other", so the reader finds nothing to match and must not touch the
    // record, not even to empty it.
    ReadThroughTree(stored, record, m_Allocator, "m_Other");
    EXPECT_EQ(record.count, 2u);
    EXPECT_EQ(record.data.Get(), held);
    EXPECT_EQ(Allocations(), before);
}

TEST_F(OffsetPtrArrayTest, ResizingToZeroForgetsTheBlockWithoutFreeingIt)
{
    FloatRecord record;
    OffsetPtrArray<float> view(record.data, record.count, &m_Allocator);
    view.Resize(4);
    // Kept before the resize to zero, because the record no longer leads to the block afterwards
    // and it could not be deallocated.
    float* block = record.data.Get();
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(record.Values(), std::vector<float>(4, 0.0f));
    block[3] = 9.0f;
    view.Resize(0);
    EXPECT_EQ(record.count, 0u);
    EXPECT_EQ(record.data.GetOffset(), 0);
    EXPECT_EQ(block[3], 9.0f); // still ours to read: nothing freed it
    m_Allocator.Deallocate(block);
}
