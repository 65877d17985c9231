/*
 * Checks the local and world values of a Transform: what the setters store, how values pass
 * through the parent, and which changes are announced. World results are worked out by hand or
 * compared with a second route to the same value. TakeChanges returns the recorded
 * OnTransformChanged values and empties the listener, so each call covers what happened since the
 * one before. Exact comparison is used where a value should be stored unchanged, and a tolerance
 * where it went through arithmetic.
 */
#include <cmath>
#include <cstring>
#include <limits>

#include <gtest/gtest.h>

#include "Tests/Runtime/Objects/Transform/TransformTestSupport.h"

namespace
{
class TransformValues : public TransformTest
{
};

// Gives the next larger float. For 2 and 3 the step is about 2.4e-7, the smallest upward change a
// setter can be given.
float NextAfter(float value)
{
    return std::nextafter(value, std::numeric_limits<float>::infinity());
}

// A setter stays silent and keeps the cache only if the new value equals the stored one exactly.
// There is no tolerance, so small changes are not lost.
TEST_F(TransformValues, LocalSettersCompareExactlyBeforeAnnouncing)
{
    GameObject& gameObject = NewListened("holder");
    Transform& t = TransformOf(gameObject);
    t.SetLocalPosition(Vector3f(1, 2, 3));
    t.SetLocalRotation(Quaternionf(0, 0.6f, 0, 0.8f));
    t.SetLocalScale(Vector3f(2, 2, 2));
    EXPECT_EQ((std::vector<int>{0x01, 0x02, 0x0B}), TakeChanges(gameObject));
    // Fills the cache, so that the IsCacheValid check below shows that the repeated setters left
    // it alone.
    t.GetLocalToWorldMatrix();

    t.SetLocalPosition(Vector3f(1, 2, 3));
    t.SetLocalRotation(Quaternionf(0, 0.6f, 0, 0.8f));
    t.SetLocalScale(Vector3f(2, 2, 2));
    EXPECT_TRUE(TakeChanges(gameObject).empty()) << "the stored values again";
    EXPECT_TRUE(t.IsCacheValid());

    t.SetLocalPosition(Vector3f(1, 2, NextAfter(3)));
    t.SetLocalScale(Vector3f(2, NextAfter(2), 2));
    EXPECT_EQ((std::vector<int>{0x01, 0x0B}), TakeChanges(gameObject)) << "a last-bit difference is a change";

    const float nan = std::numeric_limits<float>::quiet_NaN();
    // NaN is unequal even to itself, so setting it twice counts as two changes.
    t.SetLocalPosition(Vector3f(nan, 0, 0));
    t.SetLocalPosition(Vector3f(nan, 0, 0));
    EXPECT_EQ((std::vector<int>{0x01, 0x01}), TakeChanges(gameObject)) << "NaN never equals the stored value";
}

// The normalizing setter accepts any length: (0, 0, 0, 2) is scaled to the identity, and the zero
// quaternion, which has no direction, becomes the identity as well.
TEST_F(TransformValues, NormalizedRotationSetters)
{
    Transform& t = TransformOf(NewGameObject("holder"));
    t.SetLocalRotationNormalized(Quaternionf(0, 0, 0, 0));
    EXPECT_EQ(Quaternionf::identity(), t.GetLocalRotation());
    t.SetLocalRotation(Quaternionf(0, 0, 0, 2));
    EXPECT_EQ(Quaternionf(0, 0, 0, 2), t.GetLocalRotation()) << "the plain setter stores as given";
    t.SetLocalRotationNormalized(Quaternionf(0, 0, 0, 2));
    EXPECT_EQ(Quaternionf::identity(), t.GetLocalRotation());
}

// The child's (1, 0, 0) is first scaled to (2, 0, 0), then turned by 90 degrees about z to (0, 2,
// 0), then moved to (10, 2, 5). Rotating before scaling would give (10, 1, 5), so the y value
// reveals a wrong order.
TEST_F(TransformValues, WorldPositionAppliesParentScaleBeforeRotation)
{
    GameObject& parent = NewGameObject("parent");
    GameObject& child = NewChild(parent, "child");
    TransformOf(parent).SetLocalScale(Vector3f(2, 1, 1));
    TransformOf(parent).SetLocalRotation(AxisAngle(Vector3f::zAxis, 1.5707964f));
    TransformOf(parent).SetLocalPosition(Vector3f(10, 0, 5));
    TransformOf(child).SetLocalPosition(Vector3f(1, 0, 0));

    ExpectNear(Vector3f(10, 2, 5), TransformOf(child).GetPosition());
    // The getters and the matrix have to agree, since callers may use either.
    ExpectNear(Vector3f(10, 2, 5), TransformOf(child).GetLocalToWorldMatrix().GetPosition());
    Vector3f position;
    Quaternionf rotation;
    TransformOf(child).GetPositionAndRotation(position, rotation);
    ExpectNear(Vector3f(10, 2, 5), position);
    // The child has no rotation of its own, so its world rotation is that of the parent.
    ExpectSameRotation(TransformOf(parent).GetLocalRotation(), rotation);
}

// A transform and its inverse must cancel out, even with a rotated child under a non-uniformly
// scaled parent, where the combined matrix is skewed.
TEST_F(TransformValues, PointsAndDirectionsRoundTrip)
{
    GameObject& parent = NewGameObject("parent");
    GameObject& child = NewChild(parent, "child");
    TransformOf(parent).SetLocalPosition(Vector3f(1, -2, 3));
    TransformOf(parent).SetLocalRotation(AxisAngle(Normalize(Vector3f(1, 2, 3)), 0.9f));
    TransformOf(parent).SetLocalScale(Vector3f(1.5f, 0.5f, 2));
    TransformOf(child).SetLocalPosition(Vector3f(0, 4, 0));
    TransformOf(child).SetLocalRotation(AxisAngle(Vector3f::xAxis, -0.4f));
    TransformOf(child).SetLocalScale(Vector3f(3, 3, 3));
    Transform& t = TransformOf(child);

    Vector3f p(0.25f, -1.5f, 2);
    ExpectNear(p, t.InverseTransformPoint(t.TransformPoint(p)), 1e-4f);
    // Compares the point transform with the matrix, so that an error made in both directions alike
    // would still show.
    ExpectNear(t.GetLocalToWorldMatrix().MultiplyPoint3(p), t.TransformPoint(p), 1e-4f);
    Vector3f d(0, 1, 0);
    ExpectNear(d, t.InverseTransformDirection(t.TransformDirection(d)));
    EXPECT_NEAR(1.0f, Magnitude(t.TransformDirection(d)), 1e-5f) << "directions ignore scale";

    // With a scale of 0 the y value is lost and cannot be recovered. The inverse has to give
    // exactly 0 there, not the infinity or NaN of a division by zero, and x and z must still
    // survive.
    t.SetLocalScale(Vector3f(3, 0, 3));
    Vector3f back = t.InverseTransformPoint(t.TransformPoint(p));
    EXPECT_NEAR(p.x, back.x, 1e-4f);
    EXPECT_EQ(0.0f, back.y) << "a flattened axis comes back as 0";
    EXPECT_NEAR(p.z, back.z, 1e-4f);
}

// The lossy scale is measured along the child's own axes. After a turn of 90 degrees about z the
// child's x axis lies along the parent's y axis, so (2, 3, 4) becomes (3, 2, 4).
TEST_F(TransformValues, LossyScale)
{
    GameObject& parent = NewGameObject("parent");
    GameObject& child = NewChild(parent, "child");
    TransformOf(parent).SetLocalScale(Vector3f(2, 3, 4));
    ExpectNear(Vector3f(2, 3, 4), TransformOf(child).GetLossyScale());
    TransformOf(child).SetLocalRotation(AxisAngle(Vector3f::zAxis, 1.5707964f));
    ExpectNear(Vector3f(3, 2, 4), TransformOf(child).GetLossyScale());
}

// World setters have to convert their argument into local values through the parent's position,
// rotation and scale. Reading the world value back checks the conversion.
TEST_F(TransformValues, WorldWritesConvertThroughTheParent)
{
    GameObject& parent = NewGameObject("parent");
    GameObject& child = NewListened("child", &parent);
    TransformOf(parent).SetLocalPosition(Vector3f(5, 0, 0));
    TransformOf(parent).SetLocalRotation(AxisAngle(Vector3f::yAxis, 1.0f));
    TransformOf(parent).SetLocalScale(Vector3f(2, 2, 2));
    Transform& t = TransformOf(child);
    // Throws away what setting up the parent may have sent to the child.
    TakeChanges(child);

    t.SetPosition(Vector3f(1, 2, 3));
    ExpectNear(Vector3f(1, 2, 3), t.GetPosition(), 1e-4f);
    Quaternionf target = AxisAngle(Vector3f::xAxis, 0.5f);
    t.SetRotation(target);
    ExpectSameRotation(target, t.GetRotation());
    EXPECT_EQ((std::vector<int>{0x01, 0x02}), TakeChanges(child));

    // The pose is the one just set, yet one message is expected: the combined setter does not
    // compare first as the local setters do.
    t.SetPositionAndRotation(Vector3f(1, 2, 3), target);
    EXPECT_EQ(std::vector<int>{0x03}, TakeChanges(child)) << "always announced";

    t.SetPositionAndRotationWithoutNotification(Vector3f(0, 0, 0), Quaternionf::identity());
    // The later calls each replace one half of the pose set before, so the final checks cover both
    // single setters.
    t.SetPositionWithoutNotification(Vector3f(0, 1, 0));
    t.SetRotationWithoutNotification(target);
    EXPECT_TRUE(TakeChanges(child).empty());
    ExpectNear(Vector3f(0, 1, 0), t.GetPosition(), 1e-4f);
    ExpectSameRotation(target, t.GetRotation());

    // The first argument is a world position and the second a local point. The transform has to
    // end up where that local point lands on the world position.
    t.MovePointTo(Vector3f(7, 7, 7), Vector3f(1, 0, 0));
    ExpectNear(Vector3f(7, 7, 7), t.TransformPoint(Vector3f(1, 0, 0)), 1e-4f);
}

// The axis need not have length 1. A zero axis gives no direction to turn about, so the call
// changes nothing and sends nothing.
TEST_F(TransformValues, RotateAround)
{
    GameObject& gameObject = NewListened("holder");
    Transform& t = TransformOf(gameObject);
    Quaternionf before = t.GetLocalRotation();
    t.RotateAround(Vector3f(0, 0, 0), 1.0f);
    EXPECT_EQ(before, t.GetLocalRotation());
    EXPECT_TRUE(TakeChanges(gameObject).empty());

    // The axis has length 2, but the turn is still 90 degrees, taking x to y.
    t.RotateAround(Vector3f(0, 0, 2), 1.5707964f);
    ExpectNear(Vector3f(0, 1, 0), t.TransformDirection(Vector3f(1, 0, 0)));
    EXPECT_EQ(std::vector<int>{0x02}, TakeChanges(gameObject));
}

// One call sets all three values and sends at most one message, whose value depends on whether the
// scale changed.
TEST_F(TransformValues, LocalTRSAnnouncesWhatChanged)
{
    GameObject& gameObject = NewListened("holder");
    Transform& t = TransformOf(gameObject);
    t.SetLocalTRS(Vector3f(0, 0, 0), Quaternionf::identity(), Vector3f(1, 1, 1));
    EXPECT_TRUE(TakeChanges(gameObject).empty());
    // The rotation is normalized to the identity, which is already stored, so the position is the
    // one real change.
    t.SetLocalTRS(Vector3f(1, 0, 0), Quaternionf(0, 0, 0, 4), Vector3f(1, 1, 1));
    EXPECT_EQ(std::vector<int>{0x03}, TakeChanges(gameObject)) << "position alone still announces 0x03";
    EXPECT_EQ(Quaternionf::identity(), t.GetLocalRotation());
    t.SetLocalTRS(Vector3f(1, 0, 0), Quaternionf::identity(), Vector3f(2, 1, 1));
    EXPECT_EQ(std::vector<int>{0x0B}, TakeChanges(gameObject));
    EXPECT_EQ(Transform::kNonUniformScaleTransform, t.GetScaleType());
}

// Angles are in degrees. The second case turns about all three axes, so it comes back right only
// if both conversions use the same rotation order.
TEST_F(TransformValues, EulerAnglesRoundTripAndUseFixedConstants)
{
    Transform& t = TransformOf(NewGameObject("holder"));
    t.SetLocalEulerAngles(Vector3f(0, 90, 0));
    ExpectNear(Vector3f(0, 90, 0), t.GetLocalEulerAngles(), 1e-3f);
    t.SetLocalEulerAngles(Vector3f(30, 45, 60));
    ExpectNear(Vector3f(30, 45, 60), t.GetLocalEulerAngles(), 1e-3f);
}

// Copying bypasses the messages but must still bring the scale type in line with the copied scale
// (-1, 1, 1).
TEST_F(TransformValues, CopyLocalValuesCopiesWithoutAnnouncing)
{
    GameObject& source = NewGameObject("source");
    GameObject& copy = NewListened("copy");
    TransformOf(source).SetLocalTRS(Vector3f(1, 2, 3), AxisAngle(Vector3f::yAxis, 0.2f), Vector3f(-1, 1, 1));
    TransformOf(copy).CopyLocalValues(TransformOf(source));
    EXPECT_TRUE(TakeChanges(copy).empty());
    EXPECT_EQ(TransformOf(source).GetLocalPosition(), TransformOf(copy).GetLocalPosition());
    EXPECT_EQ(TransformOf(source).GetLocalRotation(), TransformOf(copy).GetLocalRotation());
    EXPECT_EQ(6, TransformOf(copy).GetScaleType());
}
} // namespace
