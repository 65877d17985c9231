/*
 * Moves the clip muscle constant and the records under it through the transfer kinds, and creates
 * and measures that group. ClipMuscleConstant::Transfer reaches the Clip through
 * TransferOffsetPtr, and Clip::Transfer goes on to the three kinds of curve data and the binding
 * in the same way. Arrays and pointed-to records draw their storage from the allocator passed as
 * the transfer's user data. ComputeClipMuscleConstantSize has to mirror those allocations, so a
 * new array, record or alignment must be added there too.
 */
#include "Runtime/Animation/ClipMuscleConstant.h"

#include <new>

#include "Runtime/Animation/HumanCurveNames.h"
#include "Runtime/Animation/OffsetRecordArray.h"
#include "Runtime/Animation/kinemot/OffsetPtrArray.h"
#include "Runtime/Serialization/TransferKindsAll.h"

namespace kinemot
{
namespace
{
// Answers null: what the reads of a transfer without an allocator get, so that they step over what
// they cannot keep.
class NoStorageAllocator final : public memory::Allocator
{
public:
    void* Allocate(size_t, size_t) override { return nullptr; }
    void Deallocate(void*) override {}
};

memory::Allocator& TransferAllocator(void* userData)
{
    static NoStorageAllocator none;
    // The cast from void* adjusts nothing, so the user data must have been stored as a
    // memory::Allocator pointer, not as a pointer to a derived class.
    return userData ? *static_cast<memory::Allocator*>(userData) : none;
}

// A counted array of 32-bit values behind an offset pointer, through the offset-pointer array
// transfers.
template <class TransferFunction, class T>
void TransferValueArray(TransferFunction& transfer, OffsetPtr<T>& data, uint32_t& count, const char* name)
{
    // Describing the layout needs only the element type, so an empty temporary array is enough and
    // the record is left alone. Remapping has nothing to visit in plain numbers.
    if constexpr (TransferFunction::kIsTypeTreeGeneration)
    {
        dynamic_array<T> described(kMemTempAlloc);
        transfer.Transfer(described, name);
    }
    else if constexpr (TransferFunction::kIsRemapping)
        return;
    else
    {
        OffsetPtrArray<T> view(data, count, &TransferAllocator(transfer.GetUserData()));
        if constexpr (std::is_same_v<TransferFunction, SafeReader>)
        {
            // A field the stored layout lacks leaves pointer and count as they were. No field was
            // entered then, so LeaveField is not called on this path.
            if (transfer.EnterField(name, "vector", nullptr, true) == SafeReader::kFieldMissing)
                return;
            view.TransferSafeRead(transfer);
            transfer.LeaveField();
        }
        else if constexpr (std::is_same_v<TransferFunction, SwappedReader>)
            view.TransferSwappedRead(transfer);
        else if constexpr (std::is_same_v<TransferFunction, StreamedReader>)
            view.TransferStreamedRead(transfer);
        else
            view.TransferStreamedWrite(transfer);
        // A block the allocator could not give leaves no count behind a null pointer.
        if (data.IsNull())
            count = 0;
    }
}

// An "OffsetPtr" node whose child "data" holds the target's fields.
template <class T>
struct OffsetPtrField
{
    // Held by reference, because a record allocated during the transfer has to be set in the
    // owner's own pointer.
    OffsetPtr<T>& pointer;

    static const char* GetTypeString() { return "OffsetPtr"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        if constexpr (TransferFunction::kIsTypeTreeGeneration)
        {
            // A temporary lets the target's fields be described without allocating or following
            // the pointer, which may be null.
            T described;
            transfer.Transfer(described, "data");
        }
        else if constexpr (!TransferFunction::kIsRemapping)
        {
            // A pointer that is already set keeps its record and the transfer works on it in
            // place; only a null one costs an allocation.
            if (pointer.IsNull())
            {
                void* memory = TransferAllocator(transfer.GetUserData()).Allocate(sizeof(T), 8);
                if (memory != nullptr)
                    pointer.Set(new (memory) T());
            }
            if (!pointer.IsNull())
                transfer.Transfer(*pointer, "data");
            else
            {
                // The fields are still passed to a temporary so that a read by position moves past
                // them; otherwise the next field would start in the middle of this record.
                T dropped;
                transfer.Transfer(dropped, "data");
            }
        }
    }
};

template <class TransferFunction, class T>
void TransferOffsetPtr(TransferFunction& transfer, OffsetPtr<T>& pointer, const char* name)
{
    // The wrapper adds the outer node, under which the target follows as a child.
    OffsetPtrField<T> field{pointer};
    transfer.Transfer(field, name);
}

uint64_t ArrayBytes(uint32_t count, bool present, uint64_t elementSize)
{
    // The 3 extra bytes are the most padding a 4-byte alignment can need: 10 floats count as 43
    // bytes. An empty or absent array counts as 0.
    return present && count > 0 ? uint64_t(count) * elementSize + 3 : 0;
}
} // namespace

template <class TransferFunction>
void StreamedClip::Transfer(TransferFunction& transfer)
{
    TransferValueArray(transfer, m_Data, m_DataCount, "data");
    transfer.Transfer(curveCount, "curveCount");
}

template <class TransferFunction>
void DenseClip::Transfer(TransferFunction& transfer)
{
    // These counts are stored apart from the length of the sample array and are not compared with
    // it here, which is why sampling works out the usable rows itself.
    transfer.Transfer(m_FrameCount, "m_FrameCount");
    transfer.Transfer(m_CurveCount, "m_CurveCount");
    transfer.Transfer(m_SampleRate, "m_SampleRate");
    transfer.Transfer(m_BeginTime, "m_BeginTime");
    TransferValueArray(transfer, m_SampleArray, m_SampleCount, "m_SampleArray");
}

template <class TransferFunction>
void ConstantClip::Transfer(TransferFunction& transfer)
{
    TransferValueArray(transfer, m_Data, m_DataCount, "data");
}

template <class TransferFunction>
void Clip::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_StreamedClip, "m_StreamedClip");
    transfer.Transfer(m_DenseClip, "m_DenseClip");
    transfer.Transfer(m_ConstantClip, "m_ConstantClip");
    // Comes last, so the binding's fields follow all curve data in the stored order.
    TransferOffsetPtr(transfer, m_Binding, "m_Binding");
}

ClipMuscleConstant::ClipMuscleConstant()
{
    // 0 is a valid curve index, so an unbound name needs a different mark.
    for (int32_t& index : m_IndexArray)
        index = -1;
}

template <class TransferFunction>
void ClipMuscleConstant::Transfer(TransferFunction& transfer)
{
    // Raise the constant when a stored field changes its meaning, so that reads can tell old data
    // apart as the loop conversion below does.
    transfer.SetVersion(int(kClipMuscleConstantVersion));
    transfer.Transfer(m_DeltaPose, "m_DeltaPose");
    transfer.Transfer(m_StartX, "m_StartX");
    transfer.Transfer(m_LeftFootStartX, "m_LeftFootStartX");
    transfer.Transfer(m_RightFootStartX, "m_RightFootStartX");
    transfer.Transfer(m_AverageSpeed, "m_AverageSpeed");
    // The whole Clip is stored at this point, between the average speed and the start time,
    // although in memory it lies outside this record.
    TransferOffsetPtr(transfer, m_Clip, "m_Clip");
    transfer.Transfer(m_StartTime, "m_StartTime");
    transfer.Transfer(m_StopTime, "m_StopTime");
    transfer.Transfer(m_OrientationOffsetY, "m_OrientationOffsetY");
    transfer.Transfer(m_Level, "m_Level");
    transfer.Transfer(m_CycleOffset, "m_CycleOffset");
    transfer.Transfer(m_AverageAngularSpeed, "m_AverageAngularSpeed");
    transfer.Transfer(m_IndexArray, "m_IndexArray");
    // Draws on the allocator as well, and is counted in the size computation as ValueDelta
    // elements.
    TransferOffsetRecordArray(transfer, m_ValueArrayDelta, m_ValueArrayDeltaCount, "m_ValueArrayDelta");
    transfer.Transfer(m_Mirror, "m_Mirror");
    transfer.Transfer(m_LoopTime, "m_LoopTime");
    // Both loop flags must have been read before the version check, since it copies one over the
    // other. Version 1 data with m_LoopBlend set ends with m_LoopTime set too.
    transfer.Transfer(m_LoopBlend, "m_LoopBlend");
    // Layout 1 had no separate loop flag: a blended loop was the loop.
    if (transfer.FileVersionAtMost(1))
        m_LoopTime = m_LoopBlend;
    transfer.Transfer(m_LoopBlendOrientation, "m_LoopBlendOrientation");
    transfer.Transfer(m_LoopBlendPositionY, "m_LoopBlendPositionY");
    transfer.Transfer(m_LoopBlendPositionXZ, "m_LoopBlendPositionXZ");
    transfer.Transfer(m_KeepOriginalOrientation, "m_KeepOriginalOrientation");
    transfer.Transfer(m_KeepOriginalPositionY, "m_KeepOriginalPositionY");
    transfer.Transfer(m_KeepOriginalPositionXZ, "m_KeepOriginalPositionXZ");
    transfer.Transfer(m_HeightFromFeet, "m_HeightFromFeet");
    // Pads after the run of bool flags, so whatever is stored next starts aligned.
    transfer.Align();
}

bool HasRootCurveBindings(const ClipMuscleConstant& constant)
{
    // Covers three position and four rotation components in consecutive slots; a single bound one
    // is enough.
    for (uint32_t i = kRootCurveStart; i < kRootCurveStart + 7; ++i)
        if (constant.m_IndexArray[i] != -1)
            return true;
    return false;
}

ClipMuscleConstant* CreateClipMuscleConstant(memory::Allocator& allocator)
{
    // The alignment of 16 is what the 15 bytes of slack in the size computation stand for, so the
    // two must change together.
    void* memory = allocator.Allocate(sizeof(ClipMuscleConstant), 16);
    return memory ? new (memory) ClipMuscleConstant() : nullptr;
}

uint64_t ComputeClipMuscleConstantSize(const ClipMuscleConstant& constant)
{
    // Each record is counted with its alignment less one: 15 for the constant, 7 for the Clip and
    // the ValueArrayConstant. Those two are counted even when their pointers are null, because a
    // transfer allocates a record for a null pointer.
    uint64_t size = sizeof(ClipMuscleConstant) + 15 + sizeof(Clip) + 7 + sizeof(ValueArrayConstant) + 7;
    // Three deltas of two floats add 3 * 8 + 3 = 27 bytes.
    size += ArrayBytes(constant.m_ValueArrayDeltaCount, !constant.m_ValueArrayDelta.IsNull(), sizeof(ValueDelta));
    // Without a clip there are no arrays below it to add. With one, 100 stream words add 403
    // bytes, and each further array brings its own slack because it is allocated separately.
    if (const Clip* clip = constant.m_Clip.Get())
    {
        size += ArrayBytes(clip->m_StreamedClip.m_DataCount, !clip->m_StreamedClip.m_Data.IsNull(), 4);
        size += ArrayBytes(clip->m_DenseClip.m_SampleCount, !clip->m_DenseClip.m_SampleArray.IsNull(), 4);
        size += ArrayBytes(clip->m_ConstantClip.m_DataCount, !clip->m_ConstantClip.m_Data.IsNull(), 4);
        if (const ValueArrayConstant* binding = clip->m_Binding.Get())
            size += ArrayBytes(binding->m_Count, !binding->m_ValueArray.IsNull(), sizeof(ValueConstant));
    }
    return size;
}
} // namespace kinemot

// Covers the records whose Transfer bodies are in this source file; ValueDelta defines its own in
// the header and needs no entry.
ZENTU_INSTANTIATE_TRANSFER(kinemot::StreamedClip)
ZENTU_INSTANTIATE_TRANSFER(kinemot::DenseClip)
ZENTU_INSTANTIATE_TRANSFER(kinemot::ConstantClip)
ZENTU_INSTANTIATE_TRANSFER(kinemot::Clip)
ZENTU_INSTANTIATE_TRANSFER(kinemot::ClipMuscleConstant)
