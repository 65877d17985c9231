// Texture2D's pixel access: sampling, block and level reads, level writes, read-back from the active
// render target, resizing and applying. Main thread only; writers make the storage private first, so
// holders of the old storage on other threads keep their copy.
#include <algorithm>

#include "Runtime/Core/Memory/ScratchString.h"
#include "Runtime/Core/Utilities/Logging.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Textures/ImageOperations.h"
#include "Runtime/Textures/ImagePixels.h"
#include "Runtime/Textures/RenderTexture.h"
#include "Runtime/Textures/Texture2D.h"
#include "Runtime/Textures/TextureDecompression.h"

namespace
{
// The log-once mode of the readability notices.
constexpr unsigned kReadabilityLogMode = 0x100;
// Opaque white, handed back by GetPixelBilinear when there are no pixels to sample or the image
// index is out of range.
const ColorRGBA kUnreadableColor(1.0f, 1.0f, 1.0f, 1.0f);

// The 4 x 4 block formats and PVRTC: uploaded as they are, their mip maps come from the file.
bool IsBlockUploadFormat(TextureFormat format)
{
    return (format >= kTexFormatDXT1 && format <= kTexFormatDXT5) ||
           (format >= kTexFormatPVRTC_RGB2 && format <= kTexFormatATC_RGBA8) ||
           (format >= kTexFormat41 && format <= kTexFormatETC2_RGBA8);
}

bool IsASTCFormat(TextureFormat format)
{
    return format >= kTexFormatASTC_RGB_4x4 && format <= kTexFormatASTC_RGBA_12x12;
}

bool IsReadPixelsFormat(TextureFormat format)
{
    if (format == kTexFormatRGB24 || format == kTexFormatARGB32 || format == kTexFormatARGBFloat ||
        format == kTexFormatRGBAHalf || format == kTexFormatRGBAFloat)
        return true;
    // The formats above are accepted on each renderer. Alpha8 is accepted just on the three
    // renderers named below, and is refused when no device exists.
    if (format != kTexFormatAlpha8 || !GfxDeviceExists())
        return false;
    const GfxRenderer renderer = GetGfxDevice()->GetRenderer();
    return renderer == kGfxRendererOpenGLES2 || renderer == kGfxRendererOpenGLES3 || renderer == kGfxRendererMetal;
}

void ReportInsufficientBuffer(int capacity, int width, int height)
{
    ErrorString(
        FormatToScratchString("GetPixels32 failed: insufficent pixel buffer size (%d), must be at least %d x %d",
                              capacity, width, height)
            .c_str());
}

// Decodes one compressed level of image 0 into destination (w x h pixels, rows w apart), where w and
// h are the level's sides raised to the format's minimum dimension.
bool DecodeCompressedLevel(const SharedTextureData& data, int mip, int width, int height, PackedColorRGBA* destination)
{
    const TextureFormat format = data.GetFormat();
    const int levelWidth = std::max(1, data.GetWidth() >> mip);
    const int levelHeight = std::max(1, data.GetHeight() >> mip);
    const size_t offset = ComputeMipChainSize(data.GetWidth(), data.GetHeight(), format, mip);
    // The level's size is capped by the bytes left in the image after offset, so the decoder is
    // not promised more than the image holds. The subtraction is unsigned and needs offset to lie
    // inside the image; GetPixels32 checks mip against the stored level count for that.
    const size_t sourceSize =
        std::min(ComputeTextureImageSize(levelWidth, levelHeight, format), size_t(data.GetImageSize()) - offset);
    const uint8_t* source = data.GetLevelData(0, mip);
    const int minimum = GetMinTextureDimension(format);
    // With a minimum of 4, a 2 x 2 level arrives here raised to 4 x 4 and is decoded straight into
    // destination. Level 1 of a 12 x 12 texture is 6 x 6, no multiple of 4, so it goes through an
    // 8 x 8 image below.
    if (width % minimum == 0 && height % minimum == 0)
        return DecompressTextureImage(format, width, height, source, sourceSize, width,
                                      reinterpret_cast<uint8_t*>(destination));
    // Decoders write whole blocks: decode into a block-aligned image and copy the level's corner.
    OwnedImage decoded((width + minimum - 1) / minimum * minimum, (height + minimum - 1) / minimum * minimum,
                       kTexFormatRGBA32);
    // The row length is that of the aligned image, not of the level: in the 6 x 6 case rows are 8
    // pixels apart.
    if (decoded.IsEmpty() ||
        !DecompressTextureImage(format, width, height, source, sourceSize, decoded.GetWidth(), decoded.GetData()))
        return false;
    const ImageView target(width, height, width * 4, kTexFormatRGBA32, destination);
    return BlitImage(target, decoded.GetSubImage(0, 0, width, height), kBlitCopy);
}
} // namespace

// Passes as soon as there is storage with nonzero sides. m_IsReadable does not decide the result,
// it picks between the two messages for missing storage. GetPixelBilinear and GetPixels call this
// before they dereference m_TexData.
bool Texture2D::CheckReadable()
{
    if (m_TexData != nullptr && m_TexData->GetWidth() != 0 && m_TexData->GetHeight() != 0)
        return true;
    ScratchString text;
    if (m_TexData != nullptr)
        text = FormatToScratchString("Texture '%s' is degenerate (dimensions %dx%d)", GetName(), m_TexData->GetWidth(),
                                     m_TexData->GetHeight());
    else if (m_IsReadable)
        text = FormatToScratchString("Texture '%s' has no data", GetName());
    else
        text = FormatToScratchString("Texture '%s' is not readable, the texture memory can not be accessed from "
                                     "scripts. You can make the texture readable in the Texture Import Settings.",
                                     GetName());
    LogMessageOnce(text.c_str(), kReadabilityLogMode, GetInstanceID());
    return false;
}

// Samples level 0 of one image. A failure still returns a colour, so the caller cannot tell an
// unreadable texture from a white one except by the log.
ColorRGBA Texture2D::GetPixelBilinear(int imageIndex, float u, float v)
{
    if (!CheckReadable())
        return kUnreadableColor;
    const SharedTextureData& data = *m_TexData;
    if (imageIndex < 0 || imageIndex >= data.GetImageCount())
    {
        ErrorString(FormatToScratchString("GetPixelBilinear called on an undefined image (valid values are 0 - %d",
                                          data.GetImageCount() - 1)
                        .c_str(),
                    GetInstanceID());
        return kUnreadableColor;
    }
    return GetImagePixelBilinear(data.GetLevelData(imageIndex, 0), data.GetWidth(), data.GetHeight(), data.GetFormat(),
                                 m_TextureSettings.m_WrapMode != 0, u, v);
}

bool Texture2D::GetPixels(int x, int y, int blockWidth, int blockHeight, int mip, PackedColorRGBA* destination,
                          int imageIndex)
{
    // An empty block succeeds before the other checks, so it neither logs nor touches destination,
    // even on a texture without pixels.
    if (blockWidth == 0 || blockHeight == 0)
        return true;
    if (!CheckReadable())
        return false;
    const SharedTextureData& data = *m_TexData;
    // Levels the count names but the stored image does not hold are as invalid as negative ones.
    if (mip < 0 || mip >= std::min(m_MipCount, data.GetStoredMipCount()))
    {
        ErrorString("Invalid mip level", GetInstanceID());
        return false;
    }
    if (imageIndex < 0 || imageIndex >= data.GetImageCount())
    {
        ErrorString(FormatToScratchString("GetPixels called on an undefined image (valid values are 0 - %d",
                                          data.GetImageCount() - 1)
                        .c_str(),
                    GetInstanceID());
        return false;
    }
    // Level sides are halved per mip and held at 1: an 8 x 2 image at mip 2 is 2 x 1, where the
    // bare shift would give a height of 0.
    return GetImagePixels32(data.GetLevelData(imageIndex, mip), std::max(1, data.GetWidth() >> mip),
                            std::max(1, data.GetHeight() >> mip), data.GetFormat(), x, y, blockWidth, blockHeight,
                            destination);
}

// Copies a whole level of image 0 as 32-bit RGBA; capacity counts pixels, not bytes. A level that
// can be viewed in place is converted by a blit, a compressed one is decoded. Missing storage
// returns false without a message.
bool Texture2D::GetPixels32(int mip, PackedColorRGBA* destination, int capacity)
{
    if (m_TexData == nullptr)
        return false;
    SharedTextureData& data = *m_TexData;
    if (data.GetWidth() == 0 || data.GetHeight() == 0)
    {
        ErrorString(FormatToScratchString("GetPixels32 called on a degenerate image (dimensions %dx%d)",
                                          data.GetWidth(), data.GetHeight())
                        .c_str(),
                    GetInstanceID());
        return false;
    }
    ImageView level;
    if (data.GetImageView(level, 0, mip))
    {
        if (capacity < level.GetWidth() * level.GetHeight())
        {
            ReportInsufficientBuffer(capacity, level.GetWidth(), level.GetHeight());
            return false;
        }
        const ImageView target(level.GetWidth(), level.GetHeight(), level.GetWidth() * 4, kTexFormatRGBA32,
                               destination);
        BlitImage(target, level, kBlitCopy);
        return true;
    }
    // Reached when no view could be made. A stored level of a compressed format can still be
    // decoded; an uncompressed format or a level out of range fails here without a message.
    const TextureFormat format = data.GetFormat();
    if (!IsCompressedTextureFormat(format) || mip < 0 || mip >= data.GetStoredMipCount())
        return false;
    // The buffer must hold the raised size, not the level's own: level 3 of a 16 x 16 texture is 2
    // x 2, but with a minimum of 4 the caller has to supply 16 pixels.
    const int minimum = GetMinTextureDimension(format);
    const int width = std::max(data.GetWidth() >> mip, minimum);
    const int height = std::max(data.GetHeight() >> mip, minimum);
    if (int64_t(capacity) < int64_t(width) * height)
    {
        ReportInsufficientBuffer(capacity, width, height);
        return false;
    }
    return DecodeCompressedLevel(data, mip, width, height, destination);
}

// Replaces a whole level of image 0. count has to equal the level's width x height exactly;
// another count writes no pixels and logs nothing here. Nothing is sent to the device, which is
// left to a later Apply.
void Texture2D::SetPixels32(int mip, const PackedColorRGBA* colours, int count)
{
    ImageView level;
    if (!GetWritableImageView(level, 0, mip) || int64_t(count) != int64_t(level.GetWidth()) * level.GetHeight())
        return;
    const ImageView source(level.GetWidth(), level.GetHeight(), level.GetWidth() * 4, kTexFormatRGBA32,
                           const_cast<PackedColorRGBA*>(colours));
    BlitImage(level, source, kBlitCopy);
}

void Texture2D::ReadPixels(int imageIndex, int sourceX, int sourceY, int width, int height, int destinationX,
                           int destinationY, bool flip, bool recalculateMipMaps)
{
    const int dataWidth = GetDataWidth();
    const int dataHeight = GetDataHeight();
    // Just the starting corner has to lie inside the image; a rectangle that runs past the far
    // edges is cut further down.
    if (destinationX < 0 || destinationY < 0 || destinationX >= dataWidth || destinationY >= dataHeight)
    {
        ErrorString("Trying to read pixels out of bounds", GetInstanceID());
        return;
    }
    if (width < 0 || height < 0)
    {
        ErrorString("Negative read pixels rectangle width|height", GetInstanceID());
        return;
    }
    GfxDevice* device = GetGfxDevice();
    if (!device->IsInsideFrame() && RenderTexture::GetActive() == nullptr)
        ErrorString("ReadPixels was called to read pixels from system frame buffer, while not inside drawing frame.",
                    GetInstanceID());
    const int imageCount = m_TexData ? m_TexData->GetImageCount() : 1;
    if (imageIndex < 0 || imageIndex >= imageCount)
    {
        ErrorString(FormatToScratchString("ReadPixels called on undefined image %d (valid values are 0 - %d",
                                          imageIndex, imageCount - 1)
                        .c_str(),
                    GetInstanceID());
        return;
    }
    if (!IsReadPixelsFormat(m_TexData ? m_TexData->GetFormat() : m_Format))
    {
        ErrorString("Unsupported texture format for ReadPixels - needs to be ARGB32, RGB24, RGBAFloat or RGBAHalf",
                    GetInstanceID());
        return;
    }
    ImageView view;
    if (!GetWritableImageView(view, imageIndex, 0))
    {
        ErrorString("Unable to retrieve image reference", GetInstanceID());
        return;
    }
    // A negative start is taken off the size: sourceX -3 with width 10 becomes 0 with width 7. The
    // destination corner does not move.
    if (sourceX < 0)
    {
        width += sourceX;
        sourceX = 0;
    }
    if (sourceY < 0)
    {
        height += sourceY;
        sourceY = 0;
    }
    // Clips to level 0 of the image: 10 columns starting at 60 in an image 64 wide become 4.
    width = std::min(width, view.GetWidth() - destinationX);
    height = std::min(height, view.GetHeight() - destinationY);
    // The cuts may leave nothing, as with sourceX -10 and width 8, and a zero or negative size
    // must not reach the device.
    if (width <= 0 || height <= 0)
        return;
    device->ReadbackImage(view, sourceX, sourceY, width, height, destinationX, destinationY);
    // Flips the rectangle just read, in place; the pixels around it keep their rows.
    if (flip)
        view.GetSubImage(destinationX, destinationY, width, height).FlipVertically();
    // Level 0 has changed, so without this the smaller levels would keep showing the old picture.
    if (recalculateMipMaps && HasMipMap())
        RebuildMipMap();
}

// Goes by the m_IsReadable flag, which CheckReadable does not require, so it is refused once Apply
// has run with makeNoLongerReadable.
bool Texture2D::Resize(int width, int height, TextureFormat format, uint32_t creationFlags)
{
    if (!m_IsReadable)
    {
        ErrorString("Texture is not readable.", GetInstanceID());
        return false;
    }
    if (IsCompressedTextureFormat(format))
    {
        ErrorString("Can't resize to a compressed texture format", GetInstanceID());
        return false;
    }
    return InitTexture(width, height, format, creationFlags, 1, -1, nullptr);
}

void Texture2D::Apply(bool updateMipmaps, bool makeNoLongerReadable)
{
    if (makeNoLongerReadable)
    {
        m_IsReadable = false;
        m_KeepOnDevice = true;
    }
    // A texture without storage is taken as ARGB32, which is neither a block nor an ASTC format,
    // so updateMipmaps alone picks the path.
    const TextureFormat format = m_TexData ? m_TexData->GetFormat() : kTexFormatARGB32;
    // Block and ASTC formats take the plain upload even when updateMipmaps is set.
    if (!IsBlockUploadFormat(format) && updateMipmaps && !IsASTCFormat(format))
        ApplyWithMipRebuild();
    else
        ApplyUpload();
}
