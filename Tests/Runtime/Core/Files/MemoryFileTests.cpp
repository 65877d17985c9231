/*
 * Tests the storage behind memory files and the MemoryFile object that works on it. One storage
 * class splits its bytes into fixed blocks allocated on demand, the other keeps one buffer that
 * may belong to the caller. MemoryFile adds a position and an open mode, and several of them can
 * share one reference-counted data object. The tests give up their own reference with Release once
 * the files and threads using the data are done. Much of the checking concerns bytes nobody wrote,
 * which must read as zero even when the heap hands back used memory.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "Runtime/Core/Files/MemoryFile.h"
#include "Runtime/Core/Files/MemoryFileData.h"
#include "Runtime/Core/Memory/Memory.h"

namespace
{
// Offsets in the tests are chosen against this block size: block 0 covers 0 to 8191, block 1
// covers 8192 to 16383 and block 2 covers 16384 to 24575.
constexpr uint64_t kBlock = 8192;

// The caller owns the first reference and must end with Release(kMemFile).
MultiBlocksMemoryFileData* NewBlocks()
{
    return ZentuNew<MultiBlocksMemoryFileData>(kMemFile, kMemFile, kBlock);
}

// Leaves freed blocks full of a pattern, so memory handed out again uncleared would show it.
void DirtyTheHeap()
{
    // All eight blocks are held before the first is freed. Freeing each one at once could hand
    // back the same memory every time and dirty a single block.
    std::vector<void*> blocks;
    for (int i = 0; i < 8; ++i)
    {
        void* block = AllocateWithLabel(kBlock, 16, kMemFile);
        std::memset(block, 0xAB, kBlock);
        blocks.push_back(block);
    }
    for (void* block : blocks)
        FreeWithLabel(block, kMemFile);
}

bool AllZero(const std::vector<uint8_t>& bytes)
{
    for (uint8_t b : bytes)
    {
        if (b != 0)
            return false;
    }
    return true;
}
} // namespace

TEST(MultiBlocksMemoryFileData, SparseWritesAllocateOnlyTheBlocksWrittenAndReadZerosElsewhere)
{
    MultiBlocksMemoryFileData* data = NewBlocks();
    // This has to come before the first write, because that write allocates the block whose
    // unwritten bytes are checked.
    DirtyTheHeap();
    EXPECT_EQ(data->Write(20000, 10, "0123456789"), 10u);
    EXPECT_EQ(data->GetSize(), 20010u);
    // Offset 20000 falls in block 2, so blocks 0 and 1 stay unallocated although the size is
    // 20010.
    EXPECT_EQ(data->GetAllocatedBlockCount(), 1u);

    std::vector<uint8_t> bytes(20010, 0xFF);
    EXPECT_EQ(data->Read(0, bytes.size(), bytes.data()), 20010u);
    // The range covers two kinds of gap: blocks 0 and 1, which have no memory, and bytes 16384 to
    // 19999, which share the written block and must have been cleared.
    EXPECT_TRUE(AllZero(std::vector<uint8_t>(bytes.begin(), bytes.begin() + 20000)));
    EXPECT_EQ(std::memcmp(bytes.data() + 20000, "0123456789", 10), 0);

    // Writing across a block boundary keeps both halves.
    EXPECT_EQ(data->Write(kBlock - 2, 4, "wxyz"), 4u);
    char across[4];
    EXPECT_EQ(data->Read(kBlock - 2, 4, across), 4u);
    EXPECT_EQ(std::memcmp(across, "wxyz", 4), 0);
    // A read past the end is cut short: from 20005 to the size of 20010 leaves 5 bytes.
    EXPECT_EQ(data->Read(20005, 100, bytes.data()), 5u);
    data->Release(kMemFile);
}

TEST(MultiBlocksMemoryFileData, CutBytesDoNotComeBackWhenTheFileGrows)
{
    MultiBlocksMemoryFileData* data = NewBlocks();
    std::vector<uint8_t> pattern(20000, 0x5A);
    data->Write(0, pattern.size(), pattern.data());
    data->SetLength(10000);
    EXPECT_EQ(data->GetSize(), 10000u);
    // 20000 bytes took three blocks. A length of 10000 ends inside block 1, so block 2 is given
    // back.
    EXPECT_EQ(data->GetAllocatedBlockCount(), 2u);
    std::vector<uint8_t> kept(10000);
    EXPECT_EQ(data->Read(0, kept.size(), kept.data()), 10000u);
    EXPECT_EQ(kept, std::vector<uint8_t>(10000, 0x5A));

    data->SetLength(20000);
    std::vector<uint8_t> regrown(10000, 0xFF);
    EXPECT_EQ(data->Read(10000, regrown.size(), regrown.data()), 10000u);
    // Bytes 10000 to 16383 lie in the block that was kept and still held 0x5A before the cut, so
    // they must be cleared. The bytes after them belong to the dropped block.
    EXPECT_TRUE(AllZero(regrown));
    data->Release(kMemFile);
}

TEST(MultiBlocksMemoryFileData, LockYieldsTheWholeContents)
{
    MultiBlocksMemoryFileData* data = NewBlocks();
    // A non-null start value shows that Lock itself stores null when there is no content.
    void* bytes = reinterpret_cast<void*>(1);
    EXPECT_TRUE(data->Lock(&bytes));
    EXPECT_EQ(bytes, nullptr);
    data->Unlock(bytes);

    std::vector<uint8_t> content(3 * kBlock);
    for (size_t i = 0; i < content.size(); ++i)
        content[i] = uint8_t(i * 7);
    data->Write(0, content.size(), content.data());
    // The content spans three blocks, yet Lock has to present it through one pointer as a
    // continuous run.
    EXPECT_TRUE(data->Lock(&bytes));
    EXPECT_EQ(std::memcmp(bytes, content.data(), content.size()), 0);
    data->Unlock(bytes);
    data->Release(kMemFile);
}

TEST(SingleBlockMemoryFileData, CallersBufferBoundsTheWrites)
{
    char buffer[100] = {};
    // The buffer lives on the stack, and the final false says that the data object does not own
    // it.
    SingleBlockMemoryFileData* data = ZentuNew<SingleBlockMemoryFileData>(kMemFile, kMemFile, buffer, 100, false);
    std::vector<char> fifty(50, 'w');
    // Writes are clipped to the caller's 100 bytes: 50 bytes at offset 80 store 20, and at offset
    // 100 nothing fits.
    EXPECT_EQ(data->Write(80, 50, fifty.data()), 20u);
    EXPECT_EQ(data->Write(100, 50, fifty.data()), 0u);
    EXPECT_EQ(data->Write(0, 0, fifty.data()), 0u);
    EXPECT_EQ(buffer[99], 'w');
    EXPECT_EQ(data->GetSize(), 100u);

    // Growing past the caller's buffer moves the contents into owned memory.
    data->SetLength(150);
    char tail[60];
    EXPECT_EQ(data->Read(90, 60, tail), 60u);
    // The read starts at offset 90, so tail[9] is byte 99, the last one written, and tail[10] is
    // byte 100, the first one added by growing.
    EXPECT_EQ(tail[9], 'w');
    EXPECT_EQ(tail[10], 0);
    void* bytes = nullptr;
    data->Lock(&bytes);
    EXPECT_NE(bytes, static_cast<void*>(buffer));
    data->Unlock(bytes);
    data->Release(kMemFile);
}

TEST(SingleBlockMemoryFileData, GapsAreClearedAndReservedDataStartsEmpty)
{
    DirtyTheHeap();
    SingleBlockMemoryFileData* data = ZentuNew<SingleBlockMemoryFileData>(kMemFile, kMemFile, nullptr, 4096, false);
    EXPECT_EQ(data->GetSize(), 0u);
    // Offset 3000 lies within the reserved 4096 bytes, so no growth is needed, but the reserved
    // memory in front of it must be cleared.
    EXPECT_EQ(data->Write(3000, 2, "hi"), 2u);
    std::vector<uint8_t> gap(3000, 0xFF);
    EXPECT_EQ(data->Read(0, gap.size(), gap.data()), 3000u);
    EXPECT_TRUE(AllZero(gap));

    // Offset 10000 exceeds the reservation and forces the buffer to grow. The gap runs from 3002,
    // just after "hi", to 9999.
    data->Write(10000, 1, "x");
    std::vector<uint8_t> grown(10000 - 3002, 0xFF);
    EXPECT_EQ(data->Read(3002, grown.size(), grown.data()), grown.size());
    EXPECT_TRUE(AllZero(grown));

    // Shrinking to 1 and growing again must wipe bytes 1 to 3001, including the old "hi" at 3000
    // and 3001.
    data->SetLength(1);
    data->SetLength(3002);
    std::vector<uint8_t> shrunk(3001, 0xFF);
    data->Read(1, shrunk.size(), shrunk.data());
    EXPECT_TRUE(AllZero(shrunk));
    data->Release(kMemFile);
}

TEST(MemoryFile, ReadsWritesAndSeeksWithinTheLength)
{
    // With null data the file supplies its own storage, so it is valid and writable at once.
    MemoryFile file(kMemFile, nullptr, kFileReadWrite);
    ASSERT_TRUE(file.IsValid());
    std::vector<char> thousand(1000, 'k');
    uint64_t count = 0;
    EXPECT_TRUE(file.Write(thousand.size(), thousand.data(), &count));
    EXPECT_EQ(count, 1000u);
    EXPECT_EQ(file.GetPosition(), 1000u);

    char buffer[16];
    // Reading at the end succeeds with a count of 0, and ReadAt leaves the position alone.
    EXPECT_TRUE(file.ReadAt(1000, 16, buffer, &count));
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(file.GetPosition(), 1000u);
    EXPECT_TRUE(file.ReadAt(990, 16, buffer, &count));
    EXPECT_EQ(count, 10u);

    // From the end, the offset is subtracted: 1000 - 100 gives 900. An offset of -1 would
    // therefore land on 1001, past the end, and is refused below.
    EXPECT_TRUE(file.Seek(100, kFileOriginEnd));
    EXPECT_EQ(file.GetPosition(), 900u);
    EXPECT_TRUE(file.Seek(50, kFileOriginCurrent));
    EXPECT_EQ(file.GetPosition(), 950u);
    EXPECT_FALSE(file.Seek(1001, kFileOriginBegin));
    EXPECT_FALSE(file.Seek(-1, kFileOriginEnd));
    // 950 - 951 would be negative. A refused seek leaves the position at 950.
    EXPECT_FALSE(file.Seek(-951, kFileOriginCurrent));
    EXPECT_EQ(file.GetPosition(), 950u);
    // An unknown origin counts from the beginning: the result is 1000, whereas counting from the
    // current position would give 1950.
    EXPECT_TRUE(file.Seek(1000, FileOrigin(9)));
    EXPECT_EQ(file.GetPosition(), 1000u);

    EXPECT_TRUE(file.SetLength(10));
    EXPECT_EQ(file.GetSize(), 10u);
    // Cutting the length does not pull the position back, so it can lie beyond the end.
    EXPECT_EQ(file.GetPosition(), 1000u);
}

TEST(MemoryFile, ModesGateReadingAndWriting)
{
    MultiBlocksMemoryFileData* data = NewBlocks();
    data->Write(0, 4, "data");
    struct Case
    {
        FileOpenMode mode;
        bool canRead;
        bool canWrite;
    };
    const Case cases[] = {
        {kFileRead, true, false}, {kFileWrite, false, true}, {kFileReadWrite, true, true}, {kFileAppend, false, true}};
    for (const Case& c : cases)
    {
        // A new file per mode shares the same data. Each one drops its reference at the end of the
        // loop body, which the count of 1 after the loop confirms.
        MemoryFile file(kMemFile, data, c.mode);
        char buffer[4];
        uint64_t count = 0;
        EXPECT_EQ(file.ReadAt(0, 4, buffer, &count), c.canRead) << c.mode;
        EXPECT_EQ(file.WriteAt(0, 4, "DATA", &count), c.canWrite) << c.mode;
        EXPECT_EQ(file.SetLength(4), c.canWrite) << c.mode;
    }
    EXPECT_EQ(data->GetRefCount(), 1);

    MemoryFile closed(kMemFile, data, kFileReadWrite);
    EXPECT_TRUE(closed.Close());
    EXPECT_FALSE(closed.IsValid());
    char byte;
    uint64_t count = 0;
    EXPECT_FALSE(closed.Read(1, &byte, &count));
    EXPECT_FALSE(closed.Write(1, "x", &count));
    EXPECT_FALSE(closed.Seek(0, kFileOriginBegin));
    EXPECT_EQ(closed.GetSize(), 0u);
    data->Release(kMemFile);
}

// Writers fill whole records with one byte value; a reader must never see a record that mixes two.
TEST(MemoryFile, ReadersNeverSeePartOfAWrite)
{
    // Three full blocks plus 100 bytes make 24676 bytes in four blocks, so one write takes several
    // copies and a reader could slip in between them without a lock.
    constexpr uint64_t kRecord = 3 * kBlock + 100;
    MultiBlocksMemoryFileData* data = NewBlocks();
    std::vector<uint8_t> initial(kRecord, 0);
    data->Write(0, kRecord, initial.data());

    std::atomic<bool> done{false};
    std::atomic<int> torn{0};
    std::thread reader(
        [&]
        {
            // Reader and writer use separate file objects and have just the data in common, so the
            // exclusion has to work through the data.
            MemoryFile file(kMemFile, data, kFileRead);
            std::vector<uint8_t> seen(kRecord);
            while (!done.load())
            {
                uint64_t count = 0;
                file.ReadAt(0, kRecord, seen.data(), &count);
                for (uint8_t b : seen)
                {
                    if (b != seen[0])
                    {
                        torn.fetch_add(1);
                        break;
                    }
                }
            }
        });
    {
        MemoryFile file(kMemFile, data, kFileWrite);
        std::vector<uint8_t> record(kRecord);
        for (int i = 1; i <= 300; ++i)
        {
            // Values run from 1 to 255, then 0 at i = 256. Neighbouring records differ, so a mix
            // of two shows up as unequal bytes.
            std::memset(record.data(), i & 0xFF, record.size());
            uint64_t count = 0;
            file.WriteAt(0, kRecord, record.data(), &count);
        }
    }
    done.store(true);
    // The reader must have ended before the data is released, since it works on the same object.
    reader.join();
    EXPECT_EQ(torn.load(), 0);
    data->Release(kMemFile);
}
