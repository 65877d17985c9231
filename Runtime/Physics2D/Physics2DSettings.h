#pragma once
// Physics2DSettings (class ID 19, global manager slot 16): the project's 2D physics configuration,
// read from the main data file: gravity, the solver's iteration counts, the tuning values of the 2D
// world, the query options, whether a change during contact callbacks stops the remaining callbacks,
// and the 32 x 32 layer collision matrix. Awake pushes gravity into the world and the tuning values
// into Box2DTuning.
//
// Tuning on Debian's Box2D 2.4.1: the library's tuning constants are compiled in; the values are kept
// here (GetBox2DTuning) and applied where the library has a run-time knob: the restitution threshold,
// set on each contact before it is solved. With no 2D body in a scene none of them shows.
//
// Serialized (layout version 2): m_Gravity, m_DefaultMaterial, m_VelocityIterations,
// m_PositionIterations, the eleven tuning floats, m_QueriesHitTriggers and m_QueriesStartInColliders
// ("m_RaycastsHitTriggers" and "m_RaycastsStartInColliders" in version 1), m_ChangeStopsCallbacks
// ("m_DeleteStopsCallbacks" in older files), alignment, m_LayerCollisionMatrix. Stored data is outside
// input: a matrix of another length is brought to 32 rows (missing rows collide with everything), and
// out-of-range values are clamped by CheckConsistency (NaN passes).
//
// Main thread only.
#include <cstdint>

#include "Runtime/Core/Memory/dynamic_array.h"
#include "Runtime/Objects/GameManager.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Objects/Transform/Vector2.h"

// Not a class of this engine: the reference is loaded and remapped, and used nowhere.
class PhysicsMaterial2D;
template <>
struct ObjectClassTraits<PhysicsMaterial2D>
{
    static constexpr int kClassID = kClassObject;
    static const char* GetPPtrTypeString() { return "PPtr<PhysicsMaterial2D>"; }
};

constexpr int kPhysics2DLayerCount = 32;

// The world's tuning values in the library's units (radians, per step).
struct Box2DTuning
{
    float velocityThreshold;
    float maxLinearCorrection;
    float maxAngularCorrection;
    float maxTranslation;
    float maxTranslationSquared;
    float maxRotation;
    float maxRotationSquared;
    float polygonRadius;
    float baumgarte;
    float toiBaumgarte;
    float timeToSleep;
    float linearSleepTolerance;
    float angularSleepTolerance;
};
const Box2DTuning& GetBox2DTuning();

class Physics2DSettings : public GlobalGameManager
{
    ZENTU_DECLARE_OBJECT_TRANSFERS(Physics2DSettings, GlobalGameManager)

public:
    Physics2DSettings(MemoryLabel label, ObjectCreationMode mode);

    int GetClassIDVirtual() const override { return kClassPhysics2DSettings; }
    void Awake(AwakeMode mode) override;
    void Reset() override;
    void CheckConsistency() override;

    // Sets the world's gravity; a non-zero gravity wakes every sleeping dynamic body it pulls on.
    void ApplyGravity();
    void ApplyBox2DTuning();
    // True when layers a and b must not collide (bit b of row a clear). Layers outside 0..31 are
    // logged and answer false.
    bool GetIgnoreLayerCollision(int a, int b) const;
    void SetLayerCollisionRow(int layer, uint32_t row) { m_LayerCollisionMatrix[layer] = row; }

    static void InitializeClass();

    dynamic_array<uint32_t> m_LayerCollisionMatrix;
    PPtr<PhysicsMaterial2D> m_DefaultMaterial;
    Vector2f m_Gravity;
    int32_t m_VelocityIterations;
    int32_t m_PositionIterations;
    float m_VelocityThreshold;
    float m_MaxLinearCorrection;
    float m_MaxAngularCorrection;
    float m_MaxTranslationSpeed;
    float m_MaxRotationSpeed;
    float m_MinPenetrationForPenalty;
    float m_BaumgarteScale;
    float m_BaumgarteTimeOfImpactScale;
    float m_TimeToSleep;
    float m_LinearSleepTolerance;
    float m_AngularSleepTolerance;
    bool m_QueriesHitTriggers;
    bool m_QueriesStartInColliders;
    bool m_ChangeStopsCallbacks;
};

ZENTU_OBJECT_CLASS_TRAITS(Physics2DSettings)

Physics2DSettings& GetPhysics2DSettings();
Physics2DSettings* GetPhysics2DSettingsOrNull();

void AttachPhysics2DSettingsClass();
