/*
 * Moves a texture's pixels between stored data, a shared CPU copy and up to two device textures.
 * Pixels enter the CPU copy through InitTexture or a checked read; UploadTexture then lets
 * PrepareUploadData choose the sources, and UploadSource passes them to
 * UploadTexture2DWithMipLimit, which drops top levels until the rest fits. SetSizes fixes the
 * device size that the upload copies are built from, so it has to run before an upload. Textures
 * from the loading thread wait in a mutex-guarded list for UploadPendingTextures. m_Uploaded and
 * m_UnscaledUploaded record what is on the device and decide between create, update and destroy.
 */
#include "Runtime/Textures/Texture2D.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <type_traits>
#include <vector>

#include "Runtime/Core/Threads/CurrentThread.h"
#include "Runtime/Core/Threads/Mutex.h"
#include "Runtime/Core/Utilities/Logging.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Objects/ClassTable.h"
#include "Runtime/Persistence/PersistentManager.h"
#include "Runtime/Textures/CompressedBlocks.h"
#include "Runtime/Textures/SoftwareMipMaps.h"
#include "Runtime/Textures/TextureDecompression.h"

namespace
{
// Marks fields a user does not edit by hand in stored type trees.
constexpr TransferMetaFlags kMetaNotEditable = 0x10;
// Batches up to this many bytes are uploaded with the queue unlocked.
constexpr size_t kUnlockedUploadBatchBytes = 512 * 1024;
// Gives the main thread room to take the queue between reads on the loading thread.
constexpr double kLoadingThreadYieldSeconds = 0.001;
// Device upload flags.
constexpr uint32_t kUploadCreate = 3;
constexpr uint32_t kUploadUpdate = 1;
constexpr uint32_t kUploadFlag4 = 4;
// Added for the main texture of a readable asset; the unscaled texture is uploaded without it.
constexpr uint32_t kUploadReadable = 16;
// The usage mode whose main texture is the padded copy.
constexpr int kUsageModePaddedMain = 6;

// Guards s_PendingUploads, which the loading thread fills and the main thread swaps out or edits.
Mutex s_PendingMutex;
// Plain pointers that own nothing. An entry turns null when its texture is deleted before the
// upload, so whoever walks the list must test for null.
std::vector<Texture2D*> s_PendingUploads;

bool IsPowerOfTwoSide(int value)
{
    // Subtracting 1 flips the lowest set bit and those below it: 64 & 63 is 0, but 96 & 95 is 64.
    // Zero would pass the bit test, hence the separate check.
    return value > 0 && (value & (value - 1)) == 0;
}

int NextPowerOfTwo(int value)
{
    // Values of 1 or less, zero and negatives included, give 1, and 100 gives 128. The cap at 1 <<
    // 30 stops the shift before it overflows an int.
    int result = 1;
    while (result < value && result < (1 << 30))
        result <<= 1;
    return result;
}

bool NeedsPowerOfTwoForCompressed()
{
    // No device of this engine asks for square power-of-two compressed textures.
    return false;
}

template <class TransferFunction> bool IsByteSwapped(TransferFunction& transfer)
{
    // SwappedReader settles the answer at compile time, while SafeReader serves both byte orders
    // and has to be asked through its flags. Writers and other readers yield false.
    if constexpr (std::is_same_v<TransferFunction, SwappedReader>)
        return true;
    else if constexpr (std::is_same_v<TransferFunction, SafeReader>)
        return (transfer.GetFlags() & kTransferByteSwapped) != 0;
    else
        return false;
}

void SwapImageBytes(uint8_t* data, size_t size, TextureFormat format)
{
    // Formats whose pixel or channel spans several bytes depend on byte order. A format not named
    // here is left as read.
    if (format == kTexFormatARGB4444 || format == kTexFormatRGB565 || format == kTexFormatRGBA4444)
    {
        // Testing i + 2 against size leaves an odd trailing byte alone instead of reading past the
        // end.
        for (size_t i = 0; i + 2 <= size; i += 2)
            std::swap(data[i], data[i + 1]);
    }
    else if (format == kTexFormatARGBFloat)
    {
        // Reverses each four-byte float: byte 0 trades places with 3, and 1 with 2.
        for (size_t i = 0; i + 4 <= size; i += 4)
        {
            std::swap(data[i], data[i + 3]);
            std::swap(data[i + 1], data[i + 2]);
        }
    }
}

// Fills one level of destination from source: padded copies of compressed data keep their blocks,
// everything else goes through an image view.
void CopyImageLevel(const SharedTextureData& source, SharedTextureData& destination, int imageIndex, int mip, bool pad,
                    bool scale)
{
    // An empty source has nothing to copy, and a level beyond the destination's stored ones would
    // lie outside its image.
    if (source.GetWidth() == 0 || source.GetHeight() == 0 || mip >= destination.GetStoredMipCount())
        return;
    const TextureFormat format = destination.GetFormat();
    if (pad && IsCompressedTextureFormat(format))
    {
        // Only 4 x 4 block formats can be padded block by block; the others (PVRTC, ASTC) keep the
        // copy's fill, as their blocks depend on the image size.
        if (source.GetStoredMipCount() == 0 || GetCompressedBlockBytes(format) == 0)
            return;
        const int width = std::max(1, destination.GetWidth() >> mip);
        const int height = std::max(1, destination.GetHeight() >> mip);
        // The level is looked up by size, because a padded chain starts from larger sides than the
        // source, so equal level numbers need not mean equal sizes.
        const int level = source.GetBestMatchingLevel(width, height);
        // Images lie one after another, GetImageSize bytes apart, and the chain size of the first
        // mip levels is the offset of this level inside its image.
        uint8_t* target = destination.GetData() + size_t(imageIndex) * size_t(destination.GetImageSize()) +
                          ComputeMipChainSize(destination.GetWidth(), destination.GetHeight(), format, mip);
        PadCompressedImage(format, source.GetLevelData(imageIndex, level), std::max(1, source.GetWidth() >> level),
                           std::max(1, source.GetHeight() >> level), target, width, height, true);
        return;
    }
    ImageView view;
    // When no view can be had, the level simply keeps the copy's fill.
    if (destination.GetImageView(view, imageIndex, mip))
        source.ExtractImage(view, scale, imageIndex);
}
} // namespace

// Without a device the unscaled id stays 0, the value CleanupBeforeDelete tests before freeing it.
Texture2D::Texture2D(MemoryLabel label, ObjectCreationMode mode)
    : Texture(label, mode), m_UnscaledTexID(GfxDeviceExists() ? GetGfxDevice()->CreateTextureID() : 0)
{
}

Texture2D::~Texture2D()
{
    // Destroys textures but frees no id; that is the work of CleanupBeforeDelete. If that has
    // already run, the cleared flags leave nothing to do here.
    if (GfxDeviceExists())
        FreeDeviceTextures();
}

// ---- Stored form ---------------------------------------------------------------------------------------

template <class TransferFunction> void Texture2D::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(2);
    UnshareTextureData();
    if constexpr (TransferFunction::kIsReading)
        ReadStoredFields(transfer);
    else
        WriteStoredFields(transfer);
}

template <class TransferFunction> void Texture2D::WriteStoredFields(TransferFunction& transfer)
{
    // Locals stand in for the fields so that a texture without storage can still be written, with
    // zero sizes and no pixel bytes. The order of the transfers below must stay the same as in
    // ReadStoredFields.
    int32_t width = m_TexData ? m_TexData->GetWidth() : 0;
    int32_t height = m_TexData ? m_TexData->GetHeight() : 0;
    int32_t imageSize = m_TexData ? m_TexData->GetImageSize() : 0;
    int32_t format = m_TexData ? m_TexData->GetFormat() : 0;
    int32_t mipCount = m_TexData ? m_TexData->GetMipCount() : 1;
    int32_t imageCount = m_TexData ? m_TexData->GetImageCount() : 0;
    transfer.Transfer(width, "m_Width", kMetaNotEditable);
    transfer.Transfer(height, "m_Height", kMetaNotEditable);
    transfer.Transfer(imageSize, "m_CompleteImageSize", kMetaNotEditable);
    transfer.Transfer(format, "m_TextureFormat", kMetaHidden);
    transfer.Transfer(mipCount, "m_MipCount", kMetaNotEditable);
    transfer.Transfer(m_IsReadable, "m_IsReadable");
    transfer.Transfer(m_ReadAllowed, "m_ReadAllowed", kMetaNotEditable);
    // The two bools before this leave the position unaligned for the 32-bit count that follows;
    // the reader aligns at the same place.
    transfer.Align();
    transfer.Transfer(imageCount, "m_ImageCount", kMetaNotEditable);
    transfer.Transfer(m_TextureDimension, "m_TextureDimension", kMetaHidden);
    transfer.Transfer(m_TextureSettings, "m_TextureSettings");
    transfer.Transfer(m_UsageMode, "m_LightmapFormat");
    transfer.Transfer(m_ColorSpace, "m_ColorSpace");
    // The narrowing loses nothing for storage made in InitTexture or ReadStoredFields, as both
    // refuse totals beyond 32 bits.
    uint32_t byteCount = m_TexData ? uint32_t(m_TexData->GetDataSize()) : 0;
    transfer.TransferTypelessDataHeader(byteCount, "image data", kMetaHidden);
    transfer.TransferTypelessDataBody(byteCount, m_TexData ? m_TexData->GetData() : nullptr, kMetaHidden);
}

template <class TransferFunction> void Texture2D::ReadStoredFields(TransferFunction& transfer)
{
    int32_t width = 0, height = 0, imageSize = 0, format = 0, mipCount = 1, imageCount = 1;
    transfer.Transfer(width, "m_Width", kMetaNotEditable);
    transfer.Transfer(height, "m_Height", kMetaNotEditable);
    transfer.Transfer(imageSize, "m_CompleteImageSize", kMetaNotEditable);
    transfer.Transfer(format, "m_TextureFormat", kMetaHidden);
    // Settled before the remaining fields, since the version 1 branch and the chain size below
    // compute with these sides and this format and must not do so on unchecked numbers. Zero sides
    // count as valid.
    const bool validSize = IsValidTextureFormat(format) && width >= 0 && height >= 0 && width <= kMaxTextureSide &&
                           height <= kMaxTextureSide;
    // Version 1 held a bool in place of the level count, so the count is derived from the device
    // size the texture would get.
    if (transfer.FileVersionEquals(1))
    {
        bool mipMap = false;
        transfer.Transfer(mipMap, "m_MipMap");
        mipCount = mipMap && validSize ? CalculateMipMapCount(ComputeDeviceTextureSize(width, true, format),
                                                              ComputeDeviceTextureSize(height, true, format), 1)
                                       : 1;
    }
    else
        transfer.Transfer(mipCount, "m_MipCount", kMetaNotEditable);
    transfer.Transfer(m_IsReadable, "m_IsReadable");
    transfer.Transfer(m_ReadAllowed, "m_ReadAllowed", kMetaNotEditable);
    transfer.Align();
    transfer.Transfer(imageCount, "m_ImageCount", kMetaNotEditable);
    transfer.Transfer(m_TextureDimension, "m_TextureDimension", kMetaHidden);
    transfer.Transfer(m_TextureSettings, "m_TextureSettings");
    transfer.Transfer(m_UsageMode, "m_LightmapFormat");
    transfer.Transfer(m_ColorSpace, "m_ColorSpace");
    uint32_t byteCount = 0;
    transfer.TransferTypelessDataHeader(byteCount, "image data", kMetaHidden);

    // The old pixels and device textures go before the verdict on the new data, so a rejected read
    // cannot leave the previous image showing.
    ReleaseTextureData();
    FreeDeviceTextures();
    // A stored level count may name more levels than the stored sizes hold; the chain the texture
    // claims must lie inside both the stored image size and the bytes that follow.
    const int levelCount = validSize ? std::max(1, std::min(mipCount, CalculateMipMapCount(width, height, 1))) : 1;
    const size_t chain = validSize ? ComputeMipChainSize(width, height, format, levelCount) : 0;
    const uint64_t total = imageSize >= 0 ? uint64_t(imageSize) * uint64_t(GetStoredImageCount()) : 0;
    // The byte count must equal image size times image count exactly. A 64 x 64 RGBA32 texture
    // with one level needs an image size of at least 16384; with six images of that size,
    // byteCount must be 98304. The last two conditions leave room for one extra pixel within the
    // 32-bit limits.
    const bool valid = validSize && imageCount == GetStoredImageCount() && mipCount >= 1 && imageSize >= 0 &&
                       size_t(imageSize) >= chain && uint64_t(byteCount) == total &&
                       size_t(imageSize) + size_t(GetBytesPerPixel(format)) <= INT32_MAX &&
                       total + uint64_t(GetBytesPerPixel(format)) <= UINT32_MAX;
    if (!valid)
    {
        ErrorString("Texture2D stored data is inconsistent; the texture is kept without pixels", GetInstanceID());
        transfer.TransferTypelessDataBody(byteCount, nullptr, kMetaHidden);
        // SetSizes looks up the format's block size, so an invalid format is replaced by RGBA32
        // first.
        SetSizes(0, 0, validSize ? format : kTexFormatRGBA32, false);
        m_MipCount = 1;
        return;
    }
    // Uses the stored level count, not the clamped levelCount, which served only to measure the
    // chain.
    SetSizes(width, height, format, mipCount > 1);
    m_MipCount = mipCount;
    m_TexData = ZentuNew<SharedTextureData>(kMemTexture, GetStorageLabel(), width, height, format, imageSize,
                                            imageCount, mipCount, true);
    // byteCount was checked against image size times image count, the same numbers the storage was
    // just created with, so the body fits.
    transfer.TransferTypelessDataBody(byteCount, m_TexData->GetData(), kMetaHidden);
    // Pixels arrive as untyped bytes, so their order is put right here, where the format is known.
    if (IsByteSwapped(transfer))
        SwapImageBytes(m_TexData->GetData(), m_TexData->GetDataSize(), format);
}

ZENTU_IMPLEMENT_OBJECT_TRANSFERS(Texture2D)

// ---- Sizes and storage ------------------------------------------------------------------------------------

int Texture2D::ComputeDeviceTextureSize(int size, bool hasMipMaps, TextureFormat format)
{
    // Compressed formats need whole blocks, so the side is first rounded up to a multiple of the
    // block: with a block of 4, 30 becomes 32.
    const int block = GetTextureFormatBlockSize(format);
    size = (size + block - 1) / block * block;
    const int support = GetGraphicsCaps().npotTextureLevel;
    if (IsCompressedTextureFormat(format) && support < 2 && NeedsPowerOfTwoForCompressed())
        size = NextPowerOfTwo(size);
    // Level 2 takes any size, level 1 only textures without mip maps, level 0 none. At level 1 a
    // side of 100 stays 100 without mip maps and becomes 128 with them.
    const bool allowed = hasMipMaps ? support == 2 : support > 0;
    return allowed ? size : NextPowerOfTwo(size);
}

bool Texture2D::IsNonPowerOfTwoAllowed() const
{
    // Follows the same support levels as ComputeDeviceTextureSize but reads mip maps and format
    // from the texture itself. PrepareUploadData relies on the two agreeing.
    const int support = GetGraphicsCaps().npotTextureLevel;
    if (support == 0)
        return false;
    if (support == 1 && NeedsPowerOfTwoForCompressed() && m_TexData &&
        IsCompressedTextureFormat(m_TexData->GetFormat()))
        return false;
    return HasMipMap() ? support == 2 : true;
}

void Texture2D::SetSizes(int width, int height, TextureFormat format, bool hasMipMaps)
{
    m_Width = width;
    m_Height = height;
    m_Format = format;
    // The format and mip map flag of the new data are passed in because the device size depends on
    // both; m_MipCount and m_TexData may still describe the old data when this runs.
    m_GLWidth = ComputeDeviceTextureSize(width, hasMipMaps, format);
    m_GLHeight = ComputeDeviceTextureSize(height, hasMipMaps, format);
    // Texel size follows the device size, not the data size; a zero side gives 1 instead of a
    // division by zero.
    m_TexelSizeX = m_GLWidth > 0 ? 1.0f / float(m_GLWidth) : 1.0f;
    m_TexelSizeY = m_GLHeight > 0 ? 1.0f / float(m_GLHeight) : 1.0f;
    m_PowerOfTwo = IsPowerOfTwoSide(width) && IsPowerOfTwoSide(height);
    // Restricted devices sample non-power-of-two textures without mip maps only when clamped.
    if (!m_PowerOfTwo && GetGraphicsCaps().npotTextureLevel == 1 && !hasMipMaps)
        m_TextureSettings.m_WrapMode = 1;
}

MemoryLabel Texture2D::GetStorageLabel() const
{
    // Only the texture cache label is carried over to the pixels; an object with another label
    // stores them under kMemTexture.
    return GetMemoryLabel() == kMemTextureCache ? kMemTextureCache : kMemTexture;
}

void Texture2D::FreeDeviceTextures()
{
    GfxDevice* device = GetGfxDevice();
    // The flags make repeated calls harmless. Both ids remain, so a later upload can create
    // textures under them again.
    if (m_Uploaded)
        device->DestroyTexture(m_TexID);
    if (m_UnscaledUploaded)
        device->DestroyTexture(m_UnscaledTexID);
    m_Uploaded = false;
    m_UnscaledUploaded = false;
}

bool Texture2D::InitTexture(int width, int height, TextureFormat format, uint32_t creationFlags, int imageCount,
                            int mipCount, void* nativeTexture)
{
    // The cast turns a negative side into a huge number, so one comparison rejects both ends.
    if (uint32_t(width) > kMaxTextureSide || uint32_t(height) > kMaxTextureSide)
    {
        ErrorString("Texture has out of range width / height", GetInstanceID());
        return false;
    }
    if (!IsValidTextureFormat(format))
    {
        ErrorString("TextureFormat is invalid!", GetInstanceID());
        return false;
    }
    const bool hasMipMaps = (creationFlags & kMipMaps) != 0;
    const int glWidth = ComputeDeviceTextureSize(width, hasMipMaps, format);
    const int glHeight = ComputeDeviceTextureSize(height, hasMipMaps, format);
    // Counted from the device size, which may have more levels than the data: a side of 100 raised
    // to 128 runs 128, 64, 32, 16, 8, 4, 2, 1.
    const int deviceLevels = CalculateMipMapCount(glWidth, glHeight, 1);
    size_t imageSize;
    if (hasMipMaps)
    {
        // Room for the full chain is reserved even if the caller asks for fewer levels, and
        // RebuildMipMap needs that room.
        imageSize = ComputeFullMipChainSize(width, height, format);
        if (mipCount == -1)
            mipCount = deviceLevels;
    }
    else
    {
        imageSize = ComputeTextureImageSize(width, height, format);
        if (mipCount == -1)
            mipCount = 1;
    }
    // One image must fit the storage's 32-bit size, and all of them with the slack 32 bits unsigned.
    const uint64_t total = uint64_t(imageSize) * uint64_t(uint32_t(imageCount));
    // Example: 16384 x 16384 RGBA32 without mip maps is 2^30 bytes and fits an int; three such
    // images pass, but four make 2^32 and are refused. Nothing has been changed at this point, so
    // the texture keeps its state.
    if (imageSize > INT32_MAX || total > UINT32_MAX || total + uint64_t(GetBytesPerPixel(format)) > UINT32_MAX)
        return false;

    if (nativeTexture != nullptr)
    {
        GetGfxDevice()->RegisterNativeTexture(m_TexID, nativeTexture);
        creationFlags |= kNativeTexture;
    }
    ReleaseTextureData();
    // With kKeepDeviceTexture the uploaded flags survive, so the next unforced upload is sent as
    // an update rather than a create.
    if ((creationFlags & kKeepDeviceTexture) == 0)
        FreeDeviceTextures();
    m_CreationFlags = creationFlags;
    m_TextureDimension = 2;
    SetSizes(width, height, format, hasMipMaps);
    // A count out of range falls back to 1 and is not clamped: asking for 20 levels on a 256 x 256
    // device size gives a single level.
    m_MipCount = mipCount > 0 && mipCount <= deviceLevels ? mipCount : 1;
    if ((creationFlags & kNativeTexture) == 0)
        m_TexData = ZentuNew<SharedTextureData>(kMemTexture, GetStorageLabel(), width, height, format, int(imageSize),
                                                imageCount, m_MipCount, (creationFlags & kNoFill) == 0);
    return true;
}

// ---- Uploads -----------------------------------------------------------------------------------------------

SharedTextureData* Texture2D::CreateUploadCopy(TextureFormat format) const
{
    // Takes size and level count from the device size, just as UploadSource does, so the copy has
    // storage for the levels the upload will name.
    const bool mipMaps = HasMipMap();
    const int mipCount = mipMaps ? CalculateMipMapCount(m_GLWidth, m_GLHeight, 1) : 1;
    const size_t imageSize = mipMaps ? ComputeFullMipChainSize(m_GLWidth, m_GLHeight, format)
                                     : ComputeTextureImageSize(m_GLWidth, m_GLHeight, format);
    return ZentuNew<SharedTextureData>(kMemTexture, kMemTexture, m_GLWidth, m_GLHeight, format, int(imageSize),
                                       m_TexData->GetImageCount(), mipCount, true);
}

void Texture2D::PrepareUploadData(SharedTextureData*& main, SharedTextureData*& unscaled)
{
    if (m_TextureDimension == 1)
        m_TextureDimension = 2;
    SharedTextureData& data = *m_TexData;
    const int block = GetTextureFormatBlockSize(data.GetFormat());
    // The data can go up as it is when both sides are whole blocks and the device accepts them;
    // main and unscaled are then the same storage.
    if (data.GetWidth() % block == 0 && data.GetHeight() % block == 0 && (m_PowerOfTwo || IsNonPowerOfTwoAllowed()))
    {
        // Two references are taken because UploadTexture gives up main and unscaled separately.
        data.AddRef();
        data.AddRef();
        main = unscaled = &data;
        m_TexelSizeX = 1.0f / float(data.GetWidth());
        m_TexelSizeY = 1.0f / float(data.GetHeight());
        return;
    }
    const bool paddedMain = m_UsageMode == kUsageModePaddedMain;
    const TextureFormat format = data.GetFormat();
    // Scaling needs single pixels, which block formats do not offer, so the scaled copy of
    // compressed data is RGBA32. The padded copy keeps the original format.
    SharedTextureData* scaled =
        paddedMain ? nullptr : CreateUploadCopy(IsCompressedTextureFormat(format) ? kTexFormatRGBA32 : format);
    SharedTextureData* padded = CreateUploadCopy(format);
    // Limited by both chains: the copy can have more levels than the texture, and those keep the
    // fill.
    const int levels = std::min(m_MipCount, padded->GetMipCount());
    for (int image = 0; image < data.GetImageCount(); ++image)
    {
        for (int mip = 0; mip < levels; ++mip)
        {
            if (scaled != nullptr)
                CopyImageLevel(data, *scaled, image, mip, false, true);
            CopyImageLevel(data, *padded, image, mip, true, false);
        }
    }
    if (paddedMain)
    {
        // Here the original data serves as the unscaled source, so it needs a reference for the
        // caller to release.
        data.AddRef();
        main = padded;
        unscaled = &data;
    }
    else
    {
        main = scaled;
        unscaled = padded;
    }
}

void Texture2D::UploadTexture2DWithMipLimit(TextureID texture, const uint8_t* data, size_t dataSize, int width,
                                            int height, int mipCount, TextureFormat format, uint32_t uploadFlags,
                                            int usageMode, int colorSpace, int mipLimit)
{
    // The limit may not remove the last level, nor bring a side below 8 by skipping. For 64 x 16
    // with a limit of 2, the level would be 16 x 4, so skip falls to 1 and 32 x 8 is used.
    int skip = std::min(mipLimit, mipCount - 1);
    while (skip > 0 && (std::max(1, width >> skip) < 8 || std::max(1, height >> skip) < 8))
        --skip;
    int levels = mipCount;
    const uint8_t* const end = data + dataSize;
    auto skipLevel = [&]()
    {
        // The step is capped at the bytes left, so data never passes end even when the source is
        // shorter than its level count claims.
        data += std::min<size_t>(ComputeTextureImageSize(width, height, format), size_t(end - data));
        width = std::max(1, width / 2);
        height = std::max(1, height / 2);
        --levels;
    };
    for (int i = 0; i < skip; ++i)
        skipLevel();
    const int maxSize = GetGraphicsCaps().maxTextureSize;
    // Goes on dropping levels for the device's maximum but keeps the last one. An oversized
    // texture with a single level therefore reaches the placeholder below.
    while (levels > 1 && (width > maxSize || height > maxSize))
        skipLevel();
    // The device reads whole levels: never name more than the source holds.
    while (levels > 0 && ComputeMipChainSize(width, height, format, levels) > size_t(end - data))
        --levels;
    GfxDevice* device = GetGfxDevice();
    // levels is 0 when the remaining bytes do not hold even one whole level.
    if (width > maxSize || height > maxSize || levels == 0)
    {
        static const uint8_t kPlaceholder[4] = {255, 128, 128, 255};
        device->UploadTexture2D(texture, 2, kPlaceholder, sizeof(kPlaceholder), 1, 1, kTexFormatARGB32, 1, uploadFlags,
                                usageMode, colorSpace);
        return;
    }
    device->UploadTexture2D(texture, 2, data, size_t(end - data), width, height, format, levels, uploadFlags, usageMode,
                            colorSpace);
}

void Texture2D::UploadSource(SharedTextureData& source, TextureID texture, bool uploaded, uint32_t extraFlags)
{
    // This count comes from the device size and can exceed what the source stores;
    // UploadTexture2DWithMipLimit cuts it down to the bytes available.
    const int mipCount = HasMipMap() ? CalculateMipMapCount(m_GLWidth, m_GLHeight, 1) : 1;
    uint32_t flags = uploaded ? kUploadUpdate : kUploadCreate;
    if (m_CreationFlags & kDeviceFlag4)
        flags |= kUploadFlag4;
    UploadTexture2DWithMipLimit(texture, source.GetData(), source.GetDataSize(), source.GetWidth(), source.GetHeight(),
                                mipCount, source.GetFormat(), flags | extraFlags, m_UsageMode, GetDeviceColorSpace(),
                                GetGlobalMipLimit());
    if (TextureObjectRegistry* registry = GetTextureObjectRegistry())
        registry->emplace(texture, this);
    // Mip filtering follows the source just sent, since its level count can differ from the
    // texture's own.
    ApplySettingsTo(texture, source.GetMipCount() > 1);
}

void Texture2D::UploadTexture(bool forceCreate)
{
    if (m_TexData == nullptr)
    {
        ErrorString("No texture data available to upload", GetInstanceID());
        return;
    }
    if (m_TexData->GetWidth() == 0 || m_TexData->GetHeight() == 0)
        return;
    SharedTextureData* main = nullptr;
    SharedTextureData* unscaled = nullptr;
    PrepareUploadData(main, unscaled);
    const bool paddedMain = m_UsageMode == kUsageModePaddedMain;
    if (paddedMain)
    {
        m_GLWidth = main->GetWidth();
        m_GLHeight = main->GetHeight();
        m_TexelSizeX = 1.0f / float(m_GLWidth);
        m_TexelSizeY = 1.0f / float(m_GLHeight);
    }
    GfxDevice* device = GetGfxDevice();
    // forceCreate makes the main texture go up as new even while m_Uploaded is still set. The
    // unscaled upload below does not look at it.
    UploadSource(*main, m_TexID, m_Uploaded && !forceCreate, m_IsReadable ? kUploadReadable : 0);
    m_Uploaded = true;
    device->ReleaseSharedTextureData(main);

    // A second texture is needed only where the data size differs from the device size, as with
    // 100 x 60 on a device that wants 128 x 64. In padded main mode the padded copy has already
    // gone up as main.
    if ((m_TexData->GetWidth() != m_GLWidth || m_TexData->GetHeight() != m_GLHeight) && !paddedMain)
    {
        UploadSource(*unscaled, m_UnscaledTexID, m_UnscaledUploaded, 0);
        m_UnscaledUploaded = true;
        device->ReleaseSharedTextureData(unscaled);
    }
    else
        unscaled->Release(kMemTexture);

    device->SetTextureDebugLabel(m_TexID, GetName());
    // Has to come last, because the size comparison above still reads m_TexData. After this,
    // UploadToGfxDevice must go back to the file for the pixels.
    if (!m_IsReadable)
        ReleaseTextureData();
}

void Texture2D::ApplySettings()
{
    Texture::ApplySettings();
    if (m_UnscaledUploaded)
        ApplySettingsTo(m_UnscaledTexID, HasMipMap());
}

void Texture2D::UnloadFromGfxDevice(bool forceUnloadAll)
{
    if (!m_KeepOnDevice || forceUnloadAll)
        FreeDeviceTextures();
}

void Texture2D::UploadToGfxDevice()
{
    if (m_KeepOnDevice)
        return;
    // A readable texture is expected to have its pixels, so if they are absent it still goes to
    // UploadTexture, which logs the error instead of reloading.
    if (m_TexData != nullptr || m_IsReadable)
    {
        UploadTexture(true);
        return;
    }
    // The CPU copy went after the first upload: read it again from the file, which queues the upload.
    const GLTextureSettings settings = m_TextureSettings;
    if (PersistentManager* manager = GetPersistentManagerPtr())
        manager->ReloadFromDisk(*this);
    // Reading the file overwrites m_TextureSettings, so the values in force before the reload are
    // put back. The queued upload applies them again through UploadSource.
    m_TextureSettings = settings;
    ApplySettings();
}

void Texture2D::Awake(AwakeMode mode)
{
    Texture::Awake(mode);
    // Bit 0x20 rules out the upload altogether, bit 0x02 only if the main texture is already on
    // the device. Testing the storage here avoids the error UploadTexture would log for a texture
    // without pixels.
    if ((mode & 0x20) != 0 || m_TexData == nullptr || ((mode & 0x02) != 0 && m_Uploaded))
        return;
    UploadTexture(false);
}

void Texture2D::Reset()
{
    Texture::Reset();
    m_TextureSettings = GLTextureSettings();
}

void Texture2D::ApplyWithMipRebuild()
{
    // For compressed formats this logs and changes nothing, and the upload still goes ahead with
    // the levels present.
    RebuildMipMap();
    UploadTexture(false);
}

void Texture2D::RebuildMipMap()
{
    if (!HasMipMap() || m_TexData == nullptr)
        return;
    const TextureFormat format = m_TexData->GetFormat();
    if (IsCompressedTextureFormat(format))
    {
        ErrorString("Rebuilding mipmaps of compressed textures is not supported", GetInstanceID());
        return;
    }
    // Must precede the reference below: making the storage private can replace m_TexData, and
    // other holders must not see the rewritten levels.
    UnshareTextureData();
    SharedTextureData& data = *m_TexData;
    // The rebuild writes a whole chain; storage with a shorter one is left as it is.
    if (size_t(data.GetImageSize()) < ComputeFullMipChainSize(data.GetWidth(), data.GetHeight(), format))
        return;
    // Every image has its own chain, starting GetImageSize bytes after the previous one.
    for (int image = 0; image < data.GetImageCount(); ++image)
        GenerateMipMapsSoftware(data.GetData() + size_t(image) * size_t(data.GetImageSize()), data.GetWidth(),
                                data.GetHeight(), 1, format);
}

bool Texture2D::ExtractImage(const ImageView& destination, int imageIndex) const
{
    if (m_TexData == nullptr)
    {
        ErrorString("Texture is not accessible.", GetInstanceID());
        return false;
    }
    return m_TexData->ExtractImage(destination, true, imageIndex);
}

bool Texture2D::GetWritableImageView(ImageView& view, int imageIndex, int mip)
{
    if (m_TexData == nullptr)
        return false;
    // Writes through the view would otherwise show in storage shared with other holders.
    UnshareTextureData();
    return m_TexData->GetImageView(view, imageIndex, mip);
}

// ---- The pending-upload queue ----------------------------------------------------------------------------

Mutex& Texture2D::GetPendingTextureUploadsMutex()
{
    return s_PendingMutex;
}

void Texture2D::AwakeOnLoadingThread()
{
    {
        // The inner scope drops the lock before the sleep; sleeping with it held would keep the
        // main thread out.
        ScopedMutexLock lock(s_PendingMutex);
        s_PendingUploads.push_back(this);
    }
    SleepSeconds(kLoadingThreadYieldSeconds);
}

// The lock is kept across the uploads only for large batches, so the analysis cannot follow it.
void Texture2D::UploadPendingTextures() ZENTU_NO_THREAD_SAFETY_ANALYSIS
{
    s_PendingMutex.Lock();
    std::vector<Texture2D*> batch;
    // Swapping empties the queue at once, so textures added from now on wait for the next call.
    // CleanupBeforeDelete can no longer null the entries taken out, so no texture in the batch may
    // be deleted until the last loop ends.
    batch.swap(s_PendingUploads);
    size_t total = 0;
    // Null entries are textures deleted while queued; those without storage include reads that
    // were rejected.
    for (Texture2D* texture : batch)
        if (texture != nullptr && texture->m_TexData != nullptr)
            total += size_t(texture->m_TexData->GetImageSize());
    bool locked = true;
    // Exactly 512 KiB still counts as small: a single 512 x 256 RGBA32 image without mip maps is
    // 524288 bytes and uploads unlocked.
    if (total <= kUnlockedUploadBatchBytes)
    {
        s_PendingMutex.Unlock();
        locked = false;
    }
    for (Texture2D* texture : batch)
        if (texture != nullptr && texture->m_TexData != nullptr)
            texture->UploadTexture(false);
    if (locked)
        s_PendingMutex.Unlock();
}

void Texture2D::CleanupBeforeDelete()
{
    // The textures must go before the unscaled id is freed, since they are destroyed by id.
    FreeDeviceTextures();
    if (TextureObjectRegistry* registry = GetTextureObjectRegistry())
        registry->erase(m_UnscaledTexID);
    if (m_UnscaledTexID != 0)
        GetGfxDevice()->FreeTextureID(m_UnscaledTexID);
    {
        ScopedMutexLock lock(s_PendingMutex);
        // Entries are nulled rather than erased, which covers a texture queued more than once and
        // leaves the others in place.
        std::replace(s_PendingUploads.begin(), s_PendingUploads.end(), this, static_cast<Texture2D*>(nullptr));
    }
    Texture::CleanupBeforeDelete();
}

void AttachTexture2DClass()
{
    // Gives the class table the factory and instance size it needs to create this class by ID.
    AttachClassImplementation(kClassTexture2D,
                              {&ProduceClassInstance<Texture2D>, int(sizeof(Texture2D)), nullptr, nullptr, nullptr});
}
