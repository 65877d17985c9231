/*
 * Draws a camera's objects with vertex lighting in three steps: prepare, sort and draw.
 * Preparation picks a subshader for each object, stores its light list in one shared byte buffer
 * and emits an entry for each matching pass. The entries, not the objects, are then sorted by the
 * opaque or the transparent rule, so object indices stay valid as keys to the light lists. Drawing
 * walks the sorted entries, applies lights and material only when the state differs from the
 * previous entry, and hands the nodes to a batcher.
 */
#include "Runtime/Camera/VertexLitRenderLoop.h"

#include <algorithm>
#include <cstring>

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/ForwardLightingHooks.h"
#include "Runtime/Camera/ForwardRenderLoop.h"
#include "Runtime/Camera/PerObjectLighting.h"
#include "Runtime/Camera/RenderNodeBatcher.h"
#include "Runtime/Camera/SceneCulling.h"
#include "Runtime/GfxDevice/BuiltinShaderValues.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Player/LightmapSettings.h"
#include "Runtime/Player/QualitySettings.h"
#include "Runtime/Shaders/Fragscape/RuntimeShader.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderGlobalState.h"

namespace
{
// Only a first estimate for the reserve. Objects refer to their lists by offset and not by
// pointer, so a buffer that outgrows it may move.
constexpr size_t kVertexLitLightListBytesPerObject = 28;
constexpr int kMatLightmapMatrix = 9; // "zentu_LightmapMatrix"

int32_t ObjectInstanceID(const Object* object)
{
    return object != nullptr ? object->GetInstanceID() : 0;
}

// An object is lightmapped when its lightmap entry (the default one past the table) has a lightmap.
bool HasLightmapTexture(const LightmapSettings* settings, const BaseRenderer& renderer)
{
    if (settings == nullptr)
        return false;
    return settings->GetLightmapTextureIDs(renderer.GetLightmapIndex()).first != 0;
}

// What must match between two neighbouring entries for the second to go on with the state that was
// applied for the first.
struct VertexLitNodeState
{
    RenderNodeDrawState draw;
    const Fragscape::RuntimePass* pass;
    const uint8_t* lights;

    // An entry without a light list equals nothing, not even another one without a list.
    static bool Equal(const VertexLitNodeState& a, const VertexLitNodeState& b)
    {
        if (RenderNodeDrawState::Differs(a.draw, b.draw) || a.pass != b.pass || a.lights == nullptr ||
            b.lights == nullptr)
            return false;
        // A list is an int32 count followed by packed light pointers. With 64-bit pointers, a
        // count of 2 compares the 16 bytes after the first 4. The order counts too: the same two
        // lights swapped are a difference.
        const int32_t count = ReadVertexLitLightCount(a.lights);
        return count == ReadVertexLitLightCount(b.lights) &&
               std::memcmp(a.lights + sizeof(int32_t), b.lights + sizeof(int32_t),
                           size_t(count) * sizeof(const CulledLight*)) == 0;
    }
};

// Working data of one RenderVertexLit call. The offsets run parallel to the objects, while each
// pass entry names its object by index, so sorting the entries leaves the offsets correct.
struct VertexLitRenderLoop
{
    VertexLitRenderLoop(RenderLoop& inLoop, RenderObjectList& inObjects)
        : loop(inLoop), objects(inObjects), lightListOffsets(kMemTempAlloc), lightListData(kMemTempAlloc),
          passEntries(kMemTempAlloc)
    {
    }
    RenderLoop& loop;
    RenderObjectList& objects;
    dynamic_array<int64_t> lightListOffsets;
    dynamic_array<uint8_t> lightListData;
    dynamic_array<VertexLitPassEntry> passEntries;
};

// Sorts passes by how the object is lit. A lightmapped object on a device with RGBM lightmaps
// takes the Always and VertexLMRGBM passes, and an object without a lightmap takes the Always and
// Vertex ones.
bool VertexLitPassMatches(const Fragscape::RuntimePass& pass, bool lightmapped, bool rgbm, bool softVegetation)
{
    if (!PassRequirementsMet(pass, softVegetation))
        return false;
    switch (pass.GetLightMode())
    {
    case kLightModeAlways:
        return true;
    case kLightModeVertex:
        return !lightmapped;
    case kLightModeVertexLM:
        return lightmapped && !rgbm;
    case kLightModeVertexLMRGBM:
        return lightmapped && rgbm;
    default:
        return false;
    }
}

// Appends exactly one list to the shared buffer, whose end the caller has just recorded as this
// object's offset. An object whose lights cannot be found is treated as having none.
void AppendVertexLitLightList(VertexLitRenderLoop& state, const RenderObjectEntry& entry)
{
    const CullResults* results = state.loop.GetCullResults();
    const ForwardLightingHooks& hooks = GetForwardLightingHooks();
    size_t count = 0;
    const ObjectLightPair* lights = nullptr;
    if (results != nullptr && !results->visibleNodes.empty())
    {
        // The entry must point into the visible-node array of these same results, as its position
        // there selects the light offsets.
        const size_t index = size_t(entry.visibleNode - results->visibleNodes.data());
        if (index + 1 < results->objectLightOffsets.size())
        {
            // Neighbouring offsets bound a node's lights: with offsets 0, 2, 5, node 1 owns the
            // pairs 2 to 4, a count of 3.
            const uint32_t begin = results->objectLightOffsets[index];
            const uint32_t end = results->objectLightOffsets[index + 1];
            if (end > begin && end <= results->objectLightIndices.size())
            {
                lights = results->objectLightIndices.data() + begin;
                count = end - begin;
            }
        }
    }
    if (hooks.buildVertexLitLightList != nullptr && results != nullptr)
    {
        hooks.buildVertexLitLightList(state.lightListData, results->culledLights, count, lights);
        return;
    }
    // Without the hook a bare count of 0 is written, so that the drawing code still finds a
    // readable list at the offset.
    const int32_t none = 0;
    const size_t offset = state.lightListData.size();
    state.lightListData.resize_uninitialized(offset + sizeof(none), true);
    std::memcpy(state.lightListData.data() + offset, &none, sizeof(none));
}

void PrepareVertexLitObjects(VertexLitRenderLoop& state)
{
    const QualitySettings* quality = GetQualitySettingsOrNull();
    const bool softVegetation = quality != nullptr && quality->GetCurrent().softVegetation;
    const bool rgbm = DeviceUsesRGBMLightmaps();
    const LightmapSettings* lightmaps = GetLightmapSettingsOrNull();
    const size_t objectCount = state.objects.size();
    state.lightListOffsets.resize_uninitialized(objectCount);
    state.lightListData.Reserve(objectCount * kVertexLitLightListBytesPerObject);
    state.passEntries.Reserve(objectCount);
    // The light-list job must be finished before its offsets and indices are read below. The cast
    // is needed because syncing takes a fence that it can change.
    if (const CullResults* results = state.loop.GetCullResults())
        SyncFence(const_cast<CullResults*>(results)->objectLightFence);

    for (size_t i = 0; i < objectCount; ++i)
    {
        RenderObjectEntry& entry = state.objects[i];
        // Marks an object without a list. Every path that leaves it at -1 also skips the pass
        // entries, so the drawing code never uses this offset.
        state.lightListOffsets[i] = -1;
        const Fragscape::RuntimeShader* runtime = entry.shader != nullptr ? entry.shader->GetRuntimeShader() : nullptr;
        if (runtime == nullptr)
            continue;
        const bool lightmapped = HasLightmapTexture(lightmaps, *entry.visibleNode->renderer);
        // The constant serves both as the mask for the index bits and as the value for a subshader
        // not chosen yet.
        int subshader = entry.subshaderWord & kSubshaderIndexNone;
        if (subshader == kSubshaderIndexNone)
        {
            subshader = runtime->GetPathSubShader(lightmapped ? kPathGroupVertexLitLightmaps : kPathGroupVertexLit);
            if (subshader < 0)
                continue;
            // Stores the choice in the entry and keeps the negative-scale bit, which the drawing
            // step reads.
            entry.subshaderWord = uint16_t(subshader | (entry.subshaderWord & kSubshaderOddNegativeScale));
        }
        if (size_t(subshader) >= runtime->SubShaderCount())
            continue;
        const Fragscape::RuntimeSubShader& sub = runtime->GetSubShader(size_t(subshader));

        state.lightListOffsets[i] = int64_t(state.lightListData.size());
        AppendVertexLitLightList(state, entry);

        int matches = 0;
        // Counting stops at 2, since only the difference between one pass and several matters.
        for (size_t p = 0; p < sub.PassCount() && matches < 2; ++p)
            if (VertexLitPassMatches(*sub.GetPass(p), lightmapped, rgbm, softVegetation))
                ++matches;
        uint32_t first = kVertexLitFirstPass;
        for (size_t p = 0; p < sub.PassCount(); ++p)
        {
            Fragscape::RuntimePass& pass = *sub.GetPass(p);
            if (!VertexLitPassMatches(pass, lightmapped, rgbm, softVegetation))
                continue;
            // The flags hold the pass index in the low bits. If passes 1 and 3 match, the first
            // entry carries index 1 with both marks, and the second carries index 3 with only the
            // several-passes mark.
            state.passEntries.push_back(VertexLitPassEntry{
                &pass, int32_t(i), uint32_t(p) | first | (matches >= 2 ? kVertexLitSeveralPasses : 0u)});
            first = 0;
        }
    }
}

// The batcher holds nodes back, so it is flushed before any change of state that the held nodes
// must not see: a new queue, a different node state or the end of the loop.
void DrawVertexLitPasses(VertexLitRenderLoop& state, bool clearFirst, bool opaque)
{
    GfxDevice& device = *GetGfxDevice();
    ShaderGlobalState& global = GetShaderGlobalState();
    const ForwardLightingHooks& hooks = GetForwardLightingHooks();
    RenderLoop& loop = state.loop;
    Camera& camera = loop.GetCamera();
    const LightmapSettings* lightmaps = GetLightmapSettingsOrNull();

    int currentQueue = QueueRangeStart(opaque);
    device.SetViewMatrix(loop.GetWorldToCamera());
    if (clearFirst)
        camera.Clear(false);
    if (hooks.applyAmbientAndFog != nullptr)
        hooks.applyAmbientAndFog(device);
    RunCameraEvent(camera, opaque ? 10 : 16);

    RenderNodeBatcher batcher;
    LightmapScaleOffsetState lightmapScaleOffset(batcher);
    CameraRenderablesRunner renderables(QueueRangeStart(opaque), QueueRangeEnd(opaque), loop.GetCullResults(),
                                        !loop.HasReplacementShader());
    VertexLitNodeState previous{};
    bool havePrevious = false;
    const VertexChannelBindings* applied = nullptr;
    for (const VertexLitPassEntry& passEntry : state.passEntries)
    {
        const RenderObjectEntry& entry = state.objects[size_t(passEntry.objectIndex)];
        const uint8_t* lights = state.lightListData.data() + state.lightListOffsets[size_t(passEntry.objectIndex)];
        const VisibleNode& node = *entry.visibleNode;
        BaseRenderer& renderer = *node.renderer;
        // Camera renderables due by the new queue are drawn before its first object. Entries sort
        // by sortingOrderKey before queue, so the queue may fall again, and then nothing is run a
        // second time.
        if (entry.queue > currentQueue)
        {
            batcher.Flush();
            currentQueue = entry.queue;
            renderables.RunUpTo(currentQueue);
        }
        VertexLitNodeState nodeState;
        nodeState.draw.Init(entry);
        nodeState.pass = passEntry.pass;
        nodeState.lights = lights;
        // Outside static batches, an object with several matching passes starts a batch of its own
        // even when its state equals the previous one.
        const bool forcedNewBatch = entry.staticBatchKey == 0 && (passEntry.flags & kVertexLitSeveralPasses) != 0;
        bool changed = false;
        if (!havePrevious || !VertexLitNodeState::Equal(nodeState, previous))
        {
            batcher.Flush();
            previous = nodeState;
            havePrevious = true;
            SetLodFadeState(device, global.keywords, node.lodFade);
            SetWorldTransformSign(device, (entry.subshaderWord & kSubshaderOddNegativeScale) != 0);
            changed = true;
        }
        else if (forcedNewBatch || (entry.shader != nullptr && entry.shader->IsBatchingDisabled(node.lodFade)))
            batcher.Flush();

        device.SetWorldMatrix(Matrix4x4f::identity);
        lightmapScaleOffset.Apply(renderer, entry.staticBatchKey);
        SetLightmapMatrix(renderer, device, entry.staticBatchKey);
        if (changed)
        {
            // Lightmap keywords and vertex lights go into the global state before the pass is
            // applied, because ApplyPassOfShader works from that same state.
            SetupLightmapKeywordsAndTextures(lightmaps, entry.lightmapIndices, global);
            if (hooks.setupVertexLights != nullptr)
            {
                const int32_t count = ReadVertexLitLightCount(lights);
                const CulledLight* references[kMaxVertexLitLights];
                // The loop and the count passed on are both capped at the array's size, so a
                // longer list loses its tail and unset pointers are never handed over.
                for (int32_t l = 0; l < count && l < kMaxVertexLitLights; ++l)
                    references[l] = ReadVertexLitLight(lights, l);
                hooks.setupVertexLights(std::min(count, int32_t(kMaxVertexLitLights)), references, global);
            }
            // The result is kept across iterations: following entries with equal state reuse these
            // channel bindings without applying the pass again. Null, as for an entry without a
            // shader, keeps all of them from being drawn.
            applied = entry.shader != nullptr
                          ? entry.material->ApplyPassOfShader(*passEntry.pass, global, *entry.shader,
                                                              int(passEntry.flags & kVertexLitPassIndexMask))
                          : nullptr;
        }
        if (applied != nullptr)
            batcher.Add(renderer, node, entry.subsetIndex, *applied);
    }
    // The last batch is still pending when the loop ends and has to be drawn before the remaining
    // renderables.
    batcher.Flush();
    device.SetViewMatrix(loop.GetWorldToCamera());
    renderables.RunRest();
    RunCameraEvent(camera, opaque ? 11 : 17);
}
} // namespace

// Groups opaque entries by state first and lets distance decide only among entries with the same
// state, which keeps neighbours batchable.
bool VertexLitOpaquePassLess(const RenderObjectEntry* objects, const VertexLitPassEntry& a, const VertexLitPassEntry& b)
{
    const RenderObjectEntry& x = objects[a.objectIndex];
    const RenderObjectEntry& y = objects[b.objectIndex];
    if (x.sortingOrderKey != y.sortingOrderKey)
        return x.sortingOrderKey < y.sortingOrderKey;
    if (x.queue != y.queue)
        return x.queue < y.queue;
    // Within a queue, the first passes of all objects come before any later pass.
    const uint32_t firstA = a.flags & kVertexLitFirstPass, firstB = b.flags & kVertexLitFirstPass;
    if (firstA != firstB)
        return firstA > firstB;
    // Only the low 16 bits take part: 0x00020001 compares as 1.
    const uint16_t lightmapA = uint16_t(x.lightmapIndices & 0xFFFF), lightmapB = uint16_t(y.lightmapIndices & 0xFFFF);
    if (lightmapA != lightmapB)
        return lightmapA < lightmapB;
    if (x.staticBatchKey != y.staticBatchKey)
        return x.staticBatchKey < y.staticBatchKey;
    // Pass indices are compared only within one material, as they say nothing across different
    // ones.
    if (x.material != y.material)
    {
        const int32_t ma = ObjectInstanceID(x.material), mb = ObjectInstanceID(y.material);
        if (ma != mb)
            return ma < mb;
    }
    else if ((a.flags & kVertexLitPassIndexMask) != (b.flags & kVertexLitPassIndexMask))
        return (a.flags & kVertexLitPassIndexMask) < (b.flags & kVertexLitPassIndexMask);
    // The larger value comes first here, the reverse of the transparent order.
    if (x.sortDistance != y.sortDistance)
        return x.sortDistance > y.sortDistance;
    // The comparison is unsigned, so a value of -1 would count as 65535.
    if (x.canvasSortValue != y.canvasSortValue)
        return uint16_t(x.canvasSortValue) > uint16_t(y.canvasSortValue);
    // std::sort is not stable, so the object index settles ties and keeps the order the same from
    // frame to frame for the same input.
    return a.objectIndex < b.objectIndex;
}

// Blending depends on the drawing order, so distance is compared ahead of lightmap, batch and
// material, even where that splits batches.
bool VertexLitTransparentPassLess(const RenderObjectEntry* objects, const VertexLitPassEntry& a,
                                  const VertexLitPassEntry& b)
{
    const RenderObjectEntry& x = objects[a.objectIndex];
    const RenderObjectEntry& y = objects[b.objectIndex];
    if (x.sortingOrderKey != y.sortingOrderKey)
        return x.sortingOrderKey < y.sortingOrderKey;
    if (x.queue != y.queue)
        return x.queue < y.queue;
    if (x.sortDistance != y.sortDistance)
        return x.sortDistance < y.sortDistance;
    if (x.canvasSortValue != y.canvasSortValue)
        return uint16_t(x.canvasSortValue) < uint16_t(y.canvasSortValue);
    // Keeps the parts of one object, which tie on everything above, in the order of their
    // materials.
    if (x.materialIndex != y.materialIndex)
        return x.materialIndex < y.materialIndex;
    const uint32_t firstA = a.flags & kVertexLitFirstPass, firstB = b.flags & kVertexLitFirstPass;
    if (firstA != firstB)
        return firstA > firstB;
    const uint16_t lightmapA = uint16_t(x.lightmapIndices & 0xFFFF), lightmapB = uint16_t(y.lightmapIndices & 0xFFFF);
    if (lightmapA != lightmapB)
        return lightmapA < lightmapB;
    if (x.staticBatchKey != y.staticBatchKey)
        return x.staticBatchKey < y.staticBatchKey;
    // Unlike in the opaque order, the pass index below is also reached when two different
    // materials share an instance ID.
    const int32_t ma = ObjectInstanceID(x.material), mb = ObjectInstanceID(y.material);
    if (ma != mb)
        return ma < mb;
    if ((a.flags & kVertexLitPassIndexMask) != (b.flags & kVertexLitPassIndexMask))
        return (a.flags & kVertexLitPassIndexMask) < (b.flags & kVertexLitPassIndexMask);
    return a.objectIndex < b.objectIndex;
}

// Writes the matrix on every call, so an object without its own lightmap placement gets the
// identity and not the previous object's values.
void SetLightmapMatrix(const BaseRenderer& renderer, GfxDevice& device, int32_t staticBatchKey)
{
    Matrix4x4f matrix = Matrix4x4f::identity;
    if (staticBatchKey == 0 && (renderer.GetLightmapIndex() < kLightmapIndexNoneButProbes ||
                                renderer.GetLightmapIndexDynamic() < kLightmapIndexNoneButProbes))
    {
        // Scale goes on the diagonal and offset in the last column: (0.5, 0.5, 0.25, 0) takes the
        // coordinate (1, 1) to (0.75, 0.5).
        const Vector4f& scaleOffset = renderer.GetLightmapScaleOffset();
        matrix.Get(0, 0) = scaleOffset.x;
        matrix.Get(1, 1) = scaleOffset.y;
        matrix.Get(0, 3) = scaleOffset.z;
        matrix.Get(1, 3) = scaleOffset.w;
    }
    device.GetBuiltinParamValues().GetMatrix(kMatLightmapMatrix) = matrix;
}

void RenderVertexLit(RenderLoop& loop, RenderObjectList& objects, bool opaque, bool clearFirst)
{
    VertexLitRenderLoop state(loop, objects);
    PrepareVertexLitObjects(state);
    // The comparisons read the objects through this pointer, so the object list must not change
    // while the entries are sorted.
    const RenderObjectEntry* entries = objects.data();
    if (opaque)
        std::sort(state.passEntries.begin(), state.passEntries.end(),
                  [entries](const VertexLitPassEntry& a, const VertexLitPassEntry& b)
                  { return VertexLitOpaquePassLess(entries, a, b); });
    else
        std::sort(state.passEntries.begin(), state.passEntries.end(),
                  [entries](const VertexLitPassEntry& a, const VertexLitPassEntry& b)
                  { return VertexLitTransparentPassLess(entries, a, b); });
    DrawVertexLitPasses(state, clearFirst, opaque);
}
