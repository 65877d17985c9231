#pragma once
// What the reflection probes need of the camera library, filled in at start-up: the camera's cube
// rendering and the two cube filters. A null slot means the step is unavailable: nothing is rendered
// or filtered (a blur step counts as skipped). (A terrain's bounds come from the terrain manager's
// module interface.)
//
// Main thread only.
class Camera;
class RenderTexture;
class Texture;

struct ReflectionProbeRenderHooks
{
    // Renders the faces whose bit (1 << face) is set in faceMask into the cube target. skyOnly: a
    // culling callback removes every renderer, so only the sky is drawn. True when rendered.
    bool (*renderToCubemap)(Camera& camera, RenderTexture& target, int faceMask, bool skyOnly);
    // The blurred glossy mips of a into the work cube b: 1 complete, 0 not yet, -1 missing input.
    int (*copyCubemapWithBlur)(RenderTexture* a, RenderTexture* b, int skipCopy, int faceMask, int firstMip,
                               int lastMip, int finish);
    // a and b blended into destination by factor (0..1): 1 done, 0 when it cannot run.
    int (*blendCubemaps)(Texture* a, Texture* b, RenderTexture* destination, float factor);
};

// Null restores the empty slots.
void SetReflectionProbeRenderHooks(const ReflectionProbeRenderHooks* hooks);
const ReflectionProbeRenderHooks& GetReflectionProbeRenderHooks();
