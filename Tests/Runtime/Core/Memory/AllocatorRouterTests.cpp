/*
 * Exercises the global allocation functions and the router that picks an allocator for each memory
 * label. The AllocationEntryPoints tests run in every build, while those on the fixture need real
 * routing and are skipped when labels go to the C library. The router outlives each test and other
 * code allocates through it too, so counts are compared with a value read at the start of the test
 * instead of with zero. Ownership is checked by asking allocators whether they contain a pointer,
 * which is also how blocks freed under an unsuitable label are expected to find their way home.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <thread>

#include "Runtime/Core/Memory/AllocatorRouter.h"
#include "Runtime/Core/Memory/BaseAllocator.h"
#include "Runtime/Core/Memory/Memory.h"
#include "Runtime/Core/Memory/TLSAllocator.h"
#include "Tests/Support/ConsoleCapture.h"

namespace
{
bool Aligned(const void* p, size_t alignment)
{
    return reinterpret_cast<uintptr_t>(p) % alignment == 0;
}

class AllocatorRouterTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // A skip raised in SetUp keeps the test body from running, so the tests below can use the
        // router's allocators without checking the build themselves.
        if (kMemoryRoutedToSystemMalloc)
            GTEST_SKIP() << "labels are routed to the C library in this build";
    }
    AllocatorRouter& router = GetAllocatorRouter();
};
} // namespace

TEST(AllocationEntryPoints, ZeroSizeStillGivesAlignedDistinctBlocks)
{
    void* a = AllocateWithLabel(0, 4, kMemDefault);
    void* b = AllocateWithLabel(0, 4, kMemDefault);
    ASSERT_TRUE(a && b);
    EXPECT_NE(a, b);
    // Only 4-byte alignment was requested; 16 is the minimum expected of any block, even an empty
    // one.
    EXPECT_TRUE(Aligned(a, 16));
    FreeWithLabel(a, kMemDefault);
    FreeWithLabel(b, kMemDefault);

    void* c = ::operator new(0);
    void* d = ::operator new(0);
    EXPECT_NE(c, d);
    EXPECT_TRUE(Aligned(c, 16));
    ::operator delete(c);
    ::operator delete(d);
}

TEST(AllocationEntryPoints, ReallocateNullAllocatesAndZeroFrees)
{
    uint8_t* p = static_cast<uint8_t*>(ReallocateWithLabel(nullptr, 64, 16, kMemDefault));
    ASSERT_NE(p, nullptr);
    std::memset(p, 3, 64);
    // Grows the block and raises its alignment in one call; byte 63 is the last of the old
    // contents, so it shows that the whole block was carried over.
    p = static_cast<uint8_t*>(ReallocateWithLabel(p, 100000, 64, kMemDefault));
    ASSERT_NE(p, nullptr);
    EXPECT_TRUE(Aligned(p, 64));
    EXPECT_EQ(p[63], 3);
    // Size zero releases the block and returns null, so no free follows.
    EXPECT_EQ(ReallocateWithLabel(p, 0, 16, kMemDefault), nullptr);
}

TEST(AllocationEntryPoints, FailedRequestsReportUnlessAllowedToFail)
{
    ConsoleCapture console;
    // With kAllocateMayFail a failure is silent. That also leaves the capture empty, so the next
    // report must begin at its first character.
    EXPECT_EQ(AllocateWithLabel(size_t(1) << 62, 16, kMemFile, kAllocateMayFail), nullptr);
    EXPECT_EQ(console.Text(), "");

    EXPECT_EQ(AllocateWithLabel(size_t(1) << 62, 16, MemoryLabel(200), kAllocateNone, "here.cpp", 12), nullptr);
    const std::string& report = console.Text();
    // rfind with position 0 can match only at the very start, which makes this a prefix test.
    EXPECT_EQ(report.rfind("Could not allocate memory: System out of memory!\n", 0), 0u) << report;
    // The size is 2 to the power 62 written out, and label 200 has no name of its own, so it
    // prints as Custom.
    EXPECT_NE(report.find("Trying to allocate: 4611686018427387904B with 16 alignment. MemoryLabel: Custom\n"),
              std::string::npos);
    EXPECT_NE(report.find("Allocation happend at: Line:12 in here.cpp\n"), std::string::npos);
    // The per-allocator overview is expected only when the router's own allocators serve the
    // labels.
    if (!kMemoryRoutedToSystemMalloc)
    {
        EXPECT_NE(report.find("Memory overview\n\n[ ALLOC_DEFAULT ] used: "), std::string::npos);
        for (const char* name : {"ALLOC_TEMP_JOB", "IOS new_delete", "ALLOC_GAMEOBJECT", "ALLOC_GFX", "ALLOC_PROFILER"})
            EXPECT_NE(report.find(std::string("[ ") + name + " ]"), std::string::npos) << name;
    }
}

TEST(AllocationEntryPoints, ThrowingNewThrowsAndNothrowNewReturnsNull)
{
    ConsoleCapture console; // keep the report off the test output
    EXPECT_THROW((void)::operator new(size_t(1) << 62), std::bad_alloc);
    EXPECT_EQ(::operator new(size_t(1) << 62, std::nothrow), nullptr);
}

TEST(AllocationEntryPoints, LabelCountersCountRequests)
{
    uint64_t before = GetLabelAllocationCount(kMemPhysics);
    void* p = AllocateWithLabel(10, 16, kMemPhysics);
    p = ReallocateWithLabel(p, 20, 16, kMemPhysics);
    // The counter follows requests, not live blocks: one allocation plus one reallocation adds 2
    // though a single block exists.
    EXPECT_EQ(GetLabelAllocationCount(kMemPhysics), before + 2);
    FreeWithLabel(p, kMemPhysics);
}

TEST_F(AllocatorRouterTest, LabelsReachTheirStandardAllocators)
{
    struct Case { MemoryLabel label; const char* allocator; } cases[] = {
        {kMemDefault, "ALLOC_DEFAULT"},  {kMemFile, "ALLOC_DEFAULT"},        {kMemNewDelete, "IOS new_delete"},
        {kMemBaseObject, "ALLOC_GAMEOBJECT"}, {kMemTexture, "ALLOC_GFX"},    {kMemVertexData, "ALLOC_GFX"},
        {kMemProfiler, "ALLOC_PROFILER"}, {kMemTempJobAlloc, "ALLOC_TEMP_JOB"}, {kMemTempAlloc, "ALLOC_TEMP_THREAD"},
        {kMemTempOverflow, "ALLOC_DEFAULT"}};
    for (const Case& c : cases)
        EXPECT_STREQ(router.GetAllocator(c.label)->GetName(), c.allocator) << GetMemoryLabelName(c.label);
    // Being temporary belongs to the label, not to the allocator behind it: kMemTempOverflow and
    // kMemDefault both reach ALLOC_DEFAULT, but only the first is temporary.
    EXPECT_TRUE(router.IsTemporaryLabel(kMemTempAlloc));
    EXPECT_TRUE(router.IsTemporaryLabel(kMemTempJobAlloc));
    EXPECT_TRUE(router.IsTemporaryLabel(kMemTempOverflow));
    EXPECT_FALSE(router.IsTemporaryLabel(kMemDefault));
    EXPECT_EQ(router.GetRegisteredAllocatorCount(), 6);
}

TEST_F(AllocatorRouterTest, GlobalNewGoesThroughTheNewDeleteAllocator)
{
    int* value = new int(5);
    EXPECT_TRUE(router.GetAllocator(kMemNewDelete)->Contains(value));
    // The owner is looked up from the address alone, with no label given, and must agree with the
    // label's allocator.
    EXPECT_EQ(router.GetAllocatorContainingPtr(value), router.GetAllocator(kMemNewDelete));
    delete value;
}

TEST_F(AllocatorRouterTest, TempAllocUsesTheThreadStackAndFallsBackWithoutOne)
{
    void* onMainStack = AllocateWithLabel(100, 16, kMemTempAlloc);
    EXPECT_TRUE(router.GetThreadTempAllocator()->Contains(onMainStack));
    FreeWithLabel(onMainStack, kMemTempAlloc);

    // A thread the engine did not create has no stack: Default serves it, TempAlloc frees it.
    bool servedByDefault = false;
    // The thread never calls MemoryThreadInitialize, so it has no temporary stack. The result goes
    // out through a plain bool, which is fine because it is read only after join.
    std::thread foreign([&] {
        void* p = AllocateWithLabel(100, 16, kMemTempAlloc);
        servedByDefault = GetAllocatorRouter().GetAllocator(kMemDefault)->Contains(p);
        p = ReallocateWithLabel(p, 5000, 16, kMemTempAlloc);
        FreeWithLabel(p, kMemTempAlloc);
    });
    foreign.join();
    EXPECT_TRUE(servedByDefault);
}

TEST_F(AllocatorRouterTest, BlocksFreedUnderTheWrongTemporaryLabelReachTheirOwner)
{
    BaseAllocator* defaultAllocator = router.GetAllocator(kMemDefault);
    // The count must return to this value in each round; a block released to the wrong allocator
    // would leave it one too high.
    int before = defaultAllocator->GetAllocationCount();
    for (MemoryLabel label : {kMemTempAlloc, kMemTempJobAlloc, kMemTempOverflow})
    {
        void* p = AllocateWithLabel(64, 16, kMemDefault);
        FreeWithLabel(p, label);
        EXPECT_EQ(defaultAllocator->GetAllocationCount(), before) << GetMemoryLabelName(label);
        void* q = AllocateWithLabel(64, 16, kMemDefault);
        // The reallocation is given a temporary label for a block that Default owns. Whether or
        // not the block moves, Default must end with nothing extra once q is freed under that same
        // label.
        q = ReallocateWithLabel(q, 128, 16, label);
        ASSERT_NE(q, nullptr);
        FreeWithLabel(q, label);
        EXPECT_EQ(defaultAllocator->GetAllocationCount(), before) << GetMemoryLabelName(label);
    }
}

TEST_F(AllocatorRouterTest, ReallocateMovesBlocksBetweenAllocators)
{
    uint8_t* p = static_cast<uint8_t*>(AllocateWithLabel(300, 16, kMemBaseObject));
    for (int i = 0; i < 300; ++i)
        p[i] = uint8_t(i);
    // A new label on a reallocation moves the block to that label's allocator. The size also drops
    // from 300 to 200, so only the first 200 bytes can be compared.
    uint8_t* q = static_cast<uint8_t*>(ReallocateWithLabel(p, 200, 16, kMemTexture));
    EXPECT_TRUE(router.GetAllocator(kMemTexture)->Contains(q));
    EXPECT_FALSE(router.GetAllocator(kMemBaseObject)->Contains(p));
    for (int i = 0; i < 200; ++i)
        ASSERT_EQ(q[i], uint8_t(i));
    FreeWithLabel(q, kMemTexture);
}

TEST_F(AllocatorRouterTest, FallbackBlocksAreFreedThroughTheirOwner)
{
    // Blocks from before start-up live in the fallback heap; any label frees them correctly.
    BaseAllocator* fallback = router.GetFallbackAllocator();
    int before = fallback->GetAllocationCount();
    // Allocated directly from the fallback, bypassing the labels. kMemFile normally leads to
    // ALLOC_DEFAULT, so the free works only if the router looks for the real owner.
    void* p = fallback->Allocate(64, 16);
    ASSERT_EQ(router.GetAllocatorContainingPtr(p), fallback);
    FreeWithLabel(p, kMemFile);
    EXPECT_EQ(fallback->GetAllocationCount(), before);
}

TEST_F(AllocatorRouterTest, MemoryLabelNames)
{
    EXPECT_STREQ(GetMemoryLabelName(kMemDefault), "Default");
    EXPECT_STREQ(GetMemoryLabelName(kMemTempJobAlloc), "TempJobAlloc");
    EXPECT_STREQ(GetMemoryLabelName(kMemSketchUp), "SketchUp");
    // Values without a name of their own share the name Custom instead of failing.
    EXPECT_STREQ(GetMemoryLabelName(MemoryLabel(115)), "Custom");
}

namespace
{
// Allocated by a static initialiser, before the test main set up the engine's memory.
int* const s_AllocatedBeforeStartUp = new int(7);
} // namespace

TEST_F(AllocatorRouterTest, StaticInitialisersAllocateFromTheFallbackHeap)
{
    // The pointer was obtained before the router was set up, yet the router must still recognise
    // its owner now.
    EXPECT_EQ(router.GetAllocatorContainingPtr(s_AllocatedBeforeStartUp), router.GetFallbackAllocator());
    EXPECT_EQ(*s_AllocatedBeforeStartUp, 7);
}

// Threads may still start or end while the main thread's clean-up tears the allocators down (a job
// worker created late in a player's shutdown): neither side may see the other half done. Run in a
// child process, since the tear-down is for good.
TEST_F(AllocatorRouterTest, ThreadsStartingAndEndingDuringTheMainThreadsCleanUpAreSafe)
{
    // The child exits with 0 only if the main thread has lost its temporary allocator and the
    // router is inactive; a crash gives another status and fails too. _Exit skips static
    // destructors and exit handlers, which would otherwise run with the allocators already gone.
    EXPECT_EXIT(
        {
            std::atomic<bool> started{false};
            std::thread worker([&] {
                // The main thread waits for this flag, so its clean-up starts while the loop is
                // running and not before the worker exists. The many short rounds make it likely
                // that a start or an end overlaps the tear-down.
                started = true;
                for (int i = 0; i < 20000; ++i)
                {
                    MemoryThreadInitialize();
                    // The block is returned before the thread's clean-up, so no round leaves a
                    // temporary block outstanding.
                    FreeWithLabel(AllocateWithLabel(64, 16, kMemTempAlloc), kMemTempAlloc);
                    MemoryThreadCleanup();
                }
            });
            while (!started)
                std::this_thread::yield();
            router.ThreadCleanup();
            worker.join();
            std::_Exit(router.GetThreadTempAllocator() == nullptr && !router.IsActive() ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}
