#pragma once
// Element reads shared by the kinemot records' own array transfers (fixed-capacity arrays, arrays of
// records behind offset pointers), which cannot be containers of the transfer kinds: their storage is
// in place or comes from a kinemot allocator.
//
// Counts come from outside data. The streamed reads check a count against the bytes left in the
// object before anything is allocated (a count that cannot fit fails the read as corrupt and counts
// 0); the type-tree read's array entry does the same check itself.
#include <cstdint>

#include "Runtime/Serialization/SafeReader.h"
#include "Runtime/Serialization/SerializeTraits.h"

namespace kinemot
{
// Inside an entered "Array": reads count stored elements into elements, each found by its position
// when stored with a fixed size, else looked up one after another (converting basic values).
template <class T>
void ReadStoredElements(SafeReader& reader, T* elements, int32_t count)
{
    if (count <= 0)
        return;
    constexpr bool kBasic = SerializeTraits<T>::kIsBasicType;
    const int found = reader.EnterField("data", SerializeTraits<T>::GetTypeString(), nullptr, !kBasic);
    if (found == SafeReader::kFieldMatchesFixed)
    {
        const int64_t first = int64_t(reader.GetCurrentPosition());
        const int64_t stride = reader.GetCurrentStoredNode().Node().m_ByteSize;
        for (int32_t i = 0; i < count; ++i)
        {
            reader.MoveToFixedElement(first, stride, i);
            if constexpr (kBasic)
                reader.ReadStoredValue(elements[i]);
            else
                SerializeTraits<T>::Transfer(elements[i], reader);
        }
        reader.LeaveField();
    }
    else if (found != SafeReader::kFieldMissing)
    {
        reader.LeaveField();
        reader.SetArrayElementIndex(0);
        for (int32_t i = 0; i < count; ++i)
            reader.Transfer(elements[i], "data");
    }
}

// A streamed element count, 0 after failing the read when count elements of T cannot fit in the
// bytes left.
template <class T, class Reader>
int32_t ReadStreamedCount(Reader& reader)
{
    int32_t count = 0;
    reader.TransferBasicData(count);
    if (count < 0 || uint64_t(count) * MinimumStreamedSize<T>::kValue > reader.GetCachedReader().BytesLeft())
    {
        reader.GetCachedReader().FailCorrupted();
        return 0;
    }
    return count;
}
} // namespace kinemot
