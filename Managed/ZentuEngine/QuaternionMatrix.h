#pragma once
// ZentuEngine.Quaternion (x, y, z, w; the identity is (0, 0, 0, 1), nothing normalises on
// construction) and ZentuEngine.Matrix4x4 (sixteen floats column by column: element row R, column C is
// number R + 4C; points are column vectors with the translation in m03, m13, m23).
//
// Products, point and vector transforms, element access, comparison and text are computed here in
// single precision in the order written. Rotations built from angles or directions, interpolation,
// inverses, transposes, TRS and the projections are internal calls into the engine's math library.
#include <cstdint>

#include "Managed/ZentuEngine/Vector.h"

namespace ZentuEngine
{
struct Quaternion
{
    ZM_VALUE_TYPE(Quaternion, true)
    float x, y, z, w;

    void Construct(float newX, float newY, float newZ, float newW)
    {
        x = newX;
        y = newY;
        z = newZ;
        w = newW;
    }
    static Quaternion Identity() { return {0.0f, 0.0f, 0.0f, 1.0f}; }
    static float Dot(Quaternion a, Quaternion b) { return ((a.x * b.x + a.y * b.y) + a.z * b.z) + a.w * b.w; }

    // Degrees about the axis; the identity for an axis not longer than 1e-6.
    static Quaternion AngleAxis(float angle, Vector3 axis);
    static Quaternion FromToRotation(Vector3 fromDirection, Vector3 toDirection);
    // Logs and gives the identity for a zero forward vector.
    static Quaternion LookRotation(Vector3 forward, Vector3 upwards);
    static Quaternion LookRotation(Vector3 forward) { return LookRotation(forward, Vector3::Up()); }
    static Quaternion Slerp(Quaternion a, Quaternion b, float t);
    static Quaternion Lerp(Quaternion a, Quaternion b, float t);
    // The conjugate, not divided by the squared length.
    static Quaternion Inverse(Quaternion rotation);
    // Degrees, each in 0..360 (apart from tiny negatives just below 0).
    Vector3 GetEulerAngles() const;
    void SetEulerAngles(Vector3 degrees)
    {
        *this = Internal_FromEulerRad(Vector3::MultiplyByScalar(degrees, kDegreesToRadians));
    }
    static Quaternion Euler(float xDegrees, float yDegrees, float zDegrees)
    {
        return Euler(Vector3{xDegrees, yDegrees, zDegrees});
    }
    static Quaternion Euler(Vector3 degrees)
    {
        return Internal_FromEulerRad(Vector3::MultiplyByScalar(degrees, kDegreesToRadians));
    }
    static Vector3 Internal_ToEulerRad(Quaternion rotation);
    static Quaternion Internal_FromEulerRad(Vector3 radians);

    // l then r.
    static Quaternion Multiply(Quaternion l, Quaternion r)
    {
        return {((l.w * r.x + l.x * r.w) + l.y * r.z) - l.z * r.y, ((l.w * r.y + l.y * r.w) + l.z * r.x) - l.x * r.z,
                ((l.w * r.z + l.z * r.w) + l.x * r.y) - l.y * r.x, ((l.w * r.w - l.x * r.x) - l.y * r.y) - l.z * r.z};
    }
    // Not normalised first.
    static Vector3 RotateVector(Quaternion q, Vector3 v)
    {
        float x2 = q.x + q.x, y2 = q.y + q.y, z2 = q.z + q.z;
        float xx = x2 * q.x, yy = y2 * q.y, zz = z2 * q.z;
        float xy = y2 * q.x, xz = z2 * q.x, yz = z2 * q.y;
        float wx = x2 * q.w, wy = y2 * q.w, wz = z2 * q.w;
        return {((1.0f - (yy + zz)) * v.x + (xy - wz) * v.y) + (xz + wy) * v.z,
                ((xy + wz) * v.x + (1.0f - (xx + zz)) * v.y) + (yz - wx) * v.z,
                ((xz - wy) * v.x + (yz + wx) * v.y) + (1.0f - (xx + yy)) * v.z};
    }
    // The dot product is at most 0.999999: q and -q are unequal. A NaN gives false.
    static bool NotEqual(Quaternion a, Quaternion b) { return Dot(a, b) <= 0.999999f; }

    System::String* ToString() const;
    int32_t GetHashCode() const;
    bool Equals(System::Object* other) const;
    // Equals without the box: what collections compare keys with (exact, never within a tolerance).
    bool EqualsValue(const ZmSelf& other) const;

    static constexpr float kDegreesToRadians = 0.017453292f;
    static constexpr float kRadiansToDegrees = 57.29578f;
};

struct Matrix4x4
{
    ZM_VALUE_TYPE(Matrix4x4, true)
    float m00, m10, m20, m30;
    float m01, m11, m21, m31;
    float m02, m12, m22, m32;
    float m03, m13, m23, m33;

    // Element 0..15 in storage order; IndexOutOfRangeException otherwise.
    float GetElement(int32_t index) const;
    void SetElement(int32_t index, float value);
    // Element row + column * 4: only the resulting index is checked.
    float GetElementRowColumn(int32_t row, int32_t column) const { return GetElement(row + column * 4); }
    void SetElementRowColumn(int32_t row, int32_t column, float value) { SetElement(row + column * 4, value); }
    Vector4 GetColumn(int32_t i) const;
    void SetColumn(int32_t i, Vector4 v);
    Vector4 GetRow(int32_t i) const;
    // Writes in order: for rows 4 to 15 the elements that exist are written before the index error.
    void SetRow(int32_t i, Vector4 v);

    // With the perspective divide; w = 0 is not tested.
    Vector3 MultiplyPoint(Vector3 p) const;
    Vector3 MultiplyPoint3x4(Vector3 p) const;
    Vector3 MultiplyVector(Vector3 v) const;
    static Matrix4x4 Multiply(const Matrix4x4& a, const Matrix4x4& b);
    static Vector4 MultiplyVector4(const Matrix4x4& m, Vector4 v);
    static Matrix4x4 Scale(Vector3 v);
    static Matrix4x4 Zero() { return {}; }
    static Matrix4x4 Identity();

    // The general inverse; all zeros for a singular matrix.
    static Matrix4x4 Inverse(const Matrix4x4& m);
    Matrix4x4 GetInverse() const { return Inverse(*this); }
    static Matrix4x4 Transpose(const Matrix4x4& m);
    Matrix4x4 GetTranspose() const { return Transpose(*this); }
    // False, and result all zeros, for a singular matrix.
    static bool Invert(const Matrix4x4& in, Matrix4x4& result);
    // Every element within 1e-5 of the identity's.
    bool get_isIdentity() const;
    static Matrix4x4 TRS(Vector3 position, Quaternion rotation, Vector3 scale);
    void SetTRS(Vector3 position, Quaternion rotation, Vector3 scale) { *this = TRS(position, rotation, scale); }
    static Matrix4x4 Ortho(float left, float right, float bottom, float top, float zNear, float zFar);
    // Vertical field of view in degrees; depth mapped to -1..1.
    static Matrix4x4 Perspective(float fieldOfView, float aspect, float zNear, float zFar);

    // Column by column as Vector4 values within the vector threshold; NotEqual is the negation.
    static bool Equal(const Matrix4x4& a, const Matrix4x4& b);
    static bool NotEqual(const Matrix4x4& a, const Matrix4x4& b) { return !Equal(a, b); }

    // Sixteen values in row order.
    System::String* ToString() const;
    System::String* ToStringWithFormat(System::String* format) const;
    int32_t GetHashCode() const;
    bool Equals(System::Object* other) const;
    // Equals without the box: what collections compare keys with (exact, never within a tolerance).
    bool EqualsValue(const ZmSelf& other) const;
};

inline Quaternion operator*(Quaternion l, Quaternion r)
{
    return Quaternion::Multiply(l, r);
}
inline bool operator!=(Quaternion a, Quaternion b)
{
    return Quaternion::NotEqual(a, b);
}
inline Vector3 operator*(Quaternion q, Vector3 v)
{
    return Quaternion::RotateVector(q, v);
}
inline Matrix4x4 operator*(const Matrix4x4& a, const Matrix4x4& b)
{
    return Matrix4x4::Multiply(a, b);
}
inline Vector4 operator*(const Matrix4x4& m, Vector4 v)
{
    return Matrix4x4::MultiplyVector4(m, v);
}
inline bool operator==(const Matrix4x4& a, const Matrix4x4& b)
{
    return Matrix4x4::Equal(a, b);
}
} // namespace ZentuEngine
