/*
 * Answers reflection queries from the class record that each System.Type object points to, and
 * makes those objects. TypeObjectOf creates the object on first request and publishes it in the
 * record's typeObject; ClassOfTypeObject leads back from object to record. Queries that answer
 * with another type go through TypeObjectOf as well, so equal types can be compared by pointer.
 */
#include "Platform/ManagedRuntime/Type.h"

#include "Platform/ManagedRuntime/CoreLibrary.h"
#include "Platform/ManagedRuntime/ObjectAccess.h"

namespace System
{
String* Type::get_Name()
{
    return zm::NewString(m_Class->name);
}

String* Type::get_Namespace()
{
    return zm::NewString(m_Class->namespaze);
}

String* Type::get_FullName()
{
    // The name is a runtime buffer that this method must free; NewString has copied it by then.
    char* name = zm::TypeFullName(&m_Class->byValue);
    String* text = zm::NewString(name);
    zm::FreeRuntimeText(name);
    return text;
}

Type* Type::get_BaseType()
{
    // A class without a parent gives null, since TypeObjectOf passes null through.
    return zm::TypeObjectOf(m_Class->parent);
}

bool Type::get_IsValueType()
{
    return zm::IsValueType(m_Class);
}

bool Type::get_IsEnum()
{
    return zm::IsEnum(m_Class);
}

bool Type::get_IsArray()
{
    return zm::IsArrayClass(m_Class);
}

bool Type::get_IsInterface()
{
    return zm::IsInterface(m_Class);
}

bool Type::get_IsAbstract()
{
    return zm::IsAbstract(m_Class);
}

Type* Type::GetElementType()
{
    return zm::IsArrayClass(m_Class) ? zm::TypeObjectOf(m_Class->elementClass) : nullptr;
}

bool Type::IsSubclassOf(Type* other)
{
    return other != nullptr && zm::IsSubclassOf(m_Class, other->m_Class);
}

bool Type::IsAssignableFrom(Type* other)
{
    // The same query as IsSubclassOf with the sides swapped: it asks whether other derives from
    // this type.
    return other != nullptr && zm::IsSubclassOf(other->m_Class, m_Class);
}

String* Type::ToString()
{
    return get_FullName();
}

ZM_BEGIN_CLASS(Type, CoreLibraryImage, "System", "Type")
    ZM_TYPE_ATTRIBUTES(zm::TypeAttr::Serializable)
    ZM_PROPERTY_GET(Name, zm::MethodAttr::Public)
    ZM_PROPERTY_GET(Namespace, zm::MethodAttr::Public)
    ZM_PROPERTY_GET(FullName, zm::MethodAttr::Public)
    ZM_PROPERTY_GET(BaseType, zm::MethodAttr::Public)
    ZM_PROPERTY_GET(IsValueType, zm::MethodAttr::Public)
    ZM_PROPERTY_GET(IsEnum, zm::MethodAttr::Public)
    ZM_PROPERTY_GET(IsArray, zm::MethodAttr::Public)
    ZM_PROPERTY_GET(IsInterface, zm::MethodAttr::Public)
    ZM_PROPERTY_GET(IsAbstract, zm::MethodAttr::Public)
    ZM_METHOD(GetElementType, zm::MethodAttr::Public)
    ZM_METHOD(IsSubclassOf, zm::MethodAttr::Public)
    ZM_METHOD(IsAssignableFrom, zm::MethodAttr::Public)
    ZM_METHOD(ToString, zm::MethodAttr::Public | zm::MethodAttr::Virtual)
ZM_END_CLASS()
} // namespace System

namespace zm
{
System::Type* TypeObjectOf(ClassRecord* klass)
{
    if (klass == nullptr)
        return nullptr;
    // The acquire pairs with the release in the exchange below: a thread that sees the pointer
    // also sees the header and the class written before it.
    System::Type* existing = klass->typeObject.load(std::memory_order_acquire);
    if (existing)
        return existing;
    // Uncollectable: the record's pointer is the only reference the collector would otherwise miss.
    void* memory = AllocateUncollectable(sizeof(System::Type));
    if (memory == nullptr)
        RaiseOutOfMemory();
    System::Type* type = static_cast<System::Type*>(memory);
    InitializeObjectHeader(type, System::Type::StaticClass());
    ObjectAccess::SetDescribedClass(type, klass);
    // Threads may race to here with an object each, and the first exchange wins. For a loser the
    // exchange fails and stores the winner's pointer in existing; its own object was never
    // published, so it can be freed at once.
    if (klass->typeObject.compare_exchange_strong(existing, type, std::memory_order_acq_rel))
        return type;
    FreeUncollectable(memory);
    return existing;
}

ClassRecord* ClassOfTypeObject(System::Object* typeObject)
{
    // The class is checked before the cast, since the caller may pass any object.
    if (typeObject == nullptr || !IsSubclassOf(typeObject->GetClass(), System::Type::StaticClass(), false))
        return nullptr;
    return static_cast<System::Type*>(typeObject)->Class();
}
} // namespace zm
