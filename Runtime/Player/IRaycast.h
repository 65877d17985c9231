#pragma once
// IRaycast: the physics ray casts that subsystems outside physics use (camera picking and the camera's
// ray-cast native, the particle system's world collisions), so that they never call the physics
// manager. The physics module publishes its implementation with SetRaycastInterface
// (ModuleInterfaces.h) when it starts and withdraws it when it stops; callers test the pointer for null.
//
// The vocabulary of these calls lives here too: rays, the engine's hit record, and the segments and
// hits of the batched intersection. Main thread only.
#include <cstdint>

#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Core/Memory/dynamic_array.h"

class Collider;
class GameObject;

// An origin and a unit direction (callers normalise).
struct Ray
{
    Vector3f origin;
    Vector3f direction;
};

// What a physics ray or capsule cast found. Laid out like the managed RaycastHit value so that hit
// arrays copy into managed arrays as they are; the script layer swaps the native collider pointer for
// the collider's managed wrapper before a script sees it.
struct RaycastHit
{
    Vector3f point;
    Vector3f normal;
    // The triangle's index in the source mesh for mesh hits; -1 on every other shape.
    int32_t faceIndex;
    float distance;
    float u, v;
    Collider* collider;
};

struct IntersectSegment
{
    uint32_t index; // the caller's own number; not read by the intersection
    Vector3f start;
    Vector3f end;
};

struct IntersectHit
{
    uint32_t segmentPosition; // the segment's position in the input array
    Vector3f point;
    Vector3f normal;
    int32_t colliderInstanceID;
    int32_t bodyInstanceID; // the collider's attached body, or the collider's own ID without one
};

class IRaycast
{
public:
    IRaycast() = default;
    IRaycast(const IRaycast&) = delete;
    IRaycast& operator=(const IRaycast&) = delete;
    virtual ~IRaycast() = default;

    // Closest segment hit for each segment, at most one per segment, written in segment order to hits
    // (room for one per segment); trigger colliders are never hit. Returns the number written.
    virtual int Intersect(const IntersectSegment* segments, int segmentCount, IntersectHit* hits, int layerMask,
                          bool staticOnly, int triggerInteraction) = 0;
    // The closest hit; hit.collider stays a native pointer.
    virtual bool Raycast(const Ray& ray, int layerMask, int triggerInteraction, RaycastHit& hit, float maxDistance) = 0;
    // Every hit, in no particular order.
    virtual void RaycastAll(const Ray& ray, int layerMask, int triggerInteraction, dynamic_array<RaycastHit>& hits,
                            float maxDistance) = 0;
    // The game object of the hit collider's attached body, else of the collider; null without a collider.
    virtual GameObject* GetHitGameObject(const RaycastHit& hit) const = 0;
};
