#pragma once
// CPU images that carry pixels between textures, decoders, screenshots, the software blitter and the
// graphics device. ImageView describes pixels someone else owns; OwnedImage has the same layout and
// owns its buffer, so it passes wherever a view is expected.
//
// Row 0 is the bottom row of the texture image; rows follow in increasing address order, rowBytes
// apart. A view holds data only for a positive size and an image-view format (IsImageViewFormat):
// compressed textures and formats without a CPU layout give empty views, and every operation on an
// empty view does nothing. That is how callers learn that a texture has no CPU pixels.
//
// Threads: none of this locks. A view may be read from several threads at once; writes to one image
// are the caller's to serialise. An ImageView never outlives the pixels it points to.
#include <cstddef>
#include <cstdint>

#include "Runtime/Textures/SoftwareBlitter.h"
#include "Runtime/Textures/TextureFormat.h"

class ImageView
{
public:
    ImageView() = default;
    ImageView(int width, int height, int rowBytes, TextureFormat format, void* data)
    {
        Init(width, height, rowBytes, format, data);
    }
    // Stores the numbers unchanged; keeps data only for a positive size and an image-view format.
    void Init(int width, int height, int rowBytes, TextureFormat format, void* data);

    TextureFormat GetFormat() const { return m_Format; }
    int GetWidth() const { return m_Width; }
    int GetHeight() const { return m_Height; }
    int GetRowBytes() const { return m_RowBytes; }
    uint8_t* GetData() const { return m_Data; }
    bool IsEmpty() const { return m_Data == nullptr; }
    uint8_t* GetRow(int y) const { return m_Data + ptrdiff_t(y) * m_RowBytes; }

    // The rectangle clamped to this view (a negative x or y is clamped, not taken off the size), with
    // this view's format and rowBytes. An empty view gives an empty view of its format.
    ImageView GetSubImage(int x, int y, int width, int height) const;
    // Reverses the order of the rows in place.
    void FlipVertically() const;
    // The view as the software blitter describes it.
    BlitterImage ToBlitterImage() const;

protected:
    TextureFormat m_Format = kTexFormatNone;
    int m_Width = 0;
    int m_Height = 0;
    int m_RowBytes = 0;
    uint8_t* m_Data = nullptr;
};

// An image that owns its pixels: rows tightly packed (rowBytes = width x bytes per pixel), a buffer
// of rowBytes x height + 16 bytes aligned to 16 from the Texture label, not initialised. Rows longer
// than INT32_MAX bytes are refused (empty image, logged). Move-only.
class OwnedImage : public ImageView
{
public:
    OwnedImage() = default;
    OwnedImage(int width, int height, TextureFormat format);
    ~OwnedImage();
    OwnedImage(OwnedImage&& other) noexcept;
    OwnedImage& operator=(OwnedImage&& other) noexcept;
    OwnedImage(const OwnedImage&) = delete;
    OwnedImage& operator=(const OwnedImage&) = delete;

    // Changes size and format. The buffer and its contents stay when the size measure (rowBytes x
    // height + bytes per pixel) is unchanged, or when exactSize is false and the old one is at least as
    // large: repeated read-backs of one size never reallocate. Otherwise the buffer is replaced by an
    // uninitialised one (or none, for a size or format that allows none).
    void Reformat(int width, int height, TextureFormat format, bool exactSize);
    // Takes source's size, format and pixels (mode 0 blit). Nothing when source is this image.
    void CopyFrom(const ImageView& source, bool exactSize);
    // Converts source into a new buffer of (width, height, format) with BlitImage (mode 0, 1 or 2),
    // then drops the old buffer. source may be this image or a view into it.
    void ReformatAndConvert(const ImageView& source, int width, int height, TextureFormat format, BlitMode mode);
    // ReformatAndConvert of this image into itself, only when the size or the format differ (how
    // screenshots bring a capture to RGB24).
    void ReformatIfDifferent(int width, int height, TextureFormat format, BlitMode mode);

private:
    // The buffer for (width, height, format), or null when they allow none. rowBytes is set.
    static uint8_t* AllocateBuffer(int width, int height, TextureFormat format, int& rowBytes);
    void Release();
};
