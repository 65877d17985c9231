/*
 * Allocates the memory behind buffers and textures and copies pixel regions in and out. A texture
 * fixes its slice, level and sample counts on construction and builds one zeroed byte image for
 * each combination. Writes and reads of a region go through the same bounds check, which reports
 * to the device and refuses, before pixel coordinates become byte offsets. Stored rows and depth
 * planes are tightly packed, so the pitches a caller passes describe only the caller's memory.
 */
#include "Platform/Metal/MetalResources.h"

#include <cstring>

#include "Platform/Metal/MetalDevice.h"

namespace mtl
{
// A length of 0 still allocates one byte, while Length() stays 0 and nothing is copied.
Buffer::Buffer(Device& device, size_t length, const void* bytes)
    : m_Device(&device), m_Length(length), m_Bytes(new uint8_t[length == 0 ? 1 : length])
{
    if (bytes != nullptr && length != 0)
        std::memcpy(m_Bytes.get(), bytes, length);
}

// Cubes get six slices whatever arrayLength says; other types take arrayLength as it is.
Texture::Texture(Device& device, const TextureDescriptor& descriptor)
    : m_Device(&device), m_Descriptor(descriptor),
      m_SliceCount(descriptor.textureType == TextureTypeCube ? 6 : descriptor.arrayLength)
{
    const uint32_t samples = m_Descriptor.sampleCount;
    // The table must have its full size before the loops index it: a cube with 3 levels and 1
    // sample needs 6 * 3 * 1 = 18 images.
    m_Subresources.resize(size_t(m_SliceCount) * m_Descriptor.mipmapLevelCount * samples);
    for (uint32_t slice = 0; slice < m_SliceCount; ++slice)
        for (uint32_t level = 0; level < m_Descriptor.mipmapLevelCount; ++level)
            for (uint32_t sample = 0; sample < samples; ++sample)
                m_Subresources[SubresourceIndex(slice, level, sample)].assign(ImageBytes(level), 0);
}

// Each level halves the size, rounding down but not below 1: a width of 5 gives 5, 2, 1, 1. The
// level must be below 32, as a wider shift is undefined.
uint32_t Texture::LevelWidth(uint32_t level) const
{
    const uint32_t w = m_Descriptor.width >> level;
    return w == 0 ? 1 : w;
}
uint32_t Texture::LevelHeight(uint32_t level) const
{
    const uint32_t h = m_Descriptor.height >> level;
    return h == 0 ? 1 : h;
}
// Only 3D textures have depth planes that shrink with the level; the others count as one plane,
// whatever the descriptor's depth.
uint32_t Texture::LevelDepth(uint32_t level) const
{
    if (m_Descriptor.textureType != TextureType3D)
        return 1;
    const uint32_t d = m_Descriptor.depth >> level;
    return d == 0 ? 1 : d;
}

size_t Texture::ImageBytes(uint32_t level) const
{
    return PixelFormatImageBytes(m_Descriptor.pixelFormat, LevelWidth(level), LevelHeight(level)) * LevelDepth(level);
}

// With 3 levels and 4 samples, slice 1, level 2, sample 3 is image (1 * 3 + 2) * 4 + 3 = 23.
// Nothing is checked here, so callers pass indices already in range.
size_t Texture::SubresourceIndex(uint32_t slice, uint32_t level, uint32_t sample) const
{
    return (size_t(slice) * m_Descriptor.mipmapLevelCount + level) * m_Descriptor.sampleCount + sample;
}

// The pointer stays good for the texture's lifetime, because the images are sized once in the
// constructor.
uint8_t* Texture::ImageData(uint32_t slice, uint32_t level, uint32_t sample)
{
    if (slice >= m_SliceCount || level >= m_Descriptor.mipmapLevelCount || sample >= m_Descriptor.sampleCount)
        return nullptr;
    return m_Subresources[SubresourceIndex(slice, level, sample)].data();
}

const uint8_t* Texture::ImageData(uint32_t slice, uint32_t level, uint32_t sample) const
{
    return const_cast<Texture*>(this)->ImageData(slice, level, sample);
}

// Level and slice are tested first, since the level sizes used after that shift by the level.
bool Texture::CheckRegion(const Region& region, uint32_t level, uint32_t slice, const char* operation) const
{
    if (level >= m_Descriptor.mipmapLevelCount || slice >= m_SliceCount)
    {
        m_Device->ReportValidationError("%s: level %u slice %u outside texture \"%s\" (%u levels, %u slices)",
                                        operation, level, slice, Label().c_str(), m_Descriptor.mipmapLevelCount,
                                        m_SliceCount);
        return false;
    }
    // The sums are 64-bit so that a huge origin cannot wrap: 4294967295 + 2 would be 1 in 32 bits
    // and pass.
    const uint64_t right = uint64_t(region.origin.x) + region.size.width;
    const uint64_t top = uint64_t(region.origin.y) + region.size.height;
    const uint64_t back = uint64_t(region.origin.z) + region.size.depth;
    if (right > LevelWidth(level) || top > LevelHeight(level) || back > LevelDepth(level))
    {
        m_Device->ReportValidationError(
            "%s: region (%u, %u, %u) + (%u x %u x %u) outside level %u of \"%s\" (%u x %u x %u)", operation,
            region.origin.x, region.origin.y, region.origin.z, region.size.width, region.size.height, region.size.depth,
            level, Label().c_str(), LevelWidth(level), LevelHeight(level), LevelDepth(level));
        return false;
    }
    // The region copies address sample 0 alone, so multisampled textures are refused.
    if (m_Descriptor.sampleCount > 1)
    {
        m_Device->ReportValidationError("%s: texture \"%s\" is multisampled", operation, Label().c_str());
        return false;
    }
    return true;
}

namespace
{
// Block formats are addressed in whole blocks: origins must sit on block edges.
struct BlockGeometry
{
    uint32_t blockWidth, blockHeight, blockBytes;
};
BlockGeometry Geometry(PixelFormat format)
{
    const PixelFormatInfo info = GetPixelFormatInfo(format);
    return {info.blockWidth, info.blockHeight, info.blockBytes};
}
} // namespace

void Texture::ReplaceRegion(const Region& region, uint32_t level, uint32_t slice, const void* bytes, size_t bytesPerRow,
                            size_t bytesPerImage)
{
    if (bytes == nullptr || !CheckRegion(region, level, slice, "replaceRegion"))
        return;
    const BlockGeometry g = Geometry(m_Descriptor.pixelFormat);
    uint8_t* image = ImageData(slice, level);
    const size_t levelRowBytes = PixelFormatRowBytes(m_Descriptor.pixelFormat, LevelWidth(level));
    const size_t levelImageBytes =
        PixelFormatImageBytes(m_Descriptor.pixelFormat, LevelWidth(level), LevelHeight(level));
    const uint32_t blockX = region.origin.x / g.blockWidth;
    const uint32_t blockY = region.origin.y / g.blockHeight;
    const size_t copyRowBytes = PixelFormatRowBytes(m_Descriptor.pixelFormat, region.size.width);
    // Dividing the image's bytes by a row's bytes counts rows of blocks: 16 x 16 pixels in 4 x 4
    // blocks of 8 bytes make 128 / 32 = 4 rows.
    const uint32_t rows =
        uint32_t(PixelFormatImageBytes(m_Descriptor.pixelFormat, region.size.width, region.size.height) /
                 (copyRowBytes == 0 ? 1 : copyRowBytes));
    // The row pitch is settled first because the default image pitch is derived from it.
    if (bytesPerRow == 0)
        bytesPerRow = copyRowBytes;
    if (bytesPerImage == 0)
        bytesPerImage = bytesPerRow * rows;
    // CheckRegion compared pixels; this compares whole blocks with the level's storage. It runs
    // before the first copy, so a refused call leaves the image unchanged.
    if (bytesPerRow < copyRowBytes || region.origin.x % g.blockWidth != 0 || region.origin.y % g.blockHeight != 0 ||
        size_t(blockX) * g.blockBytes + copyRowBytes > levelRowBytes ||
        (size_t(blockY) + rows) * levelRowBytes > levelImageBytes)
    {
        m_Device->ReportValidationError("replaceRegion: row pitch %zu or block alignment does not fit \"%s\"",
                                        bytesPerRow, Label().c_str());
        return;
    }
    const uint8_t* source = static_cast<const uint8_t*>(bytes);
    for (uint32_t z = 0; z < region.size.depth; ++z)
    {
        uint8_t* plane = image + size_t(region.origin.z + z) * levelImageBytes;
        for (uint32_t row = 0; row < rows; ++row)
            std::memcpy(plane + (blockY + row) * levelRowBytes + size_t(blockX) * g.blockBytes,
                        source + z * bytesPerImage + row * bytesPerRow, copyRowBytes);
    }
}

void Texture::GetBytes(void* destination, size_t bytesPerRow, const Region& region, uint32_t level) const
{
    if (destination == nullptr || !CheckRegion(region, level, 0, "getBytes"))
        return;
    const PixelFormatInfo info = GetPixelFormatInfo(m_Descriptor.pixelFormat);
    // Block formats are refused here, and one call reads one depth plane, which origin.z selects.
    if (info.bytesPerPixel == 0 || region.size.depth != 1)
    {
        m_Device->ReportValidationError("getBytes: \"%s\" is not a plain 2D image", Label().c_str());
        return;
    }
    const size_t copyRowBytes = size_t(region.size.width) * info.bytesPerPixel;
    // A pitch of 0 is not taken as tightly packed here, unlike in ReplaceRegion: it is refused for
    // a region with any width.
    if (bytesPerRow < copyRowBytes)
    {
        m_Device->ReportValidationError("getBytes: row pitch %zu below %zu", bytesPerRow, copyRowBytes);
        return;
    }
    const uint8_t* image =
        ImageData(0, level) + size_t(region.origin.z) * PixelFormatImageBytes(m_Descriptor.pixelFormat,
                                                                              LevelWidth(level), LevelHeight(level));
    const size_t levelRowBytes = PixelFormatRowBytes(m_Descriptor.pixelFormat, LevelWidth(level));
    uint8_t* out = static_cast<uint8_t*>(destination);
    for (uint32_t row = 0; row < region.size.height; ++row)
        std::memcpy(out + row * bytesPerRow,
                    image + (region.origin.y + row) * levelRowBytes + size_t(region.origin.x) * info.bytesPerPixel,
                    copyRowBytes);
}
} // namespace mtl
