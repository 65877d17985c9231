#pragma once
// Puts the path loops into the render loop driver's slot (RenderLoopHooks::renderObjects): path 0 draws
// with the vertex-lit loop, every other path with the forward loop. The deferred paths have no loops
// of their own yet, so their lists are drawn forward too. The opaque list clears the camera first.
// Camera module start-up; main thread.
void InstallRenderPathLoops();
