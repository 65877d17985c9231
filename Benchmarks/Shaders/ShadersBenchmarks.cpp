#include <benchmark/benchmark.h>

#include <string>
#include <unordered_map>
#include <vector>

#include <xxhash.h>

#include "Runtime/Core/Memory/Memory.h"
#include "Runtime/Core/Utilities/Hashes.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/PropertyLookup.h"
#include "Runtime/Shaders/PropertySheet.h"
#include "Runtime/Shaders/ShaderGlobalState.h"

namespace
{
// Names as materials use them: a few hundred, looked up in a scrambled order.
std::vector<std::string> PropertyNames()
{
    std::vector<std::string> names;
    for (int i = 0; i < 400; ++i)
        names.push_back("_Property" + std::to_string(i * 7919 % 400) + "Tex");
    return names;
}

void BM_PropertyNameToID(benchmark::State& state)
{
    std::vector<std::string> names = PropertyNames();
    for (const std::string& name : names)
        FastPropertyName::NameToID(name.c_str());
    size_t i = 0;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(FastPropertyName::NameToID(names[i].c_str()));
        i = i + 1 == names.size() ? 0 : i + 1;
    }
    state.SetItemsProcessed(int64_t(state.iterations()));
}
BENCHMARK(BM_PropertyNameToID);

// Peer: the same names in a hash map keyed by std::string, looked up from the same C strings (so
// both sides build the key from a C string, as callers hand one in).
void BM_Peer_UnorderedMapLookup(benchmark::State& state)
{
    std::vector<std::string> names = PropertyNames();
    std::unordered_map<std::string, int> ids;
    for (const std::string& name : names)
        ids.emplace(name, int(ids.size()));
    size_t i = 0;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(ids.find(names[i].c_str())->second);
        i = i + 1 == names.size() ? 0 : i + 1;
    }
    state.SetItemsProcessed(int64_t(state.iterations()));
}
BENCHMARK(BM_Peer_UnorderedMapLookup);

// A material sheet of 30 properties (10 floats, 10 vectors, 10 textures with their auxiliaries);
// looks up each float in turn through the material and the global sheet. Goal: under 20 ns.
void BM_LookupFloatIn30PropertySheet(benchmark::State& state)
{
    Fragscape::PropertySheet sheet(kMemShader);
    std::vector<FastPropertyName> floats;
    for (int i = 0; i < 10; ++i)
    {
        FastPropertyName name{FastPropertyName::NameToID(("_BenchFloat" + std::to_string(i)).c_str())};
        sheet.SetFloat(name, float(i));
        sheet.SetVector(FastPropertyName{FastPropertyName::NameToID(("_BenchVector" + std::to_string(i)).c_str())},
                        Vector4f(1, 2, 3, 4));
        sheet.GetOrAddTextureProperty(FastPropertyName{FastPropertyName::NameToID(("_BenchTex" + std::to_string(i)).c_str())});
        floats.push_back(name);
    }
    const ShaderGlobalState& global = GetShaderGlobalState();
    size_t i = 0;
    PropertyLocation location;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(LookupFloatProperty(&sheet, global, floats[i], &location));
        benchmark::DoNotOptimize(location);
        i = i + 1 == floats.size() ? 0 : i + 1;
    }
    state.SetItemsProcessed(int64_t(state.iterations()));
}
BENCHMARK(BM_LookupFloatIn30PropertySheet);

std::vector<uint8_t> HashInput(size_t size)
{
    std::vector<uint8_t> bytes(size);
    uint32_t x = 1;
    for (uint8_t& byte : bytes)
    {
        x = x * 1664525u + 1013904223u;
        byte = uint8_t(x >> 24);
    }
    return bytes;
}

void BM_MurmurHash2A(benchmark::State& state)
{
    std::vector<uint8_t> bytes = HashInput(size_t(state.range(0)));
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(bytes.data());
        benchmark::DoNotOptimize(MurmurHash2A(bytes.data(), bytes.size(), 0x9747b28c));
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
}
BENCHMARK(BM_MurmurHash2A)->Arg(64)->Arg(4096);

// Peer: 32-bit xxHash over the same bytes with the same seed.
void BM_Peer_XXH32(benchmark::State& state)
{
    std::vector<uint8_t> bytes = HashInput(size_t(state.range(0)));
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(bytes.data());
        benchmark::DoNotOptimize(XXH32(bytes.data(), bytes.size(), 0x9747b28c));
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
}
BENCHMARK(BM_Peer_XXH32)->Arg(64)->Arg(4096);
} // namespace
