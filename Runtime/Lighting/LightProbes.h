#pragma once
// Light-probe interpolation: a set of sample points, each with band-2 spherical harmonics, cut into
// tetrahedra (and open cells outside the hull) so that any position is lit by the barycentric blend
// of the probes around it. Also the probe-set lookups by hash and the per-renderer probe lighting of
// the render loops. No class loads a data set in the player (renderers then keep the ambient
// harmonics); the data set is built in code.
//
// Main thread (render loops and the global-illumination manager). Interpolation is a walk of at most
// one step per tetrahedron, without allocation.
#include <cstdint>

#include "Runtime/Core/Math/SphericalHarmonics.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Core/Memory/dynamic_array.h"
#include "Runtime/Core/Utilities/Hash128.h"

class BaseRenderer;

// Four probe indices (the fourth negative for an outer cell: -1 solved by a cubic, below -1 by a
// quadratic), the neighbour opposite each vertex, and a 3x4 matrix: for an inner tetrahedron columns
// 0..2 map (position - fourth probe) to the first three weights; for an outer cell the rows are the
// coefficients of the polynomial in t.
struct LightProbeTetrahedron
{
    int32_t indices[4];
    int32_t neighbors[4];
    float matrix[3][4];
};

struct LightProbeSet
{
    Hash128 hash;
    int32_t firstProbe;
    int32_t probeCount;
};

struct LightProbeSetIndex
{
    Hash128 key;
    uint64_t index;
};

struct LightProbeSetEntry
{
    Hash128 key;
    LightProbeSet set;
};

// The light-probe data set. The two lookups are sorted by hash (two unsigned 64-bit words in memory
// order, ascending).
struct LightProbeData
{
    LightProbeData();
    dynamic_array<LightProbeTetrahedron> tetrahedra;
    dynamic_array<Vector3f> hullRays; // by probe index
    dynamic_array<LightProbeSet> probeSets;
    dynamic_array<Vector3f> positions;
    dynamic_array<LightProbeSetIndex> probeSetIndexLookup;
    dynamic_array<LightProbeSetEntry> probeSetLookup;
    dynamic_array<SphericalHarmonicsL2> bakedCoefficients;
    // First-order realtime coefficients, one record per probe, owned by the global-illumination side.
    const SphericalHarmonicsL1* realtimeCoefficients;
    int32_t realtimeCoefficientCount;
};

namespace LightProbes
{
// Zero harmonics and hint -1 without tetrahedra or positions. Otherwise walks from the hint (one
// outside the tetrahedra starts at 0) to the tetrahedron around position and blends its probes;
// weights and t (the outer cells' hull parameter) are reported. Converted to gamma in gamma space.
void InterpolateAtPosition(const LightProbeData& data, const Vector3f& position, int& hint, float weights[4], float& t,
                           SphericalHarmonicsL2& sh, float realtimeScale);
// One probe: its baked harmonics (zero past their count) plus its realtime ones times realtimeScale.
// Converted to gamma in gamma space. Always true.
bool GetProbeCoefficients(const LightProbeData& data, int index, SphericalHarmonicsL2& sh, float realtimeScale);
int GetProbeCount(const LightProbeData& data);
// Accepted when the count equals the probe count (null with no probes); otherwise nothing changes.
bool SetRealtimeCoefficients(LightProbeData& data, const SphericalHarmonicsL1* coefficients, int count);
void RebuildProbeSetLookup(LightProbeData& data, const LightProbeSet* sets, int count);
// The first probe of the set; -1 for a hash that was not registered.
int FindProbeSetFirstProbe(const LightProbeData& data, const Hash128& hash);
// (first probe, probe count) through the index lookup; (-1, 0) when the hash is absent.
void FindProbeSetRange(const LightProbeData& data, const Hash128& hash, int& firstProbe, int& probeCount);
// The walk alone: the tetrahedron the walk ends at, its weights and t. The end index may lie outside
// [0, tetrahedron count) when a neighbour index does; the caller then blends nothing.
int FindTetrahedron(const LightProbeData& data, const Vector3f& position, int hint, float weights[4], float& t);
} // namespace LightProbes

// The real root of t³ + a t² + b t + c by Cardano's formula, in double precision.
double SolveLightProbeCubic(double a, double b, double c);
// A root of a t² + b t + c (0 when there is none).
double SolveLightProbeQuadratic(double a, double b, double c);

// Mode 1 with tetrahedra or mode 2 with positions, for a renderer without static or realtime lightmap.
bool RendererUsesLightProbes(const BaseRenderer& renderer, bool hasTetrahedra, bool hasPositions);
// The renderer's probe lighting: mode 2 one stored probe, mode 1 interpolated at its anchor (else the
// bounds centre) with its stored tetrahedron as hint. False for other modes.
bool ComputeRendererProbeSH(BaseRenderer& renderer, const LightProbeData& data, const Vector3f& boundsCentre,
                            SphericalHarmonicsL2& sh, float realtimeScale);
// The probe lighting when useProbes and there is a data set and it applies; otherwise the ambient.
void GetRendererLightProbeSH(BaseRenderer& renderer, const LightProbeData* data, const Vector3f& boundsCentre,
                             const SphericalHarmonicsL2& ambient, bool useProbes, SphericalHarmonicsL2& sh,
                             float realtimeScale);
