/*
 * Checks the deferred path from its pure parts up to whole camera renders. The first tests cover
 * the draw order and its sort jobs, stencil values, ambient colour, light pass plans and
 * reflection probe order without a camera. The fixtures after them build on each other:
 * DeferredLoopTest adds capabilities, a texture pool and graphics settings, and
 * DeferredLightStageTest adds faked light values. Those tests render, then compare the log of
 * events and draws, the stencil tests and the device calls. Capabilities, settings and services
 * are global, so each fixture undoes its own changes in TearDown.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "Runtime/Camera/DeferredLightPass.h"
#include "Runtime/Camera/DeferredLightingServices.h"
#include "Runtime/Camera/DeferredReflections.h"
#include "Runtime/Camera/DeferredShading.h"
#include "Runtime/Camera/GraphicsSettings.h"
#include "Runtime/Camera/SceneCulling.h"
#include "Runtime/Core/Threads/JobQueue.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Objects/ManagerSlots.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/GfxDevice/RenderStateCache.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/PropertySheet.h"
#include "Runtime/Shaders/ShaderGlobalState.h"
#include "Runtime/Textures/BuiltinTextures.h"
#include "Runtime/Textures/RenderTexture.h"
#include "Runtime/Textures/TempRenderTexturePool.h"
#include "Runtime/Textures/Texture2D.h"
#include "Tests/Runtime/Camera/RenderPathLoopTestSupport.h"

namespace
{
// ---- Ordering and the job-split sort -------------------------------------------------------------------

RenderObjectEntry DeferredEntry(uint32_t sortingOrderKey, int16_t queue, uint32_t lightmaps, int32_t staticBatchKey,
                        Material* material, float distance)
{
    // Fields without a parameter start at zero, among them canvasSortValue, which one test sets
    // afterwards.
    RenderObjectEntry entry{};
    entry.sortingOrderKey = sortingOrderKey;
    entry.queue = queue;
    entry.lightmapIndices = lightmaps;
    entry.staticBatchKey = staticBatchKey;
    entry.material = material;
    entry.sortDistance = distance;
    return entry;
}

// Sorts indices instead of the entries, so an expected result reads as a list of positions in the
// input. The optional jobs output receives the number of jobs the sort used.
std::vector<uint32_t> SortedOrder(const std::vector<RenderObjectEntry>& entries, bool distance, bool prePass,
                                  int* jobs = nullptr)
{
    std::vector<uint32_t> order(entries.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = uint32_t(i);
    // The context points into entries, and the jobs write into order, so both have to stay alive
    // until the fence is synced.
    const DeferredSortContext context{entries.data(), distance, prePass};
    JobFence fence;
    SortRenderObjectsParallel(order.data(), order.size(), context, fence, jobs);
    // Without this wait the order could be returned while jobs are still sorting it.
    SyncFence(fence);
    return order;
}

TEST(DeferredOrderTest, KeysInTheirOrderWithTheEntryIndexLast)
{
    // Equal materials (null) compare by distance, larger first; everything equal falls to the index.
    const std::vector<RenderObjectEntry> entries = {
        DeferredEntry(1, 2000, 0, 0, nullptr, 5.0f),  // 0: sorting key 1 after every key 0
        DeferredEntry(0, 2450, 0, 0, nullptr, 5.0f),  // 1: later queue
        DeferredEntry(0, 2000, 7, 0, nullptr, 5.0f),  // 2: larger lightmap indices
        DeferredEntry(0, 2000, 0, 3, nullptr, 5.0f),  // 3: a larger static batch key comes first
        DeferredEntry(0, 2000, 0, 0, nullptr, 9.0f),  // 4: farther first among equals
        DeferredEntry(0, 2000, 0, 0, nullptr, 5.0f),  // 5 and 6: equal, by index
        DeferredEntry(0, 2000, 0, 0, nullptr, 5.0f),
    };
    // Read backwards, this peels off one key at a time: 0 loses on sorting key, 1 on queue, 2 on
    // lightmap indices, then 3 wins on batch key and 4 on distance, which leaves 5 before 6 by
    // index.
    EXPECT_EQ((std::vector<uint32_t>{3, 4, 5, 6, 2, 1, 0}), SortedOrder(entries, false, false));
}

TEST(DeferredOrderTest, CoarseDistanceBucketsOnlyWhenDistanceSortingIsOn)
{
    // 2 and 300 lie in different top-8-bit buckets: with distance sorting the nearer bucket goes first
    // even though the lightmap key says otherwise.
    const std::vector<RenderObjectEntry> entries = {DeferredEntry(0, 2000, 0, 0, nullptr, 300.0f),
                                                    DeferredEntry(0, 2000, 1, 0, nullptr, 2.0f)};
    // As floats 2 is 0x40000000 and 300 is 0x43960000, so their top bytes are 0x40 and 0x43. With
    // distance sorting off, lightmap key 0 goes before 1.
    EXPECT_EQ((std::vector<uint32_t>{1, 0}), SortedOrder(entries, true, false));
    EXPECT_EQ((std::vector<uint32_t>{0, 1}), SortedOrder(entries, false, false));
}

TEST(DeferredOrderTest, ThePrePassOrderBreaksEqualDistancesByCanvasSortValueDescending)
{
    std::vector<RenderObjectEntry> entries = {DeferredEntry(0, 2000, 0, 0, nullptr, 5.0f), DeferredEntry(0, 2000, 0, 0, nullptr, 5.0f)};
    entries[1].canvasSortValue = 4;
    EXPECT_EQ((std::vector<uint32_t>{1, 0}), SortedOrder(entries, false, true));
    // Outside the pre-pass the canvas value is ignored and the equal entries fall back to their
    // index.
    EXPECT_EQ((std::vector<uint32_t>{0, 1}), SortedOrder(entries, false, false));
}

// One input size and the highest number of jobs it may use; a maximum of 0 means the sort has to
// run without jobs.
struct SortJobCase
{
    size_t count;
    int maxJobs;
};

TEST(DeferredSortTest, JobThresholdsAndTheSameResultAsASequentialSort)
{
    const SortJobCase cases[] = {{31, 0}, {63, 0}, {64, 1}, {2000, 4}, {20000, 4}};
    // The fixed seed makes each run sort the same data. The small key ranges produce many ties,
    // which puts the later keys and the index to the test.
    std::mt19937 random(7);
    for (const SortJobCase& c : cases)
    {
        std::vector<RenderObjectEntry> entries;
        for (size_t i = 0; i < c.count; ++i)
            entries.push_back(DeferredEntry(random() % 3, int16_t(2000 + random() % 4), random() % 5, int32_t(random() % 3),
                                    nullptr, float(random() % 50)));
        // Starts at -1 so that a count of 0 shows the sort really reported it.
        int jobs = -1;
        const std::vector<uint32_t> order = SortedOrder(entries, false, false, &jobs);
        std::vector<uint32_t> expected(order.size());
        for (size_t i = 0; i < expected.size(); ++i)
            expected[i] = uint32_t(i);
        const DeferredSortContext context{entries.data(), false, false};
        // std::sort is not stable, but the comparison ends with the entry index, so no two entries
        // are equal and there is exactly one right order to compare with.
        std::sort(expected.begin(), expected.end(),
                  [&](uint32_t a, uint32_t b) { return DeferredOrderLess(context, a, b); });
        EXPECT_EQ(expected, order) << c.count;
        EXPECT_LE(jobs, c.maxJobs) << c.count;
        if (c.maxJobs == 0)
        {
            EXPECT_EQ(0, jobs) << c.count;
        }
    }
}

// ---- Stencil values of the geometry pass --------------------------------------------------------------

TEST(DeferredStencilTest, ReferenceBitsOfTheGeometryPass)
{
    // The reference is a sum: 128 for every object, 64 when it has neither lightmap nor probes, 32
    // when it is out of range, and 1 << layerBit unless that is -1. For example, 128 + 64 + 1 =
    // 193 in the last case.
    struct Case
    {
        bool lightmappedOrProbes, outOfRange;
        int layerBit, reference;
    } const cases[] = {{true, false, -1, 128}, {false, false, -1, 192}, {false, true, -1, 224},
                       {true, true, 2, 128 + 32 + 4}, {false, false, 0, 193}};
    for (const Case& c : cases)
        EXPECT_EQ(c.reference, DeferredStencilReference(c.lightmappedOrProbes, c.outOfRange, c.layerBit));
}

TEST(DeferredAmbientTest, LinearSpaceConvertsEachChannelByItsRange)
{
    // One channel for each range: 0.04 lies on the linear toe of the sRGB curve, 0.5 on its power
    // section, ((0.5 + 0.055) / 1.055)^2.4 = 0.214, and 2.0 above 1, where a plain power of 2.2 is
    // used. Alpha is passed through.
    const ColorRGBA converted = DeferredAmbientColor(ColorRGBA(0.04f, 0.5f, 2.0f, 0.3f), true);
    EXPECT_FLOAT_EQ(0.04f / 12.92f, converted.r);
    EXPECT_NEAR(0.21404f, converted.g, 1e-4f);
    EXPECT_NEAR(std::pow(2.0f, 2.2f), converted.b, 1e-4f);
    EXPECT_EQ(0.3f, converted.a);
    EXPECT_EQ(0.5f, DeferredAmbientColor(ColorRGBA(0.5f, 0, 0, 1), false).r);
}

// ---- The light stage's pure parts ----------------------------------------------------------------------

TEST(LightLayerStencilMapTest, FourExcludedLayersAreTrackedAndAFifthLightsAnyway)
{
    // Excluded layers get stencil bits in ascending order of layer, from bit 3 down to bit 0.
    LightLayerStencilMap map;
    // Layers 3, 5, 8, 9 and 12 are excluded by some light.
    const uint32_t excluded = (1u << 3) | (1u << 5) | (1u << 8) | (1u << 9) | (1u << 12);
    BuildLightLayerStencilMapFromMask(map, ~excluded);
    // The count includes the layer that got no bit, so it can exceed four.
    EXPECT_EQ(5, map.layerCount);
    EXPECT_EQ(3, GetLayerStencilBit(map, 3));
    EXPECT_EQ(2, GetLayerStencilBit(map, 5));
    EXPECT_EQ(1, GetLayerStencilBit(map, 8));
    EXPECT_EQ(0, GetLayerStencilBit(map, 9));
    EXPECT_EQ(-1, GetLayerStencilBit(map, 12));
    // Layer 0 is lit by every light and needs no bit, so it gives the same -1 as a layer that
    // found none left.
    EXPECT_EQ(-1, GetLayerStencilBit(map, 0));
    // A light leaving out only the fifth layer tests no bit: that layer's objects stay lit.
    EXPECT_EQ(0, GetLightExcludedStencilBits(~(1u << 12), map));
    // Layers 5 and 9 own bits 2 and 0, which gives 5.
    EXPECT_EQ((1 << 2) | (1 << 0), GetLightExcludedStencilBits(~((1u << 5) | (1u << 9)), map));
    EXPECT_EQ(0, GetLightExcludedStencilBits(~0u, map));
}

TEST(DeferredLightPassTest, PassPlansAndTheirStencilTests)
{
    // The same record is changed step by step, so each expectation builds on the fields set before
    // it.
    DeferredLightValues light{};
    light.type = kDeferredLightPoint;
    EXPECT_EQ(0, DeferredLightPassPlan(light));
    light.actuallyLightmapped = true;
    light.lightmapping = 1;
    EXPECT_EQ(1, DeferredLightPassPlan(light));
    light.lightmapping = 2;
    EXPECT_EQ(2, DeferredLightPassPlan(light));
    light.actuallyLightmapped = false;
    light.type = kDeferredLightArea;
    // An area light gets the two-pass plan even though it is no longer marked as lightmapped.
    EXPECT_EQ(2, DeferredLightPassPlan(light));
    EXPECT_EQ(2, DeferredLightPassCount(2));

    // Plan 1 reads bits 7 and 6: only pixels without a lightmap (bit 6 set) pass.
    const DeferredLightStencil onlyUnlightmapped = DeferredLightPassStencil(1, 0, 0, false);
    EXPECT_EQ(0xC0, onlyUnlightmapped.readMask);
    EXPECT_EQ(0xC0, onlyUnlightmapped.reference);
    // An area light: once for the bit-6 pixels, once for the others.
    EXPECT_EQ(0xC0, DeferredLightPassStencil(2, 0, 0, false).reference);
    EXPECT_EQ(0x80, DeferredLightPassStencil(2, 1, 0, false).reference);
    EXPECT_EQ(0x80, DeferredLightPassStencil(2, 1, 0, false).readMask);
    // A marked volume also tests and clears bit 4; excluded layers join the read mask.
    const DeferredLightStencil marked = DeferredLightPassStencil(0, 0, 0x5, true);
    // The mask is 0x80 | 0x10 | 0x05. The excluded layer bits are in the mask but not in the
    // reference 0x90, so a pixel carrying one of them fails the equality test. The write mask 0x10
    // limits the zeroing to bit 4 and leaves the other bits for later lights.
    EXPECT_EQ(0x95, marked.readMask);
    EXPECT_EQ(0x10, marked.writeMask);
    EXPECT_EQ(0x90, marked.reference);
    EXPECT_TRUE(marked.zeroOps);
}

TEST(DeferredLightPassTest, VolumeShapes)
{
    // The limit of 0.25 belongs to the smaller shape; just above it the finer sphere is used.
    EXPECT_EQ(kLightVolumeIcosahedron, ChooseLightVolume(kDeferredLightPoint, false, 0.25f));
    EXPECT_EQ(kLightVolumeIcosphere, ChooseLightVolume(kDeferredLightPoint, false, 0.2501f));
    EXPECT_EQ(kLightVolumePyramid, ChooseLightVolume(kDeferredLightSpot, false, 0.9f));
    // A true second argument overrides the light's type and gives the quad.
    EXPECT_EQ(kLightVolumeQuad, ChooseLightVolume(kDeferredLightPoint, true, 0.1f));
    EXPECT_EQ(kLightVolumeQuad, ChooseLightVolume(kDeferredLightDirectional, false, 0.1f));
    EXPECT_EQ(kLightVolumeQuad, ChooseLightVolume(kDeferredLightArea, false, 0.1f));
}

// ---- Reflections' pure parts ---------------------------------------------------------------------------

TEST(DeferredReflectionsTest, ProbeOrderAndBlendDistanceCarrier)
{
    // The array below is deliberately out of order: importance 2 comes first and has to end up
    // last, behind both probes of importance 1.
    DeferredReflectionProbe small{}, large{}, important{};
    small.boundsExtents = Vector3f(1, 1, 1);
    large.boundsExtents = Vector3f(4, 1, 1);
    important.importance = 2;
    important.boundsExtents = Vector3f(9, 9, 9);
    small.importance = large.importance = 1;
    std::vector<DeferredReflectionProbe> probes = {important, small, large};
    std::stable_sort(probes.begin(), probes.end(), &CompareReflectionProbes);
    EXPECT_EQ(4.0f, probes[0].boundsExtents.x) << "equal importance: the larger probe first";
    EXPECT_EQ(1.0f, probes[1].boundsExtents.x);
    EXPECT_EQ(2, probes[2].importance);
    // Zero is replaced by a small positive value; other distances, such as 0.5, pass through
    // unchanged.
    EXPECT_EQ(0.001f, ReflectionBlendDistanceCarrier(0.0f));
    EXPECT_EQ(0.5f, ReflectionBlendDistanceCarrier(0.5f));
}

// ---- The loop through a camera ---------------------------------------------------------------------------

std::vector<std::string> DeferredLogLines(const std::vector<std::string>& log, const std::vector<std::string>& prefixes)
{
    // The result keeps the order of the log, not that of the prefixes. A line matching several
    // prefixes is added once, because the inner loop stops at the first match.
    std::vector<std::string> found;
    for (const std::string& line : log)
        for (const std::string& prefix : prefixes)
            if (line.rfind(prefix, 0) == 0)
            {
                found.push_back(line);
                break;
            }
    return found;
}

// Runs the deferred loop through a camera with the graphics settings installed as a manager, so
// that a test can choose the deferred shader. Its log collects events and draws in one sequence,
// which is what lets the tests check their order.
class DeferredLoopTest : public RenderPathLoopTest
{
protected:
    void SetUp() override
    {
        // Saved before the first change and put back as the very last step of TearDown, so the
        // base class sets up and tears down with the changed capabilities.
        m_SavedCaps = GetGraphicsCaps();
        GetGraphicsCaps().supportsDeferredShading = true;
        GetGraphicsCaps().hasRenderTextures = true;
        RenderPathLoopTest::SetUp();
        if (GetTempRenderTexturePool() == nullptr)
        {
            CreateTempRenderTexturePool();
            // Remembers who made the pool: one that existed before the test has to survive it.
            m_MadePool = true;
        }
        m_Settings = static_cast<GraphicsSettings*>(
            ProduceObject(kClassGraphicsSettings, 0, kMemBaseObject, kCreateObjectDefault));
        SetManagerInSlot(kGraphicsSettingsSlot, m_Settings);
    }
    void TearDown() override
    {
        // The materials go while the pool and the settings still exist.
        CleanupDeferredMaterials();
        // The volume marking draws with the shared default material.
        DeleteSharedDefaultMaterial();
        // The slot is emptied before the object is deleted, so it never holds a dangling pointer.
        SetManagerInSlot(kGraphicsSettingsSlot, nullptr);
        DeleteObject(m_Settings);
        if (m_MadePool)
            DestroyTempRenderTexturePool();
        RenderPathLoopTest::TearDown();
        GetGraphicsCaps() = m_SavedCaps;
    }
    void UseDeferredShader(int passes)
    {
        // One entry for each pass, all in a single inner list. The loop takes the shader with two
        // passes and does without deferred shading when there is one.
        std::vector<std::string> modes(size_t(passes), "");
        m_Settings->m_Deferred.m_Shader.instanceID = NewShader({modes}, "Hidden/Test-DeferredShading")->GetInstanceID();
    }
    std::vector<std::string> Events() const { return DeferredLogLines(log, {"event "}); }
    std::vector<std::string> Draws() const { return DeferredLogLines(log, {"draw ", "batch "}); }

    GraphicsCaps m_SavedCaps;
    GraphicsSettings* m_Settings = nullptr;
    bool m_MadePool = false;
};

TEST_F(DeferredLoopTest, DeferredObjectsGoToTheGBufferAndTheRestIsDrawnForwardAfterwards)
{
    UseDeferredShader(2);
    Material* deferred = NewMaterial(NewShader({{"Deferred"}, {"ForwardBase"}}));
    Material* forwardOnly = NewMaterial(NewShader({{"ForwardBase"}}));
    AddRenderer("a", {deferred}, 5.0f);
    AddRenderer("b", {deferred}, 6.0f);
    AddRenderer("c", {forwardOnly}, 7.0f);

    Render(Camera::kRenderPathDeferredShading);
    // The two objects with the shared material merge into one batch in the geometry pass, and the
    // object lacking a Deferred pass is drawn after it.
    EXPECT_EQ((std::vector<std::string>{"batch a b Deferred", "draw c ForwardBase"}), Draws());
    const std::vector<std::string> events = Events();
    // G-buffer 4 and 5, lights 6 and 7, final pass 8 and 9, then the forward leftovers' 10 and 11.
    const std::vector<std::string> expected = {"event 4", "event 5", "event 6", "event 7",
                                               "event 8", "event 9", "event 10", "event 11"};
    // Other events may be announced in between, so the list is filtered to the expected ones;
    // their order and any repetition are still checked.
    std::vector<std::string> seen;
    for (const std::string& e : events)
        if (std::find(expected.begin(), expected.end(), e) != expected.end())
            seen.push_back(e);
    EXPECT_EQ(expected, seen);
}

// The camera's own command buffers run exactly where each path's loops announce an event.
TEST_F(DeferredLoopTest, TheCamerasCommandBuffersRunAtEveryEventOfEachPath)
{
    // The shader has a pass for each of the three paths, so the object can be drawn in all of
    // them.
    UseDeferredShader(2);
    Material* material = NewMaterial(NewShader({{"Deferred", "ForwardBase", "Vertex"}}));
    AddRenderer("a", {material}, 5.0f);
    const int paths[] = {Camera::kRenderPathVertexLit, Camera::kRenderPathForward, Camera::kRenderPathDeferredShading};
    std::vector<std::vector<std::string>> announced;
    for (const int path : paths)
    {
        // The first round records the events as the loops announce them; the second takes them
        // from command buffers attached to the camera, and both have to give the same sequence.
        Render(path);
        announced.push_back(Events());
    }
    LogEventsThroughCommandBuffers();
    for (size_t i = 0; i < std::size(paths); ++i)
    {
        SCOPED_TRACE(paths[i]);
        Render(paths[i]);
        EXPECT_EQ(announced[i], Events());
    }
    // The forward sequence is fixed in full, so that two equally wrong rounds cannot pass. For the
    // deferred path it is enough that events 4 to 9 occur.
    EXPECT_EQ((std::vector<std::string>{"event 10", "event 11", "event 12", "event 13", "event 16", "event 17",
                                        "event 18", "event 19", "event 20"}),
              announced[1]);
    for (const char* event : {"event 4", "event 5", "event 6", "event 7", "event 8", "event 9"})
        EXPECT_NE(announced[2].end(), std::find(announced[2].begin(), announced[2].end(), event)) << event;
}

TEST_F(DeferredLoopTest, WithoutTheDeferredMaterialEveryOpaqueObjectIsDrawnForward)
{
    // One pass only: the graphics settings refuse it.
    UseDeferredShader(1);
    Material* deferred = NewMaterial(NewShader({{"Deferred"}, {"ForwardBase"}}));
    AddRenderer("a", {deferred}, 5.0f);
    Render(Camera::kRenderPathDeferredShading);
    EXPECT_EQ((std::vector<std::string>{"draw a ForwardBase"}), Draws());
    // Without event 4 the geometry pass never began, so the object was not drawn into the G-buffer
    // first.
    EXPECT_TRUE(DeferredLogLines(log, {"event 4"}).empty());
}

TEST_F(DeferredLoopTest, ClearFlagsNothingClearsTheGBufferColourOnly)
{
    UseDeferredShader(2);
    Material* deferred = NewMaterial(NewShader({{"Deferred"}}));
    AddRenderer("a", {deferred}, 5.0f);
    m_Camera->SetClearFlags(Camera::kClearNothing);
    // The device keeps adding to its list, so calls from setting up, and later from the first
    // render, are dropped.
    Device().calls.clear();
    Render(Camera::kRenderPathDeferredShading);
    const std::vector<std::string> clears = Device().CallsStartingWith("Clear ");
    // The check has to stop the test, because front() on an empty list is undefined.
    ASSERT_FALSE(clears.empty());
    // The first number holds the clear flags: 1 is colour alone, while the 7 expected below adds
    // depth and stencil.
    EXPECT_EQ("Clear 1 0 0 0 0 1 0", clears.front());

    m_Camera->SetClearFlags(Camera::kClearSolidColor);
    Device().calls.clear();
    Render(Camera::kRenderPathDeferredShading);
    const std::vector<std::string> full = Device().CallsStartingWith("Clear 7 0 0 0 0 1 0");
    EXPECT_FALSE(full.empty());
}
} // namespace

// ---- The light stage, its stencil tests as the device got them ---------------------------------

namespace
{
// The service is a plain function without captures, so the tests pass light values to it through
// this array. Its size limits a test to three lights.
DeferredLightValues s_LightValues[3];
Texture* s_SpotCookie = nullptr;

bool FakeLightValues(const CulledLight& light, DeferredLightValues& out)
{
    // The light's index selects its record, which is why RenderLights numbers its lights from 0.
    out = s_LightValues[light.index];
    return true;
}

class DeferredLightStageTest : public DeferredLoopTest
{
protected:
    void SetUp() override
    {
        DeferredLoopTest::SetUp();
        DeferredLightingServices services{};
        services.getLightValues = &FakeLightValues;
        services.getSpotCookie = [] { return s_SpotCookie; };
        SetDeferredLightingServices(&services);
        UseDeferredShader(2);
        // The records outlive a test, so each one starts again from plain directional lights that
        // reach every layer.
        for (DeferredLightValues& values : s_LightValues)
        {
            values = DeferredLightValues{};
            values.type = kDeferredLightDirectional;
            values.cullingMask = ~0u;
            values.range = 10.0f;
            values.spotAngle = 30.0f;
        }
    }
    void TearDown() override
    {
        // The fake service is removed first, so nothing asks it for light values while the base
        // fixture is torn down.
        SetDeferredLightingServices(nullptr);
        DeferredLoopTest::TearDown();
    }
    // The stage with these lights (record i takes s_LightValues[i]); events and stencil tests logged.
    void RenderLights(int count)
    {
        // The list holds pointers into this array, so the lights have to stay in place until the
        // stage has returned.
        CulledLight lights[3] = {};
        DeferredLightList list;
        for (int i = 0; i < count; ++i)
        {
            lights[i].index = i;
            // Each light covers the whole screen, whatever its range says.
            lights[i].screenRect = Vector4f(0, 0, 1, 1);
            list.lights.push_back(&lights[i]);
        }
        LightLayerStencilMap layers;
        // A full mask excludes no layer, so no layer bits mix into the stencil values that the
        // tests expect.
        BuildLightLayerStencilMapFromMask(layers, ~0u);
        // The log is emptied right before the stage, so the tests see nothing from the setup.
        log.clear();
        RenderDeferredLights(m_Camera->GetRenderLoop(), list, nullptr, nullptr, nullptr, Vector4f(0, 0, 0, 0), layers,
                             false);
    }
};

TEST_F(DeferredLightStageTest, WithoutLightsOnlyTheStageEventsRun)
{
    RenderLights(0);
    // Events 6 and 7 frame the stage and have to run even when there is nothing to light, since
    // command buffers may be attached to them.
    EXPECT_EQ((std::vector<std::string>{"event 6", "event 7"}), log);
    EXPECT_TRUE(EqualStencilTests().empty());
}

TEST_F(DeferredLightStageTest, PassesPerLightFollowTheirPlans)
{
    s_LightValues[0].actuallyLightmapped = true; // m_Lightmapping 1: only pixels with bit 6
    s_LightValues[0].lightmapping = 1;
    s_LightValues[1].type = kDeferredLightArea; // twice
    s_LightValues[2].type = kDeferredLightDirectional; // once, every marked pixel
    RenderLights(3);
    // By light: the first has plan 1 and gives one test at 0xC0 (192), the second has plan 2 and
    // gives two, the third has plan 0 and gives one at 0x80 (128).
    EXPECT_EQ((std::vector<std::string>{"192/192", "128/192", "128/128", "128/128"}), EqualStencilTests());
}

TEST_F(DeferredLightStageTest, ADirectionalLightWithoutACookieTakesTheSpotCookie)
{
    CreateBuiltinTextures();
    // Any texture that exists will do; it only has to be recognisable by its ID.
    s_SpotCookie = GetBuiltinTexture(kBuiltinGrey);
    ASSERT_NE(nullptr, s_SpotCookie);
    RenderLights(1);
    FastPropertyName cookie;
    cookie.Init("_LightTexture0");
    Material* material = GetDeferredShadingMaterial();
    ASSERT_NE(nullptr, material);
    Fragscape::PropertySheet* sheet = material->GetPropertySheet();
    ASSERT_NE(nullptr, sheet);
    // The cookie is looked for on the material itself, because the stage gives no other sign of
    // its choice. A negative offset would mean the property was never set.
    const int32_t offset = sheet->FindTextureProperty(cookie);
    ASSERT_GE(offset, 0);
    EXPECT_EQ(s_SpotCookie->GetTextureID(), sheet->GetTextureEnv(offset)->textureID);
    // This pointer outlives the test, so it is cleared before its texture is destroyed.
    s_SpotCookie = nullptr;
    DestroyBuiltinTextures();
}

TEST_F(DeferredLightStageTest, InHDRTheFinalPassIsSkippedButItsEventsRun)
{
    // The final pass is the only one that sets _StencilNonBackground.
    for (bool& supported : GetGraphicsCaps().renderTextureFormatSupported)
        supported = true;
    Material* deferred = NewMaterial(NewShader({{"Deferred"}}));
    AddRenderer("a", {deferred}, 5.0f);
    FastPropertyName nonBackground;
    nonBackground.Init("_StencilNonBackground");
    Fragscape::PropertySheet& globals = *GetShaderGlobalState().properties;
    for (const bool hdr : {false, true})
    {
        // Reset for each turn; otherwise the 128 left by the first turn would make the HDR turn
        // look as if the final pass had run.
        globals.SetFloat(nonBackground, 0.0f);
        m_Camera->SetHDR(hdr);
        Render(Camera::kRenderPathDeferredShading);
        // HDR depends on the supported formats as well as on the camera's setting, so the test
        // makes sure it really took effect.
        ASSERT_EQ(hdr, m_Camera->GetUsingHDR());
        EXPECT_EQ((std::vector<std::string>{"event 8", "event 9"}), DeferredLogLines(log, {"event 8", "event 9"}));
        // Zero means nothing wrote the value and the pass was skipped. The two events run either
        // way, so commands attached to them do not depend on HDR.
        EXPECT_EQ(hdr ? 0.0f : 128.0f, globals.GetFloatAt(globals.FindFloat(nonBackground))) << hdr;
    }
}

TEST_F(DeferredLightStageTest, APointLightWhoseVolumeMeshCannotBeLoadedWarnsOnceAndStillLights)
{
    // No built-in resources here: the icosphere (the lights cover the whole screen) does not load.
    s_LightValues[0].type = kDeferredLightPoint;
    // Two lights need the same missing mesh, so a warning for each light would be counted as 2.
    s_LightValues[1].type = kDeferredLightPoint;
    LogCapture capture;
    RenderLights(2);
    int warnings = 0;
    for (const std::string& message : capture.Messages())
        warnings += message.find("\"icosphere.fbx\" cannot be loaded") != std::string::npos;
    EXPECT_EQ(1, warnings) << ::testing::PrintToString(capture.Messages());
    // Both lights still shade (the marking pass clears bit 4 as the light draws).
    EXPECT_EQ((std::vector<std::string>{"144/144", "144/144"}), EqualStencilTests());
}

TEST_F(DeferredLightStageTest, ReflectionsWarnWithoutTheirMaterialAndTheLoopGoesOn)
{
    Material* deferred = NewMaterial(NewShader({{"Deferred"}}));
    AddRenderer("a", {deferred}, 5.0f);
    LogCapture capture;
    Render(Camera::kRenderPathDeferredShading);
    EXPECT_NE(capture.Messages().end(), std::find(capture.Messages().begin(), capture.Messages().end(),
                                                  "Failed to create deferred reflections materials"));
    // Event 21 opens the reflection stage, so it must be absent when the stage gives up, while
    // events 6 and 7 show that the light stage still follows.
    EXPECT_TRUE(DeferredLogLines(log, {"event 21"}).empty());
    EXPECT_EQ((std::vector<std::string>{"event 6", "event 7"}), DeferredLogLines(log, {"event 6", "event 7"}));
}

TEST_F(DeferredLightStageTest, OnlyTheDefaultReflectionIsDrawnWithoutProbes)
{
    // The reflection shader needs its two passes here; without a shader set the stage would only
    // warn, as in the test above.
    m_Settings->m_DeferredReflections.m_Shader.instanceID =
        NewShader({{"", ""}}, "Hidden/Test-DeferredReflections")->GetInstanceID();
    Material* deferred = NewMaterial(NewShader({{"Deferred"}}));
    AddRenderer("a", {deferred}, 5.0f);
    // The record of stencil tests is emptied so that the check at the end sees this render alone.
    EqualStencilTests().clear();
    Render(Camera::kRenderPathDeferredShading);
    EXPECT_EQ((std::vector<std::string>{"event 21", "event 22"}), DeferredLogLines(log, {"event 21", "event 22"}));
    // No probe volume was stencil-tested.
    EXPECT_TRUE(EqualStencilTests().empty());
}
} // namespace

namespace
{
// The hooks below capture nothing, so their results and the log they write to are reached through
// these variables.
std::string s_DepthCopyAtLights;
std::vector<std::string>* s_DeferredEventLog = nullptr;

// Mesa refuses a depth blit between formats: the copy is made in exactly the format it is given.
TEST_F(DeferredLoopTest, TheDepthCopyTakesExactlyTheTargetsDepthFormat)
{
    UseDeferredShader(2);
    Material* deferred = NewMaterial(NewShader({{"Deferred"}}));
    AddRenderer("a", {deferred}, 5.0f);
    s_DeferredEventLog = &log;
    s_DepthCopyAtLights.clear();
    GetRenderLoopHooks().runCameraEvent = [](Camera& camera, int event)
    {
        // This hook takes the place of the one that logs events, so it keeps logging them itself.
        s_DeferredEventLog->push_back("event " + std::to_string(event));
        // Event 6 comes before the lights are drawn, when the depth copy has been made and is
        // still set as a built-in target.
        if (event != 6)
            return;
        RenderLoop& loop = camera.GetRenderLoop();
        auto* made = dynamic_cast<RenderTexture*>(loop.GetBuiltinRenderTarget(kBuiltinTargetDeferredDepth));
        s_DepthCopyAtLights = made != nullptr ? std::string(made->GetName()) + " " + std::to_string(made->GetColorFormat())
                                              : "none";
        for (const int depthFormat : {1, 2})
        {
            // Both depth formats are requested, whatever the camera's target uses, so a copy with
            // a fixed format would fail one of the two.
            RenderTexture* copy = CopyDeferredDepth(loop, depthFormat);
            s_DepthCopyAtLights += " " + (copy != nullptr ? std::to_string(copy->GetDepthFormat()) : "none");
            if (GetTempRenderTexturePool() != nullptr && copy != nullptr)
                GetTempRenderTexturePool()->ReleaseTempBuffer(copy);
        }
        // The light stage continues after this hook and needs its own depth copy as the target,
        // not one of the copies just released.
        loop.SetBuiltinRenderTarget(kBuiltinTargetDeferredDepth, made);
    };
    Render(Camera::kRenderPathDeferredShading);
    s_DeferredEventLog = nullptr;
    // The name and colour format of the loop's copy, followed by the depth formats 1 and 2 exactly
    // as they were requested.
    EXPECT_EQ("Deferred Depth 1 1 2", s_DepthCopyAtLights);
}

bool s_FogSuspended = false;
std::vector<std::string>* s_FogLog = nullptr;

TEST_F(DeferredLoopTest, LeftoversAreDrawnForwardWithTheFogSuspended)
{
    UseDeferredShader(2);
    Material* forwardOnly = NewMaterial(NewShader({{"ForwardBase"}}));
    AddRenderer("c", {forwardOnly}, 7.0f);
    // Fog calls go into the same log as the draws, which is what makes their order visible.
    s_FogLog = &log;
    DeferredLightingServices services{};
    services.suspendFog = [](bool suspend)
    {
        s_FogSuspended = suspend;
        s_FogLog->push_back(suspend ? "fog off" : "fog on");
    };
    SetDeferredLightingServices(&services);
    Render(Camera::kRenderPathDeferredShading);
    // The service is removed before the log pointer is cleared, because its callback writes
    // through that pointer.
    SetDeferredLightingServices(nullptr);
    s_FogLog = nullptr;
    // The fog goes off before the forward draw and comes back on after it, once each.
    EXPECT_EQ((std::vector<std::string>{"fog off", "draw c ForwardBase", "fog on"}),
              DeferredLogLines(log, {"fog ", "draw "}));
    EXPECT_FALSE(s_FogSuspended);
}
} // namespace
