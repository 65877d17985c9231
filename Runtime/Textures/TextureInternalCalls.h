#pragma once
// The natives of the managed Texture, Texture2D and RenderTexture: a texture's data size, a texture
// made from script, a bilinear sample of a readable texture's pixels, render textures made from script
// and the temporary pool. Keys in ZENTU_TEXTURE_INTERNAL_CALLS and ZENTU_RENDER_TEXTURE_INTERNAL_CALLS;
// RegisterTexturesNatives registers them.
//
// Main thread (scripts). Texture arguments convert as receivers: a null or destroyed one raises
// NullReferenceException.
#include <cstdint>

#include "Runtime/Core/Math/Color.h"

namespace System
{
class Object;
} // namespace System

int32_t Texture_Internal_GetWidth(System::Object* texture);
int32_t Texture_Internal_GetHeight(System::Object* texture);
// A new texture bound to the managed texture under construction: width x height in format, one image
// with a full mip chain when mipmap is set, in linear or sRGB colour space; nativeTexture, when not
// null, is an outside texture whose pixels it shows. Refused parameters raise ZentuException and leave
// no engine object behind.
void Texture2D_Internal_Create(System::Object* self, int32_t width, int32_t height, int32_t format, bool mipmap,
                               bool linear, void* nativeTexture);
// The bilinear sample of image 0's top level at normalised (u, v), clamped or repeated after the
// texture's wrap mode. A texture that is not readable raises ZentuException naming it; one without
// pixels in memory gives (0, 0, 0, 0).
ColorRGBA Texture2D_GetPixelBilinear(System::Object* self, float u, float v);

// A new render texture bound to the managed one under construction, not yet created on the device.
void RenderTexture_Internal_CreateRenderTexture(System::Object* self);
int32_t RenderTexture_Internal_GetWidth(System::Object* self);
int32_t RenderTexture_Internal_GetHeight(System::Object* self);
// The setters are refused with the render texture's own error while it is created.
void RenderTexture_Internal_SetWidth(System::Object* self, int32_t width);
void RenderTexture_Internal_SetHeight(System::Object* self, int32_t height);
void RenderTexture_Internal_SetSRGBReadWrite(System::Object* self, bool sRGB);
// Depth bits: 0 or fewer none, up to 16 a 16-bit buffer, more a 32-bit one.
void RenderTexture_set_depth(System::Object* self, int32_t depthBits);
void RenderTexture_set_format(System::Object* self, int32_t format);
// Does nothing: sizes are whatever the caller sets; the setter stays for old scripts.
void RenderTexture_set_isPowerOfTwo(System::Object* self, bool value);
// A two-dimensional texture of the temporary pool, its old contents discarded; null when the pool
// refuses the request.
System::Object* RenderTexture_GetTemporary(int32_t width, int32_t height, int32_t depthBits, int32_t format,
                                           int32_t readWrite, int32_t antiAliasing);
// Null is ignored.
void RenderTexture_ReleaseTemporary(System::Object* texture);

// clang-format off
#define ZENTU_TEXTURE_INTERNAL_CALLS(X) \
    X(Texture_Internal_GetHeight, "ZentuEngine.Texture::Internal_GetHeight", int32_t, (System::Object * texture)) \
    X(Texture_Internal_GetWidth, "ZentuEngine.Texture::Internal_GetWidth", int32_t, (System::Object * texture)) \
    X(Texture2D_Internal_Create, "ZentuEngine.Texture2D::Internal_Create", void, (System::Object * self, int32_t width, int32_t height, int32_t format, bool mipmap, bool linear, void* nativeTexture)) \
    X(Texture2D_GetPixelBilinear, "ZentuEngine.Texture2D::GetPixelBilinear", ColorRGBA, (System::Object * self, float u, float v))

#define ZENTU_RENDER_TEXTURE_INTERNAL_CALLS(X) \
    X(RenderTexture_Internal_CreateRenderTexture, "ZentuEngine.RenderTexture::Internal_CreateRenderTexture", void, (System::Object * self)) \
    X(RenderTexture_GetTemporary, "ZentuEngine.RenderTexture::GetTemporary", System::Object*, (int32_t width, int32_t height, int32_t depthBits, int32_t format, int32_t readWrite, int32_t antiAliasing)) \
    X(RenderTexture_ReleaseTemporary, "ZentuEngine.RenderTexture::ReleaseTemporary", void, (System::Object * texture)) \
    X(RenderTexture_Internal_GetWidth, "ZentuEngine.RenderTexture::Internal_GetWidth", int32_t, (System::Object * self)) \
    X(RenderTexture_Internal_GetHeight, "ZentuEngine.RenderTexture::Internal_GetHeight", int32_t, (System::Object * self)) \
    X(RenderTexture_Internal_SetWidth, "ZentuEngine.RenderTexture::Internal_SetWidth", void, (System::Object * self, int32_t width)) \
    X(RenderTexture_Internal_SetHeight, "ZentuEngine.RenderTexture::Internal_SetHeight", void, (System::Object * self, int32_t height)) \
    X(RenderTexture_set_depth, "ZentuEngine.RenderTexture::set_depth", void, (System::Object * self, int32_t depthBits)) \
    X(RenderTexture_set_format, "ZentuEngine.RenderTexture::set_format", void, (System::Object * self, int32_t format)) \
    X(RenderTexture_set_isPowerOfTwo, "ZentuEngine.RenderTexture::set_isPowerOfTwo", void, (System::Object * self, bool value)) \
    X(RenderTexture_Internal_SetSRGBReadWrite, "ZentuEngine.RenderTexture::Internal_SetSRGBReadWrite", void, (System::Object * self, bool sRGB))
// clang-format on
