// Choosing a renderer's two reflection cubemaps among cube probe records registered by the tests.
#include <vector>

#include "Runtime/Lighting/ReflectionProbes.h"
#include "Runtime/Player/ITerrainManager.h"
#include "Runtime/Player/ModuleInterfaces.h"
#include "Tests/Runtime/Camera/FakeRenderer.h"
#include "Tests/Runtime/Lighting/LightingTestSupport.h"

namespace
{
// Checks which two reflection cubemaps a renderer's bounds select and how strongly the first is
// weighted against the second. Two plain tests call the overlap and blend factor functions
// directly with hand-made boxes. The fixture tests register probe records in the shared registry
// through NewProbe, then query it through Blend or GetRendererReflectionProbeData and read the two
// slots back. A record edited after registration is followed by RebuildData before the next query.
// Slots are identified by box centre, with infinite extents marking the default reflection.
class UsageRenderer : public FakeRenderer
{
public:
    UsageRenderer(int usage, Transform* anchor)
    {
        // Both members are inherited, so they are assigned in the body; a constructor's
        // initializer list cannot name them.
        m_ReflectionProbeUsage = usage;
        m_ProbeAnchor = anchor;
    }
};

AABB Box(const Vector3f& centre, const Vector3f& extents)
{
    return AABB(centre, extents);
}

// What a terrain module would answer: one game object carries a terrain, and its bounds are given.
class OneTerrainManager : public ITerrainManager
{
public:
    OneTerrainManager(GameObject& terrain, const AABB& bounds) : m_Terrain(terrain), m_Bounds(bounds) {}
    void OffsetLoadedTerrainLightmapIndices(LoadedObjectAwakeQueue&, int, int) override {}
    void ShiftTerrainLightmapIndices(const LightmapIndexShift&, const LightmapIndexShift&) override {}
    bool GetTerrainBounds(GameObject& gameObject, AABB& bounds) override
    {
        // Objects are matched by address, so a second object at the same position gets false and
        // its bounds argument stays untouched.
        if (&gameObject != &m_Terrain)
            return false;
        bounds = m_Bounds;
        return true;
    }

private:
    // Held by reference: the game object has to outlive this manager.
    GameObject& m_Terrain;
    AABB m_Bounds;
};
} // namespace

class ReflectionProbeBlendTest : public LightTest
{
protected:
    void SetUp() override
    {
        // The base fixture is set up first and torn down last, so the registry exists only inside
        // its lifetime.
        LightTest::SetUp();
        CreateReflectionProbes();
    }
    void TearDown() override
    {
        // Records are unregistered before they are deleted, and both happen while the registry
        // still exists.
        for (ReflectionProbeRecord* probe : m_Records)
        {
            GetReflectionProbes().UnregisterProbe(*probe);
            delete probe;
        }
        m_Records.clear();
        DestroyReflectionProbes();
        // The terrain test installs a manager that is local to its body and already destroyed when
        // this runs, so the pointer must not survive into the next test.
        SetTerrainManagerInterface(nullptr);
        LightTest::TearDown();
    }

    // A registered cube probe whose box is centre +- extents; the arrays are rebuilt.
    ReflectionProbeRecord& NewProbe(const Vector3f& centre, const Vector3f& extents, int importance = 1)
    {
        // Each record is its own heap allocation, so the reference returned stays valid when
        // m_Records grows; tests hold one across later NewProbe calls.
        auto* probe = new ReflectionProbeRecord();
        probe->gameObject = &NewGameObject("Probe");
        probe->gameObject->GetTransform().SetPosition(centre);
        // boxSize is the full size while the argument is half of it: extents (1, 1, 2) become (2,
        // 2, 4).
        probe->boxSize = extents * 2.0f;
        probe->importance = importance;
        m_Records.push_back(probe);
        GetReflectionProbes().RegisterProbe(*probe);
        // Rebuilding here lets Blend follow directly. A test that changes the returned record has
        // to rebuild again itself.
        GetReflectionProbes().RebuildData();
        return *probe;
    }

    ReflectionProbeBlendData Blend(const AABB& renderer, int usage, Transform* anchor = nullptr)
    {
        ReflectionProbeBlendData out;
        GetReflectionProbes().BlendProbes(renderer, anchor, usage, out);
        return out;
    }

    // Spans -1 to 1 on each axis, so its volume is 8, the divisor behind the expected factors.
    const AABB m_Unit = Box(Vector3f(0, 0, 0), Vector3f(1, 1, 1));
    std::vector<ReflectionProbeRecord*> m_Records;
};

TEST(ReflectionProbeOverlap, VolumeOfTheIntersection)
{
    const AABB unit = Box(Vector3f(0, 0, 0), Vector3f(1, 1, 1));
    EXPECT_FLOAT_EQ(8.0f, ProbeOverlapVolume(unit, unit));
    // The boxes share x 0 to 1, y 0 to 1 and z -1 to 1, hence 1 x 1 x 2.
    EXPECT_FLOAT_EQ(2.0f, ProbeOverlapVolume(unit, Box(Vector3f(1, 1, 0), Vector3f(1, 1, 2))));
    EXPECT_FLOAT_EQ(1e-5f, ProbeOverlapVolume(unit, Box(Vector3f(2, 0, 0), Vector3f(1, 1, 1)))); // touching
    // A gap on x from 1 to 2 gives -1, which keeps separate boxes distinct from touching ones and
    // their tiny positive volume.
    EXPECT_EQ(-1.0f, ProbeOverlapVolume(unit, Box(Vector3f(3, 0, 0), Vector3f(1, 1, 1))));
}

TEST(ReflectionProbeBlendFactor, ImportanceNestingAndUsage)
{
    const AABB renderer = Box(Vector3f(0, 0, 0), Vector3f(1, 1, 1)); // volume 8
    const AABB inner = Box(Vector3f(0, 0, 0), Vector3f(0.5f, 0.5f, 0.5f));
    const AABB outer = Box(Vector3f(0, 0, 0), Vector3f(5, 5, 5));
    const AABB left = Box(Vector3f(-1, 0, 0), Vector3f(1, 1, 1));
    const AABB right = Box(Vector3f(1, 0, 0), Vector3f(1, 1, 1));
    // Paired with importance -1, this stands for a missing second probe.
    const AABB none = Box(Vector3f(0, 0, 0), Vector3f(0, 0, 0));
    struct Case
    {
        int importance0;
        AABB box0;
        int importance1;
        AABB box1;
        int usage;
        // The overlaps are passed in rather than measured from the boxes, so a row may use weights
        // its boxes would not produce. With equal importance and no nesting the factor is w0 / (w0
        // + w1), as in 4 / (4 + 2). Without a second probe, usage 2 gives w0 / v, so 2 / 8 is 0.25
        // and 16 / 8 is cut to 1, while usage 1 gives 1 whatever the overlap.
        float w0, w1, expected;
    } cases[] = {
        {2, left, 1, right, 1, 4, 4, 0.5f},    // more important first: w0 / v
        {1, left, 2, right, 1, 4, 2, 0.75f},   // more important second: 1 - w1 / v
        {1, inner, 1, outer, 1, 1, 8, 0.125f}, // first nested in second: w0 / v
        {1, outer, 1, inner, 1, 8, 1, 0.875f}, // second nested in first: 1 - w1 / v
        {1, left, 1, right, 1, 4, 2, 4.0f / 6.0f},
        {1, left, -1, none, 2, 2, 0, 0.25f},  // one probe blended with the sky
        {1, outer, -1, none, 2, 16, 0, 1.0f}, // clamped
        {1, left, -1, none, 1, 2, 0, 1.0f},
    };
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(c.expected,
                        ProbeBlendFactor(c.importance0, c.box0, c.importance1, c.box1, renderer, c.usage, c.w0, c.w1))
            << c.importance0 << " " << c.importance1 << " " << c.w0 << " " << c.w1;
}

TEST_F(ReflectionProbeBlendTest, UsageOffKeepsTheStoredDefault)
{
    NewProbe(Vector3f(0, 0, 0), Vector3f(5, 5, 5));
    ReflectionProbeBlendData defaults = GetReflectionProbes().GetDefaultReflectionData();
    // The probe encloses the renderer and would blend with factor 1, so 0.3 can only come from the
    // defaults passed in.
    defaults.blendFactor = 0.3f;
    UsageRenderer renderer(kReflectionProbesOff, nullptr);
    ReflectionProbeBlendData out;
    GetRendererReflectionProbeData(renderer, m_Unit, defaults, out);
    EXPECT_EQ(0.3f, out.blendFactor);
    EXPECT_EQ(defaults.slots[0].textureID, out.slots[0].textureID);

    UsageRenderer blending(kReflectionProbesBlendProbes, nullptr);
    GetRendererReflectionProbeData(blending, m_Unit, defaults, out);
    EXPECT_EQ(Vector3f(5, 5, 5), out.slots[0].boxExtents);
}

TEST_F(ReflectionProbeBlendTest, NoOverlapGivesTheDefaultWithFactorOne)
{
    NewProbe(Vector3f(10, 0, 0), Vector3f(1, 1, 1));
    const ReflectionProbeBlendData out = Blend(m_Unit, kReflectionProbesBlendProbes);
    EXPECT_EQ(1.0f, out.blendFactor);
    EXPECT_TRUE(std::isinf(out.slots[0].boxExtents.x));
    EXPECT_TRUE(std::isinf(out.slots[1].boxExtents.x));
}

TEST_F(ReflectionProbeBlendTest, AProbeOverAQuarterBlendsAQuarterWithTheSky)
{
    // The probe covers x 0 to 1, y 0 to 1 and the renderer's whole depth: 2 of its 8 units of
    // volume.
    NewProbe(Vector3f(1, 1, 0), Vector3f(1, 1, 2));
    const ReflectionProbeBlendData out = Blend(m_Unit, kReflectionProbesBlendProbesAndSkybox);
    EXPECT_FLOAT_EQ(0.25f, out.blendFactor);
    EXPECT_EQ(Vector3f(1, 1, 0), out.slots[0].boxCentre);
    EXPECT_TRUE(std::isinf(out.slots[1].boxExtents.x));
    EXPECT_EQ(GetReflectionProbes().GetDefaultReflectionData().slots[1].textureID, out.slots[1].textureID);
}

TEST_F(ReflectionProbeBlendTest, NestedProbesOfEqualImportance)
{
    // The renderer lies inside both: equal overlaps, so the nearer (inner) box comes first.
    NewProbe(Vector3f(4, 0, 0), Vector3f(6, 6, 6));
    NewProbe(Vector3f(0.5f, 0, 0), Vector3f(2, 2, 2));
    ReflectionProbeBlendData out = Blend(m_Unit, kReflectionProbesBlendProbes);
    EXPECT_EQ(Vector3f(0.5f, 0, 0), out.slots[0].boxCentre);
    EXPECT_EQ(Vector3f(4, 0, 0), out.slots[1].boxCentre);
    EXPECT_FLOAT_EQ(1.0f, out.blendFactor); // w0 / v with w0 = v

    // A larger renderer: the outer box overlaps more and comes first, the inner one is nested in it.
    const AABB large = Box(Vector3f(0, 0, 0), Vector3f(2, 2, 2)); // volume 64
    out = Blend(large, kReflectionProbesBlendProbes);
    EXPECT_EQ(Vector3f(4, 0, 0), out.slots[0].boxCentre);
    // The inner box spans x -1.5 to 2.5 and the renderer ends at 2, so they share 3.5 x 4 x 4 =
    // 56, and 1 - 56 / 64 is 0.125.
    EXPECT_FLOAT_EQ(1.0f - 3.5f * 4.0f * 4.0f / 64.0f, out.blendFactor);
}

TEST_F(ReflectionProbeBlendTest, ImportanceThenOverlapThenDistanceOrderTheProbes)
{
    // Overlaps the renderer by only 0.5 against 8 for the next probe, so coming first proves that
    // importance outranks overlap.
    ReflectionProbeRecord& small = NewProbe(Vector3f(1, 0, 0), Vector3f(0.5f, 0.5f, 0.5f), 2);
    NewProbe(Vector3f(0, 0, 0), Vector3f(3, 3, 3), 1);
    ReflectionProbeBlendData out = Blend(m_Unit, kReflectionProbesBlendProbes);
    EXPECT_EQ(Vector3f(1, 0, 0), out.slots[0].boxCentre);

    small.importance = 1;
    GetReflectionProbes().RebuildData();
    out = Blend(m_Unit, kReflectionProbesBlendProbes);
    EXPECT_EQ(Vector3f(0, 0, 0), out.slots[0].boxCentre); // larger overlap

    // Equal overlaps: the nearer centre.
    small.boxSize = Vector3f(8, 8, 8);
    GetReflectionProbes().RebuildData();
    // Both boxes now contain the renderer; its centre at 0.8 is 0.2 from one probe and 0.8 from
    // the other.
    out = Blend(Box(Vector3f(0.8f, 0, 0), Vector3f(1, 1, 1)), kReflectionProbesBlendProbes);
    EXPECT_EQ(Vector3f(1, 0, 0), out.slots[0].boxCentre);
}

TEST_F(ReflectionProbeBlendTest, ABoxProjectedProbeGrowsToContainTheRenderer)
{
    ReflectionProbeRecord& probe = NewProbe(Vector3f(2, 0, 0), Vector3f(1.5f, 0.5f, 0.5f));
    probe.boxProjection = true;
    GetReflectionProbes().RebuildData();
    const ReflectionProbeBlendData out = Blend(m_Unit, kReflectionProbesBlendProbes);
    // On x the probe's 0.5 to 3.5 is joined with the renderer's -1 to 1, giving -1 to 3.5: centre
    // 1.25, extent 2.25. On y and z the renderer is the larger, so its extent of 1 wins.
    EXPECT_EQ(Vector3f(1.25f, 0, 0), out.slots[0].boxCentre);
    EXPECT_EQ(Vector3f(2.25f, 1, 1), out.slots[0].boxExtents);
    EXPECT_EQ(1.0f, out.slots[0].boxProjection);
    EXPECT_TRUE(std::isinf(out.slots[1].boxExtents.x)); // the default is never box projected
}

TEST_F(ReflectionProbeBlendTest, TheAnchorChoosesItsProbeOrMovesTheBounds)
{
    ReflectionProbeRecord& anchored = NewProbe(Vector3f(20, 0, 0), Vector3f(1, 1, 1));
    // This probe encloses the renderer, yet the anchor's own probe is chosen although it lies
    // nowhere near.
    NewProbe(Vector3f(0, 0, 0), Vector3f(5, 5, 5));
    ReflectionProbeBlendData out =
        Blend(m_Unit, kReflectionProbesBlendProbesAndSkybox, &anchored.gameObject->GetTransform());
    EXPECT_EQ(Vector3f(20, 0, 0), out.slots[0].boxCentre);
    EXPECT_EQ(1.0f, out.blendFactor);

    GameObject& anchor = NewGameObject("Anchor");
    anchor.GetTransform().SetPosition(Vector3f(20, 0.5f, 0));
    // This anchor belongs to no probe. The box at -50 would reach nothing; moved to the anchor it
    // overlaps the probe at 20.
    out = Blend(Box(Vector3f(-50, 0, 0), Vector3f(1, 1, 1)), kReflectionProbesBlendProbes, &anchor.GetTransform());
    EXPECT_EQ(Vector3f(20, 0, 0), out.slots[0].boxCentre);
}

TEST_F(ReflectionProbeBlendTest, AnAnchorOnATerrainBlendsAroundTheTerrainsBounds)
{
    NewProbe(Vector3f(0, 0, 0), Vector3f(5, 5, 5));
    GameObject& terrain = NewGameObject("Terrain");
    terrain.GetTransform().SetPosition(Vector3f(40, 0, 0)); // far from its own bounds and every probe
    GameObject& other = NewGameObject("Rock");
    other.GetTransform().SetPosition(Vector3f(40, 0, 0));

    // Without a terrain module the anchor only moves the renderer's box.
    ReflectionProbeBlendData out = Blend(m_Unit, kReflectionProbesBlendProbes, &terrain.GetTransform());
    // Moved to x = 40, the box is far beyond the probe's edge at 5.
    EXPECT_TRUE(std::isinf(out.slots[0].boxExtents.x));

    OneTerrainManager terrains(terrain, Box(Vector3f(4, 0, 0), Vector3f(2, 2, 2)));
    SetTerrainManagerInterface(&terrains);
    // The anchor's position alone found nothing above, so a hit here shows that the terrain's
    // bounds, x 2 to 6, replaced the renderer's box.
    out = Blend(m_Unit, kReflectionProbesBlendProbesAndSkybox, &terrain.GetTransform());
    EXPECT_EQ(Vector3f(0, 0, 0), out.slots[0].boxCentre);
    // The terrain's box of 64 has 3 x 4 x 4 inside the probe.
    EXPECT_FLOAT_EQ(48.0f / 64.0f, out.blendFactor);

    out = Blend(m_Unit, kReflectionProbesBlendProbes, &other.GetTransform());
    EXPECT_TRUE(std::isinf(out.slots[0].boxExtents.x)) << "a game object without a terrain is placed, not bounded";
}
