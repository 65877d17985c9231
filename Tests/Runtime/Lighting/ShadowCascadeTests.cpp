/*
 * Checks the numbers behind cascaded sun shadows: how a shadow map is divided into cells, how a
 * cascade is fitted to the view, which casters go into which cascade, and what the shaders and the
 * caster sort receive. The fitting and mask tests share two helpers, one building a camera's cull
 * data and one wrapping it in a fit input with a fixed sun and ground. From there data runs
 * through layout, fit and masks in that order, since a fit needs the layout and masks need fitted
 * cascades. The remaining tests feed hand-made values straight to the function under test, so
 * their expected results can be worked out on paper.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "Runtime/GfxDevice/BuiltinShaderValues.h"
#include "Runtime/Lighting/ShadowCascades.h"
#include "Runtime/Lighting/ShadowCasterCulling.h"
#include "Runtime/Lighting/ShadowCasterDrawing.h"
#include "Runtime/Lighting/ShadowKeywords.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Tests/Runtime/Lighting/LightingTestSupport.h"

namespace
{
// The marker is the x translation, so transforming the origin gives x = marker. After the atlas
// step the same point shows both the cell's scale and its offset.
ShadowCascadeInfo ValidCascade(float marker)
{
    ShadowCascadeInfo info{};
    info.valid = true;
    info.shadowMatrix.SetIdentity();
    info.shadowMatrix.Get(0, 3) = marker;
    return info;
}

// The cull data of a camera at position looking along +z, with its projection (60 degrees, aspect 1,
// near 0.3, far 1000) and shadow distance 150.
ShadowCullData CullData(const Vector3f& position)
{
    SceneCullingParameters camera = LightTestCamera(position);
    camera.lodParameters.fieldOfView = 60.0f;
    ShadowCullData data;
    PrepareShadowCasterCulling(nullptr, camera, data);
    // Set by hand after the prepare call, so the fit works from exactly this projection whatever
    // the call left there.
    data.cameraProjection.SetPerspective(60.0f, 1.0f, 0.3f, 1000.0f);
    Matrix4x4f worldToCamera;
    // Camera space looks down -z while this camera faces world +z, hence the flip. The translation
    // is multiplied in on the right, so a world point is first made relative to the camera and
    // then flipped.
    worldToCamera.SetScale(Vector3f(1, 1, -1));
    Matrix4x4f translate;
    translate.SetTranslate(position * -1.0f);
    worldToCamera.MultiplyInPlace(translate);
    InvertMatrixFull(worldToCamera, data.cameraToWorld);
    return data;
}

// The input keeps the address of cull, so cull must be a named object that outlives the input, not
// a temporary.
ShadowCascadeFitInput FitInput(const ShadowCullData& cull, int projection, int cascades, const float* fractions)
{
    ShadowCascadeFitInput input{};
    input.cull = &cull;
    input.shadowProjection = projection;
    // A sun shining straight down: light z is -y.
    input.lightAxes[0] = Vector3f(1, 0, 0);
    // Light y follows world z, so with these axes the map's y coordinate tells how far ahead of
    // the camera a point lies.
    input.lightAxes[1] = Vector3f(0, 0, 1);
    input.lightAxes[2] = Vector3f(0, -1, 0);
    input.casterBounds = MinMaxAABB(Vector3f(-200, 0, -200), Vector3f(200, 20, 200));
    input.receiverBounds = MinMaxAABB(Vector3f(-200, -1, -200), Vector3f(200, 0, 200));
    input.cascadeCount = cascades;
    input.splitFractions = fractions;
    return input;
}
} // namespace

TEST(ShadowCascadeLayoutTest, CellsOfOneTwoAndFourCascades)
{
    // Four cascades make a 2 by 2 grid, so a cell is 2048 / 2 = 1024 wide.
    const ShadowCascadeLayout four = CalculateShadowCascadeLayout(4, 2048, 2048);
    EXPECT_EQ(2, four.columns);
    EXPECT_EQ(2, four.rows);
    EXPECT_EQ(1024, four.cellWidth);
    // Two cascades sit side by side: the width is halved, 2048 / 2 = 1024, while the full height
    // of 1024 is kept.
    const ShadowCascadeLayout two = CalculateShadowCascadeLayout(2, 2048, 1024);
    EXPECT_EQ(2, two.columns);
    EXPECT_EQ(1, two.rows);
    EXPECT_EQ(1024, two.cellWidth);
    EXPECT_EQ(1024, two.cellHeight);
    const ShadowCascadeLayout three = CalculateShadowCascadeLayout(3, 2048, 2048);
    EXPECT_EQ(1, three.columns * three.rows) << "three cascades take a single cell";
}

TEST(ShadowCascadeAtlasTest, TheRightCellAddsAHalfAndInvalidCascadesShareTheFirstValidOne)
{
    const ShadowCascadeLayout two = CalculateShadowCascadeLayout(2, 1024, 512);
    ShadowCascadeInfo cascades[4] = {ValidCascade(0.0f), ValidCascade(0.0f), {}, {}};
    Matrix4x4f matrices[4];
    CalculateShadowAtlasMatrices(cascades, two, 2, matrices);
    const Vector3f left = matrices[0].MultiplyPoint3(Vector3f(0, 0, 0));
    const Vector3f right = matrices[1].MultiplyPoint3(Vector3f(0, 0, 0));
    EXPECT_FLOAT_EQ(0.0f, left.x);
    EXPECT_FLOAT_EQ(0.5f, right.x);
    // Subtracting the cell's offset leaves the scale alone: one unit of cascade space covers 0.5
    // of the atlas.
    EXPECT_FLOAT_EQ(0.5f, matrices[1].MultiplyPoint3(Vector3f(1, 0, 0)).x - right.x) << "half the width";

    const ShadowCascadeLayout four = CalculateShadowCascadeLayout(4, 1024, 1024);
    // Cascades 0 and 2 are invalid, so both are expected to receive the finished matrix of cascade
    // 1, cell offset included, rather than one for their own cell.
    ShadowCascadeInfo some[4] = {{}, ValidCascade(0.25f), {}, ValidCascade(0.0f)};
    CalculateShadowAtlasMatrices(some, four, 4, matrices);
    EXPECT_TRUE(CompareApproximately(matrices[1], matrices[0]));
    EXPECT_TRUE(CompareApproximately(matrices[1], matrices[2]));
    // Cascade 1 is in the right column: the marker 0.25 shrinks by the cell scale to 0.125 and the
    // column adds 0.5.
    EXPECT_FLOAT_EQ(0.5f + 0.125f, matrices[1].MultiplyPoint3(Vector3f(0, 0, 0)).x);
    EXPECT_FLOAT_EQ(0.5f, matrices[3].MultiplyPoint3(Vector3f(0, 0, 0)).y) << "the second row";
}

TEST(ShadowCascadeFitTest, CloseFitCoversTheReceiversTheViewSees)
{
    const ShadowCullData cull = CullData(Vector3f(0, 10, 0));
    // One cascade uses the first two entries, 0 and 1, which map to the near plane 0.3 and the
    // shadow distance 150. The entries after them keep rising by a factor of 1.01.
    const float fractions[5] = {0, 1, 1.01f, 1.0201f, 1.030301f};
    const ShadowCascadeFitInput input = FitInput(cull, 0, 1, fractions);
    const ShadowCascadeLayout layout = CalculateShadowCascadeLayout(1, 1024, 1024);
    ShadowCascadeInfo info;
    FitShadowCascade(0, input, layout, info);
    ASSERT_TRUE(info.valid);
    EXPECT_FLOAT_EQ(0.3f, info.splitNear);
    EXPECT_FLOAT_EQ(150.0f, info.splitFar);
    // The ground in front of the camera lands inside the map; the ground behind it does not.
    const Vector3f seen = info.shadowMatrix.MultiplyPoint3(Vector3f(0, 0, 40));
    EXPECT_GT(seen.x, 0.0f);
    EXPECT_LT(seen.x, 1.0f);
    EXPECT_GT(seen.y, 0.0f);
    EXPECT_LT(seen.y, 1.0f);
    EXPECT_FALSE(info.shadowMatrix.MultiplyPoint3(Vector3f(0, 0, -60)).y > 0.0f);

    // A slice that sees none of the receivers is not drawn.
    ShadowCascadeFitInput missing = input;
    // This box spans z = -50 to -40, wholly behind the camera.
    missing.receiverBounds = MinMaxAABB(Vector3f(-5, -1, -50), Vector3f(5, 0, -40));
    FitShadowCascade(0, missing, layout, info);
    EXPECT_FALSE(info.valid);
    // Nor is anything without casters.
    missing.casterBounds = MinMaxAABB(Vector3f(std::numeric_limits<float>::infinity(), 0, 0),
                                      Vector3f(-std::numeric_limits<float>::infinity(), 0, 0));
    ShadowCascadeFitInput noCasters = input;
    // A minimum of +infinity above the finite maximum turns the box inside out, which stands for
    // no casters. The receivers are still those that gave a valid fit above, so the rejection
    // comes from the casters.
    noCasters.casterBounds.m_Min = Vector3f(std::numeric_limits<float>::infinity(),
                                            std::numeric_limits<float>::infinity(),
                                            std::numeric_limits<float>::infinity());
    FitShadowCascade(0, noCasters, layout, info);
    EXPECT_FALSE(info.valid);
}

TEST(ShadowCascadeFitTest, StableFitMovesOnlyByWholeTexels)
{
    const float fractions[5] = {0, 0.5f, 1, 1.01f, 1.0201f};
    const ShadowCascadeLayout layout = CalculateShadowCascadeLayout(2, 1024, 512);
    float texel = 0.0f;
    // The offsets are arbitrary fractions, so a fit that simply followed the camera would land
    // between texels.
    for (float x : {0.0f, 0.37f, 1.91f})
    {
        const ShadowCullData cull = CullData(Vector3f(x, 10, 0));
        ShadowCascadeInfo info;
        FitShadowCascade(1, FitInput(cull, 1, 2, fractions), layout, info);
        ASSERT_TRUE(info.valid);
        EXPECT_GT(info.sphereRadius, 0.0f);
        EXPECT_FLOAT_EQ(info.texelSize[0], info.texelSize[1]) << "a sphere makes square texels";
        // The first pass stores the texel size, with 0 meaning not yet known; the later camera
        // positions are compared with it.
        if (texel == 0.0f)
            texel = info.texelSize[0];
        EXPECT_FLOAT_EQ(texel, info.texelSize[0]) << "the sphere's size does not follow the camera";
        // Light x is world x here, so this element is the map's origin along its own x axis.
        // Divided by the texel size it must come out as a whole number, or shadow edges would
        // shimmer as the camera moves.
        const float origin = info.lightToWorld.Get(0, 3);
        const float steps = origin / texel;
        EXPECT_NEAR(std::round(steps), steps, 1e-2f) << x;
    }
}

TEST(ShadowCascadeMaskTest, CastersAreDrawnOnlyIntoTheCascadesTheyCanShadow)
{
    const ShadowCullData cull = CullData(Vector3f(0, 2, 0));
    // The first cascade ends at a tenth of the shadow distance, about 15, so the box at z = 5 lies
    // in it and the one at z = 120 lies in the second.
    const float fractions[5] = {0, 0.1f, 1, 1.01f, 1.0201f};
    // A sun shining down and forward, along the view: a caster near the camera may shadow the far
    // cascade, but one beyond the first cascade never shadows it.
    ShadowCascadeFitInput input = FitInput(cull, 0, 2, fractions);
    // Both axes turn together to stay perpendicular: (0, 1, 1) dot (0, -1, 1) = -1 + 1 = 0.
    input.lightAxes[1] = Normalize(Vector3f(0, 1, 1));
    input.lightAxes[2] = Normalize(Vector3f(0, -1, 1));
    const ShadowCascadeLayout layout = CalculateShadowCascadeLayout(2, 1024, 512);
    ShadowCascadeInfo cascades[2];
    for (int k = 0; k < 2; ++k)
        FitShadowCascade(k, input, layout, cascades[k]);
    ASSERT_TRUE(cascades[0].valid && cascades[1].valid);
    const AABB nearBox(Vector3f(0, 1, 5), Vector3f(1, 1, 1));
    const AABB farBox(Vector3f(0, 1, 120), Vector3f(1, 1, 1));
    ShadowCasterPart parts[2] = {{&nearBox, 0, 0, 1, 0, 0}, {&farBox, 0, 1, 1, 0, 0}};
    CalculateShadowCascadeMasks(input, cascades, 2, parts, 2);
    // Bit k stands for cascade k: 3 is both cascades, 2 is the second alone.
    EXPECT_EQ(3u, parts[0].cascadeMask);
    EXPECT_EQ(2u, parts[1].cascadeMask);
    // Shining back towards the camera, the other way round.
    input.lightAxes[1] = Normalize(Vector3f(0, 1, -1));
    input.lightAxes[2] = Normalize(Vector3f(0, -1, -1));
    // The cascades keep their earlier fit; only the light axes in the input have turned, and the
    // masks follow those.
    CalculateShadowCascadeMasks(input, cascades, 2, parts, 2);
    EXPECT_EQ(1u, parts[0].cascadeMask);
    EXPECT_EQ(3u, parts[1].cascadeMask);

    ShadowCascadeFitInput single = FitInput(cull, 0, 1, fractions);
    // The mask still holds 3 from the call above. Presetting 1 shows that the single-cascade call
    // does not clear it, even though this caster was outside the first cascade under the forward
    // sun.
    parts[1].cascadeMask = 1;
    CalculateShadowCascadeMasks(single, cascades, 1, parts, 2);
    EXPECT_EQ(1u, parts[1].cascadeMask) << "one close-fit cascade draws every caster";
}

TEST(ShadowCascadeStateTest, ReceiversGetSplitsSpheresScalesAndTheSingleCascadeKeyword)
{
    Matrix4x4f matrices[4];
    // The x scales are 1, 1/2, 1/3 and 1/4, so the scale of cascade 0 divided by that of cascade k
    // is k + 1. This gives the 2 and 4 expected from vector 58.
    for (int k = 0; k < 4; ++k)
        matrices[k].SetScale(Vector3f(1.0f / float(k + 1), 1, 1));
    // Five borders describe four cascades: entries 0 to 3 are the near ends and entries 1 to 4 the
    // far ends, so neighbours share a border.
    const float splits[5] = {0.3f, 10, 20, 40, 80};
    const Vector4f spheres[4] = {Vector4f(0, 0, 1, 4), Vector4f(0, 0, 2, 9), Vector4f(0, 0, 3, 16),
                                 Vector4f(0, 0, 4, 25)};
    BuiltinShaderValues values;
    ShaderKeywordSet keywords;
    SetShadowCascadeShaderState(matrices, 4, splits, spheres, values, keywords);
    EXPECT_EQ(Vector4f(0.3f, 10, 20, 40), values.GetVector(51));
    EXPECT_EQ(Vector4f(10, 20, 40, 80), values.GetVector(52));
    EXPECT_EQ(Vector4f(0, 0, 3, 16), values.GetVector(55));
    // Gathers the w of the four spheres as passed in, without squaring them again.
    EXPECT_EQ(Vector4f(4, 9, 16, 25), values.GetVector(57));
    const Vector4f scales = values.GetVector(58);
    EXPECT_FLOAT_EQ(1.0f, scales.x);
    EXPECT_NEAR(2.0f, scales.y, 1e-5f);
    EXPECT_NEAR(4.0f, scales.w, 1e-4f);
    EXPECT_TRUE(CompareApproximately(matrices[2], values.GetMatrix(7)));
    EXPECT_FALSE(keywords.IsEnabled(kKeywordShadowsSingleCascade));
    // The same keyword set is reused with nothing but the count changed, so the keyword must
    // follow the count.
    SetShadowCascadeShaderState(matrices, 1, splits, spheres, values, keywords);
    EXPECT_TRUE(keywords.IsEnabled(kKeywordShadowsSingleCascade));
}

TEST(ShadowCasterSortKeyTest, KeysOrderByTwoSidednessStateMeshAndDepth)
{
    // From the top: one bit for two-sided, 31 bits of state, 16 bits of mesh, then depth scaled to
    // 16383. Here that is 0x80000005, 0x0007 and 1.0 * 16383.
    EXPECT_EQ(uint64_t(0x8000000500070000) | 16383u, MakeShadowCasterSortKey(true, 5, 7, 1.0f));
    EXPECT_EQ(uint64_t(0x7FFFFFFF) << 32, MakeShadowCasterSortKey(false, 0xFFFFFFFF, 0, -3.0f))
        << "the state key keeps 31 bits, depth clamps at 0";
    // The mesh keeps its low 16 bits, 0x51234 becoming 0x1234, so it cannot spill into the state.
    // Depth truncates: 0.5 * 16383 = 8191.5 gives 8191.
    EXPECT_EQ(uint64_t(0x1234) << 16 | 8191u, MakeShadowCasterSortKey(false, 0, 0x51234, 0.5f));
    // Part 0 has the lowest state but is two-sided, and parts 1 and 2 differ in depth alone, so
    // the result shows which field outranks which.
    ShadowCasterSortKey keys[4] = {{MakeShadowCasterSortKey(true, 1, 0, 0.0f), 0, 0},
                                   {MakeShadowCasterSortKey(false, 2, 0, 0.5f), 1, 1},
                                   {MakeShadowCasterSortKey(false, 2, 0, 0.25f), 2, 2},
                                   {MakeShadowCasterSortKey(false, 9, 0, 0.0f), 3, 3}};
    SortShadowCasterKeys(keys, 4);
    EXPECT_EQ(2, keys[0].partIndex);
    EXPECT_EQ(1, keys[1].partIndex);
    EXPECT_EQ(3, keys[2].partIndex);
    EXPECT_EQ(0, keys[3].partIndex) << "two-sided casters come last";
}

TEST(ShadowCasterSortKeyTest, FadesBatchWithinTheirSignAndStep)
{
    EXPECT_TRUE(ShadowCasterFadesMatch(0.0f, 0.0f));
    // Both values fall in the first sixteenth, yet an unfaded caster must not batch with a fading
    // one.
    EXPECT_FALSE(ShadowCasterFadesMatch(0.0f, 0.01f));
    EXPECT_FALSE(ShadowCasterFadesMatch(0.5f, -0.5f));
    EXPECT_TRUE(ShadowCasterFadesMatch(0.50f, 0.55f)) << "the same sixteenth";
    // 0.50 * 16 = 8 and 0.57 * 16 = 9.12 fall in different steps, whereas 0.55 * 16 = 8.8 is still
    // in step 8.
    EXPECT_FALSE(ShadowCasterFadesMatch(0.50f, 0.57f));
    EXPECT_TRUE(ShadowCasterFadesMatch(-0.5f, -0.5000005f));
    // Negative fades are compared almost exactly: -0.5 and -0.51 share a sixteenth but do not
    // match, while a gap of 5e-7 does.
    EXPECT_FALSE(ShadowCasterFadesMatch(-0.5f, -0.51f));
}
