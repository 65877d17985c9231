/*
 * Round-trips values through the streamed writer and its readers, and pins the byte layout they
 * share. Whole objects go through the native reader, the byte-swapped reader and the block-based
 * memory path used for cloning, while smaller tests cover string padding, bad counts, bools and
 * the two forms of a reference. The reference test installs conversion hooks that are shared
 * state, so it puts default hooks back when it is done. The cloning test depends on its order:
 * write, complete, read, then remap.
 */
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <vector>

#include "Runtime/Core/Memory/EngineString.h"
#include "Runtime/Serialization/MemoryCacherReadBlocks.h"
#include "Runtime/Serialization/PPtrRemapper.h"
#include "Runtime/Serialization/PersistentReferenceHooks.h"
#include "Tests/Runtime/Serialization/EverythingFixture.h"
#include "Tests/Support/ConsoleCapture.h"

namespace
{
// Reverses every value of a stream written by WriteStreamed for Everything, to build the input of the
// byte-swapped reader by hand: the value widths in stream order.
std::vector<uint8_t> SwapEverything(std::vector<uint8_t> bytes, const Everything& value)
{
    // One running position walks the whole stream. Element counts and string lengths are taken
    // from value, not from the bytes, so nothing has to be decoded from data that is being
    // reversed.
    size_t at = 0;
    auto swap = [&](size_t width) {
        std::reverse(bytes.begin() + at, bytes.begin() + at + width);
        at += width;
    };
    // Rounds the position up to a multiple of four: 2 becomes 4, 9 becomes 12 and 8 stays 8.
    // Padding bytes are stepped over, not reversed.
    auto align = [&] { at = (at + 3) & ~size_t(3); };
    // Two single-byte values open the stream; they read the same in either byte order, so they are
    // skipped.
    at += 2;
    align();
    swap(2), swap(2), swap(4), swap(4), swap(4), swap(8), swap(8), swap(8);
    swap(4), at += value.m_Name.size(), align();
    swap(4);
    for (size_t i = 0; i < value.m_Floats.size(); ++i)
        swap(4);
    swap(4);
    for (size_t i = 0; i < value.m_Shorts.size(); ++i)
        swap(2);
    align();
    swap(4);
    for (const EngineString& name : value.m_Names)
        swap(4), at += name.size(), align();
    swap(4);
    for (const auto& pair : value.m_Map)
        swap(4), swap(4), at += pair.second.size(), align();
    swap(4);
    for (size_t i = 0; i < value.m_Set.size(); ++i)
        swap(4);
    swap(4), at += value.m_Raw.size(), align();
    swap(4), swap(8);
    // A field that is added to the stream but not walked here leaves the position short of the
    // end, and this check reports it.
    EXPECT_EQ(at, bytes.size());
    return bytes;
}
} // namespace

TEST(StreamedTransfer, EveryKindOfFieldSurvivesAWriteAndARead)
{
    Everything original = MakeEverything();
    std::vector<uint8_t> bytes = WriteStreamed(original);
    // Small blocks force values across block borders. The first eight-byte value starts at byte
    // 20, so with blocks of 8 it covers the end of one block and the start of the next, and with
    // blocks of 4 it fills two of them.
    for (uint64_t blockSize : {uint64_t(4), uint64_t(8), uint64_t(256)})
    {
        Everything copy;
        ASSERT_TRUE(ReadStreamed<StreamedReader>(bytes, copy, kNoTransferFlags, blockSize)) << blockSize;
        ExpectSame(original, copy);
    }
}

TEST(StreamedTransfer, SwappedReaderReversesEveryValue)
{
    Everything original = MakeEverything();
    std::vector<uint8_t> swapped = SwapEverything(WriteStreamed(original), original);
    Everything copy;
    ASSERT_TRUE(ReadStreamed<SwappedReader>(swapped, copy));
    ExpectSame(original, copy);
}

TEST(StreamedTransfer, StringsArePaddedToFourBytes)
{
    struct Case
    {
        // The length takes four bytes and the text is padded after it: "abcde" gives 4 + 5 = 9,
        // rounded up to 12, while "abcd" ends on 8 and gets no padding.
        const char* text;
        size_t streamSize;
    } cases[] = {{"", 4}, {"abcd", 8}, {"abcde", 12}};
    for (const Case& c : cases)
    {
        EngineString text = c.text;
        std::vector<uint8_t> bytes = WriteStreamed(text);
        ASSERT_EQ(bytes.size(), c.streamSize) << c.text;
        for (size_t i = 4 + text.size(); i < bytes.size(); ++i)
            EXPECT_EQ(bytes[i], 0) << c.text;
    }
}

TEST(StreamedTransfer, CountsThatCannotFitFailTheReadOnceAndAllocateNothing)
{
    ConsoleCapture console;
    struct Case
    {
        const char* what;
        int32_t count;
    } cases[] = {{"a count far beyond the data", 0x7FFFFFF0}, {"a negative count", -1}, {"one too many", 3}};
    for (const Case& c : cases)
    {
        console.Clear();
        // Room for the count and two int32_t elements. A count of 3 asks for 12 bytes where 8
        // remain, which makes it the closest failing case.
        std::vector<uint8_t> bytes(4 + 8);
        std::memcpy(bytes.data(), &c.count, 4);
        // Starts with an element so that the emptiness check shows the failed read cleared the old
        // contents.
        std::vector<int32_t> values = {9};
        EXPECT_FALSE(ReadStreamed<StreamedReader>(bytes, values)) << c.what;
        EXPECT_TRUE(values.empty()) << c.what;
        const std::string& text = console.Text();
        EXPECT_NE(text.find("The file 'test.bytes' is corrupted! Remove it and launch zentu again!"), std::string::npos)
            << c.what;
        // Searches again from just past the first hit, so a second report of the same failure
        // would be found.
        EXPECT_EQ(text.find("is corrupted", text.find("is corrupted") + 1), std::string::npos) << c.what;
    }
}

TEST(StreamedTransfer, BoolsReadAsZeroOrOne)
{
    std::vector<uint8_t> bytes = {2};
    bool value = false;
    ReadStreamed<StreamedReader>(bytes, value);
    // The byte is copied out because comparing the bool itself could hide a stored 2 behind its
    // conversion to true.
    uint8_t asByte;
    std::memcpy(&asByte, &value, 1);
    EXPECT_EQ(asByte, 1);
}

namespace
{
int32_t FileToInstance(int32_t fileID, int64_t pathID)
{
    // Packs both numbers into one: file 2 and path 5 give 2005, which InstanceToFile splits again
    // by division and remainder. The pair survives the round trip as long as the path ID stays
    // from 0 to 999.
    return fileID == 0 && pathID == 0 ? 0 : int32_t(fileID * 1000 + pathID);
}
void InstanceToFile(int32_t instanceID, int32_t& fileID, int64_t& pathID)
{
    fileID = instanceID / 1000;
    pathID = instanceID % 1000;
}
} // namespace

TEST(StreamedTransfer, ReferencesUseTheFileFormOnlyWhenAsked)
{
    PersistentReferenceHooks hooks;
    hooks.fileIDAndPathIDToInstanceID = &FileToInstance;
    hooks.instanceIDToFileIDAndPathID = &InstanceToFile;
    SetPersistentReferenceHooks(hooks);

    TestReference reference;
    reference.m_InstanceID = 2005;
    std::vector<uint8_t> fileForm = WriteStreamed(reference, kTransferFileIDs);
    ASSERT_EQ(fileForm.size(), 12u);
    int32_t fileID;
    int64_t pathID;
    std::memcpy(&fileID, fileForm.data(), 4);
    std::memcpy(&pathID, fileForm.data() + 4, 8);
    EXPECT_EQ(fileID, 2);
    EXPECT_EQ(pathID, 5);
    TestReference read;
    ASSERT_TRUE(ReadStreamed<StreamedReader>(fileForm, read, kTransferFileIDs));
    EXPECT_EQ(read.m_InstanceID, 2005);

    // Without the flag the hooks are not applied: the instance ID goes unchanged into the first
    // four bytes and the path ID is written as 0, so the layout keeps its 12 bytes.
    std::vector<uint8_t> memoryForm = WriteStreamed(reference);
    std::memcpy(&fileID, memoryForm.data(), 4);
    std::memcpy(&pathID, memoryForm.data() + 4, 8);
    EXPECT_EQ(fileID, 2005);
    EXPECT_EQ(pathID, 0);

    SetPersistentReferenceHooks(PersistentReferenceHooks());
}

TEST(StreamedTransfer, CloningWritesReadsAndRedirectsReferences)
{
    // The pieces in the order object cloning uses them: memory blocks, the writer with the cloning
    // flag, a memory reader over the same blocks, then the references redirected to the copies.
    Everything source = MakeEverything();
    source.m_Target.m_InstanceID = -10;
    BlockMemoryCacheWriter blocks(kMemSerialization);
    StreamedWriter writer;
    CachedBlockWriter& cursor = writer.Begin(kTransferCloning, StreamedWriter::kTargetPlatformUnset);
    cursor.InitWrite(blocks);
    writer.Transfer(source, "Base");
    // This length bounds the read below, and EndRead has to return the same number, which shows
    // that the reader consumed exactly what was written.
    uint64_t written = cursor.GetPosition();
    ASSERT_TRUE(cursor.CompleteWriting());

    MemoryCacherReadBlocks memory(blocks.GetBlocks(), int32_t(written), BlockMemoryCacheWriter::kBlockSize);
    StreamedReader reader(0x10000000 | kTransferCloning, kMemSerialization);
    reader.GetCachedReader().InitRead(memory, 0, written);
    Everything copy;
    reader.Transfer(copy, "Base");
    EXPECT_EQ(reader.GetCachedReader().EndRead(), written);

    dynamic_array<InstanceIDRemapPair> table(kMemSerialization);
    table.push_back({-10, -12});
    RemapFunctorTempRemapTable remap(table);
    PPtrRemapper remapper(kTransferCloning, true);
    remapper.SetGenerateIDFunctor(&remap);
    remapper.Transfer(copy, "Base");
    // The copy's reference went from -10 to -12, so the source is changed by hand to match; the
    // comparison then also shows that no other field was touched.
    source.m_Target.m_InstanceID = -12;
    ExpectSame(source, copy);
}
