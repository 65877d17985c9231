#pragma once
// A serialized list of strings (tag names, sorting layers, names in other subsystems' assets): stored
// as a "vector" of "string" elements, each aligned to 4 bytes. Reading takes exactly the stored count,
// and whenever the size changes the capacity becomes exactly the new size, so a list read from a file
// holds no spare room.
#include <vector>

#include "Runtime/Core/Memory/EngineString.h"
#include "Runtime/Serialization/SerializeTraits.h"

class StringVector : public std::vector<EngineString, stl_allocator<EngineString, kMemString>>
{
public:
    using vector::vector;
};

template <>
struct ContainerTraits<StringVector>
{
    typedef EngineString Element;
    static constexpr bool kIsAssociative = false;
    static void Resize(StringVector& container, size_t count, MemoryLabel)
    {
        if (count == container.size())
            return;
        // Growing copies the old elements into a block reserved for count; shrinking copies the first
        // ones into a new block.
        StringVector resized;
        resized.reserve(count);
        size_t kept = count < container.size() ? count : container.size();
        resized.assign(container.begin(), container.begin() + kept);
        resized.resize(count);
        container.swap(resized);
    }
};

template <>
struct SerializeTraits<StringVector>
{
    static constexpr bool kIsBasicType = false;
    static const char* GetTypeString() { return "vector"; }
    template <class TransferFunction>
    static void Transfer(StringVector& data, TransferFunction& transfer)
    {
        transfer.TransferSTLStyleArray(data, kNoTransferMetaFlags);
    }
};

template <>
struct MinimumStreamedSize<StringVector>
{
    static constexpr size_t kValue = 4;
};
