#pragma once
// The thin four-wide float layer under the vector kernels and the packed plane tests. Each backend is
// a struct of static functions over its own float4 type; kernels are templates over the backend, so
// one kernel source yields the native build (SSE2 on x86-64, NEON on arm64) and the scalar reference
// that tests compare against bit for bit.
//
// The backends do exactly one IEEE single-precision operation per lane per call, never a fused
// multiply-add, so the native and the scalar builds of a kernel agree to the bit as long as the
// build does not contract (-ffp-contract=off, no -ffast-math).
//
// Loads and stores of three floats touch exactly twelve bytes: no kernel reads or writes past the end
// of a caller's array.
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#elif defined(__ARM_NEON) && defined(__aarch64__)
#include <arm_neon.h>
#endif

namespace simd
{

struct ScalarBackend
{
    struct float4
    {
        float v[4];
    };

    static float4 Set(float x, float y, float z, float w) { return float4{{x, y, z, w}}; }
    static float4 Splat(float f) { return float4{{f, f, f, f}}; }
    static float4 Load(const float* p)
    {
        float4 r;
        std::memcpy(r.v, p, 16);
        return r;
    }
    // x, y, z from p and w = 0.
    static float4 Load3(const float* p) { return float4{{p[0], p[1], p[2], 0.0f}}; }
    static void Store(float* p, float4 a) { std::memcpy(p, a.v, 16); }
    static void Store3(float* p, float4 a) { std::memcpy(p, a.v, 12); }
    template <int lane>
    static float4 Broadcast(float4 a)
    {
        return Splat(a.v[lane]);
    }
    static float GetX(float4 a) { return a.v[0]; }

#define ZENTU_SCALAR_LANEWISE(name, expression) \
    static float4 name(float4 a, float4 b)      \
    {                                           \
        float4 r;                               \
        for (int i = 0; i < 4; ++i)             \
            r.v[i] = expression;                \
        return r;                               \
    }
    ZENTU_SCALAR_LANEWISE(Add, a.v[i] + b.v[i])
    ZENTU_SCALAR_LANEWISE(Sub, a.v[i] - b.v[i])
    ZENTU_SCALAR_LANEWISE(Mul, a.v[i] * b.v[i])
    ZENTU_SCALAR_LANEWISE(Min, a.v[i] < b.v[i] ? a.v[i] : b.v[i])
    ZENTU_SCALAR_LANEWISE(Max, a.v[i] > b.v[i] ? a.v[i] : b.v[i])
#undef ZENTU_SCALAR_LANEWISE

    static float4 Abs(float4 a)
    {
        float4 r;
        for (int i = 0; i < 4; ++i)
        {
            uint32_t bits;
            std::memcpy(&bits, &a.v[i], 4);
            bits &= 0x7FFFFFFFu;
            std::memcpy(&r.v[i], &bits, 4);
        }
        return r;
    }
    static float4 Neg(float4 a) { return Set(-a.v[0], -a.v[1], -a.v[2], -a.v[3]); }
    // Rows a, b, c, d become columns.
    static void Transpose(float4& a, float4& b, float4& c, float4& d)
    {
        float4 rows[4] = {a, b, c, d};
        float4* out[4] = {&a, &b, &c, &d};
        for (int i = 0; i < 4; ++i)
            for (int j = 0; j < 4; ++j)
                out[i]->v[j] = rows[j].v[i];
    }
    // Bit i set when lane i of a is less than lane i of b.
    static int LessMask(float4 a, float4 b)
    {
        int mask = 0;
        for (int i = 0; i < 4; ++i)
            mask |= (a.v[i] < b.v[i]) << i;
        return mask;
    }
};

#if defined(__SSE2__)

struct Sse2Backend
{
    typedef __m128 float4;

    static float4 Set(float x, float y, float z, float w) { return _mm_setr_ps(x, y, z, w); }
    static float4 Splat(float f) { return _mm_set1_ps(f); }
    static float4 Load(const float* p) { return _mm_loadu_ps(p); }
    static float4 Load3(const float* p)
    {
        // Eight bytes and four bytes: a 16-byte load could cross into an unmapped page.
        __m128 xy = _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)));
        __m128 z = _mm_load_ss(p + 2);
        return _mm_movelh_ps(xy, z);
    }
    static void Store(float* p, float4 a) { _mm_storeu_ps(p, a); }
    static void Store3(float* p, float4 a)
    {
        _mm_storel_epi64(reinterpret_cast<__m128i*>(p), _mm_castps_si128(a));
        _mm_store_ss(p + 2, _mm_movehl_ps(a, a));
    }
    template <int lane>
    static float4 Broadcast(float4 a)
    {
        return _mm_shuffle_ps(a, a, _MM_SHUFFLE(lane, lane, lane, lane));
    }
    static float GetX(float4 a) { return _mm_cvtss_f32(a); }
    static float4 Add(float4 a, float4 b) { return _mm_add_ps(a, b); }
    static float4 Sub(float4 a, float4 b) { return _mm_sub_ps(a, b); }
    static float4 Mul(float4 a, float4 b) { return _mm_mul_ps(a, b); }
    // minps and maxps return the second operand when either is NaN: a < b ? a : b, like the scalar one.
    static float4 Min(float4 a, float4 b) { return _mm_min_ps(a, b); }
    static float4 Max(float4 a, float4 b) { return _mm_max_ps(a, b); }
    static float4 Abs(float4 a) { return _mm_and_ps(a, _mm_castsi128_ps(_mm_set1_epi32(0x7FFFFFFF))); }
    static float4 Neg(float4 a) { return _mm_xor_ps(a, _mm_castsi128_ps(_mm_set1_epi32(int32_t(0x80000000u)))); }
    static int LessMask(float4 a, float4 b) { return _mm_movemask_ps(_mm_cmplt_ps(a, b)); }
    static void Transpose(float4& a, float4& b, float4& c, float4& d) { _MM_TRANSPOSE4_PS(a, b, c, d); }
};
typedef Sse2Backend NativeBackend;

#elif defined(__ARM_NEON) && defined(__aarch64__)

struct NeonBackend
{
    typedef float32x4_t float4;

    static float4 Set(float x, float y, float z, float w)
    {
        const float values[4] = {x, y, z, w};
        return vld1q_f32(values);
    }
    static float4 Splat(float f) { return vdupq_n_f32(f); }
    static float4 Load(const float* p) { return vld1q_f32(p); }
    static float4 Load3(const float* p) { return vcombine_f32(vld1_f32(p), vset_lane_f32(p[2], vdup_n_f32(0.0f), 0)); }
    static void Store(float* p, float4 a) { vst1q_f32(p, a); }
    static void Store3(float* p, float4 a)
    {
        vst1_f32(p, vget_low_f32(a));
        vst1q_lane_f32(p + 2, a, 2);
    }
    template <int lane>
    static float4 Broadcast(float4 a)
    {
        return vdupq_laneq_f32(a, lane);
    }
    static float GetX(float4 a) { return vgetq_lane_f32(a, 0); }
    // Separate multiply and add, never vfmaq: results must match the scalar reference to the bit.
    static float4 Add(float4 a, float4 b) { return vaddq_f32(a, b); }
    static float4 Sub(float4 a, float4 b) { return vsubq_f32(a, b); }
    static float4 Mul(float4 a, float4 b) { return vmulq_f32(a, b); }
    // Lane-wise a < b ? a : b, the scalar reference's choice when a NaN is involved.
    static float4 Min(float4 a, float4 b) { return vbslq_f32(vcltq_f32(a, b), a, b); }
    static float4 Max(float4 a, float4 b) { return vbslq_f32(vcgtq_f32(a, b), a, b); }
    static float4 Abs(float4 a) { return vabsq_f32(a); }
    static float4 Neg(float4 a) { return vnegq_f32(a); }
    static int LessMask(float4 a, float4 b)
    {
        const uint32_t bits[4] = {1, 2, 4, 8};
        return int(vaddvq_u32(vandq_u32(vcltq_f32(a, b), vld1q_u32(bits))));
    }
    static void Transpose(float4& a, float4& b, float4& c, float4& d)
    {
        float32x4x2_t ab = vtrnq_f32(a, b); // a0 b0 a2 b2 | a1 b1 a3 b3
        float32x4x2_t cd = vtrnq_f32(c, d);
        a = vcombine_f32(vget_low_f32(ab.val[0]), vget_low_f32(cd.val[0]));
        b = vcombine_f32(vget_low_f32(ab.val[1]), vget_low_f32(cd.val[1]));
        c = vcombine_f32(vget_high_f32(ab.val[0]), vget_high_f32(cd.val[0]));
        d = vcombine_f32(vget_high_f32(ab.val[1]), vget_high_f32(cd.val[1]));
    }
};
typedef NeonBackend NativeBackend;

#else

typedef ScalarBackend NativeBackend;

#endif

} // namespace simd
