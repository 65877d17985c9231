#pragma once
// The clip muscle constant: the runtime form of an animation clip that the animator evaluates. It
// holds the human pose difference over the clip and the start transforms that root motion needs, the
// clip's timing and loop settings, the index of the clip curve behind each of the 155 human curve
// names, and a Clip record with the sampled data (streamed keys, dense frames, constant values) and
// the description of the values it animates.
//
// Memory: a position-independent group of records. Records reach each other and their arrays through
// offset pointers, and all of them come from the owning clip's chained allocator, so that the group
// stays valid when copied as a whole and goes with the clip. Reads take fresh storage for every array
// and never free the old one; it stays in the chain until the owner resets it. A stored total size
// (ComputeClipMuscleConstantSize) reserved before the first read puts the whole group in one block.
//
// Transfers (the allocator is the transfer's user data): an offset pointer is stored as its target's
// fields under a child "data" of an "OffsetPtr" node; a null pointer read or written first gets a
// zeroed record from the allocator. Counted arrays are "vector"s; fixed-capacity arrays are
// "staticvector"s written with the capacity as count. The type-tree read converts layout version 1
// (m_LoopBlend also meant m_LoopTime). Counts from outside data are checked against the bytes left
// before anything is allocated; a record or array the allocator cannot provide is read and dropped,
// leaving the pointer null.
#include <cstdint>

#include "Runtime/Animation/HumanPose.h"
#include "Runtime/Animation/ValueArray.h"
#include "Runtime/Animation/kinemot/KinemotAllocator.h"
#include "Runtime/Serialization/OffsetPtr.h"

namespace kinemot
{
struct ValueDelta
{
    float m_Start = 0.0f;
    float m_Stop = 0.0f;

    static const char* GetTypeString() { return "ValueDelta"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Start, "m_Start");
        transfer.Transfer(m_Stop, "m_Stop");
    }
};

// Keys as a stream of 32-bit words, and the number of curves they serve.
struct StreamedClip
{
    uint32_t m_DataCount = 0;
    OffsetPtr<uint32_t> m_Data;
    uint32_t curveCount = 0;

    static const char* GetTypeString() { return "StreamedClip"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

// Values sampled at a fixed rate: m_FrameCount frames of m_CurveCount samples from m_BeginTime on.
struct DenseClip
{
    int32_t m_FrameCount = 0;
    uint32_t m_CurveCount = 0;
    float m_SampleRate = 0.0f;
    float m_BeginTime = 0.0f;
    uint32_t m_SampleCount = 0;
    OffsetPtr<float> m_SampleArray;

    static const char* GetTypeString() { return "DenseClip"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

// The values of curves that do not change over the clip.
struct ConstantClip
{
    uint32_t m_DataCount = 0;
    OffsetPtr<float> m_Data;

    static const char* GetTypeString() { return "ConstantClip"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

struct Clip
{
    StreamedClip m_StreamedClip;
    DenseClip m_DenseClip;
    ConstantClip m_ConstantClip;
    OffsetPtr<ValueArrayConstant> m_Binding;

    static const char* GetTypeString() { return "Clip"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

inline constexpr uint32_t kClipMuscleConstantVersion = 2;

struct ClipMuscleConstant
{
    HumanPose m_DeltaPose;
    xform m_StartX;
    xform m_LeftFootStartX;
    xform m_RightFootStartX;
    float4 m_AverageSpeed;
    OffsetPtr<Clip> m_Clip;
    float m_StartTime = 0.0f;
    float m_StopTime = 1.0f;
    float m_OrientationOffsetY = 0.0f;
    float m_Level = 0.0f;
    float m_CycleOffset = 0.0f;
    float m_AverageAngularSpeed = 0.0f;
    StaticVector<int32_t, 155> m_IndexArray; // per human curve name, the clip's curve index or -1
    uint32_t m_ValueArrayDeltaCount = 0;
    OffsetPtr<ValueDelta> m_ValueArrayDelta;
    bool m_Mirror = false;
    bool m_LoopTime = false;
    bool m_LoopBlend = false;
    bool m_LoopBlendOrientation = false;
    bool m_LoopBlendPositionY = false;
    bool m_LoopBlendPositionXZ = false;
    bool m_KeepOriginalOrientation = false;
    bool m_KeepOriginalPositionY = true;
    bool m_KeepOriginalPositionXZ = false;
    bool m_HeightFromFeet = false;

    ClipMuscleConstant();

    static const char* GetTypeString() { return "ClipMuscleConstant"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

// True when any of the seven root curves ("RootT.x" to "RootQ.w") has a curve in the clip.
bool HasRootCurveBindings(const ClipMuscleConstant& constant);

// A default constant (alignment 16) from the allocator, or null.
ClipMuscleConstant* CreateClipMuscleConstant(memory::Allocator& allocator);

// The bytes a chained allocator must hold in one block for a read of this constant with everything it
// points to: each record and array with its worst-case alignment slack, so the read never needs a
// second block. What a writer stores as the clip's m_MuscleClipSize.
uint64_t ComputeClipMuscleConstantSize(const ClipMuscleConstant& constant);
} // namespace kinemot
