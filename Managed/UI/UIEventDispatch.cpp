/*
 * Holds the part of event dispatch that needs no template argument; the header's templates call it
 * with the class record of T. A dispatch takes a pooled list, fills it with the components that
 * pass IsEligible, and tests each element again with CheckedHandler just before the call. A failed
 * test is logged and the loop goes on. The pool is static and shared, so the class constructor has
 * to run before a list is taken.
 */
#include "Managed/UI/UIEventDispatch.h"

#include <memory>

#include "Managed/ZentuEngine/ManagedChecks.h"

namespace ZentuEngine::UI
{
ZM_DEFINE_GENERIC(HandlerCallDefinition, UIImage, "ZentuEngine.UI", "HandlerCall`1", System::MulticastDelegate);

namespace
{
struct FreeRuntimeText
{
    void operator()(char* text) const { zm::FreeRuntimeText(text); }
};
using RuntimeText = std::unique_ptr<char, FreeRuntimeText>;
} // namespace

ElementPool<UIEventDispatch::HandlerList*>* UIEventDispatch::handlerListPool;
ElementAction<UIEventDispatch::HandlerList*>* UIEventDispatch::clearHandlerList;

void UIEventDispatch::ClassConstructor()
{
    // The delegate has to exist before the pool is constructed with it. The method is found by
    // name and parameter count, so a rename of ClearHandlerList must also reach this string.
    clearHandlerList = static_cast<ElementAction<HandlerList*>*>(zm::NewDelegate(
        ElementAction<HandlerList*>::StaticClass(), nullptr, zm::FindMethod(StaticClass(), "ClearHandlerList", 1)));
    handlerListPool = zm::New<ElementPool<HandlerList*>>();
    handlerListPool->ctor(nullptr, clearHandlerList);
}

UIEventDispatch::HandlerList* UIEventDispatch::TakeHandlerList()
{
    // The pool is created by ClassConstructor; the header's PutBack calls rely on this step having
    // come first.
    zm::EnsureClassConstructed(StaticClass());
    return zm::NotNull(handlerListPool)->Take();
}

System::Object* UIEventDispatch::CheckedHandler(System::Object* element, zm::ClassRecord* handlerClass)
{
    if (element != nullptr && !zm::IsSubclassOf(element->GetClass(), handlerClass))
        RaiseInvalidCast(element->GetClass(), handlerClass);
    return element;
}

void UIEventDispatch::LogNotAHandler(zm::ClassRecord* handlerClass, System::Object* element, System::Exception* cause)
{
    // RuntimeText releases both names on leaving the function, also when a later call throws.
    RuntimeText handlerName(zm::TypeFullName(zm::ClassType(handlerClass)));
    RuntimeText elementName(zm::TypeFullName(zm::ClassType(zm::NotNull(element)->GetClass())));
    std::string message = std::string("The event handler list held a ") + elementName.get() +
                          ", which does not implement " + handlerName.get() + ".";
    auto* exception = zm::New<System::Exception>();
    exception->ctor(zm::NewString(message.c_str()), cause);
    Debug::LogException(exception);
}

void UIEventDispatch::RaiseNoHandlerList()
{
    zm::RaiseException("System", "ArgumentException",
                       "A list to collect the event handlers into is needed.\nParameter name: handlers");
}

bool UIEventDispatch::IsEligible(Component* component, zm::ClassRecord* handlerClass)
{
    if (component == nullptr || !zm::IsSubclassOf(component->GetClass(), handlerClass))
        return false;
    // The engine's own inequality comes first, so a behaviour that compares equal to null is not
    // asked for its state; it is accepted like a component that is no behaviour.
    if (zm::IsSubclassOf(component->GetClass(), Behaviour::StaticClass(), false) && ZentuEngine::Object::NotEqual(component, nullptr))
        return static_cast<Behaviour*>(component)->get_isActiveAndEnabled();
    return true;
}
} // namespace ZentuEngine::UI

ZM_BEGIN_INTERFACE(ZentuEngine::UI::IUIEventHandler, UIImage, "ZentuEngine.UI", "IUIEventHandler")
ZM_END_CLASS()

ZM_BEGIN_CLASS(ZentuEngine::UI::UIEventDispatch, UIImage, "ZentuEngine.UI", "UIEventDispatch")
ZM_STATIC_FIELD(handlerListPool, zm::FieldAttr::Private)
ZM_STATIC_FIELD(clearHandlerList, zm::FieldAttr::Private)
ZM_CCTOR(ClassConstructor)
ZM_METHOD(ClearHandlerList, zm::MethodAttr::Private)
ZM_END_CLASS()
