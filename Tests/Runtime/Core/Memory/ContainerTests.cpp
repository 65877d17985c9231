/*
 * Tests the engine's array and its two string types, mainly for when they allocate and where the
 * storage comes from. Request counters per label show whether an operation allocated, and the
 * router's thread allocator shows whether a string's text lies on the temporary stack.
 */
#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "Runtime/Core/Memory/AllocatorRouter.h"
#include "Runtime/Core/Memory/BaseAllocator.h"
#include "Runtime/Core/Memory/EngineString.h"
#include "Runtime/Core/Memory/ScratchString.h"
#include "Runtime/Core/Memory/TLSAllocator.h"
#include "Runtime/Core/Memory/dynamic_array.h"

TEST(DynamicArray, AppendingDoublesTheCapacity)
{
    dynamic_array<int> array(kMemFile);
    // Growth happens only when the array is full: the fifth element takes capacity from 4 to 8 and
    // the ninth from 8 to 16. The first step, from 0 to 1, can't come from doubling.
    size_t expected[] = {1, 2, 4, 4, 8, 8, 8, 8, 16};
    for (size_t i = 0; i < sizeof(expected) / sizeof(expected[0]); ++i)
    {
        array.push_back(int(i));
        EXPECT_EQ(array.capacity(), expected[i]) << "after " << i + 1 << " elements";
    }
    EXPECT_EQ(array.GetLabel(), kMemFile);
    EXPECT_EQ(array[8], 8);
}

TEST(DynamicArray, AppendingAnElementOfItselfWhileGrowing)
{
    dynamic_array<int> array;
    array.push_back(42);
    // Capacity is 1 here and 2 at the next call, so both appends must grow while their argument
    // refers to the old storage. The value has to survive that storage being replaced.
    array.push_back(array[0]);
    array.push_back(array[1]);
    EXPECT_EQ(array[2], 42);
}

TEST(DynamicArray, BorrowedStorageIsCopiedOnGrowthAndNeverFreed)
{
    int external[3] = {1, 2, 3};
    uint64_t before = GetLabelAllocationCount(kMemPhysics);
    {
        dynamic_array<int> array(kMemPhysics);
        array.AssignExternal(external, external + 3);
        EXPECT_FALSE(array.owns_data());
        EXPECT_EQ(array.size(), 3u);
        EXPECT_EQ(GetLabelAllocationCount(kMemPhysics), before) << "borrowing allocates nothing";
        array.push_back(4);
        EXPECT_TRUE(array.owns_data());
        EXPECT_NE(array.data(), external);
        EXPECT_EQ(array[0] + array[1] + array[2] + array[3], 10);
        EXPECT_EQ(GetLabelAllocationCount(kMemPhysics), before + 1) << "owned storage under the array's label";
    }
    EXPECT_EQ(external[2], 3) << "the external buffer is left untouched";

    // The inner scope above covered destruction after growth; here storage that is still borrowed
    // is dropped explicitly, and the stack array must not be passed to a free.
    dynamic_array<int> borrowing;
    borrowing.AssignExternal(external, external + 3);
    borrowing.ClearAndDeallocate();
    EXPECT_EQ(borrowing.size(), 0u);
    EXPECT_EQ(borrowing.capacity(), 0u);
}

TEST(DynamicArray, ResizeWithValueAndAssignRange)
{
    dynamic_array<float> array;
    array.ResizeWithValue(3, 1.5f);
    // The third argument asks for doubling: the larger of 2 * 3 and 4 gives capacity 6. Only the
    // added element takes 2.5; the first three keep 1.5.
    array.ResizeWithValue(4, 2.5f, true);
    EXPECT_EQ(array.capacity(), 6u) << "doubling beats the exact count when asked";
    EXPECT_EQ(array[2], 1.5f);
    EXPECT_EQ(array[3], 2.5f);
    const float values[] = {9, 8};
    array.AssignRange(values, values + 2);
    EXPECT_EQ(array.size(), 2u);
    EXPECT_EQ(array[1], 8.0f);
    // A copy gets storage of its own, so changing one array can't affect the other.
    dynamic_array<float> copy = array;
    EXPECT_EQ(copy.size(), 2u);
    EXPECT_NE(copy.data(), array.data());
}

TEST(ScratchString, LongTextLivesOnTheThreadStack)
{
    if (kMemoryRoutedToSystemMalloc)
        GTEST_SKIP() << "labels are routed to the C library in this build";
    ScratchString shortText("short");
    // Forty characters are enough to need separate storage, while the five above stay out of the
    // thread's allocator.
    ScratchString longText(40, 'x');
    EXPECT_FALSE(GetAllocatorRouter().GetThreadTempAllocator()->Contains(shortText.data()));
    EXPECT_TRUE(GetAllocatorRouter().GetThreadTempAllocator()->Contains(longText.data()));
}

TEST(ScratchString, WorksOnAThreadWithoutAStack)
{
    std::thread foreign([] {
        ScratchString text(100, 'y');
        // Appending may need to grow the text, so reallocation has to work without a thread stack
        // as well.
        text += "z";
        EXPECT_EQ(text.size(), 101u);
    });
    foreign.join();
}

TEST(ScratchString, FormattingIsCutAt10239Characters)
{
    std::string big(20000, 'a');
    ScratchString text = FormatToScratchString("%s", big.c_str());
    // Longer output is cut without an error, so callers can't rely on getting the full text.
    EXPECT_EQ(text.size(), 10239u);
    EXPECT_EQ(FormatToScratchString("%d-%s", 7, "x"), "7-x");
}

TEST(EngineString, AllocatesUnderTheStringLabel)
{
    uint64_t before = GetLabelAllocationCount(kMemString);
    EngineString text(100, 'q');
    // A hundred characters need heap storage, requested once under the string label.
    EXPECT_EQ(GetLabelAllocationCount(kMemString), before + 1);
    text.assign("short");
    EXPECT_EQ(text, "short");
}
