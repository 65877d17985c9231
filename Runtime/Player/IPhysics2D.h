#pragma once
// IPhysics2D: the 2D physics manager (Physics2DManager): the player loop's fixed step and
// interpolation hooks, the conversion of 2D collision records for scripts, and the 2D ray test of the
// camera, the UI raycasters and click blockers. The module publishes it (ModuleInterfaces.h); callers
// test the pointer for null. Main thread only.
#include "Runtime/Objects/Transform/Vector2.h"
#include "Runtime/Player/IRaycast.h"

class Collider2D;
class GameObject;
struct ContactRecord2D;

// What a 2D query found. Laid out like the managed RaycastHit2D value; the script layer swaps the
// native collider pointer for the collider's managed wrapper.
struct RaycastHit2DRecord
{
    Vector2f centroid;
    Vector2f point;
    Vector2f normal;
    float distance;
    float fraction;
    Collider2D* collider;
};

class IPhysics2D
{
public:
    virtual ~IPhysics2D() = default;
    // Inside the fixed-step loop, once per fixed step.
    virtual void Step() = 0;
    // Once per frame after the fixed-step loop.
    virtual void Interpolate() = 0;
    // The managed Collision2D of a record being delivered; null without a managed runtime.
    virtual void* CollisionToScripting(const ContactRecord2D& record) = 0;
    // The nearest 2D collider the 3D ray crosses within distance (+infinity: unlimited); true when one
    // was written to hit. Allocates nothing when nothing is hit.
    virtual bool GetRayIntersection(const Ray& ray, int layerMask, RaycastHit2DRecord& hit, float distance) = 0;
    // The game object of the hit collider's body, else of the collider; null without a collider.
    virtual GameObject* GetHitGameObject(const RaycastHit2DRecord& hit) = 0;
};
