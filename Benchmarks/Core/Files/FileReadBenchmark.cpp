// Sequential reads through File beside a plain read(2) loop on the same file, and the cost of
// binding and copying entries. The file is written once to the temporary folder and read from the
// page cache, so the figures compare the layers above the kernel, not the disk.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

#include "Runtime/Core/Files/File.h"
#include "Runtime/Core/Files/FileEntry.h"
#include "Runtime/Core/Files/FileSystem.h"
#include "Runtime/Core/Files/MemoryFile.h"
#include "Runtime/Core/Memory/Memory.h"

namespace
{
// 64 MiB, a whole multiple of the 1 MiB block and of every chunk size used below (64 KiB goes into
// it 1024 times), so the loops that write up to it stop exactly on it.
constexpr size_t kFileSize = 64 << 20;

const std::string& TestFile()
{
    // The lambda runs on the first call alone, so later benchmarks reuse the same file. The
    // process id in the name keeps runs at the same time from writing over each other.
    static std::string path = []
    {
        std::string name = "/tmp/zentu-file-bench-" + std::to_string(::getpid());
        FILE* file = std::fopen(name.c_str(), "wb");
        std::vector<char> block(1 << 20);
        for (size_t i = 0; i < block.size(); ++i)
            block[i] = char(i * 31);
        for (size_t written = 0; written < kFileSize; written += block.size())
            std::fwrite(block.data(), 1, block.size(), file);
        std::fclose(file);
        std::atexit([] { ::unlink(TestFile().c_str()); });
        return name;
    }();
    return path;
}

void EnsureFileSystem()
{
    // Creates the file system only when there is none, so each benchmark can call this whatever
    // ran before it.
    if (GetFileSystem() == nullptr)
        CreateFileSystem();
}

void BM_FileSequentialRead(benchmark::State& state)
{
    EnsureFileSystem();
    const std::string& path = TestFile();
    size_t chunk = size_t(state.range(0));
    std::vector<char> buffer(chunk);
    for (auto _ : state)
    {
        // Opening inside the loop counts the open in each iteration's time, as the read(2) loop
        // does with its own.
        File file;
        file.Open(path.c_str(), kFileRead);
        size_t total = 0;
        while (size_t count = file.Read(buffer.data(), chunk))
            total += count;
        benchmark::DoNotOptimize(total);
    }
    // The rate is computed from kFileSize, not from total, so it holds only while each iteration
    // reads the file to its end.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kFileSize));
}
BENCHMARK(BM_FileSequentialRead)->Arg(4 << 10)->Arg(64 << 10)->Arg(1 << 20)->Unit(benchmark::kMillisecond);

void BM_PosixReadLoop(benchmark::State& state)
{
    const std::string& path = TestFile();
    size_t chunk = size_t(state.range(0));
    std::vector<char> buffer(chunk);
    for (auto _ : state)
    {
        int descriptor = ::open(path.c_str(), O_RDONLY);
        size_t total = 0;
        // Signed, because read returns -1 on failure; the test for more than 0 then ends the loop
        // on an error as well as at the end of the file.
        ssize_t count;
        while ((count = ::read(descriptor, buffer.data(), chunk)) > 0)
            total += size_t(count);
        ::close(descriptor);
        benchmark::DoNotOptimize(total);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kFileSize));
}
BENCHMARK(BM_PosixReadLoop)->Arg(4 << 10)->Arg(64 << 10)->Arg(1 << 20)->Unit(benchmark::kMillisecond);

void BM_MemoryFileSequentialRead(benchmark::State& state)
{
    size_t chunk = size_t(state.range(0));
    std::vector<char> buffer(chunk, 'm');
    MemoryFile writer(kMemFile, nullptr, kFileReadWrite);
    uint64_t count = 0;
    for (size_t written = 0; written < kFileSize; written += chunk)
        writer.Write(chunk, buffer.data(), &count);
    for (auto _ : state)
    {
        // The writes above, and each earlier pass, leave the position at the end; without the seek
        // there would be nothing to read.
        writer.Seek(0, kFileOriginBegin);
        size_t total = 0;
        while (writer.Read(chunk, buffer.data(), &count) && count > 0)
            total += size_t(count);
        benchmark::DoNotOptimize(total);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kFileSize));
}
BENCHMARK(BM_MemoryFileSequentialRead)->Arg(64 << 10)->Unit(benchmark::kMillisecond);

void BM_FileEntryBindAndCopy(benchmark::State& state)
{
    EnsureFileSystem();
    GetFileSystem()->MountMemoryFileSystem();
    // Taken after the set-up and the mount, so their allocations stay out of the counter, which is
    // a total over all iterations and not a figure per entry.
    uint64_t before = GetTotalAllocationCount();
    for (auto _ : state)
    {
        FileEntry entry("/var/cache/zentu/Data/level1.assets");
        FileEntry copy(entry);
        benchmark::DoNotOptimize(copy.GetHandler());
    }
    state.counters["allocations"] = double(GetTotalAllocationCount() - before);
}
BENCHMARK(BM_FileEntryBindAndCopy);
} // namespace
