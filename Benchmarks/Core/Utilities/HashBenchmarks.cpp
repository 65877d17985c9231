// Our hashes beside xxHash in one run: throughput on a 64 KiB buffer, and time per key for short keys
// of 8, 16 and 64 bytes (the keys the engine hashes most: names, cell coordinates, small records).
#include <benchmark/benchmark.h>

#include <xxhash.h>

#include <cstdint>
#include <vector>

#include "Runtime/Core/Utilities/Hashes.h"
#include "Runtime/Core/Utilities/SpookyHash.h"

namespace
{
// Filled once, on the first call, from a fixed seed, so all hashes read the same bytes in every
// run. Its 64 KiB is the upper limit for the lengths given to Run.
const std::vector<uint8_t>& Buffer()
{
    static std::vector<uint8_t> buffer = []
    {
        std::vector<uint8_t> bytes(64 * 1024);
        uint32_t seed = 0x9E3779B9;
        for (uint8_t& b : bytes)
        {
            seed = seed * 1664525 + 1013904223;
            // Takes the top byte because the low bits of such a generator repeat quickly: with an
            // odd multiplier and increment the lowest bit just alternates.
            b = uint8_t(seed >> 24);
        }
        return bytes;
    }();
    return buffer;
}

// The hash is a template parameter, so the lambda itself can be inlined rather than called through
// a pointer. Buffer() is called before the loop to keep the fill out of the timing. Each pass
// hashes the same first length bytes.
template <class Hash> void Run(benchmark::State& state, Hash hash)
{
    const uint8_t* data = Buffer().data();
    size_t length = size_t(state.range(0));
    for (auto _ : state)
        benchmark::DoNotOptimize(hash(data, length));
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(length));
}

void BM_Crc32(benchmark::State& state)
{
    Run(state, [](const uint8_t* p, size_t n) { return Crc32Finish(Crc32Update(Crc32Begin(), p, n)); });
}
void BM_MurmurHash2A(benchmark::State& state)
{
    Run(state, [](const uint8_t* p, size_t n) { return MurmurHash2A(p, n, 0x9747B28C); });
}
void BM_MurmurHash64A(benchmark::State& state)
{
    Run(state, [](const uint8_t* p, size_t n) { return MurmurHash64A(p, n, 0xdeadbeef186726feull); });
}
void BM_SpookyHash128(benchmark::State& state)
{
    Run(state,
        [](const uint8_t* p, size_t n)
        {
            uint64_t h1 = 0, h2 = 0;
            SpookyHash128(p, n, &h1, &h2);
            // Folding both halves into one value keeps the whole 128-bit result in use.
            // BM_Peer_XXH3_128 does the same, so the two carry equal extra cost.
            return h1 ^ h2;
        });
}
void BM_Peer_XXH32(benchmark::State& state)
{
    Run(state, [](const uint8_t* p, size_t n) { return XXH32(p, n, 0); });
}
void BM_Peer_XXH64(benchmark::State& state)
{
    Run(state, [](const uint8_t* p, size_t n) { return XXH64(p, n, 0); });
}
void BM_Peer_XXH3_64(benchmark::State& state)
{
    Run(state, [](const uint8_t* p, size_t n) { return XXH3_64bits(p, n); });
}
void BM_Peer_XXH3_128(benchmark::State& state)
{
    Run(state,
        [](const uint8_t* p, size_t n)
        {
            XXH128_hash_t h = XXH3_128bits(p, n);
            return h.low64 ^ h.high64;
        });
}
} // namespace

// Lengths in bytes. The last is the whole of Buffer(), so a larger one needs a larger buffer.
#define ZENTU_HASH_BENCHMARK(name) BENCHMARK(name)->Arg(8)->Arg(16)->Arg(64)->Arg(64 * 1024)
ZENTU_HASH_BENCHMARK(BM_Crc32);
ZENTU_HASH_BENCHMARK(BM_MurmurHash2A);
ZENTU_HASH_BENCHMARK(BM_MurmurHash64A);
ZENTU_HASH_BENCHMARK(BM_SpookyHash128);
ZENTU_HASH_BENCHMARK(BM_Peer_XXH32);
ZENTU_HASH_BENCHMARK(BM_Peer_XXH64);
ZENTU_HASH_BENCHMARK(BM_Peer_XXH3_64);
ZENTU_HASH_BENCHMARK(BM_Peer_XXH3_128);
