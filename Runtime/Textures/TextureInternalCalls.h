#pragma once
// The natives of the managed Texture and Texture2D: a texture's data size, a texture made from script
// and a bilinear sample of a readable texture's pixels. Keys in ZENTU_TEXTURE_INTERNAL_CALLS;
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

// clang-format off
#define ZENTU_TEXTURE_INTERNAL_CALLS(X) \
    X(Texture_Internal_GetHeight, "ZentuEngine.Texture::Internal_GetHeight", int32_t, (System::Object * texture)) \
    X(Texture_Internal_GetWidth, "ZentuEngine.Texture::Internal_GetWidth", int32_t, (System::Object * texture)) \
    X(Texture2D_Internal_Create, "ZentuEngine.Texture2D::Internal_Create", void, (System::Object * self, int32_t width, int32_t height, int32_t format, bool mipmap, bool linear, void* nativeTexture)) \
    X(Texture2D_GetPixelBilinear, "ZentuEngine.Texture2D::GetPixelBilinear", ColorRGBA, (System::Object * self, float u, float v))
// clang-format on

// Keys that wait for their engine side: the render texture class.
#define ZENTU_TEXTURE_AWAITING_KEYS(X) \
    X("ZentuEngine.RenderTexture::Internal_GetHeight") \
    X("ZentuEngine.RenderTexture::Internal_GetWidth") \
    X("ZentuEngine.RenderTexture::Internal_CreateRenderTexture") \
    X("ZentuEngine.RenderTexture::Internal_SetHeight") \
    X("ZentuEngine.RenderTexture::Internal_SetSRGBReadWrite") \
    X("ZentuEngine.RenderTexture::Internal_SetWidth") \
    X("ZentuEngine.RenderTexture::ReleaseTemporary") \
    X("ZentuEngine.RenderTexture::set_depth") \
    X("ZentuEngine.RenderTexture::set_format") \
    X("ZentuEngine.RenderTexture::set_isPowerOfTwo") \
    X("ZentuEngine.RenderTexture::GetTemporary")
