#pragma once
// A variable-length member of the kinemot runtime's constant records: a 32-bit element count beside an
// OffsetPtr to the first element, so that the record stays valid wherever its memory lies. The view
// names one such member of one record for the length of a call; the record transfers of clips,
// controllers and mixers build it from the member and the transfer's user data (the allocator).
//
// Elements are 32-bit floats or unsigned ints. Each read allocates a fresh zeroed block from the
// allocator and points the member at it; the block the member held before is neither freed nor copied,
// because constant records are laid out in one allocator's memory and released with it. A count that
// cannot fit in the bytes left in the object fails the read (one corruption message, count 0) before
// anything is allocated.
//
// Stored forms: streamed, the count then the elements, 4 bytes each, no padding; in a type tree, a
// "vector" field holding the usual "Array" node ("size", then "data" elements of "float" or
// "unsigned int").
#include <cstdint>

#include "Runtime/Animation/kinemot/KinemotAllocator.h"
#include "Runtime/Serialization/OffsetPtr.h"

class SafeReader;
class StreamedReader;
class SwappedReader;
class StreamedWriter;

template <class T>
class OffsetPtrArray
{
public:
    OffsetPtrArray(OffsetPtr<T>& data, uint32_t& count, kinemot::memory::Allocator* allocator)
        : m_Data(data), m_Count(count), m_Allocator(allocator)
    {
    }

    // Sets the count; a nonzero one points the member at a new zeroed block (null when the allocator
    // has none left, the count kept as asked).
    void Resize(uint32_t count);

    void TransferSafeRead(SafeReader& reader);
    void TransferStreamedRead(StreamedReader& reader);
    void TransferSwappedRead(SwappedReader& reader);
    void TransferStreamedWrite(StreamedWriter& writer);

    // Reads the member stored as the field name (of type "vector", though any stored type with an
    // "Array" child is read); a missing field or array leaves the member as it was. The allocator is
    // the reader's user data.
    static void TransferSafeReadField(OffsetPtr<T>& data, const char* name, uint32_t& count, SafeReader& reader);

    // What the transfer kinds' array code sees: a sequence of count elements. A member whose block
    // could not be allocated is empty, so that nothing is read into null.
    uint32_t size() const { return m_Data.IsNull() ? 0 : m_Count; }
    T& operator[](uint32_t index) const { return m_Data.Get()[index]; }
    T* begin() const { return m_Data.Get(); }
    T* end() const { return m_Data.Get() + size(); }

private:
    OffsetPtr<T>& m_Data;
    uint32_t& m_Count;
    kinemot::memory::Allocator* m_Allocator;
};

extern template class OffsetPtrArray<float>;
extern template class OffsetPtrArray<uint32_t>;
