/*
 * Builds class records of the mscorlib image: the root Object, the primitives, and basic classes,
 * attributes and collection interfaces. A record is a static object; a ClassLink joins it to the
 * image and to a function that fills it in through a builder, ending with Finish. Object and the
 * primitives do this by hand here, while classes with a C++ type of their own go through the
 * ZM_BEGIN and ZM_END macros. PrimitiveClass and the functions by role then hand out the addresses
 * of these records.
 */
#include "Platform/ManagedRuntime/CoreLibrary.h"

#include "Platform/ManagedRuntime/Array.h"
#include "Platform/ManagedRuntime/Boxing.h"

// The links and macros below name this image, so it is defined ahead of them.
ZM_DEFINE_IMAGE(CoreLibraryImage, "mscorlib");

// ---- System.Object ---------------------------------------------------------------------------------
// The root has no parent and no ZM_CLASS of its own, so its record is written out here.
namespace
{
// constinit guarantees that the record is initialized at compile time, so other static
// initializers may use it whatever order they run in.
constinit zm::ClassRecord g_ObjectRecord = zm::RegisteredRecord("System", "Object");

void DescribeObject(zm::ClassRecord& record)
{
    using System::Object;
    // An array element of class Object is a reference, hence the pointer size next to the size of
    // the object itself. The leading null is the missing parent.
    zm::ClassShape shape{nullptr,
                         sizeof(Object),
                         sizeof(void*),
                         0,
                         zm::TypeAttr::Public | zm::TypeAttr::Serializable,
                         zm::TypeCode::Object,
                         nullptr,
                         &zm::RawInitObject<Object>};
    zm::ClassBuilder<Object> builder(record, shape);
    builder.Method<&Object::Equals>("Equals", zm::MethodAttr::Public | zm::MethodAttr::Virtual);
    builder.Method<&Object::GetHashCode>("GetHashCode", zm::MethodAttr::Public | zm::MethodAttr::Virtual);
    builder.Method<&Object::ToString>("ToString", zm::MethodAttr::Public | zm::MethodAttr::Virtual);
    builder.Finish();
}

zm::ClassLink g_ObjectLink(g_ObjectRecord, CoreLibraryImage, &DescribeObject);
} // namespace

zm::ClassRecord* System::Object::StaticClass()
{
    // Taking the address needs no set-up, so this also works before DescribeObject has filled the
    // record in.
    return &g_ObjectRecord;
}

// The header every native and the scripting bridge rely on.
static_assert(sizeof(System::Object) == zm::kObjectHeaderSize);

// ---- Primitives ------------------------------------------------------------------------------------

namespace zm
{
namespace
{
// Primitives have no C++ class, so the shape is computed from the value's size: Int32 passes 4 and
// gets an instance of header plus 4 bytes and an element size of 4. No methods are listed; a box
// answers Equals, GetHashCode and ToString through BoxedValue, which RawInitBox constructs.
void DescribePrimitive(ClassRecord& record, uint32_t size, TypeCode code)
{
    ClassShape shape{ValueTypeClass(),
                     static_cast<uint32_t>(kObjectHeaderSize + size),
                     size,
                     kClassValueType | kClassPointerFree,
                     TypeAttr::Public | TypeAttr::Sealed | TypeAttr::Serializable | TypeAttr::SequentialLayout,
                     code,
                     nullptr,
                     &RawInitBox};
    ClassBuilderBase builder(record, shape);
    builder.Finish();
}
} // namespace

// ZM_PRIMITIVE(Int32, 4, TypeCode::I4) yields the record g_Int32 and the link g_Int32Link. The
// lambda captures nothing, since size and code are pasted in as constants, so it can stand where
// DescribeObject's address is passed for the root.
#define ZM_PRIMITIVE(name, size, code)                                                                       \
    constinit ClassRecord g_##name = RegisteredRecord("System", #name);                                      \
    ClassLink g_##name##Link(g_##name, CoreLibraryImage,                                                     \
                             [](ClassRecord& record) { DescribePrimitive(record, size, code); });
#define ZM_PRIMITIVE_OF(CppType, name)                                                                       \
    template <>                                                                                              \
    ClassRecord* PrimitiveClass<CppType>()                                                                   \
    {                                                                                                        \
        return &g_##name;                                                                                    \
    }

namespace
{
// The size must match the C++ type mapped below, because BoxValue copies that many bytes. IntPtr
// and UIntPtr are fixed at 8, which presumes 64-bit pointers.
ZM_PRIMITIVE(Void, 0, TypeCode::Void)
ZM_PRIMITIVE(Boolean, 1, TypeCode::Boolean)
ZM_PRIMITIVE(Char, 2, TypeCode::Char)
ZM_PRIMITIVE(SByte, 1, TypeCode::I1)
ZM_PRIMITIVE(Byte, 1, TypeCode::U1)
ZM_PRIMITIVE(Int16, 2, TypeCode::I2)
ZM_PRIMITIVE(UInt16, 2, TypeCode::U2)
ZM_PRIMITIVE(Int32, 4, TypeCode::I4)
ZM_PRIMITIVE(UInt32, 4, TypeCode::U4)
ZM_PRIMITIVE(Int64, 8, TypeCode::I8)
ZM_PRIMITIVE(UInt64, 8, TypeCode::U8)
ZM_PRIMITIVE(Single, 4, TypeCode::R4)
ZM_PRIMITIVE(Double, 8, TypeCode::R8)
ZM_PRIMITIVE(IntPtr, 8, TypeCode::IntPtr)
ZM_PRIMITIVE(UIntPtr, 8, TypeCode::UIntPtr)
} // namespace

// These stand outside the unnamed namespace because a specialization has to be declared in a
// namespace enclosing its template. Distinct C++ types keep equal-sized classes apart: char16_t is
// Char while uint16_t is UInt16.
ZM_PRIMITIVE_OF(void, Void)
ZM_PRIMITIVE_OF(bool, Boolean)
ZM_PRIMITIVE_OF(char16_t, Char)
ZM_PRIMITIVE_OF(int8_t, SByte)
ZM_PRIMITIVE_OF(uint8_t, Byte)
ZM_PRIMITIVE_OF(int16_t, Int16)
ZM_PRIMITIVE_OF(uint16_t, UInt16)
ZM_PRIMITIVE_OF(int32_t, Int32)
ZM_PRIMITIVE_OF(uint32_t, UInt32)
ZM_PRIMITIVE_OF(int64_t, Int64)
ZM_PRIMITIVE_OF(uint64_t, UInt64)
ZM_PRIMITIVE_OF(float, Single)
ZM_PRIMITIVE_OF(double, Double)
ZM_PRIMITIVE_OF(void*, IntPtr)

ClassRecord* ValueTypeClass()
{
    // DescribePrimitive takes its parent from here, although ValueType's record is defined further
    // down.
    return System::ValueType::StaticClass();
}

ClassRecord* EnumClass()
{
    return System::Enum::StaticClass();
}

ClassRecord* ArrayBaseClass()
{
    return System::Array::StaticClass();
}

ImageRecord* CoreImage()
{
    return &CoreLibraryImage;
}

} // namespace zm

// ---- The other core classes ------------------------------------------------------------------------

namespace System::Collections::Generic
{
// The open generic definitions; their instances are made by the templates on first use.
ZM_DEFINE_GENERIC(ListDefinition, CoreLibraryImage, "System.Collections.Generic", "List`1", System::Object);
// The number after the backtick is the count of type parameters, here key and value.
ZM_DEFINE_GENERIC(DictionaryDefinition, CoreLibraryImage, "System.Collections.Generic", "Dictionary`2", System::Object);
} // namespace System::Collections::Generic

namespace System
{
// ValueType and Enum are marked abstract: boxes belong to concrete classes such as Int32 or a
// particular enum, which sit below them.
ZM_BEGIN_CLASS(ValueType, CoreLibraryImage, "System", "ValueType")
    ZM_ABSTRACT()
    ZM_SERIALIZABLE()
ZM_END_CLASS()

ZM_BEGIN_CLASS(Enum, CoreLibraryImage, "System", "Enum")
    ZM_ABSTRACT()
    ZM_SERIALIZABLE()
ZM_END_CLASS()

ZM_BEGIN_INTERFACE(IDisposable, CoreLibraryImage, "System", "IDisposable")
    ZM_ABSTRACT_METHOD(Dispose, void(), zm::MethodAttr::Public)
ZM_END_CLASS()

ZM_BEGIN_CLASS(Attribute, CoreLibraryImage, "System", "Attribute")
    ZM_ABSTRACT()
    ZM_SERIALIZABLE()
ZM_END_CLASS()

ZM_BEGIN_CLASS(SerializableAttribute, CoreLibraryImage, "System", "SerializableAttribute")
    ZM_TYPE_ATTRIBUTES(zm::TypeAttr::Sealed)
ZM_END_CLASS()

ZM_BEGIN_CLASS(NonSerializedAttribute, CoreLibraryImage, "System", "NonSerializedAttribute")
    ZM_TYPE_ATTRIBUTES(zm::TypeAttr::Sealed)
ZM_END_CLASS()

ZM_BEGIN_CLASS(FlagsAttribute, CoreLibraryImage, "System", "FlagsAttribute")
    ZM_SERIALIZABLE()
ZM_END_CLASS()

void ObsoleteAttribute::ctor()
{
}

// ctor is an ordinary method run on an object that already exists, not a C++ constructor. The
// overload without arguments leaves _message as it was.
void ObsoleteAttribute::ctor(String* message)
{
    _message = message;
}

// Because ctor is overloaded, its name alone would be ambiguous; each entry adds the signature
// that selects one of the two.
ZM_BEGIN_CLASS(ObsoleteAttribute, CoreLibraryImage, "System", "ObsoleteAttribute")
    ZM_TYPE_ATTRIBUTES(zm::TypeAttr::Sealed | zm::TypeAttr::Serializable)
    ZM_FIELD(_message, zm::FieldAttr::Private)
    ZM_CTOR_OVERLOAD(ctor, void())
    ZM_CTOR_OVERLOAD(ctor, void(String*))
    ZM_PROPERTY_GET(Message, zm::MethodAttr::Public)
ZM_END_CLASS()

ZM_BEGIN_VALUE_TYPE(DateTime, CoreLibraryImage, "System", "DateTime")
    ZM_SERIALIZABLE()
    ZM_FIELD(_dateData, zm::FieldAttr::Private)
ZM_END_CLASS()
} // namespace System

namespace System::Collections
{
// The interfaces form a chain: IList and IDictionary each extend ICollection, which extends
// IEnumerable. ArrayList and Hashtable below name just the last link.
ZM_BEGIN_INTERFACE(IEnumerable, CoreLibraryImage, "System.Collections", "IEnumerable")
    ZM_ABSTRACT_METHOD(GetEnumerator, Object*(), zm::MethodAttr::Public)
ZM_END_CLASS()

ZM_BEGIN_INTERFACE(IEnumerator, CoreLibraryImage, "System.Collections", "IEnumerator")
    ZM_ABSTRACT_METHOD(MoveNext, bool(), zm::MethodAttr::Public)
    ZM_ABSTRACT_METHOD(get_Current, Object*(), zm::MethodAttr::Public | zm::MethodAttr::SpecialName)
    ZM_ABSTRACT_METHOD(Reset, void(), zm::MethodAttr::Public)
ZM_END_CLASS()

ZM_BEGIN_INTERFACE(ICollection, CoreLibraryImage, "System.Collections", "ICollection")
    ZM_IMPLEMENTS(IEnumerable)
    ZM_ABSTRACT_METHOD(get_Count, int32_t(), zm::MethodAttr::Public | zm::MethodAttr::SpecialName)
ZM_END_CLASS()

ZM_BEGIN_INTERFACE(IList, CoreLibraryImage, "System.Collections", "IList")
    ZM_IMPLEMENTS(ICollection)
    ZM_ABSTRACT_METHOD(Clear, void(), zm::MethodAttr::Public)
ZM_END_CLASS()

ZM_BEGIN_INTERFACE(IDictionary, CoreLibraryImage, "System.Collections", "IDictionary")
    ZM_IMPLEMENTS(ICollection)
    ZM_ABSTRACT_METHOD(Clear, void(), zm::MethodAttr::Public)
ZM_END_CLASS()

constexpr uint32_t kConstructor = zm::MethodAttr::Public | zm::MethodAttr::SpecialName | zm::MethodAttr::RTSpecialName;

// The untyped collections share the generic ones' code but stand directly below System.Object,
// with the same members.
ZM_BEGIN_CLASS(ArrayList, CoreLibraryImage, "System.Collections", "ArrayList")
    ZM_MANAGED_PARENT(System::Object)
    ZM_SERIALIZABLE()
    ZM_IMPLEMENTS(IList)
    ZM_FIELD(_items, zm::FieldAttr::Private)
    ZM_FIELD(_size, zm::FieldAttr::Private)
    ZM_FIELD(_version, zm::FieldAttr::Private)
    builder.Method<static_cast<void (ZmBase::*)()>(&ZmBase::ctor)>(".ctor", kConstructor);
    // ArrayList declares no ctor of its own; the casts pick the generic list's overloads by
    // signature, which plain &ZmBase::ctor could not do.
    builder.Method<static_cast<void (ZmBase::*)(int32_t)>(&ZmBase::ctor)>(".ctor", kConstructor);
    // The members are listed on this record again because its managed parent is System.Object, so
    // the generic list's record is not among its ancestors. get_Count and Clear also answer the
    // abstract methods of ICollection and IList.
    ZM_PROPERTY_GET(Count, zm::MethodAttr::Public | zm::MethodAttr::Virtual)
    ZM_PROPERTY(Item, zm::MethodAttr::Public | zm::MethodAttr::Virtual)
    ZM_METHOD(Add, zm::MethodAttr::Public | zm::MethodAttr::Virtual)
    ZM_METHOD(Insert, zm::MethodAttr::Public | zm::MethodAttr::Virtual)
    ZM_METHOD(RemoveAt, zm::MethodAttr::Public | zm::MethodAttr::Virtual)
    ZM_METHOD(Remove, zm::MethodAttr::Public | zm::MethodAttr::Virtual)
    ZM_METHOD(Clear, zm::MethodAttr::Public | zm::MethodAttr::Virtual)
    ZM_METHOD(IndexOf, zm::MethodAttr::Public | zm::MethodAttr::Virtual)
    ZM_METHOD(Contains, zm::MethodAttr::Public | zm::MethodAttr::Virtual)
ZM_END_CLASS()

ZM_BEGIN_CLASS(Hashtable, CoreLibraryImage, "System.Collections", "Hashtable")
    ZM_MANAGED_PARENT(System::Object)
    ZM_SERIALIZABLE()
    ZM_IMPLEMENTS(IDictionary)
    ZM_CTOR(ctor)
    ZM_PROPERTY_GET(Count, zm::MethodAttr::Public | zm::MethodAttr::Virtual)
    ZM_PROPERTY(Item, zm::MethodAttr::Public | zm::MethodAttr::Virtual)
    ZM_METHOD(Add, zm::MethodAttr::Public | zm::MethodAttr::Virtual)
    ZM_METHOD(ContainsKey, zm::MethodAttr::Public | zm::MethodAttr::Virtual)
    ZM_METHOD(Remove, zm::MethodAttr::Public | zm::MethodAttr::Virtual)
    ZM_METHOD(Clear, zm::MethodAttr::Public | zm::MethodAttr::Virtual)
ZM_END_CLASS()
} // namespace System::Collections
