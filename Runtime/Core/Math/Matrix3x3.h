#pragma once
// 3x3 float matrix, column-major: element (row r, column c) is stored at index r + 3c. Used for
// rotations (axis-angle, from-to, look rotations), normal transforms and inertia. Plain value; nothing
// allocates or locks. Failures are reported by the boolean results only.
#include "Runtime/Core/Math/Vector3.h"

class Matrix4x4f;

class Matrix3x3f
{
public:
    float m_Data[9];

    Matrix3x3f() = default;

    float& Get(int row, int column) { return m_Data[row + column * 3]; }
    const float& Get(int row, int column) const { return m_Data[row + column * 3]; }
    float& operator[](int index) { return m_Data[index]; }
    const float& operator[](int index) const { return m_Data[index]; }
    Vector3f GetColumn(int column) const
    {
        return Vector3f(m_Data[column * 3], m_Data[column * 3 + 1], m_Data[column * 3 + 2]);
    }
    void SetColumn(int column, const Vector3f& v)
    {
        m_Data[column * 3] = v.x;
        m_Data[column * 3 + 1] = v.y;
        m_Data[column * 3 + 2] = v.z;
    }

    Matrix3x3f& SetIdentity();
    Matrix3x3f& SetZero();
    Matrix3x3f& SetScale(const Vector3f& scale);
    // Rotation by angle radians about the unit axis, counterclockwise looking down the axis.
    Matrix3x3f& SetAxisAngle(const Vector3f& axis, float angle);
    // Rotation taking the unit vector from onto the unit vector to (Möller and Hughes): exact identity
    // for nearly equal vectors and a defined 180-degree turn for nearly opposite ones.
    Matrix3x3f& SetFromToRotation(const Vector3f& from, const Vector3f& to);
    // The upper-left 3x3 block of m.
    Matrix3x3f& FromMatrix4x4(const Matrix4x4f& m);

    // In place; a singular matrix becomes all zeros and the result is false.
    bool Invert();
    // Invert, then transpose (the transpose is applied even when the inversion failed). The normal
    // matrix of a transform.
    bool InvertTranspose();
    Matrix3x3f& Transpose();

    Vector3f MultiplyVector3(const Vector3f& v) const
    {
        return Vector3f(m_Data[0] * v.x + m_Data[3] * v.y + m_Data[6] * v.z,
                        m_Data[1] * v.x + m_Data[4] * v.y + m_Data[7] * v.z,
                        m_Data[2] * v.x + m_Data[5] * v.y + m_Data[8] * v.z);
    }
    // this = this * other (other applied first).
    Matrix3x3f& operator*=(const Matrix3x3f& other);
};
