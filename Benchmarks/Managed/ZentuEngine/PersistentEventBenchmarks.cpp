// A persistent event with 10 listeners (5 saved, 5 subscribed at run time) invoked over and over,
// beside the runtime's own multicast delegate calling the same 10 methods: after the first
// invocation the event should allocate nothing (no argument), or one box per invocation (an int
// argument). Each managed benchmark reports the managed bytes it allocated per invocation.
#include <benchmark/benchmark.h>

#include "Managed/ZentuEngine/ZentuEvent.h"
#include "Platform/ManagedRuntime/Image.h"
#include "Platform/ManagedRuntime/Invoke.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"

// Comes before the class registration below, which names this image.
ZM_DECLARE_IMAGE(EventBenchScriptsImage);
ZM_DEFINE_IMAGE(EventBenchScriptsImage, "EventBenchScripts");

// An engine object whose methods count the calls they get.
class EventBenchCounter : public ZentuEngine::Object
{
    ZM_CLASS(EventBenchCounter, ZentuEngine::Object)
public:
    // Tick and Add leave their evidence here. After timing, the benchmarks compare the fields with
    // the exact number of calls expected, so a listener that was skipped or called twice shows up
    // as an error.
    int32_t calls;
    int32_t total;

    void Tick() { ++calls; }
    void Add(int32_t value) { total += value; }
};
// AddListeners and TenDelegateChain look the methods up by the strings "Tick" and "Add", so a
// rename here must be carried over to the benchmarks.
ZM_BEGIN_CLASS(EventBenchCounter, EventBenchScriptsImage, "Reef", "EventBenchCounter")
ZM_FIELD(calls, zm::FieldAttr::Public)
ZM_FIELD(total, zm::FieldAttr::Public)
ZM_METHOD(Tick, zm::MethodAttr::Public)
ZM_METHOD(Add, zm::MethodAttr::Public)
ZM_END_CLASS()

namespace
{
using namespace ZentuEngine::Events;
// Must stay even: AddListeners halves it for each kind of listener, while the final checks
// multiply by the whole.
constexpr int kListeners = 10;

// Only its address is used. It makes m_CachedPtr non-null in a counter that has no native object
// behind it.
int g_NativeStandIn;

// Called first in each benchmark, because it also starts the runtime that the later zm::New calls
// need. A fresh counter per run keeps earlier calls out of the final check.
EventBenchCounter* NewCounter()
{
    if (!zm::IsRuntimeInitialized())
        zm::InitializeRuntime();
    auto* counter = zm::New<EventBenchCounter>();
    counter->m_InstanceID = 1;
    counter->m_CachedPtr = &g_NativeStandIn;
    return counter;
}

// Half the listeners saved, half subscribed; all on the counter's method of that name.
template <class Event, class Callback>
void AddListeners(Event* event, EventBenchCounter* counter, const char* method, ListenerMode savedMode)
{
    // One record serves all the subscribed delegates. The saved listeners get only the object and
    // the method's name, and are bound by the first Invoke.
    const zm::MethodRecord* record = zm::FindMethod(EventBenchCounter::StaticClass(), method, -1);
    for (int i = 0; i < kListeners / 2; ++i)
    {
        auto* listener = zm::New<SavedListener>();
        // Runs before the fields are filled, so it can't overwrite them.
        listener->ctor();
        listener->listenerObject = counter;
        listener->functionName = zm::NewString(method);
        // The mode has to suit the method: NoArgument for Tick, FromEvent for Add, which takes the
        // invoked value.
        listener->argumentMode = savedMode;
        event->savedListeners->listeners->Add(listener);
        // The cast holds because the delegate is created with Callback's own class.
        event->Subscribe(static_cast<Callback*>(zm::NewDelegate(Callback::StaticClass(), counter, record)));
    }
}

// Combine returns the joined chain rather than changing its input, so the result is assigned back
// each time. Starting from null, ten rounds give ten entries, all for the same counter and method.
System::Delegate* TenDelegateChain(EventBenchCounter* counter, const char* method, zm::ClassRecord* delegateClass)
{
    const zm::MethodRecord* record = zm::FindMethod(EventBenchCounter::StaticClass(), method, -1);
    System::Delegate* chain = nullptr;
    for (int i = 0; i < kListeners; ++i)
        chain = System::Delegate::Combine(chain, zm::NewDelegate(delegateClass, counter, record));
    return chain;
}

void BM_PersistentEventTenListeners(benchmark::State& state)
{
    EventBenchCounter* counter = NewCounter();
    auto* event = zm::New<ZentuEvent>();
    event->ctor();
    AddListeners<ZentuEvent, EventCallback>(event, counter, "Tick", ListenerMode::NoArgument);
    event->Invoke(); // binds the saved listeners and builds the snapshot
    // Read after the warm-up, so binding and the snapshot are left out of the figure.
    uint64_t bytesBefore = zm::TotalAllocatedBytes();
    for (auto _ : state)
        event->Invoke();
    state.counters["managed_bytes_per_invoke"] =
        double(zm::TotalAllocatedBytes() - bytesBefore) / double(state.iterations());
    // The extra one is the warm-up: 1000 iterations must give 10 * 1001 = 10010 calls.
    if (counter->calls != kListeners * (state.iterations() + 1))
        state.SkipWithError("a listener was not called");
}
BENCHMARK(BM_PersistentEventTenListeners);

void BM_DelegateChainTenMethodsPeer(benchmark::State& state)
{
    EventBenchCounter* counter = NewCounter();
    System::Delegate* chain = TenDelegateChain(counter, "Tick", EventCallback::StaticClass());
    // Tick takes no argument; the single null is there because a C++ array can't have zero length.
    void* none[1] = {nullptr};
    System::Exception* exception = nullptr;
    uint64_t bytesBefore = zm::TotalAllocatedBytes();
    for (auto _ : state)
        zm::InvokeDelegate(chain, none, &exception);
    state.counters["managed_bytes_per_invoke"] =
        double(zm::TotalAllocatedBytes() - bytesBefore) / double(state.iterations());
    // No warm-up call was made here, so the count is exactly ten per iteration.
    if (counter->calls != kListeners * state.iterations())
        state.SkipWithError("a method was not called");
}
BENCHMARK(BM_DelegateChainTenMethodsPeer);

void BM_PersistentIntEventTenListeners(benchmark::State& state)
{
    EventBenchCounter* counter = NewCounter();
    auto* event = zm::New<ZentuEventOf<int32_t>>();
    event->ctor();
    AddListeners<ZentuEventOf<int32_t>, EventCallbackOf<int32_t>>(event, counter, "Add", ListenerMode::FromEvent);
    event->Invoke(1);
    uint64_t bytesBefore = zm::TotalAllocatedBytes();
    for (auto _ : state)
        event->Invoke(1);
    state.counters["managed_bytes_per_invoke"] =
        double(zm::TotalAllocatedBytes() - bytesBefore) / double(state.iterations());
    // Each Invoke(1) adds 1 through each of ten listeners, so the total checks both the number of
    // calls and the value passed on.
    if (counter->total != kListeners * (state.iterations() + 1))
        state.SkipWithError("a listener was not called");
}
BENCHMARK(BM_PersistentIntEventTenListeners);

void BM_DelegateChainTenIntMethodsPeer(benchmark::State& state)
{
    EventBenchCounter* counter = NewCounter();
    System::Delegate* chain = TenDelegateChain(counter, "Add", EventCallbackOf<int32_t>::StaticClass());
    int32_t one = 1;
    // The slot holds the address of the integer, so one array built before the loop serves each
    // call and the caller makes no box.
    void* arguments[2] = {&one, nullptr};
    System::Exception* exception = nullptr;
    uint64_t bytesBefore = zm::TotalAllocatedBytes();
    for (auto _ : state)
        zm::InvokeDelegate(chain, arguments, &exception);
    state.counters["managed_bytes_per_invoke"] =
        double(zm::TotalAllocatedBytes() - bytesBefore) / double(state.iterations());
    if (counter->total != kListeners * state.iterations())
        state.SkipWithError("a method was not called");
}
BENCHMARK(BM_DelegateChainTenIntMethodsPeer);
} // namespace
