/*
 * Packs textures into one atlas and reports where each landed as fractions of the atlas size.
 * Nulls and duplicates are set aside first; the distinct textures are halved to the limit where
 * needed, sorted by area, placed and then copied in. Placement cuts free space into a tree of
 * rectangles, growing the atlas and then shrinking the rectangles when they do not fit. The format
 * class has to be known before placement, because it decides the alignment to 4 as well as the
 * atlas format and whether blocks or pixels are copied.
 */
#include "Runtime/Textures/TextureAtlas.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Runtime/Core/Memory/ScratchString.h"
#include "Runtime/Core/Utilities/Logging.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Textures/ImageOperations.h"
#include "Runtime/Textures/Texture2D.h"
#include "Runtime/Textures/TextureDecompression.h"

namespace
{
constexpr int kAtlasMaxShrinkRounds = 100;
constexpr int kAtlasMinimumLimit = 8;

enum AtlasFormatClass
{
    kAtlasUncompressed = 0,
    kAtlasDXT1 = 1,
    kAtlasDXT5 = 2
};

// A node of the placement tree: a leaf (first < 0) or an inner node whose children are first and
// first + 1. freeWidth and freeHeight bound the free leaves below (a taken leaf has none), so a walk
// skips subtrees where the rectangle cannot fit. The tree lives in one array that every attempt starts
// again.
struct AtlasNode
{
    float x, y, width, height;
    int first;
    bool taken;
    float freeWidth, freeHeight;
};

AtlasNode MakeAtlasLeaf(float x, float y, float width, float height)
{
    return {x, y, width, height, -1, false, width, height};
}

// Gives the smallest power of two not below value, held at 2^30 so that it fits an int: 0 gives 1,
// 100 gives 128 and 128 stays 128.
int AtlasNextPowerOfTwo(int64_t value)
{
    int64_t result = 1;
    while (result < value && result < (int64_t(1) << 30))
        result <<= 1;
    return int(result);
}

// Returns the index of the leaf taken, or -1. A leaf with too much room is split along the axis
// with more to spare, and the rectangle goes on into the first child. With padding 2, a 30 x 20
// rectangle in a 64 x 64 leaf leaves 34 and 44: the height is cut at 22, then the width at 32, and
// the 32 x 22 leaf is taken.
int InsertAtlasNode(dynamic_array<AtlasNode>& nodes, int index, int width, int height, int padding, bool alignTo4)
{
    const float p = float(padding);
    // Padding counts once per axis, with half a texel of slack: 64 wide with padding 2 takes up to
    // 62. The two bounds may come from different leaves below, so passing this test does not
    // promise a fit.
    if (nodes[index].freeWidth - p + 0.5f < float(width) || nodes[index].freeHeight - p + 0.5f < float(height))
        return -1;
    if (nodes[index].first >= 0)
    {
        const int first = nodes[index].first;
        int placed = InsertAtlasNode(nodes, first, width, height, padding, alignTo4);
        if (placed < 0)
            placed = InsertAtlasNode(nodes, first + 1, width, height, padding, alignTo4);
        // The insert may have used up space below even deeper in the tree, so the bounds are taken
        // again from both children.
        nodes[index].freeWidth = std::max(nodes[first].freeWidth, nodes[first + 1].freeWidth);
        nodes[index].freeHeight = std::max(nodes[first].freeHeight, nodes[first + 1].freeHeight);
        return placed;
    }
    // A copy, since the push_back calls below may move the nodes.
    AtlasNode leaf = nodes[index];
    if (leaf.taken)
        return -1;
    const float dw = leaf.width - float(width);
    const float dh = leaf.height - float(height);
    // Takes the leaf whole when the spare room on both axes is at most twice the padding or, with
    // alignment, less than one block of 4.
    if ((2.0f * p >= dw && 2.0f * p >= dh) || (alignTo4 && dw < 4.0f && dh < 4.0f))
    {
        nodes[index].taken = true;
        nodes[index].freeWidth = nodes[index].freeHeight = -1.0f;
        return index;
    }
    const int first = int(nodes.size());
    nodes[index].first = first;
    AtlasNode firstChild, secondChild;
    if (dw > dh)
    {
        int split = int(float(width) + p);
        if (alignTo4)
            split = (split + 3) & ~3;
        firstChild = MakeAtlasLeaf(leaf.x, leaf.y, float(width) + p, leaf.height);
        secondChild = MakeAtlasLeaf(leaf.x + float(split), leaf.y, leaf.width - float(split), leaf.height);
    }
    else
    {
        // With alignment the second child starts on a multiple of 4: a cut at 22 moves to 24, the
        // first child stays 22 high and the 2 rows between go unused. A remainder of zero or less
        // is still stored, and the size test above turns rectangles away from it.
        int split = int(float(height) + p);
        if (alignTo4)
            split = (split + 3) & ~3;
        firstChild = MakeAtlasLeaf(leaf.x, leaf.y, leaf.width, float(height) + p);
        secondChild = MakeAtlasLeaf(leaf.x, leaf.y + float(split), leaf.width, leaf.height - float(split));
    }
    nodes.push_back(firstChild);
    nodes.push_back(secondChild);
    const int placed = InsertAtlasNode(nodes, first, width, height, padding, alignTo4);
    nodes[index].freeWidth = std::max(nodes[first].freeWidth, nodes[first + 1].freeWidth);
    nodes[index].freeHeight = std::max(nodes[first].freeHeight, nodes[first + 1].freeHeight);
    return placed;
}

TextureFormat AtlasSourceFormat(const Texture2D& texture)
{
    const SharedTextureData* data = texture.GetSharedTextureData();
    // A texture without CPU pixels counts as ARGB32, which makes the whole atlas uncompressed.
    return data != nullptr ? data->GetFormat() : kTexFormatARGB32;
}

int ClassifyAtlasSources(const dynamic_array<Texture2D*>& textures, bool reduced)
{
    bool allDXT1 = true, allBlock = true, anyDXT5 = false, anyMips = false, allMips = true;
    for (Texture2D* texture : textures)
    {
        const TextureFormat format = AtlasSourceFormat(*texture);
        allDXT1 = allDXT1 && format == kTexFormatDXT1;
        allBlock = allBlock && (format == kTexFormatDXT1 || format == kTexFormatDXT5);
        anyDXT5 = anyDXT5 || format == kTexFormatDXT5;
        anyMips = anyMips || texture->HasMipMap();
        allMips = allMips && texture->HasMipMap();
    }
    // Blocks are copied unscaled, so a source already halved to the limit rules out a block atlas.
    // So does a mix of sources with and without mip maps.
    if (reduced || (anyMips && !allMips))
        return kAtlasUncompressed;
    if (allDXT1)
        return kAtlasDXT1;
    return allBlock && anyDXT5 ? kAtlasDXT5 : kAtlasUncompressed;
}

TextureFormat ChooseAtlasFormat(int formatClass, const dynamic_array<Texture2D*>& textures)
{
    if (formatClass == kAtlasDXT1)
        return kTexFormatDXT1;
    if (formatClass == kAtlasDXT5)
        return kTexFormatDXT5;
    // A 16-bit atlas needs each source stored in one of the two 4444 formats, and device support
    // for the result.
    bool sixteenBit = true;
    for (Texture2D* texture : textures)
    {
        const SharedTextureData* data = texture->GetSharedTextureData();
        sixteenBit = sixteenBit && data != nullptr &&
                     (data->GetFormat() == kTexFormatARGB4444 || data->GetFormat() == kTexFormatRGBA4444);
    }
    const GraphicsCaps& caps = GetGraphicsCaps();
    if (sixteenBit && caps.textureFormatSupported[kTexFormatARGB4444])
        return kTexFormatARGB4444;
    if (sixteenBit && caps.textureFormatSupported[kTexFormatRGBA4444])
        return kTexFormatRGBA4444;
    return kTexFormatARGB32;
}

// Copies the block rows of one source level into the atlas level at block (x / 4, y / 4), clipped to
// both; DXT1 blocks become DXT5 blocks with opaque alpha when the atlas is DXT5.
void CopyAtlasBlocks(const uint8_t* source, int sourceWidth, int sourceHeight, TextureFormat sourceFormat,
                     uint8_t* atlasLevel, int atlasWidth, int atlasHeight, TextureFormat atlasFormat, int x, int y)
{
    const int sourceBlockBytes = GetCompressedBlockBytes(sourceFormat);
    const int atlasBlockBytes = GetCompressedBlockBytes(atlasFormat);
    const int sourceColumns = (sourceWidth + 3) / 4;
    const int atlasColumns = (atlasWidth + 3) / 4;
    // At x 56 in an atlas 64 wide, 16 - 14 = 2 block columns are left. A start beyond the edge
    // makes columns negative, which the memcpy below holds at 0, since a negative count would turn
    // into a huge size_t.
    const int columns = std::min(sourceColumns, atlasColumns - x / 4);
    const int rows = std::min((sourceHeight + 3) / 4, (atlasHeight + 3) / 4 - y / 4);
    for (int row = 0; row < rows; ++row)
    {
        const uint8_t* from = source + size_t(row) * size_t(sourceColumns) * size_t(sourceBlockBytes);
        uint8_t* to =
            atlasLevel + (size_t(y / 4 + row) * size_t(atlasColumns) + size_t(x / 4)) * size_t(atlasBlockBytes);
        if (sourceFormat == atlasFormat)
        {
            std::memcpy(to, from, size_t(std::max(columns, 0)) * size_t(sourceBlockBytes));
            continue;
        }
        for (int column = 0; column < columns; ++column)
        {
            // A DXT5 block is 8 bytes of alpha followed by 8 of colour. 0xFF throughout sets both
            // alpha end points to 255 and each index to 7, which decodes to 255. This branch takes
            // the source for DXT1 and the atlas for DXT5, the one mixed pair ClassifyAtlasSources
            // lets through.
            std::memset(to + column * 16, 0xFF, 8);
            std::memcpy(to + column * 16 + 8, from + column * 8, 8);
        }
    }
}

void CopyCompressedSource(SharedTextureData& atlasData, int atlasMipCount, Texture2D& texture, const AtlasNode& node)
{
    const SharedTextureData* source = texture.GetSharedTextureData();
    if (source == nullptr)
    {
        ErrorString(FormatToScratchString("Could not read texture data for texture '%s'. Make sure that Read/Write "
                                          "access is enabled in the texture importer advanced settings\n",
                                          texture.GetName())
                        .c_str(),
                    texture.GetInstanceID());
        return;
    }
    const int levels =
        std::min({texture.CountMipmaps(), atlasMipCount, source->GetStoredMipCount(), atlasData.GetStoredMipCount()});
    int x = int(node.x), y = int(node.y);
    int nodeWidth = int(node.width), nodeHeight = int(node.height);
    int sourceWidth = source->GetWidth(), sourceHeight = source->GetHeight();
    int atlasWidth = atlasData.GetWidth(), atlasHeight = atlasData.GetHeight();
    for (int level = 0; level < levels; ++level)
    {
        uint8_t* atlasLevel = const_cast<uint8_t*>(atlasData.GetLevelData(0, level));
        CopyAtlasBlocks(source->GetLevelData(0, level), sourceWidth, sourceHeight, source->GetFormat(), atlasLevel,
                        atlasWidth, atlasHeight, atlasData.GetFormat(), x, y);
        x /= 2;
        y /= 2;
        // Blocks cannot start off a multiple of 4, so copying ends when the halved position is not
        // one, or when the next node would be under 4 on a side. From x 24, y 0 in a 32 x 32 node,
        // level 1 goes to x 12 and level 2 would need 6, so at most two levels are copied.
        if (x % 4 != 0 || y % 4 != 0 || nodeWidth < 8 || nodeHeight < 8)
            break;
        // A level smaller than 4 still fills one block, so the sides stop at 4.
        sourceWidth = std::max(4, sourceWidth / 2);
        sourceHeight = std::max(4, sourceHeight / 2);
        atlasWidth = std::max(4, atlasWidth / 2);
        atlasHeight = std::max(4, atlasHeight / 2);
        nodeWidth /= 2;
        nodeHeight /= 2;
    }
}

void CopyUncompressedSource(SharedTextureData& atlasData, int atlasMipCount, Texture2D& texture, const AtlasNode& node,
                            int width, int height, int padding, OwnedImage& scratch)
{
    auto padded = [padding](float side) { return std::max(int(side) - padding, 1); };
    int targetX = int(node.x), targetY = int(node.y);
    // Node sides include the padding: a 32 x 22 node with padding 2 offers 30 x 20. The target is
    // also held to the placed size, since a leaf may be taken with more than the padding to spare.
    int targetWidth = std::min(padded(node.width), width);
    int targetHeight = std::min(padded(node.height), height);
    int levelWidth = width, levelHeight = height;
    SharedTextureData* source = texture.GetSharedTextureData();
    const int levels = std::min(atlasMipCount, texture.CountMipmaps());
    // Target sides are halved without a floor: a width of 30 runs 30, 15, 7, 3, 1 and then ends
    // the loop.
    for (int level = 0; level < levels && targetWidth > 0 && targetHeight > 0; ++level)
    {
        ImageView atlasLevel;
        if (!atlasData.GetImageView(atlasLevel, 0, level))
            break;
        const ImageView target = atlasLevel.GetSubImage(targetX, targetY, targetWidth, targetHeight);
        ImageView sourceLevel;
        if (source == nullptr || !source->GetImageView(sourceLevel, 0, level))
        {
            // Compressed or without CPU pixels: the texture decodes (or reports) its own image.
            scratch.Reformat(levelWidth, levelHeight, kTexFormatRGBA32, false);
            if (!texture.ExtractImage(scratch, 0))
                break;
            sourceLevel = scratch;
        }
        // The sizes differ when the source was halved to the limit or shrunk during placement; the
        // blit then scales.
        const bool sameSize =
            sourceLevel.GetWidth() == target.GetWidth() && sourceLevel.GetHeight() == target.GetHeight();
        BlitImage(target, sourceLevel, sameSize ? kBlitCopy : kBlitBilinear);
        targetX /= 2;
        targetY /= 2;
        targetWidth /= 2;
        targetHeight /= 2;
        levelWidth = std::max(1, levelWidth / 2);
        levelHeight = std::max(1, levelHeight / 2);
    }
}

bool PackDistinctTextures(Texture2D& atlas, int limit, const dynamic_array<Texture2D*>& textures, int padding,
                          dynamic_array<Rectf>& rectangles)
{
    // The floor keeps a limit of 0 from reaching PlaceAtlasRectangles, where an atlas width of 0
    // would divide by zero.
    const int maxSide = std::max(limit, kAtlasMinimumLimit);
    dynamic_array<AtlasPlacement> placements(kMemTempAlloc);
    dynamic_array<int> order(kMemTempAlloc);
    bool reduced = false;
    for (size_t i = 0; i < textures.size(); ++i)
    {
        AtlasPlacement placement = {textures[i]->GetDataWidth(), textures[i]->GetDataHeight(), 0, 0, 0, 0};
        // Each side is halved on its own, so proportions can change: with a limit of 1024, 3000 x
        // 500 becomes 750 x 500.
        while (placement.width > maxSide)
        {
            placement.width /= 2;
            reduced = true;
        }
        while (placement.height > maxSide)
        {
            placement.height /= 2;
            reduced = true;
        }
        placements.push_back(placement);
        order.push_back(int(i));
    }
    const int formatClass = ClassifyAtlasSources(textures, reduced);
    bool anyMips = false;
    for (Texture2D* texture : textures)
        anyMips = anyMips || texture->HasMipMap();
    // Large rectangles go first and small ones fill the gaps. Equal areas keep their input order,
    // so the layout does not depend on how the sort treats ties.
    std::stable_sort(order.begin(), order.end(),
                     [&placements](int a, int b) {
                         return int64_t(placements[a].width) * placements[a].height >
                                int64_t(placements[b].width) * placements[b].height;
                     });
    // sorted[i] belongs to textures[order[i]]; the copy loop below depends on this pairing, so
    // placement must not reorder the list.
    dynamic_array<AtlasPlacement> sorted(kMemTempAlloc);
    for (int index : order)
        sorted.push_back(placements[index]);

    int atlasWidth = 0, atlasHeight = 0;
    if (!PlaceAtlasRectangles(sorted, maxSide, padding, formatClass != kAtlasUncompressed, atlasWidth, atlasHeight))
        return false;

    const TextureFormat format = ChooseAtlasFormat(formatClass, textures);
    // One source with mip maps is enough to give the atlas a chain. A source without them fills
    // level 0, and the rest is left to RebuildMipMapsAndReload.
    if (!atlas.InitTexture(atlasWidth, atlasHeight, format, anyMips ? uint32_t(Texture2D::kMipMaps) : 0u, 1, -1,
                           nullptr) ||
        atlas.GetSharedTextureData() == nullptr)
    {
        ErrorString("Unable to init atlas texture", atlas.GetInstanceID());
        return false;
    }
    // The storage is made private before the reference to it is taken, as the call may replace the
    // storage object.
    atlas.UnshareTextureData();
    SharedTextureData& atlasData = *atlas.GetSharedTextureData();
    // Zero is what remains in the padding and wherever no source is copied.
    std::memset(atlasData.GetData(), 0, atlasData.GetBufferSize());

    rectangles.resize_uninitialized(textures.size());
    std::fill(rectangles.begin(), rectangles.end(), Rectf());
    OwnedImage scratch;
    for (size_t i = 0; i < order.size(); ++i)
    {
        const AtlasPlacement& placed = sorted[i];
        Texture2D& texture = *textures[order[i]];
        const float w = float(placed.width), h = float(placed.height);
        const AtlasNode node = MakeAtlasLeaf(placed.x, placed.y, placed.nodeWidth, placed.nodeHeight);
        const float atlasW = float(atlasWidth), atlasH = float(atlasHeight);
        // 30 texels at x 32 in an atlas 128 wide give x 0.25 and width 0.484375 - 0.25 = 0.234375.
        // The result goes to slot order[i], so it follows the input order and not the sorted one.
        rectangles[order[i]] = {placed.x / atlasW, placed.y / atlasH, (w + placed.x) / atlasW - placed.x / atlasW,
                                (h + placed.y) / atlasH - placed.y / atlasH};
        if (formatClass != kAtlasUncompressed)
            CopyCompressedSource(atlasData, atlas.CountMipmaps(), texture, node);
        else
            CopyUncompressedSource(atlasData, atlas.CountMipmaps(), texture, node, placed.width, placed.height, padding,
                                   scratch);
    }
    return true;
}
} // namespace

// Tries atlas sizes until the rectangles fit, in the order given, and writes positions and nodes
// into them. Their sizes may come back smaller. On false they hold what the last tries left in
// them.
bool PlaceAtlasRectangles(dynamic_array<AtlasPlacement>& rectangles, int limit, int padding, bool alignTo4,
                          int& atlasWidth, int& atlasHeight)
{
    int64_t area = 0;
    for (const AtlasPlacement& rectangle : rectangles)
        area += int64_t(rectangle.width) * rectangle.height;
    // The start is close to square: an area of 20000 has the root 141, so the width is 256, and
    // 20000 / 256 = 78 gives a height of 128.
    int width = std::min(limit, AtlasNextPowerOfTwo(int64_t(std::floor(std::sqrt(double(area))))));
    int height = std::min(limit, AtlasNextPowerOfTwo(area / width));
    dynamic_array<AtlasNode> nodes(kMemTempAlloc);
    nodes.Reserve(rectangles.size() * 2 + 1);
    int shrinkCount = 0;
    for (;;)
    {
        nodes.clear();
        nodes.push_back(MakeAtlasLeaf(0.0f, 0.0f, float(width), float(height)));
        bool allPlaced = true;
        for (AtlasPlacement& rectangle : rectangles)
        {
            const int index = InsertAtlasNode(nodes, 0, rectangle.width, rectangle.height, padding, alignTo4);
            if (index < 0)
            {
                allPlaced = false;
                break;
            }
            rectangle.x = nodes[index].x;
            rectangle.y = nodes[index].y;
            rectangle.nodeWidth = nodes[index].width;
            rectangle.nodeHeight = nodes[index].height;
        }
        if (allPlaced)
            break;
        // With both sides at the limit the rectangles give way instead, 100 x 60 becoming 75 x 45.
        // Below it the shorter side doubles, and a square grows in height: 256 x 128, 256 x 256,
        // 256 x 512.
        if (width == limit && height == limit)
        {
            for (AtlasPlacement& rectangle : rectangles)
            {
                if (rectangle.width > 4 && rectangle.height > 4)
                {
                    rectangle.width = rectangle.width * 3 / 4;
                    rectangle.height = rectangle.height * 3 / 4;
                }
            }
            // Rectangles with a side of 4 or less no longer shrink, so the round limit is what
            // ends a search that cannot succeed.
            if (++shrinkCount >= kAtlasMaxShrinkRounds)
                return false;
        }
        else if (width == limit)
            height *= 2;
        else if (height == limit)
            width *= 2;
        else if (width < height)
            width *= 2;
        else
            height *= 2;
    }
    atlasWidth = width;
    atlasHeight = height;
    return true;
}

bool PackTexturesIntoAtlas(Texture2D& atlas, int maximumSize, int count, Texture2D* const* textures, Rectf* rectangles,
                           int padding, bool rebuildMipMaps, bool makeNoLongerReadable)
{
    const int limit = std::min(maximumSize, int(GetGraphicsCaps().maxTextureSize));
    dynamic_array<Texture2D*> distinct(kMemTempAlloc);
    dynamic_array<int> slots(kMemTempAlloc);
    for (int i = 0; i < count; ++i)
    {
        // Each texture is packed once: the list A, null, B, A gives the slots 0, -1, 1, 0, and
        // both entries of A receive the same rectangle.
        int slot = -1;
        if (textures[i] != nullptr)
        {
            const auto found = std::find(distinct.begin(), distinct.end(), textures[i]);
            slot = int(found - distinct.begin());
            if (found == distinct.end())
                distinct.push_back(textures[i]);
        }
        slots.push_back(slot);
    }
    dynamic_array<Rectf> packed(kMemTempAlloc);
    // On failure the caller's rectangles are left unwritten. With nothing to pack the call still
    // succeeds, and the rectangles are default ones.
    if (!distinct.empty() && !PackDistinctTextures(atlas, limit, distinct, padding, packed))
        return false;
    for (int i = 0; i < count; ++i)
        rectangles[i] = slots[i] >= 0 ? packed[slots[i]] : Rectf();
    if (rebuildMipMaps)
        RebuildMipMapsAndReload(atlas, makeNoLongerReadable);
    return true;
}

void RebuildMipMapsAndReload(Texture2D& texture, bool makeNoLongerReadable)
{
    const SharedTextureData* data = texture.GetSharedTextureData();
    // A compressed texture keeps the levels it was given, since they are not rebuilt from its
    // blocks.
    if (data == nullptr || !IsCompressedTextureFormat(data->GetFormat()))
        texture.RebuildMipMap();
    if (makeNoLongerReadable)
    {
        texture.SetIsReadable(false);
        texture.SetKeepOnDevice(false);
    }
    // Awake comes last, so that it runs with the finished levels and the new flags.
    texture.Awake(kAwakeDefault);
}
