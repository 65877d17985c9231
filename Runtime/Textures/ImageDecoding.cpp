/*
 * Turns compressed picture bytes in memory into texture pixels through one decoder interface with
 * a libpng and a libjpeg implementation. The first byte picks the decoder, its header read yields
 * the size, the destination is prepared for that size, and the pixel decode then fills it. Both
 * decoders pull their input through ImageDecoder::Read, and a failure in either sets the failed
 * flag that DecodeWith tests after each stage. When compressing, the pixels land in an RGBA32
 * scratch buffer first, from which the mip levels are built and squeezed into DXT5.
 * LoadImageIntoTexture falls back to the error image, and LoadImage adds the upload.
 */
#include "Runtime/Textures/ImageDecoding.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

#include <jpeglib.h>
#include <png.h>
#include <squish.h>

#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Textures/ImageView.h"
#include "Runtime/Textures/SoftwareMipMaps.h"
#include "Runtime/Textures/Texture2D.h"
#include "Runtime/Textures/TextureDecompression.h"

namespace
{
// The libpng interface version the decoder and encoder are written against.
const char kImageDecodingPngVersion[] = "1.6.10";
// libjpeg reads in chunks of this size; a short read is followed by an end-of-image marker, so the
// buffer keeps room for those two bytes after a full chunk.
constexpr size_t kJpegReadChunk = 65536;
constexpr size_t kJpegSourceBufferBytes = kJpegReadChunk + 2;

typedef size_t (*ImageReadFunction)(void* source, void* destination, size_t byteCount);

struct MemorySource
{
    const uint8_t* data = nullptr;
    uint64_t remaining = 0;
};

// Hands out at most what is left and returns that count, so a short count is how the callers learn
// of the end. With 10 bytes left, two requests for 8 return 8 and then 2, and later ones return 0.
// The comparison runs in 64 bits before the count is narrowed to size_t.
size_t ReadFromMemorySource(void* source, void* destination, size_t byteCount)
{
    MemorySource& memory = *static_cast<MemorySource*>(source);
    const size_t count = memory.remaining < byteCount ? size_t(memory.remaining) : byteCount;
    if (count > 0)
        std::memcpy(destination, memory.data, count);
    memory.data += count;
    memory.remaining -= count;
    return count;
}

// Open must come first, because it reads the header and so sets width, height or failed; Decode
// follows once the destination has been sized. Open makes m_Source point at this object's own
// m_Memory, so a copied or moved decoder would still read through the old object.
class ImageDecoder
{
public:
    virtual ~ImageDecoder() = default;
    void SetSource(void* source, ImageReadFunction readFunction)
    {
        m_Source = source;
        m_ReadFunction = readFunction;
        // The header read already calls Read, so the source and the function must be stored before
        // it.
        ReadHeader();
    }
    virtual void ReadHeader() = 0;
    virtual void Decode(uint8_t* destination, int rowBytes, bool flipVertically, TextureFormat format) = 0;

    // Points the decoder at a caller's bytes and reads the header; null data fails at once.
    void Open(const uint8_t* data, size_t byteCount)
    {
        if (data == nullptr)
        {
            Fail();
            return;
        }
        m_Memory.data = data;
        m_Memory.remaining = byteCount;
        SetSource(&m_Memory, &ReadFromMemorySource);
    }
    size_t Read(void* destination, size_t byteCount) { return m_ReadFunction(m_Source, destination, byteCount); }

    bool failed = false;
    int32_t width = 0;
    int32_t height = 0;

protected:
    // Zeroes the size along with setting the flag, so no dimensions of a half-read file remain. It
    // releases nothing; the library state is left to each decoder's Destroy.
    void Fail()
    {
        failed = true;
        width = 0;
        height = 0;
    }

private:
    void* m_Source = nullptr;
    ImageReadFunction m_ReadFunction = nullptr;
    MemorySource m_Memory;
};

// ---- PNG ------------------------------------------------------------------------------------------------

void IgnorePngWarning(png_structp, png_const_charp) {}

// A short read is an error for PNG, unlike JPEG, where JpegFillInput ends the stream itself.
// png_error does not return: it jumps to the setjmp of ReadInfo or DecodeRows, whichever is
// running.
void ReadPngBytes(png_structp png, png_bytep destination, png_size_t byteCount)
{
    ImageDecoder* decoder = static_cast<ImageDecoder*>(png_get_io_ptr(png));
    if (decoder->Read(destination, byteCount) < byteCount)
        png_error(png, "Read Error");
}

class PngDecoder : public ImageDecoder
{
public:
    ~PngDecoder() override { Destroy(); }

    void ReadHeader() override
    {
        // With a null error function libpng uses its default handler, which ends in the long jump
        // that ReadInfo and DecodeRows catch. Creation returns null when the version string does
        // not suit the linked library.
        m_Png = png_create_read_struct(kImageDecodingPngVersion, nullptr, nullptr, &IgnorePngWarning);
        if (m_Png != nullptr)
            m_Info = png_create_info_struct(m_Png);
        if (m_Png == nullptr || m_Info == nullptr || !ReadInfo())
            FailAndDestroy();
    }

    void Decode(uint8_t* destination, int rowBytes, bool flipVertically, TextureFormat format) override
    {
        if (failed)
            return;
        // The row table is allocated here, outside the function that calls setjmp, so it is freed
        // below on success and after a long jump alike. Freeing null is harmless if the allocation
        // failed.
        png_bytep* rows = static_cast<png_bytep*>(std::malloc(sizeof(png_bytep) * size_t(height)));
        if (rows == nullptr || !DecodeRows(rows, destination, rowBytes, flipVertically, format))
            FailAndDestroy();
        std::free(rows);
    }

    bool strictCrc = false;

private:
    // The functions under setjmp hold nothing that needs destroying: a long jump skips no destructor.
    bool ReadInfo()
    {
        if (setjmp(png_jmpbuf(m_Png)))
            return false;
        // The pointer passes through void*, so it is converted to ImageDecoder* first, the exact
        // type ReadPngBytes casts it back to.
        png_set_read_fn(m_Png, static_cast<ImageDecoder*>(this), &ReadPngBytes);
        png_read_info(m_Png, m_Info);
        png_uint_32 w = 0, h = 0;
        int bitDepth = 0, colorType = 0;
        png_get_IHDR(m_Png, m_Info, &w, &h, &bitDepth, &colorType, nullptr, nullptr, nullptr);
        width = int32_t(w);
        height = int32_t(h);
        return true;
    }

    bool DecodeRows(png_bytep* rows, uint8_t* destination, int rowBytes, bool flip, TextureFormat format)
    {
        // The jump target has to be set again: the one from ReadInfo belongs to a call that has
        // already returned. The format branches below request transformations that bring pixels to
        // four bytes in the wanted order; a format outside the three is refused.
        if (setjmp(png_jmpbuf(m_Png)))
            return false;
        png_uint_32 w = 0, h = 0;
        int bitDepth = 0, colorType = 0, interlace = 0;
        png_get_IHDR(m_Png, m_Info, &w, &h, &bitDepth, &colorType, &interlace, nullptr, nullptr);
        const bool hasAlpha = (colorType & PNG_COLOR_MASK_ALPHA) != 0;
        if (format == kTexFormatBGRA32)
        {
            png_set_bgr(m_Png);
            if (!hasAlpha)
                png_set_add_alpha(m_Png, 0xFF, PNG_FILLER_AFTER);
        }
        else if (format == kTexFormatARGB32)
        {
            if (!hasAlpha)
                png_set_add_alpha(m_Png, 0xFF, PNG_FILLER_BEFORE);
            // PNG stores alpha after the colour, so the swap turns R, G, B, A into A, R, G, B.
            // Files without alpha get their opaque 0xFF placed in front by the filler call above.
            png_set_swap_alpha(m_Png);
        }
        else if (format == kTexFormatRGBA32)
        {
            if (!hasAlpha)
                png_set_add_alpha(m_Png, 0xFF, PNG_FILLER_AFTER);
        }
        else
            return false;
        // 16-bit samples drop to 8 bits, and packed 1, 2 and 4-bit pixels are spread to one per
        // byte, because the destination holds 8-bit channels.
        png_set_strip_16(m_Png);
        png_set_packing(m_Png);
        // Unless strictCrc is set, chunks with a wrong checksum are used without a warning, so a
        // slightly damaged file can still give a picture.
        if (!strictCrc)
            png_set_crc_action(m_Png, PNG_CRC_QUIET_USE, PNG_CRC_QUIET_USE);
        // Expansion turns palette indices into RGB, widens low-depth grey to 8 bits and turns a
        // tRNS chunk into real alpha. Grey is then tripled to RGB below, as the destination
        // formats have three colour channels.
        if (colorType == PNG_COLOR_TYPE_PALETTE || (colorType == PNG_COLOR_TYPE_GRAY && bitDepth < 8) ||
            png_get_valid(m_Png, m_Info, PNG_INFO_tRNS))
            png_set_expand(m_Png);
        if (colorType == PNG_COLOR_TYPE_GRAY || colorType == PNG_COLOR_TYPE_GRAY_ALPHA)
            png_set_gray_to_rgb(m_Png);
        // Only files with a gAMA chunk are corrected, for a display exponent of 2.0. A file gamma
        // of 0.5 multiplies to 1 and changes nothing, while 0.45455 raises samples to about 1 /
        // (0.45455 x 2.0) = 1.1, slightly darker.
        double fileGamma = 0.0;
        if (png_get_gAMA(m_Png, m_Info, &fileGamma))
            png_set_gamma(m_Png, 2.0, fileGamma);
        // Gives 7 passes for an interlaced file and 1 otherwise. It must be requested before
        // png_read_update_info, which fixes the transformations and the output row layout.
        const int passes = png_set_interlace_handling(m_Png);
        png_read_update_info(m_Png, m_Info);
        // Flipping is done by pointer: with h = 4, file row 0 goes to destination row 3 and file
        // row 3 to row 0.
        for (png_uint_32 i = 0; i < h; ++i)
            rows[i] = destination + ptrdiff_t(rowBytes) * ptrdiff_t(flip ? h - 1 - i : i);
        // Each pass adds its own pixels to rows already partly filled, so the passes must all be
        // given the same row pointers.
        for (int pass = 0; pass < passes; ++pass)
            png_read_rows(m_Png, rows, nullptr, h);
        // Reads the chunks after the pixels; an error there still jumps out and fails the decode.
        png_read_end(m_Png, nullptr);
        return true;
    }

    void FailAndDestroy()
    {
        Fail();
        Destroy();
    }
    // May run twice, from FailAndDestroy and again from the destructor: the nulled pointers make
    // the second call do nothing.
    void Destroy()
    {
        if (m_Png != nullptr)
            png_destroy_read_struct(&m_Png, m_Info != nullptr ? &m_Info : nullptr, nullptr);
        m_Png = nullptr;
        m_Info = nullptr;
    }

    png_structp m_Png = nullptr;
    png_infop m_Info = nullptr;
};

// ---- JPEG -----------------------------------------------------------------------------------------------

struct JpegErrorRecord
{
    // Must stay the first member: libjpeg holds a pointer to the manager, and JpegErrorExit casts
    // it back to the whole record.
    jpeg_error_mgr manager;
    std::jmp_buf jump;
};

struct JpegSourceRecord
{
    // First for the same reason as in JpegErrorRecord: JpegFillInput casts info->src back to this
    // record.
    jpeg_source_mgr manager;
    ImageDecoder* decoder;
    JOCTET* buffer;
};

// libjpeg requires that error_exit does not return. The jump lands in ReadJpegHeader or
// DecodeScanlines, whichever set the buffer last.
void JpegErrorExit(j_common_ptr info)
{
    JpegErrorRecord* record = reinterpret_cast<JpegErrorRecord*>(info->err);
    info->err->output_message(info);
    std::longjmp(record->jump, 1);
}

void JpegInitSource(j_decompress_ptr) {}

void JpegTermSource(j_decompress_ptr) {}

// Replaces the whole buffer and returns TRUE even at the end of the data, so libjpeg never
// suspends. A read of 10 bytes hands over 12, and an exhausted source hands over just the two
// marker bytes.
boolean JpegFillInput(j_decompress_ptr info)
{
    JpegSourceRecord* source = reinterpret_cast<JpegSourceRecord*>(info->src);
    size_t count = source->decoder->Read(source->buffer, kJpegReadChunk);
    if (count < kJpegReadChunk)
    {
        // An end-of-image marker after a short read lets libjpeg finish with what it has.
        source->buffer[count++] = 0xFF;
        source->buffer[count++] = JPEG_EOI;
    }
    source->manager.next_input_byte = source->buffer;
    source->manager.bytes_in_buffer = count;
    return TRUE;
}

// Skips may reach past the buffer. With 60000 bytes buffered, a skip of 100000 uses those up,
// refills with 65536, moves on 40000 and leaves 25536. The loop need not advance next_input_byte,
// as each refill resets it. Past the end of the data the refills continue with end markers, so the
// loop still finishes.
void JpegSkipInput(j_decompress_ptr info, long count)
{
    if (count <= 0)
        return;
    jpeg_source_mgr& manager = *info->src;
    while (size_t(count) > manager.bytes_in_buffer)
    {
        count -= long(manager.bytes_in_buffer);
        manager.fill_input_buffer(info);
    }
    manager.next_input_byte += count;
    manager.bytes_in_buffer -= size_t(count);
}

class JpegDecoder : public ImageDecoder
{
public:
    ~JpegDecoder() override { Destroy(); }

    void ReadHeader() override
    {
        // Zeroed heap records, so Destroy can release them whether the failure came from an
        // allocation or from a long jump.
        m_Info = static_cast<jpeg_decompress_struct*>(std::calloc(1, sizeof(jpeg_decompress_struct)));
        m_Error = static_cast<JpegErrorRecord*>(std::calloc(1, sizeof(JpegErrorRecord)));
        if (m_Info == nullptr || m_Error == nullptr || !ReadJpegHeader())
            FailAndDestroy();
    }

    void Decode(uint8_t* destination, int rowBytes, bool flipVertically, TextureFormat format) override
    {
        if (failed)
            return;
        // The JCS_EXT spaces are libjpeg-turbo extensions that write the channel order directly,
        // with alpha set to 255. A format outside this list stays JCS_UNKNOWN and fails before any
        // scanline is read.
        J_COLOR_SPACE space = JCS_UNKNOWN;
        switch (format)
        {
        case kTexFormatRGB24:
            space = JCS_RGB;
            break;
        case kTexFormatRGBA32:
            space = JCS_EXT_RGBA;
            break;
        case kTexFormatARGB32:
            space = JCS_EXT_ARGB;
            break;
        case kTexFormatBGR24:
            space = JCS_EXT_BGR;
            break;
        case kTexFormatBGRA32:
            space = JCS_EXT_BGRA;
            break;
        default:
            break;
        }
        if (space == JCS_UNKNOWN || !DecodeScanlines(destination, rowBytes, flipVertically, space))
            Fail();
        // Runs after success and failure alike, so a JpegDecoder decodes once per Open; width and
        // height stay set after success.
        Destroy();
    }

private:
    bool ReadJpegHeader()
    {
        // The error manager and the jump target must be in place before jpeg_CreateDecompress,
        // which can already report errors through them. m_Created is set only once creation
        // returns, so Destroy does not hand libjpeg a struct that was never set up.
        m_Info->err = jpeg_std_error(&m_Error->manager);
        m_Error->manager.error_exit = &JpegErrorExit;
        if (setjmp(m_Error->jump))
            return false;
        jpeg_CreateDecompress(m_Info, JPEG_LIB_VERSION, sizeof(jpeg_decompress_struct));
        m_Created = true;
        InstallSource();
        if (jpeg_read_header(m_Info, TRUE) != JPEG_HEADER_OK || m_Info->image_height == 0)
            return false;
        width = int32_t(m_Info->image_width);
        height = int32_t(m_Info->image_height);
        return true;
    }

    void InstallSource()
    {
        // The record and its buffer come from libjpeg's permanent pool, so they last until
        // jpeg_destroy_decompress and need no free of their own.
        JpegSourceRecord* source = static_cast<JpegSourceRecord*>(
            m_Info->mem->alloc_small(j_common_ptr(m_Info), JPOOL_PERMANENT, sizeof(JpegSourceRecord)));
        source->buffer = static_cast<JOCTET*>(
            m_Info->mem->alloc_small(j_common_ptr(m_Info), JPOOL_PERMANENT, kJpegSourceBufferBytes));
        source->decoder = this;
        source->manager.init_source = &JpegInitSource;
        source->manager.fill_input_buffer = &JpegFillInput;
        source->manager.skip_input_data = &JpegSkipInput;
        source->manager.resync_to_restart = &jpeg_resync_to_restart;
        source->manager.term_source = &JpegTermSource;
        m_Info->src = &source->manager;
        // The pool memory is not cleared and JpegInitSource does nothing, so this first fill gives
        // the manager valid pointers and counts. It reads info->src, which therefore has to be
        // assigned first.
        JpegFillInput(m_Info);
    }

    bool DecodeScanlines(uint8_t* destination, int rowBytes, bool flip, J_COLOR_SPACE space)
    {
        // Set anew, since the target from ReadJpegHeader belongs to a finished call.
        if (setjmp(m_Error->jump))
            return false;
        m_Info->out_color_space = space;
        jpeg_start_decompress(m_Info);
        const JDIMENSION outputHeight = m_Info->output_height;
        while (m_Info->output_scanline < outputHeight)
        {
            const JDIMENSION line = m_Info->output_scanline;
            JSAMPROW row = destination + ptrdiff_t(rowBytes) * ptrdiff_t(flip ? outputHeight - 1 - line : line);
            jpeg_read_scanlines(m_Info, &row, 1);
        }
        jpeg_finish_decompress(m_Info);
        return true;
    }

    void FailAndDestroy()
    {
        Fail();
        Destroy();
    }
    void Destroy()
    {
        // libjpeg goes first: its struct still points to the error manager inside m_Error, which
        // is freed after it.
        if (m_Info != nullptr && m_Created)
            jpeg_destroy_decompress(m_Info);
        m_Created = false;
        std::free(m_Info);
        std::free(m_Error);
        m_Info = nullptr;
        m_Error = nullptr;
    }

    jpeg_decompress_struct* m_Info = nullptr;
    JpegErrorRecord* m_Error = nullptr;
    bool m_Created = false;
};

// ---- Into the texture -----------------------------------------------------------------------------------

bool IsDXTFormat(TextureFormat format)
{
    return format == kTexFormatDXT1 || format == kTexFormatDXT3 || format == kTexFormatDXT5;
}

// Builds the scratch chain's smaller levels and compresses every level into the texture's DXT5 storage.
bool CompressScratchIntoTexture(Texture2D& texture, dynamic_array<uint8_t>& scratch)
{
    SharedTextureData* storage = texture.GetSharedTextureData();
    if (storage == nullptr || storage->GetFormat() != kTexFormatDXT5)
        return false;
    // Unsharing can give the texture different storage, so the pointer is fetched again before
    // anything is written through it.
    texture.UnshareTextureData();
    storage = texture.GetSharedTextureData();
    const int width = storage->GetWidth(), height = storage->GetHeight();
    const int levels = texture.HasMipMap() ? storage->GetStoredMipCount() : 1;
    // The smaller levels are written behind level 0 in the same buffer, which works because
    // DecodeImageIntoTexture sized scratch for the chain. A single level needs none of this.
    if (levels > 1 && !GenerateMipMapsSoftware(scratch.data(), width, height, 1, kTexFormatRGBA32))
        return false;
    const uint8_t* level = scratch.data();
    for (int mip = 0; mip < levels; ++mip)
    {
        // Sides halve but stop at 1, and levels lie back to back: an 8 x 8 chain advances by 256,
        // 64, 16 and 4 bytes. squish reads R, G, B, A bytes, which is why the scratch is RGBA32.
        const int w = std::max(1, width >> mip), h = std::max(1, height >> mip);
        squish::CompressImage(level, w, h, const_cast<uint8_t*>(storage->GetLevelData(0, mip)), squish::kDxt5);
        level += size_t(w) * size_t(h) * 4;
    }
    return true;
}

// The header is read before the texture is touched, since its size decides the storage. After that
// point a failure leaves the texture already resized, and the caller has to replace its contents.
template <class Decoder>
bool DecodeWith(Texture2D& texture, const uint8_t* data, size_t byteCount, bool compress, TextureFormat format,
                dynamic_array<uint8_t>& scratch)
{
    Decoder decoder;
    decoder.Open(data, byteCount);
    // A file whose header does not read leaves the texture alone for the error image.
    if (decoder.failed)
        return false;
    ImageView view;
    if (!DecodeImageIntoTexture(texture, compress ? kTexFormatDXT5 : format, decoder.width, decoder.height, compress,
                                view, scratch))
        return false;
    // Picture files start at the top row and the texture at the bottom one, hence the flip. The
    // format comes from the view, because it is RGBA32 when compressing, whatever format was asked
    // for.
    decoder.Decode(view.GetData(), view.GetRowBytes(), true, view.GetFormat());
    if (decoder.failed || (compress && !CompressScratchIntoTexture(texture, scratch)))
    {
        scratch.ClearAndDeallocate();
        return false;
    }
    return true;
}

bool LoadErrorImage(Texture2D& texture)
{
    if (!texture.InitTexture(8, 8, kTexFormatRGB24, 0, 1, -1, nullptr))
        return false;
    // Rows are 8 x 3 = 24 bytes without padding, so the 192 bytes go over in one copy.
    std::memcpy(texture.GetSharedTextureData()->GetData(), kErrorImagePixels, sizeof(kErrorImagePixels));
    return true;
}
} // namespace

// Bottom row first: read from the top, a red question mark on white.
#define W 255, 255, 255
#define R 255, 0, 0
const uint8_t kErrorImagePixels[8 * 8 * 3] = {
    W, W, W, R, R, W, W, W, // row 0
    W, W, W, R, R, W, W, W, // row 1
    W, W, W, W, W, W, W, W, // row 2
    W, W, W, R, R, W, W, W, // row 3
    W, W, W, W, R, R, W, W, // row 4
    W, R, R, W, W, R, R, W, // row 5
    W, R, R, W, W, R, R, W, // row 6
    W, W, R, R, R, R, W, W, // row 7
};
#undef W
#undef R

bool DecodeImageIntoTexture(Texture2D& texture, TextureFormat format, int width, int height, bool compress,
                            ImageView& view, dynamic_array<uint8_t>& scratch)
{
    const SharedTextureData* storage = texture.GetSharedTextureData();
    const TextureFormat current = storage != nullptr ? storage->GetFormat() : kTexFormatARGB32;
    if (texture.GetDataWidth() != width || texture.GetDataHeight() != height || current != format)
    {
        // A texture that had mip maps keeps them at its new size. No fill is requested, as the
        // decode writes the pixels next.
        uint32_t flags = Texture2D::kNoFill;
        if (texture.HasMipMap())
            flags |= Texture2D::kMipMaps;
        if (!texture.InitTexture(width, height, format, flags, 1, -1, nullptr))
            return false;
    }
    if (compress)
    {
        // The RGBA32 chain the DXT5 levels are compressed from; sizes checked against overflow.
        constexpr uint64_t kSideLimit = 0xFFFFFFFCu;
        // The signs are tested first, because a negative int would turn into a huge value when
        // widened to unsigned.
        if (width <= 0 || height <= 0 || uint64_t(width) > kSideLimit || uint64_t(height) > kSideLimit)
            return false;
        uint64_t total = 0;
        const int levels = texture.HasMipMap() ? CalculateMipMapCount(width, height, 1) : 1;
        for (int mip = 0; mip < levels; ++mip)
        {
            const uint64_t w = uint64_t(std::max(1, width >> mip)), h = uint64_t(std::max(1, height >> mip));
            // Rearranged so the sum cannot wrap: total is a multiple of 4, so this is total + w x
            // h x 4 against the 64-bit maximum. An 8 x 8 chain adds up to 256 + 64 + 16 + 4 = 340
            // bytes.
            if (w * h > std::numeric_limits<uint64_t>::max() / 4 - total / 4)
                return false;
            total += w * h * 4;
        }
        // The total has to fit size_t, which matters on 32-bit platforms, and a row has to fit the
        // int row length, so the width may be at most 536870911.
        if (total > std::numeric_limits<size_t>::max() || uint64_t(width) * 4 > uint64_t(INT32_MAX))
            return false;
        // The resize may move the buffer, so the view is made from its address afterwards. It
        // covers level 0 only; the rest is filled by CompressScratchIntoTexture.
        scratch.resize_uninitialized(size_t(total));
        view = ImageView(width, height, width * 4, kTexFormatRGBA32, scratch.data());
        return !view.IsEmpty();
    }
    return texture.GetWritableImageView(view, 0, 0);
}

bool DecodeJpegIntoTexture(Texture2D& texture, const uint8_t* data, size_t byteCount, bool compress,
                           TextureFormat format, dynamic_array<uint8_t>& scratch)
{
    return DecodeWith<JpegDecoder>(texture, data, byteCount, compress, format, scratch);
}

bool DecodePngIntoTexture(Texture2D& texture, const uint8_t* data, size_t byteCount, bool compress,
                          TextureFormat format, dynamic_array<uint8_t>& scratch)
{
    return DecodeWith<PngDecoder>(texture, data, byteCount, compress, format, scratch);
}

bool LoadImageIntoTexture(Texture2D& texture, const uint8_t* data, size_t byteCount, int compressRequest,
                          bool markNonReadable)
{
    texture.UnshareTextureData();
    const bool compress = compressRequest != 0 && GetGraphicsCaps().hasS3TC;
    dynamic_array<uint8_t> scratch(kMemTexture);
    bool decoded = false;
    if (data != nullptr && byteCount > 0)
    {
        // One byte chooses the decoder: JPEG files begin with 0xFF and the PNG signature with
        // 0x89. The library checks the rest, and a mismatch there ends in the error image like
        // unknown, empty or null data.
        if (data[0] == 0xFF)
            decoded = DecodeJpegIntoTexture(texture, data, byteCount, compress, kTexFormatRGB24, scratch);
        else if (data[0] == 0x89)
            decoded = DecodePngIntoTexture(texture, data, byteCount, compress, kTexFormatARGB32, scratch);
    }
    if (!decoded && !LoadErrorImage(texture))
        return false;
    // Only the compressed path fills DXT storage; any other DXT texture here has unfilled storage.
    const SharedTextureData* storage = texture.GetSharedTextureData();
    if (storage != nullptr && IsDXTFormat(storage->GetFormat()) && !(decoded && compress))
        return false;
    scratch.ClearAndDeallocate();
    if (markNonReadable)
    {
        texture.SetIsReadable(false);
        texture.SetKeepOnDevice(true);
    }
    return true;
}

bool LoadImage(Texture2D& texture, const uint8_t* data, size_t byteCount, int compressRequest, bool markNonReadable)
{
    if (!LoadImageIntoTexture(texture, data, byteCount, compressRequest, markNonReadable))
        return false;
    // Compressed levels were all built from the decoded pixels; only the others rebuild theirs.
    const SharedTextureData* storage = texture.GetSharedTextureData();
    // The stored format decides, not the request: a failed decode leaves the RGB24 error image,
    // which takes the rebuilding branch even when compression was asked for.
    if (storage != nullptr && IsCompressedTextureFormat(storage->GetFormat()))
        texture.ApplyUpload();
    else
        texture.ApplyWithMipRebuild();
    return true;
}
