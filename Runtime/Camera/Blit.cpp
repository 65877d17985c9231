/*
 * Draws a source texture over a whole destination by applying material passes and emitting one
 * quad for each. Blit either grabs the screen, when there is a destination but no source, or hands
 * the shared copy material to BlitWithMaterial. That function sets the target, binds the source,
 * replaces the device matrices, draws, and finally unbinds the source. The order matters: the
 * target must be settled before anything is drawn, and the texture must be bound before a pass is
 * applied.
 */
#include "Runtime/Camera/Blit.h"

#include <cstdio>

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraUtility.h"
#include "Runtime/Camera/ImageFilters.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Core/Utilities/Logging.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderGlobalState.h"
#include "Runtime/Textures/RenderTexture.h"

namespace
{
// Hidden, never saved and never unloaded as unused: kept for the run.
constexpr int kBlitMaterialHideFlags = 61;
// Textures whose device storage is larger than their data (usage mode 6) sample only part of it.
constexpr int kUsageModePaddedStorage = 6;

// Held as an instance ID reference and resolved on each request, so GetBlitCopyMaterial makes a
// new material whenever it no longer resolves.
PPtr<Material> s_BlitCopyMaterial;

FastPropertyName MainTexName()
{
    static const FastPropertyName s_Name = []
    {
        FastPropertyName name;
        name.Init("_MainTex");
        return name;
    }();
    return s_Name;
}

// False (warning once per text) when the destination cannot be made.
bool SetBlitTarget(RenderTexture* destination, bool multisampled, int cubeFace)
{
    RenderSurfaceBase* color = nullptr;
    RenderSurfaceBase* depth = nullptr;
    if (!ResolveDestinationSurfaces(destination, color, depth))
    {
        LogMessageOnce("Graphics.Blit: the destination render texture could not be created; nothing was drawn.",
                       kLogWarning, 0);
        return false;
    }
    SetActiveRenderSurfaces(1, &color, depth, destination, 0, cubeFace,
                            multisampled ? uint32_t(kRenderTargetPassThrough2) : 0u);
    return true;
}

void DrawBlitPass(GfxDevice& device, Material& material, int pass, int subShader, bool flip, float u, float v)
{
    // A pass that yields no bindings is skipped without a quad, and the remaining passes still
    // run.
    if (const VertexChannelBindings* bindings = material.ApplyPass(pass, GetShaderGlobalState(), subShader))
        DrawTexturedQuadForBlit(device, bindings, flip, u, v);
}

void CopyScreen(RenderTexture& destination)
{
    // The destination's full size is only the fallback rectangle; a current camera replaces it
    // with its own target rectangle.
    Rectf rect{0.0f, 0.0f, float(destination.GetWidth()), float(destination.GetHeight())};
    RenderManager* manager = GetRenderManagerPtr();
    if (Camera* camera = manager != nullptr ? manager->GetCurrentCamera() : nullptr)
        rect = camera->GetRenderTargetRect();
    const RectInt pixels = RoundRectToPixels(rect);
    destination.GrabPixels(pixels.x, pixels.y, pixels.width, pixels.height);
}
} // namespace

Material* GetBlitCopyMaterial()
{
    if (Material* material = s_BlitCopyMaterial.Dereference())
        return material;
    ScriptMapper* mapper = GetScriptMapperOrNull();
    Shader* shader = mapper != nullptr ? mapper->FindShader("Hidden/BlitCopy") : nullptr;
    if (shader == nullptr)
    {
        ErrorString("Unable to use Blit. Shader is not yet initialized!");
        return nullptr;
    }
    Material* material = Material::CreateWithShader(shader, kBlitMaterialHideFlags);
    // A failed creation stores ID 0, which resolves to nothing, so the next call tries again.
    s_BlitCopyMaterial = PPtr<Material>(material != nullptr ? material->GetInstanceID() : 0);
    return material;
}

void Blit(Texture* source, RenderTexture* destination)
{
    // With both source and destination null this branch is skipped, and the copy material is drawn
    // with no source bound.
    if (source == nullptr && destination != nullptr)
    {
        CopyScreen(*destination);
        return;
    }
    if (Material* material = GetBlitCopyMaterial())
        BlitWithMaterial(source, destination, *material, -1, true, -1);
}

void BlitWithMaterial(Texture* source, RenderTexture* destination, Material& material, int pass, bool setTarget,
                      int cubeFace)
{
    GfxDevice& device = *GetGfxDevice();
    RenderTexture* active = RenderTexture::GetActive();
    const bool multisampled = active != nullptr && active->GetAntiAliasing() > 1;
    // A multisampled active target forces the switch to the destination even when the caller
    // passed setTarget as false. When the target cannot be made, the return comes before the
    // material or matrices are touched.
    if ((multisampled || setTarget) && !SetBlitTarget(destination, multisampled, cubeFace))
        return;

    const FastPropertyName mainTex = MainTexName();
    // Remembered so that the cleanup at the end clears the texture only if this call bound it.
    const bool setsMainTex = source != nullptr && material.HasProperty(mainTex);
    bool flip = false;
    float u = 1.0f, v = 1.0f;
    if (source != nullptr)
    {
        if (setsMainTex)
            material.SetTexture(mainTex, source);
        // A negative vertical texel size marks a source stored upside down, so the quad's v
        // coordinates are swapped to compensate.
        flip = source->GetTexelSizeY() < 0.0f;
        if (source->GetUsageMode() == kUsageModePaddedStorage)
        {
            // Limits sampling to the part of the storage that holds data: 640 texels of data in a
            // 1024-wide texture give u = 0.625, keeping the padding out of the picture.
            u = float(source->GetDataWidth()) / float(source->GetGLWidth());
            v = float(source->GetDataHeight()) / float(source->GetGLHeight());
        }
    }

    {
        // Must be constructed before the orthographic set-up overwrites the device's matrices,
        // since it saves the ones to be kept.
        SavedDeviceMatrices savedMatrices(device);
        SetFullScreenOrthoMatrices(0, device, -1.0f, 100.0f);
        Shader* shader = material.GetShader();
        const int subShader = shader != nullptr ? shader->GetActiveSubShaderIndex() : 0;
        const int passCount = material.GetPassCount();
        if (pass == -1)
        {
            for (int i = 0; i < passCount; ++i)
                DrawBlitPass(device, material, i, subShader, flip, u, v);
        }
        else if (pass < -1 || pass >= passCount)
        {
            // With 3 passes, 0 to 2 are valid and -1 means all; 3 or -2 lands here. The render
            // target may already have been switched by now, and the texture cleanup below still
            // runs.
            char message[512];
            std::snprintf(message, sizeof(message),
                          "Invalid pass number (%d) for Graphics.Blit. Material=%s, npasses=%d", pass,
                          material.GetName(), passCount);
            ErrorString(message);
        }
        else
            DrawBlitPass(device, material, pass, subShader, flip, u, v);
    }

    // Leaves the material without a reference to the source once drawing is done. A texture the
    // material held in this property before the call is not put back.
    if (setsMainTex)
        material.SetTexture(mainTex, nullptr);
}

void DrawTexturedQuadForBlit(GfxDevice& device, const VertexChannelBindings* pass, bool flipVertically, float uMax,
                             float vMax)
{
    // With vMax 0.75, an unflipped quad runs from v 0 at y = 0 to 0.75 at y = 1; flipped, it runs
    // from 0.75 down to 0.
    const float vLow = flipVertically ? vMax : 0.0f;
    const float vHigh = flipVertically ? 0.0f : vMax;
    device.ImmediateBegin(kPrimitiveQuads, pass);
    device.ImmediateColor(1.0f, 1.0f, 1.0f, 1.0f);
    // Each texture coordinate is set before the vertex it belongs to, and the corners go round the
    // unit square in order so that the quad does not cross itself.
    device.ImmediateTexCoordAll(0.0f, vLow, 0.0f);
    device.ImmediateVertex(0.0f, 0.0f, 0.1f);
    device.ImmediateTexCoordAll(0.0f, vHigh, 0.0f);
    device.ImmediateVertex(0.0f, 1.0f, 0.1f);
    device.ImmediateTexCoordAll(uMax, vHigh, 0.0f);
    device.ImmediateVertex(1.0f, 1.0f, 0.1f);
    device.ImmediateTexCoordAll(uMax, vLow, 0.0f);
    device.ImmediateVertex(1.0f, 0.0f, 0.1f);
    device.ImmediateEnd();
}
