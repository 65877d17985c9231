/*
 * Moves one output texture between the states its descriptor records: nothing on the device,
 * placeholder, baked data or computed output. Awake picks the baked data or the placeholder, and
 * UploadOutput later puts computed pixels in their place. The upload routines share m_TexID, the
 * kOnDevice flag and m_Output.state, and UnloadFromGfxDevice relies on that flag to know whether
 * there is something to delete. A texture from CreateCopyForMaterial also swaps itself into its
 * material on its first output. Script reads are served from m_BakedData, not from the device.
 */
#include "Runtime/ProceduralMaterials/ProceduralTexture.h"

#include <cstring>

#include "Runtime/Core/Utilities/Logging.h"
#include "Runtime/Core/Utilities/StringUtilities.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Persistence/PersistentManager.h"
#include "Runtime/Player/PlayerSettings.h"
#include "Runtime/Shaders/PropertySheet.h"
#include "Runtime/Textures/ImageOperations.h"
#include "Runtime/Textures/Texture2D.h"

namespace
{
constexpr uint32_t kUploadCreate = 2;
constexpr uint32_t kUploadInPlace = 0;
constexpr int kOnDevice = 0x2;
constexpr int kRebindInMaterial = 0x4;

bool IsFourBytesPerPixel(int32_t format)
{
    return format == kTexFormatRGBA32 || format == kTexFormatARGB32;
}
} // namespace

ProceduralTexture::ProceduralTexture(MemoryLabel label, ObjectCreationMode mode) : Texture(label, mode) {}

ProceduralTexture::~ProceduralTexture() = default;

template <class TransferFunction>
void ProceduralTexture::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_SubstanceMaterial, "m_SubstanceMaterial");
    // The ID passes through a local in its stored form, so the same lines serve reading and
    // writing; on a write, SetStored puts back what Stored returned.
    uint64_t textureUID = m_Output.uid.Stored();
    transfer.Transfer(textureUID, "m_SubstanceTextureUID");
    m_Output.uid.SetStored(textureUID);
    transfer.Transfer(m_Output.Type, "Type");
    transfer.Transfer(m_Output.AlphaSource, "AlphaSource");
    uint64_t alphaUID = m_Output.alphaUID.Stored();
    transfer.Transfer(alphaUID, "m_AlphaSourceUID");
    m_Output.alphaUID.SetStored(alphaUID);
    transfer.Transfer(m_Output.AlphaSourceIsGrayscale, "AlphaSourceIsGrayscale");
    transfer.Transfer(m_Output.m_AlphaSourceIsInverted, "m_AlphaSourceIsInverted");
    transfer.Align();
    transfer.Transfer(m_Output.m_Mipmaps, "m_Mipmaps");
    transfer.Transfer(m_Output.Format, "Format");
    m_Output.Format = SanitizeProceduralOutputFormat(m_Output.Format);
    transfer.Transfer(m_TextureSettings, "m_TextureSettings");
    transfer.Transfer(m_BakedData, "m_BakedData");
    transfer.Align();
    transfer.Transfer(m_BakedParameters, "m_BakedParameters");
    // The stored name differs from the member's. It belongs to the serialized format, so it has to
    // stay as it is.
    transfer.Transfer(m_UsageMode, "m_LightmapFormat");
    transfer.Transfer(m_ColorSpace, "m_ColorSpace");
}

ZENTU_IMPLEMENT_OBJECT_TRANSFERS(ProceduralTexture)

void ProceduralTexture::CleanupBeforeDelete()
{
    // Goes before the base cleanup, while the object and its texture ID are still intact.
    UnloadFromGfxDevice(false);
    Texture::CleanupBeforeDelete();
}

void ProceduralTexture::Awake(AwakeMode mode)
{
    Texture::Awake(mode);
    // The instance ID is not serialized with the descriptor, so it is filled in on each Awake.
    m_Output.textureInstanceID = GetInstanceID();
    if ((int(mode) & 0x2) == 0 && m_Material == nullptr)
        m_Material = m_SubstanceMaterial;
    // Both tests matter: the parameters outlive the bytes, which UploadBakedData drops once they
    // are uploaded.
    if (m_BakedParameters.width != 0 && !m_BakedData.empty())
    {
        // A repeated Awake must not put baked data over a computed output, so only an empty or
        // placeholder texture takes it.
        if (m_Output.state == kProceduralOutputNone || m_Output.state == kProceduralOutputPlaceholder)
            UploadBakedData();
    }
    else if (m_Output.state == kProceduralOutputNone)
        UploadPlaceholder();
    UpdateOutputFormat();
}

// Must run again after Format changes, because UploadOutput takes its pixel format from
// m_Output.textureFormat, not from Format.
void ProceduralTexture::UpdateOutputFormat()
{
    m_Output.textureFormat = OutputFormatToTextureFormat(m_Output.Format);
    // Normal maps arrive with their channels already in place.
    if (m_UsageMode == 3)
        m_UsageMode = 4;
    m_Output.usageMode = m_UsageMode;
}

// Maps the device texture ID back to this object. Each upload calls it, and a repeat just
// overwrites the same entry.
void ProceduralTexture::EnterRegistry()
{
    if (TextureObjectRegistry* registry = GetTextureObjectRegistry())
        (*registry)[m_TexID] = this;
}

void ProceduralTexture::ApplyOutputSettings(bool hasMipMap, int colorSpace)
{
    if (!GfxDeviceExists())
        return;
    GetGfxDevice()->SetTextureParams(m_TexID, GetDimension(), m_TextureSettings.m_FilterMode,
                                     m_TextureSettings.m_WrapMode, GetEffectiveAnisotropy(m_TextureSettings), hasMipMap,
                                     colorSpace, m_TextureSettings.m_MipBias);
}

void ProceduralTexture::UploadPlaceholder()
{
    // Also resets the state to none, so without a device the texture stays in that state and a
    // later Awake tries again.
    UnloadFromGfxDevice(false);
    if (!GfxDeviceExists())
        return;
    static const uint8_t kPlaceholder[4] = {0xFF, 0x00, 0x00, 0xFF};
    GetGfxDevice()->UploadTexture2D(m_TexID, 2, kPlaceholder, sizeof(kPlaceholder), 1, 1, kTexFormatARGB32, 1,
                                    kUploadCreate, m_UsageMode, 0);
    EnterRegistry();
    m_Output.uploadFlags |= kOnDevice;
    m_Output.state = kProceduralOutputPlaceholder;
    ApplyOutputSettings(false, 0);
}

void ProceduralTexture::UploadBakedData()
{
    UnloadFromGfxDevice(false);
    if (!GfxDeviceExists())
        return;
    const TextureParameters& baked = m_BakedParameters;
    const int colorSpace = GetDeviceColorSpace();
    // Stored parameters that overstate the stored bytes would have the device read past them.
    const int mipCount = baked.mipLevels != 0 ? baked.mipLevels : CalculateMipMapCount(baked.width, baked.height, 1);
    // Sizes of zero or less are refused before the chain size is computed. For example, a 4x4
    // RGBA32 image with three levels needs 64 + 16 + 4 = 84 bytes; with only 64 stored, the
    // placeholder is shown instead.
    if (baked.width <= 0 || baked.height <= 0 ||
        ComputeMipChainSize(baked.width, baked.height, baked.textureFormat, mipCount) > m_BakedData.size())
    {
        ErrorString("ProceduralTexture baked data is shorter than its parameters", GetInstanceID());
        UploadPlaceholder();
        return;
    }
    m_TexelSizeX = 1.0f / float(baked.width);
    m_TexelSizeY = 1.0f / float(baked.height);
    Texture2D::UploadTexture2DWithMipLimit(m_TexID, m_BakedData.data(), m_BakedData.size(), baked.width, baked.height,
                                           mipCount, baked.textureFormat, kUploadCreate, m_UsageMode, colorSpace,
                                           GetGlobalMipLimit());
    EnterRegistry();
    m_Output.uploadFlags |= kOnDevice;
    m_Output.state = kProceduralOutputBaked;
    // A stored count of 0 stands for the full chain, so it counts as having mipmaps; only 1 means
    // none.
    ApplyOutputSettings(baked.mipLevels != 1, colorSpace);
    // The stored mip count is copied unchanged. If it is 0 it matches no output, so the next
    // UploadOutput creates the texture anew.
    m_DeviceImage = baked;
    // The bytes are dropped after the upload but m_BakedParameters stays, which tells
    // UploadToGfxDevice that there is something to reload.
    m_BakedData.clear();
}

// Takes the pixels of one computed output. result.pixels must hold the whole mip chain in
// m_Output.textureFormat, since the size is derived from that format and not checked against the
// result. A zero mip count is filled in within the caller's result: 256x256 gives 9 levels.
void ProceduralTexture::UploadOutput(SubstanceOutputResult& result)
{
    if (result.mipCount == 0)
        result.mipCount = uint8_t(CalculateMipMapCount(result.width, result.height, 1));
    const int width = result.width, height = result.height, mipCount = result.mipCount;
    const int32_t format = m_Output.textureFormat;
    uint32_t flags = kUploadInPlace;
    // Only an image of the same size, mip count and format can be updated in place. A default
    // m_DeviceImage has width 0, so a first output over the placeholder takes the create path.
    if (m_DeviceImage.width != width || m_DeviceImage.height != height || m_DeviceImage.mipLevels != mipCount ||
        m_DeviceImage.textureFormat != format)
    {
        UnloadFromGfxDevice(false);
        flags = kUploadCreate;
    }
    const size_t size = ComputeMipChainSize(width, height, format, mipCount);
    const int colorSpace = GetDeviceColorSpace();
    m_TexelSizeX = 1.0f / float(width);
    m_TexelSizeY = 1.0f / float(height);
    if (GfxDeviceExists())
    {
        Texture2D::UploadTexture2DWithMipLimit(m_TexID, static_cast<const uint8_t*>(result.pixels), size, width, height,
                                               mipCount, format, flags, m_UsageMode, colorSpace, GetGlobalMipLimit());
        EnterRegistry();
    }
    m_Output.uploadFlags |= kOnDevice;
    m_DeviceImage = {width, height, mipCount, format};
    // Keeps the top level alone for ReadBakedPixels: a 256x256 output stores 256 * 256 * 4 =
    // 262144 bytes. Other formats are not copied, as the reader accepts four-byte pixels only.
    if (m_Material != nullptr && m_Material->IsReadable() && IsFourBytesPerPixel(format))
    {
        const auto* pixels = static_cast<const uint8_t*>(result.pixels);
        m_BakedData.assign(pixels, pixels + size_t(width) * size_t(height) * 4);
        m_BakedParameters = m_DeviceImage;
    }
    // Done after the upload, so the material keeps showing the old texture until this one has
    // pixels.
    if (m_Output.uploadFlags & kRebindInMaterial)
        RebindInMaterial();
    ApplyOutputSettings(mipCount != 1, colorSpace);
    // Set late because UnloadFromGfxDevice above may have put the state back to none.
    m_Output.state = kProceduralOutputGenerated;
}

// Does nothing unless kOnDevice is set, so repeated calls are harmless. The force argument is
// ignored.
void ProceduralTexture::UnloadFromGfxDevice(bool)
{
    if ((m_Output.uploadFlags & kOnDevice) == 0)
        return;
    if (GfxDeviceExists())
        GetGfxDevice()->DeleteTexture(m_TexID);
    m_Output.uploadFlags &= ~kOnDevice;
    m_Output.state = kProceduralOutputNone;
}

void ProceduralTexture::UploadToGfxDevice()
{
    if (m_BakedParameters.width == 0)
        return;
    // After an earlier upload the bytes are gone, so the object is read from disk again to get
    // them back.
    if (!m_BakedData.empty())
        UploadBakedData();
    else if (PersistentManager* manager = GetPersistentManagerPtr())
        manager->ReloadFromDisk(*this);
}

// Only stores the data; Awake or UploadToGfxDevice does the upload.
void ProceduralTexture::SetBakedData(std::vector<uint8_t> data, const TextureParameters& parameters)
{
    m_BakedData = std::move(data);
    m_BakedParameters = parameters;
}

ProceduralTexture* ProceduralTexture::CreateCopyForMaterial(const ProceduralTexture& old, ProceduralMaterial& material)
{
    auto* texture = static_cast<ProceduralTexture*>(
        ProduceObject(kClassProceduralTexture, 0, kMemBaseObject, kCreateObjectDefault));
    texture->Reset();
    texture->Awake(kAwakeAddedFromCode);
    texture->m_SubstanceMaterial = PPtr<ProceduralMaterial>(&material);
    texture->m_Material = &material;
    // Awake has just given the new texture its own placeholder. Its upload flags and state are
    // saved here, because copying old's descriptor would otherwise make it claim old's device
    // state.
    const ProceduralOutputDesc placeholder = texture->m_Output;
    texture->m_Output = old.m_Output;
    texture->m_Output.textureInstanceID = texture->GetInstanceID();
    texture->m_Output.uploadFlags = placeholder.uploadFlags | kRebindInMaterial;
    texture->m_Output.state = placeholder.state;
    texture->m_Output.generated = old.m_DeviceImage.width != 0;
    texture->m_Output.usageMode = old.m_UsageMode;
    // RebindInMaterial looks for this ID to find the properties that still show the old texture.
    texture->m_PreviousTextureID = old.GetTextureID();
    texture->SetName(old.GetName());
    texture->SetUsageMode(old.m_UsageMode);
    return texture;
}

void ProceduralTexture::RebindInMaterial()
{
    // Cleared first, so the rebind is tried once even when there is no material or sheet.
    m_Output.uploadFlags &= ~kRebindInMaterial;
    if (m_Material == nullptr)
        return;
    Fragscape::PropertySheet* sheet = m_Material->GetPropertySheet();
    if (sheet == nullptr)
        return;
    m_Material->MarkStateKeysStale();
    // Names are collected before anything is set, because SetTexture works on the same material
    // whose sheet is being walked.
    std::vector<FastPropertyName> bound;
    for (int32_t i = sheet->GetRangeBound(Fragscape::kPropertyTexture);
         i < sheet->GetRangeBound(Fragscape::kPropertyTexture + 1); ++i)
    {
        const PropertySheetTexEnv* env = sheet->GetTextureEnv(sheet->GetOffset(i));
        // Properties that have been given another texture in the meantime do not match and are
        // left alone.
        if (env != nullptr && env->textureID == m_PreviousTextureID)
            bound.push_back(sheet->GetName(i));
    }
    for (FastPropertyName name : bound)
        m_Material->SetTexture(name, this);
}

// Refuses unless the output is raw, the material is readable and enough four-byte pixels are held.
// The first two refusals warn; the last is silent and leaves the error to ExtractImage.
bool ProceduralTexture::ReadBakedPixels(const ImageView& destination) const
{
    const char* materialName = m_Material != nullptr ? m_Material->GetName() : "";
    if (m_Output.Format != 1)
    {
        WarningString(FormatString("Substance %s should be set to RAW in order to use GetPixels32 on its texture outputs.",
                                   materialName)
                          .c_str(),
                      GetInstanceID());
        return false;
    }
    if (m_Material == nullptr || !m_Material->IsReadable())
    {
        WarningString(FormatString("The isReadable property of Substance %s should be set to true in order to use "
                                   "GetPixels32 on its texture outputs.",
                                   materialName)
                          .c_str(),
                      GetInstanceID());
        return false;
    }
    const TextureParameters& baked = m_BakedParameters;
    if (m_BakedData.empty() || !IsFourBytesPerPixel(baked.textureFormat) ||
        size_t(baked.width) * size_t(baked.height) * 4 > m_BakedData.size())
        return false;
    // The cast only satisfies ImageView's constructor; the view serves as the blit's source. Rows
    // are packed, at width * 4 bytes.
    const ImageView source(baked.width, baked.height, baked.width * 4, baked.textureFormat,
                           const_cast<uint8_t*>(m_BakedData.data()));
    return BlitImage(destination, source, kBlitCopy);
}

bool ProceduralTexture::ExtractImage(const ImageView& destination, int) const
{
    bool read;
    if (destination.GetFormat() == kTexFormatRGBA32)
        read = ReadBakedPixels(destination);
    else
    {
        // Other formats go through an RGBA32 image of the baked size, so the second blit does both
        // the conversion and the scaling.
        OwnedImage temporary(m_BakedParameters.width, m_BakedParameters.height, kTexFormatRGBA32);
        read = ReadBakedPixels(temporary) && BlitImage(destination, temporary, kBlitBilinear);
    }
    if (!read)
        ErrorString("Texture data not accessible.", GetInstanceID());
    return read;
}

namespace
{
void AddProceduralTextureRecord()
{
    AddClassToRegistry(kClassProceduralTexture, kClassTexture, "ProceduralTexture", int(sizeof(ProceduralTexture)),
                       &ProduceClassInstance<ProceduralTexture>, false, false);
}
} // namespace

void RegisterProceduralTextureClass()
{
    // In class-ID order, after Texture's (see RegisterProceduralMaterialClass).
    RegisterClassCallbacks(kClassProceduralTexture, &AddProceduralTextureRecord, nullptr, nullptr, nullptr);
}
