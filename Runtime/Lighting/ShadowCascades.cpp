/*
 * Fits an orthographic light projection to each slice of the camera frustum and derives from it
 * what casters and receivers need. FitShadowCascade fills one ShadowCascadeInfo per cascade and
 * has to run first: the mask and atlas functions read its valid flag, split distances, sphere and
 * shadow matrix. CalculateShadowCascadeMasks then removes casters from cascades they cannot reach,
 * and CalculateShadowAtlasMatrices moves each cascade into its cell of the map.
 * SetShadowCascadeShaderState finally copies the four matrices and the split data into the shader
 * values.
 */
#include "Runtime/Lighting/ShadowCascades.h"

#include <algorithm>
#include <cmath>

#include "Runtime/Core/Math/FrustumGeometry.h"
#include "Runtime/Core/Memory/dynamic_array.h"
#include "Runtime/GfxDevice/BuiltinShaderValues.h"
#include "Runtime/Lighting/ShadowCasterCulling.h"
#include "Runtime/Lighting/ShadowCasterDrawing.h"
#include "Runtime/Lighting/ShadowKeywords.h"
#include "Runtime/Lighting/ShadowShaderValues.h"
#include "Runtime/Shaders/ShaderKeywords.h"

namespace
{
// Leaves a plain, invertible projection and an identity transform in the record; callers tell it
// apart by the valid flag alone.
void SetInvalid(ShadowCascadeInfo& info)
{
    info.valid = false;
    info.lightToWorld.SetIdentity();
    info.projection.SetOrtho(-1.0f, 1.0f, -1.0f, 1.0f, 0.1f, 10.0f);
}

// The depth of the shadow sphere along the frustum's corner ray, in units of the shadow distance.
float StableDepthFraction(const ShadowCullData& cull)
{
    Matrix4x4f inverse;
    InvertMatrixFull(cull.cameraProjection, inverse);
    const float* m = inverse.m_Data;
    // This is the w that the inverse projection gives the clip-space corner (1, 1, 1); dividing by
    // it completes the unprojection to view space.
    const float w = m[3] + m[7] + m[11] + m[15];
    const Vector3f corner = std::fabs(w) <= 1e-7f ? Vector3f(0, 0, 0) : inverse.MultiplyPoint3(Vector3f(1, 1, 1)) / w;
    const float r = Magnitude(corner) / cull.farClip;
    const float t = GetShadowSphereShift(cull.orthographic, cull.fieldOfView);
    // Larger root of r²s² - 2ts + t² - (1 - t)² = 0: the corner ray meets a sphere centred t along
    // the view axis with radius 1 - t. With t = 0 and r = 1.25 the result is 1 / 1.25 = 0.8, so
    // the slices end at 80% of the shadow distance and their far corners stay inside the sphere.
    return (t + std::sqrt(t * t + r * r * (1 - t) * (1 - t) - r * r * t * t)) / (r * r);
}

void ProjectOnAxis(const Vector3f* points, size_t count, const Vector3f& origin, const Vector3f& axis, float& low,
                   float& high)
{
    // Starting from inverted infinities lets the first point set both ends; with no points the
    // range stays inverted.
    low = std::numeric_limits<float>::infinity();
    high = -low;
    for (size_t i = 0; i < count; ++i)
    {
        const float d = Dot(axis, points[i] - origin);
        low = std::min(low, d);
        high = std::max(high, d);
    }
}

Matrix4x4f LightBasis(const Vector3f axes[3], const Vector3f& origin)
{
    // The axes become the columns, so the matrix takes light-space points to world space.
    Matrix4x4f basis;
    basis.SetIdentity();
    for (int column = 0; column < 3; ++column)
    {
        basis.Get(0, column) = axes[column].x;
        basis.Get(1, column) = axes[column].y;
        basis.Get(2, column) = axes[column].z;
    }
    basis.Get(0, 3) = origin.x;
    basis.Get(1, 3) = origin.y;
    basis.Get(2, 3) = origin.z;
    return basis;
}

// Step 14: the light view looks down the light's z axis.
void FinishCascade(ShadowCascadeInfo& info)
{
    // Negating the z column before inverting gives a view matrix that looks down negative z, as
    // the orthographic projection expects.
    Matrix4x4f flipped = info.lightToWorld;
    for (int row = 0; row < 3; ++row)
        flipped.Get(row, 2) = -flipped.Get(row, 2);
    InvertMatrixFull(flipped, info.view);
    info.worldToClip = info.projection;
    info.worldToClip.MultiplyInPlace(info.view);
    info.shadowMatrix = ShadowBiasMatrix();
    info.shadowMatrix.MultiplyInPlace(info.worldToClip);
    // Set last, and nowhere else, so a record marked valid has all its matrices.
    info.valid = true;
}

Vector3f SnapToTexels(Vector3f centre, const Vector3f& axis, float texel)
{
    if (texel <= 0.0f)
        return centre;
    const double along = std::fmod(double(Dot(centre, axis)), double(texel));
    return centre - axis * float(along);
}
} // namespace

ShadowCascadeLayout CalculateShadowCascadeLayout(int cascadeCount, int width, int height)
{
    ShadowCascadeLayout layout{1, 1, 0, 0};
    if (cascadeCount == 4)
        layout = ShadowCascadeLayout{2, 2, 0, 0};
    else if (cascadeCount == 2)
        layout = ShadowCascadeLayout{2, 1, 0, 0};
    // Integer division drops any remainder: four cascades in a 2048 x 2048 map get cells of 1024 x
    // 1024.
    layout.cellWidth = width / layout.columns;
    layout.cellHeight = height / layout.rows;
    return layout;
}

void FitShadowCascade(int cascade, const ShadowCascadeFitInput& input, const ShadowCascadeLayout& layout,
                      ShadowCascadeInfo& info)
{
    info = ShadowCascadeInfo{};
    info.shadowMatrix.SetIdentity();
    // Stays negative unless the stable fit below stores a real sphere.
    info.sphereRadius = -1e9f;
    if (IsEmptyShadowBox(input.casterBounds))
    {
        SetInvalid(info);
        return;
    }
    const ShadowCullData& cull = *input.cull;
    const float N = cull.nearClip, F = cull.farClip, D = cull.shadowDistance;
    const bool stable = input.shadowProjection == 1;
    const float s = stable ? StableDepthFraction(cull) : 1.0f;
    // The share of the near-to-far range that shadows cover. With N = 1, F = 101, D = 51 and s = 1
    // it is 0.5, so a split fraction of 0.25 becomes 0.125 and lies at depth 13.5.
    const float W = (D * s - N) / (F - N);
    // Also catches a shadow distance at or before the near plane, where no slice is left to fit.
    if (W <= 1e-5f)
    {
        SetInvalid(info);
        return;
    }

    Vector3f corners[8];
    if (stable)
    {
        // The stable fit uses view-space corners: the sphere around them depends on the projection
        // and the splits, not on where the camera stands or looks, so its radius holds steady as
        // the camera moves.
        Matrix4x4f inverse;
        InvertMatrixFull(cull.cameraProjection, inverse);
        GetFrustumCorners(inverse, corners);
    }
    else
    {
        // The close fit needs world-space corners, because the slice is clipped against the
        // receivers' world box and projected on the light axes.
        GetFrustumCorners(cull.clipToWorld, corners);
    }
    const float a = W * input.splitFractions[cascade], b = W * input.splitFractions[cascade + 1];
    info.splitNear = N + (F - N) * a;
    info.splitFar = N + (F - N) * b;
    Vector3f slice[8];
    GetSubFrustumCorners(corners, a, b, slice);

    const Vector3f& X = input.lightAxes[0];
    const Vector3f& Y = input.lightAxes[1];
    const Vector3f& Z = input.lightAxes[2];
    dynamic_array<Vector3f> clipped(kMemTempJobAlloc);
    if (input.shadowProjection == 0 && !ClipFrustumToAABBAndExtrude(slice, Z, input.receiverBounds, clipped))
    {
        SetInvalid(info);
        return;
    }

    const MinMaxAABB& casters = input.casterBounds;
    const Vector3f casterCentre = (casters.m_Min + casters.m_Max) * 0.5f;
    const float halfDiagonal = Magnitude(casters.m_Max - casters.m_Min) * 0.5f;
    // A reference point in front of all casters, since the half diagonal is the furthest a box
    // corner can lie from the centre. The ranges below are measured from it and added back to it
    // when the final centre is built.
    const Vector3f origin = casterCentre - Z * (halfDiagonal * 1.2f);

    // Depth spans casters and receivers together, not just the slice, so a caster far outside the
    // view can still throw its shadow into it.
    MinMaxAABB depthBox(Min(casters.m_Min, input.receiverBounds.m_Min), Max(casters.m_Max, input.receiverBounds.m_Max));
    Vector3f depthCorners[8];
    GetAABBCorners(depthBox, depthCorners);
    float zMin, zMax;
    ProjectOnAxis(depthCorners, 8, origin, Z, zMin, zMax);
    const float mid = (zMin + zMax) * 0.5f;
    const float halfDepth = (zMax - zMin) * 0.5f;

    float xMin, xMax, yMin, yMax, zLow = mid, zHigh = mid;
    if (stable)
    {
        const Sphere sphere = GetCornersBoundingSphere(slice);
        // The sphere can reach deeper than the slice, so the split end follows it, capped at the
        // shadow distance. The centre is in view space, where z is negative ahead of the camera,
        // hence the absolute value.
        info.splitFar = std::min(std::fabs(sphere.m_Center.z) + sphere.m_Radius, D);
        const Vector3f centre = cull.cameraToWorld.MultiplyPoint3(sphere.m_Center);
        info.sphereCenter = centre;
        info.sphereRadius = sphere.m_Radius;
        const float u = Dot(X, centre - origin), v = Dot(Y, centre - origin);
        xMin = u - sphere.m_Radius;
        xMax = u + sphere.m_Radius;
        yMin = v - sphere.m_Radius;
        yMax = v + sphere.m_Radius;
        zLow = mid - sphere.m_Radius;
        zHigh = mid + sphere.m_Radius;
    }
    else
    {
        const Vector3f* points = input.shadowProjection == 0 ? clipped.data() : slice;
        const size_t count = input.shadowProjection == 0 ? clipped.size() : 8;
        ProjectOnAxis(points, count, origin, X, xMin, xMax);
        ProjectOnAxis(points, count, origin, Y, yMin, yMax);
    }
    float width = xMax - xMin, height = yMax - yMin;
    // The widening is symmetric about the centre, so each side gains about five texels. A single
    // cascade has no neighbouring cell to sample into and keeps its exact size.
    if (input.cascadeCount >= 2)
    {
        // A ten-texel border keeps filtering inside the cell.
        width += width / float(layout.cellWidth) * 10.0f;
        height += height / float(layout.cellHeight) * 10.0f;
    }
    // Taken after the widening, because snapping must use the texel size the final projection
    // really has.
    info.texelSize[0] = width / float(layout.cellWidth);
    info.texelSize[1] = height / float(layout.cellHeight);

    Vector3f centre = origin + X * ((xMin + xMax) * 0.5f) + Y * ((yMin + yMax) * 0.5f) + Z * ((zLow + zHigh) * 0.5f);
    centre = SnapToTexels(centre, X, info.texelSize[0]);
    centre = SnapToTexels(centre, Y, info.texelSize[1]);
    // Backs off by 1.1 half depths so that the near and far planes below enclose the whole depth
    // box. With a half depth of 50 the origin lies 55 before the middle, the box spans 5 to 105,
    // and the planes stand at 5 and 110. Snapping moved the centre only across the light, so this
    // depth placement is unaffected.
    info.lightToWorld = LightBasis(input.lightAxes, centre - Z * (halfDepth * 1.1f));
    // A positive offset pulls the near plane towards the light; negative offsets are ignored.
    info.nearPlane = halfDepth * 0.1f - std::max(input.nearPlaneOffset, 0.0f);
    info.farPlane = halfDepth * 2.2f;
    info.projection.SetOrtho(-width / 2, width / 2, -height / 2, height / 2, info.nearPlane, info.farPlane);
    FinishCascade(info);
}

// Each mask starts with all cascades and loses a bit for every test the caster fails: distance
// from the cascade sphere in stable fit, and the slice's culling planes when there are several
// cells. Must run after all cascades are fitted.
void CalculateShadowCascadeMasks(const ShadowCascadeFitInput& input, const ShadowCascadeInfo* cascades, int cells,
                                 ShadowCasterPart* parts, size_t partCount)
{
    const bool stable = input.shadowProjection == 1;
    if (cells == 1 && !stable)
        return;
    const ShadowCullData& cull = *input.cull;
    Plane slabPlanes[4][10];
    int slabCounts[4] = {};
    for (int k = 0; k < cells && cells > 1; ++k)
    {
        if (!cascades[k].valid)
            continue;
        Plane planes[6];
        std::copy(cull.planes, cull.planes + 6, planes);
        // The near plane faces forward: moving it out to the split lowers its distance term.
        planes[4].distance -= cascades[k].splitNear - cull.nearClip;
        // The far plane faces backward and starts at the shadow distance: with a split end of 30
        // and a distance of 100 its term drops by 70, which brings the plane in to 30.
        planes[5].distance += cascades[k].splitFar - cull.shadowDistance;
        // Marks the four side planes, the near plane of the first cascade and the far plane of the
        // last; the boundaries between neighbouring cascades stay unmarked.
        const uint8_t excluded[6] = {1, 1, 1, 1, uint8_t(k == 0), uint8_t(k == cells - 1)};
        slabCounts[k] = CalculateShadowCasterCullingPlanes(
            cull.orthographic, planes, cull.clipToWorld, cull.cullingPosition, 1, input.lightAxes[2], excluded,
            cascades[k].splitNear / cull.nearClip, cascades[k].splitFar / cull.farClip, slabPlanes[k]);
    }
    // One bit per cell, so four cells give 15.
    const uint32_t all = (1u << cells) - 1;
    for (size_t p = 0; p < partCount; ++p)
    {
        ShadowCasterPart& part = parts[p];
        part.cascadeMask = all;
        const AABB& box = *part.bounds;
        for (int k = 0; k < cells; ++k)
        {
            // An invalid cascade has no sphere or planes to test against, so its bit stays set.
            if (!cascades[k].valid)
                continue;
            if (stable)
            {
                // Only the offset across the light counts: a caster may stand anywhere along the
                // light's direction and still shadow the sphere. The box is treated as its
                // bounding sphere, which may keep a caster too many but drops none that could
                // matter.
                const Vector3f delta = box.m_Center - cascades[k].sphereCenter;
                const float u = Dot(delta, input.lightAxes[0]), v = Dot(delta, input.lightAxes[1]);
                if (std::sqrt(u * u + v * v) > Magnitude(box.m_Extent) + cascades[k].sphereRadius)
                    part.cascadeMask &= ~(1u << k);
            }
            if (cells > 1 && !IntersectAABBPlanes(box, slabPlanes[k], slabCounts[k]))
                part.cascadeMask &= ~(1u << k);
        }
    }
}

void CalculateShadowAtlasMatrices(const ShadowCascadeInfo* cascades, const ShadowCascadeLayout& layout, int cells,
                                  Matrix4x4f matrices[4])
{
    int fallback = 3;
    for (int k = 0; k < cells; ++k)
    {
        if (!cascades[k].valid)
        {
            matrices[k].SetIdentity();
            continue;
        }
        // Cells fill row by row: with two columns and two rows, cascade 3 lands in column 1, row
        // 1, giving a scale of 0.5 and offsets of 0.5 and 0.5.
        const int column = k % layout.columns, row = k / layout.columns;
        Matrix4x4f atlas;
        atlas.SetScale(Vector3f(1.0f / float(layout.columns), 1.0f / float(layout.rows), 1.0f));
        atlas.Get(0, 3) = float(column) / float(layout.columns);
        atlas.Get(1, 3) = float(row) / float(layout.rows);
        matrices[k] = atlas;
        // The cell transform is on the left, so it acts on coordinates the shadow matrix has
        // already produced.
        matrices[k].MultiplyInPlace(cascades[k].shadowMatrix);
        fallback = std::min(fallback, k);
    }
    // A second pass, since the first valid cascade is known only after the loop above. Slots past
    // the cell count are filled as well, because SetShadowCascadeShaderState reads all four.
    for (int k = 0; k < 4; ++k)
    {
        if (k >= cells || !cascades[k].valid)
            matrices[k] = matrices[fallback];
    }
}

void SetShadowCascadeShaderState(const Matrix4x4f matrices[4], int cascadeCount, const float splitDistances[5],
                                 const Vector4f splitSpheres[4], BuiltinShaderValues& values,
                                 ShaderKeywordSet& keywords)
{
    // Matrix 0 is not written here; it serves only as the base of the scales below.
    for (int k = 1; k < 4; ++k)
        values.GetMatrix(kShadowMatWorldToShadow0 + k) = matrices[k];
    // Five distances make four ranges: each cascade's far value is the next one's near value.
    values.GetVector(kShadowVecLightSplitsNear) =
        Vector4f(splitDistances[0], splitDistances[1], splitDistances[2], splitDistances[3]);
    values.GetVector(kShadowVecLightSplitsFar) =
        Vector4f(splitDistances[1], splitDistances[2], splitDistances[3], splitDistances[4]);
    for (int k = 0; k < 4; ++k)
        values.GetVector(kShadowVecSplitSpheres0 + k) = splitSpheres[k];
    // Copies w as it stands without squaring it, so the caller must supply it in the form the
    // shaders compare with.
    values.GetVector(kShadowVecSplitSqRadii) =
        Vector4f(splitSpheres[0].w, splitSpheres[1].w, splitSpheres[2].w, splitSpheres[3].w);
    // The cascades share the light's axes, so the lengths of their first columns compare their
    // scales: a column half as long as cascade 0's gives about 2. The small term avoids division
    // by zero.
    auto columnLength = [](const Matrix4x4f& m) {
        return Magnitude(Vector3f(m.Get(0, 0), m.Get(1, 0), m.Get(2, 0))) + 1e-6f;
    };
    const float first = columnLength(matrices[0]);
    values.GetVector(kShadowVecCascadeScales) = Vector4f(1.0f, first / columnLength(matrices[1]),
                                                         first / columnLength(matrices[2]),
                                                         first / columnLength(matrices[3]));
    // Both branches write the keyword, so a setting left from an earlier call cannot linger.
    if (cascadeCount < 2)
        keywords.Enable(kKeywordShadowsSingleCascade);
    else
        keywords.Disable(kKeywordShadowsSingleCascade);
}
