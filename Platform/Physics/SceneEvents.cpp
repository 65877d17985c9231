// What a step reports. Contacts: the narrowphase hands over the manifolds of pairs that asked for
// touch reports (a manifold holds one shape pair; its points name the compound child of each side); a
// pair touches while a point lies within the two
// shapes' contact offsets, judged once as the narrowphase saw it and once after the step's motion, so
// a pair that met and bounced apart within one step reports found and lost together. Triggers: our
// own pass after the step, because trigger shapes never enter Bullet's narrowphase: each trigger's
// box is looked up in the broadphase and every simulation shape found there is tested exactly (GJK
// distance ≤ 0). Both sets are sorted by creation serials and compared with the last step's.
#include <algorithm>

#include <BulletCollision/BroadphaseCollision/btCollisionAlgorithm.h>
#include <BulletCollision/BroadphaseCollision/btDbvtBroadphase.h>
#include <BulletCollision/CollisionDispatch/btCollisionDispatcher.h>
#include <BulletCollision/CollisionShapes/btCompoundShape.h>
#include <BulletCollision/CollisionShapes/btConvexShape.h>
#include <BulletCollision/NarrowPhaseCollision/btGjkEpaPenetrationDepthSolver.h>
#include <BulletCollision/NarrowPhaseCollision/btGjkPairDetector.h>
#include <BulletCollision/NarrowPhaseCollision/btPersistentManifold.h>
#include <BulletCollision/NarrowPhaseCollision/btPointCollector.h>
#include <BulletCollision/NarrowPhaseCollision/btVoronoiSimplexSolver.h>
#include <BulletDynamics/Dynamics/btRigidBody.h>

#include "Platform/Physics/KitInternal.h"
#include "Platform/Physics/PxJoint.h"
#include "Platform/Physics/SceneSimulation.h"

namespace
{
// The kit shape of a manifold side: the compound child the point names, or the body's own shape.
PxShape* ChildShape(const btCollisionObject* object, int index)
{
    const btCollisionShape* child = object->getCollisionShape();
    if (child->isCompound())
    {
        const btCompoundShape* compound = static_cast<const btCompoundShape*>(child);
        // Points on a triangle-mesh or height-field child carry the triangle's index instead of the
        // child's; with one child there is no doubt which it is.
        if (compound->getNumChildShapes() == 1)
            index = 0;
        // An index outside the compound yields null, and both callers then leave the manifold out.
        if (index < 0 || index >= compound->getNumChildShapes())
            return nullptr;
        child = compound->getChildShape(index);
    }
    return child->getUserIndex() == kKitShapeMark ? static_cast<PxShape*>(child->getUserPointer()) : nullptr;
}

// The first serial fills the high half, so keys sort by it and then by the second: (3, 9) comes
// before (4, 1). The key depends on argument order, so a caller must put the two serials in a
// fixed order first.
PxU64 PairKey(PxU32 a, PxU32 b)
{
    return PxU64(a) << 32 | b;
}

// Comparing actors first puts the shape pairs of the same two actors next to each other, which
// DeliverReports needs to group them. Two records that are not less than each other either way are
// the same pair, and the merge in ExtractContacts relies on that.
bool RecordLess(const TouchRecord& a, const TouchRecord& b)
{
    return a.actorKey != b.actorKey ? a.actorKey < b.actorKey : a.shapeKey < b.shapeKey;
}

struct RecordOrder
{
    bool operator()(const TouchRecord& a, const TouchRecord& b) const { return RecordLess(a, b); }
};

struct TriggerOrder
{
    bool operator()(const TriggerRecord& a, const TriggerRecord& b) const { return a.key < b.key; }
};

// An actor Bullet moves in this step: an awake simulated body or a kinematic one.
bool IsMoving(const PxRigidActor& actor)
{
    // The type test must come first, because the body is asked for only when the actor is dynamic.
    return actor.getType() == PxActorType::eRIGID_DYNAMIC && actor.GetBody()->isActive();
}

btTransform ShapeWorld(const PxShape& shape)
{
    return ToBullet(shape.getActor()->getGlobalPose() * shape.getLocalPose());
}

// The comparisons are inclusive, so boxes that merely share a face overlap and go on to the exact
// test.
bool Overlaps(const PxBounds3& a, const PxBounds3& b)
{
    return a.minimum.x <= b.maximum.x && b.minimum.x <= a.maximum.x && a.minimum.y <= b.maximum.y &&
           b.minimum.y <= a.maximum.y && a.minimum.z <= b.maximum.z && b.minimum.z <= a.maximum.z;
}

bool ShapesTouch(const PxShape& a, const PxShape& b)
{
    btVoronoiSimplexSolver simplex;
    btGjkEpaPenetrationDepthSolver depth;
    btGjkPairDetector detector(static_cast<const btConvexShape*>(a.GetBulletShape()),
                               static_cast<const btConvexShape*>(b.GetBulletShape()), &simplex, &depth);
    // The input's default distance limit is huge, so separated shapes come back with a positive
    // distance instead of no result. That matters because a missing result counts as touching
    // below.
    btGjkPairDetector::ClosestPointInput input;
    input.m_transformA = ShapeWorld(a);
    input.m_transformB = ShapeWorld(b);
    btPointCollector output;
    detector.getClosestPoints(input, output, nullptr);
    // No answer means the penetration solver gave up on a deep overlap.
    return !output.m_hasResult || output.m_distance <= 0;
}

// The last step's trigger pairs are sorted by key.
bool WasTouching(const btAlignedObjectArray<TriggerRecord>& touching, PxU64 key)
{
    // Finds the first key not less than the one sought. With keys 2, 5, 9 and key 5, middle 1 sets
    // high to 1, middle 0 sets low to 1, and entry 1 matches.
    int low = 0, high = touching.size();
    while (low < high)
    {
        int middle = (low + high) / 2;
        if (touching[middle].key < key)
            low = middle + 1;
        else
            high = middle;
    }
    // When the list is empty or every key is smaller, low equals the size, so the bounds test has
    // to precede the read.
    return low < touching.size() && touching[low].key == key;
}

// Gathers the actors whose broadphase boxes meet the queried box. Hits are whole actors, so the
// trigger pass still has to test their shapes one by one. The caller must set found before the
// query and empty it between queries, since process only appends.
struct ActorCollector : btBroadphaseAabbCallback
{
    btAlignedObjectArray<PxRigidActor*>* found;
    bool process(const btBroadphaseProxy* proxy) override
    {
        const btCollisionObject* object = static_cast<const btCollisionObject*>(proxy->m_clientObject);
        if (object->getUserIndex() == kKitShapeMark)
            found->push_back(static_cast<PxRigidActor*>(object->getUserPointer()));
        return true;
    }
};
} // namespace

// Copies no more points than the buffer holds and returns how many were written: 6 contacts into
// room for 4 gives 4. The source pointer is filled in by DeliverReports and refers to the scene's
// own array, so a listener that wants the points later must copy them during the callback.
PxU32 PxContactPair::extractContacts(PxContactPairPoint* buffer, PxU32 bufferSize) const
{
    PxU32 count = std::min<PxU32>(contactCount, bufferSize);
    for (PxU32 i = 0; i < count; ++i)
        buffer[i] = contactPoints[i];
    return count;
}

// Runs from the near callback right after Bullet has processed the pair. A verdict is passed for
// two single-shape actors and covers the whole pair; null means a compound is involved, so the
// flags are looked up per manifold from its child shapes.
void SceneSimulation::RecordManifolds(btBroadphasePair& pair, const FilterVerdict* verdict)
{
    // Bullet creates the algorithm on first need, so a pair its dispatcher has refused so far has
    // none.
    if (pair.m_algorithm == nullptr)
        return;
    // Asking for contact points alone is not enough: without one of these three flags the manifold
    // is not collected, and nothing later sees the pair.
    PxPairFlags touchReports = PxPairFlag::eNOTIFY_TOUCH_FOUND | PxPairFlag::eNOTIFY_TOUCH_PERSISTS | PxPairFlag::eNOTIFY_TOUCH_LOST;
    if (verdict != nullptr && (verdict->pairFlags & touchReports) == 0)
        return;
    // getAllContactManifolds appends, so manifolds of the previous pair would otherwise be
    // recorded again under this pair's flags.
    manifoldScratch.resize(0);
    pair.m_algorithm->getAllContactManifolds(manifoldScratch);
    for (int m = 0; m < manifoldScratch.size(); ++m)
    {
        const btPersistentManifold* manifold = manifoldScratch[m];
        // Bullet can keep a manifold with no points while the boxes overlap. Dropping it here also
        // lets the code below and ExtractContacts read point 0.
        if (manifold->getNumContacts() == 0)
            continue;
        PxPairFlags flags = 0;
        if (verdict != nullptr)
            flags = verdict->pairFlags;
        else
        {
            // Any point would do, since they all name the same two children. The pair callback has
            // already asked for the verdict of these children, so a cache lookup is enough; if it
            // finds none, the flags stay zero and the manifold is skipped.
            const btManifoldPoint& first = manifold->getContactPoint(0);
            PxShape* shape0 = ChildShape(manifold->getBody0(), first.m_index0);
            PxShape* shape1 = ChildShape(manifold->getBody1(), first.m_index1);
            const FilterVerdict* child = shape0 && shape1 ? LookUpVerdict(*shape0, *shape1) : nullptr;
            flags = child ? child->pairFlags : PxPairFlags(0);
        }
        // The flags are copied by value because the near callback's verdict is a local variable
        // that is gone by the time ExtractContacts runs.
        if (flags & touchReports)
            reported.push_back(ReportedManifold{manifold, flags});
    }
}

// Turns the collected manifolds into sorted touch records, then merges them with the last step's
// set to get found, persists and lost events. It must run after the solver and the motion, as it
// reads impulses and final transforms, and while the collected manifolds still exist.
void SceneSimulation::ExtractContacts()
{
    touchingNext.resize(0);
    for (int m = 0; m < reported.size(); ++m)
    {
        const btPersistentManifold* manifold = reported[m].manifold;
        int count = manifold->getNumContacts();
        const btCollisionObject* body0 = manifold->getBody0();
        const btCollisionObject* body1 = manifold->getBody1();
        const btManifoldPoint& first = manifold->getContactPoint(0);
        PxShape* shape0 = ChildShape(body0, first.m_index0);
        PxShape* shape1 = ChildShape(body1, first.m_index1);
        if (shape0 == nullptr || shape1 == nullptr)
            continue;
        // Shapes count as touching before their surfaces meet: with offsets of 0.02 each, a gap of
        // 0.03 is within 0.04 and touches.
        PxReal offsets = shape0->getContactOffset() + shape1->getContactOffset();
        bool during = false, after = false;
        const btTransform& transform0 = body0->getWorldTransform();
        const btTransform& transform1 = body1->getWorldTransform();
        // The two answers may come from different points, so the loop stops only once both are
        // true.
        for (int i = 0; i < count && !(during && after); ++i)
        {
            const btManifoldPoint& point = manifold->getContactPoint(i);
            during = during || point.getDistance() <= offsets;
            if (!after)
            {
                // Carries the stored local points along with the moved bodies and measures their
                // gap along the narrowphase normal. With the normal up, A's point at height 1.05
                // and B's at 1.00, the gap is 0.05, which is beyond offsets of 0.04.
                btScalar now = (transform0 * point.m_localPointA - transform1 * point.m_localPointB).dot(point.m_normalWorldOnB);
                after = now <= offsets;
            }
        }
        // Without a record here, a pair that touched last step is found only in the old set and is
        // reported lost by the merge.
        if (!during && !after)
            continue;
        TouchRecord record;
        PxRigidActor* actor0 = shape0->getActor();
        PxRigidActor* actor1 = shape1->getActor();
        // Bullet may hand over the bodies in either order, so the older actor goes first to give
        // the pair one key. Serials 7 and 3 are swapped and give PairKey(3, 7). The shapes follow
        // their actors, not their own serials.
        record.swapped = actor0->GetSerial() > actor1->GetSerial();
        record.actors[0] = record.swapped ? actor1 : actor0;
        record.actors[1] = record.swapped ? actor0 : actor1;
        record.shapes[0] = record.swapped ? shape1 : shape0;
        record.shapes[1] = record.swapped ? shape0 : shape1;
        record.actorKey = PairKey(record.actors[0]->GetSerial(), record.actors[1]->GetSerial());
        record.shapeKey = PairKey(record.shapes[0]->GetSerial(), record.shapes[1]->GetSerial());
        record.pairFlags = reported[m].pairFlags;
        record.touchedDuring = during;
        record.touchingAfter = after;
        record.manifold = manifold;
        touchingNext.push_back(record);
    }
    reported.resize(0);
    if (touchingNext.size() > 1)
        touchingNext.quickSort(RecordOrder());

    // Merge with the last step's set; both are sorted.
    contactPairs.resize(0);
    // The pairs hold indices into this array, so the two must be emptied together.
    contactPoints.resize(0);
    // Masks the events with what the pair asked for: found and lost together become lost alone for
    // a pair that wants only lost. If nothing is left, no entry is made.
    auto report = [&](const TouchRecord& record, PxU16 events, bool withPoints) {
        events = PxU16(events & record.pairFlags);
        if (events == 0)
            return;
        PendingContactPair pending;
        pending.pair.shapes[0] = record.shapes[0];
        pending.pair.shapes[1] = record.shapes[1];
        pending.pair.events = events;
        // An index is kept because the array may move as it grows; DeliverReports turns it into a
        // pointer once all points are in.
        pending.firstPoint = contactPoints.size();
        pending.actorKey = record.actorKey;
        pending.actors[0] = record.actors[0];
        pending.actors[1] = record.actors[1];
        if (withPoints && (record.pairFlags & PxPairFlag::eNOTIFY_CONTACT_POINTS))
        {
            const btPersistentManifold* manifold = record.manifold;
            for (int i = 0; i < manifold->getNumContacts(); ++i)
            {
                const btManifoldPoint& point = manifold->getContactPoint(i);
                PxContactPairPoint out;
                out.position = ToKit((point.getPositionWorldOnA() + point.getPositionWorldOnB()) * 0.5f);
                out.separation = point.getDistance();
                // Bullet's normal points from body 1 to body 0; ours from the second shape to the first.
                PxVec3 normal = ToKit(point.m_normalWorldOnB);
                out.normal = record.swapped ? -normal : normal;
                // This is the solver's impulse along the normal only; friction is not part of it.
                out.impulse = out.normal * point.getAppliedImpulse();
                contactPoints.push_back(out);
            }
            pending.pair.contactCount = PxU16(contactPoints.size() - pending.firstPoint);
            pending.pair.flags = PxContactPairFlag::eHAS_IMPULSES;
        }
        contactPairs.push_back(pending);
    };

    // Holds only pairs still touching after the motion. One that bounced apart is left out, so its
    // next contact is reported as found again.
    btAlignedObjectArray<TouchRecord> kept;
    int i = 0, j = 0;
    while (i < touching.size() || j < touchingNext.size())
    {
        // The end-of-list tests come first so neither list is read past its end. With old pairs 1,
        // 3 and new pairs 3, 4, pair 1 is taken as old, 3 matches on both sides (neither flag is
        // set), and 4 is taken as new.
        bool takeOld = j == touchingNext.size() || (i < touching.size() && RecordLess(touching[i], touchingNext[j]));
        bool takeNew = i == touching.size() || (j < touchingNext.size() && RecordLess(touchingNext[j], touching[i]));
        if (takeOld)
        {
            // No points are asked for, because the manifold pointer in an old record dates from an
            // earlier step and Bullet may have released or reused it.
            report(touching[i], PxPairFlag::eNOTIFY_TOUCH_LOST, false);
            ++i;
        }
        else if (takeNew)
        {
            const TouchRecord& record = touchingNext[j];
            PxU16 events = PxPairFlag::eNOTIFY_TOUCH_FOUND;
            if (!record.touchingAfter)
                events |= PxPairFlag::eNOTIFY_TOUCH_LOST;
            report(record, events, true);
            if (record.touchingAfter)
                kept.push_back(record);
            ++j;
        }
        else
        {
            // The new record is used, not the old one, since its manifold belongs to this step.
            const TouchRecord& record = touchingNext[j];
            if (!record.touchingAfter)
                report(record, PxPairFlag::eNOTIFY_TOUCH_LOST, true);
            else
            {
                // Pairs at rest (nothing in them moved) stay touching without a report.
                if (IsMoving(*record.actors[0]) || IsMoving(*record.actors[1]))
                    report(record, PxPairFlag::eNOTIFY_TOUCH_PERSISTS, true);
                kept.push_back(record);
            }
            ++i;
            ++j;
        }
    }
    // Replaced only now, because the merge reads the old set to its end.
    touching.copyFromArray(kept);
}

void SceneSimulation::RunTriggerPass()
{
    // The flat list spares a walk over every actor's shapes each step. It holds bare pointers and
    // is rebuilt only when the flag is set, so a change to the scene's trigger shapes must raise
    // it.
    if (triggersDirty)
    {
        triggerShapes.resize(0);
        for (int a = 0; a < actors.size(); ++a)
        {
            for (int s = 0; s < actors[a]->GetShapeCount(); ++s)
            {
                PxShape* shape = actors[a]->GetShape(s);
                if (shape->getFlags() & PxShapeFlag::eTRIGGER_SHAPE)
                    triggerShapes.push_back(shape);
            }
        }
        triggersDirty = false;
    }
    // With no triggers left but old touches remaining, the pass must still run so that those pairs
    // are reported lost.
    if (triggerShapes.size() == 0 && triggerTouching.size() == 0)
        return;

    triggerNext.resize(0);
    btAlignedObjectArray<PxRigidActor*> found;
    ActorCollector collector;
    collector.found = &found;
    for (int t = 0; t < triggerShapes.size(); ++t)
    {
        PxShape& trigger = *triggerShapes[t];
        PxRigidActor& owner = *trigger.getActor();
        PxBounds3 bounds = PxGeometryQuery::getWorldBounds(trigger.getGeometry().any(),
                                                           owner.getGlobalPose() * trigger.getLocalPose(), 1.0f);
        found.resize(0);
        broadphase->aabbTest(ToBullet(bounds.minimum), ToBullet(bounds.maximum), collector);
        for (int a = 0; a < found.size(); ++a)
        {
            PxRigidActor& other = *found[a];
            if (&other == &owner)
                continue;
            if (owner.getType() == PxActorType::eRIGID_STATIC && other.getType() == PxActorType::eRIGID_STATIC)
                continue;
            bool atRest = !IsMoving(owner) && !IsMoving(other);
            for (int s = 0; s < other.GetShapeCount(); ++s)
            {
                PxShape& shape = *other.GetShape(s);
                if ((shape.getFlags() & PxShapeFlag::eSIMULATION_SHAPE) == 0)
                    continue;
                // The trigger's serial always takes the high half, whichever shape is older, so
                // the key also tells the two roles apart.
                TriggerRecord record{PairKey(trigger.GetSerial(), shape.GetSerial()), &trigger, &shape};
                if (atRest)
                {
                    // Nothing moved: the pair keeps its state.
                    if (WasTouching(triggerTouching, record.key))
                        triggerNext.push_back(record);
                    continue;
                }
                const FilterVerdict* verdict = TriggerVerdict(trigger, shape);
                // A pair the shader kills or suppresses is not added, so if it was touching
                // before, the merge reports it lost.
                if (verdict == nullptr || !verdict->keep)
                    continue;
                PxBounds3 shapeBounds = PxGeometryQuery::getWorldBounds(
                    shape.getGeometry().any(), other.getGlobalPose() * shape.getLocalPose(), 1.0f);
                // The actor was found by its whole box, so this shape may be far from the trigger;
                // the cheap box test spares the exact one.
                if (Overlaps(bounds, shapeBounds) && ShapesTouch(trigger, shape))
                    triggerNext.push_back(record);
            }
        }
    }
    if (triggerNext.size() > 1)
        triggerNext.quickSort(TriggerOrder());

    // Appends to a list that this pass does not empty, so reports gather until DeliverReports
    // takes them.
    auto report = [&](const TriggerRecord& record, PxPairFlag::Enum status) {
        PxTriggerPair pair;
        pair.triggerShape = record.trigger;
        pair.otherShape = record.other;
        pair.status = status;
        triggerReports.push_back(pair);
    };
    int i = 0, j = 0;
    while (i < triggerTouching.size() || j < triggerNext.size())
    {
        if (j == triggerNext.size() || (i < triggerTouching.size() && triggerTouching[i].key < triggerNext[j].key))
            report(triggerTouching[i++], PxPairFlag::eNOTIFY_TOUCH_LOST);
        else if (i == triggerTouching.size() || triggerNext[j].key < triggerTouching[i].key)
            report(triggerNext[j++], PxPairFlag::eNOTIFY_TOUCH_FOUND);
        else
        {
            // A key in both sets means the shape is still inside, which is not reported: old 1, 2
            // and new 2, 3 give lost for 1 and found for 3.
            ++i;
            ++j;
        }
    }
    triggerTouching.copyFromArray(triggerNext);
}

// Only notes the broken joints; the listener hears of them in DeliverReports.
void SceneSimulation::CheckJointBreaks()
{
    for (int i = 0; i < joints.size(); ++i)
    {
        if (joints[i]->CheckBreak())
        {
            PxConstraintInfo info;
            info.constraint = joints[i]->getConstraint();
            info.externalReference = joints[i];
            brokenJoints.push_back(info);
        }
    }
}

// Hands out joint breaks first, then triggers, then contacts grouped by actor pair. Without a
// callback the reports are still dropped, so they do not pile up for a later one.
void SceneSimulation::DeliverReports(PxSimulationEventCallback* callback)
{
    // The reports move to arrays of their own first, so a callback that changes the scene cannot
    // disturb the ones still being delivered.
    deliveredTriggers.copyFromArray(triggerReports);
    triggerReports.resize(0);
    deliveredPairs.resize(0);
    for (int i = 0; i < contactPairs.size(); ++i)
    {
        PxContactPair pair = contactPairs[i].pair;
        // A pair without points gets null, since its firstPoint may equal the size of the array.
        pair.contactPoints = pair.contactCount ? &contactPoints[contactPairs[i].firstPoint] : nullptr;
        deliveredPairs.push_back(pair);
    }
    deliveredBreaks.copyFromArray(brokenJoints);
    brokenJoints.resize(0);
    if (callback != nullptr)
    {
        if (deliveredBreaks.size() > 0)
            callback->onConstraintBreak(&deliveredBreaks[0], PxU32(deliveredBreaks.size()));
        if (deliveredTriggers.size() > 0)
            callback->onTrigger(&deliveredTriggers[0], PxU32(deliveredTriggers.size()));
        int start = 0;
        while (start < deliveredPairs.size())
        {
            // Extends the run while the actor key stays the same, which works because the pairs
            // arrive sorted by it. Keys A, A, B give one call with two pairs and one with a single
            // pair.
            int end = start + 1;
            while (end < deliveredPairs.size() && contactPairs[end].actorKey == contactPairs[start].actorKey)
                ++end;
            PxContactPairHeader header;
            header.actors[0] = contactPairs[start].actors[0];
            header.actors[1] = contactPairs[start].actors[1];
            callback->onContact(header, &deliveredPairs[start], PxU32(end - start));
            start = end;
        }
    }
    deliveredTriggers.resize(0);
    deliveredBreaks.resize(0);
    // Emptied here too, so a second delivery with no step in between does not repeat the contacts.
    contactPairs.resize(0);
}
