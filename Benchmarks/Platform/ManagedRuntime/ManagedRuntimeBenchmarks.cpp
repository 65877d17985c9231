// The managed runtime's hot paths beside the C++ peers that do the same work, in one run: object
// creation beside malloc and free, a string from UTF-8 beside std::u16string, class lookup by
// (namespace, name) beside std::unordered_map, checked element access beside std::vector::at, the
// collector's pause with 100,000 and 1,000,000 live objects; and the execution services: invoking an
// empty method beside a direct virtual call, raising and catching beside a C++ throw, the bytes a
// coroutine step allocates, capturing ten frames, and the liveness walk over 100,000 objects.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "Platform/ManagedRuntime/Array.h"
#include "Platform/ManagedRuntime/CoreLibrary.h"
#include "Platform/ManagedRuntime/Exception.h"
#include "Platform/ManagedRuntime/GCHandle.h"
#include "Platform/ManagedRuntime/Invoke.h"
#include "Platform/ManagedRuntime/Liveness.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"
#include "Platform/ManagedRuntime/StackTrace.h"
#include "Runtime/Core/Utilities/StartupCallbacks.h"

namespace
{
// A small managed class: three fields after the header, 40 bytes.
class Fish : public System::Object
{
    ZM_CLASS(Fish, System::Object)
public:
    Fish* next;
    float depth;
    int32_t kind;
    System::String* name;

    virtual void Idle() {}
    bool MoveNext() { return true; }
    void Dive(int levels, std::string* trace);
};

ZM_DEFINE_IMAGE(BenchmarkImage, "Benchmark");
} // namespace

ZM_BEGIN_CLASS(Fish, BenchmarkImage, "Reef", "Fish")
    ZM_FIELD(next, zm::FieldAttr::Public)
    ZM_FIELD(depth, zm::FieldAttr::Public)
    ZM_FIELD(kind, zm::FieldAttr::Public)
    ZM_FIELD(name, zm::FieldAttr::Public)
    ZM_METHOD(Idle, zm::MethodAttr::Public | zm::MethodAttr::Virtual)
    ZM_METHOD(MoveNext, zm::MethodAttr::Public)
ZM_END_CLASS()

// Nine nested managed frames under the invoked one, then the capture: ten frames in all.
void Fish::Dive(int levels, std::string* trace)
{
    ZM_FRAME();
    if (levels > 1)
        return Dive(levels - 1, trace);
    zm::StackFrameInfo frames[16];
    int count = zm::CaptureStackFrames(frames, 16);
    *trace = zm::FormatStackTrace(frames, count);
}

namespace
{
constexpr size_t kHeapBytes = size_t(64) << 20;

InitCleanupRegistration s_StartRuntime([](void*) {
    zm::InitializeRuntime();
    zm::ExpandHeap(kHeapBytes); // the pre-expanded heap the creation goal is stated for
}, nullptr);

// The first pass through fresh heap pages pays the kernel's page faults (about 0.5 us per object
// here); a running game allocates from pages it has touched before, so measure that state.
void TouchHeap()
{
    zm::ClassRecord* klass = Fish::StaticClass();
    for (size_t i = 0; i < kHeapBytes / sizeof(Fish); ++i)
        benchmark::DoNotOptimize(zm::NewObject(klass));
    zm::CollectGarbage();
}

void NewObject(benchmark::State& state)
{
    TouchHeap();
    zm::ClassRecord* klass = Fish::StaticClass();
    for (auto _ : state)
        benchmark::DoNotOptimize(zm::NewObject(klass));
    state.counters["collections"] = double(zm::CollectionCount());
}
BENCHMARK(NewObject);

void MallocAndFree(benchmark::State& state)
{
    for (auto _ : state)
    {
        void* memory = std::calloc(1, sizeof(Fish)); // cleared, like a new managed object
        benchmark::DoNotOptimize(memory);
        std::free(memory);
    }
}
BENCHMARK(MallocAndFree);

constexpr const char kText[] = "Diver swims deep"; // 16 characters

void StringFromUTF8(benchmark::State& state)
{
    TouchHeap();
    for (auto _ : state)
        benchmark::DoNotOptimize(zm::NewString(kText, 16));
}
BENCHMARK(StringFromUTF8);

void U16StringFromUTF8(benchmark::State& state)
{
    for (auto _ : state)
    {
        // The same widening of ASCII bytes into UTF-16 units, into a heap block (16 units do not fit
        // the small-string buffer).
        std::u16string text(kText, kText + 16);
        benchmark::DoNotOptimize(text.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(U16StringFromUTF8);

// The names looked up: every class of the core library, in turn.
struct Name
{
    std::string namespaze;
    std::string name;
};

std::vector<Name> CoreNames()
{
    std::vector<Name> names;
    zm::ImageRecord* image = zm::CoreImage();
    for (uint32_t i = 0; i < zm::ClassCount(image); ++i)
    {
        zm::ClassRecord* klass = zm::ClassAt(image, i);
        if (klass->declaringType == nullptr)
            names.push_back({klass->namespaze, klass->name});
    }
    return names;
}

void FindClassByName(benchmark::State& state)
{
    std::vector<Name> names = CoreNames();
    size_t i = 0;
    for (auto _ : state)
    {
        const Name& name = names[i++ % names.size()];
        benchmark::DoNotOptimize(zm::FindClass(zm::CoreImage(), name.namespaze.c_str(), name.name.c_str()));
    }
}
BENCHMARK(FindClassByName);

struct PairHash
{
    size_t operator()(const std::pair<std::string_view, std::string_view>& key) const
    {
        return std::hash<std::string_view>()(key.first) * 31 + std::hash<std::string_view>()(key.second);
    }
};

void UnorderedMapByName(benchmark::State& state)
{
    std::vector<Name> names = CoreNames();
    std::unordered_map<std::pair<std::string_view, std::string_view>, zm::ClassRecord*, PairHash> map;
    for (const Name& name : names)
        map[{name.namespaze, name.name}] = zm::FindClass(zm::CoreImage(), name.namespaze.c_str(), name.name.c_str());
    size_t i = 0;
    for (auto _ : state)
    {
        const Name& name = names[i++ % names.size()];
        // The same inputs as the runtime gets: two C strings, measured and hashed on each lookup.
        auto found = map.find({std::string_view(name.namespaze.c_str()), std::string_view(name.name.c_str())});
        benchmark::DoNotOptimize(found->second);
    }
}
BENCHMARK(UnorderedMapByName);

constexpr int kElements = 1024;

void ArrayElementSum(benchmark::State& state)
{
    auto* values = zm::Array<float>::New(kElements);
    for (int i = 0; i < kElements; ++i)
        (*values)[i] = float(i);
    for (auto _ : state)
    {
        float sum = 0;
        for (int i = 0; i < kElements; ++i)
            sum += (*values)[i];
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kElements);
}
BENCHMARK(ArrayElementSum);

void VectorAtSum(benchmark::State& state)
{
    std::vector<float> values(kElements);
    for (int i = 0; i < kElements; ++i)
        values[size_t(i)] = float(i);
    for (auto _ : state)
    {
        float sum = 0;
        for (int i = 0; i < kElements; ++i)
            sum += values.at(size_t(i));
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kElements);
}
BENCHMARK(VectorAtSum);

// A full collection with a chain of live objects (each with a name string) held by one handle.
void CollectionPause(benchmark::State& state)
{
    int64_t live = state.range(0);
    Fish* head = zm::New<Fish>();
    uint32_t handle = zm::NewGCHandle(head, zm::GCHandleKind::Strong);
    Fish* current = head;
    for (int64_t i = 1; i < live; ++i)
    {
        Fish* fish = zm::New<Fish>();
        fish->kind = int32_t(i);
        current->next = fish;
        current = fish;
    }
    zm::CollectGarbage();
    for (auto _ : state)
        zm::CollectGarbage();
    state.counters["heapMiB"] = double(zm::HeapSize()) / (1 << 20);
    zm::FreeGCHandle(handle);
    zm::CollectGarbage();
}
BENCHMARK(CollectionPause)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

void InvokeEmptyMethod(benchmark::State& state)
{
    Fish* fish = zm::New<Fish>();
    const zm::MethodRecord* idle = zm::FindMethod(Fish::StaticClass(), "Idle", 0);
    System::Exception* exception = nullptr;
    for (auto _ : state)
        benchmark::DoNotOptimize(zm::Invoke(idle, fish, nullptr, &exception));
}
BENCHMARK(InvokeEmptyMethod);

void DirectVirtualCall(benchmark::State& state)
{
    Fish* fish = zm::New<Fish>();
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(fish); // hides the dynamic type, so the call stays virtual
        fish->Idle();
        benchmark::ClobberMemory();
    }
}
BENCHMARK(DirectVirtualCall);

void RaiseAndCatch(benchmark::State& state)
{
    for (auto _ : state)
    {
        try
        {
            zm::RaiseException("System", "InvalidOperationException", "no fish here");
        }
        catch (const zm::ManagedException& exception)
        {
            benchmark::DoNotOptimize(exception.Exception());
        }
    }
}
BENCHMARK(RaiseAndCatch);

void CppThrowAndCatch(benchmark::State& state)
{
    for (auto _ : state)
    {
        try
        {
            throw std::runtime_error("no fish here"); // allocates its message like the managed one
        }
        catch (const std::runtime_error& error)
        {
            benchmark::DoNotOptimize(error.what());
        }
    }
}
BENCHMARK(CppThrowAndCatch);

// A coroutine step: an invoked MoveNext returning bool. The counter is the heap bytes per step.
void MoveNextInvoke(benchmark::State& state)
{
    Fish* fish = zm::New<Fish>();
    const zm::MethodRecord* moveNext = zm::FindMethod(Fish::StaticClass(), "MoveNext", 0);
    System::Exception* exception = nullptr;
    uint64_t before = zm::TotalAllocatedBytes();
    for (auto _ : state)
        benchmark::DoNotOptimize(zm::Invoke(moveNext, fish, nullptr, &exception));
    state.counters["bytesPerStep"] = double(zm::TotalAllocatedBytes() - before) / double(state.iterations());
}
BENCHMARK(MoveNextInvoke);

void CaptureTenFrames(benchmark::State& state)
{
    Fish* fish = zm::New<Fish>();
    std::string trace;
    for (auto _ : state)
    {
        zm::FrameMarker invoked(Fish::StaticClass(), "Dive", nullptr, 0);
        fish->Dive(9, &trace);
        benchmark::DoNotOptimize(trace.data());
    }
}
BENCHMARK(CaptureTenFrames);

void CountReported(System::Object* const*, int count, void* userData)
{
    *static_cast<int64_t*>(userData) += count;
}

// The walk from one root over a chain of 100,000 objects, every one of the filter class.
void LivenessWalk(benchmark::State& state)
{
    Fish* head = zm::New<Fish>();
    uint32_t handle = zm::NewGCHandle(head, zm::GCHandleKind::Strong);
    Fish* current = head;
    for (int i = 1; i < 100000; ++i)
    {
        Fish* fish = zm::New<Fish>();
        current->next = fish;
        current = fish;
    }
    int64_t reported = 0;
    for (auto _ : state)
    {
        zm::LivenessState* walk = zm::BeginLiveness(Fish::StaticClass(), 1024, &CountReported, &reported);
        zm::LivenessFromRoot(head, walk);
        zm::EndLiveness(walk);
    }
    state.counters["objects"] = double(reported) / double(state.iterations());
    zm::FreeGCHandle(handle);
}
BENCHMARK(LivenessWalk)->Unit(benchmark::kMillisecond);
} // namespace
