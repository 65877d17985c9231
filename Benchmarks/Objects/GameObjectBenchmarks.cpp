// Game objects, messages and transforms on their hot paths, each beside a plain peer: a message send
// beside direct virtual calls, cached world matrices beside multiplying every chain out, announced
// position writes beside deferred ones. Every benchmark reports allocations per iteration (goal: 0).
#include <vector>

#include <benchmark/benchmark.h>

#include "Benchmarks/Support/AllocationCounter.h"
#include "Runtime/Objects/ObjectModelStartup.h"
#include "Runtime/Objects/ObjectsModuleClasses.h"
#include "Runtime/Core/Memory/Memory.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/ClassTable.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/Messages.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Objects/Transform/Transform.h"

namespace
{
class CountingComponent : public Component
{
public:
    CountingComponent(MemoryLabel label, ObjectCreationMode mode, int classID)
        : Component(label, mode), m_ClassID(classID)
    {
    }
    int GetClassIDVirtual() const override { return m_ClassID; }
    // Out of line: both the message path and its peer pay for a real call, not an inlined increment.
    __attribute__((noinline)) virtual void OnLayersChanged() { ++m_Count; }

    int m_ClassID;
    int m_Count = 0;
};

void CountLayersChanged(void* receiver, int, MessageData&)
{
    static_cast<CountingComponent*>(receiver)->OnLayersChanged();
}

// The engine's start-up order, once per program.
void EnsureObjectModel()
{
    static bool ready = false;
    if (ready)
        return;
    ready = true;
    StartObjectModel({&RegisterObjectsModuleClasses}, nullptr,
                     [] { RegisterMessageHandler(kClassMeshFilter, kOnLayersChanged, &CountLayersChanged, 0); });
}

GameObject& NewGameObject()
{
    GameObject& gameObject =
        *static_cast<GameObject*>(ProduceObject(kClassGameObject, 0, kMemBaseObject, kCreateObjectDefault));
    gameObject.Reset();
    Transform& transform =
        *static_cast<Transform*>(ProduceObject(kClassTransform, 0, kMemBaseObject, kCreateObjectDefault));
    transform.Reset();
    gameObject.AddComponentInternal(&transform);
    gameObject.Activate();
    return gameObject;
}

CountingComponent& AddCounting(GameObject& gameObject, int classID)
{
    void* memory = AllocateWithLabel(sizeof(CountingComponent), 16, kMemBaseObject);
    CountingComponent* component = new (memory) CountingComponent(kMemBaseObject, kCreateObjectDefault, classID);
    TakeNextRuntimeInstanceID(*component);
    gameObject.AddComponentInternal(component);
    return *component;
}

// Deletes a scene built for one benchmark: components, then game objects.
void DeleteGameObjects(const std::vector<GameObject*>& gameObjects)
{
    for (GameObject* gameObject : gameObjects)
    {
        while (gameObject->GetComponentCount() > 0)
        {
            Component* component = &gameObject->GetComponentAtIndex(gameObject->GetComponentCount() - 1);
            gameObject->RemoveComponentAtIndex(gameObject->GetComponentCount() - 1);
            DeleteObject(component);
        }
    }
    for (GameObject* gameObject : gameObjects)
        DeleteObject(gameObject);
}

// --- A message to a game object with 10 components (Transform, 5 handlers, 4 without) ---

GameObject& NewTenComponentGameObject()
{
    GameObject& gameObject = NewGameObject();
    for (int i = 0; i < 9; ++i)
        AddCounting(gameObject, i % 2 == 0 ? kClassMeshFilter : kClassCamera);
    return gameObject;
}

void BM_SendMessageToTenComponents(benchmark::State& state)
{
    EnsureObjectModel();
    GameObject& gameObject = NewTenComponentGameObject();
    MessageData data;
    {
        AllocationCounter allocations(state);
        for (auto _ : state)
            gameObject.SendMessageToComponents(kOnLayersChanged, data);
    }
    DeleteGameObjects({&gameObject});
}
BENCHMARK(BM_SendMessageToTenComponents);

// Peer: what a sender pays without tables, a virtual call on each of the components that handle it.
void BM_DirectVirtualCallsToFiveComponents(benchmark::State& state)
{
    EnsureObjectModel();
    GameObject& gameObject = NewTenComponentGameObject();
    std::vector<CountingComponent*> handlers;
    for (int i = 0; i < gameObject.GetComponentCount(); ++i)
    {
        if (gameObject.GetComponentClassIDAtIndex(i) == kClassMeshFilter)
            handlers.push_back(static_cast<CountingComponent*>(&gameObject.GetComponentAtIndex(i)));
    }
    {
        AllocationCounter allocations(state);
        for (auto _ : state)
        {
            for (CountingComponent* handler : handlers)
            {
                // Opaque to the optimiser, so that the calls are made and not folded into increments.
                benchmark::DoNotOptimize(handler);
                handler->OnLayersChanged();
            }
            benchmark::ClobberMemory();
        }
    }
    DeleteGameObjects({&gameObject});
}
BENCHMARK(BM_DirectVirtualCallsToFiveComponents);

// --- World matrices of 1,000 nodes after the root moved ---

// A root with 33 chains of 30 below it (999 nodes): the chains are deeper than the matrix stack.
std::vector<GameObject*> NewThousandNodeTree()
{
    std::vector<GameObject*> nodes;
    nodes.push_back(&NewGameObject());
    for (int chain = 0; chain < 33; ++chain)
    {
        Transform* parent = &nodes.front()->GetTransform();
        for (int depth = 0; depth < 30 && nodes.size() < 1000; ++depth)
        {
            GameObject& node = NewGameObject();
            node.GetTransform().SetParent(parent, Transform::kLocalPositionStays);
            node.GetTransform().SetLocalPosition(Vector3f(0.1f * depth, 1.0f, 0.0f));
            node.GetTransform().SetLocalRotation(Quaternionf(0.0f, 0.0998f, 0.0f, 0.995f));
            parent = &node.GetTransform();
            nodes.push_back(&node);
        }
    }
    return nodes;
}

void BM_LocalToWorldOfThousandNodesAfterRootMoved(benchmark::State& state)
{
    EnsureObjectModel();
    std::vector<GameObject*> nodes = NewThousandNodeTree();
    Transform& root = nodes.front()->GetTransform();
    float x = 0.0f;
    Matrix4x4f m;
    {
        AllocationCounter allocations(state);
        for (auto _ : state)
        {
            x += 1.0f;
            root.SetLocalPosition(Vector3f(x, 0, 0));
            for (GameObject* node : nodes)
                node->GetTransform().GetLocalToWorldMatrix(m);
            benchmark::DoNotOptimize(m);
        }
    }
    state.SetItemsProcessed(state.iterations() * int64_t(nodes.size()));
    DeleteGameObjects(nodes);
}
BENCHMARK(BM_LocalToWorldOfThousandNodesAfterRootMoved);

// Peer: no cache, every node multiplies its chain out from itself up to the root.
void BM_LocalToWorldOfThousandNodesUncached(benchmark::State& state)
{
    EnsureObjectModel();
    std::vector<GameObject*> nodes = NewThousandNodeTree();
    Matrix4x4f m;
    {
        AllocationCounter allocations(state);
        for (auto _ : state)
        {
            for (GameObject* node : nodes)
            {
                const Transform* t = &node->GetTransform();
                m.SetTR(t->GetLocalPosition(), t->GetLocalRotation());
                for (t = t->GetParent(); t != nullptr; t = t->GetParent())
                {
                    Matrix4x4f local, product;
                    local.SetTR(t->GetLocalPosition(), t->GetLocalRotation());
                    MultiplyAffineMatrices(local, m, product);
                    m = product;
                }
                benchmark::DoNotOptimize(m);
            }
        }
    }
    state.SetItemsProcessed(state.iterations() * int64_t(nodes.size()));
    DeleteGameObjects(nodes);
}
BENCHMARK(BM_LocalToWorldOfThousandNodesUncached);

// --- Setting the position of 10,000 transforms in one frame ---

std::vector<GameObject*> NewRoots(int count)
{
    std::vector<GameObject*> roots;
    for (int i = 0; i < count; ++i)
        roots.push_back(&NewGameObject());
    return roots;
}

// One frame per iteration: every root gets a new position through writeFrame.
template <class WriteFrame> void RunPositionFrames(benchmark::State& state, WriteFrame writeFrame)
{
    EnsureObjectModel();
    std::vector<GameObject*> roots = NewRoots(10000);
    float x = 0.0f;
    {
        AllocationCounter allocations(state);
        for (auto _ : state)
        {
            x += 1.0f;
            writeFrame(roots, Vector3f(x, 1, 2));
        }
    }
    state.SetItemsProcessed(state.iterations() * int64_t(roots.size()));
    DeleteGameObjects(roots);
}

void BM_SetPositionOfTenThousandTransforms(benchmark::State& state)
{
    RunPositionFrames(state,
                      [](const std::vector<GameObject*>& roots, const Vector3f& position)
                      {
                          for (GameObject* root : roots)
                              root->GetTransform().SetPosition(position);
                      });
}
BENCHMARK(BM_SetPositionOfTenThousandTransforms);

// Peer: the deferred path the animation system uses, values recorded and announced once per root.
void BM_SetPositionOfTenThousandTransformsDeferred(benchmark::State& state)
{
    RunPositionFrames(state,
                      [](const std::vector<GameObject*>& roots, const Vector3f& position)
                      {
                          for (GameObject* root : roots)
                              root->GetTransform().SetLocalPositionWithoutNotification(position);
                          for (GameObject* root : roots)
                              root->GetTransform().SendPendingChanges();
                      });
}
BENCHMARK(BM_SetPositionOfTenThousandTransformsDeferred);
} // namespace
