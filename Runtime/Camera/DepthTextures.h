#pragma once
// A camera's scene depth ("_CameraDepthTexture") and scene normals with depth
// ("_CameraDepthNormalsTexture") for shaders: the camera's depth texture mode asks for them (bit 0
// depth, bit 1 depth-normals) and soft particles decide "SOFTPARTICLES_ON". Each texture comes from
// the temporary pool for one render and goes back in the camera's clean-up. The depth pass draws the
// opaque shadow casters with their caster pass, batched; the depth-normals pass draws every visible
// renderer with the matching subshader of "Hidden/Camera-DepthNormalTexture".
//
// Main thread, after the culling jobs of the results have finished.
#include <cstdint>

#include "Runtime/Core/Memory/dynamic_array.h"

class Camera;
class Material;
class Shader;
struct CullResults;
struct VisibleNode;
class Matrix4x4f;

// One material slot of a visible renderer in either pass.
struct DepthPassItem
{
    uint32_t sortKey;
    int32_t subshaderIndex;
    Material* material;
    const VisibleNode* visibleNode;
    Shader* shader; // the one that draws: the replacement or depth-normals shader, else the material's
    int32_t materialIndex;
    uint32_t sortingOrderKey;
    uint16_t canvasSortValue; // depth-normals pass only
};

// Subshader in bits 27..31, the static batch key's low 8 bits over the depth's top 10 float bits in
// 9..26, material instance ID bits 1..5 in 4..8: one unsigned sort groups equal draw state, nearer
// first.
uint32_t DepthPassSortKey(int subshaderIndex, int staticBatchKey, float viewDepth, int materialInstanceID);

// The depth pass's items: no shadows-only renderers, no queue above 2500, only slots whose drawing
// subshader has a shadow-caster pass; sorted.
void CollectDepthPassItems(const dynamic_array<VisibleNode>& nodes, const Matrix4x4f& worldToCamera,
                           Shader* replacement, int32_t tag, dynamic_array<DepthPassItem>& items);
// The depth-normals pass's items: every renderer and queue, the depth-normals subshader matching the
// material's tag value; sorted by sorting order, key, then canvas sort value (descending).
void CollectDepthNormalsPassItems(const dynamic_array<VisibleNode>& nodes, const Matrix4x4f& worldToCamera,
                                  Shader& depthNormalsShader, int32_t tag, dynamic_array<DepthPassItem>& items);

// "Hidden/Camera-DepthNormalTexture", or null when missing or unsupported.
Shader* GetDepthNormalsShader();
// Decides "SOFTPARTICLES_ON" and renders the textures the camera's mode asks for (the render loop's
// depth texture slot, called before the render set-up).
void UpdateDepthTextures(Camera& camera, const CullResults& results);
// Both textures back to the pool.
void ReleaseDepthTextures(Camera& camera);
