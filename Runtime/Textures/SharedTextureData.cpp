/*
 * Keeps a texture's images and mip levels in one CPU buffer and hands levels out as views or as
 * copies fitted to a destination. GetStoredMipCount limits which levels may be addressed;
 * GetImageView and ExtractImage respect it before GetLevelData turns image and level into an
 * address, which it does without any check of its own. ExtractImage also picks the level and
 * decodes compressed data before blitting.
 */
#include "Runtime/Textures/SharedTextureData.h"

#include <algorithm>
#include <cstring>

#include "Runtime/Textures/ImageOperations.h"
#include "Runtime/Textures/TextureDecompression.h"

namespace
{
// Returns the exponent of the smallest power of two not below value: 5 and 8 both give 3, and 1 or
// less gives 0. The bound of 31 keeps the shift within a signed int.
int CeilLog2(int value)
{
    int bits = 0;
    while (bits < 31 && (1 << bits) < value)
        ++bits;
    return bits;
}
} // namespace

SharedTextureData::SharedTextureData(MemoryLabel bufferLabel, int width, int height, TextureFormat format,
                                     int imageSize, int imageCount, int mipCount, bool fill)
    : m_Data(bufferLabel), m_Width(width), m_Height(height), m_Format(format), m_ImageSize(imageSize),
      m_ImageCount(imageCount), m_MipCount(mipCount)
{
    m_Data.resize_uninitialized(GetDataSize() + size_t(GetBytesPerPixel(format)));
    if (fill && !m_Data.empty())
        std::memset(m_Data.data(), 205, m_Data.size());
}

// The base is default-constructed instead of copied, so the new object does not take over the
// reference count of the other one.
SharedTextureData::SharedTextureData(const SharedTextureData& other)
    : ThreadSharedObject(), m_Data(other.m_Data), m_Width(other.m_Width), m_Height(other.m_Height),
      m_Format(other.m_Format), m_ImageSize(other.m_ImageSize), m_ImageCount(other.m_ImageCount),
      m_MipCount(other.m_MipCount)
{
}

int SharedTextureData::GetStoredMipCount() const
{
    int levels = std::min(m_MipCount, CalculateMipMapCount(m_Width, m_Height, 1));
    // Levels are dropped from the small end until the chain fits into one image. The result is 0
    // when not even level 0 fits, and then both GetImageView and ExtractImage fail.
    while (levels > 0 && ComputeMipChainSize(m_Width, m_Height, m_Format, levels) > size_t(m_ImageSize))
        --levels;
    return levels;
}

const uint8_t* SharedTextureData::GetLevelData(int imageIndex, int mip) const
{
    return m_Data.data() + size_t(imageIndex) * size_t(m_ImageSize) +
           ComputeMipChainSize(m_Width, m_Height, m_Format, mip);
}

bool SharedTextureData::GetImageView(ImageView& view, int imageIndex, int mip)
{
    if (m_Data.empty() || IsCompressedTextureFormat(m_Format) || !IsImageViewFormat(m_Format))
        return false;
    if (imageIndex < 0 || imageIndex >= m_ImageCount || mip < 0 || mip >= GetStoredMipCount())
        return false;
    const int width = std::max(1, m_Width >> mip);
    const int height = std::max(1, m_Height >> mip);
    view.Init(width, height, width * GetBytesPerPixel(m_Format), m_Format,
              const_cast<uint8_t*>(GetLevelData(imageIndex, mip)));
    return true;
}

int SharedTextureData::GetBestMatchingLevel(int destinationWidth, int destinationHeight) const
{
    // The axis that needs more reduction decides. A 256 by 256 texture read for a 256 by 64
    // destination skips max(8 - 8, 8 - 6) = 2 levels and uses the 64 by 64 one. The 0 covers
    // destinations larger than the texture.
    int skip =
        std::max({CeilLog2(m_Width) - CeilLog2(destinationWidth), CeilLog2(m_Height) - CeilLog2(destinationHeight), 0});
    return std::min(skip, std::max(GetStoredMipCount() - 1, 0));
}

bool SharedTextureData::ExtractImage(const ImageView& destination, bool scale, int imageIndex) const
{
    if (GetStoredMipCount() == 0 || imageIndex < 0 || imageIndex >= m_ImageCount)
        return false;
    const int mip = GetBestMatchingLevel(destination.GetWidth(), destination.GetHeight());
    const int width = std::max(1, m_Width >> mip);
    const int height = std::max(1, m_Height >> mip);
    const uint8_t* level = GetLevelData(imageIndex, mip);

    ImageView source;
    // Declared outside the branch because source may refer to its pixels until the blit is done.
    OwnedImage decoded;
    if (IsCompressedTextureFormat(m_Format))
    {
        // Both sides are rounded up to a multiple of four, so a 10 by 6 level decodes into 12 by 8
        // and the sub-image cuts it back. The decoder is told the width but not the row length,
        // hence the check that rows have no padding.
        decoded = OwnedImage((width + 3) & ~3, (height + 3) & ~3, kTexFormatRGBA32);
        if (decoded.GetRowBytes() != decoded.GetWidth() * 4 ||
            !DecompressTextureImage(m_Format, width, height, level, ComputeTextureImageSize(width, height, m_Format),
                                    decoded.GetWidth(), decoded.GetData()))
            return false;
        source = decoded.GetSubImage(0, 0, width, height);
    }
    else if (IsImageViewFormat(m_Format))
        source.Init(width, height, width * GetBytesPerPixel(m_Format), m_Format, const_cast<uint8_t*>(level));
    else
        return false;

    if (scale)
        return BlitImage(destination, source, kBlitBilinear);
    if (!BlitImage(destination, source, kBlitCopy))
        return false;
    PadImageEdges(destination, width, height);
    return true;
}
