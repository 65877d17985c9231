// The animated-pose job: bone matrices relative to the root bone from the Animator's prepared global
// pose or from its avatar's default pose made global, the bind poses, and identities when there is no
// pose to read.
#include <cmath>

#include <gtest/gtest.h>

#include "Runtime/Animation/AnimatedPoseJob.h"
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Memory/Memory.h"
#include "Runtime/Meshes/SharedMeshData.h"
#include "Runtime/Meshes/SkinnedMeshSkeleton.h"
#include "Tests/Runtime/Animation/LegacyAnimationTestSupport.h"

namespace
{
using kinemot::float4;
using kinemot::xform;

// A chain of three nodes: 0, its child 1, 1's child 2.
kinemot::SkeletonNode s_Nodes[3] = {{-1, -1}, {0, -1}, {1, -1}};
xform s_Default[3];
xform s_Output[3];
AnimatorPoseView s_View;

bool ReadView(Object&, AnimatorPoseView& view)
{
    view = s_View;
    return true;
}

class AnimatedPoseJobTest : public LegacyAnimationTest
{
protected:
    void SetUp() override
    {
        LegacyAnimationTest::SetUp();
        m_Skeleton.m_NodeCount = 3;
        m_Skeleton.m_Node.Set(s_Nodes);
        for (xform& x : s_Default)
            x = xform();
        for (xform& x : s_Output)
            x = xform();
        m_DefaultPose.m_Count = 3;
        m_DefaultPose.m_X.Set(s_Default);
        m_OutputPose.m_Count = 3;
        m_OutputPose.m_X.Set(s_Output);
        s_View = AnimatorPoseView();
        s_View.skeleton = &m_Skeleton;
        s_View.defaultPose = &m_DefaultPose;
        s_View.outputPose = &m_OutputPose;
        SetAnimatorPoseReader(&ReadView);
    }
    void TearDown() override
    {
        SetAnimatorPoseReader(nullptr);
        LegacyAnimationTest::TearDown();
    }

    // Runs the job over the bones (skeleton indices) with the root bone; the matrices in m_Output.
    void Run(std::initializer_list<uint16_t> bones, int32_t root, SharedMeshData* shared = nullptr)
    {
        SkeletonSkinningJobData* job = NewSkeletonSkinningJobData(int(bones.size()));
        uint16_t* indices = const_cast<uint16_t*>(job->skeletonIndices);
        int i = 0;
        for (uint16_t bone : bones)
            indices[i++] = bone;
        job->animator = m_Animation;
        job->rootIndex = root;
        job->sharedData = shared;
        job->output = m_Output;
        ComputeAnimatedPoseJob(job);
    }

    static void ExpectPoint(const Vector3f& expected, const Matrix4x4f& m)
    {
        const Vector3f p = m.MultiplyPoint3(Vector3f(0, 0, 0));
        EXPECT_NEAR(expected.x, p.x, 1e-5f);
        EXPECT_NEAR(expected.y, p.y, 1e-5f);
        EXPECT_NEAR(expected.z, p.z, 1e-5f);
    }

    kinemot::Skeleton m_Skeleton;
    kinemot::SkeletonPose m_DefaultPose;
    kinemot::SkeletonPose m_OutputPose;
    Matrix4x4f m_Output[3];
};

TEST_F(AnimatedPoseJobTest, PreparedPoseIsTakenRelativeToTheRootBone)
{
    // The root bone a quarter turn about y at (1, 0, 0); bone 2 two metres behind it.
    const float h = std::sqrt(0.5f);
    s_Output[0].t = float4(1, 0, 0, 0);
    s_Output[0].q = float4(0, h, 0, h);
    s_Output[2].t = float4(1, 0, -2, 0);
    s_View.outputReady = true;
    Run({0, 2}, 0);
    ExpectPoint(Vector3f(0, 0, 0), m_Output[0]);
    // Undoing the root's quarter turn about y takes -z to +x.
    ExpectPoint(Vector3f(2, 0, 0), m_Output[1]);
    EXPECT_NEAR(0.0f, m_Output[1].MultiplyVector3(Vector3f(1, 0, 0)).x, 1e-5f);
    EXPECT_NEAR(1.0f, m_Output[1].MultiplyVector3(Vector3f(1, 0, 0)).z, 1e-5f);
}

TEST_F(AnimatedPoseJobTest, DefaultPoseUnderTheRootTransformIsMadeGlobal)
{
    s_Default[1].t = float4(0, 1, 0, 0);
    s_Default[2].t = float4(0, 0, 1, 0);
    s_View.root.t = float4(0, 0, 5, 0);
    s_View.root.s = float4(2, 2, 2, 1);
    // Not prepared: the output pose is ignored.
    s_Output[2].t = float4(9, 9, 9, 0);
    Run({2, 0}, 0);
    // (0, 0, 5) + 2 (0, 1, 0) + 2 (0, 0, 1), relative to the root's place; the root's scale is kept.
    ExpectPoint(Vector3f(0, 2, 2), m_Output[0]);
    EXPECT_NEAR(2.0f, m_Output[0].Get(0, 0), 1e-5f);
    ExpectPoint(Vector3f(0, 0, 0), m_Output[1]);
}

TEST_F(AnimatedPoseJobTest, BindPosesFollowTheBoneMatrices)
{
    s_Output[1].t = float4(0, 3, 0, 0);
    s_View.outputReady = true;
    SharedMeshData* shared = ZentuNew<SharedMeshData>(kMemVertexData);
    Matrix4x4f bindPose;
    bindPose.SetTR(Vector3f(0, -3, 0), Quaternionf(0, 0, 0, 1));
    shared->m_BindPose.push_back(bindPose);
    Run({1}, 0, shared); // the job releases the shared data
    ExpectPoint(Vector3f(0, 0, 0), m_Output[0]);
}

TEST_F(AnimatedPoseJobTest, WithoutAPoseEveryBoneIsTheIdentity)
{
    struct Case
    {
        const char* what;
        bool reader;
        bool skeleton;
        int32_t root;
        uint16_t bone;
    };
    const Case cases[] = {
        {"no reader", false, true, 0, 1},
        {"no skeleton", true, false, 0, 1},
        {"root outside the pose", true, true, 3, 1},
        {"bone outside the pose", true, true, 0, 7},
    };
    for (const Case& c : cases)
    {
        SetAnimatorPoseReader(c.reader ? &ReadView : nullptr);
        s_View.skeleton = c.skeleton ? &m_Skeleton : nullptr;
        s_View.outputReady = true;
        s_Output[1].t = float4(4, 0, 0, 0);
        m_Output[0].SetTR(Vector3f(1, 1, 1), Quaternionf(0, 0, 0, 1));
        LegacyLogCapture log;
        Run({c.bone}, c.root);
        EXPECT_TRUE(log.Contains("no animated pose. thread failure.")) << c.what;
        ExpectPoint(Vector3f(0, 0, 0), m_Output[0]);
        EXPECT_EQ(1.0f, m_Output[0].Get(0, 0)) << c.what;
    }
}
} // namespace
