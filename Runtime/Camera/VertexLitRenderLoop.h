#pragma once
// The vertex-lit render loop (rendering path 0): draws one render-object list of one camera with the
// vertex-lit subshaders only, each object lit by at most eight per-vertex lights; no shadows, pixel
// lights, ambient harmonics or reflection probes. Same structure as the forward loop: per-object pass
// entries, a sort (on the calling thread), then drawing through a RenderNodeBatcher.
//
// Main thread; arrays under kMemTempAlloc for the call, light lists in one buffer at 28 bytes per
// object.
#include <cstdint>

#include "Runtime/Camera/RenderLoop.h"

class BaseRenderer;
class GfxDevice;
namespace Fragscape
{
class RuntimePass;
}

struct VertexLitPassEntry
{
    Fragscape::RuntimePass* pass;
    int32_t objectIndex;
    uint32_t flags; // bits 0-7 pass index, 16 first pass of its object, 17 several passes
};

enum VertexLitPassFlags : uint32_t
{
    kVertexLitPassIndexMask = 0xFF,
    kVertexLitFirstPass = 1u << 16,
    kVertexLitSeveralPasses = 1u << 17
};

bool VertexLitOpaquePassLess(const RenderObjectEntry* objects, const VertexLitPassEntry& a, const VertexLitPassEntry& b);
bool VertexLitTransparentPassLess(const RenderObjectEntry* objects, const VertexLitPassEntry& a,
                                  const VertexLitPassEntry& b);

// zentu_LightmapMatrix: the renderer's lightmap scale (x, y) and offset (z, w) when it is lightmapped
// and not statically batched, else the identity.
void SetLightmapMatrix(const BaseRenderer& renderer, GfxDevice& device, int32_t staticBatchKey);

void RenderVertexLit(RenderLoop& loop, RenderObjectList& objects, bool opaque, bool clearFirst);
