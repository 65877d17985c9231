/*
 * Ties a collider component to a PhysX shape and keeps the shape in step with the component's
 * state. Waking, enabling and forced rebuilds lead to Create; FinalizeCreate then puts the
 * geometry on the actor of the nearest usable rigidbody, or on a static actor made just for this
 * collider. The shape pointer is the shared state: most change methods return early while it is
 * null, and creation reads the stored settings again. Layer, contact report bits, body class and
 * the collider's own address are packed into the shape's filter data, which the simulation filter
 * shader at the end unpacks for each pair.
 */
#include "Runtime/Physics/Collider.h"

#include <algorithm>
#include <cstring>

#include "Runtime/Core/Math/Rotation.h"
#include "Runtime/Core/Memory/ScratchString.h"
#include "Runtime/Core/Utilities/Logging.h"
#include "Runtime/Objects/ClassTable.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/Messages.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Physics/PhysicsConversions.h"
#include "Runtime/Physics/PhysicsManager.h"
#include "Runtime/Physics/Rigidbody.h"

namespace
{
constexpr PxShapeFlags kCreateShapeFlags =
    PxShapeFlag::eSIMULATION_SHAPE | PxShapeFlag::eSCENE_QUERY_SHAPE | PxShapeFlag::eVISUALIZATION;
constexpr uint32_t kCollisionsDisabledBit = 0x10;
// The actor bits sit two places below the collision mode bits 4 and 8, so the filter shader can
// shift one shape's modes down and AND them with the other's actor kind.
constexpr uint32_t kStaticActorBit = 1;
constexpr uint32_t kDynamicActorBit = 2;
constexpr uint32_t kFilterTriggerAttribute = PxFilterObjectFlag::eTRIGGER;

// Builds word2 of the simulation filter data. A dynamic actor in mode 2 gives 12 | 2 = 14, and a
// static one in mode 0 gives 1.
uint32_t BodyClassBits(int collisionMode, bool dynamicActor, bool disabled)
{
    uint32_t bits = collisionMode == 1 ? 4u : collisionMode == 2 ? 12u : 0u;
    bits |= dynamicActor ? kDynamicActorBit : kStaticActorBit;
    if (disabled)
        bits |= kCollisionsDisabledBit;
    return bits;
}

// The collider's address is split over filter words 1 and 3, since each word holds 32 bits;
// ColliderFromFilterData joins the halves again.
uint32_t AddressLow(const Collider* collider)
{
    return uint32_t(reinterpret_cast<uintptr_t>(collider));
}

uint32_t AddressHigh(const Collider* collider)
{
    // Widening to 64 bits first keeps the shift by 32 defined where pointers are 32 bits wide; the
    // result there is 0.
    return uint32_t(uint64_t(reinterpret_cast<uintptr_t>(collider)) >> 32);
}

// Null means that the shape is not on a rigidbody's actor, and Cleanup relies on this to choose
// between detaching and releasing. The cast requires that a dynamic actor's userData holds a
// Rigidbody pointer and nothing else.
Rigidbody* BodyOfActor(const PxRigidActor* actor)
{
    if (actor == nullptr || actor->getConcreteType() != PxConcreteType::eRIGID_DYNAMIC)
        return nullptr;
    return static_cast<Rigidbody*>(actor->userData);
}

// The nine rotation, three translation and the corner element: an all-ones exponent is infinity or NaN.
bool IsFiniteRigidMatrix(const Matrix4x4f& m)
{
    // Elements 3, 7 and 11 are left out: they are not part of the rotation or translation.
    static constexpr int kElements[] = {0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, 15};
    for (int index : kElements)
    {
        uint32_t bits;
        std::memcpy(&bits, &m[index], sizeof(bits));
        // Tests the bits rather than the value: 1.0 is 0x3F800000 and passes, while infinity,
        // 0x7F800000, and a NaN such as 0x7FC00000 have the whole exponent set and fail.
        if ((bits & 0x7F800000u) == 0x7F800000u)
            return false;
    }
    return true;
}

PxTransform PoseFromMatrix(const Matrix4x4f& m)
{
    return PxTransform(ToPx(m.GetPosition()), ToPx(MatrixToQuaternion(m)));
}

void HandleLayersChanged(void* receiver, int, MessageData&)
{
    static_cast<Collider*>(receiver)->UpdateLayerFilterData();
}

void HandleForceRecreate(void* receiver, int, MessageData&)
{
    static_cast<Collider*>(receiver)->ForceRecreate();
}

// The message's integer is the transform change mask, which is why the handler is registered with
// an int parameter.
void HandleTransformChanged(void* receiver, int, MessageData& data)
{
    static_cast<Collider*>(receiver)->TransformChanged(uint32_t(data.GetInt()));
}
} // namespace

Collider::Collider(MemoryLabel label, ObjectCreationMode mode)
    : Component(label, mode), m_Shape(nullptr), m_IsTrigger(false), m_Enabled(true), m_IgnoredColliders(label),
      m_ContactOffset(0.0f)
{
    // The manager may not exist yet, in which case the contact offset stays 0.
    if (PhysicsManager* manager = GetPhysicsManagerOrNull())
        m_ContactOffset = manager->GetDefaultContactOffset();
}

Collider::~Collider() = default;

// The material is an object reference, so it is visited in remapping passes too; the two bools
// hold no reference and are skipped there. Which fields appear depends on what the collider type
// supports, so a type's answers must be the same when reading and when writing.
template <class TransferFunction>
void Collider::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    if (SupportsMaterial())
        transfer.Transfer(m_Material, "m_Material", 0x800);
    if constexpr (!TransferFunction::kIsRemapping)
    {
        if (SupportsIsTrigger())
            transfer.Transfer(m_IsTrigger, "m_IsTrigger", 0x800);
        transfer.Transfer(m_Enabled, "m_Enabled", 0x101);
        // The bools leave the stream at an odd offset, so it is aligned before what a derived
        // class transfers next.
        transfer.Align();
    }
}
ZENTU_IMPLEMENT_OBJECT_TRANSFERS(Collider)

// ---------------------------------------------------------------------------------------------------
// Life cycle

void Collider::Awake(AwakeMode mode)
{
    Super::Awake(mode);
    GameObject* gameObject = GetGameObjectPtr();
    if (gameObject != nullptr && gameObject->IsActiveInHierarchy() && m_Enabled)
    {
        if (m_Shape != nullptr)
        {
            // A shape that already exists is not rebuilt; the loaded material and trigger state
            // are pushed into it instead. The check keeps SetMaterial from logging an error for
            // types without a material.
            if (SupportsMaterial())
                SetMaterial(m_Material);
            SetIsTrigger(m_IsTrigger);
        }
        CreateIfActive();
        NotifyBodyMassChanged();
    }
    else
    {
        Cleanup();
    }
}

void Collider::CleanupBeforeDelete()
{
    // The manager drops its trigger pairs first, while the shape still exists. Leaving the ignore
    // lists afterwards keeps other colliders from holding a pointer to a deleted one.
    if (PhysicsManager* manager = GetPhysicsManagerOrNull())
        manager->ForgetTriggerPairsOfDeletedCollider(this);
    Cleanup();
    LeaveIgnoreLists();
    Super::CleanupBeforeDelete();
}

void Collider::Deactivate(int mode)
{
    if (PhysicsManager* manager = GetPhysicsManagerOrNull())
        manager->ForgetTriggerPairsOfCollider(this);
    Cleanup();
    LeaveIgnoreLists();
    Super::Deactivate(mode);
}

// Removes this collider from the list of each collider it ignores, then empties its own. The calls
// edit the other colliders' lists, so the list being walked does not change during the loop.
void Collider::LeaveIgnoreLists()
{
    for (Collider* other : m_IgnoredColliders)
    {
        if (other != this)
            other->SetIgnoreCollision(this, false);
    }
    m_IgnoredColliders.clear();
}

void Collider::SetEnabled(bool enabled)
{
    if (enabled == m_Enabled)
        return;
    // Stored before the rebuild because CreateIfActive reads it: when disabling, Cleanup removes
    // the shape and nothing is created.
    m_Enabled = enabled;
    Cleanup();
    CreateIfActive();
}

void Collider::Cleanup()
{
    if (m_Shape == nullptr)
        return;
    PxRigidActor* actor = m_Shape->getActor();
    // A body's actor is shared with other colliders, so only this shape is detached, waking what
    // it touched. A static actor was made for this one shape, and releasing it takes the shape
    // along.
    if (BodyOfActor(actor) != nullptr)
        actor->detachShape(*m_Shape, true);
    else
        actor->release();
    m_Shape = nullptr;
}

// Does nothing without a shape, so a disabled or inactive collider is not brought to life by a
// change that asks for a rebuild.
void Collider::Recreate()
{
    if (m_Shape == nullptr)
        return;
    Cleanup();
    Create(nullptr);
}

void Collider::CreateIfActive()
{
    GameObject* gameObject = GetGameObjectPtr();
    if (m_Shape == nullptr && gameObject != nullptr && gameObject->IsActiveInHierarchy() && m_Enabled)
        Create(nullptr);
}

// Unlike CreateIfActive, this calls Create even when a shape exists. The ignored body is passed on
// so that the search for an attached body skips it.
void Collider::RecreateForBody(const Rigidbody* ignoredBody)
{
    GameObject* gameObject = GetGameObjectPtr();
    if (gameObject != nullptr && gameObject->IsActiveInHierarchy() && m_Enabled)
        Create(ignoredBody);
}

void Collider::ForceRecreate()
{
    GameObject* gameObject = GetGameObjectPtr();
    if (gameObject != nullptr && gameObject->IsActiveInHierarchy() && m_Enabled)
        Create(nullptr);
}

// ---------------------------------------------------------------------------------------------------
// Shape creation

Rigidbody* Collider::FindAttachedRigidbody(const Rigidbody* ignoredBody) const
{
    GameObject* gameObject = GetGameObjectPtr();
    if (gameObject == nullptr)
        return nullptr;
    // A body counts only if it is not the ignored one and its game object is active in the
    // hierarchy.
    auto usable = [ignoredBody](GameObject& owner) -> Rigidbody* {
        Rigidbody* body = static_cast<Rigidbody*>(owner.FindComponentByClassID(kClassRigidbody));
        if (body == nullptr || body == ignoredBody || !owner.IsActiveInHierarchy())
            return nullptr;
        return body;
    };
    if (Rigidbody* own = usable(*gameObject))
        return own;
    Transform* transform = gameObject->FindTransformComponent();
    // The walk goes from the nearest parent up, so the closest usable body wins. With bodies on
    // the parent and the grandparent, the parent's is taken; if that one is ignored, the
    // grandparent's is.
    for (Transform* parent = transform ? transform->GetParent() : nullptr; parent != nullptr;
         parent = parent->GetParent())
    {
        if (GameObject* owner = parent->GetGameObjectPtr())
        {
            if (Rigidbody* body = usable(*owner))
                return body;
        }
    }
    return nullptr;
}

// Attaches the geometry to a body's actor or to a new static one. Without the kit or a scene it
// returns silently and the collider has no shape. On a body the offset goes into the shape's local
// pose; on a static actor the actor itself carries the pose.
void Collider::FinalizeCreate(const PxGeometry& geometry, const Rigidbody* ignoredBody)
{
    static const char* const kActorError =
        "Could not create actor. Maybe you are using too many colliders or rigidbodies in your scene?";
    PxPhysics* physics = GetPhysicsSDK();
    PxScene* scene = GetPhysicsScene();
    if (physics == nullptr || scene == nullptr)
        return;

    if (Rigidbody* body = FindAttachedRigidbody(ignoredBody))
    {
        // Called before the actor is fetched, because a collider may be created ahead of its body.
        body->Create(true);
        PxRigidDynamic* actor = body->GetActor();
        if (actor == nullptr)
        {
            ErrorString(kActorError, GetInstanceID());
            return;
        }
        int mode = body->GetCollisionDetectionMode();
        actor->setRigidBodyFlag(PxRigidBodyFlag::eENABLE_CCD, mode == 1 || mode == 2);
        CreateShapeOnActor(geometry, *actor, mode, !body->GetDetectCollisions());
        if (m_Shape == nullptr)
            return;
        Matrix4x4f relative;
        // If the relative matrix is not finite, the error is logged and the shape stays at the
        // actor's origin with the default local pose.
        if (ComputeRelativePose(body->GetGameObject().GetTransform(), relative))
            m_Shape->setLocalPose(PoseFromMatrix(relative));
        // The new shape changes how the mass is spread, so inertia and centre of mass are computed
        // again for the same total mass. Triggers and kinematic bodies are left out.
        if (body->IsImplicitMassDistribution() && (m_Shape->getFlags() & PxShapeFlag::eSIMULATION_SHAPE) != 0 &&
            (actor->getRigidBodyFlags() & PxRigidBodyFlag::eKINEMATIC) == 0)
            PxRigidBodyExt::setMassAndUpdateInertia(*actor, actor->getMass());
        return;
    }

    PxRigidStatic* actor = physics->createRigidStatic(PxTransform());
    if (actor == nullptr)
    {
        ErrorString(kActorError, GetInstanceID());
        return;
    }
    actor->userData = nullptr;
    CreateShapeOnActor(geometry, *actor, 0, false);
    if (m_Shape == nullptr)
    {
        actor->release();
        return;
    }
    // The pose is set before the actor enters the scene, so the scene never sees it at the origin.
    UpdateStaticActorPose();
    scene->addActor(*actor);
    // Besides the report bits, this registers the collider for trigger stay tracking if its game
    // object wants those messages.
    SetMessageInterest(GetGameObject().GetMessageInterest());
}

// Falls back to the default material when none is assigned or the assigned one has no kit
// material, because a shape needs one.
PxMaterial* Collider::PickMaterial() const
{
    if (PxMaterial* own = GetPhysicsMaterial())
        return own;
    return GetDefaultKitMaterial();
}

PxShapeFlags Collider::ComputeShapeFlags(PxShapeFlags flags, const PxRigidActor& actor,
                                         PxGeometryType::Enum geometryType) const
{
    // The low three bits are simulation, scene query and trigger. Setting them to 6 turns
    // simulation off and the other two on, as PhysX does not allow a shape to be both simulation
    // and trigger. Higher bits such as visualization are kept.
    if (m_IsTrigger)
        return PxShapeFlags((flags & ~7u) | 6u);
    // PhysX does not simulate triangle meshes or height fields on a dynamic actor that is not
    // kinematic, so such a shape serves scene queries only. The result depends on the body's
    // kinematic flag at the time of the call.
    bool meshOnMovingBody = actor.getConcreteType() == PxConcreteType::eRIGID_DYNAMIC &&
                            (geometryType == PxGeometryType::eTRIANGLEMESH ||
                             geometryType == PxGeometryType::eHEIGHTFIELD) &&
                            (static_cast<const PxRigidBody&>(actor).getRigidBodyFlags() & PxRigidBodyFlag::eKINEMATIC) == 0;
    if (meshOnMovingBody)
        flags &= ~PxShapeFlags(PxShapeFlag::eSIMULATION_SHAPE);
    else
        flags |= PxShapeFlag::eSIMULATION_SHAPE;
    flags |= PxShapeFlag::eSCENE_QUERY_SHAPE;
    flags &= ~PxShapeFlags(PxShapeFlag::eTRIGGER_SHAPE);
    return flags;
}

// Creates the shape, then fills in its flags, filter data and offsets. On failure the shape
// pointer is null, which FinalizeCreate checks. The actor owns the shape; the collider keeps only
// a plain pointer.
void Collider::CreateShapeOnActor(const PxGeometry& geometry, PxRigidActor& actor, int collisionMode, bool disabled)
{
    PxMaterial* material = PickMaterial();
    PxPhysics* physics = GetPhysicsSDK();
    physics->getFoundation().setErrorLevel(PxErrorCode::eMASK_ALL);
    PxShape* shape = actor.createShape(geometry, &material, 1, kCreateShapeFlags);
    m_Shape = shape;
    if (shape == nullptr)
        return;
    shape->userData = this;

    PxShapeFlags flags = ComputeShapeFlags(shape->getFlags(), actor, geometry.getType());

    GameObject& gameObject = GetGameObject();
    uint32_t interest = gameObject.GetMessageInterest();
    // Contacts are reported if either the collider's own game object or the body's wants the
    // messages.
    if (Rigidbody* body = BodyOfActor(&actor))
        interest |= body->GetGameObject().GetMessageInterest();
    uint32_t word0 = (gameObject.GetLayer() & 0xFF) | ContactReportBitsForInterest(interest);
    bool dynamicActor = actor.getConcreteType() == PxConcreteType::eRIGID_DYNAMIC;
    PxFilterData simulation(word0, AddressLow(this), BodyClassBits(collisionMode, dynamicActor, disabled),
                            AddressHigh(this));
    // The query data shares layer and address with the simulation data, but its word2 is 0 because
    // body class and the disabled bit matter only to the simulation filter.
    PxFilterData query(word0, AddressLow(this), 0, AddressHigh(this));

    shape->setSimulationFilterData(simulation);
    shape->setQueryFilterData(query);
    shape->setFlags(flags);
    shape->setRestOffset(0.0f);
    shape->setContactOffset(m_ContactOffset);
    SetCollisionsDisabled(disabled);
}

bool Collider::ComputeRelativePose(Transform& bodyTransform, Matrix4x4f& out)
{
    Matrix4x4f frame = GetFrameMatrix(GetGameObject().GetTransform());
    Matrix4x4f worldToBody = bodyTransform.GetWorldToLocalMatrixNoScale();
    // Collider space goes to world and then to body space. Without rotation, a body at x = 10 and
    // a collider at x = 12 give a local offset of 2. The output is written even when the check
    // below fails, so callers must look at the result.
    MultiplyAffineMatrices(worldToBody, frame, out);
    if (IsFiniteRigidMatrix(out))
        return true;
    ScratchString text("Infinity or NaN floating point numbers appear when calculating the transform matrix for a "
                       "Collider. ");
    text += DescribeHierarchyPath(this).c_str();
    ErrorString(text.c_str(), GetInstanceID());
    return false;
}

// Scale is left out because a PxTransform holds only a rotation and a translation.
Matrix4x4f Collider::GetFrameMatrix(const Transform& transform) const
{
    Vector3f position;
    Quaternionf rotation;
    transform.GetPositionAndRotation(position, rotation);
    Matrix4x4f m;
    m.SetTR(position, rotation);
    return m;
}

void Collider::UpdateStaticActorPose()
{
    if (m_Shape == nullptr)
        return;
    Matrix4x4f frame = GetFrameMatrix(GetGameObject().GetTransform());
    m_Shape->getActor()->setGlobalPose(PoseFromMatrix(frame), true);
}

// ---------------------------------------------------------------------------------------------------
// Changes

void Collider::TransformChanged(uint32_t changeMask)
{
    // Only a new parent can change which body is nearest here; plain movement is left to
    // ApplyTransformChangeToShape. The shape is rebuilt only if the body found now differs from
    // the one whose actor holds it.
    if ((changeMask & Transform::kParentChanged) == 0 || m_Shape == nullptr)
        return;
    if (BodyOfActor(m_Shape->getActor()) != FindAttachedRigidbody(nullptr))
        Recreate();
}

void Collider::ApplyTransformChangeToShape(uint32_t changeMask)
{
    if (m_Shape == nullptr)
        return;
    // Scale comes first and the actor is read afterwards, so the pose goes to the shape as
    // ScaleChanged leaves it.
    if (changeMask & Transform::kScaleChanged)
        ScaleChanged();
    PxRigidActor* actor = m_Shape->getActor();
    Rigidbody* body = BodyOfActor(actor);
    if (body == nullptr)
    {
        UpdateStaticActorPose();
        return;
    }
    Matrix4x4f relative;
    if (ComputeRelativePose(body->GetGameObject().GetTransform(), relative))
    {
        m_Shape->setLocalPose(PoseFromMatrix(relative));
        WakeUpActor(actor);
    }
    // A collider on the body's own game object moves along with it, so moving alone does not alter
    // the mass distribution. A collider on a child does shift relative to the body, and a new
    // scale or centre counts in both cases.
    if ((changeMask & (Transform::kScaleChanged | kCenterChanged)) != 0 || body->GetGameObjectPtr() != GetGameObjectPtr())
        NotifyBodyMassChanged();
}

void Collider::NotifyBodyMassChanged()
{
    if (m_Shape == nullptr)
        return;
    if (Rigidbody* body = BodyOfActor(m_Shape->getActor()))
        body->UpdateMassDistribution();
}

void Collider::SetCollisionsDisabled(bool disabled)
{
    if (m_Shape == nullptr)
        return;
    PxFilterData data = m_Shape->getSimulationFilterData();
    if (disabled)
        data.word2 |= kCollisionsDisabledBit;
    else
        data.word2 &= ~kCollisionsDisabledBit;
    m_Shape->setSimulationFilterData(data);
}

void Collider::SetIsTrigger(bool trigger)
{
    m_IsTrigger = trigger;
    if (m_Shape == nullptr)
        return;
    // Starts from the current flags, so bits that ComputeShapeFlags does not manage survive
    // switching in either direction.
    m_Shape->setFlags(ComputeShapeFlags(m_Shape->getFlags(), *m_Shape->getActor(), m_Shape->getGeometryType()));
    NotifyBodyMassChanged();
}

void Collider::SetMaterial(PPtr<PhysicMaterial> material)
{
    if (!SupportsMaterial())
        ErrorString(FormatToScratchString("Setting the Material property is not supported for Colliders of type %s.",
                                          GetClassName())
                        .c_str(),
                    GetInstanceID());
    if (!(material == m_Material))
        m_Material = material;
    if (m_Shape == nullptr)
        return;
    PxMaterial* kitMaterial = PickMaterial();
    m_Shape->setMaterials(&kitMaterial, 1);
}

PxMaterial* Collider::GetPhysicsMaterial() const
{
    PhysicMaterial* material = m_Material.Dereference();
    return material != nullptr ? material->GetKitMaterial() : nullptr;
}

// Answers from the actor and not from the hierarchy, so it is null while the collider has no
// shape, even under a body.
Rigidbody* Collider::GetRigidbody() const
{
    return m_Shape != nullptr ? BodyOfActor(m_Shape->getActor()) : nullptr;
}

void Collider::GetBounds(Vector3f& center, Vector3f& extents) const
{
    // Without a shape the bounds shrink to a point at the transform's position.
    if (m_Shape == nullptr)
    {
        center = GetGameObject().GetTransform().GetPosition();
        extents = Vector3f(0, 0, 0);
        return;
    }
    PxTransform pose = m_Shape->getActor()->getGlobalPose() * m_Shape->getLocalPose();
    // The factor 1.0 keeps PhysX from enlarging the box, which it does slightly by default. The
    // extents are half sizes.
    PxBounds3 box = PxGeometryQuery::getWorldBounds(m_Shape->getGeometry().any(), pose, 1.0f);
    center = FromPx(box.getCenter());
    extents = FromPx(box.getExtents());
}

void Collider::UpdateLayerFilterData()
{
    if (m_Shape == nullptr)
        return;
    PxFilterData simulation = m_Shape->getSimulationFilterData();
    PxFilterData query = m_Shape->getQueryFilterData();
    // Replaces only the layer byte and keeps the report bits above it. Word2 is not touched, so
    // collision mode and the disabled bit survive a layer change.
    uint32_t word0 = (simulation.word0 & ~0xFFu) | (GetGameObject().GetLayer() & 0xFF);
    simulation.word0 = query.word0 = word0;
    simulation.word1 = query.word1 = AddressLow(this);
    simulation.word3 = query.word3 = AddressHigh(this);
    m_Shape->setSimulationFilterData(simulation);
    m_Shape->setQueryFilterData(query);
}

void Collider::SetMessageInterest(uint32_t mask)
{
    // Comes before the early return because trigger stay tracking is also needed for colliders on
    // a body.
    if (mask & kTriggerStayInterest)
        if (PhysicsManager* manager = GetPhysicsManagerOrNull())
            manager->TrackTriggerStayForCollider(this);
    // A body rewrites the filter data of all its shapes from its own game object's mask.
    if (m_Shape == nullptr || BodyOfActor(m_Shape->getActor()) != nullptr)
        return;
    PxFilterData simulation = m_Shape->getSimulationFilterData();
    simulation.word0 = (simulation.word0 & 0xFF) | ContactReportBitsForInterest(mask);
    m_Shape->setSimulationFilterData(simulation);
}

// ---------------------------------------------------------------------------------------------------
// Ignore lists and filtering

void Collider::SetIgnoreCollision(Collider* other, bool ignore)
{
    if (other == this || other == nullptr)
        return;
    Collider** place = std::lower_bound(m_IgnoredColliders.begin(), m_IgnoredColliders.end(), other,
                                        std::less<Collider*>());
    size_t index = size_t(place - m_IgnoredColliders.begin());
    bool present = place != m_IgnoredColliders.end() && *place == other;
    if (ignore && !present)
    {
        // Growing the list may move its storage, so the insertion place was saved as an index and
        // the pointer is taken again afterwards. Inserting B into A, C, D gives index 1 and size
        // 4, and 4 - 1 - 1 = 2 entries shift up.
        m_IgnoredColliders.push_back(other);
        Collider** slot = m_IgnoredColliders.begin() + index;
        std::memmove(slot + 1, slot, (m_IgnoredColliders.size() - 1 - index) * sizeof(Collider*));
        *slot = other;
    }
    else if (!ignore && present)
    {
        m_IgnoredColliders.erase(m_IgnoredColliders.begin() + index);
    }
}

// Needs the address order that SetIgnoreCollision maintains.
bool Collider::IsIgnoringCollision(const Collider* other) const
{
    return std::binary_search(m_IgnoredColliders.begin(), m_IgnoredColliders.end(), const_cast<Collider*>(other),
                              std::less<Collider*>());
}

// The bits sit above the layer byte, where the filter shader shifts them down into pair flags:
// 0x21C00 becomes 0x21C and 0x21400 becomes 0x214. Bit 0x01 is tested first and wins when both are
// set.
uint32_t ContactReportBitsForInterest(uint32_t interestMask)
{
    if (interestMask & 0x01)
        return 0x21C00;
    if (interestMask & 0x02)
        return 0x21400;
    return 0;
}

// Reverses AddressLow and AddressHigh. The pointer is good only as long as that collider exists.
Collider* ColliderFromFilterData(uint32_t word1, uint32_t word3)
{
    return reinterpret_cast<Collider*>(uintptr_t(uint64_t(word1) | (uint64_t(word3) << 32)));
}

// Runs for each candidate pair. Disabled collisions, ignored layers or an ignored pair suppress it
// before any pair flags are written.
PxFilterFlags ColliderSimulationFilterShader(PxFilterObjectAttributes attributes0, PxFilterData filterData0,
                                             PxFilterObjectAttributes attributes1, PxFilterData filterData1,
                                             PxPairFlags& pairFlags, const void*, PxU32)
{
    PhysicsManager* manager = GetPhysicsManagerOrNull();
    bool ignoreLayers =
        manager != nullptr && manager->GetIgnoreLayerCollision(int(filterData0.word0 & 0xFF), int(filterData1.word0 & 0xFF));
    bool ignorePair = IsFilterPairIgnored(filterData0, filterData1);
    if (((filterData0.word2 | filterData1.word2) & kCollisionsDisabledBit) != 0 || ignoreLayers || ignorePair)
        return PxFilterFlag::eSUPPRESS;

    // The report bits of both shapes are combined, so one interested side is enough.
    uint32_t flags = ((filterData0.word0 | filterData1.word0) >> 8) & 0xFFFF;
    if (((attributes0 | attributes1) & kFilterTriggerAttribute) != 0)
        flags |= PxPairFlag::eNOTIFY_TOUCH_FOUND | PxPairFlag::eNOTIFY_TOUCH_LOST;
    else
        flags |= PxPairFlag::eSOLVE_CONTACT | PxPairFlag::eDETECT_DISCRETE_CONTACT;
    // A continuous body (4) sweeps against static shapes (1), a continuous-dynamic one (8) against
    // static and dynamic shapes (1 and 2).
    uint32_t a = filterData0.word2;
    uint32_t b = filterData1.word2;
    // Mode 1 on a dynamic actor is 6, and 6 >> 2 = 1 matches a static 1 but not a dynamic 2. Mode
    // 2 gives 14, and 14 >> 2 = 3 matches both. Testing both directions makes the order of the
    // pair irrelevant.
    if ((((a >> 2) & b) | ((b >> 2) & a)) & 0x3FF3)
        flags |= PxPairFlag::eSOLVE_CONTACT | PxPairFlag::eDETECT_CCD_CONTACT;
    pairFlags = PxPairFlags(flags);
    return PxFilterFlag::eDEFAULT;
}

// ---------------------------------------------------------------------------------------------------
// Class

void Collider::InitializeClass()
{
    RegisterMessageHandler(kClassCollider, kOnLayersChanged, &HandleLayersChanged, 0);
    RegisterMessageHandler(kClassCollider, kForceRecreateCollider, &HandleForceRecreate, 0);
    RegisterMessageHandler(kClassCollider, kOnTransformChanged, &HandleTransformChanged,
                           MessageIdentifier::kParameterInt);
}

void AttachColliderClass()
{
    AttachClassImplementation(kClassCollider,
                              {nullptr, int(sizeof(Collider)), &Collider::InitializeClass, nullptr, nullptr});
}
