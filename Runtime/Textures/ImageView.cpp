/*
 * Describes pixel memory as views, cuts and flips them, and manages the buffers of images that own
 * their pixels. A null data pointer is the one sign of an empty image; the size and format may
 * still be set. Changes to an owned image either reuse its buffer, when Reformat finds it large
 * enough, or fill a new one before the old is released, which lets an image be converted from
 * itself.
 */
#include "Runtime/Textures/ImageView.h"

#include <algorithm>
#include <climits>
#include <utility>

#include "Runtime/Core/Memory/Memory.h"
#include "Runtime/Core/Utilities/Logging.h"
#include "Runtime/Core/Utilities/StringUtilities.h"
#include "Runtime/Textures/ImageOperations.h"

void ImageView::Init(int width, int height, int rowBytes, TextureFormat format, void* data)
{
    m_Width = width;
    m_Height = height;
    m_RowBytes = rowBytes;
    m_Format = format;
    // AllocateBuffer and Reformat apply the same conditions on size and format; the three must
    // agree on which images can hold pixels.
    const bool accepted = data != nullptr && width > 0 && height > 0 && format > 0 && IsImageViewFormat(format);
    m_Data = accepted ? static_cast<uint8_t*>(data) : nullptr;
}

ImageView ImageView::GetSubImage(int x, int y, int width, int height) const
{
    ImageView result;
    if (IsEmpty())
    {
        result.Init(0, 0, 0, m_Format, nullptr);
        return result;
    }
    // In 64 bits: x + width must not wrap for callers that pass INT_MAX as "to the end".
    const int64_t left = std::clamp<int64_t>(x, 0, m_Width);
    const int64_t bottom = std::clamp<int64_t>(y, 0, m_Height);
    // The end is clamped, then the start taken off. In a view 10 wide, x = 8 with width 5 gives
    // min(13, 10) - 8 = 2, and x = 12 gives left = 10 and width 0, which Init turns into an empty
    // view.
    const int64_t subWidth = std::max<int64_t>(std::min<int64_t>(left + width, m_Width) - left, 0);
    const int64_t subHeight = std::max<int64_t>(std::min<int64_t>(bottom + height, m_Height) - bottom, 0);
    uint8_t* data = m_Data + bottom * m_RowBytes + left * GetImageViewBytesPerPixel(m_Format);
    // Keeps the parent's row stride, so rows of the sub-image are not contiguous and must be
    // stepped by GetRowBytes.
    result.Init(int(subWidth), int(subHeight), m_RowBytes, m_Format, data);
    return result;
}

void ImageView::FlipVertically() const
{
    if (!IsEmpty())
        FlipBlitterImage(ToBlitterImage());
}

BlitterImage ImageView::ToBlitterImage() const
{
    BlitterImage image;
    if (IsEmpty())
        return image;
    image.width = uint64_t(m_Width);
    image.height = uint64_t(m_Height);
    image.pitch = m_RowBytes;
    image.format = TextureFormatToBlitFormat(m_Format);
    image.pixels = m_Data;
    return image;
}

// ---------------------------------------------------------------------------------------------------

uint8_t* OwnedImage::AllocateBuffer(int width, int height, TextureFormat format, int& rowBytes)
{
    const int64_t bytesPerPixel = GetImageViewBytesPerPixel(format);
    // Computed in 64 bits so the limit can be tested before narrowing: 200,000,000 pixels of 16
    // bytes make 3.2 billion bytes, more than an int holds.
    const int64_t wideRowBytes = int64_t(std::max(width, 0)) * bytesPerPixel;
    if (wideRowBytes > INT_MAX)
    {
        ErrorString(FormatString("An image of %d x %d pixels in texture format %d has rows too long to address", width, height,
                           format).c_str());
        rowBytes = 0;
        return nullptr;
    }
    rowBytes = int(wideRowBytes);
    if (width <= 0 || height <= 0 || format <= 0 || !IsImageViewFormat(format))
        return nullptr;
    const size_t size = size_t(wideRowBytes) * size_t(height) + 16;
    return static_cast<uint8_t*>(ZENTU_MALLOC_ALIGNED(kMemTexture, size, 16));
}

OwnedImage::OwnedImage(int width, int height, TextureFormat format)
{
    m_Width = width;
    m_Height = height;
    m_Format = format;
    m_Data = AllocateBuffer(width, height, format, m_RowBytes);
}

OwnedImage::~OwnedImage()
{
    Release();
}

OwnedImage::OwnedImage(OwnedImage&& other) noexcept : ImageView(other)
{
    // Only the pointer is cleared, which is enough to make other empty and leave this image the
    // sole owner. Its old size and format remain readable.
    other.m_Data = nullptr;
}

OwnedImage& OwnedImage::operator=(OwnedImage&& other) noexcept
{
    if (this != &other)
    {
        Release();
        static_cast<ImageView&>(*this) = other;
        other.m_Data = nullptr;
    }
    return *this;
}

void OwnedImage::Release()
{
    ZENTU_FREE(kMemTexture, m_Data);
    m_Data = nullptr;
}

void OwnedImage::Reformat(int width, int height, TextureFormat format, bool exactSize)
{
    // Measured from the current size, not from the allocation, so after shrinking in place a
    // return to the larger size replaces the buffer. A 100 x 50 image of 4-byte pixels measures 50
    // * 400 + 4 = 20004, and so does 50 x 100, which therefore keeps the buffer even with
    // exactSize.
    const int64_t oldMeasure = int64_t(m_Height) * m_RowBytes + GetImageViewBytesPerPixel(m_Format);
    const bool allowsBuffer = width > 0 && height > 0 && format > 0 && IsImageViewFormat(format);
    const int64_t newRowBytes = int64_t(std::max(width, 0)) * GetImageViewBytesPerPixel(format);
    const int64_t newMeasure = newRowBytes * height + GetImageViewBytesPerPixel(format);
    const bool keep = newMeasure == oldMeasure || (!exactSize && oldMeasure >= newMeasure);
    // A kept buffer must exist and be wanted: a view format never keeps "no buffer", and a format
    // without a CPU layout never keeps one.
    if (keep && m_Data != nullptr && allowsBuffer && newRowBytes <= INT_MAX)
    {
        m_Width = width;
        m_Height = height;
        m_Format = format;
        m_RowBytes = int(newRowBytes);
        return;
    }
    Release();
    m_Width = width;
    m_Height = height;
    m_Format = format;
    m_Data = AllocateBuffer(width, height, format, m_RowBytes);
}

void OwnedImage::CopyFrom(const ImageView& source, bool exactSize)
{
    if (&source == this)
        return;
    // The range test catches sub-images of this image, which the identity test above misses.
    // Reformat could free or reinterpret the pixels they point to.
    const uint8_t* end = m_Data + size_t(m_RowBytes) * size_t(std::max(m_Height, 0));
    if (!source.IsEmpty() && m_Data != nullptr && source.GetData() >= m_Data && source.GetData() < end)
    {
        // A view into this image's own buffer: read it before the buffer can go.
        ReformatAndConvert(source, source.GetWidth(), source.GetHeight(), source.GetFormat(), kBlitCopy);
        return;
    }
    Reformat(source.GetWidth(), source.GetHeight(), source.GetFormat(), exactSize);
    BlitImage(*this, source, kBlitCopy);
}

void OwnedImage::ReformatAndConvert(const ImageView& source, int width, int height, TextureFormat format, BlitMode mode)
{
    int rowBytes = 0;
    uint8_t* buffer = AllocateBuffer(width, height, format, rowBytes);
    ImageView converted(width, height, rowBytes, format, buffer);
    // Must run before Release: source may be this image or point into its buffer. The fields
    // change only afterwards, since they also describe source when it is this image.
    BlitImage(converted, source, mode);
    Release();
    m_Width = width;
    m_Height = height;
    m_Format = format;
    m_RowBytes = rowBytes;
    m_Data = buffer;
}

void OwnedImage::ReformatIfDifferent(int width, int height, TextureFormat format, BlitMode mode)
{
    // Compares size and format only, so a matching image keeps its buffer and mode has no effect.
    if (width != m_Width || height != m_Height || format != m_Format)
        ReformatAndConvert(*this, width, height, format, mode);
}
