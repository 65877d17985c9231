// The engine's update manager on its worker thread group: solves that do not depend on the thread
// count, the system factory, and the kit's allocation hook on the GI label.
#include <gtest/gtest.h>

#include "Runtime/Core/Memory/Memory.h"
#include "Runtime/GI/Enlighten/HLRTManager.h"
#include "Runtime/GI/Enlighten/HLRTThreadGroup.h"
#include "Tests/Platform/GlobalIllumination/GIKitTestSupport.h"

namespace
{
// Every output byte of a scene solved twice (the second update sees the first's bounce) with a group.
std::vector<std::vector<uint8_t>> SolveWithWorkers(int workers)
{
    GIKitTestScene scene(6, 16);
    Enlighten::UpdateManagerProperties properties;
    properties.m_ThreadGroup = ZentuNew<HLRTThreadGroup>(kMemGI, workers);
    HLRTManager* manager = CreateHLRTManager(properties);
    std::vector<Enlighten::CpuSystem*> systems = scene.AddTo(*manager);
    manager->UpdateRadiosity();
    manager->UpdateRadiosity();
    // The outputs are copied after the flush and before Release, so the returned bytes no longer
    // depend on the manager.
    manager->FlushCommands();
    std::vector<std::vector<uint8_t>> outputs;
    // Each system adds two outputs in a fixed order, so an index means the same output in both
    // runs that are compared.
    for (Enlighten::CpuSystem* system : systems)
        for (int index : {Enlighten::kIrradianceOutput, Enlighten::kDirectionalOutput})
            outputs.push_back(GIKitTestScene::Output(*system, index));
    EXPECT_EQ(manager->GetUpdateCount(), 2);
    manager->Release();
    return outputs;
}

int s_FactoryCalls = 0;
// Counts each system asked for and allocates it with the kit's own GeoNew, so the memory comes
// through the kit's allocator.
Enlighten::CpuSystem* CountingFactory()
{
    ++s_FactoryCalls;
    return Geo::GeoNew<Enlighten::CpuSystem>("AtlasedSystem");
}
} // namespace

TEST(HLRTManager, OutputsAreTheSameWithOneAndFourWorkers)
{
    const std::vector<std::vector<uint8_t>> one = SolveWithWorkers(1);
    const std::vector<std::vector<uint8_t>> four = SolveWithWorkers(4);
    ASSERT_EQ(one.size(), four.size());
    bool lit = false;
    for (size_t i = 0; i < one.size(); ++i)
    {
        EXPECT_EQ(one[i], four[i]) << "output " << i;
        // Two results of nothing but zeros would also be equal, so at least one fourth byte must
        // be non-zero to show that the solve produced something.
        for (size_t b = 3; b < one[i].size(); b += 4)
            lit = lit || one[i][b] != 0;
    }
    EXPECT_TRUE(lit);
}

TEST(HLRTManager, SystemsComeFromTheEngineFactoryAndLiveUnderTheGILabel)
{
    // The allocator is installed before the kit objects are created and removed after the inner
    // block has released the manager and destroyed the scene, so memory goes back through the hook
    // it came from.
    InstallGIKitAllocator();
    s_FactoryCalls = 0;
    SetGISystemFactory(&CountingFactory);
    {
        GIKitTestScene scene(2, 8);
        Enlighten::UpdateManagerProperties properties;
        properties.m_ThreadGroup = ZentuNew<HLRTThreadGroup>(kMemGI, 2);
        HLRTManager* manager = CreateHLRTManager(properties);
        ASSERT_NE(manager, nullptr);
        Enlighten::UpdateManagerProperties copied;
        manager->GetWorkerProperties(copied);
        EXPECT_EQ(copied.m_ThreadGroup, properties.m_ThreadGroup);
        scene.AddTo(*manager);
        manager->UpdateRadiosity();
        manager->FlushCommands();
        // One factory call for each of the scene's two systems.
        EXPECT_EQ(s_FactoryCalls, 2);
        manager->Release();
    }
    // The factory setting outlives this test, so it is cleared to keep later tests from using the
    // counting one.
    SetGISystemFactory(nullptr);
    RemoveGIKitAllocator();
}
