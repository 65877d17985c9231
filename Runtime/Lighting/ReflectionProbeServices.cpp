/*
 * Binds the reflection-probe manager to the camera library by filling the probe render hooks and
 * registering two callbacks. One callback runs the sky update and then the probe update after the
 * off-screen cameras; the other answers a renderer's request for its blended probes by asking the
 * blending code and converting the result. Install and remove touch the same slots, so each must
 * be changed together with the other.
 */
#include "Runtime/Lighting/ReflectionProbeServices.h"

#include <cstring>

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CubemapFilters.h"
#include "Runtime/Camera/CullingKernels.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Lighting/ReflectionProbeRenderHooks.h"
#include "Runtime/Lighting/ReflectionProbes.h"
#include "Runtime/Textures/RenderTexture.h"

namespace
{
// The sky-only render: nothing the scene holds survives the cull.
void CullEveryRenderer(const SceneNode*, const AABB*, IndexList& list, void*)
{
    // Culling has already filled the list by the time this runs, so a size of zero is enough to
    // drop every renderer.
    list.size = 0;
}

bool RenderProbeFaces(Camera& camera, RenderTexture& target, int faceMask, bool skyOnly)
{
    return camera.RenderToCubemap(&target, faceMask, skyOnly ? &CullEveryRenderer : nullptr, nullptr);
}

int CopyProbeWithBlur(RenderTexture* a, RenderTexture* b, int skipCopy, int faceMask, int firstMip, int lastMip,
                      int finish)
{
    return CopyCubemapWithBlur(a, b, skipCopy != 0, faceMask, firstMip, lastMip, finish != 0);
}

void UpdateProbesAfterOffscreenCameras()
{
    if (ReflectionProbes* probes = GetReflectionProbesOrNull())
    {
        // The sky step comes first so that probes rendered by the second call see whatever it
        // changed in the same frame.
        probes->UpdateSkyReflection();
        probes->UpdateBeforeRender();
    }
}

void RendererProbes(const BaseRenderer& renderer, const AABB& worldBounds, ReflectionProbePair& out)
{
    const ReflectionProbes* probes = GetReflectionProbesOrNull();
    if (probes == nullptr)
    {
        // Without a manager there is no default reflection either, so the caller gets an all-zero
        // pair instead of uninitialised memory.
        std::memset(&out, 0, sizeof(out));
        return;
    }
    ReflectionProbeBlendData data;
    GetRendererReflectionProbeData(renderer, worldBounds, probes->GetDefaultReflectionData(), data);
    ToReflectionProbePair(data, out);
}
} // namespace

void ToReflectionProbePair(const ReflectionProbeBlendData& data, ReflectionProbePair& out)
{
    // Both slots are copied even when the blend gives one of them no weight, so the record never
    // holds stale values.
    for (int k = 0; k < 2; ++k)
    {
        const ReflectionProbeBlendSlot& slot = data.slots[k];
        ReflectionProbeData& probe = out.probes[k];
        probe.boxCentre = slot.boxCentre;
        probe.boxExtents = slot.boxExtents;
        probe.cubemap = slot.textureID;
        probe.hdrDecode = slot.hdrDecode;
        probe.probePosition = Vector4f(slot.position.x, slot.position.y, slot.position.z, slot.boxProjection);
    }
    out.blend = data.blendFactor;
}

void InstallReflectionProbeServices()
{
    // The terrain's slot is the terrain library's to fill; keep whatever it holds.
    ReflectionProbeRenderHooks hooks = GetReflectionProbeRenderHooks();
    hooks.renderToCubemap = &RenderProbeFaces;
    hooks.copyCubemapWithBlur = &CopyProbeWithBlur;
    hooks.blendCubemaps = &BlendCubemaps;
    SetReflectionProbeRenderHooks(&hooks);
    RenderManager::SetAfterOffscreenCallback(&UpdateProbesAfterOffscreenCameras);
    SetRendererReflectionProbesSource(&RendererProbes);
}

// With the slots null, probe steps that still run skip rendering and filtering, because the
// manager tests each hook before calling it.
void RemoveReflectionProbeServices()
{
    ReflectionProbeRenderHooks hooks = GetReflectionProbeRenderHooks();
    hooks.renderToCubemap = nullptr;
    hooks.copyCubemapWithBlur = nullptr;
    hooks.blendCubemaps = nullptr;
    SetReflectionProbeRenderHooks(&hooks);
    RenderManager::SetAfterOffscreenCallback(nullptr);
    SetRendererReflectionProbesSource(nullptr);
}
