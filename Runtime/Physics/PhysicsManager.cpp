/*
 * Owns the physics kit's process-wide objects and the manager that holds the project's physics
 * settings. InitializePhysicsKit creates foundation, physics, cooking and scene in that order, and
 * CleanupPhysicsKit releases them with the foundation last. The scene starts with built-in values;
 * PhysicsManager::Awake then writes the stored gravity, bounce threshold and default material over
 * them. After a scene unload an empty physics scene is replaced by a fresh one and the manager is
 * awakened again to restore its settings. The kit may fail to start, so code here tests the static
 * pointers before using them.
 */
#include "Runtime/Physics/PhysicsManager.h"
#include "Runtime/Physics/PhysicsModule.h"
#include "Runtime/Physics/PhysXRaycast.h"

#include <algorithm>
#include <cmath>

#include "Runtime/Core/Memory/ScratchString.h"
#include "Runtime/Core/Utilities/Logging.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/ClassTable.h"
#include "Runtime/Objects/GlobalCallbacks.h"
#include "Runtime/Objects/ManagerSlots.h"
#include "Runtime/Objects/Messages.h"
#include "Runtime/Objects/Transform/MathSerializeTraits.h"
#include "Runtime/Physics/CharacterController.h"
#include "Runtime/Physics/Collider.h"
#include "Runtime/Physics/ErrorStream.h"
#include "Runtime/Physics/NovodexAllocator.h"
#include "Runtime/Physics/PhysicsConversions.h"
#include "Runtime/Physics/PhysicsStep.h"
#include "Runtime/Physics/Cloth.h"
#include "Runtime/Physics/PhysxJobDispatcher.h"
#include "Runtime/Physics/Rigidbody.h"
#include "Runtime/Serialization/FieldRenameTable.h"

namespace
{
// Goes up when the stored fields change; Transfer tells layout 1 apart by one renamed field.
constexpr int kPhysicsManagerLayoutVersion = 2;
// In a row of the matrix a set bit means that the two layers collide, so all ones is the setting
// without exceptions.
constexpr uint32_t kAllLayersCollide = 0xFFFFFFFFu;
constexpr int kMinimumSolverIterations = 1;
constexpr int kMaximumSolverIterations = 100;
const Vector3f kDefaultGravity(0.0f, -9.81f, 0.0f);

// These pointers are null until InitializePhysicsKit succeeds in making each object, and null
// again after CleanupPhysicsKit. They belong to the kit and not to a PhysicsManager, so they
// outlive any single manager.
PxFoundation* s_Foundation = nullptr;
PxPhysics* s_Physics = nullptr;
PxCooking* s_Cooking = nullptr;
PxScene* s_Scene = nullptr;
// Made on demand by GetOrCreateClothScene, and released ahead of the physics scene.
PxScene* s_ClothScene = nullptr;

// Brings a stored matrix to 32 rows: missing rows collide with everything, surplus rows are dropped.
void FitLayerMatrix(dynamic_array<uint32_t>& matrix)
{
    // A stored matrix of 10 rows keeps those and gains rows 10 to 31 with all bits set; one of 40
    // rows keeps the first 32.
    if (matrix.size() != size_t(kPhysicsLayerCount))
        matrix.ResizeWithValue(kPhysicsLayerCount, kAllLayersCollide);
}
} // namespace

PxPhysics* GetPhysicsSDK()
{
    return s_Physics;
}

PxScene* GetPhysicsScene()
{
    return s_Scene;
}

PxCooking* GetPhysicsCooking()
{
    return s_Cooking;
}

// Asks for one material starting at index 0, so the default is simply the first one the kit holds.
// CreatePhysicsScene makes sure there is one. The result is null when the kit did not start or
// holds no material yet.
PxMaterial* GetDefaultKitMaterial()
{
    if (s_Physics == nullptr)
        return nullptr;
    PxMaterial* material = nullptr;
    s_Physics->getMaterials(&material, 1, 0);
    return material;
}

// Dereferences the slot at once, so it is for callers that know a manager exists; others use
// GetPhysicsManagerOrNull.
PhysicsManager& GetPhysicsManager()
{
    return *static_cast<PhysicsManager*>(GetManagerInSlot(kPhysicsManagerSlot));
}

PhysicsManager* GetPhysicsManagerOrNull()
{
    return static_cast<PhysicsManager*>(GetManagerInSlotOrNull(kPhysicsManagerSlot));
}

// ---------------------------------------------------------------------------------------------------
// The manager

PhysicsManager::PhysicsManager(MemoryLabel label, ObjectCreationMode mode)
    : GlobalGameManager(label, mode), m_Gravity(kDefaultGravity), m_SleepThreshold(0.005f),
      m_DefaultContactOffset(0.01f), m_BounceThreshold(2.0f), m_QueriesHitTriggers(true),
      m_EnableAdaptiveForce(false), m_TransformMessagesEnabled(true), m_SolverIterationCount(6),
      m_ColliderClassIDs(label), m_LayerCollisionMatrix(label), m_AccumulatedSimulationTime(0.0),
      m_RigidbodyClassRegistered(false), m_TriggerReports(label), m_ContactReports(label), m_BrokenJoints(label),
      m_HitArray(label), m_ClothSkinning(label)
{
    // Makes room for a full set of touches up front.
    m_HitArray.Reserve(kRaycastTouchCapacity);
    m_LayerCollisionMatrix.ResizeWithValue(kPhysicsLayerCount, kAllLayersCollide);
    // Without the kit the manager still holds its default settings, but it knows no collider
    // classes, so SetTransformMessagesEnabled has nothing to switch.
    if (s_Physics == nullptr)
        return;
    UpdateDefaultMaterial();
    if (s_Scene != nullptr)
    {
        // The newest manager takes the callback over from whichever one held it. That is why the
        // destructor and CleanupBeforeDelete first check that the callback is still their own.
        s_Scene->setSimulationEventCallback(nullptr);
        s_Scene->setSimulationEventCallback(this);
    }
    // Kept for SetTransformMessagesEnabled, which switches the message for each of these classes.
    CollectDerivedClassIDs(kClassCollider, m_ColliderClassIDs, true);
    const ClassRecord* rigidbody = FindClassRecord(kClassRigidbody);
    m_RigidbodyClassRegistered = rigidbody != nullptr && rigidbody->factory != nullptr;
}

PhysicsManager::~PhysicsManager()
{
    // A manager deleted without its clean-up must not stay the scene's callback.
    if (s_Scene != nullptr && s_Scene->getSimulationEventCallback() == this)
        s_Scene->setSimulationEventCallback(nullptr);
}

// One function serves reading, writing and remapping. Fields have to keep this order, since a
// format without names depends on it.
template <class TransferFunction>
void PhysicsManager::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(kPhysicsManagerLayoutVersion);
    // A remapping pass deals only with references to other objects, and the default material is
    // the only one here.
    if constexpr (TransferFunction::kIsRemapping)
    {
        transfer.Transfer(m_DefaultMaterial, "m_DefaultMaterial", 0x800);
    }
    else
    {
        const bool kitExists = s_Physics != nullptr;
        transfer.Transfer(m_Gravity, "m_Gravity", 0x200800);
        transfer.Transfer(m_DefaultMaterial, "m_DefaultMaterial", 0x800);
        transfer.Transfer(m_BounceThreshold, "m_BounceThreshold", 0x800);

        // This value and the next two go through locals: a write sends the member's value out,
        // while a read leaves the member alone until the checks below have run.
        float sleepThreshold = m_SleepThreshold;
        transfer.Transfer(sleepThreshold, "m_SleepThreshold");
        float contactOffset = m_DefaultContactOffset;
        transfer.Transfer(contactOffset, "m_DefaultContactOffset");
        int32_t solverIterations = m_SolverIterationCount;
        transfer.Transfer(solverIterations, "m_SolverIterationCount");

        bool firstLayout = false;
        // In data of layout 1 this flag is stored under the older name. Only SafeReader can ask
        // for the file's version, so the other transfer types use the current name.
        if constexpr (std::is_same_v<TransferFunction, SafeReader>)
            firstLayout = transfer.FileVersionEquals(1);
        transfer.Transfer(m_QueriesHitTriggers, firstLayout ? "m_RaycastsHitTriggers" : "m_QueriesHitTriggers");
        transfer.Transfer(m_EnableAdaptiveForce, "m_EnableAdaptiveForce");
        // Two one-byte flags come before this; the padding puts the matrix that follows back on
        // its boundary.
        transfer.Align();
        transfer.Transfer(m_LayerCollisionMatrix, "m_LayerCollisionMatrix", 1);

        if constexpr (TransferFunction::kIsReading)
        {
            // Without the kit these two keep their earlier values, although the fields are still
            // consumed from the stream.
            if (kitExists)
            {
                m_SleepThreshold = sleepThreshold;
                m_SolverIterationCount =
                    std::clamp(solverIterations, kMinimumSolverIterations, kMaximumSolverIterations);
            }
            // Goes through the setter so that a stored offset of zero or less is reported and the
            // earlier one stays.
            SetDefaultContactOffset(contactOffset);
            // GetIgnoreLayerCollision indexes rows 0 to 31 without looking at the size, so the
            // matrix must have all 32 rows after a read.
            FitLayerMatrix(m_LayerCollisionMatrix);
        }
    }
}
ZENTU_IMPLEMENT_OBJECT_TRANSFERS(PhysicsManager)

void PhysicsManager::Awake(AwakeMode mode)
{
    Super::Awake(mode);
    // Reading changes only members; this is where gravity and bounce threshold reach the scene.
    // ResetPhysicsScene relies on it to set up a new scene.
    if (s_Scene != nullptr)
    {
        s_Scene->setGravity(ToPx(m_Gravity));
        s_Scene->setBounceThresholdVelocity(m_BounceThreshold);
    }
    if (s_Physics != nullptr && GetManagerInSlotOrNull(kPhysicsManagerSlot) != nullptr)
        UpdateDefaultMaterial();
}

void PhysicsManager::Reset()
{
    Super::Reset();
    // Done before the kit check, so recorded pairs go even when there is no kit.
    ClearTriggerPairs();
    if (s_Physics == nullptr)
        return;
    m_Gravity = kDefaultGravity;
    m_BounceThreshold = 2.0f;
    // Rows already there keep their values; a short matrix gains rows that collide with everything.
    if (m_LayerCollisionMatrix.size() < size_t(kPhysicsLayerCount))
        m_LayerCollisionMatrix.ResizeWithValue(kPhysicsLayerCount, kAllLayersCollide);
    else
        m_LayerCollisionMatrix.resize_uninitialized(kPhysicsLayerCount);
    m_SolverIterationCount = 6;
}

void PhysicsManager::CleanupBeforeDelete()
{
    // The links live inside bodies and colliders that may outlive the manager, so they are taken
    // out before the list heads inside it disappear.
    m_InterpolationList.UnlinkAll();
    for (IntrusiveList<Rigidbody>& list : m_DepthLists)
        list.UnlinkAll();
    m_PendingColliderErrors.UnlinkAll();
    if (s_Scene != nullptr && s_Scene->getSimulationEventCallback() == this)
        s_Scene->setSimulationEventCallback(nullptr);
    Super::CleanupBeforeDelete();
}

// Gives the kit's first material the values of the material named in the settings, or plain
// defaults when that reference does not resolve. It changes the kit material in place, so shapes
// already using it follow along.
void PhysicsManager::UpdateDefaultMaterial()
{
    PxMaterial* material = GetDefaultKitMaterial();
    if (material == nullptr)
        return;
    if (PhysicMaterial* physicMaterial = m_DefaultMaterial.Dereference())
    {
        physicMaterial->ApplyToKitMaterial(material);
        return;
    }
    // These replace the 1.0, 1.0 and 0.01 that CreatePhysicsScene sets; the combine modes are left
    // as they are in this case.
    material->setStaticFriction(0.6f);
    material->setDynamicFriction(0.6f);
    material->setRestitution(0.0f);
}

void PhysicsManager::SetDefaultContactOffset(float offset)
{
    if (s_Physics == nullptr)
        return;
    // The negated test turns away NaN along with zero and negative offsets.
    if (!(offset > 0.0f))
    {
        ErrorString("The default contact offset must be greater than zero");
        return;
    }
    m_DefaultContactOffset = offset;
}

bool PhysicsManager::GetIgnoreLayerCollision(int a, int b) const
{
    // Checked before the shift and the index, since both are valid only for 0 to 31; a bad number
    // is reported and answered with "not ignored".
    if (a < 0 || a >= kPhysicsLayerCount || b < 0 || b >= kPhysicsLayerCount)
    {
        ErrorString(FormatToScratchString("layer numbers must be between 0 and %d", kPhysicsLayerCount - 1).c_str());
        return false;
    }
    // Row a, bit b: with row 8 equal to 0xFFFFFDFF, bit 9 is clear, so layers 8 and 9 ignore each
    // other.
    return (m_LayerCollisionMatrix[a] & (1u << b)) == 0;
}

bool IsFilterPairIgnored(const PxFilterData& a, const PxFilterData& b)
{
    // Words 1 and 3 of the filter data together lead back to the shape's collider. A shape without
    // one is never ignored here.
    Collider* first = ColliderFromFilterData(a.word1, a.word3);
    Collider* second = ColliderFromFilterData(b.word1, b.word3);
    if (first == nullptr || second == nullptr)
        return false;
    return first->IsIgnoringCollision(second);
}

// Bodies are kept in one list per depth in the hierarchy. The last list takes everything at its
// own depth or deeper, with an error logged, and a negative depth goes into the first.
void PhysicsManager::LinkRigidbodyAtDepth(int depth, IntrusiveListNode<Rigidbody>& link)
{
    if (depth >= kRigidbodyDepthListCount - 1)
    {
        ErrorString("Too deep hierarchy to perform rigidbody ordering. Nested rigidbodies might look strange");
        depth = kRigidbodyDepthListCount - 1;
    }
    m_DepthLists[std::max(depth, 0)].PushBack(link);
}

void PhysicsManager::SetTransformMessagesEnabled(bool enabled)
{
    if (MessageHandler* table = GetMessageHandlerTable())
    {
        for (int32_t classID : m_ColliderClassIDs)
            table->SetMessageCallbackEnabled(kOnTransformChanged.messageID, classID, enabled);
    }
    // Remembered even when there is no message table to switch.
    m_TransformMessagesEnabled = enabled;
}

// ---------------------------------------------------------------------------------------------------
// The kit

void CreatePhysicsScene(bool adaptiveForce)
{
    if (s_Physics == nullptr)
        return;
    const PxTolerancesScale& scale = s_Physics->getTolerancesScale();
    PxSceneDesc desc(scale);
    desc.gravity = ToPx(kDefaultGravity);
    desc.simulationEventCallback = nullptr;
    desc.filterShader = &ColliderSimulationFilterShader;
    // Lengths and speeds follow the kit's scale. With the length 1 and speed 10 set in
    // InitializePhysicsKit, this margin is 0.01 and the bounce threshold is 0.2 * 10 = 2, the
    // manager's own default.
    desc.meshContactMargin = 0.01f * scale.length;
    desc.frictionType = 0;
    desc.contactCorrelationDistance = 0.025f * scale.length;
    desc.bounceThresholdVelocity = 0.2f * scale.speed;
    desc.frictionOffsetThreshold = 0.04f * scale.length;
    // Gives 4 without adaptive force and 20 with it. Creation is the point where the setting
    // enters, so changing it means building a new scene.
    desc.flags = 4u | (adaptiveForce ? 16u : 0u);
    desc.cpuDispatcher = &GetPhysxJobDispatcher();
    desc.staticStructure = 1;
    desc.dynamicStructure = 1;
    desc.dynamicTreeRebuildRateHint = 100;
    desc.solverBatchSize = 128;
    desc.nbContactDataBlocks = 0;
    desc.maxNbContactDataBlocks = 65536;
    desc.contactReportStreamBufferSize = 8192;
    desc.ccdMaxPasses = 1;
    desc.simulationOrder = 0;
    // 0x3ECCCCCC: the seconds a body at rest stays awake.
    desc.wakeCounterResetValue = 0.39999998f;

    s_Scene = s_Physics->createScene(desc);
    if (s_Scene != nullptr)
        s_Scene->setGravity(ToPx(kDefaultGravity));
    s_ClothScene = nullptr;

    // On a rebuild the material from the earlier scene is still there, since materials belong to
    // the kit and not to a scene; it is set back and not created twice.
    if (PxMaterial* material = GetDefaultKitMaterial())
    {
        material->setStaticFriction(1.0f);
        material->setDynamicFriction(1.0f);
        material->setRestitution(0.01f);
    }
    else
    {
        // The result need not be stored: as the first material it is what GetDefaultKitMaterial
        // finds from now on.
        s_Physics->createMaterial(1.0f, 1.0f, 0.01f);
    }
}

// Never creates the scene, so it suits callers that have work only when cloth already exists.
PxScene* GetClothScene()
{
    return s_ClothScene;
}

// Makes the cloth scene on first use and returns the same one afterwards. The result is null
// without the kit or when creation fails; in the latter case the next call tries again.
PxScene* GetOrCreateClothScene()
{
    if (s_ClothScene != nullptr || s_Physics == nullptr)
        return s_ClothScene;
    // The physics scene's values, but cloth falls under the gravity it is given, filters nothing of its
    // own and raises no scene flags.
    const PxTolerancesScale& scale = s_Physics->getTolerancesScale();
    PxSceneDesc desc(scale);
    desc.gravity = PxVec3(0, 0, 0);
    desc.filterShader = &PxDefaultSimulationFilterShader;
    desc.meshContactMargin = 0.01f * scale.length;
    desc.contactCorrelationDistance = 0.025f * scale.length;
    desc.bounceThresholdVelocity = 0.2f * scale.speed;
    desc.frictionOffsetThreshold = 0.04f * scale.length;
    desc.flags = 0;
    desc.cpuDispatcher = &GetPhysxJobDispatcher();
    desc.wakeCounterResetValue = 0.39999998f;
    s_ClothScene = s_Physics->createScene(desc);
    PhysicsManager* manager = GetPhysicsManagerOrNull();
    // The scene was described with zero gravity; it gets the manager's here, or the default when
    // no manager exists.
    if (s_ClothScene != nullptr)
        s_ClothScene->setGravity(ToPx(manager != nullptr ? manager->GetGravity() : kDefaultGravity));
    return s_ClothScene;
}

void ReleaseClothScene()
{
    if (s_ClothScene == nullptr)
        return;
    // Waits for a running step to end, because a scene must not be released while it simulates.
    s_ClothScene->fetchResults(true);
    // The scene would take its cloth actors with it behind their components' backs; each component
    // releases its own (and its fabric) and forgets it first.
    PxU32 count = s_ClothScene->getNbActors(PxActorTypeSelectionFlag::eCLOTH);
    dynamic_array<PxActor*> actors(size_t(count), kMemTempAlloc);
    // The actors are copied into a separate array first, as releasing a cloth takes its actor out
    // of the scene during the loop.
    s_ClothScene->getActors(PxActorTypeSelectionFlag::eCLOTH, actors.data(), count);
    for (PxActor* actor : actors)
        if (actor->userData != nullptr)
            static_cast<Cloth*>(actor->userData)->ReleaseCloth();
    s_ClothScene->release();
    s_ClothScene = nullptr;
}

// Cloth goes first. Safe to call twice, since the pointers are cleared.
void ReleasePhysicsScene()
{
    ReleaseClothScene();
    if (s_Scene != nullptr)
    {
        s_Scene->release();
        s_Scene = nullptr;
    }
}

// Swaps an empty scene for a new one and puts the manager's settings back on it. It does nothing
// if a rigid actor remains, because that actor would lose its scene.
void ResetPhysicsScene(PhysicsManager& manager)
{
    if (s_Physics == nullptr || s_Scene == nullptr)
        return;
    s_Scene->fetchResults(true);
    if (s_Scene->getNbActors(PxActorTypeSelectionFlag::eRIGID_DYNAMIC) != 0 ||
        s_Scene->getNbActors(PxActorTypeSelectionFlag::eRIGID_STATIC) != 0)
        return;
    // Physic materials would release their kit materials here and awake again after; this build
    // registers no physic material class, so none exist.
    s_Scene->setSimulationEventCallback(nullptr);
    ReleasePhysicsScene();
    manager.ClearTriggerPairs();
    // InitializePhysicsKit builds its scene with adaptive force off; the manager's stored setting
    // gets into the scene flags through this call.
    CreatePhysicsScene(manager.GetEnableAdaptiveForce());
    // The scene had no actors, so the old manager had no controllers left on it.
    RecreateControllerManager();
    if (s_Scene != nullptr)
    {
        s_Scene->setSimulationEventCallback(nullptr);
        s_Scene->setSimulationEventCallback(&manager);
    }
    // Writes gravity, bounce threshold and default material again, as CreatePhysicsScene has just
    // set the built-in values.
    manager.Awake(kAwakeDefault);
}

void RecreatePhysicsSceneCallback()
{
    if (PhysicsManager* manager = GetPhysicsManagerOrNull())
        ResetPhysicsScene(*manager);
}

void InitializePhysicsKit()
{
    // Lets data stored under the first spelling fill the second; it has to be registered before a
    // manager is read.
    RegisterRenamedField("PhysicsManager", "m_BounceTreshold", "m_BounceThreshold");
    // Published before the kit starts, so that its callers find it even when the kit cannot start.
    CreatePhysXRaycast();
    CreatePhysicsModule();

    s_Foundation = PxCreateFoundation(PX_PHYSICS_VERSION, GetNovodexAllocator(), GetErrorStream());
    if (s_Foundation == nullptr)
        ErrorString("Couldn't load physics");
    if (s_Foundation != nullptr)
    {
        // The scale is fixed when the physics object is made, and the cooking parameters and both
        // scenes take theirs from it.
        PxTolerancesScale scale;
        scale.length = 1.0f;
        scale.mass = 1000.0f;
        scale.speed = 10.0f;
        s_Physics = PxCreatePhysics(PX_PHYSICS_VERSION, *s_Foundation, scale, false, nullptr);
    }
    if (s_Physics == nullptr)
        ErrorString("Couldn't load physics");
    if (s_Physics != nullptr)
    {
        if (!PxInitExtensions(*s_Physics))
            ErrorString("PxInitExtensions failed!");
        PxCookingParams params(s_Physics->getTolerancesScale());
        params.targetPlatform = PxPlatform::eARM;
        params.suppressTriangleMeshRemapTable = false;
        params.buildTriangleAdjacencies = false;
        params.meshPreprocessParams = 0;
        params.meshCookingHint = PxMeshCookingHint::eSIM_PERFORMANCE;
        params.meshWeldTolerance = 0.0f;
        params.meshSizePerformanceTradeOff = 0.55f;
        s_Cooking = PxCreateCooking(PX_PHYSICS_VERSION, *s_Foundation, params);
        // Comes before the controller manager, which works on this scene. Adaptive force is off
        // because no settings have been read yet.
        CreatePhysicsScene(false);
        CreateControllerManager();
    }
    // The hooks and the callback are installed even when the kit failed; ResetPhysicsScene returns
    // early in that case.
    InstallPhysicsPlayerLoopHooks();
    InstallClothSkinningHooks();
    GetGlobalCallbacks().afterSceneUnloaded.Register(&RecreatePhysicsSceneCallback);
}

void CleanupPhysicsKit()
{
    // Unregistered first, so that no scene unload can start a rebuild while the kit is coming
    // down.
    GetGlobalCallbacks().afterSceneUnloaded.Unregister(&RecreatePhysicsSceneCallback);
    RemoveClothSkinningHooks();
    DestroyPhysicsModule();
    DestroyPhysXRaycast();
    if (s_Physics != nullptr)
    {
        if (s_Scene != nullptr)
            s_Scene->setSimulationEventCallback(nullptr);
        // Controllers keep actors in the scene, so their manager goes before it.
        ReleaseControllerManager();
        ReleasePhysicsScene();
        if (s_Cooking != nullptr)
            s_Cooking->release();
        s_Cooking = nullptr;
        // The extensions need the physics object, so they close while it still exists.
        PxCloseExtensions();
        s_Physics->release();
        s_Physics = nullptr;
    }
    // Last, because physics and cooking were both created from the foundation. It stands outside
    // the block above, as the foundation can exist when creating the physics object failed.
    if (s_Foundation != nullptr)
        s_Foundation->release();
    s_Foundation = nullptr;
}

void AttachPhysicsManagerClass()
{
    // Ties the kit's life to the class: the registry gets the factory and instance size along with
    // the functions that start and stop the kit.
    AttachClassImplementation(kClassPhysicsManager, {&ProduceClassInstance<PhysicsManager>, int(sizeof(PhysicsManager)),
                                                     &InitializePhysicsKit, nullptr, &CleanupPhysicsKit});
}
