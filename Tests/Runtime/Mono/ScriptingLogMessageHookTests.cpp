/*
 * Tests the hook that adds managed stack traces to log entries, using a fake trace source in place
 * of a running managed runtime. The fixture installs the source, and Call runs the hook with a
 * fixed file and line, leaving the results in members for the tests to compare. The last test
 * installs the hook in the logger itself.
 */
#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "Runtime/Core/Utilities/Logging.h"
#include "Runtime/Mono/ScriptingLogMessageHook.h"
#include "Tests/Support/ConsoleCapture.h"

namespace
{
// The callbacks below capture nothing, so a test steers them through these two variables, which
// SetUp resets.
bool s_ExtractionRaises = false;
std::string s_ManagedTrace;

const ManagedStackTraceSource kFakeRuntime = {
    [](ScratchString& trace)
    {
        if (s_ExtractionRaises)
            return false;
        trace = s_ManagedTrace.c_str();
        return true;
    },
    [](const ScratchString& trace, ScratchString& processed)
    {
        processed = "processed:";
        processed += trace;
    },
};

class ScriptingLogMessageHookTest : public testing::Test
{
protected:
    void SetUp() override
    {
        s_ExtractionRaises = false;
        s_ManagedTrace = "Diver.Update ()";
        SetManagedStackTraceSource(&kFakeRuntime);
    }
    void TearDown() override { SetManagedStackTraceSource(nullptr); }

    void Call(unsigned mode)
    {
        ScratchString message("m");
        file = "Diver.cs";
        line = 12;
        // Both traces are emptied first, so text found after a call comes from that call.
        stackTrace.clear();
        processed.clear();
        ScriptingLogMessageHook(message, processed, stackTrace, 0, file, &line, mode, 0);
    }

    ScratchString processed, stackTrace, file;
    int line = 0;
};
} // namespace

TEST_F(ScriptingLogMessageHookTest, AppendsTheSourceToTheManagedTrace)
{
    Call(kLogError);
    EXPECT_EQ(stackTrace, "Diver.Update ()\n[Diver.cs line 12]");
    EXPECT_EQ(processed, "processed:Diver.Update ()\n[Diver.cs line 12]");
    EXPECT_EQ(file, "Diver.cs");
    EXPECT_EQ(line, 12);

    Call(kLogError | kLogNoSourceInStackTrace);
    EXPECT_EQ(stackTrace, "Diver.Update ()");

    // An empty managed trace stays empty: no source line is added to it.
    s_ManagedTrace.clear();
    Call(kLogError);
    EXPECT_EQ(stackTrace, "");
}

TEST_F(ScriptingLogMessageHookTest, AddsNothingWhenAskedNotToOrOffTheMainThreadOrWithoutARuntime)
{
    Call(kLogError | kLogNoStackTrace);
    EXPECT_EQ(stackTrace, "");
    // The thread writes the fixture's members, so it is joined before they are read.
    std::thread([this] { Call(kLogError); }).join();
    EXPECT_EQ(stackTrace, "");
    SetManagedStackTraceSource(nullptr);
    EXPECT_FALSE(IsManagedRuntimeRunning());
    Call(kLogError);
    EXPECT_EQ(stackTrace, "");
    EXPECT_EQ(processed, "");
}

TEST_F(ScriptingLogMessageHookTest, FailedExtractionPrintsANoticeAndFillsNothing)
{
    s_ExtractionRaises = true;
    ConsoleCapture console;
    Call(kLogError);
    EXPECT_EQ(stackTrace, "");
    EXPECT_EQ(processed, "");
    EXPECT_EQ(console.Text(), "Failed to extract the managed stack trace of a log message\n");
}

TEST_F(ScriptingLogMessageHookTest, InstalledInTheLogEntry)
{
    SetLogMessageHook(&ScriptingLogMessageHook);
    ConsoleCapture console;
    LogMessageWithSource("Harpoon missing", 0, "Gun.cs", 40, kLogError, 0);
    SetLogMessageHook(nullptr);
    // The entry prints the raw trace with its source line, not the processed one, which would
    // start with "processed:".
    EXPECT_EQ(console.Text(), "Harpoon missing\nDiver.Update ()\n[Gun.cs line 40] \n(Filename: Gun.cs Line: 40)\n\n");
}
