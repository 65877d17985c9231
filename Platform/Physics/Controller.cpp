// Character controllers: the manager, the capsule controller and its three-pass move.
#include <algorithm>
#include <cmath>

#include "Platform/Physics/KitInternal.h"
#include "Platform/Physics/PxController.h"
#include "Platform/Physics/PxMaterial.h"
#include "Platform/Physics/PxPhysics.h"
#include "Platform/Physics/PxScene.h"

namespace
{
// The kit's capsules lie along X; a controller stands along Y.
const PxQuat kUprightCapsule(0.0f, 0.0f, 0.70710677f, 0.70710677f);
// Upper limit on sweeps in the sideways pass. Motion still left after the last slide is dropped,
// which keeps a capsule in a narrow corner from bouncing between walls without end.
constexpr int kSideIterations = 8;
// The same limit for the downward pass, where each further round is a slide along a steep surface.
constexpr int kDownIterations = 4;
// Sweeps look this many contact offsets past the motion, so that a surface already within the
// contact offset still counts as touched.
constexpr PxReal kProbeOffsets = 2.0f;
// A surface this many contact offsets beyond the end of the motion still counts as touched, so
// that a capsule resting at about the contact offset finds its ground again.
constexpr PxReal kTouchTolerance = 0.25f;
// Below this cosine between motion and normal the contact offset is not kept along the motion, or a
// grazing touch would stop the capsule far from the surface.
constexpr PxReal kMinimumApproach = 0.05f;
// The face-normal ray: starts this far back along the motion and this far into the obstacle's side.
constexpr PxReal kFaceRayBack = 0.05f;
constexpr PxReal kFaceRayInward = 0.01f;
constexpr int kMaxTouchedPerMove = 16;
// A move first frees the capsule from what it overlaps, in at most this many rounds (one shape can
// push it into another), each looking at this many shapes.
constexpr int kPushOutRounds = 4;
constexpr int kPushOutShapes = 16;
// A move gathers the shapes near its path once, and its sweeps test only those; with more than this
// many it queries the scene for each sweep instead.
constexpr int kNearbyShapes = 64;

// Declared ahead because the controller keeps a pointer to its manager while the manager's own
// class body calls into the controller.
class KitControllerManager;

// One surface met during a move, kept until Report hands it to the host. The length is the
// distance the sweep was asked to cover, not how far the capsule got.
struct ControllerTouch
{
    PxShape* shape;
    PxRigidActor* actor;
    // Null unless the touched shape belongs to another controller of the same manager; Report
    // picks the callback by it.
    PxController* other;
    PxVec3 point;
    PxVec3 normal;
    PxVec3 dir;
    PxReal length;
};

class KitCapsuleController final : public PxCapsuleController
{
public:
    KitCapsuleController(KitControllerManager& manager, const PxCapsuleControllerDesc& desc, PxRigidDynamic& actor,
                         PxShape& shape);

    PxControllerShapeType::Enum getType() const override { return PxControllerShapeType::eCAPSULE; }
    void release() override;
    PxControllerCollisionFlags move(const PxVec3& disp, PxReal minDist, PxReal elapsedTime,
                                    const PxControllerFilters& filters, const PxObstacleContext* obstacles) override;
    bool setPosition(const PxExtendedVec3& position) override;
    const PxExtendedVec3& getPosition() const override { return m_Position; }
    PxRigidDynamic* getActor() const override { return m_Actor; }
    void setStepOffset(PxReal offset) override
    {
        // A negative, infinite or NaN offset leaves the current one in place.
        if (offset >= 0 && std::isfinite(offset))
            m_StepOffset = offset;
    }
    PxReal getStepOffset() const override { return m_StepOffset; }
    PxReal getContactOffset() const override { return m_ContactOffset; }
    PxReal getSlopeLimit() const override { return m_SlopeLimit; }
    PxVec3 getUpDirection() const override { return PxVec3(0, 1, 0); }
    void invalidateCache() override {}
    void* getUserData() const override { return m_UserData; }
    PxControllerManager& getControllerManager() const override;
    bool setRadius(PxReal radius) override;
    PxReal getRadius() const override { return m_Radius; }
    bool setHeight(PxReal height) override;
    PxReal getHeight() const override { return m_Height; }

    PxShape* GetShape() const { return m_Shape; }
    void DestroyActor();

private:
    // What one sweep found. The advance is how far the capsule may go and holds the full distance
    // when nothing was touched; the hit has meaning only when touched is true.
    struct SweepAnswer
    {
        bool touched;
        PxReal advance;
        PxSweepHit hit;
    };

    // Sets retry when a stepped move comes down on a surface too steep to stand on. The position
    // is then left partway, and move must restore it before running the passes again.
    PxControllerCollisionFlags RunPasses(const PxVec3& disp, PxReal minDist, bool allowStep, bool& retry);
    PxQueryFilterData MoveQueryData() const;
    void GatherNearby(const PxVec3& disp);
    bool PushOut();
    SweepAnswer Sweep(const PxVec3& dir, PxReal distance) const;
    void Advance(const PxVec3& dir, PxReal distance);
    bool IsWalkable(const PxSweepHit& hit, const PxVec3& dir) const;
    void RecordTouch(const PxSweepHit& hit, const PxVec3& dir, PxReal length);
    void UpdateActorPose();
    void UpdateGeometry();
    void Report() const;

    KitControllerManager* m_Manager;
    PxRigidDynamic* m_Actor;
    PxShape* m_Shape;
    // The authoritative position, the capsule's centre. The passes change this alone, and the
    // actor's pose is brought into line by UpdateActorPose at the end of the move.
    PxExtendedVec3 m_Position;
    PxReal m_Radius;
    PxReal m_Height;
    PxReal m_StepOffset;
    PxReal m_ContactOffset;
    PxReal m_SlopeLimit;
    PxUserControllerHitReport* m_Report;
    void* m_UserData;
    // The filters of the move under way.
    const PxControllerFilters* m_Filters = nullptr;
    ControllerTouch m_Touched[kMaxTouchedPerMove];
    int m_TouchedCount = 0;
    // The shapes near the move under way, or −1 when the sweeps query the scene.
    PxShape* m_Nearby[kNearbyShapes];
    PxBounds3 m_NearbyBounds[kNearbyShapes];
    // Zero differs from −1: the shapes were gathered and none was near, so the sweeps have nothing
    // to test and do not query the scene.
    int m_NearbyCount = -1;
};

class KitControllerManager final : public PxControllerManager
{
public:
    explicit KitControllerManager(PxScene& scene) : m_Scene(&scene) {}
    // Frees the array of pointers alone; the controllers themselves are released in release(),
    // which has to run first.
    ~KitControllerManager() override { KitFree(m_Controllers); }

    void release() override;
    PxScene& getScene() const override { return *m_Scene; }
    PxU32 getNbControllers() const override { return PxU32(m_Count); }
    PxController* getController(PxU32 index) override
    {
        return index < PxU32(m_Count) ? m_Controllers[index] : nullptr;
    }
    PxController* createController(const PxCapsuleControllerDesc& desc) override;

    void Forget(KitCapsuleController& controller);
    // Tells whether a shape is some controller's capsule. It returns null for ordinary shapes and
    // searches the list linearly, once for each shape that reaches this point in the filter.
    KitCapsuleController* ControllerOfShape(const PxShape* shape) const
    {
        for (int i = 0; i < m_Count; ++i)
            if (m_Controllers[i]->GetShape() == shape)
                return m_Controllers[i];
        return nullptr;
    }

private:
    PxScene* m_Scene;
    KitCapsuleController** m_Controllers = nullptr;
    int m_Count = 0;
    int m_Capacity = 0;
};

// The move's query filter: the controller's own shape never, other controllers as the controller
// filter says, then the host's filter.
class MoveFilter final : public PxQueryFilterCallback
{
public:
    MoveFilter(const KitControllerManager& manager, const KitCapsuleController& self,
               const PxControllerFilters& filters)
        : m_Manager(manager), m_Self(self), m_Filters(filters)
    {
    }
    PxQueryHitType::Enum preFilter(const PxFilterData& data, const PxShape* shape, const PxRigidActor* actor,
                                   PxHitFlags& flags) override
    {
        // The controller's own shape stays at the pose from before the move while m_Position
        // advances, so without this test the capsule would collide with itself.
        if (shape == m_Self.GetShape())
            return PxQueryHitType::eNONE;
        if (KitCapsuleController* other = m_Manager.ControllerOfShape(shape))
        {
            // Without a controller filter callback, other controllers are treated like any other
            // shape and go on to the host's filter.
            if (m_Filters.mCCTFilterCallback != nullptr && !m_Filters.mCCTFilterCallback->filter(m_Self, *other))
                return PxQueryHitType::eNONE;
        }
        // The host's callback is asked only if the host set the flag itself. MoveQueryData sets
        // both filter flags on every query, so the query's own flags cannot tell.
        if (m_Filters.mFilterCallback != nullptr && (m_Filters.mFilterFlags & PxQueryFlag::ePREFILTER))
            return m_Filters.mFilterCallback->preFilter(data, shape, actor, flags);
        return PxQueryHitType::eBLOCK;
    }
    PxQueryHitType::Enum postFilter(const PxFilterData& data, const PxQueryHit& hit) override
    {
        if (m_Filters.mFilterCallback != nullptr && (m_Filters.mFilterFlags & PxQueryFlag::ePOSTFILTER))
            return m_Filters.mFilterCallback->postFilter(data, hit);
        return PxQueryHitType::eBLOCK;
    }

private:
    const KitControllerManager& m_Manager;
    const KitCapsuleController& m_Self;
    const PxControllerFilters& m_Filters;
};

// The move's filter for the overlap that finds what the capsule starts in: every shape it lets block
// is kept, as a touch.
class EveryOverlap final : public PxQueryFilterCallback
{
public:
    explicit EveryOverlap(PxQueryFilterCallback& filter) : m_Filter(filter) {}
    PxQueryHitType::Enum preFilter(const PxFilterData& data, const PxShape* shape, const PxRigidActor* actor,
                                   PxHitFlags& flags) override
    {
        // Both block and touch answers become touches, so the overlap can collect several shapes
        // where a blocking answer would stand for a single one.
        return m_Filter.preFilter(data, shape, actor, flags) == PxQueryHitType::eNONE ? PxQueryHitType::eNONE
                                                                                      : PxQueryHitType::eTOUCH;
    }
    PxQueryHitType::Enum postFilter(const PxFilterData&, const PxQueryHit&) override { return PxQueryHitType::eTOUCH; }

private:
    PxQueryFilterCallback& m_Filter;
};

// Scene queries and actor poses work in single precision; the narrowing happens here, on each use,
// and m_Position itself keeps its full precision.
PxVec3 ControllerPositionAsFloat(const PxExtendedVec3& v)
{
    return PxVec3(PxReal(v.x), PxReal(v.y), PxReal(v.z));
}

PxVec3 Smaller(const PxVec3& a, const PxVec3& b)
{
    return PxVec3(std::min(a.x, b.x), std::min(a.y, b.y), std::min(a.z, b.z));
}

PxVec3 Larger(const PxVec3& a, const PxVec3& b)
{
    return PxVec3(std::max(a.x, b.x), std::max(a.y, b.y), std::max(a.z, b.z));
}

// Boxes that meet or touch, with a little room for rounding.
bool BoxesMeet(const PxBounds3& a, const PxBounds3& b)
{
    const PxReal room = 1e-3f;
    return b.minimum.x <= a.maximum.x + room && a.minimum.x <= b.maximum.x + room &&
           b.minimum.y <= a.maximum.y + room && a.minimum.y <= b.maximum.y + room &&
           b.minimum.z <= a.maximum.z + room && a.minimum.z <= b.maximum.z + room;
}

// The scale of 1 leaves the box at its exact size; the room for rounding is added in BoxesMeet.
PxBounds3 ShapeWorldBounds(const PxShape& shape)
{
    return PxGeometryQuery::getWorldBounds(shape.getGeometry().any(),
                                           shape.getActor()->getGlobalPose() * shape.getLocalPose(), 1.0f);
}

PxVec3 NormalizedOrZero(const PxVec3& v)
{
    PxReal length = v.magnitude();
    return length > 0 ? v * (1.0f / length) : PxVec3(0, 0, 0);
}

// Also turns away NaN, since a comparison with NaN is false. Used for the radius, the height and
// the contact offset.
bool IsControllerSize(PxReal value)
{
    return value > 0 && std::isfinite(value);
}

// ---------------------------------------------------------------------------------------------------
// Capsule controller

KitCapsuleController::KitCapsuleController(KitControllerManager& manager, const PxCapsuleControllerDesc& desc,
                                           PxRigidDynamic& actor, PxShape& shape)
    : m_Manager(&manager), m_Actor(&actor), m_Shape(&shape), m_Position(desc.position), m_Radius(desc.radius),
      m_Height(desc.height), m_StepOffset(desc.stepOffset), m_ContactOffset(desc.contactOffset),
      m_SlopeLimit(desc.slopeLimit), m_Report(desc.reportCallback), m_UserData(desc.userData)
{
}

// Defined outside the class body because the conversion to the base class needs the complete
// manager type.
PxControllerManager& KitCapsuleController::getControllerManager() const
{
    return *m_Manager;
}

// The shape was created on this actor and goes with it, so both pointers are cleared together.
void KitCapsuleController::DestroyActor()
{
    if (m_Actor != nullptr)
        m_Actor->release();
    m_Actor = nullptr;
    m_Shape = nullptr;
}

void KitCapsuleController::release()
{
    // Leaves the manager's list first, so that ControllerOfShape cannot come upon a controller
    // whose shape is already gone.
    m_Manager->Forget(*this);
    DestroyActor();
    KitDelete(this);
}

// Places the capsule without a sweep, so it may end up inside a shape; the next move pushes it out
// before its passes.
bool KitCapsuleController::setPosition(const PxExtendedVec3& position)
{
    if (!std::isfinite(position.x) || !std::isfinite(position.y) || !std::isfinite(position.z))
        return KIT_INVALID("PxController::setPosition", "the position is not finite."), false;
    m_Position = position;
    UpdateActorPose();
    return true;
}

bool KitCapsuleController::setRadius(PxReal radius)
{
    if (!IsControllerSize(radius))
        return KIT_INVALID("PxCapsuleController::setRadius", "the radius must be positive and finite."), false;
    // The centre stays where it is, so a larger capsule grows downwards as well as upwards and may
    // cut into the ground until the next move frees it. The same holds for the height.
    m_Radius = radius;
    UpdateGeometry();
    return true;
}

bool KitCapsuleController::setHeight(PxReal height)
{
    if (!IsControllerSize(height))
        return KIT_INVALID("PxCapsuleController::setHeight", "the height must be positive and finite."), false;
    m_Height = height;
    UpdateGeometry();
    return true;
}

void KitCapsuleController::UpdateGeometry()
{
    // The height is the length between the centres of the two round ends, and the geometry takes
    // half of it. Height 1.2 with radius 0.4 gives a half height of 0.6 and a capsule 2.0 tall
    // overall.
    m_Shape->setGeometry(PxCapsuleGeometry(m_Radius, m_Height * 0.5f));
    UpdateActorPose();
}

void KitCapsuleController::UpdateActorPose()
{
    // The pose is set directly, so the actor jumps there, and the false argument asks that it not
    // be woken for it.
    m_Actor->setGlobalPose(PxTransform(ControllerPositionAsFloat(m_Position), kUprightCapsule), false);
}

KitCapsuleController::SweepAnswer KitCapsuleController::Sweep(const PxVec3& dir, PxReal distance) const
{
    // The answer for a free path: no touch and the whole distance. An actor that is in no scene
    // gets it for every sweep and so moves unhindered.
    SweepAnswer answer{false, distance, PxSweepHit()};
    PxScene* scene = m_Actor->getScene();
    if (scene == nullptr)
        return answer;
    PxQueryFilterData queryData = MoveQueryData();
    MoveFilter filter(*m_Manager, *this, *m_Filters);
    PxSweepBuffer buffer;
    // With a distance of 1 and a contact offset of 0.1 the sweep looks 1.2 ahead. Without the
    // extra length, a surface just past the end would go unnoticed and the capsule would stop
    // closer to it than the contact offset.
    PxReal probe = distance + kProbeOffsets * m_ContactOffset;
    const PxCapsuleGeometry capsule(m_Radius, m_Height * 0.5f);
    const PxTransform pose(ControllerPositionAsFloat(m_Position), kUprightCapsule);
    const PxHitFlags flags = PxHitFlag::ePOSITION | PxHitFlag::eNORMAL | PxHitFlag::eDISTANCE;
    if (m_NearbyCount >= 0)
    {
        // Only the gathered shapes whose boxes meet the swept box.
        PxBounds3 from = PxGeometryQuery::getWorldBounds(capsule, pose, 1.0f);
        PxVec3 shift = dir * probe;
        // The smallest box around the capsule at both ends of the probe. It may take in shapes off
        // a diagonal path, which the exact sweep then rejects.
        PxBounds3 swept{Smaller(from.minimum, from.minimum + shift), Larger(from.maximum, from.maximum + shift)};
        PxShape* along[kNearbyShapes];
        int count = 0;
        for (int i = 0; i < m_NearbyCount; ++i)
            if (BoxesMeet(swept, m_NearbyBounds[i]))
                along[count++] = m_Nearby[i];
        buffer.hasBlock =
            SweepQueryShapes(capsule, pose, dir, probe, along, count, flags, queryData, &filter, buffer.block);
    }
    else if (!scene->sweep(capsule, pose, dir, probe, buffer, flags, queryData, &filter))
        return answer;
    if (!buffer.hasBlock)
        return answer;
    // Stop where about the contact offset stays between the surfaces, measured along the normal.
    PxReal approach = std::max(-buffer.block.normal.dot(dir), kMinimumApproach);
    // Stopping short by offset / cosine leaves the offset along the normal. With offset 0.1 and a
    // hit at 0.5, a head-on approach stops at 0.4 and one with cosine 0.5 stops at 0.3. The lower
    // bound on the cosine limits the shortening to twenty offsets.
    PxReal stop = buffer.block.distance - m_ContactOffset / approach;
    // With offset 0.1 and a distance of 0.38, the limit is 0.405, so a stop of 0.4 still counts as
    // a touch even though the whole motion fits.
    if (stop >= distance + kTouchTolerance * m_ContactOffset)
        return answer;
    answer.touched = true;
    // A surface already nearer than the contact offset gives a negative stop. The capsule then
    // stays put and is not drawn backwards; only PushOut moves it away from a surface.
    answer.advance = std::clamp(stop, 0.0f, distance);
    answer.hit = buffer.block;
    return answer;
}

PxQueryFilterData KitCapsuleController::MoveQueryData() const
{
    // A host that passes no filter data gets the default-constructed one.
    PxFilterData data = m_Filters->mFilterData != nullptr ? *m_Filters->mFilterData : PxFilterData();
    // The two filter flags are forced on so that MoveFilter runs in every query, even when the
    // host asked for no filtering of its own.
    return PxQueryFilterData(
        data, PxQueryFlags(m_Filters->mFilterFlags | PxQueryFlag::ePREFILTER | PxQueryFlag::ePOSTFILTER));
}

// Every sweep of a move stays within the capsule's box grown by the whole displacement, the step
// taken up and down, and the probes past each pass.
void KitCapsuleController::GatherNearby(const PxVec3& disp)
{
    // Reset first, so that leaving early makes the sweeps fall back to the scene and not to the
    // list of an earlier move.
    m_NearbyCount = -1;
    PxScene* scene = m_Actor->getScene();
    if (scene == nullptr)
        return;
    // For a displacement of 0.1, a step offset of 0.5 and a contact offset of 0.1 this is 0.2 +
    // 1.0 + 0.6 + 0.01 = 1.81 on each side. A pass that could travel further than this would miss
    // shapes, so the reach has to grow with any such change.
    PxReal reach = 2.0f * disp.magnitude() + 2.0f * m_StepOffset + 3.0f * kProbeOffsets * m_ContactOffset + 0.01f;
    PxBounds3 box =
        PxGeometryQuery::getWorldBounds(PxCapsuleGeometry(m_Radius, m_Height * 0.5f),
                                        PxTransform(ControllerPositionAsFloat(m_Position), kUprightCapsule), 1.0f);
    box.minimum = box.minimum - PxVec3(reach, reach, reach);
    box.maximum = box.maximum + PxVec3(reach, reach, reach);
    MoveFilter filter(*m_Manager, *this, *m_Filters);
    m_NearbyCount = GatherQueryShapes(*scene, box, MoveQueryData(), &filter, m_Nearby, kNearbyShapes);
    // The boxes are taken once and reused by all sweeps of the move, which assumes that the shapes
    // hold still until it ends. With a count of −1 the loop does nothing.
    for (int i = 0; i < m_NearbyCount; ++i)
        m_NearbyBounds[i] = ShapeWorldBounds(*m_Nearby[i]);
}

// The sweeps pass by what the capsule already cuts into, so a capsule placed, grown or left inside a
// shape would walk on through it: each overlapping shape pushes it out along its shortest way, to
// the contact offset beyond its surface. True when it moved.
bool KitCapsuleController::PushOut()
{
    PxScene* scene = m_Actor->getScene();
    if (scene == nullptr)
        return false;
    const PxCapsuleGeometry capsule(m_Radius, m_Height * 0.5f);
    MoveFilter moveFilter(*m_Manager, *this, *m_Filters);
    EveryOverlap filter(moveFilter);
    bool movedAtAll = false;
    // The candidates are chosen afresh in each round, because a push out of one shape can bring
    // the capsule into another that was clear before.
    for (int round = 0; round < kPushOutRounds; ++round)
    {
        PxTransform pose(ControllerPositionAsFloat(m_Position), kUprightCapsule);
        // Sized for the gathered list, which is the larger of the two sources; the overlap below
        // returns at most kPushOutShapes.
        PxShape* candidates[kNearbyShapes];
        int count = 0;
        if (m_NearbyCount >= 0)
        {
            // The gathered shapes whose boxes meet the capsule's.
            PxBounds3 mine = PxGeometryQuery::getWorldBounds(capsule, pose, 1.0f);
            for (int i = 0; i < m_NearbyCount; ++i)
                if (BoxesMeet(mine, m_NearbyBounds[i]))
                    candidates[count++] = m_Nearby[i];
        }
        else
        {
            PxHitBuffer<PxOverlapHit, kPushOutShapes> found;
            scene->overlap(capsule, pose, found, MoveQueryData(), &filter);
            for (PxU32 i = 0; i < found.nbTouches; ++i)
                candidates[count++] = found.touches[i].shape;
        }
        bool moved = false;
        for (int i = 0; i < count; ++i)
        {
            PxVec3 direction;
            PxReal depth;
            // The pose is built again for each candidate, since an earlier push in this round may
            // have moved the capsule and already freed it from this shape too.
            if (!ShapePenetration(capsule, PxTransform(ControllerPositionAsFloat(m_Position), kUprightCapsule),
                                  *candidates[i], direction, depth))
                continue;
            // A depth of 0.05 with a contact offset of 0.1 moves the capsule by 0.15, leaving it
            // at the distance at which the sweeps would have stopped it.
            Advance(direction, depth + m_ContactOffset);
            moved = movedAtAll = true;
        }
        // A round without a push means that no candidate overlaps any more.
        if (!moved)
            break;
    }
    return movedAtAll;
}

// Adds up in double precision, so that small steps far from the origin are not lost to rounding.
// The actor does not follow until UpdateActorPose.
void KitCapsuleController::Advance(const PxVec3& dir, PxReal distance)
{
    m_Position.x += double(dir.x) * double(distance);
    m_Position.y += double(dir.y) * double(distance);
    m_Position.z += double(dir.z) * double(distance);
}

bool KitCapsuleController::IsWalkable(const PxSweepHit& hit, const PxVec3& dir) const
{
    PxVec3 normal = hit.normal;
    // The face's own normal: a short ray along the motion at the hit point, nudged into the obstacle's
    // side, so that an edge reads as the face the capsule rests on.
    PxVec3 into = -hit.normal;
    // The part of the direction into the obstacle that is at right angles to the motion. Falling
    // along (0, −1, 0) onto an edge with normal (−0.6, 0.8, 0) gives (1, 0, 0), so the ray starts
    // slightly above the hit, shifted over the top face, and reads that face's upward normal. A
    // head-on hit gives zero and no shift.
    PxVec3 inward = NormalizedOrZero(into - dir * into.dot(dir));
    PxVec3 origin = hit.position - dir * kFaceRayBack + inward * kFaceRayInward;
    PxRaycastHit face;
    PxTransform pose = hit.shape->getActor()->getGlobalPose() * hit.shape->getLocalPose();
    // The ray covers as much beyond the hit point as before it. When it misses, or reports
    // distance zero because it starts inside the shape, the sweep's own normal is kept.
    if (PxGeometryQuery::raycast(origin, dir, hit.shape->getGeometry().any(), pose, 2.0f * kFaceRayBack,
                                 PxHitFlag::eNORMAL, 1, &face) == 1 &&
        face.distance > 0)
        normal = face.normal;
    // The slope limit is the cosine of the steepest angle that can be stood on: 0.7071 allows
    // about 45 degrees. The separate test for a positive y keeps upright walls from counting as
    // ground when the limit is 0.
    return normal.y > 0 && normal.y >= m_SlopeLimit;
}

void KitCapsuleController::RecordTouch(const PxSweepHit& hit, const PxVec3& dir, PxReal length)
{
    // A shape is reported once per move, with the first touch, even if later passes or slides meet
    // it again.
    for (int i = 0; i < m_TouchedCount; ++i)
        if (m_Touched[i].shape == hit.shape)
            return;
    // Touches beyond the array's size go unreported, but they still stop the capsule, because the
    // passes work from the sweep's answer.
    if (m_TouchedCount == kMaxTouchedPerMove)
        return;
    m_Touched[m_TouchedCount++] = {
        hit.shape, hit.actor, m_Manager->ControllerOfShape(hit.shape), hit.position, hit.normal, dir, length};
}

PxControllerCollisionFlags KitCapsuleController::RunPasses(const PxVec3& disp, PxReal minDist, bool allowStep,
                                                           bool& retry)
{
    PxControllerCollisionFlags flags = 0;
    const PxVec3 up(0, 1, 0);
    PxReal rise = disp.y;
    PxVec3 side(disp.x, 0, disp.z);
    // The step is taken only for sideways motion longer than the minimum distance, so a controller
    // that stands still or just falls is not lifted and set down again.
    PxReal step = allowStep && side.magnitude() > minDist ? m_StepOffset : 0.0f;

    // Up: the requested rise first, then the step.
    PxReal upDistance = std::max(rise, 0.0f) + step;
    PxReal raised = 0;
    if (upDistance > 0)
    {
        SweepAnswer answer = Sweep(up, upDistance);
        raised = answer.advance;
        Advance(up, raised);
        if (answer.touched)
        {
            // A ceiling met by the step alone is recorded for the report but raises no flag, as
            // the host did not ask to go up.
            RecordTouch(answer.hit, up, upDistance);
            if (rise > 0)
                flags |= PxControllerCollisionFlag::eCOLLISION_UP;
        }
    }
    // How much of the climb belongs to the step and must be undone afterwards. With a rise of 0.2,
    // a step of 0.5 and a ceiling that stops the capsule at 0.3, this is 0.1; stopped at 0.1,
    // before the rise is complete, it is 0.
    PxReal stepped = std::max(0.0f, raised - std::max(rise, 0.0f));

    // Side: collide and slide; a non-walkable surface is met as an upright wall.
    PxVec3 remaining = side;
    for (int i = 0; i < kSideIterations; ++i)
    {
        PxReal length = remaining.magnitude();
        // The test for zero matters when minDist is negative: it keeps the division below from
        // dividing by zero.
        if (length <= minDist || length == 0)
            break;
        PxVec3 dir = remaining * (1.0f / length);
        SweepAnswer answer = Sweep(dir, length);
        Advance(dir, answer.advance);
        if (!answer.touched)
            break;
        RecordTouch(answer.hit, dir, length);
        // Only the distance not yet covered is carried into the slide, so the rounds together do
        // not exceed the requested sideways length.
        remaining = dir * (length - answer.advance);
        PxVec3 plane = answer.hit.normal;
        if (!IsWalkable(answer.hit, dir))
        {
            flags |= PxControllerCollisionFlag::eCOLLISION_SIDES;
            // Flattening the normal keeps the slide from climbing a steep slope: (−0.8, 0.6, 0)
            // becomes (−1, 0, 0). A normal that points straight up or down has no sideways part,
            // and the original is then kept.
            PxVec3 wall = NormalizedOrZero(PxVec3(plane.x, 0, plane.z));
            if (wall.magnitudeSquared() > 0)
                plane = wall;
        }
        // Takes away the part of the motion that runs into the surface. Against a wall with normal
        // (−1, 0, 0), (0.3, 0, 0.4) becomes (0, 0, 0.4). On a walkable slope with normal (−0.6,
        // 0.8, 0), (0.4, 0, 0) becomes (0.256, 0.192, 0), so the capsule climbs.
        remaining = remaining - plane * remaining.dot(plane);
    }

    // Down: back by the step, then the requested fall.
    PxReal downDistance = stepped + std::max(-rise, 0.0f);
    // A step of 0.1 and a requested fall of 0.3 make one downward motion of 0.4. With neither, the
    // loop ends before its first sweep, so a purely level move without a step does not look for
    // ground.
    PxVec3 fall = up * -downDistance;
    for (int i = 0; i < kDownIterations; ++i)
    {
        PxReal length = fall.magnitude();
        if (length <= 0)
            break;
        PxVec3 dir = fall * (1.0f / length);
        SweepAnswer answer = Sweep(dir, length);
        Advance(dir, answer.advance);
        if (!answer.touched)
            break;
        RecordTouch(answer.hit, dir, length);
        // Walkable ground ends the fall at once, without a slide, so that a capsule standing on a
        // gentle slope does not creep down it.
        if (IsWalkable(answer.hit, dir))
        {
            flags |= PxControllerCollisionFlag::eCOLLISION_DOWN;
            break;
        }
        // The flags and touches collected so far belong to an attempt that move throws away, so
        // nothing is tidied up before returning.
        if (stepped > 0)
        {
            retry = true;
            return flags;
        }
        // Slide off the steep surface.
        fall = dir * (length - answer.advance);
        // A leftover fall of (0, −0.5, 0) on a normal of (0.8, 0.6, 0) becomes (0.24, −0.32, 0),
        // along the slope and downwards.
        fall = fall - answer.hit.normal * fall.dot(answer.hit.normal);
        // Nothing is left that leads down, so another round could not bring the capsule closer to
        // the ground.
        if (fall.y >= 0)
            break;
    }
    return flags;
}

PxControllerCollisionFlags KitCapsuleController::move(const PxVec3& disp, PxReal minDist, PxReal,
                                                      const PxControllerFilters& filters, const PxObstacleContext*)
{
    // Tested before any member changes, so a rejected move leaves the position and the last
    // touches as they were.
    if (!disp.isFinite() || !std::isfinite(minDist))
        return KIT_INVALID("PxController::move", "the displacement or minimum distance is not finite."), 0;
    // Gathering, pushing out and sweeping all read the filters through this pointer, so it has to
    // be set before them. It refers to the caller's object and is cleared again before the host is
    // called back.
    m_Filters = &filters;
    m_TouchedCount = 0;
    GatherNearby(disp);
    // The gathered box was centred on the old position, so after a push it may no longer cover the
    // path of the passes.
    if (PushOut())
        GatherNearby(disp);
    // Saved after the push, so that a second attempt starts from the freed position and not from
    // inside a shape.
    const PxExtendedVec3 freed = m_Position;
    bool retry = false;
    PxControllerCollisionFlags flags = RunPasses(disp, minDist, true, retry);
    if (retry)
    {
        // The step ended on a surface too steep to stand on: the slope is met without stepping.
        m_Position = freed;
        // Drops the touches of the abandoned attempt, or the host would hear of surfaces that the
        // final path never met.
        m_TouchedCount = 0;
        retry = false;
        // Without the step, stepped stays at zero, so this run cannot ask for another retry.
        flags = RunPasses(disp, minDist, false, retry);
    }
    // The move's state is closed and the actor put in place before the callbacks run, so a
    // receiver sees the final pose and may start a new move. The flags are a local copy that such
    // a move cannot alter.
    m_Filters = nullptr;
    m_NearbyCount = -1;
    UpdateActorPose();
    Report();
    return flags;
}

void KitCapsuleController::Report() const
{
    if (m_Report == nullptr)
        return;
    // Copied first: a receiver may move this controller again.
    ControllerTouch touched[kMaxTouchedPerMove];
    int count = m_TouchedCount;
    std::copy(m_Touched, m_Touched + count, touched);
    // The hit structures hold a non-const controller while Report is const, hence the cast.
    PxController* self = const_cast<KitCapsuleController*>(this);
    for (int i = 0; i < count; ++i)
    {
        const ControllerTouch& record = touched[i];
        // Another controller is reported as a controller hit and not also as a shape hit, so each
        // touch leads to exactly one callback.
        if (record.other != nullptr)
        {
            PxControllersHit hit;
            hit.controller = self;
            hit.other = record.other;
            hit.worldPos = PxExtendedVec3(record.point.x, record.point.y, record.point.z);
            hit.worldNormal = record.normal;
            hit.dir = record.dir;
            hit.length = record.length;
            m_Report->onControllerHit(hit);
            continue;
        }
        PxControllerShapeHit hit;
        hit.controller = self;
        hit.shape = record.shape;
        hit.actor = record.actor;
        hit.worldPos = PxExtendedVec3(record.point.x, record.point.y, record.point.z);
        hit.worldNormal = record.normal;
        hit.dir = record.dir;
        hit.length = record.length;
        m_Report->onShapeHit(hit);
    }
}

// ---------------------------------------------------------------------------------------------------
// Manager

void KitControllerManager::release()
{
    // Each release takes its controller off the list through Forget, which lowers m_Count and so
    // ends the loop. Going from the back spares Forget from shifting the rest.
    while (m_Count > 0)
        m_Controllers[m_Count - 1]->release();
    KitDelete(this);
}

void KitControllerManager::Forget(KitCapsuleController& controller)
{
    for (int i = 0; i < m_Count; ++i)
    {
        if (m_Controllers[i] != &controller)
            continue;
        // Closes the gap and keeps the order, so controllers after the removed one move down by
        // one index. A host that removes controllers while walking through getController must
        // allow for this.
        for (int j = i + 1; j < m_Count; ++j)
            m_Controllers[j - 1] = m_Controllers[j];
        --m_Count;
        return;
    }
}

PxController* KitControllerManager::createController(const PxCapsuleControllerDesc& desc)
{
    if (!desc.isValid())
        return KIT_INVALID("PxControllerManager::createController", "the descriptor is not valid."), nullptr;
    PxExtendedVec3 p = desc.position;
    PxRigidDynamic* actor = m_Scene->getPhysics().createRigidDynamic(
        PxTransform(PxVec3(PxReal(p.x), PxReal(p.y), PxReal(p.z)), kUprightCapsule));
    if (actor == nullptr)
        return nullptr;
    // Kinematic, so the actor follows the poses it is given and is not moved by gravity or
    // contacts.
    actor->setRigidBodyFlag(PxRigidBodyFlag::eKINEMATIC, true);
    PxShape* shape = actor->createShape(PxCapsuleGeometry(desc.radius, desc.height * 0.5f), *desc.material);
    // The shape is dereferenced only after the null test. A failed shape and a failed controller
    // end in the same branch, where releasing the actor undoes what was built.
    KitCapsuleController* controller =
        shape != nullptr ? KitNew<KitCapsuleController>(*this, desc, *actor, *shape) : nullptr;
    if (controller == nullptr)
    {
        actor->release();
        return nullptr;
    }
    // The actor enters the scene once nothing in front of it can fail any more, so the failure
    // path has no scene membership to undo.
    m_Scene->addActor(*actor);
    // Makes room first, as this may replace the array that the next line writes to.
    KitReserveOneMore(m_Controllers, m_Count, m_Capacity);
    m_Controllers[m_Count++] = controller;
    return controller;
}
} // namespace

bool PxCapsuleControllerDesc::isValid() const
{
    bool positionFinite = std::isfinite(position.x) && std::isfinite(position.y) && std::isfinite(position.z);
    // The up direction must be exactly (0, 1, 0), because the passes, the slope test and the
    // upright capsule pose are all written for Y.
    bool upIsY = upDirection.x == 0 && upDirection.z == 0 && upDirection.y == 1;
    // The slope limit is a cosine and so lies between 0 and 1, and NaN fails these comparisons. A
    // step offset of zero is allowed and turns stepping off, whereas the contact offset has to be
    // above zero.
    return positionFinite && upIsY && IsControllerSize(radius) && IsControllerSize(height) && slopeLimit >= 0 &&
           slopeLimit <= 1 && IsControllerSize(contactOffset) && stepOffset >= 0 && std::isfinite(stepOffset) &&
           material != nullptr;
}

PxControllerManager* PxCreateControllerManager(PxScene& scene)
{
    // The caller ends the manager through release(), which also releases the controllers still in
    // it.
    return KitNew<KitControllerManager>(scene);
}
