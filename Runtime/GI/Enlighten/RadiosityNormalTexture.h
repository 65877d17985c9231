#pragma once
// The two GI data kinds the engine reads itself. Both files hold int32 width, int32 height (little-
// endian) and then width x height texels of 4 bytes, row by row: the radiosity normal texture ("rnt",
// the directionality copied into the atlas) and the chart map ("ecm", one int32 chart identifier per
// output texel). Readers refuse a size whose texels are not all in the stream before allocating
// anything, so a damaged head cannot ask for more memory than the file holds.
#include <cstdint>

namespace Geo
{
class IGeoStream;
}

// Head and texels in one 16-byte aligned block.
struct RadiosityNormalTexture
{
    int32_t width;
    int32_t height;
    uint8_t* texels; // width x height x 4 bytes, right after the head
};

struct ChartMap
{
    int32_t* data; // null for an empty map
    int32_t width;
    int32_t height;
};

// Null for a short head, negative sizes, texels missing from the stream or a stream error.
RadiosityNormalTexture* ReadRadiosityNormalTexture(Geo::IGeoStream& stream);
void FreeRadiosityNormalTexture(RadiosityNormalTexture* texture);

// A map with a zero or negative size loads empty (0 x 0, no data); otherwise as the normal texture.
ChartMap* ReadChartMap(Geo::IGeoStream& stream);
void FreeChartMap(ChartMap* map);
