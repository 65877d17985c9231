/*
 * Draws reflections into a temporary screen buffer, then combines that buffer with the lighting
 * target. The first stage fills the buffer with the default reflection and blends each probe's box
 * over it, with stencil tests that keep box volumes to marked pixels. The second stage draws the
 * result with pass 1 of the same kept material. Both set that material's blend factors before
 * drawing, and composing relies on the first stage having obtained the material, since it never
 * creates one.
 */
#include "Runtime/Camera/DeferredReflections.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CustomRenderPathMaterial.h"
#include "Runtime/Camera/DeferredLightPass.h"
#include "Runtime/Camera/DeferredShading.h"
#include "Runtime/Camera/GraphicsSettings.h"
#include "Runtime/Camera/PerObjectLighting.h"
#include "Runtime/Camera/RenderLoop.h"
#include "Runtime/Core/Utilities/Logging.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/RenderStateDescriptions.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Fragscape/RuntimeShader.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/PropertySheet.h"
#include "Runtime/Shaders/ShaderGlobalState.h"
#include "Runtime/Shaders/ShaderTextureInfo.h"
#include "Runtime/Textures/RenderTexture.h"
#include "Runtime/Textures/TempRenderTexturePool.h"

namespace
{
constexpr int kFormatHalf = 2;
constexpr int kFormat2101010 = 8;
constexpr int kFormatARGB32 = 0;
constexpr int kReflectionsFilterPoint = 0;

KeptDeferredMaterial s_ReflectionsMaterial;


struct ReflectionNames
{
    FastPropertyName lightAsQuad = DeferredPropertyName("_LightAsQuad");
    FastPropertyName reflectionsTexture = DeferredPropertyName("_CameraReflectionsTexture");
    FastPropertyName srcBlend = DeferredPropertyName("_SrcBlend");
    FastPropertyName dstBlend = DeferredPropertyName("_DstBlend");
};
const ReflectionNames& GetReflectionNames()
{
    static const ReflectionNames s_ReflectionsNames;
    return s_ReflectionsNames;
}

Material* GetReflectionsMaterial()
{
    GraphicsSettings* settings = GetGraphicsSettingsOrNull();
    return settings != nullptr ? KeepCustomRenderPathMaterial(s_ReflectionsMaterial, settings->m_DeferredReflections, 1)
                               : s_ReflectionsMaterial.Get();
}

void SetLightAsQuad(bool quad)
{
    ShaderGlobalState& global = GetShaderGlobalState();
    if (global.properties != nullptr)
        global.properties->SetVector(GetReflectionNames().lightAsQuad, Vector4f(quad ? 1.0f : 0.0f, 0, 0, 0));
}

// Probe 0 carries the probe, probe 1 only the blend distance in the w of its position.
void SetProbeValues(const ReflectionProbeData& probe, float blendCarrier)
{
    ReflectionProbePair pair{};
    pair.probes[0] = probe;
    pair.probes[1].probePosition = Vector4f(0, 0, 0, blendCarrier);
    pair.blend = 1.0f;
    SetupReflectionProbes(nullptr, pair);
}

// Zero when there is no shader, runtime shader or valid active subshader, so callers need no
// separate checks.
int PassCountOf(const Material& material)
{
    const Shader* shader = material.GetShaderOrNull();
    const Fragscape::RuntimeShader* runtime = shader != nullptr ? shader->GetRuntimeShader() : nullptr;
    const int active = shader != nullptr ? shader->GetActiveSubShaderIndex() : -1;
    if (runtime == nullptr || active < 0 || size_t(active) >= runtime->SubShaderCount())
        return 0;
    return int(runtime->GetSubShader(size_t(active)).PassCount());
}

void DrawFullScreenQuad(RenderLoop& loop, const VertexChannelBindings* channels, float depth)
{
    if (channels != nullptr)
        DrawQuadAtDepth(loop, *channels, 0.0f, 1.0f, 0.0f, 1.0f, depth);
}
} // namespace

// Later probes are drawn over earlier ones, so higher importance wins, and among equals the
// smaller box. With equal importance, extents (10,10,10) have squared length 300 and go before
// (2,2,2) with 12.
bool CompareReflectionProbes(const DeferredReflectionProbe& a, const DeferredReflectionProbe& b)
{
    if (a.importance != b.importance)
        return a.importance < b.importance;
    return SqrMagnitude(a.boundsExtents) > SqrMagnitude(b.boundsExtents);
}

// Zero and negative distances become 0.001, while 2 stays 2. The drawn box grows by the raw
// distance.
float ReflectionBlendDistanceCarrier(float blendDistance)
{
    return std::max(blendDistance, 0.001f);
}

int DeferredReflectionsFormat(bool hdr)
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    if (hdr && caps.renderTextureFormatSupported[kFormatHalf])
        return kFormatHalf;
    return caps.renderTextureFormatSupported[kFormat2101010] ? kFormat2101010 : kFormatARGB32;
}

// Returns null before any render target is changed if the material or the buffer cannot be had.
// The returned buffer is a pool temporary that is not released here; ComposeDeferredReflections
// takes it as input.
RenderTexture* RenderDeferredReflections(RenderLoop& loop, RenderTextureTarget* target)
{
    Material* material = GetReflectionsMaterial();
    if (material == nullptr)
    {
        WarningString("Failed to create deferred reflections materials");
        return nullptr;
    }
    Camera& camera = loop.GetCamera();
    const int format = DeferredReflectionsFormat(camera.GetUsingHDR());
    TempRenderTexturePool* pool = GetTempRenderTexturePool();
    RenderTexture* buffer =
        pool != nullptr ? pool->GetTempBuffer(-1, -1, 0, format, 0, TempRenderTexturePool::kReadWriteDefault, 1) : nullptr;
    if (buffer == nullptr)
    {
        char message[64];
        std::snprintf(message, sizeof(message), "Failed to create RenderTexture with format %d", format);
        WarningString(message);
        return nullptr;
    }
    buffer->SetName("Deferred Reflections");
    buffer->SetFilterMode(kReflectionsFilterPoint);
    buffer->Create();
    loop.SetBuiltinRenderTarget(kBuiltinTargetReflections, buffer);

    GfxDevice& device = *GetGfxDevice();
    RenderSurfaceBase* colors[1] = {buffer->GetColorSurface()};
    RenderTextureTarget* owners[1] = {buffer};
    // The target's depth surface is bound with the new colour buffer because the probe boxes test
    // against the scene's depth and stencil. The clear below therefore covers colour only.
    SetRenderTargets(1, colors, target != nullptr ? target->GetDepthSurface() : nullptr, owners, 0, -1, 0);
    device.Clear(kGfxClearColor, ColorRGBA(0, 0, 0, 0), 1.0f, 0);
    RunCameraEvent(camera, 21);

    const float nearPlane = camera.GetNear(), farPlane = camera.GetFar();
    const Matrix4x4f cameraToWorld = camera.GetCameraToWorldMatrix();
    const Vector3f position = camera.GetPosition();
    // The camera looks down its negative z axis, hence the negated third column. A degenerate
    // matrix gives a zero vector instead of a division by zero.
    Vector3f view(-cameraToWorld.Get(0, 2), -cameraToWorld.Get(1, 2), -cameraToWorld.Get(2, 2));
    const float viewLength = Magnitude(view);
    view = viewLength < 0.00001f ? Vector3f(0, 0, 0) : view / viewLength;
    const DeviceRasterState* cullFront = device.CreateRasterState(GfxRasterState(kCullFront, 0, 0.0f));
    const DeviceDepthState* depthGreater = device.CreateDepthState(GfxDepthState(false, kFuncGreater));
    const DeviceDepthState* depthAlways = device.CreateDepthState(GfxDepthState(false, kFuncAlways));
    GfxStencilState disabledDesc;
    const DeviceStencilState* disabled = device.CreateStencilState(disabledDesc);
    device.SetStencilState(disabled, 0);
    DrawableMesh* cube = GetReflectionProbeCubeMesh();
    const DeferredLightingServices& services = GetDeferredLightingServices();

    // The default reflection over the whole screen, replacing what is there.
    const float infinity = std::numeric_limits<float>::infinity();
    ReflectionProbeData sky{};
    sky.cubemap = services.getDefaultReflection != nullptr ? services.getDefaultReflection(sky.hdrDecode) : 0;
    sky.boxCentre = Vector3f(0, 0, 0);
    sky.boxExtents = Vector3f(infinity, infinity, infinity);
    SetProbeValues(sky, 1.0f);
    SetLightAsQuad(true);
    material->SetFloat(GetReflectionNames().srcBlend, float(kBlendOne));
    material->SetFloat(GetReflectionNames().dstBlend, float(kBlendZero));
    const VertexChannelBindings* channels = ApplyActivePass(*material, 0);
    // Set after the pass, whose own depth state would otherwise apply. The quad just beyond the
    // near plane then covers pixels whatever their stored depth.
    device.SetDepthState(depthAlways);
    DrawFullScreenQuad(loop, channels, nearPlane * 1.001f);

    // From here each probe is mixed in by its alpha: 0.25 keeps three quarters of the earlier
    // reflection.
    material->SetFloat(GetReflectionNames().srcBlend, float(kBlendSrcAlpha));
    material->SetFloat(GetReflectionNames().dstBlend, float(kBlendOneMinusSrcAlpha));
    dynamic_array<DeferredReflectionProbe> probes(kMemTempAlloc);
    if (services.getReflectionProbes != nullptr)
        services.getReflectionProbes(probes);
    // Stable, so probes that tie on importance and size keep the order the service gave them.
    std::stable_sort(probes.begin(), probes.end(), &CompareReflectionProbes);

    const float nearLimit = nearPlane * 1.001f, farLimit = farPlane * 0.999f;
    for (const DeferredReflectionProbe& probe : probes)
    {
        const float d = probe.blendDistance;
        // The box grows by the blend distance on both sides: extents (5,5,5) with distance 1 give
        // a size of (12,12,12). The shader values below keep the ungrown extents.
        const Vector3f size = (probe.boundsExtents + Vector3f(d, d, d)) * 2.0f;
        Matrix4x4f world;
        world.SetTranslate(probe.boundsCentre);
        world.Scale(size);
        ReflectionProbeData data{};
        data.boxCentre = probe.boundsCentre;
        data.boxExtents = probe.boundsExtents;
        data.cubemap = probe.texture;
        data.hdrDecode = probe.hdrDecode;
        data.probePosition = Vector4f(probe.position, probe.boxProjection ? 1.0f : 0.0f);
        SetProbeValues(data, ReflectionBlendDistanceCarrier(d));

        const float depth = Dot(probe.boundsCentre - position, view);
        // The length of the full size, so the sphere holds the box with room to spare. Size
        // (12,12,12) gives about 20.8; at depth 50 the range is 29.2 to 70.8, which is between
        // planes at 0.3 and 1000.
        const float radius = Magnitude(size);
        const float nearest = depth - radius, farthest = depth + radius;
        const bool quad = nearest <= nearLimit && farthest >= farLimit;
        const bool between = nearest > nearLimit && farthest < farLimit;
        SetLightAsQuad(quad);
        const float rect[4] = {0, 0, 1, 1};
        if (between)
        {
            // Bit 4 is inverted where a box face fails the depth test. A surface inside the box
            // hides only the back face, so the bit flips once and stays set; one in front hides
            // both faces and flips it back; one behind hides neither.
            if (const VertexChannelBindings* marking = SetupVolumeStencilMarking(device, 0, 128, {material, 0}))
                DrawVolumeMesh(loop, cube, world, *marking, rect, "Cube.fbx");
            device.SetBlendState(device.CreateBlendState(GfxBlendState()));
        }
        channels = ApplyActivePass(*material, 0);
        if (channels == nullptr)
            continue;
        if (quad)
        {
            DrawFullScreenQuad(loop, channels, nearLimit);
            continue;
        }
        // The near plane may cut the front faces away, so the back faces are drawn instead,
        // passing where the stored surface lies in front of them. These states go in after
        // ApplyActivePass, which would otherwise replace them.
        if (nearest <= nearLimit)
        {
            device.SetRasterState(cullFront);
            device.SetDepthState(depthGreater);
        }
        GfxStencilState stencil;
        stencil.stencilEnable = 1;
        stencil.stencilFuncFront = stencil.stencilFuncBack = kFuncEqual;
        // A marked volume clears its bit on pass, stencil failure and depth failure alike, so the
        // next probe does not meet leftover marks. The write mask 0x10 keeps the object bit 0x80
        // from being zeroed with it.
        const uint8_t op = between ? kStencilOpZero : kStencilOpKeep;
        stencil.stencilPassOpFront = stencil.stencilPassOpBack = op;
        stencil.stencilFailOpFront = stencil.stencilFailOpBack = op;
        stencil.stencilZFailOpFront = stencil.stencilZFailOpBack = op;
        stencil.readMask = between ? 0x90 : 0x80;
        stencil.writeMask = between ? 0x10 : 0xFF;
        // 0x90 asks for both the object bit and the volume mark; a box that reaches a plane was
        // not marked and asks for 0x80 alone.
        device.SetStencilState(device.CreateStencilState(stencil), between ? 0x90 : 0x80);
        DrawVolumeMesh(loop, cube, world, *channels, rect, "Cube.fbx");
    }
    // Later draws must not inherit the last probe's stencil test.
    device.SetStencilState(disabled, 0);
    RunCameraEvent(camera, 22);
    return buffer;
}

void ComposeDeferredReflections(RenderLoop& loop, RenderTexture* buffer, RenderTextureTarget* lightingTarget)
{
    Material* material = s_ReflectionsMaterial.Get();
    // Pass 1 does the composing, so a custom shader with a single pass leaves the lighting target
    // untouched.
    if (material == nullptr || buffer == nullptr || PassCountOf(*material) < 2)
        return;
    const bool hdr = loop.GetCamera().GetUsingHDR();
    // HDR adds the reflections to the lighting. Otherwise the product of source and destination
    // replaces it: 0.5 over 0.8 gives 0.4.
    material->SetFloat(GetReflectionNames().srcBlend, float(hdr ? kBlendOne : kBlendDstColor));
    material->SetFloat(GetReflectionNames().dstBlend, float(hdr ? kBlendOne : kBlendZero));
    ShaderGlobalState& global = GetShaderGlobalState();
    if (global.properties != nullptr)
    {
        const ShaderTextureInfo info = ShaderTextureInfoOf(*buffer);
        global.properties->SetTexture(GetReflectionNames().reflectionsTexture, &info);
    }
    SetLightAsQuad(true);
    SetActiveRenderTexture(lightingTarget);
    DrawFullScreenQuad(loop, ApplyActivePass(*material, 1), loop.GetCamera().GetNear() * 1.001f);
}

void CleanupDeferredReflectionsMaterial()
{
    s_ReflectionsMaterial.Delete();
}
