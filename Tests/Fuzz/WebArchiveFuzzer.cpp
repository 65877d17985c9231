// Fuzz target: a downloaded web archive. The header is parsed as the web request parses every batch
// it receives (each prefix of the input in turn, as the bytes would arrive), then the directory at
// the start of a stored archive's payload is read into a file stream's list, as the stream does
// before it extracts anything.
#include <cstdint>
#include <vector>

#include "Runtime/Serialization/UncompressedFileStream.h"
#include "Runtime/Serialization/WebArchive.h"
#include "Tests/Fuzz/FuzzSupport.h"

namespace
{
void PutWord(std::vector<uint8_t>& out, uint32_t value)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(uint8_t(value >> shift));
}

void PutText(std::vector<uint8_t>& out, const char* text)
{
    do
        out.push_back(uint8_t(*text));
    while (*text++ != 0);
}
} // namespace

// A stored archive of format version 3 with one level and two files: what mutations start from.
extern "C" size_t ZentuFuzzBuiltinSeed(const uint8_t** data)
{
    static std::vector<uint8_t> seed;
    if (seed.empty())
    {
        std::vector<uint8_t> directory;
        PutWord(directory, 2);
        const uint32_t directorySize = 4 + (9 + 8) + (11 + 8);
        PutText(directory, "mainData");
        PutWord(directory, directorySize);
        PutWord(directory, 5);
        PutText(directory, "Data/level");
        PutWord(directory, directorySize + 5);
        PutWord(directory, 3);
        const char* bytes = "hello!!!";
        directory.insert(directory.end(), bytes, bytes + 8);

        PutText(seed, "ZentuRaw");
        PutWord(seed, 3);
        PutText(seed, "2.x");
        PutText(seed, "5.2.1f1");
        PutWord(seed, 0);
        const size_t headerSizeAt = seed.size();
        PutWord(seed, 0);
        PutWord(seed, 1);
        PutWord(seed, 1);
        PutWord(seed, 0);
        PutWord(seed, uint32_t(directory.size()));
        const size_t completeSizeAt = seed.size();
        PutWord(seed, 0);
        PutWord(seed, 0);
        const uint32_t headerSize = uint32_t(seed.size());
        for (int i = 0; i < 4; ++i)
        {
            seed[headerSizeAt + i] = uint8_t(headerSize >> (24 - 8 * i));
            seed[completeSizeAt + i] = uint8_t((headerSize + directory.size()) >> (24 - 8 * i));
        }
        seed.insert(seed.end(), directory.begin(), directory.end());
    }
    *data = seed.data();
    return seed.size();
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    SilenceEngineLog();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    WebArchiveHeader header;
    WebArchiveHeaderResult result = kWebArchiveHeaderNeedsMoreData;
    // Batches of growing size, the last one the whole input.
    size_t received = size < 64 ? size : 64;
    for (;;)
    {
        result = ParseWebArchiveHeader(header, data, data + received);
        if (result != kWebArchiveHeaderNeedsMoreData || received == size)
            break;
        received = received * 2 < size ? received * 2 : size;
    }
    if (result != kWebArchiveHeaderComplete || header.headerSize > size)
        return 0;
    const uint8_t* payload = data + header.headerSize;
    const size_t payloadSize = size - header.headerSize;
    UncompressedFileStream stream;
    stream.SetExpectedSize(payloadSize);
    ReadArchiveDirectory(stream, payload, payloadSize);
    return 0;
}
