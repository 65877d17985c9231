/*
 * Chooses for each texture format whether its pixels go to GL unchanged, converted on the CPU or
 * decompressed, and performs the whole-texture and sub-rectangle uploads. GetUploadTextureFormat
 * and WarnIfCompressedFormatUnsupported have to agree: the first answers RGBA 32-bit for exactly
 * those compressed formats for which the second returns true. When the upload format differs from
 * the source format, levels pass one at a time through a scratch buffer filled by PrepareLevel;
 * otherwise GL reads the caller's pixels directly. Where immutable storage is used, it is
 * allocated before the first level is sent and may shorten the mip chain.
 */
#include "Runtime/GfxDevice/GLES/TextureFormatsGLES.h"

#include <algorithm>
#include <cstring>

#include "Runtime/Core/Memory/dynamic_array.h"
#include "Runtime/Core/Utilities/Logging.h"
#include "Runtime/GfxDevice/GLES/GLIncludes.h"
#include "Runtime/Textures/ImageOperations.h"
#include "Runtime/Textures/TextureDecompression.h"

namespace
{
bool InRange(TextureFormat f, int first, int last)
{
    return f >= first && f <= last;
}

// Both ends of each range are inclusive. Values in the gaps, such as 37 to 40, count as
// uncompressed and are handled by the switch in GetUploadTextureFormat.
bool IsDeviceCompressedFormat(TextureFormat f)
{
    return InRange(f, 10, 12) || InRange(f, 30, 36) || InRange(f, 41, 47) || InRange(f, 48, 59);
}

bool IsSupported(const GraphicsCaps& caps, TextureFormat f)
{
    // The bounds tests come first because f indexes the array; a value outside the table reads as
    // unsupported.
    return f >= 0 && f < kCapsTextureFormatCount && caps.textureFormatSupported[f] != 0;
}

int Level(int size, int level)
{
    // The clamp keeps the short side of a non-square chain at one pixel: for 16 x 2, level 3 is 2
    // x 1, since 2 >> 3 would be 0.
    return std::max(size >> level, 1);
}

// What a level that cannot be decoded shows: loud, so the fault is seen, and never stale memory.
const uint8_t kErrorColor[4] = {255, 0, 255, 255};

void FillErrorColor(uint8_t* rgba, size_t pixels)
{
    for (size_t i = 0; i < pixels; ++i)
        std::memcpy(rgba + i * 4, kErrorColor, 4);
}

// Produces one width x height x depth level of upload format into scratch: decoded, converted by the
// blitter, or (when neither applies) the error colour. Returns the pointer to upload.
const uint8_t* PrepareLevel(TextureFormat format, TextureFormat upload, bool decompress, const uint8_t* source,
                            size_t sliceBytes, int width, int height, int depth, uint8_t* scratch)
{
    // Slices are packed without gaps in source and scratch alike. The size is worked out again for
    // each level, so smaller levels reuse the start of the same scratch buffer.
    const size_t uploadSlice = ComputeTextureImageSize(width, height, upload);
    for (int slice = 0; slice < depth; ++slice)
    {
        const uint8_t* from = source + sliceBytes * static_cast<size_t>(slice);
        uint8_t* to = scratch + uploadSlice * static_cast<size_t>(slice);
        if (decompress)
        {
            // Decoders write RGBA bytes, the byte order of the RGBA 32-bit upload format.
            if (!DecompressTextureImage(format, width, height, from, sliceBytes, width, to))
                FillErrorColor(to, static_cast<size_t>(width) * height);
            // A decoded slice is already in the upload format, so it must not reach the blitter
            // below.
            continue;
        }
        // Both views use a tight row pitch of width times bytes per pixel. The const_cast only
        // satisfies ImageView's pointer type; the source view is the one read from.
        ImageView destination(width, height, width * GetBytesPerPixel(upload), upload, to);
        ImageView sourceView(width, height, width * GetBytesPerPixel(format), format, const_cast<uint8_t*>(from));
        // FillErrorColor writes four bytes per pixel, which is why it is limited to the RGBA
        // 32-bit format; in a format with smaller pixels it would run past the slice.
        if (!BlitImage(destination, sourceView, kBlitCopy) && upload == kTexFormatRGBA32)
            FillErrorColor(to, static_cast<size_t>(width) * height);
    }
    return scratch;
}

// The smallest level a block-compressed GL format keeps in immutable storage.
int MinimumStorageLevelSize(int dimension, uint32_t sizedFormat)
{
    switch (sizedFormat)
    {
    case GL_COMPRESSED_RGB_PVRTC_2BPPV1_IMG: case GL_COMPRESSED_RGBA_PVRTC_2BPPV1_IMG:
    case GL_COMPRESSED_SRGB_PVRTC_2BPPV1_EXT: case GL_COMPRESSED_SRGB_ALPHA_PVRTC_2BPPV1_EXT:
        return 16;
    case GL_COMPRESSED_RGB_PVRTC_4BPPV1_IMG: case GL_COMPRESSED_RGBA_PVRTC_4BPPV1_IMG:
    case GL_COMPRESSED_SRGB_PVRTC_4BPPV1_EXT: case GL_COMPRESSED_SRGB_ALPHA_PVRTC_4BPPV1_EXT:
        // Unlike the 2-bit formats above, the 4-bit ones have a limit that depends on the texture
        // dimension.
        return dimension == 2 ? 8 : 16;
    default:
        // The ETC2 and EAC enum values are contiguous in GL, so one range test covers them; ETC1
        // has a separate value and is tested by itself.
        if (sizedFormat == GL_ETC1_RGB8_OES || (sizedFormat >= GL_COMPRESSED_R11_EAC &&
                                                sizedFormat <= GL_COMPRESSED_SRGB8_ALPHA8_ETC2_EAC))
            return 4;
        return 1;
    }
}
} // namespace

bool WarnIfCompressedFormatUnsupported(const GraphicsCaps& caps, TextureFormat f)
{
    if (!IsDeviceCompressedFormat(f) || IsSupported(caps, f))
        return false;
    // Formats 41 to 44 and 48 to 59 match none of the named ranges and reach the last branch,
    // which prints the number instead of a family name.
    if (InRange(f, 30, 33))
        PrintToConsole("WARNING: PVRTC texture format is not supported, decompressing texture\n");
    else if (InRange(f, 10, 12))
        PrintToConsole("WARNING: DXT texture format is not supported, decompressing texture\n");
    else if (f == 34)
        PrintToConsole("WARNING: ETC texture format is not supported, decompressing texture\n");
    else if (InRange(f, 45, 47))
        PrintToConsole("WARNING: ETC2 texture format is not supported, decompressing texture\n");
    else if (InRange(f, 35, 36))
        PrintToConsole("WARNING: ATC texture format is not supported, decompressing texture\n");
    else
        PrintToConsole("WARNING: Compressed texture format (%d) is not supported, decompressing texture\n", f);
    return true;
}

TextureFormat GetUploadTextureFormat(const GraphicsCaps& caps, const GraphicsCapsGLES& gles, TextureFormat f)
{
    if (IsDeviceCompressedFormat(f))
        return IsSupported(caps, f) ? f : kTexFormatRGBA32;
    switch (f)
    {
    case kTexFormatAlpha8:
        // The conversion applies to desktop GL levels with a bgraSupportLevel other than 2. Level
        // 2 is also the value at which UploadTextureImages sets a swizzle, so there the format
        // goes up as it is.
        return gles.bgraSupportLevel != 2 && IsGLLevelDesktop(gles.level) ? kTexFormatRGBA32 : f;
    case kTexFormatARGB4444: return kTexFormatRGBA4444;
    case kTexFormatARGB32: return kTexFormatRGBA32;
    case kTexFormatARGBFloat: return IsSupported(caps, f) ? f : kTexFormatRGBA32;
    case kTexFormatBGR24: return kTexFormatRGB24;
    case kTexFormatBGRA32: return IsSupported(caps, f) ? f : kTexFormatRGBA32;
    default: return f;
    }
}

int AllocateTextureStorageLevels(GLApi& api, int dimension, uint32_t sizedFormat, int width, int height, int depth,
                                 int levels)
{
    if (levels >= 2)
    {
        // Counted on the texture's own chain, so a short chain whose levels are all block-sized or
        // larger keeps them all (subtracting the block's level count assumes a full chain).
        const int block = MinimumStorageLevelSize(dimension, sizedFormat);
        // Level 0 is kept whatever its size, and the longer side decides for the others. A 64 x 32
        // PVRTC 2-bit texture with 7 levels has longer sides 64, 32, 16, 8 and so on against a
        // block of 16, so 3 levels are kept.
        int kept = 1;
        while (kept < levels && std::max(width >> kept, height >> kept) >= block)
            ++kept;
        levels = kept;
    }
    const GLenum target = api.Tables().TextureTarget(dimension);
    GLint immutable = 0;
    GL_CALL_ON(api, glGetTexParameteriv)(target, GL_TEXTURE_IMMUTABLE_FORMAT, &immutable);
    // GL refuses to specify storage twice for an immutable texture. A repeated upload therefore
    // only needs the trimmed level count, so that it stays within the levels that exist.
    if (immutable == 1)
        return levels;
    if (dimension == 3)
        GL_CALL_ON(api, glTexStorage3D)(target, levels, sizedFormat, width, height, depth);
    else
        GL_CALL_ON(api, glTexStorage2D)(target, levels, sizedFormat, width, height);
    // GL takes the index of the last level, not a count: 3 kept levels give 2.
    if (api.Caps().hasTextureMaxLevel)
        GL_CALL_ON(api, glTexParameteri)(target, GL_TEXTURE_MAX_LEVEL, levels - 1);
    return levels;
}

size_t UploadTextureImages(GLApi& api, const GraphicsCaps& caps, GLuint texture, int dimension, TextureFormat format,
                           const uint8_t* pixels, size_t faceStride, int width, int height, int depth, int mipCount,
                           int colorSpace)
{
    GraphicsCapsGLES& gles = api.Caps();
    // The binding has to come first, because the swizzle and storage calls below act on the bound
    // texture.
    api.BindTextureOnUnit(0, texture, dimension);
    const bool swizzled = format == kTexFormatAlpha8 || format == kTexFormatBGR24 || format == kTexFormatAlpha16 ||
                          format == kTexFormatBGRA32;
    // The swizzle is looked up by the source format, not the upload format, and the bound on
    // format protects the table index.
    if (gles.bgraSupportLevel == 2 && swizzled && format < kGLTextureFormatCount)
        api.SetSwizzle(dimension, static_cast<int>(api.Tables().textureFormat[format].swizzle));

    const TextureFormat upload = GetUploadTextureFormat(caps, gles, format);
    const bool decompress = WarnIfCompressedFormatUnsupported(caps, format);
    const bool sRGB = colorSpace == 1 || colorSpace == 2;
    if (depth < 1)
        depth = 1;

    // The range tests on upload must precede the flag test, which indexes the table with it.
    const bool storage = gles.hasTextureStorage && upload > 0 && upload < kGLTextureFormatCount &&
                         (api.Tables().textureFormat[upload].flags & GLTextureFormatDesc::kStorage) != 0;
    if (storage)
    {
        // The kept count replaces mipCount, so the loop below sends no level that storage lacks,
        // and the returned byte count covers the kept levels only.
        const GLTextureFormatDesc& desc = api.Tables().textureFormat[upload];
        mipCount = AllocateTextureStorageLevels(api, dimension, sRGB ? desc.uploadFormatSRGB : desc.uploadFormat,
                                                width, height, depth, mipCount);
    }

    dynamic_array<uint8_t> scratch(kMemTexture);
    if (decompress || upload != format)
    {
        // Level 0 is the largest level, so a buffer for it at full depth holds the others too. If
        // no conversion is needed the buffer stays empty, which the level loop takes as the sign
        // to upload straight from the source.
        const int m = GetMinTextureDimension(upload);
        scratch.resize_uninitialized(ComputeTextureImageSize(std::max(width, m), std::max(height, m), upload) *
                                     static_cast<size_t>(depth));
    }

    static const GLenum kCubeFaces[6] = {GL_TEXTURE_CUBE_MAP_POSITIVE_X, GL_TEXTURE_CUBE_MAP_NEGATIVE_X,
                                         GL_TEXTURE_CUBE_MAP_POSITIVE_Y, GL_TEXTURE_CUBE_MAP_NEGATIVE_Y,
                                         GL_TEXTURE_CUBE_MAP_POSITIVE_Z, GL_TEXTURE_CUBE_MAP_NEGATIVE_Z};
    const int faces = dimension == 4 ? 6 : 1;
    size_t consumed = 0;
    for (int face = 0; face < faces; ++face)
    {
        const GLenum target = dimension == 4 ? kCubeFaces[face] : api.Tables().TextureTarget(dimension);
        // Each face starts at its own multiple of faceStride, so trimmed levels or padding at the
        // end of one face do not shift the next.
        size_t offset = faceStride * static_cast<size_t>(face);
        for (int level = 0; level < mipCount; ++level)
        {
            const int w = Level(width, level), h = Level(height, level);
            // Only 3D textures halve their depth from level to level; 2D textures and cube faces
            // are sent as one slice.
            const int d = dimension == 3 ? Level(depth, level) : 1;
            const size_t sliceBytes = ComputeTextureImageSize(w, h, format);
            const uint8_t* source = pixels + offset;
            const uint8_t* data = source;
            size_t dataBytes = sliceBytes * static_cast<size_t>(d);
            if (!scratch.empty())
            {
                data = PrepareLevel(format, upload, decompress, source, sliceBytes, w, h, d, scratch.data());
                dataBytes = ComputeTextureImageSize(w, h, upload) * static_cast<size_t>(d);
            }
            api.UploadImage(target, dimension, level, upload, sRGB, w, h, d, dataBytes, data);
            // The step is measured in the source format, even when dataBytes describes a converted
            // level of another size.
            offset += sliceBytes * static_cast<size_t>(d);
        }
        consumed += offset - faceStride * static_cast<size_t>(face);
    }
    return consumed;
}

void UploadTextureSubImage(GLApi& api, const GraphicsCaps& caps, GLuint texture, TextureFormat format,
                           const uint8_t* pixels, int mipLevel, int x, int y, int width, int height, int colorSpace)
{
    GraphicsCapsGLES& gles = api.Caps();
    api.BindTextureOnUnit(0, texture, 2);
    const bool sRGB = colorSpace == 1 || colorSpace == 2;
    const TextureFormat upload = GetUploadTextureFormat(caps, gles, format);
    // With equal formats no conversion is needed, so the caller's rectangle is sent without a
    // scratch copy.
    if (upload == format)
    {
        api.UploadSubImage(texture, 2, mipLevel, format, sRGB, x, y, 0, width, height, 1,
                           ComputeTextureImageSize(width, height, format), pixels);
        return;
    }
    const bool decompress = WarnIfCompressedFormatUnsupported(caps, format);
    const int m = GetMinTextureDimension(upload);
    // The scratch buffer is rounded up to the smallest dimension of the upload format, while the
    // conversion and the upload below keep the real width and height.
    const int w = std::max(width, m), h = std::max(height, m);
    dynamic_array<uint8_t> scratch(kMemTexture);
    scratch.resize_uninitialized(ComputeTextureImageSize(w, h, upload));
    PrepareLevel(format, upload, decompress, pixels, ComputeTextureImageSize(width, height, format), width, height, 1,
                 scratch.data());
    api.UploadSubImage(texture, 2, mipLevel, upload, sRGB, x, y, 0, width, height, 1,
                       ComputeTextureImageSize(width, height, upload), scratch.data());
}
