/*
 * Single-precision math for scripts, of which this part holds the static set-up of Epsilon and the
 * functions with edge cases. Float-to-int conversions go through ToInt, and the rounding functions
 * put RoundHalfToEven in front of it. SmoothDamp keeps no state of its own, so the caller must
 * hand the same velocity back on each call.
 */
#include "Managed/ZentuEngine/Mathf.h"

#include <bit>
#include <limits>

#include "Managed/ZentuEngine/ZentuEngineImage.h"

namespace ZentuEngine
{
float FloatLimits::MinNormal;
float FloatLimits::MinDenormal;
bool FloatLimits::FlushToZero;
float Mathf::Epsilon;

void FloatLimits::StaticConstructor()
{
    // Exponent field 1 with an empty mantissa, 2^-126 or about 1.18e-38. The next constant, with
    // just the lowest mantissa bit set, is the smallest denormal.
    MinNormal = std::bit_cast<float>(uint32_t(0x00800000));
    MinDenormal = std::bit_cast<float>(uint32_t(0x00000001));
    FlushToZero = true;
}

void Mathf::StaticConstructor()
{
    // Must come first: before FloatLimits is constructed its statics are still zero, and Epsilon
    // would become 0.
    zm::EnsureClassConstructed(FloatLimits::StaticClass());
    Epsilon = FloatLimits::FlushToZero ? FloatLimits::MinNormal : FloatLimits::MinDenormal;
    // Stored last, with release order, so a thread that sees the flag through GetEpsilon's acquire
    // load also sees Epsilon.
    s_Constructed.store(true, std::memory_order_release);
}

float Mathf::Log(float f, float p)
{
    double quotient = std::log(double(f)) / std::log(double(p));
    // Log(1, 0.5) divides 0 by a negative number and gets -0, which equals 0.0 and so leaves here
    // as +0.
    return quotient == 0.0 ? 0.0f : float(quotient);
}

int32_t Mathf::ToInt(double value)
{
    // NaN fails both range tests below and would reach the cast, which is undefined for it.
    if (std::isnan(value))
        return 0;
    if (value <= double(std::numeric_limits<int32_t>::min()))
        return std::numeric_limits<int32_t>::min();
    if (value >= double(std::numeric_limits<int32_t>::max()))
        return std::numeric_limits<int32_t>::max();
    return int32_t(value);
}

double Mathf::RoundHalfToEven(float f)
{
    // In double the sum below is exact enough for 0.49999997f to give 0; in float, adding 0.5
    // would round up to 1.
    double d = double(f);
    double integral = 0.0;
    double fraction = std::modf(d, &integral);
    // fmod may give -0 for a negative even integral, which still compares equal to 0.
    bool even = std::fmod(integral, 2.0) == 0.0;
    if (f >= 0.0f)
    {
        if (fraction == 0.5)
            return even ? integral : integral + 1.0;
        return std::floor(d + 0.5);
    }
    // For -3.5 integral is -3, odd, so the result is -4; for -2.5 it is -2 and stays.
    if (fraction == -0.5)
        return even ? integral : integral - 1.0;
    return std::ceil(d - 0.5);
}

float Mathf::SmoothDamp(float current, float target, float& velocity, float smoothTime, float maxSpeed, float deltaTime)
{
    // No time passed: a step would divide by zero and leave a NaN velocity behind for every later call.
    if (!(deltaTime > 0.0f))
        return current;
    smoothTime = smoothTime < 0.0001f ? 0.0001f : smoothTime;
    float omega = 2.0f / smoothTime;
    float x = omega * deltaTime;
    float decay = 1.0f / (((1.0f + x) + x * (x * 0.48f)) + x * (x * (x * 0.235f)));
    float change = current - target;
    float maxChange = maxSpeed * smoothTime;
    // Limits the distance handled in this step to what maxSpeed covers in smoothTime; the target
    // is then moved to match.
    change = change < -maxChange ? -maxChange : (change > maxChange ? maxChange : change);
    float adjustedTarget = current - change;
    float temp = (velocity + omega * change) * deltaTime;
    float output = adjustedTarget + (change + temp) * decay;
    // True when the step reached or passed the target: from 0 towards 10, an output of 10.2 snaps
    // to 10 and velocity becomes 0.
    if ((target - current > 0.0f) == (output > target))
    {
        output = target;
        velocity = (output - target) / deltaTime;
    }
    else
    {
        velocity = (velocity - omega * temp) * decay;
    }
    return output;
}

ZM_BEGIN_CLASS(FloatLimits, ZentuEngineImage, "ZentuEngine", "FloatLimits")
ZM_STATIC_FIELD(MinNormal, zm::FieldAttr::Public)
ZM_STATIC_FIELD(MinDenormal, zm::FieldAttr::Public)
ZM_STATIC_FIELD(FlushToZero, zm::FieldAttr::Public)
ZM_CCTOR(StaticConstructor)
ZM_END_CLASS()

ZM_BEGIN_CLASS(Mathf, ZentuEngineImage, "ZentuEngine", "Mathf")
ZM_STATIC_FIELD(Epsilon, zm::FieldAttr::Public)
ZM_CCTOR(StaticConstructor)
ZM_END_CLASS()
} // namespace ZentuEngine
