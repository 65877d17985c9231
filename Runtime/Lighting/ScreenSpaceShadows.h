#pragma once
// The main directional light's shadows collected into one screen-sized texture ("Screenspace
// ShadowMap") with the hidden shader "Hidden/Internal-PrePassCollectShadows": receivers then sample a
// single screen-space texture instead of the cascaded map.
//
// Main thread. The collection material is made on first use and lives for the process.
class Camera;
class Light;
class RenderTexture;
class Shader;
struct ShaderGlobalState;

// The collected texture (a pool texture the caller gives back after the camera render); the shadow
// map goes back to the pool. Without the collection shader one error is logged and the map itself is
// answered, with the keywords of sampling it directly. The light's command buffers run just before and
// after the collection draw.
RenderTexture* RenderScreenSpaceShadows(Camera& camera, RenderTexture* shadowMap, int shadowType,
                                        ShaderGlobalState& global, const Light* light = nullptr);
// The subshader of the collection pass: the first tagged "ShadowmapFilter" = "PCF_5x5" for soft shadows
// on shader level 30 and up with soft shadows enabled, else 0.
int ScreenSpaceShadowSubShader(const Shader& shader, int shadowType);
// Forgets the collection material (process shutdown, tests).
void ReleaseScreenSpaceShadowMaterial();
