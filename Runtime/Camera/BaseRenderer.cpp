/*
 * Holds the shared behaviour of drawables: lazily refreshed bounds, lightmap settings and the
 * fallback for drawing a run. A set dirty flag makes the next GetWorldAABB call the derived
 * class's UpdateTransformInfo, and later calls reuse the cached result. The lightmap setters write
 * either the static or the dynamic slot, chosen by kind.
 */
#include "Runtime/Camera/BaseRenderer.h"

#include "Runtime/Camera/RenderNodeBatcher.h"
#include "Runtime/Core/Utilities/Logging.h"
#include "Runtime/Core/Utilities/StringUtilities.h"
#include "Runtime/GfxDevice/GfxDevice.h"

// Both dirty flags start set, so the first GetWorldAABB replaces the placeholder identity matrix
// and empty-constructed bounds with the owner's data.
BaseRenderer::BaseRenderer(RendererType type)
    : m_LightmapScaleOffset(1.0f, 1.0f, 0.0f, 0.0f), m_LightmapScaleOffsetDynamic(1.0f, 1.0f, 0.0f, 0.0f),
      m_LightmapIndex(kLightmapIndexNone), m_LightmapIndexDynamic(kLightmapIndexNone), m_RendererType(type),
      m_CastShadows(1), m_ReceiveShadows(true), m_IsVisible(false), m_ReflectionProbeUsage(0), m_TransformDirty(true),
      m_BoundsDirty(true), m_TransformInfo{Matrix4x4f::identity, AABB(), AABB(), 0}, m_CustomProperties(nullptr),
      m_SortingKey(ComputeSortingKey(0, 0)), m_UseLightProbes(0), m_LightProbeIndex(-1)
{
}

void BaseRenderer::GetWorldAABB(AABB& bounds)
{
    if (m_TransformDirty || m_BoundsDirty)
    {
        UpdateTransformInfo();
        m_TransformDirty = false;
        m_BoundsDirty = false;
    }
    bounds = m_TransformInfo.worldAABB;
}

void BaseRenderer::SetLightmapIndexChecked(int index, LightmapKind which)
{
    constexpr int kMaxLightmapIndex = 0xFFFF;
    uint16_t stored;
    if (index == -1)
        stored = kLightmapIndexNone;
    else if (index > kMaxLightmapIndex)
    {
        // Without this branch the 16-bit cast would wrap: 65536 would become 0 and select a real
        // lightmap index.
        ErrorString(FormatString("Lightmap index must be less than %d", kMaxLightmapIndex).c_str());
        stored = kLightmapIndexNone;
    }
    else
        stored = uint16_t(index); // -2 arrives as 0xFFFE, "no lightmap but probes"
    if (which == kStaticLightmap)
        m_LightmapIndex = stored;
    else
        m_LightmapIndexDynamic = stored;
}

void BaseRenderer::SetLightmapScaleOffsetAt(const Vector4f& scaleOffset, LightmapKind which)
{
    if (which == kStaticLightmap)
        m_LightmapScaleOffset = scaleOffset;
    else
        m_LightmapScaleOffsetDynamic = scaleOffset;
}

void BaseRenderer::RenderBatched(const RenderNodeBatch& batch, const VertexChannelBindings& channels)
{
    GfxDevice* device = GetGfxDevice();
    for (uint32_t i = 0; i < batch.count; ++i)
    {
        const BatchedRenderNode& node = batch.nodes[i];
        // Render receives no matrix, so each node's own must reach the device before its draw;
        // otherwise it would appear at the previous node's place.
        device->SetWorldMatrixAndType(node.worldMatrix, uint32_t(node.transformType));
        node.renderer->Render(node.subsetIndex, channels);
    }
}
