#pragma once
// Shadows of the forward render loop: the maps of the shadowed lights of one camera render, rendered
// once each and kept in the camera render's shadow-map cache, and the shadow state (keywords, map,
// matrices, fade) of the light a pass is drawn with. The lighting start-up hands them to the loop
// through the forward lighting hooks.
//
// Main thread. The cache holds the maps of the camera render in progress: the loop releases them
// when it has drawn its receivers.
class Camera;
struct CulledLight;
struct CullResults;
struct MinMaxAABB;
struct ShaderGlobalState;

// Renders the light's map for receivers within the bounds, unless the camera render has one; the
// camera's render target, viewport and matrices are back as they were afterwards.
void RenderForwardShadowMap(Camera& camera, const CullResults& results, const CulledLight& light,
                            const MinMaxAABB& receivers);
// The shadow state of the light drawn next: its map's state when one was rendered, else (or for a null
// light) only "SHADOWS_OFF".
void SetupForwardLightShadows(Camera& camera, const CulledLight* light, ShaderGlobalState& global);
// Gives the camera render's maps back to the pool and drops the set-up records.
void ReleaseForwardShadowMaps();
// Process shutdown: also the cache and the screen-space collection material.
void ShutdownForwardShadows();
