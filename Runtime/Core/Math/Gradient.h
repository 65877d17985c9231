#pragma once
// GradientNEW: the eight-key colour gradient that particle systems and scripts store and serialize,
// and OptimizedGradient, its baked form for evaluating once per particle.
//
// The colour keys and the alpha keys share the eight packed colours: colour key i is m_Key[i].r, g, b
// and alpha key i is m_Key[i].a, each with its own time (0..65535 for 0..1). Keys are kept in
// ascending time order; only the first m_NumColorKeys colour and m_NumAlphaKeys alpha entries count.
// Plain values: nothing allocates; not thread-safe while being edited.
#include <cstdint>

#include "Runtime/Core/Math/Color.h"

class GradientNEW
{
public:
    enum
    {
        kMaxKeys = 8
    };

    // White and opaque from time 0 to 1: two colour keys and two alpha keys.
    GradientNEW();

    // Brings key counts read from a file into range: counts below 2 become 2, with the second key
    // copying the first and the times set to 0 and 65535; counts above 8 are cut to 8. Every reader
    // calls it after reading.
    void ValidateKeyCounts();

    PackedColorRGBA m_Key[kMaxKeys];
    uint16_t m_ColorTime[kMaxKeys];
    uint16_t m_AlphaTime[kMaxKeys];
    uint8_t m_NumColorKeys;
    uint8_t m_NumAlphaKeys;
};

// The gradient sampled at every key time of either kind, with the reciprocal of each segment's width
// so that a particle's colour is one search and one 8-bit blend.
struct OptimizedGradient
{
    enum
    {
        kMaxKeys = 16
    };

    uint32_t colors[kMaxKeys];      // packed colours
    uint32_t times[kMaxKeys];       // 0..65535, ascending, no duplicates
    uint32_t reciprocals[kMaxKeys]; // entry j serves the segment ending at times[j]; entry 0 is unused
    int32_t keyCount;               // 1..16

    static void Bake(const GradientNEW& source, OptimizedGradient* out);
    // The colour at normalised time t (clamped into the key range).
    PackedColorRGBA Evaluate(float t) const;
};
