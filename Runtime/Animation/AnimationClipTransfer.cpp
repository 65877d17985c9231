// The clip's transfer routine, one for all six transfer kinds. Stored layout (version 6), in order:
//
//   m_Name                        "string"          (NamedObject)
//   m_Legacy                      "bool"
//   m_Compressed                  "bool"            meta 0x10
//   m_UseHighQualityCurve         "bool"            meta 0x10, then aligned to 4 (one pad byte)
//   m_RotationCurves              "vector" of "QuaternionCurve"            empty when compressed
//   m_CompressedRotationCurves    "vector" of "CompressedAnimationCurve"   empty when not compressed;
//                                 left out entirely when compressed and the transfer carries
//                                 kTransferLeaveOutCompressedCurves
//   m_PositionCurves, m_ScaleCurves  "vector" of "Vector3Curve"
//   m_FloatCurves                 "vector" of "FloatCurve"
//   m_PPtrCurves                  "vector" of "PPtrCurve"
//   m_SampleRate "float", m_WrapMode "int", m_Bounds "AABB", m_MuscleClipSize "unsigned int"
//   m_MuscleClip                  "ClipMuscleConstant"
//   m_ClipBindingConstant         "AnimationClipBindingConstant"
//   m_Events                      "vector" of "AnimationEvent"
// (the lists carry meta flag 1). Only the type-tree-driven read converts older layouts: version 4 and
// below named the root curves of generic clips "MotionT.*"/"MotionQ.*"; version 5 and below stored
// m_AnimationType (2: for the animator, 1: legacy); and it rebuilds binding records from the clip
// constant's value array.
#include <cstring>

#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/ClipMuscleConstant.h"
#include "Runtime/Animation/KnownNames.h"
#include "Runtime/Core/Utilities/Logging.h"
#include "Runtime/Meshes/MeshSerializeTraits.h"
#include "Runtime/Objects/ObjectTransfer.h"
#include "Runtime/Objects/Transform/MathSerializeTraits.h"
#include "Runtime/Serialization/AnimationCurveTransfer.h"

namespace
{
// Transfer flag: a compressed clip's m_CompressedRotationCurves is neither declared, read, written
// nor converted (its rotation curves in memory stay as they are).
constexpr TransferFlags kTransferLeaveOutCompressedCurves = 0x02000000;
// Meta flag of the two stored settings, carried into type trees unchanged.
constexpr TransferMetaFlags kMetaStoredSetting = 0x10;
// Compressed times start at 0; a first key below this lies visibly before it.
constexpr float kNegativeTimeLimit = -1e-5f;

template <class Transfer>
constexpr bool kIsTypeTreeRead = std::is_same_v<Transfer, SafeReader>;

// What the constant's records may add to the stream bytes that hold them: the records themselves and
// the alignment slack of each record and array.
constexpr uint64_t kConstantRecordBytes =
    sizeof(kinemot::ClipMuscleConstant) + sizeof(kinemot::Clip) + sizeof(kinemot::ValueArrayConstant) + 16 * 16;

// The stored constant size to reserve, or 0. A stored size cannot be trusted: one larger than what the
// bytes left in the stream can hold gets no reservation, and ordinary blocks serve the read.
template <class TransferFunction>
uint64_t ReservationFor(TransferFunction& transfer, uint32_t storedSize)
{
    if constexpr (TransferFunction::kIsWriting)
        return storedSize;
    else
    {
        CachedBlockReader& reader = transfer.GetCachedReader();
        uint64_t left;
        if constexpr (kIsTypeTreeRead<TransferFunction>)
            left = reader.GetRangeEnd() - reader.GetRangeStart();
        else
            left = reader.BytesLeft();
        return storedSize <= left + kConstantRecordBytes ? storedSize : 0;
    }
}

const char* const kRootMotionNames[7][2] = {
    {"MotionT.x", "RootT.x"}, {"MotionT.y", "RootT.y"}, {"MotionT.z", "RootT.z"}, {"MotionQ.x", "RootQ.x"},
    {"MotionQ.y", "RootQ.y"}, {"MotionQ.z", "RootQ.z"}, {"MotionQ.w", "RootQ.w"},
};
} // namespace

template <class TransferFunction>
void AnimationClip::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(kLayoutVersion);

    if constexpr (!TransferFunction::kIsRemapping)
    {
        transfer.Transfer(m_Legacy, "m_Legacy");
        transfer.Transfer(m_Compressed, "m_Compressed", kMetaStoredSetting);
        transfer.Transfer(m_UseHighQualityCurve, "m_UseHighQualityCurve", kMetaStoredSetting);
        transfer.Align();
        TransferRotationCurves(transfer);
        transfer.Transfer(m_PositionCurves, "m_PositionCurves", kMetaHidden);
        transfer.Transfer(m_ScaleCurves, "m_ScaleCurves", kMetaHidden);
    }
    transfer.Transfer(m_FloatCurves, "m_FloatCurves", kMetaHidden);
    transfer.Transfer(m_PPtrCurves, "m_PPtrCurves", kMetaHidden);

    if constexpr (!TransferFunction::kIsRemapping)
    {
        transfer.Transfer(m_SampleRate, "m_SampleRate");
        transfer.Transfer(m_WrapMode, "m_WrapMode");
        transfer.Transfer(m_Bounds, "m_Bounds");
        if constexpr (kIsTypeTreeRead<TransferFunction>)
        {
            if (transfer.FileVersionAtMost(4) && !IsHumanMotion())
                RenameRootMotionCurvesOfOldGenericClip();
            if (transfer.FileVersionAtMost(5))
            {
                int32_t animationType = 1;
                transfer.Transfer(animationType, "m_AnimationType");
                m_Legacy = animationType == 1;
            }
        }
        TransferClipConstant(transfer);
    }

    transfer.Transfer(m_ClipBindingConstant, "m_ClipBindingConstant");
    if constexpr (kIsTypeTreeRead<TransferFunction>)
        AppendBindingsFromValueArray();
    transfer.Transfer(m_Events, "m_Events", kMetaHidden);
}

template <class TransferFunction>
void AnimationClip::TransferRotationCurves(TransferFunction& transfer)
{
    const bool leaveOutCompressed = m_Compressed && (transfer.GetFlags() & kTransferLeaveOutCompressedCurves) != 0;
    AnimationList<CompressedAnimationCurve> compressed;
    if constexpr (TransferFunction::kIsTypeTreeGeneration)
    {
        transfer.Transfer(m_RotationCurves, "m_RotationCurves", kMetaHidden);
        if (!leaveOutCompressed)
            transfer.Transfer(compressed, "m_CompressedRotationCurves", kMetaHidden);
    }
    else if constexpr (TransferFunction::kIsWriting)
    {
        if (!m_Compressed)
        {
            transfer.Transfer(m_RotationCurves, "m_RotationCurves", kMetaHidden);
            transfer.Transfer(compressed, "m_CompressedRotationCurves", kMetaHidden);
            return;
        }
        AnimationList<QuaternionCurve> none;
        transfer.Transfer(none, "m_RotationCurves", kMetaHidden);
        if (leaveOutCompressed)
            return;
        CompressRotationCurves(compressed);
        transfer.Transfer(compressed, "m_CompressedRotationCurves", kMetaHidden);
    }
    else
    {
        if (!m_Compressed)
        {
            transfer.Transfer(m_RotationCurves, "m_RotationCurves", kMetaHidden);
            transfer.Transfer(compressed, "m_CompressedRotationCurves", kMetaHidden);
            return;
        }
        // In memory the clip holds full curves only: what a compressed stream keeps in its plain list
        // is read and dropped.
        AnimationList<QuaternionCurve> dropped;
        transfer.Transfer(dropped, "m_RotationCurves", kMetaHidden);
        if (leaveOutCompressed)
            return;
        transfer.Transfer(compressed, "m_CompressedRotationCurves", kMetaHidden);
        if constexpr (kIsTypeTreeRead<TransferFunction>)
        {
            if (!transfer.DidReadLastField())
                return;
        }
        m_RotationCurves.resize(compressed.size());
        for (size_t i = 0; i < compressed.size(); ++i)
            compressed[i].DecompressCurve(m_RotationCurves[i]);
    }
}

void AnimationClip::CompressRotationCurves(AnimationList<CompressedAnimationCurve>& compressed) const
{
    compressed.resize(m_RotationCurves.size());
    bool reported = false;
    for (size_t i = 0; i < m_RotationCurves.size(); ++i)
    {
        const AnimationCurveQuaternion& curve = m_RotationCurves[i].curve;
        if (!reported && curve.GetKeyCount() > 0 && curve.GetKey(0).time < kNegativeTimeLimit)
        {
            char message[1024];
            std::snprintf(message, sizeof(message),
                          "Animation Clip %s contains negative time keys. This may cause your animation to look "
                          "wrong, as negative time keys are not supported in compressed animation clips!",
                          GetName());
            LogString(message, GetInstanceID());
            reported = true;
        }
        compressed[i].CompressCurve(m_RotationCurves[i]);
    }
}

template <class TransferFunction>
void AnimationClip::TransferClipConstant(TransferFunction& transfer)
{
    transfer.SetUserData(&m_ClipAllocator);
    transfer.Transfer(m_MuscleClipSize, "m_MuscleClipSize");
    if constexpr (TransferFunction::kIsTypeTreeGeneration)
    {
        kinemot::ClipMuscleConstant described;
        transfer.Transfer(described, "m_MuscleClip");
    }
    else
    {
        if (m_MuscleClip == nullptr)
        {
            m_ClipAllocator.Reserve(ReservationFor(transfer, m_MuscleClipSize));
            m_MuscleClip = kinemot::CreateClipMuscleConstant(m_ClipAllocator);
        }
        if (m_MuscleClip != nullptr)
        {
            transfer.Transfer(*m_MuscleClip, "m_MuscleClip");
            return;
        }
        // The heap could not give the constant: its stored fields are still stepped over (a transfer
        // without an allocator keeps no array), so the fields after it stay in place.
        kinemot::ClipMuscleConstant unkept;
        transfer.SetUserData(nullptr);
        transfer.Transfer(unkept, "m_MuscleClip");
        transfer.SetUserData(&m_ClipAllocator);
    }
}

void AnimationClip::RenameRootMotionCurvesOfOldGenericClip()
{
    for (FloatCurve& curve : m_FloatCurves)
    {
        if (curve.classID != kClassAnimator)
            continue;
        for (const auto& names : kRootMotionNames)
            if (curve.attribute == names[0])
            {
                curve.attribute = names[1];
                break;
            }
    }
}

void AnimationClip::AppendBindingsFromValueArray()
{
    if (m_MuscleClip == nullptr || m_MuscleClip->m_Clip.IsNull() || m_MuscleClip->m_Clip->m_Binding.IsNull())
        return;
    const kinemot::ValueArrayConstant& values = *m_MuscleClip->m_Clip->m_Binding;
    if (values.m_Count == 0 || values.m_ValueArray.IsNull())
        return;
    const uint32_t positionX = kinemot::KnownNameHash(kinemot::kKnownNamePositionX);
    const uint32_t quaternionX = kinemot::KnownNameHash(kinemot::kKnownNameQuaternionX);
    const uint32_t scaleX = kinemot::KnownNameHash(kinemot::kKnownNameScaleX);
    const kinemot::ValueConstant* entries = values.m_ValueArray.Get();
    for (uint32_t i = 0; i < values.m_Count;)
    {
        const kinemot::ValueConstant& value = entries[i];
        GenericBinding binding;
        if (value.m_TypeID == positionX || value.m_TypeID == quaternionX || value.m_TypeID == scaleX)
        {
            binding.path = value.m_ID;
            binding.classID = kClassTransform;
            if (value.m_TypeID == positionX)
                binding.attribute = kBindTransformPosition;
            else if (value.m_TypeID == quaternionX)
                binding.attribute = kBindTransformRotation;
            else
                binding.attribute = kBindTransformScale;
            i += value.m_TypeID == quaternionX ? 4 : 3;
        }
        else
        {
            binding.attribute = value.m_ID;
            binding.classID = kClassAnimator;
            i += 1;
        }
        m_ClipBindingConstant.genericBindings.push_back(binding);
    }
}

ZENTU_IMPLEMENT_OBJECT_TRANSFERS(AnimationClip)
