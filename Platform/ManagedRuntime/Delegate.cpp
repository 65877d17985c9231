/*
 * Creates delegates, joins and splits them, and compares them. A combined delegate carries a flat
 * invocationList of single delegates; Combine and Remove work out a new sequence and pass it to
 * FromParts, leaving their arguments unchanged. Parts are matched by target and method, not by the
 * delegate's own address. NewDelegate checks a pair of target and method, and
 * NewDelegateForNativeFunction builds on it to wrap a plain function pointer.
 */
#include "Platform/ManagedRuntime/Delegate.h"

#include <cstring>

#include "Platform/ManagedRuntime/CoreLibrary.h"

namespace System
{
namespace
{
// The single delegates of d in call order, as a C++ view over either its list or d itself.
struct Parts
{
    Delegate* const* items;
    int32_t count;
    Delegate* single;
};

Parts PartsOf(Delegate* delegate)
{
    Parts parts{nullptr, 0, delegate};
    MulticastDelegate* multicast = zm::IsSubclassOf(delegate->GetClass(), MulticastDelegate::StaticClass(), false)
                                       ? static_cast<MulticastDelegate*>(delegate)
                                       : nullptr;
    // A multicast delegate without a list stands for one call, its own.
    if (multicast && multicast->invocationList)
    {
        parts.items = multicast->invocationList->Data();
        parts.count = multicast->invocationList->Length();
    }
    else
    {
        parts.items = &parts.single;
        parts.count = 1;
    }
    return parts;
}

// A delegate of the class with the given parts: the part itself when there is one.
Delegate* FromParts(zm::ClassRecord* klass, Delegate* const* items, int32_t count)
{
    if (count == 0)
        return nullptr;
    // A single part is returned as it is, so a list made here holds at least two entries.
    if (count == 1)
        return items[0];
    if (!zm::IsSubclassOf(klass, MulticastDelegate::StaticClass(), false))
        zm::RaiseException("System", "ArgumentException", "Only multicast delegates can be combined.");
    auto* list = zm::Array<Delegate*>::New(count);
    std::memcpy(static_cast<void*>(list->Data()), items, sizeof(Delegate*) * static_cast<size_t>(count));
    MulticastDelegate* result = static_cast<MulticastDelegate*>(zm::NewObject(klass));
    // The combined delegate repeats the target and method of its last part, and GetHashCode relies
    // on that.
    result->m_target = items[count - 1]->m_target;
    result->method = items[count - 1]->method;
    result->invocationList = list;
    return result;
}
} // namespace

bool Delegate::Equals(Object* other)
{
    if (other == nullptr || other->GetClass() != GetClass())
        return false;
    Delegate* delegate = static_cast<Delegate*>(other);
    Parts mine = PartsOf(this);
    Parts theirs = PartsOf(delegate);
    if (mine.count != theirs.count)
        return false;
    for (int32_t i = 0; i < mine.count; ++i)
    {
        // Targets are compared by address and order counts, so A+B differs from B+A.
        if (mine.items[i]->m_target != theirs.items[i]->m_target || mine.items[i]->method != theirs.items[i]->method)
            return false;
    }
    return true;
}

int32_t Delegate::GetHashCode()
{
    // For a combined delegate these are the last part's fields. Equal delegates agree in that part
    // and so hash alike, while A+B and C+B collide, which a hash may do. An address can serve as a
    // hash because the collector does not move objects.
    uintptr_t bits = reinterpret_cast<uintptr_t>(method) ^ (reinterpret_cast<uintptr_t>(m_target) >> 4);
    return static_cast<int32_t>(bits ^ (bits >> 32));
}

Delegate* Delegate::Combine(Delegate* a, Delegate* b)
{
    if (a == nullptr)
        return b;
    if (b == nullptr)
        return a;
    if (a->GetClass() != b->GetClass())
        zm::RaiseException("System", "ArgumentException", "Delegates must be of the same type.");
    Parts first = PartsOf(a);
    Parts second = PartsOf(b);
    // Joining A+B with C+D gives four entries, not a list within a list.
    int32_t count = first.count + second.count;
    auto* items = zm::Array<Delegate*>::New(count);
    std::memcpy(static_cast<void*>(items->Data()), first.items, sizeof(Delegate*) * static_cast<size_t>(first.count));
    std::memcpy(static_cast<void*>(items->Data() + first.count), second.items,
                sizeof(Delegate*) * static_cast<size_t>(second.count));
    return FromParts(a->GetClass(), items->Data(), count);
}

// The search runs from the end: A+B+A+B minus A+B tries start 2 first, matches, and leaves A+B.
// Without a match, or when value has more parts than source, source itself comes back.
Delegate* Delegate::Remove(Delegate* source, Delegate* value)
{
    if (source == nullptr || value == nullptr)
        return source;
    Parts whole = PartsOf(source);
    Parts removed = PartsOf(value);
    // The last occurrence of the removed sequence goes.
    for (int32_t start = whole.count - removed.count; start >= 0; --start)
    {
        bool matches = true;
        for (int32_t i = 0; i < removed.count && matches; ++i)
        {
            Delegate* a = whole.items[start + i];
            Delegate* b = removed.items[i];
            matches = a->m_target == b->m_target && a->method == b->method;
        }
        if (!matches)
            continue;
        int32_t count = whole.count - removed.count;
        // An empty chain is represented by null, not by a delegate without parts.
        if (count == 0)
            return nullptr;
        auto* items = zm::Array<Delegate*>::New(count);
        std::memcpy(static_cast<void*>(items->Data()), whole.items, sizeof(Delegate*) * static_cast<size_t>(start));
        // Closes the gap: with 5 parts and 2 removed at start 1, the first copy moves part 0 and
        // this one moves parts 3 and 4 to positions 1 and 2.
        std::memcpy(static_cast<void*>(items->Data() + start), whole.items + start + removed.count,
                    sizeof(Delegate*) * static_cast<size_t>(whole.count - start - removed.count));
        return FromParts(source->GetClass(), items->Data(), count);
    }
    return source;
}

zm::Array<Delegate*>* MulticastDelegate::GetInvocationList()
{
    if (invocationList)
    {
        // A copy, so that a caller writing to the array cannot alter this delegate.
        auto* copy = zm::Array<Delegate*>::New(invocationList->Length());
        std::memcpy(static_cast<void*>(copy->Data()), invocationList->Data(),
                    sizeof(Delegate*) * static_cast<size_t>(invocationList->Length()));
        return copy;
    }
    auto* single = zm::Array<Delegate*>::New(1);
    single->Data()[0] = this;
    return single;
}

// method stays out of the field list: it points to a native MethodRecord, not to a managed object.
ZM_BEGIN_CLASS(Delegate, CoreLibraryImage, "System", "Delegate")
    ZM_ABSTRACT()
    ZM_SERIALIZABLE()
    ZM_FIELD(m_target, zm::FieldAttr::Assembly)
    ZM_PROPERTY_GET(Target, zm::MethodAttr::Public)
    ZM_METHOD(Equals, zm::MethodAttr::Public | zm::MethodAttr::Virtual)
    ZM_METHOD(GetHashCode, zm::MethodAttr::Public | zm::MethodAttr::Virtual)
    ZM_METHOD(Combine, zm::MethodAttr::Public)
    ZM_METHOD(Remove, zm::MethodAttr::Public)
ZM_END_CLASS()

ZM_BEGIN_CLASS(MulticastDelegate, CoreLibraryImage, "System", "MulticastDelegate")
    ZM_ABSTRACT()
    ZM_SERIALIZABLE()
    ZM_FIELD(invocationList, zm::FieldAttr::Private)
    ZM_METHOD(GetInvocationList, zm::MethodAttr::Public)
ZM_END_CLASS()
} // namespace System

namespace zm
{
System::Delegate* NewDelegate(ClassRecord* delegateClass, System::Object* target, const MethodRecord* method)
{
    if (method == nullptr)
        RaiseException("System", "ArgumentNullException", "method");
    // A static method may still have a target; NewDelegateForNativeFunction depends on this.
    if (!IsStatic(method) && target == nullptr)
        RaiseException("System", "ArgumentException", "Delegate to an instance method cannot have null 'this'.");
    System::Delegate* delegate = static_cast<System::Delegate*>(NewObject(delegateClass));
    delegate->m_target = target;
    delegate->method = method;
    return delegate;
}

// The delegate class must bring a static method named NativeCall; the first one found becomes the
// method, and the function pointer travels as a boxed IntPtr in the target.
System::Delegate* NewDelegateForNativeFunction(ClassRecord* delegateClass, void* function)
{
    const MethodRecord* nativeCall = nullptr;
    for (uint32_t i = 0; i < delegateClass->methodCount && nativeCall == nullptr; ++i)
    {
        const MethodRecord& method = delegateClass->methods[i];
        if (IsStatic(&method) && std::strcmp(method.name, "NativeCall") == 0)
            nativeCall = &method;
    }
    if (nativeCall == nullptr)
        RaiseException("System", "ArgumentException", "The delegate type %s has no native-call form.", delegateClass->name);
    // BoxValue copies from an address, hence &function: the box holds the pointer itself, not what
    // it points to.
    return NewDelegate(delegateClass, BoxValue(PrimitiveClass<void*>(), &function), nativeCall);
}
} // namespace zm
