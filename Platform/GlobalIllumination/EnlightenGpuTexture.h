#pragma once
// Textures the program supplies for the kit's cube-map output: an allocator the kit asks for a
// texture, the texture handle, and the updater through which the kit writes texels and uploads them.
#include <cstdint>

#include "Platform/GlobalIllumination/GeoBase.h"

namespace Enlighten
{
class IGpuTextureUpdater : public Geo::IGeoReleasable
{
public:
    // Start of the top level of face 0..5.
    virtual void* GetFaceData(int face) = 0;
    virtual int32_t GetRowBytes() const = 0;
    // The byte pitch between mip levels when the program lays them out evenly; -1 when it does not.
    virtual int32_t GetMipPitch() const = 0;
    virtual int32_t GetMipCount() const = 0;
    // Uploads what the kit wrote.
    virtual void CommitTexture() = 0;
    virtual void BeginUpdate() = 0;
    virtual void EndUpdate() = 0;
    virtual void Invalidate() = 0;
    virtual bool HasIdentifier(int32_t identifier) const = 0;
};

class IGpuTexture : public Geo::IGeoReleasable
{
public:
    virtual IGpuTextureUpdater* GetTextureUpdater() = 0;
};

class IGpuTextureAllocator
{
public:
    virtual ~IGpuTextureAllocator() = default;
    virtual IGpuTexture* CreateTexture2D(int32_t width, int32_t height, int32_t identifier) = 0;
    virtual IGpuTexture* CreateTexture3D(int32_t width, int32_t height, int32_t depth, int32_t identifier) = 0;
    virtual IGpuTexture* CreateCubeMapTexture(int32_t faceSize, int32_t identifier) = 0;
    virtual IGpuTexture* CreateTextureArray(int32_t width, int32_t height, int32_t layers, int32_t identifier) = 0;

    IGpuTextureAllocator() = default;
    IGpuTextureAllocator(const IGpuTextureAllocator&) = delete;
    IGpuTextureAllocator& operator=(const IGpuTextureAllocator&) = delete;
};
} // namespace Enlighten
