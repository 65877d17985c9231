#include "Tests/Runtime/Physics/PhysicsTestSupport.h"

#include <cstring>

#include "Runtime/Objects/ClassTable.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/Messages.h"
#include "Runtime/Objects/ManagerSlots.h"
#include "Runtime/Objects/ObjectDestruction.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Physics/CharacterController.h"
#include "Runtime/Physics/PhysicsStep.h"
#include "Runtime/Player/PlayerLoopCallbacks.h"

namespace
{
// Seconds the fake clock reports. Only frame runners move it, so test time never depends on real
// time.
double s_Now = 0.0;
double FakeNow()
{
    return s_Now;
}
} // namespace

void PhysicsTest::SetUp()
{
    // A manager is created only when its slot is empty, so it outlives the test and carries its
    // settings into the next one. A test that changes another setting has to put it back itself.
    if (!HasManagerInSlot(kTimeManagerSlot))
        CreateManagerFromCode(kTimeManagerSlot);
    if (!HasManagerInSlot(kPhysicsManagerSlot))
        CreateManagerFromCode(kPhysicsManagerSlot);
    GetTimeManager().SetFixedDeltaTime(0.02f);
    // A row with all 32 bits set lets the layer collide with every layer, which undoes masks left
    // by an earlier test.
    for (int layer = 0; layer < kPhysicsLayerCount; ++layer)
        Manager().SetLayerCollisionRow(layer, 0xFFFFFFFFu);
    // Cleared last, so output logged while setting up cannot fail a test that expects an empty
    // log.
    m_Log.Clear();
}

void PhysicsTest::TearDown()
{
    // Newest first, so an object made later, perhaps parented to an earlier one, goes before it.
    // The lookup by ID skips objects the test has already destroyed, where a kept pointer would
    // dangle.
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
    // The position is set before the components are added, so bodies and colliders start out in
    // place. Components are added in the order given.
    gameObject.GetTransform().SetPosition(position);
    for (const char* component : components)
        AddComponentsByNames(gameObject, component, nullptr);
    m_Created.push_back(gameObject.GetInstanceID());
    return gameObject;
}

GameObject& PhysicsTest::MakeGround()
{
    // A height of 1 centred at y = -0.5 puts the top at -0.5 + 0.5 = 0.
    GameObject& ground = MakeObject("Ground", {"BoxCollider"}, Vector3f(0, -0.5f, 0));
    Get<BoxCollider>(ground).SetSize(Vector3f(40, 1, 40));
    return ground;
}

void PhysicsTest::Step(int count)
{
    // Steps the scene directly: the clock does not advance and no frame runner counts these steps.
    for (int i = 0; i < count; ++i)
        StepPhysicsScene(Manager());
}

namespace
{
// The runner the wrappers count into; they take no arguments, so they need this pointer. Only one
// runner may be alive at a time, since a second would take over the pointer and either destructor
// clears it.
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
    // The clock is zeroed and installed before the reset, so the time manager starts again from
    // the fake clock and not from real time.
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
    // The clock moves before the update, so the update sees this frame's seconds; passing 0 gives
    // a frame in which no time passes.
    s_Now += seconds;
    TimeManager& time = GetTimeManager();
    time.Update();
    // The loop calls the slots the physics start-up filled; this runner wraps them to count the calls.
    const PlayerLoopCallbacks& slots = GetPlayerLoopCallbacks();
    // The wrappers call the hooks by name, so this check ties the counted fixed step to the one
    // the loop would really call.
    EXPECT_EQ(slots.physicsFixedStep, &PhysicsFixedStepHook);
    int steps = 0;
    while (time.StepFixedTime())
    {
        // The before-steps hook runs only in frames that take at least one step, while
        // interpolation runs once in every frame. A frame without steps still adds a 0 to
        // stepsPerFrame.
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
    // The flag is read before the shape is built, so it shows the body as the rebuild finds it.
    // Without a body or actor nothing is recorded.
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
        // Seven packed floats leave no padding to hash. The bits are compared, so 0 and -0 differ,
        // and so does the same set of objects in another order.
        float values[7] = {position.x, position.y, position.z, rotation.x, rotation.y, rotation.z, rotation.w};
        unsigned char bytes[sizeof(values)];
        std::memcpy(bytes, values, sizeof(values));
        for (unsigned char byte : bytes)
            hash = (hash ^ byte) * 1099511628211ull;
    }
    return hash;
}

// ---------------------------------------------------------------------------------------------------
// MessageRecorder

namespace
{
std::vector<std::string> s_MessageLog;

const char* NameOf(Object* object)
{
    // The cast is unchecked, so the argument must be a component or null.
    Component* component = static_cast<Component*>(object);
    return component != nullptr && component->GetGameObjectPtr() != nullptr ? component->GetGameObject().GetName() : "null";
}

// The handler is not told which message it serves, so the message is a template argument and each
// instance logs its own name.
template <const MessageIdentifier* Message>
void RecordColliderMessage(void* receiver, int, MessageData& data)
{
    MessageRecorder& recorder = *static_cast<MessageRecorder*>(receiver);
    s_MessageLog.push_back(std::string(recorder.GetGameObject().GetName()) + ":" + Message->messageName + "(" +
                           NameOf(data.GetObject()) + ")");
    if (recorder.onMessage)
        recorder.onMessage(Message->messageName);
}

template <const MessageIdentifier* Message>
void RecordCollisionMessage(void* receiver, int, MessageData& data)
{
    MessageRecorder& recorder = *static_cast<MessageRecorder*>(receiver);
    const ContactReportRecord& record = *reinterpret_cast<const ContactReportRecord*>(data.value);
    // A flipped record is seen from collider B's side, so the other collider is A. Ball hitting
    // Ground as A and B logs "Ball:OnCollisionEnter(Ground,0)" and
    // "Ground:OnCollisionEnter(Ball,1)".
    Collider* other = record.flipped ? record.colliderA : record.colliderB;
    s_MessageLog.push_back(std::string(recorder.GetGameObject().GetName()) + ":" + Message->messageName + "(" +
                           NameOf(other) + "," + std::to_string(int(record.flipped)) + ")");
    // Copied before the callback, so a test acting from inside the delivery can already read this
    // contact.
    recorder.lastContact = record;
    if (recorder.onMessage)
        recorder.onMessage(Message->messageName);
}

// "Object:OnControllerColliderHit(other)", from the native hit record the message carries.
void RecordControllerHit(void* receiver, int, MessageData& data)
{
    MessageRecorder& recorder = *static_cast<MessageRecorder*>(receiver);
    const ControllerHitRecord& record = *reinterpret_cast<const ControllerHitRecord*>(data.value);
    s_MessageLog.push_back(std::string(recorder.GetGameObject().GetName()) + ":OnControllerColliderHit(" +
                           NameOf(record.other) + ")");
    if (recorder.onMessage)
        recorder.onMessage("OnControllerColliderHit");
}

void RecordJointBreak(void* receiver, int, MessageData& data)
{
    MessageRecorder& recorder = *static_cast<MessageRecorder*>(receiver);
    s_MessageLog.push_back(std::string(recorder.GetGameObject().GetName()) + ":OnJointBreak");
    recorder.lastBreakForce = data.GetFloat();
    if (recorder.onMessage)
        recorder.onMessage("OnJointBreak");
}

void InitializeRecorderClass()
{
    RegisterMessageHandler(kClassTree, kOnJointBreak, &RecordJointBreak, MessageIdentifier::kParameterFloat);
    RegisterMessageHandler(kClassTree, kOnControllerColliderHit, &RecordControllerHit,
                           MessageIdentifier::kParameterManagedObject);
    RegisterMessageHandler(kClassTree, kOnTriggerEnter, &RecordColliderMessage<&kOnTriggerEnter>, 0);
    RegisterMessageHandler(kClassTree, kOnTriggerExit, &RecordColliderMessage<&kOnTriggerExit>, 0);
    RegisterMessageHandler(kClassTree, kOnTriggerStay, &RecordColliderMessage<&kOnTriggerStay>, 0);
    RegisterMessageHandler(kClassTree, kOnCollisionEnter, &RecordCollisionMessage<&kOnCollisionEnter>, 0);
    RegisterMessageHandler(kClassTree, kOnCollisionExit, &RecordCollisionMessage<&kOnCollisionExit>, 0);
    RegisterMessageHandler(kClassTree, kOnCollisionStay, &RecordCollisionMessage<&kOnCollisionStay>, 0);
}
} // namespace

void MessageRecorder::SetInterest(uint32_t mask)
{
    // Stored first, so the game object finds the new mask when it updates. Writing the field
    // directly would leave the game object with the old one.
    interest = mask;
    GetGameObject().UpdateMessageInterest();
}

void AttachMessageRecorderClass()
{
    AttachClassImplementation(kClassTree, {&ProduceClassInstance<MessageRecorder>, int(sizeof(MessageRecorder)),
                                           &InitializeRecorderClass, nullptr, nullptr});
}

void AttachTestJointClass()
{
    AttachClassImplementation(kClassCanvasRenderer,
                              {&ProduceClassInstance<TestJoint>, int(sizeof(TestJoint)), nullptr, nullptr, nullptr});
}

std::vector<std::string>& MessageLog()
{
    return s_MessageLog;
}
