#pragma once
// The natives of the managed Texture2D that reach image decoding and the built-in textures: loading
// PNG or JPEG bytes into a texture and the built-in white texture. Keys in ZENTU_IMAGE_INTERNAL_CALLS;
// RegisterTexturesNatives registers them.
//
// Main thread (scripts). A null or destroyed receiver raises NullReferenceException.
#include <cstdint>

namespace System
{
class Object;
class Array;
} // namespace System

// Decodes the array's bytes (a null array counts as none) into the texture and uploads it. A texture
// holding DXT1, DXT3 or DXT5 pixels asks to stay compressed. Bytes that do not decode give the 8 x 8
// error image and still true.
bool Texture2D_LoadImage(System::Object* self, System::Array* data);
// The built-in white texture's wrapper; null before the built-ins exist.
System::Object* Texture2D_get_whiteTexture();

// clang-format off
#define ZENTU_IMAGE_INTERNAL_CALLS(X) \
    X(Texture2D_LoadImage, "ZentuEngine.Texture2D::LoadImage", bool, (System::Object * self, System::Array * data)) \
    X(Texture2D_get_whiteTexture, "ZentuEngine.Texture2D::get_whiteTexture", System::Object*, ())
// clang-format on
