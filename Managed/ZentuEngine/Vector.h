#pragma once
// ZentuEngine.Vector2, Vector3 and Vector4: positions and directions as scripts compute with them.
// Plain structs laid out like the engine's vectors (floats in field order, nothing between), passed
// by value. All arithmetic is single precision in the order written, so results have the same bits on
// every target; only Vector3's spherical interpolation and rotate-towards step call the engine.
//
// The operators == and != compare with a tolerance (squared distance below 9.99999944e-11, so values
// closer than about 1e-5 are equal; with a NaN both are false); Equals compares exactly, field by field.
#include <cmath>
#include <cstdint>

#include "Managed/ZentuEngine/Mathf.h"
#include "Platform/ManagedRuntime/Registration.h"
#include "Platform/ManagedRuntime/String.h"

namespace ZentuEngine
{
// Squared distances below this make two vectors equal under the operators.
constexpr float kVectorEqualityThreshold = 9.99999944e-11f;
// Vectors not longer than this normalise to zero.
constexpr float kNormalizeMinimumLength = 1e-5f;

struct Vector3;

struct Vector2
{
    ZM_VALUE_TYPE(Vector2, true)
    float x, y;

    void Construct(float newX, float newY)
    {
        x = newX;
        y = newY;
    }
    // 0 is x, 1 is y; IndexOutOfRangeException otherwise.
    float GetComponent(int32_t index);
    void SetComponent(int32_t index, float value);
    float GetMagnitude() const { return std::sqrt(x * x + y * y); }
    float GetSqrMagnitude() const { return x * x + y * y; }
    void NormalizeInPlace();

    static Vector2 Lerp(Vector2 a, Vector2 b, float t)
    {
        t = Mathf::Clamp01(t);
        return {(b.x - a.x) * t + a.x, (b.y - a.y) * t + a.y};
    }
    static Vector2 Scale(Vector2 a, Vector2 b) { return {a.x * b.x, a.y * b.y}; }
    static float SqrMagnitude(Vector2 v) { return v.GetSqrMagnitude(); }
    static float Dot(Vector2 a, Vector2 b) { return a.x * b.x + a.y * b.y; }
    static float Distance(Vector2 a, Vector2 b) { return Vector2{a.x - b.x, a.y - b.y}.GetMagnitude(); }
    static Vector2 Zero() { return {0.0f, 0.0f}; }
    static Vector2 One() { return {1.0f, 1.0f}; }
    static Vector2 Up() { return {0.0f, 1.0f}; }
    static Vector2 Right() { return {1.0f, 0.0f}; }
    static Vector2 Add(Vector2 a, Vector2 b) { return {a.x + b.x, a.y + b.y}; }
    static Vector2 Subtract(Vector2 a, Vector2 b) { return {a.x - b.x, a.y - b.y}; }
    static Vector2 MultiplyByScalar(Vector2 v, float s) { return {v.x * s, v.y * s}; }
    static Vector2 DivideByScalar(Vector2 v, float s) { return {v.x / s, v.y / s}; }
    static bool ApproxEqual(Vector2 a, Vector2 b) { return SqrMagnitude(Subtract(a, b)) < kVectorEqualityThreshold; }
    static bool ApproxNotEqual(Vector2 a, Vector2 b)
    {
        return SqrMagnitude(Subtract(a, b)) >= kVectorEqualityThreshold;
    }
    static Vector2 FromVector3(Vector3 v);
    static Vector3 ToVector3(Vector2 v);

    System::String* ToString() const;
    int32_t GetHashCode() const;
    bool Equals(System::Object* other) const;
    // Equals without the box: what collections compare keys with (exact, never within a tolerance).
    bool EqualsValue(const ZmSelf& other) const;
};

struct Vector3
{
    ZM_VALUE_TYPE(Vector3, true)
    float x, y, z;

    void Construct(float newX, float newY, float newZ)
    {
        x = newX;
        y = newY;
        z = newZ;
    }
    void ConstructXY(float newX, float newY) { Construct(newX, newY, 0.0f); }
    // 0, 1, 2 are x, y, z; IndexOutOfRangeException otherwise.
    float GetComponent(int32_t index);
    void SetComponent(int32_t index, float value);
    float GetMagnitude() const { return std::sqrt(x * x + y * y + z * z); }
    float GetSqrMagnitude() const { return x * x + y * y + z * z; }
    Vector3 GetNormalized() const { return Normalize(*this); }
    void NormalizeInPlace() { *this = Normalize(*this); }

    static Vector3 Lerp(Vector3 a, Vector3 b, float t)
    {
        t = Mathf::Clamp01(t);
        return {(b.x - a.x) * t + a.x, (b.y - a.y) * t + a.y, (b.z - a.z) * t + a.z};
    }
    // Through the engine: t clamped to 0..1, spherical from a to b.
    static Vector3 Slerp(Vector3 a, Vector3 b, float t);
    // Through the engine: current turned toward target by at most maxRadiansDelta, its length changed
    // toward the target's by at most maxMagnitudeDelta.
    static Vector3 RotateTowards(Vector3 current, Vector3 target, float maxRadiansDelta, float maxMagnitudeDelta);
    // target when it is within maxDelta; a negative maxDelta moves away.
    static Vector3 MoveTowards(Vector3 current, Vector3 target, float maxDelta);
    static Vector3 Cross(Vector3 a, Vector3 b)
    {
        return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
    }
    static float Dot(Vector3 a, Vector3 b) { return (a.x * b.x + a.y * b.y) + a.z * b.z; }
    // v / |v|, or zero when |v| is not above 1e-5 (a NaN length included).
    static Vector3 Normalize(Vector3 v)
    {
        float magnitude = Magnitude(v);
        if (magnitude > kNormalizeMinimumLength)
            return DivideByScalar(v, magnitude);
        return Zero();
    }
    static float Magnitude(Vector3 v) { return v.GetMagnitude(); }
    static float SqrMagnitude(Vector3 v) { return v.GetSqrMagnitude(); }
    static float Distance(Vector3 a, Vector3 b) { return Magnitude(Subtract(a, b)); }
    // v projected onto n; zero when n is shorter than Mathf's Epsilon allows.
    static Vector3 Project(Vector3 v, Vector3 n);
    // Degrees between the two directions: 90 when either is too short to have one.
    static float Angle(Vector3 from, Vector3 to);
    static Vector3 Min(Vector3 a, Vector3 b)
    {
        return {Mathf::Min(a.x, b.x), Mathf::Min(a.y, b.y), Mathf::Min(a.z, b.z)};
    }
    static Vector3 Max(Vector3 a, Vector3 b)
    {
        return {Mathf::Max(a.x, b.x), Mathf::Max(a.y, b.y), Mathf::Max(a.z, b.z)};
    }
    static Vector3 Zero() { return {0.0f, 0.0f, 0.0f}; }
    static Vector3 One() { return {1.0f, 1.0f, 1.0f}; }
    static Vector3 Forward() { return {0.0f, 0.0f, 1.0f}; }
    static Vector3 Back() { return {0.0f, 0.0f, -1.0f}; }
    static Vector3 Up() { return {0.0f, 1.0f, 0.0f}; }
    static Vector3 Down() { return {0.0f, -1.0f, 0.0f}; }
    static Vector3 Left() { return {-1.0f, 0.0f, 0.0f}; }
    static Vector3 Right() { return {1.0f, 0.0f, 0.0f}; }
    static Vector3 Add(Vector3 a, Vector3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
    static Vector3 Subtract(Vector3 a, Vector3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
    static Vector3 Negate(Vector3 v) { return {-v.x, -v.y, -v.z}; }
    static Vector3 MultiplyByScalar(Vector3 v, float s) { return {v.x * s, v.y * s, v.z * s}; }
    static Vector3 ScalarTimesVector(float s, Vector3 v) { return {s * v.x, s * v.y, s * v.z}; }
    static Vector3 DivideByScalar(Vector3 v, float s) { return {v.x / s, v.y / s, v.z / s}; }
    static bool ApproxEqual(Vector3 a, Vector3 b) { return SqrMagnitude(Subtract(a, b)) < kVectorEqualityThreshold; }
    static bool ApproxNotEqual(Vector3 a, Vector3 b)
    {
        return SqrMagnitude(Subtract(a, b)) >= kVectorEqualityThreshold;
    }

    System::String* ToString() const;
    System::String* ToStringWithFormat(System::String* format) const;
    int32_t GetHashCode() const;
    bool Equals(System::Object* other) const;
    // Equals without the box: what collections compare keys with (exact, never within a tolerance).
    bool EqualsValue(const ZmSelf& other) const;
};

struct Vector4
{
    ZM_VALUE_TYPE(Vector4, true)
    float x, y, z, w;

    void Construct(float newX, float newY, float newZ, float newW)
    {
        x = newX;
        y = newY;
        z = newZ;
        w = newW;
    }
    // 0 to 3 are x, y, z, w; IndexOutOfRangeException otherwise.
    float GetComponent(int32_t index);
    void SetComponent(int32_t index, float value);
    float GetSqrMagnitude() const { return Dot(*this, *this); }

    static float Dot(Vector4 a, Vector4 b) { return ((a.x * b.x + a.y * b.y) + a.z * b.z) + a.w * b.w; }
    static float SqrMagnitude(Vector4 v) { return v.GetSqrMagnitude(); }
    static Vector4 Zero() { return {0.0f, 0.0f, 0.0f, 0.0f}; }
    static Vector4 Subtract(Vector4 a, Vector4 b) { return {a.x - b.x, a.y - b.y, a.z - b.z, a.w - b.w}; }
    static Vector4 MultiplyByScalar(Vector4 v, float s) { return {v.x * s, v.y * s, v.z * s, v.w * s}; }
    static Vector4 DivideByScalar(Vector4 v, float s) { return {v.x / s, v.y / s, v.z / s, v.w / s}; }
    static bool ApproxEqual(Vector4 a, Vector4 b) { return SqrMagnitude(Subtract(a, b)) < kVectorEqualityThreshold; }

    // "(x, y, z, w)", the layout Quaternion prints too.
    System::String* ToString() const;
    int32_t GetHashCode() const;
    bool Equals(System::Object* other) const;
    // Equals without the box: what collections compare keys with (exact, never within a tolerance).
    bool EqualsValue(const ZmSelf& other) const;
};

inline Vector2 Vector2::FromVector3(Vector3 v)
{
    return {v.x, v.y};
}
inline Vector3 Vector2::ToVector3(Vector2 v)
{
    return {v.x, v.y, 0.0f};
}

// The operators scripts write.
inline Vector2 operator+(Vector2 a, Vector2 b)
{
    return Vector2::Add(a, b);
}
inline Vector2 operator-(Vector2 a, Vector2 b)
{
    return Vector2::Subtract(a, b);
}
inline Vector2 operator*(Vector2 v, float s)
{
    return Vector2::MultiplyByScalar(v, s);
}
inline Vector2 operator/(Vector2 v, float s)
{
    return Vector2::DivideByScalar(v, s);
}
inline bool operator==(Vector2 a, Vector2 b)
{
    return Vector2::ApproxEqual(a, b);
}
inline bool operator!=(Vector2 a, Vector2 b)
{
    return Vector2::ApproxNotEqual(a, b);
}
inline Vector3 operator+(Vector3 a, Vector3 b)
{
    return Vector3::Add(a, b);
}
inline Vector3 operator-(Vector3 a, Vector3 b)
{
    return Vector3::Subtract(a, b);
}
inline Vector3 operator-(Vector3 v)
{
    return Vector3::Negate(v);
}
inline Vector3 operator*(Vector3 v, float s)
{
    return Vector3::MultiplyByScalar(v, s);
}
inline Vector3 operator*(float s, Vector3 v)
{
    return Vector3::ScalarTimesVector(s, v);
}
inline Vector3 operator/(Vector3 v, float s)
{
    return Vector3::DivideByScalar(v, s);
}
inline bool operator==(Vector3 a, Vector3 b)
{
    return Vector3::ApproxEqual(a, b);
}
inline bool operator!=(Vector3 a, Vector3 b)
{
    return Vector3::ApproxNotEqual(a, b);
}
inline Vector4 operator-(Vector4 a, Vector4 b)
{
    return Vector4::Subtract(a, b);
}
inline Vector4 operator*(Vector4 v, float s)
{
    return Vector4::MultiplyByScalar(v, s);
}
inline Vector4 operator/(Vector4 v, float s)
{
    return Vector4::DivideByScalar(v, s);
}
inline bool operator==(Vector4 a, Vector4 b)
{
    return Vector4::ApproxEqual(a, b);
}
} // namespace ZentuEngine
