#pragma once
// ZentuEngine.Mathf: the float functions scripts and the math value types use, and FloatLimits, which
// holds the float limits Mathf's Epsilon is chosen from. Everything is computed here, in single
// precision in the order written, except the transcendental functions, which widen to double, call the
// C library and round back; no call reaches the engine and nothing allocates.
//
// Mathf's static constructor picks Epsilon (the smallest normal float, as denormals are flushed to zero
// on the target). Functions that read Epsilon test the class's constructed flag first; the
// constructor itself runs once, on first use, from any thread.
#include <atomic>
#include <cmath>
#include <cstdint>

#include "Platform/ManagedRuntime/Registration.h"

namespace ZentuEngine
{
class FloatLimits : public System::Object
{
    ZM_CLASS(FloatLimits, System::Object)
public:
    static float MinNormal;
    static float MinDenormal;
    static bool FlushToZero;
    static void StaticConstructor();
};

class Mathf : public System::Object
{
    ZM_CLASS(Mathf, System::Object)
public:
    static float Epsilon;
    static void StaticConstructor();

    // Epsilon, after the static constructor: one flag test once it has run.
    static float GetEpsilon()
    {
        if (!s_Constructed.load(std::memory_order_acquire))
            zm::EnsureClassConstructed(StaticClass());
        return Epsilon;
    }

    static float Sin(float f) { return float(std::sin(double(f))); }
    static float Cos(float f) { return float(std::cos(double(f))); }
    static float Asin(float f) { return float(std::asin(double(f))); }
    static float Acos(float f) { return float(std::acos(double(f))); }
    static float Atan(float f) { return float(std::atan(double(f))); }
    static float Pow(float f, float p) { return float(std::pow(double(f), double(p))); }
    // log(f) / log(p); a zero quotient comes back as +0.
    static float Log(float f, float p);
    static float Sqrt(float f) { return std::sqrt(f); }
    static float Abs(float f) { return std::fabs(f); }
    // The most negative int comes back unchanged.
    static int32_t AbsInt(int32_t value) { return value < 0 ? int32_t(0u - uint32_t(value)) : value; }
    // A NaN in a gives b.
    static float Min(float a, float b) { return a < b ? a : b; }
    static float Max(float a, float b) { return a > b ? a : b; }
    static int32_t MinInt(int32_t a, int32_t b) { return a < b ? a : b; }
    static int32_t MaxInt(int32_t a, int32_t b) { return a > b ? a : b; }
    static float Floor(float f) { return std::floor(f); }
    static int32_t FloorToInt(float f) { return ToInt(std::floor(f)); }
    static int32_t CeilToInt(float f) { return ToInt(std::ceil(f)); }
    // Half to even, in double precision: 2.5 gives 2, 3.5 gives 4, -2.5 gives -2.
    static float Round(float f) { return float(RoundHalfToEven(f)); }
    static int32_t RoundToInt(float f) { return ToInt(RoundHalfToEven(f)); }
    // -1 below zero and for NaN, else 1 (-0 included).
    static float Sign(float f) { return f >= 0.0f ? 1.0f : -1.0f; }
    static float Clamp(float value, float min, float max) { return value < min ? min : (value > max ? max : value); }
    static int32_t ClampInt(int32_t value, int32_t min, int32_t max)
    {
        return value < min ? min : (value > max ? max : value);
    }
    static float Clamp01(float value) { return value < 0.0f ? 0.0f : (value > 1.0f ? 1.0f : value); }
    static float Lerp(float a, float b, float t) { return (b - a) * Clamp01(t) + a; }
    static float InverseLerp(float a, float b, float value) { return a == b ? 0.0f : Clamp01((value - a) / (b - a)); }
    static float Repeat(float t, float length) { return t - std::floor(t / length) * length; }
    static bool Approximately(float a, float b)
    {
        return std::fabs(b - a) < Max(1e-6f * Max(std::fabs(a), std::fabs(b)), GetEpsilon() * 8.0f);
    }
    // Moves current toward target like a critically damped spring; velocity carries over between calls.
    // A delta time of zero or less leaves everything as it is and returns current.
    static float SmoothDamp(float current, float target, float& velocity, float smoothTime, float maxSpeed,
                            float deltaTime);

    // Saturating conversion toward zero; NaN gives 0.
    static int32_t ToInt(double value);
    static double RoundHalfToEven(float f);

private:
    // Set by the static constructor once Epsilon holds its value.
    static inline std::atomic<bool> s_Constructed;
};
} // namespace ZentuEngine
