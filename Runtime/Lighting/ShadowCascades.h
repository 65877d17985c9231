#pragma once
// A directional light's cascades: slices of the camera's view depth up to the shadow distance, each
// with its own orthographic light projection in its own cell of the shadow map. Close fit wraps each
// projection around the receivers the slice sees; stable fit wraps it around the slice's bounding
// sphere and snaps it to whole texels so that shadow edges do not crawl as the camera moves. Also the
// cascades each caster is drawn into, the atlas matrices of the cells, and the receivers' shader
// values.
//
// Fitting runs in the shadow map's set-up job (one worker, writing only its own records); the shader
// state on the main thread.
#include <cstddef>
#include <cstdint>

#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Math/Vector3.h"

struct BuiltinShaderValues;
struct ShadowCasterPart;
struct ShadowCullData;
struct ShaderKeywordSet;

struct ShadowCascadeInfo
{
    bool valid;
    Matrix4x4f lightToWorld;
    Matrix4x4f view;
    Matrix4x4f projection;
    Matrix4x4f worldToClip;
    Matrix4x4f shadowMatrix;
    Vector3f sphereCenter;
    float sphereRadius;
    float texelSize[2];
    float splitNear, splitFar;
    float nearPlane, farPlane;
};

struct ShadowCascadeLayout
{
    int columns, rows;
    int cellWidth, cellHeight;
};
// Four cascades: 2 x 2 cells; two: 2 x 1; otherwise one cell.
ShadowCascadeLayout CalculateShadowCascadeLayout(int cascadeCount, int width, int height);

struct ShadowCascadeFitInput
{
    const ShadowCullData* cull;
    int shadowProjection;        // 0 close fit, 1 stable fit
    float nearPlaneOffset;       // the quality level's shadowNearPlaneOffset
    Vector3f lightAxes[3];       // the light's world x, y, z
    MinMaxAABB casterBounds;
    MinMaxAABB receiverBounds;
    int cascadeCount;
    const float* splitFractions; // 5
};
void FitShadowCascade(int cascade, const ShadowCascadeFitInput& input, const ShadowCascadeLayout& layout,
                      ShadowCascadeInfo& info);

// Masks of the parts: the cascades each caster can shadow. Nothing changes for a single close-fit
// cascade (every mask stays 1).
void CalculateShadowCascadeMasks(const ShadowCascadeFitInput& input, const ShadowCascadeInfo* cascades, int cells,
                                 ShadowCasterPart* parts, size_t partCount);

// The cells' world-to-map matrices; cascades that are not valid share the first valid one's.
void CalculateShadowAtlasMatrices(const ShadowCascadeInfo* cascades, const ShadowCascadeLayout& layout, int cells,
                                  Matrix4x4f matrices[4]);

// Receivers' cascade values: the matrices of cascades 1-3, split distances and spheres, the cascade
// scales and "SHADOWS_SINGLE_CASCADE".
void SetShadowCascadeShaderState(const Matrix4x4f matrices[4], int cascadeCount, const float splitDistances[5],
                                 const Vector4f splitSpheres[4], BuiltinShaderValues& values,
                                 ShaderKeywordSet& keywords);
