#pragma once
// The natives of the managed 2D physics API: the nearest-hit and all-hits ray casts of
// ZentuEngine.Physics2D and ZentuEngine.Collider2D's attachedRigidbody, with their keys in
// ZENTU_PHYSICS2D_INTERNAL_CALLS (the bridge's list form); RegisterPhysics2DModule registers them.
//
// Main thread (scripts). A managed exception unwinds through them, so they hold nothing that needs
// releasing across a raise.
#include <cstdint>

#include "Runtime/Objects/Transform/Vector2.h"

namespace System
{
class Array;
class Object;
} // namespace System

// The managed RaycastHit2D value: the native hit record with the collider's wrapper in place of the
// collider pointer.
struct ScriptingRaycastHit2D
{
    Vector2f centroid;
    Vector2f point;
    Vector2f normal;
    float distance;
    float fraction;
    System::Object* collider;
};

// The nearest hit written into hit (colliders containing the origin only with the settings'
// m_QueriesStartInColliders); 1 when one was written, else 0 with hit untouched.
int32_t Physics2D_INTERNAL_CALL_Internal_Raycast(const Vector2f& origin, const Vector2f& direction, float distance,
                                                 int32_t layerMask, float minimumDepth, float maximumDepth,
                                                 ScriptingRaycastHit2D& hit);
// Every hit by fraction, as a managed RaycastHit2D array; an empty array without hits, never null.
System::Array* Physics2D_INTERNAL_CALL_RaycastAll(const Vector2f& origin, const Vector2f& direction, float distance,
                                                  int32_t layerMask, float minimumDepth, float maximumDepth);
// The wrapper of the collider's attached body, or null; a null or destroyed collider raises
// NullReferenceException with an empty message.
System::Object* Collider2D_get_attachedRigidbody(System::Object* self);

#define ZENTU_PHYSICS2D_INTERNAL_CALLS(X)                                                                              \
    X(Collider2D_get_attachedRigidbody, "ZentuEngine.Collider2D::get_attachedRigidbody", System::Object*,            \
      (System::Object * self))                                                                                         \
    X(Physics2D_INTERNAL_CALL_Internal_Raycast, "ZentuEngine.Physics2D::INTERNAL_CALL_Internal_Raycast", int32_t,     \
      (const Vector2f& origin, const Vector2f& direction, float distance, int32_t layerMask, float minimumDepth,       \
       float maximumDepth, ScriptingRaycastHit2D& hit))                                                                \
    X(Physics2D_INTERNAL_CALL_RaycastAll, "ZentuEngine.Physics2D::INTERNAL_CALL_RaycastAll", System::Array*,          \
      (const Vector2f& origin, const Vector2f& direction, float distance, int32_t layerMask, float minimumDepth,       \
       float maximumDepth))
