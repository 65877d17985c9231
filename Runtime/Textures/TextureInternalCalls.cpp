/*
 * Native side of the managed texture classes: each accessor turns the managed object into its
 * engine object and forwards to it. The two creating calls share an order: produce the object,
 * Reset it, bind it to the managed wrapper, then Awake it. Texture2D also initialises its storage
 * before binding, so a refused request never reaches the wrapper. Temporary render textures come
 * from the pool instead and are given back to it.
 */
#include "Runtime/Textures/TextureInternalCalls.h"

#include "Runtime/Mono/InternalCalls/InternalCallConventions.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Textures/ImagePixels.h"
#include "Runtime/Textures/RenderTexture.h"
#include "Runtime/Textures/TempRenderTexturePool.h"
#include "Runtime/Textures/Texture2D.h"

namespace
{
// Values handed to SetColorSpace, chosen by the script's linear flag.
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
    // The object starts with no wrapper; until BindScriptingWrapper below, this function alone has
    // to clean it up.
    Texture2D* texture =
        static_cast<Texture2D*>(ProduceObject(kClassTexture2D, 0, kMemBaseObject, kCreateObjectDefault));
    texture->Reset();
    const uint32_t flags = mipmap ? Texture2D::kMipMaps : 0u;
    // The image count is fixed at 1 here, and script-supplied sizes and format go in unchecked, so
    // InitTexture's result is what decides whether they are accepted.
    if (!texture->InitTexture(width, height, TextureFormat(format), flags, 1, -1, nativeTexture))
    {
        // Deleted before raising, because the lines below the raise must not run and nothing else
        // would release the object. The wrapper is still unbound, so it holds no pointer to the
        // deleted texture.
        DeleteObject(texture);
        RaiseZentuException("Failed to create texture because of invalid parameters.");
    }
    // Set after the storage exists and before Awake, so the texture wakes with its final colour
    // space.
    texture->SetColorSpace(linear ? kTextureColorSpaceLinear : kTextureColorSpaceSRGB);
    BindScriptingWrapper(self, *texture);
    texture->Awake(kAwakeAddedFromCode);
}

ColorRGBA Texture2D_GetPixelBilinear(System::Object* self, float u, float v)
{
    Texture2D& texture = ScriptingObjectToNative<Texture2D>(self);
    // Readability is tested before the pixel data is fetched, so a texture that is not readable
    // raises an error even when it has no data, rather than returning zero colour.
    if (!texture.IsReadable())
        RaiseZentuException("Texture '%s' is not readable, the texture memory can not be accessed from scripts. You "
                            "can make the texture readable in the Texture Import Settings.",
                            texture.GetName());
    const SharedTextureData* data = texture.GetSharedTextureData();
    if (data == nullptr)
        return ColorRGBA(0, 0, 0, 0);
    // Wrap mode 1 is clamp; every other value is passed on as not clamped.
    const bool clamp = texture.GetSettings().m_WrapMode == 1;
    return GetImagePixelBilinear(data->GetLevelData(0, 0), data->GetWidth(), data->GetHeight(), data->GetFormat(),
                                 clamp, u, v);
}

void RenderTexture_Internal_CreateRenderTexture(System::Object* self)
{
    auto* texture =
        static_cast<RenderTexture*>(ProduceObject(kClassRenderTexture, 0, kMemBaseObject, kCreateObjectDefault));
    // Unlike Texture2D there is no size or format yet: they arrive through the setters below,
    // after the object is bound and awake.
    texture->Reset();
    BindScriptingWrapper(self, *texture);
    texture->Awake(kAwakeAddedFromCode);
}

int32_t RenderTexture_Internal_GetWidth(System::Object* self)
{
    return ScriptingObjectToNative<RenderTexture>(self).GetWidth();
}

int32_t RenderTexture_Internal_GetHeight(System::Object* self)
{
    return ScriptingObjectToNative<RenderTexture>(self).GetHeight();
}

void RenderTexture_Internal_SetWidth(System::Object* self, int32_t width)
{
    ScriptingObjectToNative<RenderTexture>(self).SetWidth(width);
}

void RenderTexture_Internal_SetHeight(System::Object* self, int32_t height)
{
    ScriptingObjectToNative<RenderTexture>(self).SetHeight(height);
}

void RenderTexture_Internal_SetSRGBReadWrite(System::Object* self, bool sRGB)
{
    ScriptingObjectToNative<RenderTexture>(self).SetSRGBReadWrite(sRGB);
}

void RenderTexture_set_depth(System::Object* self, int32_t depthBits)
{
    // Scripts give a bit count, which is mapped to a depth format first; GetTemporary uses the
    // same mapping, so both treat a given count alike.
    ScriptingObjectToNative<RenderTexture>(self).SetDepthFormat(RenderTexture::DepthFormatForBits(depthBits));
}

void RenderTexture_set_format(System::Object* self, int32_t format)
{
    ScriptingObjectToNative<RenderTexture>(self).SetColorFormat(format);
}

void RenderTexture_set_isPowerOfTwo(System::Object*, bool) {}

System::Object* RenderTexture_GetTemporary(int32_t width, int32_t height, int32_t depthBits, int32_t format,
                                           int32_t readWrite, int32_t antiAliasing)
{
    RenderTexture* texture =
        GetTempRenderTexturePool()->GetTempBuffer(width, height, RenderTexture::DepthFormatForBits(depthBits), format,
                                                  TempRenderTexturePool::kDiscardContents, readWrite, antiAliasing);
    // A refused request has no object to wrap, so the script receives null and has to check for
    // it.
    return texture != nullptr ? GetOrCreateScriptingWrapper(texture) : nullptr;
}

void RenderTexture_ReleaseTemporary(System::Object* texture)
{
    // Converted as an argument, which yields a pointer, rather than as a receiver like the
    // accessors above; this is how a null texture can reach the pool.
    GetTempRenderTexturePool()->ReleaseTempBuffer(ScriptingArgumentToNative<RenderTexture>(texture));
}
