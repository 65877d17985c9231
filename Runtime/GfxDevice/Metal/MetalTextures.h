#pragma once
// Textures of the Metal device: the record kept per texture id in the process-wide texture-id map
// (the Metal texture and its sampling description), the pool the records come from, and the upload
// of engine texture data into Metal textures.
//
// Record pool: 4 KiB pages of 255 records of 16 bytes, followed by the page trailer:
//
//   | record 0 | record 1 | ... | record 254 | next page (8) | first free (1) | free count (1) | pad |
//
// A free record's first byte holds the index of the next free record; pages are freed only with the
// pool. The pool is made by a start-up callback and destroyed at cleanup.
//
// Main thread (the thread that drives the device).
#include <cstdint>

#include "Platform/Metal/MetalDevice.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"

// Only filter, wrap and anisotropy shape the sampler; the flags byte (bit 0: has mip maps) only
// distinguishes cache keys.
struct SamplerDescriptionMetal
{
    uint8_t zero[4];
    uint8_t filter; // 0 point, 1 bilinear, 2 trilinear
    uint8_t wrap;   // 0 repeat, 1 clamp
    uint8_t anisotropy;
    uint8_t flags;
};
static_assert(sizeof(SamplerDescriptionMetal) == 8, "an eight-byte sampler key");

struct TextureRecordMetal
{
    mtl::Texture* texture; // counted by hand: records live in raw pool pages
    SamplerDescriptionMetal sampler;
};
static_assert(sizeof(TextureRecordMetal) == 16, "sixteen-byte texture records");

class TextureRecordPoolMetal
{
public:
    static constexpr int kRecordsPerPage = 255;
    static constexpr size_t kPageSize = 4096;

    TextureRecordPoolMetal() = default;
    ~TextureRecordPoolMetal();
    TextureRecordPoolMetal(const TextureRecordPoolMetal&) = delete;
    TextureRecordPoolMetal& operator=(const TextureRecordPoolMetal&) = delete;

    TextureRecordMetal* Allocate();
    void Free(TextureRecordMetal* record);
    size_t PageCount() const;

    struct Page;

private:
    Page* m_First = nullptr;
    Page* m_AllocatePage = nullptr;
    Page* m_FreePage = nullptr;
};

// The process-wide pool; made on first use when start-up did not make it.
TextureRecordPoolMetal& GetTextureRecordPoolMetal();
void DestroyTextureRecordPoolMetal();

// The record of an id, or null.
TextureRecordMetal* FindTextureMetal(TextureID id);
// Makes id stand for texture (replacing the texture of an existing record).
void RegisterTextureMetal(TextureID id, mtl::Texture* texture);
// Releases the id's texture and record; false when the id had none.
bool UnregisterTextureMetal(TextureID id);

// Uploads engine texture data (dimension 2, 3 or 4 = cube) into the id's texture, creating it when
// the id has none or when the existing one has another size, format or level count.
void UploadTextureMetal(mtl::Device& device, TextureID id, int dimension, int32_t format, const uint8_t* pixels,
                        size_t dataSize, size_t sliceStride, int width, int height, int depth, int mipCount,
                        int colorSpace);
// The number of levels an upload keeps: levels smaller than the format's minimum block are dropped.
int MetalUploadLevelCount(int32_t uploadFormat, int dimension, int mipCount);
