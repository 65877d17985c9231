/*
 * Gathers single draws into runs and hands each run to a renderer, and writes small per-object
 * state that goes with them. Add collects nodes while pass and renderer type stay the same and
 * Flush draws them, so a draw may reach the device well after its Add call. Device state those
 * nodes depend on must therefore not change before a Flush. RenderNodeDrawState::Differs tells the
 * calling loop when a run has to end.
 */
#include "Runtime/Camera/RenderNodeBatcher.h"

#include <cmath>

#include "Runtime/Camera/RenderLoop.h"
#include "Runtime/Camera/SceneCulling.h"
#include "Runtime/GfxDevice/BuiltinShaderValues.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/VertexChannelBindings.h"
#include "Runtime/Player/BuildSettings.h"
#include "Runtime/Shaders/ShaderKeywords.h"

namespace
{
// Index of "zentu_WorldTransformParams" among the built-in vectors.
constexpr int kBuiltinVecWorldTransformParams = 37;

enum LodFadeClass
{
    kLodFadeNone,
    kLodFadePercentage,
    kLodFadeCrossfade
};

// The sign carries the kind of fade: -0.3 is a percentage fade, 0.3 a cross-fade.
LodFadeClass ClassifyLodFade(float fade)
{
    return fade == 0.0f ? kLodFadeNone : fade < 0.0f ? kLodFadePercentage : kLodFadeCrossfade;
}

void SetNodeWorldMatrix(GfxDevice& device, const Matrix4x4f& matrix, int32_t transformType)
{
    device.SetWorldMatrixAndType(matrix, uint32_t(transformType));
}
} // namespace

void RenderNodeDrawState::Init(const RenderObjectEntry& entry)
{
    material = entry.material;
    shader = entry.shader;
    // Only the hash is kept, so renderers with separate blocks of equal hash can still share a
    // run.
    const ShaderPropertyBlock* block = entry.visibleNode->renderer->GetCustomProperties();
    propertyBlockHash = block != nullptr ? block->GetHash() : 0u;
    subshaderWord = entry.subshaderWord;
    lightmapIndices = entry.lightmapIndices;
    lodFade = entry.visibleNode->lodFade;
}

bool RenderNodeDrawState::Differs(const RenderNodeDrawState& a, const RenderNodeDrawState& b)
{
    if (a.material != b.material || a.shader != b.shader || a.subshaderWord != b.subshaderWord ||
        a.propertyBlockHash != b.propertyBlockHash || a.lightmapIndices != b.lightmapIndices)
        return true;
    const LodFadeClass kind = ClassifyLodFade(a.lodFade);
    if (kind != ClassifyLodFade(b.lodFade))
        return true;
    if (kind == kLodFadePercentage)
        return std::fabs(a.lodFade - b.lodFade) > 0.000001f;
    // Two fades of 0 also land here and compare equal. Cross-fades of 0.50 and 0.55 both give 8
    // and share a run, while 0.57 gives 9 and ends it.
    return std::floor(a.lodFade * 16.0f) != std::floor(b.lodFade * 16.0f);
}

RenderNodeBatcher::RenderNodeBatcher()
    : m_Nodes(kMemRenderer), m_CurrentPass(nullptr), m_CurrentRendererType(0), m_AllowDynamicBatching(true)
{
    m_Nodes.Reserve(128);
}

void RenderNodeBatcher::ApplyPendingProperties()
{
    GetGfxDevice()->SetShaderPropertyBlock(&m_PendingProperties);
    m_PendingProperties.Clear();
}

void RenderNodeBatcher::Add(BaseRenderer& renderer, const VisibleNode& node, int subsetIndex,
                            const VertexChannelBindings& channels)
{
    // This reaches the device ahead of nodes still waiting, so the caller must flush those before
    // recording new values, or they would be drawn with them.
    if (!m_PendingProperties.GetEntries().empty())
        ApplyPendingProperties();
    const bool batchable = (channels.sourceMask & kShaderChannelVertexMask) != 0 && renderer.CanRenderBatched();
    const uint32_t type = renderer.GetRendererType();
    if (&channels != m_CurrentPass || type != m_CurrentRendererType || !batchable)
    {
        // Flush draws the waiting nodes with the current pass, so it must run before the pass is
        // replaced. Unbatchable draws come here too, which keeps the draws in order.
        Flush();
        m_CurrentPass = &channels;
        m_CurrentRendererType = type;
    }
    if (batchable)
    {
        if (m_Nodes.size() == m_Nodes.capacity())
            m_Nodes.Reserve(m_Nodes.capacity() == 0 ? 1 : m_Nodes.capacity() * 2);
        m_Nodes.push_back(BatchedRenderNode{node.transformInfo.worldMatrix, &renderer, subsetIndex,
                                            int32_t(node.transformInfo.transformType)});
        return;
    }
    SetNodeWorldMatrix(*GetGfxDevice(), node.transformInfo.worldMatrix, int32_t(node.transformInfo.transformType));
    renderer.Render(subsetIndex, channels);
}

void RenderNodeBatcher::Flush()
{
    if (m_Nodes.empty())
        return;
    if (m_Nodes.size() == 1)
    {
        const BatchedRenderNode& node = m_Nodes[0];
        SetNodeWorldMatrix(*GetGfxDevice(), node.worldMatrix, node.transformType);
        node.renderer->Render(node.subsetIndex, *m_CurrentPass);
    }
    else
    {
        // Without build settings this stays false, but the run still goes through RenderBatched.
        bool dynamicBatching = false;
        if (m_AllowDynamicBatching)
        {
            const BuildSettings* settings = GetBuildSettingsOrNull();
            dynamicBatching = settings != nullptr && settings->enableDynamicBatching;
        }
        const RenderNodeBatch batch{m_Nodes.data(), uint32_t(m_Nodes.size()), dynamicBatching};
        m_Nodes[0].renderer->RenderBatched(batch, *m_CurrentPass);
    }
    // Pass and renderer type remain set, so a matching Add simply starts the next run.
    m_Nodes.clear();
}

void RenderNodeBatcher::RenderImmediate(BaseRenderer& renderer, const VisibleNode& node, int subsetIndex,
                                        const VertexChannelBindings& channels)
{
    if (!m_PendingProperties.GetEntries().empty())
        ApplyPendingProperties();
    SetNodeWorldMatrix(*GetGfxDevice(), node.transformInfo.worldMatrix, int32_t(node.transformInfo.transformType));
    renderer.Render(subsetIndex, channels);
}

void SetLodFadeState(GfxDevice& device, ShaderKeywordSet& keywords, float fade)
{
    device.SetLODFade(std::fabs(fade));
    // Both keywords are cleared first so that the previous object's fade cannot linger. A fade of
    // -0.25 sends 0.25 to the device and leaves only the percentage keyword on.
    keywords.Disable(kLodFadePercentageKeyword);
    keywords.Disable(kLodFadeCrossfadeKeyword);
    if (fade > 0.0f)
        keywords.Enable(kLodFadeCrossfadeKeyword);
    else if (fade < 0.0f)
        keywords.Enable(kLodFadePercentageKeyword);
}

void SetWorldTransformSign(GfxDevice& device, bool oddNegativeScale)
{
    device.GetBuiltinParamValues().GetVector(kBuiltinVecWorldTransformParams).w = oddNegativeScale ? -1.0f : 1.0f;
}
