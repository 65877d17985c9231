#include "Runtime/Camera/RenderPathLoops.h"

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/ForwardRenderLoop.h"
#include "Runtime/Camera/VertexLitRenderLoop.h"

namespace
{
void RenderObjectsOfPath(RenderLoop& loop, int path, RenderObjectList& objects, bool opaque)
{
    if (path == Camera::kRenderPathVertexLit)
        RenderVertexLit(loop, objects, opaque, opaque);
    else
        RenderForward(loop, objects, opaque, false, opaque);
}
} // namespace

void InstallRenderPathLoops()
{
    GetRenderLoopHooks().renderObjects = &RenderObjectsOfPath;
}
