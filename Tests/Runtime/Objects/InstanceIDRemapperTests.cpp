/*
 * Pins down how pairs of file and local ID are mapped to instance IDs and back. New pairs take the
 * next even number, starting at 2, while an active range computes the IDs of one file
 * arithmetically from a base. The exact numbers matter, since each test follows the shared counter
 * from call to call.
 */
#include <gtest/gtest.h>

#include "Runtime/Objects/InstanceIDRemapper.h"
#include "Tests/Support/ConsoleCapture.h"

namespace
{
TEST(InstanceIDRemapper, HandsOutEvenIDsInOrderOfRequest)
{
    InstanceIDRemapper remapper;
    // File -1 yields 0 and consumes nothing, so the first real pair still gets 2.
    EXPECT_EQ(0, remapper.GetOrCreateInstanceID(-1, 5));
    EXPECT_EQ(2, remapper.GetOrCreateInstanceID(1, 100));
    EXPECT_EQ(4, remapper.GetOrCreateInstanceID(1, -7));
    EXPECT_EQ(2, remapper.GetOrCreateInstanceID(1, 100));

    int32_t file;
    int64_t local;
    ASSERT_TRUE(remapper.FileAndLocalIDOf(4, file, local));
    EXPECT_EQ(1, file);
    EXPECT_EQ(-7, local);

    remapper.Remove(4);
    EXPECT_FALSE(remapper.FileAndLocalIDOf(4, file, local));
    // A failed lookup overwrites both outputs, with -1 and 0.
    EXPECT_EQ(-1, file);
    EXPECT_EQ(0, local);
    EXPECT_EQ(6, remapper.GetOrCreateInstanceID(1, -7)) << "a removed place gets a new ID";
    remapper.Remove(12345); // unknown: nothing
}

TEST(InstanceIDRemapper, ReservingLowIDs)
{
    InstanceIDRemapper remapper;
    remapper.GetOrCreateInstanceID(0, 1);
    remapper.ReserveLowInstanceIDs();
    // One ID was in use, and reserving moves the counter on to 10000, so the next one is 10002.
    EXPECT_EQ(10002, remapper.GetOrCreateInstanceID(0, 2));
    remapper.ReserveLowInstanceIDs(); // already past: unchanged
    EXPECT_EQ(10004, remapper.GetOrCreateInstanceID(0, 3));
}

TEST(InstanceIDRemapper, ActiveRangeComputesIDsWithoutEntries)
{
    InstanceIDRemapper remapper;
    for (int i = 0; i < 499; ++i)
        remapper.GetOrCreateInstanceID(0, i); // next is 998
    // The 499 calls used 2 to 998, so the base is 1000. Local ID 5 maps to 1000 + 2 * 5 = 1010,
    // and the highest, 10, to 1020, which leaves 1022 for the next file.
    int32_t base = remapper.OpenActiveRange(3, 10);
    EXPECT_EQ(1000, base);
    EXPECT_EQ(1010, remapper.GetOrCreateInstanceID(3, 5));
    int32_t file;
    int64_t local;
    ASSERT_TRUE(remapper.FileAndLocalIDOf(1010, file, local));
    EXPECT_EQ(3, file);
    EXPECT_EQ(5, local);
    EXPECT_EQ(1022, remapper.GetOrCreateInstanceID(4, 1)) << "other files continue after the range";

    remapper.CloseActiveRange();
    // The ID was computed and never stored, so it stops resolving once the range is closed.
    EXPECT_FALSE(remapper.FileAndLocalIDOf(1010, file, local));

    EXPECT_EQ(1024, remapper.OpenActiveRange(5, -1)) << "an empty range still uses up its base";
    remapper.CloseActiveRange();
    EXPECT_EQ(1026, remapper.GetOrCreateInstanceID(6, 0));
}

TEST(InstanceIDRemapper, RefusesARangeThatWouldRunIntoNegativeIDs)
{
    ConsoleCapture console;
    InstanceIDRemapper remapper;
    EXPECT_EQ(0, remapper.OpenActiveRange(3, int64_t(1) << 40));
    // This count fits in 32 bits, but two IDs per entry would pass the largest positive one.
    EXPECT_EQ(0, remapper.OpenActiveRange(3, 0x7FFFFFFF));
    EXPECT_NE(std::string::npos, console.Text().find("does not fit"));
    EXPECT_EQ(2, remapper.GetOrCreateInstanceID(3, 1)) << "no range was opened and no ID used up";
}
} // namespace
