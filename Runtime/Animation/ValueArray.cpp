/*
 * Builds, copies, masks and frees typed value lists whose shape comes from a table of entries.
 * Creation counts the entries of each type and allocates one list per type, so an entry's m_Index
 * is a position inside its type's list and not in the table. Copies either walk two lists side by
 * side or go entry by entry through a map, checking types and bounds before touching an element.
 * Masks and weights reuse the same counts, which is why flag i of a list belongs to value i of the
 * matching value list. A failed list allocation leaves a usable record with that list empty, and
 * the later operations rely on this by treating such a list as having no elements.
 */
#include "Runtime/Animation/ValueArray.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "Runtime/Animation/OffsetRecordArray.h"
#include "Runtime/Serialization/TransferKindsAll.h"

namespace kinemot
{
namespace
{
// Runs the record's member initialisers on the raw memory, so its counts start at 0. The create
// functions depend on this when they return a record early, before its list has been set.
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
    // The list is made empty before anything can fail, so both early returns leave it consistent.
    // Count and pointer are set only after the elements have been constructed.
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

// Resets the list after giving its storage back, so freeing the same list a second time does
// nothing. Elements are not destroyed one by one; only the block is returned.
template <class T>
void FreeList(OffsetList<T>& list, memory::Allocator& allocator)
{
    if (!list.m_Data.IsNull())
        allocator.Deallocate(list.m_Data.Get());
    list.m_Count = 0;
    list.m_Data.Set(nullptr);
}

// Number of entries per list, not per type code: bools covers both booleans and triggers, because
// they share one list.
struct TypeCounts
{
    uint32_t bools = 0, ints = 0, floats = 0, positions = 0, rotations = 0, scales = 0;
};

// Sizes come from how many entries a type has; m_Index is not looked at. A table of float,
// trigger, bool, position gives floats 1, bools 2, positions 1. If an entry's m_Index is not below
// its type's count, the value has no element in the list and the entry copies skip it.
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

// Serves value arrays, masks and weights alike, since the three records name their lists the same
// way. The boolean list that masks and weights never allocate passes through as an empty list.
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

// The caller chooses the alignment, which must be at least what ValueConstant needs. The entries
// belong to the caller until they are set into a constant, whose destroy function then frees them.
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

// Only type and list position are filled in; m_ID and m_TypeID stay 0 for the caller to set. A
// count of 3 gives entries with m_Index 0, 1 and 2.
ValueArrayConstant* CreateValueArrayConstant(uint32_t type, uint32_t count, memory::Allocator& allocator)
{
    ValueArrayConstant* constant = NewRecord<ValueArrayConstant>(allocator);
    if (constant == nullptr)
        return nullptr;
    // Null here means either a count of 0 or no storage, and both return a constant with m_Count
    // 0. Callers that need the entries have to check m_Count, not just the returned pointer.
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
    // Limits the request to what the source holds: asking for 5 of 3 entries copies 3, and a
    // source with a null list copies 0 whatever its count says.
    if (source.m_ValueArray.IsNull() || count > source.m_Count)
        count = source.m_ValueArray.IsNull() ? 0 : source.m_Count;
    ValueConstant* entries = AllocateValueConstants(allocator, count, alignof(ValueConstant));
    if (entries == nullptr)
        return constant;
    // m_Index values are taken over unchanged. In a shortened copy they still fit lists sized from
    // that copy as long as the source numbered each type in table order: float 0, int 0, float 1
    // cut to two entries leaves float 0 and int 0.
    std::memcpy(static_cast<void*>(entries), source.m_ValueArray.Get(), sizeof(ValueConstant) * count);
    constant->m_Count = count;
    constant->m_ValueArray.Set(entries);
    return constant;
}

void DestroyValueArrayConstant(ValueArrayConstant* constant, memory::Allocator& allocator)
{
    if (constant == nullptr)
        return;
    // The entries go first because their pointer is stored inside the record.
    if (!constant->m_ValueArray.IsNull())
        allocator.Deallocate(constant->m_ValueArray.Get());
    allocator.Deallocate(constant);
}

// Linear search in table order, so with duplicate IDs the earliest entry wins. The result is a
// position in the table; the value itself lies at that entry's m_Index in the list of its type.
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

// Null is returned only when the record itself has no storage. When a single list fails, the
// remaining ones are still created and the array is returned.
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
    // The identity rotation, so a value that no curve writes still leaves its transform unrotated.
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

// Takes the same counts as CreateValueArray, so a mask and an array made from one constant line up
// element by element. counts.bools is left unused.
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

// Weights start at 0, so a blend has to set or accumulate them before they have any effect.
ValueArrayWeights* CreateValueArrayWeights(const ValueArrayConstant& constant, memory::Allocator& allocator)
{
    ValueArrayWeights* weights = NewRecord<ValueArrayWeights>(allocator);
    if (weights == nullptr)
        return nullptr;
    const TypeCounts counts = CountTypes(constant);
    AllocateList(weights->m_IntValues, counts.ints, 0.0f, allocator);
    AllocateList(weights->m_FloatValues, counts.floats, 0.0f, allocator);
    AllocateList(weights->m_PositionValues, counts.positions, 0.0f, allocator);
    AllocateList(weights->m_QuaternionValues, counts.rotations, 0.0f, allocator);
    AllocateList(weights->m_ScaleValues, counts.scales, 0.0f, allocator);
    return weights;
}

void DestroyValueArrayWeights(ValueArrayWeights* weights, memory::Allocator& allocator)
{
    if (weights == nullptr)
        return;
    FreeLists(*weights, allocator);
    allocator.Deallocate(weights);
}

namespace
{
// Guards against a record whose count is set while its pointer is null: such a list counts as 0
// elements.
template <class T>
uint32_t CountOf(const OffsetList<T>& list)
{
    return list.m_Data.IsNull() ? 0 : list.m_Count;
}

// Destination elements past the shorter list keep their values.
template <class T>
void CopyList(const OffsetList<T>& source, OffsetList<T>& destination)
{
    const uint32_t count = std::min(CountOf(source), CountOf(destination));
    for (uint32_t i = 0; i < count; ++i)
        destination[i] = source[i];
}

// The five flagged lists of a mask or weights record, in the order positions, rotations, scales,
// floats, integers.
template <class Record, class Function>
void ForFlaggedLists(Record& record, Function function)
{
    // Callers pass one lambda for all five lists, which works because the lists of a mask, or of a
    // weights record, share one element type.
    function(record.m_PositionValues);
    function(record.m_QuaternionValues);
    function(record.m_ScaleValues);
    function(record.m_FloatValues);
    function(record.m_IntValues);
}

// The two positions are checked separately because they come from the m_Index of two different
// tables, and neither is known to fit its list.
template <class T>
void CopyElement(const OffsetList<T>& source, uint32_t from, OffsetList<T>& destination, uint32_t to)
{
    if (from < CountOf(source) && to < CountOf(destination))
        destination[to] = source[from];
}

// Destination entry to takes source entry from when both exist and their types agree.
void CopyEntry(const ValueArrayConstant& sourceConstant, const ValueArray& source, uint32_t from,
               const ValueArrayConstant& destinationConstant, ValueArray& destination, uint32_t to)
{
    // Checks the table positions; the list positions read from the entries are checked later, in
    // CopyElement.
    if (from >= sourceConstant.m_Count || to >= destinationConstant.m_Count || sourceConstant.m_ValueArray.IsNull() ||
        destinationConstant.m_ValueArray.IsNull())
        return;
    const ValueConstant& a = sourceConstant.m_ValueArray.Get()[from];
    const ValueConstant& b = destinationConstant.m_ValueArray.Get()[to];
    // The codes must be equal, not merely share a list or element type: a trigger does not copy
    // into a boolean, nor a position into a scale.
    if (a.m_Type != b.m_Type)
        return;
    switch (a.m_Type)
    {
        case kValueTypeBool:
        case kValueTypeTrigger: CopyElement(source.m_BoolValues, a.m_Index, destination.m_BoolValues, b.m_Index); break;
        case kValueTypeInt: CopyElement(source.m_IntValues, a.m_Index, destination.m_IntValues, b.m_Index); break;
        case kValueTypeFloat: CopyElement(source.m_FloatValues, a.m_Index, destination.m_FloatValues, b.m_Index); break;
        case kValueTypePosition:
            CopyElement(source.m_PositionValues, a.m_Index, destination.m_PositionValues, b.m_Index);
            break;
        case kValueTypeQuaternion:
            CopyElement(source.m_QuaternionValues, a.m_Index, destination.m_QuaternionValues, b.m_Index);
            break;
        case kValueTypeScale: CopyElement(source.m_ScaleValues, a.m_Index, destination.m_ScaleValues, b.m_Index); break;
        default: break;
    }
}

template <class T>
void MaskedCopyList(const OffsetList<T>& source, OffsetList<T>& destination, const OffsetList<uint8_t>& flags)
{
    const uint32_t count = std::min({CountOf(source), CountOf(destination), CountOf(flags)});
    // Only the exact flag value 1 copies. Any other non-zero flag is treated as absent here,
    // although AndValueArrayMask counts it as set.
    for (uint32_t i = 0; i < count; ++i)
        if (flags[i] == 1)
            destination[i] = source[i];
}
} // namespace

void SetValueArrayWeights(ValueArrayWeights& weights, float value)
{
    // A list without storage has equal begin and end, so the loop passes over it.
    ForFlaggedLists(weights, [value](OffsetList<float>& list) {
        for (float& weight : list)
            weight = value;
    });
}

// Matches purely by list and position, without looking at IDs. The result is meaningful only when
// both arrays share a layout; otherwise one of the mapped copies is needed.
void ValueArrayCopy(const ValueArray& source, ValueArray& destination)
{
    CopyList(source.m_BoolValues, destination.m_BoolValues);
    CopyList(source.m_IntValues, destination.m_IntValues);
    CopyList(source.m_FloatValues, destination.m_FloatValues);
    CopyList(source.m_PositionValues, destination.m_PositionValues);
    CopyList(source.m_QuaternionValues, destination.m_QuaternionValues);
    CopyList(source.m_ScaleValues, destination.m_ScaleValues);
}

// The map must hold destinationConstant.m_Count entries. With map {2, -1, 0}, destination entry 0
// takes source entry 2, entry 1 keeps its value and entry 2 takes source entry 0. One source entry
// may feed several destinations.
void ValueArrayCopyToMapped(const ValueArrayConstant& sourceConstant, const ValueArray& source,
                            const ValueArrayConstant& destinationConstant, ValueArray& destination,
                            const int32_t* map)
{
    for (uint32_t i = 0; i < destinationConstant.m_Count; ++i)
        if (map[i] >= 0)
            CopyEntry(sourceConstant, source, uint32_t(map[i]), destinationConstant, destination, i);
}

// Here the map is indexed by source entry and must hold sourceConstant.m_Count entries. When two
// source entries name the same destination, the later one wins, provided its type matches.
void ValueArrayCopyFromMapped(const ValueArrayConstant& sourceConstant, const ValueArray& source,
                              const ValueArrayConstant& destinationConstant, ValueArray& destination,
                              const int32_t* map)
{
    for (uint32_t i = 0; i < sourceConstant.m_Count; ++i)
        if (map[i] >= 0)
            CopyEntry(sourceConstant, source, i, destinationConstant, destination, uint32_t(map[i]));
}

void CopyControllerDefaultValues(const ValueArrayConstant& controllerValues, const ValueArray& defaultValues,
                                 const ValueArrayConstant& constant, ValueArray& values, const int32_t* parameterMap)
{
    if (parameterMap != nullptr)
        ValueArrayCopyFromMapped(controllerValues, defaultValues, constant, values, parameterMap);
}

void ValueArrayMaskedCopy(const ValueArray& source, ValueArray& destination, const ValueArrayMask& mask)
{
    MaskedCopyList(source.m_PositionValues, destination.m_PositionValues, mask.m_PositionValues);
    MaskedCopyList(source.m_QuaternionValues, destination.m_QuaternionValues, mask.m_QuaternionValues);
    MaskedCopyList(source.m_ScaleValues, destination.m_ScaleValues, mask.m_ScaleValues);
    MaskedCopyList(source.m_FloatValues, destination.m_FloatValues, mask.m_FloatValues);
    MaskedCopyList(source.m_IntValues, destination.m_IntValues, mask.m_IntValues);
}

void SetValueArrayMask(ValueArrayMask& mask, uint8_t value)
{
    ForFlaggedLists(mask, [value](OffsetList<uint8_t>& list) {
        for (uint8_t& flag : list)
            flag = value;
    });
}

void ClearValueArrayMask(ValueArrayMask& mask)
{
    SetValueArrayMask(mask, 0);
}

// The destination comes first, the reverse of ValueArrayCopy. Flags beyond the source's count stay
// as they were.
void CopyValueArrayMask(ValueArrayMask& destination, const ValueArrayMask& source)
{
    CopyList(source.m_PositionValues, destination.m_PositionValues);
    CopyList(source.m_QuaternionValues, destination.m_QuaternionValues);
    CopyList(source.m_ScaleValues, destination.m_ScaleValues);
    CopyList(source.m_FloatValues, destination.m_FloatValues);
    CopyList(source.m_IntValues, destination.m_IntValues);
}

// Results are normalised to 0 or 1, so flags 2 and 1 give 1. Flags of the destination beyond the
// source's count are not cleared.
void AndValueArrayMask(ValueArrayMask& destination, const ValueArrayMask& source)
{
    auto andList = [](OffsetList<uint8_t>& a, const OffsetList<uint8_t>& b) {
        const uint32_t count = std::min(CountOf(a), CountOf(b));
        for (uint32_t i = 0; i < count; ++i)
            a[i] = (a[i] != 0 && b[i] != 0) ? 1 : 0;
    };
    andList(destination.m_PositionValues, source.m_PositionValues);
    andList(destination.m_QuaternionValues, source.m_QuaternionValues);
    andList(destination.m_ScaleValues, source.m_ScaleValues);
    andList(destination.m_FloatValues, source.m_FloatValues);
    andList(destination.m_IntValues, source.m_IntValues);
}

// Expects flags of 0 or 1, since only the lowest bit flips: 0 becomes 1 and 1 becomes 0, but 2
// would become 3.
void InvertValueArrayMask(ValueArrayMask& mask)
{
    ForFlaggedLists(mask, [](OffsetList<uint8_t>& list) {
        for (uint8_t& flag : list)
            flag ^= 1;
    });
}

template <class TransferFunction>
void ValueArrayConstant::Transfer(TransferFunction& transfer)
{
    // Pointer and count are handed over together, because the count sits in a separate member that
    // has to agree with the list.
    TransferOffsetRecordArray(transfer, m_ValueArray, m_Count, "m_ValueArray");
}
} // namespace kinemot

// The header only declares this Transfer template, so its instantiations have to be made here,
// where the body is visible.
ZENTU_INSTANTIATE_TRANSFER(kinemot::ValueArrayConstant)
