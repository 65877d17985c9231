#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "Managed/ZentuEngine/StackTraceUtility.h"
#include "Platform/ManagedRuntime/CoreLibrary.h"
#include "Runtime/Core/Utilities/Logging.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Mono/ScriptingStackTraces.h"
#include "Tests/Runtime/Mono/MonoTestEnvironment.h"
#include "Tests/Runtime/Mono/MonoTestScripts.h"
#include "Tests/Support/ConsoleCapture.h"

namespace
{
bool Contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

// Runs TestDiver.Report (which logs "diver report" through Debug.Log) as the engine would.
std::string LogFromAScript()
{
    ScriptingInvocationNoArgs invocation(FindScriptingMethod(TestDiver::StaticClass(), "Report", 0));
    invocation.object = zm::New<TestDiver>();
    ConsoleCapture console;
    invocation.InvokeDiscardingException();
    return console.Text();
}

struct HookCall
{
    ScratchString processed, trace, file;
    int line = 12;
    void Run(unsigned mode)
    {
        ScratchString message("m");
        file = "Gun.cs";
        ExtractStackTraceForLogMessage(message, processed, trace, 0, file, &line, mode, 0);
    }
};
} // namespace

TEST(ScriptingStackTraces, ScriptLogCarriesTheScriptsFramesAndItsSource)
{
    std::string log = LogFromAScript();
    // The raw trace: the calling frames innermost first, then the log call's file and line.
    EXPECT_TRUE(Contains(log, "diver report\nZentuEngine.Debug:Log (Object) (at ")) << log;
    EXPECT_TRUE(Contains(log, "Debug.cpp:")) << log;
    EXPECT_TRUE(Contains(log, "\nTestDiver:Report () (at ")) << log;
    EXPECT_TRUE(Contains(log, "MonoTestScripts.cpp:")) << log;
    // Script logs carry bit 0x4000, so the trace is not rewritten with a source line; the entry names
    // the managed bindings as its source.
    EXPECT_TRUE(Contains(log, "\n \n(Filename: runtime/ZentuEngineDebugBindings.gen Line: 64)\n\n")) << log;
    // Post-processing ran once before, and told the managed side the placeholder project folder.
    EXPECT_EQ("/zentu-player-project", zm::ToUTF8(ZentuEngine::StackTraceUtility::projectFolder));
}

TEST(ScriptingStackTraces, ProcessedTraceLeavesTheEngineFramesOut)
{
    ScriptingInvocationNoArgs invocation(FindScriptingMethod(TestDiver::StaticClass(), "Report", 0));
    invocation.object = zm::New<TestDiver>();
    ScratchString processed;
    SetLogMessageHook(
        [](const ScratchString& message, ScratchString& processedTrace, ScratchString& trace, int error,
           ScratchString& file, int* line, unsigned mode, int instanceID)
        {
            ExtractStackTraceForLogMessage(message, processedTrace, trace, error, file, line, mode, instanceID);
            // The engine frame nearest the script keeps its name but not the engine's source.
            EXPECT_EQ(0u, std::string(processedTrace.c_str()).find("ZentuEngine.Debug:Log (Object)\n"));
            EXPECT_EQ(std::string::npos, std::string(processedTrace.c_str()).find("Debug.cpp"));
            EXPECT_NE(std::string::npos, std::string(processedTrace.c_str()).find("TestDiver:Report ()"));
        });
    ConsoleCapture console;
    invocation.InvokeDiscardingException();
    SetLogMessageHook(&ExtractStackTraceForLogMessage);
}

TEST(ScriptingStackTraces, HookAddsNothingOffTheMainThreadOrWhenAskedNotTo)
{
    HookCall call;
    call.Run(kLogError | kLogNoStackTrace);
    EXPECT_EQ("", call.trace);
    std::thread([&] { call.Run(kLogError); }).join();
    EXPECT_EQ("", call.trace);
    EXPECT_EQ("", call.processed);
    // Outside managed code the trace is empty: no source line is added either.
    call.Run(kLogError);
    EXPECT_EQ("", call.trace);
    EXPECT_EQ("Gun.cs", call.file);
    EXPECT_EQ(12, call.line);
}

TEST(ScriptingStackTraces, ALogInsideTheExtractionDoesNotRecurse)
{
    // The look-alike StackTraceUtility, found first, logs from its ExtractStackTrace.
    WakeTestMonoManager({"MonoTestLookalikes.dll", "ZentuEngine.dll", "MonoTestScripts.dll"});
    HookCall call;
    ConsoleCapture console;
    call.Run(kLogError);
    EXPECT_EQ("Fake:Frame ()\n[Gun.cs line 12]", call.trace);
    EXPECT_EQ("logged inside the extraction\n \n(Filename: runtime/ZentuEngineDebugBindings.gen Line: 64)\n\n",
              console.Text());
    call.Run(kLogError | kLogNoSourceInStackTrace);
    EXPECT_EQ("Fake:Frame ()", call.trace);
    WakeStandardTestMonoManager();
}

TEST(ScriptingStackTraces, ExceptionEntryHasMessagePrefixTraceAndNoFile)
{
    System::Exception* exception = zm::CreateException(zm::CoreImage(), "System", "ArgumentException", "bad depth");
    ConsoleCapture console;
    LogScriptingException(exception, 0, "Diver: ");
    // The exception's own trace (none here) and the current stack (none) end in a line feed each.
    EXPECT_EQ("Diver: System.ArgumentException: bad depth\n\n \n(Filename: <file not available on this runtime> Line: "
              "-1)\n\n",
              console.Text());

    ScriptingExceptionInfo info;
    ExtractExceptionMessageAndStackTrace(exception, info);
    EXPECT_EQ("System.ArgumentException: bad depth", info.message);
    EXPECT_EQ(0, info.errorNumber);
    EXPECT_EQ(-1, info.line);
}

TEST(ScriptingStackTraces, ExceptionWhileReadingAnExceptionIsReportedInstead)
{
    WakeTestMonoManager({"MonoTestLookalikes.dll", "ZentuEngine.dll"});
    System::Exception* exception = zm::CreateException(zm::CoreImage(), "System", "ArgumentException", "bad depth");
    ScriptingExceptionInfo info;
    info.message = "untouched";
    ConsoleCapture console;
    ExtractExceptionMessageAndStackTrace(exception, info);
    EXPECT_EQ("untouched", info.message);
    EXPECT_TRUE(Contains(console.Text(), "Couldn't extract exception string from exception (another exception of "
                                         "class 'FormatException' was thrown while processing the stack trace)"))
        << console.Text();
    WakeStandardTestMonoManager();
}
