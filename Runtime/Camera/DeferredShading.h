#pragma once
// The deferred shading loop (rendering path 3): every opaque object whose shader has a deferred
// subshader is drawn once into a geometry buffer of four colour targets ("Deferred GBuffer", built-in
// slots 10-13) sharing the camera target's depth and stencil; the reflections stage
// (DeferredReflections.h) and the light stage (DeferredLightPass.h) then accumulate into the
// lighting buffer, and a final pass writes it into the camera target. Objects that cannot be deferred
// come back in a forward list for the forward loop, which draws them afterwards without fog.
//
// Stencil layout written by the geometry pass (write mask 0xEF, bit 4 stays the volume passes' own):
// bit 7 the object mark, bit 6 "not lightmapped and not probe lit", bit 5 "beyond the shadow
// distance", bits 0-3 the excluded-layer bits of the LightLayerStencilMap.
//
// Also here, shared with the light pre-pass loop: the deferred ordering and its job-split sort, the
// depth copy for the OpenGL renderers, the forward objects' depth and the depth-normals texture.
//
// Main thread; only the sort runs sub-ranges on the job system and is joined before the geometry pass.
// The materials are created on first use and kept; the render textures are temporaries held by the
// RenderLoop's built-in slots until the camera's render ends.
#include <cstddef>
#include <cstdint>

#include "Runtime/Camera/RenderLoop.h"
#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Threads/JobQueue.h"

class BaseRenderer;
struct BuiltinShaderSettings;
class Texture;
struct FastPropertyName;
class RenderTexture;
struct LightLayerStencilMap;

// What a deferred loop hands back to the driver; all null or false when the loop could not run.
struct DeferredLoopOutputs
{
    RenderTextureTarget* depthTexture;
    RenderTextureTarget* depthNormals;
    bool depthIsSeparate; // the depth texture is the "Deferred Depth" copy (or the base-pass depth)
};

// ---- Ordering and sorting ------------------------------------------------------------------------------

struct DeferredSortContext
{
    const RenderObjectEntry* objects;
    bool sortByDistance; // the coarse distance buckets are a key
    bool prePass;        // the light pre-pass order (canvas sort value for equal distances)
};
// Sorting key, queue, coarse distance (when on), lightmap indices, static batch key (descending), then
// material: the same one by distance (descending), different ones by instance ID; the entry index last,
// so that the order is total and does not depend on how the work was split.
bool DeferredOrderLess(const DeferredSortContext& context, uint32_t a, uint32_t b);
// Sorts the index list with the order; ranges of 32 or more may go to up to
// clamp(floor(log2(count)) - 5, 0, 4) jobs, ranges of 31 or fewer are finished by insertion sort.
// fence is the joining job's: sync it before reading the indices. context must live until then.
// outJobs (optional) receives the number of jobs started, written before the joining job ends.
void SortRenderObjectsParallel(uint32_t* indices, size_t count, const DeferredSortContext& context, JobFence& fence,
                               int* outJobs = nullptr);

// ---- Shared pieces of both deferred loops ----------------------------------------------------------------

// The geometry pass's stencil reference: 128, +64 unless lightmapped or probe lit, +32 beyond the
// shadow distance, plus the layer's bit when the layer is tracked.
int DeferredStencilReference(bool lightmappedOrProbeLit, bool outOfShadowRange, int layerStencilBit);
// Lit by light probes: usage 1 with the first flag or usage 2 with the second, no lightmap at all.
bool IsLitByLightProbes(const BaseRenderer& renderer, bool firstFlag, bool secondFlag);
// The renderer's light-probe harmonics (27 floats); the ambient probe without the lighting services.
void GetDeferredProbeSH(const BaseRenderer& renderer, float out[27]);
// The entry's view depth, or its nearest possible view depth, within the shadow distance.
bool InShadowRange(const RenderObjectEntry& entry, const Matrix4x4f& worldToCamera, float shadowDistance);
// The ambient sky in the active colour space (sRGB-converted per channel in the linear one).
ColorRGBA DeferredAmbientColor(const ColorRGBA& skyTimesIntensity, bool linear);
// zentu_ShadowFadeCenterAndType and zentu_LightmapFade (z = w = 1 when partial); answers the full fade.
Vector4f SetDeferredFadeValues(const Camera& camera, bool partialLightmapFade);
void SetDeferredAmbient();
// Only on the OpenGL ES 3 and desktop core renderers: the current depth buffer copied into "Deferred
// Depth" (slot 5) with exactly the target's depth-buffer format, which a depth blit requires.
RenderTexture* CopyDeferredDepth(RenderLoop& loop, int depthFormat);
// _CameraDepthTexture: the separate copy when there is one, else the target's own depth texture, else
// the fallback.
void PublishDepthTexture(RenderTextureTarget* target, RenderTexture* copy, RenderTexture* fallback);
// The main light is directional and has a shadow type: its shadows need the scene depth.
bool MainLightCastsDirectionalShadows(const RenderLoop& loop);
// The leftovers' depth into the colour surface with the target's depth (only receivers of the subshader
// the forward loop consults first when no depth texture was asked for).
void RenderForwardObjectsDepth(RenderLoop& loop, RenderObjectList& forwardObjects, RenderSurfaceBase* color,
                               RenderSurfaceBase* depth, bool depthTextureRequested);
// "Camera DepthNormals" from the G-buffer with the "Hidden/Internal-CombineDepthNormals" material;
// null when that shader is missing.
RenderTexture* RenderDepthNormalsFromGBuffer(RenderLoop& loop);

// ---- The loop --------------------------------------------------------------------------------------------

// Path 3's opaque list: sorted, drawn into the G-buffer, lit, and written into the camera target; what
// has no deferred subshader (everything, when the deferred material is missing) goes to forwardObjects.
void RenderDeferredShading(RenderLoop& loop, RenderObjectList& opaqueObjects, RenderObjectList& forwardObjects,
                           DeferredLoopOutputs& outputs);
// The geometry pass into targets 0-3 (3 is the camera target in HDR); answers whether a forward object
// receives shadows and grows the receiver bounds.
bool RenderDeferredGBuffer(RenderLoop& loop, RenderTextureTarget* target, const LightLayerStencilMap& layers,
                           const RenderObjectList& objects, const uint32_t* order, RenderObjectList& forwardObjects,
                           MinMaxAABB& receiverBounds, RenderTexture* outTargets[4], bool hdr);
void RenderDeferredFinalPass(RenderLoop& loop, RenderTextureTarget* target, RenderTexture* lightingBuffer);

// A property name resolved once by the callers (kept in statics).
FastPropertyName DeferredPropertyName(const char* name);
// A global texture with scale (1, 1) and offset (0, 0); nothing for null.
void SetDeferredGlobalTexture(const FastPropertyName& name, Texture* texture);

// A material the deferred loops keep for the run, held by instance ID: one deleted elsewhere (the
// object model's shutdown) is made again instead of being used.
struct KeptDeferredMaterial
{
    int32_t instanceID = 0;
    Material* Get() const;
    void Set(Material* material);
    // Deletes the material when it still exists.
    void Delete();
};
// The slot on the setting's shader (GetCustomRenderPathMaterial); the material, or null.
Material* KeepCustomRenderPathMaterial(KeptDeferredMaterial& slot, const BuiltinShaderSettings& settings,
                                       int requiredPasses);

// The deferred shading material of the graphics settings (at least two passes), or null.
Material* GetDeferredShadingMaterial();
// Deletes the kept materials of both deferred loops (they are made again when next asked for).
void CleanupDeferredMaterials();
