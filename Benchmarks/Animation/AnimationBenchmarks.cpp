// The chained allocator serving 10,000 small records (24 bytes, alignment 8, each written once) beside
// a bare pointer bump over one buffer doing the same bounds test, alignment and write, and beside
// malloc/free. Then a streamed read of a clip muscle constant holding 100,000 floats into a chained
// allocator that reserved the constant's stored size: the "blocks" counter is the number of heap
// blocks the read took (the memory manager's allocation counter for the Animation label).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "Runtime/Animation/ChainedAllocator.h"
#include "Runtime/Animation/ClipMuscleConstant.h"
#include "Runtime/Core/Memory/Memory.h"
#include "Tests/Runtime/Animation/AnimationTransferSupport.h"

namespace
{
constexpr int kRecords = 10000;
constexpr size_t kRecordSize = 24;
constexpr size_t kRecordAlignment = 8;

struct Record
{
    uint64_t a, b, c;
};

void ChainedAllocatorRecords(benchmark::State& state)
{
    kinemot::memory::ChainedAllocator allocator;
    for (auto _ : state)
    {
        for (int i = 0; i < kRecords; ++i)
        {
            Record* record = static_cast<Record*>(allocator.Allocate(kRecordSize, kRecordAlignment));
            record->a = uint64_t(i);
            benchmark::DoNotOptimize(record);
        }
        benchmark::ClobberMemory();
        allocator.Reset();
    }
    state.SetItemsProcessed(state.iterations() * kRecords);
}
BENCHMARK(ChainedAllocatorRecords);

// The same records from a chain that reserved their total first: one block.
void ChainedAllocatorReservedRecords(benchmark::State& state)
{
    kinemot::memory::ChainedAllocator allocator;
    for (auto _ : state)
    {
        allocator.Reserve(kRecords * (kRecordSize + kRecordAlignment - 1));
        for (int i = 0; i < kRecords; ++i)
        {
            Record* record = static_cast<Record*>(allocator.Allocate(kRecordSize, kRecordAlignment));
            record->a = uint64_t(i);
            benchmark::DoNotOptimize(record);
        }
        benchmark::ClobberMemory();
        allocator.Reset();
    }
    state.SetItemsProcessed(state.iterations() * kRecords);
}
BENCHMARK(ChainedAllocatorReservedRecords);

// The peer: one buffer, a position, the same bounds test and alignment, no blocks.
void PointerBumpRecords(benchmark::State& state)
{
    std::vector<uint8_t> buffer(kRecords * (kRecordSize + kRecordAlignment));
    for (auto _ : state)
    {
        uint8_t* position = buffer.data();
        uint8_t* const end = buffer.data() + buffer.size();
        for (int i = 0; i < kRecords; ++i)
        {
            if (position + kRecordSize + kRecordAlignment - 1 > end)
                position = buffer.data();
            uintptr_t aligned = (reinterpret_cast<uintptr_t>(position) + kRecordAlignment - 1) & ~(kRecordAlignment - 1);
            Record* record = reinterpret_cast<Record*>(aligned);
            position = reinterpret_cast<uint8_t*>(aligned) + kRecordSize;
            record->a = uint64_t(i);
            benchmark::DoNotOptimize(record);
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kRecords);
}
BENCHMARK(PointerBumpRecords);

void MallocFreeRecords(benchmark::State& state)
{
    std::vector<void*> records(kRecords);
    for (auto _ : state)
    {
        for (int i = 0; i < kRecords; ++i)
        {
            Record* record = static_cast<Record*>(std::malloc(kRecordSize));
            record->a = uint64_t(i);
            records[i] = record;
            benchmark::DoNotOptimize(record);
        }
        benchmark::ClobberMemory();
        for (void* record : records)
            std::free(record);
    }
    state.SetItemsProcessed(state.iterations() * kRecords);
}
BENCHMARK(MallocFreeRecords);

constexpr uint32_t kFloats = 100000;

struct StoredConstant
{
    std::vector<uint8_t> bytes;
    uint64_t size = 0;
};

const StoredConstant& Stored()
{
    static StoredConstant stored = [] {
        StoredConstant result;
        kinemot::memory::ChainedAllocator allocator;
        kinemot::ClipMuscleConstant* constant = kinemot::CreateClipMuscleConstant(allocator);
        WriteWithAllocator(*constant, &allocator); // gives the constant its Clip
        float* samples = static_cast<float*>(allocator.Allocate(kFloats * 4, 4));
        for (uint32_t i = 0; i < kFloats; ++i)
            samples[i] = float(i) * 0.25f;
        constant->m_Clip->m_DenseClip.m_SampleArray.Set(samples);
        constant->m_Clip->m_DenseClip.m_SampleCount = kFloats;
        result.bytes = WriteWithAllocator(*constant, &allocator);
        result.size = kinemot::ComputeClipMuscleConstantSize(*constant);
        return result;
    }();
    return stored;
}

void StreamedClipConstantRead(benchmark::State& state)
{
    const StoredConstant& stored = Stored();
    ByteVectorCacher cacher(stored.bytes, 16384);
    uint64_t blocks = 0;
    for (auto _ : state)
    {
        const uint64_t before = GetLabelAllocationCount(kMemAnimation);
        kinemot::memory::ChainedAllocator allocator;
        allocator.Reserve(size_t(stored.size));
        kinemot::ClipMuscleConstant* constant = kinemot::CreateClipMuscleConstant(allocator);
        StreamedReader reader(kNoTransferFlags, kMemSerialization);
        reader.SetUserData(&allocator);
        reader.GetCachedReader().InitRead(cacher, 0, stored.bytes.size());
        reader.Transfer(*constant, "Base");
        reader.GetCachedReader().EndRead();
        benchmark::DoNotOptimize(constant->m_Clip->m_DenseClip.m_SampleArray.Get()[kFloats - 1]);
        blocks = GetLabelAllocationCount(kMemAnimation) - before;
    }
    state.counters["blocks"] = double(blocks);
    state.SetBytesProcessed(state.iterations() * int64_t(stored.bytes.size()));
}
BENCHMARK(StreamedClipConstantRead);

// The peer: the same bytes read into a std::vector<float> by the same reader kind.
void StreamedVectorPeer(benchmark::State& state)
{
    const StoredConstant& stored = Stored();
    std::vector<float> floats(kFloats);
    std::vector<uint8_t> bytes(4 + kFloats * 4);
    std::memcpy(bytes.data(), &kFloats, 4);
    ByteVectorCacher cacher(bytes, 16384);
    for (auto _ : state)
    {
        std::vector<float> values;
        StreamedReader reader(kNoTransferFlags, kMemSerialization);
        reader.GetCachedReader().InitRead(cacher, 0, bytes.size());
        reader.TransferSTLStyleArray(values);
        reader.GetCachedReader().EndRead();
        benchmark::DoNotOptimize(values[kFloats - 1]);
    }
    state.SetBytesProcessed(state.iterations() * int64_t(stored.bytes.size()));
}
BENCHMARK(StreamedVectorPeer);
} // namespace
