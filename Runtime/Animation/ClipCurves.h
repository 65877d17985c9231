#pragma once
// The curve records of an animation clip: keyframed curves of quaternions (QuaternionCurve, beside the
// compressed form it is stored as in compressed clips), of vectors (positions and scales), of floats
// (any animatable number, bound by path, attribute and class) and of object references. The clip's
// lists hold them; its transfer routines pass them to the transfer kinds field by field.
//
// Stored forms (meta flags none unless given):
//   "Vector3Curve"  curve ("AnimationCurve" of vector keys), path ("string")
//   "FloatCurve"    curve (float keys), attribute, path ("string"), classID ("int"), script
//                   ("PPtr<MonoScript>")
//   "PPtrCurve"     curve ("vector" of "PPtrKeyframe"), attribute, path, classID, script
//   "PPtrKeyframe"  time ("float"), value ("PPtr<Object>"): 16 stream bytes, no alignment
// Type-tree reads find every field by name, so a layout that stores path before attribute still reads
// into the right fields; a field the stored layout lacks keeps its value. The remapping kind visits the
// scripts and the key values.
//
// In memory each record also keeps a word in which legacy animation caches the hash of the curve's
// binding (0: not computed; never stored).
#include <cstdint>

#include "Runtime/Core/Math/AnimationCurve.h"
#include "Runtime/Core/Memory/EngineString.h"
#include "Runtime/Meshes/CompressedAnimationCurve.h"
#include "Runtime/Objects/PPtr.h"

// The script of an animated script behaviour's field, held as its instance ID (0 for none).
struct ScriptReference
{
    int32_t m_InstanceID = 0;

    int32_t GetInstanceID() const { return m_InstanceID; }
    void StoreReadInstanceID(int32_t instanceID, TransferFlags) { m_InstanceID = instanceID; }
};

template <>
struct SerializeTraits<ScriptReference>
{
    static constexpr bool kIsBasicType = false;
    static const char* GetTypeString() { return "PPtr<MonoScript>"; }
    template <class TransferFunction>
    static void Transfer(ScriptReference& data, TransferFunction& transfer)
    {
        TransferReferenceHolder(data, transfer);
    }
};

struct Vector3Curve
{
    EngineString path;
    AnimationCurveVector3 curve;
    uint32_t hash = 0;

    static const char* GetTypeString() { return "Vector3Curve"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

struct FloatCurve
{
    EngineString path;
    EngineString attribute;
    int32_t classID = 0;
    ScriptReference script;
    AnimationCurve curve;
    uint32_t hash = 0;

    static const char* GetTypeString() { return "FloatCurve"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

struct PPtrKeyframe
{
    float time = 0.0f;
    PPtr<Object> value;

    static const char* GetTypeString() { return "PPtrKeyframe"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

template <>
struct MinimumStreamedSize<PPtrKeyframe>
{
    static constexpr size_t kValue = 16;
};

struct PPtrCurve
{
    EngineString path;
    EngineString attribute;
    int32_t classID = 0;
    ScriptReference script;
    dynamic_array<PPtrKeyframe> curve{kMemDynamicArray};

    static const char* GetTypeString() { return "PPtrCurve"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer);
};
