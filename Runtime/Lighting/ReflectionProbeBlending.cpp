/*
 * Picks up to two reflection probes for a renderer and works out how far the first outweighs the
 * second. Cube probes whose boxes overlap the renderer's box become candidates, ranked by
 * importance, then overlap volume, then distance; a probe on the anchor's own game object bypasses
 * that search. The best two fill the output slots, with default reflection data in any slot left
 * over. Candidate indices address the bounds and data arrays in parallel, so those two must keep
 * the same order.
 */
#include "Runtime/Lighting/ReflectionProbeBlending.h"

#include <algorithm>

#include "Runtime/Camera/BaseRenderer.h"
#include "Runtime/Core/Memory/dynamic_array.h"
#include "Runtime/Lighting/ReflectionProbes.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Player/ITerrainManager.h"
#include "Runtime/Player/ModuleInterfaces.h"

namespace
{
// The weight is the overlap volume with the renderer's box, or 1 for a probe taken from the
// anchor.
struct ProbeCandidate
{
    int64_t index;
    float weight;
    int32_t importance;
};

// Shared faces count as inside, so two equal boxes each lie inside the other.
bool BoxInside(const AABB& inner, const AABB& outer)
{
    const Vector3f innerMin = inner.GetMin(), innerMax = inner.GetMax();
    const Vector3f outerMin = outer.GetMin(), outerMax = outer.GetMax();
    return innerMin.x >= outerMin.x && innerMin.y >= outerMin.y && innerMin.z >= outerMin.z &&
           innerMax.x <= outerMax.x && innerMax.y <= outerMax.y && innerMax.z <= outerMax.z;
}

float SquaredDistance(const Vector3f& a, const Vector3f& b)
{
    const Vector3f d = a - b;
    return d.x * d.x + d.y * d.y + d.z * d.z;
}

// The box-projected slot's box grown to contain the renderer's box.
void EncloseRenderer(ReflectionProbeBlendSlot& slot, const AABB& renderer)
{
    // On one axis, a probe box from 0 to 4 and a renderer from 3 to 6 give 0 to 6, that is centre
    // 3 and extent 3.
    Vector3f pmin = slot.boxCentre - slot.boxExtents;
    Vector3f pmax = slot.boxCentre + slot.boxExtents;
    const Vector3f bmin = renderer.GetMin(), bmax = renderer.GetMax();
    for (const Vector3f& point : {bmin, bmax})
    {
        pmin = Vector3f(std::min(pmin.x, point.x), std::min(pmin.y, point.y), std::min(pmin.z, point.z));
        pmax = Vector3f(std::max(pmax.x, point.x), std::max(pmax.y, point.y), std::max(pmax.z, point.z));
    }
    slot.boxCentre = (pmin + pmax) * 0.5f;
    slot.boxExtents = (pmax - pmin) * 0.5f;
}

// The registered cube probe on gameObject, or null.
const ReflectionProbeRecord* FindCubeProbeOn(const dynamic_array<ReflectionProbeRecord*>& probes,
                                             const GameObject& gameObject)
{
    for (const ReflectionProbeRecord* probe : probes)
    {
        // An index of -1 means the probe has no entry in the cube arrays, so it cannot be used
        // even if it sits on the object.
        if (probe->gameObject == &gameObject && probe->type == kReflectionProbeCube && probe->index != -1)
            return probe;
    }
    return nullptr;
}
} // namespace

// Returns -1 for boxes apart on some axis. Boxes that merely touch have volume 0, which is raised
// to 1e-5 so that they still count as overlapping.
float ProbeOverlapVolume(const AABB& a, const AABB& b)
{
    const Vector3f amin = a.GetMin(), amax = a.GetMax();
    const Vector3f bmin = b.GetMin(), bmax = b.GetMax();
    const float dx = std::min(amax.x, bmax.x) - std::max(amin.x, bmin.x);
    const float dy = std::min(amax.y, bmax.y) - std::max(amin.y, bmin.y);
    const float dz = std::min(amax.z, bmax.z) - std::max(amin.z, bmin.z);
    if (dx < 0.0f || dy < 0.0f || dz < 0.0f)
        return -1.0f;
    return std::max(dx * dy * dz, 1e-5f);
}

// Returns the first probe's share, 1 meaning that probe alone. The weights are overlap volumes
// with rendererBox and are compared with its full volume, which has a floor of 1e-5 so that a flat
// renderer does not divide by zero.
float ProbeBlendFactor(int importance0, const AABB& box0, int importance1, const AABB& box1, const AABB& rendererBox,
                       int usage, float w0, float w1)
{
    const Vector3f& e = rendererBox.m_Extent;
    const float v = std::max(2.0f * e.x * 2.0f * e.y * 2.0f * e.z, 1e-5f);
    if (w1 > 0.0f)
    {
        // The more important probe gets all the volume it covers and the other the rest: a
        // renderer of volume 8 with 6 inside the first probe gives 0.75.
        if (importance0 > importance1)
            return w0 / v;
        if (importance1 > importance0)
            return 1.0f - w1 / v;
        // At equal importance the inner box wins in the same way, so a small probe inside a large
        // one shows fully where it covers the renderer.
        if (BoxInside(box0, box1))
            return w0 / v;
        if (BoxInside(box1, box0))
            return 1.0f - w1 / v;
        // Neither box contains the other, so the overlaps share: 6 and 4 give 0.6.
        return w0 / (w0 + w1);
    }
    // Without a second probe, the uncovered part falls to the second slot, which BlendProbes fills
    // with default data.
    if (usage == kReflectionProbesBlendProbesAndSkybox)
        return std::clamp(w0 / v, 0.0f, 1.0f);
    return 1.0f;
}

void ReflectionProbes::BlendProbes(const AABB& bounds, Transform* anchor, int usage,
                                   ReflectionProbeBlendData& out) const
{
    AABB box = bounds;
    const size_t probeCount = m_CubeBounds.size();
    dynamic_array<ProbeCandidate> candidates(kMemTempAlloc);
    candidates.Reserve(probeCount);

    if (anchor != nullptr)
    {
        GameObject& gameObject = anchor->GetGameObject();
        const ReflectionProbeRecord* anchorProbe = FindCubeProbeOn(m_Probes, gameObject);
        // A usable cube probe on the anchor's object is taken alone. Otherwise terrain bounds
        // reported for that object replace the renderer's box, and failing those the box keeps its
        // size but is centred on the anchor.
        ITerrainManager* terrains = GetTerrainManagerInterface();
        if (anchorProbe != nullptr && size_t(anchorProbe->index) < probeCount)
        {
            candidates.push_back({anchorProbe->index, 1.0f, anchorProbe->importance});
            usage = kReflectionProbesSimple;
        }
        else if (terrains == nullptr || !terrains->GetTerrainBounds(gameObject, box))
            box.m_Center = anchor->GetPosition();
    }

    if (candidates.empty())
    {
        for (size_t i = 0; i < probeCount; ++i)
        {
            const float w = ProbeOverlapVolume(box, m_CubeBounds[i]);
            if (w > 0.0f)
                candidates.push_back({int64_t(i), w, m_CubeData[i].importance});
        }
        const Vector3f centre = box.m_Center;
        const dynamic_array<AABB>& cubeBounds = m_CubeBounds;
        // Overlaps whose squared difference is at most 1e-5 count as equal, and the nearer probe
        // centre decides: 2.000 and 2.001 differ by 1e-6 when squared.
        std::sort(candidates.begin(), candidates.end(),
                  [&](const ProbeCandidate& a, const ProbeCandidate& b)
                  {
                      if (a.importance != b.importance)
                          return a.importance > b.importance;
                      const float dw = a.weight - b.weight;
                      if (dw * dw > 1e-5f)
                          return a.weight > b.weight;
                      return SquaredDistance(cubeBounds[size_t(a.index)].m_Center, centre) <
                             SquaredDistance(cubeBounds[size_t(b.index)].m_Center, centre);
                  });
    }

    if (candidates.empty())
    {
        out = m_DefaultReflectionData;
        out.blendFactor = 1.0f;
        return;
    }

    for (size_t k = 0; k < 2; ++k)
    {
        ReflectionProbeBlendSlot& slot = out.slots[k];
        if (k >= candidates.size())
        {
            // Taking the default slot of the same position leaves no slot unset when there is a
            // single candidate.
            slot = m_DefaultReflectionData.slots[k];
            continue;
        }
        const size_t index = size_t(candidates[k].index);
        const CubeData& data = m_CubeData[index];
        slot.boxCentre = m_CubeBounds[index].m_Center;
        slot.boxExtents = m_CubeBounds[index].m_Extent;
        slot.textureID = data.textureID;
        slot.hdrDecode = data.hdrDecode;
        slot.position = data.position;
        slot.boxProjection = data.boxProjection;
    }

    // Both slots are filled even here; the factor of 1 is what leaves the second without
    // influence.
    if (usage == kReflectionProbesSimple)
        out.blendFactor = 1.0f;
    else
    {
        const ProbeCandidate& first = candidates[0];
        const bool hasSecond = candidates.size() > 1;
        const AABB zeroBox(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.0f, 0.0f, 0.0f));
        out.blendFactor = ProbeBlendFactor(first.importance, m_CubeBounds[size_t(first.index)],
                                           hasSecond ? candidates[1].importance : -1,
                                           hasSecond ? m_CubeBounds[size_t(candidates[1].index)] : zeroBox, box, usage,
                                           first.weight, hasSecond ? candidates[1].weight : 0.0f);
    }

    // Works on the output copies, so the stored probe bounds stay as they are. The box is the one
    // adjusted for the anchor above, not necessarily the bounds passed in.
    for (ReflectionProbeBlendSlot& slot : out.slots)
    {
        if (slot.boxProjection > 0.0f)
            EncloseRenderer(slot, box);
    }
}

// The caller's default data is copied when the renderer has probes switched off or no probe
// manager exists.
void GetRendererReflectionProbeData(const BaseRenderer& renderer, const AABB& worldBounds,
                                    const ReflectionProbeBlendData& defaultData, ReflectionProbeBlendData& out)
{
    const ReflectionProbes* probes = GetReflectionProbesOrNull();
    if (renderer.GetReflectionProbeUsage() > kReflectionProbesOff && probes != nullptr)
        probes->BlendProbes(worldBounds, renderer.GetProbeAnchor(), renderer.GetReflectionProbeUsage(), out);
    else
        out = defaultData;
}
