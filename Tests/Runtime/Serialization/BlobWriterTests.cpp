/*
 * Writes small structures through BlobWriter and checks the resulting bytes. Each structure lists
 * its fields in Transfer, and the writer puts the structure's own block first and the targets of
 * its pointers behind it. A pointer is stored as the distance from its own position to its target,
 * which lets a blob for the running machine be read in place through a cast. The tests compare raw
 * bytes for layout, padding, byte order and null pointers, and blob sizes for the sharing of
 * identical targets.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "Runtime/Serialization/BlobWriter.h"

namespace
{
struct Holder
{
    OffsetPtr<int32_t> m_Pointer;
    int32_t m_Value = 0;
    static const char* GetTypeString() { return "Holder"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Pointer, "m_Pointer");
        transfer.Transfer(m_Value, "m_Value");
    }
};

struct TwoPointers
{
    OffsetPtr<int64_t> m_A;
    OffsetPtr<int64_t> m_B;
    static const char* GetTypeString() { return "TwoPointers"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_A, "m_A");
        transfer.Transfer(m_B, "m_B");
    }
};

struct WithArray
{
    // Must equal the number of elements behind m_Values, since it is the length given to
    // TransferOffsetPtrArray.
    uint32_t m_Count = 3;
    OffsetPtr<float> m_Values;
    static const char* GetTypeString() { return "WithArray"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Count, "m_Count");
        transfer.TransferOffsetPtrArray(m_Values, m_Count, "m_Values");
    }
};

// Copies the bytes out instead of reading through a cast pointer, so the position need not be
// aligned for T. The blob must hold at least sizeof(T) bytes from that position on.
template <class T>
T Load(const dynamic_array<uint8_t>& blob, size_t at)
{
    T value;
    std::memcpy(&value, blob.data() + at, sizeof(T));
    return value;
}
} // namespace

TEST(BlobWriter, TheRunningMachinesBlobMirrorsTheStructuresInMemory)
{
    int32_t target = 0x11223344;
    Holder holder;
    holder.m_Pointer.Set(&target);
    holder.m_Value = 7;
    dynamic_array<uint8_t> blob(kMemSerialization);
    BlobWriter writer(blob, kNoTransferFlags, BlobWriter::kTargetPlatformUnset);
    writer.Transfer(holder, "Base");

    ASSERT_EQ(blob.size(), sizeof(Holder) + 4);
    // The pointer lies at position 0, so its offset equals the position of the target, directly
    // behind the structure.
    EXPECT_EQ(Load<int64_t>(blob, 0), int64_t(sizeof(Holder)));
    EXPECT_EQ(Load<int64_t>(blob, 8), 0);
    EXPECT_EQ(Load<int32_t>(blob, 16), 7) << "the value follows the 16-byte pointer";
    EXPECT_EQ(Load<int32_t>(blob, sizeof(Holder)), 0x11223344);
    // The blob is usable in place.
    const Holder* copy = reinterpret_cast<const Holder*>(blob.data());
    // Following the pointer inside the blob works because the offset counts from the pointer's own
    // address, wherever the blob lies in memory.
    EXPECT_EQ(*copy->m_Pointer, 0x11223344);
}

TEST(BlobWriter, OtherTargetsTakeFourByteOffsetsInTheirByteOrder)
{
    int32_t target = 5;
    Holder holder;
    holder.m_Pointer.Set(&target);
    holder.m_Value = 0x01020304;
    dynamic_array<uint8_t> blob(kMemSerialization);
    BlobWriter writer(blob, kTransferByteSwapped, 0);
    writer.Transfer(holder, "Base");
    uint8_t offset[4];
    std::memcpy(offset, blob.data(), 4);
    // With the bytes swapped the most significant one comes first, so a small offset has zero in
    // byte 0 and its value in byte 3.
    EXPECT_EQ(offset[0], 0);
    EXPECT_EQ(offset[3], uint8_t(sizeof(Holder)));
    EXPECT_EQ(blob[4], 0x01) << "the value follows the 4-byte pointer, reversed";
    EXPECT_EQ(blob[7], 0x04);
    // The root block still takes sizeof(Holder) bytes although the two fields now need only 8. The
    // target starts behind it, and its value 5 is in the last of its four bytes.
    EXPECT_EQ(blob[sizeof(Holder) + 3], 5);
}

TEST(BlobWriter, NullPointersStoreZeroAndReportNoTarget)
{
    Holder holder;
    dynamic_array<uint8_t> blob(kMemSerialization);
    BlobWriter writer(blob, kNoTransferFlags, BlobWriter::kTargetPlatformUnset);
    // Opens the block that the pointer is written into, which Transfer does not do here.
    // PopContext closes it again.
    writer.PushData(sizeof(Holder), &holder, 8);
    BlobOffsetRange range;
    // Starts the fields at 1, so the values checked below can only come from WriteOffsetPointer.
    range.pointerPosition = range.targetStart = range.sizeBefore = 1;
    writer.WriteOffsetPointer(false, &range, 8);
    // The value 0xfffff in the three fields marks a range without a target.
    EXPECT_EQ(range.pointerPosition, 0xfffffu);
    EXPECT_EQ(range.targetStart, 0xfffffu);
    EXPECT_EQ(range.sizeBefore, 0xfffffu);
    writer.SetReuseIdenticalData(true);
    // Such a range must pass through without effect: the blob keeps the size of the structure
    // alone.
    writer.ReuseIdenticalData(range, 8);
    writer.PopContext();
    EXPECT_EQ(blob.size(), sizeof(Holder));
    EXPECT_EQ(Load<int64_t>(blob, 0), 0);
}

TEST(BlobWriter, PushDataAlignsTheBlockWithZeroBytes)
{
    dynamic_array<uint8_t> blob(kMemSerialization);
    blob.ResizeWithValue(13, 0xAA);
    BlobWriter writer(blob, kNoTransferFlags, BlobWriter::kTargetPlatformUnset);
    int64_t source = 0;
    writer.PushData(8, &source, 8);
    // 13 is rounded up to 16 for the alignment of 8, and the block of 8 bytes ends at 24. Bytes 13
    // to 15 are the padding.
    ASSERT_EQ(blob.size(), 24u);
    EXPECT_EQ(blob[12], 0xAA);
    EXPECT_EQ(blob[13], 0);
    EXPECT_EQ(blob[15], 0);
    writer.PopContext();
}

TEST(BlobWriter, IdenticalTargetsShareOneCopyWhenAsked)
{
    for (bool reuse : {false, true})
    {
        // Equal values at different addresses, so sharing has to rest on the contents and not on
        // the pointer.
        int64_t first = 42;
        int64_t second = 42;
        TwoPointers value;
        value.m_A.Set(&first);
        value.m_B.Set(&second);
        dynamic_array<uint8_t> blob(kMemSerialization);
        BlobWriter writer(blob, kNoTransferFlags, BlobWriter::kTargetPlatformUnset);
        writer.SetReuseIdenticalData(reuse);
        writer.Transfer(value, "Base");
        // Two 16-byte pointers make 32 bytes. One shared target brings that to 40, two separate
        // ones to 48.
        EXPECT_EQ(blob.size(), reuse ? 40u : 48u);
        EXPECT_EQ(Load<int64_t>(blob, 0), 32);
        // The second pointer lies at 16. The shared target at 32 is 16 bytes away, a copy of its
        // own at 40 is 24 away.
        EXPECT_EQ(Load<int64_t>(blob, 16), reuse ? 16 : 24) << "offset from the second pointer";
        const TwoPointers* copy = reinterpret_cast<const TwoPointers*>(blob.data());
        EXPECT_EQ(*copy->m_B, 42);
    }
}

TEST(BlobWriter, ArraysOfValuesFollowTheirPointer)
{
    float values[3] = {1, 2, 3};
    WithArray value;
    value.m_Values.Set(values);
    dynamic_array<uint8_t> blob(kMemSerialization);
    BlobWriter writer(blob, kNoTransferFlags, BlobWriter::kTargetPlatformUnset);
    writer.Transfer(value, "Base");
    // The 12 extra bytes are the three floats of 4 bytes each.
    ASSERT_EQ(blob.size(), sizeof(WithArray) + 12);
    const WithArray* copy = reinterpret_cast<const WithArray*>(blob.data());
    EXPECT_EQ(copy->m_Count, 3u);
    EXPECT_EQ(copy->m_Values.Get()[2], 3.0f);
}
