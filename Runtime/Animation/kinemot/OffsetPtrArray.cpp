#include "Runtime/Animation/kinemot/OffsetPtrArray.h"

#include <cstring>
#include <type_traits>

#include "Runtime/Serialization/ByteSwap.h"
#include "Runtime/Serialization/SafeReader.h"
#include "Runtime/Serialization/StreamedReader.h"
#include "Runtime/Serialization/StreamedWriter.h"

template <class T>
void OffsetPtrArray<T>::Resize(uint32_t count)
{
    m_Count = count;
    if (count == 0)
    {
        m_Data.Set(nullptr);
        return;
    }
    T* block = static_cast<T*>(m_Allocator->Allocate(size_t(count) * sizeof(T), alignof(T)));
    if (block != nullptr)
        std::memset(block, 0, size_t(count) * sizeof(T));
    m_Data.Set(block);
}

template <class T>
void OffsetPtrArray<T>::TransferSafeRead(SafeReader& reader)
{
    int32_t stored = int32_t(m_Count);
    if (!reader.EnterArray("Array", "Array", stored))
        return;
    // The stored size was checked against the object's bytes when the array was entered; a negative
    // one counts as empty.
    Resize(stored > 0 ? uint32_t(stored) : 0);
    const uint32_t count = size();
    const char* typeName = SerializeTraits<T>::GetTypeString();
    int found = count > 0 ? reader.EnterField("data", typeName, nullptr, false) : SafeReader::kFieldMissing;
    if (found == SafeReader::kFieldMatchesFixed)
    {
        // Elements stored exactly as expected: element i lies i sizes after the first; stored exactly as
        // held in memory, they are one read (the count was checked against the object's bytes).
        const int64_t first = int64_t(reader.GetCurrentPosition());
        const int64_t stride = reader.GetCurrentStoredNode().Node().m_ByteSize;
        if (stride == int64_t(sizeof(T)))
        {
            CachedBlockReader& cursor = reader.GetCachedReader();
            cursor.Seek(uint64_t(first));
            cursor.Read(begin(), uint64_t(count) * sizeof(T));
            if (reader.GetFlags() & kTransferByteSwapped)
                for (T& element : *this)
                    SwapEndianBytes(element);
        }
        else
        {
            for (uint32_t i = 0; i < count; ++i)
            {
                reader.MoveToFixedElement(first, stride, int32_t(i));
                reader.ReadStoredValue((*this)[i]);
            }
        }
        reader.LeaveField();
    }
    else if (found != SafeReader::kFieldMissing)
    {
        // Another element type or layout: each element is looked up and converted on its own; one
        // without a conversion stays zero.
        reader.LeaveField();
        reader.SetArrayElementIndex(0);
        for (uint32_t i = 0; i < count; ++i)
            reader.Transfer((*this)[i], "data");
    }
    reader.LeaveArray();
}

template <class T>
void OffsetPtrArray<T>::TransferSafeReadField(OffsetPtr<T>& data, const char* name, uint32_t& count,
                                              SafeReader& reader)
{
    OffsetPtrArray view(data, count, static_cast<kinemot::memory::Allocator*>(reader.GetUserData()));
    if (reader.EnterField(name, "vector", nullptr, true) == SafeReader::kFieldMissing)
        return;
    view.TransferSafeRead(reader);
    reader.LeaveField();
}

namespace
{
// The streamed and byte-swapped reads: the count, then the elements in one read.
template <class T, class Reader>
void ReadStreamed(OffsetPtrArray<T>& view, Reader& reader)
{
    int32_t stored = 0;
    reader.TransferBasicData(stored);
    CachedBlockReader& cursor = reader.GetCachedReader();
    if (stored < 0 || uint64_t(stored) * sizeof(T) > cursor.BytesLeft())
    {
        cursor.FailCorrupted();
        stored = 0;
    }
    view.Resize(uint32_t(stored));
    const uint64_t bytes = uint64_t(stored) * sizeof(T);
    if (bytes == 0)
        return;
    if (view.size() == 0)
    {
        cursor.Skip(bytes); // no block to read into: the member keeps its count and no elements
        return;
    }
    cursor.Read(view.begin(), bytes);
    if constexpr (std::is_same_v<Reader, SwappedReader>)
        for (T& element : view)
            SwapEndianBytes(element);
}
} // namespace

template <class T>
void OffsetPtrArray<T>::TransferStreamedRead(StreamedReader& reader)
{
    ReadStreamed(*this, reader);
}

template <class T>
void OffsetPtrArray<T>::TransferSwappedRead(SwappedReader& reader)
{
    ReadStreamed(*this, reader);
}

template <class T>
void OffsetPtrArray<T>::TransferStreamedWrite(StreamedWriter& writer)
{
    // A member whose block could not be allocated writes as empty, so the stream stays readable.
    uint32_t count = size();
    writer.TransferBasicData(count);
    if (count > 0)
        writer.GetCachedWriter().Write(begin(), uint64_t(count) * sizeof(T));
}

template class OffsetPtrArray<float>;
template class OffsetPtrArray<uint32_t>;
