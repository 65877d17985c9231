#pragma once
// The managed 2D physics API: ZentuEngine.Physics2D's ray casts, the RaycastHit2D record they return,
// and the Collider2D and Rigidbody2D wrappers. Natives: Runtime/Physics2D/Physics2DInternalCalls.h.
//
// Main thread. A miss returns an all-zero record whose collider is null.
#include <limits>

#include "Managed/ZentuEngine/Component.h"
#include "Managed/ZentuEngine/ValueTypes.h"

namespace ZentuEngine
{
class Rigidbody2D : public Component
{
    ZM_CLASS(Rigidbody2D, Component)
public:
    void ctor() { Component::ctor(); }
};

class Collider2D : public Behaviour
{
    ZM_CLASS(Collider2D, Behaviour)
public:
    void ctor() { Behaviour::ctor(); }
    Rigidbody2D* get_attachedRigidbody();
};

// Written in place by the natives (ScriptingRaycastHit2D): field order and widths are shared.
struct RaycastHit2D
{
    ZM_VALUE_TYPE(RaycastHit2D, false)
    Vector2 m_Centroid;
    Vector2 m_Point;
    Vector2 m_Normal;
    float m_Distance;
    float m_Fraction;
    Collider2D* m_Collider;

    Vector2 get_point() const { return m_Point; }
    Vector2 get_normal() const { return m_Normal; }
    float get_fraction() const { return m_Fraction; }
    Collider2D* get_collider() const { return m_Collider; }
    // The same rules as RaycastHit's: null for a null or destroyed collider, never raised.
    Rigidbody2D* get_rigidbody() const;
    Transform* get_transform() const;
};

class Physics2D : public System::Object
{
    ZM_CLASS(Physics2D, System::Object)
public:
    static RaycastHit2D Raycast(Vector2 origin, Vector2 direction, float distance, int32_t layerMask);
    static RaycastHit2D Raycast(Vector2 origin, Vector2 direction, float distance, int32_t layerMask, float minDepth,
                                float maxDepth);
    // Every hit by fraction; empty without hits.
    static zm::Array<RaycastHit2D>* RaycastAll(Vector2 origin, Vector2 direction, float distance, int32_t layerMask);

private:
    static void Internal_Raycast(Vector2 origin, Vector2 direction, float distance, int32_t layerMask, float minDepth,
                                 float maxDepth, RaycastHit2D& hit);
};
} // namespace ZentuEngine
