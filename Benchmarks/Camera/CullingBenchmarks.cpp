/*
 * Times the culling of a renderer field against one camera in three ways, through the engine's job
 * queue, in a plain loop and under oneTBB, and then the building of per-object light lists. The
 * culling versions build the same CullScene for a given count and report how many renderers pass,
 * so a difference in that counter shows that they did not do the same work. In both hand-written
 * versions a layer filter writes an index list and a frustum filter then shrinks it in place. The
 * job queue has to exist before work is scheduled, and each fence is synced before its results are
 * read.
 */
#include <benchmark/benchmark.h>

#include <tbb/blocked_range.h>
#include <tbb/global_control.h>
#include <tbb/parallel_for.h>
#include <tbb/partitioner.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "Benchmarks/Camera/StillRenderer.h"
#include "Runtime/Camera/CameraUtility.h"
#include "Runtime/Camera/ObjectLightLists.h"
#include "Runtime/Camera/SceneCulling.h"
#include "Runtime/Core/Memory/Memory.h"
#include "Runtime/Core/Threads/JobQueue.h"

namespace
{
// Renderers spread around a camera at the origin looking along +z: about a sixth in view.
struct CullScene : StillRendererField
{
    explicit CullScene(int count) : StillRendererField(count), parameters(CameraCulling()) {}

    SceneCullingParameters parameters;
};

// Renderer culling of one source through the job system: the jobs' filters and the compaction.
void BM_RendererCulling_JobQueue(benchmark::State& state)
{
    const int count = int(state.range(0));
    CreateJobQueue(int(state.range(1)));
    CullScene scene(count);
    int visible = 0;
    for (auto _ : state)
    {
        CullResults results;
        results.sceneCullParameters = scene.parameters;
        // The output belongs to this iteration's results, so the parameters are copied and pointed
        // at it anew each time; a pointer kept from the previous iteration would dangle.
        results.sceneCullParameters.cullingOutput = &results.cullingOutput;
        IndexList& list = results.cullingOutput.visible[kCullSourceDynamicScene];
        // Room for every index, since all the renderers could pass. The allocation sits inside the
        // loop and is part of the measured time.
        list.indices = static_cast<int32_t*>(AllocateWithLabel(size_t(count) * sizeof(int32_t), 16, kMemCulling));
        list.reservedSize = count;
        ScheduleRendererCulling(results.sceneCullParameters, results);
        // The jobs write into results, so they must have finished before the size is read and
        // before results goes out of scope at the end of the iteration.
        SyncFence(results.rendererCullingFence);
        visible = list.size;
        benchmark::DoNotOptimize(list.indices);
        benchmark::ClobberMemory();
    }
    DestroyJobQueue();
    state.counters["visible"] = visible;
    state.SetItemsProcessed(state.iterations() * count);
}

// The peer floor: the same layer test and packed frustum test in one plain loop on one thread.
void BM_RendererCulling_PlainLoop(benchmark::State& state)
{
    const int count = int(state.range(0));
    CullScene scene(count);
    std::vector<int32_t> indices(static_cast<size_t>(count));
    int visible = 0;
    for (auto _ : state)
    {
        // The list starts empty over storage that is reused by each iteration, with a capacity of
        // count.
        IndexList list{indices.data(), 0, count};
        // This filter has to run first: it fills the list from the node range, and the frustum
        // filter takes only that list as its input.
        FilterNodesByLayerAndLOD(scene.parameters, scene.nodes.data(), 0, count, list);
        FilterIndicesByFrustum(scene.parameters, scene.bounds.data(), list);
        visible = list.size;
        benchmark::DoNotOptimize(indices.data());
        benchmark::ClobberMemory();
    }
    state.counters["visible"] = visible;
    state.SetItemsProcessed(state.iterations() * count);
}

// The peer under oneTBB: the same filters on fixed-size slices, then the same compaction.
void BM_RendererCulling_TBB(benchmark::State& state)
{
    const int count = int(state.range(0));
    // The calling thread works too, so one is added to match a job queue with the same number of
    // workers: 8 workers give a limit of 9 threads.
    tbb::global_control threads(tbb::global_control::max_allowed_parallelism, size_t(state.range(1)) + 1);
    CullScene scene(count);
    std::vector<int32_t> indices(static_cast<size_t>(count));
    // Aims at 16 slices but keeps at least 256 renderers in each. 1,000 renderers give slices of
    // 256, so 4 of them; 10,000 give 16 slices of 625.
    const int grain = std::max(256, (count + 15) / 16);
    std::vector<int32_t> passed(size_t((count + grain - 1) / grain));
    int visible = 0;
    for (auto _ : state)
    {
        // One task per fixed slice, so that every slice's passed count has its own place.
        tbb::parallel_for(
            tbb::blocked_range<int>(0, int(passed.size()), 1),
            [&](const tbb::blocked_range<int>& chunks) {
                // With a grain size of 1 and the simple partitioner, each task receives a single
                // slice; the loop would handle a longer range just as well.
                for (int j = chunks.begin(); j < chunks.end(); ++j)
                {
                    const int first = j * grain;
                    // The last slice may be short: for 1,000 renderers slice 3 covers 768 to 999,
                    // which is 232 entries.
                    const int end = std::min(count, first + grain);
                    // Each slice writes only to its own stretch of the shared array, so the tasks
                    // need no lock. The stored indices still count from the start of the scene,
                    // because the filters get the whole node and bounds arrays.
                    IndexList slice{indices.data() + first, 0, end - first};
                    FilterNodesByLayerAndLOD(scene.parameters, scene.nodes.data(), first, end, slice);
                    FilterIndicesByFrustum(scene.parameters, scene.bounds.data(), slice);
                    passed[size_t(j)] = slice.size;
                }
            },
            tbb::simple_partitioner());
        int size = 0;
        for (size_t j = 0; j < passed.size(); ++j)
        {
            // Closes the gaps between slices. Slices must be taken in ascending order: the write
            // position never passes the start of the slice being read, so unread indices survive.
            // Source and destination can overlap, hence memmove. With 100 passed in slice 0 and a
            // grain of 256, slice 1 moves from 256 to 100.
            std::memmove(indices.data() + size, indices.data() + j * size_t(grain), size_t(passed[j]) * sizeof(int32_t));
            size += passed[j];
        }
        visible = size;
        benchmark::DoNotOptimize(indices.data());
        benchmark::ClobberMemory();
    }
    state.counters["visible"] = visible;
    state.SetItemsProcessed(state.iterations() * count);
}

// Registers six runs, each of the three sizes with 8 and with 2 workers. The order of the pair
// matters, as the benchmarks read the count from range(0) and the workers from range(1).
void CullingArguments(benchmark::internal::Benchmark* benchmark)
{
    for (int count : {1000, 10000, 100000})
        for (int workers : {8, 2})
            benchmark->Args({count, workers});
}

BENCHMARK(BM_RendererCulling_JobQueue)->Apply(CullingArguments)->UseRealTime();
BENCHMARK(BM_RendererCulling_TBB)->Apply(CullingArguments)->UseRealTime();
BENCHMARK(BM_RendererCulling_PlainLoop)->Arg(1000)->Arg(10000)->Arg(100000);

// Per-object light lists for 8 point and spot lights over 10,000 visible nodes, 8 workers.
void BM_ObjectLightLists_8Lights10kNodes(benchmark::State& state)
{
    CreateJobQueue(8);
    CullScene scene(10000);
    dynamic_array<VisibleNode> nodes(kMemCulling);
    for (auto& renderer : scene.renderers)
    {
        VisibleNode node{};
        // The node borrows the renderer, which the scene owns, so the scene has to outlive the
        // node list.
        node.renderer = renderer.get();
        node.transformInfo = renderer->GetTransformInfo();
        nodes.push_back(node);
    }
    CulledLightSet lights(kMemCulling);
    for (int l = 0; l < 8; ++l)
    {
        CulledLight light{};
        // Even indices become spot lights and odd ones point lights, four of each.
        light.type = l % 2 ? kCulledLightPoint : kCulledLightSpot;
        light.position = Vector3f(float(l * 20 - 80), 0, float(l * 15));
        light.range = 60.0f;
        light.spotAngle = 70.0f;
        light.baseImportance = 1.0f;
        light.cullingMask = 0xFFFFFFFFu;
        light.bounds = AABB(light.position, Vector3f(60, 60, 60));
        light.worldToLocal.SetIdentity();
        lights.lights.push_back(light);
    }
    // These sizes are written by hand and must agree with the types chosen above and with the
    // partition below, which puts the four spot lights ahead of the four point lights.
    lights.groupSizes[kOnScreenSpotLights] = 4;
    lights.groupSizes[kOnScreenPointLights] = 4;
    // Spots first in their group.
    std::stable_partition(lights.lights.begin(), lights.lights.end(),
                          [](const CulledLight& light) { return light.type == kCulledLightSpot; });
    dynamic_array<uint32_t> offsets(kMemCulling);
    dynamic_array<ObjectLightPair> pairs(kMemCulling);
    for (auto _ : state)
    {
        JobFence fence;
        ScheduleObjectLightLists(fence, 1, nodes, lights, offsets, pairs);
        SyncFence(fence);
        benchmark::DoNotOptimize(pairs.data());
        benchmark::ClobberMemory();
    }
    state.counters["pairs"] = double(pairs.size());
    DestroyJobQueue();
}
BENCHMARK(BM_ObjectLightLists_8Lights10kNodes)->UseRealTime();
} // namespace
