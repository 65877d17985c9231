/*
 * Keeps the items in the first _size slots of an array that may be longer. Add and Insert call
 * Grow when the array is full, which goes through set_Capacity to swap in a larger array with the
 * old items copied over. Removal zeroes the slots it vacates, so the collector no longer sees
 * references through them. The describe block registers the fields and methods for lookup by name.
 */
#pragma once
// System.Collections.Generic.List`1: a growable array. The scripting bridge reads and writes lists
// directly, so the layout is fixed: the items array at byte 16, the 32-bit size at 24 and the 32-bit
// version at 28. The items field is the second field listed (after the constant default capacity),
// as the bridge expects of the list class.
//
// Every change increments the version. Index errors raise ArgumentOutOfRangeException. Main thread
// or one thread at a time, like any managed collection.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "Platform/ManagedRuntime/Array.h"
#include "Platform/ManagedRuntime/Equality.h"
#include "Platform/ManagedRuntime/Interfaces.h"
#include "Platform/ManagedRuntime/Registration.h"

namespace System::Collections::Generic
{
extern zm::ClassRecord ListDefinition; // "List`1" of the core library

// Items are copied and shifted as raw bytes, so T must tolerate memcpy and memmove.
template <class T>
class List : public Object
{
    ZM_GENERIC_CLASS(List, Object, ListDefinition, T)
public:
    static constexpr int32_t _defaultCapacity = 4;
    // Null in an object whose constructor has not run, since objects start zeroed; get_Capacity,
    // Add and Insert allow for that.
    zm::Array<T>* _items;
    int32_t _size;
    // Also incremented by Clear on an empty list, but not by a change of capacity alone.
    int32_t _version;

    void ctor() { _items = zm::Array<T>::New(0); }
    void ctor(int32_t capacity)
    {
        if (capacity < 0)
            zm::RaiseException("System", "ArgumentOutOfRangeException", "capacity");
        _items = zm::Array<T>::New(capacity);
    }

    int32_t get_Count() { return _size; }
    int32_t get_Capacity() { return _items ? _items->Length() : 0; }
    // Capacity may shrink down to _size but no further, so no item is lost. An equal capacity
    // returns early without allocating.
    void set_Capacity(int32_t capacity)
    {
        if (capacity < _size)
            zm::RaiseException("System", "ArgumentOutOfRangeException", "capacity");
        if (capacity == get_Capacity())
            return;
        zm::Array<T>* items = zm::Array<T>::New(capacity);
        if (_size > 0)
            std::memcpy(static_cast<void*>(items->Data()), _items->Data(), sizeof(T) * static_cast<size_t>(_size));
        _items = items;
    }
    T get_Item(int32_t index) { return _items->Data()[CheckedIndex(index)]; }
    void set_Item(int32_t index, T item)
    {
        _items->Data()[CheckedIndex(index)] = item;
        ++_version;
    }

    // Starting from capacity 0, the first Add makes 4 slots; the fifth finds _size 4 equal to the
    // length and grows to 8.
    void Add(T item)
    {
        if (_items == nullptr || _size == _items->Length())
            Grow(_size + 1);
        _items->Data()[_size++] = item;
        ++_version;
    }
    void Insert(int32_t index, T item)
    {
        // The unsigned comparison rejects negatives too, as -1 becomes 4294967295. An index equal
        // to _size is allowed and appends.
        if (static_cast<uint32_t>(index) > static_cast<uint32_t>(_size))
            zm::RaiseException("System", "ArgumentOutOfRangeException", "index");
        if (_items == nullptr || _size == _items->Length())
            Grow(_size + 1);
        T* data = _items->Data();
        // The ranges overlap, hence memmove. With _size 3 and index 1, two items move from slots 1
        // and 2 to slots 2 and 3.
        std::memmove(static_cast<void*>(data + index + 1), data + index, sizeof(T) * static_cast<size_t>(_size - index));
        data[index] = item;
        ++_size;
        ++_version;
    }
    void RemoveAt(int32_t index)
    {
        // Any index fails on an empty list, so a null _items is not read below.
        CheckedIndex(index);
        T* data = _items->Data();
        // Decremented first so that _size - index counts the items after the gap: from 4 items,
        // removing index 1 moves 2, and slot 3 is then cleared.
        --_size;
        std::memmove(static_cast<void*>(data + index), data + index + 1, sizeof(T) * static_cast<size_t>(_size - index));
        std::memset(static_cast<void*>(data + _size), 0, sizeof(T)); // drop the reference the slot held
        ++_version;
    }
    bool Remove(T item)
    {
        int32_t index = IndexOf(item);
        if (index < 0)
            return false;
        RemoveAt(index);
        return true;
    }
    // Zeroes the used slots but keeps the array, so the capacity stays.
    void Clear()
    {
        if (_size > 0)
            std::memset(static_cast<void*>(_items->Data()), 0, sizeof(T) * static_cast<size_t>(_size));
        _size = 0;
        ++_version;
    }
    // Returns the first match, which is therefore the one Remove takes out.
    int32_t IndexOf(T item)
    {
        for (int32_t i = 0; i < _size; ++i)
        {
            if (zm::ValueEquals(_items->Data()[i], item))
                return i;
        }
        return -1;
    }
    bool Contains(T item) { return IndexOf(item) >= 0; }
    // The copy is exactly _size long, whatever the capacity; an empty list gives a new zero-length
    // array.
    zm::Array<T>* ToArray()
    {
        zm::Array<T>* copy = zm::Array<T>::New(_size);
        if (_size > 0)
            std::memcpy(static_cast<void*>(copy->Data()), _items->Data(), sizeof(T) * static_cast<size_t>(_size));
        return copy;
    }

    ZM_DESCRIBE
        ZM_IMPLEMENTS(System::Collections::IList)
        ZM_STATIC_FIELD(_defaultCapacity, zm::FieldAttr::Private | zm::FieldAttr::Literal)
        ZM_FIELD(_items, zm::FieldAttr::Private)
        ZM_FIELD(_size, zm::FieldAttr::Private)
        ZM_FIELD(_version, zm::FieldAttr::Private)
        ZM_CTOR_OVERLOAD(ctor, void())
        ZM_CTOR_OVERLOAD(ctor, void(int32_t))
        ZM_PROPERTY_GET(Count, zm::MethodAttr::Public)
        ZM_PROPERTY(Capacity, zm::MethodAttr::Public)
        ZM_PROPERTY(Item, zm::MethodAttr::Public)
        ZM_METHOD(Add, zm::MethodAttr::Public)
        ZM_METHOD(Insert, zm::MethodAttr::Public)
        ZM_METHOD(RemoveAt, zm::MethodAttr::Public)
        ZM_METHOD(Remove, zm::MethodAttr::Public)
        ZM_METHOD(Clear, zm::MethodAttr::Public)
        ZM_METHOD(IndexOf, zm::MethodAttr::Public)
        ZM_METHOD(Contains, zm::MethodAttr::Public)
        ZM_METHOD(ToArray, zm::MethodAttr::Public)
    ZM_END_DESCRIBE

private:
    int32_t CheckedIndex(int32_t index)
    {
        if (static_cast<uint32_t>(index) >= static_cast<uint32_t>(_size))
            zm::RaiseException("System", "ArgumentOutOfRangeException", "index");
        return index;
    }
    void Grow(int32_t needed)
    {
        int32_t capacity = get_Capacity() == 0 ? _defaultCapacity : get_Capacity() * 2;
        if (capacity < needed)
            capacity = needed;
        set_Capacity(capacity);
    }
};

// Pinned by the scripting bridge, which reads and writes lists directly.
static_assert(offsetof(List<int32_t>, _items) == 16);
static_assert(offsetof(List<int32_t>, _size) == 24);
static_assert(offsetof(List<int32_t>, _version) == 28);
} // namespace System::Collections::Generic
