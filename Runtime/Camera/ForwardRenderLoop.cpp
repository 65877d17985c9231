/*
 * Draws a camera's opaque or transparent objects with their forward or vertex-lit passes.
 * RenderForward drives the steps: PrepareForwardObjects picks a subshader per object, appends its
 * light list to one byte buffer and emits an entry per matching pass; opaque rendering then makes
 * the shadow maps; the entries are sorted under a fence; DrawForwardPasses waits for it and draws.
 * Light lists are kept as offsets because the buffer moves while it grows. While drawing, each
 * entry is compared with the one before, and the batcher is flushed before device state changes.
 */
#include "Runtime/Camera/ForwardRenderLoop.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <new>

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraUtility.h"
#include "Runtime/Camera/ForwardLightingHooks.h"
#include "Runtime/Camera/ParallelSort.h"
#include "Runtime/Camera/PerObjectLighting.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Camera/RenderNodeBatcher.h"
#include "Runtime/Camera/SceneCulling.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Player/LightmapSettings.h"
#include "Runtime/Player/QualitySettings.h"
#include "Runtime/Shaders/Fragscape/RuntimeShader.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderGlobalState.h"

namespace
{
constexpr int kLightKindKeywordCount = 5; // "SPOT" .. "POINT_COOKIE", bits 0-4
constexpr int kVecLightmapST = 61;
constexpr int kVecDynamicLightmapST = 62;
// An estimate for the first reservation only; longer lists make the buffer grow.
constexpr size_t kForwardLightListBytesPerObject = 160;

// ---- Sorting ----------------------------------------------------------------------------------------

uint32_t CoarseDistance(float sortDistance)
{
    // The top byte holds the sign and seven exponent bits, so one bucket spans a factor of four:
    // 2.0 and 7.9 both give 0x40, 8.0 gives 0x41. Among negative values the bucket grows with the
    // magnitude.
    uint32_t bits;
    std::memcpy(&bits, &sortDistance, sizeof(bits));
    return bits >> 24;
}

int32_t InstanceIDOf(const Object* object)
{
    // Null counts as ID 0, so an entry without shader or material still has a defined place in the
    // order.
    return object != nullptr ? object->GetInstanceID() : 0;
}

struct OpaqueOrder
{
    // Only a pointer is held, so the context has to outlive the sort.
    const ForwardPassSortContext* context;
    bool operator()(const ForwardPassEntry& a, const ForwardPassEntry& b) const
    {
        return ForwardOpaquePassLess(*context, a, b);
    }
};
struct TransparentOrder
{
    const ForwardPassSortContext* context;
    bool operator()(const ForwardPassEntry& a, const ForwardPassEntry& b) const
    {
        return ForwardTransparentPassLess(*context, a, b);
    }
};

// ---- Light lists ------------------------------------------------------------------------------------

const ObjectLightList& LightListAt(const dynamic_array<uint8_t>& data, int32_t offset)
{
    // The reference points into the buffer and goes stale when another list is appended. The
    // offset must not be the -1 of an object without a list.
    return *reinterpret_cast<const ObjectLightList*>(data.data() + offset);
}

// Tells whether two nodes can share the light state on the device. The ambient harmonics are left
// out because the draw loop passes them per object through the batcher. Two null lists do not
// count as equal.
bool SameLightLists(const ObjectLightList* a, const ObjectLightList* b)
{
    if (a == nullptr || b == nullptr)
        return false;
    if (a == b)
        return true;
    if (a->mainLight != b->mainLight || a->pixelLightCount != b->pixelLightCount ||
        a->vertexLightCount != b->vertexLightCount)
        return false;
    if (std::fabs(a->pixelFade - b->pixelFade) > 1e-6f || std::fabs(a->vertexFade - b->vertexFade) > 1e-6f)
        return false;
    const size_t lights = size_t(a->pixelLightCount + a->vertexLightCount);
    // Compares the references in order, so the same lights in another order count as different.
    return std::memcmp(a->GetLights(), b->GetLights(), lights * sizeof(const CulledLight*)) == 0;
}

// What consecutive entries must have in common to be drawn without applying the pass again.
struct ForwardNodeState
{
    RenderNodeDrawState draw;
    const Fragscape::RuntimePass* pass;
    const ObjectLightList* lights;

    static bool Equal(const ForwardNodeState& a, const ForwardNodeState& b)
    {
        return !RenderNodeDrawState::Differs(a.draw, b.draw) && a.pass == b.pass && SameLightLists(a.lights, b.lights);
    }
};

// The working data of one RenderForward call, in temporary memory. The loop and the objects are
// borrowed.
struct ForwardRenderLoop
{
    ForwardRenderLoop(RenderLoop& inLoop, RenderObjectList& inObjects)
        : loop(inLoop), objects(inObjects), lightListOffsets(kMemTempAlloc), lightListData(kMemTempAlloc),
          passEntries(kMemTempAlloc)
    {
    }
    RenderLoop& loop;
    RenderObjectList& objects;
    // Parallel to objects: the byte offset of the object's light list, or -1 when it is not drawn.
    dynamic_array<int32_t> lightListOffsets;
    dynamic_array<uint8_t> lightListData;
    dynamic_array<ForwardPassEntry> passEntries;
};

// Which passes of a subshader match a query. Objects in a row mostly share their subshader and query,
// so the answer is kept for the next object: the passes' tag maps are searched once per run, not twice
// per object and pass.
struct ForwardPassMatchCache
{
    const Fragscape::RuntimeSubShader* subshader = nullptr;
    ForwardPassQuery query{};
    int matches = 0;
    dynamic_array<uint8_t> matched{kMemTempAlloc};

    void Update(const Fragscape::RuntimeSubShader& sub, const ForwardPassQuery& q)
    {
        if (subshader == &sub && std::memcmp(&query, &q, sizeof(q)) == 0)
            return;
        subshader = &sub;
        query = q;
        matches = 0;
        matched.resize_uninitialized(sub.PassCount());
        for (size_t p = 0; p < sub.PassCount(); ++p)
        {
            // A match adds 1, so matches ends as the number of entries an object with this
            // subshader and query produces.
            matched[p] = ForwardPassMatches(*sub.GetPass(p), q);
            matches += matched[p];
        }
    }
};

// The object's range of the culling's per-object light entries.
const ObjectLightPair* ObjectLightEntries(const CullResults* results, const VisibleNode& node, size_t& count)
{
    count = 0;
    if (results == nullptr || results->visibleNodes.empty())
        return nullptr;
    // The index comes from the address, so the node must be an element of this visibleNodes array,
    // not a copy.
    const size_t index = size_t(&node - results->visibleNodes.data());
    // Node i owns the entries from offset i up to offset i + 1: offsets 0, 2, 5 give node 1 the
    // three entries 2 to 4. The last node therefore needs one offset more than there are nodes.
    if (index + 1 >= results->objectLightOffsets.size())
        return nullptr;
    const uint32_t begin = results->objectLightOffsets[index];
    const uint32_t end = results->objectLightOffsets[index + 1];
    if (end <= begin || end > results->objectLightIndices.size())
        return nullptr;
    count = end - begin;
    return results->objectLightIndices.data() + begin;
}

// Adds one list at the end of the buffer, which is why the caller notes the buffer size as the
// offset beforehand.
void AppendObjectLightList(ForwardRenderLoop& state, const RenderObjectEntry& entry, const ObjectLightListParams& params)
{
    const CullResults* results = state.loop.GetCullResults();
    const ForwardLightingHooks& hooks = GetForwardLightingHooks();
    if (hooks.buildObjectLightList != nullptr && results != nullptr)
    {
        size_t count = 0;
        const ObjectLightPair* lights = ObjectLightEntries(results, *entry.visibleNode, count);
        hooks.buildObjectLightList(state.lightListData, lights, count, results->culledLights, *entry.visibleNode,
                                   params);
        return;
    }
    // Without the lighting library: no lights, the ambient only.
    ObjectLightList empty;
    empty.sh = params.ambient;
    empty.mainLight = nullptr;
    empty.pixelLightCount = empty.vertexLightCount = 0;
    empty.pixelFade = empty.vertexFade = 1.0f;
    const size_t offset = state.lightListData.size();
    state.lightListData.resize_uninitialized(offset + sizeof(empty), true);
    std::memcpy(state.lightListData.data() + offset, &empty, sizeof(empty));
}

// Turns the culled objects into pass entries. The values shared by all objects are gathered once;
// then each object gets a subshader, a light list and one entry per matching pass. An object
// without a runtime shader or a usable subshader gets none.
void PrepareForwardObjects(ForwardRenderLoop& state)
{
    const QualitySettings* quality = GetQualitySettingsOrNull();
    // Without quality settings four pixel lights are allowed and soft vegetation is off.
    const int pixelLightCount = quality != nullptr ? quality->GetCurrent().pixelLightCount : 4;
    const bool softVegetation = quality != nullptr && quality->GetCurrent().softVegetation;
    const bool rgbm = DeviceUsesRGBMLightmaps();
    const size_t objectCount = state.objects.size();
    state.lightListOffsets.resize_uninitialized(objectCount);
    state.lightListData.Reserve(objectCount * kForwardLightListBytesPerObject);
    state.passEntries.Reserve(objectCount);

    ObjectLightListParams params;
    params.flags = 0;
    params.pixelLightCount = pixelLightCount;
    params.ambient.SetZero();
    if (GetForwardLightingHooks().getAmbientProbe != nullptr)
        GetForwardLightingHooks().getAmbientProbe(params.ambient);
    uint8_t probeFlags = 0;
    if (const LightmapSettings* settings = GetLightmapSettingsOrNull())
    {
        if (settings->HasLightProbeTetrahedra())
            probeFlags |= kLightListProbeTetrahedra;
        if (settings->HasLightProbes())
            probeFlags |= kLightListProbePositions;
    }
    // The per-object light entries must be complete before they are read below. The const_cast is
    // needed because waiting takes the fence as mutable.
    if (const CullResults* results = state.loop.GetCullResults())
        SyncFence(const_cast<CullResults*>(results)->objectLightFence);

    ForwardPassMatchCache passMatches;
    for (size_t i = 0; i < objectCount; ++i)
    {
        RenderObjectEntry& entry = state.objects[i];
        // Stays -1 when the object is skipped below; RenderReceiverShadowMaps tests for that.
        state.lightListOffsets[i] = -1;
        const Fragscape::RuntimeShader* runtime = entry.shader != nullptr ? entry.shader->GetRuntimeShader() : nullptr;
        if (runtime == nullptr)
            continue;
        uint8_t flags = probeFlags;
        // The low 16 bits hold the lightmap index; values from kLightmapIndexNoneButProbes up mean
        // no lightmap.
        const bool lightmapped = (entry.lightmapIndices & 0xFFFF) < kLightmapIndexNoneButProbes;
        if (lightmapped)
            flags |= kLightListLightmapped;
        // The mask value doubles as the marker for "no subshader chosen yet".
        int subshader = entry.subshaderWord & kSubshaderIndexNone;
        bool vertexLit = false;
        if (subshader == kSubshaderIndexNone)
        {
            // The forward path is preferred. The vertex-lit path is the fallback, and which one is
            // asked for depends on whether the object has a lightmap.
            subshader = runtime->GetPathSubShader(kPathGroupForward);
            if (subshader < 0)
            {
                subshader = runtime->GetPathSubShader(lightmapped ? kPathGroupVertexLitLightmaps
                                                                  : kPathGroupVertexLit);
                vertexLit = true;
            }
            if (subshader < 0)
                continue;
            // The choice is stored back with the negative-scale bit kept, because the draw loop
            // reads that bit from the same word.
            entry.subshaderWord = uint16_t(subshader | (entry.subshaderWord & kSubshaderOddNegativeScale));
        }
        if (size_t(subshader) >= runtime->SubShaderCount())
            continue;
        const Fragscape::RuntimeSubShader& sub = runtime->GetSubShader(size_t(subshader));
        // Tells the list builder which kind of lights the passes can use: a vertex-lit subshader,
        // or a forward one without an additive pass.
        if (vertexLit)
            flags |= kLightListVertexLitSubshader;
        else if (!sub.GetSummary().hasForwardAdd)
            flags |= kLightListNoForwardAdd;

        state.lightListOffsets[i] = int32_t(state.lightListData.size());
        params.flags = flags;
        AppendObjectLightList(state, entry, params);

        // Needs the list appended just above: additive passes match only when it holds at least
        // one pixel light.
        const ForwardPassQuery query{vertexLit, lightmapped, rgbm,
                                     LightListAt(state.lightListData, state.lightListOffsets[i]).pixelLightCount > 0,
                                     softVegetation};
        passMatches.Update(sub, query);
        // Set on the object's first matching pass only and cleared after it; the sort uses it to
        // put first passes ahead.
        uint32_t first = kForwardFirstPass;
        for (size_t p = 0; p < sub.PassCount(); ++p)
        {
            if (!passMatches.matched[p])
                continue;
            Fragscape::RuntimePass& pass = *sub.GetPass(p);
            // Packs the pass index in the low bits, the light mode in a byte above it and the two
            // flags. An object matching a base and an additive pass yields two entries: the base
            // one carries the first flag if it comes first in the subshader, and both carry
            // kForwardSeveralPasses.
            const uint32_t flagsOfEntry = uint32_t(p) | uint32_t(pass.GetLightMode()) << kForwardLightModeShift |
                                          first | (passMatches.matches >= 2 ? kForwardSeveralPasses : 0u);
            state.passEntries.push_back(ForwardPassEntry{&pass, int32_t(i), flagsOfEntry});
            first = 0;
        }
    }
}

// The maps of the lights that shadow the receivers of the list, rendered before any receiver is drawn.
void RenderReceiverShadowMaps(ForwardRenderLoop& state)
{
    const ForwardLightingHooks& hooks = GetForwardLightingHooks();
    const CullResults* results = state.loop.GetCullResults();
    if (hooks.renderShadowMap == nullptr || results == nullptr)
        return;
    Camera& camera = state.loop.GetCamera();
    const float shadowDistance = camera.GetShadowDistance();
    // One record per light, its bounds growing over all the receivers it reaches.
    dynamic_array<ForwardShadowedLight> records(kMemTempAlloc);
    // Lights without shadow data are dropped here, so the loop below can offer the main light and
    // the pixel lights alike. A light offered twice only merges the same bounds again.
    auto collect = [&](const CulledLight* light, const AABB& bounds) {
        if (light != nullptr && light->shadowedLight != nullptr)
            CollectShadowedLight(bounds, *light, state.loop.GetWorldToCamera(), records, shadowDistance);
    };
    for (size_t i = 0; i < state.objects.size(); ++i)
    {
        const RenderObjectEntry& entry = state.objects[i];
        if (state.lightListOffsets[i] < 0 || !entry.visibleNode->renderer->GetReceiveShadows())
            continue;
        const ObjectLightList& lights = LightListAt(state.lightListData, state.lightListOffsets[i]);
        const AABB& bounds = entry.visibleNode->transformInfo.worldAABB;
        collect(lights.mainLight, bounds);
        for (int l = 0; l < lights.pixelLightCount; ++l)
            collect(lights.GetLights()[l], bounds);
    }
    // Runs after all receivers are collected, so a map is rendered once per light with its
    // complete bounds.
    for (const ForwardShadowedLight& record : records)
        hooks.renderShadowMap(camera, *results, *record.light, record.receiverBounds);
}

// The shadow state of the light a pass of the renderer is drawn with.
void SetupLightShadows(Camera& camera, const BaseRenderer& renderer, const CulledLight* light,
                       ShaderGlobalState& global)
{
    const ForwardLightingHooks& hooks = GetForwardLightingHooks();
    // A renderer that receives no shadows passes null, which clears the state the previous light
    // left.
    if (hooks.setupLightShadows != nullptr)
        hooks.setupLightShadows(camera, renderer.GetReceiveShadows() ? light : nullptr, global);
}

const VertexChannelBindings* ApplyEntryPass(const RenderObjectEntry& entry, Fragscape::RuntimePass& pass,
                                            int passIndex, ShaderGlobalState& global)
{
    // Null bindings tell the callers to draw nothing for this entry.
    if (entry.shader == nullptr)
        return nullptr;
    return entry.material->ApplyPassOfShader(pass, global, *entry.shader, passIndex);
}

void SetupFallbackVertexLights(int count, const CulledLight* const* lights, ShaderGlobalState& global)
{
    if (GetForwardLightingHooks().setupVertexLights != nullptr)
        GetForwardLightingHooks().setupVertexLights(count, lights, global);
}

// Draws the sorted entries in order. Each one may start a new batch, update the per-object values,
// and then either draws once per pixel light (additive passes) or joins the current batch.
// Renderables registered by queue are run in between.
void DrawForwardPasses(ForwardRenderLoop& state, JobFence& sortFence, bool unbatchedDraw, bool clearFirst, bool opaque)
{
    GfxDevice& device = *GetGfxDevice();
    ShaderGlobalState& global = GetShaderGlobalState();
    const ForwardLightingHooks& hooks = GetForwardLightingHooks();
    RenderLoop& loop = state.loop;
    Camera& camera = loop.GetCamera();
    const LightmapSettings* lightmaps = GetLightmapSettingsOrNull();

    ResetLightKeywords();
    // Additive passes set a scissor per light, so the caller's scissor is kept and put back after
    // each local light and at the end.
    const bool scissorWasOn = device.IsScissorEnabled();
    const RectInt savedScissor = device.GetScissorRect();

    SetLightmapHDRDecodeValues(lightmaps, global);
    device.SetViewMatrix(loop.GetWorldToCamera());
    if (clearFirst)
        camera.Clear(false);
    if (hooks.applyAmbientAndFog != nullptr)
        hooks.applyAmbientAndFog(device);
    RunCameraEvent(camera, opaque ? 10 : 16);

    // The batcher is created before the per-object states below because they write through it.
    RenderNodeBatcher batcher;
    SphericalHarmonicsL2 currentSH;
    BeginSHLighting(currentSH, &batcher);
    ReflectionProbePair probes;
    BeginReflectionProbes(probes, &batcher);
    LightmapScaleOffsetState lightmapScaleOffset(batcher);
    SphericalHarmonicsL2 zeroSH;
    zeroSH.SetZero();

    // The set-up above can overlap with the sort; the entries must not be read before this point.
    SyncFence(sortFence);

    const RectInt viewport = RoundRectToPixels(loop.GetRenderTargetRect());
    // A replacement shader switches the registered renderables off.
    CameraRenderablesRunner renderables(QueueRangeStart(opaque), QueueRangeEnd(opaque), loop.GetCullResults(),
                                        !loop.HasReplacementShader());
    int currentQueue = QueueRangeStart(opaque);
    ForwardNodeState previous{};
    bool havePrevious = false;
    const VertexChannelBindings* applied = nullptr;
    for (const ForwardPassEntry& passEntry : state.passEntries)
    {
        const RenderObjectEntry& entry = state.objects[size_t(passEntry.objectIndex)];
        const ObjectLightList& lights = LightListAt(state.lightListData, state.lightListOffsets[size_t(passEntry.objectIndex)]);
        const VisibleNode& node = *entry.visibleNode;
        BaseRenderer& renderer = *node.renderer;
        // Nodes of the lower queue are flushed first, then renderables up to the new queue run.
        // Moving from queue 2000 to 2450, a renderable at 2450 therefore draws after the nodes of
        // 2000 and before those of 2450.
        if (entry.queue > currentQueue)
        {
            batcher.Flush();
            currentQueue = entry.queue;
            renderables.RunUpTo(currentQueue);
        }

        ForwardNodeState nodeState;
        nodeState.draw.Init(entry);
        nodeState.pass = passEntry.pass;
        nodeState.lights = &lights;
        const int lightMode = int((passEntry.flags >> kForwardLightModeShift) & 0xFF);
        const int passIndex = int(passEntry.flags & kForwardPassIndexMask);
        // Nodes of a static batch (key other than 0) are exempt; others start a new batch when
        // batching is off or when the object is drawn by several passes.
        const bool forcedNewBatch =
            entry.staticBatchKey == 0 && (unbatchedDraw || (passEntry.flags & kForwardSeveralPasses) != 0);
        ReflectionProbePair rendererProbes;
        GetRendererReflectionProbes(renderer, node.transformInfo.worldAABB, rendererProbes);
        // The device hands built-in cubes and vectors to a program when a pass is applied: a node whose
        // probes differ applies its pass again, even when it shares it with the node before.
        const bool probesChanged = std::memcmp(&rendererProbes, &probes, sizeof(probes)) != 0;
        bool changed = false;
        // An additive pass counts as changed even after an equal node, because it replaces the
        // light state for each light it draws.
        if (lightMode == kLightModeForwardAdd || !havePrevious || probesChanged ||
            !ForwardNodeState::Equal(nodeState, previous))
        {
            // Queued nodes still depend on the old state, so they are drawn before it is replaced.
            batcher.Flush();
            previous = nodeState;
            havePrevious = true;
            SetLodFadeState(device, global.keywords, node.lodFade);
            SetWorldTransformSign(device, (entry.subshaderWord & kSubshaderOddNegativeScale) != 0);
            changed = true;
        }
        else if (forcedNewBatch || (entry.shader != nullptr && entry.shader->IsBatchingDisabled(node.lodFade)))
            batcher.Flush();

        lightmapScaleOffset.Apply(renderer, entry.staticBatchKey);
        // Ambient light belongs to the base pass; giving it to the additive passes too would add
        // it again with each light.
        const SphericalHarmonicsL2& sh = lightMode == kLightModeForwardBase ? lights.sh : zeroSH;
        // Setting the values only on a difference spares the batcher needless updates.
        if (std::memcmp(sh.sh, currentSH.sh, sizeof(currentSH.sh)) != 0)
        {
            currentSH = sh;
            SetSHLighting(&batcher, currentSH.sh);
        }
        if (probesChanged)
        {
            probes = rendererProbes;
            SetupReflectionProbes(&batcher, probes);
        }

        if (lightMode == kLightModeForwardAdd)
        {
            // The bindings of the last ordinary pass no longer describe the device once the
            // additive passes have run.
            applied = nullptr;
            const CulledLight* const* pixelLights = lights.GetLights();
            for (int l = 0; l < lights.pixelLightCount; ++l)
            {
                const CulledLight& light = *pixelLights[l];
                // Only the last pixel light is faded: three lights with pixelFade 0.4 are drawn at
                // 1, 1 and 0.4.
                const float fade = l == lights.pixelLightCount - 1 ? lights.pixelFade : 1.0f;
                if (hooks.setupLightForDrawing != nullptr)
                    hooks.setupLightForDrawing(light, fade, global);
                SetupLightShadows(camera, renderer, &light, global);
                // A directional light covers the whole viewport, so only the others are limited to
                // their screen rectangle.
                const bool local = light.type != kCulledLightDirectional;
                if (local && hooks.setLightScissorRect != nullptr)
                    hooks.setLightScissorRect(light.screenRect, viewport, device);
                // Drawn at once instead of batched, since the next light changes the state this
                // draw depends on.
                if (const VertexChannelBindings* bindings = ApplyEntryPass(entry, *passEntry.pass, passIndex, global))
                    batcher.RenderImmediate(renderer, node, entry.subsetIndex, *bindings);
                // Put back before the next light, which may be directional and would otherwise be
                // cut to this rectangle.
                if (local)
                {
                    if (scissorWasOn)
                        device.SetScissorRect(savedScissor);
                    else
                        device.DisableScissor();
                }
            }
            continue;
        }
        // An unchanged node reuses the bindings in applied and skips all of this.
        if (changed)
        {
            switch (lightMode)
            {
            case kLightModeVertex:
            case kLightModeVertexLM:
            case kLightModeVertexLMRGBM:
                device.SetWorldMatrix(Matrix4x4f::identity);
                SetupLightmapKeywordsAndTextures(lightmaps, entry.lightmapIndices, global);
                // The list stores pixel lights first, so the vertex lights begin pixelLightCount
                // references in.
                SetupFallbackVertexLights(lights.vertexLightCount, lights.GetLights() + lights.pixelLightCount, global);
                break;
            case kLightModeForwardBase:
                if (hooks.setupForwardBaseLights != nullptr)
                    hooks.setupForwardBaseLights(lights, global);
                SetupLightShadows(camera, renderer, lights.mainLight, global);
                SetupLightmapKeywordsAndTextures(lightmaps, entry.lightmapIndices, global);
                break;
            default:
                // Passes of other light modes get no vertex lights; a count of 0 clears those left
                // from an earlier node.
                SetupFallbackVertexLights(0, nullptr, global);
                SetupLightmapKeywordsAndTextures(lightmaps, entry.lightmapIndices, global);
                break;
            }
            // Applied last, because the program receives the keywords and built-in values set
            // above at this moment.
            applied = ApplyEntryPass(entry, *passEntry.pass, passIndex, global);
        }
        // When applying gave no bindings, equal nodes that follow are skipped as well, since they
        // share the same result.
        if (applied != nullptr)
            batcher.Add(renderer, node, entry.subsetIndex, *applied);
        // Keeps the light keywords of the base pass from selecting a variant for the next pass.
        if (lightMode == kLightModeForwardBase)
            ResetLightKeywords();
    }

    // Draws the nodes still queued before the state they depend on is reset below.
    batcher.Flush();
    ResetLightKeywords();
    if (hooks.setupLightShadows != nullptr)
        hooks.setupLightShadows(camera, nullptr, global);
    if (scissorWasOn)
        device.SetScissorRect(savedScissor);
    else
        device.DisableScissor();
    // Runs the renderables above the last node's queue. The view matrix is set again afterwards in
    // case one of them changed it.
    renderables.RunRest();
    device.SetViewMatrix(loop.GetWorldToCamera());
    RunCameraEvent(camera, opaque ? 11 : 17);
}
} // namespace

// ---- Pass matching and orders ---------------------------------------------------------------------------

bool PassRequirementsMet(const Fragscape::RuntimePass& pass, bool softVegetation)
{
    const ShaderTagMap& tags = pass.GetTags();
    const auto required = tags.find(kShaderTagRequireOptions);
    // A pass without the tag has no requirement. With it, only soft vegetation can be satisfied;
    // another value rules the pass out.
    if (required == tags.end())
        return true;
    static const int32_t s_SoftVegetation = ShaderTagNameToID("SOFTVEGETATION");
    return required->second == s_SoftVegetation && softVegetation;
}

// Passes tagged for all paths match either kind of subshader. For a vertex-lit query exactly one
// of the three vertex modes matches, chosen by lightmapped and rgbmLightmaps, so such an object is
// not lit twice.
bool ForwardPassMatches(const Fragscape::RuntimePass& pass, const ForwardPassQuery& query)
{
    if (!PassRequirementsMet(pass, query.softVegetation))
        return false;
    switch (pass.GetLightMode())
    {
    case kLightModeAlways:
        return true;
    case kLightModeVertex:
        return query.vertexLitSubshader && !query.lightmapped;
    case kLightModeVertexLM:
        return query.vertexLitSubshader && query.lightmapped && !query.rgbmLightmaps;
    case kLightModeVertexLMRGBM:
        return query.vertexLitSubshader && query.lightmapped && query.rgbmLightmaps;
    case kLightModeForwardBase:
        return !query.vertexLitSubshader;
    case kLightModeForwardAdd:
        return !query.vertexLitSubshader && query.hasPixelLights;
    default:
        return false;
    }
}

// Sorting order and queue come first because they fix the visible order; the later keys group
// entries that share state, so that more of them batch. Returns false for an entry compared with
// itself, as the sort requires.
bool ForwardOpaquePassLess(const ForwardPassSortContext& context, const ForwardPassEntry& a, const ForwardPassEntry& b)
{
    const RenderObjectEntry& x = context.objects[a.objectIndex];
    const RenderObjectEntry& y = context.objects[b.objectIndex];
    if (x.sortingOrderKey != y.sortingOrderKey)
        return x.sortingOrderKey < y.sortingOrderKey;
    if (x.queue != y.queue)
        return x.queue < y.queue;
    // Within a queue the first passes of all objects are drawn before their later passes.
    const uint32_t firstA = a.flags & kForwardFirstPass, firstB = b.flags & kForwardFirstPass;
    if (firstA != firstB)
        return firstA > firstB;
    if (context.coarseDistance)
    {
        const uint32_t da = CoarseDistance(x.sortDistance), db = CoarseDistance(y.sortDistance);
        if (da != db)
            return da < db;
    }
    if (x.lightmapIndices != y.lightmapIndices)
        return x.lightmapIndices < y.lightmapIndices;
    // Descending, so positive static batch keys come ahead of the 0 of unbatched nodes.
    if (x.staticBatchKey != y.staticBatchKey)
        return x.staticBatchKey > y.staticBatchKey;
    if (x.shader != y.shader)
    {
        // Orders by instance ID instead of address, so the result does not depend on where objects
        // lie in memory.
        const int32_t sa = InstanceIDOf(x.shader), sb = InstanceIDOf(y.shader);
        if (sa != sb)
            return sa < sb;
    }
    // The pass index is compared only within one material, which keeps the same pass of that
    // material together.
    if (x.material != y.material)
    {
        const int32_t ma = InstanceIDOf(x.material), mb = InstanceIDOf(y.material);
        if (ma != mb)
            return ma < mb;
    }
    else if ((a.flags & kForwardPassIndexMask) != (b.flags & kForwardPassIndexMask))
        return (a.flags & kForwardPassIndexMask) < (b.flags & kForwardPassIndexMask);
    // Larger values first, the reverse of the transparent order.
    if (x.sortDistance != y.sortDistance)
        return x.sortDistance > y.sortDistance;
    // The cast makes negative values sort as large ones: -1 counts as 65535.
    if (x.canvasSortValue != y.canvasSortValue)
        return uint16_t(x.canvasSortValue) > uint16_t(y.canvasSortValue);
    // The final tie-break: an introsort is not stable, and without it equal entries could swap
    // from frame to frame.
    return a.objectIndex < b.objectIndex;
}

// Distance is compared before any state, because blending depends on the drawing order. Lightmap,
// shader and material only separate entries that tie on distance, canvas value and material index,
// so batching never reorders overlapping layers at different distances.
bool ForwardTransparentPassLess(const ForwardPassSortContext& context, const ForwardPassEntry& a,
                                const ForwardPassEntry& b)
{
    const RenderObjectEntry& x = context.objects[a.objectIndex];
    const RenderObjectEntry& y = context.objects[b.objectIndex];
    if (x.sortingOrderKey != y.sortingOrderKey)
        return x.sortingOrderKey < y.sortingOrderKey;
    if (x.queue != y.queue)
        return x.queue < y.queue;
    if (x.sortDistance != y.sortDistance)
        return x.sortDistance < y.sortDistance;
    if (x.canvasSortValue != y.canvasSortValue)
        return uint16_t(x.canvasSortValue) < uint16_t(y.canvasSortValue);
    if (x.materialIndex != y.materialIndex)
        return x.materialIndex < y.materialIndex;
    const uint32_t firstA = a.flags & kForwardFirstPass, firstB = b.flags & kForwardFirstPass;
    if (firstA != firstB)
        return firstA > firstB;
    if (x.lightmapIndices != y.lightmapIndices)
        return x.lightmapIndices < y.lightmapIndices;
    if (x.staticBatchKey != y.staticBatchKey)
        return x.staticBatchKey > y.staticBatchKey;
    const int32_t sa = InstanceIDOf(x.shader), sb = InstanceIDOf(y.shader);
    if (sa != sb)
        return sa < sb;
    const int32_t ma = InstanceIDOf(x.material), mb = InstanceIDOf(y.material);
    if (ma != mb)
        return ma < mb;
    if ((a.flags & kForwardPassIndexMask) != (b.flags & kForwardPassIndexMask))
        return (a.flags & kForwardPassIndexMask) < (b.flags & kForwardPassIndexMask);
    return a.objectIndex < b.objectIndex;
}

// The entries and the context must stay alive and untouched until the fence has been waited on.
void ParallelPassSort(ForwardPassEntry* entries, size_t count, const ForwardPassSortContext& context, bool opaque,
                      JobFence& fence)
{
    if (opaque)
        ParallelIntroSort(entries, count, OpaqueOrder{&context}, fence);
    else
        ParallelIntroSort(entries, count, TransparentOrder{&context}, fence);
}

// ---- Shadowed lights --------------------------------------------------------------------------------------

void CollectShadowedLight(const AABB& bounds, const CulledLight& light, const Matrix4x4f& worldToCamera,
                          dynamic_array<ForwardShadowedLight>& records, float shadowDistance)
{
    // Keeps one record per light: a further receiver only widens the bounds of the record found.
    for (ForwardShadowedLight& record : records)
    {
        if (record.light == &light)
        {
            // For an axis-aligned box, including its two extreme corners includes all of it.
            record.receiverBounds.Encapsulate(bounds.GetMin());
            record.receiverBounds.Encapsulate(bounds.GetMax());
            return;
        }
    }
    if (light.type != kCulledLightDirectional)
    {
        // The camera looks along negative z, so the sign is turned to get a depth. A light is
        // dropped when even the near end of its range lies beyond the shadow distance: depth 60
        // and range 10 with distance 40 leaves 50 and is dropped, range 25 leaves 35 and stays.
        const float depth = -worldToCamera.MultiplyPoint3(light.position).z;
        if (depth - light.range > shadowDistance)
            return;
    }
    records.push_back(ForwardShadowedLight{&light, MinMaxAABB(bounds)});
}

// ---- Shared pieces ---------------------------------------------------------------------------------------

LightmapScaleOffsetState::LightmapScaleOffsetState(RenderNodeBatcher& batcher) : m_Batcher(batcher), m_DefaultsSet(false)
{
    // Starts from known values, so that m_DefaultsSet is true to the device from the first Apply
    // on.
    Reset();
}

void LightmapScaleOffsetState::Reset()
{
    // Nodes already queued were meant to use the old values, so they are drawn first.
    m_Batcher.FlushBeforePerObjectValue();
    // Scale 1 and offset 0 leave the lightmap coordinates unchanged.
    SetPerObjectVector(&m_Batcher, kVecLightmapST, Vector4f(1, 1, 0, 0));
    SetPerObjectVector(&m_Batcher, kVecDynamicLightmapST, Vector4f(1, 1, 0, 0));
    m_DefaultsSet = true;
}

void LightmapScaleOffsetState::Apply(const BaseRenderer& renderer, int32_t staticBatchKey)
{
    // Only a node outside a static batch with a baked or dynamic lightmap brings its own values,
    // and each such node flushes. Other nodes use the defaults, which are set once and kept over a
    // run of them.
    if (staticBatchKey == 0 && (renderer.GetLightmapIndex() < kLightmapIndexNoneButProbes ||
                                renderer.GetLightmapIndexDynamic() < kLightmapIndexNoneButProbes))
    {
        m_Batcher.FlushBeforePerObjectValue();
        SetPerObjectVector(&m_Batcher, kVecLightmapST, renderer.GetLightmapScaleOffset());
        SetPerObjectVector(&m_Batcher, kVecDynamicLightmapST, renderer.GetLightmapScaleOffsetDynamic());
        m_DefaultsSet = false;
    }
    else if (!m_DefaultsSet)
        Reset();
}

CameraRenderablesRunner::CameraRenderablesRunner(int rangeStart, int rangeEnd, const CullResults* results,
                                                 bool enabled)
    : m_Results(results), m_RangeEnd(rangeEnd), m_Enabled(enabled && results != nullptr)
{
    // Together the two bounds cover the range with both ends included.
    const RenderManager::Renderables& all = GetRenderManager().GetRenderables();
    m_Next = all.lower_bound(uint32_t(rangeStart));
    m_End = all.upper_bound(uint32_t(rangeEnd));
}

void CameraRenderablesRunner::RunUpTo(int queue)
{
    if (!m_Enabled)
        return;
    // The key and the queue are compared in 64 bits, so a large unsigned key cannot turn negative.
    while (m_Next != m_End && int64_t(m_Next->first) <= int64_t(queue))
    {
        Renderable* renderable = m_Next->second;
        // Moves on before the call, so the iterator does not rest on the entry of a renderable
        // that may remove itself while it runs.
        ++m_Next;
        renderable->RenderRenderable(*m_Results);
    }
}

// Clears bits 0 to 4, the light kind keywords, and leaves the other global keywords alone.
void ResetLightKeywords()
{
    ShaderKeywordSet& keywords = GetShaderGlobalState().keywords;
    for (int keyword = 0; keyword < kLightKindKeywordCount; ++keyword)
        keywords.Disable(keyword);
}

bool DeviceUsesRGBMLightmaps()
{
    // No device of this system reports RGBM lightmaps: the lightmapped vertex passes use "VERTEXLM".
    return false;
}

void RenderForward(RenderLoop& loop, RenderObjectList& objects, bool opaque, bool unbatchedDraw, bool clearFirst)
{
    ForwardRenderLoop state(loop, objects);
    // Comes first: both the shadow maps and the sort read the lists and entries made here.
    PrepareForwardObjects(state);
    // Transparent objects receive no shadows.
    if (opaque)
        RenderReceiverShadowMaps(state);
    // Both device backends remove hidden surfaces themselves, so the coarse distance is never a key.
    const ForwardPassSortContext context{objects.data(), false};
    JobFence sortFence;
    // The sort works on this function's local arrays and context, so DrawForwardPasses must wait
    // for the fence before this function returns.
    ParallelPassSort(state.passEntries.data(), state.passEntries.size(), context, opaque, sortFence);
    DrawForwardPasses(state, sortFence, unbatchedDraw, clearFirst, opaque);
    // The maps are given back only after the receivers that sample them have been drawn.
    if (opaque && GetForwardLightingHooks().releaseShadowMaps != nullptr)
        GetForwardLightingHooks().releaseShadowMaps();
}
