#include "Tests/Runtime/Physics/PhysicsTestSupport.h"

#include <cstring>

#include "Runtime/Objects/ClassTable.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/ManagerSlots.h"
#include "Runtime/Objects/ObjectDestruction.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Physics/PhysicsStep.h"
#include "Runtime/Player/PlayerLoopCallbacks.h"

namespace
{
double s_Now = 0.0;
double FakeNow()
{
    return s_Now;
}
} // namespace

void PhysicsTest::SetUp()
{
    if (!HasManagerInSlot(kTimeManagerSlot))
        CreateManagerFromCode(kTimeManagerSlot);
    if (!HasManagerInSlot(kPhysicsManagerSlot))
        CreateManagerFromCode(kPhysicsManagerSlot);
    GetTimeManager().SetFixedDeltaTime(0.02f);
    for (int layer = 0; layer < kPhysicsLayerCount; ++layer)
        Manager().SetLayerCollisionRow(layer, 0xFFFFFFFFu);
    m_Log.Clear();
}

void PhysicsTest::TearDown()
{
    for (auto it = m_Created.rbegin(); it != m_Created.rend(); ++it)
    {
        if (Object* object = FindObjectInMap(*it))
            DestroyObjectImmediate(object);
    }
    m_Created.clear();
}

GameObject& PhysicsTest::MakeObject(const char* name, std::initializer_list<const char*> components,
                                    const Vector3f& position)
{
    GameObject& gameObject = CreateGameObject(name, "Transform", nullptr);
    gameObject.GetTransform().SetPosition(position);
    for (const char* component : components)
        AddComponentsByNames(gameObject, component, nullptr);
    m_Created.push_back(gameObject.GetInstanceID());
    return gameObject;
}

GameObject& PhysicsTest::MakeGround()
{
    GameObject& ground = MakeObject("Ground", {"BoxCollider"}, Vector3f(0, -0.5f, 0));
    Get<BoxCollider>(ground).SetSize(Vector3f(40, 1, 40));
    return ground;
}

void PhysicsTest::Step(int count)
{
    for (int i = 0; i < count; ++i)
        StepPhysicsScene(Manager());
}

namespace
{
FrameRunner* s_Runner = nullptr;
void CountBefore()
{
    ++s_Runner->beforeStepsCalls;
    PhysicsBeforeFixedStepsHook();
}
void CountStep()
{
    ++s_Runner->stepCalls;
    PhysicsFixedStepHook();
}
void CountInterpolation()
{
    ++s_Runner->interpolationCalls;
    PhysicsInterpolationHook();
}
} // namespace

FrameRunner::FrameRunner()
{
    s_Runner = this;
    s_Now = 0.0;
    SetTimeManagerClock(&FakeNow);
    GetTimeManager().ResetTime(true);
}

FrameRunner::~FrameRunner()
{
    SetTimeManagerClock(nullptr);
    s_Runner = nullptr;
}

void FrameRunner::RunFrame(double seconds)
{
    s_Now += seconds;
    TimeManager& time = GetTimeManager();
    time.Update();
    // The loop calls the slots the physics start-up filled; this runner wraps them to count the calls.
    const PlayerLoopCallbacks& slots = GetPlayerLoopCallbacks();
    EXPECT_EQ(slots.physicsFixedStep, &PhysicsFixedStepHook);
    int steps = 0;
    while (time.StepFixedTime())
    {
        if (steps == 0)
            CountBefore();
        CountStep();
        ++steps;
    }
    stepsPerFrame.push_back(steps);
    CountInterpolation();
}

void RecordingCollider::Create(const Rigidbody* ignoredBody)
{
    if (GetShape() != nullptr)
        Cleanup();
    Rigidbody* body = FindAttachedRigidbody(ignoredBody);
    if (body != nullptr && body->GetActor() != nullptr)
        kinematicAtCreate.push_back((body->GetActor()->getRigidBodyFlags() & PxRigidBodyFlag::eKINEMATIC) != 0);
    FinalizeCreate(PxBoxGeometry(0.5f, 0.5f, 0.5f), ignoredBody);
}

void AttachRecordingColliderClass()
{
    AttachClassImplementation(kClassMeshCollider, {&ProduceClassInstance<RecordingCollider>,
                                                   int(sizeof(RecordingCollider)), nullptr, nullptr, nullptr});
}

uint64_t HashTransforms(const std::vector<GameObject*>& objects)
{
    uint64_t hash = 1469598103934665603ull;
    for (GameObject* gameObject : objects)
    {
        Vector3f position;
        Quaternionf rotation;
        gameObject->GetTransform().GetPositionAndRotation(position, rotation);
        float values[7] = {position.x, position.y, position.z, rotation.x, rotation.y, rotation.z, rotation.w};
        unsigned char bytes[sizeof(values)];
        std::memcpy(bytes, values, sizeof(values));
        for (unsigned char byte : bytes)
            hash = (hash ^ byte) * 1099511628211ull;
    }
    return hash;
}
