// GI data files and the loaded-data repository over a memory file system that counts opens: names,
// the archive fallback to "Lightmaps", the rsc -> rnt -> ecm order, refused framings and sizes, and
// what loading, committing and unloading leave behind.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "Platform/GlobalIllumination/EnlightenData.h"
#include "Platform/GlobalIllumination/EnlightenPrecompute.h"
#include "Runtime/Core/Files/FileAccessor.h"
#include "Runtime/Core/Files/FileSystem.h"
#include "Runtime/Core/Files/MemoryFileSystem.h"
#include "Runtime/GI/Enlighten/RadiosityData.h"
#include "Runtime/GI/Enlighten/RadiosityNormalTexture.h"
#include "Runtime/GI/Enlighten/ZentuGeoStream.h"
#include "Tests/Runtime/Textures/TextureTestSupport.h"

namespace
{
// Counts successful opens only, so a failed try at a missing file leaves the number unchanged.
class CountingFileSystem : public MemoryFileSystem
{
public:
    explicit CountingFileSystem(const char* root) : MemoryFileSystem(root) {}
    bool Open(FileEntry& entry, FileOpenMode mode) override
    {
        const bool opened = MemoryFileSystem::Open(entry, mode);
        if (opened)
            ++opens;
        return opened;
    }
    int opens = 0;
};

// Byte i is first + i * 0x11, cut to 8 bits: 0x10 gives 0x10, 0x21, 0x32 and so on up to 0x0F,
// where 0x10F wraps. Different first bytes therefore give different keys, and also different
// subfolders, since file names begin with the first byte.
Hash128 KeyFromBytes(uint8_t first)
{
    Hash128 key;
    uint8_t bytes[16];
    for (int i = 0; i < 16; ++i)
        bytes[i] = uint8_t(first + i * 0x11);
    std::memcpy(&key, bytes, 16);
    return key;
}

// Lays out a 4-byte width, a 4-byte height and then the texels. The texel byte count is passed
// separately and is not derived from the size, so a test can write a header that does not match
// its data.
std::vector<uint8_t> SizedTexels(int32_t width, int32_t height, size_t texelBytes)
{
    std::vector<uint8_t> bytes(8 + texelBytes);
    std::memcpy(bytes.data(), &width, 4);
    std::memcpy(bytes.data() + 4, &height, 4);
    for (size_t i = 0; i < texelBytes; ++i)
        bytes[8 + i] = uint8_t(i * 3 + 1);
    return bytes;
}

class RadiosityDataTest : public testing::Test
{
protected:
    // A file system may already exist in the process. Only one created here is remembered, so that
    // TearDown does not destroy somebody else's.
    void SetUp() override
    {
        if (GetFileSystem() == nullptr)
        {
            CreateFileSystem();
            m_CreatedFileSystem = true;
        }
        GetFileSystem()->Mount(&m_Files);
    }
    void TearDown() override
    {
        // The mounted object is a member of this fixture, so it has to be unmounted before the
        // fixture goes away, whoever owns the file system.
        GetFileSystem()->Unmount(&m_Files);
        if (m_CreatedFileSystem)
            DestroyFileSystem();
    }
    // The bytes are moved into the map first, and the file gets a pointer to that kept copy, which
    // lives as long as the fixture. Map elements do not move when others are added. Storing a path
    // again replaces its bytes and hands over the new pointer and size.
    void Store(const std::string& path, std::vector<uint8_t> bytes)
    {
        std::vector<uint8_t>& kept = m_Contents[path];
        kept = std::move(bytes);
        m_Files.SetFileData(path.c_str(), kept.data(), kept.size(), false);
    }
    void StoreKind(const std::string& directory, GIFileKind kind, const Hash128& key, std::vector<uint8_t> bytes)
    {
        Store(directory + "/" + GetGIFileName(kind, key).c_str(), std::move(bytes));
    }
    // A whole 8 x 8 corner system whose GUID is the key itself, but for the kind left out.
    void StoreSystem(const std::string& directory, const Hash128& key, int leftOut = -1)
    {
        const Geo::GeoGuid guid = ToGeoGuid(key);
        Enlighten::PrecomputedSystem system;
        // A failed ASSERT leaves only this helper, not the calling test, and it needs the helper
        // to return void.
        ASSERT_TRUE(Enlighten::PrecomputeCornerSystem(guid, 8, 2.0f, system));
        StoreKind(directory, kGIInputWorkspace, key, system.inputWorkspace);
        StoreKind(directory, kGIVisibilityData, key, system.visibility);
        StoreKind(directory, kGIAlbedoWorkspace, key, system.albedoWorkspace);
        StoreKind(directory, kGIRadiosityCore, key, system.radiosityCore);
        // The normal texture is the one kind that can be left out; the default -1 matches no kind
        // and stores everything.
        if (leftOut != kGIRadiosityNormalTexture)
            StoreKind(directory, kGIRadiosityNormalTexture, key, SizedTexels(8, 8, 8 * 8 * 4));
        StoreKind(directory, kGIChartMap, key, SizedTexels(8, 8, 8 * 8 * 4));
    }

    CountingFileSystem m_Files{"gidata:/"};
    std::map<std::string, std::vector<uint8_t>> m_Contents;
    TextureLogCapture m_Log;
    bool m_CreatedFileSystem = false;
};

const char kDirectory[] = "gidata:/Scenes/GI/Reef";
} // namespace

TEST(GIFileNames, PlatformNamesAndFileNamesOfEachKind)
{
    // -1 gives the same name as 5, while the other values outside the range fall back to "nil", as
    // 2 and 4 do.
    const std::pair<int, const char*> platforms[] = {{0, "ref"}, {1, "sse"}, {2, "nil"}, {3, "ps3"},
                                                     {4, "nil"}, {5, "neo"}, {-1, "neo"}, {6, "nil"}, {-2, "nil"}};
    for (const auto& [index, name] : platforms)
        EXPECT_STREQ(GetGIPlatformName(index), name) << index;

    Hash128 key;
    const uint8_t bytes[16] = {0x01, 0x23, 0x45, 0x67, 0x89, 0xab, 0xcd, 0xef,
                               0x01, 0x23, 0x45, 0x67, 0x89, 0xab, 0xcd, 0xef};
    std::memcpy(&key, bytes, 16);
    const std::string hex = "0123456789abcdef0123456789abcdef";
    // The folder is the key's first byte in hex, and the file name is all 16 bytes in memory
    // order. Only the input workspace, the radiosity core and the probe set core carry the
    // platform suffix.
    const std::pair<GIFileKind, std::string> names[] = {
        {kGIInputWorkspace, "01/" + hex + ".iws.neo"}, {kGIVisibilityData, "01/" + hex + ".vis"},
        {kGIAlbedoWorkspace, "01/" + hex + ".taw"},    {kGIRadiosityCore, "01/" + hex + ".rsc.neo"},
        {kGIRadiosityNormalTexture, "01/" + hex + ".rnt"}, {kGIChartMap, "01/" + hex + ".ecm"},
        {kGIProbeSetCore, "01/" + hex + ".rpc.neo"}};
    for (const auto& [kind, name] : names)
        EXPECT_EQ(GetGIFileName(kind, key).c_str(), name);
}

TEST_F(RadiosityDataTest, AWholeSystemLoadsAndCommits)
{
    const Hash128 key = KeyFromBytes(0x10);
    StoreSystem(kDirectory, key);
    RadiosityData data;
    ASSERT_TRUE(data.LoadSystem(kDirectory, key));
    // One successful open for each of the six kinds stored.
    EXPECT_EQ(m_Files.opens, 6);
    GISystemRecord* record = data.GetSystemRecord(key);
    ASSERT_NE(record, nullptr);
    EXPECT_NE(record->inputWorkspace, nullptr);
    EXPECT_NE(record->visibility, nullptr);
    EXPECT_NE(record->albedoWorkspace, nullptr);
    ASSERT_NE(record->normalTexture, nullptr);
    EXPECT_EQ(record->normalTexture->width, 8);
    // This is the last of the 8 x 8 x 4 = 256 texel bytes: 255 * 3 + 1 = 766, which is 254 in 8
    // bits. It shows that the pixels were read to the end.
    EXPECT_EQ(record->normalTexture->texels[255], uint8_t(255 * 3 + 1));
    EXPECT_EQ(reinterpret_cast<uintptr_t>(record->normalTexture) % 16, 0u);
    ASSERT_NE(record->chartMap, nullptr);
    EXPECT_EQ(record->chartMap->height, 8);
    EXPECT_EQ(ToHash128(record->radiosityCore->guid), key);

    // The record can be looked up as soon as the load returns, but the set of loaded systems gains
    // the key only with CommitLoaded.
    EXPECT_EQ(data.LoadedSystems().Size(), 0u);
    data.CommitLoaded();
    ASSERT_EQ(data.LoadedSystems().Size(), 1u);
    EXPECT_EQ(data.LoadedSystems().Entries()[0].key, key);

    int32_t width = 0, height = 0;
    ASSERT_TRUE(RadiosityData::GetAlbedoSize(*record, width, height));
    uint8_t* albedo = data.GetAlbedoBuffer(*record);
    ASSERT_NE(albedo, nullptr);
    // Asking again must return the same buffer, so data written through an earlier pointer is not
    // lost. Albedo and emission have a buffer each.
    EXPECT_EQ(data.GetAlbedoBuffer(*record), albedo);
    uint8_t* emission = data.GetEmissionBuffer(*record);
    ASSERT_NE(emission, nullptr);
    EXPECT_NE(emission, albedo);
    // The OR is zero only if both bytes are, so one loop checks that the two buffers start
    // cleared.
    for (int32_t i = 0; i < width * height * 4; ++i)
        ASSERT_EQ(albedo[i] | emission[i], 0) << i;

    // Unloading takes effect at once on both the record and the committed set, with no further
    // commit. The record pointer must not be used after this.
    data.UnloadSystem(key);
    EXPECT_EQ(data.GetSystemRecord(key), nullptr);
    EXPECT_EQ(data.LoadedSystems().Size(), 0u);
    EXPECT_TRUE(m_Log.Messages().empty());
}

TEST_F(RadiosityDataTest, AMissingNormalTextureSkipsTheChartMapAndRemovesTheRecord)
{
    const Hash128 key = KeyFromBytes(0x20);
    // The chart map is stored all the same, so a try at it would succeed and show up as a second
    // open.
    StoreSystem(kDirectory, key, kGIRadiosityNormalTexture);
    RadiosityData data;
    EXPECT_FALSE(data.LoadRadiosityCore(kDirectory, key));
    EXPECT_EQ(m_Files.opens, 1); // the rsc; the ecm is never tried
    EXPECT_EQ(data.GetSystemRecord(key), nullptr);
    const std::string rnt = GetGIFileName(kGIRadiosityNormalTexture, key).c_str();
    // The missing normal texture is reported once; dropping the core that was already read adds no
    // message of its own.
    EXPECT_EQ(m_Log.Messages().size(), 1u);
    EXPECT_TRUE(m_Log.Contains("Failed opening GI file: '" + rnt + "'.\n"));
    // A commit after the failed load must not bring the removed system into the loaded set.
    data.CommitLoaded();
    EXPECT_EQ(data.LoadedSystems().Size(), 0u);
}

TEST_F(RadiosityDataTest, AnArchiveSceneFindsItsFilesInLightmapsTwoFoldersUp)
{
    CountingFileSystem archive("archive:/");
    GetFileSystem()->Mount(&archive);
    const Hash128 key = KeyFromBytes(0x30);
    const Geo::GeoGuid guid = ToGeoGuid(key);
    Enlighten::PrecomputedSystem system;
    ASSERT_TRUE(Enlighten::PrecomputeCornerSystem(guid, 8, 2.0f, system));
    // Two folders up from archive:/Data/GI/Reef is archive:/Data, and the fallback adds Lightmaps
    // to that. The file exists only there, so the load can succeed only through the fallback.
    const std::string stored = std::string("archive:/Data/Lightmaps/") + GetGIFileName(kGIVisibilityData, key).c_str();
    archive.SetFileData(stored.c_str(), system.visibility.data(), system.visibility.size(), false);

    RadiosityData data;
    EXPECT_TRUE(data.LoadVisibilityData("archive:/Data/GI/Reef", key));
    EXPECT_TRUE(m_Log.Messages().empty());
    // Outside an archive there is no second place to look.
    EXPECT_FALSE(data.LoadVisibilityData("gidata:/Data/GI/Reef", key));
    EXPECT_TRUE(m_Log.Contains(std::string("Failed opening GI file: '") + GetGIFileName(kGIVisibilityData, key).c_str() +
                               "'.\n"));
    // TearDown unmounts only the fixture's own files, so this local file system must be unmounted
    // before it goes out of scope.
    GetFileSystem()->Unmount(&archive);
}

TEST_F(RadiosityDataTest, AWrongVersionIsRefusedNamingTheFile)
{
    const Hash128 key = KeyFromBytes(0x40);
    StoreSystem(kDirectory, key);
    // Works on a copy of the stored bytes, since storing the changed file replaces the kept ones.
    std::vector<uint8_t> iws = m_Contents[std::string(kDirectory) + "/" + GetGIFileName(kGIInputWorkspace, key).c_str()];
    const uint32_t version = 14;
    // The version is the 32-bit value at byte 4. Everything else stays intact, so the refusal is
    // down to this field alone.
    std::memcpy(iws.data() + 4, &version, 4);
    StoreKind(kDirectory, kGIInputWorkspace, key, iws);
    RadiosityData data;
    // One bad file makes the whole call return false, yet the kinds that did load stay in the
    // record. That differs from a missing normal texture, which removes the record.
    EXPECT_FALSE(data.LoadSystem(kDirectory, key));
    // The file was found and opened, so the message speaks of reading, not of opening.
    EXPECT_EQ(m_Log.Messages().size(), 1u);
    EXPECT_TRUE(m_Log.Contains(std::string("Failed reading from: '") + GetGIFileName(kGIInputWorkspace, key).c_str() +
                               "'.\n"));
    // The other kinds loaded; the system is complete enough to commit but lacks its workspace.
    GISystemRecord* record = data.GetSystemRecord(key);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->inputWorkspace, nullptr);
    EXPECT_NE(record->radiosityCore, nullptr);
}

// Sizes that must be refused before anything is allocated: negative, larger than the file, and
// products that only fit when computed in 64 bits.
TEST_F(RadiosityDataTest, DamagedNormalTexturesAndChartMapsAreRefused)
{
    // The two readers differ on negative sizes: the normal texture reader refuses them, the chart
    // map reader returns an empty map. Hence two expected results per row, and the width a loaded
    // chart map must report.
    struct Case
    {
        int32_t width, height;
        size_t texelBytes;
        bool normalLoads, chartLoads;
        int32_t chartWidth;
    };
    // A texel takes 4 bytes, so 2 x 2 needs exactly 16 and 15 is one short. For 0x7FFFFFFF squared
    // the byte count is 2^64 - 2^34 + 4, which fits an unsigned 64-bit value but not a signed one.
    const Case cases[] = {
        {2, 2, 16, true, true, 2},
        {2, 2, 15, false, false, 0},               // short pixels
        {-1, 4, 16, false, true, 0},               // negative: refused, or an empty chart map
        {-2, -2, 16, false, true, 0},              // two negatives do not make an area
        {0, 7, 0, true, true, 0},
        {0x10000, 0x10000, 16, false, false, 0},   // 2^34 bytes asked of a 24-byte file
        {0x7FFFFFFF, 0x7FFFFFFF, 16, false, false, 0},
        {0x40000000, 4, 64, false, false, 0},      // 2^34 bytes: wraps to 0 in 32 bits
    };
    for (const Case& c : cases)
    {
        std::vector<uint8_t> bytes = SizedTexels(c.width, c.height, c.texelBytes);
        m_Files.SetFileData("gidata:/sized", bytes.data(), bytes.size(), false);
        FileAccessor file;
        ASSERT_TRUE(file.Open(FileEntry("gidata:/sized"), kFileRead));
        {
            // Each reader gets its own stream over the same open file, and the first stream ends
            // before the second begins. Both must see the same header, as the expected chart width
            // shows.
            ZentuGeoStream stream(&file);
            RadiosityNormalTexture* texture = ReadRadiosityNormalTexture(stream);
            EXPECT_EQ(texture != nullptr, c.normalLoads) << c.width << " x " << c.height;
            // In the refused cases this passes null, as does the chart map's call below.
            FreeRadiosityNormalTexture(texture);
        }
        {
            ZentuGeoStream stream(&file);
            ChartMap* map = ReadChartMap(stream);
            EXPECT_EQ(map != nullptr, c.chartLoads) << c.width << " x " << c.height;
            if (map != nullptr)
            {
                EXPECT_EQ(map->width, c.chartWidth);
                // An empty map has width 0 and no data pointer; any other loaded map must have
                // data.
                EXPECT_EQ(map->data == nullptr, c.chartWidth == 0);
            }
            FreeChartMap(map);
        }
        file.Close();
    }
    // Five bytes hold the width and a single byte of the height, so the header itself is cut short
    // and no size can be known.
    std::vector<uint8_t> shortHead = {1, 0, 0, 0, 1};
    m_Files.SetFileData("gidata:/sized", shortHead.data(), shortHead.size(), false);
    FileAccessor file;
    ASSERT_TRUE(file.Open(FileEntry("gidata:/sized"), kFileRead));
    ZentuGeoStream stream(&file);
    EXPECT_EQ(ReadChartMap(stream), nullptr);
    file.Close();
}

TEST_F(RadiosityDataTest, UnloadingKeepsOnlyTheGivenKeys)
{
    const Hash128 keys[3] = {KeyFromBytes(0x50), KeyFromBytes(0x60), KeyFromBytes(0x70)};
    RadiosityData data;
    for (const Hash128& key : keys)
    {
        StoreSystem(kDirectory, key);
        ASSERT_TRUE(data.LoadSystem(kDirectory, key));
    }
    data.CommitLoaded();
    SortedHash128Set<Hash128Key> keep;
    // Added out of key order on purpose; the set does the sorting.
    keep.Append({keys[2]});
    keep.Append({keys[0]});
    data.UnloadSystemsNotIn(keep);
    EXPECT_NE(data.GetSystemRecord(keys[0]), nullptr);
    EXPECT_EQ(data.GetSystemRecord(keys[1]), nullptr);
    EXPECT_NE(data.GetSystemRecord(keys[2]), nullptr);
    // Equal content hashes show that the loaded set now holds just the two kept keys, without
    // another commit after the unload.
    EXPECT_EQ(data.LoadedSystems().GetContentHash(), keep.GetContentHash());
}

TEST_F(RadiosityDataTest, ProbeSetsLoadCommitAndUnload)
{
    const Hash128 key = KeyFromBytes(0x80);
    const Geo::GeoGuid guid = ToGeoGuid(key);
    // The six numbers are two positions of three coordinates, hence the two probes expected below.
    StoreKind(kDirectory, kGIProbeSetCore, key, Enlighten::PrecomputeProbeSet(guid, {0, 1, 0, 1, 1, 0}));
    RadiosityData data;
    ASSERT_TRUE(data.LoadProbeSet(kDirectory, key));
    ASSERT_NE(data.GetProbeSetCore(key), nullptr);
    EXPECT_EQ(data.GetProbeSetCore(key)->probeCount, 2);
    data.CommitLoaded();
    EXPECT_EQ(data.LoadedProbeSets().Size(), 1u);
    // An empty set of keys to keep unloads every probe set.
    SortedHash128Set<Hash128Key> none;
    data.UnloadProbeSetsNotIn(none);
    EXPECT_EQ(data.GetProbeSetCore(key), nullptr);
    EXPECT_EQ(data.LoadedProbeSets().Size(), 0u);
    // Nothing was stored under this key, so the load fails.
    EXPECT_FALSE(data.LoadProbeSet(kDirectory, KeyFromBytes(0x90)));
}

TEST(SortedHash128Set, SortsDropsRepeatsAndReportsTheDifference)
{
    // The first word decides the order and the second breaks ties, so (1, 9) comes before (2, 0).
    auto key = [](uint64_t a, uint64_t b) {
        Hash128 h;
        h.u64[0] = a;
        h.u64[1] = b;
        return h;
    };
    struct Entry
    {
        Hash128 key;
        int payload;
    };
    SortedHash128Set<Entry> current;
    current.Append({key(2, 0), 1});
    current.Append({key(1, 9), 2});
    // A repeated key is dropped and the first entry stays: payload 1 is kept, 3 is lost, and four
    // appends leave three entries.
    current.Append({key(2, 0), 3});
    current.Append({key(~0ull, 0), 4}); // unsigned order: the largest first word sorts last
    ASSERT_EQ(current.Size(), 3u);
    EXPECT_EQ(current.Entries()[0].key, key(1, 9));
    EXPECT_EQ(current.Entries()[1].payload, 1);
    EXPECT_EQ(current.Entries()[2].key, key(~0ull, 0));

    SortedHash128Set<Hash128Key> target;
    target.Append({key(~0ull, 0)});
    target.Append({key(1, 9)});
    target.Append({key(3, 3)});
    std::vector<Hash128> added;
    std::vector<Entry> removed;
    // Current holds (1,9), (2,0) and (~0,0); the target holds (1,9), (3,3) and (~0,0). So (3,3) is
    // added and (2,0) removed. Added items come as keys from the target, removed ones as whole
    // entries, with the payload a caller may need for clean-up.
    ASSERT_TRUE(current.Difference(target, added, removed));
    ASSERT_EQ(added.size(), 1u);
    EXPECT_EQ(added[0], key(3, 3));
    ASSERT_EQ(removed.size(), 1u);
    EXPECT_EQ(removed[0].payload, 1);

    // Remove reports whether the key was there, so the second call returns false.
    EXPECT_TRUE(current.Remove(key(2, 0)));
    EXPECT_FALSE(current.Remove(key(2, 0)));
    // With (2,0) gone and (3,3) in, both sets hold the same keys. Only keys are compared, so the
    // payloads do not matter, and Difference returns false with both lists left empty.
    current.Append({key(3, 3), 5});
    added.clear();
    removed.clear();
    EXPECT_FALSE(current.Difference(target, added, removed));
    EXPECT_TRUE(added.empty() && removed.empty());
}
