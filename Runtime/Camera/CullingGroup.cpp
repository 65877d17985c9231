/*
 * Tracks sets of bounding spheres and tells scripts when a sphere's visibility or distance band
 * changes for a camera. Groups enter a shared registry when constructed and leave it in Dispose.
 * The registry's start-up callback installs ProcessCullingGroupsForCamera as the scene culling's
 * processor; it describes every group in a job entry, has jobs write one state byte per sphere,
 * waits for them, and then calls SendChanges on the groups that target the camera. A state byte
 * holds the band in its low bits and one visible bit, and changes are found by comparing it with
 * the state last sent.
 */
#include "Runtime/Camera/CullingGroup.h"

#include <cmath>

#include "Runtime/Camera/SceneCulling.h"
#include "Runtime/Core/Threads/JobRange.h"
#include "Runtime/Core/Utilities/StartupCallbacks.h"

namespace
{
constexpr int kMinimumSpheresPerJob = 256;
constexpr uint8_t kTestVisibility = 1;
constexpr uint8_t kTestDistance = 2;

const CullingGroupManagedHooks kNoCullingGroupHooks = {nullptr, nullptr};
const CullingGroupManagedHooks* s_CullingGroupHooks = &kNoCullingGroupHooks;
dynamic_array<CullingGroup*>* s_CullingGroups = nullptr;

// Creates the list on demand, so a group constructed before the start-up callback has run still
// finds a registry.
dynamic_array<CullingGroup*>& CullingGroups()
{
    if (s_CullingGroups == nullptr)
        s_CullingGroups = ZentuNew<dynamic_array<CullingGroup*>>(kMemCulling, kMemCulling);
    return *s_CullingGroups;
}

void CreateCullingGroupRegistry(void*)
{
    CullingGroups();
    SetCullingGroupsProcessor(&ProcessCullingGroupsForCamera);
}

void DestroyCullingGroupRegistry(void*)
{
    // The processor is unhooked before the list goes, so no cull can walk a list that is being
    // deleted.
    SetCullingGroupsProcessor(nullptr);
    if (s_CullingGroups != nullptr)
        ZentuDelete(s_CullingGroups, kMemCulling);
    s_CullingGroups = nullptr;
}

const InitCleanupRegistration s_CullingGroupRegistration(&CreateCullingGroupRegistry, &DestroyCullingGroupRegistry,
                                                         0);

// Zeroing the handle makes a second release do nothing, which lets the destructor call Dispose on
// a group that was already disposed.
void ReleaseManagedHandle(uint32_t& handle)
{
    if (handle != 0 && s_CullingGroupHooks->releaseHandle != nullptr)
        s_CullingGroupHooks->releaseHandle(handle);
    handle = 0;
}
} // namespace

// One group's share of a cull: what the jobs read and the states they write.
struct CullingGroupJobEntry
{
    const CullingSphere* spheres;
    Vector3f referencePosition;
    const float* distanceBands;
    uint8_t testFlags;
    uint8_t cullBeyondLastBand;
    int bandCount;
    uint8_t* states;
};

struct CullingGroupRange
{
    int entry;
    uint32_t first;
    uint32_t count;
};

struct CullingGroupEvaluation
{
    const SceneCullingParameters* parameters;
    dynamic_array<CullingGroupJobEntry> entries{kMemTempJobAlloc};
    dynamic_array<CullingGroupRange> ranges{kMemTempJobAlloc};
    dynamic_array<int> jobFirstRange{kMemTempJobAlloc}; // job count + 1 entries

    static void Job(void* userData, unsigned jobIndex);
    void EvaluateRange(const CullingGroupRange& range) const;
};

// Null selects the empty hooks, so the hook pointer itself is never null and callers test only the
// function they need. Only the pointer is kept, so the hooks must outlive their use.
void SetCullingGroupManagedHooks(const CullingGroupManagedHooks* hooks)
{
    s_CullingGroupHooks = hooks != nullptr ? hooks : &kNoCullingGroupHooks;
}

// The index must be the group's position in the registry, because Dispose overwrites that slot.
void SetCullingGroupRegistryIndex(CullingGroup& group, int index) { group.m_RegistryIndex = index; }

CullingGroup::CullingGroup(uint32_t managedHandle)
    : m_ManagedHandle(managedHandle), m_RegistryIndex(-1), m_TargetCamera(0), m_Spheres(nullptr), m_SphereCount(0),
      m_States(kMemCulling), m_PreviousStates(kMemCulling), m_ReferencePoint(0, 0, 0), m_DistanceBands(kMemCulling),
      m_CullBeyondLastBand(false), m_Disposed(false), m_StateChangedHandle(0)
{
    dynamic_array<CullingGroup*>& groups = CullingGroups();
    m_RegistryIndex = int(groups.size());
    groups.push_back(this);
}

CullingGroup::~CullingGroup() { Dispose(); }

void CullingGroup::Dispose()
{
    // Index -1 marks a group that has already left, and a null registry means that shutdown came
    // first; in both cases there is nothing to remove. When the group is itself the last one, the
    // swap writes it onto its own slot before the pop.
    if (m_RegistryIndex >= 0 && s_CullingGroups != nullptr)
    {
        // The last group fills the hole.
        dynamic_array<CullingGroup*>& groups = *s_CullingGroups;
        CullingGroup* last = groups[groups.size() - 1];
        groups[size_t(m_RegistryIndex)] = last;
        last->m_RegistryIndex = m_RegistryIndex;
        groups.pop_back();
    }
    m_RegistryIndex = -1;
    m_States = dynamic_array<uint8_t>(kMemCulling);
    m_PreviousStates = dynamic_array<uint8_t>(kMemCulling);
    m_DistanceBands = dynamic_array<float>(kMemCulling);
    m_Spheres = nullptr;
    m_SphereCount = 0;
    ReleaseManagedHandle(m_ManagedHandle);
    ReleaseManagedHandle(m_StateChangedHandle);
    m_Disposed = true;
}

void CullingGroup::SetBoundingSpheres(const CullingSphere* spheres, uint32_t count)
{
    // The spheres are not copied: the array must stay valid and in place until it is replaced or
    // the group is disposed, as the jobs read it during each cull. Both state arrays keep the
    // length m_SphereCount, and added spheres start at 0, not visible and in band 0.
    m_Spheres = spheres;
    m_SphereCount = spheres != nullptr ? count : 0;
    m_States.ResizeWithValue(m_SphereCount, 0);
    m_PreviousStates.ResizeWithValue(m_SphereCount, 0);
}

// Stores squares so that the jobs need no square root: 10 and 20 become 100 and 400. The distances
// must ascend, because the band search stops at the first one that is not smaller.
void CullingGroup::SetDistanceBands(const float* distances, int count)
{
    m_DistanceBands.clear();
    for (int i = 0; i < count; ++i)
        m_DistanceBands.push_back(distances[i] * distances[i]);
}

// The reference transform wins while it exists; otherwise the fixed point is used.
Vector3f CullingGroup::GetReferencePosition() const
{
    if (Transform* transform = m_ReferenceTransform)
        return transform->GetPosition();
    return m_ReferencePoint;
}

void CullingGroup::SendChanges()
{
    const auto send = s_CullingGroupHooks->sendStateChanged;
    // Spheres that are visible now first, so that scripts hear of what appeared before what left.
    for (int pass = 0; pass < 2; ++pass)
    {
        // The count is read anew on each step, so a callback that disposes this group sets it to 0
        // and ends the loops.
        for (uint32_t i = 0; i < m_SphereCount; ++i)
        {
            const uint8_t current = m_States[i];
            const uint8_t previous = m_PreviousStates[i];
            const bool visibleNow = (current & kCullingGroupVisibleBit) != 0;
            if (current == previous || visibleNow != (pass == 0))
                continue;
            if (send != nullptr)
                send(*this, m_StateChangedHandle, int(i), previous, current);
        }
    }
    // Previous states move on only after both passes, since the second pass still compares against
    // them. They move on without a send hook too, so changes from that time are not reported
    // later.
    for (uint32_t i = 0; i < m_SphereCount; ++i)
        m_PreviousStates[i] = m_States[i];
}

void CullingGroupEvaluation::EvaluateRange(const CullingGroupRange& range) const
{
    const CullingGroupJobEntry& entry = entries[size_t(range.entry)];
    for (uint32_t i = range.first; i < range.first + range.count; ++i)
    {
        uint8_t state = entry.states[i];
        // With no test to run the sphere only loses its visible bit; the band bits stay.
        if (entry.testFlags == 0)
            state &= uint8_t(~kCullingGroupVisibleBit);
        const CullingSphere& sphere = entry.spheres[i];
        if (entry.testFlags & kTestDistance)
        {
            const Vector3f delta = sphere.center - entry.referencePosition;
            // Squared centre distance less squared radius, compared with squared bands. A centre
            // 10 away with radius 6 gives 100 - 36 = 64; bands 5 and 9 are stored as 25 and 81, so
            // the sphere lands in band 1. A reference point inside the sphere gives a negative
            // value and band 0, and a value equal to a band stays in the nearer one.
            const float distance = Dot(delta, delta) - sphere.radius * sphere.radius;
            int band = 0;
            while (band < entry.bandCount && entry.distanceBands[band] < distance)
                ++band;
            // Replaces the whole byte, visible bit included, so the visibility test has to come
            // after it.
            state = uint8_t(band > kCullingGroupBandMask ? kCullingGroupBandMask : band);
        }
        if (entry.testFlags & kTestVisibility)
        {
            bool inside = true;
            for (int p = 0; p < parameters->cullingPlaneCount && inside; ++p)
            {
                const Plane& plane = parameters->cullingPlanes[p];
                // The sphere counts as inside until it lies wholly behind one plane: with radius
                // 2, a signed distance of -1.5 passes and -2.5 fails, which ends the loop.
                inside = Dot(plane.normal, sphere.center) + plane.distance >= -sphere.radius;
            }
            state = inside ? uint8_t(state | kCullingGroupVisibleBit) : uint8_t(state & ~kCullingGroupVisibleBit);
        }
        // Band index bandCount means beyond the last distance; such a sphere is hidden even when
        // it passed the planes.
        if (entry.cullBeyondLastBand && (state & kCullingGroupBandMask) >= entry.bandCount)
            state &= uint8_t(~kCullingGroupVisibleBit);
        entry.states[i] = state;
    }
}

void CullingGroupEvaluation::Job(void* userData, unsigned jobIndex)
{
    const CullingGroupEvaluation& evaluation = *static_cast<const CullingGroupEvaluation*>(userData);
    for (int r = evaluation.jobFirstRange[jobIndex]; r < evaluation.jobFirstRange[jobIndex + 1]; ++r)
        evaluation.EvaluateRange(evaluation.ranges[size_t(r)]);
}

void ProcessCullingGroupsForCamera(const SceneCullingParameters& parameters, int cameraInstanceID, CullResults&)
{
    if (s_CullingGroups == nullptr || s_CullingGroups->empty())
        return;
    dynamic_array<CullingGroup*>& groups = *s_CullingGroups;
    CullingGroupEvaluation evaluation;
    evaluation.parameters = &parameters;
    uint64_t total = 0;
    for (CullingGroup* group : groups)
    {
        CullingGroupJobEntry& entry = evaluation.entries.EmplaceBackSlot();
        const bool hasBands = !group->m_DistanceBands.empty();
        entry.testFlags = hasBands ? kTestVisibility | kTestDistance : kTestVisibility;
        // For another camera's cull only the distance test remains, so the visible bit drops to 0
        // in m_States. Nothing is sent from that: the target camera's cull computes the states
        // afresh before SendChanges compares them with the previous ones.
        if (group->m_TargetCamera != cameraInstanceID)
            entry.testFlags &= kTestDistance;
        entry.spheres = group->m_Spheres;
        entry.referencePosition = group->GetReferencePosition();
        entry.distanceBands = group->m_DistanceBands.data();
        entry.bandCount = int(group->m_DistanceBands.size());
        entry.cullBeyondLastBand = group->m_CullBeyondLastBand;
        entry.states = group->m_States.data();
        total += group->m_SphereCount;
    }
    if (total != 0)
    {
        const int jobCount = CalculateJobCount(int64_t(total), kMinimumSpheresPerJob);
        // Rounded up, so the cuts never make more than jobCount jobs. If 300 and 500 spheres are
        // split over 3 jobs, perJob is 267: job 0 takes 267 of the first group, job 1 its last 33
        // and 234 of the second, job 2 the remaining 266. That makes four ranges, and
        // jobFirstRange becomes 0, 1, 3, 4.
        const uint64_t perJob = (total + uint64_t(jobCount) - 1) / uint64_t(jobCount);
        // Cut the spheres of all groups into jobs of about perJob spheres, a job's share split at group
        // boundaries.
        uint64_t inJob = 0;
        evaluation.jobFirstRange.push_back(0);
        for (size_t g = 0; g < groups.size(); ++g)
        {
            uint32_t first = 0;
            const uint32_t count = groups[g]->m_SphereCount;
            while (first < count)
            {
                const uint32_t take = uint32_t(std::min<uint64_t>(count - first, perJob - inJob));
                evaluation.ranges.push_back(CullingGroupRange{int(g), first, take});
                first += take;
                inJob += take;
                if (inJob == perJob)
                {
                    evaluation.jobFirstRange.push_back(int(evaluation.ranges.size()));
                    inJob = 0;
                }
            }
        }
        // Closes the last job when it is not full; a full one was closed inside the loop.
        if (inJob != 0)
            evaluation.jobFirstRange.push_back(int(evaluation.ranges.size()));
        JobFence fence;
        ScheduleJobForEachWithCombine(fence, &CullingGroupEvaluation::Job, &evaluation,
                                      int(evaluation.jobFirstRange.size()) - 1, nullptr);
        // The jobs read the local evaluation and write into the groups' state arrays, so they must
        // finish before changes are sent or this function returns.
        SyncFence(fence);
    }
    // Sending may let a script dispose its group: walk a copy of the targeted groups.
    dynamic_array<CullingGroup*> targeted(kMemTempAlloc);
    for (CullingGroup* group : groups)
    {
        if (group->m_TargetCamera == cameraInstanceID)
            targeted.push_back(group);
    }
    for (CullingGroup* group : targeted)
    {
        // A group disposed by an earlier group's callback has index -1 and is passed over.
        if (group->m_RegistryIndex >= 0)
            group->SendChanges();
    }
}

int GetCullingGroupCount() { return s_CullingGroups != nullptr ? int(s_CullingGroups->size()) : 0; }
// Needs an index from 0 to below GetCullingGroupCount(). Positions do not last: disposing a group
// moves the last one into its place.
CullingGroup* GetCullingGroupAt(int index) { return (*s_CullingGroups)[size_t(index)]; }
