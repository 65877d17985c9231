#pragma once
// The transfer of a counted array of records behind an offset pointer (a value array constant's
// entries, a clip constant's value deltas): a 32-bit count beside an OffsetPtr, stored as a "vector"
// field. The reading kinds take fresh storage for every non-empty read from the transfer's allocator
// (its user data, a kinemot allocator) with elements as T() makes them, then read them; an empty read
// makes the pointer null. Storage held before is not released: it belongs to the allocator's chain,
// released with the owner. When the allocator has no storage the elements are read and dropped, so the
// stream stays in step, and the array is left empty. The streamed write writes the count, then the
// elements. The records hold no references, so the remapping kind visits nothing.
#include <algorithm>
#include <cstdint>
#include <new>
#include <type_traits>

#include "Runtime/Animation/StoredElements.h"
#include "Runtime/Animation/kinemot/KinemotAllocator.h"
#include "Runtime/Core/Memory/dynamic_array.h"
#include "Runtime/Serialization/OffsetPtr.h"

namespace kinemot
{
// count elements made by T() from the allocator (at least 4-byte aligned), or null for 0, a null
// allocator or an exhausted one.
template <class T>
T* AllocateOffsetRecords(memory::Allocator* allocator, uint32_t count)
{
    if (count == 0 || allocator == nullptr)
        return nullptr;
    void* memory = allocator->Allocate(sizeof(T) * size_t(count), std::max<size_t>(4, alignof(T)));
    if (memory == nullptr)
        return nullptr;
    T* elements = static_cast<T*>(memory);
    for (uint32_t i = 0; i < count; ++i)
        new (elements + i) T();
    return elements;
}

template <class TransferFunction, class T>
void TransferOffsetRecordArray(TransferFunction& transfer, OffsetPtr<T>& data, uint32_t& count, const char* name)
{
    memory::Allocator* allocator = static_cast<memory::Allocator*>(transfer.GetUserData());
    if constexpr (TransferFunction::kIsTypeTreeGeneration)
    {
        dynamic_array<T> described(kMemTempAlloc);
        transfer.Transfer(described, name);
    }
    else if constexpr (TransferFunction::kIsWriting)
    {
        int32_t stored = data.IsNull() ? 0 : int32_t(count);
        transfer.TransferBasicData(stored);
        for (int32_t i = 0; i < stored; ++i)
            SerializeTraits<T>::Transfer(data.Get()[i], transfer);
    }
    else if constexpr (TransferFunction::kIsReading && std::is_same_v<TransferFunction, SafeReader>)
    {
        if (transfer.EnterField(name, "vector", nullptr, true) == SafeReader::kFieldMissing)
            return;
        int32_t stored = 0; // a stored array without a size holds nothing
        if (transfer.EnterArray("Array", "Array", stored))
        {
            const uint32_t n = stored > 0 ? uint32_t(stored) : 0;
            T* elements = AllocateOffsetRecords<T>(allocator, n);
            data.Set(elements);
            count = elements ? n : 0;
            ReadStoredElements(transfer, elements, int32_t(count));
            transfer.LeaveArray();
        }
        transfer.LeaveField();
    }
    else if constexpr (TransferFunction::kIsReading)
    {
        const uint32_t n = uint32_t(ReadStreamedCount<T>(transfer));
        T* elements = AllocateOffsetRecords<T>(allocator, n);
        data.Set(elements);
        count = elements ? n : 0;
        for (uint32_t i = 0; i < n; ++i)
        {
            T dropped;
            SerializeTraits<T>::Transfer(elements ? elements[i] : dropped, transfer);
        }
    }
}
} // namespace kinemot
