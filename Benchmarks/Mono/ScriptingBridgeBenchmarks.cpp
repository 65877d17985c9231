// The bridge's per-call paths, each beside its peer in one run:
// - the wrapper of an engine object that has one (one load, no lock) beside the first creation of a
//   wrapper (allocation, class table, registry lock, GC handle; the wrapper is detached again);
// - a managed string to an engine UTF-8 string (one temporary buffer and the result) beside the
//   runtime's own conversion into a std::string;
// - a per-frame invocation of a common method (no lookup) beside the same call that first looks the
//   method up by name.
#include <vector>

#include <benchmark/benchmark.h>

#include "Benchmarks/Mono/BenchmarkScriptingBridge.h"
#include "Benchmarks/Support/AllocationCounter.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoModuleClasses.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Mono/ScriptingRuntime.h"
#include "Runtime/Mono/ScriptingWrapper.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/Component.h"
#include "Runtime/Objects/ManagerSlots.h"
#include "Runtime/Objects/ObjectModelStartup.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Objects/ObjectsModuleClasses.h"

namespace
{
// Objects handled per iteration by the two wrapper benchmarks. It also scales their item count, so
// the reported rate is per object: 500 iterations count as 500,000 items.
constexpr int kObjects = 1000;

void EnsureBridge()
{
    static bool ready = false;
    if (ready)
        return;
    ready = true;
    StartBenchmarkScriptingBridge({&RegisterObjectsModuleClasses, &RegisterMonoModuleClasses});
}

// The vector holds plain pointers and does not own the components, so the caller has to pass them
// to DeleteAll at the end.
std::vector<Object*> NewComponents()
{
    std::vector<Object*> objects;
    for (int i = 0; i < kObjects; ++i)
    {
        Object* object = ProduceObject(kClassComponent, 0, kMemBaseObject, kCreateObjectDefault);
        objects.push_back(object);
    }
    return objects;
}

void DeleteAll(const std::vector<Object*>& objects)
{
    for (Object* object : objects)
        DeleteObject(object);
}

void BM_WrapperOfBoundObject(benchmark::State& state)
{
    EnsureBridge();
    std::vector<Object*> objects = NewComponents();
    // Each object gets its wrapper ahead of the timing, so the measured calls find an existing
    // one.
    for (Object* object : objects)
        GetOrCreateScriptingWrapper(object);
    {
        // The inner block ends the counter's lifetime with the loop, which leaves the wrappers
        // made above and the deletion below outside it.
        AllocationCounter allocations(state, "allocs/object", kObjects);
        for (auto _ : state)
            for (Object* object : objects)
                benchmark::DoNotOptimize(GetOrCreateScriptingWrapper(object));
    }
    state.SetItemsProcessed(state.iterations() * kObjects);
    DeleteAll(objects);
}
BENCHMARK(BM_WrapperOfBoundObject);

void BM_WrapperFirstCreationPeer(benchmark::State& state)
{
    EnsureBridge();
    std::vector<Object*> objects = NewComponents();
    {
        AllocationCounter allocations(state, "allocs/object", kObjects);
        for (auto _ : state)
        {
            for (Object* object : objects)
                benchmark::DoNotOptimize(GetOrCreateScriptingWrapper(object));
            state.PauseTiming();
            // Without this detaching, the next iteration would find the wrappers again and measure
            // the path of BM_WrapperOfBoundObject. It runs with the timer stopped, though still
            // within the counter's lifetime.
            for (Object* object : objects)
                object->SetScriptingObject(nullptr);
            state.ResumeTiming();
        }
    }
    state.SetItemsProcessed(state.iterations() * kObjects);
    DeleteAll(objects);
}
BENCHMARK(BM_WrapperFirstCreationPeer);

System::String* BenchmarkString()
{
    // The escapes are the UTF-8 bytes of two accented letters, two bytes each, so the conversions
    // also meet characters outside ASCII. The space after the last escape matters: a hexadecimal
    // digit there would be read as part of it.
    return CreateScriptingString("Diver/Harpoon/Spear \xC3\xBC\xC3\xA9 the string a script hands to a native call");
}

void BM_ScriptingStringToUTF8(benchmark::State& state)
{
    EnsureBridge();
    System::String* string = BenchmarkString();
    AllocationCounter allocations(state);
    for (auto _ : state)
    {
        EngineString text = ScriptingStringToUTF8(string);
        benchmark::DoNotOptimize(text.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_ScriptingStringToUTF8);

// Runs the loop of BM_ScriptingStringToUTF8 on the same text, so the two differ in the converter
// and the result type.
void BM_RuntimeToUTF8Peer(benchmark::State& state)
{
    EnsureBridge();
    System::String* string = BenchmarkString();
    AllocationCounter allocations(state);
    for (auto _ : state)
    {
        std::string text = zm::ToUTF8(string);
        benchmark::DoNotOptimize(text.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_RuntimeToUTF8Peer);

void BM_InvokeCommonMethod(benchmark::State& state)
{
    EnsureBridge();
    ScriptingMethodRef method = GetScriptingManager().GetCommonClasses().attributeHelperEngine_CheckIsEditorScript;
    System::Object* type = GetScriptingTypeObject(GetScriptingManager().GetCommonClasses().monoBehaviour);
    // Taken after the method and type are fetched, so lookups during set-up are not counted.
    uint64_t lookups = GetScriptingNameLookupCount();
    for (auto _ : state)
    {
        // Arguments are added to the invocation, so each call starts from a new one.
        ScriptingInvocation invocation(method);
        invocation.AddObjectArgument(type);
        benchmark::DoNotOptimize(invocation.InvokeDiscardingException());
    }
    // Lookups made in the loop, averaged: 1,000 of them over 1,000 iterations would give 1.
    state.counters["lookups/iter"] = double(GetScriptingNameLookupCount() - lookups) / double(state.iterations());
}
BENCHMARK(BM_InvokeCommonMethod);

void BM_InvokeLookingUpByNamePeer(benchmark::State& state)
{
    EnsureBridge();
    System::Object* type = GetScriptingTypeObject(GetScriptingManager().GetCommonClasses().monoBehaviour);
    uint64_t lookups = GetScriptingNameLookupCount();
    for (auto _ : state)
    {
        ScriptingInvocation invocation;
        // Repeats the search by name in each iteration. Argument and call match
        // BM_InvokeCommonMethod, so the difference in time is the price of the lookup.
        invocation.InitWithMethodName("ZentuEngine.dll", "ZentuEngine", "AttributeHelperEngine", "CheckIsEditorScript");
        invocation.AddObjectArgument(type);
        benchmark::DoNotOptimize(invocation.InvokeDiscardingException());
    }
    state.counters["lookups/iter"] = double(GetScriptingNameLookupCount() - lookups) / double(state.iterations());
}
BENCHMARK(BM_InvokeLookingUpByNamePeer);
} // namespace
