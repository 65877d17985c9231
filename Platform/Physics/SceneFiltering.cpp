// Which shape pairs interact. Actor pairs pass the broadphase unless both are static; shape pairs
// are decided inside Bullet's compound pair callbacks by the scene's filter shader, whose verdict is
// cached per pair until one of the two shapes' filter epochs moves on (a filter-data write, a flag
// change, resetFiltering). Contact points take their friction and restitution from the two kit
// shapes' materials.
#include <algorithm>

#include <BulletCollision/BroadphaseCollision/btOverlappingPairCache.h>
#include <BulletCollision/CollisionDispatch/btCollisionDispatcher.h>
#include <BulletCollision/CollisionDispatch/btCollisionObjectWrapper.h>
#include <BulletCollision/CollisionDispatch/btCompoundCollisionAlgorithm.h>
#include <BulletCollision/CollisionDispatch/btCompoundCompoundCollisionAlgorithm.h>
#include <BulletCollision/CollisionDispatch/btManifoldResult.h>
#include <BulletCollision/CollisionShapes/btCollisionShape.h>
#include <BulletDynamics/Dynamics/btRigidBody.h>

#include "Platform/Physics/KitInternal.h"
#include "Platform/Physics/PxMaterial.h"
#include "Platform/Physics/SceneSimulation.h"

namespace
{
bool HasInside(const PxShape& shape)
{
    PxGeometryType::Enum type = shape.getGeometryType();
    return type != PxGeometryType::eTRIANGLEMESH && type != PxGeometryType::eHEIGHTFIELD;
}

PxShape* KitShape(const btCollisionShape* shape)
{
    return shape != nullptr && shape->getUserIndex() == kKitShapeMark ? static_cast<PxShape*>(shape->getUserPointer())
                                                                       : nullptr;
}

class ActorOverlapFilter : public btOverlapFilterCallback
{
public:
    bool needBroadphaseCollision(btBroadphaseProxy* proxy0, btBroadphaseProxy* proxy1) const override
    {
        const btCollisionObject* a = static_cast<const btCollisionObject*>(proxy0->m_clientObject);
        const btCollisionObject* b = static_cast<const btCollisionObject*>(proxy1->m_clientObject);
        if (a->getUserIndex() != kKitShapeMark || b->getUserIndex() != kKitShapeMark)
            return true;
        const PxRigidActor* actorA = static_cast<const PxRigidActor*>(a->getUserPointer());
        const PxRigidActor* actorB = static_cast<const PxRigidActor*>(b->getUserPointer());
        return actorA->getType() != PxActorType::eRIGID_STATIC || actorB->getType() != PxActorType::eRIGID_STATIC;
    }
};

bool ShapePairCallback(const btCollisionShape* shape0, const btCollisionShape* shape1)
{
    PxShape* a = KitShape(shape0);
    PxShape* b = KitShape(shape1);
    if (a == nullptr || b == nullptr || a->getActor()->getScene() == nullptr)
        return true;
    const FilterVerdict* verdict = a->getActor()->getScene()->GetSimulation().SimulationVerdict(*a, *b);
    return verdict != nullptr && verdict->solve;
}

// A pair of single-shape actors keeps its verdict in the broadphase pair's spare word, so the steps
// after the first ask no map. The word, drawn from the top bit down:
//
//   63     62 ........ 39   38 ........ 15   14 ..... 3   2       1      0
//   valid  first proxy's    second proxy's   pair flags   unused  keep   solve
//          shape epoch      shape epoch      (12 bits)
//          (low 24 bits)    (low 24 bits)
//
// The epochs are read from the Bullet shapes (mirrored there by the kit shapes); one that moved on
// sends the pair back to the map and the shader. A broadphase pair keeps its two proxies in one order
// for its whole life, so the word needs no shape order of its own.
PxU64 PackVerdict(const FilterVerdict& verdict, PxU32 epoch0, PxU32 epoch1)
{
    return (PxU64(1) << 63) | (PxU64(epoch0 & 0xFFFFFF) << 39) | (PxU64(epoch1 & 0xFFFFFF) << 15) |
           (PxU64(verdict.pairFlags & 0xFFF) << 3) | (PxU64(verdict.keep) << 1) | PxU64(verdict.solve);
}

bool UnpackVerdict(PxU64 word, PxU32 epoch0, PxU32 epoch1, FilterVerdict& verdict)
{
    if ((word >> 63) == 0 || ((word >> 39) & 0xFFFFFF) != (epoch0 & 0xFFFFFF) || ((word >> 15) & 0xFFFFFF) != (epoch1 & 0xFFFFFF))
        return false;
    verdict.pairFlags = PxPairFlags((word >> 3) & 0xFFF);
    verdict.keep = ((word >> 1) & 1) != 0;
    verdict.solve = (word & 1) != 0;
    return true;
}

// The scene whose step runs on this thread: the near callback is process-wide.
thread_local SceneSimulation* t_Stepping = nullptr;

// Every broadphase pair passes here each step. Pairs of two single-shape actors meet Bullet's
// algorithms directly, so their verdict is asked here; compound pairs are asked per child inside.
void KitNearCallback(btBroadphasePair& pair, btCollisionDispatcher& dispatcher, const btDispatcherInfo& info)
{
    const btCollisionObject* a = static_cast<const btCollisionObject*>(pair.m_pProxy0->m_clientObject);
    const btCollisionObject* b = static_cast<const btCollisionObject*>(pair.m_pProxy1->m_clientObject);
    SceneSimulation* sim = t_Stepping;
    if (sim == nullptr || a->getUserIndex() != kKitShapeMark || b->getUserIndex() != kKitShapeMark)
        return btCollisionDispatcher::defaultNearCallback(pair, dispatcher, info);
    const btCollisionShape* bulletA = a->getCollisionShape();
    const btCollisionShape* bulletB = b->getCollisionShape();
    if (bulletA->getUserIndex() != kKitShapeMark || bulletB->getUserIndex() != kKitShapeMark)
    {
        btCollisionDispatcher::defaultNearCallback(pair, dispatcher, info);
        sim->RecordManifolds(pair, nullptr);
        return;
    }
    PxU32 epochA = PxU32(bulletA->getUserIndex2()), epochB = PxU32(bulletB->getUserIndex2());
    PxU64 word = reinterpret_cast<PxU64>(pair.m_internalInfo1);
    FilterVerdict verdict;
    if (!UnpackVerdict(word, epochA, epochB, verdict))
    {
        PxShape* shapeA = static_cast<PxShape*>(bulletA->getUserPointer());
        PxShape* shapeB = static_cast<PxShape*>(bulletB->getUserPointer());
        const FilterVerdict* fresh = sim->SimulationVerdict(*shapeA, *shapeB);
        verdict = fresh != nullptr ? *fresh : FilterVerdict();
        if (fresh != nullptr)
            pair.m_internalInfo1 = reinterpret_cast<void*>(PackVerdict(verdict, epochA, epochB));
    }
    if (!verdict.solve)
        return;
    btCollisionDispatcher::defaultNearCallback(pair, dispatcher, info);
    sim->RecordManifolds(pair, &verdict);
}

PxReal Combine(PxReal a, PxCombineMode::Enum modeA, PxReal b, PxCombineMode::Enum modeB)
{
    switch (std::max(modeA, modeB))
    {
    case PxCombineMode::eMIN:
        return std::min(a, b);
    case PxCombineMode::eMULTIPLY:
        return a * b;
    case PxCombineMode::eMAX:
        return std::max(a, b);
    default:
        return 0.5f * (a + b);
    }
}

bool MaterialContactCallback(btManifoldPoint& point, const btCollisionObjectWrapper* wrap0, int, int,
                          const btCollisionObjectWrapper* wrap1, int, int)
{
    PxShape* a = KitShape(wrap0->getCollisionShape());
    PxShape* b = KitShape(wrap1->getCollisionShape());
    if (a == nullptr || b == nullptr)
        return false;
    const PxMaterial* ma = a->GetMaterial();
    const PxMaterial* mb = b->GetMaterial();
    point.m_combinedFriction = Combine(ma->getDynamicFriction(), ma->getFrictionCombineMode(), mb->getDynamicFriction(),
                                       mb->getFrictionCombineMode());
    point.m_combinedRestitution = Combine(ma->getRestitution(), ma->getRestitutionCombineMode(), mb->getRestitution(),
                                          mb->getRestitutionCombineMode());
    return true;
}

PxFilterObjectAttributes Attributes(const PxShape& shape)
{
    const PxRigidActor& actor = *shape.getActor();
    PxFilterObjectAttributes attributes = actor.getType() == PxActorType::eRIGID_DYNAMIC
                                              ? PxFilterObjectAttributes(PxFilterObjectType::eRIGID_DYNAMIC)
                                              : PxFilterObjectAttributes(PxFilterObjectType::eRIGID_STATIC);
    if (actor.getType() == PxActorType::eRIGID_DYNAMIC && !actor.IsSimulated())
        attributes |= PxFilterObjectFlag::eKINEMATIC;
    if (shape.getFlags() & PxShapeFlag::eTRIGGER_SHAPE)
        attributes |= PxFilterObjectFlag::eTRIGGER;
    return attributes;
}
} // namespace

btOverlapFilterCallback* CreateActorOverlapFilter()
{
    return KitNew<ActorOverlapFilter>();
}

void InstallKitNearCallback(btCollisionDispatcher& dispatcher)
{
    dispatcher.setNearCallback(KitNearCallback);
}

void SetSteppingSimulation(SceneSimulation* simulation)
{
    t_Stepping = simulation;
}

// Bullet's pair callbacks are process-wide; they pass shapes that are not the kit's straight on.
void InstallKitPairCallbacks()
{
    gCompoundCompoundChildShapePairCallback = ShapePairCallback;
    gCompoundChildShapePairCallback = ShapePairCallback;
    gContactAddedCallback = MaterialContactCallback;
}

const FilterVerdict* SceneSimulation::LookUpVerdict(const PxShape& a, const PxShape& b)
{
    FilterVerdict* verdict = verdicts.find(ShapePairKey(a.GetSerial(), b.GetSerial()));
    if (verdict == nullptr)
        return nullptr;
    const PxShape& low = a.GetSerial() < b.GetSerial() ? a : b;
    const PxShape& high = a.GetSerial() < b.GetSerial() ? b : a;
    if (verdict->epochLow != low.GetFilterEpoch() || verdict->epochHigh != high.GetFilterEpoch())
        return nullptr;
    verdict->lastUsedStep = stepCount;
    return verdict;
}

// The shader sees the pair in creation order, the older shape first, so the same scene is filtered
// the same way on every run.
static FilterVerdict RunShader(SceneSimulation& sim, const PxShape& low, const PxShape& high)
{
    PxPairFlags pairFlags = 0;
    PxFilterFlags filterFlags = sim.shader(Attributes(low), low.getSimulationFilterData(), Attributes(high),
                                           high.getSimulationFilterData(), pairFlags, sim.shaderData, sim.shaderDataSize);
    FilterVerdict verdict;
    verdict.epochLow = low.GetFilterEpoch();
    verdict.epochHigh = high.GetFilterEpoch();
    verdict.lastUsedStep = sim.stepCount;
    verdict.pairFlags = pairFlags;
    verdict.keep = (filterFlags & (PxFilterFlag::eKILL | PxFilterFlag::eSUPPRESS)) == 0;
    verdict.solve = verdict.keep && (pairFlags & PxPairFlag::eSOLVE_CONTACT) &&
                    (pairFlags & (PxPairFlag::eDETECT_DISCRETE_CONTACT | PxPairFlag::eDETECT_CCD_CONTACT));
    return verdict;
}

const FilterVerdict* SceneSimulation::SimulationVerdict(PxShape& a, PxShape& b)
{
    // Only simulation shapes collide, and only when one side is a simulated body.
    if ((a.getFlags() & PxShapeFlag::eSIMULATION_SHAPE) == 0 || (b.getFlags() & PxShapeFlag::eSIMULATION_SHAPE) == 0)
        return nullptr;
    if (!a.getActor()->IsSimulated() && !b.getActor()->IsSimulated())
        return nullptr;
    // Triangle meshes and height fields have no inside for the solver to push a body out of.
    if ((!HasInside(a) && a.getActor()->IsSimulated()) || (!HasInside(b) && b.getActor()->IsSimulated()))
        return nullptr;
    if (const FilterVerdict* cached = LookUpVerdict(a, b))
        return cached;
    const PxShape& low = a.GetSerial() < b.GetSerial() ? a : b;
    const PxShape& high = a.GetSerial() < b.GetSerial() ? b : a;
    ShapePairKey key(a.GetSerial(), b.GetSerial());
    verdicts.insert(key, RunShader(*this, low, high));
    return verdicts.find(key);
}

const FilterVerdict* SceneSimulation::TriggerVerdict(PxShape& trigger, PxShape& other)
{
    if (const FilterVerdict* cached = LookUpVerdict(trigger, other))
        return cached;
    const PxShape& low = trigger.GetSerial() < other.GetSerial() ? trigger : other;
    const PxShape& high = trigger.GetSerial() < other.GetSerial() ? other : trigger;
    ShapePairKey key(trigger.GetSerial(), other.GetSerial());
    FilterVerdict verdict = RunShader(*this, low, high);
    verdict.solve = false;
    verdicts.insert(key, verdict);
    return verdicts.find(key);
}

// Verdicts of pairs that have not met for 256 steps are dropped: the pair has parted, and a pair that
// meets again is a new pair.
void SceneSimulation::PruneVerdicts()
{
    btAlignedObjectArray<ShapePairKey> stale;
    for (int i = 0; i < verdicts.size(); ++i)
    {
        const FilterVerdict* verdict = verdicts.getAtIndex(i);
        if (stepCount - verdict->lastUsedStep > 256)
            stale.push_back(verdicts.getKeyAtIndex(i));
    }
    for (int i = 0; i < stale.size(); ++i)
        verdicts.remove(stale[i]);
}

PxFilterFlags PxDefaultSimulationFilterShader(PxFilterObjectAttributes attributes0, PxFilterData,
                                              PxFilterObjectAttributes attributes1, PxFilterData, PxPairFlags& pairFlags,
                                              const void*, PxU32)
{
    if ((attributes0 | attributes1) & PxFilterObjectFlag::eTRIGGER)
        pairFlags = PxPairFlag::eNOTIFY_TOUCH_FOUND | PxPairFlag::eNOTIFY_TOUCH_LOST;
    else
        pairFlags = PxPairFlag::eSOLVE_CONTACT | PxPairFlag::eDETECT_DISCRETE_CONTACT;
    return PxFilterFlag::eDEFAULT;
}
