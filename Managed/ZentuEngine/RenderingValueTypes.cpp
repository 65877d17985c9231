/*
 * Implements comparison and hashing for BoneWeight, and the indexing, arithmetic and lighting of
 * SphericalHarmonicsL2. The public lighting methods pass addresses to their Internal counterparts,
 * which make the native call that changes the same object in place. Indexing, operators and
 * hashing stay on this side and treat the three channels as one run of 27 floats, a view that
 * depends on the layout asserted below.
 */
#include "Managed/ZentuEngine/RenderingValueTypes.h"

#include "Managed/ZentuEngine/EngineRenderingValues.h"
#include "Managed/ZentuEngine/ValueTypeText.h"
#include "Platform/ManagedRuntime/InternalCalls.h"
#include "Platform/ManagedRuntime/StackTrace.h"
#include "Runtime/Camera/RenderingValueInternalCalls.h"

namespace ZentuEngine
{
namespace
{
// Squared distance below which two weight quadruples count as equal.
constexpr float kBoneWeightEpsilonSquared = 9.99999944e-11f;

bool SameBoneIndices(const BoneWeight& a, const BoneWeight& b)
{
    return a.m_BoneIndex0 == b.m_BoneIndex0 && a.m_BoneIndex1 == b.m_BoneIndex1 &&
           a.m_BoneIndex2 == b.m_BoneIndex2 && a.m_BoneIndex3 == b.m_BoneIndex3;
}

Vector4 WeightsOf(const BoneWeight& weight)
{
    return {weight.m_Weight0, weight.m_Weight1, weight.m_Weight2, weight.m_Weight3};
}
} // namespace

bool BoneWeight::op_Equality(BoneWeight a, BoneWeight b)
{
    // Bone indexes must match exactly and slot by slot; the same bones in another order are
    // unequal. Only the weights get a tolerance.
    if (!SameBoneIndices(a, b))
        return false;
    Vector4 wa = WeightsOf(a);
    Vector4 wb = WeightsOf(b);
    float dx = wa.x - wb.x, dy = wa.y - wb.y, dz = wa.z - wb.z, dw = wa.w - wb.w;
    // The sum is compared squared, which saves a root. One weight off by 0.000005 gives 2.5e-11
    // and counts as equal, while 0.00002 gives 4e-10 and does not. A NaN weight makes the test
    // false.
    return dx * dx + dy * dy + dz * dz + dw * dw < kBoneWeightEpsilonSquared;
}

bool BoneWeight::Equals(System::Object* other) const
{
    if (!IsBoxOf<BoneWeight>(other))
        return false;
    BoneWeight that = UnboxedValue<BoneWeight>(other);
    // The weights go through EqualsValue here, not through the distance test of op_Equality, so
    // the two need not agree on weights that differ slightly.
    return SameBoneIndices(*this, that) && WeightsOf(*this).EqualsValue(WeightsOf(that));
}

int32_t BoneWeight::GetHashCode() const
{
    // Bone indexes 1, 2, 4, 2 contribute 1 ^ 8 ^ 1 ^ 1 = 9. The right shifts drop low bits, so a
    // third index of 0 to 3 adds nothing and different values can share a hash.
    return m_BoneIndex0 ^ ShiftLeft(m_BoneIndex1, 2) ^ (m_BoneIndex2 >> 2) ^ (m_BoneIndex3 >> 1) ^
           ShiftLeft(FloatHash(m_Weight0), 5) ^ ShiftLeft(FloatHash(m_Weight1), 4) ^ (FloatHash(m_Weight2) >> 4) ^
           (FloatHash(m_Weight3) >> 3);
}
} // namespace ZentuEngine

namespace ZentuEngine::Rendering
{
namespace
{
// Expanded here, the lists' SphericalHarmonicsL2 is this managed value: the natives fill it in place.
ZENTU_RENDERING_VALUE_INTERNAL_CALLS(ZM_DECLARE_SLOT)

constexpr int32_t kSphericalHarmonicsCoefficients = 27;
constexpr int32_t kSphericalHarmonicsPerChannel = 9;

// Wrapping 32-bit arithmetic: the hash is defined modulo 2^32.
int32_t WrappingHashStep(int32_t hash, int32_t value)
{
    // Signed overflow is undefined in C++, so the step is computed unsigned. Hash 17 with value 1
    // gives 17 * 23 + 1 = 392.
    return int32_t(uint32_t(hash) * 23u + uint32_t(value));
}

// The three channel arrays lie back to back: the 27 floats are read as one array.
float* Coefficients(SphericalHarmonicsL2& sh)
{
    return reinterpret_cast<float*>(&sh);
}
const float* Coefficients(const SphericalHarmonicsL2& sh)
{
    return reinterpret_cast<const float*>(&sh);
}

// The storage index of (channel, coefficient); raises outside 0-26.
int32_t CoefficientIndex(int32_t channel, int32_t coefficient)
{
    // The check is on the combined index. Channel 2, coefficient 8 gives 26 and passes; channel 3,
    // coefficient 0 gives 27 and raises. Channel -1, coefficient 0 gives -9, which is huge once
    // unsigned, so one comparison covers both ends.
    int32_t index = int32_t(uint32_t(channel) * uint32_t(kSphericalHarmonicsPerChannel) + uint32_t(coefficient));
    if (uint32_t(index) >= uint32_t(kSphericalHarmonicsCoefficients))
        zm::RaiseException("System", "IndexOutOfRangeException",
                           "Spherical harmonics index out of range: channel 0 to 2, coefficient 0 to 8.");
    return index;
}
} // namespace

// Coefficients() casts the whole struct to a float array, so an extra field or padding would break
// every loop here.
static_assert(sizeof(SphericalHarmonicsL2) == kSphericalHarmonicsCoefficients * sizeof(float));
// Channel 1 has to start at float 9, the index that CoefficientIndex computes as 1 * 9 + 0.
static_assert(offsetof(SphericalHarmonicsL2, shg) == 9 * sizeof(float));

float SphericalHarmonicsL2::get_Item(int32_t channel, int32_t coefficient) const
{
    return Coefficients(*this)[CoefficientIndex(channel, coefficient)];
}

void SphericalHarmonicsL2::set_Item(int32_t channel, int32_t coefficient, float value)
{
    Coefficients(*this)[CoefficientIndex(channel, coefficient)] = value;
}

void SphericalHarmonicsL2::Clear()
{
    ClearInternal(this);
}

void SphericalHarmonicsL2::AddAmbientLight(Color color)
{
    AddAmbientLightInternal(&color, this);
}

void SphericalHarmonicsL2::AddDirectionalLight(Vector3 direction, Color color, float intensity)
{
    // Intensity is doubled before scaling: 0.5 gives a factor of 1, and 1.5 gives 3.
    Color scaled = Color::MultiplyByScalar(color, 2.0f * intensity);
    AddDirectionalLightInternal(&direction, &scaled, this);
}

void SphericalHarmonicsL2::ClearInternal(SphericalHarmonicsL2* sh)
{
    ZM_FRAME();
    ZM_INTERNAL_CALL(SphericalHarmonicsL2_INTERNAL_CALL_ClearInternal)(sh);
}

void SphericalHarmonicsL2::AddAmbientLightInternal(Color* color, SphericalHarmonicsL2* sh)
{
    ZM_FRAME();
    ZM_INTERNAL_CALL(SphericalHarmonicsL2_INTERNAL_CALL_AddAmbientLightInternal)(Engine(*color), sh);
}

void SphericalHarmonicsL2::AddDirectionalLightInternal(Vector3* direction, Color* color, SphericalHarmonicsL2* sh)
{
    ZM_FRAME();
    // Direction and colour are dereferenced here, so neither may be null; sh goes on as a pointer
    // so that the result lands in the caller's value.
    ZM_INTERNAL_CALL(SphericalHarmonicsL2_INTERNAL_CALL_AddDirectionalLightInternal)(Engine(*direction),
                                                                                      Engine(*color), sh);
}

SphericalHarmonicsL2 SphericalHarmonicsL2::op_Addition(SphericalHarmonicsL2 a, SphericalHarmonicsL2 b)
{
    SphericalHarmonicsL2 sum;
    for (int32_t i = 0; i < kSphericalHarmonicsCoefficients; ++i)
        Coefficients(sum)[i] = Coefficients(a)[i] + Coefficients(b)[i];
    return sum;
}

SphericalHarmonicsL2 SphericalHarmonicsL2::op_Multiply(SphericalHarmonicsL2 sh, float scale)
{
    SphericalHarmonicsL2 product;
    for (int32_t i = 0; i < kSphericalHarmonicsCoefficients; ++i)
        Coefficients(product)[i] = Coefficients(sh)[i] * scale;
    return product;
}

SphericalHarmonicsL2 SphericalHarmonicsL2::op_Multiply(float scale, SphericalHarmonicsL2 sh)
{
    return op_Multiply(sh, scale);
}

bool SphericalHarmonicsL2::op_Equality(SphericalHarmonicsL2 a, SphericalHarmonicsL2 b)
{
    // The comparison is exact, without the tolerance BoneWeight has. A NaN coefficient makes a
    // value unequal even to itself, while 0 and -0 are equal.
    for (int32_t i = 0; i < kSphericalHarmonicsCoefficients; ++i)
        if (!(Coefficients(a)[i] == Coefficients(b)[i]))
            return false;
    return true;
}

bool SphericalHarmonicsL2::Equals(System::Object* other) const
{
    // The type test must come first, since only a box of this type may be unboxed.
    return IsBoxOf<SphericalHarmonicsL2>(other) && op_Equality(*this, UnboxedValue<SphericalHarmonicsL2>(other));
}

int32_t SphericalHarmonicsL2::GetHashCode() const
{
    // The running hash is multiplied at each step, so the order of the coefficients matters as
    // well as their values.
    int32_t hash = 17;
    for (int32_t i = 0; i < kSphericalHarmonicsCoefficients; ++i)
        hash = WrappingHashStep(hash, FloatHash(Coefficients(*this)[i]));
    return hash;
}
} // namespace ZentuEngine::Rendering
