// The texture-id map beside std::unordered_map<int, void*> doing the same work in one run: inserting
// one million fresh ids (as CreateTextureID hands them out) into an empty map, and one million
// finds of present ids in maps of 10,000 and 1,000,000 textures, in a shuffled order. Then the cost
// of asking the device for a state object it already has (the path every shader pass takes).
// Beside them, textures coming and going: one million inserts and erases at a steady size.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <unordered_map>
#include <vector>

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/TextureIdMap.h"

namespace
{
const int kOperations = 1000000;

std::vector<int32_t> ShuffledIds(int count)
{
    std::vector<int32_t> ids(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i)
        ids[size_t(i)] = i + 1;
    std::shuffle(ids.begin(), ids.end(), std::mt19937(11));
    return ids;
}

// Ids to look up: kOperations draws from 1..count.
std::vector<int32_t> Lookups(int count)
{
    std::vector<int32_t> keys(kOperations);
    std::mt19937 random(5);
    for (int32_t& key : keys)
        key = int32_t(random() % uint32_t(count)) + 1;
    return keys;
}

int s_Record;

void BM_TextureIdMapInsert(benchmark::State& state)
{
    for (auto _ : state)
    {
        TextureIdMap map(kMemGfxDevice);
        for (int id = 1; id <= kOperations; ++id)
            map.InsertUnique(id, &s_Record);
        benchmark::DoNotOptimize(map.Size());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kOperations);
}

void BM_UnorderedMapInsertPeer(benchmark::State& state)
{
    for (auto _ : state)
    {
        std::unordered_map<int, void*> map;
        for (int id = 1; id <= kOperations; ++id)
            map.emplace(id, &s_Record);
        benchmark::DoNotOptimize(map.size());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kOperations);
}

void BM_TextureIdMapFind(benchmark::State& state)
{
    const int count = int(state.range(0));
    TextureIdMap map(kMemGfxDevice);
    for (int32_t id : ShuffledIds(count))
        map.Set(id, &s_Record);
    const std::vector<int32_t> keys = Lookups(count);
    for (auto _ : state)
    {
        for (int32_t key : keys)
            benchmark::DoNotOptimize(map.Find(key));
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kOperations);
}

void BM_UnorderedMapFindPeer(benchmark::State& state)
{
    const int count = int(state.range(0));
    std::unordered_map<int, void*> map;
    for (int32_t id : ShuffledIds(count))
        map[id] = &s_Record;
    const std::vector<int32_t> keys = Lookups(count);
    for (auto _ : state)
    {
        for (int32_t key : keys)
        {
            auto found = map.find(key);
            benchmark::DoNotOptimize(found == map.end() ? nullptr : found->second);
        }
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kOperations);
}

// Textures coming and going: a map of 10,000 live ids where each operation inserts the next id and
// erases the oldest (1,000,000 of each per run); no growth, so this is the insert and erase cost
// itself.
void BM_TextureIdMapChurn(benchmark::State& state)
{
    const int kLive = 10000;
    TextureIdMap map(kMemGfxDevice);
    int32_t next = 1;
    for (; next <= kLive; ++next)
        map.InsertUnique(next, &s_Record);
    for (auto _ : state)
    {
        for (int i = 0; i < kOperations; ++i, ++next)
        {
            map.InsertUnique(next, &s_Record);
            map.Erase(next - kLive);
        }
        benchmark::DoNotOptimize(map.Size());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kOperations);
}

void BM_UnorderedMapChurnPeer(benchmark::State& state)
{
    const int kLive = 10000;
    std::unordered_map<int, void*> map;
    int32_t next = 1;
    for (; next <= kLive; ++next)
        map.emplace(next, &s_Record);
    for (auto _ : state)
    {
        for (int i = 0; i < kOperations; ++i, ++next)
        {
            map.emplace(next, &s_Record);
            map.erase(next - kLive);
        }
        benchmark::DoNotOptimize(map.size());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kOperations);
}

// A device that has built the states of 200 passes; every call finds an existing object.
void BM_CreateStateHit(benchmark::State& state)
{
    GfxDevice device;
    std::vector<GfxBlendState> blends;
    std::vector<GfxRasterState> rasters;
    for (int pass = 0; pass < 200; ++pass)
    {
        GfxBlendState blend;
        blend.srcBlend = uint8_t(pass % 11);
        blend.dstBlend = uint8_t(pass / 11 % 11);
        blend.renderTargetWriteMask = uint32_t(pass % 16);
        blends.push_back(blend);
        rasters.emplace_back(pass % 3, pass / 3, 0.0f);
        device.CreateBlendState(blend);
        device.CreateRasterState(rasters.back());
    }
    size_t index = 0;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(device.CreateBlendState(blends[index]));
        benchmark::DoNotOptimize(device.CreateRasterState(rasters[index]));
        index = index + 1 == blends.size() ? 0 : index + 1;
    }
    // Two creations per iteration.
    state.SetItemsProcessed(int64_t(state.iterations()) * 2);
}
} // namespace

BENCHMARK(BM_TextureIdMapInsert)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UnorderedMapInsertPeer)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TextureIdMapFind)->Arg(10000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UnorderedMapFindPeer)->Arg(10000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TextureIdMapChurn)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UnorderedMapChurnPeer)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CreateStateHit);
