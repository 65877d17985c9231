#pragma once
// The camera module's entry points that the player calls each frame and at start-up. Until cameras,
// the renderer scene and the graphics settings exist, there is nothing to cull or draw and each call
// returns at once.
//
// Main thread.
namespace RenderManager
{
// Culls and renders every camera that renders into a texture, in depth order.
void RenderOffscreenCameras();
// Culls and renders every on-screen camera in depth order.
void RenderCameras();
} // namespace RenderManager

namespace RendererScene
{
// Adds the renderers queued for the renderer scene.
void ProcessPendingNodes();
// Drops the frame's intermediate renderers.
void ClearIntermediateRenderers();
} // namespace RendererScene

// Prepares scene data before the cameras render.
void UpdateRenderersBeforeRendering();
