#pragma once
// The record a weak pointer shares with its target. The target creates one record that points back to
// it; every weak pointer holds a reference to the record; when the target dies it clears the back
// pointer, so weak pointers then see null instead of a dangling object. The record lives until its last
// reference is dropped, on whichever thread drops it, and is then freed under the memory label it was
// created with (not the label of the code that happens to release it). The audio integration keeps weak
// pointers to its sound channels and sound handles this way.
//
// The back pointer is read and cleared without a lock: the target's owner must clear it on the thread
// that also dereferences the weak pointers (the main thread for the audio integration).
#include "Runtime/Core/Memory/Memory.h"
#include "Runtime/Core/Threads/ThreadSharedObject.h"

class WeakPtrSharedData : public ThreadSharedObject
{
public:
    // One reference, held by the creator.
    explicit WeakPtrSharedData(MemoryLabel label) : m_Label(label) {}

    // The target, or null once it has died.
    virtual void* GetTarget() const = 0;

    // Drops one reference; the last frees the record under its own label.
    void Release() { ThreadSharedObject::Release(m_Label); }
    MemoryLabel GetMemoryLabel() const { return m_Label; }

private:
    MemoryLabel m_Label;
};

// A weak pointer to a T: null once the target has cleared its record.
template <class T>
class WeakPtr
{
public:
    class SharedData : public WeakPtrSharedData
    {
    public:
        SharedData(T* target, MemoryLabel label) : WeakPtrSharedData(label), m_Target(target) {}
        void* GetTarget() const override { return m_Target; }
        // Called by the target when it dies.
        void ClearTarget() { m_Target = nullptr; }

        // A record for target, allocated and labelled under the owner's label; the caller holds its
        // one reference.
        static SharedData* Create(T* target, MemoryLabel label) { return ZentuNew<SharedData>(label, target, label); }

    private:
        T* m_Target;
    };

    WeakPtr() = default;
    explicit WeakPtr(SharedData* data) : m_Data(data)
    {
        if (m_Data)
            m_Data->AddRef();
    }
    WeakPtr(const WeakPtr& other) : WeakPtr(other.m_Data) {}
    WeakPtr& operator=(const WeakPtr& other)
    {
        if (other.m_Data)
            other.m_Data->AddRef();
        if (m_Data)
            m_Data->Release();
        m_Data = other.m_Data;
        return *this;
    }
    ~WeakPtr()
    {
        if (m_Data)
            m_Data->Release();
    }

    T* Get() const { return m_Data ? static_cast<T*>(m_Data->GetTarget()) : nullptr; }
    SharedData* GetSharedData() const { return m_Data; }

private:
    SharedData* m_Data = nullptr;
};
