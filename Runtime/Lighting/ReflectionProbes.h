#pragma once
// The reflection-probe manager: the default reflection (the render settings' custom cubemap or the
// one generated from the sky, with an intensity), the registered probes with the per-probe arrays
// the render loops and the renderer blending read, and the machinery that renders real-time probes
// with a hidden camera: a queue of update steps spread over frames and a pool of render-target pairs.
//
// Probe records are owned by whoever registers them (a probe component, or a test's feeder); the
// manager reads and writes the record fields below while a record is registered. A record must be
// unregistered before it goes: that drops its queued steps and returns its render targets.
//
// Main thread only.
#include <cstdint>
#include <deque>

#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Core/Memory/dynamic_array.h"
#include "Runtime/Core/Utilities/Hash128.h"
#include "Runtime/Lighting/ReflectionProbeBlending.h"
#include "Runtime/Lighting/SkyReflection.h"
#include "Runtime/Objects/PPtr.h"

class Camera;
class GameObject;
class RenderTexture;
class Transform;

enum ReflectionProbeType : int32_t
{
    kReflectionProbeCube = 0,
    kReflectionProbePlanar = 1
};
enum ReflectionProbeMode : int32_t
{
    kReflectionProbeBaked = 0,
    kReflectionProbeRealtime = 1,
    kReflectionProbeCustom = 2
};
enum ReflectionProbeTimeSlicing : int32_t
{
    kReflectionProbeAllFacesAtOnce = 0,
    kReflectionProbeIndividualFaces = 1,
    kReflectionProbeNoTimeSlicing = 2
};
constexpr int32_t kReflectionProbeRefreshEveryFrame = 1;
constexpr int kReflectionProbeHideFlags = 61;

struct ReflectionProbeRecord
{
    GameObject* gameObject = nullptr; // gives position, rotation, scale and name
    bool enabled = true;
    int32_t type = kReflectionProbeCube;
    int32_t mode = kReflectionProbeBaked;
    int32_t refreshMode = 0;
    int32_t timeSlicingMode = kReflectionProbeAllFacesAtOnce;
    int32_t resolution = 128;
    int32_t importance = 1;
    Vector3f boxSize = Vector3f(10.0f, 10.0f, 10.0f);
    Vector3f boxOffset = Vector3f(0.0f, 0.0f, 0.0f);
    float nearClip = 0.3f;
    float farClip = 1000.0f;
    float shadowDistance = 100.0f;
    uint32_t cullingMask = 0xFFFFFFFFu;
    int32_t clearFlags = 1;
    ColorRGBA backgroundColor = ColorRGBA(0.192157f, 0.301961f, 0.47451f, 0.0f);
    int32_t bakedTexture = 0; // instance IDs
    int32_t customTexture = 0;
    float intensity = 1.0f;
    bool hdr = true;
    bool boxProjection = false;
    bool occlusionCulling = true;
    bool realtimeTextureValid = false;
    bool scheduled = false;
    uint32_t lastUpdateFrame = 0;
    uint32_t scheduledFrame = 0;
    int64_t index = -1; // in the manager's arrays of its type
    bool needsRefresh = false;
    RenderTexture* realtimeTexture = nullptr; // owned; see DestroyReflectionProbeRealtimeTexture
    int32_t targetPair = -1;                  // the pool entry in use, -1 none
    int32_t targetTexture = 0;                // a scripted render's destination (instance ID)
};

// Texture and decode values of a record's current cubemap (or planar texture).
int32_t GetReflectionProbeTextureID(const ReflectionProbeRecord& probe); // instance ID; 0 for an unknown mode
Vector4f GetReflectionProbeDecodeValues(const ReflectionProbeRecord& probe);
Vector3f GetReflectionProbeExtents(const ReflectionProbeRecord& probe);
Vector3f GetReflectionProbeCentre(const ReflectionProbeRecord& probe);
AABB GetReflectionProbeBounds(const ReflectionProbeRecord& probe);
// The record's owner destroys its real-time texture with this when the probe goes.
void DestroyReflectionProbeRealtimeTexture(ReflectionProbeRecord& probe);

class ReflectionProbes
{
public:
    // Kinds of queued steps.
    enum UpdateType : int32_t
    {
        kUpdateRenderFaces = 0,
        kUpdateBlur = 1,
        kUpdateFinish = 2,
        kUpdateComplete = 3
    };
    struct UpdateEntry
    {
        ReflectionProbeRecord* probe;
        int32_t faceMask;
        int32_t type;
    };
    struct PoolEntry
    {
        Hash128 key;
        bool free;
        // Held by reference: the engine's shutdown destroys every object before the manager goes.
        PPtr<RenderTexture> a;
        PPtr<RenderTexture> b;
    };
    struct CubeData
    {
        TextureID textureID;
        Vector4f hdrDecode;
        Vector3f position;
        float boxProjection;
        int32_t importance;
    };
    struct PlanarTransform
    {
        Vector3f position;
        Vector3f normal;
    };
    struct PlanarData
    {
        Vector3f tangent;   // right axis / max(scale x, 0.01)
        Vector3f bitangent; // up axis / max(scale y, 0.01)
        TextureID textureID;
        Vector4f hdrDecode;
    };

    ReflectionProbes();
    ~ReflectionProbes();
    ReflectionProbes(const ReflectionProbes&) = delete;
    ReflectionProbes& operator=(const ReflectionProbes&) = delete;

    // ---- Default reflection ----
    void SetDefaultReflection(int32_t textureInstanceID, float intensity);
    TextureID GetDefaultTextureID() const;
    Vector4f GetDefaultDecodeValues() const;
    ReflectionProbeBlendData GetDefaultReflectionData() const { return m_DefaultReflectionData; }
    int32_t GetDefaultTextureInstanceID() const { return m_DefaultTexture; }
    float GetDefaultIntensity() const { return m_DefaultIntensity; }
    // Keeps the cube generated from the sky current while the render settings take their default
    // reflection from it (SkyReflection.h). Once per frame before the on-screen cameras; true when the
    // sky was rendered again.
    bool UpdateSkyReflection();
    RenderTexture* GetSkyReflection() const { return m_SkyReflection.GetCube(); }

    // ---- Registration ----
    // A record registers once; registering again changes nothing. A record without a game object is
    // refused with an error.
    void RegisterProbe(ReflectionProbeRecord& probe);
    void UnregisterProbe(ReflectionProbeRecord& probe);
    const dynamic_array<ReflectionProbeRecord*>& GetProbes() const { return m_Probes; }
    bool IsRegistered(const ReflectionProbeRecord& probe) const;

    // ---- Per frame ----
    // Schedules the every-frame real-time probes, rebuilds the arrays and, when the quality level
    // allows real-time probes, runs all immediate steps and one time-sliced step. True when a final
    // step ran.
    bool UpdateBeforeRender();
    void RebuildData();
    void UpdateProbeEntry(ReflectionProbeRecord& probe, int64_t index);
    // The frame the probe was scheduled at. targetTexture: a render texture's instance ID or 0.
    uint32_t ScheduleRender(ReflectionProbeRecord& probe, int timeSlicing, int32_t targetTexture, bool force);

    // The sky alone into the six faces of target, from the origin (no probe). False when nothing could
    // render it.
    bool RenderSkyIntoCubemap(RenderTexture& target);

    // ---- Renderer blending (ReflectionProbeBlending.cpp) ----
    void BlendProbes(const AABB& bounds, Transform* anchor, int usage, ReflectionProbeBlendData& out) const;

    // ---- What the render loops and tests read ----
    const dynamic_array<AABB>& GetCubeBounds() const { return m_CubeBounds; }
    const dynamic_array<CubeData>& GetCubeData() const { return m_CubeData; }
    const dynamic_array<PlanarTransform>& GetPlanarTransforms() const { return m_PlanarTransforms; }
    const dynamic_array<PlanarData>& GetPlanarData() const { return m_PlanarData; }
    const dynamic_array<PoolEntry>& GetPool() const { return m_Pool; }
    const dynamic_array<UpdateEntry>& GetImmediateUpdates() const { return m_ImmediateUpdates; }
    const std::deque<UpdateEntry>& GetTimeSlicedUpdates() const { return m_TimeSlicedUpdates; }
    Camera* GetProbeCamera() const;
    // True while a probe renders (the sky's light is black then).
    static bool IsRenderingProbe();

private:
    // True when the entry ran a final step.
    bool ProcessEntry(const UpdateEntry& entry);
    void RenderFacesStep(ReflectionProbeRecord& probe, int faceMask);
    void BlurStep(ReflectionProbeRecord& probe);
    void FinalStep(ReflectionProbeRecord& probe);
    void ClearTexturesForOneBounce();
    PoolEntry& AcquireTargets(ReflectionProbeRecord& probe);
    void ReleaseTargets(ReflectionProbeRecord& probe);
    Camera& GetOrCreateCamera();
    bool RenderCubeProbe(ReflectionProbeRecord* probe, RenderTexture& target, int faceMask);
    void RenderPlanarProbe(ReflectionProbeRecord& probe, RenderTexture& target);

    int32_t m_DefaultTexture;
    float m_DefaultIntensity;
    // Held by reference, not pointer: the hidden camera may be destroyed before the manager is.
    PPtr<Camera> m_Camera;
    dynamic_array<ReflectionProbeRecord*> m_Probes;
    int32_t m_LastRealtimeSetting;
    dynamic_array<PoolEntry> m_Pool;
    dynamic_array<UpdateEntry> m_ImmediateUpdates;
    std::deque<UpdateEntry> m_TimeSlicedUpdates;
    dynamic_array<AABB> m_CubeBounds;
    dynamic_array<CubeData> m_CubeData;
    dynamic_array<PlanarTransform> m_PlanarTransforms;
    dynamic_array<PlanarData> m_PlanarData;
    ReflectionProbeBlendData m_DefaultReflectionData;
    SkyReflection m_SkyReflection;
};

// The one manager: made by the render settings' class initialisation, destroyed at its clean-up.
ReflectionProbes& GetReflectionProbes();
ReflectionProbes* GetReflectionProbesOrNull();
void CreateReflectionProbes();
void DestroyReflectionProbes();

// The probe render texture: a run-time render texture with hide flags 61 named after the probe, cube
// for cube probes and 2D otherwise, created at once.
RenderTexture* CreateReflectionProbeRenderTexture(const ReflectionProbeRecord& probe);
// The pool key: device identity, type, resolution, HDR, colour space and sRGB flag.
Hash128 ReflectionProbeTargetKey(const ReflectionProbeRecord& probe);
