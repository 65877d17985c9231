#pragma once
// Private to the kit: what a scene keeps beside its public face. The Bullet world and its parts, the
// filter verdicts of shape pairs, the touching contact and trigger pairs of the last step, and the
// reports waiting for fetchResults.
//
// The simulation task is the only writer of the verdicts, the touching sets and the step's reports
// while a step runs; the main thread touches them only between fetchResults and the next simulate.
#include <LinearMath/btAlignedObjectArray.h>
#include <LinearMath/btHashMap.h>

#include "Platform/Physics/PxScene.h"

class btDefaultCollisionConfiguration;
class btCollisionDispatcher;
class btDbvtBroadphase;
class btSequentialImpulseConstraintSolver;
class btOverlapFilterCallback;
class btPersistentManifold;
struct btBroadphasePair;
class KitWorld;
class PxCloth;

// A shape pair by the creation serials of its two shapes, the lower first.
struct ShapePairKey
{
    PxU64 key;

    ShapePairKey(PxU32 a, PxU32 b) : key(a < b ? (PxU64(a) << 32 | b) : (PxU64(b) << 32 | a)) {}
    unsigned int getHash() const
    {
        PxU64 h = key * 0x9E3779B97F4A7C15ull;
        return static_cast<unsigned int>(h >> 32);
    }
    bool equals(const ShapePairKey& other) const { return key == other.key; }
};

// The filter shader's answer for a pair, valid while both shapes' filter epochs are unchanged.
struct FilterVerdict
{
    PxU32 epochLow = 0;
    PxU32 epochHigh = 0;
    PxU32 lastUsedStep = 0;
    PxPairFlags pairFlags = 0;
    bool keep = false;
    // Detected and solved by the narrowphase.
    bool solve = false;
};

// A touching pair, ordered by (first actor, second actor, first shape, second shape) serials; shapes[i]
// sits on actors[i], the actor with the lower serial first.
struct TouchRecord
{
    PxU64 actorKey;
    PxU64 shapeKey;
    PxRigidActor* actors[2];
    PxShape* shapes[2];
    PxPairFlags pairFlags;
    // Within the contact offsets when the narrowphase ran, and after the step's motion.
    bool touchedDuring;
    bool touchingAfter;
    const btPersistentManifold* manifold;
    bool swapped;
};

// A manifold the narrowphase touched in this step whose pair asked for touch reports.
struct ReportedManifold
{
    const btPersistentManifold* manifold;
    PxPairFlags pairFlags;
};

struct TriggerRecord
{
    // Trigger shape serial above, other shape serial below: the report order.
    PxU64 key;
    PxShape* trigger;
    PxShape* other;
};

// A contact report in the making: the pair and where its points are until fetchResults.
struct PendingContactPair
{
    PxContactPair pair;
    int firstPoint;
    PxU64 actorKey;
    PxRigidActor* actors[2];
};

// The step of a scene as one task: Bullet is built without its thread-safe mode, so one thread runs
// a step. Its release marks the step finished before it hands the continuation on.
class SceneStepTask : public PxLightCpuTask
{
public:
    explicit SceneStepTask(PxScene& scene) : m_Scene(&scene) {}
    void run() override { m_Scene->RunStep(); }
    const char* getName() const override { return "Scene Step"; }
    void release() override
    {
        PxBaseTask* continuation = mCont;
        mCont = nullptr;
        m_Scene->StepFinished();
        if (continuation != nullptr)
            continuation->removeReference();
    }

private:
    PxScene* m_Scene;
};

struct SceneSimulation
{
    explicit SceneSimulation(PxScene& owner, const PxSceneDesc& desc);
    ~SceneSimulation();

    // The verdict for two simulation shapes, from the cache or the filter shader. Simulation task.
    const FilterVerdict* SimulationVerdict(PxShape& a, PxShape& b);
    // The same for a trigger shape and another shape.
    const FilterVerdict* TriggerVerdict(PxShape& trigger, PxShape& other);
    const FilterVerdict* LookUpVerdict(const PxShape& a, const PxShape& b);

    // After Bullet's narrowphase ran for a broadphase pair: keeps its manifolds when the pair reports.
    // verdict is the pair's own when both actors have a single shape, else null.
    void RecordManifolds(btBroadphasePair& pair, const FilterVerdict* verdict);
    void ExtractContacts();
    void RunTriggerPass();
    void PruneVerdicts();
    // After the step: joints past their break limits break and are queued for the report.
    void CheckJointBreaks();
    void DeliverReports(PxSimulationEventCallback* callback);

    PxScene* scene;
    SceneStepTask stepTask;
    btDefaultCollisionConfiguration* configuration = nullptr;
    btCollisionDispatcher* dispatcher = nullptr;
    btDbvtBroadphase* broadphase = nullptr;
    btSequentialImpulseConstraintSolver* solver = nullptr;
    btOverlapFilterCallback* overlapFilter = nullptr;
    KitWorld* world = nullptr;

    PxSimulationFilterShader shader;
    const void* shaderData;
    PxU32 shaderDataSize;

    btHashMap<ShapePairKey, FilterVerdict> verdicts;
    PxU32 stepCount = 0;
    PxReal dt = 0;

    btAlignedObjectArray<PxRigidActor*> actors;
    // Cloth actors, stepped after the rigid world in the order they were added.
    btAlignedObjectArray<PxCloth*> cloths;
    btAlignedObjectArray<PxRigidDynamic*> pending;
    btAlignedObjectArray<PxRigidDynamic*> targeted;
    btAlignedObjectArray<PxShape*> triggerShapes;
    bool triggersDirty = true;

    btAlignedObjectArray<ReportedManifold> reported;
    btAlignedObjectArray<btPersistentManifold*> manifoldScratch;
    btAlignedObjectArray<TouchRecord> touching;
    btAlignedObjectArray<TouchRecord> touchingNext;
    btAlignedObjectArray<TriggerRecord> triggerTouching;
    btAlignedObjectArray<TriggerRecord> triggerNext;

    // The step whose motion the broadphase boxes last took in for queries.
    PxU32 queryBoundsStep = ~0u;

    btAlignedObjectArray<PendingContactPair> contactPairs;
    btAlignedObjectArray<PxContactPairPoint> contactPoints;
    btAlignedObjectArray<PxContactPair> deliveredPairs;
    btAlignedObjectArray<PxTriggerPair> triggerReports;
    btAlignedObjectArray<PxTriggerPair> deliveredTriggers;

    btAlignedObjectArray<PxJoint*> joints;
    btAlignedObjectArray<PxConstraintInfo> brokenJoints;
    btAlignedObjectArray<PxConstraintInfo> deliveredBreaks;
};

// Kit shapes carry this in Bullet's user index, so the global Bullet callbacks leave other shapes to
// Bullet's own rules.
constexpr int kKitShapeMark = 0x4B495453;
