/*
 * Turns one run of batched renderer nodes into the device's node records and submits them in a
 * single draw call. Each source node supplies its matrix, transform type and subset index; the
 * describe callback then fills in the rest or rejects the node. Accepted nodes collect in one
 * static array that is emptied at the start of each run.
 */
#include "Runtime/Meshes/MeshRenderNodes.h"

#include "Runtime/Camera/RenderNodeBatcher.h"
#include "Runtime/Core/Memory/dynamic_array.h"
#include "Runtime/GfxDevice/GfxDevice.h"

namespace
{
dynamic_array<BatchRenderNode>& MeshRenderNodeScratch()
{
    static dynamic_array<BatchRenderNode> s_Nodes(kMemRenderer);
    return s_Nodes;
}
} // namespace

void DrawMeshRenderNodes(const RenderNodeBatch& batch, const VertexChannelBindings& channels,
                         MeshRenderNodeDescriber describe)
{
    dynamic_array<BatchRenderNode>& nodes = MeshRenderNodeScratch();
    nodes.resize_uninitialized(0);
    for (uint32_t i = 0; i < batch.count; ++i)
    {
        const BatchedRenderNode& source = batch.nodes[i];
        BatchRenderNode node;
        node.worldMatrix = source.worldMatrix;
        node.transformType = uint32_t(source.transformType);
        node.subMesh = source.subsetIndex;
        if (describe(*source.renderer, node))
            nodes.push_back(node);
    }
    // The run below reads nodes[0], so a batch whose nodes were all rejected has to end here.
    if (nodes.empty())
        return;
    // Every node of a run has the same winding: the draw state ends a run where it changes.
    const RenderNodeRun run{nodes.data(), int(nodes.size()), batch.dynamicBatching, nodes[0].transformType};
    DrawRenderNodesWithDynamicBatching(*GetGfxDevice(), run, channels);
}
