/*
 * Checks the order in which the forward render loop issues its work, and the sorting and light
 * collection behind it. Most tests add named renderers, call Render and compare text lines: the
 * fixture's log gathers draws, batches, lights, events and renderables in the order they happen,
 * and Draws strips it to the lines that matter. The remaining tests call the pass comparators, the
 * parallel sort and CollectShadowedLight directly. Probe source and lighting hooks are global
 * function slots, so a test that sets one also resets it, and what those functions observe goes
 * into file-level variables.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "Runtime/Camera/ForwardRenderLoop.h"
#include "Runtime/Camera/ParallelSort.h"
#include "Runtime/Camera/PerObjectLighting.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Core/Threads/JobQueue.h"
#include "Tests/Runtime/Camera/RenderPathLoopTestSupport.h"

namespace
{
// Keeps lines that begin with one of the four prefixes; rfind with position 0 is a starts-with
// check. Lines such as "event 10" or "vertex lights 0" are dropped, so tests that need them search
// the raw log.
std::vector<std::string> Draws(const std::vector<std::string>& log)
{
    std::vector<std::string> draws;
    for (const std::string& line : log)
        if (line.rfind("draw ", 0) == 0 || line.rfind("batch ", 0) == 0 || line.rfind("light ", 0) == 0 ||
            line.rfind("renderable ", 0) == 0)
            draws.push_back(line);
    return draws;
}

class ForwardLoopTest : public RenderPathLoopTest
{
};

// Base passes run front to back for every object before any additive pass. The pixel lights of
// near set it apart, so it draws alone while far and dark share a batch. Additive passes are
// grouped by light: light 0 and its draw, then light 1 and its draw. The other two objects have no
// pixel light and do not appear there.
TEST_F(ForwardLoopTest, BasePassesBatchAndAdditivePassesDrawOncePerPixelLightUnbatched)
{
    Material* lit = NewMaterial(NewShader({{"ForwardBase", "ForwardAdd"}}));
    LoggingRenderer& near = AddRenderer("near", {lit}, 5.0f);
    AddRenderer("far", {lit}, 20.0f);
    LoggingRenderer& dark = AddRenderer("dark", {lit}, 30.0f);
    near.pixelLights = 2;
    (void)dark;

    Render(Camera::kRenderPathForward);
    EXPECT_EQ((std::vector<std::string>{"draw near ForwardBase", "batch far dark ForwardBase", "light 0",
                                        "draw near ForwardAdd", "light 1", "draw near ForwardAdd"}),
              Draws(log));
}
} // namespace

namespace
{
// Writes one line when the loop runs it. It keeps a reference to the log, which must outlive it.
class LoggingRenderable : public Renderable
{
public:
    LoggingRenderable(std::vector<std::string>& log, std::string name) : m_Log(log), m_Name(std::move(name)) {}
    void RenderRenderable(const CullResults&) override { m_Log.push_back("renderable " + m_Name); }

private:
    std::vector<std::string>& m_Log;
    std::string m_Name;
};

// Of the three passes, VertexLM is left out because these objects have no lightmap. The result is
// ordered by pass and then by object, so a and b alternate instead of each finishing both passes.
TEST_F(ForwardLoopTest, WithoutAForwardSubshaderTheVertexLitOneDrawsItsAlwaysAndVertexPassesOnly)
{
    Material* old = NewMaterial(NewShader({{"Vertex", "VertexLM", "Always", "ForwardBase"}}));
    // The forward subshader is the one with a ForwardBase pass; this shader has none of its own.
    Material* vertexOnly = NewMaterial(NewShader({{"Vertex", "VertexLM", "Always"}}));
    AddRenderer("a", {vertexOnly}, 5.0f);
    AddRenderer("b", {vertexOnly}, 6.0f);
    (void)old;

    Render(Camera::kRenderPathForward);
    // Two passes per object: every object's first pass first, each node on its own.
    EXPECT_EQ((std::vector<std::string>{"draw a Vertex", "draw b Vertex", "draw a Always", "draw b Always"}),
              Draws(log));
    // Searched in the raw log because Draws drops this line.
    EXPECT_NE(log.end(), std::find(log.begin(), log.end(), "vertex lights 0"));
}

TEST_F(ForwardLoopTest, AnEmptyListStillClearsRunsItsEventsAndItsCameraRenderables)
{
    LoggingRenderable opaque(log, "2000"), boundary(log, "2501"), overlay(log, "4000");
    Manager().AddCameraRenderable(&opaque, 2000);
    Manager().AddCameraRenderable(&boundary, 2501);
    Manager().AddCameraRenderable(&overlay, 4000);
    Render(Camera::kRenderPathForward);
    // The renderables are locals registered by pointer, so they must leave the manager before the
    // test returns.
    Manager().RemoveCameraRenderable(&opaque);
    Manager().RemoveCameraRenderable(&boundary);
    Manager().RemoveCameraRenderable(&overlay);

    std::vector<std::string> steps;
    // The prefix "event 1" matches every number starting with 1, which covers the range 10 to 19
    // compared below.
    for (const std::string& line : log)
        if (line.rfind("event 1", 0) == 0 || line.rfind("renderable", 0) == 0)
            steps.push_back(line);
    // With nothing to draw, the position of each renderable still follows its queue: 2000 runs in
    // the opaque part, between events 10 and 11, while 2501 and 4000 run in the transparent part,
    // between 16 and 17.
    EXPECT_EQ((std::vector<std::string>{"event 10", "renderable 2000", "event 11", "event 12", "event 13", "event 16",
                                        "renderable 2501", "renderable 4000", "event 17", "event 18", "event 19"}),
              steps);
    EXPECT_EQ(1, std::count_if(Device().calls.begin(), Device().calls.end(),
                               [](const std::string& call) { return call.rfind("Clear", 0) == 0; }))
        << "the opaque list clears the camera";
}

// A renderable with the same queue as a node comes after that node, and before the first node with
// a higher queue. Here the node at 2501 draws, then the renderable at 2501, then the node at 3000.
TEST_F(ForwardLoopTest, ACameraRenderableAt2501RunsBeforeTheFirstTransparentNodeAboveIt)
{
    Material* at2501 = NewMaterial(NewShader({{"ForwardBase"}}), 2501);
    Material* at3000 = NewMaterial(NewShader({{"ForwardBase"}}, "Test/Other"), 3000);
    AddRenderer("first", {at2501}, 5.0f);
    AddRenderer("glass", {at3000}, 6.0f);
    LoggingRenderable boundary(log, "2501");
    Manager().AddCameraRenderable(&boundary, 2501);
    Render(Camera::kRenderPathForward);
    Manager().RemoveCameraRenderable(&boundary);
    EXPECT_EQ((std::vector<std::string>{"draw first ForwardBase", "renderable 2501", "draw glass ForwardBase"}),
              Draws(log));
}

// Renders the same pair three times, changing one property at a time: without lightmaps they
// batch, with the same lightmap index they split, and with a shared static batch key they batch
// again. Each comparison holds the latest render's lines alone, so Render has to start from an
// empty log.
TEST_F(ForwardLoopTest, LightmappedObjectsThatAreNotStaticallyBatchedNeverShareABatch)
{
    Material* lit = NewMaterial(NewShader({{"ForwardBase"}}));
    LoggingRenderer& a = AddRenderer("a", {lit}, 5.0f);
    LoggingRenderer& b = AddRenderer("b", {lit}, 6.0f);
    Render(Camera::kRenderPathForward);
    EXPECT_EQ((std::vector<std::string>{"batch a b ForwardBase"}), Draws(log));

    for (LoggingRenderer* renderer : {&a, &b})
        renderer->SetLightmapIndexChecked(0, kStaticLightmap);
    Render(Camera::kRenderPathForward);
    EXPECT_EQ((std::vector<std::string>{"draw a ForwardBase", "draw b ForwardBase"}), Draws(log));

    a.staticBatchKey = b.staticBatchKey = 7;
    Render(Camera::kRenderPathForward);
    EXPECT_EQ((std::vector<std::string>{"batch a b ForwardBase"}), Draws(log)) << "statically batched: one run";
}

TEST_F(ForwardLoopTest, AnObjectWithoutPixelLightsDrawsNoAdditivePass)
{
    // The shader offers ForwardAdd and ShadowCaster, but neither may show up as a draw: the first
    // needs a pixel light, and the second is not part of the colour passes.
    Material* lit = NewMaterial(NewShader({{"ForwardBase", "ForwardAdd", "ShadowCaster"}}));
    AddRenderer("a", {lit}, 5.0f);
    Render(Camera::kRenderPathForward);
    EXPECT_EQ((std::vector<std::string>{"draw a ForwardBase"}), Draws(log));
}

// The reflection probes of renderers beyond z = 10: box (0, 0, 50) +- 1, blend 0.5; the rest get the
// all-zero record the loop starts from. Each call notes the probe-0 box minimum the device holds then.
constexpr int kSpecCube0BoxMinVector = 110;
// The probe source is a plain function without a context argument, so its observations have to go
// through a file-level variable.
std::vector<Vector4f> s_BoxMinSeenByProbeCalls;

void FarRenderersSeeAProbe(const BaseRenderer&, const AABB& bounds, ReflectionProbePair& out)
{
    // Read before out is filled, so the value shows what earlier renderers left on the device and
    // not what this call returns.
    s_BoxMinSeenByProbeCalls.push_back(GetGfxDevice()->GetBuiltinParamValues().GetVector(kSpecCube0BoxMinVector));
    // Clears the whole record, so that near objects compare equal to the loop's initial one and
    // cause no change.
    std::memset(&out, 0, sizeof(out));
    if (bounds.m_Center.z <= 10.0f)
        return;
    for (ReflectionProbeData& probe : out.probes)
    {
        probe.boxCentre = Vector3f(0, 0, 50);
        probe.boxExtents = Vector3f(1, 1, 1);
        probe.cubemap = 7;
    }
    out.blend = 0.5f;
}

TEST_F(ForwardLoopTest, ARendererWhoseReflectionProbesDifferEndsTheBatchAndSetsThem)
{
    Material* lit = NewMaterial(NewShader({{"ForwardBase"}}));
    AddRenderer("near", {lit}, 5.0f);
    AddRenderer("far", {lit}, 20.0f);
    AddRenderer("farther", {lit}, 30.0f);
    // The vector outlives the test, so entries from an earlier run would break the comparison.
    s_BoxMinSeenByProbeCalls.clear();
    SetRendererReflectionProbesSource(&FarRenderersSeeAProbe);
    Render(Camera::kRenderPathForward);
    SetRendererReflectionProbesSource(nullptr);
    EXPECT_EQ((std::vector<std::string>{"draw near ForwardBase", "batch far farther ForwardBase"}), Draws(log));
    // One entry per renderer. The calls for near and far still find zeros; the call for farther
    // finds the box minimum of far: (0, 0, 50) - (1, 1, 1) = (-1, -1, 49), with the blend 0.5 in
    // w. The loop therefore sets a new probe record before it looks at the next object.
    EXPECT_EQ((std::vector<Vector4f>{Vector4f(0, 0, 0, 0), Vector4f(0, 0, 0, 0), Vector4f(-1, -1, 49, 0.5f)}),
              s_BoxMinSeenByProbeCalls)
        << "far's probes reach the device before farther is asked";
}

// ---- Orders and the parallel sort -------------------------------------------------------------------------

struct OrderCase
{
    const char* what;
    RenderObjectEntry a, b;
    uint32_t flagsA, flagsB;
    bool opaqueALess, transparentALess;
};

// The remaining fields are zeroed, so two objects differ just in the keys a test passes.
RenderObjectEntry SortObject(uint32_t sortingKey, int queue, float distance, uint32_t lightmaps = 0xFFFFFFFFu,
                         int32_t staticBatch = 0)
{
    RenderObjectEntry entry{};
    entry.sortingOrderKey = sortingKey;
    entry.queue = int16_t(queue);
    entry.sortDistance = distance;
    entry.lightmapIndices = lightmaps;
    entry.staticBatchKey = staticBatch;
    return entry;
}

// Each row puts the deciding key in favour of a, and most rows let a later key favour b, so a
// wrong order of keys shows up. In the lightmap row, for example, opaque distance alone would
// choose b, since -1 is nearer than -9, yet index 3 before 4 wins.
TEST(ForwardPassOrderTest, KeysDecideInTheirOrder)
{
    const OrderCase cases[] = {
        {"sorting key first", SortObject(1, 3000, 0), SortObject(2, 1000, 0), 0, kForwardFirstPass, true, true},
        {"then the queue", SortObject(0, 1000, -5), SortObject(0, 2000, 5), 0, kForwardFirstPass, true, true},
        {"first passes before second passes (opaque)", SortObject(0, 2000, -50), SortObject(0, 2000, 50), kForwardFirstPass,
         0, true, true},
        {"near first when opaque, far first when transparent", SortObject(0, 2000, -1), SortObject(0, 2000, -9),
         kForwardFirstPass, kForwardFirstPass, true, false},
        {"lightmap indices before distance", SortObject(0, 2000, -9, 3), SortObject(0, 2000, -1, 4), kForwardFirstPass,
         kForwardFirstPass, true, true},
        {"static batch key descending", SortObject(0, 2000, -9, 3, 8), SortObject(0, 2000, -1, 3, 2), kForwardFirstPass,
         kForwardFirstPass, true, true},
    };
    for (const OrderCase& c : cases)
    {
        const RenderObjectEntry objects[] = {c.a, c.b};
        const ForwardPassSortContext context{objects, false};
        const ForwardPassEntry a{nullptr, 0, c.flagsA}, b{nullptr, 1, c.flagsB};
        EXPECT_EQ(c.opaqueALess, ForwardOpaquePassLess(context, a, b)) << c.what;
        // No row is a tie, so swapping the arguments must turn the answer round.
        EXPECT_EQ(!c.opaqueALess, ForwardOpaquePassLess(context, b, a)) << c.what;
        EXPECT_EQ(c.transparentALess, ForwardTransparentPassLess(context, a, b)) << c.what;
    }
    // Equal objects: the pass index of the same material, then the entry index.
    const RenderObjectEntry same[] = {SortObject(0, 2000, 1), SortObject(0, 2000, 1)};
    const ForwardPassSortContext context{same, false};
    // The low bits of the flags hold the pass index. Pass 0 goes before pass 1 even though its
    // object index is higher; with equal passes the lower object index goes first.
    EXPECT_TRUE(ForwardOpaquePassLess(context, ForwardPassEntry{nullptr, 1, 0}, ForwardPassEntry{nullptr, 0, 1}));
    EXPECT_TRUE(ForwardOpaquePassLess(context, ForwardPassEntry{nullptr, 0, 1}, ForwardPassEntry{nullptr, 1, 1}));
    // An entry is never less than itself, which std::sort requires of its comparator.
    EXPECT_FALSE(ForwardOpaquePassLess(context, ForwardPassEntry{nullptr, 1, 1}, ForwardPassEntry{nullptr, 1, 1}));
}

// The number grows far more slowly than the count: 64 gives 1, 128 gives 2, 511 still gives 3
// although it holds seven full groups of 64, and from 512 on it stays at 4.
TEST(ForwardPassOrderTest, SubJobsStartFrom64EntriesAndStopAtFour)
{
    const std::pair<size_t, int> cases[] = {{0, 0}, {1, 0}, {63, 0}, {64, 1}, {127, 1}, {128, 2},
                                            {511, 3}, {512, 4}, {100000, 4}};
    for (const auto& [count, jobs] : cases)
        EXPECT_EQ(jobs, ParallelPassSortMaxSubJobs(count)) << count;
}

class ParallelPassSortTest : public testing::TestWithParam<int>
{
};

// Compares the job-based sort with std::sort on the same shuffled input. Neither has to be stable
// for this: the object index is unique and is the last key, so there is exactly one correct order.
TEST_P(ParallelPassSortTest, GivesStdSortsOrder)
{
    const int workers = GetParam();
    if (workers >= 0)
        CreateJobQueue(workers);
    // A fixed seed makes a failure repeatable.
    std::mt19937 random(1234);
    // Sizes sit on and around 32 and 64, where the number of sub-jobs changes from 0 to 1, with
    // 512 and 10000 reaching the maximum of four.
    for (size_t count : {0u, 1u, 2u, 31u, 32u, 63u, 64u, 65u, 66u, 500u, 512u, 10000u})
    {
        std::vector<RenderObjectEntry> objects(count);
        std::vector<ForwardPassEntry> entries(count);
        for (size_t i = 0; i < count; ++i)
        {
            // Few distinct keys, so that many entries tie up to the last key.
            objects[i] = SortObject(uint32_t(random() % 3), 2000 + int(random() % 3), float(random() % 5), uint32_t(random() % 4));
            // Half the entries, by chance, carry the first-pass flag, combined with a pass index
            // from 0 to 2 in the low bits.
            entries[i] = ForwardPassEntry{nullptr, int32_t(i),
                                          (random() % 2 ? kForwardFirstPass : 0u) | uint32_t(random() % 3)};
        }
        // Without the shuffle, ties would already stand in index order and a missing last key
        // could go unnoticed.
        std::shuffle(entries.begin(), entries.end(), random);
        for (bool opaque : {true, false})
        {
            const ForwardPassSortContext context{objects.data(), opaque};
            std::vector<ForwardPassEntry> expected = entries;
            std::sort(expected.begin(), expected.end(),
                      [&](const ForwardPassEntry& a, const ForwardPassEntry& b)
                      { return opaque ? ForwardOpaquePassLess(context, a, b) : ForwardTransparentPassLess(context, a, b); });
            std::vector<ForwardPassEntry> sorted = entries;
            JobFence fence;
            ParallelPassSort(sorted.data(), sorted.size(), context, opaque, fence);
            // The sort may still be running in jobs until the fence is synced; sorted must not be
            // read or destroyed before that.
            SyncFence(fence);
            ASSERT_EQ(expected.size(), sorted.size());
            for (size_t i = 0; i < count; ++i)
                ASSERT_EQ(expected[i].objectIndex, sorted[i].objectIndex) << count << " entries, at " << i;
        }
    }
    if (workers >= 0)
        DestroyJobQueue();
}

// -1: no job queue (jobs run where they are scheduled).
INSTANTIATE_TEST_SUITE_P(Workers, ParallelPassSortTest, testing::Values(-1, 0, 3));

// The test is where the light's reach begins, not where its centre lies: at 120 with range 10 it
// begins at 110 and is rejected, at 105 it begins at 95 and is kept, although the centre is beyond
// 100. A directional light at 5000 is kept because its position does not count.
TEST(ForwardShadowedLightTest, ALocalLightWhoseRangeEndsBeyondTheShadowDistanceGetsNoRecord)
{
    Matrix4x4f view;
    view.SetScale(Vector3f(1, 1, -1)); // camera at the origin looking along +z
    dynamic_array<ForwardShadowedLight> records(kMemTempAlloc);
    CulledLight far{}, near{}, sun{};
    far.type = near.type = kCulledLightPoint;
    far.position = Vector3f(0, 0, 120);
    far.range = 10.0f; // from 110: beyond 100
    near.position = Vector3f(0, 0, 105);
    near.range = 10.0f; // from 95
    sun.type = kCulledLightDirectional;
    sun.position = Vector3f(0, 0, 5000);
    const AABB box(Vector3f(0, 0, 10), Vector3f(1, 1, 1));
    CollectShadowedLight(box, far, view, records, 100.0f);
    EXPECT_TRUE(records.empty());
    CollectShadowedLight(box, near, view, records, 100.0f);
    CollectShadowedLight(box, sun, view, records, 100.0f);
    ASSERT_EQ(2u, records.size()) << "directional lights are never beyond it";
    // The same light with a second receiver must find its existing record, so the size stays 2.
    // The first box spans y -1..1 and this one 4..6, so the joined bounds reach from -1 to 6.
    CollectShadowedLight(AABB(Vector3f(0, 5, 10), Vector3f(1, 1, 1)), near, view, records, 100.0f);
    ASSERT_EQ(2u, records.size());
    EXPECT_EQ(Vector3f(-1, -1, 9), records[0].receiverBounds.m_Min);
    EXPECT_EQ(Vector3f(1, 6, 11), records[0].receiverBounds.m_Max) << "one record grows by every receiver";
}
} // namespace

namespace
{
// The scissor hook is a plain function pointer and cannot capture the fixture's log, so the test
// points this at it before rendering.
std::vector<std::string>* s_ScissorLog = nullptr;

// The lighting module's scissor as a log line, set on the device as it would be.
void LoggingLightScissor(const Vector4f& rect, const RectInt& viewport, GfxDevice& device)
{
    s_ScissorLog->push_back("scissor in " + std::to_string(viewport.width) + "x" + std::to_string(viewport.height));
    device.SetScissorRect(RectInt{int(rect.x * float(viewport.width)), int(rect.y * float(viewport.height)),
                                  int(rect.z * float(viewport.width)), int(rect.w * float(viewport.height))});
}

TEST_F(ForwardLoopTest, AnAdditivePassOfALocalLightIsScissoredAndTheScissorIsRestoredAfterIt)
{
    // Starts from the hooks in force and replaces one entry, so the rest of the lighting keeps
    // working as in the other tests.
    ForwardLightingHooks hooks = GetForwardLightingHooks();
    hooks.setLightScissorRect = &LoggingLightScissor;
    SetForwardLightingHooks(&hooks);
    s_ScissorLog = &log;
    Material* lit = NewMaterial(NewShader({{"ForwardBase", "ForwardAdd"}}));
    LoggingRenderer& near = AddRenderer("near", {lit}, 5.0f);
    near.pixelLights = 2;

    Render(Camera::kRenderPathForward);
    std::vector<std::string> steps;
    for (const std::string& line : log)
        if (line.rfind("light ", 0) == 0 || line.rfind("scissor", 0) == 0 || line.rfind("draw near ForwardAdd", 0) == 0)
            steps.push_back(line);
    // Built from the device's viewport after the render, so it relies on the viewport being the
    // same as during the passes.
    const std::string scissor = "scissor in " + std::to_string(Device().GetViewport().width) + "x" +
                                std::to_string(Device().GetViewport().height);
    EXPECT_EQ((std::vector<std::string>{"light 0", scissor, "draw near ForwardAdd", "light 1", scissor,
                                        "draw near ForwardAdd"}),
              steps);
    // The camera drew without a scissor: each light's scissor is switched off again after its pass.
    std::vector<std::string> scissorCalls;
    // Reduces each call to its first word, since the order of switching on and off matters here
    // and the rectangles do not.
    for (const std::string& call : Device().calls)
        if (call.find("Scissor") != std::string::npos)
            scissorCalls.push_back(call.substr(0, call.find(' ')));
    int scissored = 0;
    for (size_t i = 0; i < scissorCalls.size(); ++i)
        if (scissorCalls[i] == "SetScissorRect")
        {
            ++scissored;
            // Guards the lookup of the next call: a scissor that is set last and never switched
            // off fails here instead of reading past the end.
            ASSERT_LT(i + 1, scissorCalls.size());
            EXPECT_EQ("DisableScissor", scissorCalls[i + 1]);
        }
    // At least one scissor for each of the two lights; other code may add more, as long as each is
    // switched off directly afterwards.
    EXPECT_LE(2, scissored);
    EXPECT_FALSE(Device().IsScissorEnabled());
    SetForwardLightingHooks(nullptr);
}
} // namespace
