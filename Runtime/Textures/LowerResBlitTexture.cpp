/*
 * Ties a texture id to a surface made elsewhere. Create builds the object in a fixed sequence,
 * Bind records the surface's size and registers its native texture under this object's id, and
 * both teardown paths take that id out of the map through ForgetBinding.
 */
#include "Runtime/Textures/LowerResBlitTexture.h"

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/TextureIdMap.h"
#include "Runtime/Objects/ObjectRegistry.h"

namespace
{
constexpr int kLowerResBlitHideFlags = 61;
}

LowerResBlitTexture::~LowerResBlitTexture()
{
    ForgetBinding();
}

void LowerResBlitTexture::CleanupBeforeDelete()
{
    // Texture's cleanup gives the id back: the binding must go while the id is still known.
    ForgetBinding();
    Texture::CleanupBeforeDelete();
}

void LowerResBlitTexture::ForgetBinding()
{
    TextureIdMap* map = GetTextureIdMap();
    if (map != nullptr && GetMainTextureID() != 0)
        map->Erase(GetMainTextureID());
}

void LowerResBlitTexture::Bind(int width, int height, void* nativeTexture, bool flipY)
{
    m_Width = width;
    m_Height = height;
    // A side of zero or less gives a texel size of 1 instead of a division by zero. A height of
    // 720 with flipY gives -1/720.
    m_TexelSizeX = width > 0 ? 1.0f / float(width) : 1.0f;
    m_TexelSizeY = height > 0 ? (flipY ? -1.0f : 1.0f) / float(height) : 1.0f;
    GetGfxDevice()->RegisterNativeTexture(GetMainTextureID(), nativeTexture);
}

LowerResBlitTexture* LowerResBlitTexture::Create(MemoryLabel label)
{
    LowerResBlitTexture* texture =
        static_cast<LowerResBlitTexture*>(ProduceClassInstance<LowerResBlitTexture>(label, kCreateObjectDefault));
    TakeNextRuntimeInstanceID(*texture);
    texture->Reset();
    texture->Awake(kAwakeAddedFromCode);
    texture->SetHideFlags(kLowerResBlitHideFlags);
    return texture;
}
