// Fuzz target: procedural output cache files through ReadCachedOutput. The first byte picks the
// output's texture format (raw, DXT1, DXT5, PVRTC 4-bit, ETC1); the rest is the file. A file is either
// read whole, its pixels exactly the chain its header names, or deleted with nothing allocated.
#include <cstdlib>
#include <cstring>
#include <string>

#include "Runtime/Core/Files/FileSystem.h"
#include "Runtime/Core/Files/FileUtilities.h"
#include "Runtime/Core/Memory/Memory.h"
#include "Runtime/Textures/ProceduralOutputCache.h"
#include "Tests/Fuzz/FuzzSupport.h"

namespace
{
const TextureFormat kFormats[] = {kTexFormatRGBA32, kTexFormatDXT1, kTexFormatDXT5, kTexFormatPVRTC_RGBA4,
                                  kTexFormatETC_RGB4};

int s_Live = 0;

void* Allocate(size_t bytes, size_t alignment, void*)
{
    ++s_Live;
    return AllocateWithLabel(bytes, alignment, kMemSubstance);
}

void Free(void* pointer, void*)
{
    --s_Live;
    FreeWithLabel(pointer, kMemSubstance);
}

const SubstanceEngineContext kContext{nullptr, &Allocate, &Free, nullptr};
std::string s_Path;
} // namespace

extern "C" size_t ZentuFuzzBuiltinSeed(const uint8_t** data)
{
    // Raw 4 x 4 with one level: 64 pixel bytes after the 20-byte header.
    static uint8_t seed[1 + 20 + 64] = {0};
    seed[1 + 8] = 4;
    seed[1 + 10] = 4;
    seed[1 + 14] = 1;
    seed[1 + 16] = 64;
    for (int i = 0; i < 64; ++i)
        seed[1 + 20 + i] = uint8_t(i * 5);
    *data = seed;
    return sizeof(seed);
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    SilenceEngineLog();
    CreateFileSystem();
    s_Path = FuzzScratchPath("ProceduralOutputCacheFuzzer");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const TextureFormat format = kFormats[data[0] % std::size(kFormats)];
    if (!WriteScratchFile(s_Path, data + 1, size - 1))
        std::abort();
    SubstanceOutputResult result{};
    if (ReadCachedOutput(s_Path.c_str(), format, kContext, result))
    {
        const int levels = result.mipCount != 0 ? result.mipCount : CalculateMipMapCount(result.width, result.height, 1);
        const size_t chain = ComputeMipChainSize(result.width, result.height, format, levels);
        if (chain != size - 1 - kCachedOutputHeaderSize || s_Live != 1)
            std::abort();
        volatile uint32_t sink = 0;
        for (size_t i = 0; i < chain; ++i)
            sink = sink + static_cast<const uint8_t*>(result.pixels)[i];
        Free(result.pixels, nullptr);
    }
    else if (FileExists(s_Path.c_str()) || s_Live != 0)
        std::abort();
    return 0;
}
