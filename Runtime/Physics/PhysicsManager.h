#pragma once
// PhysicsManager: the project-wide physics settings (manager slot 9, read from the main data file) and
// the engine's connection to the physics kit.
//
// The kit itself is process-wide state started by the class's initialise callback
// (InitializePhysicsKit: foundation, physics object, extensions, cooking, the one physics scene, the
// player-loop hooks) and shut down by its cleanup callback. A kit that could not start leaves
// GetPhysicsSDK() null, and every physics operation then does nothing.
//
// The manager keeps the serialized settings, pushes them into the scene and into new bodies and
// shapes, answers the filters' layer and ignored-pair questions, and holds the per-step lists the
// fixed step walks (PhysicsStep.h): interpolation records, 64 hierarchy-depth lists of rigid bodies and
// the queued collider errors. It is the scene's simulation-event callback.
//
// Main thread only; the kit's simulation runs on the job system between simulate and fetchResults,
// and its event callbacks arrive inside fetchResults on the main thread.
#include <cstdint>

#include "Platform/Physics/PhysicsKit.h"
#include "Platform/Physics/PxCooking.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Core/Memory/EngineString.h"
#include "Runtime/Core/Memory/dynamic_array.h"
#include "Runtime/Objects/GameManager.h"
#include "Runtime/Physics/CollisionReports.h"
#include "Runtime/Physics/PhysicMaterial.h"
#include "Runtime/Core/Utilities/IntrusiveList.h"
#include "Runtime/Player/IRaycast.h"

class Collider;
class Rigidbody;
class SkinnedMeshRenderer;
struct RigidbodyInterpolationRecord;

// A message a collider queued for the next step to log (mesh colliders whose mesh cannot be used). The
// record belongs to its collider; the step logs and unlinks it.
struct PendingColliderError
{
    IntrusiveListNode<PendingColliderError> link{this};
    EngineString message;
    Collider* collider = nullptr;
};

constexpr int kPhysicsLayerCount = 32;
constexpr int kRigidbodyDepthListCount = 64;

class PhysicsManager : public GlobalGameManager, public PxSimulationEventCallback
{
    // Serialized (layout version 2): m_Gravity, m_DefaultMaterial, m_BounceThreshold ("m_BounceTreshold"
    // in older files), m_SleepThreshold, m_DefaultContactOffset, m_SolverIterationCount,
    // m_QueriesHitTriggers ("m_RaycastsHitTriggers" in version 1), m_EnableAdaptiveForce (aligned),
    // m_LayerCollisionMatrix.
    ZENTU_DECLARE_OBJECT_TRANSFERS(PhysicsManager, GlobalGameManager)

public:
    PhysicsManager(MemoryLabel label, ObjectCreationMode mode);
    ~PhysicsManager() override;

    int GetClassIDVirtual() const override { return kClassPhysicsManager; }
    // Pushes gravity and the bounce threshold into the scene, then the default material.
    void Awake(AwakeMode mode) override;
    // Gravity, bounce threshold, the layer matrix's length and the solver count back to their defaults
    // (with the kit only); the other settings keep their values.
    void Reset() override;
    // Unlinks every record of the step lists and leaves the scene's event callback.
    void CleanupBeforeDelete() override;

    // The kit default material takes m_DefaultMaterial's values, or friction 0.6 / 0.6 and bounciness 0.
    void UpdateDefaultMaterial();

    const Vector3f& GetGravity() const { return m_Gravity; }
    float GetSleepThreshold() const { return m_SleepThreshold; }
    float GetBounceThreshold() const { return m_BounceThreshold; }
    float GetDefaultContactOffset() const { return m_DefaultContactOffset; }
    // With the kit: values ≤ 0 (and NaN) are refused with an error. Only shapes made afterwards use it.
    void SetDefaultContactOffset(float offset);
    int GetSolverIterationCount() const { return m_SolverIterationCount; }
    bool GetQueriesHitTriggers() const { return m_QueriesHitTriggers; }
    void SetQueriesHitTriggers(bool hit) { m_QueriesHitTriggers = hit; }
    bool GetEnableAdaptiveForce() const { return m_EnableAdaptiveForce; }
    int GetDefaultMaterialID() const { return m_DefaultMaterial.GetInstanceID(); }

    // True when layers a and b must not collide: bit b of row a is clear (row b is not consulted).
    // Layers outside 0..31 are logged and answer false.
    bool GetIgnoreLayerCollision(int a, int b) const;
    uint32_t GetLayerCollisionRow(int layer) const { return m_LayerCollisionMatrix[layer]; }
    // Tests and tools; the running game never changes the matrix.
    void SetLayerCollisionRow(int layer, uint32_t row) { m_LayerCollisionMatrix[layer] = row; }
    int GetLayerCollisionMatrixSize() const { return int(m_LayerCollisionMatrix.size()); }

    // --- The fixed step's lists (PhysicsStep.h) ---
    // Files the body's link at depth (63 for anything deeper, with an error), at the back.
    void LinkRigidbodyAtDepth(int depth, IntrusiveListNode<Rigidbody>& link);
    void LinkInterpolationRecord(IntrusiveListNode<RigidbodyInterpolationRecord>& link) { m_InterpolationList.PushBack(link); }
    void QueueColliderError(PendingColliderError& record) { m_PendingColliderErrors.PushBack(record.link); }
    // Turns the colliders' transform-change messages on or off in the message table (off while the step
    // writes simulated poses into transforms) and stores the flag that rigid bodies consult.
    void SetTransformMessagesEnabled(bool enabled);
    bool GetTransformMessagesEnabled() const { return m_TransformMessagesEnabled; }
    double GetAccumulatedSimulationTime() const { return m_AccumulatedSimulationTime; }
    bool IsRigidbodyClassRegistered() const { return m_RigidbodyClassRegistered; }

    IntrusiveList<RigidbodyInterpolationRecord>& GetInterpolationList() { return m_InterpolationList; }
    IntrusiveList<Rigidbody>& GetDepthList(int depth) { return m_DepthLists[depth]; }
    // The renderers the late-frame cloth pass skinned, until their vertices are written.
    dynamic_array<SkinnedMeshRenderer*>& GetClothSkinningList() { return m_ClothSkinning; }
    IntrusiveList<PendingColliderError>& GetPendingColliderErrors() { return m_PendingColliderErrors; }
    void AddSimulationTime(float dt) { m_AccumulatedSimulationTime += double(dt); }

    // --- Kit events (CollisionReports.cpp) ---
    // The scene's callbacks only buffer their reports; ProcessSimulationEvents delivers them.
    virtual void OnKitTrigger(PxTriggerPair* pairs, PxU32 count);
    virtual void OnKitContact(const PxContactPairHeader& header, const PxContactPair* pairs, PxU32 count);
    virtual void OnKitConstraintBreak(PxConstraintInfo* constraints, PxU32 count);
    void onConstraintBreak(PxConstraintInfo* constraints, PxU32 count) override { OnKitConstraintBreak(constraints, count); }
    void onWake(PxActor**, PxU32) override {}
    void onSleep(PxActor**, PxU32) override {}
    void onContact(const PxContactPairHeader& header, const PxContactPair* pairs, PxU32 count) override
    {
        OnKitContact(header, pairs, count);
    }
    void onTrigger(PxTriggerPair* pairs, PxU32 count) override { OnKitTrigger(pairs, count); }

    // Sends the buffered trigger, stay, contact and broken-joint messages, with immediate destruction
    // refused meanwhile; the buffers are empty afterwards.
    void ProcessSimulationEvents();
    // The last of those passes: "OnJointBreak" (the breaking force's length) to each broken joint's
    // active game object, then the joint is destroyed.
    void ProcessBrokenJoints();
    // The collider's (or body's) game object gained an "OnTriggerStay" receiver: its silent pairs also
    // go to the stay map.
    void TrackTriggerStayForCollider(Collider* collider);
    void TrackTriggerStayForRigidbody(Rigidbody* body);
    // The collider (or body) was deactivated: its silent pairs are forgotten.
    void ForgetTriggerPairsOfCollider(Collider* collider);
    void ForgetTriggerPairsOfRigidbody(Rigidbody* body);
    // A collider is being deleted: no map may keep it, or the next stay pass would read freed memory.
    void ForgetTriggerPairsOfDeletedCollider(Collider* collider);
    // Both maps emptied (Reset, scene re-creation).
    void ClearTriggerPairs();
    const TriggerPairMap& GetStayPairs() const { return m_StayPairs; }
    const TriggerPairMap& GetSilentPairs() const { return m_SilentPairs; }
    const dynamic_array<TriggerReportRecord>& GetTriggerReports() const { return m_TriggerReports; }
    const dynamic_array<ContactReportRecord>& GetContactReports() const { return m_ContactReports; }
    const dynamic_array<int32_t>& GetBrokenJoints() const { return m_BrokenJoints; }

    // --- Queries (PhysicsQueries.h) ---
    static constexpr PxU32 kRaycastTouchCapacity = 128;
    PxRaycastHit* GetRaycastTouchBuffer() { return m_RaycastTouchBuffer; }
    dynamic_array<RaycastHit>& GetHitArray() { return m_HitArray; }
    // Makes the two colliders' shapes stop (or resume) colliding from the next step; both must have
    // shapes (else an error is logged).
    void IgnoreCollision(Collider& a, Collider& b, bool ignore);

private:
    Vector3f m_Gravity;
    float m_SleepThreshold;
    float m_DefaultContactOffset;
    float m_BounceThreshold;
    bool m_QueriesHitTriggers;
    bool m_EnableAdaptiveForce;
    bool m_TransformMessagesEnabled;
    PPtr<PhysicMaterial> m_DefaultMaterial;
    int32_t m_SolverIterationCount;
    dynamic_array<int32_t> m_ColliderClassIDs;
    IntrusiveList<RigidbodyInterpolationRecord> m_InterpolationList;
    IntrusiveList<Rigidbody> m_DepthLists[kRigidbodyDepthListCount];
    IntrusiveList<PendingColliderError> m_PendingColliderErrors;
    dynamic_array<uint32_t> m_LayerCollisionMatrix;
    double m_AccumulatedSimulationTime;
    bool m_RigidbodyClassRegistered;

    dynamic_array<TriggerReportRecord> m_TriggerReports;
    dynamic_array<ContactReportRecord> m_ContactReports;
    dynamic_array<int32_t> m_BrokenJoints;
    TriggerPairMap m_StayPairs;
    TriggerPairMap m_SilentPairs;
    PxRaycastHit m_RaycastTouchBuffer[kRaycastTouchCapacity];
    dynamic_array<RaycastHit> m_HitArray;
    dynamic_array<SkinnedMeshRenderer*> m_ClothSkinning;
};

ZENTU_OBJECT_CLASS_TRAITS(PhysicsManager)

// The manager of slot 9; GetPhysicsManagerOrNull answers null while the slot is empty.
PhysicsManager& GetPhysicsManager();
PhysicsManager* GetPhysicsManagerOrNull();

// The process-wide kit objects, null when absent.
PxPhysics* GetPhysicsSDK();
PxScene* GetPhysicsScene();
PxCooking* GetPhysicsCooking();
// The physics object's first material: the default material of colliders without their own.
PxMaterial* GetDefaultKitMaterial();

// Class initialise and cleanup callbacks of the manager's class: start and stop the kit.
void InitializePhysicsKit();
void CleanupPhysicsKit();

// Scene life cycle. CreatePhysicsScene also (re)sets the default material to friction 1 / 1 and
// bounciness 0.01 (the manager's Awake overwrites it). ResetPhysicsScene replaces the scene after a
// scene unload, but only when no rigid actor is left in it.
void CreatePhysicsScene(bool adaptiveForce);
// The scene cloth simulates in, made on the first cloth's demand (the physics scene's values with zero
// descriptor gravity, the default filter shader and no flags, then the manager's gravity) and released
// by the late-frame hook once it holds no cloth.
PxScene* GetClothScene();
PxScene* GetOrCreateClothScene();
void ReleaseClothScene();
void ReleasePhysicsScene();
void ResetPhysicsScene(PhysicsManager& manager);
void RecreatePhysicsSceneCallback();

// The simulation filter shader's ignored-pair question: both records name colliders and the first
// ignores the second.
bool IsFilterPairIgnored(const PxFilterData& a, const PxFilterData& b);

// Attaches the class to the class table (called by RegisterPhysicsModuleClasses).
void AttachPhysicsManagerClass();
