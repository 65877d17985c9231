#pragma once
// The metadata records of the managed runtime: classes, fields, methods, properties, attributes and
// type descriptors. The scripting bridge holds them as opaque pointers and asks about them through
// the queries below; managed code written in C++ describes itself into them through the declaration
// macros of Registration.h.
//
// Records are static data: made once (a registered class at static initialisation, an array class or
// a generic instance on first use) and never freed, so any thread may keep and read them without a
// lock. Their member arrays are plain memory: a record holds no managed reference, except the cached
// System.Type object, which lives in uncollectable collector memory.
//
// Costs: every query is a load or a short walk over the class's own members; lookups by name compare
// strings member by member (a class has tens of members, so no index is kept).
#include <atomic>
#include <cstddef>
#include <cstdint>

#include "Platform/ManagedRuntime/Attributes.h"

namespace System
{
class Object;
class String;
class Type;
}

namespace zm
{
struct ClassRecord;
struct ImageRecord;
struct MethodRecord;

// A type descriptor: a class seen by value, or by reference for out and ref parameters. Each class
// record holds both descriptors, so comparing descriptors compares pointers.
struct TypeRecord
{
    ClassRecord* klass;
    bool byRef;
};

// A custom attribute on a class, field or method: its class and how to make an instance (null makes
// a raw instance of the class).
struct AttributeRecord
{
    ClassRecord* klass;
    System::Object* (*create)();
};

struct FieldRecord
{
    const char* name;
    const TypeRecord* type;
    ClassRecord* declaringClass;
    // From the object start, header included; for the fields of a value type too, as they lie in the
    // boxed value. 0 for static fields.
    uint32_t offset;
    uint32_t attributes; // FieldAttr
    const AttributeRecord* customAttributes;
    uint32_t customAttributeCount;
    void* staticAddress; // static fields only
};

// Calls the method: target is the object (null for static methods), args one pointer per parameter:
// the object itself for a reference, the address of the value for a value type, the address of the
// slot for an out or ref parameter. The result is the returned object, a boxed value type, or null
// for void. Managed exceptions leave it as zm::ManagedException.
typedef System::Object* (*MethodInvoker)(const MethodRecord* method, void* target, void** args);

enum MethodFlags : uint8_t
{
    kMethodGenericDefinition = 1,
    kMethodGenericInstance = 2,
};

struct MethodRecord
{
    const char* name;
    ClassRecord* klass;
    uint32_t attributes; // MethodAttr
    uint32_t parameterCount;
    const TypeRecord* const* parameterTypes;
    const TypeRecord* returnType;
    uint8_t genericFlags; // MethodFlags
    const AttributeRecord* customAttributes;
    uint32_t customAttributeCount;
    MethodInvoker invoker; // null for abstract methods
};

struct PropertyRecord
{
    const char* name;
    ClassRecord* klass;
    const MethodRecord* getter; // null when write-only
    const MethodRecord* setter; // null when read-only
};

// Kind bits of a class.
enum ClassKind : uint32_t
{
    kClassValueType = 1 << 0,
    kClassEnum = 1 << 1,
    kClassGeneric = 1 << 2,           // a generic definition or one of its instances
    kClassGenericDefinition = 1 << 3, // the open definition itself
    kClassArray = 1 << 4,
    kClassPointerFree = 1 << 5, // instances hold no reference: allocated where the collector never scans
    kClassHasFinalizer = 1 << 6,
};

// What the declaration macros give for a class: set at static initialisation (registered classes)
// or when the record is made (arrays, generic instances).
typedef void (*RawInitFunction)(void* memory);

// A value type's own Equals, GetHashCode and ToString, reached from its boxes: a box compares and
// hashes through them rather than by raw bytes (floats make -0 and +0 different bytes of equal values).
struct ValueOperations
{
    bool (*equals)(const void* value, System::Object* other);
    int32_t (*hash)(const void* value);
    System::String* (*toString)(const void* value); // null: the box prints the type's name
};

enum class ClassConstructorState : uint8_t
{
    NotRun,
    Running,
    Done,
    Failed,
};

struct ClassRecord
{
    const char* name;       // "Single", "List`1", "Single[]"
    const char* namespaze;  // "" for the global namespace
    ImageRecord* image;
    ClassRecord* parent;     // null only for System.Object and interfaces
    ClassRecord* declaringType; // for nested classes
    uint32_t typeAttributes; // TypeAttr
    uint32_t kind;           // ClassKind
    TypeCode typeCode;
    uint32_t instanceSize;     // header included, for value types too (their boxed size)
    uint32_t arrayElementSize; // bytes one value takes in an array: 8 for references
    ClassRecord* elementClass; // arrays: the element; enums: the underlying integer class
    ClassRecord* genericDefinition;
    ClassRecord* const* genericArguments;
    uint32_t genericArgumentCount;
    ClassRecord* const* interfaces; // declared on this class only
    uint32_t interfaceCount;
    const AttributeRecord* customAttributes;
    uint32_t customAttributeCount;
    FieldRecord* fields; // own fields, declaration order
    uint32_t fieldCount;
    MethodRecord* methods; // own methods, declaration order, overloads included
    uint32_t methodCount;
    PropertyRecord* properties;
    uint32_t propertyCount;
    RawInitFunction rawInit; // null for value types: their boxes need no C++ object
    const MethodRecord* classConstructor;
    std::atomic<ClassConstructorState> classConstructorState;
    std::atomic<System::Type*> typeObject; // uncollectable, made on first request
    std::atomic<ClassRecord*> arrayClass;  // one-dimensional array of this class, made on first request
    TypeRecord byValue;
    TypeRecord byReference;
    ClassRecord* nextInImage;
    const ValueOperations* valueOperations; // value types that define their own; null otherwise
};

// ---- Class queries ---------------------------------------------------------------------------------

inline bool IsValueType(const ClassRecord* klass) { return (klass->kind & kClassValueType) != 0; }
inline bool IsEnum(const ClassRecord* klass) { return (klass->kind & kClassEnum) != 0; }
inline bool IsGeneric(const ClassRecord* klass) { return (klass->kind & kClassGeneric) != 0; }
inline bool IsArrayClass(const ClassRecord* klass) { return (klass->kind & kClassArray) != 0; }
inline bool IsInterface(const ClassRecord* klass) { return (klass->typeAttributes & TypeAttr::Interface) != 0; }
inline bool IsAbstract(const ClassRecord* klass) { return (klass->typeAttributes & TypeAttr::Abstract) != 0; }
inline const TypeRecord* ClassType(ClassRecord* klass) { return &klass->byValue; }
// For an array type its element class, else the class.
ClassRecord* ClassOrElementClass(const TypeRecord* type);
// The element-type code of a type descriptor: ByRef for an out or ref parameter.
TypeCode GetTypeCode(const TypeRecord* type);
// The enum's underlying type; null for other classes.
const TypeRecord* EnumBaseType(const ClassRecord* klass);
// Name of the image's assembly, without ".dll".
const char* AssemblyName(const ClassRecord* klass);

// True when klass derives from other or implements it (interfaces of bases included), and for
// klass == other. With checkInterfaces false only the parent chain counts.
bool IsSubclassOf(const ClassRecord* klass, const ClassRecord* other, bool checkInterfaces = true);
// True when the class, or a class it derives from, carries an attribute of attributeClass or of a
// class derived from it.
bool ClassHasAttribute(const ClassRecord* klass, const ClassRecord* attributeClass);
bool FieldHasAttribute(const FieldRecord* field, const ClassRecord* attributeClass);
bool MethodHasAttribute(const MethodRecord* method, const ClassRecord* attributeClass);
// The first attribute of attributeClass (or a class derived from it) as a new instance, made by the
// attribute's create function or raw; null when there is none. The class's bases count for classes.
System::Object* ClassAttributeInstance(const ClassRecord* klass, const ClassRecord* attributeClass);
System::Object* FieldAttributeInstance(const FieldRecord* field, const ClassRecord* attributeClass);
System::Object* MethodAttributeInstance(const MethodRecord* method, const ClassRecord* attributeClass);

// The type's full name ("System.Single", "System.Single[]", "Outer+Inner",
// "System.Collections.Generic.List`1<System.Single>") in memory from std::malloc: the caller frees it
// with FreeRuntimeText.
char* TypeFullName(const TypeRecord* type);
void FreeRuntimeText(char* text);

// ---- Members ---------------------------------------------------------------------------------------

// By exact name in the class, then in its bases; null when absent.
const FieldRecord* FindField(const ClassRecord* klass, const char* name);
// The first method of the name in the class or, failing that, its bases; parameterCount -1 matches
// any count. Null when absent.
const MethodRecord* FindMethod(const ClassRecord* klass, const char* name, int parameterCount);
// The class's own property of the name, then its bases'; null when absent.
const PropertyRecord* FindProperty(const ClassRecord* klass, const char* name);
inline bool IsStatic(const MethodRecord* method) { return (method->attributes & MethodAttr::Static) != 0; }
inline bool IsStatic(const FieldRecord* field) { return (field->attributes & FieldAttr::Static) != 0; }
// The method that runs for an object of class dynamicClass when method is called on it: the most
// derived method with the same name and parameter types at or above dynamicClass, or method itself
// when it is not virtual or nothing overrides it.
const MethodRecord* VirtualMethodFor(const ClassRecord* dynamicClass, const MethodRecord* method);
// The nearest parameterless ".ctor" of the class or its bases; null when none is registered.
const MethodRecord* DefaultConstructor(const ClassRecord* klass);

// ---- Classes made on first use --------------------------------------------------------------------

// The one-dimensional array class of the element class (made once, then the same record).
ClassRecord* ArrayClassOf(ClassRecord* elementClass);
// The array class of the element class and rank; only rank 1 exists, other ranks give null.
ClassRecord* ArrayClassOf(ClassRecord* elementClass, int rank);

// Runs the class's static constructor once, on the first call from any thread; later calls return
// at once. A thread that enters while its own run is in progress returns (the class is being set up
// by that very run). A static constructor that threw raises TypeInitializationException on every
// later call. The runtime calls it before the first object of a class is made.
void EnsureClassConstructed(ClassRecord* klass);
} // namespace zm
