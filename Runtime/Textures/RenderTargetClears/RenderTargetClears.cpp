/*
 * Clears the active render target and hands sets of surfaces to the device. A clear enters through
 * ClearRenderTarget, which either passes all its values to the device or falls back to the quad.
 * The quad path finds the clear shader, applies the pass that matches the flags, then draws with
 * matrices of its own that are put back on leaving. Binding surfaces is independent of clearing:
 * it gathers surfaces and their pending actions into one setup, so the device sees a single call.
 */
#include "Runtime/Textures/RenderTargetClears/RenderTargetClears.h"

#include <algorithm>

#include "Runtime/Camera/CameraUtility.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Shaders/Fragscape/PassApply.h"
#include "Runtime/Shaders/Fragscape/RuntimeShader.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderGlobalState.h"

namespace
{
// Restores the device's matrices and wireframe state however the clear leaves.
class ScopedClearDeviceState
{
public:
    // The initialiser list reads the old values before the body runs, so the wireframe flag saved
    // is the caller's and not the false set here.
    explicit ScopedClearDeviceState(GfxDevice& device)
        : m_Device(device), m_World(device.GetWorldMatrix()), m_View(device.GetViewMatrix()),
          m_Projection(device.GetProjectionMatrix()), m_Wireframe(device.GetWireframe())
    {
        device.SetWireframe(false);
    }
    ~ScopedClearDeviceState()
    {
        m_Device.SetWireframe(m_Wireframe);
        m_Device.SetProjectionMatrix(m_Projection);
        m_Device.SetViewMatrix(m_View);
        m_Device.SetWorldMatrix(m_World);
    }
    // A copy would restore the state a second time, perhaps over values set since.
    ScopedClearDeviceState(const ScopedClearDeviceState&) = delete;
    ScopedClearDeviceState& operator=(const ScopedClearDeviceState&) = delete;

private:
    GfxDevice& m_Device;
    Matrix4x4f m_World, m_View, m_Projection;
    bool m_Wireframe;
};

// One pass for each combination of the three clear bits: 2 x 2 x 2 = 8.
constexpr int kClearShaderPassCount = 8;
// The quad lies on the far plane of the clear's projection.
constexpr float kClearQuadNear = -1.0f;
constexpr float kClearQuadFar = 100.0f;
} // namespace

void ClearRenderTarget(uint32_t clearFlags, const ColorRGBA& color, float depth, int stencil,
                       ShaderGlobalState& passContext)
{
    GfxDevice& device = *GetGfxDevice();
    const RectInt viewport = device.GetViewport();
    // On a 512 x 512 target a viewport of (0, 0, 512, 512) passes; (0, 0, 256, 512) does not, and
    // a device that ignores viewports would then also wipe the other half.
    const bool wholeTarget = viewport.x == 0 && viewport.y == 0 && viewport.width == device.GetCurrentTargetWidth() &&
                             viewport.height == device.GetCurrentTargetHeight();
    if (GetGraphicsCaps().clearHonoursViewport || wholeTarget)
        device.Clear(clearFlags, color, depth, stencil);
    else
        ClearWithQuad(clearFlags, color, passContext);
}

void ClearWithQuad(uint32_t clearFlags, const ColorRGBA& color, ShaderGlobalState& passContext)
{
    Shader* shader = Shader::GetClearShader();
    ClearWithQuadOfShader(shader != nullptr ? shader->GetRuntimeShader() : nullptr, clearFlags, color, passContext);
}

void ClearWithQuadOfShader(Fragscape::RuntimeShader* clearShader, uint32_t clearFlags, const ColorRGBA& color,
                           ShaderGlobalState& passContext)
{
    // The subshader count is tested first because an active subshader is asked for right after.
    if (clearShader == nullptr || clearShader->SubShaderCount() == 0)
        return;
    Fragscape::RuntimeSubShader& subShader = clearShader->GetActiveSubShader();
    // With exactly 8 passes, the index clearFlags & 7 below is always in range.
    if (subShader.PassCount() != kClearShaderPassCount)
        return;
    GfxDevice& device = *GetGfxDevice();
    // Colour and stencil, flags 1 + 4 = 5, pick pass 5. The pass is applied before the draw
    // because ImmediateBegin needs the vertex channels it returns.
    const Fragscape::PassApplyResult applied =
        Fragscape::ApplyPassState(*subShader.GetPass(clearFlags & 7), 0, nullptr, passContext, device);

    ScopedClearDeviceState restore(device);
    SetFullScreenOrthoMatrices(0, device, kClearQuadNear, kClearQuadFar);
    device.ImmediateBegin(kPrimitiveQuads, applied.channels);
    device.ImmediateColor(color.r, color.g, color.b, color.a);
    device.ImmediateVertex(0.0f, 0.0f, -kClearQuadFar);
    device.ImmediateVertex(0.0f, 1.0f, -kClearQuadFar);
    device.ImmediateVertex(1.0f, 1.0f, -kClearQuadFar);
    device.ImmediateVertex(1.0f, 0.0f, -kClearQuadFar);
    device.ImmediateEnd();
}

void SetRenderTargetsOnDevice(GfxDevice& device, int colorCount, RenderSurfaceBase* const* colorSurfaces,
                              RenderSurfaceBase* depthSurface, int mipLevel, int cubeFace, uint32_t flags)
{
    RenderTargetSetup setup = {};
    // A count of 9 becomes 8 and -1 becomes 0, which keeps the loop inside the setup's arrays.
    setup.colorCount = std::clamp(colorCount, 0, int(kMaxColorRenderTargets));
    for (int i = 0; i < setup.colorCount; ++i)
    {
        RenderSurfaceBase* surface = colorSurfaces[i];
        setup.color[i] = surface;
        // An empty slot keeps the zero load and store actions from the initialiser.
        if (surface == nullptr)
            continue;
        setup.colorLoad[i] = surface->loadHint;
        setup.colorStore[i] = surface->storeHint;
        // Hints serve one binding: unless they are set again, the next binding of this surface
        // gets 0 for both.
        surface->loadHint = surface->storeHint = 0;
    }
    setup.depth = depthSurface;
    if (depthSurface != nullptr)
    {
        setup.depthLoad = depthSurface->loadHint;
        setup.depthStore = depthSurface->storeHint;
        depthSurface->loadHint = depthSurface->storeHint = 0;
    }
    setup.mipLevel = mipLevel;
    setup.cubeFace = cubeFace;
    setup.flags = flags;
    device.SetRenderTargets(setup);
}
