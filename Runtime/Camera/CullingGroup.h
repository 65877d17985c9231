#pragma once
// CullingGroup: scripts' own bounding spheres, tested against every camera's frustum and sorted into
// distance bands, without renderers. Registered groups are evaluated in jobs at the start of each
// camera's cull; the groups that target that camera then hear of each sphere whose state changed,
// visible spheres first. The managed side owns the group's object and callback (two GC handles) and
// the sphere array; the group keeps the states and bands.
//
// Main thread, apart from the evaluation jobs, which write disjoint ranges of the state arrays while
// the cull waits for them. A group must be disposed explicitly on the main thread.
#include <cstdint>

#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Core/Memory/dynamic_array.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Objects/Transform/Transform.h"

struct CullResults;
struct SceneCullingParameters;

// Bit 7 of a sphere's state: visible; bits 0-6: how many band thresholds lie below its distance.
constexpr uint8_t kCullingGroupVisibleBit = 0x80;
constexpr uint8_t kCullingGroupBandMask = 0x7F;

inline constexpr const char kCullingGroupNotDisposed[] =
    "Culling group was not disposed. You have to call Dispose explicitly from the main thread. This will "
    "likely result in a crash.";

struct CullingSphere
{
    Vector3f center;
    float radius;
};

class CullingGroup;

// What the managed side supplies: the release of a GC handle and the delivery of one state change to
// the group's callback. Null pointers do nothing.
struct CullingGroupManagedHooks
{
    void (*releaseHandle)(uint32_t handle);
    void (*sendStateChanged)(CullingGroup& group, uint32_t stateChangedHandle, int sphereIndex, uint8_t previous,
                             uint8_t current);
};
void SetCullingGroupManagedHooks(const CullingGroupManagedHooks* hooks);

class CullingGroup
{
public:
    // Registers the group in the global registry.
    explicit CullingGroup(uint32_t managedHandle);
    // Disposes when the owner forgot to.
    ~CullingGroup();
    CullingGroup(const CullingGroup&) = delete;
    CullingGroup& operator=(const CullingGroup&) = delete;

    // Leaves the registry, frees the states and bands and releases both managed handles. Twice is safe.
    void Dispose();

    // The spheres stay the caller's; the first count of them are tested. States are kept for spheres
    // that stay, new ones start at 0.
    void SetBoundingSpheres(const CullingSphere* spheres, uint32_t count);
    // Thresholds in world units, ascending; stored squared.
    void SetDistanceBands(const float* distances, int count);
    void SetDistanceReferencePoint(const Vector3f& point) { m_ReferencePoint = point; }
    void SetDistanceReferenceTransform(Transform* transform) { m_ReferenceTransform = transform; }
    void SetTargetCamera(int cameraInstanceID) { m_TargetCamera = cameraInstanceID; }
    // Spheres at or past the last band are never reported visible.
    void SetCullBeyondLastBand(bool cull) { m_CullBeyondLastBand = cull; }
    void SetStateChangedHandle(uint32_t handle) { m_StateChangedHandle = handle; }

    int GetRegistryIndex() const { return m_RegistryIndex; }
    uint32_t GetSphereCount() const { return m_SphereCount; }
    uint8_t GetState(uint32_t sphere) const { return m_States[sphere]; }
    uint8_t GetPreviousState(uint32_t sphere) const { return m_PreviousStates[sphere]; }
    bool IsDisposed() const { return m_Disposed; }

private:
    friend struct CullingGroupEvaluation;
    friend void ProcessCullingGroupsForCamera(const SceneCullingParameters&, int, CullResults&);
    friend void SetCullingGroupRegistryIndex(CullingGroup& group, int index);

    // The reference transform's position when it resolves, else the stored point.
    Vector3f GetReferencePosition() const;
    void SendChanges();

    uint32_t m_ManagedHandle;
    int32_t m_RegistryIndex;
    int32_t m_TargetCamera;
    const CullingSphere* m_Spheres;
    uint32_t m_SphereCount;
    dynamic_array<uint8_t> m_States;
    dynamic_array<uint8_t> m_PreviousStates;
    Vector3f m_ReferencePoint;
    PPtr<Transform> m_ReferenceTransform;
    dynamic_array<float> m_DistanceBands;
    bool m_CullBeyondLastBand;
    bool m_Disposed;
    uint32_t m_StateChangedHandle;
};

// Step 4 of a camera's cull: evaluates every registered group, then sends the target camera's
// changes. Nothing when no group is registered.
void ProcessCullingGroupsForCamera(const SceneCullingParameters& parameters, int cameraInstanceID,
                                   CullResults& results);
int GetCullingGroupCount();
CullingGroup* GetCullingGroupAt(int index);
