/*
 * Holds the list of quality levels and the index of the one in use, and pushes that level's
 * texture and level-of-detail values to the modules that installed targets. A load runs Transfer,
 * which also converts older layouts; CheckConsistency then brings values into range, and Awake
 * settles the index and calls ApplySettings. The built-in table feeds Reset, the replacement for
 * an empty list and the conversion of old data. GetCurrent indexes the list without a check, so
 * the list must be non-empty and the index in range before anything reads or sets a current value.
 */
#include "Runtime/Player/QualitySettings.h"

#include <algorithm>
#include <type_traits>

#include "Runtime/Core/Utilities/Preferences.h"
#include "Runtime/Objects/ClassTable.h"
#include "Runtime/Objects/ManagerSlots.h"
#include "Runtime/Objects/Transform/MathSerializeTraits.h"

const char* const kGraphicsQualityPreference = "ZentuGraphicsQuality";

namespace
{
// Meta flags that stored type trees carry on most quality fields.
constexpr TransferMetaFlags kQualityFieldFlags = 0x800;
// Differs from kQualityFieldFlags in the lowest bit; softVegetation is the one field transferred
// with it.
constexpr TransferMetaFlags kSoftVegetationFlags = 0x801;
// Indices into the built-in levels: 5 is "Fantastic", 3 is "Good" and 2 is "Simple". They depend
// on the order of kBuiltinNames and kBuiltinColumns.
constexpr int kDefaultCurrentQuality = 5;
constexpr int kGoodLevel = 3;
constexpr int kDefaultMobileQuality = 2;

// Borrowed, not owned. While it is null, ApplySettings pushes nothing.
const QualitySettingsTargets* s_Targets = nullptr;

// These strings are also stored field names: layouts up to 3 keep each level under its name, and
// Transfer looks it up with these entries. Changing a string or the order would stop such data
// from being found or put it in the wrong level.
const char* const kBuiltinNames[kBuiltinQualityLevelCount] = {"Fastest", "Fast",      "Simple",
                                                              "Good",    "Beautiful", "Fantastic"};

// One column of the built-in table; the rest of each level is the default record's.
struct BuiltinColumn
{
    int32_t pixelLightCount, shadows, shadowResolution, shadowCascades;
    float shadowDistance;
    int32_t blendWeights, textureQuality, anisotropicTextures, antiAliasing, vSyncCount;
    bool softParticles, qualityFlags;
    float lodBias;
    int32_t particleRaycastBudget;
};

// Values are positional and must follow the member order of BuiltinColumn; rows follow
// kBuiltinNames. The fourth row, "Good", reads as 2 pixel lights, shadows 2, shadow resolution 1,
// 2 cascades, distance 40, 2 bone weights, texture quality 0, anisotropic mode 1, no antialiasing,
// vSync count 1, no soft particles, quality flags on, LOD bias 1.0 and 256 ray casts.
const BuiltinColumn kBuiltinColumns[kBuiltinQualityLevelCount] = {
    {0, 0, 0, 1, 15.0f, 1, 1, 0, 0, 0, false, false, 0.3f, 4},
    {0, 0, 0, 1, 20.0f, 2, 0, 0, 0, 0, false, false, 0.4f, 16},
    {1, 1, 0, 1, 20.0f, 2, 0, 1, 0, 0, false, false, 0.7f, 64},
    {2, 2, 1, 2, 40.0f, 2, 0, 1, 0, 1, false, true, 1.0f, 256},
    {3, 2, 2, 2, 70.0f, 4, 0, 2, 2, 1, true, true, 1.5f, 1024},
    {4, 2, 2, 4, 150.0f, 4, 0, 2, 2, 1, true, true, 2.0f, 4096},
};

std::vector<QualitySetting> MakeBuiltinLevels()
{
    // Each element starts from the default constructor, which supplies what the table lacks:
    // shadowProjection 1, shadowNearPlaneOffset 2, the cascade splits and maximumLODLevel 0.
    std::vector<QualitySetting> levels(kBuiltinQualityLevelCount);
    for (int i = 0; i < kBuiltinQualityLevelCount; ++i)
    {
        const BuiltinColumn& column = kBuiltinColumns[i];
        QualitySetting& level = levels[size_t(i)];
        level.name = kBuiltinNames[i];
        level.pixelLightCount = column.pixelLightCount;
        level.shadows = column.shadows;
        level.shadowResolution = column.shadowResolution;
        level.shadowCascades = column.shadowCascades;
        level.shadowDistance = column.shadowDistance;
        level.blendWeights = column.blendWeights;
        level.textureQuality = column.textureQuality;
        level.anisotropicTextures = column.anisotropicTextures;
        level.antiAliasing = column.antiAliasing;
        level.vSyncCount = column.vSyncCount;
        level.softParticles = column.softParticles;
        // Soft vegetation, realtime reflection probes and camera-facing billboards start together at "Good".
        level.softVegetation = column.qualityFlags;
        level.realtimeReflectionProbes = column.qualityFlags;
        level.billboardsFaceCameraPosition = column.qualityFlags;
        level.lodBias = column.lodBias;
        level.particleRaycastBudget = column.particleRaycastBudget;
    }
    return levels;
}

const std::vector<QualitySetting>& BuiltinLevels()
{
    // Built on the first call and shared from then on, so callers that need to change a level work
    // on a copy.
    static const std::vector<QualitySetting> levels = MakeBuiltinLevels();
    return levels;
}

// Clamps into [low, high] and then maps a value with no meaning (3 cascades, 3 bone weights) to the
// next lower one that has.
int32_t ClampPowerOfTwoUpTo4(int32_t value)
{
    // For example 0 gives 1, 3 gives 2 and 9 gives 4.
    value = std::clamp(value, 1, 4);
    return value == 3 ? 2 : value;
}

// Rounds down to a supported sample count: 1 gives 0, 3 gives 2, 6 gives 4 and 16 gives 8.
// Negative counts give 0.
int32_t SnapAntiAliasing(int32_t samples)
{
    if (samples <= 1)
        return 0;
    if (samples < 4)
        return 2;
    if (samples < 8)
        return 4;
    return 8;
}

// Negative becomes 0; a NaN compares false and stays.
float ClampNegativeToZero(float value)
{
    return value < 0.0f ? 0.0f : value;
}

// Works in place and leaves values already in range unchanged, so running it again has no further
// effect.
void RepairLevel(QualitySetting& level)
{
    level.pixelLightCount = std::max(level.pixelLightCount, 0);
    level.shadows = std::clamp(level.shadows, 0, 2);
    level.shadowResolution = std::clamp(level.shadowResolution, 0, 3);
    level.shadowProjection = std::clamp(level.shadowProjection, 0, 1);
    level.shadowCascades = ClampPowerOfTwoUpTo4(level.shadowCascades);
    level.antiAliasing = SnapAntiAliasing(level.antiAliasing);
    level.shadowDistance = ClampNegativeToZero(level.shadowDistance);
    level.shadowNearPlaneOffset = ClampNegativeToZero(level.shadowNearPlaneOffset);
    level.blendWeights = ClampPowerOfTwoUpTo4(level.blendWeights);
    level.textureQuality = std::clamp(level.textureQuality, 0, 10);
    level.anisotropicTextures = std::clamp(level.anisotropicTextures, 0, 3);
    level.vSyncCount = std::clamp(level.vSyncCount, 0, 2);
    // Written as a negated comparison so that a NaN also becomes 0; a plain "less than 0" test
    // would let it through.
    if (!(level.lodBias > 0.0f))
        level.lodBias = 0.0f;
    level.maximumLODLevel = std::clamp(level.maximumLODLevel, 0, 7);
}
} // namespace

// The values equal the first row of the built-in table, so a level whose stored data lacks a field
// falls back to "Fastest" for it. Taken as cumulative fractions, the splits make each cascade
// twice as long as the one before: 1/3 and 2/3 for two cascades, and 1, 2, 4 and 8 fifteenths for
// four.
QualitySetting::QualitySetting()
    : name("Fastest"), pixelLightCount(0), shadows(0), shadowResolution(0), shadowProjection(1), shadowCascades(1),
      shadowDistance(15.0f), shadowNearPlaneOffset(2.0f), shadowCascade2Split(1.0f / 3.0f),
      shadowCascade4Split(1.0f / 15.0f, 3.0f / 15.0f, 7.0f / 15.0f), blendWeights(1), textureQuality(1),
      anisotropicTextures(0), antiAliasing(0), vSyncCount(0), softParticles(false), softVegetation(false),
      realtimeReflectionProbes(false), billboardsFaceCameraPosition(false), lodBias(0.3f), maximumLODLevel(0),
      particleRaycastBudget(4)
{
}

const QualitySetting& GetBuiltinQualityLevel(int index)
{
    // The index must be 0 to 5; it is not checked here.
    return BuiltinLevels()[size_t(index)];
}

template <class TransferFunction>
void QualitySetting::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(2);
    transfer.Transfer(name, "name", kQualityFieldFlags);
    transfer.Transfer(pixelLightCount, "pixelLightCount", kQualityFieldFlags);
    transfer.Transfer(shadows, "shadows", kQualityFieldFlags);
    transfer.Transfer(shadowResolution, "shadowResolution", kQualityFieldFlags);
    transfer.Transfer(shadowProjection, "shadowProjection", kQualityFieldFlags);
    transfer.Transfer(shadowCascades, "shadowCascades", kQualityFieldFlags);
    transfer.Transfer(shadowDistance, "shadowDistance", kQualityFieldFlags);
    transfer.Transfer(shadowNearPlaneOffset, "shadowNearPlaneOffset", kQualityFieldFlags);
    transfer.Transfer(shadowCascade2Split, "shadowCascade2Split", kQualityFieldFlags);
    transfer.Transfer(shadowCascade4Split, "shadowCascade4Split", kQualityFieldFlags);
    transfer.Transfer(blendWeights, "blendWeights", kQualityFieldFlags);
    transfer.Transfer(textureQuality, "textureQuality", kQualityFieldFlags);
    transfer.Transfer(anisotropicTextures, "anisotropicTextures", kQualityFieldFlags);
    transfer.Transfer(antiAliasing, "antiAliasing", kQualityFieldFlags);
    transfer.Transfer(softParticles, "softParticles", kQualityFieldFlags);
    transfer.Transfer(softVegetation, "softVegetation", kSoftVegetationFlags);
    transfer.Transfer(realtimeReflectionProbes, "realtimeReflectionProbes", kQualityFieldFlags);
    transfer.Transfer(billboardsFaceCameraPosition, "billboardsFaceCameraPosition", kQualityFieldFlags);
    transfer.Align();
    // Cleared for the first layout, so that the count taken from its switch is final and
    // "vSyncCount" is not looked up as well. Only SafeReader converts old data; for other transfer
    // types the branch is compiled out.
    bool readVSync = true;
    if constexpr (std::is_same_v<TransferFunction, SafeReader>)
    {
        if (transfer.FileVersionAtMost(1))
        {
            // The first layout had an on/off switch; without it the level keeps the count it had.
            bool syncToVBL = vSyncCount != 0;
            transfer.Transfer(syncToVBL, "syncToVBL");
            // Without this test a level that had a count of 2 would drop to 1 when the switch is
            // absent, because the bool can only say on or off.
            if (transfer.DidReadLastField())
                vSyncCount = syncToVBL ? 1 : 0;
            readVSync = false;
        }
    }
    if (readVSync)
        transfer.Transfer(vSyncCount, "vSyncCount", kQualityFieldFlags);
    transfer.Transfer(lodBias, "lodBias", kQualityFieldFlags);
    transfer.Transfer(maximumLODLevel, "maximumLODLevel", kQualityFieldFlags);
    transfer.Transfer(particleRaycastBudget, "particleRaycastBudget", kQualityFieldFlags);
    transfer.Align();
}
ZENTU_INSTANTIATE_TRANSFER(QualitySetting)

void SetQualitySettingsTargets(const QualitySettingsTargets* targets)
{
    // Keeps the pointer, not a copy, so the table must outlive its use. Installing it pushes
    // nothing; the new targets receive values at the next ApplySettings.
    s_Targets = targets;
}

// Leaves the list empty, so GetCurrent must not be called until a reset, a load, CheckConsistency
// or Awake has supplied a level.
QualitySettings::QualitySettings(MemoryLabel label, ObjectCreationMode mode)
    : GlobalGameManager(label, mode), m_StrippedMaximumLODLevel(0), m_CurrentQuality(0)
{
}

void QualitySettings::Reset()
{
    GlobalGameManager::Reset();
    // Copies the shared table, so later edits to this manager's levels do not reach the built-in
    // ones. Nothing is pushed to the targets here.
    m_QualitySettings = BuiltinLevels();
    m_CurrentQuality = kDefaultCurrentQuality;
}

void QualitySettings::CheckConsistency()
{
    GlobalGameManager::CheckConsistency();
    if (m_QualitySettings.empty())
        m_QualitySettings.push_back(BuiltinLevels()[kGoodLevel]);
    for (QualitySetting& level : m_QualitySettings)
        RepairLevel(level);
    // Must come after the empty-list case above: with no levels the upper bound would be -1, below
    // the lower one, which std::clamp does not allow.
    m_CurrentQuality = std::clamp(m_CurrentQuality, 0, int32_t(m_QualitySettings.size()) - 1);
}

void QualitySettings::Awake(AwakeMode mode)
{
    GlobalGameManager::Awake(mode);
    // Data that skipped the repair can still hold no level; the current index must name one.
    if (m_QualitySettings.empty())
        m_QualitySettings.push_back(BuiltinLevels()[kGoodLevel]);
    // The stored index serves as the fallback for the preference. With six levels a result of 9
    // becomes 5 and -1 becomes 0. The clamp is needed even after CheckConsistency, since the
    // preference may come from a project with more levels.
    int chosen = GetIntPreference(kGraphicsQualityPreference, m_CurrentQuality);
    m_CurrentQuality = chosen < 0 ? 0 : std::min(chosen, int(m_QualitySettings.size()) - 1);
    ApplySettings();
}

void QualitySettings::ApplySettings()
{
    const QualitySetting& level = GetCurrent();
    if (s_Targets == nullptr)
        return;
    if (s_Targets->setAnisotropicFilteringMode != nullptr)
        s_Targets->setAnisotropicFilteringMode(level.anisotropicTextures);
    if (s_Targets->setGlobalMipLimit != nullptr)
        s_Targets->setGlobalMipLimit(level.textureQuality, true);
    if (s_Targets->setLODBias != nullptr)
        s_Targets->setLODBias(level.lodBias);
    // The larger bound wins: a level that asks for 0 still pushes 2 when the stripped bound is 2.
    if (s_Targets->setMaximumLODLevel != nullptr)
        s_Targets->setMaximumLODLevel(std::max(level.maximumLODLevel, m_StrippedMaximumLODLevel));
}

void QualitySettings::SetShadowDistance(float distance)
{
    // Changes the level in the list itself, so the value stays with that level. No ApplySettings
    // is needed, as shadow distance is not among the pushed values.
    m_QualitySettings[size_t(m_CurrentQuality)].shadowDistance = ClampNegativeToZero(distance);
}

void QualitySettings::SetPixelLightCount(int count)
{
    // A negative count stays until CheckConsistency next raises it to 0.
    m_QualitySettings[size_t(m_CurrentQuality)].pixelLightCount = count;
}

template <class TransferFunction>
void QualitySettings::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(5);
    transfer.Transfer(m_CurrentQuality, "m_CurrentQuality", kQualityFieldFlags);
    transfer.Transfer(m_QualitySettings, "m_QualitySettings", kQualityFieldFlags);
    if constexpr (std::is_same_v<TransferFunction, SafeReader>)
    {
        // The conversions build on each other: a version 2 file passes through this block, the one
        // for version 3 and the projection change inside it.
        if (transfer.FileVersionAtMost(4))
        {
            // Starts at "Simple" in case the field is not found. The result replaces the index
            // read from "m_CurrentQuality" above.
            int32_t defaultMobileQuality = kDefaultMobileQuality;
            transfer.Transfer(defaultMobileQuality, "m_DefaultMobileQuality");
            m_CurrentQuality = defaultMobileQuality;
            // Names are assigned by position, which only makes sense for a list of the built-in
            // length; a list of another length keeps its own names.
            if (m_QualitySettings.size() == size_t(kBuiltinQualityLevelCount))
            {
                for (int i = 0; i < kBuiltinQualityLevelCount; ++i)
                    m_QualitySettings[size_t(i)].name = kBuiltinNames[i];
            }
        }
        if (transfer.FileVersionAtMost(3))
        {
            // These layouts kept one field per built-in level.
            QualitySettingVector levels = BuiltinLevels();
            // Reads over a copy of the built-in levels, so a level missing from the data keeps its
            // built-in values.
            for (int i = 0; i < kBuiltinQualityLevelCount; ++i)
                transfer.Transfer(levels[size_t(i)], kBuiltinNames[i]);
            if (transfer.FileVersionAtMost(2))
            {
                // Overrides the default of 1, and whatever was read, for layouts 1 and 2.
                for (QualitySetting& level : levels)
                    level.shadowProjection = 0;
            }
            // Replaces the list read above, including the names assigned to it in the version 4
            // step.
            m_QualitySettings = std::move(levels);
        }
    }
    transfer.Transfer(m_StrippedMaximumLODLevel, "m_StrippedMaximumLODLevel");
}
ZENTU_IMPLEMENT_OBJECT_TRANSFERS(QualitySettings)

QualitySettings& GetQualitySettings()
{
    return *static_cast<QualitySettings*>(GetManagerInSlot(kQualitySettingsSlot));
}

QualitySettings* GetQualitySettingsOrNull()
{
    return static_cast<QualitySettings*>(GetManagerInSlotOrNull(kQualitySettingsSlot));
}

float QualitySettingsGetCurrentShadowDistance()
{
    return GetQualitySettings().GetCurrentShadowDistance();
}

int QualitySettings_Get_PixelLightCount()
{
    return GetQualitySettings().GetCurrent().pixelLightCount;
}

void QualitySettings_Set_PixelLightCount(int count)
{
    GetQualitySettings().SetPixelLightCount(count);
}

float QualitySettings_Get_ShadowDistance()
{
    return QualitySettingsGetCurrentShadowDistance();
}

void QualitySettings_Set_ShadowDistance(float distance)
{
    GetQualitySettings().SetShadowDistance(distance);
}

// The casts drop the signatures, so whoever calls through an entry must restore the exact one:
// int(), void(int), float() and void(float), in this order. Changing a function's signature means
// changing its caller too.
const QualitySettingsInternalCall kQualitySettingsInternalCalls[4] = {
    {"ZentuEngine.QualitySettings::get_pixelLightCount", reinterpret_cast<const void*>(&QualitySettings_Get_PixelLightCount)},
    {"ZentuEngine.QualitySettings::set_pixelLightCount", reinterpret_cast<const void*>(&QualitySettings_Set_PixelLightCount)},
    {"ZentuEngine.QualitySettings::get_shadowDistance", reinterpret_cast<const void*>(&QualitySettings_Get_ShadowDistance)},
    {"ZentuEngine.QualitySettings::set_shadowDistance", reinterpret_cast<const void*>(&QualitySettings_Set_ShadowDistance)},
};

void AttachQualitySettingsClass()
{
    AttachClassImplementation(kClassQualitySettings, {&ProduceClassInstance<QualitySettings>,
                                                      int(sizeof(QualitySettings)), nullptr, nullptr, nullptr});
}
