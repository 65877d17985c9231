#pragma once
// Texture atlas packing: copies several textures into one Texture2D and reports where each landed as a
// rectangle in 0..1 atlas coordinates. Rectangles are placed with a binary space-partitioning tree; the
// atlas grows in powers of two up to a limit, and the sources shrink when even the largest atlas is too
// small. Sources that all share a 4 x 4 block format stay compressed (DXT1 blocks become DXT5 blocks
// when mixed with DXT5); anything else is copied and converted through the image blitter.
//
// Callers: the terrain's detail and tree atlases. Main thread (it re-initialises and uploads a
// texture). Cost: one tree walk per source and attempt, then one copy of every source's pixels.
#include <cstdint>

#include "Runtime/Core/Memory/dynamic_array.h"
#include "Runtime/Objects/Transform/Vector2.h"

class Texture2D;

// maximumSize is a power of two (the device's maximum texture size also limits it). Each input gets a
// rectangle (a null input (0, 0, 0, 0)); repeated inputs are packed once and share it. False, with the
// rectangles unwritten, when the atlas cannot be initialised ("Unable to init atlas texture") or the
// sources do not fit even after 100 rounds of shrinking (no message; the atlas is left as it was).
bool PackTexturesIntoAtlas(Texture2D& atlas, int maximumSize, int count, Texture2D* const* textures, Rectf* rectangles,
                           int padding, bool rebuildMipMaps, bool makeNoLongerReadable);

// Rebuilds the mip chain (not for compressed pixels); when asked the texture stops being readable and
// kept on the device; then Awake uploads it.
void RebuildMipMapsAndReload(Texture2D& texture, bool makeNoLongerReadable);

// ---- The placement step on its own (atlas packing and its benchmark) ----------------------------------

struct AtlasPlacement
{
    int width, height;           // the rectangle to place (in: possibly reduced by the packer)
    float x, y;                  // where it landed (out)
    float nodeWidth, nodeHeight; // the free area it took, padding and slack included (out)
};

// Places every rectangle (in the given order) into an atlas that starts at the size the total area
// suggests and grows (then shrinks the rectangles) up to limit; aligned placement puts each on multiples
// of 4. Writes the final atlas size; false after 100 rounds of shrinking. Rectangles keep their order.
bool PlaceAtlasRectangles(dynamic_array<AtlasPlacement>& rectangles, int limit, int padding, bool alignTo4,
                          int& atlasWidth, int& atlasHeight);
