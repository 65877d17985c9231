#pragma once
// The helpers that turn draw requests into device draws: a run of mesh render nodes that share one
// material pass (static batches drawn as several ranges in one call, small meshes merged by dynamic
// batching, the rest one by one), single meshes, and procedural draws with their checks.
//
// The device cannot see meshes or cameras (they sit above it), so both come through seams it owns:
// a mesh is drawn through the DrawableMesh interface that the mesh class implements, a render loop
// hands its nodes over as BatchRenderNode records, and the current camera's view matrix comes from
// the provider the camera module installs.
//
// Main thread (the thread that drives the device).
#include <cstdint>

#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/VertexChannelLayout.h"

class GfxDevice;
class Transform;

// A mesh's buffers made ready for a set of channels.
struct MeshBuffers
{
    IndexBuffer* indexBuffer;
    VertexStreamSource streams[kMaxVertexStreams];
    int streamCount;
    VertexDeclaration* declaration;

    bool SameBuffers(const MeshBuffers& other) const;
};

// What dynamic batching copies of one sub-mesh: the vertices on the CPU in the layout of the draw
// (position, normal, further channels, tangent in one stream of stride bytes), the vertex range and
// the indices. sharedData, when set, is released with GfxDevice::ReleaseSharedVertexData once copied.
struct MeshBatchingData
{
    const void* vertices;
    uint32_t stride;
    uint32_t firstVertex;
    uint32_t vertexCount;
    const uint16_t* indices;
    uint32_t indexCount;
    VertexChannelLayout layout;
    ThreadSharedObject* sharedData;
};

// Implemented by the mesh class.
class DrawableMesh
{
public:
    virtual int GetSubMeshCount() const = 0;
    virtual uint32_t GetVertexCount() const = 0;
    // The sub-mesh's draw range (index range, vertex range, topology), as patches when asPatches.
    virtual DrawBuffersRange GetSubMeshRange(int subMesh, bool asPatches) const = 0;
    // Makes the buffers ready for the channels (ShaderChannelMask); false when the mesh has none.
    virtual bool PrepareBuffers(GfxDevice& device, uint32_t channels, MeshBuffers& out) = 0;
    // The mesh flags that change how the channels are fed (compared between static-batch neighbours).
    virtual uint32_t GetChannelFlags() const = 0;
    // The sub-mesh for dynamic batching with the channels; false when it cannot be batched.
    virtual bool GetBatchingData(int subMesh, uint32_t channels, MeshBatchingData& out) = 0;

protected:
    ~DrawableMesh() = default;
};

// One render node of a run, as the render loop hands it over.
struct BatchRenderNode
{
    DrawableMesh* mesh;
    Matrix4x4f worldMatrix;
    uint32_t transformType;
    int32_t subMesh;
    uint32_t staticBatchID; // 0: not in a static batch
    const ShaderPropertyValues* propertyBlock;
    bool excludedFromBatching;
};

struct RenderNodeRun
{
    const BatchRenderNode* nodes;
    int count;
    bool dynamicBatching; // enabled for this run
    uint32_t transformType;
};

// Largest index count of one merged static-batch draw.
constexpr uint32_t GetMaxStaticBatchIndices()
{
    return 49152;
}

// A mesh may be merged by dynamic batching: 1 to 300 vertices and at most 900 vertex attributes of the
// channels (ShaderChannelMask).
bool IsMeshBatchable(uint32_t vertexCount, uint32_t channels);
// The channels batching transforms and copies for a pass's channels: the normal, and every channel
// from the lowest one above the normal to the highest.
uint32_t GetBatchingChannelMask(uint32_t channels);

void DrawRenderNodesWithDynamicBatching(GfxDevice& device, const RenderNodeRun& run,
                                        const VertexChannelBindings& channels);
void DrawStaticBatchRanges(GfxDevice& device, DrawableMesh& mesh, const MeshBuffers& buffers,
                           const BatchRenderNode* nodes, int count, const VertexChannelBindings& channels);
void DrawMeshSubset(GfxDevice& device, const VertexChannelBindings& channels, DrawableMesh& mesh, int subMesh);
void DrawPreparedSubMesh(GfxDevice& device, const MeshBuffers& buffers, DrawableMesh& mesh,
                         const VertexChannelBindings& channels, int subMesh);
// Draws the sub-mesh (every sub-mesh for -1) with the matrix, in the current camera's view; the
// device's view and world matrices are as before afterwards.
void DrawMeshNow(GfxDevice& device, const VertexChannelBindings& channels, DrawableMesh& mesh, const Matrix4x4f& matrix,
                 uint32_t transformType, int subMesh);
// The same with the transform's world matrix and matrix type.
void DrawMeshNow(GfxDevice& device, const VertexChannelBindings& channels, DrawableMesh& mesh, Transform& transform,
                 int subMesh);
// Sub-mesh 0 (no renderer of this engine copies meshes into the DynamicVBO instead).
void DrawMeshDirect(GfxDevice& device, const VertexChannelBindings& channels, DrawableMesh& mesh);

// Refuse with an error when the device cannot do them, else draw and count.
void DrawProcedural(GfxDevice& device, GfxPrimitiveType topology, int vertexCount, int instanceCount);
void DrawProceduralIndirect(GfxDevice& device, GfxPrimitiveType topology, ComputeBufferID buffer,
                            uint32_t argumentOffset);

// The constant-channel buffer of a kind (0 or 1) for a draw of vertexCount vertices, stride 8.
VertexStreamSource GetConstantChannelBuffer(GfxDevice& device, int kind, uint32_t vertexCount);

// The camera module installs this: writes the current camera's world-to-camera matrix and returns
// true, or false when no camera is current.
typedef bool (*CurrentCameraViewProvider)(Matrix4x4f& view);
void SetCurrentCameraViewProvider(CurrentCameraViewProvider provider);
