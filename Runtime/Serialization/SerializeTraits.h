#pragma once
// How each kind of value goes through a transfer. A class transfer routine hands every field to the
// transfer with transfer.Transfer(field, "m_Name", metaFlags); the transfer kind then asks these traits
// for the field's type name and for how to visit it:
//   - basic values (the types in the table below) go to the kind's TransferBasicData;
//   - strings and containers go to the kind's TransferSTLStyleArray ("Array" of "data" elements);
//   - every other type is a structure whose own templated routine runs:
//         static const char* GetTypeString();
//         template <class TransferFunction> void Transfer(TransferFunction& transfer);
// A type with another shape (a reference, a class-specific container) specialises SerializeTraits.
// The routine is instantiated once per transfer kind, so the same field walk serves all of them.
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "Runtime/Core/Memory/dynamic_array.h"
#include "Runtime/Serialization/TransferFlags.h"

template <class T, class Enable = void>
struct SerializeTraits
{
    static constexpr bool kIsBasicType = false;
    static const char* GetTypeString() { return T::GetTypeString(); }
    template <class TransferFunction>
    static void Transfer(T& data, TransferFunction& transfer)
    {
        data.Transfer(transfer);
    }
};

// Basic values: fixed type names and sizes that files store.
#define ZENTU_BASIC_SERIALIZE_TYPE(Type, Name)                                                        \
    template <>                                                                                       \
    struct SerializeTraits<Type>                                                                      \
    {                                                                                                 \
        static constexpr bool kIsBasicType = true;                                                    \
        static const char* GetTypeString() { return Name; }                                           \
        template <class TransferFunction>                                                             \
        static void Transfer(Type& data, TransferFunction& transfer)                                  \
        {                                                                                             \
            transfer.TransferBasicData(data);                                                         \
        }                                                                                             \
    };

ZENTU_BASIC_SERIALIZE_TYPE(bool, "bool")
ZENTU_BASIC_SERIALIZE_TYPE(char, "char")
ZENTU_BASIC_SERIALIZE_TYPE(uint8_t, "UInt8")
ZENTU_BASIC_SERIALIZE_TYPE(int8_t, "SInt8")
ZENTU_BASIC_SERIALIZE_TYPE(int16_t, "SInt16")
ZENTU_BASIC_SERIALIZE_TYPE(uint16_t, "UInt16")
ZENTU_BASIC_SERIALIZE_TYPE(int32_t, "int")
ZENTU_BASIC_SERIALIZE_TYPE(uint32_t, "unsigned int")
ZENTU_BASIC_SERIALIZE_TYPE(float, "float")
ZENTU_BASIC_SERIALIZE_TYPE(int64_t, "SInt64")
ZENTU_BASIC_SERIALIZE_TYPE(uint64_t, "UInt64")
ZENTU_BASIC_SERIALIZE_TYPE(double, "double")
#undef ZENTU_BASIC_SERIALIZE_TYPE

// ---------------------------------------------------------------------------------------------------
// Containers. ContainerTraits tells the transfer kinds how to size and fill a container: sequences are
// resized and filled in place; associative containers are rebuilt from elements read into temporaries.

template <class Container>
struct ContainerTraits;

template <class T, class A>
struct ContainerTraits<std::vector<T, A>>
{
    typedef T Element;
    static constexpr bool kIsAssociative = false;
    static void Resize(std::vector<T, A>& container, size_t count, MemoryLabel) { container.resize(count); }
};

template <class T>
struct ContainerTraits<dynamic_array<T>>
{
    typedef T Element;
    static constexpr bool kIsAssociative = false;
    static void Resize(dynamic_array<T>& container, size_t count, MemoryLabel label)
    {
        // An array that has no storage yet allocates under the label of the object being read.
        if (container.capacity() == 0)
            container.SetLabel(label);
        container.ResizeWithValue(count, T());
    }
};

template <class Traits, class A>
struct ContainerTraits<std::basic_string<char, Traits, A>>
{
    typedef char Element;
    static constexpr bool kIsAssociative = false;
    // New characters are 1, not 0, so that a string whose bytes were not all read shows it.
    static void Resize(std::basic_string<char, Traits, A>& container, size_t count, MemoryLabel)
    {
        container.resize(count, char(1));
    }
};

template <class K, class V, class C, class A>
struct ContainerTraits<std::map<K, V, C, A>>
{
    typedef std::pair<K, V> Element;
    static constexpr bool kIsAssociative = true;
};

// Several entries may share a key; they keep their stored order. Stored exactly like a map.
template <class K, class V, class C, class A>
struct ContainerTraits<std::multimap<K, V, C, A>>
{
    typedef std::pair<K, V> Element;
    static constexpr bool kIsAssociative = true;
};

template <class T, class C, class A>
struct ContainerTraits<std::set<T, C, A>>
{
    typedef T Element;
    static constexpr bool kIsAssociative = true;
};

#define ZENTU_CONTAINER_SERIALIZE_TRAITS(TemplateParameters, Type, Name, ArrayMetaFlags, AlignAfter)   \
    template <TemplateParameters>                                                                     \
    struct SerializeTraits<Type>                                                                      \
    {                                                                                                 \
        static constexpr bool kIsBasicType = false;                                                   \
        static const char* GetTypeString() { return Name; }                                           \
        template <class TransferFunction>                                                             \
        static void Transfer(Type& data, TransferFunction& transfer)                                  \
        {                                                                                             \
            transfer.TransferSTLStyleArray(data, ArrayMetaFlags);                                     \
            if (AlignAfter)                                                                           \
                transfer.Align();                                                                     \
        }                                                                                             \
    };

#define ZENTU_COMMA ,
// Strings are "string" nodes whose "Array" of "char" is marked hidden and followed by alignment.
ZENTU_CONTAINER_SERIALIZE_TRAITS(class Traits ZENTU_COMMA class A, std::basic_string<char ZENTU_COMMA Traits ZENTU_COMMA A>,
                                 "string", kMetaHidden, true)
ZENTU_CONTAINER_SERIALIZE_TRAITS(class T ZENTU_COMMA class A, std::vector<T ZENTU_COMMA A>, "vector",
                                 kNoTransferMetaFlags, false)
ZENTU_CONTAINER_SERIALIZE_TRAITS(class T, dynamic_array<T>, "vector", kNoTransferMetaFlags, false)
ZENTU_CONTAINER_SERIALIZE_TRAITS(class K ZENTU_COMMA class V ZENTU_COMMA class C ZENTU_COMMA class A,
                                 std::map<K ZENTU_COMMA V ZENTU_COMMA C ZENTU_COMMA A>, "map",
                                 kNoTransferMetaFlags, false)
ZENTU_CONTAINER_SERIALIZE_TRAITS(class K ZENTU_COMMA class V ZENTU_COMMA class C ZENTU_COMMA class A,
                                 std::multimap<K ZENTU_COMMA V ZENTU_COMMA C ZENTU_COMMA A>, "map",
                                 kNoTransferMetaFlags, false)
ZENTU_CONTAINER_SERIALIZE_TRAITS(class T ZENTU_COMMA class C ZENTU_COMMA class A,
                                 std::set<T ZENTU_COMMA C ZENTU_COMMA A>, "set", kNoTransferMetaFlags, false)
#undef ZENTU_COMMA
#undef ZENTU_CONTAINER_SERIALIZE_TRAITS

template <class A, class B>
struct SerializeTraits<std::pair<A, B>>
{
    static constexpr bool kIsBasicType = false;
    static const char* GetTypeString() { return "pair"; }
    template <class TransferFunction>
    static void Transfer(std::pair<A, B>& data, TransferFunction& transfer)
    {
        transfer.Transfer(data.first, "first");
        transfer.Transfer(data.second, "second");
    }
};

// The fewest stream bytes one element can take, used to reject element counts from a file that cannot
// fit in the bytes left: a basic value its size, a string or container its 4-byte count, a pair the sum
// of its halves, any other structure at least one byte.
template <class T>
struct MinimumStreamedSize
{
    static constexpr size_t kValue = SerializeTraits<T>::kIsBasicType ? sizeof(T) : 1;
};
// Records whose arrays a file may keep in its resource image, to be used there in place (plain records
// of fixed layout, declared true beside their traits). Any other array only steps over the image's
// count and offset.
template <class T>
struct StoredInResourceImage
{
    static constexpr bool kValue = false;
};

template <class Traits, class A>
struct MinimumStreamedSize<std::basic_string<char, Traits, A>>
{
    static constexpr size_t kValue = 4;
};
template <class T, class A>
struct MinimumStreamedSize<std::vector<T, A>>
{
    static constexpr size_t kValue = 4;
};
template <class T>
struct MinimumStreamedSize<dynamic_array<T>>
{
    static constexpr size_t kValue = 4;
};
template <class K, class V, class C, class A>
struct MinimumStreamedSize<std::map<K, V, C, A>>
{
    static constexpr size_t kValue = 4;
};
template <class K, class V, class C, class A>
struct MinimumStreamedSize<std::multimap<K, V, C, A>>
{
    static constexpr size_t kValue = 4;
};
template <class T, class C, class A>
struct MinimumStreamedSize<std::set<T, C, A>>
{
    static constexpr size_t kValue = 4;
};
template <class A, class B>
struct MinimumStreamedSize<std::pair<A, B>>
{
    static constexpr size_t kValue = MinimumStreamedSize<A>::kValue + MinimumStreamedSize<B>::kValue;
};
