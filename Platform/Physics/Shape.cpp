/*
 * Ties a shape's settings to the Bullet shape that stands for it in the world. The constructor and
 * setGeometry go through RebuildBulletShape, the one place where the Bullet shape is replaced.
 * Changes to bounds or placement are passed to the owning actor with ShapeChanged, while changes
 * to filtering first raise the filter epoch and then reach the actor's scene, if it has one,
 * through ActorShapesChanged. Setters check their arguments before storing anything, so a rejected
 * call is reported and leaves the shape as it was.
 */
#include <cmath>

#include <BulletCollision/CollisionShapes/btCollisionShape.h>

#include "Platform/Physics/KitInternal.h"
#include "Platform/Physics/PxActor.h"
#include "Platform/Physics/PxMaterial.h"
#include "Platform/Physics/PxScene.h"
#include "Platform/Physics/PxShape.h"
#include "Platform/Physics/SceneSimulation.h"

PxShape::PxShape(PxRigidActor& actor, const PxGeometry& geometry, PxMaterial* const* materials, PxU16 count,
                 PxShapeFlags flags, PxU32 serial)
    : PxBase(PxConcreteType::eSHAPE), m_Actor(&actor), m_Geometry(geometry), m_Flags(flags), m_Serial(serial)
{
    setMaterials(materials, count);
    // The reference is held before the Bullet shape is built from the geometry, and the destructor
    // deletes the Bullet shape before giving the reference back.
    AddGeometryReference(m_Geometry);
    RebuildBulletShape();
}

PxShape::~PxShape()
{
    for (int i = 0; i < m_MaterialCount; ++i)
        m_Materials[i]->RemoveShapeReference();
    KitDelete(m_BulletShape);
    RemoveGeometryReference(m_Geometry);
}

void PxShape::Destroy()
{
    delete this;
}

// Reports the call and frees nothing; Destroy is the path that deletes a shape.
void PxShape::release()
{
    KIT_REPORT(PxErrorCode::eINVALID_OPERATION,
               "PxShape::release: a shape belongs to its actor; use PxRigidActor::detachShape.");
}

void PxShape::RebuildBulletShape()
{
    btCollisionShape* shape = CreateBulletShape(m_Geometry);
    if (shape == nullptr)
        return;
    // The user pointer leads from Bullet back to this shape, the mark tells the global callbacks
    // that it is a kit shape, and the second index carries the epoch over to the new object.
    shape->setUserPointer(this);
    shape->setUserIndex(kKitShapeMark);
    shape->setUserIndex2(int(m_FilterEpoch));
    btCollisionShape* old = m_BulletShape;
    // The member is switched before the actor is told, so ShapeChanged already finds the new
    // shape. The old one is deleted last because the actor may refer to it until then.
    m_BulletShape = shape;
    if (old != nullptr)
        m_Actor->ShapeChanged(*this);
    KitDelete(old);
}

// The epoch is mirrored in the Bullet shape, which the narrowphase has at hand anyway.
void PxShape::InvalidateFiltering()
{
    // Cached verdicts hold the epochs they were made under. One stored at epoch 3 no longer
    // matches once this counter reads 4, so the pair is filtered afresh.
    ++m_FilterEpoch;
    if (m_BulletShape != nullptr)
        m_BulletShape->setUserIndex2(int(m_FilterEpoch));
}

void PxShape::setGeometry(const PxGeometry& geometry)
{
    if (!GeometryIsValid(geometry) || geometry.getType() != m_Geometry.getType())
        return (void)KIT_INVALID("PxShape::setGeometry", "the geometry is not valid or not of the shape's type.");
    // The new mesh is taken before the old one goes: they may be the same.
    PxGeometryHolder old = m_Geometry;
    m_Geometry.storeAny(geometry);
    AddGeometryReference(m_Geometry);
    RebuildBulletShape();
    RemoveGeometryReference(old);
}

// This getter and its siblings return false and leave the caller's geometry untouched when the
// shape is of another type.
bool PxShape::getBoxGeometry(PxBoxGeometry& geometry) const
{
    if (m_Geometry.getType() != PxGeometryType::eBOX)
        return false;
    geometry = m_Geometry.box();
    return true;
}

bool PxShape::getSphereGeometry(PxSphereGeometry& geometry) const
{
    if (m_Geometry.getType() != PxGeometryType::eSPHERE)
        return false;
    geometry = m_Geometry.sphere();
    return true;
}

bool PxShape::getConvexMeshGeometry(PxConvexMeshGeometry& geometry) const
{
    if (m_Geometry.getType() != PxGeometryType::eCONVEXMESH)
        return false;
    geometry = m_Geometry.convexMesh();
    return true;
}

bool PxShape::getTriangleMeshGeometry(PxTriangleMeshGeometry& geometry) const
{
    if (m_Geometry.getType() != PxGeometryType::eTRIANGLEMESH)
        return false;
    geometry = m_Geometry.triangleMesh();
    return true;
}

bool PxShape::getHeightFieldGeometry(PxHeightFieldGeometry& geometry) const
{
    if (m_Geometry.getType() != PxGeometryType::eHEIGHTFIELD)
        return false;
    geometry = m_Geometry.heightField();
    return true;
}

bool PxShape::getCapsuleGeometry(PxCapsuleGeometry& geometry) const
{
    if (m_Geometry.getType() != PxGeometryType::eCAPSULE)
        return false;
    geometry = m_Geometry.capsule();
    return true;
}

void PxShape::setLocalPose(const PxTransform& pose)
{
    if (!pose.isSane())
        return (void)KIT_INVALID("PxShape::setLocalPose", "the pose is not finite or its rotation not of unit length.");
    m_LocalPose = Normalized(pose);
    m_Actor->ShapeChanged(*this);
}

void PxShape::setSimulationFilterData(const PxFilterData& data)
{
    m_SimulationFilterData = data;
    InvalidateFiltering();
    // The pair's contacts so far were made under the old verdict.
    if (PxScene* scene = m_Actor->getScene())
        scene->ActorShapesChanged(*m_Actor);
}

void PxShape::setMaterials(PxMaterial* const* materials, PxU16 count)
{
    if (materials == nullptr || count == 0 || count > kMaxMaterials)
        return (void)KIT_INVALID("PxShape::setMaterials", "a shape takes one to four materials.");
    for (PxU16 i = 0; i < count; ++i)
    {
        if (materials[i] == nullptr)
            return (void)KIT_INVALID("PxShape::setMaterials", "a material is null.");
    }
    // New references are taken before the old ones are dropped, so a material in both lists never
    // reaches zero in between: going from A to A and B takes A's count from 1 to 2 and back to 1.
    for (PxU16 i = 0; i < count; ++i)
        materials[i]->AddShapeReference();
    for (int i = 0; i < m_MaterialCount; ++i)
        m_Materials[i]->RemoveShapeReference();
    for (PxU16 i = 0; i < count; ++i)
        m_Materials[i] = materials[i];
    m_MaterialCount = count;
}

// Writes at most bufferSize entries and returns the number written, not the number the shape has:
// three materials with room for two give 2.
PxU32 PxShape::getMaterials(PxMaterial** buffer, PxU32 bufferSize) const
{
    PxU32 written = 0;
    for (int i = 0; i < m_MaterialCount && written < bufferSize; ++i)
        buffer[written++] = m_Materials[i];
    return written;
}

void PxShape::setFlags(PxShapeFlags flags)
{
    if ((flags & PxShapeFlag::eTRIGGER_SHAPE) && (flags & PxShapeFlag::eSIMULATION_SHAPE))
    {
        KIT_REPORT(PxErrorCode::eINVALID_OPERATION,
                   "PxShape::setFlags: a trigger shape cannot be a simulation shape at once.");
        return;
    }
    // Only the bits that differ survive the exclusive or, so setting the same trigger and
    // simulation bits again costs no new filtering.
    PxShapeFlags changed = PxShapeFlags(flags ^ m_Flags);
    m_Flags = flags;
    if (changed & (PxShapeFlag::eTRIGGER_SHAPE | PxShapeFlag::eSIMULATION_SHAPE))
    {
        InvalidateFiltering();
        if (PxScene* scene = m_Actor->getScene())
            scene->ActorShapesChanged(*m_Actor);
    }
}

// Goes through setFlags and its check. To turn a simulation shape into a trigger one flag at a
// time, clear eSIMULATION_SHAPE first, or raising eTRIGGER_SHAPE is refused.
void PxShape::setFlag(PxShapeFlag::Enum flag, bool value)
{
    setFlags(PxShapeFlags(value ? (m_Flags | flag) : (m_Flags & ~flag)));
}

void PxShape::setContactOffset(PxReal offset)
{
    if (!std::isfinite(offset) || offset < 0)
        return (void)KIT_INVALID("PxShape::setContactOffset", "the offset must be finite and not negative.");
    m_ContactOffset = offset;
    // The shape's bounds reach out by the offset.
    if (m_BulletShape != nullptr)
        m_Actor->ShapeChanged(*this);
}

// Stores nothing: 0 is accepted silently and other values draw a warning.
void PxShape::setRestOffset(PxReal offset)
{
    if (offset != 0)
        KIT_REPORT(PxErrorCode::eDEBUG_WARNING, "PxShape::setRestOffset: the kit keeps the rest offset at 0.");
}
