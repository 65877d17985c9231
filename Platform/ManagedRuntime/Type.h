#pragma once
// System.Type: the reflection object of a class. There is one per class, made on first request and
// kept for the life of the process in uncollectable collector memory, so the class record may point
// at it without the collector losing it. Two requests for one class answer the same object.
#include "Platform/ManagedRuntime/Registration.h"
#include "Platform/ManagedRuntime/String.h"

namespace System
{
class Type : public Object
{
    ZM_CLASS(Type, Object)
public:
    zm::ClassRecord* Class() const { return m_Class; }

    String* get_Name();
    String* get_Namespace();
    String* get_FullName();
    Type* get_BaseType();
    bool get_IsValueType();
    bool get_IsEnum();
    bool get_IsArray();
    bool get_IsInterface();
    bool get_IsAbstract();
    Type* GetElementType();
    // Reflexive, like the class query; interfaces count.
    bool IsSubclassOf(Type* other);
    bool IsAssignableFrom(Type* other);
    String* ToString() override;

private:
    friend struct zm::ObjectAccess;
    zm::ClassRecord* m_Class;
};
} // namespace System

namespace zm
{
// The class's System.Type object (null for null).
System::Type* TypeObjectOf(ClassRecord* klass);
// The class a System.Type object describes (null for null or for an object that is no Type).
ClassRecord* ClassOfTypeObject(System::Object* typeObject);
} // namespace zm
