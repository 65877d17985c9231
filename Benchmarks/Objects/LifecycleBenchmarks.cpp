// Creating and destroying hierarchies, each beside a peer: Instantiate of a 100-object hierarchy with
// three components per object beside building the same hierarchy from code, and destroying a
// 10,000-game-object hierarchy (batched unregistration, frees on the deletion thread) beside deleting
// the same objects one by one on the main thread. Instantiate reports time and allocations per copied
// game object; destruction reports the main thread's time only.
#include <vector>

#include <benchmark/benchmark.h>

#include "Benchmarks/Support/AllocationCounter.h"
#include "Runtime/Objects/ObjectModelStartup.h"
#include "Runtime/Objects/ObjectsModuleClasses.h"
#include "Runtime/Core/Memory/Memory.h"
#include "Runtime/Objects/BatchDelete.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/ClassTable.h"
#include "Runtime/Objects/ComponentRules.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/Instantiate.h"
#include "Runtime/Objects/Messages.h"
#include "Runtime/Objects/ObjectDestruction.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Objects/ObjectTransfer.h"
#include "Runtime/Objects/Transform/Transform.h"

namespace
{
// A component with a little serialized state, so that copying it moves data.
class DataComponent : public Component
{
    ZENTU_DECLARE_OBJECT_TRANSFERS(DataComponent, Component)

public:
    using Component::Component;
    int GetClassIDVirtual() const override { return kClassMeshFilter; }
    float m_Values[4] = {1, 2, 3, 4};
    PPtr<Object> m_Target;
};

template <class TransferFunction> void DataComponent::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    for (float& value : m_Values)
        transfer.Transfer(value, "m_Value");
    transfer.Transfer(m_Target, "m_Target");
}
ZENTU_IMPLEMENT_OBJECT_TRANSFERS(DataComponent)

class OtherDataComponent : public DataComponent
{
public:
    using DataComponent::DataComponent;
    int GetClassIDVirtual() const override { return kClassLight; }
};

void AttachBenchmarkClasses()
{
    AttachClassImplementation(kClassMeshFilter, {&ProduceClassInstance<DataComponent>, int(sizeof(DataComponent)),
                                                 nullptr, nullptr, nullptr});
    AttachClassImplementation(kClassLight, {&ProduceClassInstance<OtherDataComponent>, int(sizeof(OtherDataComponent)),
                                            nullptr, nullptr, nullptr});
}

// The engine's start-up order, once per program.
void EnsureObjectModel()
{
    static bool ready = false;
    if (ready)
        return;
    ready = true;
    StartObjectModel({&RegisterObjectsModuleClasses, &AttachBenchmarkClasses});
}

// --- Instantiate: 100 game objects, each with Transform, MeshFilter and Light ---

constexpr int kInstantiateCount = 100;

// A tree built breadth-first with four children per node: object i's parent is object (i - 1) / 4.
GameObject& BuildHierarchy(int count, bool withData)
{
    std::vector<GameObject*> objects;
    for (int i = 0; i < count; ++i)
    {
        GameObject& gameObject = withData ? CreateGameObject("Node", "Transform", "MeshFilter", "Light", nullptr)
                                          : CreateGameObject("Node", "Transform", nullptr);
        if (i > 0)
            gameObject.GetTransform().SetParent(&objects[size_t(i - 1) / 4]->GetTransform(),
                                                Transform::kLocalPositionStays);
        objects.push_back(&gameObject);
    }
    if (withData)
    {
        // References inside the hierarchy, remapped on every copy.
        for (int i = 1; i < count; ++i)
            static_cast<DataComponent*>(objects[size_t(i)]->FindComponentByClassID(kClassMeshFilter))->m_Target =
                PPtr<Object>(objects[size_t(i - 1) / 4]);
    }
    return *objects[0];
}

void DestroyAndFree(GameObject& root)
{
    DestroyObjectImmediate(&root);
    WaitForBatchDeletes();
}

void BM_InstantiateHierarchy(benchmark::State& state)
{
    EnsureObjectModel();
    GameObject& source = BuildHierarchy(kInstantiateCount, true);
    {
        // Destruction between the copies allocates nothing, so the count is the copies' own.
        AllocationCounter allocations(state, "allocs/object", kInstantiateCount);
        for (auto _ : state)
        {
            Object* copy = Instantiate(source);
            state.PauseTiming();
            DestroyAndFree(*static_cast<GameObject*>(copy));
            state.ResumeTiming();
        }
    }
    state.SetItemsProcessed(state.iterations() * kInstantiateCount);
    DestroyAndFree(source);
}
BENCHMARK(BM_InstantiateHierarchy)->Unit(benchmark::kMicrosecond);

// Peer: the same hierarchy built from code, component by component under the add rules.
void BM_BuildHierarchyFromCode(benchmark::State& state)
{
    EnsureObjectModel();
    {
        AllocationCounter allocations(state, "allocs/object", kInstantiateCount);
        for (auto _ : state)
        {
            GameObject& root = BuildHierarchy(kInstantiateCount, true);
            state.PauseTiming();
            DestroyAndFree(root);
            state.ResumeTiming();
        }
    }
    state.SetItemsProcessed(state.iterations() * kInstantiateCount);
}
BENCHMARK(BM_BuildHierarchyFromCode)->Unit(benchmark::kMicrosecond);

// --- Destroying 10,000 game objects (each with its Transform: 20,000 objects) ---

constexpr int kDestroyCount = 10000;

void BM_DestroyHierarchyBatched(benchmark::State& state)
{
    EnsureObjectModel();
    for (auto _ : state)
    {
        state.PauseTiming();
        GameObject& root = BuildHierarchy(kDestroyCount, false);
        WaitForBatchDeletes();
        state.ResumeTiming();
        DestroyObjectImmediate(&root);
        state.PauseTiming();
        WaitForBatchDeletes();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kDestroyCount);
}
BENCHMARK(BM_DestroyHierarchyBatched)->Unit(benchmark::kMillisecond);

void CollectPostOrder(GameObject& gameObject, std::vector<Object*>& out)
{
    Transform& transform = gameObject.GetTransform();
    for (int i = 0; i < transform.GetChildCount(); ++i)
        CollectPostOrder(transform.GetChild(i).GetGameObject(), out);
    for (int i = 0; i < gameObject.GetComponentCount(); ++i)
        out.push_back(&gameObject.GetComponentAtIndex(i));
    out.push_back(&gameObject);
}

// Peer: the same steps before the unregistration, then every object deleted on its own on the main
// thread (a registry lock and a free each).
void BM_DestroyHierarchyOneByOne(benchmark::State& state)
{
    EnsureObjectModel();
    std::vector<Object*> objects;
    objects.reserve(size_t(kDestroyCount) * 2);
    for (auto _ : state)
    {
        state.PauseTiming();
        GameObject& root = BuildHierarchy(kDestroyCount, false);
        objects.clear();
        state.ResumeTiming();
        root.Deactivate(2);
        CollectPostOrder(root, objects);
        for (Object* object : objects)
        {
            if (object->IsDerivedFrom(kClassGameObject))
                static_cast<GameObject*>(object)->MarkBeingDestroyed();
        }
        for (Object* object : objects)
            DeleteObject(object);
    }
    state.SetItemsProcessed(state.iterations() * kDestroyCount);
}
BENCHMARK(BM_DestroyHierarchyOneByOne)->Unit(benchmark::kMillisecond);
} // namespace
