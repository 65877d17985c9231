#pragma once
// Level of detail: a group of renderers shows one of up to 8 levels, picked per camera from the group's
// size on screen, with optional cross-fades between neighbouring levels. An LODGroupManager keeps the
// groups as flat records and, per camera that culled recently, one mask byte and one fade per group.
// Culling keeps a renderer only when its own LOD mask meets its group's mask, and gives each visible
// renderer the fade of ComputeLODFade.
//
// Main thread, during culling; culling jobs read the masks and fades of a CameraLODData, which stay as
// they are until that camera's next cull. ComputeCameraLOD costs one pass over the groups (one square
// root per group at most) and is skipped within 0.001 s of the camera's last selection.
//
// Masks: bit i = level i shows. One bit: that level alone; two neighbouring bits: a cross-fade;
// 1 << LOD count (the bit above the last level) or 0: the group is culled.
#include <cstdint>

#include "Runtime/Camera/CullingTypes.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Core/Memory/dynamic_array.h"

constexpr int kMaximumLODLevels = 8;

enum LODFadeMode : int32_t
{
    kLODFadeNone = 0,
    kLODFadeCrossFade = 1,
    kLODFadeInterpolation = 2
};

// Fade parameters are floats whose sign bit and low bits mark the kind of fade; the markers are
// denormal negative numbers, so they are written and compared as bit patterns, never as values:
//   positive          fade band width in transition-value units, before the threshold
//   +0.0              no fade
//   0x80000000 (-0.0) interpolation: the level shows alone, its fade runs 0 to 1 across its range
//   0x80000001        animated cross-fade, first animated level
//   0x80000003        animated cross-fade with an animated predecessor (bit 1)
constexpr uint32_t kLODFadeInterpolationBits = 0x80000000u;
constexpr uint32_t kLODFadeAnimatedBits = 0x80000001u;
constexpr uint32_t kLODFadeAnimatedAfterAnimatedBits = 0x80000003u;
uint32_t FloatBits(float value);
float FloatFromBits(uint32_t bits);
inline bool IsAnimatedLODFade(float parameter) { return (FloatBits(parameter) & ~2u) == kLODFadeAnimatedBits; }

// One renderer listed in a level of a group.
struct LODRendererEntry
{
    int32_t instanceID;
    int32_t level;
};

// The level list a group's owner supplies: per level its screen-relative transition height and fade
// band width, and the renderers listed in each level. The owner keeps it alive while the group is
// registered; renderers that point at it remove themselves from `renderers` when destroyed.
struct LODLevelList
{
    explicit LODLevelList(MemoryLabel label) : entries(label), renderers(label) {}

    int32_t levelCount = 0;
    float screenRelativeHeight[kMaximumLODLevels] = {};
    float fadeTransitionWidth[kMaximumLODLevels] = {};
    LODFadeMode fadeMode = kLODFadeNone;
    uint8_t animateCrossFading = 0;
    dynamic_array<LODRendererEntry> entries;
    // The renderer components that name this list as their group (opaque here; they remove themselves
    // when destroyed).
    dynamic_array<void*> renderers;
    uint16_t managerIndex = 0;
    uint16_t groupIndex = 0; // 0 while not registered
};

struct LODGroupData
{
    Vector3f referencePoint;
    float worldSize;
    float maxDistanceSqr; // the square of the largest transition value
    int32_t lodCount;
    float transition[kMaximumLODLevels]; // world size / screen-relative height
    float fade[kMaximumLODLevels];       // fade parameters, encoded as above
    const LODLevelList* source;
    int32_t forcedMask; // low 8 bits; 0: none
};

struct CameraLODState
{
    explicit CameraLODState(MemoryLabel label) : masks(label), fades(label) {}
    const void* camera;
    double lastUpdateTime;
    dynamic_array<uint8_t> masks;
    dynamic_array<float> fades;
};

class LODGroupManager
{
public:
    typedef double (*Clock)();

    explicit LODGroupManager(MemoryLabel label);
    ~LODGroupManager();
    LODGroupManager(const LODGroupManager&) = delete;
    LODGroupManager& operator=(const LODGroupManager&) = delete;

    // Appends a group computed from the list, a world reference point and world size; returns its
    // index (from 1). A list of more than 8 levels is logged and cut to 8. Camera states get a 0 mask and 0 fade for it; its forced mask is cleared.
    int AddLODGroup(const LODLevelList& levels, const Vector3f& referencePoint, float worldSize);
    // Group count (including the empty entry 0) of the records and every camera state.
    void Resize(int count);
    void Clear() { Resize(1); }
    void SetForcedMask(int groupIndex, int mask) { m_Groups[size_t(groupIndex)].forcedMask = mask; }
    const LODGroupData& GetGroup(int groupIndex) const { return m_Groups[size_t(groupIndex)]; }
    int GetGroupCount() const { return int(m_Groups.size()); }

    // The camera's masks and fades, recomputed when more than 0.001 s of real time passed since its
    // last selection (so a second cull in one frame neither changes nor advances them).
    CameraLODData ComputeCameraLOD(const LODParameters& parameters, const void* camera, float deltaTime);
    // Drops camera states not refreshed for longer than the cross-fade time.
    void RemoveExpiredCameraStates();
    void RemoveCamera(const void* camera);
    int GetCameraStateCount() const { return int(m_CameraStates.size()); }

    int GetManagerIndex() const { return m_ManagerIndex; }
    float GetLODBias() const { return m_LODBias; }
    void SetLODBias(float bias) { m_LODBias = bias; }
    int GetMaximumLODLevel() const { return m_MaximumLODLevel; }
    void SetMaximumLODLevel(int level) { m_MaximumLODLevel = level; }
    float GetCrossFadeTime() const { return m_CrossFadeTime; }
    void SetCrossFadeTime(float seconds) { m_CrossFadeTime = seconds; }
    // The real-time clock in seconds (monotonic by default; tests step their own).
    void SetClock(Clock clock) { m_Clock = clock; }

private:
    CameraLODState& FindOrCreateCameraState(const void* camera);
    void SelectLevels(const LODParameters& parameters, float deltaTime, CameraLODState& state) const;
    void DestroyCameraStateAt(size_t index);

    MemoryLabel m_Label;
    int32_t m_ManagerIndex;
    dynamic_array<LODGroupData> m_Groups;
    float m_LODBias;
    int32_t m_MaximumLODLevel;
    float m_CrossFadeTime;
    dynamic_array<CameraLODState*> m_CameraStates;
    Clock m_Clock;
};

// The global manager (index 0): created by a start-up callback, destroyed at shutdown.
LODGroupManager& GetLODManager();
LODGroupManager* GetLODManagerPtr();
void CreateLODManager();
void DestroyLODManager();
// The quality level's values for the global manager, in the shape of the quality settings' targets
// (QualitySettingsTargets::setLODBias and setMaximumLODLevel); nothing before the manager exists.
void SetGlobalLODBias(float bias);
void SetGlobalMaximumLODLevel(int level);

// Sizes the list to the manager index count, fills it with null and sets entry 0 to the global manager.
// Flag bit 0 keeps out other managers' owners (the terrain, whose trees are not built yet).
void CollectLODManagers(const void* camera, dynamic_array<LODGroupManager*>& managers, uint32_t flags);

// The group index of the list and the mask of its levels that list the renderer.
struct LODMembership
{
    uint16_t groupIndex;
    uint32_t mask;
};
LODMembership GetRendererLODMembership(const LODLevelList& levels, int32_t rendererInstanceID);

// The fade value of one visible renderer with the given LOD mask (not 0). The two levels of a
// cross-fade always get values on different sides of 0.5.
float ComputeLODFade(int groupIndex, uint32_t rendererMask, const uint8_t* masks, const float* fades);
