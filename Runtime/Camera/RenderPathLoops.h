#pragma once
// Puts the path loops into the render loop driver's slot (RenderLoopHooks::renderObjects): path 0 draws
// with the vertex-lit loop, the opaque list of path 3 with the deferred shading loop (its leftovers
// forward, without fog) and of path 2 with the light pre-pass loop (its leftovers forward), every
// other list with the forward loop, which clears the camera first.
// Camera module start-up; main thread.
void InstallRenderPathLoops();
