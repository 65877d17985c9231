// 1,000 sprite renderers (one 4-vertex, 6-index sprite each) a frame on the OpenGL ES device on Mesa
// (llvmpipe): merged by the sprite renderer's batching (RenderBatched: transformed into world space
// on the CPU, up to 2048 indices a draw) beside the same sprites drawn one by one (Render, with the
// world matrix set per sprite as the render loop does). Every frame ends with glFinish. Skips without EGL.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

#include "Benchmarks/Meshes/FlatColorGLESStage.h"
#include "Runtime/Camera/CameraModuleClasses.h"
#include "Runtime/Camera/RenderNodeBatcher.h"
#include "Runtime/GfxDevice/GLES/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/VertexChannelBindings.h"
#include "Runtime/Meshes/MeshesModuleClasses.h"
#include "Runtime/Meshes/SpriteRenderer.h"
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
// Builds one lasting scene of small sprites and times how long a frame takes to draw it by either
// of two paths. The world starts the graphics stage first, then the object model, then fills a
// node list that both paths read in the same order. The shared drawing function takes a flag for
// the path, counts draw calls over the whole loop and leaves the scene unchanged, so the two
// benchmarks can run in either order.
constexpr int kSprites = 1000;
constexpr int kSpriteFramebufferSize = 256;

struct SpriteWorld : FlatColorGLESStage
{
    std::vector<BatchedRenderNode> nodes;

    // Stops before the object model is started when the stage can't start, so a false result
    // leaves the node list empty.
    bool Start()
    {
        if (!FlatColorGLESStage::Start(kSpriteFramebufferSize))
            return false;
        StartObjectModel({&RegisterObjectsModuleClasses, &RegisterPlayerModuleClasses,
                          &RegisterPersistenceModuleClasses, &RegisterCameraModuleClasses, &RegisterMonoModuleClasses,
                          &RegisterTexturesModuleClasses, &RegisterShadersModuleClasses, &RegisterRendererModuleClasses,
                          &RegisterMeshesModuleClasses});
        // One sprite serves every renderer: each gets its instance ID below, so the geometry is
        // filled in once.
        Sprite* sprite = static_cast<Sprite*>(ProduceObject(kClassSprite, 0, kMemBaseObject, kCreateObjectDefault));
        SpriteRenderData& data = sprite->GetRenderData();
        for (int corner = 0; corner < 4; ++corner)
        {
            SpriteVertex vertex;
            // Bit 0 of the corner number gives x and bit 1 gives y: corner 2 is (0, 1) and corner
            // 3 is (1, 1).
            vertex.pos = Vector3f(float(corner & 1), float(corner >> 1), 0);
            vertex.uv = Vector2f(float(corner & 1), float(corner >> 1));
            data.vertices.push_back(vertex);
        }
        // Two triangles that share the edge between corners 1 and 2 and wind the same way.
        data.indices = {0, 1, 2, 2, 1, 3};
        for (int i = 0; i < kSprites; ++i)
        {
            SpriteRenderer* renderer = static_cast<SpriteRenderer*>(
                ProduceObject(kClassSpriteRenderer, 0, kMemBaseObject, kCreateObjectDefault));
            renderer->SetSprite(sprite->GetInstanceID());
            Matrix4x4f matrix;
            matrix.SetScale(Vector3f(0.02f, 0.02f, 1.0f));
            // Column is i % 40 and row is i / 40, so 1,000 sprites fill 25 rows. The last one, i =
            // 999, sits in column 39 and row 24, at x = 0.922 and y = 0.85. With a scale of 0.02
            // the sprites neither overlap nor leave the range -1 to 1.
            matrix.Get(0, 3) = -0.95f + float(i % 40) * 0.048f;
            matrix.Get(1, 3) = -0.95f + float(i / 40) * 0.075f;
            nodes.push_back(BatchedRenderNode{matrix, renderer, 0, 0});
        }
        return true;
    }
};

SpriteWorld* SharedSpriteWorld()
{
    // The initializer runs on the first call alone. A failed start is kept as null, so the second
    // benchmark skips too instead of trying again.
    static SpriteWorld* world = []
    {
        SpriteWorld* made = new SpriteWorld;
        return made->Start() ? made : nullptr;
    }();
    return world;
}

void DrawSpriteFrames(benchmark::State& state, bool batched)
{
    SpriteWorld* world = SharedSpriteWorld();
    if (world == nullptr)
        return state.SkipWithError("no EGL context");
    GfxDeviceGLES& device = *world->device;
    const VertexChannelBindings& channels = *world->output.channels;
    // The batch points into the vector's storage, so nodes must not be added or removed while it
    // is in use.
    const RenderNodeBatch batch{world->nodes.data(), uint32_t(world->nodes.size()), true};
    const uint32_t before = device.GetFrameStats().GetCounters().draws.calls;
    for (auto _ : state)
    {
        // The first node's renderer is just the receiver of the call; the batch carries the nodes
        // of all the sprites. At 6 indices a sprite, 2048 indices hold 341 sprites, so 1,000
        // sprites need at least 3 draws.
        if (batched)
            world->nodes[0].renderer->RenderBatched(batch, channels);
        else
            for (const BatchedRenderNode& node : world->nodes)
            {
                // The corners are in the sprite's own space, so the matrix has to be set before
                // each draw or the sprite would land where the previous one did.
                device.SetWorldMatrix(node.worldMatrix);
                node.renderer->Render(0, channels);
            }
        // Waiting here puts the rendering itself inside the measured time. The frame is then
        // closed and the next one opened, so the following iteration again draws into an open
        // frame.
        device.FinishRendering();
        device.EndFrame();
        device.EndDynamicVBOFrame();
        device.BeginFrame();
    }
    state.counters["draws"] =
        double(device.GetFrameStats().GetCounters().draws.calls - before) / double(state.iterations());
}

void BM_SpritesBatched(benchmark::State& state)
{
    DrawSpriteFrames(state, true);
}
BENCHMARK(BM_SpritesBatched)->Unit(benchmark::kMicrosecond);

void BM_SpritesSingleDraws(benchmark::State& state)
{
    DrawSpriteFrames(state, false);
}
BENCHMARK(BM_SpritesSingleDraws)->Unit(benchmark::kMicrosecond);
} // namespace
