#pragma once
// The engine's growable array of plain elements. Unlike std::vector it carries the memory label its
// storage is allocated and freed under, and it can borrow storage it does not own (an external
// buffer, a range of a file in memory), marked by the top bit of the capacity: borrowed storage is
// never freed or reallocated. Elements are moved with memcpy; no constructors or destructors run.
// Growth by appending doubles the capacity (1, 2, 4, ...). Not thread-safe.
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "Runtime/Core/Memory/Memory.h"

template <class T>
class dynamic_array
{
    static_assert(std::is_trivially_copyable_v<T>, "dynamic_array holds plain elements only");

public:
    typedef T value_type;
    typedef T* iterator;
    typedef const T* const_iterator;

    dynamic_array() = default;
    explicit dynamic_array(MemoryLabel label) : m_Label(label) {}
    dynamic_array(size_t count, MemoryLabel label) : m_Label(label) { resize_uninitialized(count); }
    dynamic_array(const dynamic_array& other) : m_Label(other.m_Label) { AssignRange(other.begin(), other.end()); }
    dynamic_array(dynamic_array&& other) noexcept { Steal(other); }
    ~dynamic_array() { Release(); }

    dynamic_array& operator=(const dynamic_array& other)
    {
        if (this != &other)
            AssignRange(other.begin(), other.end());
        return *this;
    }
    dynamic_array& operator=(dynamic_array&& other) noexcept
    {
        if (this != &other)
        {
            Release();
            Steal(other);
        }
        return *this;
    }

    // Ensures room for count elements. Borrowed storage is copied into owned storage under the label.
    void Reserve(size_t count)
    {
        if (capacity() >= count)
            return;
        if (owns_data())
        {
            m_Data = static_cast<T*>(ReallocateWithLabel(m_Data, count * sizeof(T), Alignment(), m_Label,
                                                          kAllocateNone, __FILE__, __LINE__));
        }
        else
        {
            T* owned = static_cast<T*>(AllocateWithLabel(count * sizeof(T), Alignment(), m_Label,
                                                         kAllocateNone, __FILE__, __LINE__));
            if (owned && m_Size)
                std::memcpy(owned, m_Data, m_Size * sizeof(T));
            m_Data = owned;
        }
        m_Capacity = count;
    }

    // Grows the size by one and returns the new last element, left for the caller to fill.
    T& EmplaceBackSlot()
    {
        size_t newSize = m_Size + 1;
        if (capacity() < newSize)
            Reserve(capacity() == 0 ? 1 : capacity() * 2);
        m_Size = newSize;
        return m_Data[newSize - 1];
    }
    T& EmplaceBack(const T& value)
    {
        T copy = value; // value may live inside the storage that grows
        T& slot = EmplaceBackSlot();
        slot = copy;
        return slot;
    }
    void push_back(const T& value) { EmplaceBack(value); }
    void pop_back() { --m_Size; }

    // Sets the size, filling new elements with value. When growing past the capacity, reserves twice
    // the capacity if doubleWhenGrowing is set and that is larger than count, else exactly count.
    void ResizeWithValue(size_t count, const T& value, bool doubleWhenGrowing = false)
    {
        T copy = value;
        GrowFor(count, doubleWhenGrowing);
        for (size_t i = m_Size; i < count; ++i)
            m_Data[i] = copy;
        m_Size = count;
    }
    void resize_uninitialized(size_t count, bool doubleWhenGrowing = false)
    {
        GrowFor(count, doubleWhenGrowing);
        m_Size = count;
    }

    void AssignRange(const T* first, const T* last)
    {
        size_t count = size_t(last - first);
        if (capacity() < count)
            Reserve(count);
        if (count)
            std::memmove(m_Data, first, count * sizeof(T));
        m_Size = count;
    }

    // Borrows [first, last): size = capacity = its length, owned storage released first.
    void AssignExternal(T* first, T* last)
    {
        Release();
        m_Data = first;
        m_Size = size_t(last - first);
        m_Capacity = m_Size | kBorrowedBit;
    }

    void ClearAndDeallocate()
    {
        Release();
        m_Data = nullptr;
        m_Size = 0;
        m_Capacity = 0;
    }
    void clear() { m_Size = 0; }

    iterator erase(iterator first, iterator last)
    {
        std::memmove(first, last, size_t(end() - last) * sizeof(T));
        m_Size -= size_t(last - first);
        return first;
    }
    iterator erase(iterator position) { return erase(position, position + 1); }

    size_t size() const { return m_Size; }
    bool empty() const { return m_Size == 0; }
    size_t capacity() const { return m_Capacity & ~kBorrowedBit; }
    bool owns_data() const { return (m_Capacity & kBorrowedBit) == 0; }
    MemoryLabel GetLabel() const { return m_Label; }
    void SetLabel(MemoryLabel label) { m_Label = label; }

    T* data() { return m_Data; }
    const T* data() const { return m_Data; }
    T& operator[](size_t i) { return m_Data[i]; }
    const T& operator[](size_t i) const { return m_Data[i]; }
    T& back() { return m_Data[m_Size - 1]; }
    const T& back() const { return m_Data[m_Size - 1]; }
    iterator begin() { return m_Data; }
    iterator end() { return m_Data + m_Size; }
    const_iterator begin() const { return m_Data; }
    const_iterator end() const { return m_Data + m_Size; }

private:
    static constexpr uint64_t kBorrowedBit = uint64_t(1) << 63;
    static constexpr size_t Alignment() { return alignof(T) < 16 ? 16 : alignof(T); }

    void GrowFor(size_t count, bool doubleWhenGrowing)
    {
        if (capacity() >= count)
            return;
        size_t doubled = capacity() * 2;
        Reserve(doubleWhenGrowing && doubled > count ? doubled : count);
    }
    void Release()
    {
        if (owns_data() && m_Data)
            FreeWithLabel(m_Data, m_Label);
    }
    void Steal(dynamic_array& other)
    {
        m_Data = other.m_Data;
        m_Label = other.m_Label;
        m_Size = other.m_Size;
        m_Capacity = other.m_Capacity;
        other.m_Data = nullptr;
        other.m_Size = 0;
        other.m_Capacity = 0;
    }

    T* m_Data = nullptr;
    MemoryLabel m_Label = kMemDynamicArray;
    size_t m_Size = 0;
    uint64_t m_Capacity = 0;
};
