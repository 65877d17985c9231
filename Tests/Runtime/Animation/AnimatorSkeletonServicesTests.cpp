// The skeleton services the animation module gives skinned mesh renderers: installed and removed with
// the module; bone-name hashes looked up among the skeleton's node IDs and the pose fence taken, both
// through the Animator's pose reader; no binding without a reader, a skeleton or a fence.
#include <gtest/gtest.h>

#include "Runtime/Animation/AnimatedPoseJob.h"
#include "Runtime/Animation/AnimationModule.h"
#include "Runtime/Meshes/SkinnedMeshSkeleton.h"
#include "Runtime/Objects/GameObject.h"
#include "Tests/Runtime/Animation/LegacyAnimationTestSupport.h"

namespace
{
// The position in this array is the node index the lookup returns: 11 is node 0, 22 is node 1 and
// 33 is node 2. It sits at file level so that it outlives the skeletons set to it.
uint32_t s_ServicesNodeIDs[3] = {11, 22, 33};
// Only its address matters: the tests compare it with the fence the services return.
JobFence s_ServicesPoseFence;
AnimatorPoseView s_ServicesView;

// Copies the view as it is at the moment of the call, so a test can change s_ServicesView and see
// the effect in its next lookup. The object asked about is ignored.
bool ReadServicesView(Object&, AnimatorPoseView& view)
{
    view = s_ServicesView;
    return true;
}

// Puts a skeleton of three nodes behind the pose reader and talks to it only through the services
// that the module installs.
class AnimatorSkeletonServicesTest : public LegacyAnimationTest
{
protected:
    void SetUp() override
    {
        LegacyAnimationTest::SetUp();
        m_Skeleton.m_NodeCount = 3;
        m_Skeleton.m_ID.Set(s_ServicesNodeIDs);
        // Starts from an empty view, because the tests alter this shared one.
        s_ServicesView = AnimatorPoseView();
        s_ServicesView.skeleton = &m_Skeleton;
        s_ServicesView.poseFence = &s_ServicesPoseFence;
        SetAnimatorPoseReader(&ReadServicesView);
        CreateAnimationModule();
        // Can only be fetched once the module exists, since creating it installs the services.
        m_Services = GetSkinnedMeshSkeletonServices();
        ASSERT_NE(m_Services, nullptr);
    }
    void TearDown() override
    {
        // Undone in reverse order: the module and its services go before the reader they call.
        DestroyAnimationModule();
        SetAnimatorPoseReader(nullptr);
        LegacyAnimationTest::TearDown();
    }

    kinemot::Skeleton m_Skeleton;
    const SkinnedMeshSkeletonServices* m_Services = nullptr;
};

TEST_F(AnimatorSkeletonServicesTest, InstalledWithTheModuleAndRemovedWithIt)
{
    EXPECT_EQ(m_Services->skinningMatrices, &ComputeAnimatedPoseJob);
    // From here m_Services is out of date, as it is not fetched again after the module is
    // recreated; this test does not use it any more.
    DestroyAnimationModule();
    EXPECT_EQ(GetSkinnedMeshSkeletonServices(), nullptr);
    // TearDown destroys the module, so one has to exist again when the test ends.
    CreateAnimationModule();
}

TEST_F(AnimatorSkeletonServicesTest, BoneHashesAreTheSkeletonNodesWithThoseIDs)
{
    Object& animator = RootTransform();
    const uint32_t known[2] = {33, 11};
    uint16_t indices[2] = {};
    // The indices come in the order of the hashes asked for, not of the nodes: 33 gives 2, then 11
    // gives 0.
    ASSERT_TRUE(m_Services->findSkeletonIndices(animator, known, 2, indices));
    EXPECT_EQ(indices[0], 2);
    EXPECT_EQ(indices[1], 0);
    const uint32_t unknown[2] = {22, 44};
    // One unknown hash fails the whole call, although 22 on its own would be found.
    EXPECT_FALSE(m_Services->findSkeletonIndices(animator, unknown, 2, indices));
    EXPECT_EQ(&m_Services->poseFence(animator), &s_ServicesPoseFence);
}

// Takes away one part at a time and restores it before the next, so each failure has a single
// cause.
TEST_F(AnimatorSkeletonServicesTest, NoBindingWithoutAReaderASkeletonOrAPoseFence)
{
    Object& animator = RootTransform();
    const uint32_t hashes[1] = {22};
    uint16_t index = 0;
    s_ServicesView.poseFence = nullptr;
    EXPECT_FALSE(m_Services->findSkeletonIndices(animator, hashes, 1, &index));
    // The service returns a reference and so cannot answer null; without a fence in the view it
    // hands back some other fence.
    EXPECT_NE(&m_Services->poseFence(animator), &s_ServicesPoseFence);
    s_ServicesView.poseFence = &s_ServicesPoseFence;
    s_ServicesView.skeleton = nullptr;
    EXPECT_FALSE(m_Services->findSkeletonIndices(animator, hashes, 1, &index));
    s_ServicesView.skeleton = &m_Skeleton;
    // Removed after the module was created and still noticed, so the services ask for the reader
    // at each call.
    SetAnimatorPoseReader(nullptr);
    EXPECT_FALSE(m_Services->findSkeletonIndices(animator, hashes, 1, &index));
}

TEST_F(AnimatorSkeletonServicesTest, NoAnimatorOnAGameObjectOrItsParentsFindsNone)
{
    // Neither the child nor its parent has an Animator, so the search ends with null.
    GameObject& child = MakeChild("Child", &RootTransform());
    EXPECT_EQ(m_Services->findAnimator(child), nullptr);
}
} // namespace
