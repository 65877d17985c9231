#pragma once
// MetalDisplayShell: a MetalShell over the stand-in's display layer, for the headless player and the
// tests. It owns the Metal device, the main command queue and the main display's layer; the display's
// colour surface renders into the frame's drawable and its depth surface into a Depth32Float texture
// of the same size (with a separate Stencil8 texture).
//
// A frame: BeginDisplayFrame (calls BeginMetalDisplayFrame), the player loop, then PresentDisplayFrame
// (presents the drawable on the frame's command buffer and commits it).
//
// Main thread.
#include "Platform/Metal/MetalLayer.h"
#include "Runtime/GfxDevice/Metal/GfxDeviceMetal.h"
#include "Runtime/GfxDevice/Metal/MetalShell.h"
#include "Runtime/GfxDevice/Metal/RenderSurfaceMetal.h"

class MetalDisplayShell : public MetalShell
{
public:
    // width x height pixels; hasDevice false stands for a machine without Metal.
    MetalDisplayShell(uint32_t width, uint32_t height, bool hasDevice = true);
    ~MetalDisplayShell() override;

    void CreateMainDisplaySurfaces(uint32_t& width, uint32_t& height) override;
    mtl::Device* GetMetalDevice() override { return m_Device.Get(); }
    mtl::CommandQueue* GetMainCommandQueue() override { return m_Queue.Get(); }
    void StartFrameRenderingOnAllDisplays() override;
    RenderSurfaceBase* MainDisplayColorSurface() override { return &m_Color; }
    RenderSurfaceBase* MainDisplayDepthSurface() override { return &m_Depth; }
    void NotifyPresent(const MetalFrameStatistics& statistics) override;

    void BeginDisplayFrame();
    void PresentDisplayFrame();

    mtl::Layer& GetLayer() { return *m_Layer; }
    const MetalFrameStatistics& LastStatistics() const { return m_LastStatistics; }
    int PresentNotifications() const { return m_PresentNotifications; }
    mtl::Drawable* CurrentDrawable() const { return m_Drawable.Get(); }

private:
    mtl::Ref<mtl::Device> m_Device;
    mtl::Ref<mtl::CommandQueue> m_Queue;
    mtl::Ref<mtl::Layer> m_Layer;
    mtl::Ref<mtl::Drawable> m_Drawable;
    RenderSurfaceMetal m_Color;
    RenderSurfaceMetal m_Depth;
    uint32_t m_Width;
    uint32_t m_Height;
    MetalFrameStatistics m_LastStatistics = {};
    int m_PresentNotifications = 0;
};
