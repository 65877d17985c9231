/*
 * Carries physics calls from scripts to the native physics code and turns the results back into
 * managed values. Vectors and hit records cross by reference to the caller's or a local's memory,
 * so the compile-time layout checks at the top are what make those calls valid. The query
 * overloads fill in default distance, layers and trigger handling, then meet in a few functions
 * that make the native call. Hit records find their body and transform afterwards, from the
 * collider stored in them.
 */
#include "Managed/ZentuEngine/Physics.h"

#include <bit>
#include <cstddef>

#include "Managed/ZentuEngine/EngineValues.h"
#include "Managed/ZentuEngine/Transform.h"
#include "Managed/ZentuEngine/ZentuEngineImage.h"
#include "Platform/ManagedRuntime/InternalCalls.h"
#include "Platform/ManagedRuntime/StackTrace.h"
#include "Runtime/Objects/ManagedCollision.h"
#include "Runtime/Physics/CharacterController.h"
#include "Runtime/Physics/PhysicsInternalCalls.h"

namespace ZentuEngine
{
namespace
{
// Declares the slots for the physics natives; the unnamed namespace keeps them local to this file.
ZENTU_PHYSICS_INTERNAL_CALLS(ZM_DECLARE_SLOT)

// The natives write the record through the engine's view of it.
static_assert(sizeof(RaycastHit) == sizeof(ScriptingRaycastHit));
// If an offset differed, the native would write a value into the wrong member with no error at run
// time. With packed 4-byte floats and 8-byte pointers, the two vectors fill bytes 0 to 23,
// m_FaceIndex is at 24, m_Distance at 28, m_BarycentricCoordinate at 32 and m_Collider at 40, 48
// bytes in all.
static_assert(offsetof(RaycastHit, m_FaceIndex) == offsetof(ScriptingRaycastHit, faceIndex));
static_assert(offsetof(RaycastHit, m_Distance) == offsetof(ScriptingRaycastHit, distance));
// The managed side has one Vector2 where the engine's record has separate numbers, so the start of
// the vector is matched with u.
static_assert(offsetof(RaycastHit, m_BarycentricCoordinate) == offsetof(ScriptingRaycastHit, u));
// A reference follows the plain numbers here, so this also catches a change in padding before it.
static_assert(offsetof(RaycastHit, m_Collider) == offsetof(ScriptingRaycastHit, collider));
// get_bounds copies one type into the other bit for bit, which requires equal sizes.
static_assert(sizeof(Bounds) == sizeof(ScriptingBounds));
// The controller fills its hits by offset.
static_assert(offsetof(ControllerColliderHit, m_Controller) ==
              zm::kObjectHeaderSize + offsetof(ManagedControllerColliderHitFields, controller));
// The engine's field structs start counting after the object header, while offsetof on the managed
// class includes it, hence the added kObjectHeaderSize. A field at 0 in the engine's struct is
// therefore found at kObjectHeaderSize in the object.
static_assert(offsetof(ControllerColliderHit, m_MoveDirection) ==
              zm::kObjectHeaderSize + offsetof(ManagedControllerColliderHitFields, moveDirection));
static_assert(offsetof(ControllerColliderHit, m_Push) ==
              zm::kObjectHeaderSize + offsetof(ManagedControllerColliderHitFields, push));
// Collision messages fill their object by offset.
static_assert(offsetof(Collision, m_Impulse) == zm::kObjectHeaderSize + offsetof(ManagedCollisionFields, impulse));
// Changing the order or type of a field in Collision has to be matched in ManagedCollisionFields,
// or the build stops here.
static_assert(offsetof(Collision, m_RelativeVelocity) ==
              zm::kObjectHeaderSize + offsetof(ManagedCollisionFields, relativeVelocity));
static_assert(offsetof(Collision, m_Rigidbody) == zm::kObjectHeaderSize + offsetof(ManagedCollisionFields, body));
static_assert(offsetof(Collision, m_Collider) == zm::kObjectHeaderSize + offsetof(ManagedCollisionFields, collider));
static_assert(offsetof(Collision, m_Contacts) == zm::kObjectHeaderSize + offsetof(ManagedCollisionFields, contacts));

// Reinterprets the caller's record in place, without a copy, so what the native writes is in hit
// when the call returns. It relies on the layout checks above. Unlike the vector overloads it
// returns a reference, so call sites use Engine(hit) with no leading asterisk.
ScriptingRaycastHit& Engine(RaycastHit& hit)
{
    return reinterpret_cast<ScriptingRaycastHit&>(hit);
}
} // namespace

Vector3 Rigidbody::get_velocity()
{
    ZM_FRAME();
    // The native writes its answer straight into this local through Engine(value). The braces zero
    // it first, so it has a defined value before the call. The other vector getters in this file
    // work the same way.
    Vector3 value{};
    ZM_INTERNAL_CALL(Rigidbody_INTERNAL_get_velocity)(this, *Engine(value));
    return value;
}

void Rigidbody::set_velocity(Vector3 value)
{
    ZM_FRAME();
    ZM_INTERNAL_CALL(Rigidbody_INTERNAL_set_velocity)(this, *Engine(value));
}

void Rigidbody::set_drag(float value)
{
    ZM_FRAME();
    ZM_INTERNAL_CALL(Rigidbody_set_drag)(this, value);
}

void Rigidbody::set_angularDrag(float value)
{
    ZM_FRAME();
    ZM_INTERNAL_CALL(Rigidbody_set_angularDrag)(this, value);
}

void Rigidbody::set_mass(float value)
{
    ZM_FRAME();
    ZM_INTERNAL_CALL(Rigidbody_set_mass)(this, value);
}

bool Rigidbody::get_useGravity()
{
    ZM_FRAME();
    // The native reports a number; any nonzero value becomes true.
    return ZM_INTERNAL_CALL(Rigidbody_get_useGravity)(this) != 0;
}

void Rigidbody::set_freezeRotation(bool value)
{
    ZM_FRAME();
    // The native takes an integer flag, so the bool is spelled out as 1 or 0.
    ZM_INTERNAL_CALL(Rigidbody_set_freezeRotation)(this, value ? 1 : 0);
}

void Rigidbody::AddForce(Vector3 force, ForceMode mode)
{
    ZM_FRAME();
    // The mode is passed as its number without a check, so values that ForceMode has no name for
    // also get through.
    ZM_INTERNAL_CALL(Rigidbody_INTERNAL_CALL_AddForce)(this, *Engine(force), int32_t(mode));
}

void Rigidbody::AddTorque(Vector3 torque)
{
    ZM_FRAME();
    // Torque is applied with the continuous mode, 0; this wrapper offers no choice of mode.
    ZM_INTERNAL_CALL(Rigidbody_INTERNAL_CALL_AddTorque)(this, *Engine(torque), int32_t(ForceMode::Force));
}

Vector3 Rigidbody::get_position()
{
    ZM_FRAME();
    Vector3 value{};
    ZM_INTERNAL_CALL(Rigidbody_INTERNAL_get_position)(this, *Engine(value));
    return value;
}

Rigidbody* Collider::get_attachedRigidbody()
{
    ZM_FRAME();
    // Narrows the native's result to Rigidbody. Null is an ordinary answer for a collider without
    // a body, so callers test it, as RaycastHit::get_transform does.
    return CheckedCast<Rigidbody>(ZM_INTERNAL_CALL(Collider_get_attachedRigidbody)(this));
}

Bounds Collider::get_bounds()
{
    ZM_FRAME();
    // Here the native fills its own bounds type and the bits are then copied into Bounds, in place
    // of writing through a cast reference.
    ScriptingBounds value{};
    ZM_INTERNAL_CALL(Collider_INTERNAL_get_bounds)(this, value);
    return std::bit_cast<Bounds>(value);
}

int32_t CharacterController::Move(Vector3 motion)
{
    ZM_FRAME();
    // The flags are returned as the native gives them. A result of 5, for example, has bits 0 and
    // 2 set: the move touched something at the sides and below.
    return ZM_INTERNAL_CALL(CharacterController_INTERNAL_CALL_Move)(this, *Engine(motion));
}

bool CharacterController::get_isGrounded()
{
    ZM_FRAME();
    return ZM_INTERNAL_CALL(CharacterController_get_isGrounded)(this) != 0;
}

Vector3 CharacterController::get_velocity()
{
    ZM_FRAME();
    Vector3 value{};
    ZM_INTERNAL_CALL(CharacterController_INTERNAL_get_velocity)(this, *Engine(value));
    return value;
}

float CharacterController::get_radius()
{
    ZM_FRAME();
    return ZM_INTERNAL_CALL(CharacterController_get_radius)(this);
}

float CharacterController::get_height()
{
    ZM_FRAME();
    return ZM_INTERNAL_CALL(CharacterController_get_height)(this);
}

Vector3 CharacterController::get_center()
{
    ZM_FRAME();
    Vector3 value{};
    ZM_INTERNAL_CALL(CharacterController_INTERNAL_get_center)(this, *Engine(value));
    return value;
}

float CharacterController::get_slopeLimit()
{
    ZM_FRAME();
    return ZM_INTERNAL_CALL(CharacterController_get_slopeLimit)(this);
}

float CharacterController::get_stepOffset()
{
    ZM_FRAME();
    return ZM_INTERNAL_CALL(CharacterController_get_stepOffset)(this);
}

Rigidbody* RaycastHit::get_rigidbody() const
{
    ZM_FRAME();
    // IsAlive covers both a null collider and one destroyed since the query ran, as a hit record
    // can be kept for longer than its collider lives. Without this test, a null collider would be
    // used for the member call below.
    if (!Object::IsAlive(m_Collider))
        return nullptr;
    return m_Collider->get_attachedRigidbody();
}

Transform* RaycastHit::get_transform() const
{
    ZM_FRAME();
    // A collider on a child of its body's game object reports the body's transform.
    if (Rigidbody* body = get_rigidbody(); Object::IsAlive(body))
        return body->get_transform();
    // Reached when there is no live body. The collider is tested again because get_rigidbody gives
    // null both for a dead collider and for a live one without a body; only the second has a
    // transform to return.
    if (Object::IsAlive(m_Collider))
        return m_Collider->get_transform();
    return nullptr;
}

Vector3 Physics::get_gravity()
{
    ZM_FRAME();
    Vector3 value{};
    // Gravity belongs to the scene as a whole, so no object is passed, only the place for the
    // result.
    ZM_INTERNAL_CALL(Physics_INTERNAL_get_gravity)(*Engine(value));
    return value;
}

bool Physics::Raycast(Vector3 origin, Vector3 direction, float maxDistance, int32_t layerMask)
{
    // Without a hit parameter the ray goes to the test-only native, which answers yes or no and
    // fills no record.
    return Internal_RaycastTest(origin, direction, maxDistance, layerMask, Trigger::UseGlobal);
}

bool Physics::Raycast(Vector3 origin, Vector3 direction, float maxDistance, int32_t layerMask, Trigger trigger)
{
    return Internal_RaycastTest(origin, direction, maxDistance, layerMask, trigger);
}

bool Physics::Raycast(Vector3 origin, Vector3 direction, RaycastHit& hit, float maxDistance)
{
    return Internal_Raycast(origin, direction, hit, maxDistance, kDefaultRaycastLayers, Trigger::UseGlobal);
}

bool Physics::Raycast(Vector3 origin, Vector3 direction, RaycastHit& hit)
{
    // No length limit, and the default layers. The mask -5 has every bit set but bit 2: 1 << 2 is
    // 4, and ~4 is -5, so layer 2 is skipped and the others are kept.
    return Internal_Raycast(origin, direction, hit, kInfinity, kDefaultRaycastLayers, Trigger::UseGlobal);
}

bool Physics::Raycast(Vector3 origin, Vector3 direction, RaycastHit& hit, float maxDistance, int32_t layerMask,
                      Trigger trigger)
{
    return Internal_Raycast(origin, direction, hit, maxDistance, layerMask, trigger);
}

bool Physics::Raycast(Ray ray, RaycastHit& hit, float maxDistance, int32_t layerMask)
{
    // Only adds the trigger default; the overload with a trigger argument splits the ray and makes
    // the query.
    return Raycast(ray, hit, maxDistance, layerMask, Trigger::UseGlobal);
}

bool Physics::Raycast(Ray ray, RaycastHit& hit, float maxDistance)
{
    return Raycast(ray, hit, maxDistance, kDefaultRaycastLayers, Trigger::UseGlobal);
}

bool Physics::Raycast(Ray ray, RaycastHit& hit, float maxDistance, int32_t layerMask, Trigger trigger)
{
    // The Ray overloads that return a hit meet here, where the ray is split into origin and
    // direction for the shared native path.
    return Internal_Raycast(ray.GetOrigin(), ray.GetDirection(), hit, maxDistance, layerMask, trigger);
}

zm::Array<RaycastHit>* Physics::RaycastAll(Ray ray, float maxDistance, int32_t layerMask)
{
    return RaycastAll(ray, maxDistance, layerMask, Trigger::UseGlobal);
}

zm::Array<RaycastHit>* Physics::RaycastAll(Ray ray, float maxDistance, int32_t layerMask, Trigger trigger)
{
    // Splits the ray and joins the origin-and-direction path, so both forms give the same results
    // for the same values.
    return RaycastAll(ray.GetOrigin(), ray.GetDirection(), maxDistance, layerMask, trigger);
}

zm::Array<RaycastHit>* Physics::RaycastAll(Vector3 origin, Vector3 direction, float maxDistance, int32_t layerMask,
                                           Trigger trigger)
{
    // The other four RaycastAll overloads end in this one, the only one that makes the native
    // call. A change to how the array is fetched belongs here.
    ZM_FRAME();
    System::Array* hits = ZM_INTERNAL_CALL(Physics_INTERNAL_CALL_RaycastAll)(*Engine(origin), *Engine(direction),
                                                                             maxDistance, layerMask, int32_t(trigger));
    // Gives the native's untyped array its element type. The elements are whole RaycastHit
    // records, so the layout checks at the top matter for them too.
    return zm::Array<RaycastHit>::FromArray(hits);
}

zm::Array<RaycastHit>* Physics::RaycastAll(Vector3 origin, Vector3 direction, float maxDistance, int32_t layerMask)
{
    return RaycastAll(origin, direction, maxDistance, layerMask, Trigger::UseGlobal);
}

zm::Array<RaycastHit>* Physics::RaycastAll(Vector3 origin, Vector3 direction, float maxDistance)
{
    // Keeps the caller's distance but uses the default layers, so layer 2 is left out, as in the
    // short Raycast overloads.
    return RaycastAll(origin, direction, maxDistance, kDefaultRaycastLayers, Trigger::UseGlobal);
}

bool Physics::SphereCast(Vector3 origin, float radius, Vector3 direction, RaycastHit& hit, float maxDistance,
                         int32_t layerMask)
{
    // A capsule with both end points in one place is a sphere: origin (0, 1, 0) given twice with
    // radius 0.5 sweeps a ball of radius 0.5 from that point. This lets spheres share the capsule
    // native.
    return Internal_CapsuleCast(origin, origin, radius, direction, hit, maxDistance, layerMask, Trigger::UseGlobal);
}

bool Physics::SphereCast(Vector3 origin, float radius, Vector3 direction, RaycastHit& hit, float maxDistance,
                         int32_t layerMask, Trigger trigger)
{
    return Internal_CapsuleCast(origin, origin, radius, direction, hit, maxDistance, layerMask, trigger);
}

void Physics::IgnoreCollision(Collider* collider1, Collider* collider2)
{
    ZM_FRAME();
    // The last argument is fixed at 1, so this wrapper can turn ignoring on for a pair but not off
    // again.
    ZM_INTERNAL_CALL(Physics_IgnoreCollision)(collider1, collider2, 1);
}

bool Physics::Internal_Raycast(Vector3 origin, Vector3 direction, RaycastHit& hit, float maxDistance,
                               int32_t layerMask, Trigger trigger)
{
    ZM_FRAME();
    // Engine(hit) lets the native write into the caller's own record; the returned number only
    // says whether there was a hit. Callers should read hit after a true result.
    return ZM_INTERNAL_CALL(Physics_INTERNAL_CALL_Internal_Raycast)(*Engine(origin), *Engine(direction), Engine(hit),
                                                                    maxDistance, layerMask, int32_t(trigger)) != 0;
}

bool Physics::Internal_CapsuleCast(Vector3 point1, Vector3 point2, float radius, Vector3 direction, RaycastHit& hit,
                                   float maxDistance, int32_t layerMask, Trigger trigger)
{
    ZM_FRAME();
    // The native's argument order differs from this method's: direction and hit come before
    // radius. Keep that in mind when changing either list.
    return ZM_INTERNAL_CALL(Physics_INTERNAL_CALL_Internal_CapsuleCast)(*Engine(point1), *Engine(point2),
                                                                        *Engine(direction), Engine(hit), radius,
                                                                        maxDistance, layerMask, int32_t(trigger)) != 0;
}

bool Physics::Internal_RaycastTest(Vector3 origin, Vector3 direction, float maxDistance, int32_t layerMask,
                                   Trigger trigger)
{
    ZM_FRAME();
    // Takes the same distance, mask and trigger values as Internal_Raycast but has no record to
    // fill, which suits callers that only need to know whether something is in the way.
    return ZM_INTERNAL_CALL(Physics_INTERNAL_CALL_Internal_RaycastTest)(*Engine(origin), *Engine(direction),
                                                                        maxDistance, layerMask, int32_t(trigger)) != 0;
}

// Registration of the physics types with the managed runtime. ZM_PROPERTY covers a getter and a
// setter, as for velocity, while ZM_PROPERTY_GET covers a getter alone. The field lists name
// members of structs that the engine fills by layout, so a field that is added, removed or renamed
// has to be changed in the struct, in its list here and, where it is covered, in the checks at the
// top.
ZM_DEFINE_ENUM(QueryTriggerInteraction, ZentuEngineImage, "ZentuEngine", "QueryTriggerInteraction")
ZM_DEFINE_ENUM(ForceMode, ZentuEngineImage, "ZentuEngine", "ForceMode")

ZM_BEGIN_CLASS(Rigidbody, ZentuEngineImage, "ZentuEngine", "Rigidbody")
    ZM_CTOR(ctor)
    ZM_PROPERTY(velocity, zm::MethodAttr::Public)
    ZM_PROPERTY_GET(useGravity, zm::MethodAttr::Public)
    ZM_PROPERTY_GET(position, zm::MethodAttr::Public)
    ZM_METHOD(AddTorque, zm::MethodAttr::Public)
ZM_END_CLASS()

ZM_BEGIN_CLASS(Collider, ZentuEngineImage, "ZentuEngine", "Collider")
    ZM_CTOR(ctor)
    ZM_PROPERTY_GET(attachedRigidbody, zm::MethodAttr::Public)
    ZM_PROPERTY_GET(bounds, zm::MethodAttr::Public)
ZM_END_CLASS()

ZM_BEGIN_CLASS(CharacterController, ZentuEngineImage, "ZentuEngine", "CharacterController")
    ZM_CTOR(ctor)
    ZM_METHOD(Move, zm::MethodAttr::Public)
    ZM_PROPERTY_GET(isGrounded, zm::MethodAttr::Public)
    ZM_PROPERTY_GET(velocity, zm::MethodAttr::Public)
    ZM_PROPERTY_GET(radius, zm::MethodAttr::Public)
    ZM_PROPERTY_GET(height, zm::MethodAttr::Public)
    ZM_PROPERTY_GET(center, zm::MethodAttr::Public)
    ZM_PROPERTY_GET(slopeLimit, zm::MethodAttr::Public)
    ZM_PROPERTY_GET(stepOffset, zm::MethodAttr::Public)
ZM_END_CLASS()

ZM_BEGIN_VALUE_TYPE(RaycastHit, ZentuEngineImage, "ZentuEngine", "RaycastHit")
    ZM_FIELD(m_Point, zm::FieldAttr::Private)
    ZM_FIELD(m_Normal, zm::FieldAttr::Private)
    ZM_FIELD(m_FaceIndex, zm::FieldAttr::Private)
    ZM_FIELD(m_Distance, zm::FieldAttr::Private)
    ZM_FIELD(m_BarycentricCoordinate, zm::FieldAttr::Private)
    ZM_FIELD(m_Collider, zm::FieldAttr::Private)
ZM_END_CLASS()

ZM_BEGIN_CLASS(ControllerColliderHit, ZentuEngineImage, "ZentuEngine", "ControllerColliderHit")
    ZM_FIELD(m_Controller, zm::FieldAttr::Assembly)
    ZM_FIELD(m_Collider, zm::FieldAttr::Assembly)
    ZM_FIELD(m_Point, zm::FieldAttr::Assembly)
    ZM_FIELD(m_Normal, zm::FieldAttr::Assembly)
    ZM_FIELD(m_MoveDirection, zm::FieldAttr::Assembly)
    ZM_FIELD(m_MoveLength, zm::FieldAttr::Assembly)
    ZM_FIELD(m_Push, zm::FieldAttr::Assembly)
    ZM_CTOR(ctor)
    ZM_PROPERTY_GET(controller, zm::MethodAttr::Public)
    ZM_PROPERTY_GET(collider, zm::MethodAttr::Public)
    ZM_PROPERTY_GET(point, zm::MethodAttr::Public)
    ZM_PROPERTY_GET(normal, zm::MethodAttr::Public)
    ZM_PROPERTY_GET(moveDirection, zm::MethodAttr::Public)
    ZM_PROPERTY_GET(moveLength, zm::MethodAttr::Public)
ZM_END_CLASS()

ZM_BEGIN_CLASS(Collision, ZentuEngineImage, "ZentuEngine", "Collision")
    ZM_FIELD(m_Impulse, zm::FieldAttr::Assembly)
    ZM_FIELD(m_RelativeVelocity, zm::FieldAttr::Assembly)
    ZM_FIELD(m_Rigidbody, zm::FieldAttr::Assembly)
    ZM_FIELD(m_Collider, zm::FieldAttr::Assembly)
    ZM_FIELD(m_Contacts, zm::FieldAttr::Assembly)
    ZM_CTOR(ctor)
    ZM_PROPERTY_GET(impulse, zm::MethodAttr::Public)
    ZM_PROPERTY_GET(relativeVelocity, zm::MethodAttr::Public)
    ZM_PROPERTY_GET(rigidbody, zm::MethodAttr::Public)
    ZM_PROPERTY_GET(collider, zm::MethodAttr::Public)
ZM_END_CLASS()

ZM_BEGIN_CLASS(Physics, ZentuEngineImage, "ZentuEngine", "Physics")
    ZM_PROPERTY_GET(gravity, zm::MethodAttr::Public)
    ZM_METHOD(IgnoreCollision, zm::MethodAttr::Public)
ZM_END_CLASS()
} // namespace ZentuEngine
