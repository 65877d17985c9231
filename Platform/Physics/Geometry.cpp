#include <algorithm>
#include <cmath>

// Deriving from Bullet's box instantiates its inline plane helpers here, where GCC cannot see that
// they fill every component before use.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"

#include <BulletCollision/CollisionShapes/btBoxShape.h>
#include <BulletCollision/CollisionShapes/btCapsuleShape.h>
#include <BulletCollision/CollisionShapes/btSphereShape.h>

#include "Platform/Physics/KitInternal.h"
#include "Platform/Physics/PxGeometry.h"
#include "Platform/Physics/PxShape.h"

namespace
{
bool IsPositiveFinite(PxReal value)
{
    return std::isfinite(value) && value > 0;
}

// Bullet's default margin of 0.04 rounds a box's edges inside its faces; on small boxes that would
// eat the box, so the margin shrinks with the smallest half extent.
PxReal BoxMargin(const PxVec3& halfExtents)
{
    PxReal smallest = std::min(halfExtents.x, std::min(halfExtents.y, halfExtents.z));
    return std::min(0.04f, 0.2f * smallest);
}

// Bullet tests a pair of compound children only when their boxes overlap. The boxes of kit shapes
// reach out by the shape's contact offset, so pairs within their offsets get contact points (which
// the solver treats as speculative) before they meet.
template <class Shape>
class OffsetBoundsShape : public Shape
{
public:
    using Shape::Shape;
    void getAabb(const btTransform& transform, btVector3& aabbMin, btVector3& aabbMax) const override
    {
        Shape::getAabb(transform, aabbMin, aabbMax);
        const PxShape* shape = static_cast<const PxShape*>(this->getUserPointer());
        btScalar offset = shape != nullptr ? shape->getContactOffset() : 0.0f;
        aabbMin -= btVector3(offset, offset, offset);
        aabbMax += btVector3(offset, offset, offset);
    }
    // Manifolds keep points out to twice the offset (Bullet takes the smaller side's).
    btScalar getContactBreakingThreshold(btScalar) const override
    {
        const PxShape* shape = static_cast<const PxShape*>(this->getUserPointer());
        return shape != nullptr ? 2.0f * shape->getContactOffset() : 0.02f;
    }
};
} // namespace

bool PxBoxGeometry::isValid() const
{
    return mType == PxGeometryType::eBOX && IsPositiveFinite(halfExtents.x) && IsPositiveFinite(halfExtents.y) &&
           IsPositiveFinite(halfExtents.z);
}

bool PxSphereGeometry::isValid() const
{
    return mType == PxGeometryType::eSPHERE && IsPositiveFinite(radius);
}

bool PxCapsuleGeometry::isValid() const
{
    return mType == PxGeometryType::eCAPSULE && IsPositiveFinite(radius) && IsPositiveFinite(halfHeight);
}

bool PxGeometryHolder::storeAny(const PxGeometry& geometry)
{
    switch (geometry.getType())
    {
    case PxGeometryType::eBOX:
        m_Box = static_cast<const PxBoxGeometry&>(geometry);
        return true;
    case PxGeometryType::eSPHERE:
        m_Sphere = static_cast<const PxSphereGeometry&>(geometry);
        return true;
    case PxGeometryType::eCAPSULE:
        m_Capsule = static_cast<const PxCapsuleGeometry&>(geometry);
        return true;
    default:
        return false;
    }
}

PxBounds3 PxGeometryQuery::getWorldBounds(const PxGeometry& geometry, const PxTransform& pose, PxReal inflation)
{
    PxVec3 extents;
    const PxQuat& q = pose.q;
    switch (geometry.getType())
    {
    case PxGeometryType::eBOX:
    {
        const PxVec3& h = static_cast<const PxBoxGeometry&>(geometry).halfExtents;
        PxVec3 ax = q.rotate(PxVec3(h.x, 0, 0)), ay = q.rotate(PxVec3(0, h.y, 0)), az = q.rotate(PxVec3(0, 0, h.z));
        extents = PxVec3(std::fabs(ax.x) + std::fabs(ay.x) + std::fabs(az.x),
                         std::fabs(ax.y) + std::fabs(ay.y) + std::fabs(az.y),
                         std::fabs(ax.z) + std::fabs(ay.z) + std::fabs(az.z));
        break;
    }
    case PxGeometryType::eSPHERE:
    {
        PxReal r = static_cast<const PxSphereGeometry&>(geometry).radius;
        extents = PxVec3(r, r, r);
        break;
    }
    case PxGeometryType::eCAPSULE:
    {
        const PxCapsuleGeometry& c = static_cast<const PxCapsuleGeometry&>(geometry);
        PxVec3 axis = q.rotate(PxVec3(c.halfHeight, 0, 0));
        extents = PxVec3(std::fabs(axis.x) + c.radius, std::fabs(axis.y) + c.radius, std::fabs(axis.z) + c.radius);
        break;
    }
    default:
        break;
    }
    extents = extents * inflation;
    return PxBounds3{pose.p - extents, pose.p + extents};
}

btCollisionShape* CreateBulletShape(const PxGeometryHolder& geometry)
{
    switch (geometry.getType())
    {
    case PxGeometryType::eBOX:
    {
        const PxVec3& h = geometry.box().halfExtents;
        btBoxShape* box = KitNew<OffsetBoundsShape<btBoxShape>>(ToBullet(h));
        if (box != nullptr)
            box->setMargin(BoxMargin(h));
        return box;
    }
    case PxGeometryType::eSPHERE:
        return KitNew<OffsetBoundsShape<btSphereShape>>(geometry.sphere().radius);
    case PxGeometryType::eCAPSULE:
        return KitNew<OffsetBoundsShape<btCapsuleShapeX>>(geometry.capsule().radius, 2.0f * geometry.capsule().halfHeight);
    default:
        return nullptr;
    }
}
