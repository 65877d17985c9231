/*
 * Holds the project's 2D physics settings and carries them into the simulation. Transfer moves the
 * fields to or from stored data, CheckConsistency brings them into range, and Awake pushes gravity
 * into the Box2D world and copies the tuning values, with angles turned into radians, into one
 * static record that GetBox2DTuning exposes. The fields and that record are separate copies, so a
 * changed tuning field shows there after the next ApplyBox2DTuning. The settings class also
 * carries the module's lifetime: InitializeClass creates the 2D manager and installs the hooks,
 * and the shutdown function given at class attachment tears down world and manager.
 */
#include "Runtime/Physics2D/Physics2DSettings.h"

#include <box2d/box2d.h>

#include "Runtime/Core/Memory/ScratchString.h"
#include "Runtime/Core/Utilities/Logging.h"
#include "Runtime/Objects/ClassTable.h"
#include "Runtime/Objects/GlobalCallbacks.h"
#include "Runtime/Objects/ManagerSlots.h"
#include "Runtime/Physics2D/Physics2DManager.h"
#include "Runtime/Serialization/FieldRenameTable.h"

namespace
{
constexpr int kLayoutVersion = 2;
constexpr uint32_t kAllLayersCollide = 0xFFFFFFFFu;
constexpr float kDegreesToRadians = 0.017453292f;
// The lower bound is above zero, so a stored 0 or negative tuning value becomes 0.0001.
constexpr float kMinimumTuning = 0.0001f;
constexpr float kMaximumTuning = 1000000.0f;

// Static storage, so every value is zero until ApplyBox2DTuning first runs.
Box2DTuning s_Tuning;

// NaN passes: neither comparison holds.
void Clamp(float& value, float low, float high)
{
    if (value < low)
        value = low;
    else if (value > high)
        value = high;
}

// Rows already present keep their value and missing ones get all bits set: a stored matrix of 20
// rows gains rows 20 to 31 as 0xFFFFFFFF, and rows past 32 are dropped.
void FitLayerMatrix(dynamic_array<uint32_t>& matrix)
{
    if (matrix.size() != size_t(kPhysics2DLayerCount))
        matrix.ResizeWithValue(kPhysics2DLayerCount, kAllLayersCollide);
}

// The callback goes first, so that no scene unload can call into a world that is being torn down;
// the world goes before the manager.
void ShutdownPhysics2DModule()
{
    GetGlobalCallbacks().afterSceneUnloaded.Unregister(&ResetBox2DWorldIfEmpty);
    ShutdownPhysics2DWorld();
    DestroyPhysics2DManager();
}
} // namespace

// The reference stays valid for the whole run and shows later ApplyBox2DTuning calls, so callers
// need not fetch it again.
const Box2DTuning& GetBox2DTuning()
{
    return s_Tuning;
}

// Dereferences the slot unchecked, so the settings manager must exist; code that may run without
// it uses GetPhysics2DSettingsOrNull.
Physics2DSettings& GetPhysics2DSettings()
{
    return *static_cast<Physics2DSettings*>(GetManagerInSlot(kPhysics2DSettingsSlot));
}

Physics2DSettings* GetPhysics2DSettingsOrNull()
{
    return static_cast<Physics2DSettings*>(GetManagerInSlotOrNull(kPhysics2DSettingsSlot));
}

// The matrix starts empty here, unlike after Reset; GetIgnoreLayerCollision copes with that. The
// other defaults are repeated in Reset, and the two lists must stay in step.
Physics2DSettings::Physics2DSettings(MemoryLabel label, ObjectCreationMode mode)
    : GlobalGameManager(label, mode), m_LayerCollisionMatrix(label), m_Gravity(0.0f, -9.81f), m_VelocityIterations(8),
      m_PositionIterations(3), m_VelocityThreshold(1.0f), m_MaxLinearCorrection(0.2f), m_MaxAngularCorrection(8.0f),
      m_MaxTranslationSpeed(100.0f), m_MaxRotationSpeed(360.0f), m_MinPenetrationForPenalty(0.01f),
      m_BaumgarteScale(0.2f), m_BaumgarteTimeOfImpactScale(0.75f), m_TimeToSleep(0.5f),
      m_LinearSleepTolerance(0.01f), m_AngularSleepTolerance(2.0f), m_QueriesHitTriggers(true),
      m_QueriesStartInColliders(true), m_ChangeStopsCallbacks(false)
{
}

template <class TransferFunction>
void Physics2DSettings::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(kLayoutVersion);
    // A remapping pass deals with object references, and the default material is the one reference
    // this class itself holds.
    if constexpr (TransferFunction::kIsRemapping)
    {
        transfer.Transfer(m_DefaultMaterial, "m_DefaultMaterial");
    }
    else
    {
        // The order of these calls is the stored layout, so moving or inserting a field changes
        // the data format.
        transfer.Transfer(m_Gravity, "m_Gravity", 0x200000);
        transfer.Transfer(m_DefaultMaterial, "m_DefaultMaterial");
        transfer.Transfer(m_VelocityIterations, "m_VelocityIterations");
        transfer.Transfer(m_PositionIterations, "m_PositionIterations");
        transfer.Transfer(m_VelocityThreshold, "m_VelocityThreshold");
        transfer.Transfer(m_MaxLinearCorrection, "m_MaxLinearCorrection");
        transfer.Transfer(m_MaxAngularCorrection, "m_MaxAngularCorrection");
        transfer.Transfer(m_MaxTranslationSpeed, "m_MaxTranslationSpeed");
        transfer.Transfer(m_MaxRotationSpeed, "m_MaxRotationSpeed");
        transfer.Transfer(m_MinPenetrationForPenalty, "m_MinPenetrationForPenalty");
        transfer.Transfer(m_BaumgarteScale, "m_BaumgarteScale");
        transfer.Transfer(m_BaumgarteTimeOfImpactScale, "m_BaumgarteTimeOfImpactScale");
        transfer.Transfer(m_TimeToSleep, "m_TimeToSleep");
        transfer.Transfer(m_LinearSleepTolerance, "m_LinearSleepTolerance");
        transfer.Transfer(m_AngularSleepTolerance, "m_AngularSleepTolerance");

        // Only SafeReader asks for the file's version; all other transfers use the current names.
        bool firstLayout = false;
        if constexpr (std::is_same_v<TransferFunction, SafeReader>)
            firstLayout = transfer.FileVersionEquals(1);
        transfer.Transfer(m_QueriesHitTriggers, firstLayout ? "m_RaycastsHitTriggers" : "m_QueriesHitTriggers");
        transfer.Transfer(m_QueriesStartInColliders,
                          firstLayout ? "m_RaycastsStartInColliders" : "m_QueriesStartInColliders");
        transfer.Transfer(m_ChangeStopsCallbacks, "m_ChangeStopsCallbacks");
        // Pads after the three bools, so that the matrix starts aligned.
        transfer.Align();
        transfer.Transfer(m_LayerCollisionMatrix, "m_LayerCollisionMatrix");
        if constexpr (TransferFunction::kIsReading)
            FitLayerMatrix(m_LayerCollisionMatrix);
    }
}
ZENTU_IMPLEMENT_OBJECT_TRANSFERS(Physics2DSettings)

void Physics2DSettings::Awake(AwakeMode mode)
{
    Super::Awake(mode);
    ApplyGravity();
    ApplyBox2DTuning();
}

void Physics2DSettings::Reset()
{
    Super::Reset();
    m_Gravity = Vector2f(0.0f, -9.81f);
    m_VelocityIterations = 8;
    m_PositionIterations = 3;
    m_VelocityThreshold = 1.0f;
    m_MaxLinearCorrection = 0.2f;
    m_MaxAngularCorrection = 8.0f;
    m_MaxTranslationSpeed = 100.0f;
    m_MaxRotationSpeed = 360.0f;
    m_MinPenetrationForPenalty = 0.01f;
    m_BaumgarteScale = 0.2f;
    m_BaumgarteTimeOfImpactScale = 0.75f;
    m_TimeToSleep = 0.5f;
    m_LinearSleepTolerance = 0.01f;
    m_AngularSleepTolerance = 2.0f;
    m_QueriesHitTriggers = true;
    m_QueriesStartInColliders = true;
    m_ChangeStopsCallbacks = false;
    ApplyBox2DTuning();
    // ResizeWithValue fills only the rows it adds, so the matrix is emptied first; otherwise
    // edited rows would survive the reset.
    m_LayerCollisionMatrix.resize_uninitialized(0);
    m_LayerCollisionMatrix.ResizeWithValue(kPhysics2DLayerCount, kAllLayersCollide);
}

void Physics2DSettings::CheckConsistency()
{
    Super::CheckConsistency();
    if (m_VelocityIterations < 1)
        m_VelocityIterations = 1;
    if (m_PositionIterations < 1)
        m_PositionIterations = 1;
    // m_MinPenetrationForPenalty is left out because its upper limit is 1 and not 1000000. The
    // clamped fields reach the static record at the next ApplyBox2DTuning.
    for (float* value : {&m_VelocityThreshold, &m_MaxLinearCorrection, &m_MaxAngularCorrection,
                         &m_MaxTranslationSpeed, &m_MaxRotationSpeed, &m_BaumgarteScale,
                         &m_BaumgarteTimeOfImpactScale, &m_TimeToSleep, &m_LinearSleepTolerance,
                         &m_AngularSleepTolerance})
        Clamp(*value, kMinimumTuning, kMaximumTuning);
    Clamp(m_MinPenetrationForPenalty, kMinimumTuning, 1.0f);
    FitLayerMatrix(m_LayerCollisionMatrix);
}

void Physics2DSettings::ApplyGravity()
{
    b2World* world = GetBox2DWorld();
    // Without a world there is nothing to update; the value stays in m_Gravity for a later call.
    if (world == nullptr)
        return;
    world->SetGravity(b2Vec2(m_Gravity.x, m_Gravity.y));
    if (m_Gravity.x == 0.0f && m_Gravity.y == 0.0f)
        return;
    // Box2D does not integrate sleeping bodies, so without the wake-up a resting body would ignore
    // the new gravity. Static and kinematic bodies, and those with gravity scale 0, feel no
    // gravity and are left alone.
    for (b2Body* body = world->GetBodyList(); body != nullptr; body = body->GetNext())
        if (body->GetType() == b2_dynamicBody && body->GetGravityScale() != 0.0f && !body->IsAwake())
            body->SetAwake(true);
}

void Physics2DSettings::ApplyBox2DTuning()
{
    s_Tuning.velocityThreshold = m_VelocityThreshold;
    s_Tuning.maxLinearCorrection = m_MaxLinearCorrection;
    s_Tuning.maxAngularCorrection = m_MaxAngularCorrection * kDegreesToRadians;
    s_Tuning.maxTranslation = m_MaxTranslationSpeed;
    s_Tuning.maxTranslationSquared = m_MaxTranslationSpeed * m_MaxTranslationSpeed;
    // Degrees become radians before squaring: 360 gives about 6.283, and the square on the next
    // line about 39.48. The order of these two lines therefore matters.
    s_Tuning.maxRotation = m_MaxRotationSpeed * kDegreesToRadians;
    s_Tuning.maxRotationSquared = s_Tuning.maxRotation * s_Tuning.maxRotation;
    s_Tuning.polygonRadius = m_MinPenetrationForPenalty;
    s_Tuning.baumgarte = m_BaumgarteScale;
    s_Tuning.toiBaumgarte = m_BaumgarteTimeOfImpactScale;
    s_Tuning.timeToSleep = m_TimeToSleep;
    s_Tuning.linearSleepTolerance = m_LinearSleepTolerance;
    s_Tuning.angularSleepTolerance = m_AngularSleepTolerance * kDegreesToRadians;
}

bool Physics2DSettings::GetIgnoreLayerCollision(int a, int b) const
{
    // Guards both the row index and the shift below, since shifting a 32-bit value by 32 or more
    // is undefined.
    if (a < 0 || a >= kPhysics2DLayerCount || b < 0 || b >= kPhysics2DLayerCount)
    {
        ErrorString(FormatToScratchString("Failed GetIgnoreLayerCollision : layer numbers must be between 0 and %d",
                                          kPhysics2DLayerCount - 1)
                        .c_str());
        return false;
    }
    // A manager made from code before Reset has no rows yet: everything collides.
    if (size_t(a) >= m_LayerCollisionMatrix.size())
        return false;
    // For a = 3 and b = 5 this tests bit 0x20 of row 3. Row 5 is not consulted, so whoever changes
    // a pair must write both rows to get the same answer in either order.
    return (m_LayerCollisionMatrix[a] & (1u << b)) == 0;
}

void Physics2DSettings::InitializeClass()
{
    // The module has no start-up list of its own in this engine: it lives exactly as long as the
    // settings class, which every program with 2D physics registers.
    CreatePhysics2DManager();
    // Lets files that store the flag under its older name still fill m_ChangeStopsCallbacks.
    RegisterRenamedField("Physics2DSettings", "m_DeleteStopsCallbacks", "m_ChangeStopsCallbacks");
    GetGlobalCallbacks().afterSceneUnloaded.Register(&ResetBox2DWorldIfEmpty);
    InstallPhysics2DLoopHooks();
}

// Hands the class table the factory, the instance size, and the functions that start and shut down
// the module.
void AttachPhysics2DSettingsClass()
{
    AttachClassImplementation(kClassPhysics2DSettings,
                              {&ProduceClassInstance<Physics2DSettings>, int(sizeof(Physics2DSettings)),
                               &Physics2DSettings::InitializeClass, nullptr, &ShutdownPhysics2DModule});
}
