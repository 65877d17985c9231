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

// Texel bytes of a width x height map, computed in 64 bits; -1 for negative sizes.
int64_t TexelBytes(int32_t width, int32_t height)
{
    if (width < 0 || height < 0)
        return -1;
    return int64_t(width) * int64_t(height) * 4;
}

// Whether bytes more bytes can be read from the current position: the last of them is probed and the
// position restored. The file size bounds every allocation this way without the stream knowing it.
bool BytesLeft(Geo::IGeoStream& stream, uint64_t bytes)
{
    if (bytes == 0)
        return true;
    const uint64_t start = stream.GetPosition();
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
    const int64_t bytes = TexelBytes(size[0], size[1]);
    if (bytes < 0 || !BytesLeft(stream, uint64_t(bytes)))
        return nullptr;
    void* block = ZENTU_MALLOC_ALIGNED(kMemGI, size_t(kHeadBytes + uint64_t(bytes)), 16);
    if (block == nullptr)
        return nullptr;
    auto* texture = static_cast<RadiosityNormalTexture*>(block);
    texture->width = size[0];
    texture->height = size[1];
    texture->texels = static_cast<uint8_t*>(block) + kHeadBytes;
    if (!ReadTexels(stream, texture->texels, uint64_t(bytes)))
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
    const uint64_t bytes = empty ? 0 : uint64_t(TexelBytes(size[0], size[1]));
    if (!BytesLeft(stream, bytes))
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
