// The kit's readers: the framing, selections, and blocks whose lengths do not fit what is left.
#include <gtest/gtest.h>

#include <cstring>

#include "Platform/GlobalIllumination/EnlightenData.h"
#include "Platform/GlobalIllumination/EnlightenDataWriter.h"
#include "Tests/Platform/GlobalIllumination/GIKitTestSupport.h"

namespace
{
// Counts the bytes the kit holds, to show that a bad length allocates nothing large.
struct AllocationWatch
{
    // The peak is static and shared by all watches, so each one starts it again from zero. A watch
    // has to be in scope for the whole read it measures.
    AllocationWatch()
    {
        s_Largest = 0;
        Geo::SetMemoryAllocator(&kWatching);
    }
    ~AllocationWatch() { Geo::SetMemoryAllocator(nullptr); }
    static size_t Largest() { return s_Largest; }

private:
    static void* Allocate(size_t size, size_t alignment, const char*)
    {
        // Keeps the largest single request, not a sum: requests of 100, 40 and 60 bytes leave 100.
        // The size is taken before rounding.
        s_Largest = std::max(s_Largest, size);
        // The size is rounded up to a multiple of the alignment, as aligned_alloc expects. For 20
        // bytes at alignment 16, (20 + 15) / 16 = 2, which gives 32 bytes.
        return std::aligned_alloc(alignment, (size + alignment - 1) / alignment * alignment);
    }
    static void Free(void* pointer, const char*) { std::free(pointer); }
    static inline size_t s_Largest = 0;
    // The kit is given the address of this table, so it has static storage. Its entries are plain
    // functions without a context argument, which is why the peak is static too.
    static constexpr Geo::MemoryAllocator kWatching = {&Allocate, &Free};
};

Enlighten::PrecomputedSystem Precomputed()
{
    Enlighten::PrecomputedSystem system;
    // EXPECT rather than ASSERT, because the fatal form returns without a value and so cannot be
    // used in a function that returns one.
    EXPECT_TRUE(Enlighten::PrecomputeCornerSystem({0x1122, 0x3344}, 8, 2.0f, system));
    return system;
}

// Overwrites four bytes in the machine's own byte order. It uses memcpy because the offset need
// not be aligned. Nothing checks the range: the caller keeps at + 4 within the buffer.
void PutInt32(std::vector<uint8_t>& bytes, size_t at, int32_t value)
{
    std::memcpy(bytes.data() + at, &value, 4);
}
} // namespace

TEST(EnlightenData, PrecomputedFilesReadBack)
{
    const Enlighten::PrecomputedSystem files = Precomputed();
    MemoryGeoStream coreStream(files.radiosityCore), workspaceStream(files.inputWorkspace),
        visibilityStream(files.visibility), albedoStream(files.albedoWorkspace);
    // Read with a selection of 0, so what is checked on the core below has to hold without its
    // optional blocks.
    Enlighten::RadSystemCore* core = Enlighten::ReadRadSystemCore(coreStream, 0);
    Enlighten::InputWorkspace* workspace = Enlighten::ReadInputWorkspace(workspaceStream, 4);
    Enlighten::VisibilityData* visibility = Enlighten::ReadVisibilityData(visibilityStream);
    Enlighten::AlbedoWorkspace* albedo = Enlighten::ReadAlbedoWorkspace(albedoStream, 1);
    ASSERT_NE(core, nullptr);
    ASSERT_NE(workspace, nullptr);
    ASSERT_NE(visibility, nullptr);
    ASSERT_NE(albedo, nullptr);
    EXPECT_EQ(core->guid, (Geo::GeoGuid{0x1122, 0x3344}));
    EXPECT_EQ(core->outputWidth, 8);
    int32_t width = 0, height = 0;
    EXPECT_TRUE(Enlighten::GetTextureAlbedoSize(*core, width, height));
    EXPECT_EQ(width, 4);
    EXPECT_EQ(height, 4);
    EXPECT_GT(core->linkCount, 0);
    // An output 8 texels wide goes with a 4 x 4 albedo texture, and so with 16 input points. The
    // valid indices are 0 to 15, which the next two checks test on both sides.
    EXPECT_EQ(Enlighten::GetNumberOfPointsInInputWorkspace(*workspace), 16);
    Enlighten::InputPoint point;
    EXPECT_TRUE(Enlighten::GetInputWorkspaceDebugPoint(*workspace, 15, point));
    EXPECT_FALSE(Enlighten::GetInputWorkspaceDebugPoint(*workspace, 16, point));
    EXPECT_EQ(visibility->block.length, 16);
    EXPECT_EQ(Enlighten::CalcMaterialGuidsLookupWorkspaceSize(*albedo), 16);

    // Room for 16 texels of 4 bytes, all zero at first. The scratch buffer has the 16 bytes that
    // the size query above returned.
    std::vector<uint8_t> albedoTexels(16 * 4, 0), scratch(16);
    const uint8_t red[4] = {255, 0, 0, 255};
    EXPECT_TRUE(Enlighten::UpdateMaterialInAlbedoTextures(*albedo, albedoTexels.data(), nullptr, 4, 4, 1, red,
                                                          scratch.data()));
    // Byte 60 is the red of texel 15 (15 * 4), the last one, so the update reached the end of the
    // texture.
    EXPECT_EQ(albedoTexels[60], 255);
    // The texture size must agree with the workspace: a width of 5 instead of 4 is refused.
    EXPECT_FALSE(Enlighten::UpdateMaterialInAlbedoTextures(*albedo, albedoTexels.data(), nullptr, 5, 4, 1, red,
                                                           scratch.data()));
    Enlighten::FreeData(core);
    Enlighten::FreeData(workspace);
    Enlighten::FreeData(visibility);
    Enlighten::FreeData(albedo);
}

TEST(EnlightenData, WrongMagicOrVersionIsRefused)
{
    const Enlighten::PrecomputedSystem files = Precomputed();
    std::vector<uint8_t> workspace = files.inputWorkspace;
    // The framing is a four-byte magic followed by the version, so offset 4 changes the version
    // and leaves the magic valid.
    PutInt32(workspace, 4, 14);
    MemoryGeoStream oldVersion(workspace);
    EXPECT_EQ(Enlighten::ReadInputWorkspace(oldVersion, 4), nullptr);
    // Starts again from the good file, so that the magic is the one thing wrong in the second
    // case.
    workspace = files.inputWorkspace;
    // Flipping a bit makes the byte differ whatever it held before.
    workspace[0] ^= 1;
    MemoryGeoStream badMagic(workspace);
    EXPECT_EQ(Enlighten::ReadInputWorkspace(badMagic, 4), nullptr);
}

TEST(EnlightenData, EveryTruncationIsRefused)
{
    const Enlighten::PrecomputedSystem files = Precomputed();
    // Stops one short of the full size, since the whole file is valid. Size 0 covers the empty
    // stream.
    for (size_t size = 0; size < files.radiosityCore.size(); ++size)
    {
        const std::vector<uint8_t> cut(files.radiosityCore.begin(), files.radiosityCore.begin() + long(size));
        MemoryGeoStream stream(cut);
        // A selection with bits set asks for optional blocks too. ASSERT stops at the first size
        // that is accepted instead of reporting each one after it.
        ASSERT_EQ(Enlighten::ReadRadSystemCore(stream, 3), nullptr) << size;
    }
    for (size_t size = 0; size < files.inputWorkspace.size(); ++size)
    {
        const std::vector<uint8_t> cut(files.inputWorkspace.begin(), files.inputWorkspace.begin() + long(size));
        MemoryGeoStream stream(cut);
        ASSERT_EQ(Enlighten::ReadInputWorkspace(stream, 31), nullptr) << size;
    }
}

TEST(EnlightenData, BlockLengthsBeyondTheFileOrNegativeAllocateNothing)
{
    const Enlighten::PrecomputedSystem files = Precomputed();
    // The main block's length sits after the framing (8), the head (48) and the block's two uint16.
    const size_t lengthAt = 8 + 48 + 4;
    // Two negative lengths, one far too large, and the file's own size. The last is the subtle
    // one: the length field ends at byte 64, so a block as long as the file always runs at least
    // 64 bytes past its end.
    for (int32_t length : {-1, INT32_MIN, INT32_MAX, int32_t(files.radiosityCore.size())})
    {
        std::vector<uint8_t> bytes = files.radiosityCore;
        PutInt32(bytes, lengthAt, length);
        AllocationWatch watch;
        MemoryGeoStream stream(bytes);
        EXPECT_EQ(Enlighten::ReadRadSystemCore(stream, 0), nullptr) << length;
        // Returning null is not enough: the length has to be checked before memory is asked for. A
        // reader that allocated first would reach or pass the file size here.
        EXPECT_LT(AllocationWatch::Largest(), files.radiosityCore.size()) << length;
    }
    std::vector<uint8_t> visibility = files.visibility;
    // Visibility data has no framing in front, so its block length is at offset 0. The value
    // claims 2^30 bytes.
    PutInt32(visibility, 0, 1 << 30);
    AllocationWatch watch;
    MemoryGeoStream stream(visibility);
    EXPECT_EQ(Enlighten::ReadVisibilityData(stream), nullptr);
    EXPECT_LT(AllocationWatch::Largest(), size_t(1024));
}

TEST(EnlightenData, ContentsThatDisagreeWithTheHeadAreRefused)
{
    const Enlighten::PrecomputedSystem files = Precomputed();
    // The core's input point count (head offset 8 + 16 + 16) below what its links index.
    std::vector<uint8_t> core = files.radiosityCore;
    // With 3 points the valid indices are 0 to 2, while the links were made for 16 points. The
    // reader has to compare the links with the head, not just read both.
    PutInt32(core, 8 + 16 + 16, 3);
    MemoryGeoStream coreStream(core);
    EXPECT_EQ(Enlighten::ReadRadSystemCore(coreStream, 0), nullptr);
    // An output size whose texels overflow the block.
    core = files.radiosityCore;
    // Offset 24 is the output width, after the 8 bytes of framing and the 16-byte guid.
    PutInt32(core, 8 + 16, 1 << 20);
    MemoryGeoStream sizeStream(core);
    EXPECT_EQ(Enlighten::ReadRadSystemCore(sizeStream, 0), nullptr);
    // A workspace point count that disagrees with its main block.
    std::vector<uint8_t> workspace = files.inputWorkspace;
    // The true count is 16, so a difference of one is enough to be refused.
    PutInt32(workspace, 8, 17);
    MemoryGeoStream workspaceStream(workspace);
    EXPECT_EQ(Enlighten::ReadInputWorkspace(workspaceStream, 0), nullptr);
}

TEST(EnlightenData, ProbeSetBlocksFollowTheirSelectionBits)
{
    const std::vector<float> positions = {0, 1, 2, 3, 4, 5};
    const std::vector<uint8_t> bytes = Enlighten::PrecomputeProbeSet({5, 6}, positions);
    MemoryGeoStream all(bytes);
    // 0x1F sets bits 0 to 4. The six floats make two probes of three coordinates, and index 5 is
    // the last coordinate of the second.
    Enlighten::RadProbeSetCore* core = Enlighten::ReadRadProbeSetCore(all, 0x1F);
    ASSERT_NE(core, nullptr);
    EXPECT_EQ(core->probeCount, 2);
    ASSERT_NE(core->GetPositions(), nullptr);
    EXPECT_EQ(core->GetPositions()[5], 5.0f);
    Enlighten::FreeData(core);
    // Bit 0 selects the first block in the file.
    MemoryGeoStream without(bytes);
    core = Enlighten::ReadRadProbeSetCore(without, 0x1E);
    ASSERT_NE(core, nullptr);
    // A block that was not selected gives a null pointer, so code using the positions must check
    // for it.
    EXPECT_EQ(core->GetPositions(), nullptr);
    Enlighten::FreeData(core);
}

// What the tools write comes back byte for byte through a read with every block kept; a read that
// dropped optional blocks writes them empty.
TEST(EnlightenData, WritingWhatWasReadGivesTheSameBytes)
{
    Enlighten::PrecomputedSystem files;
    ASSERT_TRUE(Enlighten::PrecomputeCornerSystem({3, 4}, 8, 2.0f, files));
    const std::vector<uint8_t> probes = Enlighten::PrecomputeProbeSet({5, 6}, {0, 1, 0, 2, 1, 0, 0, 1, 2});
    const uint32_t all = 0xFFFFFFFFu;
    // Reads, writes back and frees. A failed read returns an empty vector, so the comparison with
    // the original file fails as well. The write comes before the free because it works from the
    // data being freed.
    auto roundTrip = [](const std::vector<uint8_t>& bytes, auto read) {
        MemoryGeoStream stream(bytes);
        auto* data = read(stream);
        EXPECT_NE(data, nullptr);
        if (data == nullptr)
            return std::vector<uint8_t>();
        std::vector<uint8_t> written = Enlighten::WriteData(*data);
        Enlighten::FreeData(data);
        return written;
    };
    EXPECT_EQ(roundTrip(files.inputWorkspace, [&](Geo::IGeoStream& s) { return Enlighten::ReadInputWorkspace(s, all); }),
              files.inputWorkspace);
    EXPECT_EQ(roundTrip(files.visibility, [](Geo::IGeoStream& s) { return Enlighten::ReadVisibilityData(s); }),
              files.visibility);
    EXPECT_EQ(roundTrip(files.albedoWorkspace, [&](Geo::IGeoStream& s) { return Enlighten::ReadAlbedoWorkspace(s, all); }),
              files.albedoWorkspace);
    EXPECT_EQ(roundTrip(files.radiosityCore, [&](Geo::IGeoStream& s) { return Enlighten::ReadRadSystemCore(s, all); }),
              files.radiosityCore);
    EXPECT_EQ(roundTrip(probes, [&](Geo::IGeoStream& s) { return Enlighten::ReadRadProbeSetCore(s, all); }), probes);

    // The probe positions are dropped by a read without bit 0 and come back as an empty first block.
    const std::vector<uint8_t> withoutPositions =
        roundTrip(probes, [](Geo::IGeoStream& s) { return Enlighten::ReadRadProbeSetCore(s, 0x1E); });
    // Three probes have 9 floats, so the file is 36 bytes shorter. The block's own header is still
    // written, and the blocks after it keep their place in the order.
    EXPECT_EQ(withoutPositions.size(), probes.size() - 9 * sizeof(float));
}
