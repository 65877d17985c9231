/*
 * Converts rotations between quaternions, matrices and Euler angles, and builds rotations from
 * directions or by interpolation. The matrix is the common middle form: quaternions reach Euler
 * angles through it, and the look and from-to builders make a matrix first and then extract a unit
 * quaternion. The functions keep no state between calls. Quaternion inputs are used as given, so
 * callers must pass unit ones.
 */
#include "Runtime/Core/Math/Rotation.h"

namespace
{
const float kPi = 3.14159265358979323846f;
const float kTwoPi = 6.2831855f;
// Wrapped angles land in [-kWrapLow, kWrapHigh]: a tiny negative angle stays as it is rather than
// jumping to almost 2 pi.
const float kWrapLow = -1e-4f;
const float kWrapHigh = 6.2830853f;
// Gimbal poles: the sine of the x angle this close to +-1 leaves y and z indistinguishable.
const float kPoleSine = 0.999f;

// Adds or subtracts a single turn, so the input must lie within one turn of the target range. The
// asin and atan2 results passed here are within [-pi, pi]: -0.5 becomes about 5.783.
float WrapAngle(float angle)
{
    if (angle < kWrapLow)
        return angle + kTwoPi;
    if (angle > kWrapHigh)
        return angle - kTwoPi;
    return angle;
}
} // namespace

void QuaternionToMatrix3x3(const Quaternionf& q, Matrix3x3f& out)
{
    // The doubled components make xx stand for 2x², wz for 2wz and so on, the terms of the
    // unit-quaternion formula. With a length other than 1 the result is no longer a pure rotation.
    float x2 = q.x * 2.0f, y2 = q.y * 2.0f, z2 = q.z * 2.0f;
    float xx = q.x * x2, yy = q.y * y2, zz = q.z * z2;
    float xy = q.x * y2, xz = q.x * z2, yz = q.y * z2;
    float wx = q.w * x2, wy = q.w * y2, wz = q.w * z2;
    out.Get(0, 0) = 1.0f - (yy + zz);
    out.Get(1, 0) = xy + wz;
    out.Get(2, 0) = xz - wy;
    out.Get(0, 1) = xy - wz;
    out.Get(1, 1) = 1.0f - (xx + zz);
    out.Get(2, 1) = yz + wx;
    out.Get(0, 2) = xz + wy;
    out.Get(1, 2) = yz - wx;
    out.Get(2, 2) = 1.0f - (xx + yy);
}

void QuaternionToMatrix4x4(const Quaternionf& q, Matrix4x4f& out)
{
    Matrix3x3f rotation;
    QuaternionToMatrix3x3(q, rotation);
    out.SetFrom3x3(rotation);
}

Quaternionf Matrix3x3ToQuaternion(const Matrix3x3f& m)
{
    Quaternionf q;
    float trace = m.Get(0, 0) + m.Get(1, 1) + m.Get(2, 2);
    if (trace > 0.0f)
    {
        // For a rotation matrix the trace is 4w² - 1, so s is 2w and then 1 / (4w), while m21 -
        // m12 is 4wx. A positive trace keeps the first s above 1. The identity has trace 3, giving
        // s = 2 and w = 1.
        float s = std::sqrt(trace + 1.0f);
        q.w = s * 0.5f;
        s = 0.5f / s;
        q.x = (m.Get(2, 1) - m.Get(1, 2)) * s;
        q.y = (m.Get(0, 2) - m.Get(2, 0)) * s;
        q.z = (m.Get(1, 0) - m.Get(0, 1)) * s;
    }
    else
    {
        // The largest diagonal element picks the component computed from the square root, which keeps
        // the division well conditioned.
        const int next[3] = {1, 2, 0};
        int i = m.Get(1, 1) > m.Get(0, 0) ? 1 : 0;
        if (m.Get(2, 2) > m.Get(i, i))
            i = 2;
        // j and k follow i cyclically; swapping them would flip the sign of w. A half turn about x
        // has diagonal (1, -1, -1), so i = 0, s = sqrt(4) = 2 and x = 1, with the rest 0.
        int j = next[i];
        int k = next[j];
        float s = std::sqrt(m.Get(i, i) - m.Get(j, j) - m.Get(k, k) + 1.0f);
        q[i] = s * 0.5f;
        s = 0.5f / s;
        q.w = (m.Get(k, j) - m.Get(j, k)) * s;
        q[j] = (m.Get(j, i) + m.Get(i, j)) * s;
        q[k] = (m.Get(k, i) + m.Get(i, k)) * s;
    }
    // Removes the length error left by rounding or by a matrix that is not exactly orthonormal.
    return Normalize(q);
}

Quaternionf MatrixToQuaternion(const Matrix4x4f& m)
{
    Matrix3x3f rotation;
    rotation.FromMatrix4x4(m);
    return Matrix3x3ToQuaternion(rotation);
}

Quaternionf EulerToQuaternion(const Vector3f& euler)
{
    float sx = std::sin(euler.x * 0.5f), cx = std::cos(euler.x * 0.5f);
    float sy = std::sin(euler.y * 0.5f), cy = std::cos(euler.y * 0.5f);
    float sz = std::sin(euler.z * 0.5f), cz = std::cos(euler.z * 0.5f);
    // (qY * qX) * qZ written out.
    Quaternionf p(sx * cy, cx * sy, -sx * sy, cx * cy);
    return Quaternionf(p.x * cz + p.y * sz, p.y * cz - p.x * sz, p.w * sz + p.z * cz, p.w * cz - p.z * sz);
}

bool MatrixToEuler(const Matrix3x3f& m, Vector3f& out)
{
    // In Ry * Rx * Rz this element is -sin(x). Away from the poles cos(x) is positive and cancels
    // inside each atan2, leaving y and z.
    float m12 = m.Get(1, 2);
    if (m12 < kPoleSine && m12 > -kPoleSine)
    {
        out.x = WrapAngle(std::asin(-m12));
        out.y = WrapAngle(std::atan2(m.Get(0, 2), m.Get(2, 2)));
        out.z = WrapAngle(std::atan2(m.Get(1, 0), m.Get(1, 1)));
        return true;
    }
    if (m12 <= -kPoleSine)
    {
        // At x = 90 degrees only y - z can be recovered, so y takes all of it: y = 50 and z = 20
        // degrees come back as y = 30, z = 0.
        out.x = kPi * 0.5f;
        out.y = WrapAngle(std::atan2(m.Get(0, 1), m.Get(0, 0)));
        out.z = 0.0f;
        return false;
    }
    // This is 3 pi / 2, the wrapped form of -90 degrees. Here the matrix fixes only y + z, so the
    // same 50 and 20 degrees come back as y = 70.
    out.x = 4.712389f;
    out.y = WrapAngle(std::atan2(-m.Get(0, 1), m.Get(0, 0)));
    out.z = 0.0f;
    return false;
}

Vector3f QuaternionToEuler(const Quaternionf& q)
{
    Matrix3x3f m;
    QuaternionToMatrix3x3(q, m);
    Vector3f euler;
    // The pole result is ignored because the angles are written there too and still describe the
    // rotation.
    MatrixToEuler(m, euler);
    return euler;
}

Quaternionf Slerp(const Quaternionf& a, const Quaternionf& inB, float t)
{
    Quaternionf b = inB;
    float d = Dot(a, b);
    // Negating b keeps its rotation but picks the shorter arc. It also leaves d at 0 or more, so
    // the angle is at most 90 degrees and its sine is at least about 0.31 in the branch below.
    if (d < 0.0f)
    {
        b = -b;
        d = -d;
    }
    if (d < 0.95f)
    {
        float angle = std::acos(d);
        float sinA = std::sin((1.0f - t) * angle);
        float sinB = std::sin(t * angle);
        return (a * sinA + b * sinB) / std::sin(angle);
    }
    // Nearly equal rotations: sin(angle) is too small to divide by.
    return Normalize(a + (b - a) * t);
}

bool LookRotationToMatrix(const Vector3f& forward, const Vector3f& up, Matrix3x3f& out)
{
    float forwardLength = Magnitude(forward);
    if (forwardLength < 1e-5f)
    {
        out.SetIdentity();
        return false;
    }
    Vector3f z = forward / forwardLength;
    // The cross product vanishes when up is parallel to z. up is not normalised, so its length
    // also counts towards the threshold below.
    Vector3f x = Cross(up, z);
    float xLength = Magnitude(x);
    if (xLength < 1e-5f)
    {
        out.SetIdentity();
        return false;
    }
    x = x / xLength;
    Vector3f y = Cross(z, x);
    // z and x are unit and perpendicular by now, so y should have length 1 without normalising;
    // the check rejects a basis where that does not hold.
    if (std::fabs(SqrMagnitude(y) - 1.0f) > 1e-6f)
        return false;
    out.SetColumn(0, x);
    out.SetColumn(1, y);
    out.SetColumn(2, z);
    return true;
}

bool LookRotationToQuaternion(const Vector3f& forward, const Vector3f& up, Quaternionf& out)
{
    // The local matrix takes the identity that a failed call may write, so out keeps its old
    // value.
    Matrix3x3f m;
    if (!LookRotationToMatrix(forward, up, m))
        return false;
    out = Matrix3x3ToQuaternion(m);
    return true;
}

Quaternionf FromToRotationQuaternion(const Vector3f& from, const Vector3f& to)
{
    float fromLength = Magnitude(from);
    float toLength = Magnitude(to);
    if (fromLength < 1e-5f || toLength < 1e-5f)
        return Quaternionf::identity();
    Matrix3x3f m;
    m.SetFromToRotation(from / fromLength, to / toLength);
    return Matrix3x3ToQuaternion(m);
}
