/*
 * Draws a camera's visible nodes into one or two pooled textures and publishes them as global
 * shader textures. UpdateDepthTextures settles the soft particle keyword and the mode bits, then
 * both textures follow the same path: empty the render loop's slot, take a new texture, bind and
 * clear it, collect sorted items from the culling results, draw them, publish. Items point into
 * the culling results' node list, so that list must stay alive and unchanged until the draw ends.
 * The slots hold the textures afterwards, until ReleaseDepthTextures empties them.
 */
#include "Runtime/Camera/DepthTextures.h"

#include <algorithm>
#include <cstring>

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/RenderLoop.h"
#include "Runtime/Camera/RenderNodeBatcher.h"
#include "Runtime/Camera/SceneCulling.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Player/QualitySettings.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Fragscape/RuntimeShader.h"
#include "Runtime/Shaders/Fragscape/ShaderTags.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/PropertySheet.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderGlobalState.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/ShaderTextureInfo.h"
#include "Runtime/Textures/RenderTexture.h"
#include "Runtime/Textures/TempRenderTexturePool.h"

namespace
{
constexpr uint32_t kDepthModeDepth = 1, kDepthModeDepthNormals = 2;
constexpr uint8_t kShadowsOnly = 3;
constexpr uint32_t kOddNegativeScale = 1u << 2;
constexpr int kDepthTextureFilterPoint = 0;
// Depth buffer and colour formats of the two textures.
constexpr int kDepthBuffer32 = 2, kDepthBuffer16 = 1;
constexpr int kColorFormatARGB32 = 0;

// Measured at the centre of the world bounds, not at the nearest point, so a large object is
// placed by its middle. The value feeds the sort keys only.
float ViewDepth(const VisibleNode& node, const Matrix4x4f& worldToCamera)
{
    return worldToCamera.MultiplyPoint3(node.transformInfo.worldAABB.m_Center).z;
}

// The result may be null, and the two collectors treat that differently: the depth pass skips the
// slot, the depth-normals pass puts the default material in its place.
Material* SlotMaterial(const BaseRenderer& renderer, int slot)
{
    return PPtr<Material>(renderer.GetMaterial(slot)).Dereference();
}

void SetGlobalTexture(const char* name, RenderTexture& texture)
{
    ShaderGlobalState& global = GetShaderGlobalState();
    if (global.properties == nullptr)
        return;
    FastPropertyName property;
    property.Init(name);
    const ShaderTextureInfo info = ShaderTextureInfoOf(texture);
    global.properties->SetTexture(property, &info);
}

// From the temporary pool at the current camera's size; null when none is available.
RenderTexture* TakeDepthTexture(const char* name, int depthFormat, int colorFormat)
{
    TempRenderTexturePool* pool = GetTempRenderTexturePool();
    // Linear read and write, because the texels are data and an sRGB conversion would change the
    // stored values.
    RenderTexture* texture = pool != nullptr ? pool->GetTempBuffer(-1, -1, depthFormat, colorFormat, 0,
                                                                   TempRenderTexturePool::kReadWriteLinear, 1)
                                             : nullptr;
    if (texture == nullptr)
        return nullptr;
    texture->SetName(name);
    // Point sampling, since a blend of neighbouring texels across an edge would give a depth or
    // normal that belongs to neither surface.
    texture->SetFilterMode(kDepthTextureFilterPoint);
    return texture;
}

// The slot is emptied before the texture goes back, so the loop never points at a texture the pool
// may hand out again. An empty slot is fine, which makes a repeated release harmless. The cast
// requires that these slots hold nothing but RenderTexture objects.
void ReleaseSlot(RenderLoop& loop, int slot)
{
    RenderTexture* texture = static_cast<RenderTexture*>(loop.GetBuiltinRenderTarget(slot));
    loop.SetBuiltinRenderTarget(slot, nullptr);
    if (TempRenderTexturePool* pool = GetTempRenderTexturePool(); pool != nullptr && texture != nullptr)
        pool->ReleaseTempBuffer(texture);
}

// Relies on the sorted order: neighbours with equal draw state share one pass set-up and are
// handed to the batcher together, so an unsorted list would still draw but with many more state
// changes.
void RenderDepthPass(const dynamic_array<DepthPassItem>& items, const Matrix4x4f& worldToCamera)
{
    GfxDevice& device = *GetGfxDevice();
    ShaderGlobalState& global = GetShaderGlobalState();
    device.SetViewMatrix(worldToCamera);
    RenderNodeBatcher batcher;
    RenderNodeDrawState last{};
    bool first = true;
    const VertexChannelBindings* applied = nullptr;
    for (const DepthPassItem& item : items)
    {
        const VisibleNode& node = *item.visibleNode;
        const ShaderPropertyBlock* custom = node.renderer->GetCustomProperties();
        const RenderNodeDrawState state{
            item.material, item.shader, custom != nullptr ? custom->GetHash() : 0u, uint32_t(item.subshaderIndex), 0u,
            node.lodFade};
        // The zeroed start value of last could equal a real state, so the first item is forced
        // through the set-up.
        const bool changed = first || RenderNodeDrawState::Differs(last, state);
        if (changed)
        {
            // The nodes gathered so far belong to the old state and must be drawn before the fade,
            // transform sign or pass changes.
            batcher.Flush();
            last = state;
            first = false;
            SetLodFadeState(device, global.keywords, node.lodFade);
            SetWorldTransformSign(device, (node.transformInfo.transformType & kOddNegativeScale) != 0);
            int passIndex = 0;
            Fragscape::RuntimePass* pass = item.shader->GetShadowCasterPass(item.subshaderIndex, passIndex);
            // A null result stays in force for the whole run of equal states: those items are
            // skipped until the next state change tries a pass again.
            applied =
                pass != nullptr ? item.material->ApplyPassOfShader(*pass, global, *item.shader, passIndex) : nullptr;
        }
        if (applied != nullptr)
            batcher.Add(*node.renderer, node, node.renderer->GetSubsetIndex(item.materialIndex), *applied);
    }
    // Draws the last run, which no later state change would flush.
    batcher.Flush();
}

// Draws each item at once, with every pass of its subshader in order, instead of gathering
// batches. That keeps the item order intact, and a pass that cannot be applied is left out without
// stopping the others.
void RenderDepthNormalsPass(const dynamic_array<DepthPassItem>& items, const Matrix4x4f& worldToCamera)
{
    GfxDevice& device = *GetGfxDevice();
    ShaderGlobalState& global = GetShaderGlobalState();
    device.SetViewMatrix(worldToCamera);
    RenderNodeBatcher batcher;
    for (const DepthPassItem& item : items)
    {
        const VisibleNode& node = *item.visibleNode;
        SetLodFadeState(device, global.keywords, node.lodFade);
        SetWorldTransformSign(device, (node.transformInfo.transformType & kOddNegativeScale) != 0);
        const Fragscape::RuntimeShader* runtime = item.shader->GetRuntimeShader();
        const size_t passCount = runtime->GetSubShader(size_t(item.subshaderIndex)).PassCount();
        for (size_t p = 0; p < passCount; ++p)
            if (const VertexChannelBindings* bindings = item.material->ApplyPassOfShader(
                    *runtime->GetSubShader(size_t(item.subshaderIndex)).GetPass(p), global, *item.shader, int(p)))
                batcher.RenderImmediate(*node.renderer, node, node.renderer->GetSubsetIndex(item.materialIndex),
                                        *bindings);
    }
}

bool ClearAndSetUp(Camera& camera, RenderTexture& texture, const ColorRGBA& color)
{
    // The clear acts on the active target, so a failed activation has to stop here, or whatever
    // was bound before would be wiped. Callers then draw and publish nothing.
    if (!RenderTexture::SetActive(&texture))
        return false;
    GetGfxDevice()->Clear(kGfxClearColor | kGfxClearDepth | kGfxClearStencil, color, 1.0f, 0);
    camera.SetupRender(GetShaderGlobalState(), camera.GetRenderMatrices(), 0);
    return true;
}

void RenderDepthTexture(Camera& camera, const CullResults& results)
{
    RenderLoop& loop = camera.GetRenderLoop();
    ReleaseSlot(loop, kBuiltinTargetDepth);
    RenderTexture* texture = TakeDepthTexture("Camera DepthTexture", kDepthBuffer32, RenderTexture::kColorFormatDepth);
    if (texture == nullptr)
        return;
    // Stored before anything can fail below, so that ReleaseDepthTextures returns the texture to
    // the pool even when binding it fails.
    loop.SetBuiltinRenderTarget(kBuiltinTargetDepth, texture);
    if (!ClearAndSetUp(camera, *texture, ColorRGBA(1, 1, 1, 1)))
        return;
    RunCameraEvent(camera, 0);
    dynamic_array<DepthPassItem> items;
    const Matrix4x4f& worldToCamera = camera.GetWorldToCameraMatrix();
    CollectDepthPassItems(results.visibleNodes, worldToCamera, results.replacementShader, results.replacementTag,
                          items);
    RenderDepthPass(items, worldToCamera);
    // A mirrored node drawn last could leave the winding flipped for whatever is drawn next, so it
    // is put back to normal.
    GetGfxDevice()->SetInvertWinding(false);
    SetGlobalTexture("_CameraDepthTexture", *texture);
    RunCameraEvent(camera, 1);
}

void RenderDepthNormalsTexture(Camera& camera, const CullResults& results)
{
    // Tested before the slot is touched: without the shader, the slot and the global texture stay
    // as they were.
    Shader* shader = GetDepthNormalsShader();
    if (shader == nullptr)
        return;
    RenderLoop& loop = camera.GetRenderLoop();
    ReleaseSlot(loop, kBuiltinTargetDepthNormals);
    // The result is in the colour target here. The depth buffer only resolves visibility among the
    // items, and 16 bits are used for it.
    RenderTexture* texture = TakeDepthTexture("Camera DepthNormalsTexture", kDepthBuffer16, kColorFormatARGB32);
    if (texture == nullptr)
        return;
    loop.SetBuiltinRenderTarget(kBuiltinTargetDepthNormals, texture);
    if (!ClearAndSetUp(camera, *texture, ColorRGBA(0.5f, 0.5f, 1, 1)))
        return;
    RunCameraEvent(camera, 2);
    dynamic_array<DepthPassItem> items;
    const Matrix4x4f& worldToCamera = camera.GetWorldToCameraMatrix();
    CollectDepthNormalsPassItems(results.visibleNodes, worldToCamera, *shader, ShaderTagNameToID("RenderType"), items);
    RenderDepthNormalsPass(items, worldToCamera);
    GetGfxDevice()->SetInvertWinding(false);
    SetGlobalTexture("_CameraDepthNormalsTexture", *texture);
    RunCameraEvent(camera, 3);
}

bool IsOpenGLFamily(GfxDevice& device)
{
    const int renderer = device.GetRenderer();
    return renderer == kGfxRendererOpenGLES2 || renderer == kGfxRendererOpenGLES3 || renderer == kGfxRendererOpenGLCore;
}
} // namespace

// Example: subshader 1, batch key 0, depth 2.0 and material ID 6 give 0x08000000 | 0x00020000 |
// 0x30 = 0x08020030. Fields are cut to their width, so different states can share a key. That
// affects only the order, since the item carries the full subshader index and material.
uint32_t DepthPassSortKey(int subshaderIndex, int staticBatchKey, float viewDepth, int materialInstanceID)
{
    uint32_t depthBits;
    std::memcpy(&depthBits, &viewDepth, sizeof(depthBits));
    // Of the depth, the sign, the exponent and one mantissa bit survive the mask: 1.0 and 1.4 both
    // give 0x1FC00, while 1.5 gives 0x1FE00. Float bits grow with the magnitude, so depths of one
    // sign sort from small to large distance, and negative ones come after positive ones.
    const uint32_t middle = ((uint32_t(staticBatchKey) << 19) | (depthBits >> 13)) & 0x07FFFE00u;
    return (uint32_t(subshaderIndex & 0x1F) << 27) | middle | (((uint32_t(materialInstanceID) >> 1) & 0x1Fu) << 4);
}

void CollectDepthPassItems(const dynamic_array<VisibleNode>& nodes, const Matrix4x4f& worldToCamera,
                           Shader* replacement, int32_t tag, dynamic_array<DepthPassItem>& items)
{
    items.clear();
    items.Reserve(nodes.size() / 2);
    for (const VisibleNode& node : nodes)
    {
        const BaseRenderer& renderer = *node.renderer;
        // Such a renderer is not seen by the camera, so its depth would describe a surface missing
        // from the image.
        if (renderer.GetShadowCastingMode() == kShadowsOnly)
            continue;
        const float depth = ViewDepth(node, worldToCamera);
        for (int slot = 0; slot < renderer.GetMaterialCount(); ++slot)
        {
            Material* material = SlotMaterial(renderer, slot);
            if (material == nullptr || material->GetEffectiveRenderQueue() > kRenderQueueOpaqueLast)
                continue;
            Shader* own = material->GetShader();
            if (own == nullptr)
                continue;
            // The material's own shader and tag value select the subshader, but with a replacement
            // the index counts in the replacement, which is why the caster lookup below uses the
            // drawing shader.
            const int subshader = FindReplacementSubShaderIndex(*own, replacement, tag,
                                                                tag >= 0 ? material->FindStringTagValue(tag) : -1);
            if (subshader < 0)
                continue;
            Shader* drawing = replacement != nullptr ? replacement : own;
            int passIndex = 0;
            // Only the existence of the pass matters here; RenderDepthPass looks it up again when
            // it draws.
            if (drawing->GetShadowCasterPass(subshader, passIndex) == nullptr)
                continue;
            items.push_back(DepthPassItem{
                DepthPassSortKey(subshader, renderer.GetStaticBatchKey(), depth, material->GetInstanceID()), subshader,
                material, &node, drawing, slot, renderer.GetSortingKey(), 0});
        }
    }
    // std::sort does not keep the order of equal keys, so nothing may depend on how such items
    // follow each other.
    std::sort(items.begin(), items.end(),
              [](const DepthPassItem& a, const DepthPassItem& b) { return a.sortKey < b.sortKey; });
}

void CollectDepthNormalsPassItems(const dynamic_array<VisibleNode>& nodes, const Matrix4x4f& worldToCamera,
                                  Shader& depthNormalsShader, int32_t tag, dynamic_array<DepthPassItem>& items)
{
    items.clear();
    items.Reserve(nodes.size() / 4);
    for (const VisibleNode& node : nodes)
    {
        const BaseRenderer& renderer = *node.renderer;
        const float depth = ViewDepth(node, worldToCamera);
        for (int slot = 0; slot < renderer.GetMaterialCount(); ++slot)
        {
            Material* material = SlotMaterial(renderer, slot);
            if (material == nullptr)
                material = Material::GetDefaultMaterial();
            Shader* own = material->GetShader();
            if (own == nullptr)
                continue;
            const int subshader = FindReplacementSubShaderIndex(*own, &depthNormalsShader, tag,
                                                                tag >= 0 ? material->FindStringTagValue(tag) : -1);
            if (subshader < 0)
                continue;
            items.push_back(DepthPassItem{
                DepthPassSortKey(subshader, renderer.GetStaticBatchKey(), depth, material->GetInstanceID()), subshader,
                material, &node, &depthNormalsShader, slot, renderer.GetSortingKey(),
                uint16_t(renderer.GetCanvasSortValue())});
        }
    }
    // Sorting order outranks the state key here, so grouping by state happens only within one
    // sorting order.
    std::sort(items.begin(), items.end(),
              [](const DepthPassItem& a, const DepthPassItem& b)
              {
                  if (a.sortingOrderKey != b.sortingOrderKey)
                      return a.sortingOrderKey < b.sortingOrderKey;
                  if (a.sortKey != b.sortKey)
                      return a.sortKey < b.sortKey;
                  return a.canvasSortValue > b.canvasSortValue;
              });
}

Shader* GetDepthNormalsShader()
{
    ScriptMapper* mapper = GetScriptMapperOrNull();
    Shader* shader = mapper != nullptr ? mapper->FindShader("Hidden/Camera-DepthNormalTexture") : nullptr;
    return shader != nullptr && shader->IsSupported() ? shader : nullptr;
}

void UpdateDepthTextures(Camera& camera, const CullResults& results)
{
    ShaderGlobalState& global = GetShaderGlobalState();
    const int softParticlesKeyword = ShaderKeywordRegistry::GetOrCreate("SOFTPARTICLES_ON");
    // Keywords are global, so the state left by the camera before is cleared first, ahead of the
    // early return below.
    global.keywords.Disable(softParticlesKeyword);
    const QualitySettings* quality = GetQualitySettingsOrNull();
    const bool noSoftParticles = camera.GetOrthographic() || quality == nullptr || !quality->GetCurrent().softParticles;
    const int path = camera.GetRenderingPath();
    const bool deferred = path == Camera::kRenderPathLegacyDeferred || path == Camera::kRenderPathDeferredShading;
    // A deferred camera gets the keyword whatever its mode bits say; any other camera gets it only
    // once its depth texture is due.
    if (!noSoftParticles && deferred)
        global.keywords.Enable(softParticlesKeyword);

    const GraphicsCaps& caps = GetGraphicsCaps();
    // Example for a deferred path with mode 3: with depth texture support both bits are dropped
    // and nothing is rendered here; without it the mode becomes 1, so just the depth pass runs.
    uint32_t mode = camera.GetDepthTextureMode();
    // The deferred paths make their own depth (when the device samples depth) and depth-normals textures.
    if (deferred)
        mode = caps.hasDepthTextures ? mode & ~(kDepthModeDepth | kDepthModeDepthNormals)
                                     : (mode | kDepthModeDepth) & ~kDepthModeDepthNormals;
    // The screen-space collection of the main directional light's shadows reads the scene depth.
    if (!deferred && caps.collectsScreenSpaceShadows && results.culledLights.directionalShadows != 0 &&
        camera.ShadowsNeedDepthTexture())
        mode |= kDepthModeDepth;
    // Support for the depth format is a condition for both textures, not just for the depth one.
    if (mode == 0 || !caps.renderTextureFormatSupported[RenderTexture::kColorFormatDepth] ||
        !camera.IsValidToRender() || !RenderTexture::IsEnabled())
        return;
    if ((mode & kDepthModeDepth) != 0)
    {
        if (!noSoftParticles)
            global.keywords.Enable(softParticlesKeyword);
        RenderDepthTexture(camera, results);
    }
    if ((mode & kDepthModeDepthNormals) != 0)
        RenderDepthNormalsTexture(camera, results);
    // The passes bind their own textures, so on the three OpenGL renderers the camera's current
    // target is made active again.
    if (IsOpenGLFamily(*GetGfxDevice()))
        SetActiveRenderTexture(camera.GetCurrentTargetTexture());
}

void ReleaseDepthTextures(Camera& camera)
{
    RenderLoop& loop = camera.GetRenderLoop();
    ReleaseSlot(loop, kBuiltinTargetDepth);
    ReleaseSlot(loop, kBuiltinTargetDepthNormals);
}
