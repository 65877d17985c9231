/*
 * Copies values into heap objects, finds them again, and gives those objects equality, hashing and
 * text. A value enters through BoxValue, which places it behind the object header, and comes back
 * through UnboxAddress, which checks the class and returns an address inside the box. The
 * BoxedValue methods read the same bytes and let the class's valueOperations decide before falling
 * back on its type code. PrepareBooleanBoxes fills the shared boxes that BoxValue hands out for
 * booleans afterwards.
 */
#include "Platform/ManagedRuntime/Boxing.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <limits>

#include "Platform/ManagedRuntime/Exception.h"
#include "Platform/ManagedRuntime/String.h"

namespace zm
{
// BoxedValue adds no fields to Object, so constructing it in place gives the box its virtual
// methods without claiming the value bytes behind the header.
void RawInitBox(void* memory)
{
    ::new (memory) BoxedValue(RawInit{});
}

namespace
{
// Boxes are never written through, so the two booleans can share one box each: methods that return
// bool (an enumerator's MoveNext, say) then allocate nothing per call.
System::Object* g_BoxedBooleans[2];
} // namespace

void PrepareBooleanBoxes()
{
    for (int value = 0; value < 2; ++value)
    {
        // The two boxes are shared from here on, so they come from memory the collector does not
        // reclaim.
        void* memory = AllocateUncollectable(PrimitiveClass<bool>()->instanceSize);
        System::Object* box = static_cast<System::Object*>(memory);
        InitializeObjectHeader(box, PrimitiveClass<bool>());
        *(static_cast<bool*>(memory) + kBoxedValueOffset) = value != 0;
        g_BoxedBooleans[value] = box;
    }
}

System::Object* BoxValue(ClassRecord* klass, const void* value)
{
    // For a reference class value points to the reference, so one load yields the object and
    // nothing is allocated.
    if (!IsValueType(klass))
        return *static_cast<System::Object* const*>(value);
    // Until PrepareBooleanBoxes has run the slot is null and a bool is boxed like other values.
    if (klass == PrimitiveClass<bool>() && g_BoxedBooleans[0])
        return g_BoxedBooleans[*static_cast<const bool*>(value) ? 1 : 0];
    // A value without references goes into memory the collector need not scan.
    void* memory = (klass->kind & kClassPointerFree) ? AllocateAtomic(klass->instanceSize)
                                                      : AllocateScanned(klass->instanceSize);
    if (memory == nullptr)
        RaiseOutOfMemory();
    System::Object* box = static_cast<System::Object*>(memory);
    InitializeObjectHeader(box, klass);
    // instanceSize covers header and value, while arrayElementSize is the value alone: 4 bytes are
    // copied for an Int32.
    std::memcpy(static_cast<char*>(memory) + kBoxedValueOffset, value, klass->arrayElementSize);
    return box;
}

void* UnboxAddress(System::Object* box, ClassRecord* klass)
{
    if (box == nullptr)
        RaiseNullReference();
    ClassRecord* boxed = box->GetClass();
    // An enum over Int32 unboxes as Int32 and an Int32 as that enum, but two different enums over
    // Int32 do not match each other.
    bool matches = boxed == klass || (IsEnum(boxed) && boxed->elementClass == klass) ||
                   (IsEnum(klass) && klass->elementClass == boxed);
    // The second test rejects an object of a reference class even when its class is exactly klass.
    if (!matches || !IsValueType(boxed))
        RaiseException("System", "InvalidCastException", "Specified cast is not valid.");
    return reinterpret_cast<char*>(box) + kBoxedValueOffset;
}

namespace
{
// A float or double compares as a number: -0 equals +0 and NaN equals NaN, as the managed Equals has it.
template <class F>
bool FloatValuesEqual(const void* a, const void* b)
{
    F x = *static_cast<const F*>(a), y = *static_cast<const F*>(b);
    return x == y || (x != x && y != y);
}

// Equal floats hash alike: both zeros as +0, every NaN as one NaN.
template <class F>
void CanonicalFloat(const void* value, unsigned char* bytes)
{
    F number = *static_cast<const F*>(value);
    // -0 compares equal to 0, so this assignment drops the sign bit.
    if (number == F(0))
        number = F(0);
    else if (number != number)
        number = std::numeric_limits<F>::quiet_NaN();
    std::memcpy(bytes, &number, sizeof(F));
}
} // namespace

bool BoxedValue::Equals(System::Object* other)
{
    ClassRecord* klass = GetClass();
    if (klass->valueOperations)
        return klass->valueOperations->equals(Value(), other);
    // The classes must be identical: a boxed Int32 5 does not equal a boxed Int64 5.
    if (other == nullptr || other->GetClass() != klass)
        return false;
    const void* otherValue = static_cast<BoxedValue*>(other)->Value();
    if (klass->typeCode == TypeCode::R4)
        return FloatValuesEqual<float>(Value(), otherValue);
    if (klass->typeCode == TypeCode::R8)
        return FloatValuesEqual<double>(Value(), otherValue);
    return std::memcmp(Value(), otherValue, klass->arrayElementSize) == 0;
}

int32_t BoxedValue::GetHashCode()
{
    ClassRecord* klass = GetClass();
    if (klass->valueOperations)
        return klass->valueOperations->hash(Value());
    unsigned char canonical[sizeof(double)];
    const unsigned char* bytes = static_cast<const unsigned char*>(Value());
    if (klass->typeCode == TypeCode::R4 || klass->typeCode == TypeCode::R8)
    {
        if (klass->typeCode == TypeCode::R4)
            CanonicalFloat<float>(Value(), canonical);
        else
            CanonicalFloat<double>(Value(), canonical);
        bytes = canonical;
    }
    // FNV-1a over the value's bytes; a boxed false, one zero byte, gives 84696351.
    uint32_t hash = 2166136261u;
    for (uint32_t i = 0; i < klass->arrayElementSize; ++i)
        hash = (hash ^ bytes[i]) * 16777619u;
    return static_cast<int32_t>(hash);
}

System::String* BoxedValue::ToString()
{
    ClassRecord* klass = GetClass();
    if (klass->valueOperations && klass->valueOperations->toString)
        return klass->valueOperations->toString(Value());
    // An enum takes the code of its underlying type and so prints as a number, not as a member
    // name.
    TypeCode code = IsEnum(klass) ? klass->elementClass->typeCode : klass->typeCode;
    const void* value = Value();
    char text[64];
    switch (code)
    {
    case TypeCode::Boolean:
        return NewString(*static_cast<const bool*>(value) ? "True" : "False");
    case TypeCode::Char:
        return NewString(static_cast<const char16_t*>(value), 1);
    case TypeCode::I1:
        std::snprintf(text, sizeof(text), "%d", *static_cast<const int8_t*>(value));
        break;
    case TypeCode::U1:
        std::snprintf(text, sizeof(text), "%u", *static_cast<const uint8_t*>(value));
        break;
    case TypeCode::I2:
        std::snprintf(text, sizeof(text), "%d", *static_cast<const int16_t*>(value));
        break;
    case TypeCode::U2:
        std::snprintf(text, sizeof(text), "%u", *static_cast<const uint16_t*>(value));
        break;
    case TypeCode::I4:
        std::snprintf(text, sizeof(text), "%" PRId32, *static_cast<const int32_t*>(value));
        break;
    case TypeCode::U4:
        std::snprintf(text, sizeof(text), "%" PRIu32, *static_cast<const uint32_t*>(value));
        break;
    case TypeCode::I8:
    case TypeCode::IntPtr:
        std::snprintf(text, sizeof(text), "%" PRId64, *static_cast<const int64_t*>(value));
        break;
    case TypeCode::U8:
    case TypeCode::UIntPtr:
        std::snprintf(text, sizeof(text), "%" PRIu64, *static_cast<const uint64_t*>(value));
        break;
    case TypeCode::R4:
        // Seven digits hide the rounding of a float: 0.1f prints as 0.1, not 0.100000001.
        std::snprintf(text, sizeof(text), "%.7g", static_cast<double>(*static_cast<const float*>(value)));
        break;
    case TypeCode::R8:
        std::snprintf(text, sizeof(text), "%.15g", *static_cast<const double*>(value));
        break;
    default:
        return System::Object::ToString();
    }
    return NewString(text);
}
} // namespace zm
