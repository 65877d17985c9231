/*
 * Checks collision geometries, works out their world bounds and turns them into Bullet shapes. The
 * functions switch on the geometry's type tag and cast to the matching class, so supporting a new
 * kind means going through those switches. Boxes, spheres and capsules hold their sizes and are
 * centred on their own origin; convex meshes, triangle meshes and height fields point to shared,
 * reference-counted data. The Bullet shapes read their contact offset from the PxShape in their
 * user pointer. A height field also needs the pose from BulletChildPose, because Bullet centres it
 * while the kit starts it at a corner.
 */
#include <algorithm>
#include <cmath>

// Deriving from Bullet's box instantiates its inline plane helpers here, where GCC cannot see that
// they fill every component before use.
#if !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

#include <BulletCollision/CollisionShapes/btBoxShape.h>
#include <BulletCollision/CollisionShapes/btCapsuleShape.h>
#include <BulletCollision/CollisionShapes/btConvexHullShape.h>
#include <BulletCollision/CollisionShapes/btHeightfieldTerrainShape.h>
#include <BulletCollision/CollisionShapes/btScaledBvhTriangleMeshShape.h>
#include <BulletCollision/CollisionShapes/btSphereShape.h>

#include "Platform/Physics/KitInternal.h"
#include "Platform/Physics/PxGeometry.h"
#include "Platform/Physics/PxMeshes.h"
#include "Platform/Physics/PxShape.h"

namespace
{
// Zero, negative numbers, infinities and NaN all fail.
bool IsPositiveFinite(PxReal value)
{
    return std::isfinite(value) && value > 0;
}

// Bullet's default margin of 0.04 rounds a box's edges inside its faces; on small boxes that would
// eat the box, so the margin shrinks with the smallest half extent.
PxReal BoxMargin(const PxVec3& halfExtents)
{
    PxReal smallest = std::min(halfExtents.x, std::min(halfExtents.y, halfExtents.z));
    // The two limits meet at a half extent of 0.2. A box of half extents (1, 1, 0.1) gets a margin
    // of 0.02, a box of (1, 1, 1) gets the full 0.04.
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
        // The user pointer has to be the PxShape itself, since the cast from void* cannot check
        // it. While it is null the box stays as Bullet computed it. The offset is read on each
        // call, so a changed offset shows up the next time the bounds are asked for.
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
// A height field whose holes the simulation's contacts pass through too: Bullet names each triangle it
// hands out by part (row × 2 + which of the cell's two) and index (column).
class HoledTerrainShape final : public OffsetBoundsShape<btHeightfieldTerrainShape>
{
public:
    // Rows run along X and columns along Z, with axis 1 (Y) up. Bullet keeps a pointer to the
    // heights instead of copying them, so the field must outlive the shape.
    HoledTerrainShape(const PxHeightField& field)
        : OffsetBoundsShape<btHeightfieldTerrainShape>(int(field.getNbRows()), int(field.getNbColumns()),
                                                       field.GetHeights(), field.GetMinHeight(),
                                                       field.GetMaxHeight(), 1, false),
          m_Field(field)
    {
    }
    void processAllTriangles(btTriangleCallback* callback, const btVector3& aabbMin,
                             const btVector3& aabbMax) const override
    {
        // Stands between Bullet and the real callback for the length of this call, passing on the
        // triangles that are not holes. It can live on the stack because the base class makes its
        // callbacks before it returns.
        struct SkipHoles : btTriangleCallback
        {
            void processTriangle(btVector3* corners, int part, int column) override
            {
                // Part 7 in column 4, for example, is the second triangle (7 % 2 = 1) of the cell
                // at row 3, column 4.
                if (!field->IsHole(PxU32(part / 2), PxU32(column), PxU32(part % 2)))
                    inner->processTriangle(corners, part, column);
            }
            const PxHeightField* field;
            btTriangleCallback* inner;
        } skip;
        skip.field = &m_Field;
        skip.inner = callback;
        OffsetBoundsShape<btHeightfieldTerrainShape>::processAllTriangles(&skip, aabbMin, aabbMax);
    }

private:
    // A reference without a count of its own; AddGeometryReference is what counts a use of the
    // field.
    const PxHeightField& m_Field;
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

bool PxMeshScale::isValid() const
{
    const PxReal tolerance = 1e-5f;
    // The rotation must be the identity, because the bounds and the Bullet shapes below use only
    // the scale's three factors and would ignore a turn. Requiring positive factors also rules out
    // mirrored and flattened meshes.
    return IsPositiveFinite(scale.x) && IsPositiveFinite(scale.y) && IsPositiveFinite(scale.z) &&
           std::fabs(rotation.x) < tolerance && std::fabs(rotation.y) < tolerance && std::fabs(rotation.z) < tolerance &&
           std::fabs(rotation.w - 1.0f) < tolerance;
}

bool PxConvexMeshGeometry::isValid() const
{
    return mType == PxGeometryType::eCONVEXMESH && convexMesh != nullptr && scale.isValid();
}

bool PxTriangleMeshGeometry::isValid() const
{
    return mType == PxGeometryType::eTRIANGLEMESH && triangleMesh != nullptr && scale.isValid();
}

bool PxHeightFieldGeometry::isValid() const
{
    return mType == PxGeometryType::eHEIGHTFIELD && heightField != nullptr && IsPositiveFinite(heightScale) &&
           IsPositiveFinite(rowScale) && IsPositiveFinite(columnScale);
}

// Picks the class by the type tag and asks its own isValid; a kind without a case here counts as
// invalid.
bool GeometryIsValid(const PxGeometry& geometry)
{
    switch (geometry.getType())
    {
    case PxGeometryType::eBOX:
        return static_cast<const PxBoxGeometry&>(geometry).isValid();
    case PxGeometryType::eSPHERE:
        return static_cast<const PxSphereGeometry&>(geometry).isValid();
    case PxGeometryType::eCAPSULE:
        return static_cast<const PxCapsuleGeometry&>(geometry).isValid();
    case PxGeometryType::eCONVEXMESH:
        return static_cast<const PxConvexMeshGeometry&>(geometry).isValid();
    case PxGeometryType::eTRIANGLEMESH:
        return static_cast<const PxTriangleMeshGeometry&>(geometry).isValid();
    case PxGeometryType::eHEIGHTFIELD:
        return static_cast<const PxHeightFieldGeometry&>(geometry).isValid();
    default:
        return false;
    }
}

// Counts one more use of the shared mesh or height field; the other kinds point to nothing shared
// and are left alone. The pointer is followed without a null test, so the geometry must have
// passed GeometryIsValid first.
void AddGeometryReference(const PxGeometryHolder& geometry)
{
    switch (geometry.getType())
    {
    case PxGeometryType::eCONVEXMESH:
        geometry.convexMesh().convexMesh->AddReference();
        break;
    case PxGeometryType::eTRIANGLEMESH:
        geometry.triangleMesh().triangleMesh->AddReference();
        break;
    case PxGeometryType::eHEIGHTFIELD:
        geometry.heightField().heightField->AddReference();
        break;
    default:
        break;
    }
}

// The counterpart of AddGeometryReference: call it once for each add, with a geometry that points
// to the same data. A kind counted there needs its case here too, or its count never comes down.
void RemoveGeometryReference(const PxGeometryHolder& geometry)
{
    switch (geometry.getType())
    {
    case PxGeometryType::eCONVEXMESH:
        geometry.convexMesh().convexMesh->RemoveReference();
        break;
    case PxGeometryType::eTRIANGLEMESH:
        geometry.triangleMesh().triangleMesh->RemoveReference();
        break;
    case PxGeometryType::eHEIGHTFIELD:
        geometry.heightField().heightField->RemoveReference();
        break;
    default:
        break;
    }
}

namespace
{
// The middle of the height field measured from its first sample, which is where Bullet puts the
// origin of its terrain shape. With 5 rows at a row scale of 2, X is 0.5 * 4 * 2 = 4; with heights
// from 1 to 3 at a height scale of 2, Y is 0.5 * 4 * 2 = 4.
PxVec3 HeightFieldCentring(const PxHeightFieldGeometry& g)
{
    const PxHeightField& field = *g.heightField;
    return PxVec3(0.5f * PxReal(field.getNbRows() - 1) * g.rowScale,
                  0.5f * (field.GetMinHeight() + field.GetMaxHeight()) * g.heightScale,
                  0.5f * PxReal(field.getNbColumns() - 1) * g.columnScale);
}

// The box of points in their frame after a per-axis scale.
PxBounds3 ScaledBounds(const PxBounds3& local, const PxVec3& scale)
{
    PxVec3 a(local.minimum.x * scale.x, local.minimum.y * scale.y, local.minimum.z * scale.z);
    PxVec3 b(local.maximum.x * scale.x, local.maximum.y * scale.y, local.maximum.z * scale.z);
    // A negative factor swaps the two ends of an axis: -1 and 2 times -3 become 3 and -6. Sorting
    // them again keeps the minimum below the maximum.
    return PxBounds3{PxVec3(std::min(a.x, b.x), std::min(a.y, b.y), std::min(a.z, b.z)),
                     PxVec3(std::max(a.x, b.x), std::max(a.y, b.y), std::max(a.z, b.z))};
}

// The box of a geometry in its own frame, for the kinds that are not centred on their origin.
bool LocalBounds(const PxGeometry& geometry, PxBounds3& bounds)
{
    switch (geometry.getType())
    {
    case PxGeometryType::eCONVEXMESH:
    {
        const PxConvexMeshGeometry& g = static_cast<const PxConvexMeshGeometry&>(geometry);
        bounds = ScaledBounds(g.convexMesh->getLocalBounds(), g.scale.scale);
        return true;
    }
    case PxGeometryType::eTRIANGLEMESH:
    {
        const PxTriangleMeshGeometry& g = static_cast<const PxTriangleMeshGeometry&>(geometry);
        bounds = ScaledBounds(g.triangleMesh->getLocalBounds(), g.scale.scale);
        return true;
    }
    case PxGeometryType::eHEIGHTFIELD:
    {
        const PxHeightFieldGeometry& g = static_cast<const PxHeightFieldGeometry&>(geometry);
        const PxHeightField& field = *g.heightField;
        PxReal top = field.GetMaxHeight() * g.heightScale, bottom = field.GetMinHeight() * g.heightScale;
        // The thickness extends the solid below (negative) or above the surface.
        PxReal thickness = field.getThickness();
        // The thickness is added after the height scale and is not scaled itself. Heights from 0
        // to 10 at a scale of 0.5 with a thickness of -1 give a bottom of -1 and a top of 5; a
        // positive thickness moves only the top.
        bottom = std::min(bottom, bottom + thickness);
        top = std::max(top, top + thickness);
        // The first sample lies at the origin, so X and Z start at 0. The far edge counts gaps,
        // not samples: 5 rows at a row scale of 2 reach 8.
        bounds = PxBounds3{PxVec3(0, bottom, 0), PxVec3(PxReal(field.getNbRows() - 1) * g.rowScale, top,
                                                         PxReal(field.getNbColumns() - 1) * g.columnScale)};
        return true;
    }
    default:
        // Box, sphere and capsule end up here with the bounds untouched, which tells
        // getWorldBounds to size them itself.
        return false;
    }
}
} // namespace

// The pose at which a shape's Bullet counterpart has to be placed. For kinds other than height
// fields it is simply the local pose.
PxTransform BulletChildPose(const PxShape& shape)
{
    PxGeometryHolder geometry = shape.getGeometry();
    if (geometry.getType() != PxGeometryType::eHEIGHTFIELD)
        return shape.getLocalPose();
    // The centring is on the right, so it is applied in the shape's own frame and turns with the
    // local pose. The other way round, a rotated height field would land away from its place.
    return shape.getLocalPose() * PxTransform(HeightFieldCentring(geometry.heightField()));
}

// Copies the geometry into the holder's member for its kind. An unknown kind returns false and
// leaves the holder as it was. No reference is taken on a mesh or height field here.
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
    case PxGeometryType::eCONVEXMESH:
        m_ConvexMesh = static_cast<const PxConvexMeshGeometry&>(geometry);
        return true;
    case PxGeometryType::eTRIANGLEMESH:
        m_TriangleMesh = static_cast<const PxTriangleMeshGeometry&>(geometry);
        return true;
    case PxGeometryType::eHEIGHTFIELD:
        m_HeightField = static_cast<const PxHeightFieldGeometry&>(geometry);
        return true;
    default:
        return false;
    }
}

// Returns an axis-aligned box around the geometry at the given pose. The inflation is a factor on
// the half sizes, not a distance: 1 leaves the box tight and 1.01 makes it one percent larger
// about its centre.
PxBounds3 PxGeometryQuery::getWorldBounds(const PxGeometry& geometry, const PxTransform& pose, PxReal inflation)
{
    PxVec3 extents;
    const PxQuat& q = pose.q;
    PxBounds3 local;
    if (LocalBounds(geometry, local))
    {
        PxVec3 c = local.getCenter(), h = local.getExtents();
        // Each half axis is rotated on its own, and the absolute parts are summed per world axis,
        // which gives the reach of the farthest corner without visiting all eight. Half extents
        // (3, 1, 1) turned 90 degrees about Y become (1, 1, 3).
        PxVec3 ax = q.rotate(PxVec3(h.x, 0, 0)), ay = q.rotate(PxVec3(0, h.y, 0)), az = q.rotate(PxVec3(0, 0, h.z));
        extents = PxVec3(std::fabs(ax.x) + std::fabs(ay.x) + std::fabs(az.x),
                         std::fabs(ax.y) + std::fabs(ay.y) + std::fabs(az.y),
                         std::fabs(ax.z) + std::fabs(ay.z) + std::fabs(az.z)) *
                  inflation;
        // These geometries need not be centred on their origin, so the box's centre goes through
        // the whole pose; using the pose's position alone would misplace it.
        PxVec3 centre = pose.transform(c);
        return PxBounds3{centre - extents, centre + extents};
    }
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
        // The capsule lies along its local X axis, so its rotated half segment plus the radius on
        // each axis bounds both end spheres. With a half height of 1 and a radius of 0.5, turned
        // upright, the extents are (0.5, 1.5, 0.5).
        PxVec3 axis = q.rotate(PxVec3(c.halfHeight, 0, 0));
        extents = PxVec3(std::fabs(axis.x) + c.radius, std::fabs(axis.y) + c.radius, std::fabs(axis.z) + c.radius);
        break;
    }
    default:
        break;
    }
    // Only kinds centred on their origin get this far, so the pose's position is also the centre
    // of the box.
    extents = extents * inflation;
    return PxBounds3{pose.p - extents, pose.p + extents};
}

// Builds a new Bullet shape for the geometry, or returns null when memory runs out or the kind has
// no case. The user pointer is not set here; until it names the PxShape, the shape's bounds carry
// no contact offset. Meshes and height fields lend their data to the shape, so they have to stay
// alive as long as it does.
btCollisionShape* CreateBulletShape(const PxGeometryHolder& geometry)
{
    switch (geometry.getType())
    {
    case PxGeometryType::eBOX:
    {
        const PxVec3& h = geometry.box().halfExtents;
        btBoxShape* box = KitNew<OffsetBoundsShape<btBoxShape>>(ToBullet(h));
        // Bullet's box takes the margin out of its inner dimensions, so changing it leaves the
        // outer size at the given half extents.
        if (box != nullptr)
            box->setMargin(BoxMargin(h));
        return box;
    }
    case PxGeometryType::eSPHERE:
        return KitNew<OffsetBoundsShape<btSphereShape>>(geometry.sphere().radius);
    case PxGeometryType::eCAPSULE:
        // Bullet wants the full distance between the centres of the end spheres, hence the
        // doubling: a half height of 0.5 is passed as 1, and the caps add a radius at each end.
        return KitNew<OffsetBoundsShape<btCapsuleShapeX>>(geometry.capsule().radius, 2.0f * geometry.capsule().halfHeight);
    case PxGeometryType::eCONVEXMESH:
    {
        // Each shape has its own small hull shape over the shared points, scaled its own way.
        const PxConvexMeshGeometry& g = geometry.convexMesh();
        // Starts at the first vertex, so the mesh must have at least one; the size of PxVec3 is
        // the stride from one point to the next.
        btConvexHullShape* hull = KitNew<OffsetBoundsShape<btConvexHullShape>>(
            &g.convexMesh->getVertices()[0].x, int(g.convexMesh->getNbVertices()), int(sizeof(PxVec3)));
        if (hull == nullptr)
            return nullptr;
        hull->setLocalScaling(ToBullet(g.scale.scale));
        // A hull has no inner margin to keep; a thin one outside keeps GJK off its exact faces.
        hull->setMargin(0.005f);
        return hull;
    }
    case PxGeometryType::eTRIANGLEMESH:
    {
        // The tree is the mesh's, shared by every shape; the scale is the shape's.
        const PxTriangleMeshGeometry& g = geometry.triangleMesh();
        // Bullet's scaled shape only wraps the tree and does not own it, so deleting the shape
        // leaves the mesh's tree in place for others.
        return KitNew<OffsetBoundsShape<btScaledBvhTriangleMeshShape>>(g.triangleMesh->GetTree(),
                                                                       ToBullet(g.scale.scale));
    }
    case PxGeometryType::eHEIGHTFIELD:
    {
        const PxHeightFieldGeometry& g = geometry.heightField();
        const PxHeightField& field = *g.heightField;
        // Only a field with holes pays for the extra callback on each triangle; both variants are
        // built from the same rows, columns and height range.
        btHeightfieldTerrainShape* terrain =
            field.HasHoles() ? KitNew<HoledTerrainShape>(field)
                             : KitNew<OffsetBoundsShape<btHeightfieldTerrainShape>>(
                                   int(field.getNbRows()), int(field.getNbColumns()), field.GetHeights(),
                                   field.GetMinHeight(), field.GetMaxHeight(), 1, false);
        // The axes must match HeightFieldCentring: rows on X, heights on Y, columns on Z. Bullet
        // scales the terrain about its centre, so changing one without the other would shift the
        // surface away from its pose.
        if (terrain != nullptr)
            terrain->setLocalScaling(btVector3(g.rowScale, g.heightScale, g.columnScale));
        return terrain;
    }
    default:
        return nullptr;
    }
}
