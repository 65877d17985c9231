// Fuzz target: the stored forms of the physics components over untrusted bytes. The first byte picks
// the class (rigid body, box, sphere, capsule or mesh collider) and the reader: the plain streamed
// read, the byte-swapped read, or the type-tree-driven read against the tree the code generates. The
// read component is then put on a new game object as the loader does (with a rigid body beside a
// collider for odd selectors), the object activated, the scene stepped and the object destroyed, so
// the read values reach the kit: sizes, masses, flags, and for a mesh collider its convex flag and its
// mesh reference (the seeds name a live mesh).
#include <cstdint>
#include <vector>

#include "Runtime/Core/Threads/JobQueue.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/MeshesModuleClasses.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/ManagerSlots.h"
#include "Runtime/Objects/ObjectDestruction.h"
#include "Runtime/Objects/ObjectModelStartup.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Objects/ObjectsModuleClasses.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Physics/BoxCollider.h"
#include "Runtime/Physics/MeshCollider.h"
#include "Runtime/Physics/PhysicsManager.h"
#include "Runtime/Physics/PhysicsModuleClasses.h"
#include "Runtime/Physics/PhysicsStep.h"
#include "Runtime/Player/PlayerModuleClasses.h"
#include "Tests/Fuzz/FuzzSupport.h"
#include "Tests/Fuzz/ObjectReadFuzzing.h"

namespace
{
const int kClasses[] = {kClassRigidbody, kClassBoxCollider, kClassSphereCollider, kClassCapsuleCollider,
                        kClassMeshCollider};
constexpr int kClassCount = int(sizeof(kClasses) / sizeof(kClasses[0]));
constexpr int kReaderCount = 3;

TypeTree g_Trees[kClassCount];
Mesh* g_Rock = nullptr;

// A closed tetrahedron, cookable both ways.
Mesh* MakeRock()
{
    const Vector3f positions[4] = {{0, 1, 0}, {-1, -0.5f, -0.6f}, {1, -0.5f, -0.6f}, {0, -0.5f, 1}};
    const uint32_t indices[12] = {0, 2, 1, 0, 3, 2, 0, 1, 3, 1, 2, 3};
    auto* mesh = static_cast<Mesh*>(ProduceObject(kClassMesh, 0, kMemBaseObject, kCreateObjectDefault));
    mesh->Reset();
    mesh->Awake(kAwakeAddedFromCode);
    mesh->SetVertices(positions, 4);
    mesh->SetTrianglesChecked(indices, 12, 0, kPrimitiveTriangles);
    return mesh;
}

Component* NewComponent(int classIndex)
{
    auto* component =
        static_cast<Component*>(ProduceObject(kClasses[classIndex], 0, kMemBaseObject, kCreateObjectDefault));
    component->Reset();
    return component;
}

void Start()
{
    static bool started = false;
    if (started)
        return;
    started = true;
    SilenceEngineLog();
    CreateJobQueue(0);
    StartObjectModel({&RegisterObjectsModuleClasses, &RegisterPlayerModuleClasses, &RegisterMeshesModuleClasses,
                      &RegisterPhysicsModuleClasses});
    CreateManagerFromCode(kTimeManagerSlot);
    CreateManagerFromCode(kPhysicsManagerSlot);
    GameObject& ground = CreateGameObject("Ground", "Transform", nullptr);
    ground.GetTransform().SetPosition(Vector3f(0, -0.5f, 0));
    AddComponentsByNames(ground, "BoxCollider", nullptr);
    static_cast<BoxCollider*>(ground.FindComponentByClassID(kClassBoxCollider))->SetSize(Vector3f(20, 1, 20));
    g_Rock = MakeRock();
    for (int i = 0; i < kClassCount; ++i)
    {
        Component* prototype = NewComponent(i);
        GenerateObjectTypeTree(*prototype, g_Trees[i], kNoTransferFlags);
        DeleteObject(prototype);
    }
}

// The read component on a new object, as a loaded scene has it, run for two steps and destroyed.
void Use(Component& read, bool withBody)
{
    GameObject& gameObject = CreateGameObjectWithHideFlags("Fuzzed", false, 0, "Transform", nullptr);
    gameObject.GetTransform().SetPosition(Vector3f(0, 1, 0));
    if (withBody && read.GetClassID() != kClassRigidbody)
        AddComponentsByNames(gameObject, "Rigidbody", nullptr);
    gameObject.AddComponentInternal(&read);
    gameObject.Activate();
    for (int step = 0; step < 2; ++step)
        StepPhysicsScene(GetPhysicsManager());
    DestroyObjectImmediate(&gameObject);
}

} // namespace

// A mesh collider naming the live rock, convex, behind the selector of the plain streamed read of a
// mesh collider with a body beside it.
extern "C" size_t ZentuFuzzBuiltinSeed(const uint8_t** data)
{
    static std::vector<uint8_t> seed;
    if (seed.empty())
    {
        Start();
        auto* collider = static_cast<MeshCollider*>(NewComponent(kClassCount - 1));
        collider->SetConvex(true);
        collider->SetSharedMesh(g_Rock->GetInstanceID());
        seed = StreamedSeed(uint8_t((kClassCount - 1) * kReaderCount * 2 + 1), *collider);
        DeleteObject(collider);
    }
    *data = seed.data();
    return seed.size();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Start();
    if (size < 1)
        return 0;
    // selector = (class × readers + reader) × 2 + body
    const int selector = data[0] % (kClassCount * kReaderCount * 2);
    const bool withBody = selector % 2 == 1;
    const int reader = selector / 2 % kReaderCount;
    const int classIndex = selector / 2 / kReaderCount;
    data += 1;
    size -= 1;
    Component* read = NewComponent(classIndex);
    switch (reader)
    {
    case 0:
        ReadStreamedFromFuzzInput<StreamedReader>(*read, data, size, kNoTransferFlags);
        break;
    case 1:
        ReadStreamedFromFuzzInput<SwappedReader>(*read, data, size, kTransferByteSwapped);
        break;
    default:
        ReadThroughTreeFromFuzzInput(*read, data, size, g_Trees[classIndex]);
        break;
    }
    Use(*read, withBody);
    return 0;
}
