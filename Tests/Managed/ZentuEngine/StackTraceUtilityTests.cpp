// The managed trace texts the log attaches: the line format, the project folder cut from paths, the
// exception chain with its rethrow lines, post-processing with and without stripping; and the engine
// exception's result code.
#include <gtest/gtest.h>

#include <string>

#include "Managed/ZentuEngine/SetupCoroutine.h"
#include "Managed/ZentuEngine/StackTraceUtility.h"
#include "Managed/ZentuEngine/ZentuException.h"
#include "Platform/ManagedRuntime/Image.h"
#include "Tests/Runtime/Mono/InternalCallTestSupport.h"

// Checks trace texts from two sources: frames that really ran, pushed by the small managed class
// TraceDiver, and hand-written frame lists, exceptions and trace strings whose output can be
// compared exactly. The project folder is static state of StackTraceUtility, so a test that needs
// shortened paths sets it first and the fixture clears it afterwards. The last test stands apart
// and looks at the fields and the base class of the engine's exception.
ZM_DEFINE_IMAGE(TraceTestImage, "TraceTests");

namespace
{
// Gives the extraction a known call chain: Dive calls Surface, and Surface stores the trace in a
// static string that the test reads after both have returned.
class TraceDiver : public System::Object
{
    ZM_CLASS(TraceDiver, System::Object)
public:
    static std::string trace;
    static void Dive(int32_t depth, zm::Array<System::String*>* names);
    // The frame is pushed before the extraction, so that Surface itself is the first line of the
    // trace.
    static void Surface() { ZM_FRAME(); trace = zm::ToUTF8(ZentuEngine::StackTraceUtility::ExtractStackTrace()); }
};
std::string TraceDiver::trace;

void TraceDiver::Dive(int32_t, zm::Array<System::String*>*)
{
    ZM_FRAME();
    Surface();
}

// The formatter receives just a class and a method name, so the parameter list "(Int32,String[])"
// has to come from the methods registered here.
ZM_BEGIN_CLASS(TraceDiver, TraceTestImage, "Reef", "TraceDiver")
    ZM_METHOD(Dive, zm::MethodAttr::Public)
    ZM_METHOD(Surface, zm::MethodAttr::Public)
ZM_END_CLASS()

using ZentuEngine::StackTraceUtility;

class StackTraceText : public testing::Test
{
protected:
    // A folder left set would shorten matching paths in whatever test runs next.
    void TearDown() override { StackTraceUtility::SetProjectFolder(nullptr); }

    static std::string Postprocess(const char* trace, bool strip)
    {
        return zm::ToUTF8(StackTraceUtility::PostprocessStacktrace(zm::NewString(trace), strip));
    }
};

// Nothing is thrown: the trace and the inner exception are written straight into the fields, which
// keeps the expected text free of real frames.
System::Exception* ExceptionWithTrace(const char* type, const char* message, const char* trace,
                                      System::Exception* inner = nullptr)
{
    System::Exception* exception = zm::CreateException(zm::CoreImage(), "System", type, message);
    exception->_stackTraceString = zm::NewString(trace);
    exception->_innerException = inner;
    return exception;
}

TEST_F(StackTraceText, LinesNameTheMethodItsParametersAndTheSourceBelowTheProjectFolder)
{
    StackTraceUtility::SetProjectFolder(zm::NewString("/home/reef/"));
    zm::ClassRecord* diver = TraceDiver::StaticClass();
    // One frame for each rule. A path loses the project folder where it starts with it, not where
    // it merely contains it; a frame with no file gets no "(at ...)" part; a frame with no class
    // gives no line, so five frames make four lines; and the SetupCoroutine frame prints without
    // its source although its path lies below the folder.
    const zm::StackFrameInfo frames[] = {
        {diver, "Dive", nullptr, "/home/reef/Scripts/Diver.cs", 12},
        {diver, "Surface", nullptr, "/elsewhere/home/reef/Surface.cs", 3},
        {diver, "Surface", nullptr, nullptr, 0},
        {nullptr, "Lost", nullptr, "/home/reef/Lost.cs", 1},
        {ZentuEngine::SetupCoroutine::StaticClass(), "InvokeMember", nullptr, "/home/reef/Engine/SetupCoroutine.cpp",
         60},
    };
    std::string text;
    StackTraceUtility::FormatStackTrace(frames, 5, text);
    EXPECT_EQ("Reef.TraceDiver:Dive (Int32,String[]) (at Scripts/Diver.cs:12)\n"
              "Reef.TraceDiver:Surface () (at /elsewhere/home/reef/Surface.cs:3)\n"
              "Reef.TraceDiver:Surface ()\n"
              "ZentuEngine.SetupCoroutine:InvokeMember (Object,String,Object)\n",
              text);
}

TEST_F(StackTraceText, ExtractedTraceStartsAtTheCaller)
{
    // Dive ignores both arguments and does not recurse; they are there for the signature in the
    // trace.
    TraceDiver::Dive(3, nullptr);
    // Searching backwards from position 0 can match just at the start, so this is a prefix test.
    // The path and line after "(at " depend on the build and are left out.
    EXPECT_EQ(0u, TraceDiver::trace.rfind("Reef.TraceDiver:Surface () (at ", 0)) << TraceDiver::trace;
    EXPECT_NE(std::string::npos, TraceDiver::trace.find("\nReef.TraceDiver:Dive (Int32,String[]) (at "));
    EXPECT_EQ(std::string::npos, TraceDiver::trace.find("ZentuEngine.StackTraceUtility:"));
}

TEST_F(StackTraceText, AnExceptionChainGivesTheInnermostMessageAndItsStackFirst)
{
    // The links run from outer to middle to inner, and the two spaces are the middle one's whole
    // message.
    System::Exception* inner = ExceptionWithTrace("InvalidOperationException", "harpoon jammed", "Inner:Trace ()\n");
    System::Exception* middle = ExceptionWithTrace("ArgumentException", "  ", "Middle:Trace ()\n", inner);
    System::Exception* outer = ExceptionWithTrace("Exception", "dive failed", "Outer:Trace ()\n", middle);
    System::String* message = nullptr;
    System::String* trace = nullptr;
    // The message comes from the end of the chain. The trace then runs outwards: the inner stack,
    // and before the stack of an enclosing exception a "Rethrow as" line with its type and
    // message.
    StackTraceUtility::ExtractStringFromExceptionInternal(outer, message, trace);
    EXPECT_EQ("System.InvalidOperationException: harpoon jammed", zm::ToUTF8(message));
    // A message of spaces only adds nothing to its type name.
    EXPECT_EQ("Inner:Trace ()\n\nRethrow as System.ArgumentException\nMiddle:Trace ()\n\n"
              "Rethrow as System.Exception: dive failed\nOuter:Trace ()\n\n",
              zm::ToUTF8(trace));

    // The one-string form joins message, newline and trace; just its beginning is compared.
    const std::string whole = zm::ToUTF8(StackTraceUtility::ExtractStringFromException(inner));
    EXPECT_EQ(0u, whole.rfind("System.InvalidOperationException: harpoon jammed\nInner:Trace ()\n\n", 0)) << whole;
    EXPECT_EQ("System.ArgumentException: An exception object is required.",
              RaisedBy([&] { StackTraceUtility::ExtractStringFromExceptionInternal(nullptr, message, trace); }));
    EXPECT_EQ("System.ArgumentException: The object is not an exception.",
              RaisedBy([&] { StackTraceUtility::ExtractStringFromException(zm::NewString("no")); }));
}

TEST_F(StackTraceText, PostprocessingCleansEveryLineAndStripsTheEngineOnlyWhenAsked)
{
    StackTraceUtility::SetProjectFolder(zm::NewString("/home/reef/"));
    // Lines are treated one by one: outer spaces, a leading "at ", the bracketed offset and "(no
    // source)" are cut, "src:" becomes "(at ...)", and backslashes turn into slashes. The blank
    // line and the two with "(runtime frame)" and "(frame omitted)" vanish in both modes.
    const char* trace = "ZentuEngine.StackTraceUtility:ExtractStackTrace () (at /engine/Trace.cpp:10)\n"
                        "  ZentuEngine.Debug:Log (Object) (at /engine/Debug.cpp:22)  \n"
                        "\n"
                        "(runtime frame) thunk\n"
                        "Reef.Diver:Dive () (frame omitted)\n"
                        "at Reef.Diver:Update () [0x0001a] src:/home/reef/Scripts\\Diver.cs:7\n"
                        "Reef.Diver:Swim (no source)\n"
                        "[Diver.cs line 7]\n"
                        "ZentuEngine.SetupCoroutine:InvokeMember (Object,String,Object)\n"
                        "Reef.Boat:Start ()";
    // With stripping, the first engine line goes because another follows it, and the second keeps
    // its name but loses its location. The bracketed line goes too, and the text ends at
    // InvokeMember, so Reef.Boat:Start is lost with it.
    EXPECT_EQ("ZentuEngine.Debug:Log (Object)\n"
              "Reef.Diver:Update () (at Scripts/Diver.cs:7)\n"
              "Reef.Diver:Swim\n",
              Postprocess(trace, true));
    // Without stripping the engine lines keep their locations, and the last line gains the newline
    // it lacked.
    EXPECT_EQ("ZentuEngine.StackTraceUtility:ExtractStackTrace () (at /engine/Trace.cpp:10)\n"
              "ZentuEngine.Debug:Log (Object) (at /engine/Debug.cpp:22)\n"
              "Reef.Diver:Update () (at Scripts/Diver.cs:7)\n"
              "Reef.Diver:Swim\n"
              "[Diver.cs line 7]\n"
              "ZentuEngine.SetupCoroutine:InvokeMember (Object,String,Object)\n"
              "Reef.Boat:Start ()\n",
              Postprocess(trace, false));
    EXPECT_EQ("", zm::ToUTF8(StackTraceUtility::PostprocessStacktrace(nullptr, true)));
    // The last line of the text has no next line to compare with: it keeps its name.
    EXPECT_EQ("ZentuEngine.Debug:Log (Object)\n", Postprocess("ZentuEngine.Debug:Log (Object) (at D.cpp:1)", true));
}

TEST(ZentuExceptionResult, EveryConstructorMarksTheResultCode)
{
    auto* plain = zm::New<ZentuEngine::ZentuException>();
    plain->ctor();
    auto* withMessage = zm::New<ZentuEngine::ZentuException>();
    withMessage->ctor(zm::NewString("WWW is not finished downloading yet"));
    auto* withInner = zm::New<ZentuEngine::ZentuException>();
    withInner->ctor(zm::NewString("outer"), withMessage);
    for (ZentuEngine::ZentuException* exception : {plain, withMessage, withInner})
    {
        // The code is the same whichever constructor ran, with or without a message or an inner
        // exception.
        EXPECT_EQ(-2147467261, exception->get_HResult());
        EXPECT_TRUE(zm::IsSubclassOf(exception->GetClass(), System::SystemException::StaticClass()));
    }
    // Without a message of its own the exception still reports a default text.
    EXPECT_FALSE(zm::ToUTF8(plain->get_Message()).empty());
    EXPECT_EQ(withMessage, withInner->get_InnerException());
}
} // namespace
