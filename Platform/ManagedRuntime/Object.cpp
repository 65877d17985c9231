/*
 * Supplies the default virtual methods of managed objects and the path by which objects are made.
 * NewObject runs the class's static constructor, takes zeroed memory of the scanned or unscanned
 * kind, sets the header and registers the object if its class has a finalizer. The allocation
 * functions answer null on exhaustion, and NewObject turns that into a raised exception. The
 * runtime must be initialised before any of them is called.
 */
#include "Platform/ManagedRuntime/Object.h"

#include <cassert>
#include <cstring>

#include "Platform/ManagedRuntime/CollectorHeader.h"
#include "Platform/ManagedRuntime/Exception.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"
#include "Platform/ManagedRuntime/ObjectAccess.h"
#include "Platform/ManagedRuntime/String.h"
#include "Platform/ManagedRuntime/Threads.h"

namespace System
{
bool Object::Equals(Object* other)
{
    return this == other;
}

int32_t Object::GetHashCode()
{
    // Objects never move, so the address is stable; drop the alignment bits that are always zero.
    uintptr_t address = reinterpret_cast<uintptr_t>(this) >> 4;
    // Folds the high half into the low one: address 0x7F0012345670 shifts to 0x7F001234567, and
    // 0x01234567 ^ 0x7F0 gives 0x01234297.
    return static_cast<int32_t>(address ^ (address >> 32));
}

void Object::Finalize()
{
}

String* Object::ToString()
{
    char* name = zm::TypeFullName(&m_Class->byValue);
    String* text = zm::NewString(name);
    zm::FreeRuntimeText(name);
    return text;
}
} // namespace System

namespace zm
{
void* AllocateScanned(size_t bytes)
{
    assert(IsRuntimeInitialized() && "the managed runtime is not initialised");
    // The collector must know the calling thread before it allocates there, as it looks for
    // references on that thread's stack.
    EnsureCurrentThreadAttached();
    return GC_MALLOC(bytes); // cleared by the collector
}

void* AllocateAtomic(size_t bytes)
{
    assert(IsRuntimeInitialized() && "the managed runtime is not initialised");
    EnsureCurrentThreadAttached();
    // Unlike GC_MALLOC, the atomic variant does not clear its memory, so the zeroed start that
    // objects rely on is made here.
    void* memory = GC_MALLOC_ATOMIC(bytes);
    if (memory)
        std::memset(memory, 0, bytes);
    return memory;
}

void* AllocateUncollectable(size_t bytes)
{
    assert(IsRuntimeInitialized() && "the managed runtime is not initialised");
    EnsureCurrentThreadAttached();
    return GC_MALLOC_UNCOLLECTABLE(bytes);
}

void FreeUncollectable(void* memory)
{
    GC_FREE(memory);
}

void InitializeObjectHeader(System::Object* object, ClassRecord* klass)
{
    // Raw-init constructs the object in place to set the vtable; the class word is stored after
    // it.
    klass->rawInit(object);
    ObjectAccess::SetClass(object, klass);
}

void RegisterForFinalization(System::Object* object); // Finalizers.cpp

namespace
{
System::Object* Allocate(ClassRecord* klass)
{
    assert(klass->rawInit && !IsArrayClass(klass) && !IsInterface(klass) && !(klass->kind & kClassGenericDefinition) &&
           "no object can be made of this class");
    void* memory = (klass->kind & kClassPointerFree) ? AllocateAtomic(klass->instanceSize)
                                                      : AllocateScanned(klass->instanceSize);
    if (memory == nullptr)
        return nullptr;
    System::Object* object = static_cast<System::Object*>(memory);
    InitializeObjectHeader(object, klass);
    if (klass->kind & kClassHasFinalizer)
        RegisterForFinalization(object);
    return object;
}
} // namespace

System::Object* NewObject(ClassRecord* klass)
{
    EnsureClassConstructed(klass);
    System::Object* object = Allocate(klass);
    if (object == nullptr)
        RaiseOutOfMemory();
    return object;
}

// Only ManagedException becomes null; a C++ exception of another type passes through to the
// caller.
System::Object* NewObjectOrNull(ClassRecord* klass)
{
    if (klass == nullptr)
        return nullptr;
    try
    {
        return NewObject(klass);
    }
    catch (const ManagedException&)
    {
        return nullptr;
    }
}
} // namespace zm
