/*
 * Accumulates lighting as nine spherical harmonic coefficients per colour channel and converts it
 * from linear to gamma space. Coefficients are stored already multiplied by kSHBandScale, so
 * adding lights is plain summing, while the gamma conversion must undo the scale, work on plain
 * basis coefficients and apply it again. That conversion multiplies functions through a table of
 * basis triple products, built on first use and only read afterwards.
 */
#include "Runtime/Core/Math/SphericalHarmonics.h"

#include <cmath>

#include "Runtime/Core/Math/Simd.h"

// Each scale has the sign of its basis function, so the two signs cancel in a stored coefficient.
// The order must match BasisFunction.
const float kSHBandScale[9] = {0.28209478f, -0.32573497f, 0.32573497f, -0.32573497f, 0.27313709f,
                               -0.27313709f, 0.07884789f, -0.27313709f, 0.13656855f};

namespace
{
// 16 pi / 17: the scale of a directional light's contribution.
const float kDirectionalScale = 2.956793f;

// d must be unit length: the constant in case 6 stands in for (x² + y² + z²) / 3.
float BasisFunction(int index, const Vector3f& d)
{
    switch (index)
    {
        case 0: return 0.28209481f;
        case 1: return -0.48860252f * d.y;
        case 2: return 0.48860252f * d.z;
        case 3: return -0.48860252f * d.x;
        case 4: return 1.0925485f * d.x * d.y;
        case 5: return -1.0925485f * d.y * d.z;
        case 6: return 0.9461747f * (d.z * d.z - 0.33333334f);
        case 7: return -1.0925485f * d.x * d.z;
        default: return 0.5462742f * (d.x * d.x - d.y * d.y);
    }
}

// ---- Triple products ----
// Each basis function is a polynomial of degree 2 in x, y, z. A product of three is a polynomial of
// degree 6 whose integral over the sphere is a sum of monomial integrals with a closed form, so the
// table is exact for the basis constants as written, signs included.

struct Monomial
{
    int px, py, pz;
    double coefficient;
};
// One or two monomials; begin and end let range-for visit just the terms in use.
struct Polynomial
{
    Monomial terms[2];
    int count;

    const Monomial* begin() const { return terms; }
    const Monomial* end() const { return terms + count; }
};

// The same functions as BasisFunction in the same order; a constant changed in one must be changed
// in the other, or the triple products no longer fit the basis.
Polynomial BasisPolynomial(int index)
{
    switch (index)
    {
        case 0: return {{{0, 0, 0, 0.28209481}}, 1};
        case 1: return {{{0, 1, 0, -0.48860252}}, 1};
        case 2: return {{{0, 0, 1, 0.48860252}}, 1};
        case 3: return {{{1, 0, 0, -0.48860252}}, 1};
        case 4: return {{{1, 1, 0, 1.0925485}}, 1};
        case 5: return {{{0, 1, 1, -1.0925485}}, 1};
        case 6: return {{{0, 0, 2, 0.9461747}, {0, 0, 0, -0.9461747 * double(0.33333334f)}}, 2};
        case 7: return {{{1, 0, 1, -1.0925485}}, 1};
        default: return {{{2, 0, 0, 0.5462742}, {0, 2, 0, -0.5462742}}, 2};
    }
}

// Integral of x^a y^b z^c over the unit sphere.
double SphereMonomialIntegral(int a, int b, int c)
{
    // An odd power takes opposite values on opposite halves of the sphere, so its integral
    // cancels. The or has its low bit set when at least one exponent is odd.
    if ((a | b | c) & 1)
        return 0.0;
    // With exponents 0, 0, 0 this is 4 pi, the sphere's area; with 2, 0, 0 it is 4 pi / 3.
    return 2.0 * std::tgamma((a + 1) * 0.5) * std::tgamma((b + 1) * 0.5) * std::tgamma((c + 1) * 0.5) /
           std::tgamma((a + b + c + 3) * 0.5);
}

// Multiplies out the three polynomials and integrates term by term, adding the exponents of each
// axis. For i = j = k = 0 it gives 0.28209481³ * 4 pi, about 0.2821.
double TripleIntegral(int i, int j, int k)
{
    double sum = 0.0;
    for (const Monomial& p : BasisPolynomial(i))
        for (const Monomial& q : BasisPolynomial(j))
            for (const Monomial& r : BasisPolynomial(k))
                sum += p.coefficient * q.coefficient * r.coefficient *
                       SphereMonomialIntegral(p.px + q.px + r.px, p.py + q.py + r.py, p.pz + q.pz + r.pz);
    return sum;
}

// Built once, in static storage: the math library does not allocate.
struct TripleProductTable
{
    // Room for every index triple; only the first count entries are filled.
    SHTripleProduct entries[9 * 9 * 9];
    int count = 0;

    TripleProductTable()
    {
        for (int i = 0; i < 9; ++i)
            for (int j = 0; j < 9; ++j)
                for (int k = 0; k < 9; ++k)
                {
                    double value = TripleIntegral(i, j, k);
                    // Drops products that are zero but for rounding, such as (0, 0, 6), which
                    // comes out near 1e-8. Each ordering of i, j, k has its own entry, so
                    // SHProduct needs no symmetry factors.
                    if (std::fabs(value) > 1e-6)
                        entries[count++] = SHTripleProduct{i, j, k, float(value)};
                }
    }
};

const TripleProductTable& GetTripleProductTable()
{
    // A function-local static is initialised once even when several threads arrive together; the
    // first caller pays for the integrals.
    static const TripleProductTable table;
    return table;
}

typedef simd::NativeBackend B;
typedef B::float4 float4;

// a (x) b for the three channels at once, one per lane.
void SHProduct(const float4 a[9], const float4 b[9], float4 out[9])
{
    // out is cleared before a and b are read, so it must not overlap either. The product is
    // projected back onto nine coefficients, and higher bands are lost.
    for (int k = 0; k < 9; ++k)
        out[k] = B::Splat(0.0f);
    const TripleProductTable& table = GetTripleProductTable();
    for (int n = 0; n < table.count; ++n)
    {
        const SHTripleProduct& e = table.entries[n];
        out[e.k] = B::Add(out[e.k], B::Mul(B::Splat(e.value), B::Mul(a[e.i], b[e.j])));
    }
}
} // namespace

const SHTripleProduct* GetSHTripleProducts(int* count)
{
    const TripleProductTable& table = GetTripleProductTable();
    *count = table.count;
    return table.entries;
}

void SphericalHarmonicsL2::SetZero()
{
    for (float& f : sh)
        f = 0.0f;
}

void SphericalHarmonicsL2::Add(const SphericalHarmonicsL2& other)
{
    for (int i = 0; i < kFloatCount; ++i)
        sh[i] += other.sh[i];
}

void SphericalHarmonicsL2::AddWeighted(const SphericalHarmonicsL2& other, float weight)
{
    for (int i = 0; i < kFloatCount; ++i)
        sh[i] += other.sh[i] * weight;
}

void SphericalHarmonicsL2::AddAmbientLight(const ColorRGBA& color)
{
    // Only the constant coefficient changes, which brightens all directions equally; alpha is
    // unused.
    GetCoefficient(0, 0) += color.r;
    GetCoefficient(1, 0) += color.g;
    GetCoefficient(2, 0) += color.b;
}

void SphericalHarmonicsL2::AddDirectionalLight(const Vector3f& direction, const ColorRGBA& color)
{
    const float channels[3] = {color.r, color.g, color.b};
    for (int channel = 0; channel < 3; ++channel)
    {
        float s = channels[channel] * kDirectionalScale;
        // The direction must be unit length. For (0, 1, 0) and a channel value of 1, coefficient 0
        // gains about 0.235 and coefficient 1 gains 2.956793 * 0.48860252 * 0.32573497, about
        // 0.471, positive because the signs cancel.
        for (int i = 0; i < kCoefficientCount; ++i)
            GetCoefficient(channel, i) += (s * BasisFunction(i, direction)) * kSHBandScale[i];
    }
}

void SphericalHarmonicsL2::SetFromL1(const SphericalHarmonicsL1& l1)
{
    // Clears the second-order coefficients, which an L1 record does not supply.
    SetZero();
    for (int channel = 0; channel < 3; ++channel)
    {
        const float* record = l1.channels[channel];
        // The record holds the constant, then x, y, z, while the basis order is constant, y, z, x.
        GetCoefficient(channel, 0) = record[0];
        GetCoefficient(channel, 1) = record[2];
        GetCoefficient(channel, 2) = record[3];
        GetCoefficient(channel, 3) = record[1];
    }
}

void SphericalHarmonicsL2::AddWeightedL1(const SphericalHarmonicsL1& l1, float weight)
{
    SphericalHarmonicsL2 expanded;
    expanded.SetFromL1(l1);
    AddWeighted(expanded, weight);
}

void SphericalHarmonicsL2::LinearToGamma()
{
    // Constant vectors: unscale to plain basis coefficients, and scale back afterwards.
    struct Constants
    {
        float4 unscale[9];
        float4 rescale[9];
    };
    static const Constants constants = [] {
        Constants c;
        for (int i = 0; i < 9; ++i)
        {
            // The two factors are the reciprocals of 3.5449078 and 2.956793 below, so unscaling
            // and rescaling cancel when nothing happens between them.
            c.unscale[i] = B::Splat((i == 0 ? 0.2820948f : 0.33820426f) / kSHBandScale[i]);
            c.rescale[i] = B::Splat(kSHBandScale[i] * (i == 0 ? 3.5449078f : 2.956793f));
        }
        return c;
    }();

    float4 f[9], square[9], cube[9];
    for (int i = 0; i < 9; ++i)
        f[i] = B::Mul(B::Set(GetCoefficient(0, i), GetCoefficient(1, i), GetCoefficient(2, i), 0.0f), constants.unscale[i]);
    SHProduct(f, f, square);
    // The cube is built from the already truncated square. Separate arrays keep f intact for both
    // products and for the sum below.
    SHProduct(square, f, cube);

    // A cubic fit to the gamma curve with no constant term, so black stays black. A function value
    // of 0.5 becomes 1.15 - 0.514 + 0.094, about 0.731, and 1 stays at about 1.
    const float4 linear = B::Splat(2.3f), quadratic = B::Splat(-2.05455f), cubic = B::Splat(0.754545f);
    for (int i = 0; i < 9; ++i)
    {
        float4 g = B::Add(B::Add(B::Mul(linear, f[i]), B::Mul(quadratic, square[i])), B::Mul(cubic, cube[i]));
        // Store writes four floats, so the array needs a fourth slot though only three channels
        // are copied back.
        float lanes[4];
        B::Store(lanes, B::Mul(g, constants.rescale[i]));
        for (int channel = 0; channel < 3; ++channel)
            GetCoefficient(channel, i) = lanes[channel];
    }
}
