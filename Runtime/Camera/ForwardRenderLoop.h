#pragma once
// The forward render loop: draws one render-object list of one camera. Per object it picks the
// subshader (the forward one, else the vertex-lit one), has the lighting library append the object's
// light list to one shared byte buffer, and turns each matching pass into a ForwardPassEntry. The
// entries are sorted on the job system, then drawn in order through a RenderNodeBatcher: base passes
// with the main light and the ambient terms, additive passes once per extra pixel light (unbatched),
// vertex-lit and unlit passes; a pass stays applied while consecutive nodes have equal state.
//
// Also here, shared with the vertex-lit loop: LightmapScaleOffsetState and the camera renderables'
// runner.
//
// Main thread; the sort's sub-jobs only read the render objects and reorder the entries. All arrays of
// a call live under kMemTempAlloc and go when it returns. The light lists share one buffer reserved
// at 160 bytes per object and are found by offset, so the buffer may grow.
//
// Shadows: before the opaque receivers are drawn, the lighting library renders the maps of the lights
// that shadow them (the union of their bounds per light, CollectShadowedLight), sets each pass's
// light shadow state and takes the maps back after the list; transparent objects receive none.
#include <cstddef>
#include <cstdint>
#include <map>

#include "Runtime/Camera/RenderLoop.h"
#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Core/Memory/dynamic_array.h"
#include "Runtime/Core/Threads/JobQueue.h"

class BaseRenderer;
class RenderNodeBatcher;
class Renderable;
struct CulledLight;
namespace Fragscape
{
class RuntimePass;
}

struct ForwardPassEntry
{
    Fragscape::RuntimePass* pass;
    int32_t objectIndex;
    uint32_t flags; // bits 0-7 pass index, 8-15 light mode, 24 first pass of its object, 25 several passes
};

enum ForwardPassFlags : uint32_t
{
    kForwardPassIndexMask = 0xFF,
    kForwardLightModeShift = 8,
    kForwardFirstPass = 1u << 24,
    kForwardSeveralPasses = 1u << 25
};

// Does the pass draw for the object in the forward loop? A pass requiring an option the quality level
// lacks ("SOFTVEGETATION" is the only one) never does.
struct ForwardPassQuery
{
    bool vertexLitSubshader;
    bool lightmapped;
    bool rgbmLightmaps;
    bool hasPixelLights;
    bool softVegetation;
};
bool ForwardPassMatches(const Fragscape::RuntimePass& pass, const ForwardPassQuery& query);

// What the orders compare: the render objects the entries point into.
struct ForwardPassSortContext
{
    const RenderObjectEntry* objects;
    bool coarseDistance; // compare the top 8 bits of the sort distances first
};
bool ForwardOpaquePassLess(const ForwardPassSortContext& context, const ForwardPassEntry& a, const ForwardPassEntry& b);
bool ForwardTransparentPassLess(const ForwardPassSortContext& context, const ForwardPassEntry& a,
                                const ForwardPassEntry& b);

// Sorts entries in place with the render loops' job-split sort (ParallelSort.h), in the order std::sort
// gives with the same relation. fence is the joining job's: sync it before reading the entries.
// context must live until then.
void ParallelPassSort(ForwardPassEntry* entries, size_t count, const ForwardPassSortContext& context, bool opaque,
                      JobFence& fence);

// The shadowed light of some receivers: the union of their bounds.
struct ForwardShadowedLight
{
    const CulledLight* light;
    MinMaxAABB receiverBounds;
};
// Grows the light's record by the bounds, or appends one; a local light whose whole range lies beyond
// the shadow distance (view depth of its position minus its range) gets none.
void CollectShadowedLight(const AABB& bounds, const CulledLight& light, const Matrix4x4f& worldToCamera,
                          dynamic_array<ForwardShadowedLight>& records, float shadowDistance);

// The per-object lightmap scale and offset: the defaults (1, 1, 0, 0) until a lightmapped object that
// is not statically batched needs its own, each change flushing the batcher first.
class LightmapScaleOffsetState
{
public:
    explicit LightmapScaleOffsetState(RenderNodeBatcher& batcher);
    void Reset();
    void Apply(const BaseRenderer& renderer, int32_t staticBatchKey);

private:
    RenderNodeBatcher& m_Batcher;
    bool m_DefaultsSet;
};

// Runs the camera renderables of a queue range, in order, each once.
class CameraRenderablesRunner
{
public:
    // Nothing runs without cull results: the renderables draw what the cull found.
    CameraRenderablesRunner(int rangeStart, int rangeEnd, const CullResults* results, bool enabled);
    // Those with an order up to queue.
    void RunUpTo(int queue);
    // Those left in the range.
    void RunRest() { RunUpTo(m_RangeEnd); }

private:
    std::multimap<uint32_t, Renderable*>::const_iterator m_Next, m_End;
    const CullResults* m_Results;
    int m_RangeEnd;
    bool m_Enabled;
};

// The queue range of a list: 0..2500 for the opaque list, 2501..5000 for the transparent one.
inline int QueueRangeStart(bool opaque) { return opaque ? 0 : kRenderQueueOpaqueLast + 1; }
inline int QueueRangeEnd(bool opaque) { return opaque ? kRenderQueueOpaqueLast : 5000; }

// unbatchedDraw: every object not statically batched starts its own batch (the deferred paths'
// leftovers); clearFirst clears the camera first.
void RenderForward(RenderLoop& loop, RenderObjectList& objects, bool opaque, bool unbatchedDraw, bool clearFirst);

// Shared with the vertex-lit loop: the global keywords of the light kinds cleared, the device's
// RGBM-lightmap capability, the pass's "SOFTVEGETATION" requirement.
void ResetLightKeywords();
bool DeviceUsesRGBMLightmaps();
bool PassRequirementsMet(const Fragscape::RuntimePass& pass, bool softVegetation);
