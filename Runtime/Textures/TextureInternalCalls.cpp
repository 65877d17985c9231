#include "Runtime/Textures/TextureInternalCalls.h"

#include "Runtime/Mono/InternalCalls/InternalCallConventions.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Textures/ImagePixels.h"
#include "Runtime/Textures/Texture2D.h"

namespace
{
constexpr int kTextureColorSpaceLinear = 0;
constexpr int kTextureColorSpaceSRGB = 1;
} // namespace

int32_t Texture_Internal_GetWidth(System::Object* texture)
{
    return ScriptingObjectToNative<Texture>(texture).GetDataWidth();
}

int32_t Texture_Internal_GetHeight(System::Object* texture)
{
    return ScriptingObjectToNative<Texture>(texture).GetDataHeight();
}

void Texture2D_Internal_Create(System::Object* self, int32_t width, int32_t height, int32_t format, bool mipmap,
                               bool linear, void* nativeTexture)
{
    Texture2D* texture =
        static_cast<Texture2D*>(ProduceObject(kClassTexture2D, 0, kMemBaseObject, kCreateObjectDefault));
    texture->Reset();
    const uint32_t flags = mipmap ? Texture2D::kMipMaps : 0u;
    if (!texture->InitTexture(width, height, TextureFormat(format), flags, 1, -1, nativeTexture))
    {
        DeleteObject(texture);
        RaiseZentuException("Failed to create texture because of invalid parameters.");
    }
    texture->SetColorSpace(linear ? kTextureColorSpaceLinear : kTextureColorSpaceSRGB);
    BindScriptingWrapper(self, *texture);
    texture->Awake(kAwakeAddedFromCode);
}

ColorRGBA Texture2D_GetPixelBilinear(System::Object* self, float u, float v)
{
    Texture2D& texture = ScriptingObjectToNative<Texture2D>(self);
    if (!texture.IsReadable())
        RaiseZentuException("Texture '%s' is not readable, the texture memory can not be accessed from scripts. You "
                            "can make the texture readable in the Texture Import Settings.",
                            texture.GetName());
    const SharedTextureData* data = texture.GetSharedTextureData();
    if (data == nullptr)
        return ColorRGBA(0, 0, 0, 0);
    const bool clamp = texture.GetSettings().m_WrapMode == 1;
    return GetImagePixelBilinear(data->GetLevelData(0, 0), data->GetWidth(), data->GetHeight(), data->GetFormat(),
                                 clamp, u, v);
}
