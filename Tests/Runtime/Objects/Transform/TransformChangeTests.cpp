/*
 * Checks how a transform hierarchy classifies scale, announces changes and caches its world
 * matrices. An edit is either announced at once or kept pending until it is sent, and an
 * announcement passes down the subtree and invalidates cached matrices on the way. Game objects
 * made as listeners record each change mask as a number, and TakeChanges hands over the masks
 * gathered since the last call, so tests first empty what their set-up caused. Matrix queries
 * refill the cache on demand and are compared with products computed by hand or with inverses.
 */
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Tests/Runtime/Objects/Transform/TransformTestSupport.h"

namespace
{
// The results are bits: 0 for no scale, 1 for uniform, 2 for non-uniform, and 4 added when an odd
// number of axes is negative. Thus (-1, 1, 1) gives 2 + 4 = 6 and (-2, -2, -2) also gives 6, while
// in (-1, -1, 1) two mirrorings cancel and leave 2. A difference of 0.00005 from 1 is ignored, one
// of 0.0002 is not, and a NaN axis counts as non-uniform.
TEST(TransformScaleType, Classification)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case
    {
        Vector3f scale;
        int expected;
    } cases[] = {
        {Vector3f(1, 1.00005f, 1), 0}, {Vector3f(2, 2, 2), 1},    {Vector3f(1, 2, 1), 2},
        {Vector3f(-1, 1, 1), 6},       {Vector3f(-2, -2, -2), 6}, {Vector3f(1, nan, 1), 2},
        {Vector3f(-1, -1, 1), 2},      {Vector3f(0, 0, 0), 1},    {Vector3f(1, 1, 1.0002f), 2},
    };
    for (const Case& test : cases)
        EXPECT_EQ(test.expected, Transform::ComputeScaleType(test.scale))
            << test.scale.x << " " << test.scale.y << " " << test.scale.z;
}

class TransformChanges : public TransformTest
{
};

TEST_F(TransformChanges, MirroringsAlongTheChainCancel)
{
    GameObject& parent = NewGameObject("parent");
    GameObject& child = NewChild(parent, "child");
    TransformOf(parent).SetLocalScale(Vector3f(-1, 1, 1));
    TransformOf(child).SetLocalScale(Vector3f(1, -1, 1));
    Matrix4x4f m;
    // The query returns the scale type of the whole chain. The parent is mirrored on x and the
    // child on y, so at the child the mirror bit cancels while the non-uniform bit stays: 2.
    EXPECT_EQ(6, TransformOf(parent).GetLocalToWorldMatrix(m));
    EXPECT_EQ(2, TransformOf(child).GetLocalToWorldMatrix(m));

    Vector3f position;
    Quaternionf rotation;
    // The same type must come from the query that returns position and rotation without a matrix.
    EXPECT_EQ(2, TransformOf(child).GetPositionRotationAndType(position, rotation));
    TransformOf(child).SetLocalScale(Vector3f(2, 2, 2));
    EXPECT_EQ(6, TransformOf(child).GetLocalToWorldMatrix(m)) << "uniform under mirrored: bit 1 dropped";
    EXPECT_EQ(6, TransformOf(child).GetPositionRotationAndType(position, rotation));
}

TEST_F(TransformChanges, MovingAParentAnnouncesToTheSubtree)
{
    GameObject& parent = NewListened("parent");
    GameObject& child = NewListened("child", &parent);
    GameObject& grandchild = NewListened("grandchild", &child);
    // Drops what creating and parenting announced, so that the exact comparisons below see just
    // the tested edits.
    TakeChanges(parent);
    TakeChanges(child);
    TakeChanges(grandchild);

    TransformOf(parent).SetLocalPosition(Vector3f(1, 0, 0));
    // 0x01 is a position change. Descendants get it with 0x100 added, which marks a change that
    // reached them from an ancestor alone.
    EXPECT_EQ(std::vector<int>{0x01}, TakeChanges(parent));
    EXPECT_EQ(std::vector<int>{0x101}, TakeChanges(child));
    EXPECT_EQ(std::vector<int>{0x101}, TakeChanges(grandchild));

    // Leaves a rotation pending on the child, so the parent's announcement next meets a transform
    // with an edit of its own.
    TransformOf(child).SetLocalRotationWithoutNotification(AxisAngle(Vector3f::yAxis, 0.5f));
    TransformOf(parent).SetLocalRotation(AxisAngle(Vector3f::zAxis, 0.5f));
    // Rotating the parent changes just its rotation, 0x02, but both moves and turns what hangs
    // below it, hence 0x03. The child lacks the 0x100 mark because its own edit is included; the
    // grandchild has no edit and gets 0x103.
    EXPECT_EQ(std::vector<int>{0x02}, TakeChanges(parent));
    EXPECT_EQ(std::vector<int>{0x03}, TakeChanges(child)) << "own pending edit: not only from an ancestor";
    EXPECT_EQ(std::vector<int>{0x103}, TakeChanges(grandchild));
    EXPECT_EQ(0, TransformOf(child).GetPendingChanges());
}

TEST_F(TransformChanges, OnlyInterestedGameObjectsHearChangesButEveryCacheIsInvalidated)
{
    GameObject& parent = NewGameObject("parent");
    GameObject& child = NewChild(parent, "child");
    TestComponent& camera = AddComponent(child, kClassCamera);
    // Fills the child's cache, so that the later check can see it being invalidated.
    TransformOf(child).GetLocalToWorldMatrix();
    ASSERT_TRUE(TransformOf(child).IsCacheValid());

    TransformOf(parent).SetLocalPosition(Vector3f(0, 3, 0));
    // The camera does not handle the message, so nothing reaches it. Skipping the message must not
    // skip the invalidation, or the child would keep a stale matrix.
    EXPECT_TRUE(camera.m_Received.empty());
    EXPECT_FALSE(TransformOf(child).IsCacheValid());
    ExpectNear(Vector3f(0, 3, 0), TransformOf(child).GetLocalToWorldMatrix().GetPosition());
}

TEST_F(TransformChanges, InterestFollowsComponentsThatHandleTheMessage)
{
    GameObject& gameObject = NewGameObject("holder");
    EXPECT_EQ(0u, TransformOf(gameObject).GetMessageInterest());
    AddComponent(gameObject, kClassMeshRenderer);
    // Adding a component that handles the message sets the interest on the transform as well as on
    // the game object.
    EXPECT_EQ(Transform::kTransformChangedInterest, TransformOf(gameObject).GetMessageInterest());
    EXPECT_EQ(Transform::kTransformChangedInterest, gameObject.GetMessageInterest());
}

TEST_F(TransformChanges, DeferredEditsKeepTheOldMatrixUntilAnnounced)
{
    GameObject& parent = NewListened("parent");
    GameObject& child = NewListened("child", &parent);
    // Computed before the edits, so a cached matrix exists for the deferred setters to leave
    // alone.
    Matrix4x4f before = TransformOf(child).GetLocalToWorldMatrix();
    TakeChanges(parent);
    TakeChanges(child);

    TransformOf(child).SetLocalPositionWithoutNotification(Vector3f(5, 0, 0));
    TransformOf(child).SetLocalScaleWithoutNotification(Vector3f(2, 2, 2));
    // The scale type follows the edit at once, although the matrix does not.
    EXPECT_EQ(Transform::kUniformScaleTransform, TransformOf(child).GetScaleType());
    TransformOf(child).SetLocalPositionWithoutNotification(Vector3f(5, 0, 0.000001f));
    EXPECT_EQ(Vector3f(5, 0, 0), TransformOf(child).GetLocalPosition()) << "within 1e-5: ignored";
    TransformOf(child).SetLocalRotationWithoutNotification(Quaternionf(0, 0, 0, -1));
    EXPECT_EQ(Quaternionf::identity(), TransformOf(child).GetLocalRotation()) << "-q is the same rotation";
    // The two ignored edits leave no trace: there is no rotation bit, and the position bit comes
    // from the first edit.
    EXPECT_EQ(Transform::kPositionChanged | Transform::kScaleChanged, TransformOf(child).GetPendingChanges());
    // Element 12 is the x translation. It keeps its old value of 0 until the change is announced.
    EXPECT_EQ(0.0f, TransformOf(child).GetLocalToWorldMatrix()[12]);
    ExpectNear(before, TransformOf(child).GetLocalToWorldMatrix());

    // Sent from the parent, which has nothing pending and so hears nothing, yet the walk still
    // finds the child's edits. The child gets 0x09, position 0x01 plus scale 0x08, without the
    // ancestor mark.
    TransformOf(parent).SendPendingChanges();
    EXPECT_TRUE(TakeChanges(parent).empty());
    EXPECT_EQ(std::vector<int>{0x09}, TakeChanges(child));
    EXPECT_EQ(5.0f, TransformOf(child).GetLocalToWorldMatrix()[12]);
}

// A chain of 40 is deeper than the part handled from the stack, so one query has to combine both
// ways of computing a matrix.
TEST_F(TransformChanges, LongDirtyChainUsesTheStackAndTheIterativeForm)
{
    std::vector<GameObject*> chain;
    chain.push_back(&NewGameObject("0"));
    for (int i = 1; i < 40; ++i)
        chain.push_back(&NewChild(*chain.back(), std::to_string(i).c_str()));
    Matrix4x4f expected;
    expected.SetIdentity();
    for (int i = 0; i < 40; ++i)
    {
        Transform& t = TransformOf(*chain[i]);
        t.SetLocalPosition(Vector3f(0.1f * i, 1.0f, -0.05f * i));
        t.SetLocalRotation(AxisAngle(Normalize(Vector3f(1, float(i % 3), 1)), 0.05f * float(i)));
        // Every fifth link is slightly non-uniform, so the chain mixes scaled and unscaled
        // transforms.
        t.SetLocalScale(i % 5 == 0 ? Vector3f(1.01f, 0.99f, 1.0f) : Vector3f(1, 1, 1));
        Matrix4x4f local, product;
        local.SetTRS(t.GetLocalPosition(), t.GetLocalRotation(), t.GetLocalScale());
        // Each parent's product is multiplied by the local matrix on its right, which gives the
        // expected leaf matrix independently of the cache.
        MultiplyAffineMatrices(expected, local, product);
        expected = product;
    }
    // Invalidates the chain from its root, so that the query below starts with no valid matrix in
    // it.
    TransformOf(*chain[0]).InvalidateCachedMatrices();

    Matrix4x4f leaf;
    // The leaf is at depth 39, so 30 ancestors reach down to depth 9 and the 31st is depth 8.
    // Depths 8 to 39 end up cached, while 0 to 7 contribute to the result but stay invalid.
    TransformOf(*chain[39]).GetLocalToWorldMatrix(leaf);
    ExpectNear(expected, leaf, 1e-3f);
    // The leaf and its 30 nearest ancestors from the stack, the 31st ancestor from the iterative form;
    // nothing above it.
    for (int i = 0; i < 40; ++i)
        EXPECT_EQ(i >= 8, TransformOf(*chain[i]).IsCacheValid()) << "depth " << i;
    ExpectNear(TransformOf(*chain[20]).GetPosition(), TransformOf(*chain[20]).GetLocalToWorldMatrix().GetPosition(),
               1e-3f);
}

TEST_F(TransformChanges, WorldToLocalMatrixOfAFlattenedAxisMapsToZero)
{
    GameObject& parent = NewGameObject("parent");
    GameObject& child = NewChild(parent, "child");
    TransformOf(parent).SetLocalPosition(Vector3f(1, 2, 3));
    TransformOf(parent).SetLocalRotation(AxisAngle(Vector3f::yAxis, 0.7f));
    // A zero x scale has no inverse, and dividing by it would fill the matrix with infinities or
    // NaN.
    TransformOf(child).SetLocalScale(Vector3f(0, 1, 1));
    TransformOf(child).SetLocalPosition(Vector3f(0, 1, 0));

    Matrix4x4f worldToLocal = TransformOf(child).GetWorldToLocalMatrix();
    for (int i = 0; i < 16; ++i)
        EXPECT_TRUE(std::isfinite(worldToLocal[i]));
    // The point has x = 0, so flattening loses nothing and it must come back unchanged. A non-zero
    // x could not be recovered.
    Vector3f local = worldToLocal.MultiplyPoint3(TransformOf(child).TransformPoint(Vector3f(0, 2, 3)));
    ExpectNear(Vector3f(0, 2, 3), local);

    // With every axis non-zero the two matrices must be true inverses, even with a different scale
    // on each axis.
    TransformOf(child).SetLocalScale(Vector3f(2, 1, 0.5f));
    Matrix4x4f product, localToWorld = TransformOf(child).GetLocalToWorldMatrix();
    MultiplyAffineMatrices(TransformOf(child).GetWorldToLocalMatrix(), localToWorld, product);
    EXPECT_TRUE(product.IsIdentity(1e-5f));
}

TEST_F(TransformChanges, NoScaleAndWorldScaleMatrices)
{
    GameObject& parent = NewGameObject("parent");
    GameObject& child = NewChild(parent, "child");
    TransformOf(parent).SetLocalScale(Vector3f(2, 3, 4));
    TransformOf(parent).SetLocalPosition(Vector3f(1, 0, 0));
    // A quarter turn about z lays the child's x axis along the parent's y and its y axis along the
    // parent's x. The parent's scale (2, 3, 4) therefore appears as (3, 2, 4) in the child's axes.
    TransformOf(child).SetLocalRotation(AxisAngle(Vector3f::zAxis, 1.5707964f));

    Matrix4x4f scale;
    EXPECT_EQ(2, TransformOf(child).GetWorldScaleMatrix(scale));
    EXPECT_NEAR(3.0f, scale.Get(0, 0), 1e-5f);
    EXPECT_NEAR(2.0f, scale.Get(1, 1), 1e-5f);
    EXPECT_NEAR(4.0f, scale.Get(2, 2), 1e-5f);
    // The scale matrix carries no translation, although the parent stands at x = 1.
    EXPECT_EQ(0.0f, scale[12]);

    // Leaves out the scale but keeps the world position, and its counterpart must invert it
    // exactly as far as float rounding allows.
    Matrix4x4f noScale = TransformOf(child).GetLocalToWorldMatrixNoScale();
    ExpectNear(Vector3f(1, 0, 0), noScale.GetPosition());
    Matrix4x4f product;
    MultiplyAffineMatrices(TransformOf(child).GetWorldToLocalMatrixNoScale(), noScale, product);
    EXPECT_TRUE(product.IsIdentity(1e-5f));

    TransformOf(parent).SetLocalScale(Vector3f(1, 1, 1));
    EXPECT_EQ(0, TransformOf(child).GetWorldScaleMatrix(scale));
    // Without scale the result has to be exactly the identity, hence the zero tolerance.
    EXPECT_TRUE(scale.IsIdentity(0.0f));
}

TEST_F(TransformChanges, ANewTransformStartsAtTheOriginWithEverythingPending)
{
    // Values are defined before Reset or a read sets them: a world query on a fresh transform reads no
    // garbage.
    Transform* fresh = static_cast<Transform*>(ProduceObject(kClassTransform, 0, kMemBaseObject, kCreateObjectDefault));
    EXPECT_EQ(Vector3f(0, 0, 0), fresh->GetPosition());
    EXPECT_EQ(Quaternionf::identity(), fresh->GetRotation());
    EXPECT_EQ(Vector3f(1, 1, 1), fresh->GetLocalScale());
    EXPECT_EQ(Transform::kNoScaleTransform, fresh->GetScaleType());
    // Position, rotation and scale all count as pending, so the first announcement covers
    // everything.
    EXPECT_EQ(Transform::kPositionRotationScale, fresh->GetPendingChanges());
    // Still invalid after the position and rotation queries above, which therefore do not fill the
    // matrix cache.
    EXPECT_FALSE(fresh->IsCacheValid());
    // Belongs to no game object, so the test deletes it itself.
    DeleteObject(fresh);
}

TEST_F(TransformChanges, AwakeFromCodeReannouncesWithTheRefreshBit)
{
    GameObject& gameObject = NewListened("holder");
    TransformOf(gameObject).Awake(kAwakeDefault);
    // 0x4B is position 0x01, rotation 0x02 and scale 0x08, with 0x40 marking a refresh. Awake on
    // activation, below, announces nothing.
    EXPECT_EQ(std::vector<int>{0x4B}, TakeChanges(gameObject));
    TransformOf(gameObject).Awake(kAwakeActivation);
    EXPECT_TRUE(TakeChanges(gameObject).empty());
}
} // namespace
