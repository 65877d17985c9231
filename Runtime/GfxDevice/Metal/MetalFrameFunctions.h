#pragma once
// The Metal functions the application shell calls around the player loop, and the final blit that
// copies an image the engine rendered into its own target onto the display's drawable.
//
// A display frame: BeginMetalDisplayFrame before the player loop; the device renders and presents
// (GfxDevice::PresentFrame); the shell may draw the final blit, schedules the drawable's present on
// GetMetalCommandBuffer(), then commits what DetachMetalCommandBuffer() hands back.
//
// Main thread.
#include "Platform/Metal/MetalCommandBuffer.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"

class GfxDevice;
struct RenderSurfaceMetal;

void BeginMetalDisplayFrame(RenderSurfaceBase* color, RenderSurfaceBase* depth);
mtl::CommandBuffer* GetMetalCommandBuffer();
// The frame's command buffer, now owned by the caller, with a handler that records the frame as
// completed; the next frame start makes a new one.
mtl::Ref<mtl::CommandBuffer> DetachMetalCommandBuffer();
void SetMetalRenderTargets(const RenderTargetSetup& setup);
void SetMetalBackBufferSurfaces(RenderSurfaceBase* color, RenderSurfaceBase* depth);
// Makes the setup of one colour surface and a depth surface, copies the surfaces' hints into it
// (clearing them on the surfaces) and hands it to the device.
void SetRenderTargetsOnDevice(GfxDevice& device, RenderSurfaceBase* color, RenderSurfaceBase* depth, int mipLevel,
                              int face, uint32_t flags);

struct MetalFinalBlit
{
    mtl::Ref<mtl::Function> vertexFunction;
    mtl::Ref<mtl::Function> fragmentFunction;
    mtl::Ref<mtl::Buffer> vertexBuffer;
    mtl::Ref<mtl::Buffer> indexBuffer;
    mtl::Ref<mtl::RenderPipelineState> pipeline;
    bool hasVertexDescriptor = false;
    mtl::VertexDescriptor vertexDescriptor;
    RenderSurfaceMetal* target = nullptr;
    mtl::PixelFormat pipelineFormat = mtl::PixelFormatInvalid;
};
// Builds the blit's pipeline for the target's pixel format (only when it changed); true when the
// blit's vertex function exists.
bool CreateFinalBlitPipeline(MetalFinalBlit& blit, mtl::Device& device, RenderSurfaceMetal* target);
// Draws the texture of the source texture id onto the remembered target.
void DrawFinalBlit(MetalFinalBlit& blit, mtl::Device& device, TextureID source);
// The built-in blit program's source.
const char* GetFinalBlitSource();
