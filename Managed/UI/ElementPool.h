#pragma once
// Pools of reusable elements, so that the UI's per-event work allocates nothing once the pools hold
// enough: Take pops a free element (or makes one), PutBack pushes it again. SharedListPool<T> is one
// pool of lists of T per T whose lists go back emptied.
//
// Putting back the element that is already on top of the free stack is reported as an error, and the
// element is pushed all the same (it then stands on the stack twice): callers rely on PutBack never
// refusing. Only the top is compared.
//
// Main thread only, like the UI that uses them.
#include <type_traits>

#include "Managed/UI/UIImage.h"
#include "Managed/ZentuEngine/Debug.h"
#include "Managed/ZentuEngine/Delegates.h"
#include "Platform/ManagedRuntime/Delegate.h"
#include "Platform/ManagedRuntime/Invoke.h"
#include "Platform/ManagedRuntime/List.h"
#include "Platform/ManagedRuntime/Stack.h"

namespace ZentuEngine::UI
{
extern zm::ClassRecord ElementActionDefinition;
extern zm::ClassRecord ElementPoolDefinition;
extern zm::ClassRecord SharedListPoolDefinition;

// (element), no result.
template <class T> class ElementAction : public System::MulticastDelegate
{
    ZM_GENERIC_CLASS(ElementAction, System::MulticastDelegate, ElementActionDefinition, T)
    ZM_DESCRIBE
    ZM_END_DESCRIBE
};

// The error PutBack logs; one text for every pool.
System::String* ElementOnTopMessage();

template <class T> class ElementPool : public System::Object
{
    ZM_GENERIC_CLASS(ElementPool, System::Object, ElementPoolDefinition, T)
public:
    System::Collections::Generic::Stack<T>* freeElements;
    ElementAction<T>* takeAction;
    ElementAction<T>* putBackAction;
    int32_t createdCount;

    void ctor(ElementAction<T>* take, ElementAction<T>* putBack)
    {
        freeElements = zm::New<System::Collections::Generic::Stack<T>>();
        freeElements->ctor();
        takeAction = take;
        putBackAction = putBack;
    }
    int32_t get_countInactive() { return zm::NotNull(freeElements)->get_Count(); }
    int32_t get_countActive() { return createdCount - get_countInactive(); }

    T Take()
    {
        T element;
        if (zm::NotNull(freeElements)->get_Count() > 0)
            element = freeElements->Pop();
        else
        {
            element = MakeElement();
            ++createdCount;
        }
        if (takeAction != nullptr)
            InvokeDelegateChain<void>(takeAction, element);
        return element;
    }

    void PutBack(T element)
    {
        if (zm::NotNull(freeElements)->get_Count() > 0 && freeElements->Peek() == element)
            Debug::LogError(ElementOnTopMessage());
        if (putBackAction != nullptr)
            InvokeDelegateChain<void>(putBackAction, element);
        freeElements->Push(element);
    }

    ZM_DESCRIBE
        ZM_FIELD(freeElements, zm::FieldAttr::Private)
        ZM_FIELD(takeAction, zm::FieldAttr::Private)
        ZM_FIELD(putBackAction, zm::FieldAttr::Private)
        ZM_FIELD(createdCount, zm::FieldAttr::Private)
        ZM_CTOR(ctor)
        ZM_PROPERTY_GET(countInactive, zm::MethodAttr::Public)
        ZM_PROPERTY_GET(countActive, zm::MethodAttr::Public)
        ZM_METHOD(Take, zm::MethodAttr::Public)
        ZM_METHOD(PutBack, zm::MethodAttr::Public)
    ZM_END_DESCRIBE

private:
    // A new element through its parameterless constructor.
    static T MakeElement()
    {
        static_assert(std::is_pointer_v<T>, "pooled elements are objects");
        System::Object* made = zm::NewObject(zm::ClassOf<T>());
        System::Exception* exception = nullptr;
        zm::RunDefaultConstructor(made, &exception);
        if (exception)
            zm::Raise(exception);
        return static_cast<T>(made);
    }
};

template <class T> class SharedListPool : public System::Object
{
    ZM_GENERIC_CLASS(SharedListPool, System::Object, SharedListPoolDefinition, T)
public:
    using ListOfT = System::Collections::Generic::List<T>;
    static inline ElementPool<ListOfT*>* pool;
    static inline ElementAction<ListOfT*>* clearAction;

    static void ClassConstructor()
    {
        const zm::MethodRecord* clear = zm::FindMethod(StaticClass(), "ClearList", 1);
        clearAction = static_cast<ElementAction<ListOfT*>*>(
            zm::NewDelegate(ElementAction<ListOfT*>::StaticClass(), nullptr, clear));
        pool = zm::New<ElementPool<ListOfT*>>();
        pool->ctor(nullptr, clearAction);
    }
    static ListOfT* TakeList()
    {
        zm::EnsureClassConstructed(StaticClass());
        return zm::NotNull(pool)->Take();
    }
    static void PutBackList(ListOfT* list)
    {
        zm::EnsureClassConstructed(StaticClass());
        zm::NotNull(pool)->PutBack(list);
    }
    static void ClearList(ListOfT* list) { zm::NotNull(list)->Clear(); }

    ZM_DESCRIBE
        ZM_STATIC_FIELD(pool, zm::FieldAttr::Private)
        ZM_STATIC_FIELD(clearAction, zm::FieldAttr::Private)
        ZM_CCTOR(ClassConstructor)
        ZM_METHOD(TakeList, zm::MethodAttr::Public)
        ZM_METHOD(PutBackList, zm::MethodAttr::Public)
        ZM_METHOD(ClearList, zm::MethodAttr::Private)
    ZM_END_DESCRIBE
};
} // namespace ZentuEngine::UI
