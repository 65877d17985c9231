/*
 * Describes pixel and vertex formats and computes how many bytes rows and images of them take. A
 * single table holds the name and layout of each known pixel format; the info and name lookups
 * search it, and the row and image sizes are derived from the info. There is no mutable state, so
 * the functions can be called in any order and from any thread.
 */
#include "Platform/Metal/MetalTypes.h"

namespace mtl
{
namespace
{
struct FormatRow
{
    PixelFormat format;
    const char* name;
    PixelFormatInfo info;
};

// bytesPerPixel, blockWidth, blockHeight, blockBytes, depth, stencil, sRGB, valid
constexpr PixelFormatInfo Plain(uint32_t bytes, bool srgb = false)
{
    // An uncompressed format is a block of one pixel, so block arithmetic such as the row count in
    // PixelFormatImageBytes works for it unchanged.
    return {bytes, 1, 1, bytes, false, false, srgb, true};
}
constexpr PixelFormatInfo Block(uint32_t w, uint32_t h, uint32_t bytes, bool srgb = false)
{
    // Zero bytes per pixel marks a format that has no single-pixel size: PixelFormatRowBytes then
    // counts blocks, and EncodeClearValue refuses the format.
    return {0, w, h, bytes, false, false, srgb, true};
}

const FormatRow kFormats[] = {
    {PixelFormatA8Unorm, "A8Unorm", Plain(1)},
    {PixelFormatR8Unorm, "R8Unorm", Plain(1)},
    {PixelFormatR8Unorm_sRGB, "R8Unorm_sRGB", Plain(1, true)},
    {PixelFormatR16Unorm, "R16Unorm", Plain(2)},
    {PixelFormatR16Float, "R16Float", Plain(2)},
    {PixelFormatB5G6R5Unorm, "B5G6R5Unorm", Plain(2)},
    {PixelFormatA1BGR5Unorm, "A1BGR5Unorm", Plain(2)},
    {PixelFormatABGR4Unorm, "ABGR4Unorm", Plain(2)},
    {PixelFormatR32Uint, "R32Uint", Plain(4)},
    {PixelFormatR32Float, "R32Float", Plain(4)},
    {PixelFormatRG16Float, "RG16Float", Plain(4)},
    {PixelFormatRGBA8Unorm, "RGBA8Unorm", Plain(4)},
    {PixelFormatRGBA8Unorm_sRGB, "RGBA8Unorm_sRGB", Plain(4, true)},
    {PixelFormatBGRA8Unorm, "BGRA8Unorm", Plain(4)},
    {PixelFormatBGRA8Unorm_sRGB, "BGRA8Unorm_sRGB", Plain(4, true)},
    {PixelFormatRGB10A2Unorm, "RGB10A2Unorm", Plain(4)},
    {PixelFormatRG11B10Float, "RG11B10Float", Plain(4)},
    {PixelFormatRG32Uint, "RG32Uint", Plain(8)},
    {PixelFormatRG32Float, "RG32Float", Plain(8)},
    {PixelFormatRGBA16Float, "RGBA16Float", Plain(8)},
    {PixelFormatRGBA32Uint, "RGBA32Uint", Plain(16)},
    {PixelFormatRGBA32Float, "RGBA32Float", Plain(16)},
    // PVRTC: 8-byte blocks of 8 x 4 (2 bpp) or 4 x 4 (4 bpp) pixels.
    {PixelFormatPVRTC_RGB_2BPP, "PVRTC_RGB_2BPP", Block(8, 4, 8)},
    {PixelFormatPVRTC_RGB_2BPP_sRGB, "PVRTC_RGB_2BPP_sRGB", Block(8, 4, 8, true)},
    {PixelFormatPVRTC_RGB_4BPP, "PVRTC_RGB_4BPP", Block(4, 4, 8)},
    {PixelFormatPVRTC_RGB_4BPP_sRGB, "PVRTC_RGB_4BPP_sRGB", Block(4, 4, 8, true)},
    {PixelFormatPVRTC_RGBA_2BPP, "PVRTC_RGBA_2BPP", Block(8, 4, 8)},
    {PixelFormatPVRTC_RGBA_2BPP_sRGB, "PVRTC_RGBA_2BPP_sRGB", Block(8, 4, 8, true)},
    {PixelFormatPVRTC_RGBA_4BPP, "PVRTC_RGBA_4BPP", Block(4, 4, 8)},
    {PixelFormatPVRTC_RGBA_4BPP_sRGB, "PVRTC_RGBA_4BPP_sRGB", Block(4, 4, 8, true)},
    {PixelFormatEAC_R11Unorm, "EAC_R11Unorm", Block(4, 4, 8)},
    {PixelFormatEAC_R11Snorm, "EAC_R11Snorm", Block(4, 4, 8)},
    {PixelFormatEAC_RG11Unorm, "EAC_RG11Unorm", Block(4, 4, 16)},
    {PixelFormatEAC_RG11Snorm, "EAC_RG11Snorm", Block(4, 4, 16)},
    {PixelFormatEAC_RGBA8, "EAC_RGBA8", Block(4, 4, 16)},
    {PixelFormatEAC_RGBA8_sRGB, "EAC_RGBA8_sRGB", Block(4, 4, 16, true)},
    {PixelFormatETC2_RGB8, "ETC2_RGB8", Block(4, 4, 8)},
    {PixelFormatETC2_RGB8_sRGB, "ETC2_RGB8_sRGB", Block(4, 4, 8, true)},
    {PixelFormatETC2_RGB8A1, "ETC2_RGB8A1", Block(4, 4, 8)},
    {PixelFormatETC2_RGB8A1_sRGB, "ETC2_RGB8A1_sRGB", Block(4, 4, 8, true)},
    {PixelFormatDepth32Float, "Depth32Float", {4, 1, 1, 4, true, false, false, true}},
    {PixelFormatStencil8, "Stencil8", {1, 1, 1, 1, false, true, false, true}},
};

// Null for a format without a row; both lookups below turn that into a fallback value, so callers
// never see the null.
const FormatRow* FindRow(PixelFormat format)
{
    for (const FormatRow& row : kFormats)
        if (row.format == format)
            return &row;
    return nullptr;
}

// A range test: it holds only while the PVRTC values are contiguous in the enum, with these two as
// first and last. A format inserted between them would be given the two-block minimum as well.
bool IsPVRTC(PixelFormat format)
{
    return format >= PixelFormatPVRTC_RGB_2BPP && format <= PixelFormatPVRTC_RGBA_4BPP_sRGB;
}
} // namespace

PixelFormatInfo GetPixelFormatInfo(PixelFormat format)
{
    const FormatRow* row = FindRow(format);
    // The fallback keeps a block size of 1 x 1 because the size functions divide by it; with zero
    // block bytes, an unknown format simply measures 0 bytes.
    return row != nullptr ? row->info : PixelFormatInfo{0, 1, 1, 0, false, false, false, false};
}

const char* PixelFormatName(PixelFormat format)
{
    const FormatRow* row = FindRow(format);
    return row != nullptr ? row->name : "Invalid";
}

size_t PixelFormatRowBytes(PixelFormat format, uint32_t width)
{
    const PixelFormatInfo info = GetPixelFormatInfo(format);
    if (info.bytesPerPixel != 0)
        return size_t(width) * info.bytesPerPixel;
    // A partly covered block is stored whole, so the count rounds up: 5 pixels of ETC2_RGB8 need
    // (5 + 3) / 4 = 2 blocks, 16 bytes.
    uint32_t blocks = (width + info.blockWidth - 1) / info.blockWidth;
    // PVRTC data has at least two blocks in each direction. An 8 pixel wide 2 bpp row covers one
    // block but takes 2 * 8 = 16 bytes.
    if (IsPVRTC(format) && blocks < 2)
        blocks = 2;
    return size_t(blocks) * info.blockBytes;
}

size_t PixelFormatImageBytes(PixelFormat format, uint32_t width, uint32_t height)
{
    const PixelFormatInfo info = GetPixelFormatInfo(format);
    // Rows of blocks, not of pixels, for compressed formats. With the same PVRTC minimum, an 8 x 4
    // image at 2 bpp has 2 rows of 16 bytes, 32 in all.
    uint32_t rows = (height + info.blockHeight - 1) / info.blockHeight;
    if (IsPVRTC(format) && rows < 2)
        rows = 2;
    return PixelFormatRowBytes(format, width) * rows;
}

// The size of the components alone, without padding: Half3 is 6 bytes and Float3 is 12. Zero
// stands for a format not listed here, so a caller can use it to detect an invalid one.
uint32_t VertexFormatBytes(VertexFormat format)
{
    switch (format)
    {
    case VertexFormatUChar2:
        return 2;
    case VertexFormatUChar3:
        return 3;
    case VertexFormatUChar4:
    case VertexFormatUChar4Normalized:
        return 4;
    case VertexFormatHalf2:
        return 4;
    case VertexFormatHalf3:
        return 6;
    case VertexFormatHalf4:
        return 8;
    case VertexFormatFloat:
        return 4;
    case VertexFormatFloat2:
        return 8;
    case VertexFormatFloat3:
        return 12;
    case VertexFormatFloat4:
        return 16;
    default:
        return 0;
    }
}
} // namespace mtl
