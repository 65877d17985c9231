#pragma once
// The managed engine API's value types that the engine passes by value to and from scripts and
// serializes in script fields. Their layouts are the engine's native ones field for field (floats in
// declaration order), so natives copy them as they are.
#include <cstdint>

#include "Managed/ZentuEngine/Color.h"
#include "Managed/ZentuEngine/Geometry.h"
#include "Managed/ZentuEngine/LayerMask.h"
#include "Managed/ZentuEngine/QuaternionMatrix.h"
#include "Managed/ZentuEngine/Vector.h"
#include "Platform/ManagedRuntime/Registration.h"

namespace ZentuEngine
{
// A screen mode: size in pixels and refresh rate in hertz.
struct Resolution
{
    ZM_VALUE_TYPE(Resolution, true)
    int32_t m_Width, m_Height, m_RefreshRate;

    int32_t get_width() { return m_Width; }
    void set_width(int32_t value) { m_Width = value; }
    int32_t get_height() { return m_Height; }
    void set_height(int32_t value) { m_Height = value; }
    int32_t get_refreshRate() { return m_RefreshRate; }
    void set_refreshRate(int32_t value) { m_RefreshRate = value; }
    // "1920 x 1080 @ 60Hz".
    System::String* ToString() const;
};

// One key of an animation curve.
struct Keyframe
{
    ZM_VALUE_TYPE(Keyframe, true)
    float m_Time, m_Value, m_InTangent, m_OutTangent;

    // A key with flat slopes.
    void Construct(float time, float value)
    {
        m_Time = time;
        m_Value = value;
        m_InTangent = 0.0f;
        m_OutTangent = 0.0f;
    }
};

// Keys of a colour gradient: a colour or an alpha at a time from 0 to 1.
struct GradientColorKey
{
    ZM_VALUE_TYPE(GradientColorKey, true)
    Color color;
    float time;

    void Construct(Color newColor, float newTime)
    {
        color = newColor;
        time = newTime;
    }
};

struct GradientAlphaKey
{
    ZM_VALUE_TYPE(GradientAlphaKey, true)
    float alpha;
    float time;

    void Construct(float newAlpha, float newTime)
    {
        alpha = newAlpha;
        time = newTime;
    }
};

// The four bones of a skinned vertex and their weights.
struct BoneWeight
{
    ZM_VALUE_TYPE(BoneWeight, true)
    float m_Weight0, m_Weight1, m_Weight2, m_Weight3;
    int32_t m_BoneIndex0, m_BoneIndex1, m_BoneIndex2, m_BoneIndex3;

    // Field accessors and comparisons: RenderingValueTypes.cpp.
    float get_weight0() const { return m_Weight0; }
    void set_weight0(float value) { m_Weight0 = value; }
    float get_weight1() const { return m_Weight1; }
    void set_weight1(float value) { m_Weight1 = value; }
    float get_weight2() const { return m_Weight2; }
    void set_weight2(float value) { m_Weight2 = value; }
    float get_weight3() const { return m_Weight3; }
    void set_weight3(float value) { m_Weight3 = value; }
    int32_t get_boneIndex0() const { return m_BoneIndex0; }
    void set_boneIndex0(int32_t value) { m_BoneIndex0 = value; }
    int32_t get_boneIndex1() const { return m_BoneIndex1; }
    void set_boneIndex1(int32_t value) { m_BoneIndex1 = value; }
    int32_t get_boneIndex2() const { return m_BoneIndex2; }
    void set_boneIndex2(int32_t value) { m_BoneIndex2 = value; }
    int32_t get_boneIndex3() const { return m_BoneIndex3; }
    void set_boneIndex3(int32_t value) { m_BoneIndex3 = value; }
    // Equal bone indices and weights within a squared distance of 1e-10: tolerant.
    static bool op_Equality(BoneWeight a, BoneWeight b);
    static bool op_Inequality(BoneWeight a, BoneWeight b) { return !op_Equality(a, b); }
    // A boxed bone weight with equal indices and exactly equal weights.
    bool Equals(System::Object* other) const;
    int32_t GetHashCode() const;
};
} // namespace ZentuEngine

namespace ZentuEngine::Rendering
{
// Third-order spherical harmonics of red, green and blue light: 9 coefficients a channel.
struct SphericalHarmonicsL2
{
    ZM_VALUE_TYPE(SphericalHarmonicsL2, true)
    float shr[9];
    float shg[9];
    float shb[9];

    // The coefficients by channel (0 red, 1 green, 2 blue) and coefficient (0-8): float channel * 9 +
    // coefficient; any index outside 0-26 raises IndexOutOfRangeException. RenderingValueTypes.cpp.
    float get_Item(int32_t channel, int32_t coefficient) const;
    void set_Item(int32_t channel, int32_t coefficient, float value);
    void Clear();
    // Adds the colour's red, green and blue to coefficient 0 of each channel.
    void AddAmbientLight(Color color);
    // The light's projection onto all coefficients, its colour scaled by twice the intensity first.
    void AddDirectionalLight(Vector3 direction, Color color, float intensity);
    static void ClearInternal(SphericalHarmonicsL2* sh);
    static void AddAmbientLightInternal(Color* color, SphericalHarmonicsL2* sh);
    static void AddDirectionalLightInternal(Vector3* direction, Color* color, SphericalHarmonicsL2* sh);

    static SphericalHarmonicsL2 op_Addition(SphericalHarmonicsL2 a, SphericalHarmonicsL2 b);
    static SphericalHarmonicsL2 op_Multiply(SphericalHarmonicsL2 sh, float scale);
    static SphericalHarmonicsL2 op_Multiply(float scale, SphericalHarmonicsL2 sh);
    // All 27 pairs equal as floats (NaN never equals itself).
    static bool op_Equality(SphericalHarmonicsL2 a, SphericalHarmonicsL2 b);
    static bool op_Inequality(SphericalHarmonicsL2 a, SphericalHarmonicsL2 b) { return !op_Equality(a, b); }
    bool Equals(System::Object* other) const;
    int32_t GetHashCode() const;
};
} // namespace ZentuEngine::Rendering
