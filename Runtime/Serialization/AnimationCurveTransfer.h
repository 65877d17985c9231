#pragma once
// How animation curves go through the transfers. The math library sits below serialization, so the
// routines live here as templates that the transfer kinds instantiate wherever a class holding a
// curve is transferred; include this header beside the class's Transfer routine. Curves of vectors
// and quaternions also need the traits of their value type (Objects/Transform/MathSerializeTraits.h).
//
// Stored form "AnimationCurve", layout version 2, for every value type: m_Curve (a "vector" of
// "Keyframe": time, then value, inSlope and outSlope of the value type), m_PreInfinity and
// m_PostInfinity ("int"), all three with meta flag 1. Vector and quaternion key values and slopes carry
// kMetaVector3Component; float ones carry nothing. Every read ends with InvalidateCache: the caches
// describe the old keys. Fields are found by name, and a field the stored layout lacks keeps its value
// (a new curve's modes are 2, clamp).
#include <cstddef>
#include <type_traits>

#include "Runtime/Core/Math/AnimationCurve.h"
#include "Runtime/Serialization/SerializeTraits.h"

template <class T>
struct SerializeTraits<KeyframeTpl<T>>
{
    static constexpr bool kIsBasicType = false;
    static const char* GetTypeString() { return "Keyframe"; }

    template <class TransferFunction>
    static void Transfer(KeyframeTpl<T>& key, TransferFunction& transfer)
    {
        constexpr TransferMetaFlags kValueFlags =
            std::is_same_v<T, float> ? kNoTransferMetaFlags : kMetaVector3Component;
        transfer.Transfer(key.time, "time");
        transfer.Transfer(key.value, "value", kValueFlags);
        transfer.Transfer(key.inSlope, "inSlope", kValueFlags);
        transfer.Transfer(key.outSlope, "outSlope", kValueFlags);
    }
};

// A stored key is its floats back to back, so a key count from a file is checked against the bytes
// left at the key's full size.
template <class T>
struct MinimumStreamedSize<KeyframeTpl<T>>
{
    static constexpr size_t kValue = sizeof(KeyframeTpl<T>);
};

// Vector and quaternion keys are stored exactly as held, so a file may keep them in its resource image.
template <>
struct StoredInResourceImage<KeyframeTpl<Vector3f>>
{
    static constexpr bool kValue = true;
};
template <>
struct StoredInResourceImage<KeyframeTpl<Quaternionf>>
{
    static constexpr bool kValue = true;
};

template <class T>
struct SerializeTraits<AnimationCurveTpl<T>>
{
    static constexpr bool kIsBasicType = false;
    static const char* GetTypeString() { return "AnimationCurve"; }

    template <class TransferFunction>
    static void Transfer(AnimationCurveTpl<T>& curve, TransferFunction& transfer)
    {
        transfer.SetVersion(2);
        transfer.Transfer(curve.GetKeysForRead(), "m_Curve", kMetaHidden);
        int32_t preInfinity = curve.GetPreInfinity();
        int32_t postInfinity = curve.GetPostInfinity();
        transfer.Transfer(preInfinity, "m_PreInfinity", kMetaHidden);
        transfer.Transfer(postInfinity, "m_PostInfinity", kMetaHidden);
        if constexpr (TransferFunction::kIsReading)
        {
            curve.SetPreInfinity(preInfinity);
            curve.SetPostInfinity(postInfinity);
            curve.InvalidateCache();
        }
    }
};
