#pragma once
// Conversions between the rotation forms: quaternions, rotation matrices and Euler angles, plus the
// rotation builders the transform and scripting code use (look rotations, from-to rotations, slerp).
//
// Euler angles (x, y, z) in radians denote Ry(y) * Rx(x) * Rz(z): a vector turns about z first, then x,
// then y. Pure functions on values; any thread.
#include "Runtime/Core/Math/Matrix3x3.h"
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Math/Quaternion.h"
#include "Runtime/Core/Math/Vector3.h"

// Rotation matrix of a unit quaternion; no normalisation is done.
void QuaternionToMatrix3x3(const Quaternionf& q, Matrix3x3f& out);
// The same with zero translation and m[15] = 1.
void QuaternionToMatrix4x4(const Quaternionf& q, Matrix4x4f& out);
// Unit quaternion of a rotation matrix (Shoemake's method, renormalised).
Quaternionf Matrix3x3ToQuaternion(const Matrix3x3f& m);
Quaternionf MatrixToQuaternion(const Matrix4x4f& m);

Quaternionf EulerToQuaternion(const Vector3f& euler);
// Angles wrapped into [-1e-4, 6.2830853]. False at the gimbal poles (out is still written, with z = 0).
bool MatrixToEuler(const Matrix3x3f& m, Vector3f& out);
Vector3f QuaternionToEuler(const Quaternionf& q);

// Shortest-arc spherical interpolation; t is not clamped. Close rotations (cosine 0.95 and above) use a
// normalised linear interpolation.
Quaternionf Slerp(const Quaternionf& a, const Quaternionf& b, float t);

// Rotation whose z axis is forward and whose y axis leans to up. Identity and false for a zero forward
// or an up parallel to it; false with out untouched when the basis comes out non-orthonormal.
bool LookRotationToMatrix(const Vector3f& forward, const Vector3f& up, Matrix3x3f& out);
// False, with out untouched, whenever LookRotationToMatrix fails.
bool LookRotationToQuaternion(const Vector3f& forward, const Vector3f& up, Quaternionf& out);
// Rotation taking the direction of from onto that of to; identity when either is shorter than 1e-5.
Quaternionf FromToRotationQuaternion(const Vector3f& from, const Vector3f& to);
