// 1,000 box game objects (10 × 10 × 10, each a Rigidbody with a BoxCollider, all interpolating) over a
// static ground box, stepped the way the player loop steps them: the before-steps hook, the fixed-step
// hook (simulate, wait, write every pose back into its Transform) and the interpolation hook. Beside
// it, the peer: the same 1,000 boxes and ground made directly in the kit, stepped alone (simulate and
// wait) with nothing written anywhere. Both with sleeping off, so every box is simulated every step,
// the same kit, the same contact offset and filter verdicts (solid pairs), on the main thread. The ratio of the two
// ms_per_step counters is the cost of the engine's side of a step.
//
// allocations_per_step counts every engine allocation of a step (the kit's included, under the Physics
// label); interpolation_allocations counts those of the reset and interpolation hooks alone, which must
// be 0; the engine step's allocations_per_step minus the peer's is what the write-back adds.
#include <benchmark/benchmark.h>

#include <chrono>
#include <vector>

#include "Runtime/Core/Memory/Memory.h"
#include "Runtime/Core/Threads/JobQueue.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/ManagerSlots.h"
#include "Runtime/Objects/ObjectDestruction.h"
#include "Runtime/Objects/ObjectModelStartup.h"
#include "Runtime/Objects/ObjectsModuleClasses.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Physics/BoxCollider.h"
#include "Runtime/Physics/PhysicsManager.h"
#include "Runtime/Physics/PhysicsModuleClasses.h"
#include "Runtime/Physics/PhysicsStep.h"
#include "Runtime/Physics/PhysxJobDispatcher.h"
#include "Runtime/Physics/Rigidbody.h"
#include "Runtime/Player/PlayerModuleClasses.h"
#include "Runtime/Player/TimeManager.h"

namespace
{
constexpr int kSide = 10;
constexpr int kSteps = 300;

Vector3f BoxPosition(int x, int y, int z)
{
    return Vector3f(1.5f * (x - kSide / 2), 0.5f + 1.2f * y + 0.1f * ((x + z) % 3), 1.5f * (z - kSide / 2));
}

void StartEngineOnce()
{
    static bool started = false;
    if (started)
        return;
    started = true;
    CreateJobQueue(0);
    StartObjectModel({&RegisterObjectsModuleClasses, &RegisterPlayerModuleClasses, &RegisterPhysicsModuleClasses});
    CreateManagerFromCode(kTimeManagerSlot);
    CreateManagerFromCode(kPhysicsManagerSlot);
    GetTimeManager().SetFixedDeltaTime(0.02f);
}

void EngineBoxes(benchmark::State& state)
{
    StartEngineOnce();
    RecreatePhysicsSceneCallback();
    GameObject& ground = CreateGameObject("Ground", "Transform", "BoxCollider", nullptr);
    ground.GetTransform().SetPosition(Vector3f(0, -0.5f, 0));
    static_cast<BoxCollider*>(ground.FindComponentByClassID(kClassBoxCollider))->SetSize(Vector3f(40, 1, 40));
    std::vector<GameObject*> boxes;
    for (int x = 0; x < kSide; ++x)
        for (int y = 0; y < kSide; ++y)
            for (int z = 0; z < kSide; ++z)
            {
                GameObject& box = CreateGameObject("Box", "Transform", nullptr);
                box.GetTransform().SetPosition(BoxPosition(x, y, z));
                AddComponentsByNames(box, "Rigidbody", "BoxCollider", nullptr);
                Rigidbody* body = static_cast<Rigidbody*>(box.FindComponentByClassID(kClassRigidbody));
                body->SetInterpolation(Rigidbody::kInterpolate);
                body->GetActor()->setSleepThreshold(0.0f);
                boxes.push_back(&box);
            }

    PhysicsManager& manager = GetPhysicsManager();
    uint64_t stepAllocations = 0;
    uint64_t interpolationAllocations = 0;
    double seconds = 0;
    double totalSeconds = 0;
    double hookSeconds = 0;
    for (auto _ : state)
    {
        for (int step = 0; step < kSteps; ++step)
        {
            auto start = std::chrono::steady_clock::now();
            uint64_t before = GetTotalAllocationCount();
            PhysicsBeforeFixedStepsHook();
            uint64_t afterReset = GetTotalAllocationCount();
            auto stepStart = std::chrono::steady_clock::now();
            PhysicsFixedStepHook();
            auto stepEnd = std::chrono::steady_clock::now();
            uint64_t afterStep = GetTotalAllocationCount();
            InterpolateRigidbodyPoses(manager);
            uint64_t afterInterpolation = GetTotalAllocationCount();
            auto end = std::chrono::steady_clock::now();
            hookSeconds += std::chrono::duration<double>((stepStart - start) + (end - stepEnd)).count();
            seconds += std::chrono::duration<double>(end - start).count();
            stepAllocations += afterStep - afterReset;
            interpolationAllocations += (afterReset - before) + (afterInterpolation - afterStep);
        }
        benchmark::DoNotOptimize(boxes.back()->GetTransform().GetPosition());
        benchmark::ClobberMemory();
        state.SetIterationTime(seconds);
        totalSeconds += seconds;
        seconds = 0;
    }
    double stepCount = double(state.iterations()) * kSteps;
    state.counters["ms_per_step"] = totalSeconds * 1000.0 / stepCount;
    state.counters["reset_and_interpolation_ms"] = hookSeconds * 1000.0 / stepCount;
    state.counters["allocations_per_step"] = double(stepAllocations) / stepCount;
    state.counters["interpolation_allocations"] = double(interpolationAllocations);
    for (GameObject* box : boxes)
        DestroyObjectImmediate(box);
    DestroyObjectImmediate(&ground);
}

void KitBoxesAlone(benchmark::State& state)
{
    StartEngineOnce();
    PxPhysics& physics = *GetPhysicsSDK();
    PxSceneDesc desc(physics.getTolerancesScale());
    desc.gravity = PxVec3(0, -9.81f, 0);
    desc.filterShader = &PxDefaultSimulationFilterShader;
    desc.cpuDispatcher = &GetPhysxJobDispatcher();
    desc.flags = 4;
    PxScene* scene = physics.createScene(desc);
    PxMaterial* material = GetDefaultKitMaterial();
    PxRigidStatic* ground = physics.createRigidStatic(PxTransform(PxVec3(0, -0.5f, 0)));
    ground->createShape(PxBoxGeometry(20, 0.5f, 20), *material)
        ->setContactOffset(GetPhysicsManager().GetDefaultContactOffset());
    scene->addActor(*ground);
    for (int x = 0; x < kSide; ++x)
        for (int y = 0; y < kSide; ++y)
            for (int z = 0; z < kSide; ++z)
            {
                Vector3f p = BoxPosition(x, y, z);
                PxRigidDynamic* body = physics.createRigidDynamic(PxTransform(PxVec3(p.x, p.y, p.z)));
                PxShape* shape = body->createShape(PxBoxGeometry(0.5f, 0.5f, 0.5f), *material);
                shape->setContactOffset(GetPhysicsManager().GetDefaultContactOffset());
                PxRigidBodyExt::setMassAndUpdateInertia(*body, 1.0f);
                body->setSolverIterationCounts(6, 1);
                body->setSleepThreshold(0.0f);
                scene->addActor(*body);
            }
    uint64_t stepAllocations = 0;
    double seconds = 0;
    double totalSeconds = 0;
    for (auto _ : state)
    {
        for (int step = 0; step < kSteps; ++step)
        {
            auto start = std::chrono::steady_clock::now();
            uint64_t before = GetTotalAllocationCount();
            SimulateAndWait(*scene, 0.02f, GetPhysicsSceneCompletionTask());
            stepAllocations += GetTotalAllocationCount() - before;
            seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        }
        benchmark::ClobberMemory();
        state.SetIterationTime(seconds);
        totalSeconds += seconds;
        seconds = 0;
    }
    double stepCount = double(state.iterations()) * kSteps;
    state.counters["ms_per_step"] = totalSeconds * 1000.0 / stepCount;
    state.counters["allocations_per_step"] = double(stepAllocations) / stepCount;
    scene->release();
}

// Both scenes start from the same pile each repetition, so both run the same 300 steps of the fall.
BENCHMARK(EngineBoxes)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5);
BENCHMARK(KitBoxesAlone)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5);
} // namespace
