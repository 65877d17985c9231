/*
 * Checks keyframe curves: evaluation with and without the cache, wrapping outside the keys,
 * stepped slopes, and editing of the key list. Expected values come from a separate Hermite
 * formula or from curves simple enough to work out by hand. Evaluate may keep the last segment or
 * constant region in a cache, so several tests evaluate first, change the curve and evaluate again
 * to catch stale results. The last test repeats the basic checks for vector and quaternion curves.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "Runtime/Core/Math/AnimationCurve.h"

namespace
{
const float kInfinity = std::numeric_limits<float>::infinity();

// With both slopes left at 0, a segment eases in and out between its values and passes through
// their mean halfway.
Keyframe Key(float time, float value, float inSlope = 0.0f, float outSlope = 0.0f)
{
    Keyframe key(time, value);
    key.inSlope = inSlope;
    key.outSlope = outSlope;
    return key;
}

// Goes from 0 to 1 over one time unit with flat ends, so it is not a straight line: it gives about
// 0.156 at 0.25, 0.5 at 0.5 and about 0.844 at 0.75.
AnimationCurve Ramp(int pre = kWrapClamp, int post = kWrapClamp)
{
    AnimationCurve curve;
    curve.AddKey(Key(0, 0));
    curve.AddKey(Key(1, 1));
    curve.SetPreInfinity(pre);
    curve.SetPostInfinity(post);
    return curve;
}

// The cubic Hermite of a segment, written out independently.
float Hermite(const Keyframe& a, const Keyframe& b, float t)
{
    // Slopes are per unit of time, so they are multiplied by the segment length to fit u, which
    // runs from 0 to 1. The two keys must have different times, or this divides by zero.
    float dx = b.time - a.time;
    float u = (t - a.time) / dx;
    float h00 = 2 * u * u * u - 3 * u * u + 1, h10 = u * u * u - 2 * u * u + u;
    float h01 = -2 * u * u * u + 3 * u * u, h11 = u * u * u - u * u;
    return h00 * a.value + h10 * dx * a.outSlope + h01 * b.value + h11 * dx * b.inSlope;
}
} // namespace

TEST(AnimationCurve, EmptyAndSingleKey)
{
    AnimationCurve empty;
    EXPECT_EQ(empty.Evaluate(3.0f), 0.0f);
    EXPECT_EQ(empty.EvaluateClamp(3.0f), 0.0f);
    float first, last;
    empty.GetRange(&first, &last);
    // An empty curve reports a reversed range, with the first time above the last.
    EXPECT_EQ(first, kInfinity);
    EXPECT_EQ(last, -kInfinity);

    AnimationCurve single;
    single.AddKey(Key(2, 7));
    for (float t : {-100.0f, 2.0f, 50.0f})
    {
        EXPECT_EQ(single.Evaluate(t), 7.0f);
        EXPECT_EQ(single.EvaluateClamp(t), 7.0f);
    }
}

TEST(AnimationCurve, WrapModesOutsideTheKeys)
{
    AnimationCurve clamped = Ramp();
    EXPECT_FLOAT_EQ(clamped.Evaluate(0.5f), 0.5f);
    EXPECT_EQ(clamped.Evaluate(5.0f), 1.0f);
    EXPECT_EQ(clamped.Evaluate(-5.0f), 0.0f);

    AnimationCurve repeat = Ramp(kWrapRepeat, kWrapRepeat);
    // Repeat shifts by whole lengths of the key range: 1.25 and -0.75 both map to 0.25, and 7.5
    // maps to 0.5.
    EXPECT_NEAR(repeat.Evaluate(1.25f), repeat.Evaluate(0.25f), 1e-6f);
    EXPECT_NEAR(repeat.Evaluate(-0.75f), repeat.Evaluate(0.25f), 1e-6f);
    EXPECT_NEAR(repeat.Evaluate(7.5f), 0.5f, 1e-5f);

    AnimationCurve pingPong = Ramp(kWrapPingPong, kWrapPingPong);
    // Ping-pong runs every second pass backwards, so 1.25 maps to 0.75. The ramp differs between
    // 0.25 and 0.75, so plain repetition would fail here.
    EXPECT_NEAR(pingPong.Evaluate(1.25f), pingPong.EvaluateWithoutCache(0.75f), 1e-6f);
    EXPECT_NEAR(pingPong.Evaluate(-0.25f), pingPong.EvaluateWithoutCache(0.25f), 1e-6f);
}

TEST(AnimationCurve, CachedEvaluationFollowsTheHermiteSpline)
{
    AnimationCurve curve;
    const Keyframe keys[] = {Key(0, 1, 0, 2), Key(0.5f, 3, -1, 4), Key(1.5f, -2, 1, 0.5f), Key(2, 0, 3, 3),
                             Key(4, 5, -2, 0)};
    for (const Keyframe& key : keys)
        curve.AddKey(key);
    // Forward, backward and jumping: the cache and the segment search must agree with the formula.
    const float times[] = {0.1f, 0.2f, 0.7f, 1.9f, 3.9f, 0.05f, 2.5f, 1.0f, 0.5f, 1.5f};
    for (float t : times)
    {
        int segment = 0;
        // Finds the last key at or before t but stops at the final segment, so time 1.5 starts the
        // segment of the key at 1.5.
        while (segment + 2 < 5 && keys[segment + 1].time <= t)
            ++segment;
        float expected = Hermite(keys[segment], keys[segment + 1], t);
        EXPECT_NEAR(curve.Evaluate(t), expected, 1e-4f) << t;
        EXPECT_NEAR(curve.EvaluateClamp(t), expected, 1e-4f) << t;
        EXPECT_NEAR(curve.EvaluateWithoutCache(t), expected, 1e-4f) << t;
    }
    EXPECT_EQ(curve.EvaluateClamp(10.0f), 5.0f);
    EXPECT_EQ(curve.EvaluateClamp(-10.0f), 1.0f);
}

TEST(AnimationCurve, KeyTimeSelectsThatKeyAsTheLeftOfItsSegment)
{
    AnimationCurve curve = Ramp();
    curve.AddKey(Key(2, 4));
    int lhs = -1, rhs = -1;
    CurveCache invalid;
    curve.FindIndexForSampling(invalid, 1.0f, &lhs, &rhs);
    EXPECT_EQ(lhs, 1);
    EXPECT_EQ(rhs, 2);
    // At the last key there is no right neighbour, so both indices name that key.
    curve.FindIndexForSampling(invalid, 2.0f, &lhs, &rhs);
    EXPECT_EQ(lhs, 2);
    EXPECT_EQ(rhs, 2);
}

TEST(AnimationCurve, SteppedSlopes)
{
    AnimationCurve curve;
    // An outgoing slope of positive infinity holds the left key's value through the segment, so
    // 0.7 gives 2 and not a blend towards 6.
    curve.AddKey(Key(0, 2, 0, kInfinity));
    curve.AddKey(Key(1, 6));
    EXPECT_EQ(curve.Evaluate(0.7f), 2.0f);
    EXPECT_EQ(curve.EvaluateWithoutCache(0.7f), 2.0f);

    AnimationCurve negative;
    negative.AddKey(Key(0, 2, 0, -kInfinity));
    negative.AddKey(Key(1, 6));
    // Negative infinity does not count as a step, so the left value is not held.
    EXPECT_NE(negative.Evaluate(0.7f), 2.0f);

    AnimationCurve arriving;
    arriving.AddKey(Key(0, 2));
    // An infinite incoming slope on the right key makes the segment step as well, and again the
    // left value holds.
    arriving.AddKey(Key(1, 6, kInfinity, 0));
    EXPECT_EQ(arriving.EvaluateClamp(0.9f), 2.0f);
}

TEST(AnimationCurve, TwoKeysAtTheSameTime)
{
    AnimationCurve curve;
    Keyframe keys[] = {Key(0, 1), Key(1, 3), Key(1, 5)};
    // Assign is used because AddKey refuses a second key at the same time.
    curve.Assign(keys, keys + 3);
    // Uncached: a zero-width segment gives its left key.
    EXPECT_EQ(curve.EvaluateWithoutCache(1.0f), 5.0f);
    CurveCache cache;
    curve.CalculateCacheData(&cache, 1, 2, 0.0f);
    EXPECT_EQ(cache.time, 1.0f);
    EXPECT_EQ(cache.timeEnd, 1.0f);
    // The cached cubic spans 0.0001: its end value is the right key's.
    float dt = 0.0001f;
    // The coefficients run from the cubic term down to the constant, and dt is measured from the
    // start of the cached segment.
    float end = ((cache.coeff[0] * dt + cache.coeff[1]) * dt + cache.coeff[2]) * dt + cache.coeff[3];
    EXPECT_NEAR(end, 5.0f, 1e-3f);
}

TEST(AnimationCurve, AddKeyKeepsOrderAndRefusesDuplicates)
{
    AnimationCurve curve;
    // AddKey returns the index where the key ended up, or -1 when its time is already taken. The
    // loop below expects 20 at time 2, so the refused 99 must not overwrite it.
    EXPECT_EQ(curve.AddKey(Key(1, 10)), 0);
    EXPECT_EQ(curve.AddKey(Key(3, 30)), 1);
    EXPECT_EQ(curve.AddKey(Key(2, 20)), 1);
    EXPECT_EQ(curve.AddKey(Key(0, 0)), 0);
    EXPECT_EQ(curve.AddKey(Key(2, 99)), -1);
    ASSERT_EQ(curve.GetKeyCount(), 4);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(curve.GetKey(i).value, float(i * 10));
    EXPECT_EQ(curve.GetKeys().GetLabel(), kMemDynamicArray);

    // The end index is exclusive: keys 1 and 2 go, leaving the values 0 and 30.
    curve.RemoveKeys(1, 3);
    ASSERT_EQ(curve.GetKeyCount(), 2);
    EXPECT_EQ(curve.GetKey(1).value, 30.0f);
    // An end beyond the two remaining keys rejects the whole call, and key 1 is not removed
    // either.
    curve.RemoveKeys(1, 5);
    EXPECT_EQ(curve.GetKeyCount(), 2);
}

TEST(AnimationCurve, KeyChangesInvalidateTheCaches)
{
    AnimationCurve curve = Ramp();
    // This evaluation fills the cache, so the new key at 0.5 would go unseen if adding it did not
    // invalidate it.
    EXPECT_FLOAT_EQ(curve.Evaluate(0.5f), 0.5f);
    curve.AddKey(Key(0.5f, 10));
    EXPECT_EQ(curve.Evaluate(0.5f), 10.0f);

    curve.ScaleTime(2.0f);
    // Scaling by 2 moves the key from 0.5 to 1.0, where a stale cache would still answer for the
    // old times.
    EXPECT_EQ(curve.Evaluate(1.0f), 10.0f);
    EXPECT_EQ(curve.GetKey(2).time, 2.0f);

    // A wrap-mode change must not reuse a constant region cached under the old mode.
    AnimationCurve wrapped = Ramp();
    EXPECT_EQ(wrapped.Evaluate(1.25f), 1.0f);
    wrapped.SetPostInfinity(kWrapRepeat);
    EXPECT_NEAR(wrapped.Evaluate(1.25f), wrapped.Evaluate(0.25f), 1e-6f);
}

TEST(AnimationCurve, ScaleTimeDividesSlopes)
{
    AnimationCurve curve;
    curve.AddKey(Key(1, 0, 4, 8));
    curve.ScaleTime(2.0f);
    EXPECT_EQ(curve.GetKey(0).time, 2.0f);
    // Stretching time by 2 halves the change per unit of time, so 4 becomes 2 and 8 becomes 4. The
    // curve keeps its shape.
    EXPECT_EQ(curve.GetKey(0).inSlope, 2.0f);
    EXPECT_EQ(curve.GetKey(0).outSlope, 4.0f);
}

TEST(AnimationCurve, PreInfinityClampCachesAThousandUnitsBack)
{
    AnimationCurve curve = Ramp();
    EXPECT_EQ(curve.Evaluate(-5.0f), 0.0f);
    // The cache now covers [-1005, 0); evaluating inside it is a hit and leaves it as it is. Changing a
    // key's value behind the curve's back (the transfer path) shows whether the cache was used.
    curve.GetKeysForRead()[0].value = 42.0f;
    EXPECT_EQ(curve.Evaluate(-3.0f), 0.0f);
    EXPECT_EQ(curve.Evaluate(-1004.0f), 0.0f);
    // -1006 lies before the cached region, so the value is worked out again and picks up the
    // changed key.
    EXPECT_EQ(curve.Evaluate(-1006.0f), 42.0f);
    // Writing keys through GetKeysForRead does not reset the cache, so this call is needed after
    // such an edit.
    curve.InvalidateCache();
    EXPECT_EQ(curve.Evaluate(-3.0f), 42.0f);
}

TEST(AnimationCurve, RepeatBeforeTheFirstKeyStaysInRange)
{
    // Times whose wrapped value rounds just outside the key range still find a valid segment.
    AnimationCurve curve;
    curve.AddKey(Key(0.1f, 1));
    curve.AddKey(Key(0.3f, 2));
    curve.AddKey(Key(0.7f, 3));
    curve.SetPreInfinity(kWrapRepeat);
    // The step does not divide the key range evenly, so the wrapped times land at many different
    // points, including close to both ends.
    for (float t = -100.0f; t < 0.1f; t += 0.0999f)
    {
        float value = curve.Evaluate(t);
        EXPECT_TRUE(std::isfinite(value)) << t;
        // The keys hold values from 1 to 3. The margin of 0.5 allows a slight overshoot from
        // rounding but catches a wrongly chosen segment that runs far off.
        EXPECT_GE(value, 0.5f) << t;
        EXPECT_LE(value, 3.5f) << t;
    }
}

TEST(AnimationCurve, VectorCurvesStepPerChannelQuaternionCurvesAllAtOnce)
{
    AnimationCurveVector3 vectors;
    KeyframeVector3 a(0.0f, Vector3f(0, 0, 0)), b(1.0f, Vector3f(4, 4, 4));
    // Only the y channel steps. It holds 0 while x and z reach the midpoint of 0 and 4, which is
    // 2.
    a.outSlope = Vector3f(0, kInfinity, 0);
    vectors.AddKey(a);
    vectors.AddKey(b);
    Vector3f v = vectors.EvaluateClamp(0.5f);
    EXPECT_NEAR(v.x, 2.0f, 1e-5f);
    EXPECT_EQ(v.y, 0.0f);
    EXPECT_NEAR(v.z, 2.0f, 1e-5f);
    EXPECT_EQ(vectors.EvaluateClamp(9.0f), Vector3f(4, 4, 4));

    AnimationCurveQuaternion rotations;
    KeyframeQuaternion qa(0.0f, Quaternionf(0, 0, 0, 1)), qb(1.0f, Quaternionf(0, 1, 0, 0));
    // One infinite component on the right key is enough to hold the whole left rotation, since
    // stepping single components would mix two rotations.
    qb.inSlope = Quaternionf(0, 0, kInfinity, 0);
    rotations.AddKey(qa);
    rotations.AddKey(qb);
    EXPECT_EQ(rotations.EvaluateClamp(0.5f), Quaternionf(0, 0, 0, 1));
    qb.inSlope = Quaternionf(0, 0, 0, 0);
    AnimationCurveQuaternion smooth;
    smooth.AddKey(qa);
    smooth.AddKey(qb);
    Quaternionf half = smooth.EvaluateClamp(0.5f);
    // Halfway with zero slopes both keys weigh 0.5, so y and w are 0.5 each. Normalising would
    // raise them to about 0.707.
    EXPECT_NEAR(half.y, 0.5f, 1e-5f);
    EXPECT_NEAR(half.w, 0.5f, 1e-5f); // not renormalised
}
