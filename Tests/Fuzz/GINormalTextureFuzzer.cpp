// Fuzz target: the engine's own GI data kinds, the radiosity normal texture and the chart map, read
// from an engine file holding untrusted bytes through the GI data stream (the first byte picks the
// reader). Whatever the head claims, a loaded map may not hold more texels than the file carried, so
// memory stays bounded by the input.
#include <cstdint>
#include <string>
#include <vector>

#include "Runtime/Core/Files/FileAccessor.h"
#include "Runtime/Core/Files/FileSystem.h"
#include "Runtime/GI/Enlighten/RadiosityNormalTexture.h"
#include "Runtime/GI/Enlighten/ZentuGeoStream.h"
#include "Tests/Fuzz/FuzzSupport.h"

namespace
{
std::string& ScratchPath()
{
    static std::string s_Path = FuzzScratchPath("GINormalTextureFuzzer");
    return s_Path;
}

// The last texel is read so that the sanitizer sees the whole block is there.
volatile int32_t s_Sink;

void CheckBounded(int64_t width, int64_t height, size_t fileSize)
{
    if (width < 0 || height < 0 || uint64_t(width) * uint64_t(height) * 4 + 8 > fileSize)
        __builtin_trap();
}

void Read(FileAccessor& file, bool chartMap, size_t fileSize)
{
    ZentuGeoStream stream(&file);
    if (chartMap)
    {
        ChartMap* map = ReadChartMap(stream);
        if (map != nullptr)
        {
            CheckBounded(map->width, map->height, fileSize);
            if (map->width * int64_t(map->height) > 0)
                s_Sink = map->data[map->width * int64_t(map->height) - 1];
        }
        FreeChartMap(map);
        return;
    }
    RadiosityNormalTexture* texture = ReadRadiosityNormalTexture(stream);
    if (texture != nullptr)
    {
        CheckBounded(texture->width, texture->height, fileSize);
        if (texture->width * int64_t(texture->height) > 0)
            s_Sink = texture->texels[texture->width * int64_t(texture->height) * 4 - 1];
    }
    FreeRadiosityNormalTexture(texture);
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    SilenceEngineLog();
    if (GetFileSystem() == nullptr)
        CreateFileSystem();
    return 0;
}

// A 3 x 2 map with distinct texels, read by either kind.
extern "C" size_t ZentuFuzzBuiltinSeed(const uint8_t** data)
{
    static const std::vector<uint8_t> seed = [] {
        std::vector<uint8_t> bytes = {0, 3, 0, 0, 0, 2, 0, 0, 0};
        for (int i = 0; i < 3 * 2 * 4; ++i)
            bytes.push_back(uint8_t(i * 11));
        return bytes;
    }();
    *data = seed.data();
    return seed.size();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0 || !WriteScratchFile(ScratchPath(), data + 1, size - 1))
        return 0;
    FileAccessor file;
    if (!file.Open(FileEntry(ScratchPath().c_str()), kFileRead))
        return 0;
    Read(file, (data[0] & 1) != 0, size - 1);
    file.Close();
    return 0;
}
