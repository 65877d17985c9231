#pragma once
// The core class library: the classes of the assembly "mscorlib" that need no execution services.
// Primitive classes (Int32, Single, ...) have no C++ class of their own: C++ code uses int32_t, float
// and so on, and ClassOf maps them. The other core classes live in their own headers: String.h,
// Array.h, Type.h, Exception.h, List.h, Dictionary.h, Delegate.h, Boxing.h.
#include <cstdint>

#include "Platform/ManagedRuntime/Dictionary.h"
#include "Platform/ManagedRuntime/Image.h"
#include "Platform/ManagedRuntime/Interfaces.h"
#include "Platform/ManagedRuntime/List.h"
#include "Platform/ManagedRuntime/Registration.h"
#include "Platform/ManagedRuntime/String.h"

ZM_DECLARE_IMAGE(CoreLibraryImage);

namespace zm
{
// The records the runtime itself needs by role.
ClassRecord* ArrayBaseClass(); // System.Array
ImageRecord* CoreImage();
} // namespace zm

namespace System
{
// The base of value types and of enums; boxes are its instances.
class ValueType : public Object
{
    ZM_CLASS(ValueType, Object)
};

class Enum : public ValueType
{
    ZM_CLASS(Enum, ValueType)
};

class Attribute : public Object
{
    ZM_CLASS(Attribute, Object)
};

class SerializableAttribute : public Attribute
{
    ZM_CLASS(SerializableAttribute, Attribute)
};

class NonSerializedAttribute : public Attribute
{
    ZM_CLASS(NonSerializedAttribute, Attribute)
};

class FlagsAttribute : public Attribute
{
    ZM_CLASS(FlagsAttribute, Attribute)
};

class ObsoleteAttribute : public Attribute
{
    ZM_CLASS(ObsoleteAttribute, Attribute)
public:
    String* _message;
    void ctor();
    void ctor(String* message);
    String* get_Message() { return _message; }
};

// A point in time as 100-nanosecond ticks since 0001-01-01 (the kind bits unused: always 0).
struct DateTime
{
    ZM_VALUE_TYPE(DateTime, true)
    uint64_t _dateData;
};
} // namespace System

namespace System::Collections
{
// The untyped list: a list of objects with its own class, derived from System.Object.
class ArrayList : public Generic::List<Object*>
{
    ZM_CLASS(ArrayList, Generic::List<Object*>)
};
static_assert(offsetof(ArrayList, _items) == 16);

// The untyped hash map: a map between objects with its own class, derived from System.Object.
class Hashtable : public Generic::Dictionary<Object*, Object*>
{
    ZM_CLASS(Hashtable, Generic::Dictionary<Object*, Object*>)
public:
    // A missing key reads as null here, where the typed dictionary raises.
    Object* get_Item(Object* key)
    {
        Object* value = nullptr;
        TryGetValue(key, value);
        return value;
    }
};
} // namespace System::Collections
