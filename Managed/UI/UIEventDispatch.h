#pragma once
// How the UI runs an event: the handlers of a game object are its components that implement the
// event's handler interface T and, when they are behaviours, are active and enabled. Each is called
// through a HandlerCall<T>; an element that is no T and an exception from a handler are logged and the
// other handlers still run.
//
// The handler lists come from a pool and the component lists from the shared list pool, so a dispatch
// allocates nothing once the pools hold enough lists; a nested dispatch from inside a handler takes
// lists of its own. Main thread only.
#include "Managed/UI/ElementPool.h"
#include "Managed/ZentuEngine/Component.h"
#include "Managed/ZentuEngine/GameObject.h"
#include "Managed/ZentuEngine/Transform.h"

namespace ZentuEngine::UI
{
extern zm::ClassRecord HandlerCallDefinition;

// The base of every event-handler interface of the UI: the element type of the handler lists (held
// as System::Object*, as interface references are).
struct IUIEventHandler
{
    ZM_INTERFACE(IUIEventHandler)
};

// Calls one event method of a handler of interface T: (handler, event data), no result.
template <class T> class HandlerCall : public System::MulticastDelegate
{
    ZM_GENERIC_CLASS(HandlerCall, System::MulticastDelegate, HandlerCallDefinition, T)
    ZM_DESCRIBE
    ZM_END_DESCRIBE
};

class UIEventDispatch : public System::Object
{
    ZM_CLASS(UIEventDispatch, System::Object)
public:
    using HandlerList = System::Collections::Generic::List<System::Object*>;
    static ElementPool<HandlerList*>* handlerListPool;
    static ElementAction<HandlerList*>* clearHandlerList;

    static void ClassConstructor();
    static void ClearHandlerList(HandlerList* list) { zm::NotNull(list)->Clear(); }

    // Calls every eligible handler of the target; true when it had at least one.
    template <class T> static bool DispatchToHandlers(GameObject* target, System::Object* eventData, HandlerCall<T>* call)
    {
        HandlerList* handlers = TakeHandlerList();
        CollectHandlers<T>(target, handlers);
        for (int32_t i = 0; i < handlers->get_Count(); ++i)
        {
            System::Object* handler = nullptr;
            try
            {
                handler = CheckedHandler(handlers->get_Item(i), zm::ClassOf<T>());
            }
            catch (const zm::ManagedException& raised)
            {
                LogNotAHandler(zm::ClassOf<T>(), handlers->get_Item(i), raised.Exception());
                continue;
            }
            try
            {
                InvokeDelegateChain<void>(zm::NotNull(call), handler, eventData);
            }
            catch (const zm::ManagedException& raised)
            {
                Debug::LogException(raised.Exception());
            }
        }
        int32_t count = handlers->get_Count();
        handlerListPool->PutBack(handlers);
        return count > 0;
    }

    // Appends the eligible handlers of the game object (its own components, in order) behind what the
    // list holds. ArgumentException for a null list, before anything else; nothing for a null,
    // destroyed or inactive game object.
    template <class T> static void CollectHandlers(GameObject* gameObject, HandlerList* handlers)
    {
        if (handlers == nullptr)
            RaiseNoHandlerList();
        if (ZentuEngine::Object::Equal(gameObject, nullptr) || !gameObject->get_activeInHierarchy())
            return;
        auto* components = SharedListPool<Component*>::TakeList();
        gameObject->GetComponents<Component>(components);
        for (int32_t i = 0; i < components->get_Count(); ++i)
        {
            zm::EnsureClassConstructed(StaticClass());
            Component* component = components->get_Item(i);
            if (IsHandlerEligible<T>(component))
                handlers->Add(component);
        }
        SharedListPool<Component*>::PutBackList(components);
    }

    // A T that is either no behaviour or an active and enabled one.
    template <class T> static bool IsHandlerEligible(Component* component)
    {
        return IsEligible(component, zm::ClassOf<T>());
    }

    // The root, or its nearest ancestor, that has an eligible handler of T; null when none has.
    template <class T> static GameObject* FindHandlerObject(GameObject* root)
    {
        if (ZentuEngine::Object::Equal(root, nullptr))
            return nullptr;
        for (Transform* transform = root->get_transform(); ZentuEngine::Object::NotEqual(transform, nullptr);
             transform = transform->get_parent())
        {
            zm::EnsureClassConstructed(StaticClass());
            if (HasHandlers<T>(transform->get_gameObject()))
                return transform->get_gameObject();
        }
        return nullptr;
    }

    template <class T> static bool HasHandlers(GameObject* gameObject)
    {
        HandlerList* handlers = TakeHandlerList();
        CollectHandlers<T>(gameObject, handlers);
        int32_t count = handlers->get_Count();
        handlerListPool->PutBack(handlers);
        return count != 0;
    }

private:
    static HandlerList* TakeHandlerList();
    // The element when it is an instance of the handler class (null passes); InvalidCastException
    // otherwise.
    static System::Object* CheckedHandler(System::Object* element, zm::ClassRecord* handlerClass);
    static void LogNotAHandler(zm::ClassRecord* handlerClass, System::Object* element, System::Exception* cause);
    [[noreturn]] static void RaiseNoHandlerList();
    static bool IsEligible(Component* component, zm::ClassRecord* handlerClass);
};
} // namespace ZentuEngine::UI
