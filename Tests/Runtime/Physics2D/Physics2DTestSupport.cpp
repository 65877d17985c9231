/*
 * Supplies the world in which the 2D physics tests run. A global environment registers the engine
 * and test classes once, and the fixture then puts the shared managers into a known state before
 * each test and destroys the objects it made afterwards. Objects from MakeBox carry a recorder
 * whose handlers append each contact message to one shared log, which tests read through
 * Message2DLog() after stepping. Steps come either straight from the manager or, with
 * FakeFrameClock, from the time manager running on a fake time.
 */
#include "Tests/Runtime/Physics2D/Physics2DTestSupport.h"

#include <box2d/box2d.h>

#include "Runtime/Core/Threads/JobQueue.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/ManagerSlots.h"
#include "Runtime/Objects/Messages.h"
#include "Runtime/Objects/ObjectDestruction.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Objects/ObjectsModuleClasses.h"
#include "Runtime/Physics2D/Physics2DModuleClasses.h"
#include "Runtime/Player/PlayerModuleClasses.h"
#include "Tests/Runtime/Objects/ObjectTestSupport.h"

namespace
{
// Shared by all recorders, so entries keep the order in which messages arrive across objects.
// SetUp empties it for each test.
std::vector<std::string> s_Log;

const char* NameOf(Object* object)
{
    // The cast is unchecked, so callers may pass only a component or null.
    Component* component = static_cast<Component*>(object);
    return component != nullptr && component->GetGameObjectPtr() != nullptr ? component->GetGameObject().GetName()
                                                                             : "null";
}

// Handlers are plain function pointers, so the message is a template argument: each instantiation
// knows its own name without any extra state.
template <const MessageIdentifier* Message>
void RecordTrigger(void* receiver, int, MessageData& data)
{
    MessageRecorder2D& recorder = *static_cast<MessageRecorder2D*>(receiver);
    s_Log.push_back(std::string(recorder.GetGameObject().GetName()) + ":" + Message->messageName + "(" +
                    NameOf(data.GetObject()) + ")");
    // The callback runs after the entry is logged, so it finds its own message already at the end
    // of the log.
    if (recorder.onMessage)
        recorder.onMessage(Message->messageName);
}

template <const MessageIdentifier* Message>
void RecordCollision(void* receiver, int, MessageData& data)
{
    MessageRecorder2D& recorder = *static_cast<MessageRecorder2D*>(receiver);
    // For collision messages the value holds the address of a contact record, unlike trigger
    // messages, which carry the other object itself.
    const ContactRecord2D& record = *reinterpret_cast<const ContactRecord2D*>(data.value);
    // The record is copied into the recorder, so a test can look at it after the handler has
    // returned.
    recorder.lastRecord = record;
    recorder.lastCollision = MakeCollision2DView(record);
    s_Log.push_back(std::string(recorder.GetGameObject().GetName()) + ":" + Message->messageName + "(" +
                    NameOf(recorder.lastCollision.collider) + ")");
    if (recorder.onMessage)
        recorder.onMessage(Message->messageName);
}

// Trigger and collision messages need different handlers because their data differs. A message
// bound to the wrong one would have its value misread.
void InitializeRecorderClass()
{
    RegisterMessageHandler(kClassMessageRecorder2D, kOnTriggerEnter2D, &RecordTrigger<&kOnTriggerEnter2D>, 0);
    RegisterMessageHandler(kClassMessageRecorder2D, kOnTriggerStay2D, &RecordTrigger<&kOnTriggerStay2D>, 0);
    RegisterMessageHandler(kClassMessageRecorder2D, kOnTriggerExit2D, &RecordTrigger<&kOnTriggerExit2D>, 0);
    RegisterMessageHandler(kClassMessageRecorder2D, kOnCollisionEnter2D, &RecordCollision<&kOnCollisionEnter2D>, 0);
    RegisterMessageHandler(kClassMessageRecorder2D, kOnCollisionStay2D, &RecordCollision<&kOnCollisionStay2D>, 0);
    RegisterMessageHandler(kClassMessageRecorder2D, kOnCollisionExit2D, &RecordCollision<&kOnCollisionExit2D>, 0);
}

void RegisterBody2DTestClass()
{
    AddClassToRegistry(kClassBody2D, kClassComponent, "Body2D", int(sizeof(Body2D)), &ProduceClassInstance<Body2D>,
                       false, false);
}
void RegisterBoxColliderTestClass()
{
    // Naming Collider2D as the base makes the engine treat the test box as a collider. The size
    // and the factory must belong to the same class, because the factory builds the instance.
    AddClassToRegistry(kClassTestBoxCollider2D, kClassCollider2D, "TestBoxCollider2D", int(sizeof(TestBoxCollider2D)),
                       &ProduceClassInstance<TestBoxCollider2D>, false, false);
}
void RegisterRecorderTestClass()
{
    AddClassToRegistry(kClassMessageRecorder2D, kClassComponent, "MessageRecorder2D", int(sizeof(MessageRecorder2D)),
                       &ProduceClassInstance<MessageRecorder2D>, false, false);
}
void RegisterModifierTestClass()
{
    AddClassToRegistry(kClassContactModifier2D, kClassBehaviour, "ContactModifier2D",
                       int(sizeof(TestContactModifier2D)), &ProduceClassInstance<TestContactModifier2D>, false, false);
}

void RegisterTestProgramClasses()
{
    RegisterObjectsModuleClasses();
    RegisterPlayerModuleClasses();
    RegisterPhysics2DModuleClasses();
    RegisterPhysics2DTestClasses();
}

class Physics2DEnvironment : public ObjectModelEnvironment
{
public:
    Physics2DEnvironment() : ObjectModelEnvironment(&RegisterTestProgramClasses) {}
    void SetUp() override
    {
        // The job queue is made before the object model and destroyed after it, so it is there for
        // the whole of that model's life.
        CreateJobQueue(2);
        ObjectModelEnvironment::SetUp();
    }
    void TearDown() override
    {
        ObjectModelEnvironment::TearDown();
        DestroyJobQueue();
    }
};

// The variable exists only so that the call runs during static initialisation, before the tests
// start. GoogleTest takes ownership of the environment and deletes it.
const testing::Environment* const s_Environment = testing::AddGlobalTestEnvironment(new Physics2DEnvironment);

// The time manager takes a plain function as its clock, so the fake time has to live outside
// FakeFrameClock. Two such clocks at once would share and overwrite it.
double s_Now = 0.0;
double FakeNow()
{
    return s_Now;
}
} // namespace

std::vector<std::string>& Message2DLog()
{
    return s_Log;
}

void RegisterPhysics2DTestClasses()
{
    RegisterClassCallbacks(kClassBody2D, &RegisterBody2DTestClass, nullptr, nullptr, nullptr);
    RegisterClassCallbacks(kClassTestBoxCollider2D, &RegisterBoxColliderTestClass, nullptr, nullptr, nullptr);
    // The recorder is the only test class with an initialise callback, because it alone has
    // message handlers to register.
    RegisterClassCallbacks(kClassMessageRecorder2D, &RegisterRecorderTestClass, &InitializeRecorderClass, nullptr,
                           nullptr);
    RegisterClassCallbacks(kClassContactModifier2D, &RegisterModifierTestClass, nullptr, nullptr, nullptr);
}

void TestBoxCollider2D::CreateShapes(Body2D* disregarded)
{
    Matrix4x4f relative;
    b2Body* body = ComputeRelativeTransform(disregarded, relative);
    // Without a body there is nothing to attach shapes to. The method leaves early and createCount
    // does not go up.
    if (body == nullptr)
        return;
    const float hx = size.x * 0.5f;
    const float hy = size.y * 0.5f;
    for (int f = 0; f < fixtureCount; ++f)
    {
        // Each further fixture moves one width along x, so neighbours touch. With size (2, 1) and
        // no offset, the first spans x -1 to 1 and the second 1 to 3.
        const float cx = offset.x + float(f) * size.x;
        const float cy = offset.y;
        const float corners[4][2] = {{cx - hx, cy - hy}, {cx + hx, cy - hy}, {cx + hx, cy + hy}, {cx - hx, cy + hy}};
        b2Vec2 vertices[4];
        for (int i = 0; i < 4; ++i)
        {
            // The corners are in the collider's space, while Box2D wants vertices in the body's
            // space. The relative matrix therefore has to be applied before the shape is set.
            Vector3f p = relative.MultiplyPoint3(Vector3f(corners[i][0], corners[i][1], 0.0f));
            vertices[i].Set(p.x, p.y);
        }
        b2PolygonShape shape;
        shape.Set(vertices, 4);
        b2FixtureDef def;
        def.shape = &shape;
        def.density = density;
        def.isSensor = m_IsTrigger != 0;
        AddShape(*body, def);
    }
    // Records the transform these shapes were built with, once for all fixtures, since they share
    // it.
    StoreShapeTransform(relative, *body);
    // Counts builds, not fixtures: a call that makes two fixtures adds one.
    ++createCount;
}

void TestContactModifier2D::OnContactBegin(ContactModifier2DContact& contact)
{
    ++begins;
    // Tests set this flag to have the listener keep the contact disabled from its very beginning.
    if (holdDisabled)
        GetCollisionListener2D()->HoldContactDisabled(contact.contact);
}

// ---------------------------------------------------------------------------------------------------
// Fixture

void Physics2DTest::SetUp()
{
    // The managers stay in their slots from one test to the next, so they are created only when
    // missing, and their state is reset below instead.
    if (!HasManagerInSlot(kTimeManagerSlot))
        CreateManagerFromCode(kTimeManagerSlot);
    if (!HasManagerInSlot(kPhysics2DSettingsSlot))
        CreateManagerFromCode(kPhysics2DSettingsSlot);
    GetTimeManager().SetFixedDeltaTime(0.02f);
    Settings().Reset();
    // Reset restores the field, and this call hands it to the world, which may still hold the
    // gravity of an earlier test. It must therefore come after Reset.
    Settings().ApplyGravity();
    Message2DLog().clear();
    m_Log.Clear();
}

void Physics2DTest::TearDown()
{
    // Newest objects go first. IDs are kept instead of pointers, so an object the test has already
    // destroyed is simply not found and is skipped.
    for (auto it = m_Created.rbegin(); it != m_Created.rend(); ++it)
        if (Object* object = FindObjectInMap(*it))
            DestroyObjectImmediate(object);
    m_Created.clear();
    // The listener is cleared after the objects are gone, so nothing recorded while they were
    // destroyed reaches the next test.
    Listener().Clear();
    Settings().Reset();
}

GameObject& Physics2DTest::MakeObject(const char* name, std::initializer_list<const char*> components,
                                      const Vector3f& position)
{
    GameObject& gameObject = CreateGameObject(name, "Transform", nullptr);
    // The position is set before the components are added, so a body is created where the test
    // wants it and not moved there later.
    gameObject.GetTransform().SetPosition(position);
    for (const char* component : components)
        AddComponentsByNames(gameObject, component, nullptr);
    m_Created.push_back(gameObject.GetInstanceID());
    return gameObject;
}

GameObject& Physics2DTest::MakeBox(const char* name, const Vector3f& position, int bodyType, const Vector2f& size,
                                   int fixtureCount, bool trigger)
{
    GameObject& gameObject = CreateGameObject(name, "Transform", nullptr);
    gameObject.GetTransform().SetPosition(position);
    m_Created.push_back(gameObject.GetInstanceID());
    // Any negative type means no body. The body goes in before the collider, so the collider's
    // shapes find it when they are built.
    if (bodyType >= 0)
    {
        AddComponentsByNames(gameObject, "Body2D", nullptr);
        BodyOf(gameObject).SetBodyType(Body2D::BodyType(bodyType));
    }
    AddComponentsByNames(gameObject, "MessageRecorder2D", nullptr);
    // Shapes are made when the collider is added, so its parameters go in before a rebuild.
    AddComponentsByNames(gameObject, "TestBoxCollider2D", nullptr);
    TestBoxCollider2D& box = BoxOf(gameObject);
    box.size = size;
    box.fixtureCount = fixtureCount;
    box.m_IsTrigger = trigger ? 1 : 0;
    // The box was first built with its default size, one fixture and no trigger. This rebuild is
    // what brings the chosen values into Box2D.
    box.Recreate(false, nullptr);
    return gameObject;
}

void Physics2DTest::Step(int count)
{
    // Steps the manager directly, without the time manager or interpolation. Tests that depend on
    // frame timing use FakeFrameClock::RunFrame instead.
    for (int i = 0; i < count; ++i)
        Manager().Step();
}

FakeFrameClock::FakeFrameClock()
{
    // The time is zeroed before the clock is installed and the manager reset, so that the first
    // frame is measured from 0 and not from what an earlier clock left.
    s_Now = 0.0;
    SetTimeManagerClock(&FakeNow);
    GetTimeManager().ResetTime(true);
}

FakeFrameClock::~FakeFrameClock()
{
    // Takes FakeNow out again, so tests without a fake clock do not run on a time that stands
    // still.
    SetTimeManagerClock(nullptr);
}

int FakeFrameClock::RunFrame(double seconds)
{
    s_Now += seconds;
    TimeManager& time = GetTimeManager();
    time.Update();
    int steps = 0;
    // The time manager decides how many steps are due. A short frame may run none, and a long one
    // several.
    while (time.StepFixedTime())
    {
        Physics2DStepHook();
        ++steps;
    }
    // Interpolation comes once per frame, after the last step, and also when no step was due,
    // because it places objects between steps.
    Physics2DInterpolateHook();
    return steps;
}
