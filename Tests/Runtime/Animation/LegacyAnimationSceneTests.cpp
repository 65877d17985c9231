// A small scene driven through the player's time manager and the legacy-animation hook: a cube bobs
// and turns under an Animation that cross-fades to a second clip at a fixed frame, frame time 0.02.
// Its poses at fixed frames are golden values and the same on every run.
#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "Runtime/Animation/Animation.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Player/TimeManager.h"
#include "Tests/Runtime/Animation/LegacyAnimationTestSupport.h"

namespace
{
double s_SceneClock = 0.0;
double ReadSceneClock()
{
    return s_SceneClock;
}

struct ScenePose
{
    int frame;
    Vector3f position;
    Quaternionf rotation;
};

class LegacyAnimationSceneTest : public LegacyAnimationTest
{
protected:
    void SetUp() override
    {
        s_SceneClock = 0.0;
        SetTimeManagerClock(&ReadSceneClock);
        LegacyAnimationTest::SetUp();
        GetTimeManager().SetFixedDeltaTime(0.02f);
        // "Bob": up and down once a second. "Spin": a quarter turn about y while drifting along x.
        AnimationClip* bob = NewLegacyClip("Bob", kLegacyWrapLoop);
        AddPositionCurve(*bob, "", 0.0f, Vector3f(0, 0, 0), 1.0f, Vector3f(0, 1, 0));
        AddRotationCurve(*bob, "", 0.0f, Quaternionf(0, 0, 0, 1), 1.0f, Quaternionf(0, 0, 0, 1));
        AddClip(bob);
        AnimationClip* spin = NewLegacyClip("Spin", kLegacyWrapClampForever);
        AddPositionCurve(*spin, "", 0.0f, Vector3f(0, 0, 0), 2.0f, Vector3f(2, 0, 0));
        AddRotationCurve(*spin, "", 0.0f, Quaternionf(0, 0, 0, 1), 2.0f, Quaternionf(0, 0.70710678f, 0, 0.70710678f));
        AddClip(spin);
    }
    void TearDown() override
    {
        LegacyAnimationTest::TearDown();
        SetTimeManagerClock(nullptr);
    }

    // Runs frames 1 to last as the player loop does and records the root's pose at the given frames.
    std::vector<ScenePose> Run(int crossFadeFrame, int last, std::initializer_list<int> recorded)
    {
        std::vector<ScenePose> poses;
        TimeManager& time = GetTimeManager();
        m_Animation->PlayByName("Bob", kPlayStopSameLayer);
        for (int frame = 1; frame <= last; ++frame)
        {
            s_SceneClock += 0.02;
            time.Update();
            while (time.StepFixedTime())
                UpdateLegacyAnimations();
            if (frame == crossFadeFrame)
                m_Animation->CrossFadeByName("Spin", 0.3f, kPlayStopSameLayer);
            UpdateLegacyAnimations();
            for (int wanted : recorded)
                if (wanted == frame)
                    poses.push_back({frame, RootTransform().GetLocalPosition(), RootTransform().GetLocalRotation()});
        }
        return poses;
    }
};

TEST_F(LegacyAnimationSceneTest, PosesAtFixedFramesMatchTheGoldenValues)
{
    const std::vector<ScenePose> poses = Run(50, 140, {26, 50, 60, 66, 140});
    // Frame 1 advances nothing, so frame f shows time 0.02 (f - 1). The cross-fade is asked for at frame
    // 50 (0.98 s), after Bob's update of that frame began: Bob's fade-out counts from 0.96, Spin's fade-in
    // from 0.98. At frame 60 the weights are 0.08 / 0.3 and 0.2 / 0.3 before normalising; from frame 64
    // Bob has stopped and Spin alone moves the cube, turning towards a quarter turn about y.
    const ScenePose golden[] = {
        {26, Vector3f(0, 0.5f, 0), Quaternionf(0, 0, 0, 1)},
        {50, Vector3f(0, 0.98f, 0), Quaternionf(0, 0, 0, 1)},
        {60, Vector3f(0.2f * 0.2f / 0.28f, 0.18f * 0.08f / 0.28f, 0), Quaternionf(0, 0.0519221f, 0, 0.9986511f)},
        {66, Vector3f(0.32f, 0, 0), Quaternionf(0, 0.1178722f, 0, 0.9930288f)},
        {140, Vector3f(1.8f, 0, 0), Quaternionf(0, 0.6538366f, 0, 0.7566336f)},
    };
    ASSERT_EQ(5u, poses.size());
    for (size_t i = 0; i < 5; ++i)
    {
        EXPECT_NEAR(golden[i].position.x, poses[i].position.x, 2e-3f) << "frame " << poses[i].frame;
        EXPECT_NEAR(golden[i].position.y, poses[i].position.y, 2e-3f) << "frame " << poses[i].frame;
        EXPECT_NEAR(golden[i].position.z, poses[i].position.z, 2e-3f) << "frame " << poses[i].frame;
        EXPECT_NEAR(1.0f, std::fabs(Dot(golden[i].rotation, poses[i].rotation)), 1e-5f) << "frame " << poses[i].frame;
    }
}
} // namespace

TEST_F(LegacyAnimationSceneTest, AnimatePhysicsComponentMovesInsideTheFixedSteps)
{
    m_Animation->m_AnimatePhysics = true;
    m_Animation->PlayByName("Bob", kPlayStopSameLayer);
    ASSERT_EQ(2, m_Animation->GetUpdateListMembership());
    TimeManager& time = GetTimeManager();
    for (int frame = 1; frame <= 10; ++frame)
    {
        s_SceneClock += 0.02;
        time.Update();
        while (time.StepFixedTime())
            UpdateLegacyAnimations();
    }
    const Vector3f afterFixedSteps = RootTransform().GetLocalPosition();
    EXPECT_NEAR(0.18f, afterFixedSteps.y, 1e-4f);
    // The per-frame hook outside a fixed step leaves the physics list alone.
    m_Animation->GetState("Bob")->SetTime(0.5f);
    UpdateLegacyAnimations();
    EXPECT_EQ(afterFixedSteps.y, RootTransform().GetLocalPosition().y);
}

TEST_F(LegacyAnimationSceneTest, CulledComponentCatchesUpWhenARendererBecomesVisible)
{
    GameObject& body = CreateGameObject("Body", "Transform", "MeshRenderer", nullptr);
    m_Created.push_back(body.GetInstanceID());
    body.GetTransform().SetParent(&RootTransform(), Transform::kLocalPositionStays);
    Renderer& renderer = *static_cast<Renderer*>(body.FindComponentDerivedFrom(kClassRenderer));
    m_Animation->SetCullingType(kAnimationBasedOnRenderers);
    m_Animation->PlayByName("Bob", kPlayStopSameLayer);
    ASSERT_EQ(1u, m_Animation->GetWatchedRenderers().size());
    EXPECT_EQ(0, m_Animation->GetUpdateListMembership());

    TimeManager& time = GetTimeManager();
    for (int frame = 1; frame <= 21; ++frame)
    {
        s_SceneClock += 0.02;
        time.Update();
        UpdateLegacyAnimations();
    }
    EXPECT_EQ(0.0f, RootTransform().GetLocalPosition().y);
    renderer.BecameVisible();
    EXPECT_EQ(1, m_Animation->GetUpdateListMembership());
    EXPECT_NEAR(0.4f, RootTransform().GetLocalPosition().y, 1e-4f);
    renderer.BecameInvisible();
    EXPECT_EQ(0, m_Animation->GetUpdateListMembership());
}
