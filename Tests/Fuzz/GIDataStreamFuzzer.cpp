// Fuzz target: the GI data stream over an engine file holding untrusted bytes, read by the kit's
// readers as the GI data loaders do (the first byte picks the reader), then probed with reads of mixed
// sizes at positions taken from the same bytes.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "Platform/GlobalIllumination/EnlightenData.h"
#include "Runtime/Core/Files/FileAccessor.h"
#include "Runtime/Core/Files/FileSystem.h"
#include "Runtime/GI/Enlighten/ZentuGeoStream.h"
#include "Tests/Fuzz/FuzzSupport.h"

namespace
{
std::string& ScratchPath()
{
    static std::string s_Path = FuzzScratchPath("GIDataStreamFuzzer");
    return s_Path;
}

void ReadWithKit(ZentuGeoStream& stream, uint8_t kind)
{
    switch (kind % 5)
    {
    case 0: Enlighten::FreeData(Enlighten::ReadInputWorkspace(stream, 4)); break;
    case 1: Enlighten::FreeData(Enlighten::ReadVisibilityData(stream)); break;
    case 2: Enlighten::FreeData(Enlighten::ReadAlbedoWorkspace(stream, 1)); break;
    case 3: Enlighten::FreeData(Enlighten::ReadRadSystemCore(stream, 0)); break;
    default: Enlighten::FreeData(Enlighten::ReadRadProbeSetCore(stream, 0x1F)); break;
    }
}

// Reads of sizes and at positions the input chooses: each answer must stay within what was asked.
void ProbeReads(ZentuGeoStream& stream, const uint8_t* data, size_t size)
{
    std::vector<uint8_t> buffer(9000);
    for (size_t at = 0; at + 6 <= size && at < 6 * 64; at += 6)
    {
        uint32_t position;
        std::memcpy(&position, data + at, 4);
        const size_t elementSize = 1 + data[at + 4] % 16;
        const size_t count = (size_t(data[at + 5]) * 37) % (buffer.size() / elementSize + 1);
        stream.SetPosition(position % (size + 8192));
        if (stream.Read(buffer.data(), elementSize, count) > count)
            __builtin_trap();
    }
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    SilenceEngineLog();
    if (GetFileSystem() == nullptr)
        CreateFileSystem();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0 || !WriteScratchFile(ScratchPath(), data + 1, size - 1))
        return 0;
    FileAccessor file;
    if (!file.Open(FileEntry(ScratchPath().c_str()), kFileRead))
        return 0;
    {
        ZentuGeoStream stream(&file);
        ReadWithKit(stream, data[0]);
    }
    ZentuGeoStream stream(&file);
    ProbeReads(stream, data + 1, size - 1);
    file.Close();
    return 0;
}
