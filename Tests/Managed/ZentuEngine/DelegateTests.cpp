// The delegate shape and static events of the managed engine API: a chain runs in the order its
// handlers were added and answers the last result; an exception stops it and reaches the caller;
// events combine and remove with the checked cast, after the owner's static constructor.
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <string>

#include "Managed/ZentuEngine/Application.h"
#include "Managed/ZentuEngine/Camera.h"
#include "Managed/ZentuEngine/Delegates.h"
#include "Managed/ZentuEngine/Display.h"
#include "Platform/ManagedRuntime/Image.h"
#include "Platform/ManagedRuntime/StackTrace.h"
#include "Runtime/Objects/GameManager.h"
#include "Tests/Runtime/Mono/InternalCallTestSupport.h"

// Runs delegate chains over the static and instance methods of one small class and checks both
// what they return and the order in which they ran. Handlers are looked up by name, wrapped in
// delegates, combined, and then fired directly, through a static event, or on another thread. Each
// handler leaves a digit in a shared counter, so a single number tells who ran and in which order.
// The counter has to be reset before each run. Later tests replace the managed methods with native
// functions and check how the arguments cross, or that the call is refused.
ZM_DEFINE_IMAGE(DelegateTestImage, "DelegateTests");

namespace
{
class DepthHandler : public System::MulticastDelegate
{
    ZM_CLASS(DepthHandler, System::MulticastDelegate)
};

// Has the same shape as DepthHandler, so only the type itself can be the reason when it is
// refused.
class OtherHandler : public System::MulticastDelegate
{
    ZM_CLASS(OtherHandler, System::MulticastDelegate)
};

// Owns a static event; its handlers record their order as decimal digits.
class Sonar : public System::Object
{
    ZM_CLASS(Sonar, System::Object)
public:
    // Makes the result depend on the target object, which proves that the chain passes each
    // handler its own target.
    int32_t gain;
    static DepthHandler* onDepth;
    static int32_t order;
    // Counts runs of the static constructor. It has to stay at 1 however many tests touch the
    // class.
    static int32_t constructed;

    static void StaticConstructor() { ++constructed; }
    static int32_t First(int32_t depth) { return Record(1, depth + 1); }
    static int32_t Second(int32_t depth) { return Record(2, depth + 2); }
    int32_t Amplified(int32_t depth) { return Record(3, depth * gain); }
    // Records its digit before raising, so the order shows that it was reached. There is no return
    // because RaiseException doesn't come back.
    static int32_t Jammed(int32_t)
    {
        ZM_FRAME();
        Record(9, 0);
        zm::RaiseException("System", "InvalidOperationException", "sonar jammed");
    }

private:
    // Appends a decimal digit: 1, 2 and 3 turn 0 into 1, 12 and 123. Digits must be 1 to 9, and an
    // int32_t has room for nine of them in any combination.
    static int32_t Record(int32_t digit, int32_t result)
    {
        order = order * 10 + digit;
        return result;
    }
};

DepthHandler* Sonar::onDepth;
int32_t Sonar::order;
int32_t Sonar::constructed;

// Makes a new delegate on each call, so two handlers for the same method are different objects.
// The target stays null for static methods; Amplified needs a Sonar.
template <class D> D* HandlerOf(const char* method, System::Object* target = nullptr)
{
    const zm::MethodRecord* record = zm::FindMethod(Sonar::StaticClass(), method, 1);
    EXPECT_NE(nullptr, record) << method;
    return static_cast<D*>(zm::NewDelegate(D::StaticClass(), target, record));
}

// Resets the order first, so the digits read afterwards belong to this run only.
int32_t Fire(System::Delegate* handler, int32_t depth)
{
    Sonar::order = 0;
    return ZentuEngine::InvokeDelegateChain<int32_t>(handler, depth);
}
} // namespace

ZM_BEGIN_CLASS(DepthHandler, DelegateTestImage, "Sea", "DepthHandler")
ZM_END_CLASS()

ZM_BEGIN_CLASS(OtherHandler, DelegateTestImage, "Sea", "OtherHandler")
ZM_END_CLASS()

ZM_BEGIN_CLASS(Sonar, DelegateTestImage, "Sea", "Sonar")
ZM_FIELD(gain, zm::FieldAttr::Public)
ZM_STATIC_FIELD(onDepth, zm::FieldAttr::Public)
ZM_CCTOR(StaticConstructor)
ZM_METHOD(First, zm::MethodAttr::Public)
ZM_METHOD(Second, zm::MethodAttr::Public)
ZM_METHOD(Amplified, zm::MethodAttr::Public)
ZM_METHOD(Jammed, zm::MethodAttr::Public)
ZM_END_CLASS()

TEST(ManagedDelegates, AChainOfThreeRunsInAddOrderAndAnswersTheLastResult)
{
    auto* sonar = zm::New<Sonar>();
    sonar->gain = 10;
    System::Delegate* chain = HandlerOf<DepthHandler>("First");
    chain = System::Delegate::Combine(chain, HandlerOf<DepthHandler>("Second"));
    chain = System::Delegate::Combine(chain, HandlerOf<DepthHandler>("Amplified", sonar));
    // With depth 5 the handlers return 6, 7 and 5 * 10 = 50, and only the last result comes out.
    EXPECT_EQ(50, Fire(chain, 5));
    EXPECT_EQ(123, Sonar::order);
    // A delegate that was never combined works as a chain of one: 5 + 2 = 7.
    EXPECT_EQ(7, Fire(HandlerOf<DepthHandler>("Second"), 5));
}

TEST(ManagedDelegates, AnExceptionStopsTheChainAndReachesTheCaller)
{
    System::Delegate* chain = HandlerOf<DepthHandler>("First");
    chain = System::Delegate::Combine(chain, HandlerOf<DepthHandler>("Jammed"));
    chain = System::Delegate::Combine(chain, HandlerOf<DepthHandler>("Second"));
    EXPECT_EQ("System.InvalidOperationException: sonar jammed", RaisedBy([&] { Fire(chain, 1); }));
    // First left 1 and Jammed 9. A third digit would mean that Second ran after the exception.
    EXPECT_EQ(19, Sonar::order);
    EXPECT_EQ("System.NullReferenceException: Exception of type 'System.NullReferenceException' was thrown.",
              RaisedBy([] { Fire(nullptr, 1); }));
}

TEST(ManagedDelegates, StaticEventsCombineAndRemoveAfterTheOwnersStaticConstructor)
{
    // The field is static, so a handler left in it would join the chains below.
    Sonar::onDepth = nullptr;
    DepthHandler* first = HandlerOf<DepthHandler>("First");
    DepthHandler* second = HandlerOf<DepthHandler>("Second");
    ZentuEngine::AddEventHandler<Sonar>(Sonar::onDepth, first);
    // Holds whether this test or an earlier one was the first to use Sonar, since the static
    // constructor runs once.
    EXPECT_EQ(1, Sonar::constructed);
    ZentuEngine::AddEventHandler<Sonar>(Sonar::onDepth, second);
    // A fresh delegate for a method that is already in the chain is added again, not merged. The
    // chain is now First, Second, First, which gives the order 121 and the last result 1 + 1 = 2.
    ZentuEngine::AddEventHandler<Sonar>(Sonar::onDepth, HandlerOf<DepthHandler>("First"));
    EXPECT_EQ(DepthHandler::StaticClass(), Sonar::onDepth->GetClass());
    EXPECT_EQ(2, Fire(Sonar::onDepth, 1));
    EXPECT_EQ(121, Sonar::order);

    // Removing takes out the last occurrence of the handler.
    ZentuEngine::RemoveEventHandler<Sonar>(Sonar::onDepth, HandlerOf<DepthHandler>("First"));
    // First and Second remain: 1 + 2 = 3 in the order 12. Taking out the first occurrence would
    // have left 21. The delegate used for removing was a new object, so handlers are matched by
    // what they call.
    EXPECT_EQ(3, Fire(Sonar::onDepth, 1));
    EXPECT_EQ(12, Sonar::order);
    ZentuEngine::RemoveEventHandler<Sonar>(Sonar::onDepth, second);
    ZentuEngine::RemoveEventHandler<Sonar>(Sonar::onDepth, first);
    EXPECT_EQ(nullptr, Sonar::onDepth);

    // A handler of another delegate type never reaches the field: alone it fails the checked cast,
    // beside others the combination itself refuses it.
    EXPECT_EQ("System.InvalidCastException: Unable to cast object of type 'Sea.OtherHandler' to type "
              "'Sea.DepthHandler'.",
              RaisedBy([] { ZentuEngine::AddEventHandler<Sonar>(Sonar::onDepth, HandlerOf<OtherHandler>("Second")); }));
    EXPECT_EQ(nullptr, Sonar::onDepth);
    ZentuEngine::AddEventHandler<Sonar>(Sonar::onDepth, first);
    // Only that something is raised is checked here, not its text.
    EXPECT_NE("",
              RaisedBy([] { ZentuEngine::AddEventHandler<Sonar>(Sonar::onDepth, HandlerOf<OtherHandler>("Second")); }));
    // The failed add must leave the field as it was, with the very same object in it.
    EXPECT_EQ(first, Sonar::onDepth);
    EXPECT_EQ(1, Sonar::constructed);
}

namespace
{
// Carries the result from the thread that runs the callback to the test. The mutex guards the
// pointer, and a null result means that the callback hasn't run yet.
struct Completion
{
    std::mutex mutex;
    std::condition_variable signal;
    System::AsyncResult* result = nullptr;
};
Completion s_Completion;

class CompletionTarget : public System::Object
{
    ZM_CLASS(CompletionTarget, System::Object)
public:
    // Stores the result under the lock before notifying, so a waiter that wakes up finds it set.
    static void Completed(System::AsyncResult* result)
    {
        std::lock_guard<std::mutex> lock(s_Completion.mutex);
        s_Completion.result = result;
        s_Completion.signal.notify_all();
    }
};
} // namespace

ZM_BEGIN_CLASS(CompletionTarget, DelegateTestImage, "Sea", "CompletionTarget")
ZM_METHOD(Completed, zm::MethodAttr::Public)
ZM_END_CLASS()

// BeginInvoke runs the chain on its own thread and EndInvoke answers its last result; the callback
// gets the call's AsyncResult once the result is in.
TEST(ManagedDelegates, AnAsynchronousCallRunsTheChainAndEndInvokeAnswersItsResult)
{
    // With gain 3 and depth 7, First returns 8 and Amplified 7 * 3 = 21. The answer is the last
    // one, and the order is 13.
    auto* sonar = zm::New<Sonar>();
    sonar->gain = 3;
    Sonar::order = 0;
    System::Delegate* chain = HandlerOf<DepthHandler>("First");
    chain = System::Delegate::Combine(chain, HandlerOf<DepthHandler>("Amplified", sonar));
    auto* callback = static_cast<System::AsyncCallback*>(
        zm::NewDelegate(System::AsyncCallback::StaticClass(), nullptr,
                        zm::FindMethod(zm::ClassOf<CompletionTarget>(), "Completed", 1)));
    System::Object* state = zm::NewString("ping");
    System::AsyncResult* call = ZentuEngine::BeginInvokeDelegateChain(chain, callback, state, int32_t(7));
    EXPECT_EQ(state, call->get_AsyncState());
    EXPECT_EQ(21, ZentuEngine::EndInvokeDelegateChain<int32_t>(call));
    EXPECT_TRUE(call->get_IsCompleted());
    // Read only after EndInvoke has returned, when the other thread is done with the chain.
    EXPECT_EQ(13, Sonar::order);
    {
        // The callback may still be on its way when EndInvoke returns, so the test waits for it.
        // The condition covers a callback that has already run, as well as a wake-up without a
        // result.
        std::unique_lock<std::mutex> lock(s_Completion.mutex);
        s_Completion.signal.wait(lock, [] { return s_Completion.result != nullptr; });
        EXPECT_EQ(call, s_Completion.result);
    }
    EXPECT_EQ("System.InvalidOperationException: EndInvoke can only be called once for each asynchronous operation.",
              RaisedBy([&] { ZentuEngine::EndInvokeDelegateChain<int32_t>(call); }));
}

TEST(ManagedDelegates, AnAsynchronousCallsExceptionReachesEndInvoke)
{
    // The handler raises on the other thread, so starting the call succeeds and the exception is
    // kept until EndInvoke. A null delegate, by contrast, raises at the start.
    System::AsyncResult* call =
        ZentuEngine::BeginInvokeDelegateChain(HandlerOf<DepthHandler>("Jammed"), nullptr, nullptr, int32_t(1));
    EXPECT_EQ("System.InvalidOperationException: sonar jammed",
              RaisedBy([&] { ZentuEngine::EndInvokeDelegateChain<int32_t>(call); }));
    EXPECT_EQ("System.NullReferenceException: Exception of type 'System.NullReferenceException' was thrown.",
              RaisedBy([] { ZentuEngine::BeginInvokeDelegateChain(nullptr, nullptr, nullptr, int32_t(1)); }));
}

namespace
{
struct NativeLogCall
{
    std::string message, stackTrace;
    // Starts at -1, which differs from the 2 expected below, so a handler that never ran can't
    // pass.
    int32_t type = -1;
};
NativeLogCall s_NativeLog;

void NativeLogHandler(const char* message, const char* stackTrace, int32_t type)
{
    // Assigning to std::string copies both texts, so the test can read them later without
    // depending on how long the pointers stay valid.
    s_NativeLog = {message, stackTrace, type};
}
} // namespace

// A log handler that is a native function gets UTF-8 copies of both texts; a delegate type without a
// native-call form refuses a native function.
TEST(ManagedDelegates, ANativeFunctionHandlerGetsTheTextsAsUtf8)
{
    // The cast to void* hides the function's parameters from the compiler, so they have to match
    // the native form of this delegate type by hand.
    auto* handler = static_cast<ZentuEngine::LogMessageHandler*>(zm::NewDelegateForNativeFunction(
        ZentuEngine::LogMessageHandler::StaticClass(), reinterpret_cast<void*>(&NativeLogHandler)));
    ZentuEngine::InvokeDelegateChain<void>(handler, zm::NewString("Tiefe erreicht: 40 m"),
                                           zm::NewString("Diver:Dive ()\n"), ZentuEngine::LogType::Warning);
    EXPECT_EQ("Tiefe erreicht: 40 m", s_NativeLog.message);
    EXPECT_EQ("Diver:Dive ()\n", s_NativeLog.stackTrace);
    EXPECT_EQ(2, s_NativeLog.type);
    EXPECT_EQ("System.ArgumentException: The delegate type DepthHandler has no native-call form.",
              RaisedBy([] { zm::NewDelegateForNativeFunction(DepthHandler::StaticClass(), nullptr); }));
}

namespace
{
int s_DisplaysUpdatedCalls = 0;
void NativeDisplaysUpdated()
{
    ++s_DisplaysUpdatedCalls;
}
} // namespace

// A camera cannot be handed to native code: a native camera-event handler is refused on every call.
// The displays-updated handler takes nothing and is called as it is.
TEST(ManagedDelegates, NativeHandlersOfCameraEventsAreRefusedAndOfDisplayUpdatesCalled)
{
    // Creating the delegate succeeds; the refusal comes with the call. The function takes no
    // camera, which does no harm because it is never reached.
    System::Delegate* cameraHandler = zm::NewDelegateForNativeFunction(
        ZentuEngine::CameraEventCallback::StaticClass(), reinterpret_cast<void*>(&NativeDisplaysUpdated));
    // The camera passed is null and the call is still refused, so the parameter's type decides,
    // not its value.
    EXPECT_EQ("System.NotSupportedException: Cannot marshal type 'ZentuEngine.Camera'.",
              RaisedBy([&] { ZentuEngine::InvokeDelegateChain<void>(cameraHandler, static_cast<System::Object*>(nullptr)); }));
    // Cleared right before the call, so the count of 1 belongs to the display handler alone.
    s_DisplaysUpdatedCalls = 0;
    System::Delegate* displayHandler = zm::NewDelegateForNativeFunction(
        ZentuEngine::DisplaysUpdatedCallback::StaticClass(), reinterpret_cast<void*>(&NativeDisplaysUpdated));
    ZentuEngine::InvokeDelegateChain<void>(displayHandler);
    EXPECT_EQ(1, s_DisplaysUpdatedCalls);
}
