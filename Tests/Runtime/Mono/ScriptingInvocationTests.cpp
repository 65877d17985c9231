/*
 * Tests calls from native code into managed methods through ScriptingInvocation, and calls
 * scheduled by method name. An invocation holds a method, a target object and arguments in the
 * order they were added; Invoke then returns the result and hands out an exception through a
 * pointer. The managed test classes record what they receive in fields, which the tests read back.
 * The scheduled tests go through the delayed-call manager, so a scheduled method runs when the
 * manager's Update finds it due.
 */
#include <gtest/gtest.h>

#include <string>

#include "Platform/ManagedRuntime/Boxing.h"
#include "Platform/ManagedRuntime/Exception.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Objects/DelayedCallManager.h"
#include "Runtime/Objects/ManagerSlots.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Tests/Runtime/Mono/MonoTestEnvironment.h"
#include "Tests/Runtime/Mono/MonoTestScripts.h"
#include "Tests/Runtime/Objects/ObjectTestSupport.h"
#include "Tests/Support/ConsoleCapture.h"

namespace
{
// A failed lookup marks the test as failed but still returns the empty reference, since EXPECT
// does not stop the test. The default count of -1 lets callers look up a method by name without
// stating its parameter count.
ScriptingMethodRef Method(zm::ClassRecord* klass, const char* name, int count = -1)
{
    ScriptingMethodRef method = FindScriptingMethod(klass, name, count);
    EXPECT_TRUE(method) << name;
    return method;
}

// This is a managed allocation: the tests hold a plain pointer to it and do not delete it.
TestDiver* NewDiver()
{
    return zm::New<TestDiver>();
}

bool Contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

int CountOf(const std::string& text, const std::string& part)
{
    int count = 0;
    // The search resumes one character after the last match, so overlapping matches count too:
    // "aa" is found twice in "aaa".
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}
} // namespace

TEST(ScriptingInvocation, PassesTypedArgumentsAndRecordsTheirKinds)
{
    TestDiver* diver = NewDiver();
    ScriptingInvocation invocation(Method(TestDiver::StaticClass(), "TakeIntAndFloat"));
    invocation.object = diver;
    invocation.AddIntArgument(7);
    invocation.AddFloatArgument(2.5f);
    System::Exception* exception = nullptr;
    EXPECT_EQ(nullptr, invocation.Invoke(&exception));
    EXPECT_EQ(nullptr, exception);
    EXPECT_EQ(7, diver->lastInt);
    EXPECT_EQ(2.5f, diver->lastFloat);

    // The same call with the runtime converting the arguments.
    diver->lastInt = 0;
    // lastInt was reset, so the second 7 must come from this call. It also shows that Invoke
    // leaves the arguments in place for another run.
    EXPECT_EQ(nullptr, invocation.Invoke(&exception, true));
    EXPECT_EQ(nullptr, exception);
    EXPECT_EQ(7, diver->lastInt);

    // This invocation has no method and is never run, so its arguments need not fit a signature;
    // just the recorded kinds matter.
    ScriptingInvocation all;
    int value = 3;
    all.AddBoolArgument(true);
    all.AddIntArgument(1);
    all.AddFloatArgument(1);
    all.AddStringArgument("s");
    all.AddObjectArgument(diver);
    all.AddStructArgument(&value);
    all.AddArrayArgument(nullptr);
    all.AddEnumArgument(2);
    all.AddRawPointerArgument(&value);
    // The kinds follow the order of the Add calls above. The raw pointer is 9, not 8, so the
    // values are not simply the argument positions.
    const int kinds[] = {0, 1, 2, 3, 4, 5, 6, 7, 9};
    ASSERT_EQ(9, all.ArgumentCount());
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(kinds[i], all.ArgumentKind(i));
}

TEST(ScriptingInvocation, StringArgumentIsAManagedStringOfTheText)
{
    TestDiver* diver = NewDiver();
    ScriptingInvocation invocation(Method(TestDiver::StaticClass(), "TakeText"));
    invocation.object = diver;
    // The returned string is the very object the method receives, hence the pointer comparison
    // below. The "ä" lies outside ASCII, so the round trip also checks the text conversion.
    System::String* text = invocation.AddStringArgument("Fähre");
    invocation.InvokeDiscardingException();
    EXPECT_EQ(text, diver->lastText);
    EXPECT_EQ("Fähre", zm::ToUTF8(diver->lastText));
}

TEST(ScriptingInvocation, ExtraArgumentsCountOnlyAfterAdjusting)
{
    TestDiver* diver = NewDiver();
    ScriptingInvocation invocation(Method(TestDiver::StaticClass(), "TakeInt"));
    invocation.object = diver;
    invocation.AddIntArgument(11);
    invocation.AddIntArgument(12);
    // TakeInt has one parameter but two arguments were added. The invocation counts as invalid,
    // and InvokeIfValidFor returns null without running the method, which leaves lastInt at 0.
    EXPECT_FALSE(invocation.IsValidFor(diver));
    EXPECT_EQ(nullptr, invocation.InvokeIfValidFor(diver));
    EXPECT_EQ(0, diver->lastInt);
    // Surplus arguments are dropped from the end: of 11 and 12, the 11 stays and reaches the
    // method.
    invocation.AdjustArgumentCount();
    EXPECT_EQ(1, invocation.ArgumentCount());
    EXPECT_TRUE(invocation.IsValidFor(diver));
    invocation.InvokeIfValidFor(diver);
    EXPECT_EQ(11, diver->lastInt);
}

TEST(ScriptingInvocation, AnEleventhArgumentIsRefused)
{
    ScriptingInvocation invocation;
    for (int i = 0; i < 10; ++i)
        invocation.AddIntArgument(i);
    ConsoleCapture console;
    // An object is used for the refused argument because its kind, 4, differs from that of an int,
    // 1. Kind 1 at index 9 then proves that the tenth argument was not overwritten.
    invocation.AddObjectArgument(nullptr);
    EXPECT_EQ(10, invocation.ArgumentCount());
    EXPECT_EQ(1, invocation.ArgumentKind(9));
    EXPECT_TRUE(Contains(console.Text(), "at most 10 arguments")) << console.Text();
}

TEST(ScriptingInvocation, TooFewArgumentsGiveAnExceptionInsteadOfACall)
{
    TestDiver* diver = NewDiver();
    ScriptingInvocation invocation(Method(TestDiver::StaticClass(), "TakeIntAndFloat"));
    invocation.object = diver;
    // One argument is given for two parameters. The method body must not run with a missing value,
    // so lastInt has to stay 0 while the caller receives an ArgumentException.
    invocation.AddIntArgument(4);
    invocation.logException = false;
    System::Exception* exception = nullptr;
    ConsoleCapture console;
    EXPECT_EQ(nullptr, invocation.Invoke(&exception));
    ASSERT_NE(nullptr, exception);
    EXPECT_STREQ("ArgumentException", exception->GetClass()->name);
    EXPECT_EQ(0, diver->lastInt);
}

TEST(ScriptingInvocation, InstanceMethodWithoutTargetGivesNullReferenceException)
{
    // Update is an instance method and the invocation's object is left unset, so the call ends in
    // a managed exception handed to the caller.
    ScriptingInvocationNoArgs invocation(Method(TestDiver::StaticClass(), "Update"));
    invocation.logException = false;
    System::Exception* exception = nullptr;
    ConsoleCapture console;
    EXPECT_EQ(nullptr, invocation.Invoke(&exception));
    ASSERT_NE(nullptr, exception);
    EXPECT_STREQ("NullReferenceException", exception->GetClass()->name);
}

TEST(ScriptingInvocation, ThrownExceptionIsKeptLoggedAndReported)
{
    TestDiver* diver = NewDiver();
    ScriptingInvocationNoArgs invocation(Method(TestDiver::StaticClass(), "Jam"));
    invocation.object = diver;
    invocation.objectInstanceIDContextForException = 42;
    System::Exception* exception = nullptr;
    ConsoleCapture console;
    EXPECT_EQ(nullptr, invocation.Invoke(&exception));
    ASSERT_NE(nullptr, exception);
    // The exception is available in two places, through the caller's pointer and in the
    // invocation's own member.
    EXPECT_EQ(exception, invocation.exception);
    EXPECT_STREQ("InvalidOperationException", exception->GetClass()->name);
    const std::string& log = console.Text();
    // One exception entry with the message and the managed trace, then the unhandled-exception
    // handler's report; the player goes on.
    EXPECT_EQ(1, CountOf(log, "System.InvalidOperationException: harpoon jammed\nTestDiver:Jam ()")) << log;
    EXPECT_TRUE(Contains(log, "(Filename: <file not available on this runtime> Line: -1)")) << log;
    EXPECT_EQ(1, CountOf(log, "Unhandled Exception: System.InvalidOperationException: harpoon jammed")) << log;

    console.Clear();
    // Turning logging off removes the log entry but not the unhandled-exception report. "Line: -1"
    // occurs in the entry and not in the report, so it serves to tell the two apart.
    invocation.logException = false;
    invocation.Invoke(&exception);
    EXPECT_NE(nullptr, exception);
    EXPECT_EQ(0, CountOf(console.Text(), "Line: -1")) << console.Text();
    EXPECT_EQ(1, CountOf(console.Text(), "Unhandled Exception: System.InvalidOperationException"));
}

TEST(ScriptingInvocation, ReturningBoolReadsTheBoxedAnswer)
{
    TestDiver* diver = NewDiver();
    ScriptingInvocation ready(Method(TestDiver::StaticClass(), "IsReady"));
    ready.object = diver;
    System::Exception* exception = nullptr;
    // IsReady answers from the diver's update count: false on a new diver, true once updates is 1.
    EXPECT_FALSE(ready.InvokeReturningBool(&exception, false));
    diver->updates = 1;
    EXPECT_TRUE(ready.InvokeReturningBool(&exception, false));

    ScriptingInvocation jam(Method(TestDiver::StaticClass(), "Jam"));
    jam.object = diver;
    jam.logException = false;
    ConsoleCapture console;
    // A call that throws also answers false, so a caller must look at the exception to tell it
    // from a method that returned false.
    EXPECT_FALSE(jam.InvokeReturningBool(&exception, false));
    EXPECT_NE(nullptr, exception);
}

TEST(ScriptingInvocation, MethodsByNameAndStaticMethods)
{
    ScriptingInvocation invocation;
    invocation.InitWithMethodName("MonoTestScripts.dll", "Deep", "TestDeepDiver", "Depth");
    invocation.AddIntArgument(21);
    System::Exception* exception = nullptr;
    System::Object* result = invocation.Invoke(&exception);
    ASSERT_NE(nullptr, result);
    // Depth was given 21 and answers 42. An int result comes back boxed as an object and has to be
    // unboxed with its exact type.
    EXPECT_EQ(42, zm::Unbox<int32_t>(result));

    invocation.InitWithClassMethodName(TestDeepDiver::StaticClass(), "TakeInt");
    // TakeInt is looked up on TestDeepDiver but declared in TestDiver, so the search covers
    // inherited methods and the record names the declaring class.
    EXPECT_EQ(TestDiver::StaticClass(), invocation.method.method->klass);
    // A failed lookup replaces the method found before with an empty one. Invoking it does
    // nothing: it returns null and leaves no exception.
    invocation.InitWithMethodName("MonoTestScripts.dll", "", "TestDiver", "NoSuchMethod");
    EXPECT_FALSE(invocation.method);
    EXPECT_EQ(nullptr, invocation.Invoke(&exception));
    EXPECT_EQ(nullptr, exception);
}

TEST(ScriptingInvocation, NativeObjectArgumentIsItsWrapper)
{
    TestObject* object = NewTestObject(kClassComponent);
    TakeNextRuntimeInstanceID(*object);
    SetClassIDBitsAndRegister(*object);
    InvokeWithNativeObjectArgument(Method(TestStatics::StaticClass(), "Receive"), object);
    // The method received the wrapper cached on the native object, not a second wrapper for it.
    EXPECT_EQ(object->GetCachedScriptingObject(), static_cast<void*>(TestStatics::lastReceived));
    EXPECT_EQ(object->GetInstanceID(), TestStatics::lastReceived->GetInstanceID());
    // The static field outlives this test, so it is cleared before the native object behind the
    // wrapper is deleted.
    TestStatics::lastReceived = nullptr;
    DeleteObject(object);
}

// ---- Delayed invocation by name --------------------------------------------------------------------

namespace
{
// Gives each test its own delayed-call manager and a registered MonoBehaviour object whose script
// instance is a TestDiver.
class ScheduledInvokeTest : public testing::Test
{
protected:
    void SetUp() override
    {
        CreateManagerFromCode(kDelayedCallManagerSlot);
        m_Behaviour = NewTestObject(kClassMonoBehaviour);
        TakeNextRuntimeInstanceID(*m_Behaviour);
        SetClassIDBitsAndRegister(*m_Behaviour);
        m_Diver = NewDiver();
        m_Behaviour->SetScriptingObject(m_Diver);
    }
    void TearDown() override
    {
        DeleteObject(m_Behaviour);
        // The manager is fetched before its slot is emptied, as the slot is how the fixture
        // reaches it. Emptying comes before deletion, so the slot never holds a deleted manager.
        GameManager* manager = GetManagerInSlotOrNull(kDelayedCallManagerSlot);
        SetManagerInSlot(kDelayedCallManagerSlot, nullptr);
        DeleteObject(manager);
    }
    // Schedules from a managed frame, as the internal call runs; the raised exception, if any.
    System::Exception* Schedule(const char* method, float delay, float rate)
    {
        // A refused schedule arrives as a C++ exception carrying the managed one. It is turned
        // into a return value here so that tests can inspect it; null means nothing was raised.
        try
        {
            ScheduleScriptInvoke(*m_Behaviour, zm::NewString(method), delay, rate);
            return nullptr;
        }
        catch (const zm::ManagedException& raised)
        {
            return raised.Exception();
        }
    }

    TestObject* m_Behaviour = nullptr;
    TestDiver* m_Diver = nullptr;
};
} // namespace

TEST_F(ScheduledInvokeTest, RepeatRateMustBeZeroOrAboveTheMinimum)
{
    // The limit itself is refused: 0.00001 fails, while 0.00002 is accepted below. Zero is the one
    // exception under the limit and means no repetition.
    for (float rate : {0.00001f, -1.0f, 0.000005f})
    {
        System::Exception* exception = Schedule("Update", 0, rate);
        ASSERT_NE(nullptr, exception) << rate;
        EXPECT_STREQ("ZentuException", exception->GetClass()->name);
        EXPECT_EQ("Invoke repeat rate has to be larger than 0.00001F)", zm::ToUTF8(exception->_message));
    }
    // Refused calls must leave nothing in the queue; the accepted one then brings the count to 1.
    EXPECT_EQ(0u, GetDelayedCallManager().GetQueuedCallCount());
    EXPECT_EQ(nullptr, Schedule("Update", 0, 0.00002f));
    EXPECT_EQ(1u, GetDelayedCallManager().GetQueuedCallCount());
}

TEST_F(ScheduledInvokeTest, RateZeroRunsTheMethodOnceWhenDue)
{
    ASSERT_EQ(nullptr, Schedule("Update", 0, 0));
    GetDelayedCallManager().Update(kRunDynamicFrameRate);
    EXPECT_EQ(1, m_Diver->updates);
    // The second Update shows that a call with rate 0 is removed after it has run instead of being
    // queued again.
    GetDelayedCallManager().Update(kRunDynamicFrameRate);
    EXPECT_EQ(1, m_Diver->updates);
    EXPECT_EQ(0u, GetDelayedCallManager().GetQueuedCallCount());
}

TEST_F(ScheduledInvokeTest, DueCallWithoutInstanceOrMethodDoesNothing)
{
    // Scheduling accepts a name that no method has; the call is then dropped quietly when it falls
    // due.
    ASSERT_EQ(nullptr, Schedule("NoSuchMethod", 0, 0));
    GetDelayedCallManager().Update(kRunDynamicFrameRate);
    ASSERT_EQ(nullptr, Schedule("Update", 0, 0));
    // The script instance is detached between scheduling and the due time. The fixture still holds
    // the diver, so its counter can be read afterwards.
    m_Behaviour->SetScriptingObject(nullptr);
    GetDelayedCallManager().Update(kRunDynamicFrameRate);
    EXPECT_EQ(0, m_Diver->updates);
}
