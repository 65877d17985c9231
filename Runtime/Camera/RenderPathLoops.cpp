/*
 * Chooses the loop that draws a camera's object list. InstallRenderPathLoops stores
 * RenderObjectsOfPath in the render loop hooks, and that function decides by the path and by
 * whether the list is the opaque one. The two deferred paths work in two stages: their own loop
 * runs first and is given a temporary list for leftovers, then the forward loop draws that list.
 */
#include "Runtime/Camera/RenderPathLoops.h"

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/DeferredLightingServices.h"
#include "Runtime/Camera/DeferredShading.h"
#include "Runtime/Camera/LightPrePass.h"
#include "Runtime/Camera/ForwardRenderLoop.h"
#include "Runtime/Camera/VertexLitRenderLoop.h"

namespace
{
// What the deferred shading loop could not defer is drawn forward afterwards, without fog.
void RenderDeferredShadingPath(RenderLoop& loop, RenderObjectList& objects)
{
    RenderObjectList leftovers(kMemTempAlloc);
    DeferredLoopOutputs outputs;
    RenderDeferredShading(loop, objects, leftovers, outputs);
    const DeferredLightingServices& services = GetDeferredLightingServices();
    // The hook is optional. Both calls must stay paired around the forward draw, or fog would
    // remain suspended afterwards.
    if (services.suspendFog != nullptr)
        services.suspendFog(true);
    RenderForward(loop, leftovers, true, true, false);
    if (services.suspendFog != nullptr)
        services.suspendFog(false);
}

// The light pre-pass loop's leftovers are drawn forward with the scene fog.
void RenderPrePassPath(RenderLoop& loop, RenderObjectList& objects)
{
    RenderObjectList leftovers(kMemTempAlloc);
    DeferredLoopOutputs outputs;
    RenderPrePassLighting(loop, objects, leftovers, outputs);
    RenderForward(loop, leftovers, true, true, false);
}

void RenderObjectsOfPath(RenderLoop& loop, int path, RenderObjectList& objects, bool opaque)
{
    // The deferred loops take opaque lists only; other lists of those paths fall through to the
    // forward loop.
    if (opaque && path == Camera::kRenderPathDeferredShading)
        RenderDeferredShadingPath(loop, objects);
    else if (opaque && path == Camera::kRenderPathLegacyDeferred)
        RenderPrePassPath(loop, objects);
    else if (path == Camera::kRenderPathVertexLit)
        RenderVertexLit(loop, objects, opaque, opaque);
    else
        RenderForward(loop, objects, opaque, false, opaque);
}
} // namespace

void InstallRenderPathLoops()
{
    GetRenderLoopHooks().renderObjects = &RenderObjectsOfPath;
}
