// Execution services: invocation boundaries, stack traces, threads, finalizers, the unhandled-exception
// event and the liveness walk.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "Platform/ManagedRuntime/Boxing.h"
#include "Platform/ManagedRuntime/CollectorHeader.h"
#include "Platform/ManagedRuntime/CoreLibrary.h"
#include "Platform/ManagedRuntime/Domain.h"
#include "Platform/ManagedRuntime/GCHandle.h"
#include "Platform/ManagedRuntime/Invoke.h"
#include "Platform/ManagedRuntime/Liveness.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"
#include "Platform/ManagedRuntime/StackTrace.h"
#include "Platform/ManagedRuntime/Threads.h"
#include "Tests/Platform/ManagedRuntime/TestClasses.h"

using namespace zm;

namespace
{
// Managed classes that throw, finalize, nest calls and handle events.
class Reef : public System::Object
{
    ZM_CLASS(Reef, System::Object)
public:
    Reef* link;
    System::String* tag;
    // Listed below as a static field, which lets the liveness walk start from it. The two counters
    // after it are plain C++ statics that the class record does not list.
    static Reef* s_Anchor;
    static int s_Finalized;
    static int s_Handled;

    int32_t Depth(int32_t levels);
    void Fail(System::String* message);
    void FailInCpp();
    int32_t Sum(int32_t a, ZentuEngine::Space space);
    static void OnUnhandled(System::Object* sender, System::UnhandledExceptionEventArgs* args);
    static void FailingHandler(System::Object* sender, System::UnhandledExceptionEventArgs* args);
    static System::String* Trace();
};

// Overriding Finalize is what gives this class a finalizer, while Reef has none. Each run is
// counted in Reef's counter, because the object itself is on its way out.
class Shell : public System::Object
{
    ZM_CLASS(Shell, System::Object)
public:
    void Finalize() override { ++Reef::s_Finalized; }
};

class ReefEvent : public System::MulticastDelegate
{
    ZM_CLASS(ReefEvent, System::MulticastDelegate)
};

Reef* Reef::s_Anchor;
int Reef::s_Finalized;
int Reef::s_Handled;

// Calls itself until levels reaches 0 and returns the depth of the shadow stack at the innermost
// call. A start value of 9 makes ten calls, each with its own marker.
int32_t Reef::Depth(int32_t levels)
{
    ZM_FRAME();
    if (levels <= 0)
        return ShadowStackDepth();
    return Depth(levels - 1);
}

// The frame marker makes this method the first line of the recorded trace.
void Reef::Fail(System::String* message)
{
    ZM_FRAME();
    Raise(CreateException(CoreImage(), "System", "InvalidOperationException", ToUTF8(message).c_str()));
}

// Throws a plain C++ exception instead of a managed one, to show that Invoke turns it into one.
void Reef::FailInCpp()
{
    throw std::runtime_error("native failure");
}

// Both parameters are value types, one of them an enum, so a call with conversion has to unbox and
// check each.
int32_t Reef::Sum(int32_t a, ZentuEngine::Space space)
{
    return a + static_cast<int32_t>(space);
}

// Counts an event only when it really carries an exception object.
void Reef::OnUnhandled(System::Object*, System::UnhandledExceptionEventArgs* args)
{
    if (args && args->get_ExceptionObject())
        ++s_Handled;
}

// Raises from within a handler; registered first, it shows whether the handlers after it still
// run.
void Reef::FailingHandler(System::Object*, System::UnhandledExceptionEventArgs*)
{
    RaiseException("System", "InvalidOperationException", "handler failed");
}

System::String* Reef::Trace()
{
    ZM_FRAME();
    return NewString(CurrentStackTrace().c_str());
}
} // namespace

ZM_BEGIN_CLASS(Reef, GameImage, "Sea", "Reef")
    ZM_FIELD(link, zm::FieldAttr::Public)
    ZM_FIELD(tag, zm::FieldAttr::Public)
    ZM_STATIC_FIELD(s_Anchor, zm::FieldAttr::Private)
    ZM_METHOD(Depth, zm::MethodAttr::Public)
    ZM_METHOD(Fail, zm::MethodAttr::Public)
    ZM_METHOD(FailInCpp, zm::MethodAttr::Public)
    ZM_METHOD(Sum, zm::MethodAttr::Public)
    ZM_METHOD(OnUnhandled, zm::MethodAttr::Public)
    ZM_METHOD(FailingHandler, zm::MethodAttr::Public)
    ZM_METHOD(Trace, zm::MethodAttr::Public)
ZM_END_CLASS()

ZM_BEGIN_CLASS(Shell, GameImage, "Sea", "Shell")
    ZM_METHOD(Finalize, zm::MethodAttr::Family | zm::MethodAttr::Virtual)
ZM_END_CLASS()

ZM_BEGIN_CLASS(ReefEvent, GameImage, "Sea", "ReefEvent")
ZM_END_CLASS()

namespace
{
// Overwrites 16 KiB of the stack below the caller, where finished calls may have left pointers.
// The collector scans the stack conservatively and would take such a leftover for a live
// reference. It must not be inlined, so that the buffer lies in a frame of its own.
__attribute__((noinline)) void ClobberStack()
{
    volatile char buffer[16384];
    std::memset(const_cast<char*>(buffer), 0, sizeof(buffer));
}

// Collects and refills the heap while an exception unwinds through this frame.
struct CollectWhileUnwinding
{
    // Runs between the throw and the catch, when no managed frame refers to the exception any
    // more. The new strings would be put into the memory of an exception that was freed by
    // mistake, which then shows as a wrong message.
    ~CollectWhileUnwinding()
    {
        CollectGarbage();
        for (int i = 0; i < 20000; ++i)
            NewString("refill after a collection");
    }
};
} // namespace

TEST(ManagedInvoke, AThrowingMethodFillsTheSlotAndReturnsNull)
{
    Reef* reef = New<Reef>();
    const MethodRecord* fail = FindMethod(Reef::StaticClass(), "Fail", 1);
    // Invoke takes a reference argument as the object pointer itself, but a value argument as a
    // pointer to the value, as &levels further down.
    void* args[] = {NewString("the current is too strong")};
    System::Exception* exception = nullptr;
    int depth = ShadowStackDepth();
    EXPECT_EQ(Invoke(fail, reef, args, &exception), nullptr);
    ASSERT_NE(exception, nullptr);
    EXPECT_EQ(exception->GetClass(), ClassOf<System::InvalidOperationException>());
    EXPECT_EQ(ToUTF8(exception->get_Message()), "the current is too strong");
    EXPECT_EQ(ShadowStackDepth(), depth); // the frames unwound with the exception
    // The trace recorded at the raise names the raising method with its source position.
    std::string trace = ToUTF8(exception->get_StackTrace());
    // Searching backwards from position 0 can only match at the start, so this tests what the
    // trace begins with.
    EXPECT_EQ(trace.rfind("Sea.Reef:Fail (String) (at ", 0), 0u) << trace;
    EXPECT_NE(trace.find("ExecutionTests.cpp:"), std::string::npos);

    // A C++ exception escaping managed code arrives as a managed one.
    const MethodRecord* failInCpp = FindMethod(Reef::StaticClass(), "FailInCpp", 0);
    EXPECT_EQ(Invoke(failInCpp, reef, nullptr, &exception), nullptr);
    // The slot still held the exception of the first call, so the message is what shows that it
    // was replaced.
    ASSERT_NE(exception, nullptr);
    EXPECT_EQ(ToUTF8(exception->get_Message()), "native failure");

    // Without a slot the exception is dropped, never propagated.
    EXPECT_EQ(Invoke(fail, reef, args, nullptr), nullptr);

    // An instance method without a target raises NullReferenceException into the slot.
    EXPECT_EQ(Invoke(fail, nullptr, args, &exception), nullptr);
    EXPECT_EQ(exception->GetClass(), ClassOf<System::NullReferenceException>());
}

TEST(ManagedInvoke, AnExceptionInFlightSurvivesACollection)
{
    std::string message;
    try
    {
        // Must be declared before the raise in the same block, so that its destructor runs while
        // the exception is on its way to the handler.
        CollectWhileUnwinding collect;
        RaiseException("System", "ArgumentException", "kept %d", 42);
    }
    catch (const ManagedException& exception)
    {
        // Collects once more with the exception caught: now the C++ exception object alone has to
        // keep the managed one alive.
        CollectGarbage();
        message = ToUTF8(exception.Exception()->get_Message());
    }
    EXPECT_EQ(message, "kept 42");
}

TEST(ManagedInvoke, StaticConstructorsInterfaceMethodsAndResults)
{
    // An interface method runs the target's implementation.
    Harpoon* harpoon = New<Harpoon>();
    harpoon->shots = 1;
    // The record comes from the interface and has no body of its own; Invoke has to find the
    // method of the target's class. With one shot left the first step gives true and the second
    // false.
    const MethodRecord* moveNext = FindMethod(ClassOf<System::Collections::IEnumerator>(), "MoveNext", 0);
    System::Exception* exception = nullptr;
    EXPECT_TRUE(Unbox<bool>(Invoke(moveNext, harpoon, nullptr, &exception)));
    EXPECT_FALSE(Unbox<bool>(Invoke(moveNext, harpoon, nullptr, &exception)));
    EXPECT_EQ(exception, nullptr);

    // An abstract method without a target has nothing to run.
    EXPECT_EQ(Invoke(moveNext, nullptr, nullptr, &exception), nullptr);
    // The failed call differs from an instance method with a body, which raises
    // NullReferenceException without a target: here there is no implementation to choose at all.
    ASSERT_NE(exception, nullptr);
    EXPECT_EQ(exception->GetClass(), ClassOf<System::MissingMethodException>());

    // A static method's class is set up before the call.
    const MethodRecord* cctor = BrokenSetup::StaticClass()->classConstructor;
    EXPECT_EQ(Invoke(cctor, nullptr, nullptr, &exception), nullptr);
    EXPECT_NE(exception, nullptr);

    // A coroutine step allocates nothing: no frame, result or boundary touches the heap.
    harpoon->shots = 1000000;
    // One call is made before the measurement, so that anything set up on first use is not
    // counted. A million shots are far more than the steps taken, so the enumerator does not run
    // out within the loop. Each step hands back a boxed bool, which must not be allocated anew
    // either.
    Invoke(moveNext, harpoon, nullptr, &exception);
    uint64_t before = TotalAllocatedBytes();
    for (int i = 0; i < 1000; ++i)
        Invoke(moveNext, harpoon, nullptr, &exception);
    EXPECT_EQ(TotalAllocatedBytes(), before);
}

TEST(ManagedInvoke, ConversionUnboxesValueArgumentsAndChecksThem)
{
    Reef* reef = New<Reef>();
    const MethodRecord* sum = FindMethod(Reef::StaticClass(), "Sum", 2);
    System::Exception* exception = nullptr;
    // The arguments are boxed objects here, where Invoke takes raw pointers. Self has the value 1,
    // so the sum is 41.
    System::Object* args[] = {Box<int32_t>(40), Box(ZentuEngine::Space::Self)};
    EXPECT_EQ(Unbox<int32_t>(InvokeWithConversion(sum, reef, args, 2, &exception)), 41);
    EXPECT_EQ(exception, nullptr);
    System::Object* underlying[] = {Box<int32_t>(1), Box<int32_t>(1)}; // an enum takes its underlying type
    EXPECT_EQ(Unbox<int32_t>(InvokeWithConversion(sum, reef, underlying, 2, &exception)), 2);

    // The count is kept apart from the two objects, so that a row can announce fewer arguments
    // than the method has.
    struct Case
    {
        System::Object* first;
        System::Object* second;
        int count;
    };
    const Case bad[] = {
        {Box(1.0f), Box<int32_t>(1), 2},         // wrong value class
        {nullptr, Box<int32_t>(1), 2},           // null for a value
        {Box<int32_t>(1), Box<int32_t>(1), 1},   // count
        {NewString("1"), Box<int32_t>(1), 2},    // a reference for a value
    };
    // Every bad row has to be refused before Sum runs, with null as the result and the same
    // exception class.
    for (const Case& c : bad)
    {
        System::Object* arguments[] = {c.first, c.second};
        EXPECT_EQ(InvokeWithConversion(sum, reef, arguments, c.count, &exception), nullptr);
        ASSERT_NE(exception, nullptr);
        EXPECT_EQ(exception->GetClass(), ClassOf<System::ArgumentException>());
    }
    // Reference parameters are checked too: a boxed number is no String.
    const MethodRecord* fail = FindMethod(Reef::StaticClass(), "Fail", 1);
    System::Object* notAString[] = {Box<int32_t>(3)};
    EXPECT_EQ(InvokeWithConversion(fail, reef, notAString, 1, &exception), nullptr);
    EXPECT_EQ(exception->GetClass(), ClassOf<System::ArgumentException>());
}

TEST(ManagedInvoke, DefaultConstructorsAndDelegates)
{
    Harpoon* harpoon = New<Harpoon>();
    System::Exception* exception = nullptr;
    // New left the object without running its constructor; the 3 shots are what the constructor
    // sets.
    RunDefaultConstructor(harpoon, &exception);
    EXPECT_EQ(harpoon->shots, 3);
    EXPECT_EQ(exception, nullptr);

    harpoon->shots = 10;
    const MethodRecord* fire = FindMethod(Harpoon::StaticClass(), "Fire", 1);
    // This Fire takes the number of shots to use. The combined delegate calls it twice with 2, so
    // 10 goes to 6, and the single one then takes it to 4.
    System::Delegate* once = NewDelegate(HarpoonEvent::StaticClass(), harpoon, fire);
    System::Delegate* twice = System::Delegate::Combine(once, NewDelegate(HarpoonEvent::StaticClass(), harpoon, fire));
    int32_t count = 2;
    void* args[] = {&count};
    InvokeDelegate(twice, args, &exception);
    EXPECT_EQ(harpoon->shots, 6);
    InvokeDelegate(once, args, &exception);
    EXPECT_EQ(harpoon->shots, 4);
}

TEST(ManagedStackTraces, FramesFollowCallsAndFormatAsLines)
{
    Reef* reef = New<Reef>();
    const MethodRecord* depth = FindMethod(Reef::StaticClass(), "Depth", 1);
    // The calls run with 9, 8 and so on down to 0, which is ten. The marker in the invoked method
    // must fill in the frame that Invoke pushed; if it pushed another, the depth would be 11 above
    // the start.
    int32_t levels = 9;
    void* args[] = {&levels};
    int before = ShadowStackDepth();
    System::Exception* exception = nullptr;
    // The invoked frame is completed by the method's marker, then 9 nested calls add one each.
    EXPECT_EQ(Unbox<int32_t>(Invoke(depth, reef, args, &exception)), before + 10);
    EXPECT_EQ(ShadowStackDepth(), before);

    const MethodRecord* trace = FindMethod(Reef::StaticClass(), "Trace", 0);
    std::string text = ToUTF8(static_cast<System::String*>(Invoke(trace, nullptr, nullptr, &exception)));
    EXPECT_EQ(text.rfind("Sea.Reef:Trace () (at ", 0), 0u) << text;
    EXPECT_EQ(text.back(), '\n');

    // The frames give only a class and a method name, yet the line shows the parameter types, so
    // the formatter looks them up in the class record. Without a source file the position is left
    // out altogether.
    StackFrameInfo frames[2] = {{Reef::StaticClass(), "Sum", nullptr, nullptr, 0},
                                {ClassOf<System::Object>(), "ToString", nullptr, "Object.cpp", 7}};
    EXPECT_EQ(FormatStackTrace(frames, 2), "Sea.Reef:Sum (Int32,Space)\nSystem.Object:ToString () (at Object.cpp:7)\n");
}

TEST(ManagedThreads, AttachIsCountedAndTheLastDetachUnregisters)
{
    // The values start as the opposite of what is expected, so a worker that never stored its
    // results would fail the test.
    std::atomic<bool> registeredAfterTwo{false};
    std::atomic<bool> registeredAfterThree{true};
    std::atomic<int> countAfterTwo{0};
    std::thread worker([&] {
        // Attaching again returns the same record and raises its count to 2 and then 3. Two
        // detaches leave 1 and the thread stays registered with the collector; the third takes it
        // out.
        ThreadRecord* first = AttachCurrentThread();
        ThreadRecord* second = AttachCurrentThread();
        ThreadRecord* third = AttachCurrentThread();
        EXPECT_EQ(first, second);
        EXPECT_EQ(second, third);
        EXPECT_EQ(CurrentThread(), first);
        EXPECT_TRUE(GC_thread_is_registered());
        DetachThread(first);
        DetachThread(first);
        countAfterTwo = AttachCount(first);
        registeredAfterTwo = GC_thread_is_registered() != 0;
        // The record is not touched after the last detach; from here on the test asks only about
        // the current thread.
        DetachThread(first);
        registeredAfterThree = GC_thread_is_registered() != 0;
        EXPECT_EQ(CurrentThread(), nullptr);
    });
    worker.join();
    EXPECT_EQ(countAfterTwo, 1);
    EXPECT_TRUE(registeredAfterTwo);
    EXPECT_FALSE(registeredAfterThree);
    EXPECT_TRUE(IsRuntimeMainThread());
    EXPECT_NE(CurrentThread(), nullptr); // the main thread stays attached
}

TEST(ManagedThreads, AThreadThatAllocatesUnattachedIsAttachedAndItsObjectsSurvive)
{
    std::atomic<bool> attached{false};
    std::atomic<bool> intact{false};
    std::thread worker([&] {
        EXPECT_EQ(CurrentThread(), nullptr);
        Reef* mine = New<Reef>(); // attaches this thread first
        attached = CurrentThread() != nullptr;
        // Nothing but this worker's stack refers to the object, and only the object refers to the
        // string. Were the thread not registered, its stack would go unscanned and the strings
        // below could overwrite both.
        mine->tag = NewString("held on a worker's stack");
        CollectGarbage();
        for (int i = 0; i < 20000; ++i)
            NewString("refill");
        intact = ToUTF8(mine->tag) == "held on a worker's stack";
    });
    worker.join();
    EXPECT_TRUE(attached);
    EXPECT_TRUE(intact);
}

namespace
{
// Kept out of line so that the pointers to the new objects live in a frame that is gone before the
// collection starts.
__attribute__((noinline)) void DropShells(int count)
{
    for (int i = 0; i < count; ++i)
        New<Shell>();
}
} // namespace

TEST(ManagedFinalizers, RunOnlyWhenTheMainThreadAsks)
{
    EXPECT_TRUE(Shell::StaticClass()->kind & kClassHasFinalizer);
    EXPECT_FALSE(Reef::StaticClass()->kind & kClassHasFinalizer);
    // Runs what earlier tests left waiting, so that the count taken next belongs to this test
    // alone.
    RunPendingFinalizers();
    int before = Reef::s_Finalized;
    DropShells(500);
    ClobberStack();
    // A collection on another thread finds them unreachable but runs nothing there.
    std::thread collector([] { CollectGarbage(); });
    collector.join();
    // A collection on the main thread also only queues the finalizers: the counter must not move
    // until RunPendingFinalizers is called.
    CollectGarbage();
    EXPECT_EQ(Reef::s_Finalized, before);
    int ran = RunPendingFinalizers();
    EXPECT_GT(ran, 400); // conservative scanning may keep a few
    // The returned number has to agree with the finalizers that really ran, however many objects
    // the scan kept.
    EXPECT_EQ(Reef::s_Finalized, before + ran);
}

TEST(ManagedUnhandledExceptions, HandlersRunInOrderAndAFailingOneDoesNotStopTheOthers)
{
    // Both handlers are static methods, so a null target is allowed here, unlike for an instance
    // method. The failing one is added first, so its exception comes before the counting one has
    // had its turn.
    System::Delegate* failing =
        NewDelegate(ReefEvent::StaticClass(), nullptr, FindMethod(Reef::StaticClass(), "FailingHandler", 2));
    System::Delegate* counting =
        NewDelegate(ReefEvent::StaticClass(), nullptr, FindMethod(Reef::StaticClass(), "OnUnhandled", 2));
    AddUnhandledExceptionHandler(failing);
    AddUnhandledExceptionHandler(counting);
    int before = Reef::s_Handled;
    RaiseUnhandledExceptionEvent(CreateException(CoreImage(), "System", "Exception", "lost"));
    EXPECT_EQ(Reef::s_Handled, before + 1);
    // With the counter removed, the second event reaches only the failing handler and the count
    // stays. Both are taken off again so that later tests do not run into them.
    RemoveUnhandledExceptionHandler(counting);
    RaiseUnhandledExceptionEvent(CreateException(CoreImage(), "System", "Exception", "lost again"));
    EXPECT_EQ(Reef::s_Handled, before + 1);
    RemoveUnhandledExceptionHandler(failing);
    RaiseUnhandledExceptionEvent(nullptr); // nothing to report, nothing happens
}

namespace
{
struct Reported
{
    std::vector<System::Object*> objects;
    int batches = 0;
    int largestBatch = 0;
};

// Called by the walk once for each batch. It appends the pointers to those of earlier batches and
// remembers the largest batch, so that the limit given to BeginLiveness can be checked.
void Collect(System::Object* const* objects, int count, void* userData)
{
    Reported* reported = static_cast<Reported*>(userData);
    reported->objects.insert(reported->objects.end(), objects, objects + count);
    ++reported->batches;
    reported->largestBatch = std::max(reported->largestBatch, count);
}

// Compares by identity, as the walk reports the objects themselves.
bool Contains(const Reported& reported, const System::Object* object)
{
    for (System::Object* candidate : reported.objects)
    {
        if (candidate == object)
            return true;
    }
    return false;
}
} // namespace

TEST(ManagedLiveness, ReportsFilterInstancesReachableFromRootsAndStatics)
{
    using System::Collections::Generic::List;
    // root -> list -> three engine objects; root -> reef -> transform; a static -> diver.
    auto* root = New<Reef>();
    auto* list = New<List<ZentuEngine::Object*>>();
    auto* a = New<ZentuEngine::Transform>();
    auto* b = New<Diver>();
    auto* c = New<ZentuEngine::Object>();
    list->Add(a);
    list->Add(b);
    list->Add(c);
    root->tag = NewString("root");
    auto* chained = New<Reef>();
    auto* viaChain = New<ZentuEngine::Transform>();
    root->link = chained;
    // The cast only stores a reference in the field; the object behind it is not used as a Reef.
    chained->link = reinterpret_cast<Reef*>(viaChain); // any reference counts, whatever the field's type
    // The whole path ends up as root, chained, holder, list, and then a, b and c. The walk
    // therefore has to pass through ordinary objects, a harpoon and the list's item array to reach
    // them.
    auto* holder = New<Harpoon>();
    holder->next = reinterpret_cast<Harpoon*>(list);
    root->link->tag = nullptr;
    root->tag = NewString("kept");
    auto* anchored = New<Diver>();
    auto* anchor = New<Reef>();
    anchor->link = reinterpret_cast<Reef*>(anchored);
    // Gives the walk from the statics a way to anchored, which root does not reach.
    Reef::s_Anchor = anchor;
    // The local variable keeps the object alive for the collector, but it is no root of the walk,
    // so the object must not be reported.
    auto* unreachable = New<ZentuEngine::Transform>();

    // The list hangs off the reef through a harpoon.
    chained->tag = reinterpret_cast<System::String*>(holder);

    Reported fromRoot;
    // The arguments are the class to report, the largest batch, the callback and the pointer
    // handed to it. Five matches with at most two in a batch need at least three calls.
    LivenessState* state = BeginLiveness(ZentuEngine::Object::StaticClass(), 2, &Collect, &fromRoot);
    ASSERT_NE(state, nullptr);
    LivenessFromRoot(root, state);
    // A null root adds nothing and does no harm to the walk in progress.
    LivenessFromRoot(nullptr, state);
    EndLiveness(state);
    // The harpoon is among the expected objects although it only serves as a link, because its
    // class also passes the filter.
    for (System::Object* expected : {static_cast<System::Object*>(a), static_cast<System::Object*>(b),
                                     static_cast<System::Object*>(c), static_cast<System::Object*>(viaChain),
                                     static_cast<System::Object*>(holder)})
        EXPECT_TRUE(Contains(fromRoot, expected));
    EXPECT_FALSE(Contains(fromRoot, anchored));
    EXPECT_FALSE(Contains(fromRoot, unreachable));
    EXPECT_FALSE(Contains(fromRoot, root)); // not of the filter class
    // The three items, the transform on the chain and the harpoon make five; an object reported
    // twice would raise the number.
    EXPECT_EQ(fromRoot.objects.size(), 5u); // each once
    EXPECT_LE(fromRoot.largestBatch, 2);

    Reported fromStatics;
    state = BeginLiveness(ZentuEngine::Object::StaticClass(), 100, &Collect, &fromStatics);
    LivenessFromStatics(state);
    EndLiveness(state);
    EXPECT_TRUE(Contains(fromStatics, anchored));
    EXPECT_FALSE(Contains(fromStatics, unreachable));
    // Cleared so that the static does not keep these objects alive for the tests that follow.
    Reef::s_Anchor = nullptr;

    // Without a class to filter by there is no state to begin, and ending a null state is allowed,
    // so callers need no check of their own.
    EXPECT_EQ(BeginLiveness(nullptr, 10, &Collect, &fromStatics), nullptr);
    EndLiveness(nullptr);
}

TEST(ManagedDomain, RemembersTheStartSettingsAndKeepsOneRootDomain)
{
    SetConfigurationFolder("/bundle/Data/Managed");
    // A null folder is stored as an empty string, so DataFolder never has to return null here.
    SetDataFolder(nullptr);
    const char* arguments[] = {"", "-headless"};
    SetCommandLine(2, arguments, nullptr);
    SetUnhandledExceptionPolicy(0);
    DomainRecord* domain = CreateRootDomain("Zentu Root");
    ASSERT_NE(domain, nullptr);
    EXPECT_STREQ(domain->name, "Zentu Root");
    // A second call returns the domain that exists and ignores the new name.
    EXPECT_EQ(CreateRootDomain("Another"), domain);
    EXPECT_STREQ(domain->name, "Zentu Root");
    EXPECT_EQ(CurrentDomain(), domain);
    EXPECT_STREQ(ConfigurationFolder(), "/bundle/Data/Managed");
    EXPECT_STREQ(DataFolder(), "");
    EXPECT_EQ(CommandLineArgumentCount(), 2);
    EXPECT_STREQ(CommandLineArgument(1), "-headless");
    // The index 2 is one past the last argument and -1 lies before the first; both give null
    // instead of reading outside the list.
    EXPECT_EQ(CommandLineArgument(2), nullptr);
    EXPECT_EQ(CommandLineArgument(-1), nullptr);
    EXPECT_EQ(UnhandledExceptionPolicy(), 0);
}

// Belongs at the end of the file: the runtime stays shut down, so a test placed after it would
// find no working one.
TEST(ManagedShutdown, RunsTheFinalizersOfEvenReachableObjects)
{
    RunPendingFinalizers();
    int before = Reef::s_Finalized;
    // The strong handle keeps the object reachable, so an ordinary collection would not queue its
    // finalizer; the shutdown has to run it all the same.
    uint32_t kept = NewGCHandle(New<Shell>(), GCHandleKind::Strong);
    ShutdownRuntime();
    EXPECT_TRUE(IsRuntimeShutDown());
    // At least one more, not exactly one, as objects that a conservative scan kept in earlier
    // tests may be finalized here too.
    EXPECT_GE(Reef::s_Finalized, before + 1);
    ShutdownRuntime(); // once only
    // Freeing a handle must still work after the shutdown.
    FreeGCHandle(kept);
}
