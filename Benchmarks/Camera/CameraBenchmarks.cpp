/*
 * Times two pieces of per-frame camera work on 10,000 items, refreshing moved bounds and choosing
 * levels of detail, each against a plain loop that does only the bare arithmetic. The two bounds
 * benchmarks start from the same positions and apply the same alternating step, so their rates per
 * item compare directly. The two selection benchmarks build the same LODSetup and move the camera
 * along the same path, and the plain loop reads its thresholds from the manager's own groups.
 * Simulated time lives in s_Now, which the manager benchmark advances and the manager reads
 * through BenchmarkClock.
 */
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "Runtime/Camera/BaseRenderer.h"
#include "Runtime/Camera/LODGroupManager.h"
#include "Runtime/Camera/RendererScene.h"

namespace
{
constexpr int kRendererCount = 10000;
constexpr int kGroupCount = 10000;

// A renderer whose world matrix is a translation, as most moving renderers' are; refreshing it is a
// matrix set-up and one box transform, the same work the floor loop does per box.
class MovingRenderer : public BaseRenderer
{
public:
    explicit MovingRenderer(const Vector3f& position) : BaseRenderer(kRendererTypeMesh), m_Position(position) {}
    void Render(int, const VertexChannelBindings&) override {}
    uint32_t GetLayer() const override { return 0; }
    int GetMaterialCount() const override { return 1; }
    int GetMaterial(int) const override { return 0; }
    void UpdateTransformInfo() override
    {
        m_TransformInfo.worldMatrix.SetTranslate(m_Position);
        m_TransformInfo.localAABB = AABB(Vector3f(0, 0, 0), Vector3f(0.5f, 1.0f, 0.5f));
        m_TransformInfo.worldAABB = TransformAABB(m_TransformInfo.localAABB, m_TransformInfo.worldMatrix);
    }
    void Move(const Vector3f& delta)
    {
        m_Position = m_Position + delta;
        // Moving only changes the position and raises this flag; the matrix and both boxes stay as
        // they were until UpdateTransformInfo rebuilds them from m_Position.
        m_TransformDirty = true;
    }

private:
    Vector3f m_Position;
};

// Lays the indices out as a block of 100 by 10 by 10 unit steps, so 10,000 renderers get distinct
// positions. Index 1234 gives x = 34, y = 12 % 10 = 2 and z = 1.
Vector3f StartPosition(int i)
{
    return Vector3f(float(i % 100), float(i / 100 % 10), float(i / 1000));
}

// One frame of 10,000 moving renderers: each moves and queues its bounds (the renderer's
// MarkBoundsDirty), the scene recomputes the queued bounds before the cull, and the frame's ageing of
// the visibility states runs.
void BM_MovingRenderers_UpdateDirtyBoundsAndProcessPendingNodes(benchmark::State& state)
{
    RendererScene scene(kMemRenderer);
    std::vector<MovingRenderer*> renderers;
    renderers.reserve(kRendererCount);
    for (int i = 0; i < kRendererCount; ++i)
    {
        // The timed loop hands the loop index to SetDirtyBounds as the renderer's index in the
        // scene, so renderers must be added in this order and none removed before the loop ends.
        renderers.push_back(new MovingRenderer(StartPosition(i)));
        scene.AddRenderer(*renderers.back());
    }
    float step = 0.001f;
    for (auto _ : state)
    {
        const Vector3f delta(step, 0.0f, -step);
        for (int i = 0; i < kRendererCount; ++i)
        {
            // The move must come before the bounds are recomputed below, otherwise the scene would
            // work from the previous position.
            renderers[size_t(i)]->Move(delta);
            scene.SetDirtyBounds(i);
        }
        scene.UpdateDirtyBounds();
        scene.AgeVisibility();
        benchmark::DoNotOptimize(scene.GetBounds());
        benchmark::ClobberMemory();
        // Flipping the sign makes the boxes swing between two places, so the coordinates do not
        // drift however many iterations the library chooses to run.
        step = -step;
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kRendererCount);
    for (MovingRenderer* renderer : renderers)
        delete renderer;
}
BENCHMARK(BM_MovingRenderers_UpdateDirtyBoundsAndProcessPendingNodes);

// The floor: the same boxes moved and transformed in a plain loop into a bounds array.
void BM_Peer_PlainAABBTransformLoop(benchmark::State& state)
{
    std::vector<Vector3f> positions(kRendererCount);
    for (int i = 0; i < kRendererCount; ++i)
        positions[size_t(i)] = StartPosition(i);
    std::vector<AABB> bounds(kRendererCount);
    const AABB local(Vector3f(0, 0, 0), Vector3f(0.5f, 1.0f, 0.5f));
    float step = 0.001f;
    for (auto _ : state)
    {
        const Vector3f delta(step, 0.0f, -step);
        for (int i = 0; i < kRendererCount; ++i)
        {
            positions[size_t(i)] = positions[size_t(i)] + delta;
            Matrix4x4f matrix;
            // The matrix is rebuilt for each box, as MovingRenderer does in UpdateTransformInfo;
            // hoisting it out of the loop would make the floor cheaper than the work it stands
            // for.
            matrix.SetTranslate(positions[size_t(i)]);
            bounds[size_t(i)] = TransformAABB(local, matrix);
        }
        benchmark::DoNotOptimize(bounds.data());
        benchmark::ClobberMemory();
        step = -step;
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kRendererCount);
}
BENCHMARK(BM_Peer_PlainAABBTransformLoop);

// Simulated seconds. The value is not reset between runs of the benchmark function, so the clock
// never steps backwards.
double s_Now = 0.0;
double BenchmarkClock() { return s_Now; }

// Four levels with fade bands, groups spread over a 1 km line.
struct LODSetup
{
    LODSetup() : levels(kMemRenderer)
    {
        levels.levelCount = 4;
        // Heights fall from level 0 to level 3; the order matters because a selection takes the
        // first level whose threshold passes.
        const float heights[4] = {0.6f, 0.3f, 0.1f, 0.02f};
        for (int i = 0; i < 4; ++i)
        {
            levels.screenRelativeHeight[i] = heights[i];
            levels.fadeTransitionWidth[i] = 0.1f;
        }
        levels.fadeMode = kLODFadeCrossFade;
        // The simulated clock is installed before any group is added, so the manager does not
        // depend on real time in these runs.
        manager.SetClock(&BenchmarkClock);
        for (int i = 0; i < kGroupCount; ++i)
            manager.AddLODGroup(levels, Vector3f(float(i % 1000), 0.0f, float(i / 1000) * 10.0f), 2.0f);
    }
    LODLevelList levels;
    LODGroupManager manager{kMemRenderer};
};

void BM_ComputeCameraLOD_10000Groups(benchmark::State& state)
{
    LODSetup setup;
    int camera = 0;
    float z = 0.0f;
    for (auto _ : state)
    {
        // Time moves by the same 0.1 that is passed to ComputeCameraLOD below; change both
        // together.
        s_Now += 0.1;
        const LODParameters parameters{0, Vector3f(500.0f, 2.0f, z), 60.0f, 0.0f, 1080};
        CameraLODData data = setup.manager.ComputeCameraLOD(parameters, &camera, 0.1f);
        benchmark::DoNotOptimize(data.masks);
        benchmark::ClobberMemory();
        // The camera steps through z = 0, 1, up to 101 and then returns to 0, a cycle of 102
        // positions, so the selection is not repeated for one fixed view.
        z = z > 100.0f ? 0.0f : z + 1.0f;
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kGroupCount);
}
BENCHMARK(BM_ComputeCameraLOD_10000Groups);

// The floor of a selection: distance, view size and the first passed threshold per group, no fades.
void BM_Peer_PlainLODSelectionLoop(benchmark::State& state)
{
    LODSetup setup;
    // Group indices start at 1 here, so the array has one extra element and slot 0 stays unused.
    std::vector<uint8_t> masks(kGroupCount + 1);
    float z = 0.0f;
    for (auto _ : state)
    {
        const Vector3f camera(500.0f, 2.0f, z);
        // The view's height at distance 1 for a 60 degree field of view: the angle converts to
        // radians, is halved to 30 degrees, and 2 * tan(30°) is about 1.155.
        const float viewSize = 2.0f * std::tan(60.0f / 360.0f * 2.0f * float(M_PI) * 0.5f);
        for (int g = 1; g <= kGroupCount; ++g)
        {
            const LODGroupData& group = setup.manager.GetGroup(g);
            const Vector3f offset = camera - group.referencePoint;
            // Keeps the distance squared to spare a square root, so the threshold is squared in
            // the comparison too. At distance 10 this is about 100 * 1.333 = 133.3, which passes
            // once the transition exceeds about 11.55.
            const float r = (offset.x * offset.x + offset.y * offset.y + offset.z * offset.z) * viewSize * viewSize;
            // The result when no threshold passes: the bit just above the last level, 16 for four
            // levels. The 8-bit mask has room for seven levels at most beside that bit.
            uint8_t mask = uint8_t(1u << group.lodCount);
            for (int i = 0; i < group.lodCount; ++i)
                if (r < group.transition[i] * group.transition[i])
                {
                    mask = uint8_t(1u << i);
                    break;
                }
            masks[size_t(g)] = mask;
        }
        benchmark::DoNotOptimize(masks.data());
        benchmark::ClobberMemory();
        z = z > 100.0f ? 0.0f : z + 1.0f;
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kGroupCount);
}
BENCHMARK(BM_Peer_PlainLODSelectionLoop);
} // namespace
