#pragma once
// System.Collections.Generic.Stack`1 and the untyped System.Collections.Stack: last in, first out
// over a growable managed array. Every change increments the version. Peek and Pop on an empty stack
// raise InvalidOperationException. One thread at a time, like any managed collection.
#include <cstdint>
#include <cstring>

#include "Platform/ManagedRuntime/Array.h"
#include "Platform/ManagedRuntime/Equality.h"
#include "Platform/ManagedRuntime/Exception.h"
#include "Platform/ManagedRuntime/Registration.h"

namespace System::Collections::Generic
{
extern zm::ClassRecord StackDefinition; // "Stack`1" of the core library

template <class T>
class Stack : public Object
{
    ZM_GENERIC_CLASS(Stack, Object, StackDefinition, T)
public:
    static constexpr int32_t _defaultCapacity = 4;
    zm::Array<T>* _array;
    int32_t _size;
    int32_t _version;

    void ctor() { _array = zm::Array<T>::New(0); }

    int32_t get_Count() { return _size; }
    T Peek() { return _array->Data()[TopIndex()]; }
    T Pop()
    {
        int32_t top = TopIndex();
        T item = _array->Data()[top];
        std::memset(static_cast<void*>(_array->Data() + top), 0, sizeof(T)); // drop the reference the slot held
        _size = top;
        ++_version;
        return item;
    }
    void Push(T item)
    {
        if (_array == nullptr || _size == _array->Length())
            Grow();
        _array->Data()[_size++] = item;
        ++_version;
    }
    void Clear()
    {
        if (_size > 0)
            std::memset(static_cast<void*>(_array->Data()), 0, sizeof(T) * static_cast<size_t>(_size));
        _size = 0;
        ++_version;
    }
    bool Contains(T item)
    {
        for (int32_t i = 0; i < _size; ++i)
        {
            if (zm::ValueEquals(_array->Data()[i], item))
                return true;
        }
        return false;
    }

    ZM_DESCRIBE
        ZM_STATIC_FIELD(_defaultCapacity, zm::FieldAttr::Private | zm::FieldAttr::Literal)
        ZM_FIELD(_array, zm::FieldAttr::Private)
        ZM_FIELD(_size, zm::FieldAttr::Private)
        ZM_FIELD(_version, zm::FieldAttr::Private)
        ZM_CTOR(ctor)
        ZM_PROPERTY_GET(Count, zm::MethodAttr::Public)
        ZM_METHOD(Peek, zm::MethodAttr::Public)
        ZM_METHOD(Pop, zm::MethodAttr::Public)
        ZM_METHOD(Push, zm::MethodAttr::Public)
        ZM_METHOD(Clear, zm::MethodAttr::Public)
        ZM_METHOD(Contains, zm::MethodAttr::Public)
    ZM_END_DESCRIBE

private:
    int32_t TopIndex()
    {
        if (_size == 0)
            zm::RaiseException("System", "InvalidOperationException", "Stack empty.");
        return _size - 1;
    }
    void Grow()
    {
        int32_t capacity = _array == nullptr || _array->Length() == 0 ? _defaultCapacity : _array->Length() * 2;
        zm::Array<T>* grown = zm::Array<T>::New(capacity);
        if (_size > 0)
            std::memcpy(static_cast<void*>(grown->Data()), _array->Data(), sizeof(T) * static_cast<size_t>(_size));
        _array = grown;
    }
};
} // namespace System::Collections::Generic

namespace System::Collections
{
// The untyped stack: a stack of objects with its own class, derived from System.Object.
class Stack : public Generic::Stack<Object*>
{
    ZM_CLASS(Stack, Generic::Stack<Object*>)
};
} // namespace System::Collections
