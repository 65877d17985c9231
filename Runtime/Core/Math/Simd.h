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
#include <cmath>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#elif defined(__ARM_NEON) && defined(__aarch64__)
#include <arm_neon.h>
#endif

// Every layer function is forced inline: a kernel is only as fast as its inner loop, and the scalar
// reference must be plain scalar code, not a chain of calls.
#define ZENTU_SIMD_INLINE inline __attribute__((always_inline))

namespace simd
{

struct ScalarBackend
{
    struct float4
    {
        float v[4];
    };
    // Whether reading and writing a three-float field as a whole vector is cheaper than exactly: not
    // for one lane at a time, where the fourth lane would only add work.
    static constexpr bool kWholeVectorFields = false;

    ZENTU_SIMD_INLINE static float4 Set(float x, float y, float z, float w) { return float4{{x, y, z, w}}; }
    ZENTU_SIMD_INLINE static float4 Splat(float f) { return float4{{f, f, f, f}}; }
    // Lane by lane: a block copy through the stack would stall on store forwarding.
    ZENTU_SIMD_INLINE static float4 Load(const float* p) { return float4{{p[0], p[1], p[2], p[3]}}; }
    // x, y, z from p and w = 0.
    ZENTU_SIMD_INLINE static float4 Load3(const float* p) { return float4{{p[0], p[1], p[2], 0.0f}}; }
    ZENTU_SIMD_INLINE static void Store(float* p, float4 a)
    {
        Store3(p, a);
        p[3] = a.v[3];
    }
    ZENTU_SIMD_INLINE static void Store3(float* p, float4 a)
    {
        p[0] = a.v[0];
        p[1] = a.v[1];
        p[2] = a.v[2];
    }
    template <int lane>
    ZENTU_SIMD_INLINE static float4 Broadcast(float4 a)
    {
        return Splat(a.v[lane]);
    }

    // Written out lane by lane: at -O2 without the vectoriser, loops over the four lanes stay loops.
    ZENTU_SIMD_INLINE static float4 Add(float4 a, float4 b)
    {
        return Set(a.v[0] + b.v[0], a.v[1] + b.v[1], a.v[2] + b.v[2], a.v[3] + b.v[3]);
    }
    ZENTU_SIMD_INLINE static float4 Mul(float4 a, float4 b)
    {
        return Set(a.v[0] * b.v[0], a.v[1] * b.v[1], a.v[2] * b.v[2], a.v[3] * b.v[3]);
    }

    ZENTU_SIMD_INLINE static float4 Abs(float4 a)
    {
        return Set(std::fabs(a.v[0]), std::fabs(a.v[1]), std::fabs(a.v[2]), std::fabs(a.v[3]));
    }
    // Rows a, b, c, d become columns.
    ZENTU_SIMD_INLINE static void Transpose(float4& a, float4& b, float4& c, float4& d)
    {
        float4 rows[4] = {a, b, c, d};
        a = Set(rows[0].v[0], rows[1].v[0], rows[2].v[0], rows[3].v[0]);
        b = Set(rows[0].v[1], rows[1].v[1], rows[2].v[1], rows[3].v[1]);
        c = Set(rows[0].v[2], rows[1].v[2], rows[2].v[2], rows[3].v[2]);
        d = Set(rows[0].v[3], rows[1].v[3], rows[2].v[3], rows[3].v[3]);
    }
    // Bit i set when lane i of a is less than lane i of b.
    ZENTU_SIMD_INLINE static int LessMask(float4 a, float4 b)
    {
        return (a.v[0] < b.v[0]) | (a.v[1] < b.v[1]) << 1 | (a.v[2] < b.v[2]) << 2 | (a.v[3] < b.v[3]) << 3;
    }
};

#if defined(__SSE2__)

struct Sse2Backend
{
    typedef __m128 float4;
    static constexpr bool kWholeVectorFields = true;

    ZENTU_SIMD_INLINE static float4 Set(float x, float y, float z, float w) { return _mm_setr_ps(x, y, z, w); }
    ZENTU_SIMD_INLINE static float4 Splat(float f) { return _mm_set1_ps(f); }
    ZENTU_SIMD_INLINE static float4 Load(const float* p) { return _mm_loadu_ps(p); }
    ZENTU_SIMD_INLINE static float4 Load3(const float* p)
    {
        // Eight bytes and four bytes: a 16-byte load could cross into an unmapped page.
        __m128 xy = _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)));
        __m128 z = _mm_load_ss(p + 2);
        return _mm_movelh_ps(xy, z);
    }
    ZENTU_SIMD_INLINE static void Store(float* p, float4 a) { _mm_storeu_ps(p, a); }
    ZENTU_SIMD_INLINE static void Store3(float* p, float4 a)
    {
        _mm_storel_epi64(reinterpret_cast<__m128i*>(p), _mm_castps_si128(a));
        _mm_store_ss(p + 2, _mm_movehl_ps(a, a));
    }
    template <int lane>
    ZENTU_SIMD_INLINE static float4 Broadcast(float4 a)
    {
        return _mm_shuffle_ps(a, a, _MM_SHUFFLE(lane, lane, lane, lane));
    }
    ZENTU_SIMD_INLINE static float4 Add(float4 a, float4 b) { return _mm_add_ps(a, b); }
    ZENTU_SIMD_INLINE static float4 Mul(float4 a, float4 b) { return _mm_mul_ps(a, b); }
    ZENTU_SIMD_INLINE static float4 Abs(float4 a) { return _mm_and_ps(a, _mm_castsi128_ps(_mm_set1_epi32(0x7FFFFFFF))); }
    ZENTU_SIMD_INLINE static int LessMask(float4 a, float4 b) { return _mm_movemask_ps(_mm_cmplt_ps(a, b)); }
    ZENTU_SIMD_INLINE static void Transpose(float4& a, float4& b, float4& c, float4& d) { _MM_TRANSPOSE4_PS(a, b, c, d); }
};
typedef Sse2Backend NativeBackend;

#elif defined(__ARM_NEON) && defined(__aarch64__)

struct NeonBackend
{
    typedef float32x4_t float4;
    static constexpr bool kWholeVectorFields = true;

    ZENTU_SIMD_INLINE static float4 Set(float x, float y, float z, float w)
    {
        const float values[4] = {x, y, z, w};
        return vld1q_f32(values);
    }
    ZENTU_SIMD_INLINE static float4 Splat(float f) { return vdupq_n_f32(f); }
    ZENTU_SIMD_INLINE static float4 Load(const float* p) { return vld1q_f32(p); }
    ZENTU_SIMD_INLINE static float4 Load3(const float* p) { return vcombine_f32(vld1_f32(p), vset_lane_f32(p[2], vdup_n_f32(0.0f), 0)); }
    ZENTU_SIMD_INLINE static void Store(float* p, float4 a) { vst1q_f32(p, a); }
    ZENTU_SIMD_INLINE static void Store3(float* p, float4 a)
    {
        vst1_f32(p, vget_low_f32(a));
        vst1q_lane_f32(p + 2, a, 2);
    }
    template <int lane>
    ZENTU_SIMD_INLINE static float4 Broadcast(float4 a)
    {
        return vdupq_laneq_f32(a, lane);
    }
    // Separate multiply and add, never vfmaq: results must match the scalar reference to the bit.
    ZENTU_SIMD_INLINE static float4 Add(float4 a, float4 b) { return vaddq_f32(a, b); }
    ZENTU_SIMD_INLINE static float4 Mul(float4 a, float4 b) { return vmulq_f32(a, b); }
    ZENTU_SIMD_INLINE static float4 Abs(float4 a) { return vabsq_f32(a); }
    ZENTU_SIMD_INLINE static int LessMask(float4 a, float4 b)
    {
        const uint32_t bits[4] = {1, 2, 4, 8};
        return int(vaddvq_u32(vandq_u32(vcltq_f32(a, b), vld1q_u32(bits))));
    }
    ZENTU_SIMD_INLINE static void Transpose(float4& a, float4& b, float4& c, float4& d)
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
