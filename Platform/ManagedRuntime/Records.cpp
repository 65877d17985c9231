/*
 * Builds the class records that describe managed types and answers questions about them. A
 * ClassBuilderBase gathers members in temporary vectors, and Finish copies them into permanent
 * arrays that the record points to; enums, generic definitions and array classes get their records
 * here as well. Every described record is also entered in a sorted, locked set, which lets
 * IsClassRecord recognise one by address. The queries mostly walk from a class up its parent
 * chain, nearest class first. EnsureClassConstructed runs a class's static constructor at most
 * once, and object creation calls it first.
 */
#include "Platform/ManagedRuntime/Records.h"

#include <algorithm>
#include <cassert>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "Platform/ManagedRuntime/Array.h"
#include "Platform/ManagedRuntime/CoreLibrary.h"
#include "Platform/ManagedRuntime/Exception.h"
#include "Platform/ManagedRuntime/Image.h"
#include "Platform/ManagedRuntime/Liveness.h"
#include "Platform/ManagedRuntime/Registration.h"

namespace zm
{
namespace
{
// Records are made during static initialisation, before the engine's heaps exist, and are never
// freed: they come straight from the C library.
template <class T>
struct RecordAllocator
{
    using value_type = T;
    RecordAllocator() = default;
    template <class U>
    RecordAllocator(const RecordAllocator<U>&)
    {
    }
    T* allocate(size_t count) { return static_cast<T*>(std::malloc(count * sizeof(T))); }
    void deallocate(T* pointer, size_t) { std::free(pointer); }
    // Memory from one instance can be freed by any other, so all instances compare equal.
    template <class U>
    bool operator==(const RecordAllocator<U>&) const
    {
        return true;
    }
};
template <class T>
using RecordVector = std::vector<T, RecordAllocator<T>>;

// Copies byte for byte, so pointers inside the items are shared with the original. An empty list
// gives null, which readers never follow because the matching count is 0.
template <class T>
T* PermanentCopy(const RecordVector<T>& items)
{
    if (items.empty())
        return nullptr;
    T* copy = static_cast<T*>(std::calloc(items.size(), sizeof(T)));
    std::memcpy(static_cast<void*>(copy), items.data(), items.size() * sizeof(T));
    return copy;
}

char* PermanentText(const std::string& text)
{
    char* copy = static_cast<char*>(std::malloc(text.size() + 1));
    std::memcpy(copy, text.c_str(), text.size() + 1);
    return copy;
}

// The placement new begins the lifetime of the record's atomic members, which zeroed bytes alone
// would not do.
ClassRecord* NewRecord()
{
    void* memory = std::calloc(1, sizeof(ClassRecord));
    return ::new (memory) ClassRecord{};
}

// Every record made, so that conservative walks can tell an object header from other words.
struct RecordSet
{
    std::mutex mutex;
    // Ordered by address without duplicates, as the binary search in IsClassRecord needs.
    std::vector<const ClassRecord*, RecordAllocator<const ClassRecord*>> sorted;
};

// Created on first use, so records may be described during static initialisation whatever order
// the source files are initialised in.
RecordSet& Records()
{
    static RecordSet* set = new (std::malloc(sizeof(RecordSet))) RecordSet(); // never destroyed
    return *set;
}

// Enters the record in the set and fills its two type descriptors, which point back to it.
// Describing the same record twice does not add it twice.
void SetDescriptors(ClassRecord& record)
{
    RecordSet& set = Records();
    {
        std::lock_guard<std::mutex> lock(set.mutex);
        // Finds the first entry not below the record: with 0x10 and 0x30 in the set, 0x20 is
        // inserted before 0x30.
        auto at = std::lower_bound(set.sorted.begin(), set.sorted.end(), &record);
        if (at == set.sorted.end() || *at != &record)
            set.sorted.insert(at, &record);
    }
    record.byValue = TypeRecord{&record, false};
    record.byReference = TypeRecord{&record, true};
}

// Lazily made classes (arrays, generic instances) are published through compare-and-swap or a
// function-local static; this lock only keeps two static constructors of one class from running at
// once. Recursive, so a static constructor may reach other classes.
std::recursive_mutex& ClassConstructorMutex()
{
    static std::recursive_mutex mutex;
    return mutex;
}
// A stack of the classes whose static constructors this thread is running, innermost last. It is
// per thread, so it needs no lock.
thread_local const ClassRecord* t_ConstructingClasses[16];
thread_local int t_ConstructingCount;

bool IsBeingConstructedByThisThread(const ClassRecord* klass)
{
    for (int i = 0; i < t_ConstructingCount; ++i)
    {
        if (t_ConstructingClasses[i] == klass)
            return true;
    }
    return false;
}

// Types are compared by descriptor address. Each record holds one descriptor by value and one by
// reference, so a parameter and its by-reference form differ. Return types are not compared.
bool SameParameters(const MethodRecord* a, const MethodRecord* b)
{
    if (a->parameterCount != b->parameterCount)
        return false;
    for (uint32_t i = 0; i < a->parameterCount; ++i)
    {
        if (a->parameterTypes[i] != b->parameterTypes[i])
            return false;
    }
    return true;
}

// An attribute of a class derived from attributeClass counts too; interfaces are not considered.
bool HasAttribute(const AttributeRecord* attributes, uint32_t count, const ClassRecord* attributeClass)
{
    for (uint32_t i = 0; i < count; ++i)
    {
        if (IsSubclassOf(attributes[i].klass, attributeClass, false))
            return true;
    }
    return false;
}

// Appends the name recursively. A class Inner nested in Outer of namespace Game gives
// "Game.Outer+Inner", and a List`1 of Int32 gives
// "System.Collections.Generic.List`1<System.Int32>". The namespace is written for the outermost
// class only.
void AppendFullName(std::string& out, const ClassRecord* klass)
{
    if (IsArrayClass(klass))
    {
        // Built from the element rather than from the array's own name, which lacks the namespace.
        // An array of arrays ends in "[][]".
        AppendFullName(out, klass->elementClass);
        out += "[]";
        return;
    }
    if (klass->declaringType)
    {
        AppendFullName(out, klass->declaringType);
        out += '+';
    }
    else if (klass->namespaze[0] != '\0')
    {
        out += klass->namespaze;
        out += '.';
    }
    out += klass->name;
    if (klass->genericArgumentCount > 0)
    {
        out += '<';
        for (uint32_t i = 0; i < klass->genericArgumentCount; ++i)
        {
            if (i > 0)
                out += ',';
            AppendFullName(out, klass->genericArguments[i]);
        }
        out += '>';
    }
}
} // namespace

// ---- The builder -----------------------------------------------------------------------------------

struct BuilderStorage
{
    // Accessors are kept by name because the methods get their final addresses only in Finish.
    struct PendingProperty
    {
        const char* name;
        const char* getter;
        const char* setter;
    };
    // Owners are given by index, since pointers into the vectors would break when they grow.
    struct PendingAttribute
    {
        int fieldIndex;  // -1 when on a method or the class
        int methodIndex; // -1 when on a field or the class
        AttributeRecord attribute;
    };
    RecordVector<FieldRecord> fields;
    RecordVector<MethodRecord> methods;
    RecordVector<PendingProperty> properties;
    RecordVector<ClassRecord*> interfaces;
    RecordVector<PendingAttribute> attributes;
    MethodInvoker classConstructor = nullptr;
};

// Fills the record from the shape and opens the temporary storage. The descriptors are set here,
// before any member is added, so that a class's own fields and methods can refer to its type.
ClassBuilderBase::ClassBuilderBase(ClassRecord& record, const ClassShape& shape)
    : m_Record(record), m_Storage(new (std::malloc(sizeof(BuilderStorage))) BuilderStorage()), m_LastWasMethod(false)
{
    record.parent = shape.parent;
    record.instanceSize = shape.instanceSize;
    record.arrayElementSize = shape.arrayElementSize;
    // Merged rather than assigned, so flags already on the record survive.
    record.kind |= shape.kind;
    record.typeAttributes |= shape.typeAttributes;
    record.typeCode = shape.typeCode;
    // A shape without an element class leaves one that was set earlier in place.
    if (shape.elementClass)
        record.elementClass = shape.elementClass;
    record.rawInit = shape.rawInit;
    SetDescriptors(record);
}

// Frees the working vectors only. The record keeps the arrays Finish copied, and the parameter
// arrays made in AddMethod live on with it.
ClassBuilderBase::~ClassBuilderBase()
{
    m_Storage->~BuilderStorage();
    std::free(m_Storage);
}

// The name is kept as a pointer, not copied, so it must last as long as the record, as a string
// literal does. The custom attributes start empty and are filled by Finish.
void ClassBuilderBase::AddField(const char* name, uint32_t offset, const TypeRecord* type, uint32_t attributes,
                                void* staticAddress)
{
    m_Storage->fields.push_back(FieldRecord{name, type, &m_Record, offset, attributes, nullptr, 0, staticAddress});
    m_LastWasMethod = false;
}

void ClassBuilderBase::AddMethod(const char* name, uint32_t attributes, uint32_t parameterCount,
                                 const TypeRecord* (*parameter)(size_t), const TypeRecord* returnType,
                                 MethodInvoker invoker)
{
    const TypeRecord** parameters = nullptr;
    if (parameterCount > 0)
    {
        // Allocated for good, because the copies of the method record made in Finish share this
        // pointer. Methods without parameters keep null.
        parameters = static_cast<const TypeRecord**>(std::calloc(parameterCount, sizeof(TypeRecord*)));
        for (uint32_t i = 0; i < parameterCount; ++i)
            parameters[i] = parameter(i);
    }
    m_Storage->methods.push_back(
        MethodRecord{name, &m_Record, attributes, parameterCount, parameters, returnType, 0, nullptr, 0, invoker});
    m_LastWasMethod = true;
}

// Leaves m_LastWasMethod alone, so a member attribute listed after a property goes to the field or
// method added last.
void ClassBuilderBase::AddProperty(const char* name, const char* getterName, const char* setterName)
{
    m_Storage->properties.push_back({name, getterName, setterName});
}

void ClassBuilderBase::AddInterface(ClassRecord* interfaceClass)
{
    m_Storage->interfaces.push_back(interfaceClass);
}

// With toMember set, the attribute goes to the member added last: after two fields and one method,
// methodIndex is 0 and fieldIndex stays -1. Without it both stay -1, which marks the class itself.
void ClassBuilderBase::AddAttribute(ClassRecord* attributeClass, System::Object* (*create)(), bool toMember)
{
    BuilderStorage::PendingAttribute pending{-1, -1, AttributeRecord{attributeClass, create}};
    if (toMember && m_LastWasMethod && !m_Storage->methods.empty())
        pending.methodIndex = static_cast<int>(m_Storage->methods.size()) - 1;
    else if (toMember && !m_Storage->fields.empty())
        pending.fieldIndex = static_cast<int>(m_Storage->fields.size()) - 1;
    // An attribute meant for a member with no member before it is a mistake in the block.
    assert(!toMember || pending.methodIndex >= 0 || pending.fieldIndex >= 0);
    m_Storage->attributes.push_back(pending);
}

// Only remembered here; Finish adds it after the other methods.
void ClassBuilderBase::SetClassConstructor(MethodInvoker invoker)
{
    m_Storage->classConstructor = invoker;
}

// The order matters: the static constructor joins the methods first, attributes are attached
// before the records are copied, and properties come last because they point into the copied
// methods. Call it once, after all members are added.
void ClassBuilderBase::Finish()
{
    BuilderStorage& storage = *m_Storage;
    // The static constructor is an ordinary static method ".cctor", listed last.
    if (storage.classConstructor)
    {
        storage.methods.push_back(MethodRecord{".cctor", &m_Record,
                                               MethodAttr::Private | MethodAttr::Static | MethodAttr::SpecialName |
                                                   MethodAttr::RTSpecialName,
                                               0, nullptr, &PrimitiveClass<void>()->byValue, 0, nullptr, 0,
                                               storage.classConstructor});
    }
    // Attributes grouped per owner, in the order they were listed.
    auto collect = [&](int fieldIndex, int methodIndex, uint32_t& count) -> const AttributeRecord* {
        // Both indexes must match, so the pair -1, -1 picks the attributes of the class itself.
        RecordVector<AttributeRecord> found;
        for (const BuilderStorage::PendingAttribute& pending : storage.attributes)
        {
            if (pending.fieldIndex == fieldIndex && pending.methodIndex == methodIndex)
                found.push_back(pending.attribute);
        }
        count = static_cast<uint32_t>(found.size());
        return PermanentCopy(found);
    };
    // Done on the temporary records, since the permanent arrays are made from them below.
    for (size_t i = 0; i < storage.fields.size(); ++i)
        storage.fields[i].customAttributes = collect(static_cast<int>(i), -1, storage.fields[i].customAttributeCount);
    for (size_t i = 0; i < storage.methods.size(); ++i)
        storage.methods[i].customAttributes =
            collect(-1, static_cast<int>(i), storage.methods[i].customAttributeCount);
    m_Record.customAttributes = collect(-1, -1, m_Record.customAttributeCount);

    m_Record.fields = PermanentCopy(storage.fields);
    m_Record.fieldCount = static_cast<uint32_t>(storage.fields.size());
    m_Record.methods = PermanentCopy(storage.methods);
    m_Record.methodCount = static_cast<uint32_t>(storage.methods.size());
    m_Record.interfaces = PermanentCopy(storage.interfaces);
    m_Record.interfaceCount = static_cast<uint32_t>(storage.interfaces.size());
    // Relies on the static constructor having been added last. The pointer goes to the permanent
    // copy, as the temporary one disappears with the builder.
    if (storage.classConstructor)
        m_Record.classConstructor = &m_Record.methods[m_Record.methodCount - 1];

    RecordVector<PropertyRecord> properties;
    for (const BuilderStorage::PendingProperty& pending : storage.properties)
    {
        // An accessor stays null when its name is null or no method of this class carries it;
        // inherited methods are not searched.
        PropertyRecord property{pending.name, &m_Record, nullptr, nullptr};
        for (uint32_t i = 0; i < m_Record.methodCount; ++i)
        {
            if (pending.getter && std::strcmp(m_Record.methods[i].name, pending.getter) == 0)
                property.getter = &m_Record.methods[i];
            if (pending.setter && std::strcmp(m_Record.methods[i].name, pending.setter) == 0)
                property.setter = &m_Record.methods[i];
        }
        properties.push_back(property);
    }
    m_Record.properties = PermanentCopy(properties);
    m_Record.propertyCount = static_cast<uint32_t>(properties.size());
}

// An enum has one instance field, value__, placed right after the header. With a 4-byte underlying
// type a box takes 16 + 4 = 20 bytes and an array element takes 4. The underlying class is kept as
// the element class, where EnumBaseType finds it.
void DescribeEnum(ClassRecord& record, ClassRecord* underlying, uint32_t size)
{
    ClassShape shape{EnumClass(),
                     static_cast<uint32_t>(kObjectHeaderSize + size),
                     size,
                     kClassValueType | kClassEnum | kClassPointerFree,
                     TypeAttr::Public | TypeAttr::Sealed,
                     TypeCode::ValueType,
                     underlying,
                     &RawInitBox};
    ClassBuilderBase builder(record, shape);
    builder.AddField("value__", static_cast<uint32_t>(kObjectHeaderSize), &underlying->byValue,
                     FieldAttr::Public | FieldAttr::SpecialName | FieldAttr::RTSpecialName, nullptr);
    builder.Finish();
}

void DescribeGenericDefinition(ClassRecord& record, ClassRecord* parent)
{
    // The open definition is found by name and answers the class queries; objects are only ever made
    // of its instances.
    ClassShape shape{parent, 0, sizeof(void*), kClassGeneric | kClassGenericDefinition,
                     TypeAttr::Public, TypeCode::Class, nullptr, nullptr};
    // The shape has no instance size and no raw-init function, and its definition flag makes
    // Allocate's assertion refuse the class.
    ClassBuilderBase builder(record, shape);
    builder.Finish();
}

// Copies the definition's identity and the arguments only. The record has no members or
// descriptors yet and is not in the record set until a builder describes it.
ClassRecord* NewGenericInstanceRecord(ClassRecord* definition, ClassRecord* const* arguments, uint32_t count)
{
    ClassRecord* record = NewRecord();
    record->name = definition->name;
    record->namespaze = definition->namespaze;
    record->image = definition->image;
    record->declaringType = definition->declaringType;
    record->genericDefinition = definition;
    // At least one slot is allocated, so the pointer is set even for a count of 0.
    ClassRecord** copy = static_cast<ClassRecord**>(std::calloc(count ? count : 1, sizeof(ClassRecord*)));
    for (uint32_t i = 0; i < count; ++i)
        copy[i] = arguments[i];
    record->genericArguments = copy;
    record->genericArgumentCount = count;
    return record;
}

// The address is only compared, never read through, so any word found in memory may be passed.
bool IsClassRecord(const void* address)
{
    RecordSet& set = Records();
    std::lock_guard<std::mutex> lock(set.mutex);
    return std::binary_search(set.sorted.begin(), set.sorted.end(), static_cast<const ClassRecord*>(address));
}

// ---- Queries ---------------------------------------------------------------------------------------

ClassRecord* ClassOrElementClass(const TypeRecord* type)
{
    if (type == nullptr)
        return nullptr;
    // Peels off one level only: an array of int arrays gives the int array class.
    return IsArrayClass(type->klass) ? type->klass->elementClass : type->klass;
}

// The checks are in order of precedence. A by-reference List of int answers ByRef, the same type
// by value answers GenericInstance, and a plain class answers its stored code.
TypeCode GetTypeCode(const TypeRecord* type)
{
    if (type->byRef)
        return TypeCode::ByRef;
    if (type->klass->genericDefinition)
        return TypeCode::GenericInstance;
    return type->klass->typeCode;
}

const TypeRecord* EnumBaseType(const ClassRecord* klass)
{
    return IsEnum(klass) ? &klass->elementClass->byValue : nullptr;
}

// A record without an image gives an empty string instead of null.
const char* AssemblyName(const ClassRecord* klass)
{
    return klass->image ? klass->image->assemblyName : "";
}

// A class counts as a subclass of itself, and null on either side gives false. With
// checkInterfaces, the interfaces of each class on the parent chain are searched recursively, so
// one implemented by a base class is found too.
bool IsSubclassOf(const ClassRecord* klass, const ClassRecord* other, bool checkInterfaces)
{
    if (klass == nullptr || other == nullptr)
        return false;
    for (const ClassRecord* current = klass; current; current = current->parent)
    {
        if (current == other)
            return true;
        if (checkInterfaces)
        {
            for (uint32_t i = 0; i < current->interfaceCount; ++i)
            {
                // Interfaces may extend interfaces.
                if (IsSubclassOf(current->interfaces[i], other, true))
                    return true;
            }
        }
    }
    return false;
}

// Base classes are searched as well, so an attribute on a parent counts for the derived class.
bool ClassHasAttribute(const ClassRecord* klass, const ClassRecord* attributeClass)
{
    for (const ClassRecord* current = klass; current; current = current->parent)
    {
        if (HasAttribute(current->customAttributes, current->customAttributeCount, attributeClass))
            return true;
    }
    return false;
}

bool FieldHasAttribute(const FieldRecord* field, const ClassRecord* attributeClass)
{
    return HasAttribute(field->customAttributes, field->customAttributeCount, attributeClass);
}

// Looks at this method record alone; attributes on a base method it overrides are not considered.
bool MethodHasAttribute(const MethodRecord* method, const ClassRecord* attributeClass)
{
    return HasAttribute(method->customAttributes, method->customAttributeCount, attributeClass);
}

namespace
{
// When several attributes match, the first one listed is taken.
const AttributeRecord* FindAttribute(const AttributeRecord* attributes, uint32_t count, const ClassRecord* attributeClass)
{
    for (uint32_t i = 0; i < count; ++i)
    {
        if (IsSubclassOf(attributes[i].klass, attributeClass, false))
            return &attributes[i];
    }
    return nullptr;
}

// Makes a new object on each call. Without a create function the attribute object is zeroed and
// its managed constructor does not run.
System::Object* Instantiate(const AttributeRecord* attribute)
{
    if (attribute == nullptr)
        return nullptr;
    return attribute->create ? attribute->create() : NewObject(attribute->klass);
}
} // namespace

// The nearest class wins, so an attribute on the class hides a matching one on its parent.
System::Object* ClassAttributeInstance(const ClassRecord* klass, const ClassRecord* attributeClass)
{
    for (const ClassRecord* current = klass; current; current = current->parent)
    {
        if (const AttributeRecord* found =
                FindAttribute(current->customAttributes, current->customAttributeCount, attributeClass))
            return Instantiate(found);
    }
    return nullptr;
}

System::Object* FieldAttributeInstance(const FieldRecord* field, const ClassRecord* attributeClass)
{
    return Instantiate(FindAttribute(field->customAttributes, field->customAttributeCount, attributeClass));
}

System::Object* MethodAttributeInstance(const MethodRecord* method, const ClassRecord* attributeClass)
{
    return Instantiate(FindAttribute(method->customAttributes, method->customAttributeCount, attributeClass));
}

// The text comes from malloc, and the caller must release it with FreeRuntimeText. A by-reference
// type ends in '&', as in "System.Int32&".
char* TypeFullName(const TypeRecord* type)
{
    std::string name;
    AppendFullName(name, type->klass);
    if (type->byRef)
        name += '&';
    char* text = static_cast<char*>(std::malloc(name.size() + 1));
    std::memcpy(text, name.c_str(), name.size() + 1);
    return text;
}

void FreeRuntimeText(char* text)
{
    std::free(text);
}

// Searches the class before its parents, so a field that hides an inherited one of the same name
// is found first. Field access is not checked, so private fields of base classes are found too.
const FieldRecord* FindField(const ClassRecord* klass, const char* name)
{
    if (name == nullptr)
        return nullptr;
    for (const ClassRecord* current = klass; current; current = current->parent)
    {
        for (uint32_t i = 0; i < current->fieldCount; ++i)
        {
            if (std::strcmp(current->fields[i].name, name) == 0)
                return &current->fields[i];
        }
    }
    return nullptr;
}

// A negative parameterCount accepts any number and takes the first listed method of that name in
// the nearest class that has one. Parameter types are not compared, so overloads with equal counts
// also resolve to the first listed.
const MethodRecord* FindMethod(const ClassRecord* klass, const char* name, int parameterCount)
{
    if (name == nullptr)
        return nullptr;
    for (const ClassRecord* current = klass; current; current = current->parent)
    {
        for (uint32_t i = 0; i < current->methodCount; ++i)
        {
            const MethodRecord& method = current->methods[i];
            if (std::strcmp(method.name, name) == 0 &&
                (parameterCount < 0 || method.parameterCount == static_cast<uint32_t>(parameterCount)))
                return &method;
        }
    }
    return nullptr;
}

const PropertyRecord* FindProperty(const ClassRecord* klass, const char* name)
{
    if (name == nullptr)
        return nullptr;
    for (const ClassRecord* current = klass; current; current = current->parent)
    {
        for (uint32_t i = 0; i < current->propertyCount; ++i)
        {
            if (std::strcmp(current->properties[i].name, name) == 0)
                return &current->properties[i];
        }
    }
    return nullptr;
}

// Finds the method that a call on an object of dynamicClass should reach. If A declares a method,
// B overrides it and C derives from B without overriding it, the walk for C passes C and returns
// B's. Methods that are not virtual come back unchanged.
const MethodRecord* VirtualMethodFor(const ClassRecord* dynamicClass, const MethodRecord* method)
{
    if (dynamicClass == nullptr || method == nullptr || !(method->attributes & MethodAttr::Virtual))
        return method;
    for (const ClassRecord* current = dynamicClass; current; current = current->parent)
    {
        // Reaching the declaring class means nothing below it overrides the method. An interface
        // is not on the parent chain, so for its methods the walk goes on and matches by name and
        // parameters.
        if (current == method->klass)
            return method;
        for (uint32_t i = 0; i < current->methodCount; ++i)
        {
            const MethodRecord& candidate = current->methods[i];
            if (!IsStatic(&candidate) && std::strcmp(candidate.name, method->name) == 0 &&
                SameParameters(&candidate, method))
                return &candidate;
        }
    }
    // Nothing matched on the whole chain, so the caller gets back the method it passed in.
    return method;
}

// A class that lists no parameterless constructor answers its nearest parent's, so the result's
// klass may be a base class.
const MethodRecord* DefaultConstructor(const ClassRecord* klass)
{
    for (const ClassRecord* current = klass; current; current = current->parent)
    {
        for (uint32_t i = 0; i < current->methodCount; ++i)
        {
            const MethodRecord& method = current->methods[i];
            // The static constructor takes no parameters either; the name and the static check
            // keep it out.
            if (method.parameterCount == 0 && !IsStatic(&method) && std::strcmp(method.name, ".ctor") == 0)
                return &method;
        }
    }
    return nullptr;
}

// ---- Array classes ---------------------------------------------------------------------------------

ClassRecord* ArrayClassWithLayout(ClassRecord* elementClass, uint32_t elementSize, bool inlineValue, bool pointerFree)
{
    // The acquire load pairs with the exchange below, so a record seen here is seen fully filled
    // in.
    ClassRecord* existing = elementClass->arrayClass.load(std::memory_order_acquire);
    if (existing)
        return existing;

    ClassRecord* record = NewRecord();
    // Copied to permanent memory because the joined string is a temporary.
    record->name = PermanentText(std::string(elementClass->name) + "[]");
    record->namespaze = elementClass->namespaze;
    record->image = elementClass->image;
    record->declaringType = elementClass->declaringType;
    record->parent = ArrayBaseClass();
    record->typeAttributes = TypeAttr::Public | TypeAttr::Sealed | TypeAttr::Serializable;
    // An array may skip scanning only if its elements are stored inline and hold no references. An
    // array of references must be scanned even when the objects it points to hold none.
    record->kind = kClassArray | (inlineValue && pointerFree ? uint32_t(kClassPointerFree) : 0u);
    // Inline elements take their own size, say 12 bytes for a 12-byte struct; references take one
    // pointer each.
    record->arrayElementSize = inlineValue ? elementSize : sizeof(void*);
    record->typeCode = TypeCode::SZArray;
    record->instanceSize = kArrayHeaderSize;
    record->elementClass = elementClass;
    record->rawInit = &RawInitObject<System::Array>;
    // Must come before the record is published, so that IsClassRecord knows the class before other
    // threads can make arrays of it.
    SetDescriptors(*record);

    // existing is still null here, which is the value the exchange expects. If another thread
    // published first, the exchange fails and writes that thread's record into existing.
    if (elementClass->arrayClass.compare_exchange_strong(existing, record, std::memory_order_acq_rel))
        return record;
    return existing; // another thread won; our record stays unused, as records are never freed
}

ClassRecord* ArrayClassOf(ClassRecord* elementClass)
{
    if (elementClass == nullptr)
        return nullptr;
    bool inlineValue = IsValueType(elementClass);
    // For a value type, arrayElementSize is the inline size; for a reference class the callee uses
    // the pointer size instead.
    return ArrayClassWithLayout(elementClass, elementClass->arrayElementSize, inlineValue,
                                (elementClass->kind & kClassPointerFree) != 0);
}

ClassRecord* ArrayClassOf(ClassRecord* elementClass, int rank)
{
    // Only one-dimensional arrays have classes; any other rank gives null.
    return rank == 1 ? ArrayClassOf(elementClass) : nullptr;
}

// ---- Static constructors ---------------------------------------------------------------------------

void EnsureClassConstructed(ClassRecord* klass)
{
    // The common path takes no lock. The acquire load pairs with the release store of Done, so the
    // values written by the static constructor are visible to this thread.
    ClassConstructorState state = klass->classConstructorState.load(std::memory_order_acquire);
    if (state == ClassConstructorState::Done)
        return;
    // With nothing to run, Done is stored without the lock; several threads storing it at once do
    // no harm.
    if (klass->classConstructor == nullptr)
    {
        klass->classConstructorState.store(ClassConstructorState::Done, std::memory_order_release);
        return;
    }
    // A static constructor that uses its own class, for instance by creating an instance, gets
    // back here. It must go on with the class half set up, or it would start itself again without
    // end.
    if (IsBeingConstructedByThisThread(klass))
        return;

    // Other threads wait here until a running static constructor ends. One mutex serves all
    // classes, so two threads whose static constructors need each other's class cannot block each
    // other for good.
    std::lock_guard<std::recursive_mutex> lock(ClassConstructorMutex());
    // Read again because another thread may have finished or failed while this one waited.
    state = klass->classConstructorState.load(std::memory_order_acquire);
    if (state == ClassConstructorState::Done)
        return;
    // A failed static constructor is not tried again; each later use of the class raises the
    // exception anew.
    if (state == ClassConstructorState::Failed)
    {
        RaiseException("System", "TypeInitializationException", "The type initializer for '%s' threw an exception.",
                       klass->name);
    }
    assert(t_ConstructingCount < 16 && "static constructors nested too deeply");
    t_ConstructingClasses[t_ConstructingCount++] = klass;
    klass->classConstructorState.store(ClassConstructorState::Running, std::memory_order_release);
    try
    {
        // The method is static and takes no arguments, hence the two nulls.
        klass->classConstructor->invoker(klass->classConstructor, nullptr, nullptr);
    }
    catch (...)
    {
        // Popped before raising, or this thread would go on taking the class for one under
        // construction and return above without an error.
        --t_ConstructingCount;
        klass->classConstructorState.store(ClassConstructorState::Failed, std::memory_order_release);
        // Replaces whatever the static constructor threw, so callers see one exception type. The
        // lock is released as the exception leaves the function.
        RaiseException("System", "TypeInitializationException", "The type initializer for '%s' threw an exception.",
                       klass->name);
    }
    --t_ConstructingCount;
    // Stored only after the static constructor has returned, so no other thread can skip the lock
    // while it is still running.
    klass->classConstructorState.store(ClassConstructorState::Done, std::memory_order_release);
}
} // namespace zm
