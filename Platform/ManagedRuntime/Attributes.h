#pragma once
// The numbers the records carry: element-type codes and the attribute flags of types, fields and
// methods. They follow the numbering of the common language infrastructure (ECMA-335), because the
// scripting bridge and stored data compare them with those values.
#include <cstdint>

namespace zm
{
// Element-type codes, as answered for a type descriptor.
enum class TypeCode : uint8_t
{
    Void = 0x01,
    Boolean = 0x02,
    Char = 0x03,
    I1 = 0x04,
    U1 = 0x05,
    I2 = 0x06,
    U2 = 0x07,
    I4 = 0x08,
    U4 = 0x09,
    I8 = 0x0A,
    U8 = 0x0B,
    R4 = 0x0C,
    R8 = 0x0D,
    String = 0x0E,
    Pointer = 0x0F,
    ByRef = 0x10,
    ValueType = 0x11, // structs and enums
    Class = 0x12,
    Array = 0x14, // multi-dimensional
    GenericInstance = 0x15,
    IntPtr = 0x18,
    UIntPtr = 0x19,
    Object = 0x1C,
    SZArray = 0x1D, // one-dimensional, zero-based
};

// Type attribute flags.
namespace TypeAttr
{
enum : uint32_t
{
    NotPublic = 0x0,
    Public = 0x1,
    NestedPublic = 0x2,
    NestedPrivate = 0x3,
    VisibilityMask = 0x7,
    SequentialLayout = 0x8,
    Interface = 0x20,
    Abstract = 0x80,
    Sealed = 0x100,
    Serializable = 0x2000,
    BeforeFieldInit = 0x100000,
};
}

// Field attribute flags. The access value sits in the low three bits (Public = 6).
namespace FieldAttr
{
enum : uint32_t
{
    Private = 0x1,
    FamilyAndAssembly = 0x2,
    Assembly = 0x3,
    Family = 0x4,
    FamilyOrAssembly = 0x5,
    Public = 0x6,
    AccessMask = 0x7,
    Static = 0x10,
    InitOnly = 0x20,
    Literal = 0x40,
    NotSerialized = 0x80,
    SpecialName = 0x200,
    RTSpecialName = 0x400,
};
}

// Method attribute flags. The access value sits in the low three bits like a field's.
namespace MethodAttr
{
enum : uint32_t
{
    Private = 0x1,
    Assembly = 0x3,
    Family = 0x4,
    Public = 0x6,
    AccessMask = 0x7,
    Static = 0x10,
    Final = 0x20,
    Virtual = 0x40,
    HideBySig = 0x80,
    Abstract = 0x400,
    SpecialName = 0x800,
    RTSpecialName = 0x1000,
};
}
} // namespace zm
