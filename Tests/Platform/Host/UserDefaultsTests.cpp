/*
 * Runs the defaults store against a real file in a fresh temporary folder and checks what a later
 * open finds there. Set values count as pending changes until Synchronize writes them to the file
 * named in Open. One test lets four threads write while the main thread synchronises, the other
 * removes a key between two synchronisations. Both read the file back through a new Open, so the
 * values come from disk and not from memory.
 */
#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "Platform/Host/UserDefaults.h"

namespace
{
TEST(UserDefaultsThreads, WritersRacingSynchronisationsLoseNothing)
{
    // mkdtemp replaces the X's in place, so this must be a writable array; afterwards it holds the
    // folder that remove_all deletes.
    char pattern[] = "/tmp/zentu-defaults-XXXXXX";
    ASSERT_NE(nullptr, mkdtemp(pattern));
    std::string path = std::string(pattern) + "/store.db";
    {
        host::UserDefaults store;
        std::string error;
        ASSERT_TRUE(store.Open(path, &error)) << error;
        std::vector<std::thread> writers;
        for (int t = 0; t < 4; ++t)
        {
            writers.emplace_back(
                [&store, t]
                {
                    for (int i = 0; i < 200; ++i)
                    {
                        // The thread number is in the key, as in "k2_17", so the threads contend
                        // for the store but never for one key.
                        store.SetInteger("k" + std::to_string(t) + "_" + std::to_string(i), 'i', i);
                        host::UserDefaultsValue value;
                        store.Get("k" + std::to_string(t) + "_0", value);
                    }
                });
        }
        for (int round = 0; round < 20; ++round)
            EXPECT_TRUE(store.Synchronize(&error)) << error;
        for (std::thread& writer : writers)
            writer.join();
        // Writers may have set values after the last round, so the pending count can be expected
        // to reach zero only after this pass.
        EXPECT_TRUE(store.Synchronize(&error)) << error;
        EXPECT_EQ(0u, store.GetPendingChangeCount());
    }
    host::UserDefaults reopened;
    ASSERT_TRUE(reopened.Open(path, nullptr));
    for (int t = 0; t < 4; ++t)
    {
        host::UserDefaultsValue value;
        ASSERT_TRUE(reopened.Get("k" + std::to_string(t) + "_199", value));
        EXPECT_EQ(199, value.integer);
    }
    reopened.Close();
    std::filesystem::remove_all(pattern);
}

TEST(UserDefaults, RemovedKeysLeaveTheFileAtTheNextSynchronisation)
{
    char pattern[] = "/tmp/zentu-defaults-XXXXXX";
    ASSERT_NE(nullptr, mkdtemp(pattern));
    std::string path = std::string(pattern) + "/store.db";
    host::UserDefaults store;
    ASSERT_TRUE(store.Open(path, nullptr));
    store.SetString("gone", "soon");
    store.SetReal("kept", 'd', 0.25);
    ASSERT_TRUE(store.Synchronize(nullptr));
    store.Remove("gone");
    ASSERT_TRUE(store.Synchronize(nullptr));
    store.Close();

    ASSERT_TRUE(store.Open(path, nullptr));
    host::UserDefaultsValue value;
    EXPECT_FALSE(store.Get("gone", value));
    ASSERT_TRUE(store.Get("kept", value));
    EXPECT_EQ('d', value.numberType);
    EXPECT_EQ(0.25, value.real);
    store.Close();
    std::filesystem::remove_all(pattern);
}
} // namespace
