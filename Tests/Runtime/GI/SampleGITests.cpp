// The data builder's GI precompute: what it writes for the sample scene is what the runtime's
// repository loads from disk, and the kit solves the loaded systems.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>

#include "Runtime/Core/Files/FileSystem.h"
#include "Runtime/GI/Enlighten/HLRTManager.h"
#include "Runtime/GI/Enlighten/RadiosityData.h"
#include "Runtime/GI/Enlighten/RadiosityNormalTexture.h"
#include "Platform/GlobalIllumination/EnlightenData.h"
#include "Tools/DataBuilder/SampleGI.h"

namespace
{
// Works on real files in a temporary folder, because the builder writes to disk and the repository
// must read those same files.
class SampleGITest : public testing::Test
{
protected:
    void SetUp() override
    {
        if (GetFileSystem() == nullptr)
        {
            CreateFileSystem();
            m_CreatedFileSystem = true;
        }
        // The process ID keeps test processes running at the same time apart. A folder left by an
        // earlier process with the same ID is removed, so no old file can pass for a new one.
        m_Folder = std::filesystem::temp_directory_path() / ("zentu-sample-gi-" + std::to_string(getpid()));
        std::filesystem::remove_all(m_Folder);
    }
    void TearDown() override
    {
        std::filesystem::remove_all(m_Folder);
        if (m_CreatedFileSystem)
            DestroyFileSystem();
    }
    // Must match the place where AddSampleGI writes below the folder it is given.
    std::string SceneDirectory() const { return (m_Folder / "GI" / "level0").string(); }

    std::filesystem::path m_Folder;
    bool m_CreatedFileSystem = false;
};

// Reads in binary mode so that no byte is translated. A file that cannot be opened gives an empty
// vector, which is why the caller checks for existence first.
std::vector<char> FileBytes(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<char>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}
} // namespace

TEST_F(SampleGITest, TheSampleScenesFilesLoadAndSolve)
{
    std::string error;
    ASSERT_TRUE(AddSampleGI(m_Folder.string(), error)) << error;
    // Declared before the manager is created and alive until the test ends, so the cores and
    // workspaces handed to the kit by reference stay valid for as long as the systems use them.
    RadiosityData data;
    const std::string directory = SceneDirectory();
    for (const Hash128& key : kSampleGISystemKeys)
    {
        ASSERT_TRUE(data.LoadSystem(directory.c_str(), key));
        const GISystemRecord& record = *data.GetSystemRecord(key);
        ASSERT_NE(record.inputWorkspace, nullptr);
        ASSERT_NE(record.visibility, nullptr);
        ASSERT_NE(record.albedoWorkspace, nullptr);
        ASSERT_NE(record.chartMap, nullptr);
        // The core's GUID is the key; the normal texture and chart map cover its output texels.
        EXPECT_EQ(record.radiosityCore->guid, ToGeoGuid(key));
        EXPECT_EQ(record.normalTexture->width, record.radiosityCore->outputWidth);
        EXPECT_EQ(record.chartMap->height, record.radiosityCore->outputHeight);
        // The first and the last texel belong to different charts, 0 and 1, which an all-zero map
        // would fail.
        EXPECT_EQ(record.chartMap->data[0], 0);
        EXPECT_EQ(record.chartMap->data[record.chartMap->width * record.chartMap->height - 1], 1);
        int32_t width = 0, height = 0;
        ASSERT_TRUE(RadiosityData::GetAlbedoSize(record, width, height));
        EXPECT_EQ(width, record.albedoWorkspace->albedoWidth);
    }
    ASSERT_TRUE(data.LoadProbeSet(directory.c_str(), kSampleGIProbeSetKey));
    EXPECT_EQ(data.GetProbeSetCore(kSampleGIProbeSetKey)->probeCount, 6);

    // Default properties: this test supplies neither a thread group nor a texture allocator.
    HLRTManager* manager = CreateHLRTManager(Enlighten::UpdateManagerProperties());
    ASSERT_NE(manager, nullptr);
    std::vector<Enlighten::CpuSystem*> systems;
    for (const Hash128& key : kSampleGISystemKeys)
    {
        GISystemRecord& record = *data.GetSystemRecord(key);
        Enlighten::CpuSystem* system =
            manager->AllocateSystem(*record.radiosityCore, *record.inputWorkspace, *record.visibility);
        ASSERT_NE(system, nullptr);
        ASSERT_TRUE(manager->EnqueueAddSystem(system));
        systems.push_back(system);
    }
    // Six square faces with four floats per texel, all 1, so light arrives from every direction.
    std::vector<float> sky(size_t(Enlighten::kEnvironmentResolution) * Enlighten::kEnvironmentResolution * 6 * 4, 1.0f);
    manager->EnqueueUpdateEnvironment({1, 1}, Enlighten::kEnvironmentResolution, sky.data());
    // The GUID {1, 1} ties each system to the environment queued just above; both calls must name
    // the same one.
    for (Enlighten::CpuSystem* system : systems)
        manager->EnqueueSetParameter(system->GetGuid(), &Enlighten::CpuSystem::SetEnvironmentGuid, Geo::GeoGuid{1, 1});
    // The calls above only queue work. The outputs are read after both the update and the flush.
    manager->UpdateRadiosity();
    manager->FlushCommands();
    for (Enlighten::CpuSystem* system : systems)
    {
        // Byte 3 is the fourth channel of the first output texel. Under a sky of ones it must be
        // above zero, so a solve that wrote nothing there would be noticed.
        const uint8_t* texel = static_cast<const uint8_t*>(system->GetOutputPointer(Enlighten::kIrradianceOutput));
        ASSERT_NE(texel, nullptr);
        EXPECT_GT(texel[3], 0);
    }
    // Comes after the last read of the output pointers, which belong to the manager's systems.
    manager->Release();
}

// Building twice gives the same bytes: the precompute depends on nothing but its inputs.
TEST_F(SampleGITest, ThePrecomputeIsRepeatable)
{
    std::string error;
    ASSERT_TRUE(AddSampleGI(m_Folder.string(), error)) << error;
    const std::filesystem::path first = m_Folder / "first";
    // The first result is moved aside, not copied, so the second build starts without a GI folder
    // and has to write every file anew. The new place is still inside the test folder, so TearDown
    // removes it too.
    std::filesystem::rename(m_Folder / "GI", first);
    ASSERT_TRUE(AddSampleGI(m_Folder.string(), error)) << error;
    // Counts the files compared; without it an empty second build would pass the loop unnoticed.
    // The expected total is 6 x 2 + 1 = 13.
    size_t files = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(m_Folder / "GI"))
    {
        if (!entry.is_regular_file())
            continue;
        // The path relative to the second build's root finds the file of the same name in the
        // first build.
        const std::filesystem::path twin = first / std::filesystem::relative(entry.path(), m_Folder / "GI");
        ASSERT_TRUE(std::filesystem::exists(twin)) << twin;
        EXPECT_EQ(FileBytes(entry.path()), FileBytes(twin)) << twin;
        ++files;
    }
    // Six kinds for each of two systems and the probe set.
    EXPECT_EQ(files, 13u);
}
