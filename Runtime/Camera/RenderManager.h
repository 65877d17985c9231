#pragma once
// The camera module's entry points that the player calls each frame and at start-up. Until cameras
// exist there is nothing to cull or draw, and the two render walks return at once.
//
// Main thread.
#include "Runtime/Camera/RendererScene.h"

namespace RenderManager
{
// Culls and renders every camera that renders into a texture, in depth order.
void RenderOffscreenCameras();
// Culls and renders every on-screen camera in depth order.
void RenderCameras();
// Instead of the two walks on a frame that is not rendered: brings the scene's bounds up to date and
// applies the removals deferred while the scene was locked, so none outlives its frame.
void DiscardFrameRenderers();
} // namespace RenderManager

// Before the cameras render: every renderer queued for an update (both pending lists) is updated.
void UpdateRenderersBeforeRendering();
