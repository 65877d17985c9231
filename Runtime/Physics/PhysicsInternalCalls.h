/*
 * Declares the functions scripts reach through the bridge, the two value structs they share with
 * managed code, and one macro list that ties each function to its managed name. A script call
 * arrives at the function registered under its key, with the receiver, if there is one, as the
 * first argument. Vectors, hits and bounds travel by reference, in both directions, and booleans
 * travel as int32_t. A new native needs a declaration, a definition and an entry in the list, and
 * the three signatures have to agree.
 */
#pragma once
// The natives of the managed 3D physics API (Physics, Rigidbody, Collider, CharacterController), with
// their keys in ZENTU_PHYSICS_INTERNAL_CALLS (the bridge's list form); RegisterPhysicsNatives
// registers them once at start-up, before any script runs.
//
// Main thread (scripts). A null or destroyed receiver or collider argument raises
// System.NullReferenceException with an empty message before anything else happens; the exception
// unwinds through the native, so natives hold nothing that needs releasing across a raise.
//
// Ray natives normalise the direction; one of length 1e-5 or less makes no query and answers that
// nothing was hit.
#include <cstdint>

#include "Runtime/Core/Math/Vector3.h"

namespace System
{
// Only pointers to these types are used here, so declarations are enough and includers need none
// of the managed runtime's headers.
class Array;
class Object;
} // namespace System

// The managed RaycastHit value: the native hit with the collider's wrapper in place of the pointer.
struct ScriptingRaycastHit
{
    // Field order and sizes are shared with managed code, which reads this memory directly. The
    // fields before the pointer take 12 + 12 + 4 + 4 + 8 = 40 bytes, so collider sits at offset
    // 40. Moving, adding or resizing a field here means the same change on the managed side.
    Vector3f point;
    Vector3f normal;
    // Copied from the native hit without translation.
    int32_t faceIndex;
    float distance;
    // Two separate floats, set one by one from the native hit's u and v.
    float u, v;
    // A managed reference and not a native pointer. The single casts set it to null before they
    // query, so null after such a call means that nothing was hit.
    System::Object* collider;
};

// The managed Bounds value.
struct ScriptingBounds
{
    // Filled in place by Collider::GetBounds, center first and extents second; the order has to
    // match the managed struct.
    Vector3f center;
    Vector3f extents;
};

// Answers (0, 0, 0) when there is no physics manager.
void Physics_INTERNAL_get_gravity(Vector3f& value);
// Gives a new managed array on each call, of length 0 when nothing was hit, and raises
// System.TypeLoadException when the managed RaycastHit class is not available.
System::Array* Physics_INTERNAL_CALL_RaycastAll(const Vector3f& origin, const Vector3f& direction, float maxDistance,
                                                int32_t layerMask, int32_t triggerInteraction);
// A non-zero ignore sets the exception for the pair and zero takes it back. Without a physics
// manager the call does nothing once both colliders have been resolved.
void Physics_IgnoreCollision(System::Object* collider1, System::Object* collider2, int32_t ignore);
// Returns 1 and fills hit, or returns 0 with hit.collider null and the other fields as the caller
// left them. The result has to be checked before point, normal or distance is read.
int32_t Physics_INTERNAL_CALL_Internal_Raycast(const Vector3f& origin, const Vector3f& direction,
                                               ScriptingRaycastHit& hit, float maxDistance, int32_t layerMask,
                                               int32_t triggerInteraction);
// Same contract for hit and result as the ray cast. The radius comes after hit and before the
// distance, so two floats stand side by side and are easily swapped by mistake.
int32_t Physics_INTERNAL_CALL_Internal_CapsuleCast(const Vector3f& point1, const Vector3f& point2,
                                                   const Vector3f& direction, ScriptingRaycastHit& hit, float radius,
                                                   float maxDistance, int32_t layerMask, int32_t triggerInteraction);
// For callers that need only a yes or no: there is no hit argument, and no managed object is
// created.
int32_t Physics_INTERNAL_CALL_Internal_RaycastTest(const Vector3f& origin, const Vector3f& direction,
                                                   float maxDistance, int32_t layerMask, int32_t triggerInteraction);
// Returned through a reference like the other vectors here, so the managed side passes the address
// of a variable to fill.
void Rigidbody_INTERNAL_get_velocity(System::Object* self, Vector3f& value);
void Rigidbody_INTERNAL_set_velocity(System::Object* self, const Vector3f& value);
// Scalars, unlike vectors, are passed and returned by value, so these natives go without the
// INTERNAL_ form of the name.
void Rigidbody_set_drag(System::Object* self, float value);
void Rigidbody_set_angularDrag(System::Object* self, float value);
void Rigidbody_set_mass(System::Object* self, float value);
// Answers exactly 1 or 0.
int32_t Rigidbody_get_useGravity(System::Object* self);
void Rigidbody_set_freezeRotation(System::Object* self, int32_t value);
// The force goes to the body unscaled; mode travels as a plain integer, and Rigidbody decides how
// it applies.
void Rigidbody_INTERNAL_CALL_AddForce(System::Object* self, const Vector3f& force, int32_t mode);
void Rigidbody_INTERNAL_CALL_AddTorque(System::Object* self, const Vector3f& torque, int32_t mode);
void Rigidbody_INTERNAL_get_position(System::Object* self, Vector3f& value);
// Hands back a managed wrapper, made on demand when the body has none yet.
System::Object* Collider_get_attachedRigidbody(System::Object* self);
void Collider_INTERNAL_get_bounds(System::Object* self, ScriptingBounds& value);
// The result is the integer that CharacterController::Move returned, passed on as it is.
int32_t CharacterController_INTERNAL_CALL_Move(System::Object* self, const Vector3f& motion);
// Asks the controller at the time of the call; nothing is cached in this layer.
int32_t CharacterController_get_isGrounded(System::Object* self);
void CharacterController_INTERNAL_get_velocity(System::Object* self, Vector3f& value);
float CharacterController_get_radius(System::Object* self);
float CharacterController_get_height(System::Object* self);
void CharacterController_INTERNAL_get_center(System::Object* self, Vector3f& value);
// This value and the step offset have only getters here, so scripts cannot change them through
// this list.
float CharacterController_get_slopeLimit(System::Object* self);
float CharacterController_get_stepOffset(System::Object* self);

// Each entry is X(function, key, return type, parameter list). The parameter list stands in its
// own parentheses so that its commas do not split it into several macro arguments. The key is the
// managed class, two colons and the method name, for example ZentuEngine.Rigidbody::set_mass, and
// has to match the managed declaration letter for letter. The bridge's macro passed as X decides
// what an entry expands to; PhysicsInternalCalls.cpp uses it to build its registration table.
#define ZENTU_PHYSICS_INTERNAL_CALLS(X)                                                                                \
    X(Physics_INTERNAL_get_gravity, "ZentuEngine.Physics::INTERNAL_get_gravity", void, (Vector3f & value))           \
    X(Physics_INTERNAL_CALL_RaycastAll, "ZentuEngine.Physics::INTERNAL_CALL_RaycastAll", System::Array*,             \
      (const Vector3f& origin, const Vector3f& direction, float maxDistance, int32_t layerMask,                       \
       int32_t triggerInteraction))                                                                                    \
    X(Physics_IgnoreCollision, "ZentuEngine.Physics::IgnoreCollision", void,                                         \
      (System::Object * collider1, System::Object * collider2, int32_t ignore))                                      \
    X(Physics_INTERNAL_CALL_Internal_Raycast, "ZentuEngine.Physics::INTERNAL_CALL_Internal_Raycast", int32_t,        \
      (const Vector3f& origin, const Vector3f& direction, ScriptingRaycastHit& hit, float maxDistance,               \
       int32_t layerMask, int32_t triggerInteraction))                                                                 \
    X(Physics_INTERNAL_CALL_Internal_CapsuleCast, "ZentuEngine.Physics::INTERNAL_CALL_Internal_CapsuleCast", int32_t, \
      (const Vector3f& point1, const Vector3f& point2, const Vector3f& direction, ScriptingRaycastHit& hit,          \
       float radius, float maxDistance, int32_t layerMask, int32_t triggerInteraction))                                \
    X(Physics_INTERNAL_CALL_Internal_RaycastTest, "ZentuEngine.Physics::INTERNAL_CALL_Internal_RaycastTest", int32_t, \
      (const Vector3f& origin, const Vector3f& direction, float maxDistance, int32_t layerMask,                       \
       int32_t triggerInteraction))                                                                                    \
    X(Rigidbody_INTERNAL_get_velocity, "ZentuEngine.Rigidbody::INTERNAL_get_velocity", void,                         \
      (System::Object * self, Vector3f & value))                                                                       \
    X(Rigidbody_INTERNAL_set_velocity, "ZentuEngine.Rigidbody::INTERNAL_set_velocity", void,                         \
      (System::Object * self, const Vector3f& value))                                                                  \
    X(Rigidbody_set_drag, "ZentuEngine.Rigidbody::set_drag", void, (System::Object * self, float value))             \
    X(Rigidbody_set_angularDrag, "ZentuEngine.Rigidbody::set_angularDrag", void, (System::Object * self, float value)) \
    X(Rigidbody_set_mass, "ZentuEngine.Rigidbody::set_mass", void, (System::Object * self, float value))             \
    X(Rigidbody_get_useGravity, "ZentuEngine.Rigidbody::get_useGravity", int32_t, (System::Object * self))           \
    X(Rigidbody_set_freezeRotation, "ZentuEngine.Rigidbody::set_freezeRotation", void,                               \
      (System::Object * self, int32_t value))                                                                          \
    X(Rigidbody_INTERNAL_CALL_AddForce, "ZentuEngine.Rigidbody::INTERNAL_CALL_AddForce", void,                       \
      (System::Object * self, const Vector3f& force, int32_t mode))                                                    \
    X(Rigidbody_INTERNAL_CALL_AddTorque, "ZentuEngine.Rigidbody::INTERNAL_CALL_AddTorque", void,                     \
      (System::Object * self, const Vector3f& torque, int32_t mode))                                                   \
    X(Rigidbody_INTERNAL_get_position, "ZentuEngine.Rigidbody::INTERNAL_get_position", void,                         \
      (System::Object * self, Vector3f & value))                                                                       \
    X(Collider_get_attachedRigidbody, "ZentuEngine.Collider::get_attachedRigidbody", System::Object*,                \
      (System::Object * self))                                                                                         \
    X(Collider_INTERNAL_get_bounds, "ZentuEngine.Collider::INTERNAL_get_bounds", void,                               \
      (System::Object * self, ScriptingBounds & value))                                                                \
    X(CharacterController_INTERNAL_CALL_Move, "ZentuEngine.CharacterController::INTERNAL_CALL_Move", int32_t,        \
      (System::Object * self, const Vector3f& motion))                                                                 \
    X(CharacterController_get_isGrounded, "ZentuEngine.CharacterController::get_isGrounded", int32_t,                \
      (System::Object * self))                                                                                         \
    X(CharacterController_INTERNAL_get_velocity, "ZentuEngine.CharacterController::INTERNAL_get_velocity", void,     \
      (System::Object * self, Vector3f & value))                                                                       \
    X(CharacterController_get_radius, "ZentuEngine.CharacterController::get_radius", float, (System::Object * self)) \
    X(CharacterController_get_height, "ZentuEngine.CharacterController::get_height", float, (System::Object * self)) \
    X(CharacterController_INTERNAL_get_center, "ZentuEngine.CharacterController::INTERNAL_get_center", void,         \
      (System::Object * self, Vector3f & value))                                                                       \
    X(CharacterController_get_slopeLimit, "ZentuEngine.CharacterController::get_slopeLimit", float,                  \
      (System::Object * self))                                                                                         \
    X(CharacterController_get_stepOffset, "ZentuEngine.CharacterController::get_stepOffset", float,                  \
      (System::Object * self))

// Registers the list with the scripting bridge (RegisterModuleInternalCalls).
void RegisterPhysicsNatives();
