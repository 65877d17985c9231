/*
 * Checks the limits placed on a substance handle: a budget level and the active or idle state give
 * a byte count, which goes with the processor choice into a fixed-size record, and a live handle
 * reports the budget it was last given. The last test checks that pixel memory handed to the kit
 * is aligned and counted under the substance label.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "Runtime/Core/Memory/Memory.h"
#include "Runtime/Textures/ProceduralMaterialData.h"
#include "Runtime/Textures/SubstanceResources.h"
#include "Tests/Platform/ProceduralTextures/SubstanceKitTestSupport.h"

namespace
{
TEST(SubstanceResources, BudgetLevelsGiveTheirAmountsAndTheDefaultsGiveActive64MiBAndIdleOneByte)
{
    constexpr uint64_t kMiB = 1024 * 1024;
    // Levels 0 to 2 give 64, 128 and 256 MiB and level 3 gives 0. Level 4 depends on the state, 64
    // MiB active or 1 byte idle, and the idle case of -1 gives 1 byte as well.
    const struct
    {
        int32_t level;
        bool active;
        uint64_t budget;
    } cases[] = {{0, true, 64 * kMiB}, {0, false, 64 * kMiB}, {1, false, 128 * kMiB}, {2, true, 256 * kMiB},
                 {3, false, 0},        {4, false, 1},          {4, true, 64 * kMiB},   {-1, false, 1}};
    for (const auto& c : cases)
        EXPECT_EQ(c.budget, GetMemoryBudgetForLevel(c.level, c.active)) << c.level << " " << c.active;
}

uint64_t BudgetOf(const std::array<uint8_t, kSubstanceHardResourcesSize>& record)
{
    uint64_t budget;
    // The record is a plain byte array, so the eight budget bytes at offset 72 are copied out
    // instead of being read through a cast pointer.
    std::memcpy(&budget, record.data() + 72, 8);
    return budget;
}

TEST(SubstanceResources, TheRecordMarksTheProcessorsToUseAndCarriesTheBudget)
{
    const auto half = BuildHardResources(kSubstanceProcessorsHalf, 8, 12345);
    // Bytes 4 to 35 hold one mark per processor. Half of 8 is 4, so bytes 4 to 7 are 9 and the
    // other 28 are 1.
    for (int i = 0; i < 32; ++i)
        EXPECT_EQ(i < 4 ? 9 : 1, half[size_t(4 + i)]) << i;
    EXPECT_EQ(12345u, BudgetOf(half));
    EXPECT_EQ(0, half[0]);
    EXPECT_EQ(0, half[36]);
    EXPECT_EQ(0, half[111]);

    // Half of one processor would round down to none, so at least one stays marked.
    const auto halfOfOne = BuildHardResources(kSubstanceProcessorsHalf, 1, 0);
    EXPECT_EQ(9, halfOfOne[4]);
    EXPECT_EQ(1, halfOfOne[5]);
    const auto one = BuildHardResources(kSubstanceProcessorsOne, 8, 0);
    EXPECT_EQ(9, one[4]);
    EXPECT_EQ(1, one[5]);
    const auto all = BuildHardResources(kSubstanceProcessorsAll, 2, 0);
    // Byte 35 is the last of the 32 marks: the "all" setting marks every slot and does not stop at
    // the 2 processors passed in.
    EXPECT_EQ(9, all[35]);
}

TEST(SubstanceResources, AHandleSwitchesBetweenItsActiveAndIdleBudgets)
{
    const std::vector<uint8_t> linkedBytes = LinkAsIs(MakeTestPackage());
    CapturingEngineContext context;
    LinkedSubstanceData* linked = CreateLinkedSubstanceData();
    ASSERT_NE(nullptr, linked);
    // Pairs with the release at the end of the test, which gives up the only reference taken here.
    RetainLinkedSubstanceData(linked);
    linked->notOwned = true; // the bytes belong to this test
    ASSERT_EQ(0u, substanceHandleInit(&linked->handle, context.Get(), linkedBytes.data(), linkedBytes.size(), nullptr));
    SetMemoryBudget(*linked, true, kSubstanceProcessorsAll);
    EXPECT_EQ(64u * 1024 * 1024, HandleGetMemoryBudget(linked->handle));
    SetMemoryBudget(*linked, false, kSubstanceProcessorsAll);
    EXPECT_EQ(1u, HandleGetMemoryBudget(linked->handle));
    // An explicit idle level replaces the 1-byte idle default, so the next idle switch gives 128
    // MiB.
    linked->idleBudgetLevel = 1;
    SetMemoryBudget(*linked, false, kSubstanceProcessorsOne);
    EXPECT_EQ(128u * 1024 * 1024, HandleGetMemoryBudget(linked->handle));
    ReleaseLinkedSubstanceData(linked);
}

TEST(SubstanceResources, KitPixelsComeFromTheSubstanceLabel)
{
    // The counter is shared by the process, so the test compares with its earlier value and not
    // with zero.
    const uint64_t before = GetLabelAllocationCount(kMemSubstance);
    void* pixels = SubstanceOnMalloc(4096, 16, nullptr);
    ASSERT_NE(nullptr, pixels);
    EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(pixels) % 16);
    EXPECT_EQ(before + 1, GetLabelAllocationCount(kMemSubstance));
    SubstanceOnFree(pixels, nullptr);
}
} // namespace
