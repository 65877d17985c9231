/*
 * Runs light culling from single predicates up to a whole camera cull and checks which lights
 * survive, in what order and with which values. Lights made through the fixture are registered
 * with the light manager, Cull turns them into a CulledLightSet for one camera, and the tests read
 * the records by position, as these are sorted by group. Some tests swap the job queue to show
 * that the number of workers does not change the outcome. The last one leaves lights aside and
 * checks how renderer culling divides its lists into jobs.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "Runtime/Camera/SceneCulling.h"
#include "Runtime/Core/Math/Rotation.h"
#include "Runtime/Core/Threads/JobQueue.h"
#include "Runtime/Lighting/LightCulling.h"
#include "Runtime/Objects/ManagerSlots.h"
#include "Runtime/Player/QualitySettings.h"
#include "Tests/Runtime/Camera/FakeRenderer.h"
#include "Tests/Runtime/Lighting/LightingTestSupport.h"

namespace
{
// Adds an optional job queue to the light fixture. A test that calls UseWorkers gets its own
// queue, and the flag makes TearDown destroy it; the other tests run without asking for one.
class LightCullingTest : public LightTest
{
protected:
    void TearDown() override
    {
        // The workers go before the base class tears down, so no job can still be running when the
        // lights are removed.
        if (m_OwnsJobQueue)
            DestroyJobQueue();
        LightTest::TearDown();
    }
    void UseWorkers(int workers)
    {
        // A second call in the same test replaces the earlier queue, which lets one test loop over
        // several worker counts.
        if (m_OwnsJobQueue)
            DestroyJobQueue();
        // Guards against a queue somebody else created. A failed assert leaves only this helper,
        // not the calling test.
        ASSERT_FALSE(JobQueueExists());
        CreateJobQueue(workers);
        m_OwnsJobQueue = true;
    }
    CulledLightSet Cull(const SceneCullingParameters& camera)
    {
        CulledLightSet set(kMemCulling);
        CullLightsForCamera(GetLightManager(), camera, set);
        return set;
    }
    // A point on the far side of plane, depth beyond it, from a point inside the view.
    static Vector3f OutsidePlane(const Plane& plane, float depth)
    {
        // The plane normals point into the view, so walking against the normal leads out. If this
        // point lies 25 inside and depth is 3, it moves 28 and ends 3 beyond the plane. This needs
        // normals of unit length.
        const Vector3f inside(0.0f, 0.0f, 50.0f);
        return inside - plane.normal * (plane.GetDistanceToPoint(inside) + depth);
    }

    bool m_OwnsJobQueue = false;
};

size_t GroupSize(const CulledLightSet& set, int group) { return set.groupSizes[group]; }
} // namespace

// Each rejection changes one property of a light that otherwise qualifies. The second argument is
// the camera's layer mask.
TEST_F(LightCullingTest, CandidatesNeedIntensityShapeLayersAndNoBakedOnlyLightmapping)
{
    Light& light = NewLight(kLightPoint);
    EXPECT_TRUE(IsLightCandidate(light, 1u));
    light.SetIntensity(0.0009f);
    EXPECT_FALSE(IsLightCandidate(light, 1u));
    // The limit itself still counts: 0.001 passes where 0.0009 did not.
    light.SetIntensity(0.001f);
    EXPECT_TRUE(IsLightCandidate(light, 1u));
    light.SetCullingMask(2u);
    EXPECT_FALSE(IsLightCandidate(light, 1u));
    // Mask 2 shares no bit with 1, but it shares bit 1 with 3, and one common layer is enough.
    EXPECT_TRUE(IsLightCandidate(light, 3u));

    Light& spot = NewLight(kLightSpot);
    spot.SetSpotAngle(0.0009f);
    EXPECT_FALSE(IsLightCandidate(spot, 1u));
    // The angle is made valid again so that the short range alone causes the next rejection.
    spot.SetSpotAngle(20.0f);
    spot.SetRange(0.0009f);
    EXPECT_FALSE(IsLightCandidate(spot, 1u));

    Light& baked = NewLight(kLightDirectional);
    // With this flag set the mode decides: baked and realtime drop the light, and only mixed keeps
    // it. The second column of the table is the expected answer.
    baked.SetActuallyLightmapped(true);
    const int32_t modes[][2] = {{kLightmappingBaked, 0}, {kLightmappingRealtime, 0}, {kLightmappingMixed, 1}};
    for (const auto& mode : modes)
    {
        baked.SetLightmapping(mode[0]);
        EXPECT_EQ(mode[1] != 0, IsLightCandidate(baked, 1u)) << mode[0];
    }
    EXPECT_FALSE(IsLightCandidate(NewLight(kLightArea), 1u));
}

TEST_F(LightCullingTest, TheMainDirectionalLightIsTheBrightestShadowsCountSixteenTimesAndTiesGoToTheFirst)
{
    Light& first = NewLight(kLightDirectional);
    Light& second = NewLight(kLightDirectional);
    CulledLightSet set = Cull(LightTestCamera());
    ASSERT_EQ(2u, set.lights.size());
    // Both lights weigh the same here, so the one registered first wins.
    EXPECT_EQ(&first, set.lights[0].light);
    EXPECT_TRUE(set.hasMainLight);
    EXPECT_FALSE(set.directionalShadows);

    // Half the luminance, but shadowed: 0.5 × 16 beats 1.
    second.SetIntensity(0.5f);
    // The shadowed light weighs 8 against 1 and must move to the front, although it was registered
    // second.
    second.SetShadowType(1);
    set = Cull(LightTestCamera());
    ASSERT_EQ(2u, set.lights.size());
    EXPECT_EQ(&second, set.lights[0].light);
    EXPECT_EQ(&first, set.lights[1].light);
    EXPECT_TRUE(set.directionalShadows);
    EXPECT_EQ(2u, GroupSize(set, kDirectionalLights));
    // A directional light has no place on the screen, so its rectangle is the full viewport, given
    // as x, y, width and height.
    EXPECT_EQ(Vector4f(0, 0, 1, 1), set.lights[0].screenRect);
    EXPECT_TRUE(set.lights[0].castsShadows && set.lights[0].shadowsOnScreen);

    // Never the main light, but still a record.
    second.SetRenderMode(kLightRenderNotImportant);
    // With both lights marked not important there is no candidate left for the main light, yet the
    // group still counts two records.
    first.SetRenderMode(kLightRenderNotImportant);
    set = Cull(LightTestCamera());
    EXPECT_FALSE(set.hasMainLight);
    EXPECT_EQ(2u, GroupSize(set, kDirectionalLights));
    EXPECT_EQ(nullptr, FindBrightestDirectionalLight(false));
    first.SetRenderMode(kLightRenderAuto);
    // The second light is still marked not important, so the first is found although the second is
    // the shadowed one.
    EXPECT_EQ(&first, FindBrightestDirectionalLight(true));
}

// The lights are placed by their distance beyond one side plane, measured in ranges: up to two
// ranges outside they fade, farther out they get no record.
TEST_F(LightCullingTest, LightsJustOutsideTheViewFadeAndFartherOnesAreDropped)
{
    const SceneCullingParameters camera = LightTestCamera();
    const Plane& right = camera.cullingPlanes[1];
    const float range = 2.0f;
    Light& inside = NewLight(kLightPoint, Vector3f(0, 0, 20), Quaternionf::identity(), range);
    // The centre lies 3 beyond the plane with a range of 2, so the sphere ends 1 outside the view.
    // The expected fade of 0.5 fits a fall from 1 at one range to 0 at two: 2 - 3 / 2.
    Light& near = NewLight(kLightPoint, OutsidePlane(right, 1.5f * range), Quaternionf::identity(), range);
    // At 4.01 beyond the plane this light is just past two ranges, the nearest case that must be
    // dropped.
    NewLight(kLightPoint, OutsidePlane(right, 2.0f * range + 0.01f), Quaternionf::identity(), range);
    NewLight(kLightPoint, OutsidePlane(right, 5.0f * range), Quaternionf::identity(), range);

    CulledLightSet set = Cull(camera);
    ASSERT_EQ(2u, set.lights.size());
    EXPECT_EQ(1u, GroupSize(set, kOnScreenPointLights));
    EXPECT_EQ(1u, GroupSize(set, kOffScreenPointLights));
    const CulledLight& onScreen = set.lights[0];
    EXPECT_EQ(&inside, onScreen.light);
    EXPECT_EQ(1.0f, onScreen.fade);
    EXPECT_FALSE(onScreen.offScreen);
    EXPECT_TRUE(onScreen.shadowsOnScreen);
    // A sphere of radius 2 at depth 20 with a 60 degree view: about a tenth of the viewport, centred.
    EXPECT_NEAR(0.5f, onScreen.screenRect.x + onScreen.screenRect.z * 0.5f, 1e-4f);
    EXPECT_NEAR(0.5f, onScreen.screenRect.y + onScreen.screenRect.w * 0.5f, 1e-4f);
    // At depth 20 half the view is 20 × tan 30° ≈ 11.5 high, so in a square viewport the sphere
    // covers about 2 / 11.5 ≈ 0.17, between the two limits.
    EXPECT_GT(onScreen.screenRect.z, 0.1f);
    EXPECT_LT(onScreen.screenRect.z, 0.25f);

    const CulledLight& offScreen = set.lights[1];
    EXPECT_EQ(&near, offScreen.light);
    EXPECT_NEAR(0.5f, offScreen.fade, 1e-4f);
    EXPECT_TRUE(offScreen.offScreen);
    EXPECT_FALSE(offScreen.shadowsOnScreen);
    // A light kept only for its fade covers no part of the viewport, hence the empty rectangle.
    EXPECT_EQ(Vector4f(0, 0, 0, 0), offScreen.screenRect);
}

TEST_F(LightCullingTest, RecordsComeInGroupOrderWithBoundsRectanglesInsideTheViewportAndClipFlags)
{
    // Looking along +z from the origin: a spot pointing at the camera, a point light reaching past the
    // left edge and behind the camera, and a spot light far away.
    Light& point = NewLight(kLightPoint, Vector3f(-8, 0, 2), Quaternionf::identity(), 6.0f);
    // Half a turn about y makes the spot face -z, so its range of 20 reaches from depth 30 back to
    // 10.
    Light& spot = NewLight(kLightSpot, Vector3f(0, 0, 30), EulerToQuaternion(Vector3f(0, 3.14159265f, 0)), 20.0f);
    Light& directional = NewLight(kLightDirectional);
    CulledLightSet set = Cull(LightTestCamera(Vector3f(0, 0, 0), 100.0f));
    // The lights were registered as point, spot, directional, and the records come out in the
    // reverse order: the group decides, not the registration.
    ASSERT_EQ(3u, set.lights.size());
    EXPECT_EQ(&directional, set.lights[0].light);
    EXPECT_EQ(&spot, set.lights[1].light);
    EXPECT_EQ(&point, set.lights[2].light);
    EXPECT_EQ(1u, GroupSize(set, kOnScreenSpotLights));
    EXPECT_EQ(1u, GroupSize(set, kOnScreenPointLights));
    for (size_t i = 1; i < 3; ++i)
    {
        const Vector4f& rect = set.lights[i].screenRect;
        EXPECT_GE(rect.x, 0.0f) << i;
        EXPECT_GE(rect.y, 0.0f) << i;
        // The right and top edges are sums of two floats and may land slightly above 1, hence the
        // tolerance that the left and bottom edges do without.
        EXPECT_LE(rect.x + rect.z, 1.0f + 1e-6f) << i;
        EXPECT_LE(rect.y + rect.w, 1.0f + 1e-6f) << i;
    }
    // The point light reaches past the left edge: its rectangle starts there.
    EXPECT_EQ(0.0f, set.lights[2].screenRect.x);
    // The sphere spans z from -4 to 8, so it crosses the near plane and stays well short of the
    // far one.
    EXPECT_TRUE(set.lights[2].intersectsNear);
    EXPECT_FALSE(set.lights[2].intersectsFar);
    EXPECT_EQ(Vector3f(-8, 0, 2), set.lights[2].bounds.m_Center);
    EXPECT_EQ(Vector3f(6, 6, 6), set.lights[2].bounds.m_Extent);
    // The spot's cone runs from depth 30 to 10; its bounds hold the apex and the base.
    EXPECT_FALSE(set.lights[1].intersectsNear);
    // The cone's depths 10 and 30 give the centre (10 + 30) / 2 = 20 and the half size 10.
    EXPECT_NEAR(20.0f, set.lights[1].bounds.m_Center.z, 1e-3f);
    EXPECT_NEAR(10.0f, set.lights[1].bounds.m_Extent.z, 1e-3f);
    // Indices count the spot and point candidates in registration order.
    EXPECT_EQ(0, set.lights[2].index);
    EXPECT_EQ(1, set.lights[1].index);
}

TEST_F(LightCullingTest, ShadowsAreVisibleWithinTheShadowDistanceAndMixedLightsWithoutThemLeaveTheScreen)
{
    Light& close = NewLight(kLightPoint, Vector3f(0, 0, 20), Quaternionf::identity(), 2.0f);
    Light& far = NewLight(kLightPoint, Vector3f(0, 0, 400), Quaternionf::identity(), 2.0f);
    // Being lightmapped in mixed mode is what takes this light off the screen once it is too far
    // away for shadows. It keeps its record, but with an empty rectangle.
    far.SetActuallyLightmapped(true);
    far.SetLightmapping(kLightmappingMixed);
    CulledLightSet set = Cull(LightTestCamera());
    ASSERT_EQ(2u, set.lights.size());
    EXPECT_EQ(&close, set.lights[0].light);
    EXPECT_TRUE(set.lights[0].castsShadows);
    EXPECT_EQ(&far, set.lights[1].light);
    EXPECT_EQ(1, set.lights[1].bakeState);
    EXPECT_FALSE(set.lights[1].castsShadows);
    EXPECT_FALSE(set.lights[1].shadowsOnScreen);
    EXPECT_EQ(Vector4f(0, 0, 0, 0), set.lights[1].screenRect);
}

// The first set, made with no workers, is the reference for the other two.
TEST_F(LightCullingTest, AnyWorkerCountGivesTheSameRecords)
{
    // Lights scattered around the camera, some in front, some beside or behind it.
    for (int i = 0; i < 300; ++i)
    {
        const float angle = float(i) * 0.7f;
        // The position follows from the index alone, so the scene is the same in each run. The
        // distances repeat after 40 and 50 lights, the heights run from -3 to 3, and the ranges
        // below go from 1 to 5.
        const Vector3f position(std::cos(angle) * float(i % 40), float(i % 7) - 3.0f, std::sin(angle) * float(i % 50));
        Light& light = NewLight(i % 3 == 0 ? kLightSpot : kLightPoint, position,
                                EulerToQuaternion(Vector3f(0, angle, 0)), 1.0f + float(i % 5));
        light.SetShadowType(i % 2);
    }
    std::vector<CulledLightSet> sets;
    for (int workers : {0, 2, 8})
    {
        UseWorkers(workers);
        sets.push_back(Cull(LightTestCamera()));
    }
    // Without enough records, and some faded ones among them, the comparison below could pass
    // while proving little.
    ASSERT_GT(sets[0].lights.size(), 30u);
    ASSERT_GT(GroupSize(sets[0], kOffScreenPointLights), 0u);
    for (size_t s = 1; s < sets.size(); ++s)
    {
        ASSERT_EQ(sets[0].lights.size(), sets[s].lights.size());
        for (int g = 0; g < kCulledLightGroupCount; ++g)
            EXPECT_EQ(GroupSize(sets[0], g), GroupSize(sets[s], g));
        for (size_t i = 0; i < sets[0].lights.size(); ++i)
        {
            // Records are compared by position and floats exactly, so jobs may change neither the
            // order nor a single rounding.
            EXPECT_EQ(sets[0].lights[i].light, sets[s].lights[i].light) << i;
            EXPECT_EQ(sets[0].lights[i].fade, sets[s].lights[i].fade) << i;
            EXPECT_EQ(sets[0].lights[i].screenRect, sets[s].lights[i].screenRect) << i;
        }
    }
}

TEST_F(LightCullingTest, TheCameraCullFillsItsLightSetAndCreatesShadowLinksThroughTheServices)
{
    Camera& camera = NewCamera("Main");
    {
        // The inner scope ends these results before the lights exist, so the second cull starts
        // with fresh ones.
        CullResults results;
        camera.Cull(results);
        // The cull may leave work running in jobs; the light set is read only after the fences are
        // done.
        results.SyncFences();
        EXPECT_TRUE(results.culledLights.lights.empty());
        EXPECT_FALSE(results.culledLights.hasMainLight);
    }
    Light& sun = NewLight(kLightDirectional);
    sun.SetShadowType(1);
    NewLight(kLightPoint, Vector3f(0, 0, 10), Quaternionf::identity(), 3.0f);
    CullResults results;
    camera.Cull(results);
    results.SyncFences();
    ASSERT_EQ(2u, results.culledLights.lights.size());
    EXPECT_EQ(&sun, results.culledLights.lights[0].light);
    EXPECT_TRUE(results.culledLights.hasMainLight);
    EXPECT_TRUE(results.culledLights.directionalShadows);
    // The shadow link is made during the camera's cull, not by the test, so a non-null pointer
    // shows that this step ran.
    EXPECT_NE(nullptr, results.culledLights.lights[0].shadowedLight);
    EXPECT_EQ(1u, results.culledLights.groupSizes[kOnScreenPointLights]);
}

// All boxes lie in view, so the visible counts must equal the input counts and only the division
// into jobs is of interest.
TEST_F(LightCullingTest, RendererCullingSplitsListsIntoRangesOfAtLeast256Nodes)
{
    UseWorkers(2);
    static FakeRenderer s_Renderer;
    std::vector<SceneNode> nodes(1000);
    std::vector<AABB> bounds(1000, AABB(Vector3f(0, 0, 10), Vector3f(1, 1, 1)));
    for (SceneNode& node : nodes)
    {
        node = SceneNode{};
        node.renderer = &s_Renderer;
        node.scratchIndex = -1;
    }
    CullResults results;
    SceneCullingParameters& parameters = results.sceneCullParameters;
    parameters = LightTestCamera();
    // The planes are prepared before scheduling, since the jobs test the boxes against them.
    PrepareCullingPlanes(parameters);
    parameters.cullingOutput = &results.cullingOutput;
    parameters.renderers[kCullSourceDynamicScene] = RendererCullData{bounds.data(), nodes.data(), nodes.size()};
    // The second list reuses the first 100 nodes and boxes, so both lists read the same arrays at
    // once.
    parameters.renderers[kCullSourceSceneIntermediate] = RendererCullData{bounds.data(), nodes.data(), 100};
    std::vector<int32_t> dynamicIndices(1000), intermediateIndices(100);
    // The output lists point into the test's vectors, with size 0 and a capacity for the case that
    // all nodes are visible.
    results.cullingOutput.visible[kCullSourceDynamicScene] = IndexList{dynamicIndices.data(), 0, 1000};
    results.cullingOutput.visible[kCullSourceSceneIntermediate] = IndexList{intermediateIndices.data(), 0, 100};
    ScheduleRendererCulling(parameters, results);
    SyncFence(results.rendererCullingFence);
    // ceil(1000 / 256) ranges for the big list, one for the small one, none for the empty ones.
    EXPECT_EQ(5, results.rendererCullingJobs.jobCount);
    // The list was cut into 4 ranges, so a size of 1000 means that their partial results were
    // joined again.
    EXPECT_EQ(1000, results.cullingOutput.visible[kCullSourceDynamicScene].size);
    EXPECT_EQ(100, results.cullingOutput.visible[kCullSourceSceneIntermediate].size);
    // With all nodes visible the list holds each index at its own position; a gap or overlap
    // between ranges would move the last one.
    EXPECT_EQ(999, dynamicIndices[999]);
    // The vectors are declared after results and die first, so the borrowed pointers are taken out
    // before results is destroyed.
    results.cullingOutput.visible[kCullSourceDynamicScene] = IndexList{nullptr, 0, 0};
    results.cullingOutput.visible[kCullSourceSceneIntermediate] = IndexList{nullptr, 0, 0};
}
