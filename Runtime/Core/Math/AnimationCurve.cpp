/*
 * Evaluates keyframed curves of floats, vectors and quaternions as one cubic per channel between
 * neighbouring keys. Evaluate and EvaluateClamp first try their own cached segment; on a miss they
 * find the key pair, store its polynomial with the time span it covers, and evaluate that.
 * EvaluateWithoutCache computes the same cubic directly and serves the wrap modes that are not
 * cached. The lookups need keys in ascending time, and the methods here that change keys or wrap
 * modes drop both caches. Because evaluating writes a cache, threads must not call Evaluate on one
 * curve at the same time.
 */
#include "Runtime/Core/Math/AnimationCurve.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace
{
// Doubles as the stepped-slope marker, the start time of an invalid cache and the open end of a
// constant span.
const float kInfinity = std::numeric_limits<float>::infinity();
// Segments narrower than this are treated as this wide by the cached path.
const float kMinimumSegmentWidth = 0.0001f;
// The pre-infinity clamp cache reaches this far before the requested time.
const float kClampCacheReach = 1000.0f;

// Per-channel access to the value types, and how stepped slopes apply: per channel for floats and
// vectors, to all channels at once for quaternions (a partly stepped rotation is meaningless).
template <class T>
struct Channels;

template <>
struct Channels<float>
{
    enum { kCount = 1, kStepAll = 0 };
    static float* Get(float& v) { return &v; }
    static const float* Get(const float& v) { return &v; }
};

// The channel loops index straight through the returned pointer, so kCount must equal the number
// of contiguous floats in the type.
template <>
struct Channels<Vector3f>
{
    enum { kCount = 3, kStepAll = 0 };
    static float* Get(Vector3f& v) { return v.GetPtr(); }
    static const float* Get(const Vector3f& v) { return v.GetPtr(); }
};

template <>
struct Channels<Quaternionf>
{
    enum { kCount = 4, kStepAll = 1 };
    static float* Get(Quaternionf& v) { return v.GetPtr(); }
    static const float* Get(const Quaternionf& v) { return v.GetPtr(); }
};

template <class T>
T Zero()
{
    T value;
    float* channels = Channels<T>::Get(value);
    for (int i = 0; i < Channels<T>::kCount; ++i)
        channels[i] = 0.0f;
    return value;
}

// Which channels of a segment hold their left value: a leaving or arriving slope of +infinity.
template <class T>
uint32_t SteppedChannels(const T& outSlope, const T& inSlope)
{
    const float* out = Channels<T>::Get(outSlope);
    const float* in = Channels<T>::Get(inSlope);
    uint32_t mask = 0;
    for (int i = 0; i < Channels<T>::kCount; ++i)
        if (out[i] == kInfinity || in[i] == kInfinity)
            mask |= 1u << i;
    // One stepped component sets all four bits, mask 15, so the whole rotation holds its left
    // value.
    if (Channels<T>::kStepAll && mask != 0)
        mask = (1u << Channels<T>::kCount) - 1;
    return mask;
}

// Wraps time into the key range; floor makes this work before the first key too. With keys from 1
// to 3, time 6 gives 5 - 2 * 2 = 1 past the first, so 2, and time 0 also gives 2. An empty or
// inverted range returns first instead of dividing by zero.
float RepeatTime(float time, float first, float last)
{
    float range = last - first;
    if (!(range > 0.0f))
        return first;
    return first + ((time - first) - range * std::floor((time - first) / range));
}

// Folds time over a period of twice the range, so odd passes run backwards. With keys from 1 to 3,
// time 4.5 is 3.5 into the period; 2 - |3.5 - 2| = 0.5, which gives 1.5.
float PingPongTime(float time, float first, float last)
{
    float range = last - first;
    if (!(range > 0.0f))
        return first;
    float doubled = 2.0f * range;
    return first + (range - std::fabs(((time - first) - doubled * std::floor((time - first) / doubled)) - range));
}

// Wrapped times can land marginally outside the key range through rounding.
float ClampToRange(float time, float first, float last)
{
    return std::min(std::max(time, first), last);
}
} // namespace

// Zero slopes make the curve flat on both sides of a new key.
template <class T>
KeyframeTpl<T>::KeyframeTpl(float inTime, const T& inValue)
    : time(inTime), value(inValue), inSlope(Zero<T>()), outSlope(Zero<T>())
{
}

template <class T>
void CurveCacheTpl<T>::Invalidate()
{
    // Zero is just a starting hint for the key search. The start of +infinity with an end of 0 is
    // what makes the hit test fail for every time.
    index = 0;
    time = kInfinity;
    timeEnd = 0.0f;
    for (T& c : coeff)
        c = Zero<T>();
}

template <class T>
AnimationCurveTpl<T>::AnimationCurveTpl()
    : m_Curve(kMemDynamicArray), m_PreInfinity(kWrapClamp), m_PostInfinity(kWrapClamp)
{
}

template <class T>
void AnimationCurveTpl<T>::InvalidateCache()
{
    m_Cache.Invalidate();
    m_ClampCache.Invalidate();
}

template <class T>
void AnimationCurveTpl<T>::SetPreInfinity(int mode)
{
    m_PreInfinity = mode;
    InvalidateCache(); // a cached constant region before the keys depends on the mode
}

template <class T>
void AnimationCurveTpl<T>::SetPostInfinity(int mode)
{
    m_PostInfinity = mode;
    InvalidateCache();
}

template <class T>
void AnimationCurveTpl<T>::GetRange(float* first, float* last) const
{
    if (m_Curve.empty())
    {
        *first = kInfinity;
        *last = -kInfinity;
        return;
    }
    *first = m_Curve[0].time;
    *last = m_Curve.back().time;
}

// Finds the keys on either side of time, starting from the cached index because successive samples
// tend to lie close together. The index is only a hint: it is bounds-checked, and a binary search
// takes over when the nearby keys do not match.
template <class T>
void AnimationCurveTpl<T>::FindIndexForSampling(const Cache& cache, float time, int* lhs, int* rhs) const
{
    const int count = int(m_Curve.size());
    const int cached = cache.index;
    if (cached >= 0 && cached < count)
    {
        if (m_Curve[cached].time < time)
        {
            // Tries the cached segment and the two after it. With keys at 0, 1, 2, 3, a cached
            // index of 0 and time 2.5, the third step finds key 3 and returns the pair 2, 3.
            for (int i = 0; i < 3; ++i)
            {
                if (cached + 1 + i < count && m_Curve[cached + 1 + i].time > time)
                {
                    *lhs = cached + i;
                    *rhs = std::min(cached + i + 1, count - 1);
                    return;
                }
            }
        }
        else
        {
            // Steps back from the cached key over at most two earlier ones; a time exactly on a
            // key picks that key as the left one.
            for (int i = 0; i < 3; ++i)
            {
                if (cached - i >= 0 && m_Curve[cached - i].time <= time)
                {
                    *lhs = cached - i;
                    *rhs = std::min(cached - i + 1, count - 1);
                    return;
                }
            }
        }
    }

    const Key* keys = m_Curve.data();
    // At or past the last key upper equals count, and both indices become the last key.
    int upper = int(std::upper_bound(keys, keys + count, time, [](float t, const Key& key) { return t < key.time; }) - keys);
    // A time before the first key (only reachable through rounding) still yields a valid pair.
    *lhs = std::max(upper - 1, 0);
    *rhs = std::min(upper, count - 1);
}

// Turns a key pair into coefficients of a cubic in the time since the left key. timeOffset shifts
// the covered span, not the shape, so repeated passes can be cached in the caller's time.
template <class T>
void AnimationCurveTpl<T>::CalculateCacheData(Cache* cache, int lhsIndex, int rhsIndex, float timeOffset) const
{
    const Key& lhs = m_Curve[lhsIndex];
    const Key& rhs = m_Curve[rhsIndex];
    cache->index = lhsIndex;
    cache->time = lhs.time + timeOffset;
    cache->timeEnd = rhs.time + timeOffset;

    float dx = std::max(rhs.time - lhs.time, kMinimumSegmentWidth);
    float inverse = 1.0f / (dx * dx);
    uint32_t stepped = SteppedChannels(lhs.outSlope, rhs.inSlope);

    const float* leftValue = Channels<T>::Get(lhs.value);
    const float* rightValue = Channels<T>::Get(rhs.value);
    const float* leaving = Channels<T>::Get(lhs.outSlope);
    const float* arriving = Channels<T>::Get(rhs.inSlope);
    float* a = Channels<T>::Get(cache->coeff[0]);
    float* b = Channels<T>::Get(cache->coeff[1]);
    float* c = Channels<T>::Get(cache->coeff[2]);
    float* d = Channels<T>::Get(cache->coeff[3]);
    for (int i = 0; i < Channels<T>::kCount; ++i)
    {
        // The constant term is the left value, so a stepped channel needs nothing more than zeros
        // in the others; skipping the formulas also keeps the infinite slope out of them.
        d[i] = leftValue[i];
        if (stepped & (1u << i))
        {
            a[i] = b[i] = c[i] = 0.0f;
            continue;
        }
        float m1 = leaving[i];
        float m2 = arriving[i];
        float dy = rightValue[i] - leftValue[i];
        // Chosen so the cubic meets both values and both slopes. For dx 2, dy 4 and flat slopes, a
        // is -1 and b is 3: the curve rises by 2 at dt 1 and by 4 at dt 2.
        a[i] = inverse * (dx * m1 + dx * m2 - dy - dy) / dx;
        b[i] = inverse * (dy + dy + dy - dx * m1 - dx * m1 - dx * m2);
        c[i] = m1;
    }
}

template <class T>
void AnimationCurveTpl<T>::SetConstantCache(Cache* cache, float start, float end, const T& value, int index) const
{
    // With the three upper coefficients zero, the polynomial returns value at any finite distance
    // from start. An infinite start would give zero times infinity, a NaN.
    cache->index = index;
    cache->time = start;
    cache->timeEnd = end;
    cache->coeff[0] = cache->coeff[1] = cache->coeff[2] = Zero<T>();
    cache->coeff[3] = value;
}

template <class T>
T AnimationCurveTpl<T>::EvaluateCache(const Cache& cache, float time) const
{
    float dt = time - cache.time;
    T result;
    float* out = Channels<T>::Get(result);
    const float* a = Channels<T>::Get(cache.coeff[0]);
    const float* b = Channels<T>::Get(cache.coeff[1]);
    const float* c = Channels<T>::Get(cache.coeff[2]);
    const float* d = Channels<T>::Get(cache.coeff[3]);
    for (int i = 0; i < Channels<T>::kCount; ++i)
        out[i] = ((a[i] * dt + b[i]) * dt + c[i]) * dt + d[i];
    return result;
}

// Answers the cases that need no key search. A false return tells the caller that the curve has at
// least two keys and that the cache does not cover time.
template <class T>
bool AnimationCurveTpl<T>::EvaluateWithoutSegment(const Cache& cache, float time, T* result) const
{
    if (m_Curve.size() == 1)
        *result = m_Curve[0].value;
    else if (cache.time <= time && time < cache.timeEnd)
        *result = EvaluateCache(cache, time);
    else if (m_Curve.empty())
        *result = Zero<T>();
    else
        return false;
    return true;
}

template <class T>
T AnimationCurveTpl<T>::Evaluate(float time)
{
    T result;
    if (EvaluateWithoutSegment(m_Cache, time, &result))
        return result;
    const int count = int(m_Curve.size());

    const float first = m_Curve[0].time;
    const float last = m_Curve[count - 1].time;
    int lhs, rhs;
    // The last key's own time falls to the post-infinity mode: repeating keys from 0 to 2 show the
    // value at 0 for time 2.
    if (time >= first && time < last)
    {
        FindIndexForSampling(m_Cache, time, &lhs, &rhs);
        CalculateCacheData(&m_Cache, lhs, rhs, 0.0f);
    }
    else
    {
        const bool after = time >= last;
        const int mode = after ? m_PostInfinity : m_PreInfinity;
        if (mode == kWrapRepeat)
        {
            // The cache covers this repetition in unwrapped time.
            float wrapped = ClampToRange(RepeatTime(time, first, last), first, last);
            FindIndexForSampling(m_Cache, wrapped, &lhs, &rhs);
            // With keys at 0, 1, 2 and time 5.5, the wrapped time is 1.5 and the offset 4, so the
            // cache serves times from 5 up to 6.
            CalculateCacheData(&m_Cache, lhs, rhs, time - wrapped);
        }
        else if (mode == kWrapClamp && after)
        {
            SetConstantCache(&m_Cache, last, kInfinity, m_Curve[count - 1].value, count - 1);
        }
        else if (mode == kWrapClamp)
        {
            // The start must be finite for EvaluateCache, so the span reaches back a fixed
            // distance, and an earlier time simply rebuilds it.
            SetConstantCache(&m_Cache, time - kClampCacheReach, first, m_Curve[0].value, 0);
        }
        else
        {
            // Ping-pong ends up here: its returning passes run a segment backwards, which the
            // forward-time cache does not represent. The cache keeps its last segment.
            return EvaluateWithoutCache(time);
        }
    }
    return EvaluateCache(m_Cache, time);
}

// Holds the end values whatever the wrap modes say. Its separate cache keeps these calls from
// evicting the segment Evaluate is using.
template <class T>
T AnimationCurveTpl<T>::EvaluateClamp(float time)
{
    T result;
    if (EvaluateWithoutSegment(m_ClampCache, time, &result))
        return result;
    const int count = int(m_Curve.size());

    const float first = m_Curve[0].time;
    const float last = m_Curve[count - 1].time;
    if (time > last)
    {
        SetConstantCache(&m_ClampCache, last, kInfinity, m_Curve[count - 1].value, count - 1);
    }
    else if (time >= first)
    {
        // A time equal to the last key gives the last key twice, which evaluates to its value.
        int lhs, rhs;
        FindIndexForSampling(m_ClampCache, time, &lhs, &rhs);
        CalculateCacheData(&m_ClampCache, lhs, rhs, 0.0f);
    }
    else
    {
        SetConstantCache(&m_ClampCache, time - kClampCacheReach, first, m_Curve[0].value, 0);
    }
    return EvaluateCache(m_ClampCache, time);
}

// Maps a time outside the keys back into their range by the mode of the side it lies on; both end
// times count as inside. A mode other than clamp or ping-pong is treated as repeat.
template <class T>
float AnimationCurveTpl<T>::WrapTime(float time) const
{
    float first, last;
    GetRange(&first, &last);
    int mode;
    if (time < first)
        mode = m_PreInfinity;
    else if (time > last)
        mode = m_PostInfinity;
    else
        return time;

    if (mode == kWrapClamp)
        return time < first ? first : last;
    if (mode == kWrapPingPong)
        return PingPongTime(time, first, last);
    return RepeatTime(time, first, last);
}

// Computes the cubic in Hermite form and modifies nothing; m_Cache only lends its index as a
// search hint.
template <class T>
T AnimationCurveTpl<T>::EvaluateWithoutCache(float time) const
{
    const int count = int(m_Curve.size());
    if (count == 0)
        return Zero<T>();
    if (count == 1)
        return m_Curve[0].value;

    const float wrapped = WrapTime(time);
    int lhsIndex, rhsIndex;
    FindIndexForSampling(m_Cache, wrapped, &lhsIndex, &rhsIndex);
    const Key& lhs = m_Curve[lhsIndex];
    const Key& rhs = m_Curve[rhsIndex];

    float dx = rhs.time - lhs.time;
    // A zero-width segment keeps u at 0 and so returns the left value.
    float u = 0.0f;
    float scale1 = 0.0f; // dx, the factor of the tangents; 0 for a zero-width segment
    if (dx != 0.0f)
    {
        u = (wrapped - lhs.time) / dx;
        scale1 = dx;
    }
    float u2 = u * u;
    float u3 = u2 * u;
    uint32_t stepped = SteppedChannels(lhs.outSlope, rhs.inSlope);

    T result;
    float* out = Channels<T>::Get(result);
    const float* leftValue = Channels<T>::Get(lhs.value);
    const float* rightValue = Channels<T>::Get(rhs.value);
    const float* leaving = Channels<T>::Get(lhs.outSlope);
    const float* arriving = Channels<T>::Get(rhs.inSlope);
    for (int i = 0; i < Channels<T>::kCount; ++i)
    {
        if (stepped & (1u << i))
        {
            out[i] = leftValue[i];
            continue;
        }
        float t1 = scale1 * leaving[i];
        float t2 = scale1 * arriving[i];
        // The weights of the two values sum to 1. Halfway between 0 and 4 with flat slopes, the
        // right weight is 0.75 - 0.25 = 0.5 and the result 2, matching the cached form.
        out[i] = leftValue[i] * (2.0f * u3 - 3.0f * u2 + 1.0f) + t1 * (u + (u3 - 2.0f * u2)) + t2 * (u3 - u2) +
                 rightValue[i] * (3.0f * u2 - 2.0f * u3);
    }
    return result;
}

// Inserts the key in time order and returns its index, or -1 with the keys unchanged when one
// already has that time.
template <class T>
int AnimationCurveTpl<T>::AddKey(const Key& key)
{
    InvalidateCache();
    Key* begin = m_Curve.begin();
    Key* end = m_Curve.end();
    Key* position = std::lower_bound(begin, end, key.time, [](const Key& k, float t) { return k.time < t; });
    if (position != end && !(key.time < position->time))
        return -1;

    // Kept as an index because growing the array may move it, which would leave position dangling.
    size_t index = size_t(position - begin);
    size_t tail = m_Curve.size() - index;
    m_Curve.resize_uninitialized(m_Curve.size() + 1, true);
    Key* slot = m_Curve.data() + index;
    // Source and target overlap, hence memmove. Adding time 2 to keys 0, 1, 3 moves one key and
    // fills index 2.
    std::memmove(slot + 1, slot, tail * sizeof(Key));
    *slot = key;
    return int(index);
}

// Removes the half-open range from first up to but excluding last; an empty or out-of-bounds range
// leaves the keys alone.
template <class T>
void AnimationCurveTpl<T>::RemoveKeys(int first, int last)
{
    InvalidateCache();
    if (first < 0 || last > int(m_Curve.size()) || first >= last)
        return;
    m_Curve.erase(m_Curve.begin() + first, m_Curve.begin() + last);
}

// Slopes are divided by the factor so the values in between keep their shape: a slope of 3 over 1
// second becomes 1.5 over 2. The factor must be positive, since zero would divide by zero and a
// negative one would reverse the key order.
template <class T>
void AnimationCurveTpl<T>::ScaleTime(float factor)
{
    InvalidateCache();
    for (Key& key : m_Curve)
    {
        key.time *= factor;
        float* in = Channels<T>::Get(key.inSlope);
        float* out = Channels<T>::Get(key.outSlope);
        for (int i = 0; i < Channels<T>::kCount; ++i)
        {
            in[i] /= factor;
            out[i] /= factor;
        }
    }
}

// Nothing here sorts the range, so the caller must supply keys in ascending time for the searches
// to work.
template <class T>
void AnimationCurveTpl<T>::Assign(const Key* first, const Key* last)
{
    InvalidateCache();
    m_Curve.AssignRange(first, last);
}

// The member bodies live in this source file, so other files can link only against the value types
// instantiated here. A new type needs its own Channels specialisation as well as these three
// lines.
template struct KeyframeTpl<float>;
template struct KeyframeTpl<Vector3f>;
template struct KeyframeTpl<Quaternionf>;
template struct CurveCacheTpl<float>;
template struct CurveCacheTpl<Vector3f>;
template struct CurveCacheTpl<Quaternionf>;
template class AnimationCurveTpl<float>;
template class AnimationCurveTpl<Vector3f>;
template class AnimationCurveTpl<Quaternionf>;
