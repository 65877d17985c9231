// A 100 MB web archive (LZMA, 8 MiB dictionary) decompressed by the file streams into memory and
// into the download cache, and through a web stream and its decompression thread, beside liblzma's
// own raw decoder on the same stream in the same run. Bytes processed are uncompressed payload
// bytes, so the MB/s figures compare directly.
//
// Counters: "dictionary_allocations" is how often the 8 MiB dictionary block was allocated over
// the whole program so far (1 when it is reused); "peak_rss_growth_MB" is the growth of the
// process's peak resident size over one pass, which for the disk cache is the streams' own
// buffers (the memory target also keeps the whole payload in memory files).
#include <benchmark/benchmark.h>

#include <ftw.h>
#include <sys/stat.h>
#include <lzma.h>
#include <malloc.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "Runtime/Core/Files/AppFolders.h"
#include "Runtime/Core/Files/FileSystem.h"
#include "Runtime/Serialization/BundleDiskCache.h"
#include "Runtime/Serialization/CompressedFileStream.h"
#include "Runtime/Serialization/LzmaDecoder.h"
#include "Runtime/Serialization/WebStream.h"

namespace
{
typedef std::vector<uint8_t> Bytes;

constexpr size_t kFileCount = 20;
constexpr size_t kFileSize = 5u << 20;     // 20 files of 5 MiB: 100 MiB of payload
constexpr uint32_t kDictionarySize = 8u << 20;
constexpr size_t kBlockSize = 128 * 1024;  // what a web stream hands over per receive buffer

void PutWord(Bytes& out, uint32_t value)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(uint8_t(value >> shift));
}

// Asset-like data: runs of structured records (compress well) between stretches of noise (do not).
void FillFile(uint8_t* out, size_t size, uint32_t seed)
{
    uint32_t state = seed * 2654435761u + 1;
    for (size_t i = 0; i < size;)
    {
        state = state * 1664525u + 1013904223u;
        size_t run = std::min<size_t>(size - i, 256 + (state >> 22));
        bool noise = (state & 3) == 0;
        for (size_t j = 0; j < run; ++j, ++i)
        {
            state = state * 1664525u + 1013904223u;
            out[i] = noise ? uint8_t(state >> 24) : uint8_t((i / 16) * 3 + (j & 15) + ((state >> 30) & 1));
        }
    }
}

struct Archive
{
    Bytes payload; // uncompressed: directory, then the files
    Bytes lzma;    // the stand-alone LZMA stream the file streams receive
    Bytes full;    // header + lzma, what a web stream receives
};

const Archive& GetArchive()
{
    static Archive archive = [] {
        Archive a;
        std::vector<std::string> names;
        size_t directorySize = 4;
        for (size_t i = 0; i < kFileCount; ++i)
        {
            names.push_back("CAB-bench/asset" + std::to_string(i));
            directorySize += names.back().size() + 1 + 8;
        }
        PutWord(a.payload, kFileCount);
        for (size_t i = 0; i < kFileCount; ++i)
        {
            a.payload.insert(a.payload.end(), names[i].begin(), names[i].end());
            a.payload.push_back(0);
            PutWord(a.payload, uint32_t(directorySize + i * kFileSize));
            PutWord(a.payload, kFileSize);
        }
        size_t filesAt = a.payload.size();
        a.payload.resize(filesAt + kFileCount * kFileSize);
        for (size_t i = 0; i < kFileCount; ++i)
            FillFile(a.payload.data() + filesAt + i * kFileSize, kFileSize, uint32_t(i + 1));

        lzma_options_lzma options;
        lzma_lzma_preset(&options, 1);
        options.dict_size = kDictionarySize;
        lzma_stream stream = LZMA_STREAM_INIT;
        if (lzma_alone_encoder(&stream, &options) != LZMA_OK)
            std::abort();
        a.lzma.resize(a.payload.size() + a.payload.size() / 8 + 65536);
        stream.next_in = a.payload.data();
        stream.avail_in = a.payload.size();
        stream.next_out = a.lzma.data();
        stream.avail_out = a.lzma.size();
        if (lzma_code(&stream, LZMA_FINISH) != LZMA_STREAM_END)
            std::abort();
        a.lzma.resize(a.lzma.size() - stream.avail_out);
        lzma_end(&stream);
        // Archives carry the payload size where the encoder wrote "unknown".
        for (int i = 0; i < 8; ++i)
            a.lzma[5 + i] = uint8_t(uint64_t(a.payload.size()) >> (8 * i));

        // Header: signature, version 3, two texts, spare, header size, one level at the end,
        // complete file size, extension word.
        Bytes header;
        const char signature[] = "ZentuWeb";
        header.insert(header.end(), signature, signature + sizeof(signature));
        PutWord(header, 3);
        header.insert(header.end(), {'1', 0, '1', 0});
        PutWord(header, 0);
        size_t headerSizeAt = header.size();
        PutWord(header, 0);
        PutWord(header, 1);
        PutWord(header, 1);
        PutWord(header, 0);
        PutWord(header, uint32_t(a.payload.size()));
        size_t completeAt = header.size();
        PutWord(header, 0);
        PutWord(header, 0);
        uint32_t headerSize = uint32_t(header.size());
        uint32_t complete = uint32_t(headerSize + a.lzma.size());
        for (int i = 0; i < 4; ++i)
        {
            header[headerSizeAt + i] = uint8_t(headerSize >> (24 - 8 * i));
            header[completeAt + i] = uint8_t(complete >> (24 - 8 * i));
        }
        a.full = header;
        a.full.insert(a.full.end(), a.lzma.begin(), a.lzma.end());
        return a;
    }();
    return archive;
}

// The process's peak resident size in KiB (VmHWM), and a reset of it to the current size.
long PeakResidentKiB()
{
    FILE* status = std::fopen("/proc/self/status", "r");
    long kib = 0;
    char line[256];
    while (status && std::fgets(line, sizeof(line), status))
    {
        if (std::strncmp(line, "VmHWM:", 6) == 0)
            kib = std::atol(line + 6);
    }
    if (status)
        std::fclose(status);
    return kib;
}

// Freed memory goes back to the system first, so that a repetition's peak counts its own
// allocations and not the room the previous one left behind.
void ResetPeakResident()
{
    ::malloc_trim(0);
    if (FILE* refs = std::fopen("/proc/self/clear_refs", "w"))
    {
        std::fputs("5", refs);
        std::fclose(refs);
    }
}

// A file system and a Library folder for the download cache, made once for the program.
class Environment
{
public:
    static Environment& Get()
    {
        static Environment environment;
        return environment;
    }
    const std::string& Root() const { return m_Root; }

private:
    Environment()
    {
        if (GetFileSystem() == nullptr)
            CreateFileSystem();
        char pattern[] = "/tmp/zentu-webarchive-bench-XXXXXX";
        if (::mkdtemp(pattern) == nullptr)
            std::abort();
        m_Root = pattern;
        AppSetLibraryPath((m_Root + "/Library").c_str());
        ::mkdir((m_Root + "/Library").c_str(), 0755);
        std::atexit([] { RemoveTree(Get().m_Root); });
    }
    static void RemoveTree(const std::string& path)
    {
        ::nftw(
            path.c_str(), [](const char* item, const struct stat*, int, FTW*) { return ::remove(item); }, 16,
            FTW_DEPTH | FTW_PHYS);
    }
    std::string m_Root;
};

void SetCounters(benchmark::State& state, long peakBefore)
{
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(GetArchive().payload.size()));
    state.counters["dictionary_allocations"] = GetLzmaCachedBlockAllocationCount();
    state.counters["peak_rss_growth_MB"] = double(PeakResidentKiB() - peakBefore) / 1024.0;
}

// The peer: liblzma's raw LZMA1 decoder over the same stream, into a reused 256 KiB window, the
// output buffer size of the file streams.
void BM_LiblzmaRawDecode(benchmark::State& state)
{
    const Archive& archive = GetArchive();
    std::vector<uint8_t> window(CompressedFileStream::kOutputBufferSize);
    ResetPeakResident();
    long peakBefore = PeakResidentKiB();
    for (auto _ : state)
    {
        lzma_filter filters[2] = {{LZMA_FILTER_LZMA1EXT, nullptr}, {LZMA_VLI_UNKNOWN, nullptr}};
        if (lzma_properties_decode(&filters[0], nullptr, archive.lzma.data(), 5) != LZMA_OK)
            state.SkipWithError("properties refused");
        lzma_options_lzma* options = static_cast<lzma_options_lzma*>(filters[0].options);
        options->ext_flags = LZMA_LZMA1EXT_ALLOW_EOPM;
        lzma_set_ext_size(*options, archive.payload.size());
        lzma_stream stream = LZMA_STREAM_INIT;
        lzma_ret started = lzma_raw_decoder(&stream, filters);
        std::free(options);
        if (started != LZMA_OK)
        {
            state.SkipWithError("raw decoder refused the stream");
            break;
        }
        stream.next_in = archive.lzma.data() + 13;
        stream.avail_in = archive.lzma.size() - 13;
        lzma_ret result = LZMA_OK;
        size_t produced = 0;
        while (result == LZMA_OK)
        {
            stream.next_out = window.data();
            stream.avail_out = window.size();
            result = lzma_code(&stream, LZMA_RUN);
            produced += window.size() - stream.avail_out;
            benchmark::DoNotOptimize(window.data());
        }
        lzma_end(&stream);
        if (produced != archive.payload.size())
            state.SkipWithError("raw decoder produced the wrong size");
    }
    SetCounters(state, peakBefore);
}
BENCHMARK(BM_LiblzmaRawDecode)->Unit(benchmark::kMillisecond)->UseRealTime();

// The LZMA stream in 128 KiB blocks through a compressed file stream; destroying the stream (which
// removes a memory stream's files, or nothing for a finished cached download) is not timed.
template <class Stream, class... Args>
void RunFileStream(benchmark::State& state, Args... args)
{
    const Archive& archive = GetArchive();
    Environment::Get();
    ResetPeakResident();
    long peakBefore = PeakResidentKiB();
    for (auto _ : state)
    {
        Stream* stream = new Stream(args...);
        for (size_t at = 0; at < archive.lzma.size(); at += kBlockSize)
            stream->Write(archive.lzma.data() + at, std::min(kBlockSize, archive.lzma.size() - at));
        stream->Finish();
        state.PauseTiming();
        if (stream->HasError())
        {
            std::fprintf(stderr, "%s at %llu of %llu\n", stream->GetError().c_str(), (unsigned long long)stream->GetProcessedSize(), (unsigned long long)stream->GetTotalSize());
            state.SkipWithError("file stream failed");
        }
        delete stream;
        state.ResumeTiming();
    }
    SetCounters(state, peakBefore);
}

void BM_CompressedFileStreamMemory(benchmark::State& state)
{
    RunFileStream<CompressedFileStreamMemory>(state);
}
BENCHMARK(BM_CompressedFileStreamMemory)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_CompressedFileStreamDiskCache(benchmark::State& state)
{
    // The same download each time: the stream first deletes the previous pass's cache folder, as a
    // re-download does, and that deletion is part of the time.
    RunFileStream<CompressedFileStreamDiskCache>(state, "http://bench/archive.zentu3d", Hash128());
}
BENCHMARK(BM_CompressedFileStreamDiskCache)->Unit(benchmark::kMillisecond)->UseRealTime();

// The whole archive through a web stream in 64 KiB network batches: receive buffers, the
// decompression thread and a memory file stream.
void BM_WebStreamMemory(benchmark::State& state)
{
    const Archive& archive = GetArchive();
    Environment::Get();
    ResetPeakResident();
    long peakBefore = PeakResidentKiB();
    constexpr size_t kBatch = 64 * 1024;
    for (auto _ : state)
    {
        WebStream* stream = StartDecompressionThread(nullptr, 0, 0, 0);
        stream->Retain();
        for (size_t at = 0; at < archive.full.size(); at += kBatch)
        {
            size_t count = std::min(kBatch, archive.full.size() - at);
            stream->ReceiveData(archive.full.data() + at, count, at + count == archive.full.size());
        }
        stream->StopAndFinish();
        state.PauseTiming();
        if (stream->HasFailed() || !stream->IsDone())
            state.SkipWithError("web stream failed");
        stream->Release();
        state.ResumeTiming();
    }
    SetCounters(state, peakBefore);
}
BENCHMARK(BM_WebStreamMemory)->Unit(benchmark::kMillisecond)->UseRealTime();
} // namespace
