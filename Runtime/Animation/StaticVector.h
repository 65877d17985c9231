#pragma once
// A fixed-capacity array held in place inside a kinemot record ("staticvector"): in memory exactly
// kCapacity elements and no count; stored as a 32-bit count followed by that many elements, and
// written with the capacity as the count.
//
// Reads keep the first kCapacity stored elements; elements beyond a shorter stored count keep their
// values. A stored count above the capacity is outside data gone wrong or a newer layout: the extra
// elements are read and dropped, so a streamed read stays in step with the stream.
#include <cstdint>
#include <type_traits>

#include "Runtime/Animation/StoredElements.h"
#include "Runtime/Core/Memory/dynamic_array.h"

namespace kinemot
{
template <class T, uint32_t kCapacity>
struct StaticVector
{
    T m_Data[kCapacity];

    static constexpr uint32_t capacity() { return kCapacity; }
    T& operator[](uint32_t index) { return m_Data[index]; }
    const T& operator[](uint32_t index) const { return m_Data[index]; }
    T* begin() { return m_Data; }
    T* end() { return m_Data + kCapacity; }
    const T* begin() const { return m_Data; }
    const T* end() const { return m_Data + kCapacity; }

    static const char* GetTypeString() { return "staticvector"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        if constexpr (TransferFunction::kIsTypeTreeGeneration)
        {
            dynamic_array<T> described(kMemTempAlloc);
            transfer.TransferSTLStyleArray(described);
        }
        else if constexpr (TransferFunction::kIsWriting)
        {
            int32_t count = int32_t(kCapacity);
            transfer.TransferBasicData(count);
            for (T& element : m_Data)
                SerializeTraits<T>::Transfer(element, transfer);
        }
        else if constexpr (std::is_same_v<TransferFunction, SafeReader>)
        {
            int32_t count = 0;
            if (!transfer.EnterArray("Array", "Array", count))
                return;
            ReadStoredElements(transfer, m_Data, count < int32_t(kCapacity) ? count : int32_t(kCapacity));
            transfer.LeaveArray();
        }
        else if constexpr (TransferFunction::kIsReading)
        {
            const int32_t count = ReadStreamedCount<T>(transfer);
            for (int32_t i = 0; i < count; ++i)
            {
                T dropped{};
                SerializeTraits<T>::Transfer(i < int32_t(kCapacity) ? m_Data[i] : dropped, transfer);
            }
        }
    }
};
} // namespace kinemot

template <class T, uint32_t kCapacity>
struct MinimumStreamedSize<kinemot::StaticVector<T, kCapacity>>
{
    static constexpr size_t kValue = 4;
};
