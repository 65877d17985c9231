/*
 * Holds a volume's texels in one CPU block and keeps a device texture in step with it. New pixels
 * come from stored data or from InitTexture; both check sizes and format before they allocate,
 * then hand the block to ReplaceData, which drops the old block and its device texture together.
 * UploadTexture later sends the whole block. m_Uploaded records whether a device texture exists,
 * which decides between creating and updating, and whether there is anything to destroy. Code that
 * writes pixels itself calls Apply afterwards, which can rebuild the smaller levels before it
 * uploads.
 */
#include "Runtime/Textures/Texture3D.h"

#include <cstring>

#include "Runtime/Core/Utilities/Logging.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Objects/ClassTable.h"
#include "Runtime/Textures/ImageOperations.h"
#include "Runtime/Textures/SoftwareMipMaps.h"
#include "Runtime/Textures/TextureDecompression.h"

namespace
{
constexpr TransferMetaFlags kVolumeMetaNotEditable = 0x10;
constexpr uint32_t kVolumeUploadCreate = 2;
constexpr uint32_t kVolumeUploadUpdate = 0;
// An exclusive bound: m_DataSize stays below 2^31, which the cast to int in GetRuntimeMemorySize
// needs.
constexpr uint64_t kMaxVolumeDataSize = uint64_t(1) << 31;
// Blocks are aligned for the device's copies.
constexpr size_t kVolumeDataAlignment = 32;

bool IsPowerOfTwoVolumeSide(int value)
{
    // A power of two shares no bit with the number below it: 8 & 7 is 0, while 6 & 5 is 4. Zero
    // would pass that test, hence the first one.
    return value > 0 && (value & (value - 1)) == 0;
}

bool IsVolumeFormat(TextureFormat format)
{
    // Sizes here are texels times whole bytes, so a format without a byte count per pixel is
    // refused.
    return format <= kTexFormatAlpha16 && IsValidTextureFormat(format) && GetBytesPerPixel(format) > 0;
}

uint8_t* AllocateVolumeData(uint64_t size)
{
    return static_cast<uint8_t*>(
        AllocateWithLabel(size_t(size), kVolumeDataAlignment, kMemTexture, kAllocateMayFail, __FILE__, __LINE__));
}
} // namespace

Texture3D::Texture3D(MemoryLabel label, ObjectCreationMode mode) : Texture(label, mode) {}

Texture3D::~Texture3D()
{
    FreeData();
    // FreeDeviceTexture needs the device while m_Uploaded is set, and the object may outlive the
    // device.
    if (GfxDeviceExists())
        FreeDeviceTexture();
}

// Adds up each level's texels times bytes, with sides held at 1: 4 x 2 x 1 at 4 bytes and 3 levels
// is 32 + 8 + 4 = 44.
uint64_t Texture3D::ComputeVolumeDataSize(int width, int height, int depth, TextureFormat format, int levelCount)
{
    const uint64_t bytesPerPixel = uint64_t(GetBytesPerPixel(format));
    uint64_t total = 0;
    for (int level = 0; level < levelCount; ++level)
        total += bytesPerPixel * uint64_t(std::max(1, width >> level)) * uint64_t(std::max(1, height >> level)) *
                 uint64_t(std::max(1, depth >> level));
    return total;
}

// ---- Stored form ---------------------------------------------------------------------------------------

template <class TransferFunction> void Texture3D::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(2);
    if constexpr (TransferFunction::kIsReading)
        ReadStoredFields(transfer);
    else
        WriteStoredFields(transfer);
}

template <class TransferFunction> void Texture3D::WriteStoredFields(TransferFunction& transfer)
{
    transfer.Transfer(m_Width, "m_Width", kVolumeMetaNotEditable);
    transfer.Transfer(m_Height, "m_Height", kVolumeMetaNotEditable);
    transfer.Transfer(m_Depth, "m_Depth", kVolumeMetaNotEditable);
    transfer.Transfer(m_Format, "m_Format");
    transfer.Transfer(m_MipCount, "m_MipCount", kVolumeMetaNotEditable);
    transfer.Align();
    transfer.Transfer(m_DataSize, "m_DataSize", kVolumeMetaNotEditable);
    transfer.Transfer(m_TextureSettings, "m_TextureSettings");
    uint32_t byteCount = m_Data ? m_DataSize : 0;
    transfer.TransferTypelessDataHeader(byteCount, "image data", kMetaHidden);
    transfer.TransferTypelessDataBody(byteCount, m_Data, kMetaHidden);
}

// Reads the sizes and the format into locals and checks them together, so the block and its
// description change in one ReplaceData call. The order of the transfers has to match
// WriteStoredFields.
template <class TransferFunction> void Texture3D::ReadStoredFields(TransferFunction& transfer)
{
    int32_t width = 0, height = 0, depth = 0, format = m_Format, mipCount = 1;
    uint32_t dataSize = 0;
    transfer.Transfer(width, "m_Width", kVolumeMetaNotEditable);
    transfer.Transfer(height, "m_Height", kVolumeMetaNotEditable);
    transfer.Transfer(depth, "m_Depth", kVolumeMetaNotEditable);
    transfer.Transfer(format, "m_Format");
    const bool validSides =
        width > 0 && height > 0 && depth > 0 && width <= kMaxSide && height <= kMaxSide && depth <= kMaxSide;
    if (transfer.FileVersionEquals(1))
    {
        // Version 1 stored a flag in place of the level count, and a set flag means the full
        // chain. Bad sides skip the calculation and are rejected below.
        bool mipMap = false;
        transfer.Transfer(mipMap, "m_MipMap");
        mipCount = mipMap && validSides ? CalculateMipMapCount(width, height, depth) : 1;
    }
    else
        transfer.Transfer(mipCount, "m_MipCount", kVolumeMetaNotEditable);
    transfer.Align();
    transfer.Transfer(dataSize, "m_DataSize", kVolumeMetaNotEditable);
    transfer.Transfer(m_TextureSettings, "m_TextureSettings");
    uint32_t byteCount = 0;
    transfer.TransferTypelessDataHeader(byteCount, "image data", kMetaHidden);

    // The levels the header claims must lie inside the stored bytes, and their size must fit 32 bits.
    const bool valid = validSides && IsVolumeFormat(format) && mipCount >= 1 &&
                       mipCount <= CalculateMipMapCount(width, height, depth) &&
                       ComputeVolumeDataSize(width, height, depth, format, mipCount) <= byteCount &&
                       uint64_t(byteCount) < kMaxVolumeDataSize;
    // One texel more than the stored bytes is allocated, as in InitTexture; m_DataSize does not
    // count it.
    uint8_t* data = valid ? AllocateVolumeData(uint64_t(byteCount) + uint64_t(GetBytesPerPixel(format))) : nullptr;
    if (data == nullptr)
    {
        // Two failures end here: inconsistent fields, which are logged, and a failed allocation,
        // which is not logged here.
        if (!valid)
            ErrorString("Texture3D stored data is inconsistent; the texture is kept without pixels", GetInstanceID());
        transfer.TransferTypelessDataBody(byteCount, nullptr, kMetaHidden);
        // The volume is left with sides of 0 and one level. An unusable format number gives way to
        // ARGB32, so m_Format stays a valid format.
        ReplaceData(nullptr, 0, 0, 0, 0, IsVolumeFormat(format) ? format : kTexFormatARGB32, 1);
        return;
    }
    // Pixel bytes keep their stored order: only the header is byte-swapped.
    transfer.TransferTypelessDataBody(byteCount, data, kMetaHidden);
    // byteCount may be larger than the claimed levels need; RebuildMipMaps later compares the full
    // chain with this size.
    ReplaceData(data, byteCount, width, height, depth, format, mipCount);
}

ZENTU_IMPLEMENT_OBJECT_TRANSFERS(Texture3D)

// ---- Storage ----------------------------------------------------------------------------------------------

void Texture3D::FreeData()
{
    if (m_Data != nullptr)
        ZENTU_FREE(kMemTexture, m_Data);
    m_Data = nullptr;
    m_DataSize = 0;
}

// Clearing m_Uploaded makes a second call do nothing, so CleanupBeforeDelete and the destructor
// can both call this.
void Texture3D::FreeDeviceTexture()
{
    if (m_Uploaded)
        GetGfxDevice()->DestroyTexture(m_TexID);
    m_Uploaded = false;
}

// Takes ownership of data, which must not be the current m_Data, since that is freed first. The
// device texture goes too, as its size or format may no longer match; the next UploadTexture
// creates a new one.
void Texture3D::ReplaceData(uint8_t* data, uint32_t dataSize, int width, int height, int depth, TextureFormat format,
                            int levelCount)
{
    FreeData();
    FreeDeviceTexture();
    m_Data = data;
    m_DataSize = dataSize;
    m_Width = width;
    m_Height = height;
    m_Depth = depth;
    m_Format = format;
    m_MipCount = levelCount;
    m_TexelSizeX = width > 0 ? 1.0f / float(width) : 1.0f;
    m_TexelSizeY = height > 0 ? 1.0f / float(height) : 1.0f;
}

bool Texture3D::InitTexture(int width, int height, int depth, TextureFormat format, bool mipMaps)
{
    // Loaded volumes are not held to this: ReadStoredFields checks the range of the sides but not
    // that they are powers of two.
    if (!IsPowerOfTwoVolumeSide(width) || !IsPowerOfTwoVolumeSide(height) || !IsPowerOfTwoVolumeSide(depth))
    {
        ErrorString("Texture3D has non-power of two size", GetInstanceID());
        return false;
    }
    if (!IsVolumeFormat(format))
    {
        ErrorString("Invalid texture format for Texture3D", GetInstanceID());
        return false;
    }
    if (width > kMaxSide || height > kMaxSide || depth > kMaxSide)
    {
        ErrorString("Texture3D has out of range width / height / depth", GetInstanceID());
        return false;
    }
    const int levelCount = mipMaps ? CalculateMipMapCount(width, height, depth) : 1;
    const uint64_t dataSize = ComputeVolumeDataSize(width, height, depth, format, levelCount);
    // 1024 x 1024 x 512 at 4 bytes is exactly 2^31 bytes with one level and is refused. Nothing
    // has been replaced yet, so the old volume survives.
    if (dataSize >= kMaxVolumeDataSize)
    {
        ErrorString("Texture3D is too large", GetInstanceID());
        return false;
    }
    const uint64_t blockSize = dataSize + uint64_t(GetBytesPerPixel(format));
    uint8_t* data = AllocateVolumeData(blockSize);
    if (data == nullptr)
        return false;
    std::memset(data, 205, size_t(blockSize));
    ReplaceData(data, uint32_t(dataSize), width, height, depth, format, levelCount);
    return true;
}

// ---- Device ------------------------------------------------------------------------------------------------

void Texture3D::UploadTexture(bool forceCreate)
{
    // Without a block the device would still read one texel of every level from nowhere.
    if (!GetGraphicsCaps().has3DTextures || m_Data == nullptr)
        return;
    GfxDevice* device = GetGfxDevice();
    const uint32_t flags = forceCreate || !m_Uploaded ? kVolumeUploadCreate : kVolumeUploadUpdate;
    device->UploadTexture3D(m_TexID, m_Data, m_DataSize, m_Width, m_Height, m_Depth, m_Format, m_MipCount, flags);
    if (TextureObjectRegistry* registry = GetTextureObjectRegistry())
        registry->emplace(m_TexID, this);
    // Settings and label come after the upload, when m_TexID has its device texture.
    ApplySettings();
    device->SetTextureDebugLabel(m_TexID, GetName());
    m_Uploaded = true;
}

void Texture3D::UnloadFromGfxDevice(bool /*forceUnloadAll*/)
{
    // The CPU block stays, so UploadToGfxDevice can create the texture again from it.
    FreeDeviceTexture();
}

void Texture3D::Awake(AwakeMode mode)
{
    Texture::Awake(mode);
    // The upload is skipped when the mode has no bit beyond kAwakeAddedFromCode and there is no
    // block, as for a volume made by code before InitTexture.
    if ((int(mode) & ~int(kAwakeAddedFromCode)) != 0 || m_Data != nullptr)
        UploadTexture(false);
}

void Texture3D::Reset()
{
    Texture::Reset();
    m_TextureSettings = GLTextureSettings();
}

void Texture3D::CleanupBeforeDelete()
{
    FreeDeviceTexture();
    Texture::CleanupBeforeDelete();
}

void Texture3D::Apply(bool updateMipmaps)
{
    if (updateMipmaps)
        RebuildMipMaps();
    UploadTexture(false);
}

void Texture3D::RebuildMipMaps()
{
    if (m_MipCount <= 1 || m_Data == nullptr)
        return;
    if (IsCompressedTextureFormat(m_Format))
    {
        ErrorString("Rebuilding mipmaps of compressed textures is not supported", GetInstanceID());
        return;
    }
    // The rebuild writes the whole chain; a block read with a shorter one is left as it is.
    const int fullCount = CalculateMipMapCount(m_Width, m_Height, m_Depth);
    // An 8 x 8 x 8 volume at 4 bytes needs 2048 + 256 + 32 + 4 = 2340 bytes; a block read with two
    // levels may hold just 2304 and is not rebuilt.
    if (ComputeVolumeDataSize(m_Width, m_Height, m_Depth, m_Format, fullCount) > m_DataSize)
        return;
    GenerateMipMapsSoftware(m_Data, m_Width, m_Height, m_Depth, m_Format);
}

bool Texture3D::ExtractImage(const ImageView& destination, int /*imageIndex*/) const
{
    if (m_Data == nullptr)
        return false;
    const ImageView slice(m_Width, m_Height, m_Width * GetBytesPerPixel(m_Format), m_Format, m_Data);
    BlitImage(destination, slice, kBlitBilinear);
    return true;
}

void AttachTexture3DClass()
{
    AttachClassImplementation(kClassTexture3D,
                              {&ProduceClassInstance<Texture3D>, int(sizeof(Texture3D)), nullptr, nullptr, nullptr});
}
