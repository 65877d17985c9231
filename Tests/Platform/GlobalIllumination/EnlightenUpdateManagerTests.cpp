// The kit's update manager without a thread group: commands in order on its thread, the solve's
// outputs (RGBM irradiance, directionality), environments, probes, and commands after the thread ends.
#include <gtest/gtest.h>

#include <cmath>

#include "Platform/GlobalIllumination/EnlightenUpdateManager.h"
#include "Tests/Platform/GlobalIllumination/GIKitTestSupport.h"

namespace
{
// Default properties: no thread group, no limiter and no texture allocator. The caller ends the
// manager with Release.
Enlighten::MultithreadCpuUpdateManager* NewManager()
{
    return Geo::GeoNew<Enlighten::MultithreadCpuUpdateManager>("test", Enlighten::UpdateManagerProperties());
}

// Alpha scales all three colours, so a channel means nothing without it: a texel with alpha 0 is
// black whatever its colour bytes hold.
float DecodeRgbm(const uint8_t* texel, int channel)
{
    return Enlighten::kRgbmRange * (texel[3] / 255.0f) * (texel[channel] / 255.0f);
}

// Six square faces with four floats per texel. The fourth float gets the radiance as well.
std::vector<float> UniformSky(float radiance)
{
    std::vector<float> sky(size_t(Enlighten::kEnvironmentResolution) * Enlighten::kEnvironmentResolution * 6 * 4,
                           radiance);
    return sky;
}
} // namespace

TEST(EnlightenUpdateManager, PropertiesStartWithTheEngineValues)
{
    // NewManager uses these same defaults, so changing one of them also changes the manager the
    // other tests here run on.
    const Enlighten::UpdateManagerProperties properties;
    EXPECT_EQ(properties.m_IrradianceOutputFormat, 6);
    EXPECT_EQ(properties.m_CubemapOutputFormat, 6);
    EXPECT_EQ(properties.m_OutputFormatByteOrder, 1);
    EXPECT_EQ(properties.m_SolveType, 1);
    EXPECT_EQ(properties.m_ProbeSolveType, 4);
    EXPECT_EQ(properties.m_FixedInputLightingWorkspaceSize, 0);
    EXPECT_EQ(properties.m_WorkerThreadAffinity, -1);
    EXPECT_EQ(properties.m_ThreadGroup, nullptr);
    EXPECT_EQ(properties.m_Limiter, nullptr);
    EXPECT_EQ(properties.m_GpuTextureAllocator, nullptr);
}

TEST(EnlightenUpdateManager, RgbmKeepsColoursWithinItsRange)
{
    // Black, a colour with fractions, one with a strong first channel, and one whose 9.0 is to be
    // clamped.
    const float colours[][3] = {{0, 0, 0}, {0.25f, 0.5f, 1.0f}, {4.9f, 0.1f, 2.0f}, {9.0f, 1.0f, 0.0f}};
    for (const auto& colour : colours)
    {
        uint8_t texel[4];
        Enlighten::EncodeRgbm(colour, texel);
        for (int c = 0; c < 3; ++c)
        {
            // The clamp is per channel: beside the 9.0, the 1.0 must still come back as about 1.0
            // and not be scaled down with it.
            const float expected = std::min(colour[c], Enlighten::kRgbmRange);
            // The allowance is 2 % plus a fixed 0.02, so that zero has some slack as well. An
            // expected 1.0 may be off by 0.04.
            EXPECT_NEAR(DecodeRgbm(texel, c), expected, expected * 0.02f + 0.02f) << colour[0] << " " << c;
        }
    }
}

TEST(EnlightenUpdateManager, AUniformSkyLightsAnUnlitSystemEvenly)
{
    GIKitTestScene scene(1, 8);
    Enlighten::MultithreadCpuUpdateManager* manager = NewManager();
    const std::vector<Enlighten::CpuSystem*> systems = scene.AddTo(*manager);
    // Commands run in order, so the scene's two lights are gone before the first solve and leave
    // no bounce behind.
    manager->EnqueueRemoveLight({1, 1});
    manager->EnqueueRemoveLight({2, 2});
    const std::vector<float> sky = UniformSky(0.5f);
    manager->EnqueueUpdateEnvironment(GIKitTestScene::kEnvironment, Enlighten::kEnvironmentResolution, sky.data());
    manager->UpdateRadiosity();
    // The solve runs on the manager's thread. Reading the output before this returns could show a
    // texel buffer that is not yet filled.
    manager->FlushCommands();
    const std::vector<uint8_t> irradiance = GIKitTestScene::Output(*systems[0], Enlighten::kIrradianceOutput);
    ASSERT_EQ(irradiance.size(), 8u * 8u * 4u);
    // Without lights the points reflect nothing: every texel sees the sky over what its links leave.
    for (size_t t = 0; t < irradiance.size(); t += 4)
    {
        const float value = DecodeRgbm(&irradiance[t], 0);
        // The lower bound shows that sky reaches each texel. The upper one is the sky's 0.5 plus a
        // little for the encoding, as a texel cannot receive more than the sky gives.
        EXPECT_GT(value, 0.04f) << t / 4;
        EXPECT_LT(value, 0.52f) << t / 4;
    }
    manager->Release();
}

TEST(EnlightenUpdateManager, LightsBounceAndClearingTheSkyLeavesOnlyTheBounce)
{
    GIKitTestScene scene(1, 8);
    Enlighten::MultithreadCpuUpdateManager* manager = NewManager();
    const std::vector<Enlighten::CpuSystem*> systems = scene.AddTo(*manager);
    // With the sky cleared, what remains in the output comes from the lights and the surfaces' own
    // emission.
    manager->EnqueueClearEnvironment(GIKitTestScene::kEnvironment);
    manager->UpdateRadiosity();
    manager->FlushCommands();
    std::vector<uint8_t> lit = GIKitTestScene::Output(*systems[0], Enlighten::kIrradianceOutput);
    float rgb[3];
    ASSERT_TRUE(systems[0]->GetLitDebugPoint(0, rgb));
    EXPECT_GT(rgb[0], 0.0f);
    // The system has 16 input points, so index 16 is the first one out of range and is refused.
    EXPECT_FALSE(systems[0]->GetLitDebugPoint(16, rgb));
    bool anyLit = false;
    // Starts at byte 3 to look at alpha alone, which is zero for black in RGBM.
    for (size_t t = 3; t < lit.size(); t += 4)
        anyLit = anyLit || lit[t] != 0;
    EXPECT_TRUE(anyLit);
    // The direction output points somewhere for lit texels.
    const std::vector<uint8_t> direction = GIKitTestScene::Output(*systems[0], Enlighten::kDirectionalOutput);
    bool directional = false;
    for (size_t t = 3; t < direction.size(); t += 4)
        directional = directional || direction[t] > 128;
    EXPECT_TRUE(directional);

    manager->EnqueueRemoveLight({1, 1});
    manager->EnqueueRemoveLight({2, 2});
    manager->UpdateRadiosity();
    manager->FlushCommands();
    // Emission alone is left in the first system.
    const std::vector<uint8_t> dark = GIKitTestScene::Output(*systems[0], Enlighten::kIrradianceOutput);
    EXPECT_NE(dark, lit);
    manager->Release();
}

TEST(EnlightenUpdateManager, ProbesReportChangesOnly)
{
    Enlighten::MultithreadCpuUpdateManager* manager = NewManager();
    const std::vector<uint8_t> bytes = Enlighten::PrecomputeProbeSet({9, 9}, {0, 1, 0, 3, 1, 0});
    MemoryGeoStream stream(bytes);
    Enlighten::RadProbeSetCore* core = Enlighten::ReadRadProbeSetCore(stream, 0x1F);
    ASSERT_NE(core, nullptr);
    // The set writes its results straight into this vector, so it must not be resized or destroyed
    // while the manager holds the set.
    std::vector<Enlighten::ProbeSH> output(2);
    Enlighten::ProbeSet* set = manager->AllocateProbeSet(*core, output.data());
    ASSERT_TRUE(manager->EnqueueAddProbeSet(set));
    const std::vector<float> sky = UniformSky(1.0f);
    manager->EnqueueUpdateEnvironment({1, 0}, Enlighten::kEnvironmentResolution, sky.data());
    manager->UpdateRadiosity();
    manager->FlushCommands();
    EXPECT_TRUE(Enlighten::IsProbeSetOutputChanged(*set));
    // A uniform sky of 1 has only the constant band: 4 pi x 0.282095 (to the texel solid angles' 1 %).
    EXPECT_NEAR(output[0].coefficient[0][0], 4.0f * 3.14159265f * 0.282095f, 0.04f);
    EXPECT_NEAR(output[0].coefficient[0][1], 0.0f, 1e-4f);
    manager->UpdateRadiosity();
    manager->FlushCommands();
    // The flag describes the latest solve, not the whole history: the same input gives the same
    // output, so the second solve clears it.
    EXPECT_FALSE(Enlighten::IsProbeSetOutputChanged(*set));
    manager->EnqueueAddOrUpdateLight({3, 3}, GIKitTestScene::SpotLight());
    manager->UpdateRadiosity();
    manager->FlushCommands();
    EXPECT_TRUE(Enlighten::IsProbeSetOutputChanged(*set));
    manager->EnqueueRemoveProbeSet({9, 9});
    manager->FlushCommands();
    manager->Release();
    // The set was allocated from this core, so the core is freed last, after the set is removed
    // and the manager released.
    Enlighten::FreeData(core);
}

TEST(EnlightenUpdateManager, AfterTheThreadStopsCommandsRunAtOnce)
{
    GIKitTestScene scene(1, 8);
    Enlighten::MultithreadCpuUpdateManager* manager = NewManager();
    const std::vector<Enlighten::CpuSystem*> systems = scene.AddTo(*manager);
    manager->StopWorkerThread();
    // Adding the scene's systems does not count as an update.
    EXPECT_EQ(manager->GetUpdateCount(), 0);
    // With the thread stopped, the solve runs inside this call, so the count is already 1 when it
    // returns, without a flush.
    manager->UpdateRadiosity();
    EXPECT_EQ(manager->GetUpdateCount(), 1);
    // Takes the system's guid, a setter and its argument. It has taken effect on return, which is
    // why the next line reads it back directly. With the thread running, a flush would have to
    // come first.
    manager->EnqueueSetParameter(systems[0]->GetGuid(), &Enlighten::CpuSystem::SetEnvironmentGuid,
                                 Geo::GeoGuid{5, 5});
    EXPECT_EQ(systems[0]->GetEnvironmentGuid(), (Geo::GeoGuid{5, 5}));
    // Must return even though there is no thread left to wait for.
    manager->FlushCommands();
    manager->EnqueueRemoveSystem(systems[0]->GetGuid());
    manager->Release();
}

TEST(EnlightenUpdateManager, SystemsWhoseDataDisagreeAreNotAllocated)
{
    Enlighten::PrecomputedSystem big, small;
    ASSERT_TRUE(Enlighten::PrecomputeCornerSystem({1, 0}, 8, 1.0f, big));
    ASSERT_TRUE(Enlighten::PrecomputeCornerSystem({2, 0}, 4, 1.0f, small));
    // A size of 6 is refused. The call is given the already filled small files, which are still
    // read below.
    EXPECT_FALSE(Enlighten::PrecomputeCornerSystem({3, 0}, 6, 1.0f, small));
    MemoryGeoStream coreStream(big.radiosityCore), workspaceStream(small.inputWorkspace),
        visibilityStream(small.visibility);
    Enlighten::RadSystemCore* core = Enlighten::ReadRadSystemCore(coreStream, 0);
    Enlighten::InputWorkspace* workspace = Enlighten::ReadInputWorkspace(workspaceStream, 0);
    Enlighten::VisibilityData* visibility = Enlighten::ReadVisibilityData(visibilityStream);
    Enlighten::MultithreadCpuUpdateManager* manager = NewManager();
    // Each of the three parts can be read by itself. It is the pairing of a core made at size 8
    // with data made at size 4 that is refused.
    EXPECT_EQ(manager->AllocateSystem(*core, *workspace, *visibility), nullptr);
    EXPECT_FALSE(manager->EnqueueAddSystem(nullptr));
    manager->Release();
    // The refused allocation took nothing over, so all three are still the test's to free.
    Enlighten::FreeData(core);
    Enlighten::FreeData(workspace);
    Enlighten::FreeData(visibility);
}
