#pragma once
// How managed code written in C++ describes itself to the runtime: one registration block per class,
// beside the class, lists its fields, constructors, methods and properties in declaration order. The
// block drives the whole record: names, offsets, field and parameter types, the invoker thunks made
// from the member-function pointers, the raw-init function and the class's place in its image.
//
//   class Diver : public ZentuEngine::MonoBehaviour {
//       ZM_CLASS(Diver, ZentuEngine::MonoBehaviour)
//   public:
//       float swimSpeed;
//       void ctor();
//       void Update();
//   };
//
//   ZM_BEGIN_CLASS(Diver, GameImage, "", "Diver")
//       ZM_FIELD(swimSpeed, zm::FieldAttr::Public)
//       ZM_CTOR(ctor)
//       ZM_METHOD(Update, zm::MethodAttr::Private)
//   ZM_END_CLASS()
//
// Value types are plain structs with ZM_VALUE_TYPE inside and a ZM_BEGIN_VALUE_TYPE block; enums get
// ZM_DECLARE_ENUM beside them and ZM_DEFINE_ENUM in one source file; interfaces are empty tag structs
// with ZM_INTERFACE and a ZM_BEGIN_INTERFACE block that lists their abstract methods. Generic classes
// (templates) describe themselves inline with ZM_GENERIC_CLASS and ZM_DESCRIBE.
//
// Rules the macros rely on: a managed class has no C++ default member initialisers and no C++
// constructor but the one ZM_CLASS declares; a registered constructor calls its base's registered
// constructor itself, as a managed constructor would. Methods reached by name are all registered, in
// declaration order, overloads included (ZM_METHOD_OVERLOAD names the signature).
//
// Cost: blocks run once, during static initialisation; they allocate the records' arrays and nothing
// else. A record only refers to other classes by address, so blocks may run in any order.
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <new>
#include <type_traits>
#include <utility>

#include "Platform/ManagedRuntime/Attributes.h"
#include "Platform/ManagedRuntime/Image.h"
#include "Platform/ManagedRuntime/Object.h"
#include "Platform/ManagedRuntime/Records.h"

namespace System
{
class Array;
}

namespace zm
{
// ---- Classes of C++ types ---------------------------------------------------------------------------

// Primitive classes of the core library; the specialisations are defined with it.
template <class T>
ClassRecord* PrimitiveClass();
template <> ClassRecord* PrimitiveClass<void>();
template <> ClassRecord* PrimitiveClass<bool>();
template <> ClassRecord* PrimitiveClass<char16_t>();
template <> ClassRecord* PrimitiveClass<int8_t>();
template <> ClassRecord* PrimitiveClass<uint8_t>();
template <> ClassRecord* PrimitiveClass<int16_t>();
template <> ClassRecord* PrimitiveClass<uint16_t>();
template <> ClassRecord* PrimitiveClass<int32_t>();
template <> ClassRecord* PrimitiveClass<uint32_t>();
template <> ClassRecord* PrimitiveClass<int64_t>();
template <> ClassRecord* PrimitiveClass<uint64_t>();
template <> ClassRecord* PrimitiveClass<float>();
template <> ClassRecord* PrimitiveClass<double>();
template <> ClassRecord* PrimitiveClass<void*>(); // System.IntPtr

// Managed references: objects of classes derived from System::Object, and typed views of them
// (zm::Array<T>) that declare kZmReference.
template <class T>
constexpr bool kIsManagedReference = std::is_base_of_v<System::Object, T> || requires { T::kZmReference; };

// A managed reference as the object it is.
template <class T>
System::Object* AsObject(T* reference)
{
    if constexpr (std::is_base_of_v<System::Object, T>)
        return reference;
    else
        return reinterpret_cast<System::Object*>(reference);
}

// The class of a C++ type: a managed class (named directly or by pointer), a value type, an enum or a
// primitive. Answers the record's address; the record is complete once static initialisation ended.
template <class T>
ClassRecord* ClassOf()
{
    using U = std::remove_cv_t<T>;
    if constexpr (std::is_same_v<U, void*>)
        return PrimitiveClass<void*>();
    else if constexpr (std::is_pointer_v<U>)
        return std::remove_cv_t<std::remove_pointer_t<U>>::StaticClass();
    else if constexpr (std::is_enum_v<U>)
        return ZmEnumClass(static_cast<U*>(nullptr)); // found by argument-dependent lookup
    else if constexpr (std::is_class_v<U>)
        return U::StaticClass();
    else
        return PrimitiveClass<U>();
}

// The type descriptor of a parameter or field type: a reference or value by value; T& and pointers to
// anything but managed objects are out and ref parameters (by reference).
template <class T>
const TypeRecord* TypeOf()
{
    using U = std::remove_cv_t<T>;
    if constexpr (std::is_lvalue_reference_v<U>)
        return &ClassOf<std::remove_cv_t<std::remove_reference_t<U>>>()->byReference;
    else if constexpr (std::is_pointer_v<U> && !std::is_same_v<U, void*> &&
                       !kIsManagedReference<std::remove_cv_t<std::remove_pointer_t<U>>>)
        return &ClassOf<std::remove_cv_t<std::remove_pointer_t<U>>>()->byReference;
    else
        return &ClassOf<U>()->byValue;
}

// True when values of T hold no managed reference: primitives, enums and value types declared so.
template <class T>
constexpr bool IsPointerFree()
{
    if constexpr (std::is_arithmetic_v<T> || std::is_enum_v<T>)
        return true;
    else if constexpr (std::is_class_v<T> && !kIsManagedReference<T>)
        return T::kZmPointerFree;
    else
        return false;
}

template <class T>
T* New()
{
    return static_cast<T*>(NewObject(ClassOf<T>()));
}

// Records of the core library the macros need.
ClassRecord* ValueTypeClass();
ClassRecord* EnumClass();

// Boxes need a C++ object for their virtual methods: one class serves every value type (Boxing.h).
void RawInitBox(void* memory);

// ---- Invoker thunks --------------------------------------------------------------------------------

System::Object* BoxValue(ClassRecord* klass, const void* value);

template <class A>
decltype(auto) UnpackArgument(void* argument)
{
    if constexpr (std::is_lvalue_reference_v<A>)
        return *static_cast<std::remove_reference_t<A>*>(argument);
    else if constexpr (std::is_pointer_v<A>)
        return static_cast<A>(argument);
    else
        return *static_cast<std::remove_cv_t<A>*>(argument);
}

template <class R, class Call>
System::Object* CallAndWrap(Call&& call)
{
    if constexpr (std::is_void_v<R>)
    {
        call();
        return nullptr;
    }
    else if constexpr (std::is_pointer_v<R> && kIsManagedReference<std::remove_pointer_t<R>>)
        return AsObject(call());
    else
    {
        std::remove_cv_t<R> result = call();
        return BoxValue(ClassOf<std::remove_cv_t<R>>(), &result);
    }
}

template <auto Function, class Signature = decltype(Function)>
struct Thunk;

template <auto Function, class C, class R, class... A>
struct Thunk<Function, R (C::*)(A...)>
{
    static System::Object* Invoke(const MethodRecord*, void* target, void** args)
    {
        return Call(static_cast<C*>(target), args, std::index_sequence_for<A...>());
    }
    template <size_t... I>
    static System::Object* Call(C* self, [[maybe_unused]] void** args, std::index_sequence<I...>)
    {
        return CallAndWrap<R>([&]() -> R { return (self->*Function)(UnpackArgument<A>(args[I])...); });
    }
};

template <auto Function, class C, class R, class... A>
struct Thunk<Function, R (C::*)(A...) const>
{
    static System::Object* Invoke(const MethodRecord*, void* target, void** args)
    {
        return Call(static_cast<const C*>(target), args, std::index_sequence_for<A...>());
    }
    template <size_t... I>
    static System::Object* Call(const C* self, [[maybe_unused]] void** args, std::index_sequence<I...>)
    {
        return CallAndWrap<R>([&]() -> R { return (self->*Function)(UnpackArgument<A>(args[I])...); });
    }
};

template <auto Function, class R, class... A>
struct Thunk<Function, R (*)(A...)>
{
    static System::Object* Invoke(const MethodRecord*, void*, void** args)
    {
        return Call(args, std::index_sequence_for<A...>());
    }
    template <size_t... I>
    static System::Object* Call([[maybe_unused]] void** args, std::index_sequence<I...>)
    {
        return CallAndWrap<R>([&]() -> R { return Function(UnpackArgument<A>(args[I])...); });
    }
};

// Signatures of thunks, parameters and member pointers.
template <class Signature>
struct SignatureOf;
template <class C, class R, class... A>
struct SignatureOf<R (C::*)(A...)>
{
    using Return = R;
    static constexpr bool kStatic = false;
    static const TypeRecord* Parameter(size_t i)
    {
        const TypeRecord* types[] = {TypeOf<A>()..., nullptr};
        return types[i];
    }
    static constexpr uint32_t kCount = sizeof...(A);
};
template <class C, class R, class... A>
struct SignatureOf<R (C::*)(A...) const> : SignatureOf<R (C::*)(A...)>
{
};
template <class R, class... A>
struct SignatureOf<R (*)(A...)>
{
    using Return = R;
    static constexpr bool kStatic = true;
    static const TypeRecord* Parameter(size_t i)
    {
        const TypeRecord* types[] = {TypeOf<A>()..., nullptr};
        return types[i];
    }
    static constexpr uint32_t kCount = sizeof...(A);
};
template <class R, class... A>
struct SignatureOf<R(A...)> : SignatureOf<R (*)(A...)>
{
};

// The member-function pointer type of class C with a plain function type, for naming overloads.
template <class C, class F>
struct MemberOf;
template <class C, class R, class... A>
struct MemberOf<C, R(A...)>
{
    using Type = R (C::*)(A...);
};

// ---- The builder behind the macros ----------------------------------------------------------------

struct ClassShape
{
    ClassRecord* parent;
    uint32_t instanceSize;
    uint32_t arrayElementSize;
    uint32_t kind;
    uint32_t typeAttributes;
    TypeCode typeCode;
    ClassRecord* elementClass;
    RawInitFunction rawInit;
};

struct BuilderStorage;

// Collects one class's members while its block runs, then fills the record (Finish). Methods are
// called by the macros only.
class ClassBuilderBase
{
public:
    ClassBuilderBase(ClassRecord& record, const ClassShape& shape);
    ~ClassBuilderBase();
    ClassBuilderBase(const ClassBuilderBase&) = delete;
    ClassBuilderBase& operator=(const ClassBuilderBase&) = delete;

    void AddField(const char* name, uint32_t offset, const TypeRecord* type, uint32_t attributes,
                  void* staticAddress);
    void AddMethod(const char* name, uint32_t attributes, uint32_t parameterCount,
                   const TypeRecord* (*parameter)(size_t), const TypeRecord* returnType, MethodInvoker invoker);
    // getterName and setterName name registered methods of this class (either may be null).
    void AddProperty(const char* name, const char* getterName, const char* setterName);
    void AddInterface(ClassRecord* interfaceClass);
    // On the class, or with toMember on the field or method added last.
    void AddAttribute(ClassRecord* attributeClass, System::Object* (*create)(), bool toMember);
    void AddTypeAttributes(uint32_t attributes) { m_Record.typeAttributes |= attributes; }
    void AddKind(uint32_t kind) { m_Record.kind |= kind; }
    // The static constructor: a registered static method ".cctor".
    void SetClassConstructor(MethodInvoker invoker);
    void SetDeclaringType(ClassRecord* outer) { m_Record.declaringType = outer; }
    // For a class whose C++ base is only a means of sharing code with another managed class.
    void SetParent(ClassRecord* parent) { m_Record.parent = parent; }
    void SetTypeCode(TypeCode code) { m_Record.typeCode = code; }
    void Finish();

    bool IsValueTypeBuilder() const { return (m_Record.kind & kClassValueType) != 0; }

private:
    ClassRecord& m_Record;
    BuilderStorage* m_Storage;
    bool m_LastWasMethod;
};

template <class T>
class ClassBuilder : public ClassBuilderBase
{
public:
    using ClassBuilderBase::ClassBuilderBase;

    // Instance field at a byte offset inside T (of the boxed value for value types).
    template <class F>
    void Field(const char* name, size_t offsetInType, uint32_t attributes)
    {
        size_t offset = offsetInType + (std::is_class_v<T> && !kIsManagedReference<T> ? kObjectHeaderSize : 0);
        AddField(name, static_cast<uint32_t>(offset), TypeOf<F>(), attributes, nullptr);
    }
    template <class F>
    void StaticField(const char* name, F* address, uint32_t attributes)
    {
        AddField(name, 0, TypeOf<F>(), attributes | FieldAttr::Static, const_cast<std::remove_cv_t<F>*>(address));
    }
    template <auto Function>
    void Method(const char* name, uint32_t attributes)
    {
        using Signature = SignatureOf<decltype(Function)>;
        AddMethod(name, attributes | (Signature::kStatic ? uint32_t(MethodAttr::Static) : 0u), Signature::kCount,
                  &Signature::Parameter, TypeOf<typename Signature::Return>(), &Thunk<Function>::Invoke);
    }
    // A method without a body here: interface methods and abstract methods.
    template <class F>
    void AbstractMethod(const char* name, uint32_t attributes)
    {
        using Signature = SignatureOf<F>;
        AddMethod(name, attributes | MethodAttr::Abstract | MethodAttr::Virtual, Signature::kCount,
                  &Signature::Parameter, TypeOf<typename Signature::Return>(), nullptr);
    }
};

template <class T>
void RawInitObject(void* memory)
{
    ::new (memory) T(RawInit{});
}

template <class T>
ClassShape ShapeOf()
{
    ClassShape shape{};
    if constexpr (kIsManagedReference<T>)
    {
        shape.parent = ClassOf<typename T::ZmBase>();
        shape.instanceSize = sizeof(T);
        shape.arrayElementSize = sizeof(void*);
        shape.kind = 0;
        shape.typeAttributes = TypeAttr::Public | TypeAttr::BeforeFieldInit;
        shape.typeCode = TypeCode::Class;
        // A class that overrides Finalize, or derives from one that does, has a finalizer.
        if constexpr (!std::is_same_v<decltype(&T::Finalize), void (System::Object::*)()>)
            shape.kind |= kClassHasFinalizer;
        // A class with pure virtual functions is abstract to managed code too: no object of it exists.
        if constexpr (std::is_abstract_v<T>)
            shape.typeAttributes |= TypeAttr::Abstract;
        else
            shape.rawInit = &RawInitObject<T>;
    }
    else
    {
        shape.parent = ValueTypeClass();
        shape.instanceSize = static_cast<uint32_t>(kObjectHeaderSize + sizeof(T));
        shape.arrayElementSize = sizeof(T);
        shape.kind = kClassValueType | (IsPointerFree<T>() ? uint32_t(kClassPointerFree) : 0u);
        shape.typeAttributes = TypeAttr::Public | TypeAttr::SequentialLayout | TypeAttr::Sealed;
        shape.typeCode = TypeCode::ValueType;
        shape.rawInit = &RawInitBox;
    }
    return shape;
}


// The value type's own Equals(object) and GetHashCode (and ToString when it has one) for its boxes;
// null for reference classes and value types without them (their boxes compare values).
template <class T>
const ValueOperations* ValueOperationsOf()
{
    if constexpr (!kIsManagedReference<T> && requires(const T& value, System::Object* other) {
                      { value.Equals(other) } -> std::same_as<bool>;
                      { value.GetHashCode() } -> std::same_as<int32_t>;
                  })
    {
        using ToStringFunction = System::String* (*)(const void*);
        ToStringFunction toString = nullptr;
        if constexpr (requires(const T& value) { { value.ToString() } -> std::same_as<System::String*>; })
            toString = [](const void* value) { return static_cast<const T*>(value)->ToString(); };
        static const ValueOperations operations{
            [](const void* value, System::Object* other) { return static_cast<const T*>(value)->Equals(other); },
            [](const void* value) { return static_cast<const T*>(value)->GetHashCode(); }, toString};
        return &operations;
    }
    else
        return nullptr;
}

// Fills a registered class's record from its block; the record's name, namespace and image come from
// the registration.
template <class T>
void DescribeRegisteredClass(ClassRecord& record)
{
    ClassBuilder<T> builder(record, ShapeOf<T>());
    T::ZmDescribe(builder);
    builder.Finish();
    record.valueOperations = ValueOperationsOf<T>();
}

// Fills an interface's record: no parent, no size, abstract methods only.
template <class T>
void DescribeRegisteredInterface(ClassRecord& record)
{
    ClassShape shape{nullptr, 0, sizeof(void*), 0, TypeAttr::Public | TypeAttr::Interface | TypeAttr::Abstract,
                     TypeCode::Class, nullptr, nullptr};
    ClassBuilder<T> builder(record, shape);
    T::ZmDescribe(builder);
    builder.Finish();
}

// Makes the record of a generic instance: the definition's name, namespace and image, the arguments,
// and the members from T's inline description. Called once per instance by its StaticClass.
ClassRecord* NewGenericInstanceRecord(ClassRecord* definition, ClassRecord* const* arguments, uint32_t count);
template <class T, class... Arguments>
ClassRecord* MakeGenericInstance(ClassRecord* definition)
{
    ClassRecord* arguments[] = {ClassOf<Arguments>()...};
    ClassRecord* record = NewGenericInstanceRecord(definition, arguments, sizeof...(Arguments));
    ClassBuilder<T> builder(*record, ShapeOf<T>());
    builder.AddKind(kClassGeneric);
    T::ZmDescribe(builder);
    builder.Finish();
    record->valueOperations = ValueOperationsOf<T>();
    return record;
}
void DescribeGenericDefinition(ClassRecord& record, ClassRecord* parent);

// Fills an enum's record from the enum type.
void DescribeEnum(ClassRecord& record, ClassRecord* underlying, uint32_t size);

// Runs at static initialisation: puts the record in its image, then describes it.
struct ClassLink
{
    ClassLink(ClassRecord& record, ImageRecord& image, void (*describe)(ClassRecord&))
    {
        AddClassToImage(image, record);
        describe(record);
    }
};

// A record whose identity is fixed at compile time; the rest is filled at static initialisation.
constexpr ClassRecord RegisteredRecord(const char* namespaze, const char* name)
{
    return ClassRecord{name, namespaze, nullptr, nullptr, nullptr, 0, 0, TypeCode::Class, 0, 0, nullptr, nullptr,
                       nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, nullptr,
                       {ClassConstructorState::NotRun}, {nullptr}, {nullptr}, {nullptr, false}, {nullptr, true},
                       nullptr, nullptr};
}
} // namespace zm

// ---- The macros ------------------------------------------------------------------------------------

#define ZM_CAT_INNER(a, b) a##b
#define ZM_CAT(a, b) ZM_CAT_INNER(a, b)

// Inside a managed class, first thing in its body.
#define ZM_CLASS(Type, ...)                                                                                  \
public:                                                                                                      \
    using ZmSelf = Type;                                                                                     \
    using ZmBase = __VA_ARGS__;                                                                              \
    explicit Type(::zm::RawInit raw) : __VA_ARGS__(raw) {}                                                   \
    static ::zm::ClassRecord* StaticClass();                                                                 \
    static void ZmDescribe(::zm::ClassBuilder<Type>& builder);                                               \
                                                                                                             \
private:

// Inside a value type (a plain struct). pointerFree: true when no field holds a managed reference.
#define ZM_VALUE_TYPE(Type, pointerFree)                                                                     \
    using ZmSelf = Type;                                                                                     \
    static constexpr bool kZmPointerFree = pointerFree;                                                      \
    static ::zm::ClassRecord* StaticClass();                                                                 \
    static void ZmDescribe(::zm::ClassBuilder<Type>& builder);

// Inside an interface's empty tag struct. C++ code holds interface references as System::Object*.
#define ZM_INTERFACE(Type)                                                                                   \
    using ZmSelf = Type;                                                                                     \
    static constexpr bool kZmPointerFree = false;                                                            \
    static ::zm::ClassRecord* StaticClass();                                                                 \
    static void ZmDescribe(::zm::ClassBuilder<Type>& builder);

// The registration block of a class, value type or interface, at namespace scope in one source file.
#define ZM_BEGIN_CLASS(Type, image, namespaze, name)                                                         \
    ZM_REGISTER_AS(Type, image, namespaze, name, ::zm::DescribeRegisteredClass<Type>, __COUNTER__)
#define ZM_BEGIN_VALUE_TYPE(Type, image, namespaze, name) ZM_BEGIN_CLASS(Type, image, namespaze, name)
#define ZM_BEGIN_INTERFACE(Type, image, namespaze, name)                                                     \
    ZM_REGISTER_AS(Type, image, namespaze, name, ::zm::DescribeRegisteredInterface<Type>, __COUNTER__)
#define ZM_REGISTER_AS(Type, image, namespaze, name, describe, id)                                           \
    static constinit ::zm::ClassRecord ZM_CAT(zmClassRecord, id) = ::zm::RegisteredRecord(namespaze, name);  \
    static ::zm::ClassLink ZM_CAT(zmClassLink, id)(ZM_CAT(zmClassRecord, id), image, &describe);              \
    ::zm::ClassRecord* Type::StaticClass() { return &ZM_CAT(zmClassRecord, id); }                             \
    void Type::ZmDescribe([[maybe_unused]] ::zm::ClassBuilder<Type>& builder)                                \
    {
#define ZM_END_CLASS() }

// Enums: ZM_DECLARE_ENUM beside the enum (same namespace), ZM_DEFINE_ENUM in one source file in that
// namespace.
#define ZM_DECLARE_ENUM(Type) ::zm::ClassRecord* ZmEnumClass(Type*)
#define ZM_DEFINE_ENUM(Type, image, namespaze, name) ZM_DEFINE_ENUM_AS(Type, image, namespaze, name, __COUNTER__)
#define ZM_DEFINE_ENUM_AS(Type, image, namespaze, name, id)                                                  \
    static constinit ::zm::ClassRecord ZM_CAT(zmClassRecord, id) = ::zm::RegisteredRecord(namespaze, name);  \
    static void ZM_CAT(zmDescribe, id)(::zm::ClassRecord & record)                                           \
    {                                                                                                        \
        ::zm::DescribeEnum(record, ::zm::ClassOf<std::underlying_type_t<Type>>(),                            \
                           sizeof(std::underlying_type_t<Type>));                                            \
    }                                                                                                        \
    static ::zm::ClassLink ZM_CAT(zmClassLink, id)(ZM_CAT(zmClassRecord, id), image, &ZM_CAT(zmDescribe, id)); \
    ::zm::ClassRecord* ZmEnumClass(Type*) { return &ZM_CAT(zmClassRecord, id); }

// Generic classes (class templates): inside the template, with the open definition's record and the
// template's arguments; the description follows inline between ZM_DESCRIBE and ZM_END_DESCRIBE.
#define ZM_GENERIC_CLASS(Type, BaseType, definition, ...)                                                    \
public:                                                                                                      \
    using ZmSelf = Type;                                                                                     \
    using ZmBase = BaseType;                                                                                 \
    explicit Type(::zm::RawInit raw) : BaseType(raw) {}                                                      \
    static ::zm::ClassRecord* StaticClass()                                                                  \
    {                                                                                                        \
        static ::zm::ClassRecord* record = ::zm::MakeGenericInstance<Type, __VA_ARGS__>(&definition);         \
        return record;                                                                                       \
    }                                                                                                        \
                                                                                                             \
private:
#define ZM_DESCRIBE                                                                                          \
public:                                                                                                      \
    static void ZmDescribe([[maybe_unused]] ::zm::ClassBuilder<ZmSelf>& builder)                             \
    {
#define ZM_END_DESCRIBE }

// The open definition of a generic class, at namespace scope in one source file.
#define ZM_DEFINE_GENERIC(variable, image, namespaze, name, Parent)                                          \
    constinit ::zm::ClassRecord variable = ::zm::RegisteredRecord(namespaze, name);                          \
    static ::zm::ClassLink ZM_CAT(variable, Link)(variable, image, [](::zm::ClassRecord& record) {           \
        ::zm::DescribeGenericDefinition(record, ::zm::ClassOf<Parent>());                                    \
    })

// Members, in declaration order.
// Offsets of fields of classes with virtual functions are exact under single inheritance, which is
// all managed classes use; the library turns off the warning about them for its users.
#define ZM_FIELD(name, attributes)                                                                           \
    builder.template Field<decltype(ZmSelf::name)>(#name, offsetof(ZmSelf, name), attributes);
#define ZM_STATIC_FIELD(name, attributes) builder.StaticField(#name, &ZmSelf::name, attributes);
#define ZM_CTOR(function)                                                                                    \
    builder.template Method<&ZmSelf::function>(                                                              \
        ".ctor", ::zm::MethodAttr::Public | ::zm::MethodAttr::SpecialName | ::zm::MethodAttr::RTSpecialName);
#define ZM_CTOR_OVERLOAD(function, Signature)                                                                \
    builder.template Method<static_cast<typename ::zm::MemberOf<ZmSelf, Signature>::Type>(&ZmSelf::function)>(       \
        ".ctor", ::zm::MethodAttr::Public | ::zm::MethodAttr::SpecialName | ::zm::MethodAttr::RTSpecialName);
#define ZM_CCTOR(function)                                                                                   \
    builder.SetClassConstructor(&::zm::Thunk<&ZmSelf::function>::Invoke);
#define ZM_METHOD(name, attributes) builder.template Method<&ZmSelf::name>(#name, attributes);
#define ZM_METHOD_AS(function, managedName, attributes) builder.template Method<&ZmSelf::function>(managedName, attributes);
#define ZM_METHOD_OVERLOAD(name, Signature, attributes)                                                      \
    builder.template Method<static_cast<typename ::zm::MemberOf<ZmSelf, Signature>::Type>(&ZmSelf::name)>(#name, attributes);
#define ZM_STATIC_METHOD_OVERLOAD(name, Signature, attributes)                                               \
    builder.template Method<static_cast<Signature*>(&ZmSelf::name)>(#name, attributes);
#define ZM_ABSTRACT_METHOD(name, Signature, attributes) builder.template AbstractMethod<Signature>(#name, attributes);
// A property over the registered methods get_Name and set_Name (ZM_PROPERTY) or get_Name alone.
#define ZM_PROPERTY(name, attributes)                                                                        \
    builder.template Method<&ZmSelf::get_##name>("get_" #name, (attributes) | ::zm::MethodAttr::SpecialName); \
    builder.template Method<&ZmSelf::set_##name>("set_" #name, (attributes) | ::zm::MethodAttr::SpecialName); \
    builder.AddProperty(#name, "get_" #name, "set_" #name);
#define ZM_PROPERTY_GET(name, attributes)                                                                    \
    builder.template Method<&ZmSelf::get_##name>("get_" #name, (attributes) | ::zm::MethodAttr::SpecialName); \
    builder.AddProperty(#name, "get_" #name, nullptr);
#define ZM_IMPLEMENTS(Interface) builder.AddInterface(::zm::ClassOf<Interface>());
#define ZM_CLASS_ATTRIBUTE(AttributeType) builder.AddAttribute(::zm::ClassOf<AttributeType>(), nullptr, false);
// On the field or method listed last; create makes the instance (for attributes with arguments).
#define ZM_MEMBER_ATTRIBUTE(AttributeType) builder.AddAttribute(::zm::ClassOf<AttributeType>(), nullptr, true);
#define ZM_MEMBER_ATTRIBUTE_WITH(AttributeType, create) builder.AddAttribute(::zm::ClassOf<AttributeType>(), create, true);
#define ZM_TYPE_ATTRIBUTES(attributes) builder.AddTypeAttributes(attributes);
#define ZM_SERIALIZABLE() builder.AddTypeAttributes(::zm::TypeAttr::Serializable);
#define ZM_ABSTRACT() builder.AddTypeAttributes(::zm::TypeAttr::Abstract);
#define ZM_NESTED_IN(Outer) builder.SetDeclaringType(::zm::ClassOf<Outer>());
#define ZM_MANAGED_PARENT(Parent) builder.SetParent(::zm::ClassOf<Parent>());
#define ZM_TYPE_CODE(code) builder.SetTypeCode(code);
