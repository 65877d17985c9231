#include "Runtime/GI/Enlighten/RadiosityNormalTexture.h"

#include "Platform/GlobalIllumination/GeoBase.h"
#include "Runtime/Core/Memory/Memory.h"

namespace
{
constexpr uint64_t kHeadBytes = (sizeof(RadiosityNormalTexture) + 15) & ~uint64_t(15);

bool ReadSize(Geo::IGeoStream& stream, int32_t size[2])
{
    return stream.Read(size, sizeof(int32_t), 2) == 2 && stream.IsOk();
}

// Texel bytes of a width x height map: below 2^64 for any two int32 sizes, so unsigned 64 bits
// cannot wrap. False for negative sizes.
bool TexelBytes(int32_t width, int32_t height, uint64_t& bytes)
{
    if (width < 0 || height < 0)
        return false;
    bytes = uint64_t(width) * uint64_t(height) * 4;
    return true;
}

// Whether bytes more bytes can be read from the current position: the last of them is probed and the
// position restored. The file size bounds every allocation this way without the stream knowing it.
bool BytesLeft(Geo::IGeoStream& stream, uint64_t bytes)
{
    if (bytes == 0)
        return true;
    const uint64_t start = stream.GetPosition();
    if (bytes > UINT64_MAX - start)
        return false;
    uint8_t last;
    stream.SetPosition(start + bytes - 1);
    const bool present = stream.Read(&last, 1, 1) == 1 && stream.IsOk();
    stream.SetPosition(start);
    return present;
}

bool ReadTexels(Geo::IGeoStream& stream, void* destination, uint64_t bytes)
{
    return bytes == 0 || (stream.Read(destination, 1, size_t(bytes)) == bytes && stream.IsOk());
}
} // namespace

RadiosityNormalTexture* ReadRadiosityNormalTexture(Geo::IGeoStream& stream)
{
    int32_t size[2];
    if (!ReadSize(stream, size))
        return nullptr;
    uint64_t bytes;
    if (!TexelBytes(size[0], size[1], bytes) || !BytesLeft(stream, bytes))
        return nullptr;
    void* block = ZENTU_MALLOC_ALIGNED(kMemGI, size_t(kHeadBytes + bytes), 16);
    if (block == nullptr)
        return nullptr;
    auto* texture = static_cast<RadiosityNormalTexture*>(block);
    texture->width = size[0];
    texture->height = size[1];
    texture->texels = static_cast<uint8_t*>(block) + kHeadBytes;
    if (!ReadTexels(stream, texture->texels, bytes))
    {
        FreeRadiosityNormalTexture(texture);
        return nullptr;
    }
    return texture;
}

void FreeRadiosityNormalTexture(RadiosityNormalTexture* texture)
{
    if (texture != nullptr)
        ZENTU_FREE(kMemGI, texture);
}

ChartMap* ReadChartMap(Geo::IGeoStream& stream)
{
    int32_t size[2];
    if (!ReadSize(stream, size))
        return nullptr;
    // A map without texels is empty; two negative sizes must not make a positive area.
    const bool empty = size[0] <= 0 || size[1] <= 0;
    uint64_t bytes = 0;
    if ((!empty && !TexelBytes(size[0], size[1], bytes)) || !BytesLeft(stream, bytes))
        return nullptr;
    ChartMap* map = ZentuNew<ChartMap>(kMemGI);
    if (map == nullptr)
        return nullptr;
    *map = empty ? ChartMap{nullptr, 0, 0} : ChartMap{nullptr, size[0], size[1]};
    if (bytes == 0)
        return map;
    map->data = static_cast<int32_t*>(ZENTU_MALLOC_ALIGNED(kMemGI, size_t(bytes), 16));
    if (map->data == nullptr || !ReadTexels(stream, map->data, bytes))
    {
        FreeChartMap(map);
        return nullptr;
    }
    return map;
}

void FreeChartMap(ChartMap* map)
{
    if (map == nullptr)
        return;
    if (map->data != nullptr)
        ZENTU_FREE(kMemGI, map->data);
    ZentuDelete(map, kMemGI);
}
