/*
 * Stores the compiled variants of one shader stage and picks the best one for a requested keyword
 * set. FindVariant asks the cache first, then scores the variants, makes the chosen one's GPU
 * program and caches the answer. A variant whose program fails on a real renderer has its keyword
 * set put in the unsupported list, which the scoring skips. The cache holds plain pointers to
 * variants owned by the Program, so it has to be emptied before variants are destroyed.
 * Destruction goes through the device, which hands each record back to a callback installed here.
 */
#include "Runtime/Shaders/Fragscape/ShaderProgram.h"

#include <bit>

#include "Runtime/Core/Utilities/StartupCallbacks.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Shaders/Fragscape/ShaderParser.h"

namespace Fragscape
{
namespace
{
// A renderer of kind "none" builds no programs, so an unsupported program there says nothing.
bool IsRealRenderer(const GfxDevice* device)
{
    // Both a missing device and a device of kind none fail this test, so neither can mark a
    // keyword set as unsupported.
    return device != nullptr && device->GetRenderer() != kGfxRendererNone;
}

uint64_t KeywordSetHash(const ShaderKeywordSet& set)
{
    // Only the first word is hashed. Sets that differ just in words[1] start at the same bucket
    // and are told apart by Equals during probing.
    uint64_t h = set.words[0] * 4097u + 0x7ED55D16u;
    h = h ^ (h >> 19) ^ 0xC761C23Cu;
    h = h * 33u + 0x165667B1u;
    return h;
}

bool IsEmptyKey(const ShaderKeywordSet& key)
{
    return key.words[0] == ~uint64_t(0) && key.words[1] == 0;
}

// Must be a power of two: FindBucket uses size - 1 as a bit mask, and Grow keeps the property by
// doubling.
constexpr size_t kInitialBuckets = 32;

void DestroyProgramVariantRecord(ShaderSubProgram* record)
{
    // Undoes the cast made in DestroyVariant. The cast is valid only for records that started out
    // as a ProgramVariant.
    delete reinterpret_cast<ProgramVariant*>(record);
}

void InstallVariantDestroyer(void*)
{
    GfxDevice::SetSubProgramDestroyer(DestroyProgramVariantRecord);
}

void RemoveVariantDestroyer(void*)
{
    GfxDevice::SetSubProgramDestroyer(nullptr);
}

InitCleanupRegistration s_DestroyerCallbacks(InstallVariantDestroyer, RemoveVariantDestroyer);

// Keywords 6, 7 and 8: SHADOWS_DEPTH, SHADOWS_SCREEN, SHADOWS_CUBE.
constexpr uint64_t kShadowKeywordBits = (1u << 6) | (1u << 7) | (1u << 8);
} // namespace

// ---- ProgramVariant ----------------------------------------------------------------------------------------

ProgramVariant::ProgramVariant(const char* source, GfxDevice* device)
    : m_Params(std::make_unique<GpuProgramParameterTable>()), m_Source(source), m_DebugName(GetCurrentShaderName()),
      m_Device(device)
{
}

ProgramVariant::~ProgramVariant()
{
    // The variant owns its GPU program. With a device, the device must destroy it; plain delete is
    // for a program set on a variant that has none.
    if (m_GpuProgram != nullptr)
    {
        if (m_Device != nullptr)
            m_Device->DestroyGpuProgram(m_GpuProgram);
        else
            delete m_GpuProgram;
    }
}

void ProgramVariant::EnsureGpuProgram()
{
    // A failed creation leaves m_GpuProgram null and the source in place, so a later call tries
    // again.
    if (m_GpuProgram != nullptr || m_Device == nullptr)
        return;
    GpuProgramSource source;
    // Borrows the text of m_Source, which therefore may be emptied only after CreateGpuProgram has
    // returned.
    source.text = m_Source.c_str();
    GpuProgramCreateOutput output;
    m_GpuProgram = m_Device->CreateGpuProgram(source, output);
    if (m_GpuProgram != nullptr)
        m_Device->SetGpuProgramDebugLabel(m_GpuProgram, m_DebugName.c_str());
    // The device's reflection is authoritative: it knows what the compiled program really reads.
    if (output.params != nullptr)
    {
        m_Params.reset(output.params);
        // m_Params owns the table now; clearing the pointer leaves output without a second claim
        // to it.
        output.params = nullptr;
    }
    if (output.channels != nullptr)
        m_Channels = *output.channels;
    if (m_GpuProgram != nullptr)
        m_Source = EngineString();
}

// ---- VariantCache -------------------------------------------------------------------------------------------

void VariantCache::Clear()
{
    // The resize leaves the buckets unwritten, so the loop below has to mark each one empty before
    // any probe reads it.
    m_Buckets.resize_uninitialized(kInitialBuckets);
    for (Bucket& bucket : m_Buckets)
    {
        bucket.key.words[0] = ~uint64_t(0);
        bucket.key.words[1] = 0;
        bucket.variant = nullptr;
    }
    m_Count = 0;
}

size_t VariantCache::FindBucket(const ShaderKeywordSet& key) const
{
    const size_t mask = m_Buckets.size() - 1;
    size_t bucket = KeywordSetHash(key) & mask;
    // Triangular probing visits every bucket of a power-of-two table, and the table is never more
    // than half full, so this ends at the key or at an empty bucket.
    for (size_t step = 1;; ++step)
    {
        const ShaderKeywordSet& stored = m_Buckets[bucket].key;
        if (stored.Equals(key) || IsEmptyKey(stored))
            return bucket;
        // The step grows by one each time. In a table of 32, a start at bucket 30 goes on to 31,
        // then 33 & 31 = 1, then 4.
        bucket = (bucket + step) & mask;
    }
}

bool VariantCache::Find(const ShaderKeywordSet& key, ProgramVariant*& variant) const
{
    if (IsEmptyKey(key))
        return false;
    const Bucket& bucket = m_Buckets[FindBucket(key)];
    if (IsEmptyKey(bucket.key))
        return false;
    // May be null: a cached null means that no variant fits, which is a different answer from not
    // being cached.
    variant = bucket.variant;
    return true;
}

void VariantCache::Grow()
{
    dynamic_array<Bucket> old(std::move(m_Buckets));
    m_Buckets = dynamic_array<Bucket>();
    m_Buckets.resize_uninitialized(old.size() * 2);
    for (Bucket& bucket : m_Buckets)
    {
        bucket.key.words[0] = ~uint64_t(0);
        bucket.key.words[1] = 0;
        bucket.variant = nullptr;
    }
    // Entries must be placed anew because the mask is wider: a hash ending in 40 sat at bucket 8
    // of 32 and starts at 40 of 64. m_Count stays, as no entry is added or lost.
    for (const Bucket& bucket : old)
        if (!IsEmptyKey(bucket.key))
            m_Buckets[FindBucket(bucket.key)] = bucket;
}

void VariantCache::Insert(const ShaderKeywordSet& key, ProgramVariant* variant)
{
    // The empty-bucket marker cannot be stored; such a request is simply answered uncached.
    if (IsEmptyKey(key))
        return;
    size_t index = FindBucket(key);
    if (!IsEmptyKey(m_Buckets[index].key))
    {
        // A known key gets its answer replaced in place and is not counted again.
        m_Buckets[index].variant = variant;
        return;
    }
    // With 32 buckets the 16th entry still fits (32 > 32 is false); the 17th gives 34 > 32 and
    // doubles the table first.
    if ((m_Count + 1) * 2 > m_Buckets.size())
    {
        Grow();
        // The index found before refers to the old table and is meaningless after Grow.
        index = FindBucket(key);
    }
    m_Buckets[index].key = key;
    m_Buckets[index].variant = variant;
    ++m_Count;
}

// ---- Program ------------------------------------------------------------------------------------------------

Program::Program(int variantCount, int32_t stage, GfxDevice* device)
    : m_Variants(kMemShader), m_Keywords(kMemShader), m_Stage(stage), m_Unsupported(kMemShader), m_Device(device)
{
    // Room for every variant up front: the build appends exactly this many at most.
    m_Variants.resize_uninitialized(variantCount);
    m_Variants.clear();
    m_Keywords.resize_uninitialized(variantCount);
    m_Keywords.clear();
}

Program::~Program()
{
    for (ProgramVariant* variant : m_Variants)
        DestroyVariant(variant);
}

void Program::Release()
{
    // fetch_sub answers the count before the drop, so 1 means this was the last reference. The
    // acquire-release order makes other holders' earlier writes visible before the delete.
    if (m_RefCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
        delete this;
}

void Program::DestroyVariant(ProgramVariant* variant)
{
    // The device may still use the variant's program on its own thread, so it decides when the record
    // goes; it hands it back to DestroyProgramVariantRecord.
    if (m_Device != nullptr)
        m_Device->DestroySubProgram(reinterpret_cast<ShaderSubProgram*>(variant));
    else
        delete variant;
}

bool Program::CountsUnsupported(const GpuProgram* program) const
{
    // A null program counts as unsupported too, so callers that allow programs not yet created
    // must test for null first.
    return (program == nullptr || !program->IsSupported()) && IsRealRenderer(m_Device);
}

void Program::AddVariant(ProgramVariant* variant)
{
    m_NeedsValidation = true;
    // A variant without a program is kept, since its program is made on first choice; without the
    // null test it would be rejected here on a real renderer.
    if (variant->GetGpuProgram() != nullptr && CountsUnsupported(variant->GetGpuProgram()))
    {
        // The keyword set lives in the variant, so it has to be recorded before the variant is
        // destroyed.
        m_Unsupported.push_back(variant->GetKeywords());
        DestroyVariant(variant);
        return;
    }
    // m_Variants and m_Keywords run in parallel: entry i of one belongs to entry i of the other,
    // and every change must touch both.
    m_Variants.push_back(variant);
    m_Keywords.push_back(variant->GetKeywords());
}

bool Program::IsUnsupported(const ShaderKeywordSet& keywords) const
{
    for (const ShaderKeywordSet& set : m_Unsupported)
        if (set.Equals(keywords))
            return true;
    return false;
}

int Program::FindBestVariantIndex(const ShaderKeywordSet& requested) const
{
    int best = -1;
    int bestScore = 0;
    for (size_t i = 0; i < m_Keywords.size(); ++i)
    {
        const ShaderKeywordSet& k = m_Keywords[i];
        if (IsUnsupported(k))
            continue;
        int score = 0;
        for (int w = 0; w < 2; ++w)
        {
            // For a request of A, B and C, a variant with A and B scores 2, one with no keywords
            // 0, and one with A, B, C and D 3 - 16 = -13.
            score += std::popcount(k.words[w] & requested.words[w]);
            score -= 16 * std::popcount(k.words[w] & ~requested.words[w]);
        }
        // The test for -1 lets the first candidate in even with a negative score, so a poor fit is
        // still preferred to none.
        if (best == -1 || score > bestScore)
        {
            best = static_cast<int>(i);
            bestScore = score;
        }
    }
    return best;
}

ProgramVariant* Program::FindVariant(const ShaderKeywordSet& requested, ShaderKeywordSet& used,
                                     FindVariantStatus& status)
{
    status = kFindVariantOK;
    used = requested;
    if (m_GpuProgramID == -1 && m_Variants.empty())
        return nullptr;
    ProgramVariant* cached = nullptr;
    if (m_Cache.Find(requested, cached))
    {
        // For a cached null, used stays equal to the requested set.
        if (cached != nullptr)
            used = cached->GetKeywords();
        return cached;
    }
    const int index = FindBestVariantIndex(requested);
    ProgramVariant* variant = index >= 0 ? m_Variants[index] : nullptr;
    if (variant != nullptr)
    {
        used = variant->GetKeywords();
        variant->EnsureGpuProgram();
        if (CountsUnsupported(variant->GetGpuProgram()))
        {
            AddUnsupportedKeywordSet(requested);
            // Listing the variant's own set is what makes FindBestVariantIndex skip it next time.
            // The failed choice is not cached, so the next request scores again.
            AddUnsupportedKeywordSet(variant->GetKeywords());
            status = kFindVariantRetry;
            m_NeedsValidation = true;
            return variant;
        }
    }
    // A null answer is cached as well, which saves scoring the variants again for a set that
    // nothing fits.
    m_Cache.Insert(requested, variant);
    return variant;
}

void Program::AddUnsupportedKeywordSet(const ShaderKeywordSet& keywords)
{
    if (!IsUnsupported(keywords))
        m_Unsupported.push_back(keywords);
}

void Program::RemoveVariantsWithKeywords(const ShaderKeywordSet* sets, size_t count)
{
    // The cache points at the variants destroyed below, so it must be emptied first.
    m_Cache.Clear();
    for (size_t s = 0; s < count; ++s)
    {
        for (size_t i = 0; i < m_Variants.size();)
        {
            if (!m_Keywords[i].Equals(sets[s]))
            {
                ++i;
                continue;
            }
            DestroyVariant(m_Variants[i]);
            // The last entry fills the gap and i does not advance, so the moved entry is checked
            // too. This changes the order of the variants, which decides ties in scoring.
            m_Variants[i] = m_Variants.back();
            m_Keywords[i] = m_Keywords.back();
            m_Variants.pop_back();
            m_Keywords.pop_back();
        }
    }
}

void Program::UpdateShadowKeywordFlag()
{
    // Recomputed from scratch over the current variants. Neither AddVariant nor
    // RemoveVariantsWithKeywords updates the flag, so it reflects the variants present at the last
    // call.
    m_UsesShadowKeywords = false;
    for (const ShaderKeywordSet& set : m_Keywords)
        if ((set.words[0] & kShadowKeywordBits) != 0)
            m_UsesShadowKeywords = true;
}
} // namespace Fragscape
