#pragma once
// A global object that exists only between the start-up and the shut-down callbacks: its start-up
// callback creates it under its memory label, its shut-down callback destroys it and frees it. Code
// that runs outside that window (static initialisers, late destructors) finds Get() null and must
// cope. Main thread only for creation and destruction.
//
// Define it at namespace scope only: its constructor registers the callbacks with the given order,
// and the object pointer relies on zero-initialised static storage (the constructor leaves it alone,
// so a static initialiser of another file that created the object earlier keeps it).
#include <cstddef>
#include <cstring>
#include <new>

#include "Runtime/Core/Memory/Memory.h"
#include "Runtime/Core/Utilities/StartupCallbacks.h"

template <class T> class RegisteredStatic
{
public:
    RegisteredStatic(const char* firstName, const char* secondName, int32_t order, MemoryLabel label = kMemUtility,
                     size_t alignment = 16)
        : m_Label(label), m_Alignment(alignment < alignof(T) ? alignof(T) : alignment)
    {
        CopyName(m_FirstName, firstName);
        CopyName(m_SecondName, secondName);
        RegisterInitCleanupCallbacks(&InitializeCallback, &CleanupCallback, order, this);
    }
    RegisteredStatic(const RegisteredStatic&) = delete;
    RegisteredStatic& operator=(const RegisteredStatic&) = delete;

    T* Get() const { return m_Object; }
    // Creates the object now if it does not exist yet, for users that may come before start-up.
    T* GetOrCreate()
    {
        if (m_Object == nullptr)
        {
            void* memory = NewWithLabel(sizeof(T), m_Label, m_Alignment ? m_Alignment : 16, "", 0);
            m_Object = memory ? new (memory) T() : nullptr;
        }
        return m_Object;
    }
    void Destroy()
    {
        if (m_Object == nullptr)
            return;
        m_Object->~T();
        DeleteWithLabel(m_Object, m_Label);
        m_Object = nullptr;
    }

    const char* GetFirstName() const { return m_FirstName; }
    const char* GetSecondName() const { return m_SecondName; }

private:
    static constexpr size_t kNameSize = 32;

    static void CopyName(char (&destination)[kNameSize], const char* name)
    {
        if (name == nullptr)
            name = "";
        size_t length = std::strlen(name);
        length = length < kNameSize - 1 ? length : kNameSize - 1;
        std::memcpy(destination, name, length);
        destination[length] = 0;
    }
    static void InitializeCallback(void* self) { static_cast<RegisteredStatic*>(self)->GetOrCreate(); }
    static void CleanupCallback(void* self) { static_cast<RegisteredStatic*>(self)->Destroy(); }

    T* m_Object;
    MemoryLabel m_Label;
    size_t m_Alignment;
    char m_FirstName[kNameSize];
    char m_SecondName[kNameSize];
};
