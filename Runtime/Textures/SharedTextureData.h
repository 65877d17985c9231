#pragma once
// SharedTextureData: the CPU copy of a texture's pixels, shared by reference count between the
// texture, device uploads in flight and other subsystems. Holders on other threads may read it at
// any time; the texture writes only after making it private (Texture::UnshareTextureData), so a
// holder never sees it change.
//
// Layout: image i starts at i x image size; inside an image level 0 comes first and each smaller
// level follows (ComputeMipChainSize offsets). The buffer holds one pixel's bytes of slack after the
// images. The object is allocated under kMemTexture; release references with Release(kMemTexture).
#include <cstdint>

#include "Runtime/Core/Memory/dynamic_array.h"
#include "Runtime/Core/Threads/ThreadSharedObject.h"
#include "Runtime/Textures/ImageView.h"
#include "Runtime/Textures/TextureFormat.h"

class SharedTextureData : public ThreadSharedObject
{
public:
    // imageSize x imageCount must fit the caller's checks (Texture2D::InitTexture); fill sets every
    // byte to 205 so unwritten pixels are recognisable.
    SharedTextureData(MemoryLabel bufferLabel, int width, int height, TextureFormat format, int imageSize,
                      int imageCount, int mipCount, bool fill);
    // A private copy of other (buffer and sizes), reference count 1.
    explicit SharedTextureData(const SharedTextureData& other);

    int GetWidth() const { return m_Width; }
    int GetHeight() const { return m_Height; }
    TextureFormat GetFormat() const { return m_Format; }
    int GetImageSize() const { return m_ImageSize; }
    int GetImageCount() const { return m_ImageCount; }
    int GetMipCount() const { return m_MipCount; }
    uint8_t* GetData() { return m_Data.data(); }
    const uint8_t* GetData() const { return m_Data.data(); }
    // Bytes of the images (without the slack).
    size_t GetDataSize() const { return size_t(m_ImageSize) * size_t(m_ImageCount); }
    size_t GetBufferSize() const { return m_Data.size(); }
    // Levels whose bytes really lie inside one image: the mip count can name more levels than the
    // image size holds (a mip count derived from a larger device size).
    int GetStoredMipCount() const;
    // Start of one level of one image; the caller keeps to GetStoredMipCount.
    const uint8_t* GetLevelData(int imageIndex, int mip) const;

    // A view of one level of one image; false when the buffer is empty, the format is not one CPU
    // views take, or the level is not stored.
    bool GetImageView(ImageView& view, int imageIndex, int mip);
    // Fills destination from the stored level whose size best matches it (never past the stored
    // chain): scaled bilinearly with scale, else copied to the corner with its edges repeated.
    // Compressed levels are decoded first. False when nothing could be written.
    bool ExtractImage(const ImageView& destination, bool scale, int imageIndex) const;
    // The level of this storage that ExtractImage reads for a destination of the given size.
    int GetBestMatchingLevel(int destinationWidth, int destinationHeight) const;

private:
    dynamic_array<uint8_t> m_Data;
    int m_Width;
    int m_Height;
    TextureFormat m_Format;
    int m_ImageSize;
    int m_ImageCount;
    int m_MipCount;
};
