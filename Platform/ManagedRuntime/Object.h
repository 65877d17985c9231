#pragma once
// The root of every managed class, and the creation of managed objects on the collector's heap.
//
// Layout: a 16-byte header, the C++ vtable pointer (so C++ virtual functions serve as managed virtual
// methods) and then the class record, followed by the fields. There is no monitor word.
//
//   byte 0            8                 16
//   +-----------------+-----------------+--------------------
//   | C++ vtable      | ClassRecord*    | fields ...
//   +-----------------+-----------------+--------------------
//
// An object is made zeroed and without running its managed constructor: NewObject allocates, lets the
// class's raw-init function set the vtable through the do-nothing T(RawInit) constructor and stores
// the class. The managed constructor is an ordinary method registered as ".ctor". Managed classes
// therefore have no C++ default member initialisers and no C++ constructors of their own.
//
// Threads: any thread may allocate; one that has not attached is attached first (Threads.h).
#include <cstddef>
#include <cstdint>

#include "Platform/ManagedRuntime/Records.h"

namespace zm
{
// The tag of the one constructor a managed class has.
struct RawInit
{
};
struct ObjectAccess;
} // namespace zm

namespace System
{
class String;

class Object
{
public:
    explicit Object(zm::RawInit) {}
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;

    zm::ClassRecord* GetClass() const { return m_Class; }

    // The managed virtual methods every object has. The defaults compare identity, hash the address
    // and answer the full type name.
    virtual bool Equals(Object* other);
    virtual int32_t GetHashCode();
    virtual String* ToString();
    // Runs on the main thread some time after the object became unreachable, for classes that
    // override it (their objects are registered for finalization when they are made). The default
    // does nothing and marks a class without finalizer.
    virtual void Finalize();

    static zm::ClassRecord* StaticClass();

protected:
    // Managed classes never end through C++: the collector reclaims them without a destructor call.
    ~Object() = default;

private:
    friend struct zm::ObjectAccess;
    zm::ClassRecord* m_Class;
};
} // namespace System

namespace zm
{
// Bytes before the first field of every object.
constexpr size_t kObjectHeaderSize = 16;
// Where an engine-object wrapper keeps its engine object's instance ID and cached native pointer: its
// first two fields, a 32-bit ID and a pointer.
constexpr size_t kWrapperInstanceIDOffset = 16;
constexpr size_t kWrapperNativePointerOffset = 24;

// A new zeroed object of the class, constructor not run; the class's static constructor runs first.
// Raises OutOfMemoryException when the heap is exhausted. The class must not be abstract, an
// interface or an array class (asserted); for a value type it gives a zeroed box.
System::Object* NewObject(ClassRecord* klass);
// As NewObject, but null instead of raising; for callers that turn failures into a null result.
System::Object* NewObjectOrNull(ClassRecord* klass);

// Typed creation for C++ callers: NewObject(ClassOf<T>()) cast to T*.
template <class T>
T* New();

// Collector memory for runtime structures. Scanned memory is cleared; atomic memory (never scanned,
// for strings and arrays without references) is cleared here too. Null when the heap is exhausted.
void* AllocateScanned(size_t bytes);
void* AllocateAtomic(size_t bytes);
// Never collected and always scanned: for objects that records and native structures reference.
void* AllocateUncollectable(size_t bytes);
void FreeUncollectable(void* memory);

// Sets the vtable through the class's raw-init function and stores the class.
void InitializeObjectHeader(System::Object* object, ClassRecord* klass);
} // namespace zm
