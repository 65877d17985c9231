#pragma once
// RGB lighting as spherical harmonics up to band 2: nine coefficients per channel. Lighting code sums
// ambient light, directional lights and light probes into one per object; the render settings keep the
// scene's ambient probe in one; scripts build probes through the scripting API. Plain value; any thread.
//
// Layout: 27 floats, channel-major (red 0..8, green 0..8, blue 0..8). Basis, for a unit direction
// (x, y, z): Y0 = 0.28209481, Y1 = -0.48860252 y, Y2 = 0.48860252 z, Y3 = -0.48860252 x,
// Y4 = 1.0925485 xy, Y5 = -1.0925485 yz, Y6 = 0.9461747 (z^2 - 1/3), Y7 = -1.0925485 xz,
// Y8 = 0.5462742 (x^2 - y^2).
//
// Storage convention shared by every producer and consumer: coefficients are kept pre-scaled by the
// band constants k_i (kSHBandScale) and by 16 pi / 17, so that a directional light of colour C from d
// adds C * 2.956793 * Y_i(d) * k_i; ambient light adds its colour to index 0 unscaled.
#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Math/Vector3.h"

extern const float kSHBandScale[9];

// Bands 0 and 1 only, as light-probe code keeps them: for red, green and blue in turn, the constant,
// x, y and z terms.
struct SphericalHarmonicsL1
{
    float channels[3][4];
};

class SphericalHarmonicsL2
{
public:
    enum
    {
        kCoefficientCount = 9,
        kFloatCount = 27
    };

    float sh[kFloatCount];

    float& GetCoefficient(int channel, int index) { return sh[channel * kCoefficientCount + index]; }
    float GetCoefficient(int channel, int index) const { return sh[channel * kCoefficientCount + index]; }

    void SetZero();
    void Add(const SphericalHarmonicsL2& other);
    void AddWeighted(const SphericalHarmonicsL2& other, float weight);
    void AddAmbientLight(const ColorRGBA& color);
    // direction is expected to be unit length; it is not normalised here.
    void AddDirectionalLight(const Vector3f& direction, const ColorRGBA& color);
    // Index 0 = constant, 1 = y term, 2 = z term, 3 = x term, 4..8 = 0, per channel.
    void SetFromL1(const SphericalHarmonicsL1& l1);
    void AddWeightedL1(const SphericalHarmonicsL1& l1, float weight);

    // Converts the lighting function from linear to gamma space with a cubic fit of the gamma curve,
    // evaluated with spherical-harmonic products (exact up to the projection back onto band 2). The
    // light-probe code calls it when the active colour space is gamma.
    void LinearToGamma();
};

// The nonzero integrals over the unit sphere of Y_i Y_j Y_k for the basis above, computed once on
// first use. Exposed for tests.
struct SHTripleProduct
{
    int i, j, k;
    float value;
};
const SHTripleProduct* GetSHTripleProducts(int* count);
