#include <atomic>
#include <thread>

#include <gtest/gtest.h>

#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Persistence/PersistentManager.h"
#include "Tests/Runtime/Persistence/PersistentManagerTestSupport.h"

namespace
{
class LoadingThreadIntegration : public PersistentManagerTest
{
};
} // namespace

// The loading thread reads a whole file under the main mutex while the main thread integrates the
// objects already read, taking the pending mutex only with a try-lock, as a frame's integration does.
TEST_F(LoadingThreadIntegration, MainThreadIntegratesWhileTheLoadingThreadReads)
{
    constexpr int kCount = 300;
    std::vector<int32_t> values(kCount);
    for (int i = 0; i < kCount; ++i)
        values[size_t(i)] = i * 3;
    std::string file = WriteAssets("many.assets", values);
    PersistentManager& manager = GetPersistentManager();
    std::vector<int32_t> ids(kCount);
    for (int i = 0; i < kCount; ++i)
        ids[size_t(i)] = manager.GetInstanceIDForPathAndLocalID(file.c_str(), i + 1);

    std::atomic<bool> done{false};
    std::thread loading([&] {
        dynamic_array<int64_t> localIDs(kMemTempAlloc);
        dynamic_array<int32_t> instanceIDs(kMemTempAlloc);
        LoadProgress progress;
        manager.Lock();
        manager.LoadFileObjects(file.c_str(), localIDs, instanceIDs, -1, false, progress);
        manager.Unlock();
        done = true;
    });

    // Most objects are integrated one by one as a frame would; every 50th is dereferenced instead,
    // which waits for the loading thread's read and then integrates whatever is pending.
    std::vector<bool> integrated(kCount, false);
    for (bool finished = false; !finished;)
    {
        finished = done;
        for (int i = 0; i < kCount; ++i)
        {
            if (integrated[size_t(i)])
                continue;
            if (i % 50 == 0)
            {
                integrated[size_t(i)] = DereferenceInstanceID(ids[size_t(i)]) != nullptr;
                continue;
            }
            if (!manager.GetPendingMutex().TryLock())
                continue;
            integrated[size_t(i)] = manager.IntegrateReadObject(ids[size_t(i)]) != nullptr ||
                                    FindObjectInMap(ids[size_t(i)]) != nullptr;
        }
    }
    loading.join();
    for (int i = 0; i < kCount; ++i)
    {
        TestAsset* asset = static_cast<TestAsset*>(FindObjectInMap(ids[size_t(i)]));
        ASSERT_NE(asset, nullptr) << i;
        EXPECT_EQ(asset->m_Value, i * 3);
        EXPECT_EQ(asset->m_AwakeModes, (std::vector<int>{kAwakeFromLoad}));
    }
}
