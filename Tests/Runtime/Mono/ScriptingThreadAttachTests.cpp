/*
 * Exercises attaching and detaching threads to the scripting runtime, each time on a newly started
 * thread so that no earlier attachment can interfere. Two cases use the nesting pair
 * AttachThreadIfNeeded and DetachThreadIfAttached, which hands out a limited number of slots. The
 * third uses the pair that takes a domain.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingRuntime.h"
#include "Runtime/Mono/ScriptingThreadAttach.h"

TEST(ScriptingThreadAttach, NestedAttachesDetachAtTheLast)
{
    std::thread(
        []
        {
            // Three attaches on one thread nest without raising the record's own count, which
            // stays at 1. Two detaches leave the thread attached, the third clears its current
            // record, and a fourth returns 0 because nothing is left to undo.
            for (int i = 0; i < 3; ++i)
                EXPECT_NE(nullptr, AttachThreadIfNeeded(GetScriptingDomain()));
            zm::ThreadRecord* thread = GetCurrentScriptingThread();
            ASSERT_NE(nullptr, thread);
            EXPECT_EQ(1, zm::AttachCount(thread));
            EXPECT_EQ(1, DetachThreadIfAttached());
            EXPECT_EQ(1, DetachThreadIfAttached());
            EXPECT_EQ(1, zm::AttachCount(thread));
            EXPECT_EQ(1, DetachThreadIfAttached());
            EXPECT_EQ(nullptr, GetCurrentScriptingThread());
            EXPECT_EQ(0, DetachThreadIfAttached());
        })
        .join();
}

TEST(ScriptingThreadAttach, AFifthThreadFindsTheTableFull)
{
    constexpr int kThreads = kScriptingThreadAttachSlots + 1;
    std::atomic<int> attached{0};
    std::atomic<int> refused{0};
    std::atomic<int> arrived{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i)
        threads.emplace_back(
            [&]
            {
                void* slot = AttachThreadIfNeeded(GetScriptingDomain());
                (slot ? attached : refused)++;
                // Everyone holds on until all have tried.
                arrived++;
                // Without this wait an early thread could detach and free its slot before the last
                // one tries, and then nobody would be refused.
                while (arrived.load() < kThreads)
                    std::this_thread::yield();
                if (slot)
                    EXPECT_EQ(1, DetachThreadIfAttached());
                else
                    EXPECT_EQ(0, DetachThreadIfAttached());
            });
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(kScriptingThreadAttachSlots, attached.load());
    EXPECT_EQ(1, refused.load());
}

TEST(ScriptingThreadAttach, LoadingThreadAttachesOnlyToADomain)
{
    ASSERT_NE(nullptr, CurrentScriptingDomain());
    std::thread(
        []
        {
            // A null domain must leave the thread without a record.
            AttachThreadToScriptingDomain(nullptr);
            EXPECT_EQ(nullptr, GetCurrentScriptingThread());
            DetachThreadFromScriptingDomain(); // nothing attached: nothing to undo
            AttachThreadToScriptingDomain(CurrentScriptingDomain());
            ASSERT_NE(nullptr, GetCurrentScriptingThread());
            EXPECT_EQ(1, zm::AttachCount(GetCurrentScriptingThread()));
            DetachThreadFromScriptingDomain();
            EXPECT_EQ(nullptr, GetCurrentScriptingThread());
        })
        .join();
}
