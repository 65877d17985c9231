// Coroutines and the list-form queries, beside native peers doing the same work in the same run:
// - 10,000 coroutines yielding null, stepped by the delayed-call pass after Update, beside 10,000
//   native delayed calls that call a virtual step and queue themselves again. Counters: ns per step,
//   engine allocations and collector bytes per step (goal: only the delayed-call node).
// - A component query into a managed list (8 matches) beside the same walk into a reused vector of
//   wrappers; counters: engine allocations and collector bytes per query in the steady state (goal 0).
// - FindObjectsOfType with 249 results beside the same collection into a heap vector; counter: engine
//   allocations per call besides the result array (goal 0: the candidates stay on the stack).
#include <gc.h>

#include <vector>

#include <benchmark/benchmark.h>

#include "Benchmarks/Mono/BenchmarkScriptingBridge.h"
#include "Managed/ZentuEngine/Component.h"
#include "Platform/ManagedRuntime/Interfaces.h"
#include "Platform/ManagedRuntime/List.h"
#include "Runtime/Core/Memory/Memory.h"
#include "Runtime/Mono/Coroutine.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoModuleClasses.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/ScriptingRuntime.h"
#include "Runtime/Mono/ScriptingUtilities.h"
#include "Runtime/Mono/ScriptingWrapper.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/ComponentRules.h"
#include "Runtime/Objects/DelayedCallManager.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/ManagerSlots.h"
#include "Runtime/Objects/ObjectDestruction.h"
#include "Runtime/Objects/ObjectModelStartup.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Objects/ObjectsModuleClasses.h"

// Defines a small script image with an endless enumerator and an empty behaviour, then times three
// kinds of scripting work beside native code of the same shape. Each benchmark starts the bridge
// if needed, builds its game objects, takes a snapshot of the allocation totals, runs the timed
// loop and reports the differences before it destroys the objects. The stepping pair also shares a
// hand-driven clock, which has to move before every delayed-call pass. Objects must not outlive
// their benchmark, because later ones search the same object registry.
ZM_DECLARE_IMAGE(CoroutineBenchScriptsImage);
ZM_DEFINE_IMAGE(CoroutineBenchScriptsImage, "CoroutineBenchScripts");

// An enumerator that never ends and always yields null.
class DriftRoutine : public System::Object
{
    ZM_CLASS(DriftRoutine, System::Object)
public:
    int32_t steps;
    // Returning true keeps the routine alive, so the number of queued steps stays the same from
    // pass to pass.
    bool MoveNext()
    {
        ++steps;
        return true;
    }
    // A null current value asks for no particular wait, so the routine goes on in the next frame.
    System::Object* get_Current() { return nullptr; }
    void Reset() {}
};
// The interface and its three methods are registered here because the runtime knows a class
// through this record and not through the C++ declaration.
ZM_BEGIN_CLASS(DriftRoutine, CoroutineBenchScriptsImage, "", "DriftRoutine")
ZM_IMPLEMENTS(System::Collections::IEnumerator)
ZM_FIELD(steps, zm::FieldAttr::Public)
ZM_METHOD(MoveNext, zm::MethodAttr::Public | zm::MethodAttr::Virtual)
ZM_METHOD(get_Current, zm::MethodAttr::Public | zm::MethodAttr::Virtual)
ZM_METHOD(Reset, zm::MethodAttr::Public | zm::MethodAttr::Virtual)
ZM_END_CLASS()

class KelpScript : public ZentuEngine::MonoBehaviour
{
    ZM_CLASS(KelpScript, ZentuEngine::MonoBehaviour)
};
// No methods are registered, so the components add no script callbacks of their own to the
// measured work.
ZM_BEGIN_CLASS(KelpScript, CoroutineBenchScriptsImage, "", "KelpScript")
ZM_END_CLASS()

namespace
{
constexpr int kCoroutines = 10000;
constexpr int kQueryMatches = 8;
constexpr int kFindResults = 249;

// Stands in for the game clock: RunUpdatePass advances it and ReadClocks hands out a copy.
GameClockValues s_Clocks = {0.0, 0.0, 0.0, 1};
GameClockValues ReadClocks()
{
    return s_Clocks;
}

// Called first by every benchmark here; the flag turns all calls after the first into a plain
// return.
void EnsureBridge()
{
    static bool ready = false;
    if (ready)
        return;
    ready = true;
    StartBenchmarkScriptingBridge({&RegisterObjectsModuleClasses, &RegisterMonoModuleClasses},
                                  {"CoroutineBenchScripts.dll"});
    // The manager can be produced only after the bridge has registered its class, and it must be
    // in its slot before the first call is scheduled or RunUpdatePass is used.
    SetManagerInSlot(kDelayedCallManagerSlot, static_cast<DelayedCallManager*>(ProduceObject(
                                                  kClassDelayedCallManager, 0, kMemBaseObject, kCreateObjectDefault)));
    SetGameClockReader(&ReadClocks);
    CreateMonoScriptForClass(KelpScript::StaticClass());
}

// The native component class is the same for all scripts; the class record passed beside it
// decides which script the component runs.
MonoBehaviour& NewKelp(GameObject& gameObject)
{
    return *static_cast<MonoBehaviour*>(AddComponent(
        gameObject, kClassMonoBehaviour, reinterpret_cast<ScriptingClassPtr>(KelpScript::StaticClass()), nullptr));
}

// One frame's pass after the Update behaviours.
void RunUpdatePass()
{
    // The clock moves before the pass, so calls queued with kWaitForNextFrame during the previous
    // pass meet a new frame. Three passes add 3 to the frame count and about 0.06 to the time.
    // Without this step the frame would stand still and such calls would not become due.
    s_Clocks.frameCount += 1;
    s_Clocks.frameTime += 0.02;
    s_Clocks.currentTime = s_Clocks.frameTime;
    GetDelayedCallManager().Update(kRunDynamicFrameRate);
}

// A snapshot of two running totals. A single one says nothing about a benchmark; ReportPerItem
// uses the difference between two.
struct PerStep
{
    uint64_t allocations;
    size_t gcBytes;
    // The collector's figure counts bytes ever allocated, so a collection during the loop does not
    // lower it.
    static PerStep Now() { return {GetTotalAllocationCount(), GC_get_total_bytes()}; }
};

void ReportPerItem(benchmark::State& state, const PerStep& before, int itemsPerIteration, const char* unit)
{
    // Taken before the counter names are built, so the reporting itself stays out of the
    // differences.
    PerStep after = PerStep::Now();
    // Zero iterations count as one to avoid a division by zero. With 500 iterations of 10,000
    // steps the divisor is 5,000,000.
    double items = double(state.iterations() ? state.iterations() : 1) * itemsPerIteration;
    state.counters[std::string("allocations/") + unit] = double(after.allocations - before.allocations) / items;
    state.counters[std::string("gcBytes/") + unit] = double(after.gcBytes - before.gcBytes) / items;
    // A rate divides the count by the elapsed seconds and the inversion turns that into seconds
    // per item: 5,000,000 items in 0.1 s give 2e-8, shown as 20n.
    state.counters[std::string("ns/") + unit] = benchmark::Counter(
        double(state.iterations()) * itemsPerIteration, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_CoroutineStepYieldingNull(benchmark::State& state)
{
    EnsureBridge();
    GameObject& gameObject = CreateGameObject("reef", "Transform", nullptr);
    MonoBehaviour& behaviour = NewKelp(gameObject);
    // Each coroutine needs an enumerator of its own, since the enumerator holds the step count;
    // all of them belong to one behaviour.
    for (int i = 0; i < kCoroutines; ++i)
        behaviour.CreateCoroutine(zm::New<DriftRoutine>(), ScriptingMethodRef());
    // One pass runs outside the timing and before the snapshot, so storage that grows on first use
    // is not charged to the steps.
    RunUpdatePass();
    PerStep before = PerStep::Now();
    for (auto _ : state)
    {
        RunUpdatePass();
        benchmark::ClobberMemory();
    }
    ReportPerItem(state, before, kCoroutines, "step");
    DestroyObjectImmediate(&gameObject);
}
BENCHMARK(BM_CoroutineStepYieldingNull)->Unit(benchmark::kMicrosecond);

// The native peer: a delayed call that steps a native enumerator through a virtual call and queues
// itself again for the next frame, as a coroutine yielding null does.
struct NativeRoutine
{
    virtual ~NativeRoutine() = default;
    // Virtual, as is Current, so that a step costs two indirect calls like the enumerator's
    // interface does.
    virtual bool MoveNext()
    {
        ++steps;
        return true;
    }
    virtual void* Current() { return nullptr; }
    int32_t steps = 0;
    // Instance ID of the game object that the scheduled calls are tied to; it must be set before
    // the first NativeContinue.
    int32_t owner = 0;
};

// Makes one step and then queues itself with the same pointer, so each routine has one call
// waiting at a time. The queue holds the bare address, so the routine must stay in place until its
// call is removed.
void NativeContinue(Object*, void* userData)
{
    auto* routine = static_cast<NativeRoutine*>(userData);
    if (routine->MoveNext() && routine->Current() == nullptr)
        ScheduleDelayedCall(&NativeContinue, routine->owner, routine, nullptr, kRunDynamicFrameRate | kWaitForNextFrame,
                            0.0f, 0.0f);
}

void BM_NativeDelayedStepPeer(benchmark::State& state)
{
    EnsureBridge();
    GameObject& gameObject = CreateGameObject("reef", "Transform", nullptr);
    // Sized once and never grown, because the queued calls keep the addresses of its elements.
    std::vector<NativeRoutine> routines(kCoroutines);
    for (NativeRoutine& routine : routines)
    {
        routine.owner = gameObject.GetInstanceID();
        // The direct call makes the first step at once and queues the second, which the untimed
        // pass below then runs.
        NativeContinue(nullptr, &routine);
    }
    RunUpdatePass();
    PerStep before = PerStep::Now();
    for (auto _ : state)
    {
        RunUpdatePass();
        benchmark::ClobberMemory();
    }
    ReportPerItem(state, before, kCoroutines, "step");
    DestroyObjectImmediate(&gameObject);
    // Removes the calls still waiting, which point into the vector, before the vector goes out of
    // scope.
    GetDelayedCallManager().ClearAll();
    // Reading a step count keeps the increments observable to the compiler.
    benchmark::DoNotOptimize(routines[0].steps);
}
BENCHMARK(BM_NativeDelayedStepPeer)->Unit(benchmark::kMicrosecond);

using ComponentList = System::Collections::Generic::List<ZentuEngine::Component*>;

void BM_ComponentQueryIntoList(benchmark::State& state)
{
    EnsureBridge();
    GameObject& gameObject = CreateGameObject("reef", "Transform", nullptr);
    for (int i = 0; i < kQueryMatches; ++i)
        NewKelp(gameObject);
    ComponentList* list = zm::New<ComponentList>();
    // Creating the object and running its managed constructor are separate steps, and the
    // constructor has to come before the list is filled.
    list->ctor();
    auto* type = reinterpret_cast<System::Object*>(GetScriptingTypeObject(KelpScript::StaticClass()));
    // The query names the same list for every call, which is what lets the array grown by the
    // first call be used again.
    ComponentQuery query{&gameObject, type, list, false, false, true, 0, true};
    FindComponentsByManagedType(query); // the list's items array grows once
    PerStep before = PerStep::Now();
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(FindComponentsByManagedType(query));
        benchmark::ClobberMemory();
    }
    ReportPerItem(state, before, 1, "query");
    // Read after the last query: 8 shows that each query replaced the earlier results, while a
    // larger number would mean that they piled up.
    state.counters["matches"] = list->_size;
    DestroyObjectImmediate(&gameObject);
}
BENCHMARK(BM_ComponentQueryIntoList)->Unit(benchmark::kNanosecond);

// The peer walks the same components with the same match test and keeps the wrappers in a reused
// vector instead of the managed list.
void BM_ComponentWalkIntoVectorPeer(benchmark::State& state)
{
    EnsureBridge();
    GameObject& gameObject = CreateGameObject("reef", "Transform", nullptr);
    for (int i = 0; i < kQueryMatches; ++i)
        NewKelp(gameObject);
    zm::ClassRecord* klass = KelpScript::StaticClass();
    std::vector<System::Object*> wrappers;
    // Room for all 8 matches is made before the snapshot, and clear() keeps it, so push_back does
    // not allocate in the loop.
    wrappers.reserve(kQueryMatches);
    PerStep before = PerStep::Now();
    for (auto _ : state)
    {
        wrappers.clear();
        // An inactive object gives no matches, so its components are not walked at all.
        if (gameObject.IsActiveInHierarchy())
            for (int i = 0; i < gameObject.GetComponentCount(); ++i)
            {
                Component& component = gameObject.GetComponentAtIndex(i);
                // The class test must come first: the object also has a Transform, and the cast to
                // MonoBehaviour is valid only for components that pass it.
                if (component.IsDerivedFrom(kClassMonoBehaviour) &&
                    IsScriptingSubclassOf(static_cast<MonoBehaviour&>(component).GetClass(), klass))
                    wrappers.push_back(GetOrCreateScriptingWrapper(&component));
            }
        benchmark::DoNotOptimize(wrappers.data());
        benchmark::ClobberMemory();
    }
    ReportPerItem(state, before, 1, "query");
    DestroyObjectImmediate(&gameObject);
}
BENCHMARK(BM_ComponentWalkIntoVectorPeer)->Unit(benchmark::kNanosecond);

void BM_FindObjectsOfType249(benchmark::State& state)
{
    EnsureBridge();
    std::vector<GameObject*> gameObjects;
    // One component on each of 249 objects, so the search meets as many owners as results.
    for (int i = 0; i < kFindResults; ++i)
    {
        gameObjects.push_back(&CreateGameObject("kelp", "Transform", nullptr));
        NewKelp(*gameObjects.back());
    }
    System::Object* type = reinterpret_cast<System::Object*>(GetScriptingTypeObject(KelpScript::StaticClass()));
    PerStep before = PerStep::Now();
    int found = 0;
    for (auto _ : state)
    {
        // Every call makes a new managed array that nobody keeps, so the collector bytes per call
        // include the array itself.
        System::Array* result = FindObjectsOfTypeForScript(type, 1);
        found = GetScriptingArrayLength(result);
        benchmark::DoNotOptimize(result);
    }
    ReportPerItem(state, before, 1, "call");
    state.counters["results"] = found;
    // The peer below collects every live MonoBehaviour, so objects left here would raise its
    // result above 249.
    for (GameObject* gameObject : gameObjects)
        DestroyObjectImmediate(gameObject);
}
BENCHMARK(BM_FindObjectsOfType249)->Unit(benchmark::kMicrosecond);

// The peer collects and filters the same objects into heap vectors and makes the same result array.
void BM_FindObjectsIntoHeapVectorsPeer(benchmark::State& state)
{
    EnsureBridge();
    std::vector<GameObject*> gameObjects;
    for (int i = 0; i < kFindResults; ++i)
    {
        gameObjects.push_back(&CreateGameObject("kelp", "Transform", nullptr));
        NewKelp(*gameObjects.back());
    }
    zm::ClassRecord* klass = KelpScript::StaticClass();
    PerStep before = PerStep::Now();
    int found = 0;
    for (auto _ : state)
    {
        // Both arrays are made anew inside the loop, so each call pays for their allocation and
        // growth.
        dynamic_array<Object*> candidates(kMemTempAlloc);
        CollectObjectsOfClass(kClassMonoBehaviour, candidates, true);
        dynamic_array<System::Object*> kept(kMemTempAlloc);
        for (Object* object : candidates)
        {
            GameObject* owner = static_cast<Component*>(object)->GetGameObjectPtr();
            // Drops persistent objects, objects with hide flag bit 4, and those without an active
            // owner. The null test has to stand before the call on the owner.
            if (object->IsPersistent() || (object->GetHideFlags() & 4) != 0 || owner == nullptr ||
                !owner->IsActiveInHierarchy())
                continue;
            // The wrapper is fetched after the cheaper tests, so a rejected object does not get
            // one made for it.
            System::Object* wrapper = GetOrCreateScriptingWrapper(object);
            if (wrapper != nullptr && IsScriptingSubclassOf(wrapper->GetClass(), klass))
                kept.push_back(wrapper);
        }
        // The array is created at its final length, which is known only once the filter is done.
        System::Array* result = CreateScriptingReferenceArray(kept.data(), int(kept.size()), klass);
        found = GetScriptingArrayLength(result);
        benchmark::DoNotOptimize(result);
    }
    ReportPerItem(state, before, 1, "call");
    state.counters["results"] = found;
    for (GameObject* gameObject : gameObjects)
        DestroyObjectImmediate(gameObject);
}
BENCHMARK(BM_FindObjectsIntoHeapVectorsPeer)->Unit(benchmark::kMicrosecond);
} // namespace
