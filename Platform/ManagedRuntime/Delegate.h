#pragma once
// Delegates: a method bound to its target (null for static methods). A multicast delegate keeps its
// delegates in an invocation list; combining and removing make new delegates, as delegates are
// immutable. Calling a delegate is an invocation of its method (the execution services).
#include "Platform/ManagedRuntime/Array.h"
#include "Platform/ManagedRuntime/Boxing.h"
#include "Platform/ManagedRuntime/Registration.h"

namespace System
{
class Delegate : public Object
{
    ZM_CLASS(Delegate, Object)
public:
    Object* m_target;
    const zm::MethodRecord* method; // a record, not a managed reference: not listed as a field

    Object* get_Target() { return m_target; }
    // Same method and target.
    bool Equals(Object* other) override;
    int32_t GetHashCode() override;
    // a then b; either may be null. Both must be of one class (ArgumentException otherwise).
    static Delegate* Combine(Delegate* a, Delegate* b);
    // source without the last occurrence of value's invocation list; null when nothing remains.
    static Delegate* Remove(Delegate* source, Delegate* value);
};

class MulticastDelegate : public Delegate
{
    ZM_CLASS(MulticastDelegate, Delegate)
public:
    zm::Array<Delegate*>* invocationList; // null for a single delegate

    // The delegates in call order: this one alone when it has no list.
    zm::Array<Delegate*>* GetInvocationList();
};
} // namespace System

namespace zm
{
// A new delegate of the delegate class bound to the method and target. ArgumentException when an
// instance method gets no target.
System::Delegate* NewDelegate(ClassRecord* delegateClass, System::Object* target, const MethodRecord* method);
// A delegate of the class that calls a native function: the class's static method "NativeCall" is
// bound with the function's address (a boxed IntPtr) as its first argument, and turns the managed
// arguments into native ones around the call. ArgumentException for a class without that method.
System::Delegate* NewDelegateForNativeFunction(ClassRecord* delegateClass, void* function);
// The native function of such a delegate's first argument.
inline void* NativeFunctionOf(System::Object* boxedFunction)
{
    return *static_cast<void**>(UnboxAddress(boxedFunction, PrimitiveClass<void*>()));
}
} // namespace zm
