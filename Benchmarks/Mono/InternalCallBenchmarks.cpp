// Internal calls beside their peers, in one run:
// - Transform.position read and written by managed code through its slot (receiver conversion, value
//   by address) beside the same engine calls made directly on the native transform;
// - the key lookup that the slot saves on every call after the first;
// - GetComponent of the generic form (the fast path) beside the general component query;
// - the truth test and the equality operator of engine objects beside a plain pointer test;
// - Random.value beside a standard-library generator giving a float in [0, 1).
#include <random>
#include <vector>

#include <benchmark/benchmark.h>

#include "Benchmarks/Mono/BenchmarkScriptingBridge.h"
#include "Managed/ZentuEngine/GameObject.h"
#include "Managed/ZentuEngine/Transform.h"
#include "Platform/ManagedRuntime/InternalCalls.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"
#include "Runtime/Mono/InternalCalls/ObjectInternalCalls.h"
#include "Runtime/Mono/InternalCalls/PlayerInternalCalls.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoModuleClasses.h"
#include "Runtime/Mono/ScriptingManager.h"
#include "Runtime/Mono/ScriptingRuntime.h"
#include "Runtime/Mono/ScriptingWrapper.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/ManagerSlots.h"
#include "Runtime/Objects/ObjectDestruction.h"
#include "Runtime/Objects/ObjectModelStartup.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Objects/ObjectsModuleClasses.h"
#include "Runtime/Objects/Transform/Transform.h"

namespace
{
// Times managed calls into the engine beside direct native calls or plain C++ that does comparable
// work. Scene starts the bridge, builds the objects and fetches their managed wrappers before the
// loop, then destroys the objects when the benchmark returns. References builds on a Scene and
// mixes null and dead entries into the live ones. The position benchmarks run a fixed number of
// iterations, while the others leave the count to the library.
constexpr int kObjects = 256;
// Divided by the object count to get iterations: 10,000,000 / 256 is cut to 39,062, which makes
// 9,999,872 calls. The get and set pairs therefore do equal numbers of calls.
constexpr int kTenMillionCalls = 10000000;

void EnsureBridge()
{
    static bool ready = false;
    if (ready)
        return;
    ready = true;
    StartBenchmarkScriptingBridge({&RegisterObjectsModuleClasses, &RegisterMonoModuleClasses});
}

// Game objects, each a child of the previous one in groups of four, so that world positions have a
// parent chain to walk as in a scene.
struct Scene
{
    std::vector<GameObject*> gameObjects;
    // Parallel to gameObjects: entry i is the managed wrapper of object i's transform.
    std::vector<ZentuEngine::Transform*> transforms;

    Scene()
    {
        EnsureBridge();
        for (int i = 0; i < kObjects; ++i)
        {
            GameObject& gameObject = CreateGameObject("Fish", "Transform", nullptr);
            // Objects 5, 6 and 7 hang in a chain below 4, and 8 starts a new chain. An object thus
            // has between zero and three ancestors.
            if (i % 4 != 0)
                gameObject.GetTransform().SetParent(&gameObjects.back()->GetTransform());
            // Set after the parent, so the value is an offset from it whatever SetParent did to
            // the position. Object 7 ends at world x = 4 + 5 + 6 + 7 = 22, with y = 4 and z = 8.
            gameObject.GetTransform().SetLocalPosition(Vector3f(float(i), 1.0f, 2.0f));
            gameObjects.push_back(&gameObject);
            transforms.push_back(
                static_cast<ZentuEngine::Transform*>(GetOrCreateScriptingWrapper(&gameObject.GetTransform())));
        }
    }
    ~Scene()
    {
        // Children stand after their parents in the vector, so walking backwards destroys a child
        // first. The pointers still to come stay valid even if destroying a parent takes its
        // children along.
        for (auto it = gameObjects.rbegin(); it != gameObjects.rend(); ++it)
            DestroyObjectImmediate(*it);
    }
};

void BM_PositionGetThroughInternalCall(benchmark::State& state)
{
    Scene scene;
    // Read after the scene is built, so making the wrappers is left out. The counter is the total
    // for the whole run and not per call; zero means that reading positions allocated no managed
    // memory.
    uint64_t bytesBefore = zm::TotalAllocatedBytes();
    for (auto _ : state)
        for (ZentuEngine::Transform* transform : scene.transforms)
            benchmark::DoNotOptimize(transform->get_position());
    state.counters["managed_bytes"] = double(zm::TotalAllocatedBytes() - bytesBefore);
    // One item is one call, so the reported rate can be compared directly with the native peer's.
    state.SetItemsProcessed(state.iterations() * kObjects);
}
BENCHMARK(BM_PositionGetThroughInternalCall)->Iterations(kTenMillionCalls / kObjects);

void BM_PositionGetDirectNativePeer(benchmark::State& state)
{
    Scene scene;
    for (auto _ : state)
        for (GameObject* gameObject : scene.gameObjects)
            benchmark::DoNotOptimize(gameObject->GetTransform().GetPosition());
    state.SetItemsProcessed(state.iterations() * kObjects);
}
BENCHMARK(BM_PositionGetDirectNativePeer)->Iterations(kTenMillionCalls / kObjects);

void BM_PositionSetThroughInternalCall(benchmark::State& state)
{
    Scene scene;
    uint64_t bytesBefore = zm::TotalAllocatedBytes();
    float step = 0.0f;
    for (auto _ : state)
    {
        // The value changes on every pass, so a setter can't gain from being given the position it
        // already holds. The count stays far below 16,777,216, up to which a float holds every
        // whole number.
        step += 1.0f;
        for (ZentuEngine::Transform* transform : scene.transforms)
            transform->set_position(ZentuEngine::Vector3{step, 2.0f, 3.0f});
        benchmark::ClobberMemory();
    }
    state.counters["managed_bytes"] = double(zm::TotalAllocatedBytes() - bytesBefore);
    state.SetItemsProcessed(state.iterations() * kObjects);
}
BENCHMARK(BM_PositionSetThroughInternalCall)->Iterations(kTenMillionCalls / kObjects);

void BM_PositionSetDirectNativePeer(benchmark::State& state)
{
    Scene scene;
    float step = 0.0f;
    for (auto _ : state)
    {
        step += 1.0f;
        // Parents come before their children here as in the managed loop, so both do the same
        // hierarchy work.
        for (GameObject* gameObject : scene.gameObjects)
            gameObject->GetTransform().SetPosition(Vector3f(step, 2.0f, 3.0f));
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kObjects);
}
BENCHMARK(BM_PositionSetDirectNativePeer)->Iterations(kTenMillionCalls / kObjects);

// What every call would cost on top if the wrapper looked its key up instead of using its slot.
void BM_KeyLookupTheSlotSaves(benchmark::State& state)
{
    // No scene is needed, but the bridge has to be up before the key can be looked up.
    EnsureBridge();
    for (auto _ : state)
        benchmark::DoNotOptimize(zm::ResolveInternalCall("ZentuEngine.Transform::INTERNAL_get_position"));
}
BENCHMARK(BM_KeyLookupTheSlotSaves);

void BM_GetComponentFastPath(benchmark::State& state)
{
    Scene scene;
    // The wrappers are gathered before the loop, so fetching or making them is not part of the
    // measured time.
    std::vector<ZentuEngine::GameObject*> managed;
    for (GameObject* gameObject : scene.gameObjects)
        managed.push_back(static_cast<ZentuEngine::GameObject*>(GetOrCreateScriptingWrapper(gameObject)));
    for (auto _ : state)
        for (ZentuEngine::GameObject* gameObject : managed)
            benchmark::DoNotOptimize(gameObject->GetComponent<ZentuEngine::Transform>());
    state.SetItemsProcessed(state.iterations() * kObjects);
}
BENCHMARK(BM_GetComponentFastPath);

void BM_GetComponentGeneralQueryPeer(benchmark::State& state)
{
    Scene scene;
    // The type object is fetched once outside the loop; what remains is the query that takes the
    // type as an argument, against the form that has it as a template parameter.
    System::Type* type = GetScriptingTypeObject(ZentuEngine::Transform::StaticClass());
    std::vector<ZentuEngine::GameObject*> managed;
    for (GameObject* gameObject : scene.gameObjects)
        managed.push_back(static_cast<ZentuEngine::GameObject*>(GetOrCreateScriptingWrapper(gameObject)));
    for (auto _ : state)
        for (ZentuEngine::GameObject* gameObject : managed)
            benchmark::DoNotOptimize(gameObject->GetComponent(type));
    state.SetItemsProcessed(state.iterations() * kObjects);
}
BENCHMARK(BM_GetComponentGeneralQueryPeer);

// Half of the references destroyed or null, as scripts test stale references as often as live ones.
struct References
{
    // Declared before the pointers, so it is built first and destroyed last, and the constructor
    // can read its transforms.
    Scene scene;
    std::vector<ZentuEngine::Object*> objects;

    References()
    {
        // Of every four entries the first two stay live and the fourth is null; the third is
        // replaced below. With 256 objects that makes 128 live, 64 dead and 64 null.
        for (size_t i = 0; i < scene.transforms.size(); ++i)
            objects.push_back(i % 4 == 3 ? nullptr : scene.transforms[i]);
        auto* gone = zm::New<ZentuEngine::GameObject>();
        // The instance ID is written by hand and no native object is created for it, so the
        // wrapper plays a reference to a destroyed object.
        gone->m_InstanceID = -7;
        // Entries 2, 6, 10 and so on to 254 share this one wrapper.
        for (size_t i = 2; i < objects.size(); i += 4)
            objects[i] = gone;
    }
};

void BM_ObjectTruthTest(benchmark::State& state)
{
    References references;
    for (auto _ : state)
        for (ZentuEngine::Object* object : references.objects)
            benchmark::DoNotOptimize(ZentuEngine::Object::IsAlive(object));
    state.SetItemsProcessed(state.iterations() * kObjects);
}
BENCHMARK(BM_ObjectTruthTest);

void BM_ObjectEqualityOperator(benchmark::State& state)
{
    References references;
    // Index 5 is a live entry (5 % 4 is 1), so the loop compares the probe once with itself and
    // otherwise with other live, dead and null references.
    ZentuEngine::Object* probe = references.objects[5];
    for (auto _ : state)
        for (ZentuEngine::Object* object : references.objects)
            benchmark::DoNotOptimize(ZentuEngine::Object::Equal(object, probe));
    state.SetItemsProcessed(state.iterations() * kObjects);
}
BENCHMARK(BM_ObjectEqualityOperator);

// Walks the same mixed references as the two tests above, so the loop and the memory reads cost
// the same and the difference is the test itself.
void BM_PlainPointerTestPeer(benchmark::State& state)
{
    References references;
    for (auto _ : state)
        for (ZentuEngine::Object* object : references.objects)
            benchmark::DoNotOptimize(object != nullptr);
    state.SetItemsProcessed(state.iterations() * kObjects);
}
BENCHMARK(BM_PlainPointerTestPeer);

void BM_RandomValue(benchmark::State& state)
{
    // Takes neither a scene nor the bridge: the native function is called directly.
    for (auto _ : state)
        benchmark::DoNotOptimize(Random_get_value());
}
BENCHMARK(BM_RandomValue);

void BM_RandomValueStandardPeer(benchmark::State& state)
{
    // The fixed seed, which is also the standard's default for this generator, gives the same
    // sequence in every run. Seeding stays outside the loop.
    std::mt19937 generator(5489u);
    std::uniform_real_distribution<float> fraction(0.0f, 1.0f);
    for (auto _ : state)
        benchmark::DoNotOptimize(fraction(generator));
}
BENCHMARK(BM_RandomValueStandardPeer);
} // namespace
