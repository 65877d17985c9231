/*
 * Checks light probe lookup and blending on small hand-built data sets whose right answers can be
 * worked out on paper. AddProbe, InnerTetrahedron and UnitTetrahedra build the LightProbeData, and
 * the tests pass it to the interpolation, cell walk, root solvers, coefficient and probe set
 * functions. The fixture serves the active colour space from a static that a test may change
 * halfway, so SetUp puts it back to linear each time. ProbeRenderer sets the inherited fields that
 * decide in the last test whether a renderer gets probe lighting or the ambient.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "Runtime/Core/Math/ColorSpace.h"
#include "Runtime/Lighting/LightProbes.h"
#include "Tests/Runtime/Camera/FakeRenderer.h"

namespace
{
// Test-only feeders: the data sets no class in the player loads, built from probe positions.
SphericalHarmonicsL2 ProbeLighting(float value)
{
    SphericalHarmonicsL2 sh;
    sh.SetZero();
    // Only coefficient 0 is set, and differently in each channel, so a mix-up of channels shows: a
    // value of 2 is stored as 2, 4 and 6.
    for (int channel = 0; channel < 3; ++channel)
        sh.GetCoefficient(channel, 0) = value * float(channel + 1);
    return sh;
}

// Grows the three per-probe arrays together, so one index means the same probe in each. The hull
// ray stays zero until a test with outer cells replaces it.
void AddProbe(LightProbeData& data, const Vector3f& position, float lighting)
{
    data.positions.push_back(position);
    data.hullRays.push_back(Vector3f(0, 0, 0));
    data.bakedCoefficients.push_back(ProbeLighting(lighting));
}

// The inner tetrahedron of four probes: its matrix maps (position - p3) to the first three weights.
LightProbeTetrahedron InnerTetrahedron(const LightProbeData& data, const int32_t (&indices)[4],
                                       const int32_t (&neighbors)[4])
{
    // Zero-initialised because the loops below never write the fourth matrix column.
    LightProbeTetrahedron tetrahedron{};
    const Vector3f p3 = data.positions[size_t(indices[3])];
    const Vector3f a = data.positions[size_t(indices[0])] - p3;
    const Vector3f b = data.positions[size_t(indices[1])] - p3;
    const Vector3f c = data.positions[size_t(indices[2])] - p3;
    // Six times the signed volume. It must not be 0, so the four probes may not lie in one plane;
    // for the unit tetrahedron it is 1.
    const float determinant = Dot(a, Cross(b, c));
    // These are the rows of the inverse of the matrix with columns a, b and c: row 0 gives 1 for a
    // and 0 for b and c, so each product with (position - p3) is one barycentric weight.
    const Vector3f rows[3] = {Cross(b, c) / determinant, Cross(c, a) / determinant, Cross(a, b) / determinant};
    for (int i = 0; i < 4; ++i)
    {
        tetrahedron.indices[i] = indices[i];
        tetrahedron.neighbors[i] = neighbors[i];
    }
    for (int row = 0; row < 3; ++row)
    {
        tetrahedron.matrix[row][0] = rows[row].x;
        tetrahedron.matrix[row][1] = rows[row].y;
        tetrahedron.matrix[row][2] = rows[row].z;
    }
    return tetrahedron;
}

// Four probes at the corners of a unit tetrahedron, lit 1, 2, 3 and 4; count copies of its cell whose
// neighbours are all neighbor.
LightProbeData UnitTetrahedra(int count, int32_t neighbor)
{
    LightProbeData data;
    AddProbe(data, Vector3f(1, 0, 0), 1.0f);
    AddProbe(data, Vector3f(0, 1, 0), 2.0f);
    AddProbe(data, Vector3f(0, 0, 1), 3.0f);
    // The last probe is p3 and sits at the origin, so x, y and z of a position are the weights of
    // probes 0, 1 and 2, and probe 3 takes 1 - x - y - z.
    AddProbe(data, Vector3f(0, 0, 0), 4.0f);
    for (int i = 0; i < count; ++i)
        data.tetrahedra.push_back(InnerTetrahedron(data, {0, 1, 2, 3}, {neighbor, neighbor, neighbor, neighbor}));
    return data;
}

class LightProbeTest : public testing::Test
{
protected:
    void SetUp() override
    {
        s_ColorSpace = kLinearColorSpace;
        // The lambda captures nothing and reads the static at each call, so a test switches colour
        // space by assigning s_ColorSpace alone.
        SetActiveColorSpaceProvider([] { return s_ColorSpace; });
    }
    // The provider is set outside the fixture object and would outlive it, so it is taken out
    // again for the tests that follow.
    void TearDown() override { SetActiveColorSpaceProvider(nullptr); }
    static inline int s_ColorSpace = kLinearColorSpace;
};

class ProbeRenderer : public FakeRenderer
{
public:
    // Mode 0 uses no probes, 1 blends at a position and 2 takes the probe at index, as the last
    // test shows.
    ProbeRenderer(int mode, int index)
    {
        m_UseLightProbes = mode;
        m_LightProbeIndex = index;
    }
    void SetLightmapIndex(uint16_t index) { m_LightmapIndex = index; }
};
} // namespace

TEST_F(LightProbeTest, APositionInsideATetrahedronBlendsItsFourProbes)
{
    LightProbeData data = UnitTetrahedra(1, -1);
    // No cell is known yet; the call must write back the cell where it ended, here 0.
    int hint = -1;
    float weights[4];
    float t = 0.0f;
    SphericalHarmonicsL2 sh;
    LightProbes::InterpolateAtPosition(data, Vector3f(0.2f, 0.3f, 0.1f), hint, weights, t, sh, 1.0f);
    EXPECT_EQ(0, hint);
    EXPECT_NEAR(0.2f, weights[0], 1e-6f);
    EXPECT_NEAR(0.3f, weights[1], 1e-6f);
    EXPECT_NEAR(0.1f, weights[2], 1e-6f);
    EXPECT_NEAR(1.0f, weights[0] + weights[1] + weights[2] + weights[3], 1e-6f);
    // Probe 3 gets the remaining 0.4, so this is 0.2 + 0.6 + 0.3 + 1.6 = 2.7, and channel 2 holds
    // three times that, 8.1.
    const float expected = 0.2f * 1 + 0.3f * 2 + 0.1f * 3 + 0.4f * 4;
    EXPECT_NEAR(expected, sh.GetCoefficient(0, 0), 1e-5f);
    EXPECT_NEAR(3 * expected, sh.GetCoefficient(2, 0), 1e-5f);

    // In gamma space the blend is converted.
    s_ColorSpace = kGammaColorSpace;
    SphericalHarmonicsL2 gamma;
    LightProbes::InterpolateAtPosition(data, Vector3f(0.2f, 0.3f, 0.1f), hint, weights, t, gamma, 1.0f);
    // sh still holds the linear blend. Converting it here must give the other result, so the
    // conversion belongs after the blend and not on each probe.
    sh.LinearToGamma();
    for (int i = 0; i < SphericalHarmonicsL2::kFloatCount; ++i)
        EXPECT_FLOAT_EQ(sh.sh[i], gamma.sh[i]) << i;
}

TEST_F(LightProbeTest, NoTetrahedraOrNoPositionsGiveZeroLightingAndHintMinusOne)
{
    LightProbeData empty;
    LightProbeData noPositions = UnitTetrahedra(1, -1);
    // The tetrahedron and the coefficients stay, so only a check of the positions can catch this
    // case.
    noPositions.positions.clear();
    for (LightProbeData* data : {&empty, &noPositions})
    {
        // The hint, weights and lighting all start out non-zero, so a call that returns early
        // without writing them fails.
        int hint = 3;
        float weights[4] = {9, 9, 9, 9};
        float t = 0.0f;
        SphericalHarmonicsL2 sh = ProbeLighting(5.0f);
        LightProbes::InterpolateAtPosition(*data, Vector3f(0, 0, 0), hint, weights, t, sh, 1.0f);
        EXPECT_EQ(-1, hint);
        EXPECT_EQ(0.0f, weights[0] + weights[1] + weights[2] + weights[3]);
        EXPECT_EQ(0.0f, sh.GetCoefficient(0, 0));
    }
}

TEST_F(LightProbeTest, WalksStartInsideTheArrayStopOnASwingAndEndAtBrokenNeighbours)
{
    float weights[4];
    float t = 0.0f;
    // A hint beyond the count starts at 0.
    LightProbeData ten = UnitTetrahedra(10, -1);
    // The ten cells are the same tetrahedron and all contain the position, so the index returned
    // is the one where the walk began. A negative hint must begin at 0 too.
    EXPECT_EQ(0, LightProbes::FindTetrahedron(ten, Vector3f(0.1f, 0.1f, 0.1f), 1000, weights, t));
    EXPECT_EQ(0, LightProbes::FindTetrahedron(ten, Vector3f(0.1f, 0.1f, 0.1f), -7, weights, t));

    // Cells 0 and 1 point at each other: outside both, the walk 0, 1, 0 stops at its second visit of 0
    // (without the check it would run out of steps on 1).
    LightProbeData swing = UnitTetrahedra(5, 0);
    for (int32_t& neighbor : swing.tetrahedra[0].neighbors)
        neighbor = 1;
    // The weights here are 5, 5, 5 and -14, so the position is outside. All neighbours of a cell
    // are equal, so it does not matter which face the walk leaves through.
    EXPECT_EQ(0, LightProbes::FindTetrahedron(swing, Vector3f(5, 5, 5), 0, weights, t));

    // Neighbour indices outside the array end the walk there; nothing is blended.
    for (int32_t broken : {-5, 4, 99, 2147483647})
    {
        // With four cells, 4 is the first index past the end, and 2147483647 is the largest
        // int32_t, which a bounds check must not overflow.
        LightProbeData data = UnitTetrahedra(4, broken);
        int hint = 0;
        SphericalHarmonicsL2 sh;
        LightProbes::InterpolateAtPosition(data, Vector3f(5, 5, 5), hint, weights, t, sh, 1.0f);
        EXPECT_EQ(broken, hint);
        EXPECT_EQ(0.0f, sh.GetCoefficient(0, 0));
        // The hint still holds the broken index from the call before, so this call must recover by
        // starting at cell 0.
        LightProbes::InterpolateAtPosition(data, Vector3f(0.1f, 0.1f, 0.1f), hint, weights, t, sh, 1.0f);
        EXPECT_EQ(0, hint);
    }
}

TEST_F(LightProbeTest, OuterCellsMoveTheirHullTriangleAlongTheRays)
{
    LightProbeData data;
    AddProbe(data, Vector3f(0, 0, 0), 1.0f);
    AddProbe(data, Vector3f(1, 0, 0), 2.0f);
    AddProbe(data, Vector3f(0, 1, 0), 3.0f);
    // Every ray points along +z, so the moved triangle keeps its x and y and only its height
    // changes with t.
    for (Vector3f& ray : data.hullRays)
        ray = Vector3f(0, 0, 1);
    // A quadratic cell whose polynomial is t + z = 0: the triangle moves down to the position.
    LightProbeTetrahedron cell{};
    // A negative fourth index marks an outer cell with three probes only: -2 selects the
    // quadratic, and the -1 set further down selects the cubic.
    const int32_t indices[4] = {0, 1, 2, -2};
    for (int i = 0; i < 4; ++i)
    {
        cell.indices[i] = indices[i];
        cell.neighbors[i] = 0;
    }
    cell.matrix[1][3] = 1.0f;
    // The constant term becomes -z, which is 2 at z = -2. Then t + 2 = 0 gives t = -2, and the
    // triangle goes from z = 0 down to the position.
    cell.matrix[2][2] = -1.0f;
    data.tetrahedra.push_back(cell);

    int hint = 0;
    float weights[4];
    float t = 0.0f;
    SphericalHarmonicsL2 sh;
    LightProbes::InterpolateAtPosition(data, Vector3f(0.25f, 0.25f, -2.0f), hint, weights, t, sh, 1.0f);
    EXPECT_EQ(0, hint);
    EXPECT_FLOAT_EQ(-2.0f, t);
    // The moved corners are (0, 0, -2), (1, 0, -2) and (0, 1, -2), so probes 1 and 2 get x and y,
    // 0.25 each, and probe 0 the remaining 0.5.
    EXPECT_FLOAT_EQ(0.5f, weights[0]);
    EXPECT_FLOAT_EQ(0.25f, weights[1]);
    EXPECT_FLOAT_EQ(0.25f, weights[2]);
    EXPECT_EQ(0.0f, weights[3]);
    EXPECT_FLOAT_EQ(0.5f * 1 + 0.25f * 2 + 0.25f * 3, sh.GetCoefficient(0, 0));

    // A cubic cell whose polynomial is t³ + z = 0, solved by Cardano's formula.
    data.tetrahedra[0].indices[3] = -1;
    // The linear term must go as well: at z = -8 that leaves t³ - 8 = 0, whose real root is 2.
    data.tetrahedra[0].matrix[1][3] = 0.0f;
    data.tetrahedra[0].matrix[2][2] = 1.0f;
    LightProbes::InterpolateAtPosition(data, Vector3f(0.5f, 0.25f, -8.0f), hint, weights, t, sh, 1.0f);
    EXPECT_FLOAT_EQ(2.0f, t);
    // The triangle now lies at z = 2, away from the position, and the weights are those of the
    // position projected onto it: 1 - 0.5 - 0.25, then x and y.
    EXPECT_FLOAT_EQ(0.25f, weights[0]);
    EXPECT_FLOAT_EQ(0.5f, weights[1]);
    EXPECT_FLOAT_EQ(0.25f, weights[2]);

    // On the inner side of the hull triangle the cell reports the side product and a negative weight.
    EXPECT_EQ(0, LightProbes::FindTetrahedron(data, Vector3f(0.25f, 0.25f, 3.0f), 0, weights, t));
    EXPECT_EQ(-1.0f, weights[3]);
    // Here t is no root but the signed product of hull normal and position, whose size is 3 at z =
    // 3.
    EXPECT_FLOAT_EQ(-3.0f, t);
}

TEST_F(LightProbeTest, CubicAndQuadraticSolversFindARootAndNeverNaN)
{
    // (t + 1)³: the triple root makes the cube root 0.
    EXPECT_EQ(-1.0, SolveLightProbeCubic(3.0, 3.0, 1.0));
    EXPECT_EQ(0.0, SolveLightProbeCubic(0.0, 0.0, 0.0));
    // These are a, b and c of t³ + at² + bt + c. The first has the roots 1, 2 and 3, the second a
    // single real root, and the last, t³ - t², a double root at 0.
    const double cubics[][3] = {{-6.0, 11.0, -6.0}, {0.0, 1.0, 1.0}, {2.0, -5.0, 0.5}, {-1.0, 0.0, 0.0}};
    for (const auto& c : cubics)
    {
        const double t = SolveLightProbeCubic(c[0], c[1], c[2]);
        // Whichever root the solver picks is accepted, so its result is put back into the
        // polynomial. A NaN fails here too, since it is never within the tolerance.
        EXPECT_NEAR(0.0, ((t + c[0]) * t + c[1]) * t + c[2], 1e-9) << c[0] << " " << c[1] << " " << c[2];
    }
    struct Quadratic
    {
        // The last number is the expected root. Where there is none, as for t² + 4 with its
        // discriminant of -16, the solver must return 0.
        double a, b, c, t;
    } quadratics[] = {
        {0.0, 2.0, -4.0, 2.0},  // linear
        {0.0, 0.0, 5.0, 0.0},   // constant
        {1.0, 0.0, -4.0, 2.0},  // the larger-root form
        {1.0, 0.0, 4.0, 0.0},   // no real root
    };
    for (const Quadratic& q : quadratics)
        EXPECT_DOUBLE_EQ(q.t, SolveLightProbeQuadratic(q.a, q.b, q.c)) << q.a << " " << q.b << " " << q.c;
}

TEST_F(LightProbeTest, RealtimeCoefficientsAddToBakedOnesAndCoverProbesBeyondThem)
{
    LightProbeData data = UnitTetrahedra(1, -1);
    // Only probes 0 and 1 keep baked lighting while there are still four positions, so probes 2
    // and 3 depend on the realtime data.
    data.bakedCoefficients.resize_uninitialized(2);
    std::vector<SphericalHarmonicsL1> realtime(4);
    for (SphericalHarmonicsL1& probe : realtime)
        for (auto& channel : probe.channels)
            channel[0] = channel[1] = channel[2] = channel[3] = 1.0f;
    // The count has to match the four positions; 3 and 0 are refused.
    EXPECT_FALSE(LightProbes::SetRealtimeCoefficients(data, realtime.data(), 3));
    EXPECT_FALSE(LightProbes::SetRealtimeCoefficients(data, nullptr, 0));
    ASSERT_TRUE(LightProbes::SetRealtimeCoefficients(data, realtime.data(), 4));

    SphericalHarmonicsL2 sh;
    // Probe 3 has no baked part, so its lighting is the realtime 1 times the scale 0.5.
    EXPECT_TRUE(LightProbes::GetProbeCoefficients(data, 3, sh, 0.5f));
    EXPECT_EQ(0.5f, sh.GetCoefficient(0, 0));
    EXPECT_EQ(0.5f, sh.GetCoefficient(1, 3));
    // The realtime data fills coefficients 0 to 3 only, so the next one stays 0.
    EXPECT_EQ(0.0f, sh.GetCoefficient(0, 4));
    EXPECT_TRUE(LightProbes::GetProbeCoefficients(data, 1, sh, 0.5f));
    // The scale applies to the realtime part alone: baked 2 plus 1 * 0.5.
    EXPECT_EQ(2.5f, sh.GetCoefficient(0, 0));
    // An index beyond both arrays still succeeds and gives zero lighting.
    EXPECT_TRUE(LightProbes::GetProbeCoefficients(data, 50, sh, 0.5f));
    EXPECT_EQ(0.0f, sh.GetCoefficient(0, 0));

    // Without positions a count of 0 matches, so the call that failed above succeeds here.
    LightProbeData none;
    EXPECT_TRUE(LightProbes::SetRealtimeCoefficients(none, nullptr, 0));
}

TEST_F(LightProbeTest, ProbeSetsAreFoundByHashInBothLookups)
{
    LightProbeData data;
    auto hash = [](uint64_t a, uint64_t b) {
        Hash128 h;
        h.u64[0] = a;
        h.u64[1] = b;
        return h;
    };
    // Each set is a hash, its first probe and its probe count. Two hashes share the word 5 and the
    // sets are not in hash order, so the lookup must compare both words and cannot rely on this
    // order.
    const LightProbeSet sets[] = {{hash(5, 1), 10, 3}, {hash(1, 9), 0, 10}, {hash(5, 0), 13, 2}};
    for (const LightProbeSet& set : sets)
        data.probeSets.push_back(set);
    LightProbes::RebuildProbeSetLookup(data, sets, 3);
    EXPECT_EQ(0, LightProbes::FindProbeSetFirstProbe(data, hash(1, 9)));
    EXPECT_EQ(13, LightProbes::FindProbeSetFirstProbe(data, hash(5, 0)));
    EXPECT_EQ(10, LightProbes::FindProbeSetFirstProbe(data, hash(5, 1)));
    EXPECT_EQ(-1, LightProbes::FindProbeSetFirstProbe(data, hash(5, 2)));

    // The second lookup goes from a hash to an index in probeSets: hash(5, 1) leads to set 0,
    // which starts at probe 10 and has 3 probes.
    data.probeSetIndexLookup.push_back(LightProbeSetIndex{hash(1, 9), 1});
    data.probeSetIndexLookup.push_back(LightProbeSetIndex{hash(5, 1), 0});
    data.probeSetIndexLookup.push_back(LightProbeSetIndex{hash(7, 0), 40}); // a broken index
    int first = 0, count = 0;
    LightProbes::FindProbeSetRange(data, hash(5, 1), first, count);
    EXPECT_EQ(10, first);
    EXPECT_EQ(3, count);
    // hash(5, 0) is in probeSets but has no index entry, and hash(7, 0) leads to set 40 of 3. Both
    // must overwrite the range left from the call before.
    for (const Hash128& missing : {hash(5, 0), hash(7, 0), hash(0, 0)})
    {
        LightProbes::FindProbeSetRange(data, missing, first, count);
        EXPECT_EQ(-1, first);
        EXPECT_EQ(0, count);
    }
}

TEST_F(LightProbeTest, RenderersUseProbesOnlyWithoutLightmapsAndOtherwiseKeepTheAmbient)
{
    ProbeRenderer blended(1, -1);
    ProbeRenderer single(2, 2);
    ProbeRenderer off(0, 0);
    EXPECT_TRUE(RendererUsesLightProbes(blended, true, true));
    // The second argument switches off blending only; the renderer with a fixed probe index passes
    // without it.
    EXPECT_FALSE(RendererUsesLightProbes(blended, false, true));
    EXPECT_TRUE(RendererUsesLightProbes(single, false, true));
    EXPECT_FALSE(RendererUsesLightProbes(off, true, true));
    blended.SetLightmapIndex(3);
    EXPECT_FALSE(RendererUsesLightProbes(blended, true, true));
    blended.SetLightmapIndex(kLightmapIndexNone);

    const SphericalHarmonicsL2 ambient = ProbeLighting(0.75f);
    SphericalHarmonicsL2 sh;
    GetRendererLightProbeSH(blended, nullptr, Vector3f(0, 0, 0), ambient, true, sh, 1.0f);
    EXPECT_EQ(0.75f, sh.GetCoefficient(0, 0));
    LightProbeData data = UnitTetrahedra(1, -1);
    GetRendererLightProbeSH(off, &data, Vector3f(0, 0, 0), ambient, true, sh, 1.0f);
    EXPECT_EQ(0.75f, sh.GetCoefficient(0, 0));
    // The fixed index wins over the position: probe 2 gives 3, where a blend at the origin would
    // give 4.
    GetRendererLightProbeSH(single, &data, Vector3f(0, 0, 0), ambient, true, sh, 1.0f);
    EXPECT_EQ(3.0f, sh.GetCoefficient(0, 0));
    GetRendererLightProbeSH(blended, &data, Vector3f(0, 0, 0), ambient, true, sh, 1.0f);
    EXPECT_NEAR(4.0f, sh.GetCoefficient(0, 0), 1e-5f);
    // The blend stores the cell it ended in on the renderer, whose index began as -1.
    EXPECT_EQ(0, blended.GetLightProbeIndex());
}
