/*
 * Gives scripts their textures by forwarding each operation to the engine, which holds the size
 * and the pixels; nothing is cached on the managed side. The base class reads its size from the
 * engine and raises on a new one, while the render texture overrides all four size accessors with
 * calls of its own, so a size set through a base pointer works only when the object is a render
 * texture. A constructor runs the base constructor, then creates the engine texture, and only
 * after that sets properties, because the setters act on that engine object. The closing macros
 * register the classes with the managed runtime.
 */
#include "Managed/ZentuEngine/Texture.h"

#include "Managed/ZentuEngine/EngineRenderingValues.h"
#include "Managed/ZentuEngine/RenderingApiKeys.h"
#include "Managed/ZentuEngine/RenderingSettings.h"
#include "Managed/ZentuEngine/ZentuEngineImage.h"
#include "Platform/ManagedRuntime/StackTrace.h"
#include "Runtime/Textures/ImageInternalCalls.h"
#include "Runtime/Textures/TextureInternalCalls.h"

namespace ZentuEngine
{
namespace
{
// Each list applies ZM_DECLARE_SLOT to its entries, which declares in this unit the slots that
// ZM_INTERNAL_CALL looks up by name below.
ZENTU_TEXTURE_INTERNAL_CALLS(ZM_DECLARE_SLOT)
ZENTU_RENDER_TEXTURE_INTERNAL_CALLS(ZM_DECLARE_SLOT)
ZENTU_IMAGE_INTERNAL_CALLS(ZM_DECLARE_SLOT)

// The default colour format of a texture made from script, with four 8-bit channels.
constexpr int32_t kScriptTextureFormat = 5;
// The two temporary defaults fill in the short GetTemporary overload: no depth buffer, and one
// sample per pixel, which means no anti-aliasing.
constexpr int32_t kTemporaryDefaultDepth = 0;
constexpr int32_t kTemporaryDefaultAntiAliasing = 1;
// Compared with the number QualitySettings reports, so it must stay equal to the engine's value
// for linear colour.
constexpr int32_t kLinearColorSpace = 1;

// Raises System.Exception itself rather than a subclass, and never returns to the setter that
// called it.
[[noreturn]] void RaiseFixedTextureSize()
{
    zm::RaiseException("System", "Exception", "The size of a texture can not be changed; only a RenderTexture takes "
                                              "a new width or height.");
}
} // namespace

int32_t Texture::get_width()
{
    ZM_FRAME();
    return ZM_INTERNAL_CALL(Texture_Internal_GetWidth)(this);
}

// The argument has no name because no value is accepted: setting the width the texture already has
// raises too.
void Texture::set_width(int32_t)
{
    ZM_FRAME();
    RaiseFixedTextureSize();
}

int32_t Texture::get_height()
{
    ZM_FRAME();
    return ZM_INTERNAL_CALL(Texture_Internal_GetHeight)(this);
}

void Texture::set_height(int32_t)
{
    ZM_FRAME();
    RaiseFixedTextureSize();
}

void Texture2D::ctor(int32_t width, int32_t height)
{
    ZM_FRAME();
    Texture::ctor();
    // After the format come the mipmap flag (true) and the linear flag (false, so the texture is
    // sRGB). The base constructor must already have run.
    ZM_INTERNAL_CALL(Texture2D_Internal_Create)(this, width, height, kScriptTextureFormat, true, false, nullptr);
}

Texture2D* Texture2D::get_whiteTexture()
{
    ZM_FRAME();
    return static_cast<Texture2D*>(ZM_INTERNAL_CALL(Texture2D_get_whiteTexture)());
}

Color Texture2D::GetPixelBilinear(float u, float v)
{
    ZM_FRAME();
    return Managed(ZM_INTERNAL_CALL(Texture2D_GetPixelBilinear)(this, u, v));
}

// A null array is passed on as a null pointer; the test is needed because AsArray cannot be called
// through null.
bool Texture2D::LoadImage(zm::Array<uint8_t>* data)
{
    ZM_FRAME();
    return ZM_INTERNAL_CALL(Texture2D_LoadImage)(this, data ? data->AsArray() : nullptr);
}

// Creation comes first, since each later call configures the engine texture it makes. Size, depth,
// format and colour space must all be set before the texture is first used.
void RenderTexture::ctor(int32_t width, int32_t height, int32_t depth)
{
    ZM_FRAME();
    Texture::ctor();
    ZM_INTERNAL_CALL(RenderTexture_Internal_CreateRenderTexture)(this);
    ZM_INTERNAL_CALL(RenderTexture_Internal_SetWidth)(this, width);
    ZM_INTERNAL_CALL(RenderTexture_Internal_SetHeight)(this, height);
    set_depth(depth);
    set_format(RenderTextureFormat::Default);
    // True only when the project works in linear colour; in any other colour space the flag is
    // switched off.
    Internal_SetSRGBReadWrite(QualitySettings::get_activeColorSpace() == kLinearColorSpace);
}

RenderTexture* RenderTexture::GetTemporary(int32_t width, int32_t height, int32_t depthBuffer,
                                           RenderTextureFormat format, RenderTextureReadWrite readWrite,
                                           int32_t antiAliasing)
{
    ZM_FRAME();
    return static_cast<RenderTexture*>(ZM_INTERNAL_CALL(RenderTexture_GetTemporary)(
        width, height, depthBuffer, int32_t(format), int32_t(readWrite), antiAliasing));
}

// GetTemporary(256, 128) becomes GetTemporary(256, 128, 0, Default, Default, 1).
RenderTexture* RenderTexture::GetTemporary(int32_t width, int32_t height)
{
    return GetTemporary(width, height, kTemporaryDefaultDepth, RenderTextureFormat::Default,
                        RenderTextureReadWrite::Default, kTemporaryDefaultAntiAliasing);
}

void RenderTexture::ReleaseTemporary(RenderTexture* temporary)
{
    ZM_FRAME();
    ZM_INTERNAL_CALL(RenderTexture_ReleaseTemporary)(temporary);
}

int32_t RenderTexture::get_width()
{
    ZM_FRAME();
    return ZM_INTERNAL_CALL(RenderTexture_Internal_GetWidth)(this);
}

void RenderTexture::set_width(int32_t value)
{
    ZM_FRAME();
    ZM_INTERNAL_CALL(RenderTexture_Internal_SetWidth)(this, value);
}

int32_t RenderTexture::get_height()
{
    ZM_FRAME();
    return ZM_INTERNAL_CALL(RenderTexture_Internal_GetHeight)(this);
}

void RenderTexture::set_height(int32_t value)
{
    ZM_FRAME();
    ZM_INTERNAL_CALL(RenderTexture_Internal_SetHeight)(this, value);
}

void RenderTexture::set_depth(int32_t value)
{
    ZM_FRAME();
    ZM_INTERNAL_CALL(RenderTexture_set_depth)(this, value);
}

void RenderTexture::set_format(RenderTextureFormat value)
{
    ZM_FRAME();
    ZM_INTERNAL_CALL(RenderTexture_set_format)(this, int32_t(value));
}

void RenderTexture::set_isPowerOfTwo(bool value)
{
    ZM_FRAME();
    ZM_INTERNAL_CALL(RenderTexture_set_isPowerOfTwo)(this, value);
}

void RenderTexture::Internal_SetSRGBReadWrite(bool sRGB)
{
    ZM_FRAME();
    ZM_INTERNAL_CALL(RenderTexture_Internal_SetSRGBReadWrite)(this, sRGB);
}

using TemporaryFull = RenderTexture*(int32_t, int32_t, int32_t, RenderTextureFormat, RenderTextureReadWrite, int32_t);
using TemporaryBySize = RenderTexture*(int32_t, int32_t);

// GetTemporary has two overloads, so its name alone is ambiguous; the function types above tell
// the registration which one is meant. Another overload needs its own alias and its own line.
ZM_DEFINE_ENUM(RenderTextureFormat, ZentuEngineImage, "ZentuEngine", "RenderTextureFormat")
ZM_DEFINE_ENUM(RenderTextureReadWrite, ZentuEngineImage, "ZentuEngine", "RenderTextureReadWrite")

ZM_BEGIN_CLASS(Texture, ZentuEngineImage, "ZentuEngine", "Texture")
    ZM_CTOR(ctor)
    ZM_PROPERTY(width, zm::MethodAttr::Public | zm::MethodAttr::Virtual)
    ZM_PROPERTY(height, zm::MethodAttr::Public | zm::MethodAttr::Virtual)
ZM_END_CLASS()

ZM_BEGIN_CLASS(Texture2D, ZentuEngineImage, "ZentuEngine", "Texture2D")
    ZM_CTOR(ctor)
    ZM_PROPERTY_GET(whiteTexture, zm::MethodAttr::Public)
    ZM_METHOD(GetPixelBilinear, zm::MethodAttr::Public)
    ZM_METHOD(LoadImage, zm::MethodAttr::Public)
ZM_END_CLASS()

ZM_BEGIN_CLASS(RenderTexture, ZentuEngineImage, "ZentuEngine", "RenderTexture")
    ZM_CTOR(ctor)
    ZM_STATIC_METHOD_OVERLOAD(GetTemporary, TemporaryFull, zm::MethodAttr::Public)
    ZM_STATIC_METHOD_OVERLOAD(GetTemporary, TemporaryBySize, zm::MethodAttr::Public)
    ZM_METHOD(ReleaseTemporary, zm::MethodAttr::Public)
    ZM_PROPERTY(width, zm::MethodAttr::Public | zm::MethodAttr::Virtual)
    ZM_PROPERTY(height, zm::MethodAttr::Public | zm::MethodAttr::Virtual)
    ZM_METHOD(set_depth, zm::MethodAttr::Public)
    ZM_METHOD(set_format, zm::MethodAttr::Public)
    ZM_METHOD(set_isPowerOfTwo, zm::MethodAttr::Public)
    ZM_METHOD(Internal_SetSRGBReadWrite, zm::MethodAttr::Private)
ZM_END_CLASS()
} // namespace ZentuEngine
