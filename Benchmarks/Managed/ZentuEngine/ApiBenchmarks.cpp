// The managed members scripts call every frame beside their peers, in one run:
// - Time.deltaTime and Time.time read through their slots beside the same time-manager getters called
//   directly;
// - Transform.Translate in the transform's own space (position read, direction turned, position
//   written: three internal calls) beside the same three engine calls made directly on the native
//   transform.
// Each managed benchmark reports the managed bytes it allocated (none expected).
#include <vector>

#include <benchmark/benchmark.h>

#include "Benchmarks/Mono/BenchmarkScriptingBridge.h"
#include "Managed/ZentuEngine/Component.h"
#include "Managed/ZentuEngine/Time.h"
#include "Managed/ZentuEngine/Transform.h"
#include "Platform/ManagedRuntime/Interfaces.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"
#include "Runtime/Mono/Coroutine.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoModuleClasses.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/ScriptingRuntime.h"
#include "Runtime/Mono/ScriptingWrapper.h"
#include "Runtime/Objects/ComponentRules.h"
#include "Runtime/Objects/DelayedCallManager.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/ManagerSlots.h"
#include "Runtime/Objects/ObjectDestruction.h"
#include "Runtime/Objects/ObjectModelStartup.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Objects/ObjectsModuleClasses.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Player/PlayerModuleClasses.h"
#include "Runtime/Player/TimeManager.h"

// Pairs calls made through managed classes with direct calls on the native objects: time reads, a
// move in the transform's own space and a coroutine start. EnsureBridgeAndClock starts the
// scripting bridge and fills the manager slots once per process; the benchmarks reach it directly
// or through the constructors of Swimmers and Diver. Those two build their objects before the
// timed loop and destroy them after it, so set-up stays out of the timings and the managed-byte
// counts. The coroutine pair also checks that its work took place.
ZM_DECLARE_IMAGE(ApiBenchScriptsImage);
ZM_DEFINE_IMAGE(ApiBenchScriptsImage, "ApiBenchScripts");

// An enumerator that ends in its first step.
class SurfaceAtOnceRoutine : public System::Object
{
    ZM_CLASS(SurfaceAtOnceRoutine, System::Object)
public:
    // Counts MoveNext calls over the object's life. The coroutine benchmarks compare it with their
    // iteration count, so it has to start at zero.
    int32_t steps;
    // False on the first call ends the routine, so a start leaves no later step waiting. No
    // position is kept, which lets one object be started again and again.
    bool MoveNext()
    {
        ++steps;
        return false;
    }
    System::Object* get_Current() { return nullptr; }
    void Reset() {}
};
ZM_BEGIN_CLASS(SurfaceAtOnceRoutine, ApiBenchScriptsImage, "", "SurfaceAtOnceRoutine")
ZM_IMPLEMENTS(System::Collections::IEnumerator)
ZM_FIELD(steps, zm::FieldAttr::Public)
ZM_METHOD(MoveNext, zm::MethodAttr::Public | zm::MethodAttr::Virtual)
ZM_METHOD(get_Current, zm::MethodAttr::Public | zm::MethodAttr::Virtual)
ZM_METHOD(Reset, zm::MethodAttr::Public | zm::MethodAttr::Virtual)
ZM_END_CLASS()

class BenchDiverScript : public ZentuEngine::MonoBehaviour
{
    // Adds nothing to MonoBehaviour; it gives Diver a concrete script class to attach.
    ZM_CLASS(BenchDiverScript, ZentuEngine::MonoBehaviour)
};
ZM_BEGIN_CLASS(BenchDiverScript, ApiBenchScriptsImage, "", "BenchDiverScript")
ZM_END_CLASS()

namespace
{
constexpr int kObjects = 256;
constexpr int kReads = 1024;

void EnsureBridgeAndClock()
{
    static bool ready = false;
    if (ready)
        return;
    // Set before the work, so later calls return at once. There is no lock: callers are expected
    // on one thread.
    ready = true;
    // The class registrations come first, as the ProduceObject calls below need the manager
    // classes to be known.
    StartBenchmarkScriptingBridge({&RegisterObjectsModuleClasses, &RegisterPlayerModuleClasses,
                                   &RegisterMonoModuleClasses}, {"ApiBenchScripts.dll"});
    SetManagerInSlot(kDelayedCallManagerSlot, static_cast<DelayedCallManager*>(ProduceObject(
                                                  kClassDelayedCallManager, 0, kMemBaseObject, kCreateObjectDefault)));
    InstallCoroutineRunner();
    // Diver attaches this class as a component, so its script object is made before a Diver can
    // exist.
    CreateMonoScriptForClass(BenchDiverScript::StaticClass());
    auto* time = static_cast<TimeManager*>(ProduceObject(kClassTimeManager, 0, kMemBaseObject, kCreateObjectDefault));
    // Reset before it goes into the slot, so no reader meets unset fields. Nothing in these
    // benchmarks advances the clock afterwards.
    time->Reset();
    SetManagerInSlot(kTimeManagerSlot, time);
}

void BM_TimeGettersManaged(benchmark::State& state)
{
    EnsureBridgeAndClock();
    uint64_t bytesBefore = zm::TotalAllocatedBytes();
    for (auto _ : state)
    {
        float sum = 0.0f;
        for (int i = 0; i < kReads; ++i)
            sum += ZentuEngine::Time::get_deltaTime() + ZentuEngine::Time::get_time();
        benchmark::DoNotOptimize(sum);
    }
    // The total for the whole run, not a figure per iteration or per read.
    state.counters["managed_bytes"] = double(zm::TotalAllocatedBytes() - bytesBefore);
    // One item is a pair of reads, deltaTime and time: 10 iterations count as 10 * 1024 = 10,240
    // items.
    state.SetItemsProcessed(state.iterations() * kReads);
}
BENCHMARK(BM_TimeGettersManaged);

void BM_TimeGettersNativePeer(benchmark::State& state)
{
    EnsureBridgeAndClock();
    for (auto _ : state)
    {
        float sum = 0.0f;
        for (int i = 0; i < kReads; ++i)
        {
            TimeManager& time = GetTimeManager();
            sum += time.GetDeltaTime() + float(time.GetCurTime());
            // Makes the compiler assume memory has changed, so the clock is read afresh in each
            // round. Without it, inlined reads of unchanging values could be lifted out of the
            // loop.
            benchmark::ClobberMemory();
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kReads);
}
BENCHMARK(BM_TimeGettersNativePeer);

// Transforms in parent chains of four, each turned, so that a direction and a world position have
// real work to do.
struct Swimmers
{
    std::vector<GameObject*> gameObjects;
    std::vector<ZentuEngine::Transform*> transforms;

    Swimmers()
    {
        EnsureBridgeAndClock();
        for (int i = 0; i < kObjects; ++i)
        {
            GameObject& gameObject = CreateGameObject("Fish", "Transform", nullptr);
            // Objects 4 to 7 form one chain: 4 % 4 = 0 leaves 4 as a root, and 5, 6 and 7 hang
            // from the object before them, which is still back() because the push comes later.
            if (i % 4 != 0)
                gameObject.GetTransform().SetParent(&gameObjects.back()->GetTransform());
            // A 45-degree turn about y, as sin 22.5 = 0.3827 and cos 22.5 = 0.9239. Turns add up
            // down a chain to 45, 90, 135 and 180 degrees, so the fourth transform's step of 0.01
            // along its own z comes out as -0.01 along world z.
            gameObject.GetTransform().SetLocalRotation(Quaternionf(0.0f, 0.38268343f, 0.0f, 0.9238795f));
            gameObjects.push_back(&gameObject);
            transforms.push_back(
                static_cast<ZentuEngine::Transform*>(GetOrCreateScriptingWrapper(&gameObject.GetTransform())));
        }
    }
    ~Swimmers()
    {
        // Parents come before their children in the list, so going backwards destroys a child
        // before its parent and leaves no entry hanging from a destroyed object.
        for (auto it = gameObjects.rbegin(); it != gameObjects.rend(); ++it)
            DestroyObjectImmediate(*it);
    }
};

void BM_TranslateSelfManaged(benchmark::State& state)
{
    Swimmers swimmers;
    // The wrappers were made in the Swimmers constructor, so this baseline already includes them
    // and the difference covers the Translate calls.
    uint64_t bytesBefore = zm::TotalAllocatedBytes();
    for (auto _ : state)
        for (ZentuEngine::Transform* transform : swimmers.transforms)
            transform->Translate(ZentuEngine::Vector3{0.0f, 0.0f, 0.01f}, ZentuEngine::Space::Self);
    state.counters["managed_bytes"] = double(zm::TotalAllocatedBytes() - bytesBefore);
    state.SetItemsProcessed(state.iterations() * kObjects);
}
BENCHMARK(BM_TranslateSelfManaged);

void BM_TranslateSelfNativePeer(benchmark::State& state)
{
    Swimmers swimmers;
    for (auto _ : state)
        for (GameObject* gameObject : swimmers.gameObjects)
        {
            Transform& transform = gameObject->GetTransform();
            Vector3f position = transform.GetPosition();
            Vector3f step = transform.TransformDirection(Vector3f(0.0f, 0.0f, 0.01f));
            // The write also carries the children along, so a later transform in the chain reads a
            // position its parents have already shifted.
            transform.SetPosition(Vector3f(position.x + step.x, position.y + step.y, position.z + step.z));
        }
    benchmark::ClobberMemory();
    state.SetItemsProcessed(state.iterations() * kObjects);
}
BENCHMARK(BM_TranslateSelfNativePeer);

// One script component and a routine to start on it. A benchmark function makes a new Diver when
// it is called, so steps begins afresh if the library repeats the function with more iterations.
struct Diver
{
    GameObject* gameObject;
    MonoBehaviour* behaviour;
    SurfaceAtOnceRoutine* routine;

    Diver()
    {
        EnsureBridgeAndClock();
        gameObject = &CreateGameObject("Diver", "Transform", nullptr);
        behaviour = static_cast<MonoBehaviour*>(
            AddComponent(*gameObject, kClassMonoBehaviour,
                         reinterpret_cast<ScriptingClassPtr>(BenchDiverScript::StaticClass()), nullptr));
        routine = zm::New<SurfaceAtOnceRoutine>();
    }
    ~Diver() { DestroyObjectImmediate(gameObject); }
};

void BM_StartCoroutineManaged(benchmark::State& state)
{
    Diver diver;
    auto* script = static_cast<BenchDiverScript*>(GetOrCreateScriptingWrapper(diver.behaviour));
    // Reinterpreted rather than converted, because the C++ class does not derive from IEnumerator;
    // the runtime knows the interface from the ZM_IMPLEMENTS entry.
    auto* routine = reinterpret_cast<System::Collections::IEnumerator*>(diver.routine);
    uint64_t bytesBefore = zm::TotalAllocatedBytes();
    for (auto _ : state)
        benchmark::DoNotOptimize(script->StartCoroutine(routine));
    state.counters["managed_bytes"] = double(zm::TotalAllocatedBytes() - bytesBefore);
    // Guards against timing starts that do nothing: 1,000 iterations must leave steps at 1,000.
    if (diver.routine->steps != int32_t(state.iterations()))
        state.SkipWithError("a start did not run its step");
}
BENCHMARK(BM_StartCoroutineManaged);

// Starts the routine on the native behaviour without going through a script wrapper, so the gap to
// the managed benchmark shows what that entry costs.
void BM_StartCoroutineBridgePeer(benchmark::State& state)
{
    Diver diver;
    for (auto _ : state)
        benchmark::DoNotOptimize(diver.behaviour->StartCoroutineFromManaged(diver.routine));
    if (diver.routine->steps != int32_t(state.iterations()))
        state.SkipWithError("a start did not run its step");
}
BENCHMARK(BM_StartCoroutineBridgePeer);
} // namespace
