/*
 * Samples colour gradients in integer arithmetic, with key times from 0 to 65535 and colours as
 * packed 32-bit words. Bake merges the colour and alpha key times of a GradientNEW, samples it at
 * each of them and stores a reciprocal per segment. Evaluate then needs one segment search and one
 * blend, without a division. ValidateKeyCounts brings both key counts into the range from 2 to
 * kMaxKeys.
 */
#include "Runtime/Core/Math/Gradient.h"

#include <algorithm>

namespace
{
const uint16_t kTimeEnd = 65535;

// Blends two packed colours with an 8-bit fraction (0..256), two bytes per 32-bit multiply: red and
// blue in the low lanes, green and alpha shifted down into them. All arithmetic wraps modulo 2^32.
uint32_t LerpRedBlue(uint32_t c0, uint32_t c1, uint32_t f)
{
    // A falling channel wraps and borrows from the bits above it, so callers mask the result. Red
    // 255 to 0 with blue 0 and f = 128: the difference is -255, the shifted product 0x00FFFF80 and
    // the sum 0x0100007F, whose red byte is 127.
    return (c0 & 0x00FF00FFu) + ((((c1 & 0x00FF00FFu) - (c0 & 0x00FF00FFu)) * f) >> 8);
}
uint32_t LerpGreenAlpha(uint32_t c0, uint32_t c1, uint32_t f)
{
    return (c0 & 0xFF00FF00u) + ((((c1 >> 8) & 0x00FF00FFu) - ((c0 & 0xFF00FF00u) >> 8)) * f);
}

// The segment k of a key list holding time u (first k with times[k + 1] >= u) and the 8-bit fraction
// of u inside it. u must already be clamped to the key range.
bool FindSegment(const uint16_t* times, int count, uint32_t u, int* segment, uint32_t* fraction)
{
    for (int k = 0; k + 1 < count; ++k)
    {
        if (times[k + 1] >= u)
        {
            // Keys at equal times would otherwise divide by zero. A u on the right key gives
            // fraction 256, which reaches that key fully; u = 32768 between 0 and 65535 gives 128.
            uint32_t width = times[k + 1] == times[k] ? 1u : uint32_t(times[k + 1] - times[k]);
            *segment = k;
            *fraction = (((u - times[k]) * 65536u) / width) / 256u;
            return true;
        }
    }
    return false;
}

uint32_t ClampTime(uint32_t u, uint16_t first, uint16_t last)
{
    return std::min<uint32_t>(std::max<uint32_t>(u, first), last);
}

uint32_t SampleGradient(const GradientNEW& gradient, uint32_t u, int colorKeys, int alphaKeys)
{
    uint32_t rgb = 0x00FFFFFFu;
    uint32_t alpha = 0xFFu;
    int k;
    uint32_t f;
    if (colorKeys >= 2 &&
        FindSegment(gradient.m_ColorTime, colorKeys, ClampTime(u, gradient.m_ColorTime[0], gradient.m_ColorTime[colorKeys - 1]), &k, &f))
    {
        uint32_t c0 = gradient.m_Key[k].GetUInt32();
        uint32_t c1 = gradient.m_Key[k + 1].GetUInt32();
        uint32_t redBlue = LerpRedBlue(c0, c1, f);
        uint32_t greenAlpha = LerpGreenAlpha(c0, c1, f);
        rgb = (redBlue & 0xFFu) | (((greenAlpha >> 8) & 0xFFu) << 8) | (((redBlue >> 16) & 0xFFu) << 16);
        // This alpha belongs to the alpha keys of the same indices, whose times may differ; with
        // two or more alpha keys the pass below replaces it.
        alpha = greenAlpha >> 24;
    }
    if (alphaKeys >= 2 &&
        FindSegment(gradient.m_AlphaTime, alphaKeys, ClampTime(u, gradient.m_AlphaTime[0], gradient.m_AlphaTime[alphaKeys - 1]), &k, &f))
    {
        uint32_t a0 = gradient.m_Key[k].a;
        uint32_t a1 = gradient.m_Key[k + 1].a;
        alpha = (a0 + (((a1 - a0) * f) >> 8)) & 0xFFu;
    }
    return rgb | alpha << 24;
}
} // namespace

GradientNEW::GradientNEW()
{
    for (PackedColorRGBA& key : m_Key)
        key = PackedColorRGBA(0, 0, 0, 0);
    m_Key[0] = m_Key[1] = PackedColorRGBA(255, 255, 255, 255);
    for (int i = 0; i < kMaxKeys; ++i)
        m_ColorTime[i] = m_AlphaTime[i] = 0;
    m_ColorTime[1] = m_AlphaTime[1] = kTimeEnd;
    m_NumColorKeys = 2;
    m_NumAlphaKeys = 2;
}

void GradientNEW::ValidateKeyCounts()
{
    if (m_NumColorKeys < 2)
    {
        m_NumColorKeys = 2;
        // Repeating key 0 over the full time range gives a constant colour. Alpha is left alone
        // because m_Key[1].a belongs to the alpha keys.
        m_Key[1].r = m_Key[0].r;
        m_Key[1].g = m_Key[0].g;
        m_Key[1].b = m_Key[0].b;
        m_ColorTime[0] = 0;
        m_ColorTime[1] = kTimeEnd;
    }
    if (m_NumAlphaKeys < 2)
    {
        m_NumAlphaKeys = 2;
        m_Key[1].a = m_Key[0].a;
        m_AlphaTime[0] = 0;
        m_AlphaTime[1] = kTimeEnd;
    }
    // Files are untrusted: a count above the key storage would index past it.
    m_NumColorKeys = std::min<uint8_t>(m_NumColorKeys, kMaxKeys);
    m_NumAlphaKeys = std::min<uint8_t>(m_NumAlphaKeys, kMaxKeys);
}

void OptimizedGradient::Bake(const GradientNEW& source, OptimizedGradient* out)
{
    // Counts are clamped again here: a gradient edited in memory has not been through the reader.
    const int colorKeys = std::min<int>(source.m_NumColorKeys, GradientNEW::kMaxKeys);
    const int alphaKeys = std::min<int>(source.m_NumAlphaKeys, GradientNEW::kMaxKeys);

    uint32_t times[kMaxKeys];
    int count = 0;
    for (int i = 0; i < colorKeys; ++i)
        times[count++] = source.m_ColorTime[i];
    for (int i = 0; i < alphaKeys; ++i)
        times[count++] = source.m_AlphaTime[i];
    // No source key falls inside a merged segment, so one blend can serve colour and alpha: colour
    // keys at 0 and 65535 with alpha keys at 0, 32768 and 65535 give 0, 32768 and 65535.
    std::sort(times, times + count);
    count = int(std::unique(times, times + count) - times);

    for (int i = 0; i < count; ++i)
    {
        out->times[i] = times[i];
        out->colors[i] = SampleGradient(source, times[i], colorKeys, alphaKeys);
    }
    out->keyCount = count;
    out->reciprocals[0] = 0;
    for (int j = 1; j < count; ++j)
    {
        uint32_t width = times[j] == times[j - 1] ? 1u : times[j] - times[j - 1];
        // The + 1 makes up for the truncated division: width 3 gives 5592406, and three times that
        // shifted by 16 is 256, where 5592405 would stop at 255.
        out->reciprocals[j] = 0x1000000u / width + 1u;
    }
}

PackedColorRGBA OptimizedGradient::Evaluate(float t) const
{
    if (keyCount <= 0)
        return PackedColorRGBA(255, 255, 255, 255);
    float scaled = t * 65535.0f;
    // The negated test sends NaN to 0, and the upper bound is tested before the cast, which is
    // undefined for values that do not fit.
    uint32_t time = !(scaled > 0.0f) ? 0u : scaled >= 65535.0f ? 65535u : uint32_t(scaled);
    time = std::min(std::max(time, times[0]), times[keyCount - 1]);
    int j = 1;
    while (j < keyCount && times[j] < time)
        ++j;
    // Reached only with a single merged time, since time is clamped to the last key.
    if (j >= keyCount)
        return PackedColorRGBA::FromUInt32(colors[keyCount - 1]);
    uint32_t f = (reciprocals[j] * (time - times[j - 1])) >> 16;
    uint32_t c0 = colors[j - 1];
    uint32_t c1 = colors[j];
    uint32_t redBlue = LerpRedBlue(c0, c1, f) & 0x00FF00FFu;
    uint32_t greenAlpha = LerpGreenAlpha(c0, c1, f) & 0xFF00FF00u;
    return PackedColorRGBA::FromUInt32(redBlue | greenAlpha);
}
