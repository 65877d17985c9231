#include "Runtime/Animation/ValueArray.h"

#include <cstring>
#include <new>

#include "Runtime/Animation/OffsetRecordArray.h"
#include "Runtime/Serialization/TransferKindsAll.h"

namespace kinemot
{
namespace
{
template <class T>
T* NewRecord(memory::Allocator& allocator)
{
    void* memory = allocator.Allocate(sizeof(T), alignof(T));
    return memory ? new (memory) T() : nullptr;
}

// count elements filled with value; an empty list when count is 0 or the allocator has none.
template <class T>
void AllocateList(OffsetList<T>& list, uint32_t count, const T& value, memory::Allocator& allocator)
{
    list.m_Count = 0;
    list.m_Data.Set(nullptr);
    if (count == 0)
        return;
    T* data = static_cast<T*>(allocator.Allocate(sizeof(T) * count, alignof(T)));
    if (data == nullptr)
        return;
    for (uint32_t i = 0; i < count; ++i)
        new (data + i) T(value);
    list.m_Count = count;
    list.m_Data.Set(data);
}

template <class T>
void FreeList(OffsetList<T>& list, memory::Allocator& allocator)
{
    if (!list.m_Data.IsNull())
        allocator.Deallocate(list.m_Data.Get());
    list.m_Count = 0;
    list.m_Data.Set(nullptr);
}

struct TypeCounts
{
    uint32_t bools = 0, ints = 0, floats = 0, positions = 0, rotations = 0, scales = 0;
};

TypeCounts CountTypes(const ValueArrayConstant& constant)
{
    TypeCounts counts;
    const ValueConstant* entries = constant.m_ValueArray.Get();
    for (uint32_t i = 0; entries != nullptr && i < constant.m_Count; ++i)
    {
        switch (entries[i].m_Type)
        {
            case kValueTypeBool:
            case kValueTypeTrigger: ++counts.bools; break;
            case kValueTypeInt: ++counts.ints; break;
            case kValueTypeFloat: ++counts.floats; break;
            case kValueTypePosition: ++counts.positions; break;
            case kValueTypeQuaternion: ++counts.rotations; break;
            case kValueTypeScale: ++counts.scales; break;
            default: break;
        }
    }
    return counts;
}

template <class Record>
void FreeLists(Record& record, memory::Allocator& allocator)
{
    FreeList(record.m_BoolValues, allocator);
    FreeList(record.m_IntValues, allocator);
    FreeList(record.m_FloatValues, allocator);
    FreeList(record.m_PositionValues, allocator);
    FreeList(record.m_QuaternionValues, allocator);
    FreeList(record.m_ScaleValues, allocator);
}
} // namespace

ValueConstant* AllocateValueConstants(memory::Allocator& allocator, uint32_t count, size_t alignment)
{
    if (count == 0)
        return nullptr;
    void* memory = allocator.Allocate(sizeof(ValueConstant) * count, alignment);
    if (memory == nullptr)
        return nullptr;
    ValueConstant* entries = static_cast<ValueConstant*>(memory);
    for (uint32_t i = 0; i < count; ++i)
        new (entries + i) ValueConstant();
    return entries;
}

ValueArrayConstant* CreateValueArrayConstant(uint32_t type, uint32_t count, memory::Allocator& allocator)
{
    ValueArrayConstant* constant = NewRecord<ValueArrayConstant>(allocator);
    if (constant == nullptr)
        return nullptr;
    ValueConstant* entries = AllocateValueConstants(allocator, count, alignof(ValueConstant));
    if (entries == nullptr)
        return constant;
    for (uint32_t i = 0; i < count; ++i)
    {
        entries[i].m_Type = type;
        entries[i].m_Index = i;
    }
    constant->m_Count = count;
    constant->m_ValueArray.Set(entries);
    return constant;
}

ValueArrayConstant* CopyValueArrayConstant(const ValueArrayConstant& source, uint32_t count,
                                           memory::Allocator& allocator)
{
    ValueArrayConstant* constant = NewRecord<ValueArrayConstant>(allocator);
    if (constant == nullptr)
        return nullptr;
    if (source.m_ValueArray.IsNull() || count > source.m_Count)
        count = source.m_ValueArray.IsNull() ? 0 : source.m_Count;
    ValueConstant* entries = AllocateValueConstants(allocator, count, alignof(ValueConstant));
    if (entries == nullptr)
        return constant;
    std::memcpy(static_cast<void*>(entries), source.m_ValueArray.Get(), sizeof(ValueConstant) * count);
    constant->m_Count = count;
    constant->m_ValueArray.Set(entries);
    return constant;
}

void DestroyValueArrayConstant(ValueArrayConstant* constant, memory::Allocator& allocator)
{
    if (constant == nullptr)
        return;
    if (!constant->m_ValueArray.IsNull())
        allocator.Deallocate(constant->m_ValueArray.Get());
    allocator.Deallocate(constant);
}

int32_t FindValueIndex(const ValueArrayConstant& constant, uint32_t id)
{
    const ValueConstant* entries = constant.m_ValueArray.Get();
    for (uint32_t i = 0; entries != nullptr && i < constant.m_Count; ++i)
        if (entries[i].m_ID == id)
            return int32_t(i);
    return -1;
}

int32_t FindValueIndexChecked(const ValueArrayConstant* constant, uint32_t id)
{
    return constant == nullptr ? -1 : FindValueIndex(*constant, id);
}

ValueArray* CreateValueArray(const ValueArrayConstant& constant, memory::Allocator& allocator)
{
    ValueArray* values = NewRecord<ValueArray>(allocator);
    if (values == nullptr)
        return nullptr;
    const TypeCounts counts = CountTypes(constant);
    AllocateList(values->m_BoolValues, counts.bools, uint8_t(0), allocator);
    AllocateList(values->m_IntValues, counts.ints, int32_t(0), allocator);
    AllocateList(values->m_FloatValues, counts.floats, 0.0f, allocator);
    AllocateList(values->m_PositionValues, counts.positions, float4(0, 0, 0, 0), allocator);
    AllocateList(values->m_QuaternionValues, counts.rotations, float4(0, 0, 0, 1), allocator);
    AllocateList(values->m_ScaleValues, counts.scales, float4(1, 1, 1, 1), allocator);
    return values;
}

void DestroyValueArray(ValueArray* values, memory::Allocator& allocator)
{
    if (values == nullptr)
        return;
    FreeLists(*values, allocator);
    allocator.Deallocate(values);
}

ValueArrayMask* CreateValueArrayMask(const ValueArrayConstant& constant, memory::Allocator& allocator)
{
    ValueArrayMask* mask = NewRecord<ValueArrayMask>(allocator);
    if (mask == nullptr)
        return nullptr;
    const TypeCounts counts = CountTypes(constant);
    AllocateList(mask->m_IntValues, counts.ints, uint8_t(0), allocator);
    AllocateList(mask->m_FloatValues, counts.floats, uint8_t(0), allocator);
    AllocateList(mask->m_PositionValues, counts.positions, uint8_t(0), allocator);
    AllocateList(mask->m_QuaternionValues, counts.rotations, uint8_t(0), allocator);
    AllocateList(mask->m_ScaleValues, counts.scales, uint8_t(0), allocator);
    return mask;
}

void DestroyValueArrayMask(ValueArrayMask* mask, memory::Allocator& allocator)
{
    if (mask == nullptr)
        return;
    FreeLists(*mask, allocator);
    allocator.Deallocate(mask);
}

template <class TransferFunction>
void ValueArrayConstant::Transfer(TransferFunction& transfer)
{
    TransferOffsetRecordArray(transfer, m_ValueArray, m_Count, "m_ValueArray");
}
} // namespace kinemot

ZENTU_INSTANTIATE_TRANSFER(kinemot::ValueArrayConstant)
