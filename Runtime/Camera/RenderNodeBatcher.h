#pragma once
// RenderNodeBatcher: sits between a render loop and the renderers. A loop applies one shader pass at
// a time and adds the draws of its sorted render objects; consecutive draws with the same applied
// pass and the same renderer type are collected into a run that reaches the first renderer of the run
// as one RenderBatched call (mesh renderers merge small meshes there), and draws that cannot be
// batched are drawn at once. Per-object built-in values recorded since the last draw (the pending
// properties) reach the device before the next one.
//
// A loop run, on the main thread:
//   1. construct the batcher;
//   2. per render object: build its RenderNodeDrawState; when it Differs from the last one, Flush,
//      remember it and call SetLodFadeState and SetWorldTransformSign; otherwise Flush when the
//      shader forbids batching at its LOD fade;
//   3. per-object values: FlushBeforePerObjectValue, write the device value, record it in
//      GetPendingProperties;
//   4. per pass: Flush and apply the pass when it changes; a null pass result skips the draw; Add;
//   5. Flush, then let the batcher go (destruction does not flush).
// Costs: the node array keeps its capacity (128 reserved) across flushes; a run is one virtual call.
#include <cstdint>

#include "Runtime/Camera/BaseRenderer.h"
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Memory/dynamic_array.h"
#include "Runtime/Shaders/ShaderPropertyBlock.h"

class GfxDevice;
class Material;
class Shader;
struct RenderObjectEntry;
struct ShaderKeywordSet;
struct VertexChannelBindings;
struct VisibleNode;

// One collected draw.
struct BatchedRenderNode
{
    Matrix4x4f worldMatrix;
    BaseRenderer* renderer;
    int32_t subsetIndex;
    int32_t transformType; // bit 2: odd negative scale
};

// A run handed to BaseRenderer::RenderBatched: at least two nodes of one renderer type and pass.
struct RenderNodeBatch
{
    const BatchedRenderNode* nodes;
    uint32_t count;
    bool dynamicBatching; // the batcher allows it and the build settings enable it
};

// The per-object state whose change ends a run.
struct RenderNodeDrawState
{
    const Material* material;
    const Shader* shader;
    uint32_t propertyBlockHash; // of the renderer's own overrides, 0 without
    uint32_t subshaderWord;     // low 15 bits subshader index, bit 15 odd negative scale
    uint32_t lightmapIndices;
    float lodFade; // 0 none, positive cross-fade, negative percentage fade

    void Init(const RenderObjectEntry& entry);
    // Must a run end between a and b? Cross-fades compare in steps of 1/16, percentage fades within
    // 0.000001, and a zero, a negative and a positive fade are always different.
    static bool Differs(const RenderNodeDrawState& a, const RenderNodeDrawState& b);
};

class RenderNodeBatcher
{
public:
    RenderNodeBatcher();
    RenderNodeBatcher(const RenderNodeBatcher&) = delete;
    RenderNodeBatcher& operator=(const RenderNodeBatcher&) = delete;

    // Collects the draw, or draws it at once when the pass reads no positions or the renderer cannot
    // render batched; a new pass or renderer type, or an unbatchable draw, flushes first. channels
    // must outlive the run (the applied pass's bindings).
    void Add(BaseRenderer& renderer, const VisibleNode& node, int subsetIndex, const VertexChannelBindings& channels);
    // Draws the collected nodes: one through Render, more through the first renderer's RenderBatched.
    void Flush();
    // Draws at once and leaves the collected run, the pass and the renderer type alone (the forward
    // loop's per-light additive draws, after a flush).
    void RenderImmediate(BaseRenderer& renderer, const VisibleNode& node, int subsetIndex,
                         const VertexChannelBindings& channels);
    // Sends the pending properties to the device and empties them.
    void ApplyPendingProperties();
    // A routine about to write a per-object built-in value: nodes collected before it are drawn first.
    void FlushBeforePerObjectValue()
    {
        if (!m_Nodes.empty())
            Flush();
    }
    ShaderPropertyBlock& GetPendingProperties() { return m_PendingProperties; }
    void SetAllowDynamicBatching(bool allow) { m_AllowDynamicBatching = allow; }
    size_t GetPendingNodeCount() const { return m_Nodes.size(); }

private:
    ShaderPropertyBlock m_PendingProperties;
    dynamic_array<BatchedRenderNode> m_Nodes;
    const VertexChannelBindings* m_CurrentPass;
    uint32_t m_CurrentRendererType;
    bool m_AllowDynamicBatching;
};

// zentu_LODFade from |fade| (GfxDevice::SetLODFade) and the two fade keywords of the global set:
// "LOD_FADE_CROSSFADE" for a positive fade, "LOD_FADE_PERCENTAGE" for a negative one, neither for 0.
void SetLodFadeState(GfxDevice& device, ShaderKeywordSet& keywords, float fade);
// The w of zentu_WorldTransformParams: -1 for a mirrored (odd negative scale) object, else +1.
void SetWorldTransformSign(GfxDevice& device, bool oddNegativeScale);

// Keyword indices of the built-in order.
constexpr int kLodFadePercentageKeyword = 29;
constexpr int kLodFadeCrossfadeKeyword = 30;
