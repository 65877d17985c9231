#pragma once
// MetalShell: what the Metal device asks of the application shell, the seam through which the device
// (engine layer) reaches the shell (a higher layer) without including it. The shell installs its
// implementation with SetMetalShell before the device is created; MetalDisplayShell is the one the
// headless player and the tests use.
//
// Main thread (the thread that drives the device).
#include <cstdint>

#include "Platform/Metal/MetalCommandBuffer.h"

struct RenderSurfaceBase;
struct MetalFrameStatistics;

class MetalShell
{
public:
    virtual ~MetalShell() = default;
    // Creates the main display's rendering surfaces and reports the screen size in pixels.
    virtual void CreateMainDisplaySurfaces(uint32_t& width, uint32_t& height) = 0;
    // The Metal device made at launch; null when the machine has none.
    virtual mtl::Device* GetMetalDevice() = 0;
    // The main display's command queue.
    virtual mtl::CommandQueue* GetMainCommandQueue() = 0;
    // Acquires the drawables of every display for the frame about to be rendered.
    virtual void StartFrameRenderingOnAllDisplays() = 0;
    // The main display's colour and depth surface records (RenderSurfaceMetal) for this frame.
    virtual RenderSurfaceBase* MainDisplayColorSurface() = 0;
    virtual RenderSurfaceBase* MainDisplayDepthSurface() = 0;
    // The frame was presented by the device: the frame statistics of the device that rendered it.
    virtual void NotifyPresent(const MetalFrameStatistics& statistics) = 0;
    // Selects how depth-stencil faces are assigned (systems before 8.1 exchanged them).
    virtual bool IsOS81OrLater() const { return true; }
    // The machine's memory in MB (0 when unknown).
    virtual int PhysicalMemoryMB() const { return 0; }
};

void SetMetalShell(MetalShell* shell);
MetalShell* GetMetalShell();
