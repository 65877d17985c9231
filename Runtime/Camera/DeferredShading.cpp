/*
 * Draws a camera's opaque objects into G-buffer targets and then lights them in screen space.
 * RenderDeferredShading drives the order: sort indices, draw the G-buffer, build the light list
 * from the receiver bounds found there, add forward objects' depth, publish the textures, then
 * reflections, lights and the final pass. Objects without a usable deferred subshader move to the
 * caller's forward list. With HDR the camera target itself serves as the fourth G-buffer target
 * and collects the lighting; otherwise a temporary does, and RenderDeferredFinalPass brings it to
 * the target. The stages share state through the device's built-in values, the shader globals and
 * the stencil buffer, so their order matters.
 */
#include "Runtime/Camera/DeferredShading.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <new>

#include "Runtime/Camera/Blit.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/DeferredLightPass.h"
#include "Runtime/Camera/DeferredLightingServices.h"
#include "Runtime/Camera/DeferredReflections.h"
#include "Runtime/Camera/ForwardLightingHooks.h"
#include "Runtime/Camera/ForwardRenderLoop.h"
#include "Runtime/Camera/GraphicsSettings.h"
#include "Runtime/Camera/LightPrePass.h"
#include "Runtime/Camera/ParallelSort.h"
#include "Runtime/Camera/CustomRenderPathMaterial.h"
#include "Runtime/Camera/PerObjectLighting.h"
#include "Runtime/Camera/RenderNodeBatcher.h"
#include "Runtime/Camera/SceneCulling.h"
#include "Runtime/Core/Math/ColorSpace.h"
#include "Runtime/GfxDevice/BuiltinShaderValues.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/RenderStateDescriptions.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Player/LightmapSettings.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Fragscape/PassApply.h"
#include "Runtime/Shaders/Fragscape/RuntimeShader.h"
#include "Runtime/Shaders/Fragscape/ShaderTags.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/PropertySheet.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderGlobalState.h"
#include "Runtime/Shaders/ShaderTextureInfo.h"
#include "Runtime/Textures/BuiltinTextures.h"
#include "Runtime/Textures/RenderTexture.h"
#include "Runtime/Textures/Texture2D.h"
#include "Runtime/Textures/TempRenderTexturePool.h"

namespace
{
// Indices into the device's built-in shader vectors, written through
// GetBuiltinParamValues().GetVector.
constexpr int kVecAmbient = 43;
constexpr int kShadingVecLightmapFade = 44;
constexpr int kVecShadowFadeCenterAndType = 59;
constexpr int kShadingColorFormatARGB32 = 0;
constexpr int kColorFormatARGB2101010 = 8;
constexpr int kDepthFormatDepth = 1;
constexpr int kShadingFilterPoint = 0;
// Every stencil bit except bit 4 (value 16), so G-buffer draws leave that bit as they find it.
constexpr uint8_t kGBufferStencilWriteMask = 0xEF;
constexpr int kDepthNormalsHideFlags = 61;

// Kept by instance ID rather than by pointer, so a material destroyed elsewhere reads back as null
// and is made or fetched again.
KeptDeferredMaterial s_DeferredMaterial;
KeptDeferredMaterial s_DepthNormalsMaterial;

// ---- Sorting ----------------------------------------------------------------------------------------

uint32_t CoarseDistanceBucket(float distance)
{
    // The top byte of an IEEE float is its sign and the upper seven exponent bits, so one bucket
    // spans a factor of four: 2.0 up to just below 8.0 gives 0x40, and 8.0 gives 0x41. Negative
    // distances have the sign bit set and land in higher buckets than positive ones.
    uint32_t bits;
    std::memcpy(&bits, &distance, sizeof(bits));
    return bits >> 24;
}

int32_t InstanceIDOf(const Object* object)
{
    return object != nullptr ? object->GetInstanceID() : 0;
}

// ---- Helpers ----------------------------------------------------------------------------------------



RenderTexture* TakeTemporary(RenderLoop& loop, int slot, const char* name, int depthFormat, int colorFormat,
                             uint32_t flags, int readWrite)
{
    // Returns null when there is no pool or it has no buffer to give, and then the built-in slot
    // keeps what it had. A negative slot skips that binding.
    TempRenderTexturePool* pool = GetTempRenderTexturePool();
    RenderTexture* texture =
        pool != nullptr ? pool->GetTempBuffer(-1, -1, depthFormat, colorFormat, flags, readWrite, 1) : nullptr;
    if (texture == nullptr)
        return nullptr;
    texture->SetName(name);
    texture->SetFilterMode(kShadingFilterPoint);
    texture->Create();
    if (slot >= 0)
        loop.SetBuiltinRenderTarget(slot, texture);
    return texture;
}

int GBufferColorFormat(int index)
{
    // Targets 0 and 1 use the plain format. Targets 2 and 3 take the 2101010 format when the
    // device supports it and fall back to ARGB32 otherwise.
    if (index < 2)
        return kShadingColorFormatARGB32;
    return GetGraphicsCaps().renderTextureFormatSupported[kColorFormatARGB2101010] ? kColorFormatARGB2101010
                                                                                     : kShadingColorFormatARGB32;
}

// No device here reads G-buffer targets 0 and 1 linearly by capability.
int GBufferReadWrite(int index)
{
    return index < 2 ? TempRenderTexturePool::kReadWriteDefault : TempRenderTexturePool::kReadWriteLinear;
}

uint32_t GBufferLoadFlags(const Camera& camera, bool hdr)
{
    // Old colour is not loaded, whatever the camera clears. Depth is loaded when the camera clears
    // nothing, because what was drawn before must still hide the new objects.
    uint32_t flags = camera.GetClearFlags() == Camera::kClearNothing
                         ? kRenderTargetDontLoadColor
                         : kRenderTargetDontLoadColor | kRenderTargetDontLoadDepth;
    if (hdr)
        flags |= kRenderTargetKeepViewport;
    return flags;
}

void BindTargets(RenderTexture* const* targets, int count, RenderTextureTarget* target, uint32_t flags,
                 RenderTextureTarget* hdrTarget)
{
    // A null entry in targets stands for hdrTarget, which is how the camera target becomes the
    // fourth G-buffer target in HDR. If both are null the slot is bound with a null surface. The
    // arrays hold four entries, so count must not exceed 4.
    RenderSurfaceBase* colors[4] = {};
    RenderTextureTarget* owners[4] = {};
    for (int i = 0; i < count; ++i)
    {
        RenderTextureTarget* owner = targets[i] != nullptr ? static_cast<RenderTextureTarget*>(targets[i]) : hdrTarget;
        owners[i] = owner;
        colors[i] = owner != nullptr ? owner->GetColorSurface() : nullptr;
    }
    SetRenderTargets(count, colors, target != nullptr ? target->GetDepthSurface() : nullptr, owners, 0, -1, flags);
}

const DeviceStencilState* GBufferStencilState(GfxDevice& device)
{
    // The stencil test passes always and the reference is written where the depth test passes too.
    // A hidden fragment keeps the old value, so each pixel ends with the reference of the last
    // surface that won the depth test there.
    GfxStencilState state;
    state.stencilEnable = 1;
    state.readMask = 0xFF;
    state.writeMask = kGBufferStencilWriteMask;
    state.stencilFuncFront = state.stencilFuncBack = kFuncAlways;
    state.stencilPassOpFront = state.stencilPassOpBack = kStencilOpReplace;
    state.stencilFailOpFront = state.stencilFailOpBack = kStencilOpKeep;
    state.stencilZFailOpFront = state.stencilZFailOpBack = kStencilOpKeep;
    return device.CreateStencilState(state);
}

float SRGBToLinear(float c)
{
    // The sRGB curve up to 1, then a plain 2.2 power for brighter HDR values; both give 1 at 1, so
    // the pieces join. For example 0.5 becomes about 0.214 and 2.0 about 4.59.
    if (c <= 0.04045f)
        return c / 12.92f;
    if (c < 1.0f)
        return std::pow((c + 0.055f) / 1.055f, 2.4f);
    return std::pow(c, 2.2f);
}

const Fragscape::RuntimeSubShader* EntrySubShader(const RenderObjectEntry& entry, int pathGroup, int& index)
{
    const Fragscape::RuntimeShader* runtime = entry.shader != nullptr ? entry.shader->GetRuntimeShader() : nullptr;
    index = -1;
    if (runtime == nullptr)
        return nullptr;
    // kSubshaderIndexNone is both the mask for the index bits and the value meaning that no index
    // was chosen. In that case the shader's own subshader for the path group is used. A result
    // outside the shader's range gives null and index -1.
    index = entry.subshaderWord & kSubshaderIndexNone;
    if (index == kSubshaderIndexNone)
        index = runtime->GetPathSubShader(pathGroup);
    if (index < 0 || size_t(index) >= runtime->SubShaderCount())
    {
        index = -1;
        return nullptr;
    }
    return &runtime->GetSubShader(size_t(index));
}



} // namespace

void PublishDepthTexture(RenderTextureTarget* target, RenderTexture* copy, RenderTexture* fallback)
{
    // Picks the first source available: the separate copy, then the depth texture the target
    // itself owns, then the fallback. The target's own texture is known by ID alone, so its size
    // and texel size are passed by hand, such as 1/1920 for a width of 1920.
    static const FastPropertyName s_CameraDepthTexture = DeferredPropertyName("_CameraDepthTexture");
    ShaderGlobalState& global = GetShaderGlobalState();
    if (copy != nullptr)
    {
        SetDeferredGlobalTexture(s_CameraDepthTexture, copy);
        return;
    }
    RenderTexture* own = dynamic_cast<RenderTexture*>(target);
    if (own != nullptr && own->GetSecondaryTextureID() != 0 && own->GetWidth() > 0 && own->GetHeight() > 0 && global.properties != nullptr)
        global.properties->SetTextureFromID(s_CameraDepthTexture, own->GetSecondaryTextureID(), own->GetWidth(),
                                            own->GetHeight(), 1.0f / float(own->GetWidth()),
                                            1.0f / float(own->GetHeight()), 1.0f, 1.0f);
    else
        SetDeferredGlobalTexture(s_CameraDepthTexture, fallback);
}
FastPropertyName DeferredPropertyName(const char* name)
{
    // Returns the name by value so that a function-local static can be initialised with it once
    // and reused on later calls.
    FastPropertyName property;
    property.Init(name);
    return property;
}

void SetDeferredGlobalTexture(const FastPropertyName& name, Texture* texture)
{
    // A null texture is ignored rather than bound, so the global keeps its previous texture.
    // Callers rely on this to pass results that may be null.
    ShaderGlobalState& global = GetShaderGlobalState();
    if (global.properties == nullptr || texture == nullptr)
        return;
    const ShaderTextureInfo info = ShaderTextureInfoOf(*texture);
    global.properties->SetTextureWithScaleOffset(name, &info, 1.0f, 1.0f, 0.0f, 0.0f);
}

// ---- Ordering ------------------------------------------------------------------------------------------

bool DeferredOrderLess(const DeferredSortContext& context, uint32_t a, uint32_t b)
{
    // Sorting order and queue come first because they fix the drawing order. The later keys put
    // entries with the same lightmaps, static batch and material next to each other, so
    // RenderDeferredGBuffer cuts fewer batches.
    const RenderObjectEntry& x = context.objects[a];
    const RenderObjectEntry& y = context.objects[b];
    if (x.sortingOrderKey != y.sortingOrderKey)
        return x.sortingOrderKey < y.sortingOrderKey;
    if (x.queue != y.queue)
        return x.queue < y.queue;
    if (context.sortByDistance)
    {
        const uint32_t da = CoarseDistanceBucket(x.sortDistance), db = CoarseDistanceBucket(y.sortDistance);
        if (da != db)
            return da < db;
    }
    if (x.lightmapIndices != y.lightmapIndices)
        return x.lightmapIndices < y.lightmapIndices;
    // Larger batch keys go first.
    if (x.staticBatchKey != y.staticBatchKey)
        return x.staticBatchKey > y.staticBatchKey;
    if (x.material != y.material)
    {
        // Instance IDs are compared instead of addresses, so the order does not depend on where
        // materials happen to lie in memory.
        const int32_t ma = InstanceIDOf(x.material), mb = InstanceIDOf(y.material);
        if (ma != mb)
            return ma < mb;
    }
    else
    {
        if (x.sortDistance != y.sortDistance)
            return x.sortDistance > y.sortDistance;
        // The cast makes negative values compare as large ones: -1 counts as 65535 and goes first.
        if (context.prePass && x.canvasSortValue != y.canvasSortValue)
            return uint16_t(x.canvasSortValue) > uint16_t(y.canvasSortValue);
    }
    // The index settles ties, so distinct entries do not compare equal and the sorted order does
    // not depend on how the work was split between jobs.
    return a < b;
}

void SortRenderObjectsParallel(uint32_t* indices, size_t count, const DeferredSortContext& context, JobFence& fence,
                               int* outJobs)
{
    // The context is captured by value because jobs may still compare after this function has
    // returned. The indices and the objects the context points to are not copied, so both must
    // stay alive and unchanged until the fence is synced.
    const auto less = [context](uint32_t a, uint32_t b) { return DeferredOrderLess(context, a, b); };
    ParallelIntroSort(indices, count, less, fence, outJobs);
}

// ---- Shared pieces -------------------------------------------------------------------------------------

void GetDeferredProbeSH(const BaseRenderer& renderer, float out[27])
{
    // The renderer service has priority. Without it the ambient probe is used for every renderer,
    // and without that hook the result is all zeros. The 27 floats are nine coefficients for each
    // of three colour channels.
    if (GetDeferredLightingServices().getRendererLightProbeSH != nullptr)
    {
        GetDeferredLightingServices().getRendererLightProbeSH(renderer, out);
        return;
    }
    SphericalHarmonicsL2 ambient;
    ambient.SetZero();
    if (GetForwardLightingHooks().getAmbientProbe != nullptr)
        GetForwardLightingHooks().getAmbientProbe(ambient);
    std::memcpy(out, ambient.sh, sizeof(float) * 27);
}

bool MainLightCastsDirectionalShadows(const RenderLoop& loop)
{
    // When hasMainLight is set, the main light is read from the front of the culled list, so that
    // list must keep it at index 0.
    const CullResults* results = loop.GetCullResults();
    if (results == nullptr || !results->culledLights.hasMainLight || results->culledLights.lights.empty())
        return false;
    const CulledLight& main = results->culledLights.lights[0];
    return main.type == kCulledLightDirectional && main.hasShadowType;
}

int DeferredStencilReference(bool lightmappedOrProbeLit, bool outOfShadowRange, int layerStencilBit)
{
    // Bit 128 is in every reference and marks a pixel as drawn, bit 64 is added for objects
    // without lightmaps or probes, and bit 32 for objects beyond the shadow range. A layer bit is
    // combined on top. An unlightmapped object out of range with layer bit 2 gives 192 + 32 + 4 =
    // 228.
    int reference = lightmappedOrProbeLit ? 128 : 192;
    if (outOfShadowRange)
        reference += 32;
    if (layerStencilBit >= 0)
        reference |= 1 << layerStencilBit;
    return reference;
}

bool IsLitByLightProbes(const BaseRenderer& renderer, bool firstFlag, bool secondFlag)
{
    // Usage 1 depends on the first flag and usage 2 on the second; other usages give false. Both
    // lightmap indices must also be at or above kLightmapIndexNoneButProbes, so a renderer with a
    // real lightmap of either kind does not count as probe lit.
    const int usage = renderer.GetLightProbeUsage();
    const bool probes = (usage == 1 && firstFlag) || (usage == 2 && secondFlag);
    return probes && renderer.GetLightmapIndex() >= kLightmapIndexNoneButProbes &&
           renderer.GetLightmapIndexDynamic() >= kLightmapIndexNoneButProbes;
}

bool InShadowRange(const RenderObjectEntry& entry, const Matrix4x4f& worldToCamera, float shadowDistance)
{
    // The depth test alone settles most near objects cheaply. Past it, the box extent is projected
    // onto the camera's depth axis to find how far the box reaches towards the camera. With depth
    // 105, distance 100 and a reach of 5, the nearest point is at 100 and the object is still in
    // range.
    if (entry.viewDepth <= shadowDistance)
        return true;
    const AABB& bounds = entry.visibleNode->transformInfo.worldAABB;
    const Vector3f axis(worldToCamera.Get(2, 0), worldToCamera.Get(2, 1), worldToCamera.Get(2, 2));
    const Vector3f& e = bounds.m_Extent;
    const float reach = std::fabs(axis.x) * e.x + std::fabs(axis.y) * e.y + std::fabs(axis.z) * e.z;
    return entry.viewDepth - reach <= shadowDistance;
}

ColorRGBA DeferredAmbientColor(const ColorRGBA& sky, bool linear)
{
    // Alpha is passed through unconverted in both colour spaces.
    if (!linear)
        return sky;
    return ColorRGBA(SRGBToLinear(sky.r), SRGBToLinear(sky.g), SRGBToLinear(sky.b), sky.a);
}

Vector4f SetDeferredFadeValues(const Camera& camera, bool partialLightmapFade)
{
    // Called twice per frame by RenderDeferredShading: with partialLightmapFade before the
    // G-buffer, where z and w of the lightmap fade are forced to 1, and without it before the
    // lights. The returned fade is the unforced one in both cases. Without the service all values
    // are zero.
    Vector4f center(0, 0, 0, 0), fade(0, 0, 0, 0);
    if (GetDeferredLightingServices().getFadeParameters != nullptr)
        GetDeferredLightingServices().getFadeParameters(camera, center, fade);
    BuiltinShaderValues& values = GetGfxDevice()->GetBuiltinParamValues();
    values.GetVector(kVecShadowFadeCenterAndType) = center;
    values.GetVector(kShadingVecLightmapFade) = partialLightmapFade ? Vector4f(fade.x, fade.y, 1, 1) : fade;
    return fade;
}

void SetDeferredAmbient()
{
    // Without an ambient service the colour is black with zero alpha. The conversion is done here
    // because the built-in vector is written directly, in the space the shaders work in.
    const DeferredLightingServices& services = GetDeferredLightingServices();
    const ColorRGBA sky = services.getAmbientSky != nullptr ? services.getAmbientSky() : ColorRGBA(0, 0, 0, 0);
    const ColorRGBA ambient = DeferredAmbientColor(sky, GetActiveColorSpace() == kLinearColorSpace);
    GetGfxDevice()->GetBuiltinParamValues().GetVector(kVecAmbient) = Vector4f(ambient.r, ambient.g, ambient.b, ambient.a);
}

RenderTexture* CopyDeferredDepth(RenderLoop& loop, int depthFormat)
{
    // Returns null on renderers other than the two OpenGL ones, which makes the caller publish the
    // target's own depth texture or the first G-buffer target instead.
    GfxDevice& device = *GetGfxDevice();
    const int renderer = device.GetRenderer();
    if (renderer != kGfxRendererOpenGLES3 && renderer != kGfxRendererOpenGLCore)
        return nullptr;
    RenderTexture* copy = TakeTemporary(loop, kBuiltinTargetDeferredDepth, "Deferred Depth", depthFormat,
                                        kDepthFormatDepth, TempRenderTexturePool::kTemporaryDepth,
                                        TempRenderTexturePool::kReadWriteLinear);
    if (copy == nullptr)
        return nullptr;
    device.ResolveDepthIntoTexture(copy->GetColorSurface(), copy->GetDepthSurface());
    return copy;
}

void RenderForwardObjectsDepth(RenderLoop& loop, RenderObjectList& forwardObjects, RenderSurfaceBase* color,
                               RenderSurfaceBase* depth, bool depthTextureRequested)
{
    // Adds the depth of forward objects by drawing their shadow caster passes. Both early returns
    // come before any target is bound, so with nothing to draw the device state stays as it was.
    if (forwardObjects.empty())
        return;
    dynamic_array<const RenderObjectEntry*> drawn(kMemTempAlloc);
    for (const RenderObjectEntry& entry : forwardObjects)
    {
        // If the camera asked for a depth texture, every forward object belongs in it. Otherwise
        // the depth serves the main light's shadows, so objects that do not receive shadows or
        // have no forward subshader are left out.
        if (!depthTextureRequested)
        {
            const Fragscape::RuntimeShader* runtime = entry.shader != nullptr ? entry.shader->GetRuntimeShader() : nullptr;
            if (!entry.visibleNode->renderer->GetReceiveShadows() || runtime == nullptr ||
                runtime->GetPathSubShader(kPathGroupForward) < 0)
                continue;
        }
        drawn.push_back(&entry);
    }
    if (drawn.empty())
        return;
    GfxDevice& device = *GetGfxDevice();
    SetActiveRenderSurfaces(1, &color, depth, nullptr);
    // The bias is device state that later draws would inherit, so it is set back to zero after the
    // loop.
    device.SetGlobalDepthBias(1.0f, 0.0f);
    device.SetViewMatrix(loop.GetWorldToCamera());
    ShaderGlobalState& global = GetShaderGlobalState();
    RenderNodeBatcher batcher;
    for (const RenderObjectEntry* entry : drawn)
    {
        const int subshader = entry->shader->GetActiveSubShaderIndex();
        int passIndex = 0;
        Fragscape::RuntimePass* pass = entry->shader->GetShadowCasterPass(subshader, passIndex);
        // An object whose shader has no shadow caster pass leaves no depth.
        if (pass == nullptr)
            continue;
        SetWorldTransformSign(device, (entry->subshaderWord & kSubshaderOddNegativeScale) != 0);
        if (const VertexChannelBindings* bindings =
                entry->material->ApplyPassOfShader(*pass, global, *entry->shader, passIndex))
            batcher.RenderImmediate(*entry->visibleNode->renderer, *entry->visibleNode, entry->subsetIndex, *bindings);
    }
    device.SetGlobalDepthBias(0.0f, 0.0f);
}

RenderTexture* RenderDepthNormalsFromGBuffer(RenderLoop& loop)
{
    // The material is made on first use and found again by ID. Null is returned if the shader is
    // not found or no temporary can be had, and the global texture is then left alone.
    Material* material = s_DepthNormalsMaterial.Get();
    if (material == nullptr)
    {
        ScriptMapper* mapper = GetScriptMapperOrNull();
        Shader* shader = mapper != nullptr ? mapper->FindShader("Hidden/Internal-CombineDepthNormals") : nullptr;
        if (shader == nullptr)
            return nullptr;
        material = Material::CreateWithShader(shader, kDepthNormalsHideFlags);
        s_DepthNormalsMaterial.Set(material);
    }
    RenderTexture* texture = TakeTemporary(loop, kBuiltinTargetDepthNormals, "Camera DepthNormals", 0,
                                           kShadingColorFormatARGB32, 0, TempRenderTexturePool::kReadWriteLinear);
    if (texture == nullptr)
        return nullptr;
    RenderTexture::SetActive(texture);
    GetGfxDevice()->Clear(kGfxClearColor, ColorRGBA(0.5f, 0.5f, 1, 1), 1.0f, 0);
    BlitWithMaterial(nullptr, texture, *material, 0, false, -1);
    static const FastPropertyName s_DepthNormals = DeferredPropertyName("_CameraDepthNormalsTexture");
    SetDeferredGlobalTexture(s_DepthNormals, texture);
    return texture;
}

Material* GetDeferredShadingMaterial()
{
    // Two passes are required because RenderDeferredFinalPass draws with pass index 1. Without
    // graphics settings, the material kept earlier is used if it still exists.
    GraphicsSettings* settings = GetGraphicsSettingsOrNull();
    return settings != nullptr ? KeepCustomRenderPathMaterial(s_DeferredMaterial, settings->m_Deferred, 2)
                               : s_DeferredMaterial.Get();
}

Material* KeptDeferredMaterial::Get() const
{
    // The lookup gives null once the object is gone, and the cast does the same if the ID belongs
    // to something that is not a material.
    return instanceID != 0 ? dynamic_cast<Material*>(FindObjectInMap(instanceID)) : nullptr;
}

void KeptDeferredMaterial::Set(Material* material)
{
    // Replaces the remembered ID without deleting the material it stood for; Delete is the call
    // that destroys it.
    instanceID = material != nullptr ? material->GetInstanceID() : 0;
}

void KeptDeferredMaterial::Delete()
{
    // The ID is cleared even when the material is already gone, so a second call does nothing.
    if (Material* material = Get())
        DeleteObject(material);
    instanceID = 0;
}

Material* KeepCustomRenderPathMaterial(KeptDeferredMaterial& slot, const BuiltinShaderSettings& settings,
                                       int requiredPasses)
{
    // The slot is written back after the call, so it follows whatever pointer is left in material,
    // including null.
    Material* material = slot.Get();
    GetCustomRenderPathMaterial(settings, material, requiredPasses);
    slot.Set(material);
    return material;
}

void CleanupDeferredMaterials()
{
    // The slots are left empty rather than broken: the next render fetches or makes the materials
    // again.
    s_DeferredMaterial.Delete();
    s_DepthNormalsMaterial.Delete();
    CleanupDeferredReflectionsMaterial();
    CleanupLegacyDeferredMaterial();
}

// ---- The geometry pass -----------------------------------------------------------------------------------

bool RenderDeferredGBuffer(RenderLoop& loop, RenderTextureTarget* target, const LightLayerStencilMap& layers,
                           const RenderObjectList& objects, const uint32_t* order, RenderObjectList& forwardObjects,
                           MinMaxAABB& receiverBounds, RenderTexture* outTargets[4], bool hdr)
{
    // Draws the objects in the given order and appends those it cannot draw to forwardObjects.
    // receiverBounds grows by every object that is in shadow range and receives shadows, from both
    // groups. The result is true when at least one such receiver went to the forward list.
    GfxDevice& device = *GetGfxDevice();
    ShaderGlobalState& global = GetShaderGlobalState();
    Camera& camera = loop.GetCamera();
    device.SetInvertWinding(false);
    const DeviceStencilState* stencil = GBufferStencilState(device);

    // In HDR the fourth output stays null, and BindTargets later puts the camera target in its
    // place.
    const int targetCount = hdr ? 3 : 4;
    for (int i = 0; i < 4; ++i)
        outTargets[i] = nullptr;
    for (int i = 0; i < targetCount; ++i)
        outTargets[i] = TakeTemporary(loop, kBuiltinTargetGBuffer0 + i, "Deferred GBuffer", 0, GBufferColorFormat(i),
                                      0, GBufferReadWrite(i));
    if (hdr)
    {
        // The camera target collects the lighting in HDR, so the camera's own background has to be
        // in it before the geometry is drawn.
        SetActiveRenderTexture(target);
        camera.Clear(true);
    }
    const uint32_t flags = GBufferLoadFlags(camera, hdr);
    BindTargets(outTargets, targetCount, target, flags, nullptr);
    const bool keepDepth = camera.GetClearFlags() == Camera::kClearNothing;
    // Runs while just the temporaries are bound in HDR, so zeroing the colour does not wipe the
    // background from the camera target. That target joins as the fourth one right after. Depth
    // survives when the camera clears nothing.
    device.Clear(keepDepth ? kGfxClearColor : kGfxClearAll, ColorRGBA(0, 0, 0, 0), 1.0f, 0);
    if (hdr)
        BindTargets(outTargets, 4, target, flags, target);

    device.SetViewMatrix(loop.GetWorldToCamera());
    RunCameraEvent(camera, 4);

    const LightmapSettings* lightmaps = GetLightmapSettingsOrNull();
    const bool probesP = lightmaps != nullptr && lightmaps->HasLightProbes();
    const bool probesQ = lightmaps != nullptr && lightmaps->HasLightProbeTetrahedra();
    SetLightmapHDRDecodeValues(lightmaps, global);
    RenderNodeBatcher batcher;
    SphericalHarmonicsL2 currentSH;
    BeginSHLighting(currentSH, &batcher);
    LightmapScaleOffsetState lightmapScaleOffset(batcher);
    ReflectionProbePair blackProbes;
    BeginReflectionProbes(blackProbes, &batcher);
    // Reserves room for one object in sixteen going forward, so 1600 objects reserve 100 more
    // entries. It is an estimate, and the list can still grow past it.
    forwardObjects.Reserve(forwardObjects.size() + objects.size() / 16);

    const Matrix4x4f& worldToCamera = loop.GetWorldToCamera();
    const float shadowDistance = camera.GetShadowDistance();
    bool forwardReceivers = false;
    RenderNodeDrawState previous{};
    // applyPass stays set across passes and objects until a pass has really been applied, so a
    // state change is not lost when the object that caused it has no deferred pass.
    bool havePrevious = false, applyPass = false;
    int lastPass = -1, lastReference = -1;
    const VertexChannelBindings* applied = nullptr;
    for (size_t i = 0; i < objects.size(); ++i)
    {
        const RenderObjectEntry& entry = objects[order[i]];
        const VisibleNode& node = *entry.visibleNode;
        BaseRenderer& renderer = *node.renderer;
        const bool inRange = InShadowRange(entry, worldToCamera, shadowDistance);
        const bool receives = inRange && renderer.GetReceiveShadows();
        int subshaderIndex = -1;
        const Fragscape::RuntimeSubShader* sub = EntrySubShader(entry, kPathGroupDeferred, subshaderIndex);
        // No subshader for the deferred path: the object is left to the forward stage, but it
        // still counts for the receiver bounds because shadows must cover it too.
        if (sub == nullptr)
        {
            forwardObjects.push_back(entry);
            if (receives)
            {
                receiverBounds.Encapsulate(node.transformInfo.worldAABB.GetMin());
                receiverBounds.Encapsulate(node.transformInfo.worldAABB.GetMax());
                forwardReceivers = true;
            }
            continue;
        }

        RenderNodeDrawState state;
        state.Init(entry);
        // Stores the resolved index, not the raw word, so an entry that names a subshader and one
        // that falls back to the same subshader compare equal and can share a batch.
        state.subshaderWord = uint32_t(subshaderIndex) | (entry.subshaderWord & kSubshaderOddNegativeScale);
        if (!havePrevious || RenderNodeDrawState::Differs(previous, state))
        {
            // Pending draws belong to the previous state, so they must go out before LOD fade,
            // transform sign or pass change.
            batcher.Flush();
            previous = state;
            havePrevious = true;
            SetLodFadeState(device, global.keywords, node.lodFade);
            SetWorldTransformSign(device, (entry.subshaderWord & kSubshaderOddNegativeScale) != 0);
            applyPass = true;
        }
        else if (entry.shader->IsBatchingDisabled(node.lodFade))
            batcher.Flush();

        lightmapScaleOffset.Apply(renderer, entry.staticBatchKey);
        float sh[27];
        GetDeferredProbeSH(renderer, sh);
        // The coefficients are uploaded again when any of the 27 floats differ, since neighbouring
        // objects often share the same values.
        if (std::memcmp(sh, currentSH.sh, sizeof(sh)) != 0)
        {
            std::memcpy(currentSH.sh, sh, sizeof(sh));
            SetSHLighting(&batcher, currentSH.sh);
        }

        // The low 16 bits hold the lightmap index; values below kLightmapIndexNoneButProbes name a
        // real lightmap.
        const bool lightmapped = (entry.lightmapIndices & 0xFFFF) < kLightmapIndexNoneButProbes;
        const int reference =
            DeferredStencilReference(lightmapped || IsLitByLightProbes(renderer, probesP && probesQ, probesP),
                                     !inRange, GetLayerStencilBit(layers, int(renderer.GetLayer())));
        for (size_t k = 0; k < sub->PassCount(); ++k)
        {
            Fragscape::RuntimePass& pass = *sub->GetPass(k);
            if (pass.GetLightMode() != kLightModeDeferred)
                continue;
            // The stencil reference applies to a whole batch. Two objects with the same material
            // but different references, say 192 and 224, therefore have to be drawn separately.
            if (int(k) != lastPass || reference != lastReference)
            {
                batcher.Flush();
                applyPass = true;
            }
            if (applyPass)
            {
                // Lightmap keywords are set before the pass is applied so that they can take part
                // in choosing the shader variant. The stencil state follows the pass so that the
                // G-buffer reference is the one in force for the draws.
                SetupLightmapKeywordsAndTextures(lightmaps, entry.lightmapIndices, global);
                applied = entry.material->ApplyPassOfShader(pass, global, *entry.shader, int(k));
                device.SetStencilState(stencil, reference);
                lastPass = int(k);
                lastReference = reference;
                applyPass = false;
            }
            if (receives)
            {
                receiverBounds.Encapsulate(node.transformInfo.worldAABB.GetMin());
                receiverBounds.Encapsulate(node.transformInfo.worldAABB.GetMax());
            }
            // When the pass could not be applied, applied stays null and the objects sharing that
            // state are skipped until the next apply.
            if (applied != nullptr)
                batcher.Add(renderer, node, entry.subsetIndex, *applied);
        }
    }
    // The last batch is still pending here and has to reach the targets before the camera event
    // runs.
    batcher.Flush();
    RunCameraEvent(camera, 5);
    return forwardReceivers;
}

void RenderDeferredFinalPass(RenderLoop& loop, RenderTextureTarget* target, RenderTexture* lightingBuffer)
{
    // Used without HDR: clears the camera target to its background, then blits the lighting buffer
    // over it with pass 1 of the deferred material. If the material is gone, the background alone
    // remains and both camera events still run.
    static const FastPropertyName s_StencilNonBackground = DeferredPropertyName("_StencilNonBackground");
    static const FastPropertyName s_LightBuffer = DeferredPropertyName("_LightBuffer");
    GfxDevice& device = *GetGfxDevice();
    Camera& camera = loop.GetCamera();
    device.SetInvertWinding(false);
    SetActiveRenderTexture(target);
    // Wireframe would reduce the full-screen blit to its edges, so it is switched off here and the
    // old setting is restored at the end.
    const bool wireframe = device.GetWireframe();
    device.SetWireframe(false);
    ShaderGlobalState& global = GetShaderGlobalState();
    // 128 is the bit present in every value DeferredStencilReference returns, which tells drawn
    // pixels from background.
    if (global.properties != nullptr)
        global.properties->SetFloat(s_StencilNonBackground, 128.0f);
    camera.Clear(true);
    SetDeferredGlobalTexture(s_LightBuffer, lightingBuffer != nullptr ? static_cast<Texture*>(lightingBuffer)
                                                               : GetBuiltinWhiteTexture());
    RunCameraEvent(camera, 8);
    if (Material* material = GetDeferredShadingMaterial())
        BlitWithMaterial(nullptr, dynamic_cast<RenderTexture*>(target), *material, 1, false, -1);
    RunCameraEvent(camera, 9);
    device.SetWireframe(wireframe);
}

// ---- The loop --------------------------------------------------------------------------------------------

void RenderDeferredShading(RenderLoop& loop, RenderObjectList& opaqueObjects, RenderObjectList& forwardObjects,
                           DeferredLoopOutputs& outputs)
{
    // Reset before anything can return, so the early exit below leaves default outputs and not
    // those of an earlier render.
    outputs = DeferredLoopOutputs{};
    Material* material = GetDeferredShadingMaterial();
    if (material == nullptr)
    {
        // Without the lighting material nothing could be lit: the objects are drawn forward instead of
        // not at all.
        for (const RenderObjectEntry& entry : opaqueObjects)
            forwardObjects.push_back(entry);
        return;
    }
    GfxDevice& device = *GetGfxDevice();
    Camera& camera = loop.GetCamera();
    const bool hdr = camera.GetUsingHDR();

    // Indices are sorted instead of the entries, so opaqueObjects keeps its order.
    dynamic_array<uint32_t> order(kMemTempAlloc);
    order.resize_uninitialized(opaqueObjects.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = uint32_t(i);
    // Both device backends remove hidden surfaces themselves, so the coarse distance is never a key.
    const DeferredSortContext context{opaqueObjects.data(), false, false};
    JobFence sortFence;
    // The sort may run in jobs while the setup below goes on. Until SyncFence, order and
    // opaqueObjects must not be touched.
    SortRenderObjectsParallel(order.data(), order.size(), context, sortFence);

    SetDeferredFadeValues(camera, true);
    SetDeferredAmbient();
    RenderTextureTarget* target = camera.GetCurrentTargetTexture();
    if (target != nullptr)
        target->CreateIfNeeded();
    LightLayerStencilMap layers;
    BuildLightLayerStencilMap(layers);
    // Stays off through the G-buffer and the lights, which manage the stencil themselves, and is
    // turned on again after RenderDeferredLights. An exit added in between would have to restore
    // it.
    Fragscape::g_ShaderPassStencilEnabled = false;
    SyncFence(sortFence);

    RenderTexture* gbuffer[4];
    MinMaxAABB receiverBounds = MinMaxAABB::Empty();
    const bool forwardReceivers = RenderDeferredGBuffer(loop, target, layers, opaqueObjects, order.data(),
                                                        forwardObjects, receiverBounds, gbuffer, hdr);
    outputs.depthTexture = gbuffer[0];
    if (HasReceivers(receiverBounds))
    {
        // A flat receiver such as a ground plane has no thickness; with y from 0 to 0 the box
        // becomes -0.01 to 0.01. Empty bounds are skipped so that they stay recognisable as empty.
        receiverBounds.m_Min -= Vector3f(0.01f, 0.01f, 0.01f);
        receiverBounds.m_Max += Vector3f(0.01f, 0.01f, 0.01f);
    }
    DeferredLightList lights;
    // Has to follow the G-buffer pass, which is what fills the receiver bounds.
    BuildDeferredLightList(lights, loop, receiverBounds);

    const bool depthTextures = GetGraphicsCaps().renderTextureFormatSupported[kDepthFormatDepth];
    // Bit 1 of the depth texture mode is the camera's request for a depth texture. Forward depth
    // must be in place before the copy below, or those objects would be absent from it.
    if (depthTextures && ((camera.GetDepthTextureMode() & 1) != 0 || MainLightCastsDirectionalShadows(loop)) &&
        gbuffer[0] != nullptr)
    {
        RenderForwardObjectsDepth(loop, forwardObjects, gbuffer[0]->GetColorSurface(),
                                  target != nullptr ? target->GetDepthSurface() : nullptr,
                                  (camera.GetDepthTextureMode() & 1) != 0);
        // The depth drawing may have bound the first G-buffer target, so the camera target is made
        // active again before its depth is copied.
        if (hdr)
            SetActiveRenderTexture(target);
    }
    const RenderTexture* targetTexture = dynamic_cast<const RenderTexture*>(target);
    RenderTexture* depthCopy = CopyDeferredDepth(loop, targetTexture != nullptr ? targetTexture->GetDepthFormat() : 2);
    if (depthCopy != nullptr)
    {
        // Replaces the first G-buffer target as the depth output and tells the caller that the
        // depth lives in a texture of its own.
        outputs.depthTexture = depthCopy;
        outputs.depthIsSeparate = true;
    }
    if (depthTextures)
        PublishDepthTexture(target, depthCopy, gbuffer[0]);
    static const FastPropertyName s_GBuffer[4] = {
        DeferredPropertyName("_CameraGBufferTexture0"), DeferredPropertyName("_CameraGBufferTexture1"),
        DeferredPropertyName("_CameraGBufferTexture2"), DeferredPropertyName("_CameraGBufferTexture3")};
    for (int i = 0; i < 3; ++i)
        SetDeferredGlobalTexture(s_GBuffer[i], gbuffer[i]);
    // If the HDR target is not a render texture the cast gives null, and the global keeps its
    // earlier texture.
    SetDeferredGlobalTexture(s_GBuffer[3], hdr ? dynamic_cast<RenderTexture*>(target) : gbuffer[3]);

    RenderTextureTarget* lightingTarget = hdr ? target : static_cast<RenderTextureTarget*>(gbuffer[3]);
    // Drawn once the G-buffer and depth textures are published, and composed before the lights. A
    // null result skips the compose step and lighting goes on without reflections.
    RenderTexture* reflections = RenderDeferredReflections(loop, target);
    if (reflections != nullptr)
        ComposeDeferredReflections(loop, reflections, lightingTarget);

    // Replaces the partial lightmap fade used for the G-buffer with the full values, which the
    // lights also receive directly.
    const Vector4f fade = SetDeferredFadeValues(camera, false);
    RenderDeferredLights(loop, lights, target, lightingTarget, gbuffer[2], fade, layers, forwardReceivers);
    Fragscape::g_ShaderPassStencilEnabled = true;

    if (hdr)
    {
        // In HDR the light is already in the camera target and no final pass is needed, but the
        // two events that pass would have raised still have to run.
        RunCameraEvent(camera, 8);
        RunCameraEvent(camera, 9);
    }
    else
        RenderDeferredFinalPass(loop, target, gbuffer[3]);
    // Bit 2 of the mode requests the combined depth and normals texture.
    if ((camera.GetDepthTextureMode() & 2) != 0)
        outputs.depthNormals = RenderDepthNormalsFromGBuffer(loop);
    // The passes above change the bound target, view matrix and winding, so the state later
    // rendering starts from is set again here.
    SetActiveRenderTexture(target);
    device.SetViewMatrix(loop.GetWorldToCamera());
    device.SetInvertWinding(false);
    SetWorldTransformSign(device, false);
    ReleaseDeferredLightList(lights);
}
