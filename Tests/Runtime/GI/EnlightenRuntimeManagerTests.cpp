// The GI runtime manager on a memory file system and a scene mapping of corner systems: which systems
// the kit holds after each sync, that an unchanged mapping costs nothing, the atlas sets and their
// textures, the logged failures, and a rebuilt update manager keeping the data.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "Platform/GlobalIllumination/EnlightenPrecompute.h"
#include "Runtime/Core/Files/FileSystem.h"
#include "Runtime/Core/Files/MemoryFileSystem.h"
#include "Runtime/GI/Enlighten/AtlasedSystem.h"
#include "Runtime/GI/Enlighten/EnlightenRuntimeManager.h"
#include "Runtime/GI/Enlighten/HLRTManager.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/ManagerSlots.h"
#include "Runtime/Lighting/Light.h"
#include "Runtime/Objects/GlobalCallbacks.h"
#include "Runtime/Player/PlayerLoopCallbacks.h"
#include "Runtime/Objects/ObjectDestruction.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Player/LightmapSettings.h"
#include "Runtime/Player/ModuleInterfaces.h"
#include "Runtime/Textures/Texture2D.h"
#include "Tests/Runtime/Textures/TextureKindsTestSupport.h"
#include "Tests/Runtime/Textures/TextureTestSupport.h"

namespace
{
// Counts the successful opens, so a test can prove that a sync read no file again.
class OpenCountingFileSystem : public MemoryFileSystem
{
public:
    OpenCountingFileSystem() : MemoryFileSystem("girun:/") {}
    bool Open(FileEntry& entry, FileOpenMode mode) override
    {
        const bool opened = MemoryFileSystem::Open(entry, mode);
        opens += opened ? 1 : 0;
        return opened;
    }
    int opens = 0;
};

Hash128 MakeHash(uint64_t a, uint64_t b)
{
    Hash128 hash;
    hash.u64[0] = a;
    hash.u64[1] = b;
    return hash;
}

// Two systems of 8 pixels fill the width of the 16-pixel atlas, so systems 0 and 1 lie side by
// side in rows 0 to 7 and the rows below stay empty.
const char kFolder[] = "girun:/Scenes/GI/Reef";
constexpr int32_t kSystemSize = 8;
constexpr int32_t kAtlasSize = 16;

// Gives each test a fresh lightmap settings object, mounted memory files and a running GI runtime.
// A test describes its scene with AddSystem, which fills both the mapping and the files, and then
// calls SyncGIData to make the runtime follow the mapping. Tests remove systems by editing the
// mapping directly; the files stay.
class EnlightenRuntimeManagerTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // The file system may exist already; only one created here is destroyed in TearDown.
        if (GetFileSystem() == nullptr)
        {
            CreateFileSystem();
            m_CreatedFileSystem = true;
        }
        GetFileSystem()->Mount(&m_Files);
        m_Settings = static_cast<LightmapSettings*>(
            ProduceObject(kClassLightmapSettings, 0, kMemBaseObject, kCreateObjectDefault));
        m_Settings->Reset();
        m_Settings->Awake(kAwakeFromLoad);
        // The settings take their slot before the runtime starts, since its syncs work from their
        // scene mapping.
        SetManagerInSlot(kLightmapSettingsSlot, m_Settings);
        CreateEnlightenRuntime();
    }
    void TearDown() override
    {
        // The runtime goes first, while the settings and the mounted files still exist. This call
        // also runs after the start-up test, where the runtime has already ended, so it must
        // accept that.
        DestroyEnlightenRuntime();
        DeleteObject(GetLightmapSettingsOrNull());
        GetFileSystem()->Unmount(&m_Files);
        if (m_CreatedFileSystem)
            DestroyFileSystem();
    }

    EnlightenRuntimeManager& Runtime() { return *GetEnlightenRuntime(); }
    EnlightenSceneMapping& Mapping() { return m_Settings->GetEnlightenSceneMapping(); }

    // System i: repository key (i, 1), kit GUID (i, 2), in atlas 0 at x = 8 i; its files are stored
    // unless missingKind names one to leave out.
    void AddSystem(uint64_t i, int missingKind = -1)
    {
        EnlightenSystemInformation system;
        system.radiositySystemHash = MakeHash(i, 1);
        system.inputSystemHash = MakeHash(i, 2);
        system.atlasIndex = 0;
        system.atlasOffsetX = int32_t(i) * kSystemSize;
        Mapping().GetSystems().push_back(system);
        // All systems share one atlas, so its entry is added with the first system only.
        if (Mapping().GetSystemAtlases().empty())
        {
            EnlightenSystemAtlasInformation atlas;
            atlas.atlasSize = kAtlasSize;
            atlas.atlasHash = MakeHash(77, 77);
            Mapping().GetSystemAtlases().push_back(atlas);
        }
        Enlighten::PrecomputedSystem data;
        ASSERT_TRUE(Enlighten::PrecomputeCornerSystem(ToGeoGuid(system.inputSystemHash), kSystemSize, 2.0f, data));
        // The texture bytes are two 32-bit sizes followed by four bytes per pixel, here 8 + 8 * 8
        // * 4 = 264. Every pixel byte of system i is 0x80 + i, which later shows whose pixels
        // landed where; the sizes then overwrite the first 8 bytes.
        std::vector<uint8_t> normals(8 + kSystemSize * kSystemSize * 4, uint8_t(0x80 + i));
        const int32_t size[2] = {kSystemSize, kSystemSize};
        std::memcpy(normals.data(), size, 8);
        // Six files per system, so loading two systems makes twelve opens. The chart map reuses
        // the bytes of the normal texture.
        const std::pair<GIFileKind, std::vector<uint8_t>> files[] = {
            {kGIInputWorkspace, data.inputWorkspace}, {kGIVisibilityData, data.visibility},
            {kGIAlbedoWorkspace, data.albedoWorkspace}, {kGIRadiosityCore, data.radiosityCore},
            {kGIRadiosityNormalTexture, normals},       {kGIChartMap, normals}};
        for (const auto& [kind, bytes] : files)
        {
            if (kind == missingKind)
                continue;
            const std::string path = std::string(kFolder) + "/" + GetGIFileName(kind, system.radiositySystemHash).c_str();
            // The fixture keeps the bytes for as long as the files are mounted. std::map does not
            // move its elements, so data() stays valid while further files are added.
            std::vector<uint8_t>& kept = m_Contents[path];
            kept = bytes;
            m_Files.SetFileData(path.c_str(), kept.data(), kept.size(), false);
        }
    }
    AtlasTextureSet* Atlas() { return Runtime().FindAtlasTextureSet(MakeHash(77, 77)); }

    ScopedTextureKindsDevice m_Device;
    OpenCountingFileSystem m_Files;
    std::map<std::string, std::vector<uint8_t>> m_Contents;
    LightmapSettings* m_Settings = nullptr;
    TextureLogCapture m_Log;
    bool m_CreatedFileSystem = false;
};
} // namespace

TEST(EnlightenRuntime, WorkerThreadsFollowTheCPUUsage)
{
    const struct
    {
        // The share is rounded down and kept between 1 and the processor count: 3 processors at 50
        // percent make 1.5 and give 1, 8 at 150 percent would make 12 and give 8, and a usage of 0
        // or less still gives 1.
        int32_t processors, usage, expected;
    } cases[] = {{8, 25, 2}, {8, 100, 8}, {8, 150, 8}, {8, 0, 1}, {8, -5, 1}, {3, 50, 1}, {16, 25, 4}, {1, 100, 1}};
    for (const auto& c : cases)
        EXPECT_EQ(EnlightenRuntimeManager::ComputeWorkerThreadCount(c.processors, c.usage), c.expected)
            << c.processors << " " << c.usage;
}

TEST(EnlightenRuntime, SceneGIDirectoryIsBesideTheScene)
{
    EXPECT_EQ(std::string(GetSceneGIDirectory("a/b/Reef.ext").c_str()), "a/b/GI/Reef");
    EXPECT_EQ(std::string(GetSceneGIDirectory("archive:/Data/Level.scene").c_str()), "archive:/Data/GI/Level");
}

TEST_F(EnlightenRuntimeManagerTest, StartupRegistersTheModuleAndShutdownRemovesIt)
{
    EXPECT_TRUE(HasEnlightenRuntime());
    EXPECT_EQ(GetEnlightenInterface(), static_cast<IEnlighten*>(GetEnlightenRuntime()));
    ASSERT_NE(GetPlayerLoopCallbacks().globalIlluminationUpdate, nullptr);
    // The start of engine cleanup ends the runtime.
    GetGlobalCallbacks().beforeCleanupObjects.Invoke();
    EXPECT_FALSE(HasEnlightenRuntime());
    EXPECT_EQ(GetEnlightenInterface(), nullptr);
    EXPECT_EQ(GetPlayerLoopCallbacks().globalIlluminationUpdate, nullptr);
}

TEST_F(EnlightenRuntimeManagerTest, AnEmptyMappingStillCreatesTheUpdateManager)
{
    // The sync itself creates the update manager; it does not wait for a first system.
    Runtime().SyncGIData(kFolder);
    EXPECT_NE(Runtime().GetUpdateManager(), nullptr);
    EXPECT_EQ(Runtime().GetCurrentSystems().Size(), 0u);
    EXPECT_EQ(m_Files.opens, 0);
    EXPECT_TRUE(m_Log.Messages().empty());
}

TEST_F(EnlightenRuntimeManagerTest, SyncingAddsTheSystemsIntoOneAtlasAndASecondSyncChangesNothing)
{
    AddSystem(0);
    AddSystem(1);
    Runtime().SyncGIData(kFolder);
    ASSERT_EQ(Runtime().GetCurrentSystems().Size(), 2u);
    EXPECT_EQ(Runtime().GetAlbedoPending().size(), 2u);
    // The lookup goes one way, from kit GUID (1, 2) to repository key (1, 1). The key itself is no
    // GUID, so passing it gives the default hash.
    EXPECT_EQ(Runtime().GetSystemRepositoryKey(MakeHash(1, 2)), MakeHash(1, 1));
    EXPECT_EQ(Runtime().GetSystemRepositoryKey(MakeHash(1, 1)), Hash128());
    // The pitch is that of the whole atlas, 16 * 4 = 64 bytes, not the 32 bytes of one system's
    // row, because a system's rows lie inside the atlas rows.
    EXPECT_EQ(Runtime().GetSystemOutputPitch(MakeHash(0, 2)), kAtlasSize * 4);
    const int opens = m_Files.opens;
    EXPECT_EQ(opens, 12);

    AtlasTextureSet* atlas = Atlas();
    ASSERT_NE(atlas, nullptr);
    EXPECT_EQ(atlas->useCount.load(), 4); // outputs 0 and 1 of both systems
    Texture2D* rgbm = PPtr<Texture2D>(atlas->textures[0]).Dereference();
    Texture2D* directionality = PPtr<Texture2D>(atlas->textures[2]).Dereference();
    ASSERT_NE(rgbm, nullptr);
    ASSERT_NE(directionality, nullptr);
    EXPECT_STREQ(rgbm->GetName(), "Zentu GI SystemTex RGBM");
    EXPECT_STREQ(directionality->GetName(), "Zentu GI SystemTex Directionality");
    EXPECT_EQ(rgbm->GetDataWidth(), kAtlasSize);
    // Each system's normal texture lands at its place in the atlas.
    ImageView view;
    ASSERT_TRUE(directionality->GetWritableImageView(view, 0, 0));
    // In row 3, byte 28 starts the last pixel of system 0 and byte 32 the first pixel of system 1,
    // so the fill values 0x80 and 0x81 meet exactly at the border.
    EXPECT_EQ(view.GetRow(3)[(kSystemSize - 1) * 4], 0x80);
    EXPECT_EQ(view.GetRow(3)[kSystemSize * 4], 0x81);
    EXPECT_EQ(view.GetRow(kSystemSize)[0], 0); // below the systems: untouched

    const LightmapSettings::RealtimeLightmapTextureIDs published = m_Settings->GetRealtimeLightmapTextureIDs(0);
    EXPECT_EQ(published[0], atlas->textures[0]);
    EXPECT_EQ(published[1], atlas->textures[1]);
    EXPECT_EQ(published[2], atlas->textures[2]);

    const Hash128 hashBefore = Runtime().GetCurrentSystems().GetContentHash();
    // With the mapping unchanged, the second sync must open no file, queue no albedo and take no
    // further atlas uses; uses counted twice would keep the textures from being released later.
    Runtime().SyncGIData(kFolder);
    EXPECT_EQ(m_Files.opens, opens);
    EXPECT_EQ(Runtime().GetCurrentSystems().GetContentHash(), hashBefore);
    EXPECT_EQ(Runtime().GetAlbedoPending().size(), 2u);
    EXPECT_EQ(atlas->useCount.load(), 4);
    EXPECT_EQ(Runtime().GetEnvironmentHash(), MakeHash(~0ull, ~0ull));
    EXPECT_TRUE(m_Log.Messages().empty());
}

TEST_F(EnlightenRuntimeManagerTest, ASystemWhoseDataFailIsLoggedOnceAndTheOthersAreAdded)
{
    AddSystem(0);
    // One missing file of the six is enough to reject system 1.
    AddSystem(1, kGIRadiosityNormalTexture);
    Runtime().SyncGIData(kFolder);
    EXPECT_EQ(Runtime().GetCurrentSystems().Size(), 1u);
    EXPECT_NE(Runtime().GetCurrentSystems().Find(MakeHash(0, 1)), nullptr);
    Hash128 failed = MakeHash(1, 1);
    EXPECT_TRUE(m_Log.Contains("Failed loading system data for hash: 0x" +
                               std::string(Hash128ToHexString(failed).c_str())));
    // Each comparison adds 0 or 1, so this counts the messages; Contains alone cannot tell one
    // from several.
    int loadFailures = 0;
    for (const std::string& message : m_Log.Messages())
        loadFailures += message.find("Failed loading system data") != std::string::npos;
    EXPECT_EQ(loadFailures, 1);
}

TEST_F(EnlightenRuntimeManagerTest, UnloadingTheSceneRemovesItsSystemsAndFreesTheAtlas)
{
    AddSystem(0);
    AddSystem(1);
    Runtime().SyncGIData(kFolder);
    AtlasTextureSet* atlas = Atlas();
    ASSERT_NE(atlas, nullptr);
    // The ID is kept apart from the set so that the texture can still be looked up after the
    // release; the ID of a destroyed texture gives null.
    const int32_t rgbm = atlas->textures[0];

    // Still used: refused, the textures stay.
    Runtime().ReleaseAtlasTextureSet(*atlas);
    EXPECT_TRUE(m_Log.Contains("Attempting to release atlas texture that is in use. Cannot release texture."));
    EXPECT_NE(PPtr<Texture2D>(rgbm).Dereference(), nullptr);

    // Only system 0 leaves. System 1 is already loaded, so nothing has to be read, and two of the
    // four atlas uses go with system 0.
    Mapping().GetSystems().erase(Mapping().GetSystems().begin());
    Runtime().SyncGIData("");
    EXPECT_EQ(Runtime().GetCurrentSystems().Size(), 1u);
    EXPECT_EQ(Runtime().GetRepository().GetSystemRecord(MakeHash(0, 1)), nullptr);
    EXPECT_NE(Runtime().GetRepository().GetSystemRecord(MakeHash(1, 1)), nullptr);
    EXPECT_EQ(atlas->useCount.load(), 2);

    Mapping().GetSystems().clear();
    Runtime().SyncGIData("");
    EXPECT_EQ(Runtime().GetCurrentSystems().Size(), 0u);
    EXPECT_EQ(Runtime().GetRepository().LoadedSystems().Size(), 0u);
    EXPECT_EQ(atlas->useCount.load(), 0);
    // With no uses left, the call that was refused above now destroys the textures.
    Runtime().ReleaseAtlasTextureSet(*atlas);
    EXPECT_EQ(PPtr<Texture2D>(rgbm).Dereference(), nullptr);
}

TEST_F(EnlightenRuntimeManagerTest, ARebuiltUpdateManagerReaddsEverySystemWithoutReloading)
{
    AddSystem(0);
    Runtime().SyncGIData(kFolder);
    HLRTManager* first = Runtime().GetUpdateManager();
    ASSERT_NE(first, nullptr);
    const int opens = m_Files.opens;
    Runtime().RecreateUpdateManager();
    EXPECT_NE(Runtime().GetUpdateManager(), nullptr);
    EXPECT_EQ(Runtime().GetCurrentSystems().Size(), 1u);
    // One entry came from the sync and one from adding the system again to the new manager.
    EXPECT_EQ(Runtime().GetAlbedoPending().size(), 2u);
    EXPECT_EQ(m_Files.opens, opens);
    // Still the two outputs of one system: the uses taken through the old manager have been given
    // back.
    EXPECT_EQ(Atlas()->useCount.load(), 2);
}

TEST_F(EnlightenRuntimeManagerTest, AlbedoRequestsNameTheRenderersSystem)
{
    AddSystem(0);
    Runtime().SyncGIData(kFolder);
    const size_t pending = Runtime().GetAlbedoPending().size();
    EXPECT_FALSE(Runtime().RequestAlbedoUpdate(12345));
    Runtime().RequestAlbedoUpdateForAllSystems();
    // Exactly one more entry: the unknown renderer 12345 queued nothing, and the request for all
    // systems adds the system although the sync has already queued an entry. The entry is the kit
    // GUID (0, 2), not the repository key.
    ASSERT_EQ(Runtime().GetAlbedoPending().size(), pending + 1);
    EXPECT_EQ(Runtime().GetAlbedoPending().back(), MakeHash(0, 2));
}

TEST_F(EnlightenRuntimeManagerTest, UnchangedFramesOnlyRunTheKitAndEmptiedAtlasesGoInTheSameFrame)
{
    Runtime().Update(); // no update manager yet: nothing
    EXPECT_EQ(Runtime().GetUpdateCount(), 0u);
    AddSystem(0);
    Runtime().SyncGIData(kFolder);
    Runtime().Update();
    EXPECT_EQ(Runtime().GetUpdateCount(), 1u);
    EXPECT_EQ(Runtime().GetOutputUpdateCounter(), 1); // the new textures went up once
    AtlasTextureSet* atlas = Atlas();
    ASSERT_NE(atlas, nullptr);
    for (bool dirty : atlas->dirty)
        EXPECT_FALSE(dirty);
    HLRTManager* manager = Runtime().GetUpdateManager();
    const Hash128 lights = Runtime().GetCurrentLights().GetContentHash();
    Runtime().Update();
    EXPECT_EQ(Runtime().GetUpdateCount(), 2u);
    EXPECT_EQ(Runtime().GetUpdateManager(), manager);
    EXPECT_EQ(Runtime().GetCurrentLights().GetContentHash(), lights);

    // The Update below removes the atlas set, so the texture ID has to be read from it before.
    const int32_t rgbm = atlas->textures[0];
    Mapping().GetSystems().clear();
    // The sync only gives up the uses; the set and its textures go in the Update that follows.
    Runtime().SyncGIData("");
    Runtime().Update();
    EXPECT_EQ(Runtime().FindAtlasTextureSet(MakeHash(77, 77)), nullptr);
    EXPECT_EQ(PPtr<Texture2D>(rgbm).Dereference(), nullptr);
    EXPECT_TRUE(m_Log.Messages().empty());
}

TEST_F(EnlightenRuntimeManagerTest, LightHashesFollowWhatTheKitSees)
{
    auto* light = static_cast<Light*>(ProduceObject(kClassLight, 0, kMemBaseObject, kCreateObjectDefault));
    ASSERT_NE(light, nullptr);
    light->Reset();
    light->SetType(kLightPoint);
    const Hash128 point = ComputeGILightHash(*light);
    // An unchanged light must hash to the same value again; a hash that varied by itself would
    // make each frame look like a light change.
    EXPECT_EQ(ComputeGILightHash(*light), point);
    light->SetIntensity(2.0f);
    const Hash128 brighter = ComputeGILightHash(*light);
    EXPECT_NE(brighter, point);
    light->SetType(kLightDirectional);
    EXPECT_NE(ComputeGILightHash(*light), brighter);
    DeleteObject(light);
}
