/*
 * Backs each kit actor that carries shapes with one Bullet rigid body and one compound shape.
 * m_Shapes owns the shapes in creation order, while the compound holds their Bullet counterparts
 * placed relative to m_BodyFrame, so the two must change together. The body's world transform is
 * the actor pose times m_BodyFrame, and pose reads and writes convert between them. Edits to
 * shapes or frame end in UpdateCollisionShape, which picks what the body collides with and
 * notifies the scene. Creating, detaching and releasing are refused while that scene simulates.
 */
#include <algorithm>
#include <cmath>

#include <BulletCollision/CollisionShapes/btCompoundShape.h>
#include <BulletDynamics/Dynamics/btRigidBody.h>

#include "Platform/Physics/KitInternal.h"
#include "Platform/Physics/PxActor.h"
#include "Platform/Physics/PxPhysics.h"
#include "Platform/Physics/PxScene.h"
#include "Platform/Physics/SceneSimulation.h"

namespace
{
// An actor's shapes are the children of one compound, so Bullet moves them together and the pair
// callbacks see each kit shape on its own. Manifolds keep points out to the contact offsets of both
// shapes: the compound answers twice its largest offset.
class ActorCompound : public btCompoundShape
{
public:
    explicit ActorCompound(PxRigidActor& actor) : btCompoundShape(true, 1), m_Actor(&actor) {}

    // Ignores Bullet's factor and reads the offsets on each call, so a changed offset needs no
    // notification here. Offsets of 0.02 and 0.05 answer 0.1; an actor without shapes answers 0.
    btScalar getContactBreakingThreshold(btScalar) const override
    {
        PxReal largest = 0.0f;
        for (int i = 0; i < m_Actor->GetShapeCount(); ++i)
            largest = std::max(largest, m_Actor->GetShape(i)->getContactOffset());
        return 2.0f * largest;
    }

private:
    PxRigidActor* m_Actor;
};
} // namespace

void PxActor::setActorFlag(PxActorFlag::Enum flag, bool value)
{
    m_ActorFlags = PxActorFlags(value ? (m_ActorFlags | flag) : (m_ActorFlags & ~flag));
    // Only a dynamic actor has gravity to switch, and the type test is also what makes the cast to
    // PxRigidActor valid.
    if (flag == PxActorFlag::eDISABLE_GRAVITY && getType() == PxActorType::eRIGID_DYNAMIC)
    {
        btRigidBody* body = static_cast<PxRigidActor*>(this)->GetBody();
        body->setFlags(value ? (body->getFlags() | BT_DISABLE_WORLD_GRAVITY) : (body->getFlags() & ~BT_DISABLE_WORLD_GRAVITY));
        // Bullet keeps gravity per body, so the flag alone would leave the old value acting.
        // Clearing the flag inside a scene restores that scene's gravity at once.
        PxVec3 gravity = (value || m_Scene == nullptr) ? PxVec3() : m_Scene->getGravity();
        body->setGravity(ToBullet(gravity));
    }
}

PxBounds3 PxActor::getWorldBounds(PxReal inflation) const
{
    // Whatever is not a cloth is taken to be a rigid actor by the cast below.
    if (getType() == PxActorType::eCLOTH)
        return static_cast<const PxCloth&>(*this).getWorldBounds(inflation);
    const PxRigidActor& actor = static_cast<const PxRigidActor&>(*this);
    PxTransform pose = actor.getGlobalPose();
    // With nothing to enclose, the box shrinks to the actor's position and inflation has no
    // effect.
    if (actor.GetShapeCount() == 0)
        return PxBounds3{pose.p, pose.p};
    PxBounds3 bounds;
    for (int i = 0; i < actor.GetShapeCount(); ++i)
    {
        const PxShape& shape = *actor.GetShape(i);
        // Each shape is measured with factor 1, because the inflation is applied once, to the
        // union.
        PxBounds3 b = PxGeometryQuery::getWorldBounds(shape.getGeometry().any(), pose * shape.getLocalPose(), 1.0f);
        if (i == 0)
            bounds = b;
        else
        {
            bounds.minimum = PxVec3(std::min(bounds.minimum.x, b.minimum.x), std::min(bounds.minimum.y, b.minimum.y),
                                    std::min(bounds.minimum.z, b.minimum.z));
            bounds.maximum = PxVec3(std::max(bounds.maximum.x, b.maximum.x), std::max(bounds.maximum.y, b.maximum.y),
                                    std::max(bounds.maximum.z, b.maximum.z));
        }
    }
    // Scales about the centre: a span of 0 to 2 with inflation 1.01 becomes -0.01 to 2.01.
    PxVec3 centre = bounds.getCenter(), extents = bounds.getExtents() * inflation;
    return PxBounds3{centre - extents, centre + extents};
}

PxRigidActor::PxRigidActor(PxPhysics& physics, PxConcreteType::Enum concrete, PxActorType::Enum type,
                           const PxTransform& pose)
    : PxActor(concrete, type), m_Physics(&physics), m_Serial(physics.NextSerial())
{
    m_Compound = KitNew<ActorCompound>(*this);
    bool dynamic = type == PxActorType::eRIGID_DYNAMIC;
    // Mass 0 is how Bullet knows an immovable body; a dynamic one starts with mass 1 and unit
    // inertia. There is no motion state, so the body's own transform is the pose that counts.
    btRigidBody::btRigidBodyConstructionInfo info(dynamic ? 1.0f : 0.0f, nullptr, m_Compound,
                                                  dynamic ? btVector3(1, 1, 1) : btVector3(0, 0, 0));
    // The kit applies its own drag and sleeping; Bullet's stay off.
    info.m_linearDamping = 0;
    info.m_angularDamping = 0;
    info.m_friction = 0.5f;
    info.m_restitution = 0;
    m_Body = KitNew<btRigidBody>(info);
    m_Body->setUserPointer(this);
    m_Body->setUserIndex(kKitShapeMark);
    m_Body->setWorldTransform(ToBullet(pose));
    m_Body->setInterpolationWorldTransform(m_Body->getWorldTransform());
    // Contact points get their materials from the kit shapes they touch.
    m_Body->setCollisionFlags(m_Body->getCollisionFlags() | btCollisionObject::CF_CUSTOM_MATERIAL_CALLBACK);
}

PxRigidActor::~PxRigidActor()
{
    // The body may be using a lone shape's Bullet shape directly, so it returns to the compound
    // before the shapes go. The body is then deleted ahead of the compound it points to.
    m_Body->setCollisionShape(m_Compound);
    DestroyShapes();
    KitDelete(m_Body);
    KitDelete(m_Compound);
    KitFree(m_Shapes);
}

void PxRigidActor::DestroyShapes()
{
    // The compound holds plain pointers to the Bullet shapes, so it is emptied before their owners
    // are destroyed. Taking the last child each time avoids reordering the others.
    while (m_Compound->getNumChildShapes() > 0)
        m_Compound->removeChildShapeByIndex(m_Compound->getNumChildShapes() - 1);
    for (int i = 0; i < m_ShapeCount; ++i)
        m_Shapes[i]->Destroy();
    m_ShapeCount = 0;
}

void PxRigidActor::release()
{
    if (m_Scene != nullptr)
    {
        if (m_Scene->IsSimulating())
        {
            KIT_REPORT(PxErrorCode::eINVALID_OPERATION, "PxRigidActor::release: the scene is simulating.");
            return;
        }
        // The scene must let go of the actor while its body and shapes still exist.
        m_Scene->removeActor(*this, true);
    }
    delete this;
}

bool PxRigidActor::IsSimulated() const
{
    return m_Type == PxActorType::eRIGID_DYNAMIC &&
           (static_cast<const PxRigidBody*>(this)->getRigidBodyFlags() & PxRigidBodyFlag::eKINEMATIC) == 0;
}

PxTransform PxRigidActor::getGlobalPose() const
{
    // Undoes the product stored by setGlobalPose. With a body frame at (0, 1, 0) and no rotations,
    // a body at (5, 1, 0) means an actor at (5, 0, 0).
    return ToKit(m_Body->getWorldTransform()) * m_BodyFrame.getInverse();
}

void PxRigidActor::setGlobalPose(const PxTransform& pose, bool autowake)
{
    if (!pose.isSane())
        return (void)KIT_INVALID("PxRigidActor::setGlobalPose", "the pose is not finite or its rotation not of unit length.");
    btTransform world = ToBullet(Normalized(pose) * m_BodyFrame);
    m_Body->setWorldTransform(world);
    // Bullet derives a kinematic body's velocity from the gap between these two transforms, so
    // leaving the old one would turn a teleport into a burst of speed.
    m_Body->setInterpolationWorldTransform(world);
    if (m_Scene != nullptr)
    {
        m_Scene->ActorMoved(*this);
        // Kinematic actors are not woken, and outside a scene autowake has no effect.
        if (autowake && m_Type == PxActorType::eRIGID_DYNAMIC && IsSimulated())
            static_cast<PxRigidDynamic*>(this)->wakeUp();
    }
}

PxShape* PxRigidActor::createShape(const PxGeometry& geometry, const PxMaterial& material, PxShapeFlags flags)
{
    PxMaterial* materials[1] = {const_cast<PxMaterial*>(&material)};
    return createShape(geometry, materials, 1, flags);
}

PxShape* PxRigidActor::createShape(const PxGeometry& geometry, PxMaterial* const* materials, PxU16 materialCount,
                                   PxShapeFlags flags)
{
    // All refusals come before a serial is drawn or memory taken, so a refused call leaves the
    // actor as it was.
    if (!GeometryIsValid(geometry))
        return KIT_INVALID("PxRigidActor::createShape", "the geometry is not valid or of a kind the kit lacks."), nullptr;
    if (materials == nullptr || materialCount == 0 || materials[0] == nullptr)
        return KIT_INVALID("PxRigidActor::createShape", "a shape needs a material."), nullptr;
    if ((flags & PxShapeFlag::eTRIGGER_SHAPE) && (flags & PxShapeFlag::eSIMULATION_SHAPE))
        return KIT_INVALID("PxRigidActor::createShape", "a trigger shape cannot be a simulation shape."), nullptr;
    if (m_Scene != nullptr && m_Scene->IsSimulating())
        return KIT_REPORT(PxErrorCode::eINVALID_OPERATION, "PxRigidActor::createShape: the scene is simulating."), nullptr;

    PxShape* shape = new PxShape(*this, geometry, materials, materialCount, flags, m_Physics->NextSerial());
    // A shape without its Bullet counterpart is destroyed before either list has seen it.
    if (shape == nullptr || shape->GetBulletShape() == nullptr)
    {
        if (shape != nullptr)
            shape->Destroy();
        return nullptr;
    }
    KitReserveOneMore(m_Shapes, m_ShapeCount, m_ShapeCapacity);
    m_Shapes[m_ShapeCount++] = shape;
    // The shape's pose is relative to the actor, but compound children are relative to the body,
    // hence the inverse frame.
    m_Compound->addChildShape(ToBullet(m_BodyFrame.getInverse() * BulletChildPose(*shape)), shape->GetBulletShape());
    UpdateCollisionShape();
    return shape;
}

void PxRigidActor::detachShape(PxShape& shape, bool wakeOnLostTouch)
{
    int index = 0;
    while (index < m_ShapeCount && m_Shapes[index] != &shape)
        ++index;
    if (index == m_ShapeCount)
        return (void)KIT_INVALID("PxRigidActor::detachShape", "the shape is not on this actor.");
    if (m_Scene != nullptr && m_Scene->IsSimulating())
        return (void)KIT_REPORT(PxErrorCode::eINVALID_OPERATION, "PxRigidActor::detachShape: the scene is simulating.");
    // The scene ends the shape's pairs first, while the shape is still attached and alive.
    if (m_Scene != nullptr)
        m_Scene->ShapeRemoved(shape, wakeOnLostTouch);
    // Bullet fills the gap with the last child, whereas the loop below keeps creation order.
    // Detaching A from A, B, C leaves C, B in the compound and B, C in m_Shapes.
    m_Compound->removeChildShape(shape.GetBulletShape());
    for (int i = index + 1; i < m_ShapeCount; ++i)
        m_Shapes[i - 1] = m_Shapes[i];
    --m_ShapeCount;
    shape.Destroy();
    // Also moves the body off the destroyed shape if it was used directly: with no shapes left,
    // the compound is chosen.
    UpdateCollisionShape();
}

PxU32 PxRigidActor::getShapes(PxShape** buffer, PxU32 bufferSize, PxU32 startIndex) const
{
    PxU32 written = 0;
    // A startIndex at or past the count writes nothing and answers 0. With 5 shapes, starting at 4
    // with room for 2 writes 1.
    for (PxU32 i = startIndex; i < PxU32(m_ShapeCount) && written < bufferSize; ++i)
        buffer[written++] = m_Shapes[i];
    return written;
}

void PxRigidActor::ShapeChanged(PxShape&)
{
    // Few shapes per actor: rebuilding the children keeps the compound's order and transforms simple.
    while (m_Compound->getNumChildShapes() > 0)
        m_Compound->removeChildShapeByIndex(m_Compound->getNumChildShapes() - 1);
    PxTransform toBody = m_BodyFrame.getInverse();
    for (int i = 0; i < m_ShapeCount; ++i)
        m_Compound->addChildShape(ToBullet(toBody * BulletChildPose(*m_Shapes[i])), m_Shapes[i]->GetBulletShape());
    UpdateCollisionShape();
}

// One shape sitting exactly in the body frame (the common single collider) is Bullet's collision
// shape itself: its pairs skip the compound machinery, which costs more than the contact itself.
// Anything else goes through the compound.
void PxRigidActor::UpdateCollisionShape()
{
    btCollisionShape* wanted = m_Compound;
    if (m_ShapeCount == 1)
    {
        PxTransform relative = m_BodyFrame.getInverse() * BulletChildPose(*m_Shapes[0]);
        // Allows an offset below 1e-6 units and a turn of about a thousandth of a radian. The
        // absolute value is needed because q and -q are the same rotation.
        bool inFrame = relative.p.magnitudeSquared() < 1e-12f && std::fabs(relative.q.w) > 1.0f - 1e-7f;
        if (inFrame)
            wanted = m_Shapes[0]->GetBulletShape();
    }
    if (m_Body->getCollisionShape() != wanted)
        m_Body->setCollisionShape(wanted);
    // Runs even when the collision shape stayed the same, since the children or their poses may
    // still have changed.
    if (m_Scene != nullptr)
        m_Scene->ActorShapesChanged(*this);
}

void PxRigidActor::SetBodyFrame(const PxTransform& frame)
{
    // Must be read before m_BodyFrame changes, because getGlobalPose uses the frame. Moving the
    // frame from identity to (0, 1, 0) on an actor at (5, 0, 0) puts the body at (5, 1, 0) and
    // shifts the children by -1 in y, so nothing moves in the world.
    PxTransform pose = getGlobalPose();
    m_BodyFrame = frame;
    PxTransform toBody = m_BodyFrame.getInverse();
    for (int i = 0; i < m_Compound->getNumChildShapes(); ++i)
    {
        // The shape is found through the child itself, as child and m_Shapes indexes can differ
        // after detachShape.
        const PxShape* shape = static_cast<const PxShape*>(m_Compound->getChildShape(i)->getUserPointer());
        // The last argument makes Bullet recompute the compound's bounds, needed only once, after
        // the final child.
        m_Compound->updateChildTransform(i, ToBullet(toBody * BulletChildPose(*shape)), i + 1 == m_Compound->getNumChildShapes());
    }
    // A new frame can bring a lone shape into line with the body or out of it, so the choice is
    // made again.
    UpdateCollisionShape();
    btTransform world = ToBullet(pose * m_BodyFrame);
    m_Body->setWorldTransform(world);
    m_Body->setInterpolationWorldTransform(world);
    if (m_Scene != nullptr)
        m_Scene->ActorMoved(*this);
}

PxRigidStatic::PxRigidStatic(PxPhysics& physics, const PxTransform& pose)
    : PxRigidActor(physics, PxConcreteType::eRIGID_STATIC, PxActorType::eRIGID_STATIC, pose)
{
}
