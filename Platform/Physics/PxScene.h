#pragma once
// A scene: the actors that simulate together, stepped one fixed interval per simulate.
//
// Stepping: simulate(dt, completionTask) gathers what the main thread wrote since the last step
// (forces, kinematic targets), then hands one simulation task to the scene's CPU dispatcher (Bullet
// is not built thread-safe, so a step is one task). When it has finished the completion task gets its
// last reference and is dispatched too. fetchResults then delivers the step's events to the event
// callback on the calling thread. Between the two the scene must not be touched, except checkResults
// and fetchResults.
//
// Ordering is by creation: actors, shapes and event reports follow creation serials, never addresses,
// so the same calls give the same results on every run and with any number of worker threads.
//
// Main thread.
#include <atomic>

#include "Platform/Physics/PxActor.h"
#include "Platform/Physics/PxFiltering.h"
#include "Platform/Physics/PxQuery.h"
#include "Platform/Physics/PxTask.h"

class PxJoint;
class btTypedConstraint;
class PxPhysics;
struct SceneSimulation;

struct PxTolerancesScale
{
    PxReal length = 1.0f;
    PxReal mass = 1000.0f;
    PxReal speed = 10.0f;
};

class PxSceneDesc
{
public:
    explicit PxSceneDesc(const PxTolerancesScale& scale)
        : bounceThresholdVelocity(0.2f * scale.speed), frictionOffsetThreshold(0.04f * scale.length),
          contactCorrelationDistance(0.025f * scale.length), meshContactMargin(0.01f * scale.length)
    {
    }
    bool isValid() const;

    PxVec3 gravity;
    PxSimulationEventCallback* simulationEventCallback = nullptr;
    PxSimulationFilterShader filterShader = nullptr;
    const void* filterShaderData = nullptr;
    PxU32 filterShaderDataSize = 0;
    PxCpuDispatcher* cpuDispatcher = nullptr;
    PxU32 flags = 0;
    PxReal bounceThresholdVelocity;
    PxReal frictionOffsetThreshold;
    PxReal contactCorrelationDistance;
    PxReal meshContactMargin;
    // Seconds a body at rest stays awake (0.4).
    PxReal wakeCounterResetValue = 0.39999998f;
    // Kept for the host's settings; the kit's broadphase and solver choose their own layouts.
    PxU32 staticStructure = 1;
    PxU32 dynamicStructure = 1;
    PxU32 dynamicTreeRebuildRateHint = 100;
    PxU32 solverBatchSize = 128;
    PxU32 nbContactDataBlocks = 0;
    PxU32 maxNbContactDataBlocks = 65536;
    PxU32 contactReportStreamBufferSize = 8192;
    PxU32 ccdMaxPasses = 1;
    PxU32 simulationOrder = 0;
    PxU32 frictionType = 0;
};

class PxScene
{
public:
    // Actors in a scene are simulated; an actor belongs to at most one scene.
    void addActor(PxActor& actor);
    // Ends the actor's touching trigger pairs (reported with the removed flag); wakeOnLostTouch wakes
    // the bodies it touched.
    void removeActor(PxActor& actor, bool wakeOnLostTouch = true);
    // Actors of the selected types, in the order they were added.
    PxU32 getNbActors(PxActorTypeSelectionFlags types) const;
    PxU32 getActors(PxActorTypeSelectionFlags types, PxActor** buffer, PxU32 bufferSize, PxU32 startIndex = 0) const;

    // elapsedTime must be finite and above 0. completionTask, when given, is dispatched once the step
    // has finished. A simulate while one runs is refused (invalid operation).
    void simulate(PxReal elapsedTime, PxBaseTask* completionTask = nullptr, void* scratchMemBlock = nullptr,
                  PxU32 scratchMemBlockSize = 0, bool controlSimulation = true);
    // True when the step has finished (waiting for it when block).
    bool checkResults(bool block = false);
    // Finishes a step: waits for it when block (else answers false while it runs), then calls the event
    // callback with its reports. False when no step was started.
    bool fetchResults(bool block = false, PxU32* errorState = nullptr);

    void setGravity(const PxVec3& gravity);
    PxVec3 getGravity() const { return m_Gravity; }
    void setBounceThresholdVelocity(PxReal velocity);
    PxReal getBounceThresholdVelocity() const { return m_BounceThreshold; }
    void setSimulationEventCallback(PxSimulationEventCallback* callback) { m_EventCallback = callback; }
    PxSimulationEventCallback* getSimulationEventCallback() const { return m_EventCallback; }
    PxTaskManager* getTaskManager() { return &m_TaskManager; }
    PxCpuDispatcher* getCpuDispatcher() const { return m_TaskManager.getCpuDispatcher(); }
    // The actor's shape pairs are filtered again at the next simulation.
    void resetFiltering(PxActor& actor);
    PxPhysics& getPhysics() const { return *m_Physics; }
    PxReal getWakeCounterResetValue() const { return m_WakeCounterReset; }
    // Releases the scene and every actor still in it.
    void release();

    // Queries (PxQuery.h). unitDir must be of unit length and distance finite and not negative, else
    // the query is refused (invalid parameter) and answers false. True when any hit was kept.
    bool raycast(const PxVec3& origin, const PxVec3& unitDir, PxReal distance, PxRaycastCallback& hitCall,
                 PxHitFlags hitFlags = PxHitFlag::ePOSITION | PxHitFlag::eNORMAL | PxHitFlag::eDISTANCE,
                 const PxQueryFilterData& filterData = PxQueryFilterData(), PxQueryFilterCallback* filterCall = nullptr,
                 const PxQueryCache* cache = nullptr) const;
    // Sweeps a sphere, capsule or box from pose along unitDir, against every shape kind (triangle meshes
    // and height fields from the front of their triangles). A shape touched at the start, or touched
    // there while the motion leads away from it, is not a hit (on meshes: such a triangle), unless
    // hitFlags holds PxHitFlag::eSTART_OVERLAP (see there).
    bool sweep(const PxGeometry& geometry, const PxTransform& pose, const PxVec3& unitDir, PxReal distance,
               PxSweepCallback& hitCall,
               PxHitFlags hitFlags = PxHitFlag::ePOSITION | PxHitFlag::eNORMAL | PxHitFlag::eDISTANCE,
               const PxQueryFilterData& filterData = PxQueryFilterData(), PxQueryFilterCallback* filterCall = nullptr,
               const PxQueryCache* cache = nullptr, PxReal inflation = 0.0f) const;
    // The shapes that touch or overlap the geometry at pose.
    bool overlap(const PxGeometry& geometry, const PxTransform& pose, PxOverlapCallback& hitCall,
                 const PxQueryFilterData& filterData = PxQueryFilterData(),
                 PxQueryFilterCallback* filterCall = nullptr) const;

    // Kit internals.
    PxScene(PxPhysics& physics, const PxSceneDesc& desc);
    ~PxScene();
    static void* operator new(size_t size) noexcept;
    static void operator delete(void* pointer);
    SceneSimulation& GetSimulation() const { return *m_Simulation; }
    bool IsSimulating() const { return m_Simulating; }
    // A shape leaves the scene: its pairs end now.
    void ShapeRemoved(PxShape& shape, bool wakeOnLostTouch);
    // The actor's shapes, their flags or its kind changed: its pairs are found and filtered again.
    void ActorShapesChanged(PxRigidActor& actor);
    // The actor was teleported or its mass frame moved.
    void ActorMoved(PxRigidActor& actor);
    void QueuePending(PxRigidDynamic& body);
    // Joints of this scene, in creation order, and their Bullet constraints in the world (PxJoint.h).
    void JointAdded(PxJoint& joint, btTypedConstraint& constraint);
    void JointRemoved(PxJoint& joint, btTypedConstraint& constraint);
    void RunStep();
    void StepFinished();

private:
    PxPhysics* m_Physics;
    PxTaskManager m_TaskManager;
    PxSimulationEventCallback* m_EventCallback;
    PxVec3 m_Gravity;
    PxReal m_BounceThreshold;
    PxReal m_WakeCounterReset;
    SceneSimulation* m_Simulation = nullptr;
    bool m_Simulating = false;
    std::atomic<bool> m_StepDone{false};
};
