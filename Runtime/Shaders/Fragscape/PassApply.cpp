/*
 * Puts one pass of a shader on the graphics device: it picks a program variant per stage for the
 * global keywords, gathers parameter values from the material and the global state, then sets
 * blend, depth, raster and stencil state. Choosing variants can mark keyword sets unsupported and
 * start over, so it may change the pass. The fixed state is looked up in the pass by a key and has
 * to be prepared under that key first, either for a whole shader ahead of time or, for passes with
 * a per-draw key, during the apply itself.
 */
#include "Runtime/Shaders/Fragscape/PassApply.h"

#include <cstring>

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxThreadableDevice.h"
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/Shaders/PropertyLookup.h"
#include "Runtime/Shaders/PropertySheet.h"
#include "Runtime/Shaders/ShaderGlobalState.h"

namespace Fragscape
{
// When false, ApplyPassState leaves the stencil state alone and sends just the reference value.
bool g_ShaderPassStencilEnabled = true;

namespace
{
// The counter is raised before the comparison, so nine restarts can happen and the tenth retry
// fails the selection.
constexpr int kMaxRestarts = 10;
constexpr uint32_t kStateHashSeed = 0x9747b28c;
// The program kind the OpenGL ES device gives its GLSL programs.
constexpr int32_t kGlslProgramKind = 6;

// Device stage of each pass program slot (slot 0 is unused).
constexpr GpuProgramStage kSlotStages[kProgramSlotCount] = {kGpuProgramStageCount, kGpuProgramVertex,
                                                            kGpuProgramFragment,   kGpuProgramGeometry,
                                                            kGpuProgramHull,       kGpuProgramDomain};

// MurmurHash2 over 4-byte blocks read in machine order; the state keys never leave the process.
uint32_t MurmurHash2(const void* bytes, size_t length, uint32_t seed)
{
    const uint32_t m = 0x5bd1e995;
    // Mixing in the length makes inputs that differ only in trailing zero bytes start from
    // different values.
    uint32_t h = seed ^ uint32_t(length);
    const uint8_t* data = static_cast<const uint8_t*>(bytes);
    while (length >= 4)
    {
        uint32_t k;
        // Copying avoids an unaligned read, since the data pointer may have any alignment.
        std::memcpy(&k, data, 4);
        k *= m;
        k ^= k >> 24;
        k *= m;
        h = (h * m) ^ k;
        data += 4;
        length -= 4;
    }
    // The one to three bytes left over are folded in from the highest down: 7 bytes give one
    // block, then case 3 falls through to case 1, which does the multiply for all three.
    switch (length)
    {
    case 3:
        h ^= uint32_t(data[2]) << 16;
        [[fallthrough]];
    case 2:
        h ^= uint32_t(data[1]) << 8;
        [[fallthrough]];
    case 1:
        h ^= data[0];
        h *= m;
    }
    h ^= h >> 13;
    h *= m;
    h ^= h >> 15;
    return h;
}
} // namespace

// A missing vector reads as zeros and still counts as success, so callers cannot tell it from a
// real zero.
int SheetValueSource::GetVector(int32_t nameID, float out[4]) const
{
    const Vector4f* value = LookupVectorProperty(m_Material, m_Global, FastPropertyName{nameID}, nullptr);
    if (value == nullptr)
    {
        out[0] = out[1] = out[2] = out[3] = 0.0f;
        return 0;
    }
    std::memcpy(out, value, sizeof(float) * 4);
    return 0;
}

// A missing matrix becomes the identity (elements 0, 5, 10 and 15 set to one) and also counts as
// success.
int SheetValueSource::GetMatrix(int32_t nameID, float out[16]) const
{
    const Matrix4x4f* value = LookupMatrixProperty(m_Material, m_Global, FastPropertyName{nameID}, nullptr);
    if (value == nullptr)
    {
        std::memset(out, 0, sizeof(float) * 16);
        out[0] = out[5] = out[10] = out[15] = 1.0f;
        return 0;
    }
    std::memcpy(out, value, sizeof(float) * 16);
    return 0;
}

// Unlike the other getters this one reports a missing property, with -1, and then leaves both
// outputs untouched.
int SheetValueSource::GetTexture(int32_t nameID, int32_t dimension, TextureID& texture, int32_t& samplerState) const
{
    const PropertySheetTexEnv* env =
        LookupTextureProperty(m_Material, m_Global, FastPropertyName{nameID}, dimension, nullptr);
    if (env == nullptr)
        return -1;
    texture = env->effectiveTextureID;
    samplerState = 0;
    return 0;
}

int SheetValueSource::GetBuffer(int32_t nameID, int32_t& bufferID) const
{
    const int32_t* value = LookupBufferProperty(m_Material, m_Global, FastPropertyName{nameID}, nullptr);
    bufferID = value != nullptr ? *value : 0;
    return 0;
}

// Fills every slot of out, with null where the pass has no program or no variant was found. A
// missing variant does not end the loop, so out can hold usable variants even when the answer is
// false; callers must check the result first.
bool SelectPassPrograms(RuntimePass& pass, const ShaderKeywordSet& keywords, ProgramVariant* out[kProgramSlotCount],
                        bool* restarted)
{
    bool failed = false;
    int restarts = 0;
    for (int slot = 0; slot < kProgramSlotCount; ++slot)
    {
        out[slot] = nullptr;
        Program* program = pass.GetProgram(slot);
        if (program == nullptr)
            continue;
        ShaderKeywordSet used;
        FindVariantStatus status;
        ProgramVariant* variant = program->FindVariant(keywords, used, status);
        if (status == kFindVariantRetry)
        {
            // The failed variant is now listed unsupported; every program drops the variants of
            // those keyword sets before any stage is chosen again (dropping them after the choice
            // would free variants already chosen), so that the stages agree.
            if (++restarts < kMaxRestarts)
            {
                pass.AdoptUnsupportedKeywordSets();
                pass.ValidatePrograms();
                // Choices made before the restart may point at variants just dropped, so they are
                // cleared. Setting slot to -1 lets the loop increment resume at slot 0.
                for (int i = 0; i <= slot; ++i)
                    out[i] = nullptr;
                slot = -1;
                continue;
            }
            failed = true;
            continue;
        }
        if (variant == nullptr)
            failed = true;
        out[slot] = variant;
    }
    if (restarted != nullptr)
        *restarted = restarts > 0;
    // A GLSL program links both stages from one text: a fragment stage without its vertex half
    // cannot be bound.
    const GpuProgram* fragment =
        out[kFragmentProgramSlot] != nullptr ? out[kFragmentProgramSlot]->GetGpuProgram() : nullptr;
    if (out[kVertexProgramSlot] == nullptr && fragment != nullptr && fragment->GetKind() == kGlslProgramKind)
        failed = true;
    // The unsupported flag counts only after a restart, because adopting the failed keyword sets
    // may have changed the pass during this call.
    return !failed && !(restarts > 0 && pass.GetState().unsupported);
}

// Hashes the current float values, not the property IDs, in list order; the order must therefore
// stay the same for keys to match. An empty list gives key 0.
int32_t ComputeStatePropertyHash(const ParserList<int32_t>& properties, const PropertySheet* material,
                                 const ShaderGlobalState& global)
{
    if (properties.empty())
        return 0;
    ParserList<float> values;
    values.reserve(properties.size());
    for (int32_t id : properties)
        values.push_back(LookupFloatProperty(material, global, FastPropertyName{id}, nullptr));
    return int32_t(MurmurHash2(values.data(), values.size() * sizeof(float), kStateHashSeed));
}

// Looks each variant up once, without the restarts of SelectPassPrograms; slots without a variant
// add nothing to the hash.
uint32_t ComputeParameterHash(RuntimePass& pass, const ShaderKeywordSet& keywords, const PropertySheet* material,
                              const ShaderGlobalState& global)
{
    // The pass (8 bytes) and the keywords (16), padded so that the collected values start 16-byte
    // aligned as the parameter tables write them.
    constexpr size_t kHeaderBytes = 32;
    ProgramVariant* variants[kProgramSlotCount] = {};
    size_t size = kHeaderBytes;
    for (int slot = 0; slot < kProgramSlotCount; ++slot)
    {
        Program* program = pass.GetProgram(slot);
        if (program == nullptr)
            continue;
        ShaderKeywordSet used;
        FindVariantStatus status;
        variants[slot] = program->FindVariant(keywords, used, status);
        if (variants[slot] != nullptr)
        {
            variants[slot]->GetParams().FinalizeIfDirty();
            size += variants[slot]->GetParams().GetValueSize();
        }
    }
    // Small buffers (the common case) stay on the stack.
    constexpr size_t kStackBytes = 1984;
    alignas(16) uint8_t stackBuffer[kStackBytes];
    ParserList<uint8_t> heapBuffer;
    uint8_t* buffer = stackBuffer;
    // The limit includes the header, so up to 1952 bytes of values fit on the stack.
    if (size > kStackBytes)
    {
        heapBuffer.resize(size);
        buffer = heapBuffer.data();
    }
    // The pass is identified by its address, widened to 64 bits so that the header layout does not
    // depend on pointer size.
    const uint64_t passValue = uint64_t(reinterpret_cast<uintptr_t>(&pass));
    std::memcpy(buffer, &passValue, 8);
    std::memcpy(buffer + 8, keywords.words, 16);
    // Bytes 24 to 31 are hashed too; left unset, they would make equal inputs hash differently.
    std::memset(buffer + 24, 0, kHeaderBytes - 24);
    uint8_t* cursor = buffer + kHeaderBytes;
    const SheetValueSource source(material, global);
    for (ProgramVariant* variant : variants)
        if (variant != nullptr)
            cursor = variant->GetParams().CollectValues(source, cursor, nullptr, nullptr);
    return MurmurHash2(buffer, size_t(cursor - buffer), kStateHashSeed);
}

// Prepares every pass of every subshader under the same key, so that a later apply with that key
// can find its entry.
void PrepareRenderStates(RuntimeShader& shader, int32_t key, const PropertySheet* material,
                         const ShaderGlobalState& global, GfxDevice* device)
{
    for (size_t s = 0; s < shader.SubShaderCount(); ++s)
    {
        const RuntimeSubShader& subShader = shader.GetSubShader(s);
        for (size_t p = 0; p < subShader.PassCount(); ++p)
            PreparePassRenderState(subShader.GetPass(p)->GetState(), key, material, global, device);
    }
}

// Render state is applied even when no programs could be bound; callers learn of that from
// result.programsBound.
PassApplyResult ApplyPassState(RuntimePass& pass, int32_t key, const PropertySheet* material,
                               const ShaderGlobalState& global, GfxDevice& device)
{
    PassApplyResult result;
    ProgramVariant* variants[kProgramSlotCount];
    result.programsBound = SelectPassPrograms(pass, global.keywords, variants, &result.restarted);
    if (result.programsBound)
    {
        if (GfxThreadableDevice* threadable = dynamic_cast<GfxThreadableDevice*>(&device))
        {
            GpuProgramStageBinding stages[kGpuProgramStageCount] = {};
            // The stage bindings point into these buffers and at source, which are locals of this
            // block, so the pointers are good only until it ends.
            ParserList<uint8_t> buffers[kProgramSlotCount];
            const SheetValueSource source(material, global);
            // Starts at 1 because slot 0 maps to kGpuProgramStageCount, one past the end of
            // stages.
            for (int slot = 1; slot < kProgramSlotCount; ++slot)
            {
                ProgramVariant* variant = variants[slot];
                if (variant == nullptr)
                    continue;
                GpuProgramParameterTable& table = variant->GetParams();
                table.FinalizeIfDirty();
                // 16 spare bytes let the values start 16-byte aligned.
                buffers[slot].resize(table.GetValueSize() + 16);
                uint8_t* start = buffers[slot].data();
                // An address ending in 8 moves up by 8 and an aligned one by 0; the largest step
                // is 15, within the spare bytes.
                start += (16 - reinterpret_cast<uintptr_t>(start) % 16) % 16;
                table.CollectValues(source, start, nullptr, nullptr);
                GpuProgramStageBinding& binding = stages[kSlotStages[slot]];
                binding.program = variant->GetGpuProgram();
                binding.parameters = &table;
                binding.values = start;
                binding.source = &source;
            }
            threadable->SetShadersThreadable(stages);
        }
        else
        {
            // A device that is not threadable collects the values itself, on this thread.
            const SheetValueSource source(material, global);
            GpuProgramStageData stages[kGpuProgramStageCount] = {};
            for (int slot = 1; slot < kProgramSlotCount; ++slot)
            {
                if (ProgramVariant* variant = variants[slot])
                {
                    variant->GetParams().FinalizeIfDirty();
                    stages[kSlotStages[slot]] =
                        GpuProgramStageData{variant->GetGpuProgram(), &variant->GetParams(), &source};
                }
            }
            device.SetShadersMainThread(stages, material, global.properties);
        }
        // The channels pointer is borrowed from the vertex variant, so it must not be used after
        // that variant is dropped.
        if (variants[kVertexProgramSlot] != nullptr)
            result.channels = &variants[kVertexProgramSlot]->GetChannels();
    }

    RuntimePassState& state = pass.GetState();
    // The caller's key is replaced by one computed from the current property values, and the state
    // is prepared under it before the lookup below.
    if (state.needsPerDrawKey)
    {
        key = ComputeStatePropertyHash(state.stateProperties, material, global);
        PreparePassRenderState(state, key, material, global, &device);
    }
    // Without an entry the device keeps its previous fixed state, while programs set above remain
    // set.
    const PassStateCacheEntry* entry = state.FindEntry(key);
    if (entry == nullptr)
        return result;
    device.SetBlendState(entry->blend);
    device.SetDepthState(entry->depth);
    device.SetRasterState(entry->raster);
    // The reference is evaluated on each apply instead of being read from the entry, and the cast
    // truncates: 2.9 becomes 2.
    const int stencilRef = int(EvaluateFloatValue(state.stencilRef, material, global));
    if (g_ShaderPassStencilEnabled)
        device.SetStencilState(entry->stencil, stencilRef);
    else
        device.SetGlobalStencilRef(uint32_t(stencilRef));
    return result;
}
} // namespace Fragscape
