/*
 * Checks that generated outputs are written to cache files and read back, and that files which do
 * not fit are refused. A file is a 20-byte header, with the number of pixel bytes at offset 16,
 * followed by the pixels. The fixture prepares a temporary folder and a 16 by 16 DXT1 output; the
 * tests write it, damage or replace the file, and read it again. A successful read allocates
 * pixels through the counting context and the caller has to free them there, so the count must
 * return to zero.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "Runtime/Core/Files/FileSystem.h"
#include "Runtime/Core/Memory/Memory.h"
#include "Runtime/Textures/ProceduralOutputCache.h"

namespace
{
// Counts what the kit context allocates and frees.
struct CountingContext
{
    int live = 0;
    // Hands its own address to the callbacks as the user pointer. A copy of this struct would
    // still count in the original, so it should stay where it was made.
    SubstanceEngineContext context{nullptr, &Allocate, &Free, this};

    static void* Allocate(size_t bytes, size_t alignment, void* user)
    {
        ++static_cast<CountingContext*>(user)->live;
        return AllocateWithLabel(bytes, alignment, kMemSubstance);
    }
    static void Free(void* pointer, void* user)
    {
        --static_cast<CountingContext*>(user)->live;
        FreeWithLabel(pointer, kMemSubstance);
    }
};

// A file that cannot be opened gives an empty vector, the same as an empty file.
std::vector<uint8_t> FileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// Replaces what the file held. The temporary stream closes at the end of the statement, so the
// bytes are written out before anyone reads the file.
void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

class ProceduralOutputCacheTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The file system is global: one left behind by another test would be replaced here and
        // destroyed in TearDown.
        ASSERT_EQ(nullptr, GetFileSystem());
        CreateFileSystem();
        // Has to be a writable array, because mkdtemp replaces the X characters in place with the
        // name it picked.
        char pattern[] = "/tmp/zentu-output-cache-XXXXXX";
        ASSERT_NE(nullptr, mkdtemp(pattern));
        folder = pattern;
        path = folder + "/" + GetCachedOutputFileName(42).c_str();
        output.textureFormat = kTexFormatDXT1;
        // DXT1 takes 8 bytes for each block of 4 by 4 pixels, and smaller levels still take a
        // whole block: 128 + 32 + 8 + 8 + 8 = 184 bytes.
        pixels.resize(ComputeFullMipChainSize(16, 16, kTexFormatDXT1));
        for (size_t i = 0; i < pixels.size(); ++i)
            pixels[i] = uint8_t(i * 7);
        // Points into the vector, so the pixels must not be resized after this.
        result.pixels = pixels.data();
        result.width = 16;
        result.height = 16;
        // A mark in a byte with no other use, to show that the header comes back as it was
        // written.
        result.unusedA[0] = 0xAB;
        // Zero means the full chain down to one pixel, not an output without levels.
        result.mipCount = 0;
    }
    void TearDown() override
    {
        DestroyFileSystem();
        std::filesystem::remove_all(folder);
    }

    std::string folder, path;
    ProceduralOutputDesc output;
    std::vector<uint8_t> pixels;
    SubstanceOutputResult result{};
    CountingContext counting;
};

TEST(ProceduralOutputCacheNames, FoldersSpellEachHashByteInDecimalAndFilesTheIdentifier)
{
    Hash128 hash;
    // The twelve bytes not listed are zero. 0, 1, 255 and 10 are written without padding or
    // separators, giving 0125510, and twelve zeros follow.
    const uint8_t bytes[16] = {0, 1, 255, 10};
    std::memcpy(hash.u64, bytes, 16);
    EXPECT_EQ("0125510000000000000", GetOutputCacheFolderName(hash));
    EXPECT_EQ("4294967295.cache", GetCachedOutputFileName(4294967295u));
}

TEST_F(ProceduralOutputCacheTest, AWrittenOutputReadsBackWithZerosWhereThePointerWas)
{
    ASSERT_TRUE(WriteCachedOutput(path.c_str(), output, result, nullptr));
    const std::vector<uint8_t> file = FileBytes(path);
    ASSERT_EQ(pixels.size() + 20, file.size());
    // An address has no meaning once the file is read again, so the first eight bytes must not
    // carry it.
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(0, file[size_t(i)]) << i;
    uint32_t count;
    std::memcpy(&count, file.data() + 16, 4);
    EXPECT_EQ(pixels.size(), count);

    SubstanceOutputResult read{};
    ASSERT_TRUE(ReadCachedOutput(path.c_str(), kTexFormatDXT1, counting.context, read));
    EXPECT_EQ(16, read.width);
    EXPECT_EQ(16, read.height);
    EXPECT_EQ(0, read.mipCount);
    EXPECT_EQ(0xAB, read.unusedA[0]);
    EXPECT_EQ(0, std::memcmp(read.pixels, pixels.data(), pixels.size()));
    CountingContext::Free(read.pixels, &counting);
    EXPECT_EQ(0, counting.live);
}

TEST_F(ProceduralOutputCacheTest, FilesThatDoNotMatchTheirChainAreDeletedWithoutAllocating)
{
    ASSERT_TRUE(WriteCachedOutput(path.c_str(), output, result, nullptr));
    const std::vector<uint8_t> good = FileBytes(path);
    // Changes the count and makes the length agree with it, so that only a comparison with the
    // chain's real size can refuse the file.
    auto withCount = [&](uint32_t count) {
        std::vector<uint8_t> bytes = good;
        std::memcpy(bytes.data() + 16, &count, 4);
        bytes.resize(20 + count);
        return bytes;
    };
    // Each case breaks one agreement between count, length and chain. The good file read as RGBA32
    // fails because that chain needs 341 pixels * 4 = 1364 bytes, not 184.
    const struct
    {
        const char* what;
        std::vector<uint8_t> bytes;
        TextureFormat format;
    } cases[] = {
        {"shorter than its count", std::vector<uint8_t>(good.begin(), good.end() - 1), kTexFormatDXT1},
        {"longer than its count", [&] { auto b = good; b.push_back(0); return b; }(), kTexFormatDXT1},
        {"count of another chain, length to match", withCount(uint32_t(pixels.size() - 8)), kTexFormatDXT1},
        {"zero count", withCount(0), kTexFormatDXT1},
        {"read as another format", good, kTexFormatRGBA32},
        {"header only", std::vector<uint8_t>(good.begin(), good.begin() + 20), kTexFormatDXT1},
        {"empty", {}, kTexFormatDXT1},
    };
    for (const auto& c : cases)
    {
        // Written anew each time, because the refused read before it deleted the file.
        WriteFile(path, c.bytes);
        SubstanceOutputResult read{};
        EXPECT_FALSE(ReadCachedOutput(path.c_str(), c.format, counting.context, read)) << c.what;
        EXPECT_FALSE(std::filesystem::exists(path)) << c.what;
        EXPECT_EQ(0, counting.live) << c.what;
    }
    SubstanceOutputResult read{};
    EXPECT_FALSE(ReadCachedOutput((folder + "/missing.cache").c_str(), kTexFormatDXT1, counting.context, read));
}

TEST_F(ProceduralOutputCacheTest, AnOutputShowingItsDataKeepsTheFileItHas)
{
    // Three bytes that are no valid cache file; their length shows later whether the file was
    // replaced.
    WriteFile(path, {1, 2, 3});
    for (int32_t state : {kProceduralOutputBaked, kProceduralOutputGenerated})
    {
        output.state = state;
        // Still answers true: keeping the file that is there counts as success in these two
        // states.
        ASSERT_TRUE(WriteCachedOutput(path.c_str(), output, result, nullptr));
        EXPECT_EQ(3u, FileBytes(path).size()) << state;
    }
    output.state = kProceduralOutputPlaceholder;
    ASSERT_TRUE(WriteCachedOutput(path.c_str(), output, result, nullptr));
    EXPECT_EQ(pixels.size() + 20, FileBytes(path).size());
}

TEST_F(ProceduralOutputCacheTest, DamagedFilesNeverReadPastTheirEnd)
{
    ASSERT_TRUE(WriteCachedOutput(path.c_str(), output, result, nullptr));
    const std::vector<uint8_t> good = FileBytes(path);
    // A fixed start makes the same damage on every run, so a failing round can be repeated.
    uint32_t state = 99;
    auto next = [&] { return state = state * 1664525u + 1013904223u; };
    for (int round = 0; round < 300; ++round)
    {
        std::vector<uint8_t> bytes = good;
        // Overwrites one to four bytes, all within the 20-byte header. The new value comes from
        // the top bits, since the low bits of such a generator repeat soonest.
        for (int flips = 1 + int(next() % 4); flips > 0; --flips)
            bytes[next() % 20] = uint8_t(next() >> 24);
        // Some rounds also cut the file to a random shorter length, which may be zero.
        if (next() % 3 == 0)
            bytes.resize(next() % bytes.size());
        WriteFile(path, bytes);
        SubstanceOutputResult read{};
        if (ReadCachedOutput(path.c_str(), kTexFormatDXT1, counting.context, read))
        {
            // A read may still succeed, for instance when only the pointer's bytes were hit. Then
            // the bytes after the header must be exactly the chain that the header describes, with
            // a mip count of zero taken as the full chain.
            EXPECT_EQ(bytes.size() - 20, ComputeMipChainSize(read.width, read.height, kTexFormatDXT1,
                                                             read.mipCount ? read.mipCount
                                                                           : CalculateMipMapCount(read.width, read.height, 1)));
            CountingContext::Free(read.pixels, &counting);
        }
        ASSERT_EQ(0, counting.live);
    }
}
} // namespace
