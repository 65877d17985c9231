// The physics natives against a real scene: the registration of the list, receivers that are null or
// destroyed, the cast natives' direction rule and hit conversion, and the character controller's,
// rigid body's and collider's accessors.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Platform/ManagedRuntime/InternalCalls.h"
#include "Runtime/Mono/InternalCalls/InternalCallLists.h"
#include "Runtime/Mono/ScriptingManager.h"
#include "Runtime/Physics/BoxCollider.h"
#include "Runtime/Physics/CharacterController.h"
#include "Runtime/Physics/PhysicsInternalCalls.h"
#include "Runtime/Physics/PhysicsManager.h"
#include "Runtime/Physics/Rigidbody.h"
#include "Runtime/Player/TimeManager.h"
#include "Tests/Runtime/Mono/InternalCallTestSupport.h"

namespace
{
// RaisedBy gives the exception's type, a colon and its message, or an empty string when nothing
// was raised. Comparing with this whole text therefore also proves that the message is empty.
const char* const kNullReference = "System.NullReferenceException: ";

// Supplies the time and physics managers that the natives work with, and builds small scenes.
// Tests call the natives directly as functions, passing managed wrappers as receivers, and compare
// the results with the native components.
class PhysicsInternalCalls : public InternalCallTest
{
protected:
    void SetUp() override
    {
        Provide<TimeManager>(kTimeManagerSlot, kClassTimeManager);
        Provide<PhysicsManager>(kPhysicsManagerSlot, kClassPhysicsManager);
    }
    // The object is moved before the component is added, so a collider or controller starts out at
    // the wanted place and needs no step to catch up.
    GameObject& With(const char* name, const char* component, const Vector3f& position)
    {
        GameObject& gameObject = NewGameObject(name);
        gameObject.GetTransform().SetPosition(position);
        AddComponentsByNames(gameObject, component, nullptr);
        return gameObject;
    }
    // A 20 × 1 × 20 box with its top at y = 0.
    BoxCollider& Ground()
    {
        GameObject& ground = With("Ground", "BoxCollider", Vector3f(0, -0.5f, 0));
        BoxCollider& box = *static_cast<BoxCollider*>(ground.FindComponentByClassID(kClassBoxCollider));
        box.SetSize(Vector3f(20, 1, 20));
        return box;
    }
    // The cast is unchecked and the result is dereferenced at once, so the object must already
    // have a component of class T.
    template <class T> T& Component(GameObject& gameObject)
    {
        return *static_cast<T*>(gameObject.FindComponentByClassID(ObjectClassTraits<T>::kClassID));
    }
};

TEST_F(PhysicsInternalCalls, TheListRegistersTheTwentySixKeysInTableOrder)
{
    // Both the set of keys and their order are compared, so adding, dropping or moving an entry in
    // the table means changing this list too.
    const std::vector<std::string> expected = {
        "ZentuEngine.Physics::INTERNAL_get_gravity",
        "ZentuEngine.Physics::INTERNAL_CALL_RaycastAll",
        "ZentuEngine.Physics::IgnoreCollision",
        "ZentuEngine.Physics::INTERNAL_CALL_Internal_Raycast",
        "ZentuEngine.Physics::INTERNAL_CALL_Internal_CapsuleCast",
        "ZentuEngine.Physics::INTERNAL_CALL_Internal_RaycastTest",
        "ZentuEngine.Rigidbody::INTERNAL_get_velocity",
        "ZentuEngine.Rigidbody::INTERNAL_set_velocity",
        "ZentuEngine.Rigidbody::set_drag",
        "ZentuEngine.Rigidbody::set_angularDrag",
        "ZentuEngine.Rigidbody::set_mass",
        "ZentuEngine.Rigidbody::get_useGravity",
        "ZentuEngine.Rigidbody::set_freezeRotation",
        "ZentuEngine.Rigidbody::INTERNAL_CALL_AddForce",
        "ZentuEngine.Rigidbody::INTERNAL_CALL_AddTorque",
        "ZentuEngine.Rigidbody::INTERNAL_get_position",
        "ZentuEngine.Collider::get_attachedRigidbody",
        "ZentuEngine.Collider::INTERNAL_get_bounds",
        "ZentuEngine.CharacterController::INTERNAL_CALL_Move",
        "ZentuEngine.CharacterController::get_isGrounded",
        "ZentuEngine.CharacterController::INTERNAL_get_velocity",
        "ZentuEngine.CharacterController::get_radius",
        "ZentuEngine.CharacterController::get_height",
        "ZentuEngine.CharacterController::INTERNAL_get_center",
        "ZentuEngine.CharacterController::get_slopeLimit",
        "ZentuEngine.CharacterController::get_stepOffset",
    };
    size_t count = 0;
    const InternalCallEntry* const* entries = GetModuleInternalCalls(&count);
    std::vector<std::string> registered;
    for (size_t i = 0; i < count; ++i)
    {
        registered.push_back(entries[i]->key);
        // Looking a key up must lead to the same function as the table names. A key registered
        // twice with different functions would show up here.
        EXPECT_EQ(entries[i]->function, zm::ResolveInternalCall(entries[i]->key)) << entries[i]->key;
    }
    EXPECT_EQ(expected, registered);
}

TEST_F(PhysicsInternalCalls, NullAndDestroyedReceiversRaiseAnEmptyNullReference)
{
    GameObject& gone = With("Gone", "CharacterController", Vector3f(0, 5, 0));
    // The wrapper has to be taken while the component still lives. Destroying the object
    // afterwards leaves a managed object that is not null but has no native component behind it.
    System::Object* stale = WrapperOf(Component<CharacterController>(gone));
    DestroyObjectImmediate(&gone);
    Vector3f v;
    ScriptingBounds bounds;
    // The cast gives both list elements the same type, which the braced list needs. Each native
    // must treat the two receivers alike, whether it returns a value, fills an out parameter or
    // changes the component.
    for (System::Object* receiver : {static_cast<System::Object*>(nullptr), stale})
    {
        EXPECT_EQ(kNullReference,
                  RaisedBy([&] { CharacterController_INTERNAL_CALL_Move(receiver, Vector3f(1, 0, 0)); }));
        EXPECT_EQ(kNullReference, RaisedBy([&] { CharacterController_get_isGrounded(receiver); }));
        EXPECT_EQ(kNullReference, RaisedBy([&] { CharacterController_INTERNAL_get_center(receiver, v); }));
        EXPECT_EQ(kNullReference, RaisedBy([&] { Rigidbody_set_mass(receiver, 2); }));
        EXPECT_EQ(kNullReference, RaisedBy([&] { Collider_INTERNAL_get_bounds(receiver, bounds); }));
        EXPECT_EQ(kNullReference, RaisedBy([&] { Collider_get_attachedRigidbody(receiver); }));
    }
}

TEST_F(PhysicsInternalCalls, IgnoreCollisionConvertsBothCollidersBeforeActing)
{
    BoxCollider& ground = Ground();
    GameObject& box = With("Box", "BoxCollider", Vector3f(0, 3, 0));
    BoxCollider& other = Component<BoxCollider>(box);
    // A null is tried in each position with a valid collider in the other, so converting only one
    // of them before acting would be noticed.
    EXPECT_EQ(kNullReference, RaisedBy([&] { Physics_IgnoreCollision(nullptr, WrapperOf(other), 1); }));
    EXPECT_EQ(kNullReference, RaisedBy([&] { Physics_IgnoreCollision(WrapperOf(ground), nullptr, 1); }));
    // Neither failed call may have recorded anything on the valid collider.
    EXPECT_FALSE(ground.IsIgnoringCollision(&other));
    EXPECT_EQ("", RaisedBy([&] { Physics_IgnoreCollision(WrapperOf(ground), WrapperOf(other), 1); }));
    EXPECT_TRUE(ground.IsIgnoringCollision(&other));
    // The pair was given in one order only, yet each collider must ignore the other.
    EXPECT_TRUE(other.IsIgnoringCollision(&ground));
}

TEST_F(PhysicsInternalCalls, CastsNeedADirectionLongerThanTheShortestAndNullTheColliderFirst)
{
    BoxCollider& ground = Ground();
    struct Case
    {
        float length;
        bool cast;
    };
    // The lengths sit on both sides of the limit: 1e-5 itself is still refused and 2e-5 is
    // accepted. A length of 3 shows that a long direction works as well.
    for (Case c : {Case{0.0f, false}, Case{1e-5f, false}, Case{2e-5f, true}, Case{3.0f, true}})
    {
        const Vector3f down(0, -c.length, 0);
        ScriptingRaycastHit hit{};
        // The field is filled with an address that is not null and is never followed. A null found
        // afterwards can then only have been written by the native, even when it refuses to cast.
        hit.collider = reinterpret_cast<System::Object*>(&hit);
        int32_t found = Physics_INTERNAL_CALL_Internal_Raycast(Vector3f(1, 5, 1), down, hit, 100, -1, 0);
        EXPECT_EQ(c.cast ? 1 : 0, found) << c.length;
        EXPECT_EQ(c.cast ? WrapperOf(ground) : nullptr, hit.collider) << c.length;
        if (c.cast)
        {
            // The origin is 5 above the ground's top, and the distance is 5 for a direction of
            // length 2e-5 and of 3 alike. The direction is therefore normalised, and distances are
            // in world units, not multiples of its length.
            EXPECT_NEAR(5.0f, hit.distance, 1e-4f);
            EXPECT_NEAR(0.0f, hit.point.y, 1e-4f);
            EXPECT_NEAR(1.0f, hit.normal.y, 1e-4f);
        }
        EXPECT_EQ(c.cast ? 1 : 0, Physics_INTERNAL_CALL_Internal_RaycastTest(Vector3f(1, 5, 1), down, 100, -1, 0));

        // The capsule cast gets a hit of its own with the same kind of filler, so a result left
        // over from the ray cast cannot pass for its answer.
        ScriptingRaycastHit capsule{};
        capsule.collider = reinterpret_cast<System::Object*>(&capsule);
        EXPECT_EQ(c.cast ? 1 : 0, Physics_INTERNAL_CALL_Internal_CapsuleCast(Vector3f(0, 5, 0), Vector3f(0, 6, 0), down,
                                                                             capsule, 0.5f, 100, -1, 0));
        EXPECT_EQ(c.cast ? WrapperOf(ground) : nullptr, capsule.collider) << c.length;
    }
    ScriptingRaycastHit missed{};
    // Here the direction is long enough but points away from the ground, so the zero means a cast
    // that met nothing and not one that was refused.
    EXPECT_EQ(0, Physics_INTERNAL_CALL_Internal_Raycast(Vector3f(1, 5, 1), Vector3f(0, 1, 0), missed, 100, -1, 0));
}

TEST_F(PhysicsInternalCalls, RaycastAllNeedsTheManagedHitType)
{
    Ground();
    ScriptingManager* scripting = GetScriptingManagerOrNull();
    ASSERT_NE(nullptr, scripting);
    // The outcome depends on whether the loaded engine assembly has the managed hit type. When it
    // does, a zero direction must still return an array without raising, and the test ends there.
    if (scripting->GetCommonClasses().raycastHit != nullptr)
    {
        System::Array* none = nullptr;
        EXPECT_EQ("", RaisedBy(
                          [&] {
                              none = Physics_INTERNAL_CALL_RaycastAll(Vector3f(0, 5, 0), Vector3f(0, 0, 0), 100, -1, 0);
                          }));
        ASSERT_NE(nullptr, none);
        return;
    }
    // The engine assembly has no RaycastHit value yet: the array cannot be made.
    std::string raised =
        RaisedBy([&] { Physics_INTERNAL_CALL_RaycastAll(Vector3f(0, 5, 0), Vector3f(0, -1, 0), 100, -1, 0); });
    // A valid direction is used on this path, so the native goes on to make the array and raises
    // because the element type is missing.
    EXPECT_NE(std::string::npos, raised.find("Unable to find type [ZentuEngine.dll]ZentuEngine.RaycastHit")) << raised;
}

TEST_F(PhysicsInternalCalls, RaycastAllHandsEachHitBackWithItsCollidersWrapper)
{
    BoxCollider& ground = Ground();
    GameObject& crate = With("Crate", "BoxCollider", Vector3f(0, 2, 0));
    ScriptingManager* scripting = GetScriptingManagerOrNull();
    ASSERT_NE(nullptr, scripting);
    // The result is an array of this managed type, so without it there would be nothing to check
    // below.
    ASSERT_NE(nullptr, scripting->GetCommonClasses().raycastHit);

    System::Array* hits = nullptr;
    EXPECT_EQ(
        "",
        RaisedBy(
            [&] { hits = Physics_INTERNAL_CALL_RaycastAll(Vector3f(0.2f, 5, 0.1f), Vector3f(0, -2, 0), 100, -1, 0); }));
    // The ray passes through the crate and goes on to the ground beneath it, so both are reported
    // and not just the nearer one.
    ASSERT_EQ(2, zm::ArrayLength(hits));
    // The hits come in the broadphase's order: find each by its collider.
    bool sawGround = false, sawCrate = false;
    for (int32_t i = 0; i < 2; ++i)
    {
        // The array holds the hits themselves, one after another, so the element size must be that
        // of the native struct. A struct that differed from the managed layout would be read at
        // wrong offsets from the second hit on.
        const ScriptingRaycastHit& hit =
            *static_cast<const ScriptingRaycastHit*>(zm::ArrayElementAddress(hits, i, sizeof(ScriptingRaycastHit)));
        EXPECT_EQ(-1, hit.faceIndex) << "boxes have no faces to name";
        EXPECT_NEAR(1.0f, hit.normal.y, 1e-4f);
        if (hit.collider == WrapperOf(ground))
        {
            sawGround = true;
            EXPECT_NEAR(5.0f, hit.distance, 1e-4f);
        }
        else if (hit.collider == WrapperOf(Component<BoxCollider>(crate)))
        {
            sawCrate = true;
            // The crate is a unit box centred at y = 2, so its top is at 2.5, and the ray from y =
            // 5 travels 2.5 to it. The direction's length of 2 does not change that.
            EXPECT_NEAR(2.5f, hit.distance, 1e-4f);
            EXPECT_NEAR(2.5f, hit.point.y, 1e-4f);
        }
    }
    // The count alone would also be met by two hits on one collider, so each of them must have
    // been seen.
    EXPECT_TRUE(sawGround);
    EXPECT_TRUE(sawCrate);
}

TEST_F(PhysicsInternalCalls, TheControllerMovesAndAnswersThroughItsNatives)
{
    Ground();
    GameObject& player = With("Player", "CharacterController", Vector3f(0, 1.5f, 0));
    System::Object* self = WrapperOf(Component<CharacterController>(player));
    // The controller is 2 high and centred at 1.5, so its underside starts 0.5 above the ground.
    // Moving down by 1 is more than that gap, so it lands, while the sideways 0.5 is free and is
    // carried out in full.
    EXPECT_EQ(4, CharacterController_INTERNAL_CALL_Move(self, Vector3f(0.5f, -1, 0)));
    EXPECT_EQ(1, CharacterController_get_isGrounded(self));
    EXPECT_NEAR(0.5f, player.GetTransform().GetPosition().x, 1e-4f);
    // The odd starting values show that the native really writes the vector; the centre below
    // needs this most, since its right answer is zero.
    Vector3f velocity(9, 9, 9);
    CharacterController_INTERNAL_get_velocity(self, velocity);
    EXPECT_EQ(Component<CharacterController>(player).GetVelocity(), velocity);
    EXPECT_FLOAT_EQ(0.5f, CharacterController_get_radius(self));
    EXPECT_FLOAT_EQ(2.0f, CharacterController_get_height(self));
    EXPECT_FLOAT_EQ(45.0f, CharacterController_get_slopeLimit(self));
    EXPECT_FLOAT_EQ(0.3f, CharacterController_get_stepOffset(self));
    Vector3f center(9, 9, 9);
    CharacterController_INTERNAL_get_center(self, center);
    EXPECT_EQ(Vector3f(0, 0, 0), center);

    ScriptingBounds bounds;
    Collider_INTERNAL_get_bounds(self, bounds);
    // The bounds hold half sizes, so a height of 2 gives an extent of 1. The controller's wrapper
    // is accepted here because a controller is also a collider.
    EXPECT_NEAR(1.0f, bounds.extents.y, 1e-4f);
    // Having no rigid body is an ordinary answer, returned as null; only a null or destroyed
    // receiver raises.
    EXPECT_EQ(nullptr, Collider_get_attachedRigidbody(self));
}

TEST_F(PhysicsInternalCalls, RigidBodiesAndCollidersAnswerThroughTheirNatives)
{
    BoxCollider& ground = Ground();
    EXPECT_EQ(nullptr, Collider_get_attachedRigidbody(WrapperOf(ground))) << "a static collider";
    GameObject& crate = With("Crate", "BoxCollider", Vector3f(0, 4, 0));
    // The body is added after the collider, and the collider must still find it.
    AddComponentsByNames(crate, "Rigidbody", nullptr);
    Rigidbody& body = Component<Rigidbody>(crate);
    System::Object* self = WrapperOf(body);
    EXPECT_EQ(self, Collider_get_attachedRigidbody(WrapperOf(Component<BoxCollider>(crate))));

    Rigidbody_INTERNAL_set_velocity(self, Vector3f(1, 2, 3));
    Vector3f velocity;
    Rigidbody_INTERNAL_get_velocity(self, velocity);
    EXPECT_EQ(Vector3f(1, 2, 3), velocity);
    Rigidbody_set_mass(self, 4);
    EXPECT_FLOAT_EQ(4, body.GetMass());
    Rigidbody_set_drag(self, 0.5f);
    EXPECT_FLOAT_EQ(0.5f, body.GetDrag());
    EXPECT_EQ(1, Rigidbody_get_useGravity(self));
    Rigidbody_set_freezeRotation(self, 7);
    // Any value but zero counts as true. Masking and comparing with the whole constant demands
    // that every rotation bit is set, where a plain test for non-zero would accept just one.
    EXPECT_EQ(Rigidbody::kFreezeRotation, body.GetConstraints() & Rigidbody::kFreezeRotation);
    Vector3f position;
    Rigidbody_INTERNAL_get_position(self, position);
    // No step has run since the velocity was set, so the body is still at its starting height.
    EXPECT_NEAR(4.0f, position.y, 1e-5f);
    Vector3f gravity;
    Physics_INTERNAL_get_gravity(gravity);
    // The native is compared with the manager's own value and not with a constant, so the test
    // holds whatever gravity is configured.
    EXPECT_EQ(GetPhysicsManager().GetGravity(), gravity);
}
} // namespace
