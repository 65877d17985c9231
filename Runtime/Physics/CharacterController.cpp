/*
 * Moves a capsule through the world by sweeping it with a PhysX character controller instead of
 * simulating a body. Create builds the controller from the scaled fields and lends its shape to
 * the collider base; Cleanup releases both, and m_Controller is null in between. Move runs the
 * sweep, during which the callbacks filter contacts and fill one shared hit list, then delivers
 * those hits as messages and finally writes the new position to the transform. Receivers may move
 * or rebuild the controller, so Move checks that it is still the same one before going on.
 * Animator root motion enters through a message handler and ends in Move, with gravity blended in.
 */
#include "Runtime/Physics/CharacterController.h"

#include <algorithm>
#include <cmath>
#include <type_traits>
#include <utility>

#include "Runtime/Core/Memory/ScratchString.h"
#include "Runtime/Core/Utilities/Logging.h"
#include "Runtime/Mono/ScriptingManager.h"
#include "Runtime/Mono/ScriptingWrapper.h"
#include "Runtime/Objects/ClassTable.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/MessageData.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/Messages.h"
#include "Runtime/Objects/Transform/MathSerializeTraits.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Physics/PhysicsConversions.h"
#include "Runtime/Physics/PhysicsManager.h"
#include "Runtime/Physics/Rigidbody.h"
#include "Runtime/Player/TimeManager.h"
#include "Runtime/Serialization/SafeReader.h"

namespace
{
constexpr int kCharacterControllerLayoutVersion = 2;
constexpr float kMinimumControllerDimension = 0.00001f;
// The bit PhysX sets in the result of a move when the capsule touched something below it.
constexpr uint32_t kCollisionDownFlag = 4;

// The manager that makes all the controllers here; null until a physics scene exists and
// CreateControllerManager has run.
PxControllerManager* s_ControllerManager = nullptr;

CharacterController* ControllerComponent(const PxController& controller)
{
    // Create stores the component as the controller's user data, which is what makes this cast
    // valid.
    return static_cast<CharacterController*>(controller.getUserData());
}

// Collects the hits of the move under way; the move takes the list away before delivering it, so
// moves made by receivers collect their own.
class ControllerHitReport : public PxUserControllerHitReport
{
public:
    void onShapeHit(const PxControllerShapeHit& hit) override
    {
        ControllerComponent(*hit.controller)->RecordHit(hit, static_cast<Collider*>(hit.shape->userData));
    }
    void onControllerHit(const PxControllersHit& hit) override
    {
        // The other controller is reported through its component, which is itself a Collider, so
        // both kinds of hit share one record type.
        ControllerComponent(*hit.controller)->RecordHit(hit, ControllerComponent(*hit.other));
    }
    void onObstacleHit(const PxControllerObstacleHit&) override {}

    dynamic_array<ControllerHitRecord> hits{kMemPhysics};
};

// Two controllers collide when the layer matrix lets their layers and neither ignores the other.
class ControllerFilterCallback : public PxControllerFilterCallback
{
public:
    // Returning false lets the two controllers pass through each other. That is also the answer
    // when a component, the manager or a shape can't be found.
    bool filter(const PxController& a, const PxController& b) override
    {
        CharacterController* first = ControllerComponent(a);
        CharacterController* second = ControllerComponent(b);
        PhysicsManager* manager = GetPhysicsManagerOrNull();
        if (first == nullptr || second == nullptr || manager == nullptr)
            return false;
        // The mask keeps the layer within 0..31, the valid range for the shift below. A second
        // layer of 8 tests bit 0x100 in the first layer's row.
        int firstLayer = int(first->GetGameObject().GetLayer() & 31);
        int secondLayer = int(second->GetGameObject().GetLayer() & 31);
        if ((manager->GetLayerCollisionRow(firstLayer) & (1u << secondLayer)) == 0)
            return false;
        PxShape* firstShape = nullptr;
        PxShape* secondShape = nullptr;
        // A controller's actor carries a single capsule shape, so asking for one is enough.
        a.getActor()->getShapes(&firstShape, 1);
        b.getActor()->getShapes(&secondShape, 1);
        if (firstShape == nullptr || secondShape == nullptr)
            return false;
        PxFilterData firstData = firstShape->getQueryFilterData();
        PxFilterData secondData = secondShape->getQueryFilterData();
        return !manager->GetIgnoreLayerCollision(int(firstData.word0 & 0xFF), int(secondData.word0 & 0xFF)) &&
               !IsFilterPairIgnored(firstData, secondData);
    }
};

ControllerHitReport& SharedHitReport()
{
    // Built on the first call rather than during static initialization, and shared by all
    // controllers from then on.
    static ControllerHitReport report;
    return report;
}

ControllerFilterCallback s_ControllerFilter;

void HandleControllerRootMotion(void* receiver, int, MessageData& data)
{
    // The value carries a pointer to the sender's motion, so ApplyRootMotion can report back
    // through it. A null pointer is ignored.
    if (AnimatorRootMotion* motion = reinterpret_cast<AnimatorRootMotion*>(data.value))
        static_cast<CharacterController*>(receiver)->ApplyRootMotion(*motion);
}

// The managed hit for a receiver; null while the managed API has no ControllerColliderHit class.
void* CreateManagedControllerHit(CharacterController& controller, const ControllerHitRecord& record)
{
    ScriptingManager* scripting = GetScriptingManagerOrNull();
    zm::ClassRecord* klass = scripting != nullptr ? scripting->GetCommonClasses().controllerColliderHit : nullptr;
    System::Object* hit = klass != nullptr ? CreateScriptingObjectOrNull(klass) : nullptr;
    if (hit == nullptr)
        return nullptr;
    // The managed fields start right behind the object header, so the native struct has to match
    // the managed class's field layout exactly.
    auto* fields =
        reinterpret_cast<ManagedControllerColliderHitFields*>(reinterpret_cast<char*>(hit) + zm::kObjectHeaderSize);
    fields->controller = GetOrCreateScriptingWrapper(&controller);
    fields->collider = GetOrCreateScriptingWrapper(record.other);
    fields->point = record.point;
    fields->normal = record.normal;
    fields->moveDirection = record.moveDirection;
    fields->moveLength = record.moveLength;
    fields->push = 0;
    return hit;
}
} // namespace

// ---------------------------------------------------------------------------------------------------
// Contact filter

PxQueryHitType::Enum ControllerContactFilter::preFilter(const PxFilterData& filterData, const PxShape* shape,
                                                        const PxRigidActor*, PxHitFlags&)
{
    // The sweep starts inside the controller's own capsule, which would otherwise block every move
    // at once.
    if (shape == ownShape)
        return PxQueryHitType::eNONE;
    if (shape == nullptr)
        return PxQueryHitType::eBLOCK;
    PxFilterData candidate = shape->getQueryFilterData();
    PhysicsManager* manager = GetPhysicsManagerOrNull();
    // The low byte of word0 is used as the layer on both sides; an ignored layer pair or an
    // ignored collider pair lets the sweep pass.
    if (manager != nullptr &&
        (manager->GetIgnoreLayerCollision(int(filterData.word0 & 0xFF), int(candidate.word0 & 0xFF)) ||
         IsFilterPairIgnored(filterData, candidate)))
        return PxQueryHitType::eNONE;
    // Words 1 and 3 together lead back to the collider that owns the filter data.
    Collider* self = ColliderFromFilterData(filterData.word1, filterData.word3);
    Collider* other = ColliderFromFilterData(candidate.word1, candidate.word3);
    if (self != nullptr && other != nullptr && self->GetGameObjectPtr() != nullptr &&
        other->GetGameObjectPtr() != nullptr)
    {
        const Transform& own = self->GetGameObject().GetTransform();
        // Climbs from the other collider towards the root and ignores it if this controller's
        // transform is met. This covers colliders on the same game object and on its descendants,
        // such as a hand under an arm under the character, which would otherwise hold the
        // character in place. A collider on a parent still blocks.
        for (const Transform* t = &other->GetGameObject().GetTransform(); t != nullptr; t = t->GetParent())
            if (t == &own)
                return PxQueryHitType::eNONE;
    }
    return PxQueryHitType::eBLOCK;
}

PxQueryHitType::Enum ControllerContactFilter::postFilter(const PxFilterData&, const PxQueryHit&)
{
    // Move requests the pre-filter alone, so the decision about a contact is made there.
    return PxQueryHitType::eBLOCK;
}

// ---------------------------------------------------------------------------------------------------
// Component

CharacterController::CharacterController(MemoryLabel label, ObjectCreationMode mode)
    : Collider(label, mode), m_Controller(nullptr), m_MinMoveDistance(0.001f), m_SkinWidth(0.08f), m_SlopeLimit(45.0f),
      m_StepOffset(0.3f), m_Height(2.0f), m_Radius(0.3f), m_Center(0, 0, 0), m_DetectCollisions(true),
      m_FallSpeed(0.0f), m_Velocity(0, 0, 0), m_CollisionFlags(0), m_LastMoveTime(0.0)
{
}

CharacterController::~CharacterController() = default;

template <class TransferFunction> void CharacterController::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(kCharacterControllerLayoutVersion);
    if constexpr (!TransferFunction::kIsRemapping)
    {
        transfer.Transfer(m_Height, "m_Height", 0x800);
        transfer.Transfer(m_Radius, "m_Radius", 0x800);
        transfer.Transfer(m_SlopeLimit, "m_SlopeLimit", 0x800);
        transfer.Transfer(m_StepOffset, "m_StepOffset", 0x800);
        transfer.Transfer(m_SkinWidth, "m_SkinWidth", 0x800);
        transfer.Transfer(m_MinMoveDistance, "m_MinMoveDistance");
        transfer.Transfer(m_Center, "m_Center", 0x200000);
        if constexpr (std::is_same_v<TransferFunction, SafeReader>)
        {
            // Data of version 1 is limited to 45 degrees: a stored 60 becomes 45, while a 60 in
            // version 2 data is kept.
            if (transfer.FileVersionAtMost(1) && m_SlopeLimit > 45.0f)
                m_SlopeLimit = 45.0f;
        }
    }
}
ZENTU_IMPLEMENT_OBJECT_TRANSFERS(CharacterController)

void CharacterController::Reset()
{
    Super::Reset();
    m_MinMoveDistance = 0.001f;
    m_SkinWidth = 0.08f;
    m_SlopeLimit = 45.0f;
    m_StepOffset = 0.3f;
    m_Height = 2.0f;
    m_Radius = 0.3f;
    m_Center = Vector3f(0, 0, 0);
    m_DetectCollisions = true;
    m_FallSpeed = 0.0f;
    m_Velocity = Vector3f(0, 0, 0);
    m_CollisionFlags = 0;
    m_LastMoveTime = 0.0;
}

void CharacterController::ResetAfterAdd()
{
    Super::ResetAfterAdd();
    // A controller added from code gets radius 0.5 here, not the 0.3 of the constructor and Reset.
    SetRadius(0.5f);
    SetHeight(2.0f);
}

void CharacterController::Awake(AwakeMode mode)
{
    GameObject* gameObject = GetGameObjectPtr();
    // Create begins by dropping an existing controller, so waking again rebuilds it from the
    // current fields.
    if (gameObject != nullptr && gameObject->IsActiveInHierarchy())
        Create(nullptr);
    Super::Awake(mode);
}

void CharacterController::SetIsTrigger(bool trigger)
{
    if (trigger)
        ErrorString("A Character Controller cannot be a trigger.", GetInstanceID());
    // The flag is cleared whatever was asked for; asking for a trigger also logs an error.
    m_IsTrigger = false;
}

void CharacterController::SetDetectCollisions(bool detect)
{
    // Kept in a field as well as applied, because Create has to put it on each new shape.
    m_DetectCollisions = detect;
    SetCollisionsDisabled(!detect);
}

void CharacterController::GetScaledDimensions(float& radius, float& cylinderHeight) const
{
    Vector3f s = GetGameObject().GetTransform().GetLossyScale();
    // The capsule stands upright, so x and z widen it and y stretches it. Radius 0.5 and height 2
    // under scale (1, 2, 3) give r = 1.5, h = 4 and a cylinder of 4 - 3 = 1.
    float r = m_Radius * std::max(std::fabs(s.x), std::fabs(s.z));
    float h = std::max(std::fabs(m_Height * s.y), kMinimumControllerDimension);
    cylinderHeight = std::max(h - 2.0f * r, kMinimumControllerDimension);
    radius = std::max(r, kMinimumControllerDimension);
}

Vector3f CharacterController::CenterInWorld() const
{
    return GetGameObject().GetTransform().TransformPoint(m_Center);
}

// Explains in the log why Create refused the settings; true means that it found nothing to
// explain. A negative slope limit is changed as well as reported. The checks run on after a
// problem, so one call can log several messages.
bool CharacterController::CheckSettings(float radius, float cylinderHeight)
{
    bool good = true;
    if (m_SlopeLimit > 90.0f)
    {
        ErrorString("Slope Limit must be smaller than 90 degrees.", GetInstanceID());
        good = false;
    }
    if (m_SlopeLimit < 0.0f)
    {
        WarningString("Slope Limit should be positive or zero, clamping to zero.", GetInstanceID());
        m_SlopeLimit = 0.0f;
        good = false;
    }
    if (m_SkinWidth <= 0.0f)
    {
        ErrorString("Skin Width must be positive.", GetInstanceID());
        good = false;
    }
    if (m_StepOffset <= 0.0f)
    {
        ErrorString("Step Offset must be positive.", GetInstanceID());
        good = false;
    }
    // The step may not exceed the full scaled height, caps included: with a cylinder of 1.4 and a
    // radius of 0.3 the limit is 2.
    if (m_StepOffset > cylinderHeight + 2.0f * radius)
    {
        ErrorString(
            FormatToScratchString("Step Offset must be less or equal to %g + %g * 2", cylinderHeight, radius).c_str(),
            GetInstanceID());
        return false;
    }
    return good;
}

void CharacterController::Create(const Rigidbody*)
{
    float radius, cylinderHeight;
    GetScaledDimensions(radius, cylinderHeight);
    Vector3f position = CenterInWorld();
    PxCapsuleControllerDesc desc;
    desc.position = PxExtendedVec3(position.x, position.y, position.z);
    desc.upDirection = PxVec3(0, 1, 0);
    // PhysX wants the cosine of the steepest walkable slope, so the degrees are turned into
    // radians first: 45 gives about 0.707. Beyond 90 degrees the cosine is negative and is held at
    // 0.
    desc.slopeLimit = std::max(0.0f, std::cos(m_SlopeLimit / 360.0f * 2.0f * 3.1415927f));
    // Zero turns off the invisible walls that PhysX can raise around slopes that are too steep.
    desc.invisibleWallHeight = 0;
    desc.maxJumpHeight = 0;
    desc.contactOffset = m_SkinWidth;
    desc.stepOffset = m_StepOffset;
    desc.density = 10.0f;
    desc.scaleCoeff = 0.8f;
    desc.volumeGrowth = 1.5f;
    desc.reportCallback = &SharedHitReport();
    desc.behaviorCallback = nullptr;
    desc.nonWalkableMode = PxControllerNonWalkableMode::ePREVENT_CLIMBING;
    desc.material = GetDefaultKitMaterial();
    desc.userData = this;
    desc.radius = radius;
    // The height PhysX expects is the distance between the cap centres, not the total height.
    desc.height = cylinderHeight;
    desc.climbingMode = PxCapsuleClimbingMode::eCONSTRAINED;

    // The old controller goes before the settings are checked, so refused settings leave the
    // component without a controller rather than with an outdated one.
    Cleanup();
    bool valid = m_StepOffset >= 0.0f && m_SkinWidth > 0.0f && desc.material != nullptr && radius > 0.0f &&
                 cylinderHeight > 0.0f && m_StepOffset <= 2.0f * radius + cylinderHeight;
    if (!valid)
    {
        // With acceptable settings the cause lies elsewhere, for instance in a missing default
        // material, and the generic message is logged.
        if (CheckSettings(radius, cylinderHeight))
            ErrorString("Uncaught error", GetInstanceID());
        return;
    }
    PxControllerManager* manager = GetControllerManager();
    if (manager == nullptr)
        return;
    m_Controller = static_cast<PxCapsuleController*>(manager->createController(desc));
    if (m_Controller == nullptr)
        return;
    PxShape* shape = nullptr;
    m_Controller->getActor()->getShapes(&shape, 1);
    // The base class works on m_Shape, so the controller's shape is lent to it, and the user data
    // leads from a hit shape back to this component.
    m_Shape = shape;
    shape->userData = this;
    UpdateLayerFilterData();
    // The new shape knows nothing of an earlier SetDetectCollisions, so the stored choice is
    // applied again.
    SetCollisionsDisabled(!m_DetectCollisions);
    m_ContactFilter.ownShape = shape;
}

void CharacterController::Cleanup()
{
    // Releasing the controller destroys its actor and shape too. m_Shape is therefore just
    // forgotten, not released, and the contact filter's pointer has to go with it.
    if (m_Controller != nullptr)
        m_Controller->release();
    m_Controller = nullptr;
    m_Shape = nullptr;
    m_ContactFilter.ownShape = nullptr;
}

void CharacterController::ScaleChanged()
{
    if (m_Controller == nullptr)
        return;
    float radius, cylinderHeight;
    GetScaledDimensions(radius, cylinderHeight);
    // Resizes the controller in place, without a sweep and without moving its centre.
    m_Controller->setRadius(radius);
    m_Controller->setHeight(cylinderHeight);
}

void CharacterController::SetRadius(float radius)
{
    m_Radius = radius;
    ScaleChanged();
}

void CharacterController::SetHeight(float height)
{
    m_Height = height;
    ScaleChanged();
}

void CharacterController::TransformChanged(uint32_t changeMask)
{
    if (m_Controller == nullptr)
        return;
    // Rotation changes are passed over, since the capsule's up direction stays world Y.
    if (changeMask & Transform::kScaleChanged)
        ScaleChanged();
    if (changeMask & Transform::kPositionChanged)
    {
        Vector3f position = CenterInWorld();
        // This is a teleport: nothing is swept and no hits are reported. The speed of an earlier
        // fall is dropped so that it doesn't carry over to the new place.
        m_Controller->setPosition(PxExtendedVec3(position.x, position.y, position.z));
        m_FallSpeed = 0.0f;
    }
}

void CharacterController::GetBounds(Vector3f& center, Vector3f& extents) const
{
    if (m_Shape == nullptr)
    {
        Super::GetBounds(center, extents);
        return;
    }
    float radius, cylinderHeight;
    GetScaledDimensions(radius, cylinderHeight);
    center = CenterInWorld();
    // The box is upright like the capsule: radius 0.5 and cylinder height 1 give extents (0.5, 1,
    // 0.5).
    extents = Vector3f(radius, radius + cylinderHeight * 0.5f, radius);
}

void CharacterController::RecordHit(const PxControllerHit& hit, Collider* other)
{
    GameObject* gameObject = GetGameObjectPtr();
    // Runs inside the sweep for each reported contact, so hits that no receiver on the game object
    // handles are dropped before they cost a record or a managed object.
    if (gameObject == nullptr || !gameObject->WillHandleMessage(kOnControllerColliderHit))
        return;
    SharedHitReport().hits.push_back(
        ControllerHitRecord{other, Vector3f(float(hit.worldPos.x), float(hit.worldPos.y), float(hit.worldPos.z)),
                            FromPx(hit.worldNormal), FromPx(hit.dir), hit.length});
}

void CharacterController::DeliverHits(dynamic_array<ControllerHitRecord>& hits, PxCapsuleController* controller)
{
    for (const ControllerHitRecord& record : hits)
    {
        MessageData data;
        data.parameterType = MessageIdentifier::kParameterManagedObject;
        // Points into the list being delivered, so a receiver must not keep it after the message
        // returns.
        data.value = reinterpret_cast<intptr_t>(&record);
        data.managedObject = CreateManagedControllerHit(*this, record);
        SendMessageToGameObject(kOnControllerColliderHit, data);
        // A receiver may have destroyed or rebuilt the controller; the remaining hits belong to
        // the old one and are dropped.
        if (m_Controller != controller)
            return;
    }
}

int CharacterController::Move(const Vector3f& motion)
{
    if (m_Controller == nullptr)
        return 0;
    PxCapsuleController* controller = m_Controller;
    PxExtendedVec3 oldPosition = controller->getPosition();
    // PhysX keeps the geometry found around the controller from earlier moves; dropping it makes
    // this sweep see the scene as it is now.
    controller->invalidateCache();

    PxFilterData filterData = m_Shape->getQueryFilterData();
    // The filters hold pointers to the local filter data and to the two callbacks, all of which
    // must outlive the move call.
    PxControllerFilters filters(&filterData, &m_ContactFilter, &s_ControllerFilter);
    filters.mFilterFlags = PxQueryFlag::eSTATIC | PxQueryFlag::eDYNAMIC | PxQueryFlag::ePREFILTER;

    PhysicsManager* manager = GetPhysicsManagerOrNull();
    double now = manager != nullptr ? manager->GetAccumulatedSimulationTime() : 0.0;
    // Time since the previous move on the simulation clock. It is 0 for the first move and for a
    // second move made before the simulation has advanced.
    float elapsed = m_LastMoveTime > 0.0 ? float(now - m_LastMoveTime) : 0.0f;
    m_LastMoveTime = now;

    uint32_t flags = controller->move(ToPx(motion), m_MinMoveDistance, elapsed, filters);

    {
        // Receivers run arbitrary code while this component is still in use, so immediate
        // destruction is held off until they are done. The earlier setting is restored rather than
        // cleared, because a receiver may call Move itself and the outer delivery still needs the
        // ban.
        bool wasDisallowed = IsImmediateDestroyDisallowed();
        SetDisallowImmediateDestroy(true);
        dynamic_array<ControllerHitRecord> hits(kMemTempAlloc);
        std::swap(hits, SharedHitReport().hits);
        DeliverHits(hits, controller);
        SetDisallowImmediateDestroy(wasDisallowed);
    }
    // The local pointer may refer to a released controller by now, so neither the position nor the
    // state is read or written any more.
    if (m_Controller != controller)
        return int(flags);

    m_CollisionFlags = flags;
    // Landing ends the fall; otherwise gravity would keep adding to the speed while the character
    // stands.
    if ((flags & kCollisionDownFlag) != 0 && m_FallSpeed < 0.0f)
        m_FallSpeed = 0.0f;
    PxExtendedVec3 newPosition = controller->getPosition();
    float deltaTime = GetTimeManager().GetDeltaTime();
    // Without elapsed time (a time scale of 0) the move has no speed; the inverse would be infinite.
    if (deltaTime > 0.0f)
    {
        float inverse = GetTimeManager().GetInvDeltaTime();
        // Measured from the distance really covered, not from the requested motion: 0.1 units in
        // 0.02 seconds is a speed of 5, and running against a wall gives about 0.
        m_Velocity = Vector3f(float(newPosition.x - oldPosition.x), float(newPosition.y - oldPosition.y),
                              float(newPosition.z - oldPosition.z)) *
                     inverse;
    }
    else
    {
        m_Velocity = Vector3f(0, 0, 0);
    }

    // No controller reacts to its own write: the position is already the kit's.
    Transform& transform = GetGameObject().GetTransform();
    // The controller's position is the capsule's centre, so the world offset from the transform to
    // that centre is taken off again. With m_Center (0, 1, 0), no rotation and scale 1, a centre
    // at height 5 puts the transform at height 4.
    Vector3f offset = transform.TransformPoint(m_Center) - transform.GetPosition();
    MessageHandler* table = GetMessageHandlerTable();
    // Handling this write as an outside change would also reset m_FallSpeed after each move, and a
    // fall could not build up speed. The switch acts on the whole class, so it has to be turned on
    // again right after the write.
    if (table != nullptr)
        table->SetMessageCallbackEnabled(kOnTransformChanged.messageID, kClassCharacterController, false);
    transform.SetPosition(Vector3f(float(newPosition.x), float(newPosition.y), float(newPosition.z)) - offset);
    if (table != nullptr)
        table->SetMessageCallbackEnabled(kOnTransformChanged.messageID, kClassCharacterController, true);
    return int(flags);
}

void CharacterController::ApplyRootMotion(AnimatorRootMotion& motion)
{
    if (!m_Enabled)
        return;
    float deltaTime = GetTimeManager().GetDeltaTime();
    PhysicsManager* manager = GetPhysicsManagerOrNull();
    float gravityY = manager != nullptr ? manager->GetGravity().y : 0.0f;
    // The speed grows before it is used. With gravity -10 and steps of 0.02 seconds it is -0.2
    // after the first step, a drop of 0.004, and -0.4 after the second. It also grows while the
    // gravity weight is 0, until Move finds ground or a teleport clears it.
    m_FallSpeed += deltaTime * gravityY;
    float w = std::clamp(motion.gravityWeight, 0.0f, 1.0f);
    Vector3f step = motion.deltaPosition;
    // The weight blends the fall with the animation's own vertical motion: 1 is pure gravity, 0
    // pure animation, and 0.25 takes a quarter of the fall and three quarters of the animated
    // step.
    step.y = deltaTime * m_FallSpeed * w + motion.deltaPosition.y * (1.0f - w);
    Move(step);
    GetGameObject().GetTransform().SetRotation(motion.rotation);
    // Tells the sender that the motion was taken over; a disabled controller returns earlier and
    // leaves the field as it was.
    motion.applied = 1;
}

void CharacterController::InitializeClass()
{
    // Routes the animator's built-in move message to the handler above, with the parameter type
    // that the handler's cast relies on.
    RegisterMessageHandler(kClassCharacterController, kOnAnimatorMoveBuiltin, &HandleControllerRootMotion,
                           MessageIdentifier::kParameterRootMotion);
}

void AttachCharacterControllerClass()
{
    AttachClassImplementation(kClassCharacterController,
                              {&ProduceClassInstance<CharacterController>, int(sizeof(CharacterController)),
                               &CharacterController::InitializeClass, nullptr, nullptr});
}

// ---------------------------------------------------------------------------------------------------
// Controller manager

void CreateControllerManager()
{
    // Without a physics scene nothing is created, and Create then leaves its component without a
    // controller.
    if (PxScene* scene = GetPhysicsScene())
        s_ControllerManager = PxCreateControllerManager(*scene);
}

void ReleaseControllerManager()
{
    // PhysX releases a manager's remaining controllers along with it, so components must not use
    // an m_Controller obtained from it afterwards.
    if (s_ControllerManager != nullptr)
        s_ControllerManager->release();
    s_ControllerManager = nullptr;
}

void RecreateControllerManager()
{
    // Replaces a manager that exists and never creates the first one. The new manager starts
    // empty, so each component needs another Create to get a controller from it.
    if (s_ControllerManager == nullptr)
        return;
    ReleaseControllerManager();
    CreateControllerManager();
}

PxControllerManager* GetControllerManager()
{
    return s_ControllerManager;
}
