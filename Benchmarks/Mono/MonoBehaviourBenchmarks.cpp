// Per-frame cost of script behaviours: 10,000 script behaviours with an empty-bodied Update (one field
// increment) run by the BehaviourManager, beside 10,000 native behaviours whose virtual Update does
// the same increment, in the same run. Counters: name lookups per frame (must be 0) and the method
// caches built (one per class).
#include <vector>

#include <benchmark/benchmark.h>

#include "Benchmarks/Mono/BenchmarkScriptingBridge.h"
#include "Managed/ZentuEngine/Component.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoModuleClasses.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/ScriptingRuntime.h"
#include "Runtime/Objects/BehaviourManager.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/ComponentRules.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/ManagerSlots.h"
#include "Runtime/Objects/ObjectDestruction.h"
#include "Runtime/Objects/ObjectModelStartup.h"
#include "Runtime/Objects/ObjectsModuleClasses.h"

// Loads the one behaviour manager with many behaviours and times its Update pass, once with script
// components and once with native objects. The script components are created through AddComponent
// on game objects of their own, while the native ones are linked into the manager by hand. Both
// benchmarks take their behaviours out again at the end, because the manager is shared and would
// otherwise run the leftovers in the next benchmark's passes.
ZM_DECLARE_IMAGE(MonoBenchScriptsImage);
ZM_DEFINE_IMAGE(MonoBenchScriptsImage, "MonoBenchScripts");

class SwimmerScript : public ZentuEngine::MonoBehaviour
{
    ZM_CLASS(SwimmerScript, ZentuEngine::MonoBehaviour)
public:
    int32_t strokes;
    void Update() { ++strokes; }
};
// Update is not virtual, so the script side reaches it through this registration by name. It is
// registered as private although the C++ method is public.
ZM_BEGIN_CLASS(SwimmerScript, MonoBenchScriptsImage, "", "SwimmerScript")
ZM_FIELD(strokes, zm::FieldAttr::Public)
ZM_METHOD(Update, zm::MethodAttr::Private)
ZM_END_CLASS()

namespace
{
constexpr int kBehaviours = 10000;

// The native peer: a behaviour whose virtual Update makes the same increment.
class NativeSwimmer : public Behaviour
{
public:
    NativeSwimmer() : Behaviour(kMemBaseObject, kCreateObjectDefault), m_Node(this) {}
    void Update() override { ++m_Strokes; }
    // Links the object into the manager's list and refers back to it, so it must be unlinked
    // before the object is deleted.
    BehaviourListNode m_Node;
    int32_t m_Strokes = 0;

protected:
    // Left empty, as is its counterpart, because the benchmark links the node itself; the base
    // class's own registration stays out of the way.
    void RegisterWithUpdateManager() override {}
    void UnregisterFromUpdateManager() override {}
};

void EnsureBridge()
{
    static bool ready = false;
    if (ready)
        return;
    ready = true;
    StartBenchmarkScriptingBridge({&RegisterObjectsModuleClasses, &RegisterMonoModuleClasses},
                                  {"MonoBenchScripts.dll"});
}

void BM_ScriptBehaviourUpdate(benchmark::State& state)
{
    EnsureBridge();
    // Read before the script is created, so the difference taken below covers what this benchmark
    // built. One cache for 10,000 components shows that they share it.
    int cachesBefore = GetLiveScriptCacheCount();
    MonoScript* script = CreateMonoScriptForClass(SwimmerScript::StaticClass());
    std::vector<GameObject*> gameObjects;
    for (int i = 0; i < kBehaviours; ++i)
    {
        GameObject& gameObject = CreateGameObject("swimmer", "Transform", nullptr);
        AddComponent(gameObject, kClassMonoBehaviour, reinterpret_cast<ScriptingClassPtr>(SwimmerScript::StaticClass()),
                     nullptr);
        gameObjects.push_back(&gameObject);
    }
    state.counters["caches"] = double(GetLiveScriptCacheCount() - cachesBefore);
    GetBehaviourManager().Update(); // Start steps and pending lists out of the way
    // Taken after the untimed pass, so lookups made while components are added or started are not
    // counted against the frames.
    uint64_t lookups = GetScriptingNameLookupCount();
    for (auto _ : state)
    {
        GetBehaviourManager().Update();
        benchmark::ClobberMemory();
    }
    // Zero iterations count as one, which avoids a division by zero.
    state.counters["lookups/frame"] =
        double(GetScriptingNameLookupCount() - lookups) / double(state.iterations() ? state.iterations() : 1);
    // The inverted rate is in seconds per behaviour: 100 frames in 0.01 s are 1,000,000 updates,
    // or 1e-8, shown as 10n.
    state.counters["ns/behaviour"] = benchmark::Counter(double(state.iterations()) * kBehaviours,
                                                        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    // The components go before the script object that describes their class.
    for (GameObject* gameObject : gameObjects)
        DestroyObjectImmediate(gameObject);
    DestroyObjectImmediate(script);
}
BENCHMARK(BM_ScriptBehaviourUpdate)->Unit(benchmark::kMicrosecond);

void BM_NativeBehaviourUpdatePeer(benchmark::State& state)
{
    EnsureBridge();
    std::vector<NativeSwimmer*> swimmers;
    for (int i = 0; i < kBehaviours; ++i)
    {
        swimmers.push_back(new NativeSwimmer());
        // The manager gets a reference to the node inside the object. The objects are allocated
        // one by one, so growth of the pointer vector does not move them.
        GetBehaviourManager().AddBehaviour(swimmers.back()->m_Node, 0);
    }
    for (auto _ : state)
    {
        GetBehaviourManager().Update();
        benchmark::ClobberMemory();
    }
    state.counters["ns/behaviour"] = benchmark::Counter(double(state.iterations()) * kBehaviours,
                                                        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    // 64 bits wide, since 10,000 behaviours pass the 32-bit limit after 214,748 frames.
    int64_t strokes = 0;
    for (NativeSwimmer* swimmer : swimmers)
    {
        strokes += swimmer->m_Strokes;
        // Unlinking has to come before the delete, or the manager's list would keep a node in
        // freed memory.
        swimmer->m_Node.Unlink();
        delete swimmer;
    }
    // Using the sum keeps the increments from being seen as dead work.
    benchmark::DoNotOptimize(strokes);
}
BENCHMARK(BM_NativeBehaviourUpdatePeer)->Unit(benchmark::kMicrosecond);
} // namespace
