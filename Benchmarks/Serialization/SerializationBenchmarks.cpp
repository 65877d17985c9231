// FileCacherRead with the streamed reader over 256 MB of mixed fields, beside fread of the same file;
// and the type-tree-driven reader over arrays of growing length, whose cost must grow linearly.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <unistd.h>
#include <vector>

#include "Runtime/Core/Memory/EngineString.h"
#include "Runtime/Serialization/BlockMemoryCacheWriter.h"
#include "Runtime/Serialization/FileCacherRead.h"
#include "Runtime/Serialization/MemoryCacherReadBlocks.h"
#include "Runtime/Serialization/SafeReader.h"
#include "Runtime/Serialization/StreamedReader.h"
#include "Runtime/Serialization/StreamedWriter.h"
#include "Runtime/Serialization/TypeTreeBuilder.h"
#include "Tests/Runtime/Serialization/SerializationTestSupport.h"

namespace
{
// One record of mixed fields, the shape of a typical component: integers, floats, a flag with its
// alignment, a short name.
struct Record
{
    int32_t m_ID = 0;
    float m_Position[3] = {};
    uint8_t m_Flag = 0;
    int16_t m_Layer = 0;
    double m_Time = 0;
    uint64_t m_Mask = 0;
    EngineString m_Name;

    static const char* GetTypeString() { return "Record"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        // One Transfer serves both writing and reading, so the order of these calls is the byte
        // layout of a record. A field added or moved here changes the file and gRecordBytes
        // together.
        transfer.Transfer(m_ID, "m_ID");
        transfer.Transfer(m_Position[0], "x");
        transfer.Transfer(m_Position[1], "y");
        transfer.Transfer(m_Position[2], "z");
        transfer.Transfer(m_Flag, "m_Flag");
        // The one-byte flag, and below it the two-byte layer, are each followed by an alignment
        // step. Writer and reader both pass through it, which keeps their positions in step.
        transfer.Align();
        transfer.Transfer(m_Layer, "m_Layer");
        transfer.Align();
        transfer.Transfer(m_Time, "m_Time");
        transfer.Transfer(m_Mask, "m_Mask");
        transfer.Transfer(m_Name, "m_Name");
    }
};

// An upper limit of 268,435,456 bytes; the file holds whole runs of records and may end a little
// below it.
const uint64_t kFileSize = 256ull << 20;
const char* const kFilePath = "/tmp/zentu-serialization-benchmark.bin";
// Serialized size of one record, zero until WriteRecordFile has run. The read loop steps by it, so
// every record must have the same length.
uint64_t gRecordBytes = 0;

// A 256 MB file of records (a repeated run of 1024 different ones), written once per run.
void WriteRecordFile()
{
    std::vector<uint8_t> run;
    for (int i = 0; i < 1024; ++i)
    {
        Record record;
        record.m_ID = i;
        record.m_Position[0] = float(i) * 0.5f;
        record.m_Flag = uint8_t(i & 1);
        record.m_Layer = int16_t(i % 32);
        record.m_Time = i * 0.25;
        record.m_Mask = ~uint64_t(i);
        // The name always has eight characters, seven from the prefix and one letter, so records
        // differ in content but not in size. Record 27 gets the letter 'b', since 27 % 26 = 1.
        record.m_Name = EngineString("object ") + char('a' + i % 26);
        std::vector<uint8_t> bytes = WriteStreamed(record);
        // Overwritten on each pass with the same value, because the only field of variable length
        // has a fixed length here.
        gRecordBytes = bytes.size();
        run.insert(run.end(), bytes.begin(), bytes.end());
    }
    FILE* file = std::fopen(kFilePath, "wb");
    // The test looks ahead by a full run, so a run that would cross kFileSize is not started and
    // the file never ends inside a record.
    for (uint64_t written = 0; written + run.size() <= kFileSize; written += run.size())
        std::fwrite(run.data(), 1, run.size(), file);
    std::fclose(file);
}

// The record file, written on first use and removed when the program ends.
struct RecordFile
{
    RecordFile() { WriteRecordFile(); }
    ~RecordFile() { unlink(kFilePath); }
};

uint64_t RecordFileSize()
{
    // This must come first: constructing the static writes the file and sets gRecordBytes, which
    // the next line divides by.
    static RecordFile file;
    // Repeats the writer's rounding. With records of 60 bytes, for example, a run is 61,440 bytes,
    // 4369 runs fit, and the size is 268,431,360.
    uint64_t runs = kFileSize / (gRecordBytes * 1024);
    return runs * gRecordBytes * 1024;
}

void BM_StreamedReaderOverFileCacher(benchmark::State& state)
{
    // Called before the loop so that writing the file on first use is not timed.
    uint64_t size = RecordFileSize();
    for (auto _ : state)
    {
        // Built anew on each pass, as the peer reopens its file, and given the same 7168 as the
        // peer's buffer. Declared before the reader, it is destroyed after it.
        FileCacherRead cacher(kFilePath, 7168);
        StreamedReader reader(kNoTransferFlags, kMemSerialization);
        reader.GetCachedReader().InitRead(cacher, 0, size);
        Record record;
        int64_t sum = 0;
        // The counter only decides how many records to read; the reader advances by itself, and
        // EndRead below confirms that the two agree.
        for (uint64_t at = 0; at < size; at += gRecordBytes)
        {
            reader.Transfer(record, "Base");
            // Using two fields keeps the decoded values alive. A run of 1024 records adds 523,776
            // from the IDs and 15,872 from the layers.
            sum += record.m_ID + record.m_Layer;
        }
        benchmark::DoNotOptimize(sum);
        if (reader.GetCachedReader().EndRead() != size)
            state.SkipWithError("the records were not read to the end");
    }
    state.SetBytesProcessed(int64_t(state.iterations() * size));
}

void BM_FreadOfTheSameBytes(benchmark::State& state)
{
    uint64_t size = RecordFileSize();
    std::vector<uint8_t> buffer(7168);
    for (auto _ : state)
    {
        FILE* file = std::fopen(kFilePath, "rb");
        uint64_t total = 0;
        size_t got;
        // Ends once the expected size is reached, or on a read that returns nothing, so a short
        // file or a read error cannot loop forever.
        while (total < size && (got = std::fread(buffer.data(), 1, buffer.size(), file)) > 0)
        {
            total += got;
            benchmark::DoNotOptimize(buffer.data());
        }
        std::fclose(file);
    }
    state.SetBytesProcessed(int64_t(state.iterations() * size));
}

// ----- type-tree-driven reading of long arrays -----

struct Names
{
    std::vector<EngineString> m_Names;
    std::vector<int32_t> m_Values;
    static const char* GetTypeString() { return "Names"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Names, "m_Names");
        transfer.Transfer(m_Values, "m_Values");
    }
};

void BM_SafeReaderOverLongArrays(benchmark::State& state)
{
    Names stored;
    for (int64_t i = 0; i < state.range(0); ++i)
    {
        // Lengths cycle from 0 to 8, so empty strings occur and the elements have no common
        // stride: the reader has to walk them one by one.
        stored.m_Names.push_back(EngineString(size_t(i % 9), 'n'));
        stored.m_Values.push_back(int32_t(i));
    }
    TypeTree tree;
    // The tree is generated from the same type that is read back, so stored and requested fields
    // match in name and order.
    GenerateTypeTree(stored, tree);
    std::vector<uint8_t> bytes = WriteStreamed(stored);
    dynamic_array<uint8_t*> blockList(kMemSerialization);
    // The blocks are pointers into bytes, not copies, so bytes must neither grow nor go away while
    // the cacher is in use. For 600 bytes the list holds offsets 0, 256 and 512, the last block
    // having 88 valid bytes.
    for (uint64_t at = 0; at < bytes.size(); at += 256)
        blockList.push_back(bytes.data() + at);
    MemoryCacherReadBlocks cacher(blockList.data(), int32_t(bytes.size()), 256);

    SafeReader::Statistics statistics;
    for (auto _ : state)
    {
        SafeReader reader;
        reader.Begin(tree.Root(), 0, bytes.size(), kNoTransferFlags, kMemSerialization).InitRead(cacher, 0, bytes.size());
        Names read;
        reader.Transfer(read, "Base");
        reader.GetCachedReader().EndRead();
        // Each pass replaces the previous figures, so the counters after the loop describe one
        // pass of one fresh reader, not a total.
        statistics = reader.GetStatistics();
        benchmark::DoNotOptimize(read.m_Names.data());
    }
    // An element here is one name plus one value, as both arrays have the same length. For linear
    // cost this ratio should stay level as the arrays grow.
    state.counters["comparisons/element"] = double(statistics.nameComparisons) / double(state.range(0));
    state.counters["skips/element"] = double(statistics.nodeSkips) / double(state.range(0));
    state.SetComplexityN(state.range(0));
}
} // namespace

BENCHMARK(BM_StreamedReaderOverFileCacher)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_FreadOfTheSameBytes)->Unit(benchmark::kMillisecond)->MinTime(2.0);
// Runs lengths 1000, 10,000, 100,000 and 1,000,000 and fits the times to a linear curve, using the
// N given to SetComplexityN.
BENCHMARK(BM_SafeReaderOverLongArrays)->RangeMultiplier(10)->Range(1000, 1000000)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);
