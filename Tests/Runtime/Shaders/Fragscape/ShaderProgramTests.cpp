/*
 * Exercises how a Program keeps its keyword variants, scores them against a request, creates GPU
 * programs on demand and remembers the answers. The tests build variants through ProgramHandle and
 * look them up with FindVariant, which reports the keywords it settled on and a status through
 * output arguments. CountingDevice counts creations and destructions, which is how a test tells a
 * remembered answer from new work and sees who disposes of a variant. A device has to outlive the
 * handle that uses it, so it is declared first. The final test drives VariantCache alone, with
 * made-up pointers.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Shaders/Fragscape/ShaderProgram.h"

using namespace Fragscape;

namespace
{
// Keyword indices of built-in names: SPOT and SHADOWS_SCREEN.
constexpr int kSpot = 0;
constexpr int kShadowsScreen = 7;
constexpr int kFogLinear = 40; // any keyword no variant has

// Builds a set from keyword indices. Set({}) is the set without keywords, used both for the plain
// variant and for a request that asks for nothing.
ShaderKeywordSet Set(std::initializer_list<int> keywords)
{
    ShaderKeywordSet set;
    for (int keyword : keywords)
        set.Enable(keyword);
    return set;
}

// Builds programs on a GL-family renderer: texts containing "FAIL" give a program that reports itself
// unsupported; every creation and sub-program destruction is counted.
class CountingDevice : public GfxDevice
{
public:
    CountingDevice() { m_Renderer = kGfxRendererOpenGLES3; }
    // A failure is reported through SetFailed and not through a null return, so a failed creation
    // still counts in created.
    GpuProgram* CreateGpuProgram(const GpuProgramSource& source, GpuProgramCreateOutput& output) override
    {
        ++created;
        GpuProgram* program = new GpuProgram();
        program->SetFailed(std::string(source.text).find("FAIL") != std::string::npos);
        // Exactly one reflected parameter, so a test can recognise the device's table by its size
        // of 1.
        output.GetParams().AddVectorParam("_Reflected", 0, 0, 4, -1, nullptr);
        return program;
    }
    void DestroySubProgram(ShaderSubProgram* subProgram) override
    {
        ++destroyedSubPrograms;
        // The base class still does its own part after the count, so counting does not change what
        // happens to the sub-program.
        GfxDevice::DestroySubProgram(subProgram);
    }
    int created = 0;
    int destroyedSubPrograms = 0;
};

// Holds one reference to a Program, taken at construction and given back by Release in the
// destructor. Keep it as a local and do not copy it: both copies would release the same program.
struct ProgramHandle
{
    // The device goes to the Program only. deviceRef stays null, so a test whose variants need the
    // device sets deviceRef before its first Add.
    explicit ProgramHandle(GfxDevice* device = nullptr) : program(new Program(4, 1, device)) {}
    ~ProgramHandle() { program->Release(); }
    // Hands the new variant over to the program and returns the pointer for identity checks only.
    // The caller must not delete it, and it is dead once the program has removed the variant.
    ProgramVariant* Add(const ShaderKeywordSet& keywords, const char* source = "!!GLES3 ok")
    {
        ProgramVariant* variant = new ProgramVariant(source, device());
        variant->SetKeywords(keywords);
        program->AddVariant(variant);
        return variant;
    }
    GfxDevice* device() const { return deviceRef; }
    Program* program;
    GfxDevice* deviceRef = nullptr;
};

// One scoring case: expected is the index into variants, which is also the order in which they are
// added.
struct ScoreCase
{
    const char* what;
    std::vector<ShaderKeywordSet> variants;
    ShaderKeywordSet request;
    int expected;
};
} // namespace

// Example: for the request {0, 40}, variant {0} has one match and variant {} has none, so index 1
// wins. For the request {}, the same variant {0} has only an unrequested keyword, so index 0 wins.
// Keyword 100 lies past the first 64-bit word of a set, and so checks that both words are scored.
TEST(ShaderProgramVariants, BestVariantPrefersMatchesAndPunishesExtras)
{
    const ScoreCase cases[] = {
        {"a matching keyword beats none", {Set({}), Set({kSpot})}, Set({kSpot, kFogLinear}), 1},
        {"an extra keyword costs more than nothing gains", {Set({}), Set({kSpot})}, Set({}), 0},
        {"an unrequested shadow keyword loses", {Set({kSpot, kShadowsScreen}), Set({kSpot})}, Set({kSpot}), 1},
        {"equal sets: the first wins", {Set({kSpot}), Set({kSpot})}, Set({kSpot}), 0},
        {"keywords in the second word count", {Set({}), Set({100})}, Set({100}), 1},
        {"only extras: the fewest extras win", {Set({kSpot, kFogLinear}), Set({kFogLinear})}, Set({}), 1},
    };
    for (const ScoreCase& c : cases)
    {
        // A new program for each case keeps the indices starting at 0. No device is needed, since
        // scoring alone creates no GPU program.
        ProgramHandle handle;
        for (const ShaderKeywordSet& keywords : c.variants)
            handle.Add(keywords);
        EXPECT_EQ(c.expected, handle.program->FindBestVariantIndex(c.request)) << c.what;
    }
    // With no variants the answer is -1, which cannot be mistaken for the first index.
    ProgramHandle empty;
    EXPECT_EQ(-1, empty.program->FindBestVariantIndex(Set({})));
}

TEST(ShaderProgramVariants, LookupCreatesTheGpuProgramOnceAndCaches)
{
    CountingDevice device;
    ProgramHandle handle(&device);
    handle.deviceRef = &device;
    ProgramVariant* plain = handle.Add(Set({}));
    ProgramVariant* spot = handle.Add(Set({kSpot}));

    ShaderKeywordSet used;
    FindVariantStatus status;
    // No variant has keyword 40, so the request and the answer differ: used receives the variant's
    // own set {0}, not the requested {0, 40}.
    EXPECT_EQ(spot, handle.program->FindVariant(Set({kSpot, kFogLinear}), used, status));
    EXPECT_EQ(kFindVariantOK, status);
    EXPECT_TRUE(used.Equals(Set({kSpot})));
    EXPECT_EQ(1, device.created);
    // The device's reflection replaces the parse's table, and the source is dropped.
    EXPECT_EQ(1u, spot->GetParams().GetValueParams().size());
    EXPECT_TRUE(spot->GetSource().empty());

    // The same request again must leave created at 1. Only the request for the plain variant
    // raises it to 2.
    EXPECT_EQ(spot, handle.program->FindVariant(Set({kSpot, kFogLinear}), used, status));
    EXPECT_TRUE(used.Equals(Set({kSpot})));
    EXPECT_EQ(1, device.created);
    EXPECT_EQ(plain, handle.program->FindVariant(Set({}), used, status));
    EXPECT_EQ(2, device.created);
    // Three lookups with two different requests leave two entries.
    EXPECT_EQ(2u, handle.program->GetCache().Size());
}

TEST(ShaderProgramVariants, FailedGpuProgramAsksForARetryAndIsAvoidedAfterwards)
{
    CountingDevice device;
    ProgramHandle handle(&device);
    handle.deviceRef = &device;
    ProgramVariant* plain = handle.Add(Set({}));
    ProgramVariant* broken = handle.Add(Set({kSpot}), "!!GLES3 FAIL");

    ShaderKeywordSet used;
    FindVariantStatus status;
    // The failing variant itself is returned, with a status that tells the caller to ask again.
    // Nothing is cached, since a cached answer would bring the broken variant back on the next
    // call.
    EXPECT_EQ(broken, handle.program->FindVariant(Set({kSpot, kFogLinear}), used, status));
    EXPECT_EQ(kFindVariantRetry, status);
    // One failed lookup records two keyword sets, whereas a variant refused by AddVariant records
    // one.
    EXPECT_EQ(2u, handle.program->GetUnsupportedKeywordSets().size());
    EXPECT_EQ(0u, handle.program->GetCache().Size());

    // The same request now passes over the variant {0} and settles for the plain one, so used
    // comes back empty.
    EXPECT_EQ(plain, handle.program->FindVariant(Set({kSpot, kFogLinear}), used, status));
    EXPECT_EQ(kFindVariantOK, status);
    EXPECT_TRUE(used.Equals(Set({})));
}

TEST(ShaderProgramVariants, VariantWithUnsupportedProgramIsNotAdded)
{
    CountingDevice device;
    ProgramHandle handle(&device);
    ProgramVariant* variant = new ProgramVariant("!!GLES3 FAIL", &device);
    variant->SetKeywords(Set({kSpot}));
    // Creating the GPU program before AddVariant makes the failure known by the time the variant
    // is handed over.
    variant->EnsureGpuProgram();
    handle.program->AddVariant(variant);
    EXPECT_EQ(0u, handle.program->VariantCount());
    EXPECT_FALSE(handle.program->IsUsable());
    // The refused variant is destroyed through the device inside AddVariant, while the handle is
    // still alive, so the variant pointer must not be used after that call.
    EXPECT_EQ(1, device.destroyedSubPrograms);
    ASSERT_EQ(1u, handle.program->GetUnsupportedKeywordSets().size());
}

TEST(ShaderProgramVariants, RemovingVariantsClearsTheCache)
{
    CountingDevice device;
    ProgramHandle handle(&device);
    handle.deviceRef = &device;
    handle.Add(Set({}));
    ProgramVariant* spot = handle.Add(Set({kSpot}));
    ShaderKeywordSet used;
    FindVariantStatus status;
    // Fills the cache first, so that the removal below has a stored pointer to the spot variant to
    // clear.
    EXPECT_EQ(spot, handle.program->FindVariant(Set({kSpot}), used, status));

    const ShaderKeywordSet remove = Set({kSpot});
    handle.program->RemoveVariantsWithKeywords(&remove, 1);
    EXPECT_EQ(1, device.destroyedSubPrograms);
    EXPECT_EQ(1u, handle.program->VariantCount());
    EXPECT_EQ(0u, handle.program->GetCache().Size());
    // The cache holds plain pointers, so an entry left behind would return the destroyed variant.
    // Scoring afresh finds the plain variant instead.
    ProgramVariant* answer = handle.program->FindVariant(Set({kSpot}), used, status);
    ASSERT_NE(nullptr, answer);
    EXPECT_TRUE(answer->GetKeywords().Equals(Set({})));
}

TEST(ShaderProgramVariants, DestroyingTheProgramHandsEveryVariantToTheDevice)
{
    CountingDevice device;
    {
        // The inner scope releases the program before the count is read. Neither variant was ever
        // looked up, so the count of 2 covers variants that had no GPU program requested.
        ProgramHandle handle(&device);
        handle.deviceRef = &device;
        handle.Add(Set({}));
        handle.Add(Set({kSpot}));
    }
    EXPECT_EQ(2, device.destroyedSubPrograms);
}

// The flag is brought up to date by UpdateShadowKeywordFlag, called here after each Add. Keyword 0
// leaves it false and keyword 7 sets it.
TEST(ShaderProgramVariants, ShadowKeywordFlagFollowsTheVariants)
{
    ProgramHandle handle;
    handle.Add(Set({kSpot}));
    handle.program->UpdateShadowKeywordFlag();
    EXPECT_FALSE(handle.program->UsesShadowKeywords());
    handle.Add(Set({kShadowsScreen}));
    handle.program->UpdateShadowKeywordFlag();
    EXPECT_TRUE(handle.program->UsesShadowKeywords());
}

TEST(VariantCache, KeepsEveryAnswerAcrossGrowth)
{
    VariantCache cache;
    std::vector<ProgramVariant*> answers;
    for (int i = 0; i < 300; ++i)
    {
        ShaderKeywordSet key;
        // The multiplier is odd, so the products stay distinct modulo 2^64 and no two of the 300
        // keys are equal. The second word varies as well, so both words take part in the
        // comparison.
        key.words[0] = uint64_t(i) * 0x9E3779B97F4A7C15ull;
        key.words[1] = uint64_t(i & 3);
        // Null answers ("nothing fits") are cached like any other.
        cache.Insert(key, i % 5 == 0 ? nullptr : reinterpret_cast<ProgramVariant*>(uintptr_t(i + 1) * 16));
    }
    EXPECT_EQ(300u, cache.Size());
    for (int i = 0; i < 300; ++i)
    {
        ShaderKeywordSet key;
        key.words[0] = uint64_t(i) * 0x9E3779B97F4A7C15ull;
        key.words[1] = uint64_t(i & 3);
        // Starts as 1, which no stored answer can be: answers are null or multiples of 16, such as
        // 32 for i = 1. A Find that returns true without writing its output is caught this way.
        // The pointers are only compared, never dereferenced.
        ProgramVariant* found = reinterpret_cast<ProgramVariant*>(1);
        ASSERT_TRUE(cache.Find(key, found)) << i;
        EXPECT_EQ(i % 5 == 0 ? nullptr : reinterpret_cast<ProgramVariant*>(uintptr_t(i + 1) * 16), found) << i;
    }
    ShaderKeywordSet missing;
    // The stored keys have at most 3 in the second word, so this key cannot match one of them.
    missing.words[1] = 99;
    ProgramVariant* found = nullptr;
    EXPECT_FALSE(cache.Find(missing, found));
    cache.Clear();
    EXPECT_EQ(0u, cache.Size());
}
