/*
 * Checks how LODGroupManager turns screen heights into distance thresholds, picks levels for a
 * camera and fades between them. ComputeCameraLOD returns masks and fades indexed by group, where
 * bit n stands for level n and the bit after the last level means culled. Time comes from a fake
 * clock, so fades, reuse of a selection and expiry of camera states can be stepped exactly. The
 * tests at the end cover the free functions that give a single renderer its fade and its level
 * mask, and the global manager.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "Runtime/Camera/LODGroupManager.h"
#include "Tests/Support/ConsoleCapture.h"

namespace
{
double s_Now = 100.0;
double TestClock() { return s_Now; }

// Heights and fade widths of one group; the list must outlive the manager's record of it.
LODLevelList MakeLevels(std::initializer_list<float> heights, LODFadeMode mode = kLODFadeNone,
                        std::initializer_list<float> widths = {}, bool animate = false)
{
    LODLevelList levels(kMemRenderer);
    int i = 0;
    for (float height : heights)
        levels.screenRelativeHeight[i++] = height;
    // The heights alone set the level count. Widths may be fewer, and the levels without one keep
    // the list's initial width.
    levels.levelCount = i;
    i = 0;
    for (float width : widths)
        levels.fadeTransitionWidth[i++] = width;
    levels.fadeMode = mode;
    levels.animateCrossFading = animate ? 1 : 0;
    return levels;
}

// A perspective camera on the z axis whose view size s is exactly 2: 2 tan(45 degrees) rounds to 2 in
// float, so sqrt(r) = 2 x distance.
LODParameters PerspectiveAt(float z)
{
    // The leading 0 marks a perspective camera, and 90 degrees gives the half angle of 45 that the
    // factor of 2 relies on.
    return LODParameters{0, Vector3f(0, 0, z), 90.0f, 0.0f, 480};
}

class LODGroupManagerTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // Replaced before the first cull, so no camera state is ever stamped with real time.
        manager.SetClock(&TestClock);
        s_Now = 100.0;
    }

    // One cull 0.1 s after the last.
    CameraLODData Cull(const LODParameters& parameters, const void* camera = &kCamera)
    {
        // The clock moves by the same 0.1 s that is passed as frame time. It also takes the cull
        // past the one millisecond in which an earlier selection would be reused.
        s_Now += 0.1;
        return manager.ComputeCameraLOD(parameters, camera, 0.1f);
    }

    // Only the address matters: the manager uses it as the camera's identity.
    static constexpr int kCamera = 0;
    LODGroupManager manager{kMemRenderer};
};

TEST_F(LODGroupManagerTest, ANewManagerHoldsOnlyTheEmptyGroup)
{
    // Index 0 is the empty group, so the first group a test adds gets index 1.
    EXPECT_EQ(1, manager.GetGroupCount());
    EXPECT_EQ(1.0f, manager.GetLODBias());
    EXPECT_EQ(0, manager.GetMaximumLODLevel());
    EXPECT_EQ(0.5f, manager.GetCrossFadeTime());
    // Index 0 belongs to the global manager, and a manager made by a test gets a higher one.
    EXPECT_EQ(0, GetLODManager().GetManagerIndex());
    EXPECT_GT(manager.GetManagerIndex(), 0);
}

TEST_F(LODGroupManagerTest, RecordsTransitionValuesAndFadeParametersByBitPattern)
{
    struct Case
    {
        const char* name;
        LODLevelList levels;
        // Compared as bits because a float comparison cannot tell 0 from -0 and never matches a
        // NaN. Entries left out of a case are 0.
        uint32_t fadeBits[4];
    };
    // Bands: value 1 - 1 / (height + width x (previous height - height)).
    const float bandLevel1 = 1.0f / 0.25f - 1.0f / (0.25f + 0.5f * (0.5f - 0.25f));
    // For the band on level 1: the height 0.25 gives 4, and 0.25 + 0.5 x 0.25 = 0.375 gives about
    // 2.667, so the band is about 1.333 wide. The width 0.000001 on level 2 is so small that it is
    // recorded as no band. In interpolation mode the last level is the exception: it takes a band
    // or the animated marker, while the levels before it get the interpolation marker.
    const Case cases[] = {
        {"no fade", MakeLevels({0.5f, 0.25f, 0.1f}), {0, 0, 0}},
        {"bands", MakeLevels({0.5f, 0.25f, 0.1f}, kLODFadeCrossFade, {0.0f, 0.5f, 0.000001f}),
         {0, FloatBits(bandLevel1), 0}},
        {"animated", MakeLevels({0.5f, 0.25f, 0.1f}, kLODFadeCrossFade, {}, true),
         {kLODFadeAnimatedBits, kLODFadeAnimatedAfterAnimatedBits, kLODFadeAnimatedAfterAnimatedBits}},
        {"interpolation", MakeLevels({0.5f, 0.25f, 0.1f}, kLODFadeInterpolation, {0, 0, 0.5f}),
         {kLODFadeInterpolationBits, kLODFadeInterpolationBits,
          FloatBits(1.0f / 0.1f - 1.0f / (0.1f + 0.5f * (0.25f - 0.1f)))}},
        {"interpolation animated", MakeLevels({0.5f, 0.25f, 0.1f}, kLODFadeInterpolation, {}, true),
         {kLODFadeInterpolationBits, kLODFadeInterpolationBits, kLODFadeAnimatedBits}},
        {"interpolation, one level", MakeLevels({0.5f}, kLODFadeInterpolation, {}, true), {kLODFadeAnimatedBits}},
    };
    for (const Case& c : cases)
    {
        const int index = manager.AddLODGroup(c.levels, Vector3f(1, 2, 3), 1.0f);
        const LODGroupData& group = manager.GetGroup(index);
        EXPECT_EQ(c.levels.levelCount, group.lodCount) << c.name;
        for (int i = 0; i < c.levels.levelCount; ++i)
        {
            // The value is world size / height, and the world size is 1 here: 0.5, 0.25 and 0.1
            // become 2, 4 and 10.
            EXPECT_EQ(1.0f / c.levels.screenRelativeHeight[i], group.transition[i]) << c.name << i;
            EXPECT_EQ(c.fadeBits[i], FloatBits(group.fade[i])) << c.name << " level " << i;
        }
        const float largest = group.transition[c.levels.levelCount - 1];
        // The largest value is kept squared, 10 x 10 = 100 for three levels.
        EXPECT_EQ(largest * largest, group.maxDistanceSqr) << c.name;
        EXPECT_EQ(0, group.forcedMask);
    }
    // A group without size fades nowhere.
    LODLevelList levels = MakeLevels({0.5f, 0.25f}, kLODFadeInterpolation, {}, true);
    // A world size of 0 makes each threshold 0, so there is no range to fade across. This wins
    // over both the interpolation and the animation asked for.
    const LODGroupData& tiny = manager.GetGroup(manager.AddLODGroup(levels, Vector3f(0, 0, 0), 0.0f));
    EXPECT_EQ(0u, FloatBits(tiny.fade[0]));
    EXPECT_EQ(0u, FloatBits(tiny.fade[1]));
}

TEST_F(LODGroupManagerTest, AListOfMoreThanEightLevelsIsCutToEight)
{
    LODLevelList levels = MakeLevels({0.9f, 0.8f, 0.7f, 0.6f, 0.5f, 0.4f, 0.3f, 0.2f});
    // Set by hand, since only eight heights are filled in.
    levels.levelCount = 12;
    ConsoleCapture console;
    const LODGroupData& group = manager.GetGroup(manager.AddLODGroup(levels, Vector3f(0, 0, 0), 1.0f));
    EXPECT_EQ(8, group.lodCount);
    EXPECT_NE(std::string::npos, console.Text().find("LOD group with 12 levels"));
    EXPECT_EQ(group.transition[7] * group.transition[7], group.maxDistanceSqr);
    // sqrt(r) is 200, far past the last value of 1 / 0.2 = 5. The culled bit would be 1 << 8 =
    // 256, which an 8-bit mask cannot hold, so the mask is 0.
    EXPECT_EQ(0, Cull(PerspectiveAt(100.0f)).masks[1]); // culled: the bit above level 7 is outside 8 bits
}

TEST_F(LODGroupManagerTest, AnimatedMarkersAreRecognisedOnlyByTheirBits)
{
    EXPECT_TRUE(IsAnimatedLODFade(FloatFromBits(kLODFadeAnimatedBits)));
    EXPECT_TRUE(IsAnimatedLODFade(FloatFromBits(kLODFadeAnimatedAfterAnimatedBits)));
    // -0 equals 0 as a float but has its sign bit set, so the check has to look at the whole
    // pattern and not just the sign or the value.
    EXPECT_FALSE(IsAnimatedLODFade(-0.0f));
    EXPECT_FALSE(IsAnimatedLODFade(0.0f));
    EXPECT_FALSE(IsAnimatedLODFade(FloatFromBits(0x80000005u)));
}

TEST_F(LODGroupManagerTest, DistanceChoosesTheFirstLevelWhoseThresholdIsNotPassed)
{
    // Values 2, 4, 10 with world size 1; sqrt(r) = 2 x distance.
    LODLevelList levels = MakeLevels({0.5f, 0.25f, 0.1f});
    const int group = manager.AddLODGroup(levels, Vector3f(0, 0, 0), 1.0f);
    struct Case
    {
        float distance;
        uint8_t mask;
    };
    // Traced: 0.9 gives 1.8, below 2, so level 0. 1.5 gives 3, so level 1. 4.9 gives 9.8, so level
    // 2. 5.5 gives 11, past the last value, so bit 3 is set: culled.
    const Case cases[] = {{0.0f, 1}, {0.9f, 1}, {1.5f, 2}, {4.9f, 4}, {5.5f, 8}, {100.0f, 8}};
    for (const Case& c : cases)
    {
        const CameraLODData data = Cull(PerspectiveAt(c.distance));
        // The count includes the empty group at index 0.
        ASSERT_EQ(2u, data.count);
        EXPECT_EQ(c.mask, data.masks[group]) << c.distance;
        EXPECT_EQ(0.0f, data.fades[group]);
        EXPECT_EQ(0.0f, data.fades[0]);
    }
}

TEST_F(LODGroupManagerTest, MaximumLODLevelSkipsTheFinerLevels)
{
    LODLevelList levels = MakeLevels({0.5f, 0.25f, 0.1f, 0.05f});
    const int group = manager.AddLODGroup(levels, Vector3f(0, 0, 0), 1.0f);
    // The values are 2, 4, 10 and 20. Distances 0 and 1.5 would pick levels 0 and 1 but are held
    // at level 2, mask 4. Distance 6 gives 12, past 10, so level 3 is chosen as usual.
    manager.SetMaximumLODLevel(2);
    EXPECT_EQ(4, Cull(PerspectiveAt(0.0f)).masks[group]);
    EXPECT_EQ(4, Cull(PerspectiveAt(1.5f)).masks[group]);
    EXPECT_EQ(8, Cull(PerspectiveAt(6.0f)).masks[group]);
}

TEST_F(LODGroupManagerTest, BiasKeepsDetailToTwiceTheDistance)
{
    LODLevelList levels = MakeLevels({0.5f, 0.25f});
    const int group = manager.AddLODGroup(levels, Vector3f(0, 0, 0), 1.0f);
    EXPECT_EQ(2, Cull(PerspectiveAt(1.5f)).masks[group]);
    // A bias of 2 halves the distance that is compared. At 1.5 the 3 becomes 1.5, below 2, so
    // level 0 returns. At 3.8 it is 3.8, still under 4, and at 4.2 it is 4.2, so the group is
    // culled.
    manager.SetLODBias(2.0f);
    EXPECT_EQ(1, Cull(PerspectiveAt(1.5f)).masks[group]);
    EXPECT_EQ(2, Cull(PerspectiveAt(1.9f * 2.0f)).masks[group]);
    EXPECT_EQ(4, Cull(PerspectiveAt(2.1f * 2.0f)).masks[group]);
}

TEST_F(LODGroupManagerTest, FadeBandCrossFadesBeforeTheThreshold)
{
    // World size 10, heights 2 and 1: values 5 and 10; a band of 0.25 on level 1 is 2 units wide.
    LODLevelList levels = MakeLevels({2.0f, 1.0f}, kLODFadeCrossFade, {0.0f, 0.25f});
    const int group = manager.AddLODGroup(levels, Vector3f(0, 0, 0), 10.0f);
    // 10 / 1 - 10 / (1 + 0.25 x (2 - 1)) = 10 - 8 = 2, so the band runs from 8 to 10.
    ASSERT_EQ(2.0f, manager.GetGroup(group).fade[1]);

    CameraLODData data = Cull(PerspectiveAt(4.5f)); // sqrt(r) = 9
    // 9 lies halfway through the band, (10 - 9) / 2 = 0.5. Level 1 is the last level, so its
    // partner is the culled bit 4 and the group fades out to nothing.
    EXPECT_EQ(2 | 4, data.masks[group]);
    EXPECT_NEAR(0.5f, data.fades[group], 1e-5f);
    data = Cull(PerspectiveAt(3.5f)); // sqrt(r) = 7
    // 7 is short of the band's start at 8, so a single level shows and the fade is 0.
    EXPECT_EQ(2, data.masks[group]);
    EXPECT_EQ(0.0f, data.fades[group]);
}

TEST_F(LODGroupManagerTest, InterpolationFadeRunsAcrossTheLevelsRange)
{
    // World size 1, values 2, 4, 10; levels 0 and 1 interpolate.
    LODLevelList levels = MakeLevels({0.5f, 0.25f, 0.1f}, kLODFadeInterpolation);
    const int group = manager.AddLODGroup(levels, Vector3f(0, 0, 0), 1.0f);
    CameraLODData data = Cull(PerspectiveAt(0.75f)); // sqrt(r) = 1.5: level 0, from the world size 1 to 2
    // Only one bit is set: an interpolation fade runs inside a level, not between two. 1.5 is
    // halfway from 1 to 2.
    EXPECT_EQ(1, data.masks[group]);
    EXPECT_NEAR(0.5f, data.fades[group], 1e-5f);
    data = Cull(PerspectiveAt(1.5f)); // sqrt(r) = 3: level 1, from 2 to 4
    EXPECT_EQ(2, data.masks[group]);
    EXPECT_NEAR(0.5f, data.fades[group], 1e-5f);
}

TEST_F(LODGroupManagerTest, OrthographicCamerasUseTheViewSizeAlone)
{
    LODLevelList levels = MakeLevels({0.5f, 0.25f}); // values 2 and 4
    const int group = manager.AddLODGroup(levels, Vector3f(0, 0, 0), 1.0f);
    // The camera is 500 units away, which would cull the group in each case if distance counted.
    // Here r is twice the size: 0.5 gives 1.
    const auto ortho = [](float size) { return LODParameters{1, Vector3f(0, 0, 500), 60.0f, size, 480}; };
    EXPECT_EQ(1, Cull(ortho(0.5f)).masks[group]); // r = 1
    EXPECT_EQ(2, Cull(ortho(1.5f)).masks[group]); // r = 3
    EXPECT_EQ(4, Cull(ortho(3.0f)).masks[group]); // r = 6: past the last level, culled
}

TEST_F(LODGroupManagerTest, ForcedMaskWins)
{
    LODLevelList levels = MakeLevels({0.5f, 0.25f});
    const int group = manager.AddLODGroup(levels, Vector3f(0, 0, 0), 1.0f);
    // Mask 2 is level 1. By distance the first cull would choose level 0 and the second would cull
    // the group.
    manager.SetForcedMask(group, 2);
    EXPECT_EQ(2, Cull(PerspectiveAt(0.0f)).masks[group]);
    EXPECT_EQ(2, Cull(PerspectiveAt(50.0f)).masks[group]);
}

// With a cross-fade time of 0.5 s and frames of 0.1 s each cull steps the fade by 0.2f. Counting the
// culls after the one that starts the change: a fade that runs up from 0 ends on the 5th, one that runs
// down from 1 on the 6th, because 1 - 5 x 0.2f lands just above 0 in float.
TEST_F(LODGroupManagerTest, AnimatedCrossFadeTakesItsCullsToComplete)
{
    // No widths are given, because an animated fade depends on time and not on distance.
    LODLevelList levels = MakeLevels({0.5f, 0.25f}, kLODFadeCrossFade, {}, true); // values 2 and 4
    const int group = manager.AddLODGroup(levels, Vector3f(0, 0, 0), 1.0f);
    // The first cull of a camera has no earlier selection to fade from, so it settles at once.
    ASSERT_EQ(1, Cull(PerspectiveAt(0.5f)).masks[group]);

    // To the coarser level.
    CameraLODData data = Cull(PerspectiveAt(1.5f));
    EXPECT_EQ(1 | 2, data.masks[group]);
    // The fade is the weight of the finer of the two levels. Going coarser it starts at 1 and
    // falls, and the cull that starts the change does not step it yet.
    EXPECT_EQ(1.0f, data.fades[group]);
    int culls = 0;
    do
    {
        data = Cull(PerspectiveAt(1.5f));
        ++culls;
    } while (data.masks[group] != 2 && culls < 20);
    EXPECT_EQ(6, culls);
    // Once a single level is left the fade reads 0, whichever direction it ran.
    EXPECT_EQ(0.0f, data.fades[group]);

    // Back to the finer level.
    data = Cull(PerspectiveAt(0.5f));
    EXPECT_EQ(1 | 2, data.masks[group]);
    // The same pair of levels, but now the finer one comes in, so its weight starts at 0 and
    // rises.
    EXPECT_EQ(0.0f, data.fades[group]);
    culls = 0;
    do
    {
        data = Cull(PerspectiveAt(0.5f));
        ++culls;
        if (culls == 4)
        {
            // Four steps of 0.2 after the starting cull.
            EXPECT_NEAR(0.8f, data.fades[group], 1e-6f);
        }
    } while (data.masks[group] != 1 && culls < 20);
    EXPECT_EQ(5, culls);
    EXPECT_EQ(0.0f, data.fades[group]);
}

TEST_F(LODGroupManagerTest, AnimatedLastLevelFadesOutBeforeTheGroupIsCulled)
{
    LODLevelList levels = MakeLevels({0.5f, 0.25f}, kLODFadeCrossFade, {}, true);
    const int group = manager.AddLODGroup(levels, Vector3f(0, 0, 0), 1.0f);
    // Enters level 1 directly. The culls that follow leave no fade running when the distance
    // changes.
    Cull(PerspectiveAt(1.5f));
    for (int i = 0; i < 10; ++i)
        Cull(PerspectiveAt(1.5f)); // settled on level 1
    CameraLODData data = Cull(PerspectiveAt(50.0f));
    // At 50 sqrt(r) is 100, past the last value 4. Level 1 stays in the mask next to the culled
    // bit until its fade has run down.
    EXPECT_EQ(2 | 4, data.masks[group]);
    EXPECT_EQ(1.0f, data.fades[group]);
    int culls = 0;
    while (data.masks[group] != 4 && culls < 20)
    {
        data = Cull(PerspectiveAt(50.0f));
        ++culls;
    }
    // Six again, since this fade also runs down from 1.
    EXPECT_EQ(6, culls);
}

TEST_F(LODGroupManagerTest, ASecondCullWithinAMillisecondReusesTheSelection)
{
    LODLevelList levels = MakeLevels({0.5f, 0.25f}, kLODFadeCrossFade, {}, true);
    const int group = manager.AddLODGroup(levels, Vector3f(0, 0, 0), 1.0f);
    Cull(PerspectiveAt(0.5f));
    const CameraLODData first = Cull(PerspectiveAt(1.5f));
    // Read out before the second cull, so the comparison holds even if both results refer to the
    // same storage.
    const uint8_t mask = first.masks[group];
    const float fade = first.fades[group];
    s_Now += 0.0005;
    // Calls the manager directly because the helper would move the clock by 0.1 s. Distance 0
    // would choose level 0, so an unchanged mask proves that nothing was selected again.
    const CameraLODData second = manager.ComputeCameraLOD(PerspectiveAt(0.0f), &kCamera, 0.1f);
    EXPECT_EQ(mask, second.masks[group]);
    EXPECT_EQ(fade, second.fades[group]);
}

TEST_F(LODGroupManagerTest, CameraStatesFollowTheGroupsAndExpire)
{
    LODLevelList levels = MakeLevels({0.5f});
    manager.AddLODGroup(levels, Vector3f(0, 0, 0), 1.0f);
    // Another address serves as a second camera.
    const int other = 1;
    Cull(PerspectiveAt(0.0f));
    Cull(PerspectiveAt(0.0f), &other);
    EXPECT_EQ(2, manager.GetCameraStateCount());
    // The camera states already exist at this point, so they have to grow when they are next used
    // with the new group.
    const int added = manager.AddLODGroup(levels, Vector3f(0, 0, 0), 1.0f);
    CameraLODData data = manager.ComputeCameraLOD(PerspectiveAt(0.0f), &other, 0.1f);
    EXPECT_EQ(3u, data.count);
    EXPECT_EQ(0, data.masks[added]); // appended as 0, not yet selected (within the millisecond)

    manager.RemoveCamera(&other);
    EXPECT_EQ(1, manager.GetCameraStateCount());
    s_Now += 0.39; // the remaining camera last selected 0.49 s ago
    manager.RemoveExpiredCameraStates();
    EXPECT_EQ(1, manager.GetCameraStateCount());
    // Now 0.51 s have passed, so the lifetime lies between 0.49 and 0.51 s. States go only when
    // RemoveExpiredCameraStates is called.
    s_Now += 0.02;
    manager.RemoveExpiredCameraStates();
    EXPECT_EQ(0, manager.GetCameraStateCount());

    Cull(PerspectiveAt(0.0f));
    manager.Clear();
    EXPECT_EQ(1, manager.GetGroupCount());
    // Same camera and no time passed: a state kept from before Clear would still count the old
    // groups. Only the empty group may be left.
    EXPECT_EQ(1u, manager.ComputeCameraLOD(PerspectiveAt(0.0f), &kCamera, 0.1f).count);
}

TEST(LODFade, ComputeLODFade)
{
    struct Case
    {
        uint8_t groupMask;
        float groupFade;
        uint32_t rendererMask;
        float expected;
    };
    // With two levels the fade belongs to the lower one and the other gets the rest: 0.3 and 0.7.
    // Results stay within 0.0001 and 0.9999, so a renderer in mid-fade never gets 0, the value for
    // one that is in both levels. At exactly 0.5 the two sides are moved apart by 0.0001 each.
    const Case cases[] = {
        {2, 0.25f, 2, -0.25f},          // one level: interpolation fades are handed on negated
        {2, -0.5f, 2, 0.0f},            //
        {2 | 4, 0.3f, 2 | 4, 0.0f},     // the renderer is in both levels
        {2 | 4, 0.3f, 2, 0.3f},         // the lower level
        {2 | 4, 0.3f, 4, 0.7f},         // the other level
        {2 | 4, 0.5f, 2, 0.4999f},      // at one half the two sides still differ
        {2 | 4, 0.5f, 4, 0.5001f},      //
        {2 | 4, 0.8f, 2, 0.8f},         //
        {2 | 4, 0.8f, 4, 0.2f},         //
        {2 | 4, 0.0f, 2, 0.0001f},      //
        {2 | 4, 0.0f, 4, 0.9999f},      //
        {2 | 4, 1.0f, 2, 0.9999f},      //
        {2 | 4, 1.0f, 4, 0.0001f},      //
    };
    for (const Case& c : cases)
    {
        // The group under test is index 1, as index 0 is the empty group.
        const uint8_t masks[2] = {0, c.groupMask};
        const float fades[2] = {0.0f, c.groupFade};
        // The tolerance is a hundredth of the 0.0001 offsets, so those are really checked.
        EXPECT_NEAR(c.expected, ComputeLODFade(1, c.rendererMask, masks, fades), 1e-6f)
            << int(c.groupMask) << " " << c.groupFade << " " << c.rendererMask;
    }
}

TEST(LODMembership, MaskOfTheLevelsThatListTheRenderer)
{
    LODLevelList levels = MakeLevels({0.5f, 0.25f, 0.1f});
    levels.groupIndex = 7;
    levels.entries.push_back({-20, 0});
    levels.entries.push_back({-22, 1});
    // Renderer -20 is listed under levels 0 and 2, so its mask is 1 | 4 = 5. A renderer can belong
    // to several levels.
    levels.entries.push_back({-20, 2});
    const LODMembership membership = GetRendererLODMembership(levels, -20);
    EXPECT_EQ(7, membership.groupIndex);
    EXPECT_EQ(1u | 4u, membership.mask);
    // A renderer the list does not name gets mask 0, not an error.
    EXPECT_EQ(0u, GetRendererLODMembership(levels, -99).mask);
}

TEST(LODManagers, QualityValuesReachTheGlobalManager)
{
    LODGroupManager& global = GetLODManager();
    SetGlobalLODBias(2.5f);
    SetGlobalMaximumLODLevel(3);
    EXPECT_EQ(2.5f, global.GetLODBias());
    EXPECT_EQ(3, global.GetMaximumLODLevel());
    // The global manager is shared by the whole test program, so the values a new manager starts
    // with are put back.
    SetGlobalLODBias(1.0f);
    SetGlobalMaximumLODLevel(0);
}

TEST(LODManagers, CollectLODManagersPutsTheGlobalManagerFirst)
{
    dynamic_array<LODGroupManager*> managers(kMemRenderer);
    CollectLODManagers(nullptr, managers, 0);
    ASSERT_GE(managers.size(), 1u);
    EXPECT_EQ(&GetLODManager(), managers[0]);
    // The list may be longer than one entry, with null in the further places, so code that walks
    // it has to skip nulls.
    for (size_t i = 1; i < managers.size(); ++i)
        EXPECT_EQ(nullptr, managers[i]);
}
} // namespace
