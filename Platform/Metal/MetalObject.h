#pragma once
// The counted base of every object of the CPU Metal stand-in, and Ref, the counted reference that
// holds one. Objects are made by the device (or the command queue, buffer or layer) with a count of
// one that the returned Ref owns; storing a Ref elsewhere retains, dropping it releases, the last
// release deletes. Counts are atomic: a command buffer's completion handler may drop the last
// reference on the completion thread.
//
// Every object keeps the label it was given (debug names show up in the validation log).
#include <atomic>
#include <cstdint>
#include <string>
#include <utility>

namespace mtl
{
class Object
{
public:
    Object() = default;
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;

    void Retain() { m_Count.fetch_add(1, std::memory_order_relaxed); }
    void Release()
    {
        if (m_Count.fetch_sub(1, std::memory_order_acq_rel) == 1)
            delete this;
    }
    int32_t RetainCount() const { return m_Count.load(std::memory_order_relaxed); }

    void SetLabel(const std::string& label) { m_Label = label; }
    const std::string& Label() const { return m_Label; }

protected:
    virtual ~Object() = default;

private:
    std::atomic<int32_t> m_Count{1};
    std::string m_Label;
};

// A counted reference. Adopt takes over the count a factory returned; the constructors from a raw
// pointer retain.
template <class T> class Ref
{
public:
    Ref() = default;
    Ref(T* object) : m_Object(object)
    {
        if (m_Object)
            m_Object->Retain();
    }
    Ref(const Ref& other) : Ref(other.m_Object) {}
    Ref(Ref&& other) noexcept : m_Object(std::exchange(other.m_Object, nullptr)) {}
    template <class U> Ref(const Ref<U>& other) : Ref(static_cast<T*>(other.Get())) {}
    ~Ref()
    {
        if (m_Object)
            m_Object->Release();
    }
    Ref& operator=(const Ref& other)
    {
        Ref copy(other);
        std::swap(m_Object, copy.m_Object);
        return *this;
    }
    Ref& operator=(Ref&& other) noexcept
    {
        Ref moved(std::move(other));
        std::swap(m_Object, moved.m_Object);
        return *this;
    }
    static Ref Adopt(T* object)
    {
        Ref ref;
        ref.m_Object = object;
        return ref;
    }

    T* Get() const { return m_Object; }
    T* operator->() const { return m_Object; }
    T& operator*() const { return *m_Object; }
    explicit operator bool() const { return m_Object != nullptr; }
    bool operator==(const Ref& other) const { return m_Object == other.m_Object; }
    bool operator==(const T* other) const { return m_Object == other; }
    void Reset()
    {
        if (m_Object)
            m_Object->Release();
        m_Object = nullptr;
    }

private:
    T* m_Object = nullptr;
};

// A reference that does not count: records that something else keeps alive (a render pass keeps
// every object its draws used) hold these, so that copying a record costs no atomic operations.
template <class T> class Borrowed
{
public:
    Borrowed() = default;
    Borrowed(T* object) : m_Object(object) {}
    T* Get() const { return m_Object; }
    T* operator->() const { return m_Object; }
    T& operator*() const { return *m_Object; }
    explicit operator bool() const { return m_Object != nullptr; }
    bool operator==(const Borrowed& other) const { return m_Object == other.m_Object; }

private:
    T* m_Object = nullptr;
};

template <class T, class... Args> Ref<T> MakeRef(Args&&... args)
{
    return Ref<T>::Adopt(new T(std::forward<Args>(args)...));
}
} // namespace mtl
