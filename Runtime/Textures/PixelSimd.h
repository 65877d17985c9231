/*
 * Loads pixel bytes into 128-bit integer lanes, does wrapping arithmetic on them and stores them
 * back. A kernel takes its backend as a template argument, keeps values in that backend's int128
 * and passes them through its static functions: a plain or widening load, lane operations, then a
 * full, low-half or narrowing store. The preprocessor makes NativePixelBackend the SSE2, 64-bit
 * NEON or scalar struct, and ZENTU_HAS_PIXEL_SIMD is 1 for the first two. A change to what an
 * operation returns has to be made in all three structs.
 */
#pragma once
// Integer lanes for the blitter's SIMD rows, in the shape of the float layer of Simd.h: each backend
// is a struct of static functions over one 128-bit type, read as four 32-bit lanes or eight 16-bit
// lanes; kernels are templates over the backend, so one source gives the native rows (SSE2 on x86-64,
// NEON on arm64) and a scalar build of the same kernel. Integer lanes are exact, so every backend
// gives the same bytes.
//
// Only what the blitter's rows need lives here; it belongs with the float layer in Core once a second
// subsystem wants integer lanes.
#include <cstdint>
#include <cstring>

#include "Runtime/Core/Math/Simd.h"

namespace simd
{

struct ScalarPixelBackend
{
    // Four words serve both lane views: 16-bit lane i is the low half of word i / 2 for even i and
    // the high half for odd i, so lane 5 is the top of u32[2].
    struct int128
    {
        uint32_t u32[4];
        uint16_t Get16(int i) const { return uint16_t(u32[i / 2] >> (16 * (i % 2))); }
        // Cuts value to 16 bits and leaves the word's other half alone, which is what makes the
        // 16-bit arithmetic below wrap. Setting lane 1 of 0xAAAABBBB to 0x12345 gives 0x2345BBBB.
        void Set16(int i, uint32_t value)
        {
            const int shift = 16 * (i % 2);
            u32[i / 2] = (u32[i / 2] & ~(0xFFFFu << shift)) | ((value & 0xFFFF) << shift);
        }
    };
    static constexpr const char* kName = "scalar";

    ZENTU_SIMD_INLINE static int128 Load(const uint8_t* p)
    {
        int128 v;
        std::memcpy(v.u32, p, 16);
        return v;
    }
    ZENTU_SIMD_INLINE static void Store(uint8_t* p, int128 v) { std::memcpy(p, v.u32, 16); }
    ZENTU_SIMD_INLINE static int128 Splat32(uint32_t x) { return int128{{x, x, x, x}}; }
    ZENTU_SIMD_INLINE static int128 And(int128 a, int128 b)
    {
        return int128{{a.u32[0] & b.u32[0], a.u32[1] & b.u32[1], a.u32[2] & b.u32[2], a.u32[3] & b.u32[3]}};
    }
    ZENTU_SIMD_INLINE static int128 Or(int128 a, int128 b)
    {
        return int128{{a.u32[0] | b.u32[0], a.u32[1] | b.u32[1], a.u32[2] | b.u32[2], a.u32[3] | b.u32[3]}};
    }
    template <int n>
    ZENTU_SIMD_INLINE static int128 ShiftLeft32(int128 a)
    {
        return int128{{a.u32[0] << n, a.u32[1] << n, a.u32[2] << n, a.u32[3] << n}};
    }
    // Zeros enter from the top, as the lanes are unsigned. Keep n between 1 and 31: C++ leaves a
    // shift by 32 undefined, and NEON's immediate right shift has no 0.
    template <int n>
    ZENTU_SIMD_INLINE static int128 ShiftRight32(int128 a)
    {
        return int128{{a.u32[0] >> n, a.u32[1] >> n, a.u32[2] >> n, a.u32[3] >> n}};
    }
    // The low 16 bits of the four 32-bit lanes, stored as 8 bytes.
    ZENTU_SIMD_INLINE static void StoreLow16Of32(uint8_t* p, int128 a)
    {
        for (int i = 0; i < 4; ++i)
        {
            const uint16_t half = uint16_t(a.u32[i]);
            std::memcpy(p + 2 * i, &half, 2);
        }
    }
    // Four bytes from each pointer widened into 16-bit lanes 0-3 and 4-7.
    ZENTU_SIMD_INLINE static int128 LoadWiden4x2(const uint8_t* p0, const uint8_t* p1)
    {
        // Set16 reads the word it changes, so the words need a value first.
        int128 v = {{0, 0, 0, 0}};
        for (int i = 0; i < 4; ++i)
        {
            v.Set16(i, p0[i]);
            v.Set16(i + 4, p1[i]);
        }
        return v;
    }
    // Lanes 0-3 = w0, lanes 4-7 = w1.
    ZENTU_SIMD_INLINE static int128 Splat16x2(uint32_t w0, uint32_t w1)
    {
        // Both arguments must fit in 16 bits. Higher bits would be ORed into the odd lanes here,
        // while the vector backends drop them. A w0 of 3 gives 0x00030003.
        const uint32_t a = w0 | w0 << 16, b = w1 | w1 << 16;
        return int128{{a, a, b, b}};
    }
    // Keeps the low 16 bits of each product, so a byte times a weight of up to 257 is exact (255 *
    // 257 = 65535). The uint32_t cast is needed because two uint16_t operands would be promoted to
    // int, which 65535 * 65535 overflows.
    ZENTU_SIMD_INLINE static int128 Mul16(int128 a, int128 b)
    {
        int128 r = {{0, 0, 0, 0}};
        for (int i = 0; i < 8; ++i)
            r.Set16(i, uint32_t(a.Get16(i)) * b.Get16(i));
        return r;
    }
    ZENTU_SIMD_INLINE static int128 Add16(int128 a, int128 b)
    {
        int128 r = {{0, 0, 0, 0}};
        for (int i = 0; i < 8; ++i)
            r.Set16(i, uint32_t(a.Get16(i)) + b.Get16(i));
        return r;
    }
    // A logical shift within each lane. After weights that add up to 256, n = 8 brings a sum back
    // to a byte: 65280 >> 8 = 255.
    template <int n>
    ZENTU_SIMD_INLINE static int128 ShiftRight16(int128 a)
    {
        int128 r = {{0, 0, 0, 0}};
        for (int i = 0; i < 8; ++i)
            r.Set16(i, a.Get16(i) >> n);
        return r;
    }
    // The eight 16-bit lanes (each at most 255) stored as 8 bytes.
    ZENTU_SIMD_INLINE static void StoreNarrow16(uint8_t* p, int128 a)
    {
        // The limit of 255 matters because the backends differ above it: this cast and NEON's
        // narrowing keep the low byte, so 256 becomes 0, while SSE2's pack clamps it to 255.
        for (int i = 0; i < 8; ++i)
            p[i] = uint8_t(a.Get16(i));
    }
    // Eight bytes widened into the eight 16-bit lanes.
    ZENTU_SIMD_INLINE static int128 LoadWiden8(const uint8_t* p) { return LoadWiden4x2(p, p + 4); }
    // A negative difference wraps and comes right again once the final sum is back in range.
    // Blending 10 towards 4 with weight 128: (4 - 10) * 128 wraps to 64768, adding 10 * 256 wraps
    // to 1792, and 1792 >> 8 = 7. Shifting before the sum would break this, as ShiftRight16 does
    // not keep a sign.
    ZENTU_SIMD_INLINE static int128 Sub16(int128 a, int128 b)
    {
        int128 r = {{0, 0, 0, 0}};
        for (int i = 0; i < 8; ++i)
            r.Set16(i, uint32_t(a.Get16(i)) - b.Get16(i));
        return r;
    }
    // The low 64 bits of a, then of b; and the high ones.
    ZENTU_SIMD_INLINE static int128 InterleaveLow64(int128 a, int128 b) { return int128{{a.u32[0], a.u32[1], b.u32[0], b.u32[1]}}; }
    ZENTU_SIMD_INLINE static int128 InterleaveHigh64(int128 a, int128 b) { return int128{{a.u32[2], a.u32[3], b.u32[2], b.u32[3]}}; }
    // 32-bit lanes 0 and 2 of a, then of b; and lanes 1 and 3.
    ZENTU_SIMD_INLINE static int128 Even32(int128 a, int128 b) { return int128{{a.u32[0], a.u32[2], b.u32[0], b.u32[2]}}; }
    // With a holding pixels 0-3 and b pixels 4-7, Even32 gives 0, 2, 4, 6 and this gives 1, 3, 5,
    // 7, so horizontal neighbours share a lane.
    ZENTU_SIMD_INLINE static int128 Odd32(int128 a, int128 b) { return int128{{a.u32[1], a.u32[3], b.u32[1], b.u32[3]}}; }
    // (a + b) >> 1 in each byte.
    ZENTU_SIMD_INLINE static int128 FloorAverage8(int128 a, int128 b)
    {
        int128 r;
        // A sum is twice the shared bits plus the differing ones, so half of it is (a & b) + ((a ^
        // b) >> 1), which needs no ninth bit. The mask removes the bit each byte's shift pushes
        // into the byte below. For 255 and 2: 2 + (253 >> 1) = 128.
        for (int i = 0; i < 4; ++i)
            r.u32[i] = (a.u32[i] & b.u32[i]) + (((a.u32[i] ^ b.u32[i]) >> 1) & 0x7F7F7F7Fu);
        return r;
    }
};

#if defined(__SSE2__)

// The same operations on SSE2 registers. Two instructions do not match the scalar results by
// themselves, the saturating pack and the rounding average, so StoreLow16Of32 and FloorAverage8
// add steps to correct them.
struct Sse2PixelBackend
{
    typedef __m128i int128;
    static constexpr const char* kName = "SSE2";

    ZENTU_SIMD_INLINE static int128 Load(const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
    ZENTU_SIMD_INLINE static void Store(uint8_t* p, int128 v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }
    ZENTU_SIMD_INLINE static int128 Splat32(uint32_t x) { return _mm_set1_epi32(int(x)); }
    ZENTU_SIMD_INLINE static int128 And(int128 a, int128 b) { return _mm_and_si128(a, b); }
    ZENTU_SIMD_INLINE static int128 Or(int128 a, int128 b) { return _mm_or_si128(a, b); }
    template <int n>
    ZENTU_SIMD_INLINE static int128 ShiftLeft32(int128 a)
    {
        return _mm_slli_epi32(a, n);
    }
    template <int n>
    ZENTU_SIMD_INLINE static int128 ShiftRight32(int128 a)
    {
        return _mm_srli_epi32(a, n);
    }
    ZENTU_SIMD_INLINE static void StoreLow16Of32(uint8_t* p, int128 a)
    {
        // Sign-extend the low halves so that the saturating pack keeps them unchanged.
        const __m128i low = _mm_srai_epi32(_mm_slli_epi32(a, 16), 16);
        // The pack clamps to -32768..32767. A lane of 0xF800 read as 63488 would become 0x7FFF;
        // sign-extended to -2048 it packs to 0xF800 again.
        _mm_storel_epi64(reinterpret_cast<__m128i*>(p), _mm_packs_epi32(low, low));
    }
    ZENTU_SIMD_INLINE static int128 LoadWiden4x2(const uint8_t* p0, const uint8_t* p1)
    {
        // Copying exactly 4 bytes allows any alignment and never reads beyond the pixel, which
        // matters at the end of a row.
        int a, b;
        std::memcpy(&a, p0, 4);
        std::memcpy(&b, p1, 4);
        return _mm_unpacklo_epi8(_mm_unpacklo_epi32(_mm_cvtsi32_si128(a), _mm_cvtsi32_si128(b)), _mm_setzero_si128());
    }
    ZENTU_SIMD_INLINE static int128 Splat16x2(uint32_t w0, uint32_t w1)
    {
        return _mm_unpacklo_epi64(_mm_set1_epi16(short(w0)), _mm_set1_epi16(short(w1)));
    }
    ZENTU_SIMD_INLINE static int128 Mul16(int128 a, int128 b) { return _mm_mullo_epi16(a, b); }
    ZENTU_SIMD_INLINE static int128 Add16(int128 a, int128 b) { return _mm_add_epi16(a, b); }
    template <int n>
    ZENTU_SIMD_INLINE static int128 ShiftRight16(int128 a)
    {
        // The shift must be the logical one: an arithmetic shift would copy the top bit of lanes
        // above 32767, such as 65280.
        return _mm_srli_epi16(a, n);
    }
    ZENTU_SIMD_INLINE static void StoreNarrow16(uint8_t* p, int128 a)
    {
        _mm_storel_epi64(reinterpret_cast<__m128i*>(p), _mm_packus_epi16(a, a));
    }
    ZENTU_SIMD_INLINE static int128 LoadWiden8(const uint8_t* p)
    {
        return _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)), _mm_setzero_si128());
    }
    ZENTU_SIMD_INLINE static int128 Sub16(int128 a, int128 b) { return _mm_sub_epi16(a, b); }
    ZENTU_SIMD_INLINE static int128 InterleaveLow64(int128 a, int128 b) { return _mm_unpacklo_epi64(a, b); }
    ZENTU_SIMD_INLINE static int128 InterleaveHigh64(int128 a, int128 b) { return _mm_unpackhi_epi64(a, b); }
    ZENTU_SIMD_INLINE static int128 Even32(int128 a, int128 b)
    {
        // The float shuffle picks two lanes from each operand in one step; the casts change only
        // the type, not the bits. The selector lists the highest result lane first, with the
        // right-hand pair applying to a.
        return _mm_castps_si128(_mm_shuffle_ps(_mm_castsi128_ps(a), _mm_castsi128_ps(b), _MM_SHUFFLE(2, 0, 2, 0)));
    }
    ZENTU_SIMD_INLINE static int128 Odd32(int128 a, int128 b)
    {
        return _mm_castps_si128(_mm_shuffle_ps(_mm_castsi128_ps(a), _mm_castsi128_ps(b), _MM_SHUFFLE(3, 1, 3, 1)));
    }
    // pavgb rounds up; taking off the dropped low bit makes it truncate.
    ZENTU_SIMD_INLINE static int128 FloorAverage8(int128 a, int128 b)
    {
        // For 4 and 7, pavgb gives 6, the low bits differ, and 6 - 1 = 5 = 11 >> 1.
        return _mm_sub_epi8(_mm_avg_epu8(a, b), _mm_and_si128(_mm_xor_si128(a, b), _mm_set1_epi8(1)));
    }
};
typedef Sse2PixelBackend NativePixelBackend;
#define ZENTU_HAS_PIXEL_SIMD 1

#elif defined(__ARM_NEON) && defined(__aarch64__)

// The same operations on NEON registers. The vector types differ by lane size, so 8-bit and 16-bit
// steps reinterpret the bits on the way in and out. Narrowing here truncates and the halving add
// rounds down, so neither needs SSE2's corrections.
struct NeonPixelBackend
{
    typedef uint32x4_t int128;
    static constexpr const char* kName = "NEON";

    ZENTU_SIMD_INLINE static int128 Load(const uint8_t* p) { return vreinterpretq_u32_u8(vld1q_u8(p)); }
    ZENTU_SIMD_INLINE static void Store(uint8_t* p, int128 v) { vst1q_u8(p, vreinterpretq_u8_u32(v)); }
    ZENTU_SIMD_INLINE static int128 Splat32(uint32_t x) { return vdupq_n_u32(x); }
    ZENTU_SIMD_INLINE static int128 And(int128 a, int128 b) { return vandq_u32(a, b); }
    ZENTU_SIMD_INLINE static int128 Or(int128 a, int128 b) { return vorrq_u32(a, b); }
    template <int n>
    ZENTU_SIMD_INLINE static int128 ShiftLeft32(int128 a)
    {
        return vshlq_n_u32(a, n);
    }
    template <int n>
    ZENTU_SIMD_INLINE static int128 ShiftRight32(int128 a)
    {
        return vshrq_n_u32(a, n);
    }
    ZENTU_SIMD_INLINE static void StoreLow16Of32(uint8_t* p, int128 a) { vst1_u8(p, vreinterpret_u8_u16(vmovn_u32(a))); }
    ZENTU_SIMD_INLINE static int128 LoadWiden4x2(const uint8_t* p0, const uint8_t* p1)
    {
        uint32_t a, b;
        std::memcpy(&a, p0, 4);
        std::memcpy(&b, p1, 4);
        // vdup puts a in both lanes, then b replaces lane 1, which keeps p0's bytes in the lower
        // half after widening.
        const uint32x2_t pair = vset_lane_u32(b, vdup_n_u32(a), 1);
        return vreinterpretq_u32_u16(vmovl_u8(vreinterpret_u8_u32(pair)));
    }
    ZENTU_SIMD_INLINE static int128 Splat16x2(uint32_t w0, uint32_t w1)
    {
        return vreinterpretq_u32_u16(vcombine_u16(vdup_n_u16(uint16_t(w0)), vdup_n_u16(uint16_t(w1))));
    }
    ZENTU_SIMD_INLINE static int128 Mul16(int128 a, int128 b)
    {
        return vreinterpretq_u32_u16(vmulq_u16(vreinterpretq_u16_u32(a), vreinterpretq_u16_u32(b)));
    }
    ZENTU_SIMD_INLINE static int128 Add16(int128 a, int128 b)
    {
        return vreinterpretq_u32_u16(vaddq_u16(vreinterpretq_u16_u32(a), vreinterpretq_u16_u32(b)));
    }
    template <int n>
    ZENTU_SIMD_INLINE static int128 ShiftRight16(int128 a)
    {
        return vreinterpretq_u32_u16(vshrq_n_u16(vreinterpretq_u16_u32(a), n));
    }
    ZENTU_SIMD_INLINE static void StoreNarrow16(uint8_t* p, int128 a) { vst1_u8(p, vmovn_u16(vreinterpretq_u16_u32(a))); }
    ZENTU_SIMD_INLINE static int128 LoadWiden8(const uint8_t* p) { return vreinterpretq_u32_u16(vmovl_u8(vld1_u8(p))); }
    ZENTU_SIMD_INLINE static int128 Sub16(int128 a, int128 b)
    {
        return vreinterpretq_u32_u16(vsubq_u16(vreinterpretq_u16_u32(a), vreinterpretq_u16_u32(b)));
    }
    ZENTU_SIMD_INLINE static int128 InterleaveLow64(int128 a, int128 b) { return vcombine_u32(vget_low_u32(a), vget_low_u32(b)); }
    ZENTU_SIMD_INLINE static int128 InterleaveHigh64(int128 a, int128 b) { return vcombine_u32(vget_high_u32(a), vget_high_u32(b)); }
    ZENTU_SIMD_INLINE static int128 Even32(int128 a, int128 b) { return vuzp1q_u32(a, b); }
    ZENTU_SIMD_INLINE static int128 Odd32(int128 a, int128 b) { return vuzp2q_u32(a, b); }
    ZENTU_SIMD_INLINE static int128 FloorAverage8(int128 a, int128 b)
    {
        return vreinterpretq_u32_u8(vhaddq_u8(vreinterpretq_u8_u32(a), vreinterpretq_u8_u32(b)));
    }
};
typedef NeonPixelBackend NativePixelBackend;
#define ZENTU_HAS_PIXEL_SIMD 1

#else

// Both names now mean one type, so a template specialised separately for each would be defined
// twice; ZENTU_HAS_PIXEL_SIMD lets code tell this case apart.
typedef ScalarPixelBackend NativePixelBackend;
#define ZENTU_HAS_PIXEL_SIMD 0

#endif

} // namespace simd
