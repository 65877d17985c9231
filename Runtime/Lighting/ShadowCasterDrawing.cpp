/*
 * Draws the shadow casters of one split into the current shadow map. RenderShadowCasters turns the
 * parts visible in the split into one sort key per pass, sorts them so that equal state comes
 * together, and walks the sorted keys, setting device state only where a new run begins. The
 * batcher holds nodes back, so it is flushed before a state change and at the end. View and world
 * matrices, depth bias and forced culling are put back or reset afterwards.
 * AddShadowCasterRenderer fills the caster and material arrays beforehand.
 */
#include "Runtime/Lighting/ShadowCasterDrawing.h"

#include <algorithm>
#include <cmath>

#include "Runtime/Camera/BaseRenderer.h"
#include "Runtime/Camera/RenderNodeBatcher.h"
#include "Runtime/Camera/SceneCulling.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/RenderStateDescriptions.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Lighting/ShadowShaderValues.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderGlobalState.h"
#include "Runtime/Shaders/ShaderPropertyBlock.h"

namespace
{
// Keys of small splits stay on the stack.
constexpr size_t kStackKeyBytes = 1999;
constexpr size_t kStackKeyCount = (kStackKeyBytes - 15) / sizeof(ShadowCasterSortKey);

// Depth of the centre of the bounds after projection, used only for ordering. A zero w counts as
// depth 0, and values outside 0 to 1 are clamped to fit the key.
float PartDepth(const Matrix4x4f& worldToClip, const AABB& bounds)
{
    const Vector3f& c = bounds.m_Center;
    const float* m = worldToClip.m_Data;
    const float z = m[2] * c.x + m[6] * c.y + m[10] * c.z + m[14];
    const float w = m[3] * c.x + m[7] * c.y + m[11] * c.z + m[15];
    const float depth = w != 0.0f ? z / w : 0.0f;
    return std::clamp(depth, 0.0f, 1.0f);
}

// Trail, line and particle renderers face the camera, not the light: pushing them along their normals
// would tear them apart.
bool KeepsNormalBias(const BaseRenderer& renderer)
{
    const int type = renderer.GetRendererType();
    return type < 5 || type > 8;
}

void PrepareMaterial(Material& material)
{
    // Must happen before BuildSortKeys reads the state key, or casters would be sorted and grouped
    // by outdated state.
    if (material.AreStateKeysStale())
        material.UpdateStateKeys();
    material.GetPropertySheet();
}

size_t BuildSortKeys(int split, const ShadowCasterDrawContext& context, ShadowCasterSortKey* keys)
{
    size_t count = 0;
    for (size_t p = 0; p < context.partCount; ++p)
    {
        const ShadowCasterPart& part = context.parts[p];
        // Bit number split says whether the part is drawn in this split: split 2 tests the value
        // 4. The buffer holds passCount keys, so the pass ranges of the parts must not overlap.
        if ((part.cascadeMask & (1u << split)) == 0)
            continue;
        const BaseRenderer& renderer = *context.casters[part.casterIndex].renderer;
        const bool twoSided = renderer.GetShadowCastingMode() == 2;
        const uint32_t mesh = uint32_t(renderer.GetMeshKey());
        const float depth = PartDepth(*context.worldToClip, *part.bounds);
        for (uint64_t i = part.firstPass; i < part.endPass; ++i)
        {
            Material& material = *context.passes[i].material;
            PrepareMaterial(material);
            keys[count++] = ShadowCasterSortKey{
                MakeShadowCasterSortKey(twoSided, material.GetShadowCasterStateKey(), mesh, depth), int32_t(p),
                int64_t(i)};
        }
    }
    return count;
}

// The state a run of batched casters shares.
struct AppliedCasterState
{
    uint32_t keyHigh;
    uint32_t blockHash;
    float fade;
    bool twoSided;
    const VertexChannelBindings* channels; // null: the set-up failed, its keys are skipped
};

void DrawSortedKeys(const ShadowCasterDrawContext& context, const ShadowCasterSortKey* keys, size_t count,
                    GfxDevice& device)
{
    ShaderGlobalState& global = *context.global;
    RenderNodeBatcher batcher;
    AppliedCasterState applied{0, 0, 0.0f, false, nullptr};
    // Needed because the zeros in applied could match a real key, and the first caster would then
    // join a run that was never set up.
    bool haveApplied = false;
    bool haveCulling = false;
    for (size_t k = 0; k < count; ++k)
    {
        const ShadowCasterPart& part = context.parts[keys[k].partIndex];
        const ShadowCasterPass& pass = context.passes[keys[k].passIndex];
        BaseRenderer& renderer = *context.casters[part.casterIndex].renderer;
        AABB refreshed;
        renderer.GetWorldAABB(refreshed); // refreshes a moved renderer's transform and bounds
        const ShaderPropertyBlock* block = renderer.GetCustomProperties();
        // The upper half holds the two-sided flag and the material state. Mesh and depth are left
        // out, so different meshes can share a run.
        const uint32_t keyHigh = uint32_t(keys[k].key >> 32);
        const uint32_t blockHash = block != nullptr ? block->GetHash() : 0u;
        const bool joins = haveApplied && keyHigh == applied.keyHigh && blockHash == applied.blockHash &&
                           ShadowCasterFadesMatch(applied.fade, part.lodFade);
        if (joins)
        {
            // The state still fits, so nothing is applied again. The flush only keeps this caster
            // from being merged with the nodes gathered before it.
            if (pass.shader != nullptr && pass.shader->IsBatchingDisabled(part.lodFade))
                batcher.Flush();
        }
        else
        {
            // Nodes still waiting belong to the previous state and must be drawn before it
            // changes.
            batcher.Flush();
            SetLodFadeState(device, global.keywords, part.lodFade);
            const bool twoSided = renderer.GetShadowCastingMode() == 2;
            if (!haveCulling || twoSided != applied.twoSided)
                device.SetForceCullMode(twoSided ? kCullOff : kCullUnknown);
            haveCulling = true;
            // A reference to the device's own value, so the zero written below is in force while
            // the pass is applied. The old value has to go back afterwards, or later casters would
            // lose their normal bias.
            Vector4f& bias = device.GetBuiltinParamValues().GetVector(kShadowVecLightShadowBias);
            const float normalBias = bias.z;
            if (!KeepsNormalBias(renderer))
                bias.z = 0.0f;
            int passIndex = 0;
            Fragscape::RuntimePass* runtimePass =
                pass.shader != nullptr ? pass.shader->GetShadowCasterPass(pass.subShaderIndex, passIndex) : nullptr;
            const VertexChannelBindings* channels =
                runtimePass != nullptr ? pass.material->ApplyPassOfShader(*runtimePass, global, *pass.shader, passIndex)
                                       : nullptr;
            bias.z = normalBias;
            // Recorded even when the set-up failed, so the rest of the run is skipped without
            // trying again.
            applied = AppliedCasterState{keyHigh, blockHash, part.lodFade, twoSided, channels};
            haveApplied = true;
        }
        if (applied.channels == nullptr)
            continue;
        VisibleNode node{};
        node.transformInfo = renderer.GetTransformInfo();
        node.renderer = &renderer;
        node.lodFade = part.lodFade;
        batcher.Add(renderer, node, int(pass.subsetIndex), *applied.channels);
    }
    batcher.Flush();
}
} // namespace

int AddShadowCasterRenderer(dynamic_array<ShadowCasterRenderer>& casters,
                            dynamic_array<ShadowCasterMaterial>& materials, BaseRenderer& renderer, int nodeListIndex,
                            int nodeIndex)
{
    const int materialCount = renderer.GetMaterialCount();
    // The offset is in bytes and must be taken before the loop adds this renderer's materials.
    // With 3 materials already stored it is 3 times the size of an entry.
    casters.push_back(ShadowCasterRenderer{&renderer, nodeListIndex,
                                           nodeIndex, materialCount,
                                           uint64_t(materials.size()) * sizeof(ShadowCasterMaterial)});
    for (int slot = 0; slot < materialCount; ++slot)
    {
        Material* material = PPtr<Material>(renderer.GetMaterial(slot)).Dereference();
        // A missing material still takes an entry, with a null shader, so that slot n stays at the
        // renderer's first entry plus n.
        materials.push_back(ShadowCasterMaterial{material, material != nullptr ? material->GetShader() : nullptr});
    }
    return int(casters.size()) - 1;
}

uint64_t MakeShadowCasterSortKey(bool twoSided, uint32_t materialStateKey, uint32_t meshIndex, float depth)
{
    // From the top: bit 63 two-sided, 31 bits of material state, 16 bits of mesh, and depth in the
    // lowest 14. Ascending order thus puts one-sided casters first, groups state and then mesh,
    // and goes from small to large depth within a mesh. A depth of 0.5 becomes 8191.
    const uint64_t depthKey = uint64_t(std::clamp(depth, 0.0f, 1.0f) * 16383.0f) & 0x3FFF;
    return (twoSided ? uint64_t(1) << 63 : 0) | (uint64_t(materialStateKey & 0x7FFFFFFF) << 32) |
           (uint64_t(meshIndex & 0xFFFF) << 16) | depthKey;
}

void SortShadowCasterKeys(ShadowCasterSortKey* keys, size_t count)
{
    // Casters with equal keys may come out in either order, as std::sort is not stable.
    std::sort(keys, keys + count,
              [](const ShadowCasterSortKey& a, const ShadowCasterSortKey& b) { return a.key < b.key; });
}

bool ShadowCasterFadesMatch(float a, float b)
{
    const int signA = a > 0.0f ? 1 : (a < 0.0f ? -1 : 0);
    const int signB = b > 0.0f ? 1 : (b < 0.0f ? -1 : 0);
    if (signA != signB)
        return false;
    // Negative fades must be practically equal, while positive ones only need the same sixteenth:
    // 0.50 and 0.55 both give 8 and match, 0.57 gives 9 and does not. Zero matches only zero.
    if (signA < 0)
        return std::fabs(a - b) <= 1e-6f;
    return std::trunc(a * 16.0f) == std::trunc(b * 16.0f);
}

size_t RenderShadowCasters(int split, const ShadowCasterDrawContext& context)
{
    GfxDevice& device = *GetGfxDevice();
    const Matrix4x4f savedView = device.GetViewMatrix();
    const Matrix4x4f savedWorld = device.GetWorldMatrix();
    ShadowCasterSortKey stackKeys[kStackKeyCount];
    dynamic_array<ShadowCasterSortKey> heapKeys(kMemTempAlloc);
    ShadowCasterSortKey* keys = stackKeys;
    // Sized by the passes of the whole context, not of this split, because the number of keys is
    // known only after they are built.
    if (context.passCount > kStackKeyCount)
    {
        heapKeys.resize_uninitialized(context.passCount);
        keys = heapKeys.data();
    }
    const size_t count = BuildSortKeys(split, context, keys);
    SortShadowCasterKeys(keys, count);
    device.GetFrameStats().AddShadowCasters(uint32_t(count));
    // Returns before the bias, fade or culling state is touched, so there is nothing to restore.
    if (count == 0)
        return 0;
    device.SetGlobalDepthBias(1.0f, 1.0f);
    SetLodFadeState(device, context.global->keywords, 0.0f);
    DrawSortedKeys(context, keys, count, device);
    device.SetViewMatrix(savedView);
    device.SetWorldMatrix(savedWorld);
    device.SetGlobalDepthBias(0.0f, 0.0f);
    device.SetForceCullMode(kCullUnknown);
    // Counts the sorted keys, including those whose pass could not be set up.
    return count;
}
