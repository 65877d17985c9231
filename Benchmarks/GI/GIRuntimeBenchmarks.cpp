// The GI runtime's per-frame update on a frame without changes (64 systems of 8 x 8 texels, every
// input unchanged: hash compares and one queued kit update) beside an empty player frame in the same
// run, and syncing a 64-system scene: loading, registering and unloading all of it.
#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

#include "Platform/GlobalIllumination/EnlightenPrecompute.h"
#include "Runtime/Core/Files/FileSystem.h"
#include "Runtime/Core/Files/MemoryFileSystem.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GI/Enlighten/EnlightenRuntimeManager.h"
#include "Runtime/GI/Enlighten/HLRTManager.h"
#include "Runtime/Objects/ManagerSlots.h"
#include "Runtime/Objects/ObjectModelStartup.h"
#include "Runtime/Player/LightmapSettings.h"
#include "Runtime/Player/ScreenManager.h"
#include "Runtime/Player/TimeManager.h"
#include "Runtime/PlayerLoop/PlayerInitialization.h"
#include "Runtime/PlayerLoop/PlayerLoop.h"

namespace
{
// Eight systems of 8 texels side by side fill the 64-texel width of one atlas. EnsureGIScene
// writes that 8 and 64 as literals, so a change to either constant has to be matched there.
constexpr int kSystems = 64;
constexpr int32_t kSystemSize = 8;
const char kFolder[] = "gibench:/GI/Scene";
// Stands in for real time once EnsurePlayer installs it as the time manager's clock. Only the
// empty-frame benchmark advances it; it stands still during the GI ones.
double s_Clock;
MemoryFileSystem* s_Files;
// Holds the bytes whose addresses are handed to s_Files. Map nodes don't move when later files are
// inserted, so those addresses hold until an entry is assigned again.
std::map<std::string, std::vector<uint8_t>> s_Contents;
// Master copy of the system list. Being non-empty also marks the scene as built, and the sync
// benchmark refills the mapping from it after each clear.
std::vector<EnlightenSystemInformation> s_Systems;

// The second word keeps the kinds of hash apart: system 3 gets (3, 1) for radiosity and (3, 2) for
// input, while atlases use 99.
Hash128 MakeHash(uint64_t a, uint64_t b)
{
    Hash128 hash;
    hash.u64[0] = a;
    hash.u64[1] = b;
    return hash;
}

void StoreSystem(const EnlightenSystemInformation& system)
{
    Enlighten::PrecomputedSystem data;
    Enlighten::PrecomputeCornerSystem(ToGeoGuid(system.inputSystemHash), kSystemSize, 2.0f, data);
    // Two int32 sizes, then four bytes per texel, all 0x80: 8 + 8 * 8 * 4 = 264 bytes. The chart
    // map is stored with the same content.
    std::vector<uint8_t> normals(8 + kSystemSize * kSystemSize * 4, 0x80);
    const int32_t size[2] = {kSystemSize, kSystemSize};
    std::copy(reinterpret_cast<const uint8_t*>(size), reinterpret_cast<const uint8_t*>(size) + 8, normals.begin());
    const std::pair<GIFileKind, std::vector<uint8_t>> files[] = {
        {kGIInputWorkspace, data.inputWorkspace}, {kGIVisibilityData, data.visibility},
        {kGIAlbedoWorkspace, data.albedoWorkspace}, {kGIRadiosityCore, data.radiosityCore},
        {kGIRadiosityNormalTexture, normals},       {kGIChartMap, normals}};
    for (const auto& [kind, bytes] : files)
    {
        const std::string path = std::string(kFolder) + "/" + GetGIFileName(kind, system.radiositySystemHash).c_str();
        std::vector<uint8_t>& kept = s_Contents[path];
        kept = bytes;
        // The pointer must come from the map's copy, since the local array that bytes refers to is
        // gone on return.
        s_Files->SetFileData(path.c_str(), kept.data(), kept.size(), false);
    }
}

// Does its work once per process, so every benchmark can call it first whatever the run order or
// filter.
void EnsurePlayer()
{
    static bool ready = false;
    if (ready)
        return;
    ready = true;
    StartObjectModel({&RegisterEngineClasses});
    SetTimeManagerClock([] { return s_Clock; });
    for (int slot = 0; slot < kFirstLevelManagerSlot; ++slot)
        if (GetManagerSlotArray().classIDs[slot] != -1)
            CreateManagerFromCode(slot);
    CreateScreenManager();
    SetGfxDevice(CreateNullGfxDevice());
    // Comes after the clock is installed and the managers exist, so time restarts from s_Clock.
    GetTimeManager().ResetTime(true);
    if (GetFileSystem() == nullptr)
        CreateFileSystem();
    // The mount prefix has to match the start of kFolder, or the stored paths would not resolve to
    // these files.
    s_Files = new MemoryFileSystem("gibench:/");
    GetFileSystem()->Mount(s_Files);
}

// The scene's lightmap settings hold 64 systems in 8 atlases of 64 x 64; their files are stored.
void EnsureGIScene()
{
    EnsurePlayer();
    if (!s_Systems.empty())
        return;
    if (GetLightmapSettingsOrNull() == nullptr)
        CreateManagerFromCode(kLightmapSettingsSlot);
    EnlightenSceneMapping& mapping = GetLightmapSettings().GetEnlightenSceneMapping();
    for (int i = 0; i < kSystems; ++i)
    {
        EnlightenSystemInformation system;
        system.radiositySystemHash = MakeHash(uint64_t(i), 1);
        system.inputSystemHash = MakeHash(uint64_t(i), 2);
        // System 13 lands in atlas 1 at X offset 5 * 8 = 40.
        system.atlasIndex = i / 8;
        system.atlasOffsetX = (i % 8) * kSystemSize;
        s_Systems.push_back(system);
        StoreSystem(system);
        // The first system of each group of eight appends its atlas, so an atlas's position in the
        // list equals the atlasIndex of its systems: i = 8 adds entry 1 with firstSystemId 8.
        if (i % 8 == 0)
        {
            EnlightenSystemAtlasInformation atlas;
            atlas.atlasSize = 64;
            atlas.atlasHash = MakeHash(uint64_t(i / 8), 99);
            atlas.firstSystemId = i;
            mapping.GetSystemAtlases().push_back(atlas);
        }
    }
    mapping.GetSystems() = s_Systems;
    CreateEnlightenRuntime();
}

void BM_PlayerLoopEmptyFrame(benchmark::State& state)
{
    EnsurePlayer();
    for (auto _ : state)
    {
        // A fixed step gives each frame the same time delta, however fast the loop really runs.
        s_Clock += 0.02;
        PlayerLoop(false, true);
    }
}
BENCHMARK(BM_PlayerLoopEmptyFrame)->Iterations(10000)->Unit(benchmark::kMicrosecond);

void BM_GIRuntimeUpdateUnchanged(benchmark::State& state)
{
    EnsureGIScene();
    EnlightenRuntimeManager& runtime = *GetEnlightenRuntime();
    runtime.SyncGIData(kFolder);
    // Loading and the first updates after it happen before timing starts, and the flush below
    // empties the queue they filled.
    for (int i = 0; i < 3; ++i)
        runtime.Update();
    runtime.GetUpdateManager()->FlushCommands();
    for (auto _ : state)
    {
        runtime.Update();
        // The kit's solve runs on its own threads; the main thread's share is what is measured, and
        // the queue is drained now and then so that it cannot grow without bound.
        if (runtime.GetUpdateCount() % 64 == 0)
        {
            state.PauseTiming();
            runtime.GetUpdateManager()->FlushCommands();
            state.ResumeTiming();
        }
    }
    benchmark::DoNotOptimize(runtime.GetUpdateCount());
    runtime.GetUpdateManager()->FlushCommands();
}
BENCHMARK(BM_GIRuntimeUpdateUnchanged)->Iterations(10000)->Unit(benchmark::kMicrosecond);

// Each iteration loads and registers the whole scene, then unloads it.
void BM_GIRuntimeSync64Systems(benchmark::State& state)
{
    EnsureGIScene();
    EnlightenRuntimeManager& runtime = *GetEnlightenRuntime();
    EnlightenSceneMapping& mapping = GetLightmapSettings().GetEnlightenSceneMapping();
    for (auto _ : state)
    {
        mapping.GetSystems() = s_Systems;
        runtime.SyncGIData(kFolder);
        benchmark::DoNotOptimize(runtime.GetCurrentSystems().Size());
        mapping.GetSystems().clear();
        // Syncing against the cleared mapping drops what the first sync registered, so the next
        // iteration has to load all 64 systems again.
        runtime.SyncGIData("");
    }
    // EnsureGIScene returns early once the scene is built and won't refill the mapping, so the
    // list is put back for whichever benchmark runs next.
    mapping.GetSystems() = s_Systems;
}
BENCHMARK(BM_GIRuntimeSync64Systems)->Unit(benchmark::kMillisecond);
} // namespace
