/*
 * Lights a camera's opaque objects in three stages: the objects are drawn for normals and specular
 * power, lights are added up in a light buffer from those normals and a depth texture, and the
 * objects are drawn again into the camera's target with that buffer as an input.
 * RenderPrePassLighting runs the stages on the main thread, and the object passes share one sorted
 * index array. The first stage also leaves depth and stencil marks in the target, which the light
 * stage needs intact. Objects without a usable pre-pass subshader are appended to the forward list
 * for the caller.
 */
#include "Runtime/Camera/LightPrePass.h"

#include <cstring>

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraUtility.h"
#include "Runtime/Camera/CustomRenderPathMaterial.h"
#include "Runtime/Camera/DeferredLightPass.h"
#include "Runtime/Camera/DeferredLightingServices.h"
#include "Runtime/Camera/ForwardLightingHooks.h"
#include "Runtime/Camera/ForwardRenderLoop.h"
#include "Runtime/Camera/GraphicsSettings.h"
#include "Runtime/Camera/PerObjectLighting.h"
#include "Runtime/Camera/RenderNodeBatcher.h"
#include "Runtime/Camera/SceneCulling.h"
#include "Runtime/GfxDevice/BuiltinShaderValues.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/RenderStateDescriptions.h"
#include "Runtime/Player/LightmapSettings.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Fragscape/PassApply.h"
#include "Runtime/Shaders/Fragscape/RuntimeShader.h"
#include "Runtime/Shaders/Fragscape/ShaderTags.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/PropertySheet.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderGlobalState.h"
#include "Runtime/Shaders/ShaderTextureInfo.h"
#include "Runtime/Textures/BuiltinTextures.h"
#include "Runtime/Textures/RenderTexture.h"
#include "Runtime/Textures/Texture2D.h"
#include "Runtime/Textures/TempRenderTexturePool.h"

namespace
{
constexpr int kPrePassColorFormatARGB32 = 0;
// Also the index into renderTextureFormatSupported that tells whether depth textures can be used
// at all.
constexpr int kPrePassColorFormatDepth = 1;
constexpr int kDepthBuffer24 = 2;
// Index of the built-in vector that RenderPrePassLights sets to fade.x, fade.y, 1, 1 once the
// lights are drawn.
constexpr int kPrePassVecLightmapFade = 44;
// The fake buffer holds one uniform colour, so a small square samples the same as a full-size one.
constexpr int kFakeLightBufferSize = 16;

// Kept between calls: GetLegacyDeferredMaterial refreshes it from the graphics settings and
// CleanupLegacyDeferredMaterial deletes it.
KeptDeferredMaterial s_LegacyDeferredMaterial;


// Takes a square-argument temporary buffer from the pool, read and written as linear, and
// registers it with the loop under the slot. Returns null, leaving the slot as it was, when there
// is no pool or the pool gives nothing; callers have to handle that.
RenderTexture* TakePrePassTexture(RenderLoop& loop, int slot, const char* name, int size, int depthFormat,
                                  int colorFormat)
{
    TempRenderTexturePool* pool = GetTempRenderTexturePool();
    RenderTexture* texture =
        pool != nullptr ? pool->GetTempBuffer(size, size, depthFormat, colorFormat, 0,
                                              TempRenderTexturePool::kReadWriteLinear, 1)
                        : nullptr;
    if (texture == nullptr)
        return nullptr;
    texture->SetName(name);
    texture->SetFilterMode(0);
    texture->Create();
    loop.SetBuiltinRenderTarget(slot, texture);
    return texture;
}


// Pairs the texture's colour with the depth surface of the camera's target, so the base passes
// write and the light draws test the same depth and stencil. A null target passes a null depth
// surface. The flags say which old contents need not be loaded.
void BindWithTargetDepth(RenderTexture* texture, RenderTextureTarget* target, uint32_t flags)
{
    RenderSurfaceBase* colors[1] = {texture->GetColorSurface()};
    RenderTextureTarget* owners[1] = {texture};
    SetRenderTargets(1, colors, target != nullptr ? target->GetDepthSurface() : nullptr, owners, 0, -1, flags);
}

const DeviceStencilState* NormalsStencilState(GfxDevice& device)
{
    GfxStencilState state;
    state.stencilEnable = 1;
    // Bit 4 (0x10) is left as it was; the other bits take the reference. A stored 0x10 with
    // reference 0xC0 becomes 0xD0.
    state.writeMask = 0xEF;
    state.stencilPassOpFront = state.stencilPassOpBack = kStencilOpReplace;
    return device.CreateStencilState(state);
}

// Finds the subshader for the pre-pass path, or null when the object has to be drawn forward. The
// three object passes all ask here, so they agree on which objects take part.
const Fragscape::RuntimeSubShader* PrePassSubShader(const RenderObjectEntry& entry)
{
    const Fragscape::RuntimeShader* runtime = entry.shader != nullptr ? entry.shader->GetRuntimeShader() : nullptr;
    if (runtime == nullptr)
        return nullptr;
    // kSubshaderIndexNone serves as mask and as marker: it strips flags such as
    // kSubshaderOddNegativeScale, and a result with all index bits set means no subshader was
    // chosen beforehand, so the shader's own pre-pass one is looked up.
    int index = entry.subshaderWord & kSubshaderIndexNone;
    if (index == kSubshaderIndexNone)
        index = runtime->GetPathSubShader(kPathGroupPrePass);
    // Catches a negative lookup result as well as an index past the end.
    if (index < 0 || size_t(index) >= runtime->SubShaderCount())
        return nullptr;
    return &runtime->GetSubShader(size_t(index));
}

// The two extreme corners are enough, because the node's box is axis-aligned in world space.
void GrowBounds(MinMaxAABB& bounds, const VisibleNode& node)
{
    bounds.Encapsulate(node.transformInfo.worldAABB.GetMin());
    bounds.Encapsulate(node.transformInfo.worldAABB.GetMax());
}

// The base passes: normals and specular power, with the deferred stencil layout.
RenderTexture* RenderPrePassNormalsSpec(RenderLoop& loop, RenderTextureTarget* target, const LightLayerStencilMap& layers,
                                        const RenderObjectList& objects, const uint32_t* order,
                                        RenderObjectList& forwardObjects, bool& forwardReceivers,
                                        MinMaxAABB& receiverBounds)
{
    GfxDevice& device = *GetGfxDevice();
    ShaderGlobalState& global = GetShaderGlobalState();
    Camera& camera = loop.GetCamera();
    device.SetInvertWinding(false);
    const DeviceStencilState* stencil = NormalsStencilState(device);
    RenderTexture* buffer = TakePrePassTexture(loop, kBuiltinTargetPrepassNormalsSpec, "Deferred NormalsSpec", -1, 0,
                                               kPrePassColorFormatARGB32);
    if (buffer == nullptr)
        return nullptr;
    // A camera that clears nothing must keep the depth already in its target, so that depth is
    // loaded and the clear below touches colour alone. Otherwise depth and stencil start fresh, at
    // 1 and 0.
    const bool keepDepth = camera.GetClearFlags() == Camera::kClearNothing;
    BindWithTargetDepth(buffer, target,
                        keepDepth ? kRenderTargetDontLoadColor : kRenderTargetDontLoadColor | kRenderTargetDontLoadDepth);
    device.Clear(keepDepth ? kGfxClearColor : kGfxClearAll, ColorRGBA(0, 0, 0, 0), 1.0f, 0);
    device.SetViewMatrix(loop.GetWorldToCamera());
    // Camera events come in pairs around the stages: 4 and 5 here, 6 and 7 around the lights, 8
    // and 9 around the final passes. A stage that returns early for lack of a texture or material
    // runs neither of its pair.
    RunCameraEvent(camera, 4);

    RenderNodeBatcher batcher;
    batcher.SetAllowDynamicBatching(false);
    ReflectionProbePair probes;
    BeginReflectionProbes(probes, &batcher);
    // A first guess of one forward object in sixteen: 800 objects reserve room for 50 more.
    // push_back still grows the list beyond that.
    forwardObjects.Reserve(forwardObjects.size() + objects.size() / 16);
    const LightmapSettings* lightmaps = GetLightmapSettingsOrNull();
    const bool probesP = lightmaps != nullptr && lightmaps->HasLightProbes();
    const bool probesQ = lightmaps != nullptr && lightmaps->HasLightProbeTetrahedra();
    const float shadowDistance = camera.GetShadowDistance();
    RenderNodeDrawState previous{};
    bool havePrevious = false;
    int lastPass = -1, lastReference = -1;
    const VertexChannelBindings* applied = nullptr;
    for (size_t i = 0; i < objects.size(); ++i)
    {
        const RenderObjectEntry& entry = objects[order[i]];
        const VisibleNode& node = *entry.visibleNode;
        BaseRenderer& renderer = *node.renderer;
        // Beyond the shadow distance an object counts as no receiver, and its stencil reference
        // records that it is out of range.
        const bool inRange = InShadowRange(entry, loop.GetWorldToCamera(), shadowDistance);
        const bool receives = inRange && renderer.GetReceiveShadows();
        const Fragscape::RuntimeSubShader* sub = PrePassSubShader(entry);
        if (sub == nullptr)
        {
            // Entries are copied in sorted order and added behind what the caller's list already
            // holds.
            forwardObjects.push_back(entry);
            if (receives)
            {
                // Forward objects widen the same box as deferred ones, since a single receiver box
                // is handed to the light list for both.
                GrowBounds(receiverBounds, node);
                forwardReceivers = true;
            }
            continue;
        }
        RenderNodeDrawState state;
        state.Init(entry);
        bool apply = false;
        if (!havePrevious || RenderNodeDrawState::Differs(previous, state))
        {
            // Nodes already queued belong to the old state, so they are drawn before the fade,
            // keywords and winding sign change.
            batcher.Flush();
            previous = state;
            havePrevious = true;
            SetLodFadeState(device, global.keywords, node.lodFade);
            SetWorldTransformSign(device, (entry.subshaderWord & kSubshaderOddNegativeScale) != 0);
            apply = true;
        }
        const bool lightmapped = (entry.lightmapIndices & 0xFFFF) < kLightmapIndexNoneButProbes;
        // Packs three facts for the light stage into one reference: baked or probe lighting, being
        // out of shadow range, and the bit of the object's layer. The layer map must be the one
        // later given to the lights.
        const int reference =
            DeferredStencilReference(lightmapped || IsLitByLightProbes(renderer, probesP && probesQ, probesP),
                                     !inRange, GetLayerStencilBit(layers, int(renderer.GetLayer())));
        for (size_t k = 0; k < sub->PassCount(); ++k)
        {
            Fragscape::RuntimePass& pass = *sub->GetPass(k);
            if (pass.GetLightMode() != kLightModePrePassBase)
                continue;
            // The reference is compared apart from the draw state, so two objects with equal
            // states but different references still split the batch. With two matching passes 0
            // and 1, the passes alternate 0, 1, 0, 1 over the objects, and each change flushes and
            // applies again.
            if (apply || int(k) != lastPass || reference != lastReference)
            {
                batcher.Flush();
                applied = entry.material->ApplyPassOfShader(pass, global, *entry.shader, int(k));
                // Set after the pass is applied, so this stencil state is the one in force for the
                // draws that follow.
                device.SetStencilState(stencil, reference);
                lastPass = int(k);
                lastReference = reference;
                apply = false;
            }
            // Only objects that have a base pass get here; growing the box again for a second pass
            // changes nothing.
            if (receives)
                GrowBounds(receiverBounds, node);
            // A pass that could not be applied leaves null bindings, and its objects are skipped
            // until another apply succeeds.
            if (applied != nullptr)
                batcher.Add(renderer, node, entry.subsetIndex, *applied);
        }
    }
    // Draws the last queued batch before the closing event runs.
    batcher.Flush();
    RunCameraEvent(camera, 5);
    return buffer;
}

// The OpenGL ES 2.0 renderer cannot sample the target's depth: the base passes are drawn once more
// into a depth texture of their own, unbatched.
RenderTexture* RenderPrePassBaseDepth(RenderLoop& loop, const RenderObjectList& objects, const uint32_t* order)
{
    GfxDevice& device = *GetGfxDevice();
    ShaderGlobalState& global = GetShaderGlobalState();
    RenderTexture* depth = TakePrePassTexture(loop, kBuiltinTargetPrepassDepth, "Deferred BasePassDepth", -1,
                                              kDepthBuffer24, kPrePassColorFormatDepth);
    if (depth == nullptr)
        return nullptr;
    // Binds the texture's own colour and depth in place of the target's, so the target keeps the
    // depth and stencil of the base passes.
    RenderTexture::SetActive(depth);
    device.Clear(kGfxClearAll, ColorRGBA(0, 0, 0, 0), 1.0f, 0);
    device.SetViewMatrix(loop.GetWorldToCamera());
    for (size_t i = 0; i < objects.size(); ++i)
    {
        const RenderObjectEntry& entry = objects[order[i]];
        const Fragscape::RuntimeSubShader* sub = PrePassSubShader(entry);
        // Forward objects are left out here; RenderForwardObjectsDepth can add them to this
        // texture later.
        if (sub == nullptr)
            continue;
        const VisibleNode& node = *entry.visibleNode;
        SetLodFadeState(device, global.keywords, node.lodFade);
        SetWorldTransformSign(device, (entry.subshaderWord & kSubshaderOddNegativeScale) != 0);
        for (size_t k = 0; k < sub->PassCount(); ++k)
        {
            Fragscape::RuntimePass& pass = *sub->GetPass(k);
            if (pass.GetLightMode() != kLightModePrePassBase)
                continue;
            if (const VertexChannelBindings* bindings =
                    entry.material->ApplyPassOfShader(pass, global, *entry.shader, int(k)))
            {
                // Without a batcher nothing else sends the object's matrix, so it is set by hand
                // before each draw.
                device.SetWorldMatrixAndType(node.transformInfo.worldMatrix, node.transformInfo.transformType);
                node.renderer->Render(entry.subsetIndex, *bindings);
            }
        }
    }
    return depth;
}

// The lights into the light buffer; the fake one when none was drawn.
RenderTexture* RenderPrePassLights(RenderLoop& loop, DeferredLightList& list, RenderTextureTarget* target,
                                   RenderTexture* separateDepth, RenderTexture* normalsSpec, const Vector4f& fade,
                                   const LightLayerStencilMap& layers)
{
    GfxDevice& device = *GetGfxDevice();
    Camera& camera = loop.GetCamera();
    const bool hdr = camera.GetUsingHDR();
    // The colour that means no light: black with HDR, white without. The fallback textures in
    // RenderPrePassFinal follow the same convention, so both have to change together.
    const ColorRGBA empty = hdr ? ColorRGBA(0, 0, 0, 0) : ColorRGBA(1, 1, 1, 1);
    RenderTexture* lightBuffer = nullptr;
    Material* material = GetLegacyDeferredMaterial();
    // This return comes before any device state is changed. The final passes then use their
    // fallback texture.
    if (material == nullptr)
        return nullptr;
    // The lights rebuild positions from depth: the separate copy where one was made, since the target's
    // own depth stays bound for the stencil marking.
    if (GetGraphicsCaps().renderTextureFormatSupported[kPrePassColorFormatDepth])
        PublishDepthTexture(target, separateDepth, nullptr);
    static const FastPropertyName s_Normals = DeferredPropertyName("_CameraNormalsTexture");
    SetDeferredGlobalTexture(s_Normals, normalsSpec);

    // Light shapes must be filled even when the scene is shown as wireframe; the saved setting is
    // put back at the end.
    const bool wireframe = device.GetWireframe();
    device.SetWireframe(false);
    device.SetInvertWinding(false);
    {
        SavedDeviceMatrices saved(device);
        device.SetWorldMatrix(Matrix4x4f::identity);
        RunCameraEvent(camera, 6);
        // The main light is held apart from the list, so a scene with that light alone still has
        // to count as lit.
        const bool anyLight = !list.lights.empty() || list.mainLight != nullptr;
        if (anyLight && GetDeferredLightingServices().getLightValues != nullptr)
        {
            // The first light drawn makes the buffer; it stays bound for the others.
            const int format = hdr ? device.GetDefaultHDRRenderTextureFormat() : kPrePassColorFormatARGB32;
            lightBuffer = TakePrePassTexture(loop, kBuiltinTargetPrepassLight, "Light Buffer", -1, 0, format);
            if (lightBuffer != nullptr)
            {
                // Only colour may be discarded: the light draws depend on the depth and stencil
                // marks the base passes left in the target. The clear is limited to colour for the
                // same reason.
                BindWithTargetDepth(lightBuffer, target, kRenderTargetDontLoadColor);
                device.Clear(kGfxClearColor, empty, 1.0f, 0);
                const DeferredLightDraw draw{hdr ? 1 : 0, false, QualityShadowsOn(), lightBuffer, target, fade,
                                             &layers, list.receiverBounds};
                for (const CulledLight* light : list.lights)
                    RenderDeferredLight(loop, *light, *material, draw);
                if (list.mainLight != nullptr)
                    RenderDeferredLight(loop, *list.mainLight, *material, draw);
            }
        }
    }
    ResetLightKeywords();
    device.GetBuiltinParamValues().GetVector(kPrePassVecLightmapFade) = Vector4f(fade.x, fade.y, 1, 1);
    // Stops later draws from being tested against, or changing, the marks the lights used.
    GfxStencilState disabled;
    device.SetStencilState(device.CreateStencilState(disabled), 0);
    // Reached with no lights, without the light value service, or when the pool gave no buffer.
    // The cleared texture then reads as no light everywhere, and ARGB32 suffices for it with HDR
    // too, since black and white both fit.
    if (lightBuffer == nullptr)
    {
        lightBuffer = TakePrePassTexture(loop, kBuiltinTargetPrepassLight, "Fake Light Buffer", kFakeLightBufferSize, 0,
                                         kPrePassColorFormatARGB32);
        if (lightBuffer != nullptr)
        {
            RenderTexture::SetActive(lightBuffer);
            device.Clear(kGfxClearColor, empty, 1.0f, 0);
        }
    }
    RunCameraEvent(camera, 7);
    device.SetWireframe(wireframe);
    return lightBuffer;
}

void RenderPrePassFinal(RenderLoop& loop, RenderTextureTarget* target, RenderTexture* lightBuffer,
                        const RenderObjectList& objects, const uint32_t* order)
{
    GfxDevice& device = *GetGfxDevice();
    ShaderGlobalState& global = GetShaderGlobalState();
    Camera& camera = loop.GetCamera();
    device.SetInvertWinding(false);
    // The light stage left its own buffer bound, so the camera's target has to be bound again
    // before the clear and the draws.
    SetActiveRenderTexture(target);
    camera.Clear(true);
    static const FastPropertyName s_LightBuffer = DeferredPropertyName("_LightBuffer");
    // Used when even the fake buffer could not be made; it matches the no-light colour of the
    // light stage.
    Texture* fallback = camera.GetUsingHDR() ? static_cast<Texture*>(GetBuiltinBlackTexture())
                                             : static_cast<Texture*>(GetBuiltinWhiteTexture());
    SetDeferredGlobalTexture(s_LightBuffer, lightBuffer != nullptr ? static_cast<Texture*>(lightBuffer) : fallback);
    RunCameraEvent(camera, 8);

    const LightmapSettings* lightmaps = GetLightmapSettingsOrNull();
    SetLightmapHDRDecodeValues(lightmaps, global);
    RenderNodeBatcher batcher;
    batcher.SetAllowDynamicBatching(false);
    SphericalHarmonicsL2 currentSH;
    BeginSHLighting(currentSH, &batcher);
    LightmapScaleOffsetState lightmapScaleOffset(batcher);
    RenderNodeDrawState previous{};
    bool havePrevious = false;
    int lastPass = -1;
    const VertexChannelBindings* applied = nullptr;
    for (size_t i = 0; i < objects.size(); ++i)
    {
        const RenderObjectEntry& entry = objects[order[i]];
        const Fragscape::RuntimeSubShader* sub = PrePassSubShader(entry);
        // These objects were moved to the forward list by the normals stage.
        if (sub == nullptr)
            continue;
        const VisibleNode& node = *entry.visibleNode;
        BaseRenderer& renderer = *node.renderer;
        RenderNodeDrawState state;
        state.Init(entry);
        bool apply = false;
        if (!havePrevious || RenderNodeDrawState::Differs(previous, state))
        {
            batcher.Flush();
            previous = state;
            havePrevious = true;
            SetLodFadeState(device, global.keywords, node.lodFade);
            SetWorldTransformSign(device, (entry.subshaderWord & kSubshaderOddNegativeScale) != 0);
            apply = true;
        }
        lightmapScaleOffset.Apply(renderer, entry.staticBatchKey);
        float sh[27];
        GetDeferredProbeSH(renderer, sh);
        // 27 floats are nine coefficients for three colours, 108 bytes. Comparing bits lets
        // neighbours with equal probe light share one setting; 0.0 and -0.0 count as different,
        // which merely costs one more set. currentSH must stay equal to what was last sent.
        if (std::memcmp(sh, currentSH.sh, sizeof(sh)) != 0)
        {
            std::memcpy(currentSH.sh, sh, sizeof(sh));
            SetSHLighting(&batcher, currentSH.sh);
        }
        for (size_t k = 0; k < sub->PassCount(); ++k)
        {
            Fragscape::RuntimePass& pass = *sub->GetPass(k);
            if (pass.GetLightMode() != kLightModePrePassFinal)
                continue;
            // No stencil reference is compared here, unlike in the base passes: shaders set their
            // own stencil state again in this stage.
            if (apply || int(k) != lastPass)
            {
                batcher.Flush();
                // Keywords go first because they choose the shader variant that the apply below
                // picks. They are set only on an apply, so this relies on
                // RenderNodeDrawState::Differs to notice a change of lightmap.
                SetupLightmapKeywordsAndTextures(lightmaps, entry.lightmapIndices, global);
                applied = entry.material->ApplyPassOfShader(pass, global, *entry.shader, int(k));
                lastPass = int(k);
                apply = false;
            }
            if (applied != nullptr)
                batcher.Add(renderer, node, entry.subsetIndex, *applied);
        }
    }
    batcher.Flush();
    RunCameraEvent(camera, 9);
}
} // namespace

// Without graphics settings the result is whatever was kept earlier, possibly null;
// RenderPrePassLights then draws no lights.
Material* GetLegacyDeferredMaterial()
{
    GraphicsSettings* settings = GetGraphicsSettingsOrNull();
    return settings != nullptr ? KeepCustomRenderPathMaterial(s_LegacyDeferredMaterial, settings->m_LegacyDeferred, 2)
                               : s_LegacyDeferredMaterial.Get();
}

// Pointers handed out by GetLegacyDeferredMaterial must not be used after this.
void CleanupLegacyDeferredMaterial()
{
    s_LegacyDeferredMaterial.Delete();
}

// Resets the outputs, appends to forwardObjects without clearing it, and leaves opaqueObjects in
// its own order. The order of steps matters: the base passes yield the receiver box for the light
// list, and the depth texture has to be complete before the lights read it.
void RenderPrePassLighting(RenderLoop& loop, RenderObjectList& opaqueObjects, RenderObjectList& forwardObjects,
                           DeferredLoopOutputs& outputs)
{
    outputs = DeferredLoopOutputs{};
    GfxDevice& device = *GetGfxDevice();
    Camera& camera = loop.GetCamera();
    dynamic_array<uint32_t> order(kMemTempAlloc);
    // Starts as 0, 1, 2 and so on, and the sort moves these 4-byte indices instead of whole
    // entries. An order of 2, 0, 1 draws opaqueObjects[2] first.
    order.resize_uninitialized(opaqueObjects.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = uint32_t(i);
    const DeferredSortContext context{opaqueObjects.data(), false, true};
    JobFence sortFence;
    // The sort may run in jobs while the main thread does the set-up below. Until the fence is
    // synced, the order, the context and opaqueObjects must stay alive and unchanged.
    SortRenderObjectsParallel(order.data(), order.size(), context, sortFence);

    const Vector4f fade = SetDeferredFadeValues(camera, false);
    SetDeferredAmbient();
    RenderTextureTarget* target = camera.GetCurrentTargetTexture();
    // The surfaces are fetched from the target further down, so it has to exist by then.
    if (target != nullptr)
        target->CreateIfNeeded();
    LightLayerStencilMap layers;
    BuildLightLayerStencilMap(layers);
    // Off during the base passes and the lights, which set stencil states of their own, and on
    // again before the final passes.
    Fragscape::g_ShaderPassStencilEnabled = false;
    SyncFence(sortFence);

    bool forwardReceivers = false;
    MinMaxAABB receiverBounds = MinMaxAABB::Empty();
    RenderTexture* normalsSpec = RenderPrePassNormalsSpec(loop, target, layers, opaqueObjects, order.data(),
                                                          forwardObjects, forwardReceivers, receiverBounds);
    // The fallback when no depth texture can be made; depthIsSeparate stays false to tell the two
    // cases apart.
    outputs.depthTexture = normalsSpec;
    // Padding gives flat receivers some thickness: a floor from y = 0 to y = 0 becomes a box from
    // -0.01 to 0.01. An empty box is left alone, so it still reads as having no receivers.
    if (HasReceivers(receiverBounds))
    {
        receiverBounds.m_Min -= Vector3f(0.01f, 0.01f, 0.01f);
        receiverBounds.m_Max += Vector3f(0.01f, 0.01f, 0.01f);
    }
    DeferredLightList lights;
    BuildDeferredLightList(lights, loop, receiverBounds);

    const bool gles2 = device.GetRenderer() == kGfxRendererOpenGLES2;
    // Where the depth of forward objects will go: the target's depth surface, or the separate
    // depth texture when the OpenGL ES 2.0 branch makes one.
    RenderSurfaceBase* depthColor = normalsSpec != nullptr ? normalsSpec->GetColorSurface() : nullptr;
    RenderSurfaceBase* depthSurface = target != nullptr ? target->GetDepthSurface() : nullptr;
    if (gles2)
    {
        if (RenderTexture* baseDepth = RenderPrePassBaseDepth(loop, opaqueObjects, order.data()))
        {
            outputs.depthTexture = baseDepth;
            outputs.depthIsSeparate = true;
            depthColor = baseDepth->GetColorSurface();
            depthSurface = baseDepth->GetDepthSurface();
        }
    }
    const bool depthTextures = GetGraphicsCaps().renderTextureFormatSupported[kPrePassColorFormatDepth];
    const bool depthRequested = (camera.GetDepthTextureMode() & 1) != 0;
    // Forward objects were not in the base passes, so their depth is missing. It is added when the
    // camera asks for a depth texture (bit 0 of the mode) or the main light's shadows need it, and
    // before the copy below so that the copy contains it.
    if (depthTextures && (depthRequested || MainLightCastsDirectionalShadows(loop)))
        RenderForwardObjectsDepth(loop, forwardObjects, depthColor, depthSurface, depthRequested);
    if (!gles2)
    {
        const RenderTexture* targetTexture = dynamic_cast<const RenderTexture*>(target);
        // Uses the target's own depth format, or 24 bits when the target is null or not a
        // RenderTexture. If the copy fails, the outputs keep their earlier values.
        if (RenderTexture* copy =
                CopyDeferredDepth(loop, targetTexture != nullptr ? targetTexture->GetDepthFormat() : kDepthBuffer24))
        {
            outputs.depthTexture = copy;
            outputs.depthIsSeparate = true;
        }
    }
    // Null is passed unless the depth is separate, because depthTexture may still be the normals
    // buffer, which holds no depth.
    RenderTexture* lightBuffer = RenderPrePassLights(loop, lights, target,
                                                     outputs.depthIsSeparate ? dynamic_cast<RenderTexture*>(outputs.depthTexture) : nullptr,
                                                     normalsSpec, fade, layers);
    Fragscape::g_ShaderPassStencilEnabled = true;
    RenderPrePassFinal(loop, target, lightBuffer, opaqueObjects, order.data());
    // Bit 1 asks for depth and normals together, independently of bit 0: a mode of 3 requests both
    // textures. Making this one changes the render target, so the camera's target is bound again
    // afterwards.
    if ((camera.GetDepthTextureMode() & 2) != 0)
    {
        outputs.depthNormals = RenderDepthNormalsFromGBuffer(loop);
        SetActiveRenderTexture(target);
    }
    // Leaves the camera's view matrix and normal winding in place for whatever draws next.
    device.SetViewMatrix(loop.GetWorldToCamera());
    device.SetInvertWinding(false);
    // Released last, as the light stage reads the culled lights through this list.
    ReleaseDeferredLightList(lights);
}
