#pragma once
// The Metal side of the display surfaces (on the CPU Metal stand-in): the functions that build,
// rebuild, present and free a ZentuDisplaySurfaceMTL (DisplaySurface.h describes the record). The
// record holds plain pointers to counted objects; these functions retain what they store and release
// what they drop.
//
// A frame: BeginDisplayFrameMTL takes the layer's next drawable and points the engine's colour record
// (or, with an off-screen target, the system colour record) at it; PreparePresentMTL copies an
// off-screen target onto the drawable; PresentScreenMTL presents it on the frame's command buffer (or
// at once without one); EndDisplayFrameMTL drops the drawable.
//
// Main thread only.
#include "Classes/Zentu/DisplaySurface.h"

namespace host
{
struct HostView;
}

// Sets the MSAA-supported capability.
void InitMetalRendering();
// The layer (at the view's pixel size), the device and a new command queue of it.
void InitDisplaySurfaceObjectsMTL(ZentuDisplaySurfaceMTL* surface, mtl::Device* device, const host::HostView* view);
// Releases the layer, queue and device references (after the buffers' release functions ran).
void ReleaseDisplaySurfaceObjectsMTL(ZentuDisplaySurfaceMTL* surface);

void BuildScreenBufferMTL(ZentuDisplaySurfaceBase* surface);
void ReleaseScreenBufferMTL(ZentuDisplaySurfaceBase* surface);
void BuildTargetBuffersMTL(ZentuDisplaySurfaceBase* surface);
void ReleaseTargetBuffersMTL(ZentuDisplaySurfaceBase* surface);
// Depth32Float and Stencil8 textures, whatever noDepthAndStencil says.
void BuildDepthBufferMTL(ZentuDisplaySurfaceBase* surface);
void ReleaseDepthBufferMTL(ZentuDisplaySurfaceBase* surface);
void WrapEngineBuffersMTL(ZentuDisplaySurfaceBase* surface);
void ReleaseEngineBuffersMTL(ZentuDisplaySurfaceBase* surface);
void BeginDisplayFrameMTL(ZentuDisplaySurfaceBase* surface);
void EndDisplayFrameMTL(ZentuDisplaySurfaceBase* surface);
// A ShellAssertionFailure ("surface->systemColorBuffer != 0 && surface->systemDepthBuffer != 0") when
// an off-screen target exists without the system records.
void PreparePresentMTL(ZentuDisplaySurfaceBase* surface);
void PresentScreenMTL(ZentuDisplaySurfaceBase* surface);
