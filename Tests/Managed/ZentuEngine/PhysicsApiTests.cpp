// The physics API's own work: the overload defaults of the queries, rays taken apart, sphere sweeps as
// capsules with equal ends, the hit records' derived accessors and the zero record of a 2D miss. The
// physics natives are replaced by recording fakes; the transforms are real.
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Managed/ZentuEngine/Physics.h"
#include "Managed/ZentuEngine/Physics2D.h"
#include "Managed/ZentuEngine/Transform.h"
#include "Platform/ManagedRuntime/InternalCalls.h"
#include "Runtime/Physics/PhysicsInternalCalls.h"
#include "Runtime/Physics2D/Physics2DInternalCalls.h"
#include "Tests/Runtime/Mono/InternalCallTestSupport.h"

namespace
{
namespace ze = ZentuEngine;

// What the last query reached the engine with.
struct PhysicsQueryRecord
{
    // Names the fake that ran last, which is how a test tells the native an overload chose. The
    // fakes fill this struct by position, so the order of the first nine members must match their
    // initialiser lists: call, origin, direction, point1, point2, radius, maxDistance, layerMask,
    // trigger.
    std::string call;
    Vector3f origin{}, direction{}, point1{}, point2{};
    float radius = 0.0f;
    float maxDistance = 0.0f;
    int32_t layerMask = 0;
    // Minus one means no trigger mode was recorded. Zero would not do as the unset value, because
    // the tests expect 0 as the real default mode; forceMode starts at -1 for the same reason.
    int32_t trigger = -1;
    int32_t forceMode = -1;
    Vector2f origin2D{};
    float minDepth = 0.0f, maxDepth = 0.0f;
};

// Each fake that records assigns the whole struct, so only the latest call can be seen and fields
// it does not set fall back to their defaults.
PhysicsQueryRecord s_Query;
// The hit the closest-hit fakes report, or none.
bool s_Hits = false;
// Copied whole into the caller's record by FakeRaycast when s_Hits is set, so a test fills in just
// the fields it wants to read back.
ScriptingRaycastHit s_Hit{};
// ze::Collider wrapper -> body wrapper, as attachedRigidbody answers.
std::vector<std::pair<System::Object*, System::Object*>> s_Bodies;

// Compares the squared length with 1e-10, so a vector of length 0.00001 or less counts as zero,
// while a unit direction gives 1 and passes.
bool IsZero(const Vector3f& v)
{
    return v.x * v.x + v.y * v.y + v.z * v.z <= 1e-10f;
}

int32_t FakeRaycast(const Vector3f& origin, const Vector3f& direction, ScriptingRaycastHit& hit, float maxDistance,
                    int32_t layerMask, int32_t trigger)
{
    // Recorded before the hit is decided, so a miss can be checked for its arguments too. The
    // empty braces and 0.0f skip the capsule ends and the radius.
    s_Query = {"Raycast", origin, direction, {}, {}, 0.0f, maxDistance, layerMask, trigger};
    // As the engine's query: the collider is cleared first, the rest written on a hit only.
    hit.collider = nullptr;
    // A zero direction misses even with s_Hits set, which lets a test show that the direction
    // alone caused the miss.
    if (!s_Hits || IsZero(direction))
        return 0;
    hit = s_Hit;
    return 1;
}

// Stands behind the overloads that take no hit record. It has its own call name so that a test can
// see such an overload did not go through FakeRaycast.
int32_t FakeRaycastTest(const Vector3f& origin, const Vector3f& direction, float maxDistance, int32_t layerMask,
                        int32_t trigger)
{
    s_Query = {"RaycastTest", origin, direction, {}, {}, 0.0f, maxDistance, layerMask, trigger};
    return s_Hits && !IsZero(direction);
}

int32_t FakeCapsuleCast(const Vector3f& point1, const Vector3f& point2, const Vector3f& direction,
                        ScriptingRaycastHit& hit, float radius, float maxDistance, int32_t layerMask, int32_t trigger)
{
    // The origin stays zero here, since a capsule is placed by its two end points and the radius.
    s_Query = {"CapsuleCast", {}, direction, point1, point2, radius, maxDistance, layerMask, trigger};
    hit.collider = nullptr;
    // Sweeps miss whatever s_Hits says; the sphere cast test looks at the arguments, not at a hit.
    return 0;
}

System::Array* FakeRaycastAll(const Vector3f& origin, const Vector3f& direction, float maxDistance,
                              int32_t layerMask, int32_t trigger)
{
    s_Query = {"RaycastAll", origin, direction, {}, {}, 0.0f, maxDistance, layerMask, trigger};
    // A miss gives an array of length 0, not null. On a hit the single element is not filled from
    // s_Hit, so only the length carries meaning.
    return zm::Array<ze::RaycastHit>::New(s_Hits && !IsZero(direction) ? 1 : 0)->AsArray();
}

void FakeAddForce(System::Object*, const Vector3f& force, int32_t mode)
{
    // The force is kept in the origin field. The mode has to be set after this assignment, which
    // puts forceMode back to -1.
    s_Query = {"AddForce", force};
    s_Query.forceMode = mode;
}

void FakeAddTorque(System::Object*, const Vector3f& torque, int32_t mode)
{
    // As with forces, the torque lands in origin, which is where the test reads it.
    s_Query = {"AddTorque", torque};
    s_Query.forceMode = mode;
}

System::Object* FakeAttachedRigidbody(System::Object* self)
{
    // The first pair for the collider wins, and a collider without a pair has no body. Only
    // wrapper addresses are compared, so clearing a wrapper's m_CachedPtr does not change this
    // answer; noticing a destroyed object is left to the code that asks.
    for (auto [collider, body] : s_Bodies)
        if (collider == self)
            return body;
    return nullptr;
}

int32_t FakeRaycast2D(const Vector2f& origin, const Vector2f& direction, float distance, int32_t layerMask,
                      float minDepth, float maxDepth, ScriptingRaycastHit2D&)
{
    // The 2D direction is widened with z = 0 to fit the shared field. The remaining values are
    // assigned one by one because origin2D and the depths come after the positional members used
    // elsewhere.
    s_Query = {"Raycast2D", {}, Vector3f(direction.x, direction.y, 0.0f)};
    s_Query.origin2D = origin;
    s_Query.maxDistance = distance;
    s_Query.layerMask = layerMask;
    s_Query.minDepth = minDepth;
    s_Query.maxDepth = maxDepth;
    return 0; // a miss leaves the record untouched
}

// The cast drops the function's type, so the compiler cannot check a fake against its native. A
// fake's parameters and return type must be kept in step by hand with what the managed side calls
// under that key.
template <class Function> void BindPhysicsFake(const char* key, Function function)
{
    zm::AddInternalCallWithoutParameters(key, reinterpret_cast<const void*>(function));
}

void BindPhysicsFakes()
{
    BindPhysicsFake("ZentuEngine.Physics::INTERNAL_CALL_Internal_Raycast", &FakeRaycast);
    BindPhysicsFake("ZentuEngine.Physics::INTERNAL_CALL_Internal_RaycastTest", &FakeRaycastTest);
    BindPhysicsFake("ZentuEngine.Physics::INTERNAL_CALL_Internal_CapsuleCast", &FakeCapsuleCast);
    BindPhysicsFake("ZentuEngine.Physics::INTERNAL_CALL_RaycastAll", &FakeRaycastAll);
    BindPhysicsFake("ZentuEngine.Rigidbody::INTERNAL_CALL_AddForce", &FakeAddForce);
    BindPhysicsFake("ZentuEngine.Rigidbody::INTERNAL_CALL_AddTorque", &FakeAddTorque);
    BindPhysicsFake("ZentuEngine.Collider::get_attachedRigidbody", &FakeAttachedRigidbody);
    // One fake serves both collider classes, as it does nothing with the wrappers except compare
    // their addresses.
    BindPhysicsFake("ZentuEngine.Collider2D::get_attachedRigidbody", &FakeAttachedRigidbody);
    BindPhysicsFake("ZentuEngine.Physics2D::INTERNAL_CALL_Internal_Raycast", &FakeRaycast2D);
}

// Expected where a query leaves out its distance, and, with both signs, where a 2D query leaves
// out its depth range.
constexpr float kInfinity = std::numeric_limits<float>::infinity();

class PhysicsApi : public InternalCallTest
{
protected:
    void SetUp() override
    {
        // The initialiser of a function-local static runs once, so the fakes are bound by the
        // first test and kept for the later ones. The comma expression just supplies a value to
        // store.
        static const bool bound = (BindPhysicsFakes(), true);
        (void)bound;
        // The recording state is global, so it is reset before each test; otherwise a hit or a
        // body pair set up by one test would leak into the next.
        s_Query = {};
        s_Hits = false;
        s_Hit = {};
        s_Bodies.clear();
    }

    // A wrapper of class T bound to the game object's transform, so that its transform is that one.
    template <class T> T* BoundTo(GameObject& gameObject)
    {
        T* wrapper = zm::New<T>();
        // No native collider or body is created. A test can later null this pointer to make the
        // wrapper look destroyed while the managed object itself lives on.
        wrapper->m_CachedPtr = &gameObject.GetTransform();
        wrapper->m_InstanceID = gameObject.GetTransform().GetInstanceID();
        return wrapper;
    }
    // Returns the transform's own wrapper, so the tests can compare by address with what
    // get_transform answers.
    static ze::Transform* TransformOf(GameObject& gameObject)
    {
        return static_cast<ze::Transform*>(WrapperOf(gameObject.GetTransform()));
    }
    // Static, so that the lambdas in the case table can call it without capturing the fixture.
    static ze::Vector3 V(float x, float y, float z) { return ze::Vector3{x, y, z}; }
};

TEST_F(PhysicsApi, RaycastOverloadsFillInDistanceLayersAndTriggerMode)
{
    ze::RaycastHit hit{};
    struct Case
    {
        const char* name;
        // A plain function pointer, which a lambda converts to only if it captures nothing; that
        // is why the hit record is passed in as a parameter.
        bool (*query)(ze::RaycastHit&);
        const char* call;
        float maxDistance;
        int32_t layerMask;
        int32_t trigger;
    };
    // Left-out arguments should arrive as infinite distance, layer mask -5 and trigger mode 0. The
    // explicit modes arrive as 1 for NoTriggers and 2 for AllTriggers.
    const Case cases[] = {
        {"origin, direction, hit", [](ze::RaycastHit& h) { return ze::Physics::Raycast(V(1, 2, 3), V(0, 0, 1), h); },
         "Raycast", kInfinity, -5, 0},
        {"with distance",
         [](ze::RaycastHit& h) { return ze::Physics::Raycast(V(1, 2, 3), V(0, 0, 1), h, 7.0f); }, "Raycast", 7.0f, -5, 0},
        {"all given",
         [](ze::RaycastHit& h) { return ze::Physics::Raycast(V(1, 2, 3), V(0, 0, 1), h, 7.0f, 9, ze::QueryTriggerInteraction::AllTriggers); },
         "Raycast", 7.0f, 9, 2},
        {"no record", [](ze::RaycastHit&) { return ze::Physics::Raycast(V(1, 2, 3), V(0, 0, 1), 7.0f, 9); },
         "RaycastTest", 7.0f, 9, 0},
        {"no record, trigger mode",
         [](ze::RaycastHit&) { return ze::Physics::Raycast(V(1, 2, 3), V(0, 0, 1), 7.0f, 9, ze::QueryTriggerInteraction::NoTriggers); },
         "RaycastTest", 7.0f, 9, 1},
    };
    for (const Case& c : cases)
    {
        // Without this reset, an overload that never reached a native could pass on the values
        // left by the case before it.
        s_Query = {};
        c.query(hit);
        EXPECT_EQ(c.call, s_Query.call) << c.name;
        EXPECT_EQ(Vector3f(1, 2, 3), s_Query.origin) << c.name;
        EXPECT_EQ(Vector3f(0, 0, 1), s_Query.direction) << c.name;
        EXPECT_EQ(c.maxDistance, s_Query.maxDistance) << c.name;
        EXPECT_EQ(c.layerMask, s_Query.layerMask) << c.name;
        EXPECT_EQ(c.trigger, s_Query.trigger) << c.name;
    }
    EXPECT_EQ(-5, ze::Physics::kDefaultRaycastLayers);
    // In two's complement -5 is ~4, so bit 2 is the only one cleared: 0xFFFFFFFF - 4 = 0xFFFFFFFB.
    EXPECT_EQ(0xFFFFFFFBu, uint32_t(ze::Physics::kDefaultRaycastLayers)) << "every layer but Ignore Raycast";
}

TEST_F(PhysicsApi, TheRayFormsQueryWithTheRaysOriginAndDirection)
{
    ze::Ray ray{};
    // The direction has length 3 on purpose. The query must see (0, 1, 0), which shows that the
    // ray form passes on a normalised direction.
    ray.Construct(V(4, 5, 6), V(0, 3, 0));
    ze::RaycastHit hit{};
    ze::Physics::Raycast(ray, hit, 12.0f);
    EXPECT_EQ("Raycast", s_Query.call);
    EXPECT_EQ(Vector3f(4, 5, 6), s_Query.origin);
    EXPECT_EQ(Vector3f(0, 1, 0), s_Query.direction);
    EXPECT_EQ(12.0f, s_Query.maxDistance);
    EXPECT_EQ(-5, s_Query.layerMask);

    // The third argument is the layer mask, and the trigger mode left out after it must arrive as
    // 0.
    ze::Physics::RaycastAll(ray, 3.0f, 17);
    EXPECT_EQ("RaycastAll", s_Query.call);
    EXPECT_EQ(Vector3f(4, 5, 6), s_Query.origin);
    EXPECT_EQ(17, s_Query.layerMask);
    EXPECT_EQ(0, s_Query.trigger);
    ze::Physics::RaycastAll(V(0, 0, 0), V(1, 0, 0), 3.0f);
    EXPECT_EQ(-5, s_Query.layerMask);
}

TEST_F(PhysicsApi, SphereCastIsACapsuleSweepWithBothEndsAtTheOrigin)
{
    ze::RaycastHit hit{};
    // A capsule whose two ends coincide is a sphere, so both points must equal the origin (1, 2,
    // 3). The result is false because the capsule fake reports no hit.
    EXPECT_FALSE(ze::Physics::SphereCast(V(1, 2, 3), 0.5f, V(0, 0, 1), hit, 8.0f, 6));
    EXPECT_EQ("CapsuleCast", s_Query.call);
    EXPECT_EQ(Vector3f(1, 2, 3), s_Query.point1);
    EXPECT_EQ(Vector3f(1, 2, 3), s_Query.point2);
    EXPECT_EQ(0.5f, s_Query.radius);
    EXPECT_EQ(Vector3f(0, 0, 1), s_Query.direction);
    EXPECT_EQ(8.0f, s_Query.maxDistance);
    EXPECT_EQ(6, s_Query.layerMask);
    EXPECT_EQ(0, s_Query.trigger);
    ze::Physics::SphereCast(V(1, 2, 3), 0.5f, V(0, 0, 1), hit, 8.0f, 6, ze::QueryTriggerInteraction::AllTriggers);
    EXPECT_EQ(2, s_Query.trigger);
}

TEST_F(PhysicsApi, AMissClearsTheColliderAndKeepsTheCallersPoint)
{
    GameObject& wall = NewGameObject("Wall");
    ze::RaycastHit hit{};
    // The record is filled beforehand to show which fields a miss touches: the native clears the
    // collider, and the point of 9 must come through unchanged.
    hit.m_Point = V(9, 9, 9);
    hit.m_Collider = BoundTo<ze::Collider>(wall);
    EXPECT_FALSE(ze::Physics::Raycast(V(0, 0, 0), V(0, 0, 1), hit));
    EXPECT_EQ(nullptr, hit.get_collider());
    EXPECT_EQ(9.0f, hit.get_point().x);

    // With hits switched on, the zero direction is the only thing left that can make the next two
    // queries miss.
    s_Hits = true;
    EXPECT_FALSE(ze::Physics::Raycast(V(0, 0, 0), V(0, 0, 0), hit)) << "a zero direction hits nothing";
    zm::Array<ze::RaycastHit>* all = ze::Physics::RaycastAll(V(0, 0, 0), V(0, 0, 0), 5.0f);
    ASSERT_NE(nullptr, all);
    EXPECT_EQ(0, all->Length());
}

TEST_F(PhysicsApi, AHitsTransformIsTheBodysThenTheCollidersThenNull)
{
    GameObject& parent = NewGameObject("Boat");
    GameObject& child = NewGameObject("Hull", &parent);
    ze::Collider* collider = BoundTo<ze::Collider>(child);
    ze::Rigidbody* body = BoundTo<ze::Rigidbody>(parent);
    // The collider sits on the child and its body on the parent, so the two possible transforms
    // differ and the test can tell which one was chosen.
    s_Bodies.push_back({collider, body});
    s_Hits = true;
    s_Hit.collider = collider;
    s_Hit.distance = 4.0f;

    ze::RaycastHit hit{};
    ASSERT_TRUE(ze::Physics::Raycast(V(0, 0, 0), V(0, 0, 1), hit));
    EXPECT_EQ(collider, hit.get_collider());
    EXPECT_EQ(4.0f, hit.get_distance());
    EXPECT_EQ(body, hit.get_rigidbody());
    EXPECT_EQ(TransformOf(parent), hit.get_transform()) << "the body sits on the parent";

    // The fake still answers with this body, so falling back to the collider's transform depends
    // on the body being recognised as destroyed although its wrapper is not null.
    body->m_CachedPtr = nullptr; // the body destroyed
    EXPECT_EQ(TransformOf(child), hit.get_transform());

    collider->m_CachedPtr = nullptr; // and the collider
    EXPECT_EQ(nullptr, hit.get_rigidbody());
    EXPECT_EQ(nullptr, hit.get_transform());
    // A null collider is a separate case from a destroyed one, and must give null as well instead
    // of raising.
    hit.m_Collider = nullptr;
    EXPECT_EQ(nullptr, hit.get_transform());
}

TEST_F(PhysicsApi, AddForceAndAddTorqueWithoutAModePassForce)
{
    GameObject& crate = NewGameObject("Crate");
    ze::Rigidbody* body = BoundTo<ze::Rigidbody>(crate);
    body->AddForce(V(1, 0, 0));
    EXPECT_EQ("AddForce", s_Query.call);
    EXPECT_EQ(0, s_Query.forceMode);
    // Mode 1 differs from the default 0, so this shows that the argument is passed on and not
    // replaced.
    body->AddForce(V(1, 0, 0), ze::ForceMode(1));
    EXPECT_EQ(1, s_Query.forceMode);
    body->AddTorque(V(0, 1, 0));
    EXPECT_EQ("AddTorque", s_Query.call);
    EXPECT_EQ(Vector3f(0, 1, 0), s_Query.origin);
    EXPECT_EQ(0, s_Query.forceMode);
}

TEST_F(PhysicsApi, A2DMissIsAnAllZeroRecordOverTheWholeDepthRange)
{
    // The fake leaves the record alone on a miss, so the zeros expected below have to be in place
    // before the native is called.
    ze::RaycastHit2D hit = ze::Physics2D::Raycast(ze::Vector2{1, 2}, ze::Vector2{0, 1}, 5.0f, 3);
    EXPECT_EQ("Raycast2D", s_Query.call);
    EXPECT_EQ(Vector2f(1, 2), s_Query.origin2D);
    EXPECT_EQ(5.0f, s_Query.maxDistance);
    EXPECT_EQ(3, s_Query.layerMask);
    EXPECT_EQ(-kInfinity, s_Query.minDepth);
    EXPECT_EQ(kInfinity, s_Query.maxDepth);
    const ze::RaycastHit2D zero{};
    // Comparing bytes covers the whole record, including fields that the accessors below do not
    // show.
    EXPECT_EQ(0, std::memcmp(&zero, &hit, sizeof(hit)));
    EXPECT_EQ(nullptr, hit.get_collider());
    EXPECT_EQ(nullptr, hit.get_rigidbody());
    EXPECT_EQ(nullptr, hit.get_transform());

    ze::Physics2D::Raycast(ze::Vector2{1, 2}, ze::Vector2{0, 1}, 5.0f, 3, -1.0f, 2.0f);
    EXPECT_EQ(-1.0f, s_Query.minDepth);
    EXPECT_EQ(2.0f, s_Query.maxDepth);
}

TEST_F(PhysicsApi, A2DHitsTransformFollowsTheSameRules)
{
    GameObject& parent = NewGameObject("Kite");
    GameObject& child = NewGameObject("Tail", &parent);
    // The record is built by hand without a query, since get_transform works from the collider
    // alone.
    ze::RaycastHit2D hit{};
    hit.m_Collider = BoundTo<ze::Collider2D>(child);
    EXPECT_EQ(TransformOf(child), hit.get_transform()) << "no body";
    ze::Rigidbody2D* body = BoundTo<ze::Rigidbody2D>(parent);
    // The same record now gives another answer, so the body is looked up at each call and not
    // stored with the hit.
    s_Bodies.push_back({hit.m_Collider, body});
    EXPECT_EQ(TransformOf(parent), hit.get_transform());
}
} // namespace
