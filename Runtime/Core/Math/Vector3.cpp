/*
 * Defines the shared vector constants and the vector operations too long to inline. Turning and
 * spherical interpolation split a vector into direction and length, rotate the direction with an
 * axis-angle matrix and scale it back. Both need a usable rotation axis, so short and nearly
 * parallel input goes to a straight-line path, and opposite input borrows a perpendicular axis
 * from OrthoNormalVector.
 */
#include "Runtime/Core/Math/Vector3.h"

#include <algorithm>

#include "Runtime/Core/Math/Matrix3x3.h"

// Constant initialisation makes these usable from the static initialisers of other source files,
// whatever order those run in.
constinit const Vector3f Vector3f::zero(0.0f, 0.0f, 0.0f);
constinit const Vector3f Vector3f::one(1.0f, 1.0f, 1.0f);
constinit const Vector3f Vector3f::xAxis(1.0f, 0.0f, 0.0f);
constinit const Vector3f Vector3f::yAxis(0.0f, 1.0f, 0.0f);
constinit const Vector3f Vector3f::zAxis(0.0f, 0.0f, 1.0f);

namespace
{
// Vectors this short have no usable direction.
const float kDirectionEpsilon = 1e-5f;
// Cosines beyond this are treated as parallel (or opposite) directions.
const float kParallelCosine = 0.99999f;
const float kPi = 3.14159265358979323846f;
} // namespace

Vector3f MoveTowards(const Vector3f& current, const Vector3f& target, float maxDistance)
{
    Vector3f delta = target - current;
    float sqrLength = SqrMagnitude(delta);
    // Comparing squares leaves the square root to the case that needs it. From (0, 0, 0) to (10,
    // 0, 0) with a step of 3 this gives (3, 0, 0).
    if (sqrLength > maxDistance * maxDistance)
    {
        float length = std::sqrt(sqrLength);
        // A gap this short is reached only when maxDistance is shorter still; the vector then
        // stays put instead of being divided by a tiny length.
        if (length > kDirectionEpsilon)
            return current + delta / length * maxDistance;
        return current;
    }
    return target;
}

Vector3f RotateTowards(const Vector3f& current, const Vector3f& target, float maxRadians, float maxLength)
{
    float currentLength = Magnitude(current);
    float targetLength = Magnitude(target);
    if (currentLength <= kDirectionEpsilon || targetLength <= kDirectionEpsilon)
        return MoveTowards(current, target, maxLength);

    Vector3f currentDirection = current / currentLength;
    Vector3f targetDirection = target / targetLength;
    float cosine = Dot(currentDirection, targetDirection);
    if (cosine > kParallelCosine)
        return MoveTowards(current, target, maxLength);

    Vector3f axis;
    float angle;
    if (cosine < -kParallelCosine)
    {
        // Opposite directions have a near-zero cross product and no unique plane of rotation, so
        // any perpendicular axis will do.
        axis = OrthoNormalVector(currentDirection);
        angle = maxRadians;
    }
    else
    {
        axis = Normalize(Cross(currentDirection, targetDirection));
        // The parallel and opposite cases are gone, so rounding cannot have pushed the cosine
        // outside the domain of acos. The minimum prevents overshoot: vectors 90 degrees apart
        // turn by 0.5 for a limit of 0.5, but by 1.5708 for a limit of 2.
        angle = std::min(std::acos(cosine), maxRadians);
    }
    Matrix3x3f rotation;
    rotation.SetAxisAngle(axis, angle);
    Vector3f rotated = rotation.MultiplyVector3(currentDirection);

    float newLength;
    // The length change is clamped to the remaining difference in both directions: from 2 towards
    // 5 with maxLength 1 gives 3, with maxLength 10 gives 5.
    if (targetLength > currentLength)
        newLength = currentLength + std::min(maxLength, targetLength - currentLength);
    else
        newLength = currentLength - std::min(maxLength, currentLength - targetLength);
    return rotated * newLength;
}

Vector3f SlerpVector(const Vector3f& from, const Vector3f& to, float t)
{
    float fromLength = Magnitude(from);
    float toLength = Magnitude(to);
    if (fromLength < kDirectionEpsilon || toLength < kDirectionEpsilon)
        return from * (1.0f - t) + to * t;

    float cosine = Dot(from, to) / (fromLength * toLength);
    if (cosine > kParallelCosine)
        return from * (1.0f - t) + to * t;

    Vector3f unitFrom = from / fromLength;
    Matrix3x3f rotation;
    if (cosine < -kParallelCosine)
        rotation.SetAxisAngle(OrthoNormalVector(unitFrom), t * kPi);
    else
        rotation.SetAxisAngle(Normalize(Cross(from, to)), std::acos(cosine) * t);
    // Halfway from (2, 0, 0) to (0, 4, 0) the turn is 45 degrees and the length 3.
    return rotation.MultiplyVector3(unitFrom) * (fromLength * (1.0f - t) + toLength * t);
}

Vector3f OrthoNormalVector(const Vector3f& n)
{
    const float kOneOverSqrt2 = 0.70710677f;
    // For a unit n, either z^2 exceeds 1/2 or x^2 + y^2 is at least 1/2, so the chosen square root
    // stays well away from zero. (0, 0, 1) gives (0, -1, 0).
    if (std::fabs(n.z) > kOneOverSqrt2)
    {
        float k = 1.0f / std::sqrt(n.y * n.y + n.z * n.z);
        return Vector3f(0.0f, -n.z * k, n.y * k);
    }
    float k = 1.0f / std::sqrt(n.x * n.x + n.y * n.y);
    return Vector3f(-n.y * k, n.x * k, 0.0f);
}

Vector3f NormalizeRobust(const Vector3f& v, float* invLength)
{
    // Dividing by the largest component first keeps the squares away from overflow and underflow.
    float components[3];
    for (int i = 0; i < 3; ++i)
        components[i] = std::fabs(v[i]) <= kDirectionEpsilon ? 0.0f : v[i];

    int largest = 0;
    for (int i = 1; i < 3; ++i)
        if (std::fabs(components[i]) > std::fabs(components[largest]))
            largest = i;

    float magnitude = std::fabs(components[largest]);
    if (magnitude == 0.0f)
    {
        *invLength = 0.0f;
        return Vector3f(0.0f, 1.0f, 0.0f);
    }

    int other0 = (largest + 1) % 3;
    int other1 = (largest + 2) % 3;
    float a = components[other0] / magnitude;
    float b = components[other1] / magnitude;
    // The 1.0f is the largest component squared after scaling, which keeps the sum between 1 and
    // 3. For (3, 0, 4) the magnitude is 4, a is 0.75 and k is 0.8, giving (0.6, 0, 0.8) and an
    // inverse length of 0.2.
    float k = float(1.0 / std::sqrt(double(a * a + b * b + 1.0f)));

    Vector3f result;
    result[other0] = a * k;
    result[other1] = b * k;
    // The magnitude was taken as an absolute value, so the sign of this component has to be
    // restored here; a and b kept theirs.
    result[largest] = components[largest] < 0.0f ? -k : k;
    *invLength = k / magnitude;
    return result;
}
