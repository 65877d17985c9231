/*
 * Chooses, per camera, which detail levels of each LOD group are shown and how far a fade between
 * two levels has got. Adding a group turns its screen heights into switching distances plus a fade
 * value per level, which is either a band width or a special bit pattern. Each cull compares the
 * camera with those distances and updates one mask byte and one fade per group in that camera's
 * state; animated fades continue from the previous mask, so the state must persist between frames.
 * ComputeLODFade then turns a group's mask and fade into the value for a single renderer. Slot 0
 * of the group array is a zeroed placeholder that selection skips.
 */
#include "Runtime/Camera/LODGroupManager.h"

#include <cmath>
#include <cstring>
#include <ctime>

#include "Runtime/Core/Memory/Memory.h"
#include "Runtime/Core/Utilities/IndexFreeList.h"
#include "Runtime/Core/Utilities/Logging.h"
#include "Runtime/Core/Utilities/StartupCallbacks.h"
#include "Runtime/Core/Utilities/StringUtilities.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/ObjectRegistry.h"

namespace
{
// The billboard renderer's class: a lone billboard in the last level keeps the interpolation fade off
// the level before it.
constexpr int kClassBillboardRenderer = 227;
// Selections are reused within this much real time, so a camera culled twice in a frame keeps one.
constexpr double kMinimumRecomputeInterval = 0.001;

// Manager indices; the list lives while any manager does.
IndexFreeList* s_ManagerIndices = nullptr;
// Counts managers so that the last one destroyed also deletes the shared index list.
int s_LiveManagers = 0;
LODGroupManager* s_GlobalManager = nullptr;

void CreateCallback(void*) { CreateLODManager(); }
void DestroyCallback(void*) { DestroyLODManager(); }
const InitCleanupRegistration s_Registration(&CreateCallback, &DestroyCallback, 0);

// The monotonic clock is unaffected by changes to the wall time, so the ages of camera states stay
// meaningful.
double MonotonicSeconds()
{
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

IndexFreeList& GetManagerIndices()
{
    if (s_ManagerIndices == nullptr)
        s_ManagerIndices = ZentuNew<IndexFreeList>(kMemRenderer, kMemRenderer);
    return *s_ManagerIndices;
}

// True only if exactly one renderer entry sits in the given level and its object exists and is a
// billboard renderer. A second entry in that level ends the search at once.
bool LevelIsLoneBillboard(const LODLevelList& levels, int last)
{
    const LODRendererEntry* found = nullptr;
    for (const LODRendererEntry& entry : levels.entries)
        if (entry.level == last)
        {
            if (found != nullptr)
                return false;
            found = &entry;
        }
    if (found == nullptr)
        return false;
    Object* object = FindObjectInMap(found->instanceID);
    return object != nullptr && IsDerivedFromClassID(object->GetClassID(), kClassBillboardRenderer);
}

// Index of the first level that cross-fades to its successor. Outside interpolation mode that is
// 0, so every level may. In interpolation mode it is the last level, or the one before it when the
// last is a lone billboard: with four levels, 3 or 2. AddLODGroup gives the levels before it the
// interpolation marker.
int CrossFadeStart(const LODLevelList& levels)
{
    if (levels.fadeMode != kLODFadeInterpolation)
        return 0;
    // Clamped as in AddLODGroup, so that the level examined is the last one really used.
    const int n = levels.levelCount > kMaximumLODLevels ? kMaximumLODLevels : levels.levelCount;
    if (n < 2)
        return 0;
    return LevelIsLoneBillboard(levels, n - 1) ? n - 2 : n - 1;
}

uint8_t LowBits(uint32_t mask) { return uint8_t(mask & 0xFF); }

// The animated cross-fade towards level bit m; false when it does not apply (the caller then shows m
// alone). Masks are 8-bit, so 2m and m/2 are taken within 8 bits.
bool AnimatedStep(uint32_t markerBits, uint32_t m, uint8_t& mask, float& fade, float step)
{
    // Without elapsed time a fade could not advance, so the caller shows the level alone.
    if (step <= 0.0f)
        return false;
    const uint8_t current = mask;
    const uint8_t previous = LowBits(m >> 1);
    const uint8_t next = LowBits(m << 1);
    const uint8_t level = LowBits(m);
    // Arriving from the level before, as when the camera moves away. The fade is the share of the
    // lower-numbered level, so it runs from 1 down to 0: for m = 2 the mask goes 1, 3, 2.
    if (markerBits & 2u)
    {
        if (current == previous)
        {
            mask = uint8_t(level | previous);
            fade = 1.0f;
            return true;
        }
        if (current == uint8_t(level | previous))
        {
            fade -= step;
            if (fade <= 0.0f)
            {
                mask = level;
                fade = 0.0f;
            }
            return true;
        }
    }
    // Arriving from the level after, as when the camera comes closer. This level is now the
    // lower-numbered one, so the fade runs up from 0 to 1: for m = 2 the mask goes 4, 6, 2.
    if (current == next)
    {
        mask = uint8_t(level | next);
        fade = 0.0f;
        return true;
    }
    if (current == uint8_t(level | next))
    {
        fade += step;
        if (fade >= 1.0f)
        {
            mask = level;
            fade = 0.0f;
        }
        return true;
    }
    // The previous mask is no neighbouring state, for instance after a jump over several levels or
    // on a new state with mask 0.
    return false;
}

// Past the last level: culled, or the last level fading out when it animates its cross-fades.
void CullGroup(const LODGroupData& group, float step, uint8_t& mask, float& fade)
{
    // The bit just above the last level means culled. With three levels the last level is 4 and
    // culled is 8, so an animated exit takes the mask through 4, 12 and 8.
    const uint8_t culled = LowBits(1u << group.lodCount);
    if (group.lodCount > 0 && IsAnimatedLODFade(group.fade[group.lodCount - 1]) && step > 0.0f)
    {
        const uint8_t last = LowBits(1u << (group.lodCount - 1));
        // Only a group that showed its last level alone starts the fade-out; from other masks,
        // apart from a fade-out already running, it is culled at once.
        if (mask == last)
        {
            mask = uint8_t(last | culled);
            fade = 1.0f;
            return;
        }
        if (mask == uint8_t(last | culled))
        {
            fade -= step;
            if (fade > 0.0f)
                return;
        }
    }
    mask = culled;
    fade = 0.0f;
}
} // namespace

// Copying the bytes avoids aliasing trouble. Special fade values are recognised by their exact
// bits, not by their numeric value.
uint32_t FloatBits(float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

float FloatFromBits(uint32_t bits)
{
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// The index list hands out numbers one higher than the manager index, hence the subtraction here
// and the addition in the destructor. The zeroed group pushed in the body takes slot 0, so real
// groups start at 1.
LODGroupManager::LODGroupManager(MemoryLabel label)
    : m_Label(label),
      m_ManagerIndex(int32_t(GetManagerIndices().Acquire()) - 1),
      m_Groups(label),
      m_LODBias(1.0f),
      m_MaximumLODLevel(0),
      m_CrossFadeTime(0.5f),
      m_CameraStates(label),
      m_Clock(&MonotonicSeconds)
{
    ++s_LiveManagers;
    m_Groups.push_back(LODGroupData{});
    std::memset(&m_Groups[0], 0, sizeof(LODGroupData));
}

LODGroupManager::~LODGroupManager()
{
    while (!m_CameraStates.empty())
        DestroyCameraStateAt(m_CameraStates.size() - 1);
    // The index must go back before the list itself may be deleted below.
    GetManagerIndices().Release(uint32_t(m_ManagerIndex + 1));
    if (--s_LiveManagers == 0)
    {
        ZentuDelete(s_ManagerIndices, kMemRenderer);
        s_ManagerIndices = nullptr;
    }
}

// Returns the new group's index. The address of levels is stored, so the list must stay in place
// for as long as the group's source is read.
int LODGroupManager::AddLODGroup(const LODLevelList& levels, const Vector3f& referencePoint, float worldSize)
{
    LODGroupData group;
    std::memset(&group, 0, sizeof group);
    group.referencePoint = referencePoint;
    group.worldSize = worldSize;
    group.source = &levels;
    group.lodCount = levels.levelCount;
    if (group.lodCount < 0 || group.lodCount > kMaximumLODLevels)
    {
        ErrorString(FormatString("LOD group with %d levels; at most %d are used", levels.levelCount,
                                 kMaximumLODLevels).c_str());
        // A bad count is logged and clamped rather than rejected, so the group still gets an
        // index.
        group.lodCount = group.lodCount < 0 ? 0 : kMaximumLODLevels;
    }

    const int crossFadeStart = CrossFadeStart(levels);
    float largest = 0.0f;
    for (int i = 0; i < group.lodCount; ++i)
    {
        const float height = levels.screenRelativeHeight[i];
        // The distance at which the object covers exactly this share of the view height, before
        // field of view and bias. A size of 2 and a height of 0.5 give 4.
        group.transition[i] = worldSize / height;
        group.fade[i] = 0.0f;
        // For an object of practically no size the fade stays 0, meaning a plain switch.
        if (std::fabs(worldSize) > 0.000001f)
        {
            if (i >= crossFadeStart && levels.fadeMode != kLODFadeNone)
            {
                const float width = levels.fadeTransitionWidth[i];
                if (levels.animateCrossFading)
                    group.fade[i] = FloatFromBits(i > crossFadeStart ? kLODFadeAnimatedAfterAnimatedBits
                                                                     : kLODFadeAnimatedBits);
                else if (width > 0.00001f)
                {
                    const float previousHeight = i == 0 ? 1.0f : levels.screenRelativeHeight[i - 1];
                    // Width of the band in front of the switching distance, found by moving the
                    // height towards the previous level's. With size 2, height 0.5, previous
                    // height 1 and width 0.5, the band starts at 2 / 0.75 = 2.67 and is 1.33 wide.
                    group.fade[i] = group.transition[i] - worldSize / (height + width * (previousHeight - height));
                }
            }
            else if (levels.fadeMode == kLODFadeInterpolation)
                group.fade[i] = FloatFromBits(kLODFadeInterpolationBits);
        }
        if (group.transition[i] > largest)
            largest = group.transition[i];
    }
    // Lets SelectLevels cull a far group in perspective views with one comparison, before it looks
    // at single levels.
    group.maxDistanceSqr = largest * largest;

    const int index = GetGroupCount();
    m_Groups.push_back(group);
    // Existing camera states grow in step with the groups. Mask 0 matches no animated transition,
    // so a new group usually appears without a fade.
    for (CameraLODState* state : m_CameraStates)
    {
        state->masks.push_back(0);
        state->fades.push_back(0.0f);
    }
    return index;
}

// The count includes placeholder slot 0 and must be at least 1, because selection writes to that
// slot. New groups are zeroed, and the camera arrays are kept at the same length.
void LODGroupManager::Resize(int count)
{
    const size_t oldCount = m_Groups.size();
    m_Groups.resize_uninitialized(size_t(count));
    for (size_t i = oldCount; i < size_t(count); ++i)
        std::memset(&m_Groups[i], 0, sizeof(LODGroupData));
    for (CameraLODState* state : m_CameraStates)
    {
        state->masks.ResizeWithValue(size_t(count), 0);
        state->fades.ResizeWithValue(size_t(count), 0.0f);
    }
}

CameraLODState& LODGroupManager::FindOrCreateCameraState(const void* camera)
{
    for (CameraLODState* state : m_CameraStates)
        if (state->camera == camera)
            return *state;
    CameraLODState* state = ZentuNew<CameraLODState>(m_Label, m_Label);
    state->camera = camera;
    // Far enough in the past that the first cull always selects.
    state->lastUpdateTime = -1.0e30;
    state->masks.ResizeWithValue(m_Groups.size(), 0);
    state->fades.ResizeWithValue(m_Groups.size(), 0.0f);
    m_CameraStates.push_back(state);
    return *state;
}

// The returned pointers lead straight into the camera's state. They hold until groups are added or
// resized, or the state is removed.
CameraLODData LODGroupManager::ComputeCameraLOD(const LODParameters& parameters, const void* camera,
                                                float deltaTime)
{
    CameraLODState& state = FindOrCreateCameraState(camera);
    const double now = m_Clock();
    // Skipping a second cull of the same frame also keeps deltaTime from advancing the animated
    // fades twice.
    if (now - state.lastUpdateTime > kMinimumRecomputeInterval)
    {
        SelectLevels(parameters, deltaTime, state);
        state.lastUpdateTime = now;
    }
    return CameraLODData{state.masks.data(), state.fades.data(), state.masks.size()};
}

void LODGroupManager::SelectLevels(const LODParameters& parameters, float deltaTime, CameraLODState& state) const
{
    const bool orthographic = parameters.isOrthographic != 0;
    // Height of the view at distance 1, or the whole view height when orthographic; a field of
    // view of 90 degrees gives 2 * tan(45°) = 2. The division by the bias below means that a bias
    // of 2 keeps each level up to twice the distance.
    float viewSize = orthographic ? 2.0f * parameters.orthoSize
                                  : 2.0f * std::tan(parameters.fieldOfView / 360.0f * 2.0f * float(M_PI) * 0.5f);
    viewSize /= m_LODBias;
    // Share of a full cross-fade that passes in this cull: 0.1 s out of 0.5 s is 0.2.
    const float step = deltaTime / m_CrossFadeTime;

    state.fades[0] = 0.0f;
    for (size_t g = 1; g < m_Groups.size(); ++g)
    {
        const LODGroupData& group = m_Groups[g];
        uint8_t& mask = state.masks[g];
        float& fade = state.fades[g];
        // Squared scaled distance in perspective, to save a square root per group, but a plain
        // unsquared size in orthographic views. The comparisons below differ for that reason.
        float r;
        if (orthographic)
            r = viewSize;
        else
        {
            const Vector3f offset = parameters.cameraPosition - group.referencePoint;
            r = (offset.x * offset.x + offset.y * offset.y + offset.z * offset.z) * viewSize * viewSize;
        }

        // A forced mask replaces the selection altogether, including culling by distance.
        if (group.forcedMask != 0)
        {
            mask = LowBits(uint32_t(group.forcedMask));
            fade = 0.0f;
            continue;
        }
        if (!orthographic && r > group.maxDistanceSqr)
        {
            CullGroup(group, step, mask, fade);
            continue;
        }

        bool chosen = false;
        // Starting at the maximum level leaves out the more detailed ones. The first level whose
        // switching distance lies beyond the camera wins, so the distances are expected to grow
        // with the index.
        for (int i = m_MaximumLODLevel; i < group.lodCount; ++i)
        {
            const float value = group.transition[i];
            if (!(orthographic ? r < value : r < value * value))
                continue;
            chosen = true;
            const uint32_t m = 1u << i;
            const float p = group.fade[i];
            const uint32_t bits = FloatBits(p);
            const float position = orthographic ? r : std::sqrt(r);
            // Special markers must not compare greater than zero, or they would be taken for band
            // widths here.
            if (p > 0.0f)
            {
                const float distance = value - position;
                if (p > distance)
                {
                    mask = LowBits(m | m << 1);
                    // Falls from 1 at the start of the band to 0 at the switching distance. With a
                    // distance of 4, a band of 1.33 and a position of 3, the fade is 1 / 1.33 =
                    // 0.75, and level 0 is shown together with level 1 as mask 3.
                    fade = distance / p;
                }
                else
                {
                    mask = LowBits(m);
                    fade = 0.0f;
                }
            }
            else if (bits == kLODFadeInterpolationBits)
            {
                // The fade is the position within this level's range. Level 0 has no predecessor,
                // so its range starts at the object's size in perspective: size 2, distance 4 and
                // position 3 give 0.5. Closer than that the fade is negative, which ComputeLODFade
                // turns into 0.
                const float previous = i == 0 ? (orthographic ? 0.0f : group.worldSize) : group.transition[i - 1];
                mask = LowBits(m);
                fade = (position - previous) / (value - previous);
            }
            else if (!(IsAnimatedLODFade(p) && AnimatedStep(bits, m, mask, fade, step)))
            {
                mask = LowBits(m);
                fade = 0.0f;
            }
            break;
        }
        if (chosen)
            continue;
        // Orthographic views skipped the early distance test, so culling happens here. A
        // perspective view arrives here when the group is within its maximum distance but no
        // permitted level reaches that far; it then shows nothing.
        if (orthographic)
            CullGroup(group, step, mask, fade);
        else
        {
            mask = 0;
            fade = 0.0f;
        }
    }
}

// Fills the gap with the last state, so the order of states is not kept.
void LODGroupManager::DestroyCameraStateAt(size_t index)
{
    ZentuDelete(m_CameraStates[index], m_Label);
    m_CameraStates[index] = m_CameraStates.back();
    m_CameraStates.pop_back();
}

void LODGroupManager::RemoveExpiredCameraStates()
{
    const double now = m_Clock();
    // Running backwards means that the state moved into a freed slot has already been checked. A
    // camera that returns after its state expired starts again from mask 0.
    for (size_t i = m_CameraStates.size(); i-- > 0;)
        if (now - m_CameraStates[i]->lastUpdateTime > double(m_CrossFadeTime))
            DestroyCameraStateAt(i);
}

void LODGroupManager::RemoveCamera(const void* camera)
{
    for (size_t i = 0; i < m_CameraStates.size(); ++i)
        if (m_CameraStates[i]->camera == camera)
        {
            DestroyCameraStateAt(i);
            return;
        }
}

// Must not be called before CreateLODManager or after DestroyLODManager; GetLODManagerPtr returns
// null in those cases.
LODGroupManager& GetLODManager()
{
    return *s_GlobalManager;
}

LODGroupManager* GetLODManagerPtr()
{
    return s_GlobalManager;
}

void CreateLODManager()
{
    if (s_GlobalManager == nullptr)
        s_GlobalManager = ZentuNew<LODGroupManager>(kMemRenderer, kMemRenderer);
}

void DestroyLODManager()
{
    ZentuDelete(s_GlobalManager, kMemRenderer);
    s_GlobalManager = nullptr;
}

// Without a manager the value is dropped, not remembered for one created later.
void SetGlobalLODBias(float bias)
{
    if (s_GlobalManager != nullptr)
        s_GlobalManager->SetLODBias(bias);
}

void SetGlobalMaximumLODLevel(int level)
{
    if (s_GlobalManager != nullptr)
        s_GlobalManager->SetMaximumLODLevel(level);
}

// Sizes the output by the index list, but fills slot 0 alone; the remaining slots are null and
// callers have to check for that.
void CollectLODManagers(const void* /*camera*/, dynamic_array<LODGroupManager*>& managers, uint32_t /*flags*/)
{
    managers.clear();
    managers.ResizeWithValue(s_ManagerIndices != nullptr ? s_ManagerIndices->GetEntryCount() : 1, nullptr);
    if (!managers.empty())
        managers[0] = s_GlobalManager;
}

// A renderer listed in several levels collects a bit for each, so levels 0 and 1 give 3. Levels
// out of range are skipped, which also keeps the shift valid.
LODMembership GetRendererLODMembership(const LODLevelList& levels, int32_t rendererInstanceID)
{
    uint32_t mask = 0;
    for (const LODRendererEntry& entry : levels.entries)
        if (entry.instanceID == rendererInstanceID && entry.level >= 0 && entry.level < kMaximumLODLevels)
            mask |= 1u << entry.level;
    return LODMembership{levels.groupIndex, mask};
}

// Encodes the fade by sign and range: negative for the interpolation fade of a single level, 0 for
// no fade, and between 0 and 1 for one side of a cross-fade. It does not check that the renderer
// belongs to a shown level; a renderer in neither level would be treated like the higher one.
float ComputeLODFade(int groupIndex, uint32_t rendererMask, const uint8_t* masks, const float* fades)
{
    const uint32_t groupMask = masks[groupIndex];
    float fade = fades[groupIndex];
    // Exactly one bit is set, because clearing the lowest bit leaves nothing.
    if (groupMask != 0 && (groupMask & (groupMask - 1)) == 0)
        return fade >= 0.0f ? -fade : 0.0f;
    // A renderer that is part of both levels stays fully drawn throughout the cross-fade.
    if ((rendererMask & groupMask) == groupMask)
        return 0.0f;
    // Isolates the lowest set bit: a group mask of 6 gives 2. The stored fade is this level's
    // share, and the other level gets the remainder, so 0.75 becomes 0.75 and 0.25.
    const uint32_t lowerLevel = groupMask & (~groupMask + 1);
    const bool inLowerLevel = (rendererMask & lowerLevel) != 0;
    const bool firstHalf = fade <= 0.5f;
    if (!inLowerLevel)
        fade = 1.0f - fade;
    // The lower level takes the half the fade lies in, the other level the other half: at exactly
    // 0.5 both would otherwise get 0.5 and draw together.
    const bool lowHalf = inLowerLevel == firstHalf;
    // The limits keep a cross-fade away from 0, which stands for no fade, and from 1, and they
    // hold the two levels on opposite sides of 0.5.
    if (lowHalf)
        return fade < 0.0001f ? 0.0001f : (fade > 0.4999f ? 0.4999f : fade);
    return fade < 0.5001f ? 0.5001f : (fade > 0.9999f ? 0.9999f : fade);
}
