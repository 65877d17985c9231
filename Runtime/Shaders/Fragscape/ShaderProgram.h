#pragma once
// The compiled variants of one stage of a pass and the choice among them.
//
// A Program holds one ProgramVariant per keyword combination the shader was compiled for. Drawing asks
// FindVariant for the variant that best fits the enabled keywords; the answer is cached per requested
// keyword set, so after the first request a lookup is one probe of a small open-addressing table. A
// variant's GPU program is made on the device only when the variant is first chosen, so shaders with
// many variants cost device work only for the variants in use; a variant whose program cannot be made
// is remembered as unsupported and avoided from then on.
//
// Main thread (the thread that applies passes); only the reference count is atomic.
#include <atomic>
#include <cstdint>
#include <memory>

#include "Runtime/Core/Memory/dynamic_array.h"
#include "Runtime/Core/Memory/EngineString.h"
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/GfxDevice/GpuProgramParameterTable.h"
#include "Runtime/GfxDevice/VertexChannelBindings.h"
#include "Runtime/Shaders/ShaderKeywords.h"

class GfxDevice;

namespace Fragscape
{
// One compiled keyword combination of a program. Owned by its Program; destroyed through the device.
class ProgramVariant
{
public:
    ProgramVariant(const char* source, GfxDevice* device);
    ~ProgramVariant();
    ProgramVariant(const ProgramVariant&) = delete;
    ProgramVariant& operator=(const ProgramVariant&) = delete;

    // Creates the GPU program from the source on first use; afterwards does nothing. What the device
    // reflects (parameters, vertex inputs) replaces what the parse gave, and the source is dropped.
    void EnsureGpuProgram();

    GpuProgramParameterTable& GetParams() { return *m_Params; }
    const GpuProgramParameterTable& GetParams() const { return *m_Params; }
    VertexChannelBindings& GetChannels() { return m_Channels; }
    GpuProgram* GetGpuProgram() const { return m_GpuProgram; }
    // For a program made elsewhere (tests, the player's own programs); the variant owns it from now.
    void SetGpuProgram(GpuProgram* program) { m_GpuProgram = program; }
    const ShaderKeywordSet& GetKeywords() const { return m_Keywords; }
    void SetKeywords(const ShaderKeywordSet& keywords) { m_Keywords = keywords; }
    const EngineString& GetSource() const { return m_Source; }
    const EngineString& GetDebugName() const { return m_DebugName; }

private:
    std::unique_ptr<GpuProgramParameterTable> m_Params;
    VertexChannelBindings m_Channels;
    GpuProgram* m_GpuProgram = nullptr;
    ShaderKeywordSet m_Keywords;
    EngineString m_Source;
    EngineString m_DebugName;
    GfxDevice* m_Device;
};

// Requested keyword set to chosen variant (null: no variant fits). Open addressing with triangular
// probing (b, b+1, b+3, b+6 ...) over a power-of-two bucket count that doubles before it would be
// more than half full; the set {all ones, 0} marks an empty bucket.
class VariantCache
{
public:
    VariantCache() { Clear(); }
    // True when key is cached; variant then holds the answer.
    bool Find(const ShaderKeywordSet& key, ProgramVariant*& variant) const;
    void Insert(const ShaderKeywordSet& key, ProgramVariant* variant);
    // Back to 32 empty buckets.
    void Clear();
    size_t Size() const { return m_Count; }

private:
    struct Bucket
    {
        ShaderKeywordSet key;
        ProgramVariant* variant;
    };
    size_t FindBucket(const ShaderKeywordSet& key) const;
    void Grow();

    dynamic_array<Bucket> m_Buckets;
    size_t m_Count = 0;
};

// The status FindVariant reports.
enum FindVariantStatus : int32_t
{
    kFindVariantOK = 0,
    // The chosen variant's GPU program could not be made: its keyword sets are now listed unsupported
    // and the caller is to check the pass's programs again; the next request picks another variant.
    kFindVariantRetry = 2,
};

class Program
{
public:
    // Room for variantCount variants; stage is the program's slot in its pass (0-5). device may be
    // null (no rendering): then no GPU program is ever created.
    Program(int variantCount, int32_t stage, GfxDevice* device);

    void Retain() { m_RefCount.fetch_add(1, std::memory_order_relaxed); }
    // Drops one reference; the last one destroys the program and its variants.
    void Release();
    int32_t RefCount() const { return m_RefCount.load(std::memory_order_relaxed); }

    // Takes ownership. A variant whose GPU program exists and is unsupported (on a real renderer) is
    // destroyed at once and its keyword set listed unsupported.
    void AddVariant(ProgramVariant* variant);
    // The variant for the requested set, creating its GPU program on first choice; null when none fits.
    ProgramVariant* FindVariant(const ShaderKeywordSet& requested, ShaderKeywordSet& used, FindVariantStatus& status);
    // The index of the best-scoring supported variant, -1 when none: each requested keyword the variant
    // has gains 1, each keyword it has that was not requested costs 16; ties go to the earlier one.
    int FindBestVariantIndex(const ShaderKeywordSet& requested) const;
    bool IsUsable() const { return m_NeedsValidation && !m_Variants.empty(); }
    void AddUnsupportedKeywordSet(const ShaderKeywordSet& keywords);
    // Clears the cache, then destroys every variant whose keyword set equals one of the listed ones.
    void RemoveVariantsWithKeywords(const ShaderKeywordSet* sets, size_t count);
    void UpdateShadowKeywordFlag();

    size_t VariantCount() const { return m_Variants.size(); }
    ProgramVariant* GetVariant(size_t i) const { return m_Variants[i]; }
    const dynamic_array<ShaderKeywordSet>& GetUnsupportedKeywordSets() const { return m_Unsupported; }
    int32_t GetGpuProgramID() const { return m_GpuProgramID; }
    void SetGpuProgramID(int32_t id) { m_GpuProgramID = id; }
    int32_t GetStage() const { return m_Stage; }
    bool UsesShadowKeywords() const { return m_UsesShadowKeywords; }
    const VariantCache& GetCache() const { return m_Cache; }

private:
    ~Program();
    bool IsUnsupported(const ShaderKeywordSet& keywords) const;
    bool CountsUnsupported(const GpuProgram* program) const;
    void DestroyVariant(ProgramVariant* variant);

    dynamic_array<ProgramVariant*> m_Variants;
    dynamic_array<ShaderKeywordSet> m_Keywords;
    VariantCache m_Cache;
    int32_t m_GpuProgramID = -1;
    int32_t m_Stage;
    dynamic_array<ShaderKeywordSet> m_Unsupported;
    bool m_NeedsValidation = false;
    bool m_UsesShadowKeywords = false;
    std::atomic<int32_t> m_RefCount{1};
    GfxDevice* m_Device;
};
} // namespace Fragscape
