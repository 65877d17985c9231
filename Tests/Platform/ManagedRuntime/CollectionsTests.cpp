// The core library's collections and delegates.
#include <gtest/gtest.h>

#include <string>

#include "Platform/ManagedRuntime/Boxing.h"
#include "Platform/ManagedRuntime/CoreLibrary.h"
#include "Platform/ManagedRuntime/Delegate.h"
#include "Platform/ManagedRuntime/Exception.h"
#include "Platform/ManagedRuntime/Stack.h"
#include "Tests/Platform/ManagedRuntime/TestClasses.h"

using namespace zm;
using System::Collections::Generic::Dictionary;
using System::Collections::Generic::List;

namespace
{
// Runs the call and gives the class name, without its namespace, of the managed exception it
// raised, or "" when it raised none. A C++ exception of another type passes through and fails the
// test.
template <class F>
std::string RaisedClass(F&& call)
{
    try
    {
        call();
    }
    catch (const ManagedException& exception)
    {
        return exception.Exception()->GetClass()->name;
    }
    return "";
}

// New runs no constructor, so the default one is called through its method record, with null for
// the arguments it does not have. The record is not checked: T must have a default constructor.
template <class T>
T* Constructed()
{
    T* object = New<T>();
    const MethodRecord* ctor = DefaultConstructor(ClassOf<T>());
    ctor->invoker(ctor, object, nullptr);
    return object;
}
} // namespace

TEST(ManagedList, AddInsertRemoveAndTheVersion)
{
    auto* list = Constructed<List<int32_t>>();
    ASSERT_NE(list->_items, nullptr);
    EXPECT_EQ(list->get_Count(), 0);
    int32_t version = list->_version;
    for (int32_t i = 0; i < 10; ++i)
        list->Add(i * 10);
    EXPECT_EQ(list->get_Count(), 10);
    EXPECT_GE(list->get_Capacity(), 10);
    // Each Add raises the version by exactly one, also when the items have to move to a larger
    // array.
    EXPECT_EQ(list->_version, version + 10);
    EXPECT_EQ(list->get_Item(9), 90);

    // The insertion moves everything up by one, so index 5 now holds 40, and that is what goes.
    // Removing 90 by value takes the last item, and 12345 is not found and changes nothing. Eleven
    // items less two leave nine.
    list->Insert(0, -1);
    list->RemoveAt(5);
    EXPECT_TRUE(list->Remove(90));
    EXPECT_FALSE(list->Remove(12345));
    const int32_t expected[] = {-1, 0, 10, 20, 30, 50, 60, 70, 80};
    ASSERT_EQ(list->get_Count(), 9);
    for (int32_t i = 0; i < 9; ++i)
        EXPECT_EQ(list->get_Item(i), expected[i]);
    EXPECT_EQ(list->IndexOf(50), 5);
    EXPECT_TRUE(list->Contains(-1));

    // The layout the bridge writes directly.
    char* raw = reinterpret_cast<char*>(list);
    // The items pointer sits 16 bytes into the object and the count 8 bytes further, which holds
    // for 64-bit pointers. Moving or adding a field before them breaks whoever writes by offset.
    EXPECT_EQ(*reinterpret_cast<Array<int32_t>**>(raw + 16), list->_items);
    EXPECT_EQ(*reinterpret_cast<int32_t*>(raw + 24), 9);

    Array<int32_t>* copy = list->ToArray();
    // The copy is as long as the count, not the capacity.
    EXPECT_EQ(copy->Length(), 9);
    EXPECT_EQ((*copy)[8], 80);
    list->Clear();
    EXPECT_EQ(list->get_Count(), 0);

    // The list is empty here, so index 0 is already out of range, and an insertion at 2 would
    // leave a gap.
    EXPECT_EQ(RaisedClass([&] { list->get_Item(0); }), "ArgumentOutOfRangeException");
    EXPECT_EQ(RaisedClass([&] { list->Insert(2, 1); }), "ArgumentOutOfRangeException");
    EXPECT_EQ(RaisedClass([&] { list->RemoveAt(-1); }), "ArgumentOutOfRangeException");
    EXPECT_EQ(RaisedClass([&] { list->set_Capacity(-1); }), "ArgumentOutOfRangeException");
}

TEST(ManagedList, ReferenceItemsCompareByEqualsAndRawListsWork)
{
    // A list made raw (zeroed, no constructor), as the serialization code makes them, still grows.
    auto* names = New<List<System::String*>>();
    names->Add(NewString("kelp"));
    names->Add(NewString("reef"));
    // The string searched for is a new object, so only a comparison by content can find it at 1.
    EXPECT_EQ(names->IndexOf(NewString("reef")), 1);
    // Null is a legal thing to look for: absent at first, then found at 2 once a null has been
    // added.
    EXPECT_EQ(names->IndexOf(nullptr), -1);
    names->Add(nullptr);
    EXPECT_EQ(names->IndexOf(nullptr), 2);

    auto* objects = Constructed<System::Collections::ArrayList>();
    objects->Add(NewString("a"));
    EXPECT_EQ(objects->get_Count(), 1);
    // The untyped list has a class record of its own directly below Object, whatever C++ type it
    // is built on, and a lookup by name must give that same record.
    EXPECT_EQ(objects->GetClass()->parent, ClassOf<System::Object>());
    EXPECT_EQ(objects->GetClass(), FindClass(CoreImage(), "System.Collections", "ArrayList"));
}

TEST(ManagedDictionary, AddFindRemoveAndGrow)
{
    auto* map = Constructed<Dictionary<System::String*, int32_t>>();
    // A thousand additions force the table to grow while it is in use, and the lookups after it
    // show that no entry was lost on the way. Each lookup makes its key anew.
    for (int32_t i = 0; i < 1000; ++i)
        map->Add(NewString(std::to_string(i).c_str()), i);
    EXPECT_EQ(map->get_Count(), 1000);
    // Keys match by content, not identity.
    for (int32_t i = 0; i < 1000; i += 37)
        EXPECT_EQ(map->get_Item(NewString(std::to_string(i).c_str())), i);
    for (int32_t i = 0; i < 1000; i += 2)
        EXPECT_TRUE(map->Remove(NewString(std::to_string(i).c_str())));
    // The even keys are gone, "0" among them, so a second removal reports false and 500 odd keys
    // remain.
    EXPECT_FALSE(map->Remove(NewString("0")));
    EXPECT_EQ(map->get_Count(), 500);
    int32_t value = -1;
    EXPECT_FALSE(map->TryGetValue(NewString("10"), value));
    // A miss overwrites the output with the default value, so the -1 does not survive.
    EXPECT_EQ(value, 0);
    EXPECT_TRUE(map->TryGetValue(NewString("11"), value));
    EXPECT_EQ(value, 11);
    // Freed entries are reused before the map grows.
    for (int32_t i = 0; i < 1000; i += 2)
        map->set_Item(NewString(std::to_string(i).c_str()), -i);
    // set_Item adds a key that is missing: 500 odd keys and 500 even ones put back make 1000. For
    // a key that exists, as "998" below, it replaces the value and the count stays.
    EXPECT_EQ(map->get_Count(), 1000);
    EXPECT_EQ(map->get_Item(NewString("998")), -998);
    map->set_Item(NewString("998"), 5);
    EXPECT_EQ(map->get_Item(NewString("998")), 5);
    EXPECT_EQ(map->get_Count(), 1000);
    map->Clear();
    EXPECT_EQ(map->get_Count(), 0);
    EXPECT_FALSE(map->ContainsKey(NewString("1")));
}

TEST(ManagedDictionary, Errors)
{
    auto* map = Constructed<Dictionary<System::String*, int32_t>>();
    map->Add(NewString("k"), 1);
    // Add refuses a key that exists, unlike set_Item, and leaves the old value alone, as the last
    // lookup on this map shows.
    EXPECT_EQ(RaisedClass([&] { map->Add(NewString("k"), 2); }), "ArgumentException");
    EXPECT_EQ(RaisedClass([&] { map->get_Item(NewString("missing")); }), "KeyNotFoundException");
    EXPECT_EQ(RaisedClass([&] { map->Add(nullptr, 2); }), "ArgumentNullException");
    EXPECT_EQ(RaisedClass([&] { map->ContainsKey(nullptr); }), "ArgumentNullException");
    EXPECT_EQ(map->get_Item(NewString("k")), 1);

    auto* table = Constructed<System::Collections::Hashtable>();
    // The key and the boxes used for the lookups are separate objects, so the table has to compare
    // the boxed numbers. A missing key gives null here, where the typed dictionary raises
    // KeyNotFoundException.
    System::Object* key = Box<int32_t>(4);
    table->set_Item(key, NewString("four"));
    EXPECT_EQ(ToUTF8(static_cast<System::String*>(table->get_Item(Box<int32_t>(4)))), "four");
    EXPECT_EQ(table->get_Item(Box<int32_t>(5)), nullptr);
}

TEST(ManagedDelegates, CombineAndRemoveKeepCallOrder)
{
    const MethodRecord* fire = FindMethod(Harpoon::StaticClass(), "Fire", 0);
    Harpoon* a = New<Harpoon>();
    Harpoon* b = New<Harpoon>();
    ClassRecord* eventClass = HarpoonEvent::StaticClass();
    System::Delegate* first = NewDelegate(eventClass, a, fire);
    System::Delegate* second = NewDelegate(eventClass, b, fire);
    EXPECT_EQ(first->get_Target(), a);

    System::Delegate* both = System::Delegate::Combine(first, second);
    auto* list = static_cast<System::MulticastDelegate*>(both)->GetInvocationList();
    ASSERT_EQ(list->Length(), 2);
    EXPECT_EQ((*list)[0], first);
    EXPECT_EQ((*list)[1], second);
    // Combining with null returns the other delegate itself, not a copy.
    EXPECT_EQ(System::Delegate::Combine(nullptr, first), first);

    // The call list is now a, b, a. The delegate to remove is a new object with the same target
    // and method, so the match goes by those. Taking the last one leaves a, b; taking the first
    // would leave b, a, which does not equal both.
    System::Delegate* three = System::Delegate::Combine(both, first);
    System::Delegate* removed = System::Delegate::Remove(three, NewDelegate(eventClass, a, fire));
    EXPECT_TRUE(removed->Equals(both)); // the last occurrence goes
    // Removing the only entry gives null rather than a delegate with an empty list; removing one
    // that is not there gives back the same delegate.
    EXPECT_EQ(System::Delegate::Remove(first, first), nullptr);
    EXPECT_EQ(System::Delegate::Remove(first, second), first);

    // Fire is an instance method and cannot be bound without a target; a null method is refused
    // with a different exception.
    EXPECT_EQ(RaisedClass([&] { NewDelegate(eventClass, nullptr, fire); }), "ArgumentException");
    EXPECT_EQ(RaisedClass([&] { NewDelegate(eventClass, a, nullptr); }), "ArgumentNullException");
}

TEST(ManagedStack, LastInFirstOutAndTheVersion)
{
    auto* stack = Constructed<System::Collections::Generic::Stack<int32_t>>();
    for (int32_t i = 1; i <= 9; ++i) // past the first two growths
        stack->Push(i);
    EXPECT_EQ(9, stack->get_Count());
    EXPECT_EQ(9, stack->Peek());
    EXPECT_TRUE(stack->Contains(1));
    int32_t version = stack->_version;
    EXPECT_EQ(9, stack->Pop());
    EXPECT_EQ(8, stack->Pop());
    EXPECT_EQ(7, stack->get_Count());
    // Each of the two pops raises the version by one, so a change that only shrinks the stack
    // still shows.
    EXPECT_EQ(version + 2, stack->_version);
    stack->Clear();
    EXPECT_EQ(0, stack->get_Count());
    EXPECT_FALSE(stack->Contains(1));
    // An empty stack raises for both calls instead of returning a default value.
    EXPECT_EQ("InvalidOperationException", RaisedClass([&] { stack->Peek(); }));
    EXPECT_EQ("InvalidOperationException", RaisedClass([&] { stack->Pop(); }));
}

TEST(ManagedStack, PoppedSlotsLetGoOfTheirObjectsAndTheUntypedStackHasItsOwnClass)
{
    auto* stack = Constructed<System::Collections::Stack>();
    EXPECT_EQ(stack->GetClass(), FindClass(CoreImage(), "System.Collections", "Stack"));
    EXPECT_EQ(ClassOf<System::Object>(), stack->GetClass()->parent);
    System::String* item = NewString("kelp");
    stack->Push(item);
    stack->Push(item);
    EXPECT_EQ(item, stack->Pop());
    // Pop must clear the slot it leaves, or the array would go on holding the object for the
    // collector. The same string is in slot 0 as well, which Peek still returns.
    EXPECT_EQ(nullptr, stack->_array->Data()[1]);
    EXPECT_EQ(item, stack->Peek());
}
