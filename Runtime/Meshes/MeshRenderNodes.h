#pragma once
// The bridge from a run of the render node batcher to the device's mesh-node drawing: the mesh
// renderers describe each of their nodes as a BatchRenderNode (mesh, matrix, sub-mesh, static batch,
// properties) and the run is drawn with DrawRenderNodesWithDynamicBatching.
//
// Main thread. The node array is kept between runs, so a frame allocates only while it grows.
#include "Runtime/GfxDevice/MeshDrawing.h"

class BaseRenderer;
struct RenderNodeBatch;
struct VertexChannelBindings;

// Fills mesh, propertyBlock, staticBatchID and excludedFromBatching of a node from its renderer;
// false leaves the node out (its renderer has nothing to draw).
typedef bool (*MeshRenderNodeDescriber)(const BaseRenderer& renderer, BatchRenderNode& out);

void DrawMeshRenderNodes(const RenderNodeBatch& batch, const VertexChannelBindings& channels,
                         MeshRenderNodeDescriber describe);
