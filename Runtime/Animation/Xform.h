#pragma once
// The vector and transform values of the kinemot runtime's records. float4 is four floats on a
// 16-byte boundary, so that each value is one vector register; xform is a translation (w 0), a
// rotation quaternion (x, y, z, w) and a scale (w 1), identity when constructed.
//
// Stored forms: "float4" of "float" members "x", "y", "z", "w"; "xform" of "t", "q", "s", each a
// "float4". No meta flags and no alignment points: 16 and 48 stream bytes.
#include "Runtime/Serialization/SerializeTraits.h"

namespace kinemot
{
struct alignas(16) float4
{
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    float w = 0.0f;

    float4() = default;
    constexpr float4(float inX, float inY, float inZ, float inW) : x(inX), y(inY), z(inZ), w(inW) {}
    bool operator==(const float4& other) const
    {
        return x == other.x && y == other.y && z == other.z && w == other.w;
    }

    static const char* GetTypeString() { return "float4"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(x, "x");
        transfer.Transfer(y, "y");
        transfer.Transfer(z, "z");
        transfer.Transfer(w, "w");
    }
};

struct xform
{
    float4 t{0.0f, 0.0f, 0.0f, 0.0f};
    float4 q{0.0f, 0.0f, 0.0f, 1.0f};
    float4 s{1.0f, 1.0f, 1.0f, 1.0f};

    bool operator==(const xform& other) const { return t == other.t && q == other.q && s == other.s; }

    static const char* GetTypeString() { return "xform"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(t, "t");
        transfer.Transfer(q, "q");
        transfer.Transfer(s, "s");
    }
};
} // namespace kinemot

template <>
struct MinimumStreamedSize<kinemot::float4>
{
    static constexpr size_t kValue = 16;
};
template <>
struct MinimumStreamedSize<kinemot::xform>
{
    static constexpr size_t kValue = 48;
};
