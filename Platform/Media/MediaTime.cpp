/*
 * Orders two rational times by 128-bit cross products, which 64-bit values and 32-bit timescales
 * cannot overflow.
 */
#include "Platform/Media/MediaTime.h"

int MediaTimeCompare(const MediaTime& a, const MediaTime& b)
{
    const __int128 left = __int128(a.value) * (b.timescale > 0 ? b.timescale : 1);
    const __int128 right = __int128(b.value) * (a.timescale > 0 ? a.timescale : 1);
    return left < right ? -1 : (left > right ? 1 : 0);
}
