/*
 * Feeds the Metal device with a main display backed by a layer: the colour surface borrows the
 * texture of the layer's current drawable, and the depth surface owns its own textures. One
 * drawable at most is held between BeginDisplayFrame and PresentDisplayFrame, and holding it is
 * what marks a frame as begun. Without a device the layer stays null, so no drawable is acquired
 * and the surfaces get no textures.
 */
#include "Runtime/GfxDevice/Metal/MetalDisplayShell.h"

#include "Runtime/GfxDevice/Metal/MetalFrameFunctions.h"

MetalDisplayShell::MetalDisplayShell(uint32_t width, uint32_t height, bool hasDevice) : m_Width(width), m_Height(height)
{
    if (!hasDevice)
        return;
    m_Device = mtl::CreateSystemDefaultDevice();
    m_Queue = m_Device->NewCommandQueue();
    m_Layer = mtl::MakeRef<mtl::Layer>(*m_Device, mtl::PixelFormatBGRA8Unorm, width, height);
}

MetalDisplayShell::~MetalDisplayShell()
{
    // Unregisters only itself, so a shell registered later stays in place.
    if (GetMetalShell() == this)
        SetMetalShell(nullptr);
}

void MetalDisplayShell::CreateMainDisplaySurfaces(uint32_t& width, uint32_t& height)
{
    width = m_Width;
    height = m_Height;
    const MetalSurfaceSize size{int32_t(m_Width), int32_t(m_Height), 1, true};
    InitRenderSurfaceMetal(&m_Color, true, 2, 0, size, 0);
    InitRenderSurfaceMetal(&m_Depth, false, 2, 0, size, 0);
    if (!m_Device)
        return;
    mtl::TextureDescriptor depth;
    depth.pixelFormat = mtl::PixelFormatDepth32Float;
    depth.width = m_Width;
    depth.height = m_Height;
    m_Depth.texture = m_Device->NewTexture(depth);
    depth.pixelFormat = mtl::PixelFormatStencil8;
    m_Depth.secondTexture = m_Device->NewTexture(depth);
}

void MetalDisplayShell::StartFrameRenderingOnAllDisplays()
{
    // A drawable already held is kept, so repeated calls within one frame render into the same
    // texture.
    if (!m_Layer || m_Drawable)
        return;
    m_Drawable = m_Layer->NextDrawable();
    m_Color.texture = m_Drawable ? mtl::Ref<mtl::Texture>(m_Drawable->GetTexture()) : mtl::Ref<mtl::Texture>();
}

void MetalDisplayShell::NotifyPresent(const MetalFrameStatistics& statistics)
{
    m_LastStatistics = statistics;
    ++m_PresentNotifications;
}

void MetalDisplayShell::BeginDisplayFrame()
{
    StartFrameRenderingOnAllDisplays();
    BeginMetalDisplayFrame(&m_Color, &m_Depth);
}

void MetalDisplayShell::PresentDisplayFrame()
{
    // The present has to be scheduled on the buffer before Commit, because Metal accepts no
    // further work on a committed buffer.
    if (mtl::CommandBuffer* buffer = GetMetalCommandBuffer())
        if (m_Drawable)
            buffer->PresentDrawable(m_Drawable.Get());
    if (mtl::Ref<mtl::CommandBuffer> detached = DetachMetalCommandBuffer())
        detached->Commit();
    // Dropping the drawable lets the next StartFrameRenderingOnAllDisplays acquire a new one.
    m_Drawable.Reset();
}
