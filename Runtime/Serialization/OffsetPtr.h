#pragma once
// A position-independent pointer inside the animation runtime's constant data: the signed distance in
// bytes from the pointer itself to its target, 0 for null, so that a block of such data can be copied
// or mapped anywhere as a whole. It occupies 16 bytes, the 8-byte offset and 8 bytes kept zero, which
// is the form the blob writer gives offset pointers for the running machine, so that a blob written
// for it has the layout of the structures in memory. Not copyable: a copy would point elsewhere.
#include <cstdint>

template <class T>
class OffsetPtr
{
public:
    OffsetPtr() = default;
    OffsetPtr(const OffsetPtr&) = delete;
    OffsetPtr& operator=(const OffsetPtr&) = delete;

    T* Get() const
    {
        if (m_Offset == 0)
            return nullptr;
        return reinterpret_cast<T*>(reinterpret_cast<uintptr_t>(this) + uintptr_t(m_Offset));
    }
    void Set(const T* target)
    {
        m_Offset = target ? int64_t(reinterpret_cast<uintptr_t>(target) - reinterpret_cast<uintptr_t>(this)) : 0;
    }
    bool IsNull() const { return m_Offset == 0; }
    T* operator->() const { return Get(); }
    T& operator*() const { return *Get(); }
    int64_t GetOffset() const { return m_Offset; }

private:
    int64_t m_Offset = 0;
    int64_t m_Reserved = 0;
};
static_assert(sizeof(OffsetPtr<int>) == 16, "offset pointers take 16 bytes in the running machine's blobs");
