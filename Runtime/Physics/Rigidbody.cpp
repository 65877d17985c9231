/*
 * Implements the rigid body component as an owner of one kit actor, in step with its serialized
 * fields, its Transform and the colliders attached to it. Create builds the actor, or moves the
 * body into a new one when its activity changes; ReleaseActor takes it down. Setters store a value
 * and pass it to the actor if there is one, so values set earlier are applied on creation. Poses
 * flow in through SyncPoseFromTransform and OnTransformChanged, and out through the physics step,
 * which walks the depth lists and interpolation records this class links itself into.
 * kKinematicTargetFromTransform tells that step which side holds the pose.
 */
#include "Runtime/Physics/Rigidbody.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "Runtime/Core/Memory/Memory.h"
#include "Runtime/Core/Utilities/Logging.h"
#include "Runtime/Objects/ClassTable.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/Messages.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Physics/Collider.h"
#include "Runtime/Physics/PhysicsConversions.h"
#include "Runtime/Physics/PhysicsManager.h"
#include "Runtime/Player/TimeManager.h"

namespace
{
// Raise this when the serialized fields change; Transfer uses it to recognise data in the first
// layout.
constexpr int kRigidbodyLayoutVersion = 2;
constexpr float kMinimumMass = 1e-7f;
constexpr float kMaximumMass = 1e9f;
constexpr float kFloatEpsilon = std::numeric_limits<float>::epsilon();
// Managed force modes 1 to 5 in the kit's values; everything else is a force.
constexpr PxForceMode::Enum kKitForceModes[] = {PxForceMode::eIMPULSE, PxForceMode::eVELOCITY_CHANGE,
                                                PxForceMode::eFORCE, PxForceMode::eFORCE,
                                                PxForceMode::eACCELERATION};

// Mode 1 gives an impulse, 2 a velocity change and 5 an acceleration. Mode 0 and values outside
// the table fall back to a plain force.
PxForceMode::Enum KitForceMode(int mode)
{
    return mode >= 1 && mode <= 5 ? kKitForceModes[mode - 1] : PxForceMode::eFORCE;
}

// Pointers gathered for one walk over an actor's shapes: on the stack below 2000 bytes, else a
// temporary block.
template <class T>
class ScratchPointers
{
public:
    // If the temporary block cannot be had, Count() becomes 0, so loops bounded by it do nothing.
    explicit ScratchPointers(PxU32 count) : m_Count(count)
    {
        m_Items = count <= kStackCount ? m_Stack : static_cast<T**>(ZENTU_MALLOC(kMemTempAlloc, sizeof(T*) * count));
        if (m_Items == nullptr)
            m_Count = 0;
    }
    ~ScratchPointers()
    {
        if (m_Items != m_Stack)
            ZENTU_FREE(kMemTempAlloc, m_Items);
    }
    // A copy would share the heap block, or point into the other object's stack array, so copying
    // is ruled out.
    ScratchPointers(const ScratchPointers&) = delete;
    ScratchPointers& operator=(const ScratchPointers&) = delete;

    PxU32 Count() const { return m_Count; }
    T*& operator[](PxU32 index) { return m_Items[index]; }

private:
    // With 8-byte pointers this is 1985 / 8 = 248 entries, 1984 bytes.
    static constexpr PxU32 kStackCount = (2000 - 15) / sizeof(T*);
    T* m_Stack[kStackCount];
    T** m_Items;
    PxU32 m_Count;
};

// The colliders of the actor's shapes, gathered first: the walks over them release or rebuild the
// shapes, and a shape must not be read once its collider has let it go.
class ActorColliders : public ScratchPointers<Collider>
{
public:
    explicit ActorColliders(const PxRigidActor& actor) : ScratchPointers<Collider>(actor.getNbShapes())
    {
        PxShape* batch[8];
        // Ten shapes take two calls: start 0 yields eight and start 8 the remaining two. The
        // second bound in the inner loop protects the array should the actor report more than was
        // counted.
        for (PxU32 start = 0; start < Count(); start += 8)
        {
            PxU32 fetched = actor.getShapes(batch, 8, start);
            for (PxU32 i = 0; i < fetched && start + i < Count(); ++i)
                (*this)[start + i] = static_cast<Collider*>(batch[i]->userData);
        }
    }
};

void HandleBodyTransformChanged(void* receiver, int, MessageData& data)
{
    static_cast<Rigidbody*>(receiver)->OnTransformChanged(uint32_t(data.GetInt()));
}

// The message value carries a pointer to the sender's record, not a copy, so the applied mark set
// by ApplyRootMotion is visible to the sender.
void HandleRootMotion(void* receiver, int, MessageData& data)
{
    if (AnimatorRootMotion* motion = reinterpret_cast<AnimatorRootMotion*>(data.value))
        static_cast<Rigidbody*>(receiver)->ApplyRootMotion(*motion);
}

// World position and rotation only; a PxTransform has no scale.
PxTransform TransformPose(const Transform& transform)
{
    Vector3f position;
    Quaternionf rotation;
    transform.GetPositionAndRotation(position, rotation);
    return PxTransform(ToPx(position), ToPx(rotation));
}
} // namespace

// Lengths within 0.01 of 1 pass: 0.995 is accepted, 0.98 is not. NaN and infinite components are
// refused.
bool IsUnitQuaternion(const Quaternionf& q)
{
    if (!std::isfinite(q.x) || !std::isfinite(q.y) || !std::isfinite(q.z) || !std::isfinite(q.w))
        return false;
    return std::fabs(std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w) - 1.0f) < 0.01f;
}

// The kit does not allow wakeUp on a kinematic actor or on one outside a scene, so both are
// skipped, as are null and non-dynamic actors. Callers need no checks of their own.
void WakeUpActor(PxActor* actor)
{
    if (actor == nullptr || actor->getConcreteType() != PxConcreteType::eRIGID_DYNAMIC)
        return;
    PxRigidDynamic* body = static_cast<PxRigidDynamic*>(actor);
    if ((body->getRigidBodyFlags() & PxRigidBodyFlag::eKINEMATIC) == 0 && body->getScene() != nullptr)
        body->wakeUp();
}

// No actor exists yet; Create makes it during Awake. The applied copies start equal to their
// settings, so the defaults cause no collider rebuild.
Rigidbody::Rigidbody(MemoryLabel label, ObjectCreationMode mode)
    : Component(label, mode), m_Actor(nullptr), m_Mass(1.0f), m_Drag(0.0f), m_AngularDrag(0.05f), m_InScene(false),
      m_ImplicitMassDistribution(true), m_UseGravity(true), m_IsKinematic(false), m_Constraints(0),
      m_CollisionDetection(0), m_AppliedCollisionDetection(0), m_DetectCollisions(true),
      m_AppliedDetectCollisions(true), m_Interpolate(kNoInterpolation), m_Flags(0), m_InterpolationRecord(nullptr)
{
}

// Frees the interpolation record but not the actor, which CleanupBeforeDelete must have released
// by now.
Rigidbody::~Rigidbody()
{
    ZentuDelete(m_InterpolationRecord, kMemPhysics);
}

template <class TransferFunction>
void Rigidbody::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(kRigidbodyLayoutVersion);
    // The fields below are plain values, with no references to other objects, so a remapping pass
    // has nothing to do here.
    if constexpr (TransferFunction::kIsRemapping)
        return;
    else
    {
        // The order of these calls is the serialized layout, and Align pads after the small
        // fields. Reordering them would misread existing data.
        transfer.Transfer(m_Mass, "m_Mass", 0x800);
        transfer.Transfer(m_Drag, "m_Drag", 0x800);
        transfer.Transfer(m_AngularDrag, "m_AngularDrag", 0x800);
        transfer.Transfer(m_UseGravity, "m_UseGravity", 0x800);
        transfer.Transfer(m_IsKinematic, "m_IsKinematic");
        transfer.Transfer(m_Interpolate, "m_Interpolate");
        transfer.Align();
        bool firstLayout = false;
        if constexpr (std::is_same_v<TransferFunction, SafeReader>)
            firstLayout = transfer.FileVersionEquals(1);
        // The first layout stored one flag for all rotation axes: true becomes the full
        // kFreezeRotation mask, false no constraints at all.
        if (firstLayout)
        {
            bool freezeRotation = false;
            transfer.Transfer(freezeRotation, "m_FreezeRotation");
            m_Constraints = freezeRotation ? kFreezeRotation : 0;
        }
        else
        {
            transfer.Transfer(m_Constraints, "m_Constraints", 0x400001);
        }
        transfer.Transfer(m_CollisionDetection, "m_CollisionDetection");
    }
}
ZENTU_IMPLEMENT_OBJECT_TRANSFERS(Rigidbody)

// ---------------------------------------------------------------------------------------------------
// Life cycle

void Rigidbody::Awake(AwakeMode mode)
{
    Super::Awake(mode);
    bool active = GetGameObjectPtr() != nullptr && GetGameObject().IsActiveInHierarchy();
    // Comes first because the setters below work on the actor; without one they merely store their
    // values.
    Create(active);
    if ((int(mode) & 0x01) == 0)
    {
        SetIsKinematic(m_IsKinematic);
        SetMass(m_Mass);
        SetDrag(m_Drag);
        SetAngularDrag(m_AngularDrag);
        SetUseGravity(m_UseGravity);
        SetCollisionDetectionMode(m_CollisionDetection);
        SetDetectCollisions(m_DetectCollisions);
        SetConstraints(m_Constraints);
    }
    UpdateInterpolationRecord();
    if (active)
        SyncPoseFromTransform();
    // SyncPoseFromTransform sets the flag for kinematic bodies. A dynamic body must not keep it,
    // or the step would stop writing its pose to the Transform.
    if (!m_IsKinematic)
        m_Flags &= ~kKinematicTargetFromTransform;
    // Colliders in the hierarchy rebuild their shapes now that this body's actor exists.
    if ((int(mode) & kAwakeActivation) != 0)
        BroadcastForceRecreateCollider();
    // Last, because it reads m_InScene, which Create sets, and because replacing an actor unlinks
    // the body from its depth list.
    UpdateDepthBucket();
}

void Rigidbody::Deactivate(int mode)
{
    if (PhysicsManager* manager = GetPhysicsManagerOrNull())
        manager->ForgetTriggerPairsOfRigidbody(this);
    // Moves the body into an actor outside the scene, which keeps its velocities and settings for
    // a later activation. In mode 2 the present actor is left alone.
    if (mode != 2)
        Create(false);
    // Create may have returned early or been skipped, so the body is taken off the step's list
    // here in any case.
    m_DepthLink.Unlink();
    Super::Deactivate(mode);
}

void Rigidbody::CleanupBeforeDelete()
{
    // False: the colliders let go of their shapes but are not rebuilt for a body that is going
    // away.
    ReleaseActor(false);
    Super::CleanupBeforeDelete();
}

void Rigidbody::CheckConsistency()
{
    Super::CheckConsistency();
    // The negated comparison also catches NaN: masses of 0, -5 or NaN all become the minimum.
    if (!(m_Mass > kMinimumMass))
        m_Mass = kMinimumMass;
}

void Rigidbody::Reset()
{
    Super::Reset();
    // Without an actor the fields are enough, since Create reads them. With one, the values go
    // through the setters so that the actor and its colliders follow.
    if (m_Actor == nullptr)
    {
        m_Mass = 1.0f;
        m_Drag = 0.0f;
        m_AngularDrag = 0.05f;
        m_UseGravity = true;
        m_IsKinematic = false;
        m_Constraints = 0;
        m_CollisionDetection = 0;
    }
    else
    {
        SetMass(1.0f);
        SetAngularDrag(0.05f);
        SetDrag(0.0f);
        SetConstraints(0);
        SetIsKinematic(false);
        WakeUpActor(m_Actor);
        m_Actor->setActorFlag(PxActorFlag::eDISABLE_GRAVITY, false);
        m_UseGravity = true;
        SetCollisionDetectionMode(0);
    }
    m_Interpolate = kNoInterpolation;
}

// Handles two cases: a first actor, set up directly from the fields, and a change of activity,
// where the state is carried from the old actor to a new one. If the activity already matches, or
// the kit, scene or manager is missing, nothing changes.
void Rigidbody::Create(bool active)
{
    if (m_Actor != nullptr && m_InScene == active)
        return;
    PxPhysics* physics = GetPhysicsSDK();
    PxScene* scene = GetPhysicsScene();
    PhysicsManager* manager = GetPhysicsManagerOrNull();
    if (physics == nullptr || scene == nullptr || manager == nullptr)
        return;

    PxRigidDynamic* actor = physics->createRigidDynamic(PxTransform());
    if (actor == nullptr)
        return;
    actor->setSolverIterationCounts(PxU32(manager->GetSolverIterationCount()), 1);
    actor->setSleepThreshold(manager->GetSleepThreshold());
    // The way back from the kit's actor to its component.
    actor->userData = this;

    if (m_Actor == nullptr)
    {
        m_InScene = active;
        m_Actor = actor;
        // There are no shapes yet to derive a tensor from, so a unit tensor keeps the actor valid
        // until UpdateMassDistribution runs.
        actor->setMassSpaceInertiaTensor(PxVec3(1, 1, 1));
        actor->setMass(m_Mass);
        actor->setLinearDamping(m_Drag);
        actor->setAngularDamping(m_AngularDrag);
        actor->setActorFlag(PxActorFlag::eDISABLE_GRAVITY, !m_UseGravity);
        actor->setRigidBodyFlag(PxRigidBodyFlag::eKINEMATIC, m_IsKinematic);
    }
    else
    {
        // The activity changed: the body moves into a new actor and keeps its state.
        PxTransform massPose = m_Actor->getCMassLocalPose();
        // Everything to be kept must be read before ReleaseActor, which destroys the old actor.
        PxVec3 inertia = m_Actor->getMassSpaceInertiaTensor();
        Vector3f velocity = FromPx(m_Actor->getLinearVelocity());
        Vector3f angularVelocity = FromPx(m_Actor->getAngularVelocity());
        PxU32 positionIterations, velocityIterations;
        m_Actor->getSolverIterationCounts(positionIterations, velocityIterations);
        float sleepThreshold = m_Actor->getSleepThreshold();
        ReleaseActor(true);
        m_InScene = active;
        m_Actor = actor;
        // Only values set by hand are carried over; an implicit distribution is computed again
        // from the shapes by SetMass below.
        if (!m_ImplicitMassDistribution)
        {
            SetCenterOfMass(FromPx(massPose.p));
            SetInertiaTensorRotation(FromPx(massPose.q));
            SetInertiaTensor(FromPx(inertia));
        }
        SetVelocity(velocity);
        SetAngularVelocity(angularVelocity);
        actor->setSolverIterationCounts(positionIterations, 1);
        actor->setSleepThreshold(sleepThreshold);
        // These setters compare with the new actor's own flags, or act unconditionally, so the
        // stored settings reach an actor that still has the kit's defaults.
        SetIsKinematic(m_IsKinematic);
        SetMass(m_Mass);
        actor->setLinearDamping(m_Drag);
        actor->setAngularDamping(m_AngularDrag);
        SetUseGravity(m_UseGravity);
        SetCollisionDetectionMode(m_CollisionDetection);
        SetDetectCollisions(m_DetectCollisions);
        SetConstraints(m_Constraints);
    }

    // Added once its state is complete, so the scene does not see a half-configured body.
    if (active)
    {
        scene->addActor(*actor);
        // Shapes already on the new actor need the contact report bits the game object's listeners
        // ask for.
        SetMessageInterest(GetGameObject().GetMessageInterest());
    }
    // ReleaseActor deleted the record, and m_InScene may have changed, so it is decided anew here.
    UpdateInterpolationRecord();
}

void Rigidbody::ReleaseActor(bool recreateColliders)
{
    if (m_Actor != nullptr)
    {
        // The list must be taken before the first Cleanup, which removes shapes from the actor
        // being walked.
        ActorColliders colliders(*m_Actor);
        for (PxU32 i = 0; i < colliders.Count(); ++i)
            colliders[i]->Cleanup();
        // The second argument wakes bodies that were touching this one, so that something resting
        // on it does not stay asleep in mid-air.
        if (PxScene* scene = m_Actor->getScene())
            scene->removeActor(*m_Actor, true);
        m_Actor->release();
        // Cleared before the colliders are rebuilt, so none of them can reach the released actor
        // through this body.
        m_Actor = nullptr;
        if (recreateColliders)
        {
            for (PxU32 i = 0; i < colliders.Count(); ++i)
                colliders[i]->RecreateForBody(this);
        }
        ZentuDelete(m_InterpolationRecord, kMemPhysics);
        m_InterpolationRecord = nullptr;
        // The colliders are now gone or rebuilt with the stored settings, so these count as
        // applied and the setters need not rebuild them again.
        m_AppliedCollisionDetection = m_CollisionDetection;
        m_AppliedDetectCollisions = m_DetectCollisions;
    }
    // Done even without an actor. Whoever creates a new one must call UpdateDepthBucket
    // afterwards, as Awake does, or the step will not write the body back.
    m_DepthLink.Unlink();
}

void Rigidbody::BroadcastForceRecreateCollider()
{
    if (GameObject* gameObject = GetGameObjectPtr())
    {
        if (Transform* transform = gameObject->FindTransformComponent())
        {
            MessageData data;
            transform->BroadcastMessageToHierarchy(kForceRecreateCollider, data);
        }
    }
}

// ---------------------------------------------------------------------------------------------------
// Settings

void Rigidbody::SetActorMass(float mass)
{
    if (m_Actor != nullptr)
        m_Actor->setMass(mass);
}

void Rigidbody::SetMass(float mass)
{
    // A NaN would survive the clamp and poison the solver; the body keeps its mass instead.
    if (std::isnan(mass))
        return;
    // A mass of 0 or below becomes 1e-7, and 1e12 becomes 1e9.
    m_Mass = std::clamp(mass, kMinimumMass, kMaximumMass);
    // An implicit distribution depends on the mass, so the tensor is computed again; one set by
    // hand stays as it is and only the mass changes.
    if (m_ImplicitMassDistribution)
        UpdateMassDistribution();
    else
        SetActorMass(m_Mass);
}

float Rigidbody::GetMass() const
{
    return m_Actor != nullptr ? m_Actor->getMass() : m_Mass;
}

void Rigidbody::SetDrag(float drag)
{
    m_Drag = drag;
    if (m_Actor != nullptr)
        m_Actor->setLinearDamping(drag);
}

void Rigidbody::SetAngularDrag(float drag)
{
    m_AngularDrag = drag;
    if (m_Actor != nullptr)
        m_Actor->setAngularDamping(drag);
}

void Rigidbody::SetUseGravity(bool use)
{
    if (m_Actor != nullptr)
    {
        // A sleeping body would otherwise hang in place after gravity is turned on. Turning it off
        // needs no waking.
        if (use)
            WakeUpActor(m_Actor);
        m_Actor->setActorFlag(PxActorFlag::eDISABLE_GRAVITY, !use);
    }
    m_UseGravity = use;
}

bool Rigidbody::GetUseGravity() const
{
    if (m_Actor == nullptr)
        return m_UseGravity;
    return (m_Actor->getActorFlags() & PxActorFlag::eDISABLE_GRAVITY) == 0;
}

void Rigidbody::SetIsKinematic(bool kinematic)
{
    m_IsKinematic = kinematic;
    if (m_Actor == nullptr)
        return;
    // Compared with the actor's flag, not with the field, which was just assigned and may have
    // been loaded before the actor existed.
    bool current = (m_Actor->getRigidBodyFlags() & PxRigidBodyFlag::eKINEMATIC) != 0;
    if (current == kinematic)
        return;
    // Shapes that only kinematic actors may carry are rebuilt while the flag still allows them.
    if (kinematic)
    {
        m_Actor->setRigidBodyFlag(PxRigidBodyFlag::eKINEMATIC, true);
        if (m_InScene)
            BroadcastForceRecreateCollider();
    }
    else
    {
        if (m_InScene)
            BroadcastForceRecreateCollider();
        m_Actor->setRigidBodyFlag(PxRigidBodyFlag::eKINEMATIC, false);
    }
    UpdateInterpolationRecord();
    // Going kinematic sets the mass alone; going dynamic brings back the tensor, with the
    // constraints applied on top.
    UpdateMassDistribution();
    // Read back so that the field agrees with the actor even if the kit did not accept the change.
    m_IsKinematic = (m_Actor->getRigidBodyFlags() & PxRigidBodyFlag::eKINEMATIC) != 0;
    m_Flags &= ~kKinematicTargetFromTransform;
    if (!m_IsKinematic)
        WakeUpActor(m_Actor);
}

void Rigidbody::SetConstraints(int32_t constraints)
{
    if (constraints == m_Constraints)
        return;
    // True when at least one frozen axis is released: from X and Y to X alone wakes the body, from
    // X to X and Y does not.
    if ((m_Constraints & ~constraints) != 0)
        WakeUpActor(m_Actor);
    m_Constraints = constraints;
    // ApplyConstraints zeroes the inertia of frozen axes. With an implicit distribution, computing
    // it afresh gives released axes their inertia back before the remaining freezes are applied.
    UpdateMassDistribution();
}

// Sets or clears the three rotation bits together and leaves the position bits alone.
void Rigidbody::SetFreezeRotation(bool freeze)
{
    SetConstraints(freeze ? (m_Constraints | kFreezeRotation) : (m_Constraints & ~kFreezeRotation));
}

void Rigidbody::SetCollisionDetectionMode(int32_t mode)
{
    // The applied copy is what the colliders were last built with. Transfer can overwrite
    // m_CollisionDetection without telling them, so comparing with that field would miss a loaded
    // change.
    if (mode == m_AppliedCollisionDetection)
        return;
    m_CollisionDetection = m_AppliedCollisionDetection = mode;
    if (m_Actor == nullptr)
        return;
    // The setting takes effect through the shapes, so each one is rebuilt. The colliders are
    // gathered first because rebuilding changes the actor's shape list.
    ActorColliders colliders(*m_Actor);
    for (PxU32 i = 0; i < colliders.Count(); ++i)
        colliders[i]->Recreate();
}

void Rigidbody::SetDetectCollisions(bool detect)
{
    // Follows the same scheme as SetCollisionDetectionMode: compare with the applied copy, then
    // rebuild.
    if (detect == m_AppliedDetectCollisions)
        return;
    m_DetectCollisions = m_AppliedDetectCollisions = detect;
    if (m_Actor == nullptr)
        return;
    ActorColliders colliders(*m_Actor);
    for (PxU32 i = 0; i < colliders.Count(); ++i)
        colliders[i]->Recreate();
}

void Rigidbody::SetInterpolation(uint8_t mode)
{
    m_Interpolate = mode;
    UpdateInterpolationRecord();
}

void Rigidbody::SetCenterOfMass(const Vector3f& center)
{
    // From here on UpdateMassDistribution leaves the mass pose and tensor alone, so adding or
    // removing shapes no longer moves the centre.
    m_ImplicitMassDistribution = false;
    if (m_Actor == nullptr)
        return;
    PxTransform pose = m_Actor->getCMassLocalPose();
    pose.p = ToPx(center);
    m_Actor->setCMassLocalPose(pose);
}

Vector3f Rigidbody::GetCenterOfMass() const
{
    return m_Actor != nullptr ? FromPx(m_Actor->getCMassLocalPose().p) : Vector3f(0, 0, 0);
}

void Rigidbody::SetInertiaTensorRotation(const Quaternionf& rotation)
{
    m_ImplicitMassDistribution = false;
    if (m_Actor == nullptr)
        return;
    // Only the rotation of the mass frame is replaced; the centre of mass stays.
    PxTransform pose = m_Actor->getCMassLocalPose();
    pose.q = ToPx(rotation);
    m_Actor->setCMassLocalPose(pose);
}

void Rigidbody::SetInertiaTensor(const Vector3f& inertia)
{
    m_ImplicitMassDistribution = false;
    // Zero is refused because the kit reads a zero component as infinite inertia, which is how
    // ApplyConstraints freezes an axis. The negated test refuses NaN too.
    if (!(inertia.x > kFloatEpsilon && inertia.y > kFloatEpsilon && inertia.z > kFloatEpsilon))
    {
        ErrorString("Inertia tensor must be larger then zero in all coordinates.", GetInstanceID());
        return;
    }
    if (m_Actor != nullptr)
        m_Actor->setMassSpaceInertiaTensor(ToPx(inertia));
}

// ---------------------------------------------------------------------------------------------------
// Mass and constraints

void Rigidbody::UpdateMassDistribution()
{
    if (m_Actor == nullptr)
        return;
    // Forces do not turn a kinematic body, so its tensor is not worth computing.
    if (m_IsKinematic)
    {
        m_Actor->setMass(m_Mass);
        return;
    }
    if (!m_ImplicitMassDistribution)
        return;
    // Triggers do not take part in the simulation and so give the body no volume; a body with
    // nothing but triggers takes the fallback below.
    bool hasSolidShape = false;
    {
        ScratchPointers<PxShape> shapes(m_Actor->getNbShapes());
        PxU32 count = m_Actor->getShapes(&shapes[0], shapes.Count());
        for (PxU32 i = 0; i < count && !hasSolidShape; ++i)
            hasSolidShape = (shapes[i]->getFlags() & PxShapeFlag::eTRIGGER_SHAPE) == 0;
    }
    if (hasSolidShape)
    {
        // The null centre makes the kit derive it from the shapes, and false leaves out shapes
        // that do not simulate.
        PxRigidBodyExt::setMassAndUpdateInertia(*m_Actor, m_Mass, nullptr, false);
    }
    else
    {
        m_Actor->setMass(m_Mass);
        PxTransform pose = m_Actor->getCMassLocalPose();
        // With no solid shape the centre returns to the body's origin and the tensor to one on
        // each axis.
        pose.p = PxVec3(0, 0, 0);
        m_Actor->setCMassLocalPose(pose);
        m_Actor->setMassSpaceInertiaTensor(PxVec3(1, 1, 1));
    }
    // The new tensor has inertia on every axis, which undoes earlier freezes, so they are applied
    // again.
    if (m_Constraints != 0)
        ApplyConstraints();
}

// Holds frozen axes in place: positions return to where the Transform has them, and rotation axes
// lose their inertia and spin. StepPhysicsScene calls this after each simulation, before it writes
// the Transform.
void Rigidbody::ApplyConstraints()
{
    if (m_Actor == nullptr)
        return;
    const int32_t c = m_Constraints;
    const PxTransform transformPose = TransformPose(GetGameObject().GetTransform());
    const PxTransform global = m_Actor->getGlobalPose();
    const PxTransform massPose = m_Actor->getCMassLocalPose();
    const bool kinematic = (m_Actor->getRigidBodyFlags() & PxRigidBodyFlag::eKINEMATIC) != 0;

    // Positions are compared at the centre of mass, since a turning body moves its origin but not
    // its centre.
    PxVec3 fromTransform = transformPose.transform(massPose.p);
    PxVec3 fromActor = global.transform(massPose.p);
    PxVec3 velocity = m_Actor->getLinearVelocity();
    float center[3] = {fromActor.x, fromActor.y, fromActor.z};
    float* v[3] = {&velocity.x, &velocity.y, &velocity.z};
    const float frozen[3] = {fromTransform.x, fromTransform.y, fromTransform.z};
    for (int axis = 0; axis < 3; ++axis)
    {
        // The position bits are consecutive from X to Z. With X frozen, the Transform's centre at
        // 5 and the actor's at 5.02, the centre goes back to 5 and the X velocity to 0.
        if (c & (kFreezePositionX << axis))
        {
            center[axis] = frozen[axis];
            *v[axis] = 0.0f;
        }
    }
    // The kit does not accept velocities on kinematic actors. False keeps this correction from
    // waking the body.
    if (!kinematic)
        m_Actor->setLinearVelocity(velocity, false);

    if (c & kFreezeRotation)
    {
        // The tensor is expressed in the mass frame, so the angular velocity is turned into that
        // frame before single axes are cleared.
        PxQuat massFrame = global.q * massPose.q;
        PxVec3 w = massFrame.rotateInv(m_Actor->getAngularVelocity());
        PxVec3 inertia = m_Actor->getMassSpaceInertiaTensor();
        float* wAxes[3] = {&w.x, &w.y, &w.z};
        float* inertiaAxes[3] = {&inertia.x, &inertia.y, &inertia.z};
        bool changed = false;
        for (int axis = 0; axis < 3; ++axis)
        {
            // An axis already at zero was frozen earlier and is skipped, so repeated calls do not
            // set the tensor again each step.
            if ((c & (kFreezeRotationX << axis)) && *inertiaAxes[axis] > 0.0f)
            {
                *inertiaAxes[axis] = 0.0f;
                *wAxes[axis] = 0.0f;
                changed = true;
            }
        }
        if (changed)
        {
            m_Actor->setMassSpaceInertiaTensor(inertia);
            if (!kinematic)
                m_Actor->setAngularVelocity(massFrame.rotate(w), true);
        }
    }

    PxVec3 centerOfMass(center[0], center[1], center[2]);
    // Turns the corrected centre back into an origin: centre (5,3,0) with an unrotated offset of
    // (0,1,0) gives (5,2,0).
    m_Actor->setGlobalPose(PxTransform(centerOfMass - global.q.rotate(massPose.p), global.q), false);
}

// ---------------------------------------------------------------------------------------------------
// Motion

Vector3f Rigidbody::GetVelocity() const
{
    return m_Actor != nullptr ? FromPx(m_Actor->getLinearVelocity()) : Vector3f(0, 0, 0);
}

Vector3f Rigidbody::GetAngularVelocity() const
{
    return m_Actor != nullptr ? FromPx(m_Actor->getAngularVelocity()) : Vector3f(0, 0, 0);
}

void Rigidbody::SetVelocity(const Vector3f& velocity)
{
    if (m_Actor == nullptr)
        return;
    Vector3f v = velocity;
    for (int axis = 0; axis < 3; ++axis)
    {
        // A frozen axis ignores what the caller asks for: (3,4,0) with Y frozen becomes (3,0,0).
        if (m_Constraints & (kFreezePositionX << axis))
            v[axis] = 0.0f;
    }
    m_Actor->setLinearVelocity(ToPx(v), true);
}

void Rigidbody::SetAngularVelocity(const Vector3f& velocity)
{
    if (m_Actor == nullptr)
        return;
    Vector3f v = velocity;
    for (int axis = 0; axis < 3; ++axis)
    {
        if (m_Constraints & (kFreezeRotationX << axis))
            v[axis] = 0.0f;
    }
    m_Actor->setAngularVelocity(ToPx(v), true);
}

void Rigidbody::AddForce(const Vector3f& force, int mode)
{
    // A zero force returns before the kit call, so it does not wake a sleeping body.
    if (!m_InScene || m_Actor == nullptr || (force.x == 0 && force.y == 0 && force.z == 0) || m_IsKinematic)
        return;
    PxForceMode::Enum kitMode = KitForceMode(mode);
    PxVec3 vector = ToPx(force);
    // Velocity changes and accelerations scale with the stored mass into impulses and forces.
    if (kitMode == PxForceMode::eVELOCITY_CHANGE)
    {
        // A velocity change of 3 on a mass of 2 becomes an impulse of 6.
        vector = vector * m_Mass;
        kitMode = PxForceMode::eIMPULSE;
    }
    else if (kitMode == PxForceMode::eACCELERATION)
    {
        vector = vector * m_Mass;
        kitMode = PxForceMode::eFORCE;
    }
    m_Actor->addForce(vector, kitMode, true);
}

void Rigidbody::AddTorque(const Vector3f& torque, int mode)
{
    if (!m_InScene || m_Actor == nullptr || (torque.x == 0 && torque.y == 0 && torque.z == 0) || m_IsKinematic)
        return;
    // Unlike in AddForce, the mode goes to the kit unconverted: a change of spin depends on the
    // tensor, not on the mass alone.
    m_Actor->addTorque(ToPx(torque), KitForceMode(mode), true);
}

Vector3f Rigidbody::GetPosition() const
{
    return m_Actor != nullptr ? FromPx(m_Actor->getGlobalPose().p) : Vector3f(0, 0, 0);
}

Quaternionf Rigidbody::GetRotation() const
{
    return m_Actor != nullptr ? FromPx(m_Actor->getGlobalPose().q) : Quaternionf::identity();
}

bool Rigidbody::IsSleeping() const
{
    return m_Actor != nullptr && m_Actor->isSleeping();
}

// Teleports the actor. The Transform is not written here; it follows when the step writes the body
// back.
void Rigidbody::SetPosition(const Vector3f& position)
{
    if (m_Actor == nullptr)
        return;
    PxTransform pose = m_Actor->getGlobalPose();
    pose.p = ToPx(position);
    if (!m_IsKinematic)
    {
        // Keeps the body from being drawn on its way from the old place until the next step
        // records a new start pose.
        if (m_InterpolationRecord != nullptr)
            m_InterpolationRecord->poseInvalid = 1;
    }
    else
    {
        // The target moves as well, or the next step would pull the body to an older pending one.
        // Clearing the flag lets the step write this pose to the Transform.
        MoveKinematicPosition(position);
        m_Flags &= ~kKinematicTargetFromTransform;
    }
    m_Actor->setGlobalPose(pose, true);
}

void Rigidbody::SetRotation(const Quaternionf& rotation)
{
    if (!IsUnitQuaternion(rotation))
    {
        ErrorString("Rotation quaternions must be unit length.", GetInstanceID());
        return;
    }
    if (m_Actor == nullptr)
        return;
    PxTransform pose = m_Actor->getGlobalPose();
    pose.q = ToPx(rotation);
    if (!m_IsKinematic)
    {
        if (m_InterpolationRecord != nullptr)
            m_InterpolationRecord->poseInvalid = 1;
    }
    else
    {
        MoveKinematicRotation(rotation);
        m_Flags &= ~kKinematicTargetFromTransform;
    }
    m_Actor->setGlobalPose(pose, true);
}

// For a kinematic body only the target changes, so it turns during the next step instead of
// jumping. A dynamic body turns at once, but its interpolation record stays valid, so the turn is
// smoothed on screen.
void Rigidbody::MoveRotation(const Quaternionf& rotation)
{
    if (!IsUnitQuaternion(rotation))
    {
        ErrorString("Rotation quaternions must be unit length.", GetInstanceID());
        return;
    }
    if (m_Actor == nullptr)
        return;
    if (!m_IsKinematic)
    {
        PxTransform pose = m_Actor->getGlobalPose();
        pose.q = ToPx(rotation);
        m_Actor->setGlobalPose(pose, true);
    }
    else
    {
        MoveKinematicRotation(rotation);
        m_Flags &= ~kKinematicTargetFromTransform;
    }
}

void Rigidbody::MoveKinematicPosition(const Vector3f& position)
{
    if (m_Actor == nullptr || !m_InScene)
        return;
    PxTransform target;
    // Starting from a pending target lets separate position and rotation moves before one step add
    // up; starting from the current pose would drop the earlier one.
    if (!m_Actor->getKinematicTarget(target))
        target = m_Actor->getGlobalPose();
    target.p = ToPx(position);
    m_Actor->setKinematicTarget(target);
}

void Rigidbody::MoveKinematicRotation(const Quaternionf& rotation)
{
    if (m_Actor == nullptr || !m_InScene)
        return;
    // Mirrors MoveKinematicPosition: a position already targeted for this step is kept.
    PxTransform target;
    if (!m_Actor->getKinematicTarget(target))
        target = m_Actor->getGlobalPose();
    target.q = ToPx(rotation);
    m_Actor->setKinematicTarget(target);
}

void Rigidbody::SyncPoseFromTransform()
{
    if (m_Actor == nullptr)
        return;
    PxTransform pose = TransformPose(GetGameObject().GetTransform());
    if (m_IsKinematic)
    {
        // A kinematic target is accepted only for an actor in a scene; outside one, the pose alone
        // is set.
        if (m_InScene)
            m_Actor->setKinematicTarget(pose);
        m_Flags |= kKinematicTargetFromTransform;
    }
    m_Actor->setGlobalPose(pose, true);
}

void Rigidbody::OnTransformChanged(uint32_t changeMask)
{
    if (m_Actor == nullptr)
        return;
    PhysicsManager* manager = GetPhysicsManagerOrNull();
    // With the switch off, the change comes from the step or from interpolation, and an awake
    // dynamic body already has its pose. Kinematic and sleeping bodies still follow, for instance
    // when a parent body moves them.
    if (manager != nullptr && !manager->GetTransformMessagesEnabled() && !m_IsKinematic && !m_Actor->isSleeping())
        return;

    const bool positionBit = (changeMask & Transform::kPositionChanged) != 0;
    const bool rotationBit = (changeMask & Transform::kRotationChanged) != 0;
    // A change of both parts, or of scale, takes the whole Transform pose. For a single part the
    // other half stays as the actor has it.
    const bool full = (positionBit && rotationBit) || (changeMask & Transform::kScaleChanged) != 0;
    const Transform& transform = GetGameObject().GetTransform();
    PxTransform pose = m_Actor->getGlobalPose();
    if (full)
        pose = TransformPose(transform);
    else if (positionBit)
        pose.p = ToPx(transform.GetPosition());
    else if (rotationBit)
        pose.q = ToPx(transform.GetRotation());
    else
        return;

    if (!m_IsKinematic)
    {
        m_Actor->setGlobalPose(pose, true);
        if (m_InterpolationRecord != nullptr)
            m_InterpolationRecord->poseInvalid = 1;
        return;
    }
    // Animation that drives physics moves kinematic bodies by target only.
    if ((changeMask & 0x10) == 0)
        m_Actor->setGlobalPose(pose, true);
    // A full change replaces the target outright; a partial one goes through the Move helpers,
    // which keep the other half of a pending target.
    if (full)
    {
        if (m_InScene)
            m_Actor->setKinematicTarget(pose);
    }
    else if (positionBit)
    {
        MoveKinematicPosition(FromPx(pose.p));
    }
    else
    {
        MoveKinematicRotation(FromPx(pose.q));
    }
    m_Flags |= kKinematicTargetFromTransform;
}

void Rigidbody::ApplyRootMotion(AnimatorRootMotion& motion)
{
    // The applied mark makes sure that one record moves the body once, even if the message arrives
    // again.
    if (m_Actor == nullptr || motion.applied)
        return;
    if (!m_IsKinematic)
    {
        const float deltaTime = GetTimeManager().GetDeltaTime();
        // Without elapsed time there is no velocity to derive (the inverse would make it NaN).
        if (deltaTime > 0.0f)
        {
            PxQuat q = m_Actor->getGlobalPose().q;
            // A delta of 0.1 in a frame of 0.02 s gives a velocity of 5.
            PxVec3 v = ToPx(motion.deltaPosition) * GetTimeManager().GetInvDeltaTime();
            PxVec3 local = q.rotateInv(v);
            PxVec3 current = q.rotateInv(m_Actor->getLinearVelocity());
            float w = motion.gravityWeight;
            // Blended along the body's own up axis: weight 1 keeps the body's present vertical
            // speed, weight 0 takes the animation's.
            local.y = w * current.y + (1.0f - w) * local.y;
            if ((m_Actor->getActorFlags() & PxActorFlag::eDISABLE_GRAVITY) == 0)
            {
                if (PhysicsManager* manager = GetPhysicsManagerOrNull())
                    AddForce(manager->GetGravity() * (w - 1.0f), 0);
            }
            SetVelocity(FromPx(q.rotate(local)));
        }
        MoveRotation(motion.rotation);
    }
    else
    {
        // The delta is added to the actor's position, not the Transform's, which may be showing an
        // interpolated pose.
        SetPosition(FromPx(m_Actor->getGlobalPose().p) + motion.deltaPosition);
        SetRotation(motion.rotation);
    }
    motion.applied = 1;
}

// ---------------------------------------------------------------------------------------------------
// The step's records

void Rigidbody::UpdateInterpolationRecord()
{
    if (m_Interpolate == kNoInterpolation || !m_InScene)
    {
        ZentuDelete(m_InterpolationRecord, kMemPhysics);
        m_InterpolationRecord = nullptr;
        return;
    }
    // An existing record is kept, along with the previous pose it holds, so calling this
    // repeatedly is harmless.
    if (m_InterpolationRecord != nullptr)
        return;
    PhysicsManager* manager = GetPhysicsManagerOrNull();
    if (manager == nullptr)
        return;
    m_InterpolationRecord = ZentuNew<RigidbodyInterpolationRecord>(kMemPhysics);
    if (m_InterpolationRecord == nullptr)
        return;
    m_InterpolationRecord->owner = this;
    manager->LinkInterpolationRecord(m_InterpolationRecord->link);
}

void Rigidbody::UpdateDepthBucket()
{
    // Unlinked first, so the body is in at most one depth list and leaves its old one when its
    // place in the hierarchy changes.
    m_DepthLink.Unlink();
    PhysicsManager* manager = GetPhysicsManagerOrNull();
    if (!m_InScene || manager == nullptr)
        return;
    manager->LinkRigidbodyAtDepth(GetGameObject().GetTransform().GetDepth(), m_DepthLink);
}

void Rigidbody::SetMessageInterest(uint32_t mask)
{
    if (m_Actor == nullptr)
        return;
    if (mask & kTriggerStayInterest)
        if (PhysicsManager* manager = GetPhysicsManagerOrNull())
            manager->TrackTriggerStayForRigidbody(this);
    const uint32_t bits = ContactReportBitsForInterest(mask);
    PxShape* batch[8];
    for (PxU32 start = 0; start < m_Actor->getNbShapes(); start += 8)
    {
        PxU32 count = m_Actor->getShapes(batch, 8, start);
        for (PxU32 i = 0; i < count; ++i)
        {
            PxFilterData data = batch[i]->getSimulationFilterData();
            // The low byte is kept and the rest replaced: 0x305 with report bits 0x100 becomes
            // 0x105, so interests no longer wanted are dropped.
            data.word0 = (data.word0 & 0xFF) | bits;
            batch[i]->setSimulationFilterData(data);
        }
    }
}

void Rigidbody::InitializeClass()
{
    RegisterMessageHandler(kClassRigidbody, kOnTransformChanged, &HandleBodyTransformChanged,
                           MessageIdentifier::kParameterInt);
    RegisterMessageHandler(kClassRigidbody, kOnAnimatorMoveBuiltin, &HandleRootMotion,
                           MessageIdentifier::kParameterRootMotion);
}

void AttachRigidbodyClass()
{
    // Hands over the factory, the instance size and the initialiser that registers the message
    // handlers above.
    AttachClassImplementation(kClassRigidbody, {&ProduceClassInstance<Rigidbody>, int(sizeof(Rigidbody)),
                                                &Rigidbody::InitializeClass, nullptr, nullptr});
}
