/*
 * Blits are sorted by format and size: equal formats without scaling become row copies, float
 * formats go to their own routine, and the remaining convertible pairs are converted or scaled row
 * by row. The routines come from a table passed as BlitterRows, so the control flow here stays
 * independent of how a row is processed. Scaling picks one working format, converts source rows
 * into it through a two-row cache, samples them, then converts the result out if the destination
 * differs. Clearing and flipping bypass the table and edit the pixels in place through masks and
 * row swaps.
 */
#include "Runtime/Textures/SoftwareBlitter.h"

#include <algorithm>
#include <cstring>

#include "Runtime/Core/Memory/Memory.h"
#include "Runtime/Core/Utilities/Logging.h"
#include "Runtime/Textures/BlitterPixels.h"

// ---------------------------------------------------------------------------------------------------
// Row conversion
// ---------------------------------------------------------------------------------------------------

uint8_t* BlitterScratch::Reserve(size_t bytes)
{
    // Growth frees the old block before allocating the new one, so earlier contents are lost. A
    // request that already fits returns the same block. After a failed allocation size is 0, so
    // the next nonzero request tries again.
    if (bytes > size)
    {
        ZENTU_FREE(kMemTempAlloc, data);
        data = static_cast<uint8_t*>(ZENTU_MALLOC(kMemTempAlloc, bytes));
        size = data ? bytes : 0;
    }
    return data;
}

BlitterScratch::~BlitterScratch()
{
    ZENTU_FREE(kMemTempAlloc, data);
}

bool IsConvertibleBlitterFormat(BlitterFormat format)
{
    // SoftwareBlitWithRows asks this before it touches the conversion table; a format missing from
    // this list is refused there unless an earlier branch has handled it.
    switch (format)
    {
    case kBlitA8: case kBlitL8: case kBlitRGB565: case kBlitBGR24: case kBlitRGB24: case kBlitARGB4444:
    case kBlitRGBA4444: case kBlitBGRA32: case kBlitRGBA32: case kBlitARGB32: case kBlitABGR32:
        return true;
    default:
        return false;
    }
}

void ConvertBlitterRow(const BlitterRows& rows, BlitterFormat destinationFormat, uint8_t* destination,
                       BlitterFormat sourceFormat, const uint8_t* source, size_t count, BlitterScratch& scratch)
{
    if (sourceFormat == destinationFormat)
    {
        std::memcpy(destination, source, count * size_t(GetBlitterBytesPerPixel(sourceFormat)));
        return;
    }
    // A null table entry means the pair has no direct routine. The fallback then takes two steps
    // through BGRA32, so a convertible format needs at least its routines to and from BGRA32.
    if (ConvertRowFn direct = rows.convert[sourceFormat][destinationFormat])
    {
        direct(destination, source, count);
        return;
    }
    uint8_t* bgra = scratch.Reserve((count + 1) * 4);
    if (bgra == nullptr)
        return;
    rows.convert[sourceFormat][kBlitBGRA32](bgra, source, count);
    rows.convert[kBlitBGRA32][destinationFormat](destination, bgra, count);
}

// ---------------------------------------------------------------------------------------------------
// Scaling
// ---------------------------------------------------------------------------------------------------

namespace
{
// The format the scaling runs in: sources are converted into it, destinations out of it.
BlitterFormat ChooseWorkingFormat(const BlitterRows& rows, const BlitterImage& destination, const BlitterImage& source,
                                  BlitMode mode)
{
    // Nearest sampling moves whole pixels and depends on their byte size alone, so either end's
    // format will do. A 100 to 50 pixel wide blit runs in the destination format; equal or growing
    // widths run in the source format.
    if (mode == kBlitNearest)
        return destination.width < source.width ? destination.format : source.format;
    if (destination.format == source.format)
        return rows.bilinear[source.format] ? source.format : kBlitBGRA32;
    // A candidate must be the format of one of the two ends, so at least one of the two
    // conversions falls away. For RGB565 to RGBA32 the choice is RGBA32 if it has a bilinear
    // routine, since it comes earlier in the list.
    static constexpr BlitterFormat kPreference[] = {kBlitBGRA32, kBlitRGBA32, kBlitARGB32, kBlitABGR32,
                                                    kBlitBGR24,  kBlitRGB24,  kBlitRGB565, kBlitARGB4444,
                                                    kBlitRGBA4444, kBlitA8,   kBlitL8};
    for (BlitterFormat candidate : kPreference)
        if ((candidate == source.format || candidate == destination.format) && rows.bilinear[candidate])
            return candidate;
    return kBlitBGRA32;
}

// Two source rows converted into the working format, so that a row shared by consecutive destination
// rows is converted once.
class ConvertedRowCache
{
public:
    ConvertedRowCache(const BlitterRows& rows, const BlitterImage& source, BlitterFormat working, size_t rowBytes)
        : m_Rows(rows), m_Source(source), m_Working(working), m_RowBytes(rowBytes)
    {
    }
    // m_Storage is still null here if the source was already in the working format, because Get
    // then hands out source rows directly.
    ~ConvertedRowCache() { ZENTU_FREE(kMemTempAlloc, m_Storage); }

    // The row in the working format; keepRow's slot is not evicted. Null when memory ran out.
    const uint8_t* Get(uint64_t row, uint64_t keepRow)
    {
        if (m_Source.format == m_Working)
            return m_Source.Row(row);
        if (m_Storage == nullptr)
        {
            m_Storage = static_cast<uint8_t*>(ZENTU_MALLOC(kMemTempAlloc, m_RowBytes * 2));
            if (m_Storage == nullptr)
                return nullptr;
        }
        for (int slot = 0; slot < 2; ++slot)
            if (m_Valid[slot] && m_Index[slot] == row)
                return m_Storage + slot * m_RowBytes;
        // The slot holding keepRow is spared because the caller may still be reading it. Going
        // down the image, rows 0 and 1 fill slots 0 and 1; the next pair, 1 and 2, finds row 1 in
        // slot 1 and overwrites slot 0 with row 2.
        const int slot = m_Valid[0] && m_Index[0] == keepRow ? 1 : 0;
        uint8_t* storage = m_Storage + slot * m_RowBytes;
        ConvertBlitterRow(m_Rows, m_Working, storage, m_Source.format, m_Source.Row(row), m_Source.width, m_Scratch);
        m_Valid[slot] = true;
        m_Index[slot] = row;
        return storage;
    }

private:
    // Held by reference, as is the source image, so both must outlive the cache.
    const BlitterRows& m_Rows;
    const BlitterImage& m_Source;
    BlitterFormat m_Working;
    size_t m_RowBytes;
    uint8_t* m_Storage = nullptr;
    // Needed beside m_Index because 0 is a real row number: without it an empty slot would pass
    // for a cached row 0.
    bool m_Valid[2] = {false, false};
    uint64_t m_Index[2] = {0, 0};
    BlitterScratch m_Scratch;
};

bool ScaleIntegerImage(const BlitterRows& rows, const BlitterImage& destination, const BlitterImage& source, BlitMode mode)
{
    const BlitterFormat working = ChooseWorkingFormat(rows, destination, source, mode);
    const size_t workingBytes = size_t(GetBlitterBytesPerPixel(working));
    // The two tables are indexed differently: nearest by bytes per pixel, bilinear by format.
    const ScaleRowFn scaleRow = mode == kBlitNearest ? rows.nearest[workingBytes] : rows.bilinear[working];
    if (scaleRow == nullptr)
        return false;

    ConvertedRowCache cache(rows, source, working, source.width * workingBytes);
    BlitterScratch destinationScratch, conversionScratch;
    uint8_t* workingRow = nullptr;
    // workingRow stays null when the destination is already in the working format; the loop takes
    // that as the signal to scale straight into the destination.
    if (destination.format != working && (workingRow = destinationScratch.Reserve(destination.width * workingBytes)) == nullptr)
        return false;

    const BlitStepping columns = ComputeBlitStepping(source.width, destination.width, mode);
    const BlitStepping lines = ComputeBlitStepping(source.height, destination.height, mode);
    const uint64_t lastRow = source.height - 1;
    uint64_t y = lines.start;
    for (uint64_t j = 0; j < destination.height; ++j, y += lines.step)
    {
        // y is 16.16 fixed point: 0x18000 gives row 1 with fraction 0x8000, halfway to row 2. The
        // lower neighbour is clamped, so in a 4-row source row 3 is blended with itself instead of
        // reading past the end.
        const uint64_t row = y >> 16;
        const uint64_t nextRow = row < lastRow ? row + 1 : lastRow;
        ScaleRowSource sampled;
        // Each lookup names the other row as the one to keep; otherwise the second conversion
        // could overwrite the row sampled.row0 points at. Nearest reuses row0, which avoids
        // converting a neighbour it does not need.
        sampled.row0 = cache.Get(row, nextRow);
        sampled.row1 = mode == kBlitNearest ? sampled.row0 : cache.Get(nextRow, row);
        if (sampled.row0 == nullptr || sampled.row1 == nullptr)
            return false;
        sampled.width = source.width;
        sampled.start = columns.start;
        sampled.step = columns.step;
        sampled.fractionY = uint32_t(y & 0xFFFF);
        if (workingRow == nullptr)
        {
            scaleRow(destination.Row(j), sampled, destination.width);
            continue;
        }
        scaleRow(workingRow, sampled, destination.width);
        // The conversion may need its own BGRA32 buffer while it still reads workingRow, so the
        // two must not share one scratch.
        ConvertBlitterRow(rows, destination.format, destination.Row(j), working, workingRow, destination.width, conversionScratch);
    }
    return true;
}
} // namespace

// ---------------------------------------------------------------------------------------------------
// Blits
// ---------------------------------------------------------------------------------------------------

bool SoftwareBlitWithRows(const BlitterRows& rows, const BlitterImage& destination, const BlitterImage& source, BlitMode mode)
{
    if (destination.IsEmpty() || source.IsEmpty())
        return true;
    const bool sizesDiffer = destination.width != source.width || destination.height != source.height;
    const bool scaling = sizesDiffer && (mode == kBlitNearest || mode == kBlitBilinear);
    // These limits matter to the unscaled paths: copying 100x50 into 64x64 touches the shared
    // 64x50 region. ScaleIntegerImage works from the full sizes instead.
    const uint64_t width = std::min(destination.width, source.width);
    const uint64_t height = std::min(destination.height, source.height);

    // This test comes before the format checks so that equal formats can be copied even when they
    // have no row converters, floats included.
    if (destination.format == source.format && !scaling)
    {
        const size_t rowBytes = width * size_t(GetBlitterBytesPerPixel(source.format));
        for (uint64_t y = 0; y < height; ++y)
            std::memmove(destination.Row(y), source.Row(y), rowBytes);
        return true;
    }
    if (IsBlitterFloatGroup(destination.format) || IsBlitterFloatGroup(source.format))
        return BlitFloatGroup(rows, destination, source, mode);
    // BlitARGB1555, BlitRGB332, BlitRG16, BlitGR16 and BlitNone have no row routines to run.
    if (!IsConvertibleBlitterFormat(destination.format) || !IsConvertibleBlitterFormat(source.format))
        return false;
    if (scaling)
        return ScaleIntegerImage(rows, destination, source, mode);

    BlitterScratch scratch;
    for (uint64_t y = 0; y < height; ++y)
        ConvertBlitterRow(rows, destination.format, destination.Row(y), source.format, source.Row(y), width, scratch);
    return true;
}

bool SoftwareBlit(const BlitterImage& destination, const BlitterImage& source, BlitMode mode)
{
    return SoftwareBlitWithRows(GetNativeBlitterRows(), destination, source, mode);
}

void BlitAtPosition(const BlitterImage& destination, int64_t x, int64_t y, const BlitterImage& source)
{
    if (destination.IsEmpty() || source.IsEmpty())
        return;
    // The bounds are in destination pixels, with right and top exclusive. A 10 pixel wide source
    // at x = -3 in an 8 pixel wide destination gives left 0 and right 7. An overlap of zero or
    // less in either direction leaves nothing to copy.
    const int64_t left = std::max<int64_t>(x, 0), bottom = std::max<int64_t>(y, 0);
    const int64_t right = std::min<int64_t>(x + int64_t(source.width), int64_t(destination.width));
    const int64_t top = std::min<int64_t>(y + int64_t(source.height), int64_t(destination.height));
    if (right <= left || top <= bottom)
        return;
    const int destinationBytes = GetBlitterBytesPerPixel(destination.format);
    const int sourceBytes = GetBlitterBytesPerPixel(source.format);

    BlitterImage to = destination;
    to.width = uint64_t(right - left);
    to.height = uint64_t(top - bottom);
    // Both views keep their image's pitch, so rows still step across the full images. With x = -3
    // the source starts at column 0 - (-3) = 3, which skips the clipped part.
    to.pixels = destination.Row(uint64_t(bottom)) + left * destinationBytes;
    BlitterImage from = source;
    from.width = to.width;
    from.height = to.height;
    from.pixels = source.Row(uint64_t(bottom - y)) + (left - x) * sourceBytes;
    SoftwareBlit(to, from, kBlitCopy);
}

// ---------------------------------------------------------------------------------------------------
// Clear and flip
// ---------------------------------------------------------------------------------------------------

namespace
{
// The 8-bit channel's top bits placed into the channel's mask.
uint32_t PlaceChannel(const BlitterPixelFormat& format, int channel, uint8_t value)
{
    const int width = format.ChannelWidth(channel);
    if (width == 0)
        return 0;
    // A 5-bit channel whose high bit is 15 turns 0xFF into 0x1F, shifts it by 15 - 5 + 1 = 11 and
    // yields 0xF800.
    const uint32_t bits = width < 8 ? uint32_t(value) >> (8 - width) : value;
    const int lowBit = format.ChannelHighBit(channel) - width + 1;
    return (bits << lowBit) & format.masks[channel];
}

template <int kBytes>
void FillRow(uint8_t* row, uint64_t count, uint32_t value, uint32_t mask)
{
    for (uint64_t i = 0; i < count; ++i)
    {
        // memcpy allows unaligned pixels and 3-byte ones, where a 4-byte store would spill into
        // the neighbour. With mask 0x00FFFFFF, value 0x11223344 over 0xAABBCCDD gives 0xAA223344:
        // bits outside the mask survive.
        uint32_t old = 0;
        std::memcpy(&old, row + i * kBytes, kBytes);
        const uint32_t result = (value & mask) | (old & ~mask);
        std::memcpy(row + i * kBytes, &result, kBytes);
    }
}
} // namespace

void ClearBlitterImage(const BlitterImage& image, const uint8_t colour[4], int clearFlags)
{
    if (image.IsEmpty())
        return;
    if (IsBlitterFloatGroup(image.format))
    {
        ErrorString("Clearing float images not supported in player");
        return;
    }
    const BlitterPixelFormat& format = GetBlitterPixelFormat(image.format);
    uint32_t mask = 0;
    if (clearFlags & kClearColor)
        mask |= format.masks[kBlitChannelR] | format.masks[kBlitChannelG] | format.masks[kBlitChannelB];
    if (clearFlags & kClearAlpha)
        mask |= format.masks[kBlitChannelA];

    // The value carries the channels whatever the flags say; the mask decides which of them reach
    // the pixels. With neither flag set the mask is 0 and the pixels keep their values.
    uint32_t value = PlaceChannel(format, kBlitChannelA, colour[3]);
    if (format.flagsAndBits & kBlitFlagSingleChannel)
        value |= PlaceChannel(format, kBlitChannelB, BlitterLuminance(colour[0], colour[1], colour[2]));
    else
        value |= PlaceChannel(format, kBlitChannelR, colour[0]) | PlaceChannel(format, kBlitChannelG, colour[1]) |
                 PlaceChannel(format, kBlitChannelB, colour[2]);

    for (uint64_t y = 0; y < image.height; ++y)
    {
        switch (format.BytesPerPixel())
        {
        case 1: FillRow<1>(image.Row(y), image.width, value, mask); break;
        case 2: FillRow<2>(image.Row(y), image.width, value, mask); break;
        case 3: FillRow<3>(image.Row(y), image.width, value, mask); break;
        case 4: FillRow<4>(image.Row(y), image.width, value, mask); break;
        default: return;
        }
    }
}

void FlipBlitterImage(const BlitterImage& image)
{
    if (image.IsEmpty() || image.height <= 1 || image.format == kBlitNone)
        return;
    // Swapping whole rows byte by byte moves every pixel, half or float exactly as unit swaps would.
    const size_t rowBytes = image.width * size_t(GetBlitterBytesPerPixel(image.format));
    // The indices meet in the middle: with 5 rows, 0 swaps with 4 and 1 with 3, while row 2 stays.
    // The rows must not overlap, so the pitch has to span at least rowBytes in either direction.
    for (uint64_t i = 0, j = image.height - 1; i < j; ++i, --j)
        std::swap_ranges(image.Row(i), image.Row(i) + rowBytes, image.Row(j));
}
