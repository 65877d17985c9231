// 1,000 small meshes (24-vertex boxes: position, normal, texture coordinate) a frame through the mesh
// renderers' run drawing (RenderBatched: the mesh's device buffers, its batching data and the device's
// dynamic batching) on the OpenGL ES device on Mesa (llvmpipe), merged by dynamic batching beside the
// same run drawn as 1,000 single draws. Every frame ends with glFinish, so the rasteriser's work is
// inside both sides. Skips without EGL.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

#include "Benchmarks/Meshes/FlatColorGLESStage.h"
#include "Runtime/Camera/CameraModuleClasses.h"
#include "Runtime/Camera/RenderNodeBatcher.h"
#include "Runtime/GfxDevice/GLES/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/VertexChannelBindings.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/MeshIntermediateRenderer.h"
#include "Runtime/Meshes/MeshesModuleClasses.h"
#include "Runtime/Mono/MonoModuleClasses.h"
#include "Runtime/Objects/ObjectModelStartup.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Objects/ObjectsModuleClasses.h"
#include "Runtime/Objects/Renderer/RendererModuleClasses.h"
#include "Runtime/Persistence/PersistenceModuleClasses.h"
#include "Runtime/Player/PlayerModuleClasses.h"
#include "Runtime/Shaders/ShadersModuleClasses.h"
#include "Runtime/Textures/TexturesModuleClasses.h"

namespace
{
// Laid out as 40 columns by 25 rows, see Start.
constexpr int kMeshes = 1000;
constexpr int kSize = 256;

// Adds the object model, one box mesh and a node per draw to the stage. All nodes share the mesh
// and differ only in matrix and renderer.
struct BatchWorld : FlatColorGLESStage
{
    Mesh* mesh = nullptr;
    std::vector<BatchedRenderNode> nodes;

    // Hides the base Start, which is not virtual, and calls it first. Classes are registered
    // before MakeBox because the mesh is produced by its class ID, and the renderer pool is
    // created before the first renderer is requested.
    bool Start()
    {
        if (!FlatColorGLESStage::Start(kSize))
            return false;
        StartObjectModel({&RegisterObjectsModuleClasses, &RegisterPlayerModuleClasses,
                          &RegisterPersistenceModuleClasses, &RegisterCameraModuleClasses, &RegisterMonoModuleClasses,
                          &RegisterTexturesModuleClasses, &RegisterShadersModuleClasses, &RegisterRendererModuleClasses,
                          &RegisterMeshesModuleClasses});
        CreateMeshIntermediateRendererPool();
        mesh = MakeBox();
        for (int i = 0; i < kMeshes; ++i)
        {
            Matrix4x4f matrix;
            // The scale goes in first and the translation column after it. The box spans -1 to 1,
            // so 0.02 makes it 0.04 wide, just under the 0.048 column step, and neighbours do not
            // overlap. Node 41 is column 1, row 1, at (-0.902, -0.875); node 999 lands at (0.922,
            // 0.85), still inside the clip range.
            matrix.SetScale(Vector3f(0.02f, 0.02f, 0.02f));
            matrix.Get(0, 3) = -0.95f + float(i % 40) * 0.048f;
            matrix.Get(1, 3) = -0.95f + float(i / 40) * 0.075f;
            MeshIntermediateRenderer* renderer =
                CreateMeshIntermediateRenderer(matrix, mesh, 0, 0, 1, true, 0, nullptr);
            if (renderer == nullptr)
                return false;
            nodes.push_back(BatchedRenderNode{matrix, renderer, 0, 0});
        }
        return true;
    }

    // A unit box of 24 vertices (four per face) and 36 indices.
    static Mesh* MakeBox()
    {
        Mesh* box = static_cast<Mesh*>(ProduceObject(kClassMesh, 0, kMemBaseObject, kCreateObjectDefault));
        std::vector<Vector3f> positions, normals;
        std::vector<float> uvs;
        std::vector<uint16_t> indices;
        for (int face = 0; face < 6; ++face)
        {
            // Faces 0 and 1 are the positive and negative x sides, 2 and 3 the y sides, 4 and 5
            // the z sides.
            const int axis = face / 2;
            const float side = face % 2 == 0 ? 1.0f : -1.0f;
            Vector3f normal(0, 0, 0);
            (&normal.x)[axis] = side;
            const uint16_t first = uint16_t(positions.size());
            for (int corner = 0; corner < 4; ++corner)
            {
                // Bits 0 and 1 of the corner choose the signs on the two axes after the face's
                // own, wrapping past z. Face 3, corner 1 has axis 1 and side -1, so z becomes 1
                // and x becomes -1: the point (-1, -1, 1).
                Vector3f p(0, 0, 0);
                (&p.x)[axis] = side;
                (&p.x)[(axis + 1) % 3] = corner & 1 ? 1.0f : -1.0f;
                (&p.x)[(axis + 2) % 3] = corner & 2 ? 1.0f : -1.0f;
                positions.push_back(p);
                // Corners are not shared between faces, since each face needs its own flat normal;
                // that is why the box has 24 vertices and not 8.
                normals.push_back(normal);
                uvs.push_back(float(corner & 1));
                uvs.push_back(float((corner & 2) >> 1));
            }
            // Two triangles that share the diagonal from corner 0 to corner 3, offset by the
            // face's first vertex. The last face starts at 20, so the highest index is 23.
            for (uint16_t index : {0, 1, 3, 0, 3, 2})
                indices.push_back(uint16_t(first + index));
        }
        box->SetVertices(positions.data(), uint32_t(positions.size()));
        box->SetNormals(normals.data(), uint32_t(normals.size()));
        // The count is in vertices, not floats: uvs holds 48 floats for 24 vertices.
        box->SetUV(0, uvs.data(), uint32_t(positions.size()));
        box->SetTriangles16Bit(indices.data(), uint32_t(indices.size()), 0, kPrimitiveTriangles);
        box->Awake(kAwakeAddedFromCode);
        return box;
    }
};

// Start is tried once. If it fails, the null result is kept and both benchmarks skip; otherwise
// the world is never deleted and serves both of them.
BatchWorld* SharedBatchWorld()
{
    static BatchWorld* world = []
    {
        BatchWorld* made = new BatchWorld;
        return made->Start() ? made : nullptr;
    }();
    return world;
}

void DrawFrames(benchmark::State& state, bool dynamicBatching)
{
    BatchWorld* world = SharedBatchWorld();
    if (world == nullptr)
        return state.SkipWithError("no EGL context");
    GfxDeviceGLES& device = *world->device;
    // The batch only points at the nodes. That holds because nothing adds to the vector once Start
    // has returned.
    const RenderNodeBatch batch{world->nodes.data(), uint32_t(world->nodes.size()), dynamicBatching};
    // The whole run is drawn through the first node's renderer; the other renderers are reached
    // through the batch.
    BaseRenderer& first = *world->nodes[0].renderer;
    const uint32_t before = device.GetFrameStats().GetCounters().draws.calls;
    for (auto _ : state)
    {
        first.RenderBatched(batch, *world->output.channels);
        // Start left a frame open, so each pass draws into the open frame, finishes and ends it,
        // then begins the next. The loop therefore leaves a frame open for the benchmark that runs
        // after it.
        device.FinishRendering();
        device.EndFrame();
        device.EndDynamicVBOFrame();
        device.BeginFrame();
    }
    state.counters["draws"] =
        double(device.GetFrameStats().GetCounters().draws.calls - before) / double(state.iterations());
}

void BM_MeshRun_DynamicBatching1000(benchmark::State& state)
{
    DrawFrames(state, true);
}
// Wall-clock time is used because llvmpipe rasterises on its own threads, whose work the main
// thread's CPU time would not include.
BENCHMARK(BM_MeshRun_DynamicBatching1000)->Unit(benchmark::kMillisecond)->UseRealTime();

// The peer: the same run, each node its own draw.
void BM_MeshRun_SingleDraws1000(benchmark::State& state)
{
    DrawFrames(state, false);
}
BENCHMARK(BM_MeshRun_SingleDraws1000)->Unit(benchmark::kMillisecond)->UseRealTime();
} // namespace
