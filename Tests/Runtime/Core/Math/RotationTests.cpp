/*
 * Checks the rotation and vector maths against hand-worked values, round trips and limit cases.
 * Two helpers carry most of the comparisons: one compares vectors component by component, the
 * other treats a quaternion and its negation as equal. Rotations are applied by turning the
 * quaternion into a matrix first, so those tests exercise that conversion as well. The later tests
 * cover plain vector functions: robust normalising, perpendicular vectors, stepping towards a
 * target and spherical interpolation. The tests share no state and can run in any order.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "Runtime/Core/Math/Rotation.h"

namespace
{
const float kPi = 3.14159265358979f;

void ExpectNear(const Vector3f& a, const Vector3f& b, float tolerance)
{
    EXPECT_NEAR(a.x, b.x, tolerance);
    EXPECT_NEAR(a.y, b.y, tolerance);
    EXPECT_NEAR(a.z, b.z, tolerance);
}

// Same rotation: q or -q.
void ExpectSameRotation(const Quaternionf& a, const Quaternionf& b, float tolerance)
{
    // For unit quaternions the dot product is the cosine of half the angle between the rotations,
    // so both arguments must have length 1. The cosine is flat near 1: a tolerance of 1e-6 still
    // accepts rotations about 0.0028 radians apart.
    EXPECT_NEAR(std::fabs(Dot(a, b)), 1.0f, tolerance);
}

Vector3f Rotate(const Quaternionf& q, const Vector3f& v)
{
    Matrix3x3f m;
    QuaternionToMatrix3x3(q, m);
    return m.MultiplyVector3(v);
}
} // namespace

TEST(Rotation, RightHandedAxisAngle)
{
    // Counterclockwise looking down z towards the origin: x turns into y.
    Matrix3x3f m;
    m.SetAxisAngle(Vector3f(0, 0, 1), kPi / 2);
    ExpectNear(m.MultiplyVector3(Vector3f(1, 0, 0)), Vector3f(0, 1, 0), 1e-6f);
    Quaternionf q = EulerToQuaternion(Vector3f(0, 0, kPi / 2));
    ExpectNear(Rotate(q, Vector3f(1, 0, 0)), Vector3f(0, 1, 0), 1e-6f);
}

TEST(Rotation, EulerOrderIsZThenXThenY)
{
    Vector3f euler(0.3f, 0.5f, 0.7f);
    Quaternionf qx = EulerToQuaternion(Vector3f(euler.x, 0, 0));
    Quaternionf qy = EulerToQuaternion(Vector3f(0, euler.y, 0));
    Quaternionf qz = EulerToQuaternion(Vector3f(0, 0, euler.z));
    // The rightmost factor acts first, so z is applied, then x, then y.
    ExpectSameRotation(EulerToQuaternion(euler), qy * qx * qz, 1e-6f);
}

TEST(Rotation, EulerRoundTripsInsideTheFirstQuadrant)
{
    // The x angles stay below pi/2 (about 1.5708), where the decomposition stops being unique, and
    // all angles are positive, so no wrapping by 2 pi disturbs the comparison.
    const Vector3f angles[] = {{0.1f, 0.2f, 0.3f}, {1.2f, 0.05f, 1.5f}, {0.7f, 1.4f, 0.01f}};
    for (const Vector3f& e : angles)
        ExpectNear(QuaternionToEuler(EulerToQuaternion(e)), e, 1e-4f);
}

TEST(Rotation, MatrixToEulerPolesAndWrapping)
{
    Matrix3x3f m;
    m.SetAxisAngle(Vector3f(1, 0, 0), -kPi / 2);
    Vector3f euler;
    // At the pole the y and z turns share one axis. The function signals this with false yet still
    // fills the angles: z becomes 0, and x, here -pi/2, is reported as 3 pi / 2 = 4.712389.
    EXPECT_FALSE(MatrixToEuler(m, euler));
    EXPECT_FLOAT_EQ(euler.x, 4.712389f);
    EXPECT_EQ(euler.z, 0.0f);

    m.SetAxisAngle(Vector3f(1, 0, 0), kPi / 2);
    EXPECT_FALSE(MatrixToEuler(m, euler));
    EXPECT_FLOAT_EQ(euler.x, kPi / 2);

    // Just below zero stays negative; further below wraps by 2 pi.
    m.SetAxisAngle(Vector3f(0, 1, 0), -0.00005f);
    EXPECT_TRUE(MatrixToEuler(m, euler));
    EXPECT_NEAR(euler.y, -0.00005f, 1e-7f);
    m.SetAxisAngle(Vector3f(0, 1, 0), -0.0002f);
    EXPECT_TRUE(MatrixToEuler(m, euler));
    // -0.0002 + 6.2831853 gives about 6.282985. The switch to wrapping therefore lies somewhere
    // between -0.00005 and -0.0002.
    EXPECT_NEAR(euler.y, 6.2829855f, 1e-6f);
}

TEST(Rotation, MatrixQuaternionRoundTripCoversEveryBranch)
{
    // Trace > 0, and the three largest-diagonal branches (rotations near 180 degrees about each axis).
    const Vector3f eulers[] = {{0.2f, 0.3f, 0.1f}, {3.0f, 0.1f, 0.1f}, {0.1f, 3.0f, 0.1f}, {0.1f, 0.1f, 3.0f}};
    for (const Vector3f& e : eulers)
    {
        Quaternionf q = EulerToQuaternion(e);
        Matrix3x3f m;
        QuaternionToMatrix3x3(q, m);
        Quaternionf back = Matrix3x3ToQuaternion(m);
        ExpectSameRotation(back, q, 1e-6f);
        // The dot product with q alone cannot prove that the result has unit length, so this is
        // checked separately.
        EXPECT_NEAR(Magnitude(back), 1.0f, 1e-6f);
    }
}

TEST(Rotation, SlerpTakesTheShortArc)
{
    Quaternionf a = EulerToQuaternion(Vector3f(0.2f, 0.4f, 0.1f));
    Quaternionf b = EulerToQuaternion(Vector3f(1.2f, -0.4f, 0.6f));
    // The two inputs are the same rotation with dot product -1. Blending them without flipping a
    // sign would pass through the zero quaternion at 0.5.
    ExpectSameRotation(Slerp(a, -a, 0.5f), a, 1e-6f);
    ExpectSameRotation(Slerp(a, b, 0.0f), a, 1e-6f);
    ExpectSameRotation(Slerp(a, b, 1.0f), b, 1e-6f);
    // Halfway, the angle to each end is the same.
    Quaternionf half = Slerp(a, b, 0.5f);
    EXPECT_NEAR(std::fabs(Dot(half, a)), std::fabs(Dot(half, b)), 1e-5f);
    EXPECT_NEAR(Magnitude(half), 1.0f, 1e-5f);
}

TEST(Rotation, SlerpOfCloseRotationsIsNormalisedLerp)
{
    // cos = 0.95 exactly takes the linear branch.
    Quaternionf a(0, 0, 0, 1);
    // The z component, about 0.312, brings b to unit length. Since a has only w, the dot product
    // is just b.w.
    Quaternionf b(0, 0, std::sqrt(1.0f - 0.95f * 0.95f), 0.95f);
    ASSERT_EQ(Dot(a, b), 0.95f);
    // With t = 0.3 the blend before normalising has w = 1 - 0.05 * 0.3 = 0.985 and z of about
    // 0.094.
    Quaternionf expected = Normalize(a + (b - a) * 0.3f);
    EXPECT_EQ(Slerp(a, b, 0.3f), expected);
}

TEST(Rotation, LookRotation)
{
    Matrix3x3f m;
    ASSERT_TRUE(LookRotationToMatrix(Vector3f(0, 0, 5), Vector3f(0, 1, 0), m));
    // Indices 0, 4 and 8 are the diagonal, whether the nine elements are stored by row or by
    // column.
    for (int i = 0; i < 9; ++i)
        EXPECT_NEAR(m[i], (i % 4 == 0) ? 1.0f : 0.0f, 1e-6f);

    Quaternionf q;
    ASSERT_TRUE(LookRotationToQuaternion(Vector3f(1, 0, 0), Vector3f(0, 1, 0), q));
    ExpectNear(Rotate(q, Vector3f(0, 0, 1)), Vector3f(1, 0, 0), 1e-6f);

    Matrix3x3f degenerate;
    // Filled with 3 on the diagonal first, so the ones found after the failed call must have been
    // written by it.
    degenerate.SetScale(Vector3f(3, 3, 3));
    EXPECT_FALSE(LookRotationToMatrix(Vector3f(0, 2, 0), Vector3f(0, 1, 0), degenerate));
    EXPECT_EQ(degenerate[0], 1.0f);
    EXPECT_EQ(degenerate[4], 1.0f);
    EXPECT_FALSE(LookRotationToMatrix(Vector3f(0, 0, 0), Vector3f(0, 1, 0), degenerate));

    Quaternionf untouched(1, 2, 3, 4);
    // Unlike the matrix version, a failed call leaves the quaternion output as it was.
    EXPECT_FALSE(LookRotationToQuaternion(Vector3f(0, 1, 0), Vector3f(0, 1, 0), untouched));
    EXPECT_EQ(untouched, Quaternionf(1, 2, 3, 4));
}

TEST(Rotation, FromToRotation)
{
    // The inputs have lengths 2 and 3: only their directions may influence the result.
    Quaternionf q = FromToRotationQuaternion(Vector3f(2, 0, 0), Vector3f(0, 0, 3));
    ExpectNear(Rotate(q, Vector3f(1, 0, 0)), Vector3f(0, 0, 1), 1e-6f);

    // Opposite vectors: half a turn about some axis perpendicular to x.
    Quaternionf flip = FromToRotationQuaternion(Vector3f(1, 0, 0), Vector3f(-1, 0, 0));
    ExpectNear(Rotate(flip, Vector3f(1, 0, 0)), Vector3f(-1, 0, 0), 1e-6f);
    // Half of 180 degrees is 90, whose cosine is 0, so w vanishes. x vanishes because the axis is
    // perpendicular to x.
    EXPECT_NEAR(flip.w, 0.0f, 1e-6f);
    EXPECT_NEAR(flip.x, 0.0f, 1e-6f);

    EXPECT_EQ(FromToRotationQuaternion(Vector3f(0, 0, 0), Vector3f(1, 0, 0)), Quaternionf::identity());
    Matrix3x3f same;
    same.SetFromToRotation(Vector3f(0, 1, 0), Vector3f(0, 1, 0));
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(same[i], (i % 4 == 0) ? 1.0f : 0.0f);
}

TEST(VectorOperations, NormalizeRobust)
{
    struct Case
    {
        Vector3f input, expected;
        float invLength;
    };
    // Zero input yields the up vector and an inverse length of 0. Squaring 1e30 overflows a float,
    // so that row fails if the length is computed without rescaling.
    const Case cases[] = {
        {{0, 0, 0}, {0, 1, 0}, 0.0f},
        {{1e-6f, 2, 0}, {0, 1, 0}, 0.5f},
        {{-3, 0, 4}, {-0.6f, 0, 0.8f}, 0.2f},
        {{1e30f, 1e30f, 0}, {0.70710677f, 0.70710677f, 0}, 0.70710677e-30f},
        {{0, 2e-5f, 0}, {0, 1, 0}, 5e4f},
    };
    for (const Case& c : cases)
    {
        float inv = -1.0f;
        Vector3f result = NormalizeRobust(c.input, &inv);
        ExpectNear(result, c.expected, 1e-6f);
        // The expected inverses run from about 1e-30 to 5e4, so a ratio is compared instead of a
        // difference. Zero needs its own case because it cannot be the divisor.
        if (c.invLength == 0.0f)
            EXPECT_EQ(inv, 0.0f);
        else
            EXPECT_NEAR(inv / c.invLength, 1.0f, 1e-5f);
    }
}

TEST(VectorOperations, OrthoNormalVectorIsPerpendicularAndUnit)
{
    const Vector3f normals[] = {{0, 0, 1}, {1, 0, 0}, Normalize(Vector3f(1, 2, 3)), Normalize(Vector3f(-3, 1, 0.5f))};
    for (const Vector3f& n : normals)
    {
        Vector3f o = OrthoNormalVector(n);
        EXPECT_NEAR(Dot(o, n), 0.0f, 1e-6f);
        EXPECT_NEAR(Magnitude(o), 1.0f, 1e-6f);
    }
}

TEST(VectorOperations, MoveAndRotateTowards)
{
    // The distance is 5, so a step of 10 stops at the target, while a step of 1 covers a fifth of
    // the way: (0.6, 0.8, 0).
    EXPECT_EQ(MoveTowards(Vector3f(0, 0, 0), Vector3f(3, 4, 0), 10.0f), Vector3f(3, 4, 0));
    ExpectNear(MoveTowards(Vector3f(0, 0, 0), Vector3f(3, 4, 0), 1.0f), Vector3f(0.6f, 0.8f, 0), 1e-6f);

    // A quarter turn limited to 0.1 radians, the length growing by at most 0.5.
    Vector3f r = RotateTowards(Vector3f(1, 0, 0), Vector3f(0, 3, 0), 0.1f, 0.5f);
    EXPECT_NEAR(Magnitude(r), 1.5f, 1e-5f);
    EXPECT_NEAR(std::atan2(r.y, r.x), 0.1f, 1e-5f);
    // Opposite vectors turn about a perpendicular axis.
    Vector3f opposite = RotateTowards(Vector3f(1, 0, 0), Vector3f(-1, 0, 0), kPi / 2, 0.0f);
    EXPECT_NEAR(opposite.x, 0.0f, 1e-5f);
    EXPECT_NEAR(Magnitude(opposite), 1.0f, 1e-5f);
    // Near-zero input falls back to MoveTowards.
    EXPECT_EQ(RotateTowards(Vector3f(0, 0, 0), Vector3f(0, 2, 0), 1.0f, 0.5f), Vector3f(0, 0.5f, 0));
}

TEST(VectorOperations, SlerpVector)
{
    Vector3f halfway = SlerpVector(Vector3f(2, 0, 0), Vector3f(0, 4, 0), 0.5f);
    EXPECT_NEAR(Magnitude(halfway), 3.0f, 1e-5f);
    EXPECT_NEAR(std::atan2(halfway.y, halfway.x), kPi / 4, 1e-5f);
    Vector3f flipped = SlerpVector(Vector3f(1, 0, 0), Vector3f(-1, 0, 0), 0.5f);
    EXPECT_NEAR(flipped.x, 0.0f, 1e-5f);
    EXPECT_NEAR(Magnitude(flipped), 1.0f, 1e-5f);
    // A zero vector has no direction to turn from, so the result is the straight blend: 0.25 * 4 =
    // 1.
    EXPECT_EQ(SlerpVector(Vector3f(0, 0, 0), Vector3f(0, 4, 0), 0.25f), Vector3f(0, 1, 0));
}
