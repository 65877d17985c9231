/*
 * Keeps the registered reflection probes, renders the realtime ones and publishes flat arrays of
 * their textures, bounds and decode values. Scheduling a probe queues either one complete update
 * or a series of time-sliced steps; the per-frame update rebuilds the arrays and then works
 * through the queues. An update renders into a pooled pair of targets, blurs it, copies the result
 * to the probe's own texture or a given target, and hands the pair back. The pair stays with the
 * probe between steps, so faces, blur and finish must run in that order. One hidden camera serves
 * every render.
 */
#include "Runtime/Lighting/ReflectionProbes.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "Runtime/Camera/Camera.h"
#include "Runtime/Core/Math/ColorSpace.h"
#include "Runtime/Core/Math/Quaternion.h"
#include "Runtime/Core/Math/Rotation.h"
#include "Runtime/Core/Memory/Memory.h"
#include "Runtime/Core/Utilities/Logging.h"
#include "Runtime/Core/Utilities/SpookyHash.h"
#include "Runtime/Core/Utilities/StringUtilities.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Lighting/ReflectionProbeRenderHooks.h"
#include "Runtime/Lighting/RenderSettings.h"
#include "Runtime/Lighting/Skybox.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/ManagerSlots.h"
#include "Runtime/Objects/ObjectDestruction.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Player/QualitySettings.h"
#include "Runtime/Player/TimeManager.h"
#include "Runtime/Textures/BuiltinTextures.h"
#include "Runtime/Textures/RenderTexture.h"
#include "Runtime/Textures/Texture.h"
#include "Runtime/Textures/TextureColorValues.h"

namespace
{
ReflectionProbes* s_ReflectionProbes = nullptr;
int s_ProbeRendersInProgress = 0;

constexpr int kAllFaces = 63;

Texture* ResolveTexture(int32_t instanceID)
{
    // References are kept as instance IDs and resolved at each use, so no texture pointer is held
    // between frames; ID 0 means no texture.
    return instanceID != 0 ? static_cast<Texture*>(PPtr<Texture>(instanceID)) : nullptr;
}

int32_t InstanceIDOf(const Texture* texture)
{
    return texture != nullptr ? texture->GetInstanceID() : 0;
}

Vector4f ToVector(const TextureDecodeValues& values)
{
    return Vector4f(values.x, values.y, values.z, values.w);
}

// The texture's decode values scaled by intensity; without a texture those of usage mode 0.
Vector4f DecodeValuesWithIntensity(const Texture* texture, float intensity)
{
    if (texture == nullptr)
        return ToVector(ConvertColorValueForColorSpace(0, false, intensity));
    // Linear decoding needs both conditions: a linear project with a texture whose colour space is
    // 0 is still decoded as if it were not linear.
    const bool linear = GetActiveColorSpace() == kLinearColorSpace && texture->GetColorSpace() != 0;
    return ToVector(ConvertColorValueForColorSpace(texture->GetUsageMode(), linear, intensity));
}

Vector4f DefaultDecodeValues()
{
    return ToVector(GetTextureHDRDecodeValues(0, false));
}

uint32_t CurrentFrame()
{
    auto* time = static_cast<TimeManager*>(GetManagerInSlotOrNull(kTimeManagerSlot));
    return time != nullptr ? uint32_t(time->GetFrameCount()) : 0u;
}

bool RealtimeProbesAllowed()
{
    const QualitySettings* quality = GetQualitySettingsOrNull();
    // Missing quality settings count as not allowed, so no probe renders until they exist.
    return quality != nullptr && quality->GetCurrent().realtimeReflectionProbes;
}

int ReflectionBounces()
{
    const RenderSettings* settings = GetRenderSettingsOrNull();
    return settings != nullptr ? settings->GetReflectionBounces() : 1;
}

Transform& TransformOf(const ReflectionProbeRecord& probe)
{
    return probe.gameObject->GetTransform();
}

float ClampedScale(float scale)
{
    // Keeps a zero or negative scale from causing a division by zero in the planar axes and the
    // camera aspect; 0 and -3 both become 0.01.
    return std::max(scale, 0.01f);
}

// The probe's background as the camera sees it: 8 bits per channel, opaque.
ColorRGBA QuantizedBackground(const ColorRGBA& color)
{
    // Clamping comes before rounding, so HDR backgrounds saturate at 1. For example 0.5 becomes
    // 127.5, rounds to 128 and returns as about 0.502.
    auto quantize = [](float value) { return float(std::lround(std::clamp(value, 0.0f, 1.0f) * 255.0f)) / 255.0f; };
    return ColorRGBA(quantize(color.r), quantize(color.g), quantize(color.b), 1.0f);
}

// The quality level's shadow distance is the probe's while it renders.
class ScopedProbeShadowDistance
{
public:
    explicit ScopedProbeShadowDistance(float distance) : m_Quality(GetQualitySettingsOrNull())
    {
        if (m_Quality == nullptr)
            return;
        // The old distance has to be read before it is overwritten, since the destructor writes it
        // back when the render's scope ends.
        m_Saved = m_Quality->GetCurrentShadowDistance();
        m_Quality->SetShadowDistance(distance);
    }
    ~ScopedProbeShadowDistance()
    {
        if (m_Quality != nullptr)
            m_Quality->SetShadowDistance(m_Saved);
    }
    ScopedProbeShadowDistance(const ScopedProbeShadowDistance&) = delete;
    ScopedProbeShadowDistance& operator=(const ScopedProbeShadowDistance&) = delete;

private:
    QualitySettings* m_Quality;
    float m_Saved = 0.0f;
};

// The pool's targets and the probe's own cube are render textures: every step that makes, fills or
// filters them needs render textures usable, also in a build that does not ask for them.
class ScopedRenderTexturesEnabled
{
public:
    ScopedRenderTexturesEnabled() { RenderTexture::SetTemporarilyEnabled(true); }
    ~ScopedRenderTexturesEnabled() { RenderTexture::SetTemporarilyEnabled(false); }
    ScopedRenderTexturesEnabled(const ScopedRenderTexturesEnabled&) = delete;
    ScopedRenderTexturesEnabled& operator=(const ScopedRenderTexturesEnabled&) = delete;
};

// Render textures usable, the sky's light black and the in-progress counter up while a probe renders.
class ScopedProbeRender
{
public:
    ScopedProbeRender()
    {
        RenderTexture::SetTemporarilyEnabled(true);
        // A counter rather than a flag, because the render of one probe may start inside that of
        // another.
        ++s_ProbeRendersInProgress;
        SetSkyboxRendersReflectionProbe(true);
    }
    ~ScopedProbeRender()
    {
        // Only the outermost render switches the sky back; an inner one ending early must not
        // change the sky for the render still running around it.
        if (--s_ProbeRendersInProgress == 0)
            SetSkyboxRendersReflectionProbe(false);
        RenderTexture::SetTemporarilyEnabled(false);
    }
    ScopedProbeRender(const ScopedProbeRender&) = delete;
    ScopedProbeRender& operator=(const ScopedProbeRender&) = delete;
};

void ApplyProbeCameraSettings(Camera& camera, const ReflectionProbeRecord& probe)
{
    camera.SetBackgroundColor(QuantizedBackground(probe.backgroundColor));
    camera.SetNear(probe.nearClip);
    camera.SetFar(probe.farClip);
    camera.SetClearFlags(uint32_t(probe.clearFlags));
    camera.SetCullingMask(probe.cullingMask);
    camera.SetOcclusionCulling(probe.occlusionCulling);
}
} // namespace

// ==== Record queries ================================================================================

int32_t GetReflectionProbeTextureID(const ReflectionProbeRecord& probe)
{
    switch (probe.mode)
    {
    case kReflectionProbeCustom:
        return probe.customTexture;
    case kReflectionProbeRealtime:
        // A realtime texture counts only after a finished update has marked it valid, so a freshly
        // created one with undefined contents is not shown; black stands in until then.
        if (probe.realtimeTexture != nullptr && probe.realtimeTextureValid)
            return probe.realtimeTexture->GetInstanceID();
        return InstanceIDOf(GetBuiltinBlackCubeTexture());
    case kReflectionProbeBaked:
        return probe.bakedTexture;
    default:
        ErrorString(FormatString("Unknown probe mode: %d", probe.mode).c_str());
        return 0;
    }
}

Vector4f GetReflectionProbeDecodeValues(const ReflectionProbeRecord& probe)
{
    return DecodeValuesWithIntensity(ResolveTexture(GetReflectionProbeTextureID(probe)), probe.intensity);
}

Vector3f GetReflectionProbeExtents(const ReflectionProbeRecord& probe)
{
    // The absolute value keeps the extents non-negative when a box size is: (-4, 2, 6) gives (2,
    // 1, 3).
    return Vector3f(std::fabs(probe.boxSize.x) * 0.5f, std::fabs(probe.boxSize.y) * 0.5f,
                    std::fabs(probe.boxSize.z) * 0.5f);
}

Vector3f GetReflectionProbeCentre(const ReflectionProbeRecord& probe)
{
    // The offset is added in world axes; rotating or scaling the probe's transform does not move
    // the box centre around it.
    return TransformOf(probe).GetPosition() + probe.boxOffset;
}

AABB GetReflectionProbeBounds(const ReflectionProbeRecord& probe)
{
    return AABB(GetReflectionProbeCentre(probe), GetReflectionProbeExtents(probe));
}

void DestroyReflectionProbeRealtimeTexture(ReflectionProbeRecord& probe)
{
    DestroyObjectImmediate(probe.realtimeTexture);
    // The pointer and the valid flag are cleared together, since texture lookup and the final step
    // both read them to decide whether a texture exists.
    probe.realtimeTexture = nullptr;
    probe.realtimeTextureValid = false;
}

// Two probes with equal keys may share a pooled pair, so the key must cover each setting that
// changes the targets built by CreateReflectionProbeRenderTexture. A new setting there needs an
// entry here, or a probe could receive targets of the wrong format. The native device is included
// so that targets made on another device do not match.
Hash128 ReflectionProbeTargetKey(const ReflectionProbeRecord& probe)
{
    GfxDevice* device = GfxDeviceExists() ? GetGfxDevice() : nullptr;
    const uint64_t identity = device != nullptr ? uint64_t(reinterpret_cast<uintptr_t>(device->GetNativeDevice())) : 0;
    const int32_t colorSpace = GetActiveColorSpace();
    const uint8_t hdr = probe.hdr ? 1 : 0;
    const uint8_t sRGB = colorSpace == kLinearColorSpace && !probe.hdr ? 1 : 0;

    // The fields are packed by hand, 22 bytes in all, so that no struct padding with random
    // contents reaches the hash.
    uint8_t bytes[8 + 4 + 4 + 1 + 4 + 1];
    uint8_t* p = bytes;
    auto put = [&p](const void* value, size_t size)
    {
        std::memcpy(p, value, size);
        p += size;
    };
    put(&identity, 8);
    put(&probe.type, 4);
    put(&probe.resolution, 4);
    put(&hdr, 1);
    put(&colorSpace, 4);
    put(&sRGB, 1);

    Hash128 key;
    SpookyHash128(bytes, sizeof(bytes), &key.u64[0], &key.u64[1]);
    return key;
}

RenderTexture* CreateReflectionProbeRenderTexture(const ReflectionProbeRecord& probe)
{
    GfxDevice* device = GfxDeviceExists() ? GetGfxDevice() : nullptr;
    auto* texture =
        static_cast<RenderTexture*>(ProduceObject(kClassRenderTexture, 0, kMemTexture, kCreateObjectDefault));
    texture->Reset();
    texture->SetHideFlags(kReflectionProbeHideFlags);
    texture->SetName(probe.gameObject != nullptr ? probe.gameObject->GetName() : "");
    texture->SetWidth(probe.resolution);
    texture->SetHeight(probe.resolution);
    // Without a device there is no default format to ask for, and the colour format stays as Reset
    // left it.
    if (device != nullptr)
        texture->SetColorFormat(probe.hdr ? device->GetDefaultHDRRenderTextureFormat()
                                          : device->GetDefaultRenderTextureFormat());
    texture->SetDepthFormat(0);
    texture->SetDimension(probe.type == kReflectionProbeCube ? RenderTexture::kDimensionCube
                                                             : RenderTexture::kDimension2D);
    // HDR targets hold linear values already, so sRGB conversion applies only to non-HDR targets
    // in linear colour space. The key repeats this condition.
    texture->SetSRGBReadWrite(GetActiveColorSpace() == kLinearColorSpace && !probe.hdr);
    // The blur and final steps test this flag on the target, so without mips both filter passes
    // are skipped.
    texture->SetMipMap(GetGraphicsCaps().shaderLevel > 20);
    // Automatic mip generation would overwrite the mips that the blur hook writes.
    texture->SetGenerateMips(false);
    texture->Awake(kAwakeAddedFromCode);
    texture->Create();
    return texture;
}

// ==== Manager =======================================================================================

ReflectionProbes::ReflectionProbes()
    : m_DefaultTexture(0), m_DefaultIntensity(1.0f), m_Probes(kMemRenderer),
      m_LastRealtimeSetting(-1), m_Pool(kMemRenderer), m_ImmediateUpdates(kMemRenderer), m_CubeBounds(kMemRenderer),
      m_CubeData(kMemRenderer), m_PlanarTransforms(kMemRenderer), m_PlanarData(kMemRenderer), m_DefaultReflectionData()
{
    // No probe is registered yet, so this only fills the default reflection data, which renderers
    // can ask for at once.
    RebuildData();
}

ReflectionProbes::~ReflectionProbes()
{
    // The pool owns both targets of each pair, whether free or in use at this point.
    for (PoolEntry& entry : m_Pool)
    {
        DestroyObjectImmediate(entry.a);
        DestroyObjectImmediate(entry.b);
    }
    // The records belong to their probes and outlive the manager, so their indices into its arrays
    // and pool must be reset.
    for (ReflectionProbeRecord* probe : m_Probes)
    {
        probe->index = -1;
        probe->targetPair = -1;
    }
    if (Camera* camera = m_Camera)
        DestroyObjectImmediate(camera->GetGameObjectPtr());
}

void ReflectionProbes::SetDefaultReflection(int32_t textureInstanceID, float intensity)
{
    m_DefaultTexture = textureInstanceID;
    m_DefaultIntensity = intensity;
    // The default is copied into the published data, so a change becomes visible only through a
    // rebuild.
    RebuildData();
}

TextureID ReflectionProbes::GetDefaultTextureID() const
{
    const Texture* texture = ResolveTexture(m_DefaultTexture);
    return texture != nullptr ? texture->GetTextureID() : GetBuiltinBlackCubeTextureID();
}

Vector4f ReflectionProbes::GetDefaultDecodeValues() const
{
    return DecodeValuesWithIntensity(ResolveTexture(m_DefaultTexture), m_DefaultIntensity);
}

void ReflectionProbes::RegisterProbe(ReflectionProbeRecord& probe)
{
    // Every use of a record reads its place from the game object.
    if (probe.gameObject == nullptr)
    {
        ErrorString("A reflection probe without a game object cannot be registered");
        return;
    }
    // Registering twice is harmless. The probe has no array entry until the next rebuild.
    if (!IsRegistered(probe))
        m_Probes.push_back(&probe);
}

void ReflectionProbes::UnregisterProbe(ReflectionProbeRecord& probe)
{
    auto it = std::find(m_Probes.begin(), m_Probes.end(), &probe);
    if (it == m_Probes.end())
        return;
    m_Probes.erase(it);
    // Queued steps would otherwise reach a record that may be gone.
    auto ofProbe = [&probe](const UpdateEntry& entry) { return entry.probe == &probe; };
    auto kept = std::remove_if(m_ImmediateUpdates.begin(), m_ImmediateUpdates.end(), ofProbe);
    if (kept != m_ImmediateUpdates.end())
        m_ImmediateUpdates.erase(kept, m_ImmediateUpdates.end());
    m_TimeSlicedUpdates.erase(std::remove_if(m_TimeSlicedUpdates.begin(), m_TimeSlicedUpdates.end(), ofProbe),
                              m_TimeSlicedUpdates.end());
    // An update cut short may still hold a pair, which would otherwise stay marked as in use for
    // good. The published arrays are left alone here, so the indices of the other probes remain
    // valid until the next rebuild.
    ReleaseTargets(probe);
    probe.scheduled = false;
    probe.index = -1;
}

bool ReflectionProbes::IsRegistered(const ReflectionProbeRecord& probe) const
{
    return std::find(m_Probes.begin(), m_Probes.end(), &probe) != m_Probes.end();
}

void ReflectionProbes::RebuildData()
{
    m_CubeBounds.clear();
    m_CubeData.clear();
    m_PlanarTransforms.clear();
    m_PlanarData.clear();
    m_CubeBounds.Reserve(m_Probes.size());
    m_CubeData.Reserve(m_Probes.size());
    m_PlanarTransforms.Reserve(m_Probes.size());
    m_PlanarData.Reserve(m_Probes.size());

    const float inf = std::numeric_limits<float>::infinity();
    ReflectionProbeBlendSlot slot;
    slot.boxCentre = Vector3f(0.0f, 0.0f, 0.0f);
    // Infinite extents make the default reflection's box contain every point.
    slot.boxExtents = Vector3f(inf, inf, inf);
    slot.textureID = GetDefaultTextureID();
    slot.hdrDecode = GetDefaultDecodeValues();
    slot.position = Vector3f(0.0f, 0.0f, 0.0f);
    slot.boxProjection = 0.0f;
    m_DefaultReflectionData.slots[0] = slot;
    m_DefaultReflectionData.slots[1] = slot;
    // Both slots hold the same values, so the weight makes no difference to the result.
    m_DefaultReflectionData.blendFactor = 0.0f;

    // Cube and planar probes are numbered separately, each in registration order: cube, planar,
    // cube gives the indices 0, 0 and 1. The blank entry has to be added before UpdateProbeEntry,
    // which ignores an index beyond the end of the array.
    for (ReflectionProbeRecord* probe : m_Probes)
    {
        int64_t index = 0;
        if (probe->type == kReflectionProbeCube)
        {
            index = int64_t(m_CubeData.size());
            m_CubeBounds.push_back(AABB());
            m_CubeData.push_back(CubeData());
        }
        else if (probe->type == kReflectionProbePlanar)
        {
            index = int64_t(m_PlanarData.size());
            m_PlanarTransforms.push_back(PlanarTransform());
            m_PlanarData.push_back(PlanarData());
        }
        else
        {
            probe->index = 0;
            continue;
        }
        UpdateProbeEntry(*probe, index);
    }
}

void ReflectionProbes::UpdateProbeEntry(ReflectionProbeRecord& probe, int64_t index)
{
    // An index of -1 marks a probe without an entry, such as one that was unregistered; there is
    // nothing to refresh.
    if (index == -1)
        return;
    const Texture* texture = ResolveTexture(GetReflectionProbeTextureID(probe));
    probe.index = index;
    const Vector4f decode = DecodeValuesWithIntensity(texture, probe.intensity);
    Transform& transform = TransformOf(probe);
    if (probe.type == kReflectionProbeCube && size_t(index) < m_CubeData.size())
    {
        // Bounds and data are parallel arrays, so both must be written at the same index.
        m_CubeBounds[size_t(index)] = GetReflectionProbeBounds(probe);
        CubeData& data = m_CubeData[size_t(index)];
        data.textureID = texture != nullptr ? texture->GetTextureID() : GetBuiltinBlackCubeTextureID();
        data.hdrDecode = decode;
        data.position = transform.GetPosition();
        data.boxProjection = probe.boxProjection ? 1.0f : 0.0f;
        data.importance = probe.importance;
    }
    else if (probe.type == kReflectionProbePlanar && size_t(index) < m_PlanarData.size())
    {
        const Matrix4x4f matrix = transform.GetLocalToWorldMatrixNoScale();
        const Vector3f scale = transform.GetLossyScale();
        m_PlanarTransforms[size_t(index)] = {transform.GetPosition(), matrix.GetAxisZ()};
        PlanarData& data = m_PlanarData[size_t(index)];
        // Dividing the unit axis by the scale makes the dot product with an offset reach 1 at the
        // edge: with a scale of 2 the tangent has length 0.5, and an offset of 2 along it gives 1.
        data.tangent = matrix.GetAxisX() / ClampedScale(scale.x);
        data.bitangent = matrix.GetAxisY() / ClampedScale(scale.y);
        data.textureID = texture != nullptr ? texture->GetTextureID() : GetBuiltinBlackTextureID();
        data.hdrDecode = decode;
    }
}

uint32_t ReflectionProbes::ScheduleRender(ReflectionProbeRecord& probe, int timeSlicing, int32_t targetTexture,
                                          bool force)
{
    // A pending update is kept rather than restarted; otherwise a probe refreshed every frame
    // would never get past its first time-sliced step. The caller receives the frame in which that
    // update was scheduled.
    if (probe.scheduled && !force)
        return probe.scheduledFrame;
    probe.scheduled = false;
    // A forced restart gives up the pair of the interrupted update, so the new one acquires
    // targets that match the probe's present settings.
    ReleaseTargets(probe);
    probe.targetTexture = targetTexture;
    const bool registered = IsRegistered(probe);

    if (timeSlicing == kReflectionProbeNoTimeSlicing)
    {
        // Set even when nothing is queued below, so a probe that is unregistered or not realtime
        // still records the request.
        probe.needsRefresh = true;
        if (probe.mode == kReflectionProbeRealtime && registered)
        {
            // A forced call may find the probe queued already; a second entry would render the
            // whole probe twice in one frame.
            const bool queued =
                std::any_of(m_ImmediateUpdates.begin(), m_ImmediateUpdates.end(),
                            [&](const UpdateEntry& e) { return e.probe == &probe && e.type == kUpdateComplete; });
            if (!queued)
                m_ImmediateUpdates.push_back({&probe, kAllFaces, kUpdateComplete});
            probe.scheduled = true;
        }
    }
    else if (registered)
    {
        if (timeSlicing == kReflectionProbeIndividualFaces)
        {
            // One entry for each face, with masks 1, 2, 4, 8, 16 and 32; together they make the 63
            // of kAllFaces.
            for (int face = 0; face < 6; ++face)
                m_TimeSlicedUpdates.push_back({&probe, 1 << face, kUpdateRenderFaces});
        }
        else
            m_TimeSlicedUpdates.push_back({&probe, kAllFaces, kUpdateRenderFaces});
        // Blur and finish follow the faces in the same queue, and its order is what keeps them
        // from running on an incomplete cube. The update takes 8 entries with individual faces and
        // 3 otherwise.
        m_TimeSlicedUpdates.push_back({&probe, kAllFaces, kUpdateBlur});
        m_TimeSlicedUpdates.push_back({&probe, kAllFaces, kUpdateFinish});
        probe.scheduled = true;
    }
    probe.scheduledFrame = CurrentFrame();
    return probe.scheduledFrame;
}

bool ReflectionProbes::UpdateBeforeRender()
{
    for (ReflectionProbeRecord* probe : m_Probes)
    {
        // Not forced, so a probe whose time-sliced update is still running keeps its remaining
        // steps and is scheduled afresh only after the final one.
        if (probe->mode == kReflectionProbeRealtime && probe->refreshMode == kReflectionProbeRefreshEveryFrame)
            ScheduleRender(*probe, probe->timeSlicingMode, 0, false);
    }
    // Done before the setting is tested, so moved or edited probes reach the renderers even when
    // realtime probes are turned off.
    RebuildData();

    const bool allowed = RealtimeProbesAllowed();
    m_LastRealtimeSetting = allowed ? 1 : 0;
    // Both queues are left as they are, so pending updates resume when the setting is turned on
    // again.
    if (!allowed)
        return false;

    bool finished = false;
    // Scripts run by a probe's render may schedule more probes: those wait for the next frame.
    dynamic_array<UpdateEntry> immediate(m_ImmediateUpdates);
    m_ImmediateUpdates.clear();
    for (const UpdateEntry& entry : immediate)
        finished |= ProcessEntry(entry);
    if (!m_TimeSlicedUpdates.empty())
    {
        // Only one time-sliced step runs per frame, shared among all probes: two probes with
        // individual faces need 16 frames in total. The entry is copied and removed first, because
        // the render may add to the queue or unregister probes.
        const UpdateEntry entry = m_TimeSlicedUpdates.front();
        m_TimeSlicedUpdates.pop_front();
        finished |= ProcessEntry(entry);
    }
    return finished;
}

bool ReflectionProbes::ProcessEntry(const UpdateEntry& entry)
{
    ReflectionProbeRecord& probe = *entry.probe;
    ScopedRenderTexturesEnabled renderTextures;
    switch (entry.type)
    {
    case kUpdateRenderFaces:
        RenderFacesStep(probe, entry.faceMask);
        return false;
    case kUpdateBlur:
        BlurStep(probe);
        return false;
    case kUpdateFinish:
        FinalStep(probe);
        return true;
    case kUpdateComplete:
    {
        const int bounces = ReflectionBounces();
        // Each bounce runs through to the final step, which publishes the new texture. With 2
        // bounces the second render therefore sees the reflections captured by the first.
        for (int bounce = 0; bounce < bounces; ++bounce)
        {
            RenderFacesStep(probe, kAllFaces);
            BlurStep(probe);
            FinalStep(probe);
        }
        return bounces > 0;
    }
    default:
        return false;
    }
}

void ReflectionProbes::RenderFacesStep(ReflectionProbeRecord& probe, int faceMask)
{
    // With a single bounce probes must not reflect each other, so their published textures are
    // black during the render. With more bounces the published textures stay in place.
    const bool oneBounce = ReflectionBounces() == 1;
    if (oneBounce)
        ClearTexturesForOneBounce();
    PoolEntry& targets = AcquireTargets(probe);
    if (probe.type == kReflectionProbeCube)
        RenderCubeProbe(&probe, *targets.a, faceMask);
    else
        RenderPlanarProbe(probe, *targets.a);
    // Undoes the blackout; without it the on-screen renderers would sample black probes for the
    // rest of the frame.
    if (oneBounce)
        RebuildData();
}

void ReflectionProbes::ClearTexturesForOneBounce()
{
    const Vector4f decode = DefaultDecodeValues();
    // Only textures and decode values change, so probe selection by bounds and importance works as
    // usual. The default reflection is not part of these arrays and remains visible.
    for (CubeData& data : m_CubeData)
    {
        data.textureID = GetBuiltinBlackCubeTextureID();
        data.hdrDecode = decode;
    }
    for (PlanarData& data : m_PlanarData)
    {
        data.textureID = GetBuiltinBlackTextureID();
        data.hdrDecode = decode;
    }
}

void ReflectionProbes::BlurStep(ReflectionProbeRecord& probe)
{
    PoolEntry& targets = AcquireTargets(probe);
    const ReflectionProbeRenderHooks& hooks = GetReflectionProbeRenderHooks();
    // This pass covers mip 1 alone and leaves the filter unfinished; the final step continues from
    // mip 2, which spreads the cost over two frames when time slicing is used.
    if (targets.a->GetMipMap() && hooks.copyCubemapWithBlur != nullptr)
        hooks.copyCubemapWithBlur(targets.a, targets.b, 1, kAllFaces, 1, 1, 0);
}

void ReflectionProbes::FinalStep(ReflectionProbeRecord& probe)
{
    PoolEntry& targets = AcquireTargets(probe);
    const ReflectionProbeRenderHooks& hooks = GetReflectionProbeRenderHooks();
    if (targets.a->GetMipMap() && hooks.copyCubemapWithBlur != nullptr)
        hooks.copyCubemapWithBlur(targets.a, targets.b, 1, kAllFaces, 2, -1, 1);

    // Looked up only now, since the target may have been destroyed during the frames the update
    // took. An ID that no longer resolves falls back to the probe's own texture.
    RenderTexture* target =
        probe.targetTexture != 0 ? static_cast<RenderTexture*>(PPtr<RenderTexture>(probe.targetTexture)) : nullptr;
    if (target != nullptr)
    {
        if (hooks.blendCubemaps != nullptr)
            hooks.blendCubemaps(targets.a, targets.a, target, 1.0f);
        // The result went to the caller's target, so the probe keeps no texture of its own and a
        // realtime probe reads as black afterwards.
        DestroyReflectionProbeRealtimeTexture(probe);
    }
    else
    {
        if (probe.realtimeTexture == nullptr)
            probe.realtimeTexture = CreateReflectionProbeRenderTexture(probe);
        // Source and second input are the same cube, so the blend amounts to a plain copy.
        if (hooks.blendCubemaps != nullptr)
            hooks.blendCubemaps(targets.a, targets.a, probe.realtimeTexture, 1.0f);
        probe.realtimeTextureValid = true;
        probe.lastUpdateFrame = CurrentFrame();
    }
    // Finished either way: a probe left marked scheduled could never be scheduled again without force.
    probe.scheduled = false;
    // Publishes the new texture without waiting for the next rebuild; later probes in the same
    // frame and the next bounce depend on it.
    UpdateProbeEntry(probe, probe.index);
    probe.needsRefresh = false;
    // Comes last because the copies above still read from the pair, which another probe may take
    // once it is free.
    ReleaseTargets(probe);
}

ReflectionProbes::PoolEntry& ReflectionProbes::AcquireTargets(ReflectionProbeRecord& probe)
{
    // The pair is reused without comparing keys, so all steps of one update work on the same
    // targets even if the probe's resolution is edited in between.
    if (probe.targetPair >= 0)
        return m_Pool[size_t(probe.targetPair)];
    const Hash128 key = ReflectionProbeTargetKey(probe);
    for (size_t i = 0; i < m_Pool.size(); ++i)
    {
        if (m_Pool[i].free && m_Pool[i].key == key)
        {
            m_Pool[i].free = false;
            probe.targetPair = int32_t(i);
            return m_Pool[i];
        }
    }
    // Both targets are built from the same settings, because the blur works from one into the
    // other. The probe stores the pair's index rather than a pointer, as growing the pool can move
    // its entries.
    m_Pool.push_back(
        {key, false, CreateReflectionProbeRenderTexture(probe), CreateReflectionProbeRenderTexture(probe)});
    probe.targetPair = int32_t(m_Pool.size() - 1);
    return m_Pool.back();
}

void ReflectionProbes::ReleaseTargets(ReflectionProbeRecord& probe)
{
    // The textures stay allocated and wait for the next probe with the same key; they are
    // destroyed with the manager.
    if (probe.targetPair >= 0 && size_t(probe.targetPair) < m_Pool.size())
        m_Pool[size_t(probe.targetPair)].free = true;
    probe.targetPair = -1;
}

Camera* ReflectionProbes::GetProbeCamera() const
{
    return m_Camera;
}

Camera& ReflectionProbes::GetOrCreateCamera()
{
    Camera* camera = m_Camera;
    if (camera == nullptr)
    {
        GameObject& gameObject = CreateGameObjectWithHideFlags("Reflection Probes Camera", true,
                                                               kReflectionProbeHideFlags, "Camera", nullptr);
        camera = static_cast<Camera*>(gameObject.FindComponentByClassID(kClassCamera));
        // Disabled so that the camera takes no part in normal rendering and draws only when a
        // probe step asks it to.
        camera->SetEnabled(false);
        m_Camera = camera;
    }
    return *camera;
}

bool ReflectionProbes::RenderCubeProbe(ReflectionProbeRecord* probe, RenderTexture& target, int faceMask)
{
    Camera& camera = GetOrCreateCamera();
    ScopedProbeRender rendering;
    // With a partial mask the other faces hold the results of earlier time-sliced steps, so the
    // flag is true only when all six are drawn again.
    RenderTexture::DiscardContents(&target, faceMask == kAllFaces, true);
    Transform& cameraTransform = camera.GetGameObject().GetTransform();
    // The cube faces stay aligned with the world axes; the probe's own rotation has no effect on a
    // cube capture.
    cameraTransform.SetRotation(Quaternionf::identity());
    camera.SetOrthographic(false);
    camera.SetAspect(1.0f);
    const ReflectionProbeRenderHooks& hooks = GetReflectionProbeRenderHooks();

    // A null probe means a sky-only capture. It uses no probe settings and leaves the shadow
    // distance alone, as no renderer is drawn.
    if (probe == nullptr)
    {
        cameraTransform.SetPosition(Vector3f(0.0f, 0.0f, 0.0f));
        camera.SetClearFlags(1);
        return hooks.renderToCubemap != nullptr && hooks.renderToCubemap(camera, target, faceMask, true);
    }
    cameraTransform.SetPosition(TransformOf(*probe).GetPosition());
    // Lives until the function returns, so the distance is restored only after the render call in
    // the return statement has finished.
    ScopedProbeShadowDistance shadowDistance(probe->shadowDistance);
    ApplyProbeCameraSettings(camera, *probe);
    return hooks.renderToCubemap != nullptr && hooks.renderToCubemap(camera, target, faceMask, false);
}

bool ReflectionProbes::RenderSkyIntoCubemap(RenderTexture& target)
{
    return RenderCubeProbe(nullptr, target, kAllFaces);
}

bool ReflectionProbes::UpdateSkyReflection()
{
    return m_SkyReflection.Update(*this, GetRenderSettingsOrNull());
}

void ReflectionProbes::RenderPlanarProbe(ReflectionProbeRecord& probe, RenderTexture& target)
{
    Camera& camera = GetOrCreateCamera();
    ScopedProbeRender rendering;
    Transform& probeTransform = TransformOf(probe);
    const Matrix4x4f matrix = probeTransform.GetLocalToWorldMatrixNoScale();
    const Vector3f forward = matrix.GetAxisZ();
    const Vector3f scale = probeTransform.GetLossyScale();

    Transform& cameraTransform = camera.GetGameObject().GetTransform();
    // The camera looks back along the negative forward axis, so moving it forward by the near
    // distance puts its near plane exactly through the probe's position. With a near clip of 0.3
    // it stands 0.3 in front of the probe.
    cameraTransform.SetPosition(probeTransform.GetPosition() + forward * probe.nearClip);
    Quaternionf rotation;
    // When no rotation can be built from the two axes, the camera keeps the one it already had.
    if (LookRotationToQuaternion(-forward, -matrix.GetAxisY(), rotation))
        cameraTransform.SetRotation(rotation);

    ScopedProbeShadowDistance shadowDistance(probe.shadowDistance);
    ApplyProbeCameraSettings(camera, probe);
    camera.SetNormalizedViewportRect(Rectf{0.0f, 0.0f, 1.0f, 1.0f});
    camera.SetOrthographic(true);
    // Size and aspect use the same clamped scales as the tangent and bitangent in
    // UpdateProbeEntry, so the captured area and the published axes agree. A scale of (4, 2) gives
    // size 2 and aspect 2; a y of 0 is taken as 0.01.
    camera.SetOrthographicSize(ClampedScale(scale.y));
    camera.SetAspect(ClampedScale(scale.x) / ClampedScale(scale.y));
    camera.SetTargetTexture(&target);
    camera.RenderFromScript(0, nullptr, nullptr);
    // The camera is shared by all probes and must not stay bound to a pooled target that another
    // probe may take.
    camera.SetTargetTexture(nullptr);
}

bool ReflectionProbes::IsRenderingProbe()
{
    return s_ProbeRendersInProgress > 0;
}

ReflectionProbes& GetReflectionProbes()
{
    // Valid only between CreateReflectionProbes and DestroyReflectionProbes; code that may run
    // outside that span has to use GetReflectionProbesOrNull.
    return *s_ReflectionProbes;
}

ReflectionProbes* GetReflectionProbesOrNull()
{
    return s_ReflectionProbes;
}

void CreateReflectionProbes()
{
    // Repeated calls keep the existing manager, and with it the registered probes and the pool.
    if (s_ReflectionProbes == nullptr)
        s_ReflectionProbes = ZentuNew<ReflectionProbes>(kMemRenderer);
}

void DestroyReflectionProbes()
{
    if (s_ReflectionProbes != nullptr)
        ZentuDelete(s_ReflectionProbes, kMemRenderer);
    s_ReflectionProbes = nullptr;
}
