/*
 * Checks second-order spherical harmonics lighting against a separate double-precision evaluation
 * of the basis. The basis functions and a numerical integral over the sphere serve as the
 * yardstick for the triple product table and for the gamma conversion. The simpler operations
 * (adding lights, expanding first-order records, weighted sums) are compared with values worked
 * out by hand. Coefficients are held per colour channel, nine to a channel, and accumulating tests
 * start from a zeroed set.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "Runtime/Core/Math/SphericalHarmonics.h"

namespace
{
const double kPi = 3.14159265358979323846;

// The basis as written in the header, in double.
double Basis(int i, double x, double y, double z)
{
    switch (i)
    {
        case 0: return 0.28209481;
        case 1: return -0.48860252 * y;
        case 2: return 0.48860252 * z;
        case 3: return -0.48860252 * x;
        case 4: return 1.0925485 * x * y;
        case 5: return -1.0925485 * y * z;
        case 6: return 0.9461747 * (z * z - 0.33333334);
        case 7: return -1.0925485 * x * z;
        default: return 0.5462742 * (x * x - y * y);
    }
}

// Integral over the unit sphere: the midpoint rule in z = cos theta, uniform in phi.
template <class F>
double IntegrateSphere(F f)
{
    const int kRings = 2048, kSegments = 16; // uniform segments are exact in phi up to degree 15
    double sum = 0.0;
    for (int i = 0; i < kRings; ++i)
    {
        // Equal steps in z cut the sphere into bands of equal area, so every sample has the same
        // weight and no sine factor is needed.
        double z = -1.0 + (i + 0.5) * 2.0 / kRings;
        double r = std::sqrt(1.0 - z * z);
        for (int j = 0; j < kSegments; ++j)
        {
            double phi = (j + 0.5) * 2.0 * kPi / kSegments;
            sum += f(r * std::cos(phi), r * std::sin(phi), z);
        }
    }
    // The weights add up to 2 * 2 pi = 4 pi, the area of the unit sphere.
    return sum * (2.0 / kRings) * (2.0 * kPi / kSegments);
}

SphericalHarmonicsL2 Zero()
{
    SphericalHarmonicsL2 sh;
    sh.SetZero();
    return sh;
}
} // namespace

TEST(SphericalHarmonics, TripleProductsMatchTheBasis)
{
    int count = 0;
    const SHTripleProduct* products = GetSHTripleProducts(&count);
    ASSERT_GT(count, 0);
    // Every nonzero integral has one of the seven known magnitudes.
    const float magnitudes[] = {0.2820948f, 0.1261566f, 0.2185097f, 0.2523133f, 0.1802237f, 0.1560784f, 0.0901119f};
    // Collects which of the seven magnitudes occur. An entry that matches none has already failed
    // above before it inserts -1, so a size of 7 without other failures means each magnitude was
    // seen.
    std::set<int> seen;
    for (int n = 0; n < count; ++n)
    {
        const SHTripleProduct& p = products[n];
        double numeric = IntegrateSphere([&p](double x, double y, double z) {
            return Basis(p.i, x, y, z) * Basis(p.j, x, y, z) * Basis(p.k, x, y, z);
        });
        EXPECT_NEAR(p.value, numeric, 1e-5) << p.i << " " << p.j << " " << p.k;
        int match = -1;
        for (int m = 0; m < 7; ++m)
            if (std::fabs(std::fabs(p.value) - magnitudes[m]) < 2e-6f)
                match = m;
        EXPECT_NE(match, -1) << p.value;
        seen.insert(match);
    }
    EXPECT_EQ(seen.size(), 7u);
}

TEST(SphericalHarmonics, DirectionalLightUpZ)
{
    SphericalHarmonicsL2 sh = Zero();
    sh.AddDirectionalLight(Vector3f(0, 0, 1), ColorRGBA(1, 1, 1, 1));
    for (int channel = 0; channel < 3; ++channel)
    {
        EXPECT_NEAR(sh.GetCoefficient(channel, 0), 0.23529f, 1e-5f);
        EXPECT_NEAR(sh.GetCoefficient(channel, 2), 0.47059f, 1e-5f);
        EXPECT_NEAR(sh.GetCoefficient(channel, 6), 0.14706f, 1e-5f);
        // With x = y = 0 these six basis functions contain a factor that is zero, which leaves
        // only 0, 2 and 6.
        for (int i : {1, 3, 4, 5, 7, 8})
            EXPECT_EQ(std::fabs(sh.GetCoefficient(channel, i)), 0.0f) << i;
    }
}

TEST(SphericalHarmonics, AmbientTouchesOnlyTheConstantTerms)
{
    SphericalHarmonicsL2 sh = Zero();
    sh.AddAmbientLight(ColorRGBA(0.5f, 0.25f, 2.0f, 9.0f));
    for (int i = 0; i < 27; ++i)
    {
        // The 27 floats are three runs of nine, one per channel, so the constant terms sit at 0, 9
        // and 18. The alpha of 9 must not turn up anywhere.
        float expected = i == 0 ? 0.5f : i == 9 ? 0.25f : i == 18 ? 2.0f : 0.0f;
        EXPECT_EQ(sh.sh[i], expected) << i;
    }
}

TEST(SphericalHarmonics, L1RecordsExpandInBasisOrder)
{
    SphericalHarmonicsL1 l1 = {{{1, 2, 3, 4}, {5, 6, 7, 8}, {9, 10, 11, 12}}};
    SphericalHarmonicsL2 sh;
    sh.SetFromL1(l1);
    // A record holds the constant, x, y, z, while the basis order is constant, y, z, x. Green {5,
    // 6, 7, 8} therefore becomes 5, 7, 8, 6.
    const float expectedGreen[9] = {5, 7, 8, 6, 0, 0, 0, 0, 0};
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(sh.GetCoefficient(1, i), expectedGreen[i]);
    sh.AddWeightedL1(l1, 0.5f);
    // Blue's x value is 10, and adding half of it again gives 15.
    EXPECT_EQ(sh.GetCoefficient(2, 3), 15.0f);

    SphericalHarmonicsL2 other = sh;
    sh.AddWeighted(other, -1.0f);
    for (float f : sh.sh)
        EXPECT_EQ(f, 0.0f);
}

TEST(SphericalHarmonics, LinearToGammaOfZeroAndOfAConstant)
{
    SphericalHarmonicsL2 sh = Zero();
    // The cubic has no constant term, so zero lighting has to stay exactly zero.
    sh.LinearToGamma();
    for (float f : sh.sh)
        EXPECT_EQ(f, 0.0f);

    // A constant function stays constant, mapped through the cubic.
    sh.AddAmbientLight(ColorRGBA(0.5f, 1.0f, 2.0f, 1.0f));
    SphericalHarmonicsL2 converted = sh;
    converted.LinearToGamma();
    const double y0 = 0.28209481;
    for (int channel = 0; channel < 3; ++channel)
    {
        double f0 = sh.GetCoefficient(channel, 0) / 0.28209478 * 0.2820948;
        double value = f0 * y0;
        // For red, the stored 0.5 gives a value of about 0.141, which the cubic maps to about
        // 0.286. The coefficient written back is then about 1.013.
        double gamma = 2.3 * value - 2.05455 * value * value + 0.754545 * value * value * value;
        double expected = 0.28209478 * 3.5449078 * gamma / y0;
        EXPECT_NEAR(converted.GetCoefficient(channel, 0), expected, 1e-4 * std::fabs(expected));
        // The other basis functions integrate to zero over the sphere, so a constant contributes
        // nothing to them.
        for (int i = 1; i < 9; ++i)
            EXPECT_NEAR(converted.GetCoefficient(channel, i), 0.0f, 1e-6f);
    }
}

TEST(SphericalHarmonics, LinearToGammaProjectsTheCubicOfTheFunction)
{
    // The result must be the band-2 projection of g(L(d)), with L the stored lighting function.
    SphericalHarmonicsL2 sh = Zero();
    sh.AddAmbientLight(ColorRGBA(0.3f, 0.3f, 0.3f, 1));
    sh.AddDirectionalLight(Normalize(Vector3f(1, 2, 3)), ColorRGBA(0.4f, 0.2f, 0.1f, 1));
    SphericalHarmonicsL2 converted = sh;
    converted.LinearToGamma();

    for (int channel = 0; channel < 3; ++channel)
    {
        double f[9];
        // Turns stored coefficients back into plain multipliers of the basis functions. The
        // constant term uses a different factor from the other eight.
        for (int i = 0; i < 9; ++i)
            f[i] = sh.GetCoefficient(channel, i) / kSHBandScale[i] * (i == 0 ? 0.2820948 : 0.33820426);
        auto lighting = [&f](double x, double y, double z) {
            double sum = 0.0;
            for (int i = 0; i < 9; ++i)
                sum += f[i] * Basis(i, x, y, z);
            return sum;
        };
        for (int k = 0; k < 9; ++k)
        {
            // Lighting has degree 2, its cube 6, and the product with a basis function 8, which is
            // within what the 16 segments integrate exactly in phi.
            double g = IntegrateSphere([&](double x, double y, double z) {
                double l = lighting(x, y, z);
                return (2.3 * l - 2.05455 * l * l + 0.754545 * l * l * l) * Basis(k, x, y, z);
            });
            // 3.5449078 and 2.956793 are the reciprocals of the factors used when reading the
            // coefficients, so this step reverses that scaling.
            double expected = kSHBandScale[k] * (k == 0 ? 3.5449078 : 2.956793) * g;
            EXPECT_NEAR(converted.GetCoefficient(channel, k), expected, 2e-3) << channel << " " << k;
        }
    }
}
