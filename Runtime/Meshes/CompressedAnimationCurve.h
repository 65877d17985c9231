#pragma once
// CompressedAnimationCurve: the stored form of one rotation curve of a compressed animation clip
// (the clip's m_CompressedRotationCurves). The clip's streamed writer runs CompressCurve for every
// rotation curve and its readers run DecompressCurve for every stored record. It lives beside the
// packed vectors it is made of so that the animation library, which sits above the meshes, can
// include it.
//
// What each key loses: its time is cut to whole hundredths of a second (0.129 -> 0.12), its rotation
// to 32 bits (PackedBitVector quaternion form), its slopes to 6 bits over the range of all slopes of
// the curve. Times are stored as differences of hundredths; a curve with negative times is shifted
// to start at 0.
//
// Stored records are outside data: counts that disagree (times, rotations, 4 or 8 slopes per key)
// decompress to the longest key run every stream covers; nothing is read past an array.
// One thread at a time per record; nothing shared.
#include <cstdint>

#include "Runtime/Core/Math/AnimationCurve.h"
#include "Runtime/Core/Memory/EngineString.h"
#include "Runtime/Meshes/PackedBitVector.h"

// A rotation curve as a clip holds it: the path of the animated transform ("/"-joined names below the
// animated root, empty for the root), its quaternion keys, and a word in which legacy animation caches
// the hash of the curve's binding (0: not computed; never stored). Stored as "QuaternionCurve": curve
// ("AnimationCurve"), then path.
struct QuaternionCurve
{
    EngineString path;
    AnimationCurveQuaternion curve;
    uint32_t hash = 0;

    static const char* GetTypeString() { return "QuaternionCurve"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

struct CompressedAnimationCurve
{
    EngineString m_Path;
    PackedBitVector m_Times;  // integer form
    PackedBitVector m_Values; // quaternion form
    PackedBitVector m_Slopes; // float form
    int32_t m_PreInfinity = 0;
    int32_t m_PostInfinity = 0;

    static const char* GetTypeString() { return "CompressedAnimationCurve"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Path, "m_Path");
        TransferPackedInts(transfer, m_Times, "m_Times", kNoTransferMetaFlags);
        TransferPackedQuaternions(transfer, m_Values, "m_Values", kNoTransferMetaFlags);
        TransferPackedFloats(transfer, m_Slopes, "m_Slopes", kNoTransferMetaFlags);
        transfer.Transfer(m_PreInfinity, "m_PreInfinity");
        transfer.Transfer(m_PostInfinity, "m_PostInfinity");
    }

    // Fills this empty record from the curve.
    void CompressCurve(const QuaternionCurve& source);
    // Replaces the curve's keys, modes and path.
    void DecompressCurve(QuaternionCurve& destination) const;

    // The time part of the two conversions: count key times in, up to count key times out (the
    // number written: at most m_NumItems, 0 for an inconsistent vector).
    void StoreTimes(const KeyframeQuaternion* keys, uint32_t count);
    uint32_t LoadTimes(float* times, uint32_t count) const;
};
