/*
 * Gives the GI kit cube maps whose pixels it can write in place. CreateCubeMapTexture builds a
 * chain of cube map, updater and handle; releasing the handle releases the updater, which in turn
 * deletes the cube map. Texels written through the face pointers are uploaded by CommitTexture.
 */
#include "Runtime/GI/Enlighten/ZentuGPUTextureAllocator.h"

#include "Runtime/Core/Utilities/Logging.h"
#include "Runtime/GI/Enlighten/GISupport.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Textures/Cubemap.h"

namespace
{
constexpr int kGICubemapUsageMode = 2;
} // namespace

ZentuGPUCubeMapTextureUpdater::ZentuGPUCubeMapTextureUpdater(Cubemap* cube, int32_t identifier)
    : m_Cubemap(cube), m_Identifier(identifier)
{
    SharedTextureData* storage = nullptr;
    for (int face = 0; face < Cubemap::kFaceCount; ++face)
    {
        Cubemap* resolved = m_Cubemap;
        if (resolved == nullptr)
            break;
        // The pointers must address the cube map's own pixels, not a copy shared with an upload.
        resolved->UnshareTextureData();
        storage = resolved->GetSharedTextureData();
        // The faces lie one after another, GetImageSize bytes apart, so face 2 starts at twice
        // that size. Without storage the pointer is null.
        m_FaceData[face] = storage != nullptr ? storage->GetData() + size_t(face) * size_t(storage->GetImageSize())
                                              : nullptr;
    }
    if (cube != nullptr)
    {
        // ARGB32 stands in when there is no storage, so a row size can still be computed.
        const TextureFormat format = storage != nullptr ? storage->GetFormat() : kTexFormatARGB32;
        m_RowBytes = int32_t(ComputeRowBytes(cube->GetDataWidth(), format));
        m_MipCount = cube->CountMipmaps();
    }
}

ZentuGPUCubeMapTextureUpdater::~ZentuGPUCubeMapTextureUpdater()
{
    // Face pointers handed out earlier are dead from here on.
    DeleteObject(m_Cubemap.Dereference());
}

void ZentuGPUCubeMapTextureUpdater::Release()
{
    // The object must come from new, and the caller must not touch it afterwards.
    delete this;
}

void ZentuGPUCubeMapTextureUpdater::CommitTexture()
{
    // All six faces go up from the storage; the levels below the top stay, the storage stays readable.
    if (Cubemap* cube = m_Cubemap)
        cube->Apply(false, false);
}

ZentuGPUTexture::~ZentuGPUTexture()
{
    m_Updater->Release();
}

void ZentuGPUTexture::Release()
{
    delete this;
}

Enlighten::IGpuTexture* ZentuGPUTextureAllocator::CreateCubeMapTexture(int32_t faceSize, int32_t identifier)
{
    Cubemap* cube = CreateGICubemap(faceSize, kTexFormatRGBA32, kGICubemapUsageMode, true);
    // Checked before anything is wrapped, so no handle exists without a cube map.
    if (cube == nullptr)
    {
        ErrorString("Error allocating texture for dynamic cubemap.");
        return nullptr;
    }
    return new ZentuGPUTexture(new ZentuGPUCubeMapTextureUpdater(cube, identifier));
}
