/*
 * Compares two ways of finding the program variant for a keyword set: the program's own lookup and
 * a standard hash map. Both sides use the same variants and requests, answer every request once
 * before timing, then cycle through the requests.
 */
#include <benchmark/benchmark.h>

#include <unordered_map>
#include <vector>

#include "Runtime/Shaders/Fragscape/ShaderProgram.h"

using namespace Fragscape;

namespace
{
// One variant for each subset of four keywords: 2^4 = 16.
constexpr int kVariantCount = 16;
// Must stay a power of two, because the loops wrap their index with a mask.
constexpr int kRequestCount = 64;

// Requests as drawing makes them: a few light and fog keywords in varying combinations.
std::vector<ShaderKeywordSet> Requests()
{
    std::vector<ShaderKeywordSet> requests;
    for (int i = 0; i < kRequestCount; ++i)
    {
        ShaderKeywordSet set;
        // Each set bit of i enables a keyword at three times its position: i = 37 (binary 100101)
        // enables 0, 6 and 15. Keywords 12 and 15 are in no variant, so some requests have no
        // exact match.
        for (int bit = 0; bit < 7; ++bit)
            if ((i >> bit) & 1)
                set.Enable(bit * 3);
        requests.push_back(set);
    }
    return requests;
}

// The caller must Release the program. Variant 5 (binary 0101), for example, carries keywords 0
// and 6.
Program* MakeProgram()
{
    Program* program = new Program(kVariantCount, 1, nullptr);
    for (int i = 0; i < kVariantCount; ++i)
    {
        ProgramVariant* variant = new ProgramVariant("!!GLES3", nullptr);
        ShaderKeywordSet set;
        for (int bit = 0; bit < 4; ++bit)
            if ((i >> bit) & 1)
                set.Enable(bit * 3);
        variant->SetKeywords(set);
        program->AddVariant(variant);
    }
    return program;
}

// A lookup once every request has been answered: the per-draw cost.
void BM_CachedVariantLookup(benchmark::State& state)
{
    Program* program = MakeProgram();
    const std::vector<ShaderKeywordSet> requests = Requests();
    ShaderKeywordSet used;
    FindVariantStatus status;
    // Untimed pass over every request, so the loop meets only repeated ones.
    for (const ShaderKeywordSet& request : requests)
        program->FindVariant(request, used, status);
    size_t i = 0;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(program->FindVariant(requests[i], used, status));
        benchmark::ClobberMemory();
        // Wraps without a division: (63 + 1) & 63 = 0.
        i = (i + 1) & (kRequestCount - 1);
    }
    program->Release();
}
BENCHMARK(BM_CachedVariantLookup);

struct KeywordSetKeyHash
{
    size_t operator()(const ShaderKeywordSet& set) const
    {
        // The factor keeps two equal words from cancelling to zero in the xor.
        return std::hash<uint64_t>()(set.words[0]) ^ (std::hash<uint64_t>()(set.words[1]) * 31);
    }
};
struct KeywordSetKeyEqual
{
    bool operator()(const ShaderKeywordSet& a, const ShaderKeywordSet& b) const { return a.Equals(b); }
};

// Peer: std::unordered_map from the requested set to the answer, filled with the same answers; the
// lookup also reports the used keyword set, as ours does.
void BM_Peer_UnorderedMapVariantLookup(benchmark::State& state)
{
    Program* program = MakeProgram();
    const std::vector<ShaderKeywordSet> requests = Requests();
    std::unordered_map<ShaderKeywordSet, ProgramVariant*, KeywordSetKeyHash, KeywordSetKeyEqual> map;
    for (const ShaderKeywordSet& request : requests)
    {
        const int index = program->FindBestVariantIndex(request);
        // A negative index means no variant, stored as null so that the map still has an entry for
        // the request.
        map[request] = index >= 0 ? program->GetVariant(size_t(index)) : nullptr;
    }
    ShaderKeywordSet used;
    size_t i = 0;
    for (auto _ : state)
    {
        auto found = map.find(requests[i]);
        ProgramVariant* variant = found != map.end() ? found->second : nullptr;
        // Without a variant, the request itself is reported as the used set.
        used = variant != nullptr ? variant->GetKeywords() : requests[i];
        benchmark::DoNotOptimize(variant);
        benchmark::DoNotOptimize(used);
        benchmark::ClobberMemory();
        i = (i + 1) & (kRequestCount - 1);
    }
    // The map holds plain pointers obtained from the program, so this comes after the last lookup.
    program->Release();
}
BENCHMARK(BM_Peer_UnorderedMapVariantLookup);
} // namespace
