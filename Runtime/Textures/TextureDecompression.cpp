/*
 * Turns block-compressed images into rows of four-byte pixels. DecompressTextureImage passes PVRTC
 * to its own decoder, decodes a complete ASTC image in one library call, and otherwise walks the
 * image in bands one block high through DecompressBlockRow. That function decodes block by block
 * or, for ASTC, a whole row of blocks at once, and fills absent source bytes with zeros so that a
 * short source is not read past its end. The ASTC contexts are shared between calls, each used
 * under its own lock.
 */
#include "Runtime/Textures/TextureDecompression.h"

#include <cstring>

#include <squish.h>
#ifndef ASTCENC_DYNAMIC_LIBRARY
// Has to be defined before astcenc.h is included, because that header reads it when it declares
// its functions.
#define ASTCENC_DYNAMIC_LIBRARY 1
#endif
#include <astcenc.h>
#include <etc1.h>

#include "Runtime/Core/Memory/dynamic_array.h"
#include "Runtime/Core/Threads/Mutex.h"
#include "Runtime/Core/Utilities/Logging.h"
#include "Runtime/Core/Utilities/StringUtilities.h"
#include "Runtime/Textures/ATCDecompression.h"
#include "Runtime/Textures/ETC2Decompression.h"
#include "Runtime/Textures/PVRTCDecompression.h"

namespace
{
// Sizes the padding buffer in DecompressBlockRow, so a non-ASTC format with larger blocks would
// need it raised.
constexpr int kMaxBlockBytes = 16;

bool IsASTCFormat(TextureFormat format)
{
    return format >= kTexFormatASTC_RGB_4x4 && format <= kTexFormatASTC_RGBA_12x12;
}

// The format values run through the six sizes for RGB and then again for RGBA, hence the
// remainder: an offset of 7 gives index 1, a 5 x 5 block. The format must pass IsASTCFormat first,
// since a value below the range would give a negative index.
int ASTCBlockEdge(TextureFormat format)
{
    static const int kEdges[6] = {4, 5, 6, 8, 10, 12};
    return kEdges[(format - kTexFormatASTC_RGB_4x4) % 6];
}

// Readers never hand out uninitialised memory: what a decoder could not decode reads as zero.
void ClearRows(uint8_t* output, size_t outputRowBytes, size_t rowBytes, int rows)
{
    // Clears row by row so that bytes between the end of the image row and the next output row
    // stay untouched.
    for (int y = 0; y < rows; ++y)
        std::memset(output + size_t(y) * outputRowBytes, 0, rowBytes);
}

// One decompress-only context per ASTC block size. A context decodes one image at a time, so each
// has its own lock; contexts are made on first use and live until the process ends.
struct ASTCDecoder
{
    Mutex lock;
    astcenc_context* context ZENTU_GUARDED_BY(lock) = nullptr;
    // Remembers a failed creation, so later calls neither retry it nor log the error again.
    bool failed ZENTU_GUARDED_BY(lock) = false;
};

// An edge outside the list falls through to the last decoder, so callers must pass a value from
// ASTCBlockEdge.
ASTCDecoder& GetASTCDecoder(int edge)
{
    static ASTCDecoder decoders[6];
    const int index = edge == 4 ? 0 : edge == 5 ? 1 : edge == 6 ? 2 : edge == 8 ? 3 : edge == 10 ? 4 : 5;
    return decoders[index];
}

// Decodes a width x height image whose blocks (16 bytes each, all present, rows of whole blocks) lie
// back to back, into output rows outputRowBytes apart; the library crops partial blocks itself.
bool DecodeASTCImage(int edge, const uint8_t* blocks, int width, int height, uint8_t* output, size_t outputRowBytes)
{
    const size_t rowBytes = size_t(width) * 4;
    ASTCDecoder& decoder = GetASTCDecoder(edge);
    // Held until return, covering both creation and decoding: images with the same block size
    // decode one after another, while other sizes can run at the same time.
    ScopedMutexLock guard(decoder.lock);
    if (decoder.context == nullptr && !decoder.failed)
    {
        astcenc_config config;
        astcenc_error error = astcenc_config_init(ASTCENC_PRF_LDR, unsigned(edge), unsigned(edge), 1, 0.0f,
                                                  ASTCENC_FLG_DECOMPRESS_ONLY, &config);
        if (error == ASTCENC_SUCCESS)
            error = astcenc_context_alloc(&config, 1, &decoder.context);
        if (error != ASTCENC_SUCCESS)
        {
            decoder.failed = true;
            // Leaves a null context as the one sign of an unusable decoder, whichever of the two
            // steps failed.
            decoder.context = nullptr;
            ErrorString(FormatString("ASTC %dx%d decoder could not be created: %s", edge, edge,
                                     astcenc_get_error_string(error))
                            .c_str());
        }
    }
    if (decoder.context == nullptr)
    {
        ClearRows(output, outputRowBytes, rowBytes, height);
        return false;
    }

    // The library writes tightly packed rows: other row strides go through a scratch image.
    dynamic_array<uint8_t> scratch(kMemTempAlloc);
    uint8_t* target = output;
    if (outputRowBytes != rowBytes)
    {
        scratch.resize_uninitialized(rowBytes * height);
        target = scratch.data();
    }
    void* slices[1] = {target};
    astcenc_image image;
    image.dim_x = unsigned(width);
    image.dim_y = unsigned(height);
    image.dim_z = 1;
    image.data_type = ASTCENC_TYPE_U8;
    image.data = slices;
    const astcenc_swizzle swizzle = {ASTCENC_SWZ_R, ASTCENC_SWZ_G, ASTCENC_SWZ_B, ASTCENC_SWZ_A};
    // Partial blocks count as whole ones: a 10 x 10 image with 4 x 4 blocks has 3 x 3 blocks, or
    // 144 bytes.
    const size_t blockBytes = size_t((width + edge - 1) / edge) * ((height + edge - 1) / edge) * 16;
    // The context was allocated for one thread, so the thread index is 0.
    const astcenc_error error = astcenc_decompress_image(decoder.context, blocks, blockBytes, &image, &swizzle, 0);
    // Readies the context for its next image; it comes before the error check so that a failed
    // decode resets it too.
    astcenc_decompress_reset(decoder.context);
    if (error != ASTCENC_SUCCESS)
    {
        ClearRows(output, outputRowBytes, rowBytes, height);
        return false;
    }
    if (target != output)
        for (int y = 0; y < height; ++y)
            std::memcpy(output + size_t(y) * outputRowBytes, target + size_t(y) * rowBytes, rowBytes);
    return true;
}

// Decodes into a tightly packed 64-byte block first, because the output rows lie rowBytes apart,
// then copies four rows of 16 bytes.
void DecodeSquishBlock(const uint8_t* block, int flags, uint8_t* out, size_t rowBytes)
{
    uint8_t pixels[64];
    squish::Decompress(pixels, block, flags);
    // DXT1 textures carry no alpha and are sampled as RGB: the three-colour mode's fourth entry is
    // opaque black there, not transparent.
    if (flags & squish::kDxt1)
        for (int i = 3; i < 64; i += 4)
            pixels[i] = 255;
    for (int y = 0; y < 4; ++y)
        std::memcpy(out + size_t(y) * rowBytes, pixels + y * 16, 16);
}

// The library yields three bytes a pixel, 12 a row, so pixels are widened while copying: pixel 2
// of row 1 is read from bytes 18 to 20 and lands in bytes 8 to 11 of its output row, with alpha
// 255.
void DecodeETC1Block(const uint8_t* block, uint8_t* out, size_t rowBytes)
{
    uint8_t rgb[ETC1_DECODED_BLOCK_SIZE];
    etc1_decode_block(block, rgb);
    for (int y = 0; y < 4; ++y)
    {
        uint8_t* row = out + size_t(y) * rowBytes;
        const uint8_t* from = rgb + y * 12;
        for (int x = 0; x < 4; ++x)
        {
            row[x * 4 + 0] = from[x * 3 + 0];
            row[x * 4 + 1] = from[x * 3 + 1];
            row[x * 4 + 2] = from[x * 3 + 2];
            row[x * 4 + 3] = 255;
        }
    }
}

// Presets the channels that a one- or two-channel format does not store: blue becomes 0 and alpha
// 255, and red or green becomes 0 when its flag is zero. A nonzero flag leaves that channel for
// the decode that follows.
void ClearBlockAlpha(uint8_t* out, size_t rowBytes, int red, int green)
{
    for (int y = 0; y < 4; ++y)
    {
        uint8_t* row = out + size_t(y) * rowBytes;
        for (int x = 0; x < 4; ++x)
        {
            if (!red)
                row[x * 4 + 0] = 0;
            if (!green)
                row[x * 4 + 1] = 0;
            row[x * 4 + 2] = 0;
            row[x * 4 + 3] = 255;
        }
    }
}

// One 4 x 4 block of a format other than ASTC and PVRTC.
void DecodeFourByFourBlock(TextureFormat format, const uint8_t* block, uint8_t* out, size_t rowBytes)
{
    switch (format)
    {
        case kTexFormatDXT1: DecodeSquishBlock(block, squish::kDxt1, out, rowBytes); break;
        case kTexFormatDXT3: DecodeSquishBlock(block, squish::kDxt3, out, rowBytes); break;
        case kTexFormatDXT5: DecodeSquishBlock(block, squish::kDxt5, out, rowBytes); break;
        case kTexFormatETC_RGB4: DecodeETC1Block(block, out, rowBytes); break;
        case kTexFormatATC_RGB4: DecodeATCColourBlock(block, out, rowBytes); break;
        case kTexFormatATC_RGBA8:
            // The alpha half is the first 8 bytes of the block and the colour half the next 8.
            // Alpha is decoded second so that its values stand.
            DecodeATCColourBlock(block + 8, out, rowBytes);
            DecodeInterpolatedAlphaBlock(block, out, rowBytes);
            break;
        case kTexFormat41:
        case kTexFormat42:
            ClearBlockAlpha(out, rowBytes, 1, 0);
            DecodeEACChannelBlock(block, format == kTexFormat42, 0, out, rowBytes);
            break;
        case kTexFormat43:
        case kTexFormat44:
            // Two 8-byte halves follow, decoded with channel arguments 0 and 1, so just blue and
            // alpha need presetting.
            ClearBlockAlpha(out, rowBytes, 1, 1);
            DecodeEACChannelBlock(block, format == kTexFormat44, 0, out, rowBytes);
            DecodeEACChannelBlock(block + 8, format == kTexFormat44, 1, out, rowBytes);
            break;
        case kTexFormatETC2_RGB: DecodeETC2ColourBlock(block, false, out, rowBytes); break;
        case kTexFormatETC2_RGBA1: DecodeETC2ColourBlock(block, true, out, rowBytes); break;
        case kTexFormatETC2_RGBA8:
            DecodeETC2ColourBlock(block + 8, false, out, rowBytes);
            DecodeEACAlphaBlock(block, out, rowBytes);
            break;
        default: break;
    }
}
} // namespace

// The tests depend on the numeric order of the format values: a format inserted inside one of
// these ranges counts as compressed.
bool IsCompressedTextureFormat(TextureFormat format)
{
    return (format >= kTexFormatDXT1 && format <= kTexFormatDXT5) ||
           (format >= kTexFormatPVRTC_RGB2 && format <= kTexFormatATC_RGBA8) ||
           (format >= kTexFormat41 && format <= kTexFormatASTC_RGBA_12x12);
}

bool HasTextureDecoder(TextureFormat format)
{
    return IsCompressedTextureFormat(format);
}

// ASTC blocks take 16 bytes whatever their edge; other formats are 4 x 4 blocks, where a byte
// count of 0 means there is no block layout and size stays unwritten.
bool GetDecodedBlockSize(TextureFormat format, DecodedBlockSize& size)
{
    if (IsASTCFormat(format))
    {
        const int edge = ASTCBlockEdge(format);
        size = {edge, edge, 16};
        return true;
    }
    const int bytes = GetCompressedBlockBytes(format);
    if (bytes == 0)
        return false;
    size = {4, 4, bytes};
    return true;
}

// The output needs room for a full block height of rows, each count blocks wide. A short source is
// not an error: missing blocks are decoded from zeros.
bool DecompressBlockRow(TextureFormat format, const uint8_t* source, size_t sourceSize, int count,
                        uint8_t* output, size_t outputRowBytes)
{
    DecodedBlockSize block;
    if (!GetDecodedBlockSize(format, block) || count <= 0)
        return false;
    // Compressed bytes in the row of blocks, not the size of an output row.
    const size_t rowBytes = size_t(count) * block.bytes;
    if (IsASTCFormat(format))
    {
        // The library reads whole rows of blocks: a short source is decoded from a zero-padded copy.
        const int rowPixels = count * block.width;
        if (sourceSize >= rowBytes)
            return DecodeASTCImage(block.width, source, rowPixels, block.height, output, outputRowBytes);
        dynamic_array<uint8_t> padded(rowBytes, kMemTempAlloc);
        std::memset(padded.data(), 0, rowBytes);
        // A missing source arrives as null with size 0, and memcpy must not be given a null
        // pointer.
        if (sourceSize > 0)
            std::memcpy(padded.data(), source, sourceSize);
        return DecodeASTCImage(block.width, padded.data(), rowPixels, block.height, output, outputRowBytes);
    }
    for (int i = 0; i < count; ++i)
    {
        const size_t offset = size_t(i) * block.bytes;
        // A decoded block is 4 pixels of 4 bytes wide, so the output advances 16 bytes even when
        // the compressed block has 8.
        uint8_t* out = output + size_t(i) * 16;
        if (offset + block.bytes <= sourceSize)
        {
            DecodeFourByFourBlock(format, source + offset, out, outputRowBytes);
            continue;
        }
        // With 8-byte blocks, count 4 and 20 source bytes, blocks 0 and 1 decode directly, block 2
        // gets its last 4 bytes plus 4 zeros, and block 3 is all zeros.
        uint8_t padded[kMaxBlockBytes] = {};
        if (offset < sourceSize)
            std::memcpy(padded, source + offset, sourceSize - offset);
        DecodeFourByFourBlock(format, padded, out, outputRowBytes);
    }
    return true;
}

bool DecompressTextureImage(TextureFormat format, int width, int height, const uint8_t* source, size_t sourceSize,
                            int outputWidth, uint8_t* output)
{
    // Comes first because PVRTC pixels blend data from neighbouring blocks, so the image cannot be
    // decoded as independent bands.
    if (IsPVRTCFormat(format))
        return DecompressPVRTC(format, width, height, source, sourceSize, outputWidth, output);
    DecodedBlockSize block;
    if (!GetDecodedBlockSize(format, block) || width <= 0 || height <= 0 || outputWidth < width)
        return false;
    // Makes a null source an empty one, so the band loop never forms a pointer from it.
    if (source == nullptr)
        sourceSize = 0;
    // ASTC images decode in one call when every block is there: per band the library's set-up would
    // cost half its speed.
    if (IsASTCFormat(format) && sourceSize >= ComputeTextureImageSize(width, height, format))
    {
        // The result is not passed on: a failed decode has already cleared these rows.
        DecodeASTCImage(block.width, source, width, height, output, size_t(outputWidth) * 4);
        return true;
    }
    const int blocksX = (width + block.width - 1) / block.width;
    const int blocksY = (height + block.height - 1) / block.height;
    // Covers whole blocks, so it can exceed the image row: a width of 10 with 4 x 4 blocks gives 3
    // blocks, 48 bytes against 40.
    const size_t bandRowBytes = size_t(blocksX) * block.width * 4;
    const size_t outputRowBytes = size_t(outputWidth) * 4;
    dynamic_array<uint8_t> band(kMemTempAlloc);
    for (int by = 0; by < blocksY; ++by)
    {
        const size_t offset = size_t(by) * blocksX * block.bytes;
        const uint8_t* blocks = offset < sourceSize ? source + offset : nullptr;
        const size_t available = offset < sourceSize ? sourceSize - offset : 0;
        const int firstRow = by * block.height;
        // The last band may be cut: height 10 with 4-row blocks leaves 2 rows from row 8.
        const int rows = height - firstRow < block.height ? height - firstRow : block.height;
        uint8_t* target = output + size_t(firstRow) * outputRowBytes;
        // Whole bands that fit the output's rows are decoded in place; the rest through a scratch band.
        if (rows == block.height && bandRowBytes <= outputRowBytes)
        {
            // This also writes the columns between width and the block edge: with width 10 and
            // outputWidth 12, columns 10 and 11 receive decoded pixels.
            DecompressBlockRow(format, blocks, available, blocksX, target, outputRowBytes);
            continue;
        }
        // Allocated for the first band that needs it and reused afterwards, as the bands are
        // equally large.
        if (band.empty())
            band.resize_uninitialized(bandRowBytes * block.height);
        DecompressBlockRow(format, blocks, available, blocksX, band.data(), bandRowBytes);
        // Crops to the image's own rows and width, leaving the rest of each output row as it was.
        for (int y = 0; y < rows; ++y)
            std::memcpy(target + size_t(y) * outputRowBytes, band.data() + size_t(y) * bandRowBytes, size_t(width) * 4);
    }
    return true;
}
