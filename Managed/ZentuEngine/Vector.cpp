/*
 * Implements the parts of the three script vectors that are too long for the header: access by
 * index, text, hashing, exact equality and the longer Vector3 calculations. Most of it works on
 * the floats directly and builds on the header's small helpers such as Dot, Normalize and
 * Subtract. Slerp and RotateTowards hand their vectors to the engine, viewed as its own vector
 * type. Equality has two layers: Equals checks and opens the box, then EqualsValue compares the
 * fields.
 */
#include "Managed/ZentuEngine/Vector.h"

#include <bit>

#include "Managed/ZentuEngine/ValueTypeText.h"
#include "Platform/ManagedRuntime/Exception.h"
#include "Platform/ManagedRuntime/StackTrace.h"
#include "Runtime/Mono/InternalCalls/MathInternalCalls.h"

namespace ZentuEngine
{
namespace
{
// Slots for the engine calls that Slerp and RotateTowards make below.
ZENTU_VECTOR3_INTERNAL_CALLS(ZM_DECLARE_SLOT)

[[noreturn]] void RaiseVectorIndexError(const char* type, int32_t last)
{
    // Gives messages such as "Vector2 index must be from 0 to 1.". As the function never returns,
    // the getters need no return value after their default case.
    zm::RaiseException("System", "IndexOutOfRangeException", "%s index must be from 0 to %d.", type, last);
}
} // namespace

// ---- Vector2 ---------------------------------------------------------------------------------------

float Vector2::GetComponent(int32_t index)
{
    switch (index)
    {
    case 0:
        return x;
    case 1:
        return y;
    default:
        RaiseVectorIndexError("Vector2", 1);
    }
}

// A bad index, negative ones included, raises before anything is written, so the vector keeps its
// old value.
void Vector2::SetComponent(int32_t index, float value)
{
    switch (index)
    {
    case 0:
        x = value;
        break;
    case 1:
        y = value;
        break;
    default:
        RaiseVectorIndexError("Vector2", 1);
    }
}

// (3, 4) has length 5 and becomes (0.6, 0.8), while (0.000001, 0) is too short and becomes zero. A
// NaN length fails the comparison and gives zero too.
void Vector2::NormalizeInPlace()
{
    float magnitude = GetMagnitude();
    if (magnitude > kNormalizeMinimumLength)
        *this = DivideByScalar(*this, magnitude);
    else
        *this = Zero();
}

System::String* Vector2::ToString() const
{
    float values[] = {x, y};
    return FormatFloats(values, 2);
}

int32_t Vector2::GetHashCode() const
{
    // The shift makes a component's place count: with a plain exclusive or, (1, 2) and (2, 1)
    // would share one hash.
    return FloatHash(x) ^ ShiftLeft(FloatHash(y), 2);
}

bool Vector2::Equals(System::Object* other) const
{
    // The type test has to come first, because only a box of this very type may be read as a
    // Vector2.
    return IsBoxOf<Vector2>(other) && EqualsValue(UnboxedValue<Vector2>(other));
}

bool Vector2::EqualsValue(const Vector2& v) const
{
    return SameFloat(x, v.x) && SameFloat(y, v.y);
}

// ---- Vector3 ---------------------------------------------------------------------------------------

float Vector3::GetComponent(int32_t index)
{
    switch (index)
    {
    case 0:
        return x;
    case 1:
        return y;
    case 2:
        return z;
    default:
        RaiseVectorIndexError("Vector3", 2);
    }
}

void Vector3::SetComponent(int32_t index, float value)
{
    switch (index)
    {
    case 0:
        x = value;
        break;
    case 1:
        y = value;
        break;
    case 2:
        z = value;
        break;
    default:
        RaiseVectorIndexError("Vector3", 2);
    }
}

Vector3 Vector3::Slerp(Vector3 a, Vector3 b, float t)
{
    ZM_FRAME();
    // The casts rely on Vector3 and Vector3f having the same layout. The pointers refer to this
    // function's own parameters, so the caller's vectors stay out of reach.
    Vector3f result = ZM_INTERNAL_CALL(Vector3_INTERNAL_CALL_Slerp)(reinterpret_cast<const Vector3f*>(&a),
                                                                    reinterpret_cast<const Vector3f*>(&b), t);
    // bit_cast copies the floats unchanged and fails to compile if the two types ever differ in
    // size.
    return std::bit_cast<Vector3>(result);
}

Vector3 Vector3::RotateTowards(Vector3 current, Vector3 target, float maxRadiansDelta, float maxMagnitudeDelta)
{
    ZM_FRAME();
    Vector3f result = ZM_INTERNAL_CALL(Vector3_INTERNAL_CALL_RotateTowards)(reinterpret_cast<const Vector3f*>(&current),
                                                                            reinterpret_cast<const Vector3f*>(&target),
                                                                            maxRadiansDelta, maxMagnitudeDelta);
    return std::bit_cast<Vector3>(result);
}

// From (0, 0, 0) to (3, 4, 0) with a maxDelta of 2, the distance is 5 and the result (1.2, 1.6,
// 0). With -2 it is (-1.2, -1.6, 0).
Vector3 Vector3::MoveTowards(Vector3 current, Vector3 target, float maxDelta)
{
    Vector3 difference = Subtract(target, current);
    float magnitude = Magnitude(difference);
    // The test for zero matters when maxDelta is negative: equal points would otherwise get past
    // the first test and be divided by a zero length.
    if (magnitude <= maxDelta || magnitude == 0.0f)
        return target;
    return Add(MultiplyByScalar(DivideByScalar(difference, magnitude), maxDelta), current);
}

Vector3 Vector3::Project(Vector3 v, Vector3 n)
{
    // Dividing by the squared length lets n have any length. For v = (2, 3, 0) and n = (2, 0, 0),
    // both the square and k are 4, which gives (2, 0, 0).
    float squared = Dot(n, n);
    if (squared < Mathf::GetEpsilon())
        return Zero();
    float k = Dot(v, n);
    return {k * n.x / squared, k * n.y / squared, k * n.z / squared};
}

float Vector3::Angle(Vector3 from, Vector3 to)
{
    float k = Dot(Normalize(from), Normalize(to));
    // Rounding can push the dot product of two unit vectors just past 1 or -1, where the arc
    // cosine would be NaN.
    k = k < -1.0f ? -1.0f : (k > 1.0f ? 1.0f : k);
    // The factor is 180 / pi. A vector too short to normalise makes k 0, hence the 90 degrees.
    return Mathf::Acos(k) * 57.29578f;
}

System::String* Vector3::ToString() const
{
    float values[] = {x, y, z};
    return FormatFloats(values, 3);
}

System::String* Vector3::ToStringWithFormat(System::String* format) const
{
    float values[] = {x, y, z};
    return FormatFloatsWith(values, 3, format);
}

int32_t Vector3::GetHashCode() const
{
    return FloatHash(x) ^ ShiftLeft(FloatHash(y), 2) ^ (FloatHash(z) >> 2);
}

bool Vector3::Equals(System::Object* other) const
{
    return IsBoxOf<Vector3>(other) && EqualsValue(UnboxedValue<Vector3>(other));
}

bool Vector3::EqualsValue(const Vector3& v) const
{
    return SameFloat(x, v.x) && SameFloat(y, v.y) && SameFloat(z, v.z);
}

// ---- Vector4 ---------------------------------------------------------------------------------------

float Vector4::GetComponent(int32_t index)
{
    switch (index)
    {
    case 0:
        return x;
    case 1:
        return y;
    case 2:
        return z;
    case 3:
        return w;
    default:
        RaiseVectorIndexError("Vector4", 3);
    }
}

void Vector4::SetComponent(int32_t index, float value)
{
    switch (index)
    {
    case 0:
        x = value;
        break;
    case 1:
        y = value;
        break;
    case 2:
        z = value;
        break;
    case 3:
        w = value;
        break;
    default:
        RaiseVectorIndexError("Vector4", 3);
    }
}

System::String* Vector4::ToString() const
{
    // The count passed on the next line must match this array, as the formatter receives only a
    // pointer.
    float values[] = {x, y, z, w};
    return FormatFloats(values, 4);
}

int32_t Vector4::GetHashCode() const
{
    return FloatHash(x) ^ ShiftLeft(FloatHash(y), 2) ^ (FloatHash(z) >> 2) ^ (FloatHash(w) >> 1);
}

bool Vector4::Equals(System::Object* other) const
{
    return IsBoxOf<Vector4>(other) && EqualsValue(UnboxedValue<Vector4>(other));
}

bool Vector4::EqualsValue(const Vector4& v) const
{
    return SameFloat(x, v.x) && SameFloat(y, v.y) && SameFloat(z, v.z) && SameFloat(w, v.w);
}
} // namespace ZentuEngine
