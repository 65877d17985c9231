#pragma once
// Boxing: a value type as an object. A box is an object of the value type's class with the value at
// byte 16. Unboxing checks the class (an enum and its underlying integer type unbox into each
// other, as managed code allows) and raises InvalidCastException on a mismatch and
// NullReferenceException for null.
#include "Platform/ManagedRuntime/Registration.h"

namespace zm
{
constexpr size_t kBoxedValueOffset = 16;

// A new box of the value (the class's value size is copied). For a reference class the value is the
// reference itself, returned unboxed.
System::Object* BoxValue(ClassRecord* klass, const void* value);
// Address of the boxed value, after the class check.
void* UnboxAddress(System::Object* box, ClassRecord* klass);

template <class T>
System::Object* Box(const T& value)
{
    return BoxValue(ClassOf<T>(), &value);
}
template <class T>
T Unbox(System::Object* box)
{
    return *static_cast<T*>(UnboxAddress(box, ClassOf<T>()));
}

// The C++ object of every box: its managed virtual methods work on the value through the class.
class BoxedValue : public System::Object
{
public:
    explicit BoxedValue(RawInit raw) : System::Object(raw) {}
    void* Value() { return reinterpret_cast<char*>(this) + kBoxedValueOffset; }
    // The value type's own Equals and GetHashCode when it defines them; otherwise the same class and
    // the same value (floats as numbers, everything else by bytes).
    bool Equals(System::Object* other) override;
    int32_t GetHashCode() override;
    // The value type's own ToString when it defines one; primitives print their value ("1.5",
    // "True"), other value types their full name.
    System::String* ToString() override;
};
} // namespace zm
