#pragma once
// ZentuEngine.Texture, Texture2D and RenderTexture: wrappers of the engine's textures. Sizes are read
// from the engine; only a render texture accepts new ones (a plain texture's setters raise). A
// Texture2D is made at a size with the default colour format and mipmaps; a RenderTexture is made at
// a size and depth, and its size, depth, format and colour-space setters all run before its first use.
//
// Main thread. Members through a null or destroyed texture raise NullReferenceException.
#include <cstdint>

#include "Managed/ZentuEngine/Object.h"

namespace ZentuEngine
{
// Colour formats of render textures; Default is the device's default colour format.
enum class RenderTextureFormat : int32_t
{
    ARGB32 = 0,
    Depth = 1,
    ARGBHalf = 2,
    Default = 7,
};
ZM_DECLARE_ENUM(RenderTextureFormat);

// Whether a render texture reads and writes in linear or sRGB colour; Default follows the project.
enum class RenderTextureReadWrite : int32_t
{
    Default = 0,
    Linear = 1,
    sRGB = 2,
};
ZM_DECLARE_ENUM(RenderTextureReadWrite);

class Texture : public Object
{
    ZM_CLASS(Texture, Object)
public:
    void ctor() { Object::ctor(); }

    virtual int32_t get_width();
    // Raises: only render textures take a new size.
    virtual void set_width(int32_t value);
    virtual int32_t get_height();
    virtual void set_height(int32_t value);
};

class Texture2D : public Texture
{
    ZM_CLASS(Texture2D, Texture)
public:
    // The default colour format (number 5) with mipmaps, in sRGB. ZentuException "Failed to create
    // texture because of invalid parameters." when the engine refuses the size.
    void ctor(int32_t width, int32_t height);

    static Texture2D* get_whiteTexture();
    // ZentuException naming the texture when it is not readable.
    Color GetPixelBilinear(float u, float v);
    // PNG or JPEG bytes decoded into the texture; false when they could not be.
    bool LoadImage(zm::Array<uint8_t>* data);
};

class RenderTexture : public Texture
{
    ZM_CLASS(RenderTexture, Texture)
public:
    void ctor(int32_t width, int32_t height, int32_t depth);

    // A free pooled render texture matching the request, or a new one.
    static RenderTexture* GetTemporary(int32_t width, int32_t height, int32_t depthBuffer, RenderTextureFormat format,
                                       RenderTextureReadWrite readWrite, int32_t antiAliasing);
    // Depth 0, the default format and colour space, no anti-aliasing.
    static RenderTexture* GetTemporary(int32_t width, int32_t height);
    static void ReleaseTemporary(RenderTexture* temporary);

    int32_t get_width() override;
    void set_width(int32_t value) override;
    int32_t get_height() override;
    void set_height(int32_t value) override;
    // Bits of depth buffer: 0 none, up to 16 a 16-bit buffer, more a 24-bit one with stencil.
    void set_depth(int32_t value);
    void set_format(RenderTextureFormat value);
    void set_isPowerOfTwo(bool value);

private:
    void Internal_SetSRGBReadWrite(bool sRGB);
};
} // namespace ZentuEngine
