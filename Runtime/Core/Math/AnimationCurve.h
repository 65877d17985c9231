#pragma once
// Keyframed curves evaluated as piecewise cubic Hermite splines: AnimationCurve maps a time to a float,
// AnimationCurveVector3 to a Vector3f, AnimationCurveQuaternion to a Quaternionf (not renormalised).
//
// Who calls them: particle modules (float curves over a particle's life), audio sources (distance
// curves), animation clips (float, vector and quaternion curves clamped to their key range) and
// scripts through the scripting API.
//
// Cost: each curve memoises the cubic of the segment it last evaluated, so evaluation at steadily
// advancing times is one cubic; a miss steps at most three keys from the cached segment before it
// falls back to a binary search. Constant regions outside the key range are cached too.
//
// Threads: evaluation writes the caches without a lock. Never evaluate one curve from two threads at
// once; distinct curves are independent.
//
// Keys live in a dynamic_array under the DynamicArray label, sorted by time. Every change of the keys
// or of the wrap modes invalidates both caches.
#include <cstdint>

#include "Runtime/Core/Math/Quaternion.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Core/Memory/dynamic_array.h"

// A key: its time, value, the tangent arriving at it (inSlope) and the one leaving it (outSlope).
// A slope of +infinity marks a step: the value holds until the next key (-infinity does not).
template <class T>
struct KeyframeTpl
{
    float time;
    T value;
    T inSlope;
    T outSlope;

    KeyframeTpl() = default;
    KeyframeTpl(float inTime, const T& inValue);
};
typedef KeyframeTpl<float> Keyframe;
typedef KeyframeTpl<Vector3f> KeyframeVector3;
typedef KeyframeTpl<Quaternionf> KeyframeQuaternion;

// The cubic of one segment: within [time, timeEnd) the curve is ((a dt + b) dt + c) dt + d with
// dt = t - time. An invalid cache has index 0 and time +infinity, so nothing falls inside it.
template <class T>
struct CurveCacheTpl
{
    int32_t index; // the segment's left key
    float time;
    float timeEnd;
    T coeff[4]; // a, b, c, d

    CurveCacheTpl() { Invalidate(); }
    void Invalidate();
};
typedef CurveCacheTpl<float> CurveCache;

// Wrap modes before the first and after the last key.
enum CurveWrapMode
{
    kWrapPingPong = 0,
    kWrapRepeat = 1,
    kWrapClamp = 2
};

template <class T>
class AnimationCurveTpl
{
public:
    typedef KeyframeTpl<T> Key;
    typedef CurveCacheTpl<T> Cache;

    // No keys, clamped on both sides, caches invalid.
    AnimationCurveTpl();

    // With wrap modes; uncached outside the key range for modes other than clamp and repeat.
    T Evaluate(float time);
    // Clamped to the key range; for curves with at least one key (an empty one gives zero).
    T EvaluateClamp(float time);
    // Wrap modes applied, no cache read or written.
    T EvaluateWithoutCache(float time) const;

    // Fills cache with the cubic of the key pair lhs, rhs, shifted in time by timeOffset. Particle code
    // calls it directly to turn segments into polynomials.
    void CalculateCacheData(Cache* cache, int lhs, int rhs, float timeOffset) const;
    // The key pair around time: lhs the last key at or before it, rhs the next (lhs == rhs at the
    // ends). Starts from cache's segment. Needs at least one key.
    void FindIndexForSampling(const Cache& cache, float time, int* lhs, int* rhs) const;
    // time mapped into the key range by the wrap modes.
    float WrapTime(float time) const;

    // (first key time, last key time); (+infinity, -infinity) when there are no keys.
    void GetRange(float* first, float* last) const;

    // Inserts in time order. Returns the new key's index, or -1 (nothing inserted) when a key with the
    // same time exists.
    int AddKey(const Key& key);
    // Erases the keys [first, last); an invalid range erases nothing.
    void RemoveKeys(int first, int last);
    // Times multiplied by factor, slopes divided by it.
    void ScaleTime(float factor);
    // Replaces the keys (the scripting API); they must be sorted by time.
    void Assign(const Key* first, const Key* last);

    void InvalidateCache();

    int GetKeyCount() const { return int(m_Curve.size()); }
    const Key& GetKey(int index) const { return m_Curve[index]; }
    const dynamic_array<Key>& GetKeys() const { return m_Curve; }
    // The transfer routines read the keys in place; they call InvalidateCache afterwards.
    dynamic_array<Key>& GetKeysForRead() { return m_Curve; }

    int GetPreInfinity() const { return m_PreInfinity; }
    int GetPostInfinity() const { return m_PostInfinity; }
    void SetPreInfinity(int mode);
    void SetPostInfinity(int mode);

private:
    T EvaluateCache(const Cache& cache, float time) const;
    // The answers that need no segment: a single key, a hit in cache, no keys (zero).
    bool EvaluateWithoutSegment(const Cache& cache, float time, T* result) const;
    void SetConstantCache(Cache* cache, float start, float end, const T& value, int index) const;

    Cache m_Cache;      // Evaluate's
    Cache m_ClampCache; // EvaluateClamp's
    dynamic_array<Key> m_Curve;
    int32_t m_PreInfinity;
    int32_t m_PostInfinity;
};

typedef AnimationCurveTpl<float> AnimationCurve;
typedef AnimationCurveTpl<Vector3f> AnimationCurveVector3;
typedef AnimationCurveTpl<Quaternionf> AnimationCurveQuaternion;

extern template class AnimationCurveTpl<float>;
extern template class AnimationCurveTpl<Vector3f>;
extern template class AnimationCurveTpl<Quaternionf>;
extern template struct CurveCacheTpl<float>;
extern template struct CurveCacheTpl<Vector3f>;
extern template struct CurveCacheTpl<Quaternionf>;
extern template struct KeyframeTpl<float>;
extern template struct KeyframeTpl<Vector3f>;
extern template struct KeyframeTpl<Quaternionf>;
