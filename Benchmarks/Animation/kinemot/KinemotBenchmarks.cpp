// Reading an offset-pointer array of 100,000 floats, streamed and through its stored type tree, beside
// a std::vector<float> read the same way by the same reader kind: the member's reads should cost what
// the container's do.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <vector>

#include "Runtime/Animation/kinemot/OffsetPtrArray.h"
#include "Tests/Runtime/Serialization/SerializationTestSupport.h"

namespace
{
// Serializes one record of 100,000 floats into a shared static byte vector, then times four ways
// of reading it back. Two benchmarks go straight through a StreamedReader, two through a
// SafeReadSession driven by a type tree generated from the same record. Each iteration makes a new
// reader and a new destination, so allocating and freeing the block is part of the measured time
// on both sides.
constexpr size_t kCount = 100000;

struct Record
{
    std::vector<float> m_Values;
    static const char* GetTypeString() { return "Record"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        // The tree read in TreeOffsetArray looks the field up by this same string, so the two must
        // change together.
        transfer.Transfer(m_Values, "m_Values");
    }
};

// The C library's heap, as std::vector's allocator uses it: both sides allocate, zero and fill a block.
class HeapAllocator final : public kinemot::memory::Allocator
{
public:
    void* Allocate(size_t size, size_t) override { return std::malloc(size); }
    void Deallocate(void* block) override { std::free(block); }
};

const Record& Source()
{
    // Element i holds i * 0.5, so the last one is 99999 * 0.5 = 49999.5, which a float holds
    // exactly.
    static Record record = [] {
        Record r;
        for (size_t i = 0; i < kCount; ++i)
            r.m_Values.push_back(float(i) * 0.5f);
        return r;
    }();
    return record;
}

const std::vector<uint8_t>& Bytes()
{
    static std::vector<uint8_t> bytes = WriteStreamed(const_cast<Record&>(Source()));
    return bytes;
}

void StreamedOffsetArray(benchmark::State& state)
{
    // Calling Bytes() here serializes the record before the timed loop starts.
    ByteVectorCacher cacher(Bytes(), 16384);
    HeapAllocator allocator;
    for (auto _ : state)
    {
        StreamedReader reader(kNoTransferFlags, kMemSerialization);
        reader.GetCachedReader().InitRead(cacher, 0, Bytes().size());
        uint32_t count = 0;
        OffsetPtr<float> values;
        OffsetPtrArray<float>(values, count, &allocator).TransferStreamedRead(reader);
        reader.GetCachedReader().EndRead();
        benchmark::DoNotOptimize(values.Get()[kCount - 1]);
        // Nothing else in the loop frees the block, so each pass must, or 400,000 bytes of floats
        // would leak per iteration. It comes after the last element is read.
        allocator.Deallocate(values.Get());
    }
}
BENCHMARK(StreamedOffsetArray);

void StreamedVectorPeer(benchmark::State& state)
{
    ByteVectorCacher cacher(Bytes(), 16384);
    for (auto _ : state)
    {
        std::vector<float> values;
        StreamedReader reader(kNoTransferFlags, kMemSerialization);
        reader.GetCachedReader().InitRead(cacher, 0, Bytes().size());
        reader.TransferSTLStyleArray(values);
        reader.GetCachedReader().EndRead();
        benchmark::DoNotOptimize(values[kCount - 1]);
    }
}
BENCHMARK(StreamedVectorPeer);

void TreeOffsetArray(benchmark::State& state)
{
    TypeTree tree;
    GenerateTypeTree(const_cast<Record&>(Source()), tree);
    HeapAllocator allocator;
    for (auto _ : state)
    {
        SafeReadSession session(tree, Bytes());
        SafeReader& reader = session.Reader();
        // TransferSafeReadField takes no allocator argument, so the allocator travels as the
        // reader's user data and must be set before the field is read.
        reader.SetUserData(&allocator);
        uint32_t count = 0;
        OffsetPtr<float> values;
        // No Record is being filled here, so the root is entered by hand and must be paired with
        // LeaveField before the session ends.
        reader.EnterField("Base", "Record", nullptr, true);
        OffsetPtrArray<float>::TransferSafeReadField(values, "m_Values", count, reader);
        reader.LeaveField();
        session.End();
        benchmark::DoNotOptimize(values.Get()[kCount - 1]);
        allocator.Deallocate(values.Get());
    }
}
BENCHMARK(TreeOffsetArray);

void TreeVectorPeer(benchmark::State& state)
{
    TypeTree tree;
    GenerateTypeTree(const_cast<Record&>(Source()), tree);
    for (auto _ : state)
    {
        Record read;
        SafeReadSession session(tree, Bytes());
        session.Reader().Transfer(read, "Base");
        session.End();
        benchmark::DoNotOptimize(read.m_Values[kCount - 1]);
    }
}
BENCHMARK(TreeVectorPeer);
} // namespace
