// One kit update of a 64-system scene (64 x 64 output texels each, two lights and a sky) on the
// engine's thread group with 1, 2 and 4 workers: the same solve, so the 1-worker run is the peer of the
// others. And the GI data stream reading a 4 MB file in 16-byte pieces beside fread through a 4 KiB
// buffer, both summing what they read so that neither read can be dropped.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include "Runtime/Core/Files/FileAccessor.h"
#include "Runtime/Core/Files/FileSystem.h"
#include "Runtime/Core/Memory/Memory.h"
#include "Runtime/GI/Enlighten/HLRTManager.h"
#include "Runtime/GI/Enlighten/HLRTThreadGroup.h"
#include "Runtime/GI/Enlighten/ZentuGeoStream.h"
#include "Tests/Platform/GlobalIllumination/GIKitTestSupport.h"

namespace
{
GIKitTestScene& Scene()
{
    static GIKitTestScene s_Scene(64, 64);
    return s_Scene;
}

void BM_GIUpdate64Systems(benchmark::State& state)
{
    Enlighten::UpdateManagerProperties properties;
    properties.m_ThreadGroup = ZentuNew<HLRTThreadGroup>(kMemGI, int32_t(state.range(0)));
    HLRTManager* manager = CreateHLRTManager(properties);
    const std::vector<Enlighten::CpuSystem*> systems = Scene().AddTo(*manager);
    manager->UpdateRadiosity();
    manager->FlushCommands();
    for (auto _ : state)
    {
        manager->UpdateRadiosity();
        manager->FlushCommands();
    }
    benchmark::DoNotOptimize(static_cast<uint8_t*>(systems[63]->GetOutputPointer(0))[100]);
    manager->Release();
}
BENCHMARK(BM_GIUpdate64Systems)->Arg(1)->Arg(2)->Arg(4)->UseRealTime()->Unit(benchmark::kMillisecond);

constexpr size_t kFileSize = 4 << 20;
constexpr size_t kPiece = 16;

const std::string& DataFile()
{
    static std::string s_Path;
    if (s_Path.empty())
    {
        s_Path = "/tmp/zentu-gi-stream-" + std::to_string(getpid());
        std::vector<uint8_t> bytes(kFileSize);
        for (size_t i = 0; i < bytes.size(); ++i)
            bytes[i] = uint8_t(i * 31 + 7);
        FILE* file = std::fopen(s_Path.c_str(), "wb");
        std::fwrite(bytes.data(), 1, bytes.size(), file);
        std::fclose(file);
        std::atexit([] { std::remove(s_Path.c_str()); });
    }
    return s_Path;
}

uint64_t Sum(const uint8_t* piece)
{
    uint64_t a, b;
    std::memcpy(&a, piece, 8);
    std::memcpy(&b, piece + 8, 8);
    return a ^ b;
}

void BM_GIStreamRead16(benchmark::State& state)
{
    if (GetFileSystem() == nullptr)
        CreateFileSystem();
    const std::string& path = DataFile();
    for (auto _ : state)
    {
        FileAccessor file;
        file.Open(FileEntry(path.c_str()), kFileRead);
        ZentuGeoStream stream(&file);
        uint8_t piece[kPiece];
        uint64_t sum = 0;
        for (size_t at = 0; at < kFileSize; at += kPiece)
        {
            stream.Read(piece, 1, kPiece);
            sum += Sum(piece);
        }
        benchmark::DoNotOptimize(sum);
        file.Close();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kFileSize));
}
BENCHMARK(BM_GIStreamRead16)->Unit(benchmark::kMillisecond);

void BM_FreadPeer16(benchmark::State& state)
{
    const std::string& path = DataFile();
    for (auto _ : state)
    {
        FILE* file = std::fopen(path.c_str(), "rb");
        std::setvbuf(file, nullptr, _IOFBF, 4096);
        uint8_t piece[kPiece];
        uint64_t sum = 0;
        for (size_t at = 0; at < kFileSize; at += kPiece)
        {
            if (std::fread(piece, 1, kPiece, file) != kPiece)
                state.SkipWithError("short read");
            sum += Sum(piece);
        }
        benchmark::DoNotOptimize(sum);
        std::fclose(file);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kFileSize));
}
BENCHMARK(BM_FreadPeer16)->Unit(benchmark::kMillisecond);
} // namespace
