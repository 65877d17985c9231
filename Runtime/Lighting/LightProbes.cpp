/*
 * Lights a position or a renderer from a set of light probes. InterpolateAtPosition walks from
 * cell to cell with FindTetrahedron, which asks GetTetrahedronWeights for the weights in each
 * cell, then sums the weighted probes and converts the sum for the colour space. The cell reached
 * goes back out as the hint, and ComputeRendererProbeSH stores it in the renderer so that the next
 * walk starts there. GetRendererLightProbeSH falls back to the ambient harmonics. The probe-set
 * queries are separate: they search tables that must already be sorted by hash.
 */
#include "Runtime/Lighting/LightProbes.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Runtime/Camera/BaseRenderer.h"
#include "Runtime/Core/Math/ColorSpace.h"
#include "Runtime/Core/Math/Triangle.h"
#include "Runtime/Objects/Transform/Transform.h"

namespace
{
// Broken data sets may name probes that do not exist: such a probe sits at the origin and has no ray,
// so a walk over them stays inside the arrays.
Vector3f ProbeVectorAt(const dynamic_array<Vector3f>& vectors, int32_t index)
{
    return index >= 0 && size_t(index) < vectors.size() ? vectors[size_t(index)] : Vector3f(0.0f, 0.0f, 0.0f);
}

// The first word decides and the second only breaks ties. Sorting and searching must share this
// order, or FindByHash would miss entries.
bool HashLess(const Hash128& a, const Hash128& b)
{
    if (a.u64[0] != b.u64[0])
        return a.u64[0] < b.u64[0];
    return a.u64[1] < b.u64[1];
}

// Lower bound by repeated halving, then the equality test.
template <class Entry>
const Entry* FindByHash(const dynamic_array<Entry>& entries, const Hash128& key)
{
    size_t first = 0;
    size_t count = entries.size();
    while (count > 0)
    {
        const size_t half = count / 2;
        // The middle entry and all before it are below the key and drop out: with 5 entries, half
        // is 2, first becomes 3 and 2 entries remain.
        if (HashLess(entries[first + half].key, key))
        {
            first += half + 1;
            count -= half + 1;
        }
        else
        {
            count = half;
        }
    }
    // first equals the size when the table is empty or each key is smaller, so the bound is tested
    // before the entry is read.
    return first < entries.size() && entries[first].key == key ? &entries[first] : nullptr;
}

// Inner cells leave t untouched; only outer cells write it. A weight below zero tells the walk
// that the position lies beyond the face opposite that vertex.
void GetTetrahedronWeights(const LightProbeData& data, const LightProbeTetrahedron& tetrahedron,
                           const Vector3f& position, float weights[4], float& t)
{
    const float(*e)[4] = tetrahedron.matrix;
    if (tetrahedron.indices[3] >= 0)
    {
        const Vector3f d = position - ProbeVectorAt(data.positions, tetrahedron.indices[3]);
        weights[0] = e[0][0] * d.x + e[0][1] * d.y + e[0][2] * d.z;
        weights[1] = e[1][0] * d.x + e[1][1] * d.y + e[1][2] * d.z;
        weights[2] = e[2][0] * d.x + e[2][1] * d.y + e[2][2] * d.z;
        weights[3] = 1.0f - weights[0] - weights[1] - weights[2];
        return;
    }
    Vector3f corners[3];
    for (int i = 0; i < 3; ++i)
        corners[i] = ProbeVectorAt(data.positions, tetrahedron.indices[i]);
    // The sign tells on which side of the hull triangle the position lies; it depends on the
    // winding of the three corners.
    const float side = Dot(position - corners[0], Cross(corners[2] - corners[0], corners[1] - corners[0]));
    if (side < 0.0f)
    {
        // Inside the hull: the walk must move on to the inner tetrahedron.
        weights[0] = weights[1] = weights[2] = 0.0f;
        // As the only negative weight this is the smallest, so SmallestWeightVertex picks 3 and
        // the walk takes the fourth neighbour.
        weights[3] = -1.0f;
        t = side;
        return;
    }
    const float a = e[0][3] + e[0][0] * position.x + e[0][1] * position.y + e[0][2] * position.z;
    const float b = e[1][3] + e[1][0] * position.x + e[1][1] * position.y + e[1][2] * position.z;
    const float c = e[2][3] + e[2][0] * position.x + e[2][1] * position.y + e[2][2] * position.z;
    // t is how far the three corners must slide along their hull rays for the triangle's plane to
    // reach the position. The barycentric weights are then taken in that moved triangle.
    t = tetrahedron.indices[3] == -1 ? float(SolveLightProbeCubic(a, b, c)) : float(SolveLightProbeQuadratic(a, b, c));
    Vector3f moved[3];
    for (int i = 0; i < 3; ++i)
        moved[i] = corners[i] + ProbeVectorAt(data.hullRays, tetrahedron.indices[i]) * t;
    const Vector3f barycentric = TriangleBarycentricWeights(moved[0], moved[1], moved[2], position);
    weights[0] = barycentric.x;
    weights[1] = barycentric.y;
    weights[2] = barycentric.z;
    weights[3] = 0.0f;
}

// The vertex whose neighbour the walk takes: the smallest weight, ties to the later one.
int SmallestWeightVertex(const float w[4])
{
    // The comparisons are strict, so a tie falls through: weights (-1, -1, 0, 3) give vertex 1.
    if (w[0] < w[1] && w[0] < w[2] && w[0] < w[3])
        return 0;
    if (w[1] < w[2] && w[1] < w[3])
        return 1;
    if (w[2] < w[3])
        return 2;
    return 3;
}

void AddProbeCoefficients(const LightProbeData& data, int index, float weight, float realtimeScale,
                          SphericalHarmonicsL2& sh)
{
    // Outer cells and unset renderers can pass a negative index; it adds nothing.
    if (index < 0)
        return;
    if (size_t(index) < data.bakedCoefficients.size())
        sh.AddWeighted(data.bakedCoefficients[size_t(index)], weight);
    if (data.realtimeCoefficients != nullptr && index < data.realtimeCoefficientCount)
        sh.AddWeightedL1(data.realtimeCoefficients[index], weight * realtimeScale);
}

// Runs once on the finished sum, because blending has to happen on linear values.
void ConvertForColorSpace(SphericalHarmonicsL2& sh)
{
    if (GetActiveColorSpace() == kGammaColorSpace)
        sh.LinearToGamma();
}
} // namespace

LightProbeData::LightProbeData()
    : tetrahedra(kMemRenderer), hullRays(kMemRenderer), probeSets(kMemRenderer), positions(kMemRenderer),
      probeSetIndexLookup(kMemRenderer), probeSetLookup(kMemRenderer), bakedCoefficients(kMemRenderer),
      realtimeCoefficients(nullptr), realtimeCoefficientCount(0)
{
}

double SolveLightProbeCubic(double a, double b, double c)
{
    // Substituting t = y - q removes the squared term and leaves y³ + 3py + 2r = 0; the sign of
    // the discriminant then separates one real root from three.
    const double q = a / 3.0;
    const double p = b / 3.0 - q * q;
    const double r = q * q * q - q * b / 2.0 + c / 2.0;
    const double discriminant = p * p * p + r * r;
    if (discriminant >= 0.0)
    {
        // One real root, y = s - p / s. For t³ - 8, p is 0 and r is -4, so s = cbrt(4 + 4) = 2 and
        // the root is 2.
        const double s = std::cbrt(std::sqrt(discriminant) - r);
        // s is 0 only when p is: the triple root -q (0 / 0 would light the object with NaN).
        if (s == 0.0)
            return -q;
        return s - q - p / s;
    }
    // A negative discriminant means p is negative, so the square root is real and m is above zero.
    // Of the three real roots this gives the largest: for t³ - 3t, m and k are 1, phi is 90
    // degrees and the result is 2 cos 30° = 1.732.
    const double m = std::sqrt(-p * p * p);
    // Rounding can push the ratio slightly past 1, where acos would return NaN.
    const double phi = std::acos(std::clamp(-r / m, -1.0, 1.0));
    const double k = std::cbrt(m);
    return (k - p / k) * std::cos(phi / 3.0) - q;
}

double SolveLightProbeQuadratic(double a, double b, double c)
{
    // With a near zero the equation is linear and dividing by 2a would blow up: b = 2 and c = -4
    // give 2.
    if (std::fabs(a) < 1e-5)
        return std::fabs(b) > 1e-5 ? -c / b : 0.0;
    const double discriminant = b * b - 4.0 * a * c;
    if (discriminant < 0.0)
        return 0.0;
    // The larger root when a is positive: a = 1, b = -3, c = 2 give (1 + 3) / 2 = 2.
    return (std::sqrt(discriminant) - b) / (2.0 * a);
}

namespace LightProbes
{
int FindTetrahedron(const LightProbeData& data, const Vector3f& position, int hint, float weights[4], float& t)
{
    const int count = int(data.tetrahedra.size());
    int current = hint >= 0 && hint < count ? hint : 0;
    int previous = -1;
    int beforePrevious = -1;
    // The step limit ends the walk even when the neighbour links form a longer loop.
    for (int step = 0; step < count; ++step)
    {
        GetTetrahedronWeights(data, data.tetrahedra[size_t(current)], position, weights, t);
        if (weights[0] >= 0.0f && weights[1] >= 0.0f && weights[2] >= 0.0f && weights[3] >= 0.0f)
            break;
        // Swinging between two cells: the position lies between them (on a hull edge, say).
        if (current == beforePrevious)
            break;
        const int next = data.tetrahedra[size_t(current)].neighbors[SmallestWeightVertex(weights)];
        // Remembering two cells back detects a swing: after A, B, A the current cell equals
        // beforePrevious and the walk stops.
        beforePrevious = previous;
        previous = current;
        current = next;
        // Must come before the next pass, which would index the array with this value.
        if (current < 0 || current >= count)
            break;
    }
    return current;
}

void InterpolateAtPosition(const LightProbeData& data, const Vector3f& position, int& hint, float weights[4], float& t,
                           SphericalHarmonicsL2& sh, float realtimeScale)
{
    sh.SetZero();
    if (data.tetrahedra.empty() || data.positions.empty())
    {
        hint = -1;
        std::fill(weights, weights + 4, 0.0f);
        return;
    }
    hint = FindTetrahedron(data, position, hint, weights, t);
    // The walk left the data set, so the harmonics stay zero. The hint keeps the outside index,
    // which makes the next walk start at 0.
    if (hint < 0 || size_t(hint) >= data.tetrahedra.size())
        return;
    const LightProbeTetrahedron& tetrahedron = data.tetrahedra[size_t(hint)];
    // In an outer cell the fourth index only marks the kind of equation and names no probe.
    const int probes = tetrahedron.indices[3] >= 0 ? 4 : 3;
    for (int i = 0; i < probes; ++i)
        AddProbeCoefficients(data, tetrahedron.indices[i], weights[i], realtimeScale, sh);
    ConvertForColorSpace(sh);
}

bool GetProbeCoefficients(const LightProbeData& data, int index, SphericalHarmonicsL2& sh, float realtimeScale)
{
    sh.SetZero();
    AddProbeCoefficients(data, index, 1.0f, realtimeScale, sh);
    ConvertForColorSpace(sh);
    return true;
}

int GetProbeCount(const LightProbeData& data) { return int(data.positions.size()); }

bool SetRealtimeCoefficients(LightProbeData& data, const SphericalHarmonicsL1* coefficients, int count)
{
    const int probes = GetProbeCount(data);
    // With 8 probes a count of 7 is refused. A null pointer is judged by the probe count alone,
    // whatever count says.
    if (coefficients == nullptr ? probes != 0 : count != probes)
        return false;
    // Only the pointer is kept, so the array must outlive its use here.
    data.realtimeCoefficients = coefficients;
    data.realtimeCoefficientCount = coefficients != nullptr ? count : 0;
    return true;
}

void RebuildProbeSetLookup(LightProbeData& data, const LightProbeSet* sets, int count)
{
    data.probeSetLookup.clear();
    data.probeSetLookup.Reserve(size_t(std::max(count, 0)));
    for (int i = 0; i < count; ++i)
        data.probeSetLookup.push_back(LightProbeSetEntry{sets[i].hash, sets[i]});
    // The stable sort keeps sets with equal hashes in their given order, and the lower bound finds
    // the first of them, so the earliest set wins.
    std::stable_sort(data.probeSetLookup.begin(), data.probeSetLookup.end(),
                     [](const LightProbeSetEntry& a, const LightProbeSetEntry& b) { return HashLess(a.key, b.key); });
}

int FindProbeSetFirstProbe(const LightProbeData& data, const Hash128& hash)
{
    const LightProbeSetEntry* entry = FindByHash(data.probeSetLookup, hash);
    return entry != nullptr ? entry->set.firstProbe : -1;
}

void FindProbeSetRange(const LightProbeData& data, const Hash128& hash, int& firstProbe, int& probeCount)
{
    // Set before the search so that both failures, an absent hash and an index past the sets,
    // report the same empty range.
    firstProbe = -1;
    probeCount = 0;
    const LightProbeSetIndex* entry = FindByHash(data.probeSetIndexLookup, hash);
    if (entry == nullptr || entry->index >= data.probeSets.size())
        return;
    firstProbe = data.probeSets[size_t(entry->index)].firstProbe;
    probeCount = data.probeSets[size_t(entry->index)].probeCount;
}
} // namespace LightProbes

bool RendererUsesLightProbes(const BaseRenderer& renderer, bool hasTetrahedra, bool hasPositions)
{
    const int mode = renderer.GetLightProbeUsage();
    const bool modeApplies = (mode == 1 && hasTetrahedra) || (mode == 2 && hasPositions);
    return modeApplies && HasNoLightmaps(renderer.GetLightmapIndex(), renderer.GetLightmapIndexDynamic());
}

bool ComputeRendererProbeSH(BaseRenderer& renderer, const LightProbeData& data, const Vector3f& boundsCentre,
                            SphericalHarmonicsL2& sh, float realtimeScale)
{
    switch (renderer.GetLightProbeUsage())
    {
    case 2:
        return LightProbes::GetProbeCoefficients(data, renderer.GetLightProbeIndex(), sh, realtimeScale);
    case 1:
    {
        const Transform* anchor = renderer.GetProbeAnchor();
        const Vector3f position = anchor != nullptr ? anchor->GetPosition() : boundsCentre;
        // The renderer's one stored index has two meanings: a tetrahedron in mode 1, a probe in
        // mode 2.
        int hint = renderer.GetLightProbeIndex();
        float weights[4];
        float t = 0.0f;
        LightProbes::InterpolateAtPosition(data, position, hint, weights, t, sh, realtimeScale);
        renderer.SetLightProbeIndex(hint);
        return true;
    }
    default:
        return false;
    }
}

void GetRendererLightProbeSH(BaseRenderer& renderer, const LightProbeData* data, const Vector3f& boundsCentre,
                             const SphericalHarmonicsL2& ambient, bool useProbes, SphericalHarmonicsL2& sh,
                             float realtimeScale)
{
    if (useProbes && data != nullptr && ComputeRendererProbeSH(renderer, *data, boundsCentre, sh, realtimeScale))
        return;
    sh = ambient;
}
