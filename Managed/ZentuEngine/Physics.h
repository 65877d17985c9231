#pragma once
// The managed 3D physics API: ZentuEngine.Physics (gravity, ray casts, sphere sweeps, collision
// ignoring), the Rigidbody, Collider and CharacterController wrappers, and the records queries and
// physics messages hand back (RaycastHit, ControllerColliderHit, Collision). Natives:
// Runtime/Physics/PhysicsInternalCalls.h.
//
// Main thread. Members through a null reference raise NullReferenceException (zm::NotNull at the
// caller); the hit records' rigidbody and transform never raise.
#include <limits>

#include "Managed/ZentuEngine/Component.h"
#include "Managed/ZentuEngine/ValueTypes.h"

namespace ZentuEngine
{
// Whether queries report trigger colliders: 0 leaves it to the global physics setting.
enum class QueryTriggerInteraction : int32_t
{
    UseGlobal = 0,
    NoTriggers = 1,
    AllTriggers = 2,
};
ZM_DECLARE_ENUM(QueryTriggerInteraction);

// 0 is a continuous force; the other values are the physics kit's, passed through unchanged.
enum class ForceMode : int32_t
{
    Force = 0,
};
ZM_DECLARE_ENUM(ForceMode);

class Rigidbody : public Component
{
    ZM_CLASS(Rigidbody, Component)
public:
    void ctor() { Component::ctor(); }
    Vector3 get_velocity();
    void set_velocity(Vector3 value);
    void set_drag(float value);
    void set_angularDrag(float value);
    void set_mass(float value);
    bool get_useGravity();
    void set_freezeRotation(bool value);
    void AddForce(Vector3 force, ForceMode mode);
    void AddForce(Vector3 force) { AddForce(force, ForceMode::Force); }
    void AddTorque(Vector3 torque);
    Vector3 get_position();
};

class Collider : public Component
{
    ZM_CLASS(Collider, Component)
public:
    void ctor() { Component::ctor(); }
    // Null when the collider moves with no body.
    Rigidbody* get_attachedRigidbody();
    Bounds get_bounds();
};

class CharacterController : public Collider
{
    ZM_CLASS(CharacterController, Collider)
public:
    void ctor() { Collider::ctor(); }
    // The collision flags of the move: bit 0 sides, bit 1 above, bit 2 below.
    int32_t Move(Vector3 motion);
    bool get_isGrounded();
    Vector3 get_velocity();
    float get_radius();
    float get_height();
    Vector3 get_center();
    float get_slopeLimit();
    float get_stepOffset();
};

// Written in place by the natives (ScriptingRaycastHit): field order and widths are shared.
struct RaycastHit
{
    ZM_VALUE_TYPE(RaycastHit, false)
    Vector3 m_Point;
    Vector3 m_Normal;
    int32_t m_FaceIndex; // -1 for shapes other than meshes
    float m_Distance;
    Vector2 m_BarycentricCoordinate; // (0, 0) when written by a sweep
    Collider* m_Collider;

    Vector3 get_point() const { return m_Point; }
    void set_point(Vector3 value) { m_Point = value; }
    Vector3 get_normal() const { return m_Normal; }
    float get_distance() const { return m_Distance; }
    Collider* get_collider() const { return m_Collider; }
    // Null when the collider is null or destroyed, else its attached body.
    Rigidbody* get_rigidbody() const;
    // The body's transform when there is a live body, else the live collider's, else null.
    Transform* get_transform() const;
};

// One contact of a CharacterController's Move, sent with "OnControllerColliderHit".
class ControllerColliderHit : public System::Object
{
    ZM_CLASS(ControllerColliderHit, System::Object)
public:
    CharacterController* m_Controller;
    Collider* m_Collider;
    Vector3 m_Point;
    Vector3 m_Normal;
    Vector3 m_MoveDirection;
    float m_MoveLength;
    bool m_Push;

    void ctor() {}
    CharacterController* get_controller() { return m_Controller; }
    Collider* get_collider() { return m_Collider; }
    Vector3 get_point() { return m_Point; }
    Vector3 get_normal() { return m_Normal; }
    Vector3 get_moveDirection() { return m_MoveDirection; }
    float get_moveLength() { return m_MoveLength; }
};

// What a collision message hands a script: the other side as seen from the receiver. The physics
// integration fills the fields by offset (ManagedCollisionFields), so their order and types are its.
class Collision : public System::Object
{
    ZM_CLASS(Collision, System::Object)
public:
    Vector3 m_Impulse;
    Vector3 m_RelativeVelocity;
    Rigidbody* m_Rigidbody;
    Collider* m_Collider;
    System::Array* m_Contacts;

    void ctor() {}
    Vector3 get_impulse() { return m_Impulse; }
    Vector3 get_relativeVelocity() { return m_RelativeVelocity; }
    Rigidbody* get_rigidbody() { return m_Rigidbody; }
    Collider* get_collider() { return m_Collider; }
};

class Physics : public System::Object
{
    ZM_CLASS(Physics, System::Object)
public:
    // Every layer but 2, "Ignore Raycast".
    static constexpr int32_t kDefaultRaycastLayers = -5;
    static constexpr float kInfinity = std::numeric_limits<float>::infinity();
    using Trigger = QueryTriggerInteraction;

    static Vector3 get_gravity();

    static bool Raycast(Vector3 origin, Vector3 direction, float maxDistance, int32_t layerMask);
    static bool Raycast(Vector3 origin, Vector3 direction, float maxDistance, int32_t layerMask, Trigger trigger);
    static bool Raycast(Vector3 origin, Vector3 direction, RaycastHit& hit, float maxDistance);
    static bool Raycast(Vector3 origin, Vector3 direction, RaycastHit& hit);
    static bool Raycast(Vector3 origin, Vector3 direction, RaycastHit& hit, float maxDistance, int32_t layerMask,
                        Trigger trigger);
    static bool Raycast(Ray ray, RaycastHit& hit, float maxDistance, int32_t layerMask);
    static bool Raycast(Ray ray, RaycastHit& hit, float maxDistance);
    static bool Raycast(Ray ray, RaycastHit& hit, float maxDistance, int32_t layerMask, Trigger trigger);

    // A new array, one hit per collider; empty (never null) without hits.
    static zm::Array<RaycastHit>* RaycastAll(Ray ray, float maxDistance, int32_t layerMask);
    static zm::Array<RaycastHit>* RaycastAll(Ray ray, float maxDistance, int32_t layerMask, Trigger trigger);
    static zm::Array<RaycastHit>* RaycastAll(Vector3 origin, Vector3 direction, float maxDistance, int32_t layerMask,
                                             Trigger trigger);
    static zm::Array<RaycastHit>* RaycastAll(Vector3 origin, Vector3 direction, float maxDistance, int32_t layerMask);
    static zm::Array<RaycastHit>* RaycastAll(Vector3 origin, Vector3 direction, float maxDistance);

    // A capsule sweep whose two end points are both origin.
    static bool SphereCast(Vector3 origin, float radius, Vector3 direction, RaycastHit& hit, float maxDistance,
                           int32_t layerMask);
    static bool SphereCast(Vector3 origin, float radius, Vector3 direction, RaycastHit& hit, float maxDistance,
                           int32_t layerMask, Trigger trigger);

    // Logs an error and changes nothing when either collider is inactive.
    static void IgnoreCollision(Collider* collider1, Collider* collider2);

private:
    static bool Internal_Raycast(Vector3 origin, Vector3 direction, RaycastHit& hit, float maxDistance,
                                 int32_t layerMask, Trigger trigger);
    static bool Internal_CapsuleCast(Vector3 point1, Vector3 point2, float radius, Vector3 direction,
                                     RaycastHit& hit, float maxDistance, int32_t layerMask, Trigger trigger);
    static bool Internal_RaycastTest(Vector3 origin, Vector3 direction, float maxDistance, int32_t layerMask,
                                     Trigger trigger);
};
} // namespace ZentuEngine
