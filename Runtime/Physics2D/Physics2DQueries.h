#pragma once
// The 2D queries: ray casts that return the nearest or every collider hit, the colliders under a point,
// and the 2D colliders a 3D ray crosses (the camera's 2D ray test). Candidates are filtered by layer
// mask, by the depth (world z) of the collider's transform, and by the settings' trigger option; a
// collider hit by several of its fixtures gives one hit (the smallest fraction). With the settings'
// m_QueriesStartInColliders (or the start-in flag) colliders containing the ray's origin come first,
// with fraction 0, point = origin and the normal against the ray.
//
// Main thread. Temporary lists live only for the query and allocate nothing when nothing is hit.
#include <cstdint>

#include <box2d/b2_world_callbacks.h>

#include "Runtime/Core/Memory/dynamic_array.h"
#include "Runtime/Objects/Transform/Vector2.h"
#include "Runtime/Player/IPhysics2D.h"

class Collider2D;

// The world z of the collider's transform.
float GetColliderDepth(const Collider2D& collider);
// -infinity and +infinity become the float limits; a minimum not below the maximum swaps the two.
void NormalizeDepthRange(float& minimumDepth, float& maximumDepth);

class Raycast2DQuery : public b2RayCastCallback
{
public:
    Raycast2DQuery(int layerMask, float minimumDepth, float maximumDepth, const Vector2f& origin, const Vector2f& end,
                   dynamic_array<RaycastHit2DRecord>& hits);
    float ReportFixture(b2Fixture* fixture, const b2Vec2& point, const b2Vec2& normal, float fraction) override;
    // Start-in hits, then the ray; the whole list sorted by fraction. The hit count.
    int Run(bool startInColliders);

private:
    int32_t m_LayerMask;
    float m_MinimumDepth;
    float m_MaximumDepth;
    Vector2f m_Origin;
    Vector2f m_End;
    dynamic_array<RaycastHit2DRecord>& m_Hits;
    size_t m_StartInCount;
};

class OverlapPointQuery2D : public b2QueryCallback
{
public:
    OverlapPointQuery2D(const Vector2f& point, int layerMask, float minimumDepth, float maximumDepth,
                        dynamic_array<Collider2D*>& results);
    bool ReportFixture(b2Fixture* fixture) override;
    // The colliders containing the point, by depth ascending. Their count.
    int Run();

private:
    Vector2f m_Point;
    int32_t m_LayerMask;
    float m_MinimumDepth;
    float m_MaximumDepth;
    dynamic_array<Collider2D*>& m_Results;
};

int Raycast2DSegment(const Vector2f& origin, const Vector2f& end, int layerMask, bool startInColliders,
                     dynamic_array<RaycastHit2DRecord>& hits, float minimumDepth, float maximumDepth);
// Distance +infinity casts 100000 and returns fractions scaled to distances along the unit direction.
int RaycastLimited2D(const Vector2f& origin, const Vector2f& direction, int layerMask, bool startInColliders,
                     RaycastHit2DRecord* out, int maximumCount, float distance, float minimumDepth, float maximumDepth);
int RaycastAll2D(const Vector2f& origin, const Vector2f& direction, int layerMask, bool startInColliders,
                 dynamic_array<RaycastHit2DRecord>& hits, float distance, float minimumDepth, float maximumDepth);
int OverlapPoint2D(const Vector2f& point, int layerMask, dynamic_array<Collider2D*>& results, float minimumDepth,
                   float maximumDepth);
// The colliders whose plane (z = depth) the 3D ray crosses inside them, nearest plane first.
int GetRayIntersectionAll2D(const Ray& ray, int layerMask, dynamic_array<RaycastHit2DRecord>& hits, float distance);
int GetRayIntersectionLimited2D(const Ray& ray, int layerMask, RaycastHit2DRecord* out, int maximumCount,
                                float distance);
