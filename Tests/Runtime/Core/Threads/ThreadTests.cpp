/*
 * Checks the threading primitives against real threads: the mutex, the thread wrapper, sleeping,
 * the semaphore, the main thread test and shared reference counts. Results are handed over through
 * locals that the other thread writes and the test reads after joining or waiting. Where something
 * must not happen, the test allows a short delay and then looks.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>

#include "Runtime/Core/Memory/Memory.h"
#include "Runtime/Core/Memory/TLSAllocator.h"
#include "Runtime/Core/Threads/CurrentThread.h"
#include "Runtime/Core/Threads/Mutex.h"
#include "Runtime/Core/Threads/Semaphore.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/Core/Threads/ThreadSharedObject.h"

TEST(Mutex, IsRecursive)
{
    Mutex mutex;
    mutex.Lock();
    EXPECT_TRUE(mutex.TryLock());
    mutex.Unlock();
    // Two successful locks need two unlocks before the mutex is free again.
    mutex.Unlock();
    bool takenElsewhere = false;
    mutex.Lock();
    // Recursion is for the owning thread alone, so another thread must be refused. It is joined
    // before the unlock, which keeps the mutex held during the whole attempt.
    std::thread other([&] { takenElsewhere = mutex.TryLock(); });
    other.join();
    mutex.Unlock();
    EXPECT_FALSE(takenElsewhere);
}

TEST(Thread, RunsWithATemporaryStackAndItsNameAndClearsRunning)
{
    // Carries the findings out of the thread. The body is a lambda without captures, so it gets
    // the address of this struct as its user pointer.
    struct Seen
    {
        bool hadStack = false;
        char name[32] = {};
    } seen;
    Thread thread;
    thread.SetName("ZentuWorkerWithALongName");
    ASSERT_TRUE(thread.Run([](void* user) -> void* {
        Seen* seen = static_cast<Seen*>(user);
        seen->hadStack = TLSAllocator<StackAllocator>::GetCurrentAllocator() != nullptr;
        pthread_getname_np(pthread_self(), seen->name, sizeof(seen->name));
        return nullptr;
    }, &seen));
    // The struct lives on this stack and is written by the thread, so it is read only after the
    // wait.
    thread.WaitForExit();
    EXPECT_FALSE(thread.IsRunning());
    EXPECT_TRUE(seen.hadStack);
    EXPECT_STREQ(seen.name, "ZentuWorkerWith") << "the system keeps 15 characters";
    EXPECT_STREQ(thread.GetName(), "ZentuWorkerWithALongName");
}

TEST(Thread, QuitSignalReachesTheBodyAndTheThreadCanRunAgain)
{
    Thread thread;
    // The body cannot return until it sees the quit signal, which makes the IsRunning check below
    // free of timing.
    auto body = [](void* user) -> void* {
        Thread* self = static_cast<Thread*>(user);
        while (!self->IsQuitSignaled())
            SleepSeconds(0.001);
        return nullptr;
    };
    for (int run = 0; run < 2; ++run)
    {
        ASSERT_TRUE(thread.Run(body, &thread));
        EXPECT_TRUE(thread.IsRunning());
        // Passing true signals quit before waiting. The second run needs that signal cleared
        // again, or its body would leave at once.
        thread.WaitForExit(true);
        EXPECT_FALSE(thread.IsRunning());
    }
}

TEST(Thread, WaitingForAThreadNeverRunReturnsAtOnce)
{
    Thread thread;
    thread.WaitForExit();
    EXPECT_FALSE(thread.IsRunning());
}

TEST(Thread, FailedCreationLeavesTheThreadNotRunning)
{
    Thread thread;
    thread.SetName("Doomed");
    // A stack size the platform refuses makes creation fail.
    bool started = thread.Run([](void*) -> void* { return nullptr; }, nullptr, size_t(1) << 62);
    EXPECT_FALSE(started);
    EXPECT_FALSE(thread.IsRunning());
    // No thread exists to join, so this has to return instead of blocking.
    thread.WaitForExit();
}

TEST(SleepSeconds, ZeroReturnsAtOnceAndFractionsSleep)
{
    // Only a lower bound is checked, because the system may sleep longer than asked. A steady
    // clock is not moved by changes to the system time.
    auto start = std::chrono::steady_clock::now();
    SleepSeconds(0);
    SleepSeconds(0.02);
    double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_GE(elapsed, 0.02);
}

TEST(Semaphore, ResetDropsPendingSignals)
{
    Semaphore semaphore;
    semaphore.Signal();
    semaphore.Signal();
    semaphore.Reset();
    std::atomic<bool> woke{false};
    std::thread waiter([&] {
        semaphore.WaitForSignal();
        woke = true;
    });
    // Gives the waiter 20 ms to wake by mistake on a signal that survived the reset.
    SleepSeconds(0.02);
    EXPECT_FALSE(woke.load()) << "the signals before the reset are gone";
    // Without this signal the waiter would block forever and the join with it.
    semaphore.Signal();
    waiter.join();
    EXPECT_TRUE(woke.load());
}

TEST(CurrentThread, MainThreadIsKnown)
{
    EXPECT_TRUE(CurrentThreadIsMainThread());
    // Starts as true, so the test passes only if the other thread really stored false.
    bool elsewhere = true;
    std::thread other([&] { elsewhere = CurrentThreadIsMainThread(); });
    other.join();
    EXPECT_FALSE(elsewhere);
    EXPECT_GE(GetProcessorCount(), 1);
}

namespace
{
// Reports its destruction through an outside counter, which can still be read when the object is
// gone.
struct Counted : ThreadSharedObject
{
    explicit Counted(std::atomic<int>* destroyed) : destroyed(destroyed) {}
    ~Counted() override { ++*destroyed; }
    std::atomic<int>* destroyed;
};
} // namespace

TEST(ThreadSharedObject, TheLastReleaseDestroysOnce)
{
    std::atomic<int> destroyed{0};
    // A new object starts with one reference: AddRef makes 2, the first Release leaves 1 and the
    // second destroys it. The label given to Release is the one it was allocated with.
    Counted* object = ZentuNew<Counted>(kMemVertexData, &destroyed);
    object->AddRef();
    object->Release(kMemVertexData);
    EXPECT_EQ(destroyed.load(), 0);
    EXPECT_EQ(object->GetRefCount(), 1);
    object->Release(kMemVertexData);
    EXPECT_EQ(destroyed.load(), 1);

    for (int round = 0; round < 200; ++round)
    {
        destroyed = 0;
        Counted* shared = new Counted(&destroyed);
        // Two references, one for each thread. Whichever order the releases take, one of them must
        // be the last: a count of 0 would be a leak and 2 a double delete.
        shared->AddRef();
        std::thread a([shared] { ThreadSharedObject::ReleaseWithDelete(shared); });
        std::thread b([shared] { ThreadSharedObject::ReleaseWithDelete(shared); });
        a.join();
        b.join();
        ASSERT_EQ(destroyed.load(), 1);
    }
    ThreadSharedObject::ReleaseWithDelete(nullptr);
}
