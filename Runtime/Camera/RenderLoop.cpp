/*
 * Turns one camera's culled renderers into an opaque and a transparent list and drives the drawing
 * steps over them. RunRenderLoop has Begin take the camera's state, which BuildRenderObjectLists
 * then needs for its sort keys, and hands the lists to the renderObjects hook, with the skybox and
 * the opaque image effects in between. The steps share one table of hooks, and each pointer is
 * tested before it is called here, so a loop also runs with none installed.
 */
#include "Runtime/Camera/RenderLoop.h"

#include <algorithm>

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraUtility.h"
#include "Runtime/Camera/SceneCulling.h"
#include "Runtime/Core/Math/ColorSpace.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Shaders/Fragscape/RuntimeShader.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderGlobalState.h"
#include "Runtime/Textures/RenderTexture.h"

namespace
{
// Zero-initialized, so every hook is null until GetRenderLoopHooks is used to fill it.
RenderLoopHooks s_RenderLoopHooks = {};

// The transform-type bit that mirrors the winding.
constexpr uint32_t kTransformOddNegativeScale = 1u << 2;

// The first source that applies wins: the material's custom queue, the replacement's chosen
// subshader, then the material's own shader, with 2000 when there is no runtime shader to ask. A
// custom queue of 0 counts as set; only negative values fall through. A custom 3000 on a shader
// with queue 2000 gives 3000, which is above 2500 and sends the slot to the transparent list.
int16_t QueueOfSlot(const Material& material, const Shader* shader, const Shader* replacement, int subshader)
{
    const int custom = material.GetCustomRenderQueue();
    if (custom >= 0)
        return int16_t(custom);
    if (replacement != nullptr)
    {
        const Fragscape::RuntimeShader* runtime = replacement->GetRuntimeShader();
        return int16_t(runtime != nullptr ? runtime->GetSubShaderQueue(size_t(subshader)) : 2000);
    }
    const Fragscape::RuntimeShader* runtime = shader != nullptr ? shader->GetRuntimeShader() : nullptr;
    return int16_t(runtime != nullptr ? runtime->GetRenderQueue() : 2000);
}
} // namespace

RenderLoopHooks& GetRenderLoopHooks()
{
    return s_RenderLoopHooks;
}

void RunCameraEvent(Camera& camera, int event)
{
    if (s_RenderLoopHooks.runCameraEvent != nullptr)
        s_RenderLoopHooks.runCameraEvent(camera, event);
    else
        camera.GetCommandBuffers().ExecuteEvent(event, GetShaderGlobalState());
}

int FindReplacementSubShaderIndex(const Shader& shader, const Shader* replacement, int32_t tag,
                                  int32_t materialTagValue)
{
    if (replacement == nullptr)
        return shader.GetActiveSubShaderIndex();
    if (tag < 0)
        return 0;
    // A value of -1 means the material has none for this tag, so the shader's own is tried before
    // the slot is given up.
    int32_t value = materialTagValue;
    if (value == -1)
    {
        const Fragscape::RuntimeShader* runtime = shader.GetRuntimeShader();
        value = runtime != nullptr ? runtime->GetTag(tag, 1) : -1;
        if (value == -1)
            return -1;
    }
    return replacement->FindSubShaderWithTag(tag, value);
}

RenderLoop::RenderLoop(Camera& camera)
    : m_Camera(camera), m_CullResults(nullptr), m_WorldToCamera(Matrix4x4f::identity), m_RenderTargetRect(),
      m_CameraPosition(0.0f, 0.0f, 0.0f), m_SortOrthographic(false), m_HasReplacementShader(false),
      m_Opaque(kMemRenderer), m_Transparent(kMemRenderer), m_BuiltinTargets{}
{
}

void RenderLoop::Begin(bool hasReplacementShader)
{
    m_WorldToCamera = m_Camera.GetWorldToCameraMatrix();
    m_CameraPosition = m_Camera.GetPosition();
    m_RenderTargetRect = m_Camera.GetRenderTargetRect();
    // No transparency sort mode is configured: the camera's projection decides.
    m_SortOrthographic = m_Camera.GetOrthographic();
    m_HasReplacementShader = hasReplacementShader;
    m_Opaque.clear();
    m_Transparent.clear();
    // The slots are only forgotten here. ReleaseBuiltinRenderTargets must have run before this if
    // their textures are to reach the release hook.
    for (RenderTextureTarget*& slot : m_BuiltinTargets)
        slot = nullptr;
}

void RenderLoop::BuildRenderObjectLists(const CullResults& results)
{
    Shader* const replacement = results.replacementShader;
    const int32_t tag = results.replacementTag;
    // Row 2 of the world-to-camera matrix is all that is needed to get a centre's view-space z, so
    // the other rows are not computed per renderer. View z is negative in front of the camera,
    // which is why viewDepth below negates it.
    const float viewRow[4] = {m_WorldToCamera.Get(2, 0), m_WorldToCamera.Get(2, 1), m_WorldToCamera.Get(2, 2),
                              m_WorldToCamera.Get(2, 3)};
    Material* defaultMaterial = nullptr;
    for (const VisibleNode& node : results.visibleNodes)
    {
        BaseRenderer& renderer = *node.renderer;
        // Mode 3 is shadows-only: the renderer is not drawn by the camera itself.
        if (renderer.GetShadowCastingMode() == 3)
            continue;
        const Vector3f centre = node.transformInfo.worldAABB.m_Center;
        const float viewZ = viewRow[0] * centre.x + viewRow[1] * centre.y + viewRow[2] * centre.z + viewRow[3];
        // Both forms grow towards the camera. In perspective a centre 3 units away gives -9 and
        // one 5 away gives -25; in orthographic a centre 3 in front gives -3. A positive fudge
        // lowers the key as if the renderer were farther: a fudge of 2 turns -9 into -11. The
        // fudge therefore counts in squared units in perspective.
        float sortDistance = m_SortOrthographic ? viewZ : -SqrMagnitude(centre - m_CameraPosition);
        sortDistance -= renderer.GetSortingFudge();
        const uint16_t mirrored =
            (node.transformInfo.transformType & kTransformOddNegativeScale) != 0 ? kSubshaderOddNegativeScale : 0;
        // The shift binds before the or: static index 2 and dynamic index 1 give 0x00010002.
        const uint32_t lightmaps = uint32_t(renderer.GetLightmapIndex()) | uint32_t(renderer.GetLightmapIndexDynamic())
                                                                               << 16;
        const int materialCount = renderer.GetMaterialCount();
        for (int i = 0; i < materialCount; ++i)
        {
            Material* material = PPtr<Material>(renderer.GetMaterial(i)).Dereference();
            if (material == nullptr)
            {
                // Looked up at the first empty slot and reused for the later ones of this call.
                if (defaultMaterial == nullptr)
                    defaultMaterial = Material::GetDefaultMaterial();
                material = defaultMaterial;
            }
            // Null only while no error shader exists (tools and tests): the slot still takes part.
            Shader* shader = material->GetShader();
            uint16_t subshader = kSubshaderIndexNone;
            if (replacement != nullptr)
            {
                // The replacement subshader is chosen from the shader's tags, so a slot without a
                // shader cannot take part here.
                if (shader == nullptr)
                    continue;
                const int index = FindReplacementSubShaderIndex(*shader, replacement, tag,
                                                                tag >= 0 ? material->FindStringTagValue(tag) : -1);
                // No replacement subshader matches, so this slot is not drawn at all in a
                // replacement render.
                if (index < 0)
                    continue;
                subshader = uint16_t(index);
            }
            RenderObjectEntry entry;
            entry.material = material;
            // Without a replacement, subshader is still kSubshaderIndexNone, but QueueOfSlot reads
            // the index only when there is a replacement.
            entry.queue = QueueOfSlot(*material, shader, replacement, subshader);
            entry.subsetIndex = uint16_t(renderer.GetSubsetIndex(i));
            // Index 2 on a mirrored renderer gives 0x8002, and no replacement on a mirrored one
            // gives 0xFFFF. The index must stay below 0x7FFF to be told from none.
            entry.subshaderWord = uint16_t(subshader | mirrored);
            entry.materialIndex = uint16_t(i);
            entry.lightmapIndices = lightmaps;
            entry.staticBatchKey = renderer.GetStaticBatchKey();
            entry.sortDistance = sortDistance;
            entry.viewDepth = -viewZ;
            // Points into results.visibleNodes, so the entries are usable only while the culled
            // results live and that array is not changed.
            entry.visibleNode = &node;
            entry.shader = replacement != nullptr ? replacement : shader;
            entry.canvasSortValue = int16_t(renderer.GetCanvasSortValue());
            entry.sortingOrderKey = renderer.GetSortingKey();
            (entry.queue <= kRenderQueueOpaqueLast ? m_Opaque : m_Transparent).push_back(entry);
        }
    }
}

RenderTextureTarget* RenderLoop::GetBuiltinRenderTarget(int type) const
{
    return type >= 0 && type < kBuiltinTargetSlotCount ? m_BuiltinTargets[type] : nullptr;
}

void RenderLoop::SetBuiltinRenderTarget(int type, RenderTextureTarget* texture)
{
    if (type >= 0 && type < kBuiltinTargetSlotCount)
        m_BuiltinTargets[type] = texture;
}

void RenderLoop::ReleaseBuiltinRenderTargets()
{
    for (RenderTextureTarget*& slot : m_BuiltinTargets)
    {
        // The slot is emptied even when no release hook is set, so a second call releases nothing
        // twice.
        if (slot != nullptr && s_RenderLoopHooks.releaseRenderTarget != nullptr)
            s_RenderLoopHooks.releaseRenderTarget(slot);
        slot = nullptr;
    }
}

void RunRenderLoop(RenderLoop& loop, int renderingPath, const CullResults& results)
{
    GfxDevice& device = *GetGfxDevice();
    const bool wireframe = device.GetWireframe();
    loop.SetCullResults(&results);
    // The per-render references and the wireframe switch are put back on every way out.
    struct RestoreAfterRenderLoop
    {
        RenderLoop& loop;
        GfxDevice& device;
        bool wireframe;
        ~RestoreAfterRenderLoop()
        {
            loop.SetCullResults(nullptr);
            device.SetWireframe(wireframe);
        }
    } restore{loop, device, wireframe};

    // Begin must come first: it empties the lists of the last render and sets the matrix and
    // position that the sort keys are computed from.
    loop.Begin(results.replacementShader != nullptr);
    loop.BuildRenderObjectLists(results);
    device.SetSRGBWrite(GetActiveColorSpace() == kLinearColorSpace);

    const RenderLoopHooks& hooks = s_RenderLoopHooks;
    if (hooks.renderObjects != nullptr)
        hooks.renderObjects(loop, renderingPath, loop.GetOpaqueObjects(), true);
    else
        loop.GetCamera().Clear(false); // what every path loop does first: the target is cleared

    if (hooks.renderSkybox != nullptr)
        hooks.renderSkybox(loop.GetCamera());
    // This stage may change the camera's current target, so it has to run before the transparent
    // objects are drawn over its result.
    ApplyImageEffects(loop, loop.GetCamera().GetTargetTexture(), true);
    // Only the vertex lit path keeps its own loop for transparent objects; the two deferred paths,
    // 2 and 3, use the forward loop here.
    if (hooks.renderObjects != nullptr)
        hooks.renderObjects(loop,
                            renderingPath == Camera::kRenderPathVertexLit ? Camera::kRenderPathVertexLit
                                                                          : Camera::kRenderPathForward,
                            loop.GetTransparentObjects(), false);
}

namespace
{
// A camera that draws straight into the back buffer hands its effects a copy of the screen.
bool GrabScreenForImageFilters(Camera& camera, ImageFilters& filters, bool opaque)
{
    // True is returned only after a copy was made. A camera with an intermediate target needs
    // none, as its image is already in a texture.
    if ((!filters.HasOpaqueFilters() && !filters.HasFinalFilters()) || !camera.RendersDirectlyToBackBuffer(false))
        return false;
    // The camera has final filters only, so the copy is left to the final stage.
    if (opaque && !filters.HasOpaqueFilters())
        return false;
    RenderTexture* grab = opaque ? filters.GetFirstTemporary() : filters.GetStageSource(false, true);
    if (grab == nullptr)
        return false;
    const RectInt rect = RoundRectToPixels(camera.GetPixelRect());
    // The size is cut to the grab texture: an 800 by 600 rectangle with a 640 by 480 texture
    // copies 640 by 480.
    grab->GrabPixels(rect.x, rect.y, std::min(rect.width, grab->GetWidth()), std::min(rect.height, grab->GetHeight()));
    return true;
}

void RunImageFilterStage(Camera& camera, ImageFilters& filters, RenderTextureTarget* target, bool opaque)
{
    const bool grabbed = GrabScreenForImageFilters(camera, filters, opaque);
    // The cast gives null for a null target and for one that is not a RenderTexture.
    filters.Apply(dynamic_cast<RenderTexture*>(target), camera.UsesIntermediateTarget(), opaque, grabbed,
                  camera.GetUsingHDR());
    // Drawing goes on after the opaque stage, so the camera moves to the texture that holds the
    // filtered image. With a grabbed screen it stays on its present target.
    if (opaque && !grabbed)
        camera.SetCurrentTargetTexture(filters.GetOutputTexture());
}
} // namespace

void ApplyImageEffects(RenderLoop& loop, RenderTextureTarget* target, bool opaque)
{
    Camera& camera = loop.GetCamera();
    RunCameraEvent(camera, opaque ? kCameraEventBeforeImageEffectsOpaque : kCameraEventBeforeImageEffects);
    if (s_RenderLoopHooks.applyImageFilters != nullptr)
        s_RenderLoopHooks.applyImageFilters(camera, target, opaque);
    else
        RunImageFilterStage(camera, loop.GetImageFilters(), target, opaque);
    RunCameraEvent(camera, opaque ? kCameraEventAfterImageEffectsOpaque : kCameraEventAfterImageEffects);
}
