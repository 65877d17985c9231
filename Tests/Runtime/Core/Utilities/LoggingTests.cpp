/*
 * Checks what the logging functions hand to the console: the exact text, the format string and the
 * level. The tests install a print hook, log something, then compare what the hook received.
 * ConsoleRecorder is that hook for the single-threaded tests; its list, pass-on value and callback
 * are static, because the hook is a plain function pointer with no user data. The test with two
 * threads uses its own hook, with a mutex and two flags that force the order of the two
 * dispatches. The last two tests cover the history behind LogMessageOnce, both after and before
 * the start-up callbacks have run.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Runtime/Core/Utilities/Logging.h"
#include "Runtime/Core/Utilities/StartupCallbacks.h"

namespace
{
// The format is kept apart from the finished text, so a test can tell a message passed as an
// argument from one used as the format itself.
struct Printed
{
    int level;
    std::string format;
    std::string text;
};

// Records every console print with its level and format; passes the text on when asked to.
class ConsoleRecorder
{
public:
    // Clears what an earlier recorder left behind before the hook goes in, so each recorder starts
    // empty. The value of passOn is returned from each hooked print: 0 keeps the text from
    // standard output, 1 lets it through as well.
    explicit ConsoleRecorder(int passOn = 0)
    {
        s_Printed.clear();
        s_PassOn = passOn;
        SetConsolePrintHook(&Hook);
    }
    // Removes the message hook too, although the constructor does not set it, so that a test which
    // installs one needs no clean-up of its own. Two recorders must not overlap: they would share
    // one list, and the first to go would unhook the other.
    ~ConsoleRecorder()
    {
        SetConsolePrintHook(nullptr);
        SetLogMessageHook(nullptr);
        s_OnPrint = nullptr;
    }
    const std::vector<Printed>& Prints() const { return s_Printed; }
    void Clear() { s_Printed.clear(); }
    std::string Text() const
    {
        std::string all;
        for (const Printed& p : s_Printed)
            all += p.text;
        return all;
    }

    // Runs inside the hook, and so in the middle of a dispatch, which lets a test log again from
    // there.
    static inline void (*s_OnPrint)() = nullptr;

private:
    static int Hook(int level, const char* format, va_list arguments)
    {
        // vsnprintf cuts the text at 8191 characters; the longest message tested here, with its
        // trace of 5000, still fits.
        char buffer[8192];
        vsnprintf(buffer, sizeof(buffer), format, arguments);
        // Recorded before the callback runs, so a print made by the callback would come second in
        // the list.
        s_Printed.push_back({level, format, buffer});
        if (s_OnPrint)
            s_OnPrint();
        return s_PassOn;
    }
    static inline std::vector<Printed> s_Printed;
    static inline int s_PassOn = 0;
};
} // namespace

TEST(Logging, ErrorThroughTheLogEntryIsFourLines)
{
    ConsoleRecorder console;
    LogMessageWithSource("Something failed", 0, "", 10, kLogError, 0);
    ASSERT_EQ(console.Prints().size(), 1u);
    EXPECT_EQ(console.Prints()[0].level, kConsoleError);
    EXPECT_EQ(console.Prints()[0].format, "%s \n(Filename: %s Line: %i)\n\n");
    // The message arrives with a line feed of its own, and the format adds a space and another,
    // hence the line holding one space. The two spaces after "Filename:" enclose the empty file
    // name.
    EXPECT_EQ(console.Text(), "Something failed\n \n(Filename:  Line: 10)\n\n");
}

TEST(Logging, ErrorNumberSelectsTheFormThatNamesIt)
{
    ConsoleRecorder console;
    LogMessageWithSource("Read failed", 5, "File.cpp", 42, kLogError, 0);
    EXPECT_EQ(console.Text(), "Read failed\n \n(Error: 5 Filename: File.cpp Line: 42)\n\n");
    // Without a stack trace the dispatch uses the one-line forms, unless the message holds a line feed.
    console.Clear();
    // Called directly, the dispatch gets the message without the trailing line feed that
    // LogMessageWithSource output shows, so short messages stay on one line. The 7 in the second
    // call brings in the error number.
    DispatchLogMessage("one", "", nullptr, 0, "f", 1, kLogError, 0);
    DispatchLogMessage("two", "", nullptr, 7, "f", 2, kLogError, 0);
    DispatchLogMessage("three\nlines", "", nullptr, 0, "f", 3, kLogError, 0);
    EXPECT_EQ(console.Text(), "one (Filename: f Line: 1)\n"
                              "two (Error: 7 Filename: f Line: 2)\n"
                              "three\nlines \n(Filename: f Line: 3)\n\n");
}

TEST(Logging, ModeMaskSelectsTheConsoleLevel)
{
    // Several bits may be set at once, and the cases fix which one wins: 0x204 is a log although
    // 0x200 alone is a warning, and 0x82 is a warning although 0x2 alone is an assert.
    struct
    {
        unsigned mode;
        int level;
    } cases[] = {
        {0x1, kConsoleError},       {0x1000, kConsoleError},    {0x8011, kConsoleError}, {0x4, kConsoleLog},
        {0x400, kConsoleLog},       {0x20104, kConsoleLog},     {0x204, kConsoleLog},    {0x200, kConsoleWarning},
        {0x80, kConsoleWarning},    {0x4200, kConsoleWarning},  {0x82, kConsoleWarning}, {0x2, kConsoleAssert},
        {0x200000, kConsoleAssert}, {0x204000, kConsoleAssert},
    };
    for (const auto& c : cases)
    {
        // A new recorder for each case empties the list, so the count of one holds every time
        // round the loop.
        ConsoleRecorder console;
        LogMessageWithSource("m", 0, "", 0, c.mode, 0);
        ASSERT_EQ(console.Prints().size(), 1u);
        EXPECT_EQ(console.Prints()[0].level, c.level) << std::hex << c.mode;
    }
}

TEST(Logging, MessageTextIsNeverAFormat)
{
    ConsoleRecorder console;
    // Message and file name both hold conversion specifiers. Were either used as a format, %s
    // would read an argument that was not passed and %n would write through one.
    LogMessageWithSource("100%s done %n %d", 0, "%s.cpp", 1, kLogError, 0);
    EXPECT_EQ(console.Text(), "100%s done %n %d\n \n(Filename: %s.cpp Line: 1)\n\n");
    console.Clear();
    PrintLongTextToConsole("%s%s%s");
    EXPECT_EQ(console.Text(), "%s%s%s\n");
}

TEST(Logging, MessageHookAddsAStackTraceAndMayMoveTheSource)
{
    ConsoleRecorder console;
    // The hook sees the original message and returns its changes through the references and the
    // line pointer. The trace is printed after the message, and the new file and line replace
    // Native.cpp and 5, while the processed text does not reach the console.
    SetLogMessageHook(
        [](const ScratchString& message, ScratchString& processed, ScratchString& trace, int error, ScratchString& file,
           int* line, unsigned mode, int instanceID)
        {
            EXPECT_EQ(message, "Boom");
            EXPECT_EQ(error, 3);
            EXPECT_EQ(mode, 0x1u);
            EXPECT_EQ(instanceID, -12);
            trace = "Script.Update ()";
            processed = "ignored by the console";
            file = "Script.cs";
            *line = 77;
        });
    LogMessageWithSource("Boom", 3, "Native.cpp", 5, kLogError, -12);
    EXPECT_EQ(console.Text(), "Boom\nScript.Update () \n(Error: 3 Filename: Script.cs Line: 77)\n\n");
}

TEST(Logging, LongStackTraceIsPrintedWhole)
{
    ConsoleRecorder console;
    // Static, so that the lambda can use it without a capture; only a lambda without captures
    // converts to a function pointer.
    static std::string s_Trace(5000, 't');
    SetLogMessageHook([](const ScratchString&, ScratchString&, ScratchString& trace, int, ScratchString&, int*,
                         unsigned, int) { trace = s_Trace.c_str(); });
    LogMessageWithSource("m", 0, "", 0, kLogError, 0);
    EXPECT_EQ(console.Text(), "m\n" + s_Trace + " \n(Filename:  Line: 0)\n\n");
}

TEST(Logging, MessageLoggedFromTheConsoleHookIsDropped)
{
    ConsoleRecorder console;
    // Each print the hook sees would log "inner" again, so without the guard in the dispatch this
    // would recurse without end.
    ConsoleRecorder::s_OnPrint = [] { LogMessageWithSource("inner", 0, "", 0, kLogError, 0); };
    LogMessageWithSource("outer", 0, "", 0, kLogError, 0);
    ConsoleRecorder::s_OnPrint = nullptr;
    ASSERT_EQ(console.Prints().size(), 1u);
    EXPECT_EQ(console.Text(), "outer\n \n(Filename:  Line: 0)\n\n");
    // The guard is released after the dispatch.
    LogMessageWithSource("again", 0, "", 0, kLogError, 0);
    EXPECT_EQ(console.Prints().size(), 2u);
}

namespace
{
// Guards the list below, which the hook appends to from two threads.
std::mutex s_PrintedMutex;
std::vector<std::string> s_PrintedByThreads;
std::atomic<bool> s_OuterPrinting{false};
std::atomic<bool> s_OtherPrinted{false};

// Polls for at most ten seconds, so a condition that stays false fails the test instead of hanging
// it. The caller gets the result of one last check, not of the clock.
template <class Condition> bool WaitFor(Condition condition)
{
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!condition() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::yield();
    return condition();
}

// Holds the first thread inside its dispatch until another thread's message has gone through.
int BlockingHook(int, const char* format, va_list arguments)
{
    char buffer[256];
    vsnprintf(buffer, sizeof(buffer), format, arguments);
    {
        // The lock ends with this block, before the wait below. Held any longer, it would stop the
        // other thread from recording its message, which is the very thing being waited for.
        std::lock_guard<std::mutex> lock(s_PrintedMutex);
        s_PrintedByThreads.push_back(buffer);
    }
    if (std::string(buffer).starts_with("outer"))
    {
        // Set after the text is in the list, so "outer" is sure to be the first entry.
        s_OuterPrinting = true;
        WaitFor([] { return s_OtherPrinted.load(); });
    }
    else
    {
        s_OtherPrinted = true;
    }
    return 0;
}
} // namespace

TEST(Logging, DispatchOnOneThreadDoesNotSilenceAnother)
{
    SetConsolePrintHook(&BlockingHook);
    std::thread outer([] { LogMessageWithSource("outer", 0, "", 0, kLogError, 0); });
    ASSERT_TRUE(WaitFor([] { return s_OuterPrinting.load(); }));
    // Logged while the first thread is still inside its hook. With a guard shared by all threads
    // this message would be dropped and the list would end with one entry.
    LogMessageWithSource("other", 0, "", 0, kLogError, 0);
    outer.join();
    SetConsolePrintHook(nullptr);
    // The list is read without the mutex, which is fine only after the join.
    ASSERT_EQ(s_PrintedByThreads.size(), 2u);
    EXPECT_TRUE(s_PrintedByThreads[1].starts_with("other"));
}

TEST(Logging, ConsoleHookDecidesWhetherStandardOutputGetsTheText)
{
    {
        ConsoleRecorder consumes(0);
        testing::internal::CaptureStdout();
        PrintToConsole("only the hook %d\n", 1);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
        EXPECT_EQ(consumes.Text(), "only the hook 1\n");
    }
    {
        ConsoleRecorder passesOn(1);
        testing::internal::CaptureStdout();
        PrintWarningToConsole("both %s\n", "places");
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "both places\n");
        EXPECT_EQ(passesOn.Text(), "both places\n");
        EXPECT_EQ(passesOn.Prints()[0].level, kConsoleWarning);
    }
}

TEST(Logging, PrintLongTextSkipsEmptyLinesAndCutsLongOnes)
{
    ConsoleRecorder console;
    // Both \r and \n end a line, and empty pieces are dropped, so two prints remain.
    PrintLongTextToConsole("\n\nfirst\r\n\r\nsecond");
    ASSERT_EQ(console.Prints().size(), 2u);
    EXPECT_EQ(console.Prints()[0].text, "first\n");
    EXPECT_EQ(console.Prints()[1].text, "second\n");
    EXPECT_EQ(console.Prints()[1].format, "%s\n");
    EXPECT_EQ(console.Prints()[1].level, kConsolePlain);

    console.Clear();
    // 2500 characters are cut into 1023, 1023 and 454; the line feed added to each gives 1024,
    // 1024 and 455.
    std::string line(2500, 'x');
    PrintLongTextToConsole(line.c_str(), -1);
    ASSERT_EQ(console.Prints().size(), 3u);
    EXPECT_EQ(console.Prints()[0].text.size(), 1024u);
    EXPECT_EQ(console.Prints()[1].text.size(), 1024u);
    EXPECT_EQ(console.Prints()[2].text.size(), 455u);

    console.Clear();
    // The limit counts characters before the line feed: "abcdef" becomes "abc" and "def", while
    // "xy" fits whole.
    PrintLongTextToConsole("abcdef\nxy", 3);
    ASSERT_EQ(console.Prints().size(), 3u);
    EXPECT_EQ(console.Text(), "abc\ndef\nxy\n");
}

TEST(Logging, LogMessageOnceRemembersTextModeAndObject)
{
    RunInitCallbacksInOrder(); // the history exists from start-up on
    ClearLogMessageOnceHistory();
    ConsoleRecorder console;
    LogMessageOnce("Shader unsupported", kLogWarning, 10);
    LogMessageOnce("Shader unsupported", kLogWarning, 10);
    LogMessageOnce("Shader unsupported", kLogWarning, 11);
    LogMessageOnce("Shader unsupported", kLogError, 10);
    LogMessageOnce("Shader unsupported!", kLogWarning, 10);
    // Only the second call repeats text, mode and object together; the others differ in one of the
    // three, so four of the five print.
    EXPECT_EQ(console.Prints().size(), 4u);
    ClearLogMessageOnceHistory();
    LogMessageOnce("Shader unsupported", kLogWarning, 10);
    EXPECT_EQ(console.Prints().size(), 5u);
    // The history is shared by the whole process, so it is emptied for the tests that follow.
    ClearLogMessageOnceHistory();
}

TEST(LoggingDeathTest, LogMessageOnceBeforeStartupLogsEveryTime)
{
    // A freshly started copy of this program, in which no start-up callback has run yet.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The child reports its number of prints as its exit code, so 2 means the repeated message was
    // logged both times. _Exit ends the child at once, without running static destructors.
    EXPECT_EXIT(
        {
            ConsoleRecorder console;
            LogMessageOnce("early", kLogError, 0);
            LogMessageOnce("early", kLogError, 0);
            std::_Exit(int(console.Prints().size()));
        },
        testing::ExitedWithCode(2), "");
}
