#pragma once
// QualitySettings: the global manager (slot 11) that holds the project's quality levels, each a
// bundle of the values with which the engine trades picture quality for speed, and the index of the
// level in use. The level is chosen once, when the manager awakes (the stored index, overridden by
// the player preference "ZentuGraphicsQuality"), and applied then and after every scene load that is
// not additive.
//
// Most values are pulled: the render loops, shadows, skinning, particles, reflection probes, tree
// billboards, the player loop's frame timing and the main surface creation read GetCurrent() each time
// they need a value; nothing is cached. Only the texture filtering mode, the texture mip limit and the
// level-of-detail bias and maximum are pushed, by ApplySettings, through the targets those modules
// install (SetQualitySettingsTargets).
//
// Main thread; the shadow-map setup jobs also read the current level's shadowProjection and
// shadowNearPlaneOffset from worker threads, which is safe because nothing changes them while the
// player runs.
#include <cstdint>
#include <vector>

#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Core/Memory/EngineString.h"
#include "Runtime/Objects/GameManager.h"

// One quality level. CheckConsistency keeps the values in the ranges noted.
struct QualitySetting
{
    EngineString name;
    int32_t pixelLightCount;       // 0 and up; per-pixel lights of the forward render loop
    int32_t shadows;               // 0 none, 1 hard only, 2 hard and soft
    int32_t shadowResolution;      // 0..3
    int32_t shadowProjection;      // 0..1, directional-light shadow projection
    int32_t shadowCascades;        // 1, 2 or 4
    float shadowDistance;          // 0 and up
    float shadowNearPlaneOffset;   // 0 and up
    float shadowCascade2Split;
    Vector3f shadowCascade4Split;
    int32_t blendWeights;          // 1, 2 or 4 bone influences in skinning
    int32_t textureQuality;        // 0..10, global mip limit
    int32_t anisotropicTextures;   // 0..3
    int32_t antiAliasing;          // 0, 2, 4 or 8 samples of the main surface
    int32_t vSyncCount;            // 0..2 display refreshes per frame
    bool softParticles;
    bool softVegetation;
    bool realtimeReflectionProbes;
    bool billboardsFaceCameraPosition;
    float lodBias;                 // above 0, else 0
    int32_t maximumLODLevel;       // 0..7
    int32_t particleRaycastBudget; // collision ray casts per frame shared by the particle systems

    // The "Fastest" level's values, named "Fastest".
    QualitySetting();

    static const char* GetTypeString() { return "QualitySetting"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

// The six built-in levels: "Fastest", "Fast", "Simple", "Good", "Beautiful", "Fantastic".
constexpr int kBuiltinQualityLevelCount = 6;
const QualitySetting& GetBuiltinQualityLevel(int index);

// What ApplySettings pushes, and to whom; the texture and level-of-detail modules install it at
// start-up. A null entry (or no table) means that module is absent and the value is not pushed.
struct QualitySettingsTargets
{
    void (*setAnisotropicFilteringMode)(int mode);
    // reapply: apply the limit again to every loaded texture.
    void (*setGlobalMipLimit)(int limit, bool reapply);
    void (*setLODBias)(float bias);
    void (*setMaximumLODLevel)(int level);
};
void SetQualitySettingsTargets(const QualitySettingsTargets* targets);

class QualitySettings : public GlobalGameManager
{
    ZENTU_DECLARE_OBJECT_TRANSFERS(QualitySettings, GlobalGameManager)

public:
    typedef std::vector<QualitySetting> QualitySettingVector;

    QualitySettings(MemoryLabel label, ObjectCreationMode mode);
    int GetClassIDVirtual() const override { return kClassQualitySettings; }

    // The six built-in levels, the last ("Fantastic") current; the stripped LOD bound stays.
    void Reset() override;
    // Silently repairs out-of-range values (an empty list gets a copy of "Good").
    void CheckConsistency() override;
    // Chooses the current level (the preference, else the stored index, clamped) and applies it.
    void Awake(AwakeMode mode) override;

    // Pushes the current level's texture and level-of-detail values.
    void ApplySettings();

    const QualitySetting& GetCurrent() const { return m_QualitySettings[size_t(m_CurrentQuality)]; }
    int GetCurrentIndex() const { return m_CurrentQuality; }
    const QualitySettingVector& GetQualitySettings() const { return m_QualitySettings; }
    // For loading code and tests; CheckConsistency and Awake repair what is stored.
    QualitySettingVector& GetQualitySettingsForEditing() { return m_QualitySettings; }
    void SetCurrentIndexUnchecked(int index) { m_CurrentQuality = index; }
    void SetStrippedMaximumLODLevel(int level) { m_StrippedMaximumLODLevel = level; }

    // Negative values store 0; a NaN is stored as it is.
    void SetShadowDistance(float distance);
    // Stored unchanged, negative values included.
    void SetPixelLightCount(int count);
    float GetCurrentShadowDistance() const { return GetCurrent().shadowDistance; }

private:
    QualitySettingVector m_QualitySettings;
    int32_t m_StrippedMaximumLODLevel;
    int32_t m_CurrentQuality;
};

ZENTU_OBJECT_CLASS_TRAITS(QualitySettings)

// The manager in slot 11; callers that may run without one use the OrNull form.
QualitySettings& GetQualitySettings();
QualitySettings* GetQualitySettingsOrNull();
// The current level's shadow distance of the manager in slot 11.
float QualitySettingsGetCurrentShadowDistance();

// The native sides of the managed QualitySettings properties, and the table the scripting bridge
// registers them from ("ZentuEngine.QualitySettings::get_pixelLightCount" and the three others).
int QualitySettings_Get_PixelLightCount();
void QualitySettings_Set_PixelLightCount(int count);
float QualitySettings_Get_ShadowDistance();
void QualitySettings_Set_ShadowDistance(float distance);
struct QualitySettingsInternalCall
{
    const char* name;
    const void* function;
};
extern const QualitySettingsInternalCall kQualitySettingsInternalCalls[4];

// Attaches the class to the class table (called by RegisterPlayerModuleClasses).
void AttachQualitySettingsClass();

extern const char* const kGraphicsQualityPreference;
