/*
 * Validates, uploads and re-mips textures made of six square faces stored one after another, and
 * forwards camera rendering to an installable callback. Initialisation passes the checked face
 * size to Texture2D; uploading then hands the faces to the graphics device and may drop the CPU
 * pixels afterwards. Mip rebuilding works on those CPU pixels, so it has to run while they are
 * still held.
 */
#include "Runtime/Textures/Cubemap.h"

#include <algorithm>

#include "Runtime/Core/Utilities/Logging.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Objects/ClassTable.h"
#include "Runtime/Textures/SoftwareMipMaps.h"
#include "Runtime/Textures/TextureDecompression.h"

namespace
{
constexpr uint32_t kCubeUploadCreate = 3;
constexpr uint32_t kCubeUploadUpdate = 1;

// Null until a renderer is installed; a later install replaces the earlier one.
CubemapFaceRenderer s_CubemapFaceRenderer = nullptr;

bool IsPowerOfTwoFace(int value)
{
    // A power of two shares no bits with its predecessor: 8 & 7 is 0, while 6 & 5 is 4. Zero would
    // pass that test, hence the check for a positive value.
    return value > 0 && (value & (value - 1)) == 0;
}
} // namespace

Cubemap::Cubemap(MemoryLabel label, ObjectCreationMode mode) : Texture2D(label, mode), m_SourceTextures(kFaceCount) {}

Cubemap::~Cubemap() = default;

template <class TransferFunction> void Cubemap::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_SourceTextures, "m_SourceTextures");
    transfer.Align();
}

ZENTU_IMPLEMENT_OBJECT_TRANSFERS(Cubemap)

bool Cubemap::InitTexture(int width, int height, TextureFormat format, uint32_t creationFlags, int /*imageCount*/,
                          int mipCount, void* nativeTexture)
{
    if (!IsPowerOfTwoFace(width) || !IsPowerOfTwoFace(height))
    {
        ErrorString("Texture has non-power of two size", GetInstanceID());
        return false;
    }
    if (width != height)
    {
        ErrorString("Cubemap faces must be square", GetInstanceID());
        return false;
    }
    return Texture2D::InitTexture(width, width, format, creationFlags, kFaceCount, mipCount, nativeTexture);
}

void Cubemap::UploadTexture(bool forceCreate)
{
    const bool sixFaces = m_TexData != nullptr && m_TexData->GetImageCount() == kFaceCount;
    if (GetGLWidth() != GetGLHeight() || !sixFaces)
    {
        ErrorString("GetGLWidth() != GetGLHeight() || GetImageCount() != 6");
        if (!sixFaces)
            return;
    }
    // Unsharing comes before the pointer is read, since it may replace the storage. The reference
    // added below covers the device's use of the pixels, so each way out from there has to give it
    // back: the early return directly, the normal path through ReleaseSharedTextureData.
    UnshareTextureData();
    SharedTextureData* data = m_TexData;
    data->AddRef();
    GfxDevice* device = GetGfxDevice();
    const uint32_t flags = forceCreate || !IsUploaded() ? kCubeUploadCreate : kCubeUploadUpdate;
    // Cube maps keep every level: the global mip limit is for 2D textures. The device reads whole
    // levels, so it is never told of more than each face holds.
    // A face stored narrower than the device size (a damaged file) would be read past its end.
    const int size = GetGLWidth();
    int levels = std::min(m_MipCount, data->GetStoredMipCount());
    // Drops levels until the chain fits one face's storage. At 4 bytes a pixel an 8 x 8 face needs
    // 340 bytes for four levels; with 320 stored, the count falls to 3 (336 bytes) and then to 2
    // (320 bytes).
    while (levels > 0 && ComputeMipChainSize(size, size, data->GetFormat(), levels) > size_t(data->GetImageSize()))
        --levels;
    if (levels == 0)
    {
        data->Release(kMemTexture);
        return;
    }
    device->UploadTextureCube(m_TexID, data->GetData(), data->GetDataSize(), size_t(data->GetImageSize()), size,
                              data->GetFormat(), levels, flags, GetDeviceColorSpace());
    device->ReleaseSharedTextureData(data);
    if (TextureObjectRegistry* registry = GetTextureObjectRegistry())
        registry->emplace(m_TexID, this);
    // Seams between faces show with repeat wrapping.
    m_TextureSettings.m_WrapMode = 1;
    // Has to follow the wrap mode change so that the device receives the clamped setting.
    ApplySettings();
    MarkUploaded();
    device->SetTextureDebugLabel(m_TexID, GetName());
    // Comes last because the upload above reads these pixels.
    if (!IsReadable())
        ReleaseTextureData();
}

void Cubemap::RebuildMipMap()
{
    if (!HasMipMap())
        return;
    if (m_TexData == nullptr)
    {
        ErrorString("Cubemap must have 6 faces", GetInstanceID());
        return;
    }
    const TextureFormat format = m_TexData->GetFormat();
    if (IsCompressedTextureFormat(format))
    {
        ErrorString("Rebuilding mipmaps of compressed textures is not supported", GetInstanceID());
        return;
    }
    if (m_TexData->GetImageCount() != kFaceCount)
    {
        ErrorString("Cubemap must have 6 faces", GetInstanceID());
        return;
    }
    // The rebuild writes in place, so storage shared with another texture must be separated first;
    // the reference is taken afterwards to point at the private copy.
    UnshareTextureData();
    SharedTextureData& data = *m_TexData;
    // The rebuild writes a whole chain; storage with a shorter one is left as it is.
    const int width = data.GetWidth();
    if (data.GetHeight() != width || size_t(data.GetImageSize()) < ComputeFullMipChainSize(width, width, format))
        return;
    // Faces lie one image size apart, and each gets its own chain generated from its top level.
    for (int face = 0; face < kFaceCount; ++face)
        GenerateMipMapsSoftware(data.GetData() + size_t(face) * size_t(data.GetImageSize()), width, width, 1, format);
}

void SetCubemapFaceRenderer(CubemapFaceRenderer renderer)
{
    s_CubemapFaceRenderer = renderer;
}

bool RenderIntoCubemap(Object& camera, Cubemap& cubemap, int faceMask)
{
    if (s_CubemapFaceRenderer == nullptr)
    {
        ErrorString("Rendering into cube maps is not available: no camera renderer is installed",
                    cubemap.GetInstanceID());
        return false;
    }
    return s_CubemapFaceRenderer(camera, cubemap, faceMask);
}

void AttachCubemapClass()
{
    AttachClassImplementation(kClassCubemap,
                              {&ProduceClassInstance<Cubemap>, int(sizeof(Cubemap)), nullptr, nullptr, nullptr});
}
