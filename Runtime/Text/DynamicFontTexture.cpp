// The dynamic font's texture: glyphs rendered on demand, packed by corners into square cells, and a
// rebuild from the glyphs of the current frame when one no longer fits.
#include <algorithm>
#include <cstring>
#include <vector>

#include "Runtime/Core/Memory/dynamic_array.h"
#include "Runtime/Core/Utilities/Logging.h"
#include "Runtime/Core/Utilities/StringUtilities.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Player/PlayerSettings.h"
#include "Runtime/Text/Font.h"
#include "Runtime/Text/FontEngine.h"
#include "Runtime/Text/TextMeshGenerator.h"
#include "Runtime/Textures/ImageView.h"
#include "Runtime/Textures/Texture2D.h"

namespace
{
constexpr int kLargestDynamicTexture = 4096;
// Nested rebuilds (a request made from a rebuild's refresh) tell the managed side once, after the outer.
int s_TextureRebuildNesting = 0;

// Rounds up to a power of two: 160 gives 256, 128 stays 128, and 0 stays 0.
uint32_t NextPowerOfTwo(uint32_t n)
{
    if (n == 0)
        return 0;
    uint32_t power = 1;
    while (power < n)
        power <<= 1;
    return power;
}

bool UpdatesThroughCPU()
{
    return GetGraphicsCaps().updateFontTexturesOnCPU;
}

// The colour-space flag of a device upload: the texture's own in a linear project, else 0.
int DeviceColorSpace(const Texture2D& texture)
{
    const PlayerSettings* settings = GetPlayerSettingsPtr();
    return settings != nullptr && settings->GetValidatedColorSpace() == 1 ? texture.GetColorSpace() : 0;
}

// Writes a tight width x rows block at (x, y): into the CPU pixels (uploaded later) or straight to the
// device. Without a device the CPU pixels are all there is. While the texture keeps CPU pixels they
// follow the device too: whatever uploads them later (the texture's own awake after a load, the
// loader's pending uploads, a new device) must bring the glyphs back, not wipe them.
void WriteTextureBlock(Texture2D& texture, const uint8_t* pixels, int width, int rows, int x, int y)
{
    GfxDevice* device = GetGfxDevice();
    if (!UpdatesThroughCPU() && device != nullptr)
        device->UploadTextureSubData2D(texture.GetTextureID(), pixels, size_t(width) * size_t(rows), 0, x, y, width,
                                       rows, kTexFormatAlpha8, DeviceColorSpace(texture));
    ImageView view;
    // A block that would cross an edge is dropped whole, not clipped. The device upload above has
    // already happened by then and does not depend on this check.
    if (!texture.GetWritableImageView(view, 0, 0) || x < 0 || y < 0 || x + width > view.GetWidth() ||
        y + rows > view.GetHeight())
        return;
    for (int row = 0; row < rows; ++row)
        std::memcpy(view.GetRow(y + row) + x, pixels + ptrdiff_t(row) * width, size_t(width));
}

void UploadWholeTexture(Texture2D& texture)
{
    if (GetGfxDevice() != nullptr)
        texture.ApplyWithMipRebuild();
}

void RefreshTextMeshesAfterFontChange()
{
    TextMeshGenerator::FlushCache();
}

// The glyph in the orientation it is stored in: wider than high is mirrored along the anti-diagonal.
struct StoredGlyph
{
    dynamic_array<uint8_t> pixels{kMemTempAlloc};
    int width = 0;
    int rows = 0;
    bool flipped = false;
};

// Where a free rectangle comes to rest when moved left one pixel at a time while it stays free and
// x - 1 > 0: at the right edge of the nearest glyph beside it in its rows, or at 1. Found in one pass.
int32_t SlideLeft(const std::vector<RectInt>& used, const RectInt& r)
{
    // Example: a rectangle at x = 20 with a glyph in its rows ending at x = 12 comes to rest at
    // 12. One already at 0 or 1 stays put, which is how the first glyph keeps the cell's corner.
    if (r.x <= 1)
        return r.x;
    int32_t rest = 1;
    for (const RectInt& u : used)
        if (u.y + u.height > r.y && u.y < r.y + r.height && u.x + u.width <= r.x)
            rest = std::max(rest, u.x + u.width);
    return rest;
}

// The same downwards, in the rectangle's columns.
int32_t SlideDown(const std::vector<RectInt>& used, const RectInt& r)
{
    if (r.y <= 1)
        return r.y;
    int32_t rest = 1;
    for (const RectInt& u : used)
        if (u.x + u.width > r.x && u.x < r.x + r.width && u.y + u.height <= r.y)
            rest = std::max(rest, u.y + u.height);
    return rest;
}

// Copies a rendered bitmap into a tight block, dropping the row padding that pitch may include.
// For a 3 x 2 source the block is 2 wide and 3 high: source pixel (0, 0) lands at offset 2 * 2 + 1
// = 5 and pixel (2, 1) at offset 0. A null source leaves pixels empty, which the caller takes as
// nothing to write.
void StoreGlyph(const uint8_t* source, const RenderedCharacter& rendered, StoredGlyph& out)
{
    const int W = rendered.width, R = rendered.rows, P = rendered.pitch;
    out.flipped = W > R;
    out.width = out.flipped ? R : W;
    out.rows = out.flipped ? W : R;
    if (source == nullptr)
        return;
    out.pixels.resize_uninitialized(size_t(W) * size_t(R));
    for (int j = 0; j < R; ++j)
        for (int i = 0; i < W; ++i)
        {
            const uint8_t value = source[ptrdiff_t(j) * P + i];
            if (out.flipped)
                out.pixels[size_t(W - 1 - i) * size_t(R) + size_t(R - 1 - j)] = value;
            else
                out.pixels[size_t(j) * size_t(W) + size_t(i)] = value;
        }
}
} // namespace

// Starts an empty cell with one free corner at its origin. m_SearchPosition must be set again
// because clearing the corners invalidates it. The cell index is left alone, so callers choose
// which cell is being filled.
void Font::ResetPacking()
{
    m_FreeCorners.clear();
    m_UsedRects.clear();
    m_FreeCorners.insert(PackingCorner{0, 0});
    m_SearchPosition = m_FreeCorners.begin();
}

// Works in coordinates of the current cell, not of the texture. The comparisons are strict, so
// rectangles that share an edge do not collide: one ending at x = 15 leaves x = 15 free.
bool Font::IsRectFree(const RectInt& r) const
{
    const int32_t cell = int32_t(m_CellSize);
    if (r.x < 0 || r.y < 0 || r.x + r.width > cell || r.y + r.height > cell)
        return false;
    for (const RectInt& u : m_UsedRects)
        if (u.x + u.width > r.x && u.y + u.height > r.y && u.x < r.x + r.width && u.y < r.y + r.height)
            return false;
    return true;
}

// Forgets every glyph, then brings the texture to m_TextureWidth x m_TextureHeight and blanks it.
// The glyph tables are emptied before anything can fail, so after a false return glyphs have to be
// requested again too. Fonts that are not dynamic are left untouched and answer true.
bool Font::ResetCachedTexture()
{
    if (!IsDynamic())
        return true;
    m_CharacterRects.clear();
    CacheRects();
    const uint32_t largest = uint32_t(std::min(GetGraphicsCaps().maxTextureSize, kLargestDynamicTexture));
    if (m_TextureWidth > largest || m_TextureHeight > largest)
    {
        ErrorString(FormatString("Failed to update dynamic font (%s) texture; all the needed characters do not fit "
                                 "onto a single texture (max size %i). Try using less text or a smaller font size.",
                                 GetName(), int(largest))
                        .c_str(),
                    GetInstanceID());
        // Falling back to the limit gives a later request a size that can be created, instead of
        // failing on the same oversized one again.
        m_TextureWidth = m_TextureHeight = largest;
        return false;
    }
    Texture2D* texture = dynamic_cast<Texture2D*>(m_Texture.Dereference());
    if (texture == nullptr)
        return false;
    if (UpdatesThroughCPU())
        texture->SetIsReadable(true);
    else
        texture->SetKeepOnDevice(true);
    const int width = int(m_TextureWidth), height = int(m_TextureHeight);
    // A texture that already has the right size and is on the device is reused; its old glyphs are
    // wiped by the zero block below.
    if (texture->GetDataWidth() != width || texture->GetDataHeight() != height || !texture->IsUploaded())
    {
        if (!texture->InitTexture(width, height, kTexFormatAlpha8, 0, 1, 1, nullptr))
            return false;
        UploadWholeTexture(*texture);
    }
    // Zeros matter beyond removing old glyphs: AddCharacterToTexture writes the bare bitmap and
    // relies on the padding and spacing around it being blank already.
    dynamic_array<uint8_t> zeros(size_t(width) * size_t(height), kMemTempAlloc);
    std::memset(zeros.data(), 0, zeros.size());
    WriteTextureBlock(*texture, zeros.data(), width, height, 0, 0);
    if (UpdatesThroughCPU())
        UploadWholeTexture(*texture);
    ResetPacking();
    m_CellIndex = 0;
    // Cells are at least eight times the font size, rounded up, but no wider than the texture.
    // Size 16 gives 128, so a 256 x 256 texture has four cells; size 20 gives 160, rounded to 256,
    // so one. A larger size set by GrowTexture is kept.
    m_CellSize = std::min(m_TextureWidth, std::max(m_CellSize, NextPowerOfTwo(8 * uint32_t(std::max(m_FontSize, 0)))));
    return true;
}

// Changes the wanted sizes alone; ResetCachedTexture has to follow to apply them. The shorter side
// doubles, and the height on a tie: 256 x 256, 256 x 512, 512 x 512. Cells also grow to hold the
// largest requested glyph size, so size 100 asks for 400, rounded to 512 and capped at the width.
void Font::GrowTexture(int largestSize)
{
    if (m_TextureWidth < m_TextureHeight)
        m_TextureWidth *= 2;
    else
        m_TextureHeight *= 2;
    m_CellSize = std::min(m_TextureWidth, std::max(m_CellSize, NextPowerOfTwo(4 * uint32_t(std::max(largestSize, 0)))));
}

// Renders one glyph, finds it a place, writes its pixels and records it. Returns false when no
// remaining cell has room, in which case nothing is recorded and the caller rebuilds. A blank
// glyph still takes a small rectangle and a record, so its advance can be looked up.
bool Font::AddCharacterToTexture(uint32_t code, int size, int scale, int style)
{
    (void)scale; // glyphs are rendered at the size alone
    RenderedCharacter rendered;
    const uint8_t* source = RenderCharacterBitmap(*this, code, size, style | int(m_DefaultStyle), rendered);
    if (source == nullptr)
        rendered.width = rendered.rows = 0; // a blank glyph, or one no face draws (all zero)
    StoredGlyph glyph;
    StoreGlyph(source, rendered, glyph);

    const int p = m_CharacterPadding, s = m_CharacterSpacing;
    // Grows the quad by the padding on all four sides: y rises by p while y + height falls by p.
    const Rectf vert{rendered.vert.x - float(p), rendered.vert.y + float(p), rendered.vert.width + float(2 * p),
                     rendered.vert.height - float(2 * p)};
    // Padding belongs to the quad and its texture area; spacing is a gap beyond them that
    // separates neighbours. A 10 pixel wide glyph with padding 2 and spacing 1 reserves 15.
    const int w = glyph.width + s + 2 * p, h = glyph.rows + s + 2 * p;

    PackingCorners::iterator corner;
    for (;;)
    {
        // A scan that began past the first corner has not seen them all, so it is repeated once
        // from the start. A failed scan from the first corner means the cell is full, and packing
        // moves on. Cells left behind are not searched again until the next reset.
        const bool fromFirst = m_SearchPosition == m_FreeCorners.begin();
        for (corner = m_SearchPosition; corner != m_FreeCorners.end(); ++corner)
            if (IsRectFree(RectInt{corner->x, corner->y, w, h}))
                break;
        if (corner != m_FreeCorners.end())
            break;
        if (fromFirst)
        {
            // Whole cells in the texture: 256 x 512 with cells of 256 gives 2, so index 1 is the
            // last.
            const uint32_t cells = (m_TextureWidth / m_CellSize) * (m_TextureHeight / m_CellSize);
            if (m_CellIndex + 1 >= cells)
                return false;
            ++m_CellIndex;
            ResetPacking();
        }
        else
            m_SearchPosition = m_FreeCorners.begin();
    }

    RectInt r{corner->x, corner->y, w, h};
    // Slides stop at 1: only a corner puts a glyph on the cell's first column or row.
    r.x = SlideLeft(m_UsedRects, r);
    // Uses the x just found, since the glyphs below depend on the columns the rectangle now
    // covers. Swapping the two slides would pack differently.
    r.y = SlideDown(m_UsedRects, r);
    m_UsedRects.push_back(r);
    // The next search resumes after the corner just used. This iterator is kept across the two
    // inserts below, so the container must not invalidate iterators on insertion.
    m_SearchPosition = m_FreeCorners.erase(corner);
    // The new free corners lie at the block's right and upper ends: a 15 x 20 block at (0, 0)
    // offers (15, 0) and (0, 20).
    m_FreeCorners.insert(PackingCorner{r.x + w, r.y});
    m_FreeCorners.insert(PackingCorner{r.x, r.y + h});

    // Cells are numbered along rows. Cell 3 of size 128 in a 256 wide texture has origin 384,
    // giving x = 384 % 256 = 128 and y = 128 * (384 / 256) = 128.
    const uint32_t cellOrigin = m_CellIndex * m_CellSize;
    const int u = r.x + int(cellOrigin % m_TextureWidth);
    const int t = r.y + int(m_CellSize * (cellOrigin / m_TextureWidth));
    Texture2D* texture = dynamic_cast<Texture2D*>(m_Texture.Dereference());
    if (texture != nullptr && !glyph.pixels.empty())
        WriteTextureBlock(*texture, glyph.pixels.data(), glyph.width, glyph.rows, u + p, t + p);

    const float textureWidth = float(m_TextureWidth), textureHeight = float(m_TextureHeight);
    // The area starts at its far row and runs back with a negative height. With 20 rows, padding 2
    // and t = 0 in a 256 high texture, y is 24/256 and the height -24/256; the spacing is left
    // out.
    const Rectf uv{float(u) / textureWidth, float(glyph.rows + t + 2 * p) / textureHeight,
                   float(glyph.width + 2 * p) / textureWidth, -float(glyph.rows + 2 * p) / textureHeight};
    // Records the requested style, without the default style that was merged in for rendering,
    // because lookups compare against the requested one.
    AddCharacterInfoEntry(uv, vert, code, glyph.flipped, size, style, float(rendered.advance));
    return true;
}

// Builds the list a rebuild must restore: the requested text first, then the glyphs stamped with
// the current frame. Text entries carry size and style -1, meaning their format comes from the
// tags; glyph entries bring their own. On entry count must be the length of characters, and on
// return it covers both. It has to run before the tables are cleared.
void Font::CollectCharactersUsedThisFrame(const uint16_t* characters, int& count, std::vector<uint32_t>& codes,
                                          std::vector<int>& sizes, std::vector<int>& styles)
{
    const int32_t frame = GetTextFrameCount();
    codes.assign(characters, characters + count);
    sizes.assign(size_t(count), -1);
    styles.assign(size_t(count), -1);
    auto collect = [&](const CharacterInfo& info) {
        if (info.index == 0xFFFFFFFFu || info.lastUsedFrame != frame)
            return; // an empty slot of the direct table
        codes.push_back(info.index);
        sizes.push_back(info.size);
        styles.push_back(info.style);
    };
    std::for_each(m_DirectCharacters.begin(), m_DirectCharacters.end(), collect);
    std::for_each(m_SortedCharacters.begin(), m_SortedCharacters.end(), collect);
    count = int(codes.size());
}

// Makes sure the text's glyphs are in the texture, rebuilding it when one does not fit. A rebuild
// loses all glyphs, so the pass restarts from the first character with the formats reset. After
// the first rebuild each further one enlarges the texture, so the loop ends with a complete pass
// or with ResetCachedTexture refusing the size.
bool Font::RequestCharactersInTexture(const uint16_t* characters, int count, int size, int scale, int style,
                                      const std::vector<TextTag>* tags)
{
    if (!IsDynamic())
        return true;
    if (m_Texture.Dereference() == nullptr && !ResetCachedTexture())
        return false;

    std::vector<uint32_t> codes(characters, characters + std::max(count, 0));
    std::vector<int> mergedSizes, mergedStyles;
    bool merged = false, rebuilt = false, rendered = false;
    int largest = 0;
    int n = std::max(count, 0);
    std::vector<TextFormat> formats;
    for (bool passComplete = false; !passComplete;)
    {
        formats.assign(1, TextFormat());
        formats[0].style = style;
        formats[0].size = size;
        size_t nextTag = 0;
        passComplete = true;
        for (int i = 0; i < n; ++i)
        {
            // Tags count positions in the original text, which stays at the front of the merged
            // list. Skipping length passes over the markup: a tag at 0 of length 3 moves i to 3,
            // where an adjacent tag is applied in the same loop.
            for (; tags != nullptr && nextTag < tags->size() && (*tags)[nextTag].start <= i; ++nextTag)
            {
                ApplyTextTag(formats, (*tags)[nextTag]);
                i += (*tags)[nextTag].length;
            }
            if (i >= n)
                break;
            int s = formats.back().size, st = formats.back().style;
            if (merged && mergedSizes[size_t(i)] != -1)
            {
                s = mergedSizes[size_t(i)];
                st = mergedStyles[size_t(i)];
            }
            if (s == 0)
                s = m_FontSize;
            else if (s != m_FontSize)
                s = std::min(s, kMaxFontSize);
            largest = std::max(largest, s);
            const uint32_t c = codes[size_t(i)];
            // The lookup also stamps a glyph it finds with the current frame, which keeps that
            // glyph in the list if a later character forces a rebuild. Control codes get no glyph.
            if (c <= 31 || HasCharacterForSizeStyle(c, s, st))
                continue;
            if (AddCharacterToTexture(c, s, scale, st))
            {
                rendered = true;
                continue;
            }
            // Rebuild from the glyphs still in use; grow when most of the old ones are, and always the
            // second time round.
            if (rebuilt)
                GrowTexture(largest);
            else
            {
                const size_t oldCount = m_CharacterRects.size();
                CollectCharactersUsedThisFrame(characters, n, codes, mergedSizes, mergedStyles);
                merged = true;
                // n now counts the text plus the glyphs in use. With 100 old records, 10
                // characters and 75 live glyphs make 85, above 80, so the texture grows; 60 live
                // glyphs make 70 and the same size is tried again.
                if (float(n) > 0.8f * float(oldCount))
                    GrowTexture(largest);
            }
            rebuilt = true;
            if (!ResetCachedTexture())
                return false;
            passComplete = false;
            break;
        }
    }
    // On the CPU path the glyphs have only reached the pixels so far; one upload here serves the
    // whole request.
    if (UpdatesThroughCPU() && rendered)
        if (Texture2D* texture = dynamic_cast<Texture2D*>(m_Texture.Dereference()))
            UploadWholeTexture(*texture);
    if (rebuilt)
    {
        ++s_TextureRebuildNesting;
        // Repacking moved the glyphs, so cached text meshes would sample the wrong places.
        RefreshTextMeshesAfterFontChange();
        --s_TextureRebuildNesting;
        if (s_TextureRebuildNesting == 0)
            InvokeTextureRebuilt();
    }
    return true;
}

// Returns the index of the character whose advance takes the sum past width. Advances 5, 5, 5 with
// width 12 give 2; a sum equal to width still fits. If everything fits the result is length, and a
// zero advance gives -1.
int Font::GetCharacterIndexAtWidth(const uint16_t* text, int length, int size, int style, float width)
{
    RequestCharactersInTexture(text, length, 0, 0, 0);
    float sum = 0.0f;
    for (int i = 0; i < length; ++i)
    {
        const float advance = GetCharacterAdvance(text[i], size, style);
        if (advance == 0.0f)
            return -1;
        sum += advance;
        if (sum > width)
            return i;
    }
    return length;
}

// Empties the texture of every font found; glyphs are not drawn again here but come back with the
// next requests. The text mesh cache is flushed once, after all resets.
void RebuildAllDynamicFontTextures()
{
    dynamic_array<int32_t> ids(kMemTempAlloc);
    CollectInstanceIDsOfClass(kClassFont, ids, false);
    for (int32_t id : ids)
        if (Font* font = dynamic_cast<Font*>(FindObjectInMap(id)))
            font->ResetCachedTexture();
    RefreshTextMeshesAfterFontChange();
}
