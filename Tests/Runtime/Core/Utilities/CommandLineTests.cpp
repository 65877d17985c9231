/*
 * Stores argument lists in the process-wide command line and checks the queries on it: presence of
 * a switch, its values, and the batch and unit test modes. Queries name a switch without its dash.
 */
#include <gtest/gtest.h>

#include "Runtime/Core/Utilities/CommandLine.h"

namespace
{
// Restores the empty command line after each test: the stored line is process-wide.
class CommandLine : public testing::Test
{
protected:
    // Without this, switches stored by one test would be seen by the next.
    void TearDown() override { StoreCommandLine(0, nullptr); }
};
} // namespace

TEST_F(CommandLine, EmptyBeforeStoring)
{
    EXPECT_FALSE(HasCommandLineArgument("batchmode"));
    EXPECT_TRUE(GetCommandLineArgumentValues("fmoddebuglevel").empty());
    EXPECT_EQ(GetFirstCommandLineArgumentValue("fmoddebuglevel"), "");
    EXPECT_TRUE(IsInteractiveMode());
    EXPECT_FALSE(IsUnitTestRun());
}

TEST_F(CommandLine, FlagsIgnoreLetterCaseButNeedTheDash)
{
    const char* withDash[] = {"/path/player", "-BatchMode", "-RUNUNITTESTS"};
    StoreCommandLine(3, withDash);
    EXPECT_FALSE(IsInteractiveMode());
    EXPECT_TRUE(IsUnitTestRun());

    // One argument has no dash and the other has two, so neither matches.
    const char* withoutDash[] = {"/path/player", "batchmode", "--automated"};
    StoreCommandLine(3, withoutDash);
    EXPECT_TRUE(IsInteractiveMode());
    EXPECT_FALSE(IsUnitTestRun());

    const char* automated[] = {"-automated"}; // the program path counts too
    StoreCommandLine(1, automated);
    EXPECT_FALSE(IsInteractiveMode());
}

TEST_F(CommandLine, ValuesRunToTheNextSwitchAfterTheFirstOccurrence)
{
    const char* arguments[] = {
        "/path/player", "-fmoddebuglevel", "3", "verbose", "-other", "x", "-FMODDEBUGLEVEL", "9"};
    StoreCommandLine(8, arguments);
    // Collection starts after the first match and stops at -other, giving 3 and verbose. The later
    // -FMODDEBUGLEVEL matches too, but its 9 is not added.
    EngineStringList values = GetCommandLineArgumentValues("fmoddebuglevel");
    ASSERT_EQ(values.size(), 2u);
    EXPECT_EQ(values[0], "3");
    EXPECT_EQ(values[1], "verbose");
    EXPECT_EQ(GetFirstCommandLineArgumentValue("fmoddebuglevel"), "3");
    EXPECT_EQ(GetFirstCommandLineArgumentValue("other"), "x");

    // A switch at the very end is present yet has no values, so the two queries must differ.
    const char* last[] = {"/path/player", "-fmodprofiler"};
    StoreCommandLine(2, last);
    EXPECT_TRUE(HasCommandLineArgument("fmodprofiler"));
    EXPECT_TRUE(GetCommandLineArgumentValues("fmodprofiler").empty());
}
