#pragma once
// Memory objects of the CPU Metal stand-in: buffers (shared CPU/GPU storage: Contents() is the
// memory the draws would read) and textures (one byte array per slice, level and sample, really
// written by clears, stores, resolves, blits and ReplaceRegion, and read by GetBytes). Every access
// is bounds-checked: a region outside the texture, a level or slice that does not exist, or a row
// pitch too small for the region is a validation error that is counted and logged, and the access
// does nothing.
//
// Threads: a texture or buffer may be read and written from any thread, but not from two at once;
// command buffers execute on the thread that commits them.
#include <memory>
#include <string>
#include <vector>

#include "Platform/Metal/MetalObject.h"
#include "Platform/Metal/MetalTypes.h"

namespace mtl
{
class Device;

class Buffer : public Object
{
public:
    // Without bytes the contents are uninitialised (as the device's buffers are): the memory is only
    // touched where it is written, which matters for the large constant buffers made every frame.
    Buffer(Device& device, size_t length, const void* bytes);
    void* Contents() { return m_Bytes.get(); }
    size_t Length() const { return m_Length; }
    Device& GetDevice() const { return *m_Device; }

private:
    Device* m_Device;
    size_t m_Length;
    std::unique_ptr<uint8_t[]> m_Bytes;
};

struct TextureDescriptor
{
    TextureType textureType = TextureType2D;
    PixelFormat pixelFormat = PixelFormatRGBA8Unorm;
    uint32_t width = 1;
    uint32_t height = 1;
    uint32_t depth = 1;
    uint32_t mipmapLevelCount = 1;
    uint32_t sampleCount = 1;
    uint32_t arrayLength = 1;
};

class Texture : public Object
{
public:
    Texture(Device& device, const TextureDescriptor& descriptor);

    const TextureDescriptor& Descriptor() const { return m_Descriptor; }
    PixelFormat GetPixelFormat() const { return m_Descriptor.pixelFormat; }
    TextureType GetTextureType() const { return m_Descriptor.textureType; }
    uint32_t Width() const { return m_Descriptor.width; }
    uint32_t Height() const { return m_Descriptor.height; }
    uint32_t Depth() const { return m_Descriptor.depth; }
    uint32_t MipmapLevelCount() const { return m_Descriptor.mipmapLevelCount; }
    uint32_t SampleCount() const { return m_Descriptor.sampleCount; }
    // Cube textures have six slices, every other type one.
    uint32_t SliceCount() const { return m_SliceCount; }
    uint32_t LevelWidth(uint32_t level) const;
    uint32_t LevelHeight(uint32_t level) const;
    uint32_t LevelDepth(uint32_t level) const;
    Device& GetDevice() const { return *m_Device; }

    // Copies bytes into the region of a level and slice. bytesPerRow and bytesPerImage may be 0 for
    // the PVRTC formats, whose level is then taken as one tightly packed image.
    void ReplaceRegion(const Region& region, uint32_t level, uint32_t slice, const void* bytes, size_t bytesPerRow,
                       size_t bytesPerImage);
    void ReplaceRegion(const Region& region, uint32_t level, const void* bytes, size_t bytesPerRow)
    {
        ReplaceRegion(region, level, 0, bytes, bytesPerRow, 0);
    }
    // Copies the region of a level (slice 0, sample 0) out; rows bytesPerRow apart.
    void GetBytes(void* destination, size_t bytesPerRow, const Region& region, uint32_t level) const;

    // The stored image of a slice, level and sample (depth slices follow each other); what the
    // encoders read and write. Null for a subresource that does not exist.
    uint8_t* ImageData(uint32_t slice, uint32_t level, uint32_t sample = 0);
    const uint8_t* ImageData(uint32_t slice, uint32_t level, uint32_t sample = 0) const;
    size_t ImageBytes(uint32_t level) const; // one sample of one slice, all depth slices

private:
    size_t SubresourceIndex(uint32_t slice, uint32_t level, uint32_t sample) const;
    bool CheckRegion(const Region& region, uint32_t level, uint32_t slice, const char* operation) const;

    Device* m_Device;
    TextureDescriptor m_Descriptor;
    uint32_t m_SliceCount;
    std::vector<std::vector<uint8_t>> m_Subresources; // slice-major, then level, then sample
};
} // namespace mtl
