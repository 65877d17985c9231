/*
 * Checks the native scripting API against managed test classes and core library types: method
 * search, strings, arrays, class and field queries, and the raising of exceptions. The tests call
 * the API directly and compare class, method and field records by pointer, so identity matters as
 * well as content. Exception tests pass a lambda through a helper that turns a thrown managed
 * exception into a pointer, then compare its qualified class name and message. The last test
 * temporarily changes a global manager slot, which it must put back for whatever runs later.
 */
#include <gtest/gtest.h>

#include <string>

#include "Managed/ZentuEngine/Attributes.h"
#include "Platform/ManagedRuntime/CoreLibrary.h"
#include "Runtime/Core/Memory/Memory.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingManager.h"
#include "Runtime/Objects/ManagerSlots.h"
#include "Tests/Runtime/Mono/MonoTestEnvironment.h"
#include "Tests/Runtime/Mono/MonoTestScripts.h"

namespace
{
// Runs the callable and returns the managed exception it threw, or null if it returned normally.
// Only zm::ManagedException is caught; a C++ exception of another type passes through to the test
// framework.
template <class Raise> System::Exception* Raised(Raise&& raise)
{
    try
    {
        raise();
    }
    catch (const zm::ManagedException& raised)
    {
        return raised.Exception();
    }
    return nullptr;
}

// Joins namespace and name with a dot, as in "System.FormatException". The pointer is dereferenced
// unchecked, so callers assert that it is not null first.
std::string ClassName(System::Exception* exception)
{
    return std::string(exception->GetClass()->namespaze) + "." + exception->GetClass()->name;
}
} // namespace

TEST(ScriptingMethodSearch, FlagsSelectWhatCounts)
{
    zm::ClassRecord* deep = TestDeepDiver::StaticClass();
    zm::ClassRecord* diver = TestDiver::StaticClass();
    struct Case
    {
        const char* name;
        // Parameter count to match; -1 accepts any count. Update is found with -1 and 0 but not
        // with 1.
        int count;
        int flags;
        zm::ClassRecord* expected; // class of the method found; null for none
    };
    const Case cases[] = {
        {"Update", -1, 0, deep}, // the most derived class that declares it
        {"Update", 0, 0, deep},
        {"Update", 1, 0, nullptr},
        {"TakeInt", -1, 0, diver},
        {"TakeInt", -1, kScriptingThisClassOnly, nullptr},
        {"Depth", -1, kScriptingStaticMethodsOnly, deep},
        {"Depth", -1, kScriptingInstanceMethodsOnly, nullptr},
        {"Update", -1, kScriptingStaticMethodsOnly, nullptr},
        {"TakeInt", -1, kScriptingParameterlessOnly, nullptr},
        {"Update", -1, kScriptingParameterlessOnly | kScriptingInstanceMethodsOnly, deep},
        {"update", -1, 0, nullptr},
    };
    for (const Case& c : cases)
    {
        // Each search starts at the derived class, so TakeInt, declared on its base, is found only
        // by walking up. That is why kScriptingThisClassOnly makes the same lookup fail.
        ScriptingMethodRef method = FindScriptingMethodInHierarchy(deep, c.name, c.count, c.flags);
        EXPECT_EQ(c.expected, method ? method.method->klass : nullptr) << c.name << " " << c.flags;
    }
    EXPECT_FALSE(FindScriptingMethodWithFlags(nullptr, "Update", 0));
}

TEST(ScriptingMethodSearch, BelowClassStopsBeforeTheStopClass)
{
    zm::ClassRecord* deep = TestDeepDiver::StaticClass();
    zm::ClassRecord* diver = TestDiver::StaticClass();
    EXPECT_EQ(deep, FindScriptingMethodBelowClass("Update", deep, diver).method->klass);
    // TakeInt is declared on the stop class itself, which the walk from the derived class must not
    // examine.
    EXPECT_FALSE(FindScriptingMethodBelowClass("TakeInt", deep, diver));
    // With start and stop equal, the start class is still searched; the stop applies only to
    // classes reached after it.
    EXPECT_EQ(diver, FindScriptingMethodBelowClass("TakeInt", diver, diver).method->klass);
    EXPECT_EQ(diver, FindScriptingMethodBelowClass("TakeInt", deep, nullptr).method->klass);
    EXPECT_FALSE(FindScriptingMethodBelowClass("TakeInt", nullptr, nullptr));
}

TEST(ScriptingStrings, UTF8RoundTripsAndNullIsEmpty)
{
    EXPECT_EQ("", ScriptingStringToUTF8(nullptr));
    EXPECT_EQ("", ScriptingStringToUTF8(CreateScriptingString("")));
    const char* text = "Taucher \xC3\xBC \xE2\x82\xAC \xF0\x9F\x90\x9F";
    System::String* string = CreateScriptingString(text);
    // Length counts UTF-16 units, not bytes or characters: 8 for "Taucher ", then 1 each for the
    // umlaut, space, euro sign and space, and 2 for the surrogate pair, giving 14.
    EXPECT_EQ(14, GetScriptingStringLength(string)); // the fish takes two units
    EXPECT_EQ(text, ScriptingStringToUTF8(string));
    // The explicit length keeps the embedded NUL; a length found by scanning for the terminator
    // would be 1.
    System::String* withNul = CreateScriptingStringWithLength("a\0b", 3);
    EXPECT_EQ(3, withNul->Length());
    EXPECT_EQ(std::string("a\0b", 3), std::string(ScriptingStringToUTF8(withNul).c_str(), 3));
    EXPECT_TRUE(IsScriptingStringRefNull(nullptr));
}

TEST(ScriptingStrings, ConversionMakesOneTemporaryAllocation)
{
    System::String* string = CreateScriptingString("a string a script passes to the engine");
    // Read after the managed string exists, so only the conversion falls between the two counts.
    uint64_t before = GetLabelAllocationCount(kMemTempAlloc);
    EngineString text = ScriptingStringToUTF8(string);
    EXPECT_EQ(before + 1, GetLabelAllocationCount(kMemTempAlloc));
    EXPECT_EQ("a string a script passes to the engine", text);
}

TEST(ScriptingArrays, ElementAddressesFollowTheHeaderRule)
{
    System::Array* numbers = CreateScriptingArray(zm::ClassOf<int32_t>(), 4);
    EXPECT_EQ(4, GetScriptingArrayLength(numbers));
    EXPECT_EQ(0, GetScriptingArrayLength(nullptr));
    EXPECT_EQ(4, GetScriptingClassArrayElementSize(zm::ClassOf<int32_t>()));
    EXPECT_EQ(4, GetScriptingArrayClassElementSize(numbers->GetClass()));
    *static_cast<int32_t*>(ScriptingArrayElementAddress(numbers, 3, 4)) = 99;
    // Index 3 with element size 4 lies 12 bytes past the first element. Reading it back through
    // the typed array proves that both views agree on where the data begins.
    EXPECT_EQ(99, zm::Array<int32_t>::FromArray(numbers)->Data()[3]);

    System::Array* objects = CreateScriptingArray(System::String::StaticClass(), 2);
    System::String* text = CreateScriptingString("x");
    SetScriptingArrayReferenceElement(objects, 1, text);
    EXPECT_EQ(text, GetScriptingArrayReferenceElement(objects, 1));
    // Slot 0 was never written, so a new reference array must start out with null elements.
    EXPECT_EQ(nullptr, GetScriptingArrayReferenceElement(objects, 0));
    EXPECT_EQ(objects->GetClass(), GetScriptingArrayClass(System::String::StaticClass(), 1));
}

TEST(ScriptingClasses, GenericListItemsFieldAndFieldAccess)
{
    zm::ClassRecord* list = zm::ClassOf<System::Collections::Generic::List<int32_t>>();
    EXPECT_TRUE(IsCoreLibraryGenericList(list));
    ASSERT_NE(nullptr, GetGenericListItemsField(list));
    EXPECT_STREQ("_items", GetGenericListItemsField(list)->name);
    EXPECT_FALSE(IsCoreLibraryGenericList(TestDiver::StaticClass()));
    EXPECT_EQ(nullptr, GetGenericListItemsField(TestDiver::StaticClass()));

    dynamic_array<const zm::FieldRecord*> fields(kMemTempAlloc);
    CollectScriptingFields(TestDiver::StaticClass(), fields);
    // Fatal on mismatch, because the lines below index up to fields[3].
    ASSERT_EQ(4u, fields.size());
    EXPECT_STREQ("updates", fields[0]->name);
    // The search starts at the derived class and must return the very record collected from its
    // base.
    EXPECT_EQ(fields[3], FindScriptingField(TestDeepDiver::StaticClass(), "lastText"));
    EXPECT_TRUE(IsPublicFieldAccess(GetScriptingFieldFlags(fields[0])));
    EXPECT_FALSE(IsPublicFieldAccess(zm::FieldAttr::Private));
    // Access is a multi-bit value in CLI metadata, 5 here and 6 for public. The two share a bit,
    // so testing for any common bit would wrongly accept this one; the whole access value must be
    // compared.
    EXPECT_FALSE(IsPublicFieldAccess(zm::FieldAttr::FamilyOrAssembly));
    EXPECT_TRUE(IsPublicFieldAccess(zm::FieldAttr::Public | zm::FieldAttr::Static));
    EXPECT_EQ(GetScriptingTypeObject(TestDiver::StaticClass()), GetScriptingTypeObject(TestDiver::StaticClass()));
    EXPECT_EQ(TestDiver::StaticClass(),
              GetScriptingClassFromSystemType(GetScriptingTypeObject(TestDiver::StaticClass())));
    EXPECT_EQ(nullptr, GetScriptingClassFromSystemType(nullptr));
}

TEST(ScriptingExceptions, RaisedMessagesAreCutAt5119Bytes)
{
    std::string longText(6000, 'x');
    System::Exception* exception = Raised([&] { RaiseArgumentException("%s", longText.c_str()); });
    ASSERT_NE(nullptr, exception);
    EXPECT_EQ("System.ArgumentException", ClassName(exception));
    EXPECT_EQ(std::string(5119, 'x'), zm::ToUTF8(exception->_message));
}

TEST(ScriptingExceptions, EachRaiseGivesItsClassAndMessage)
{
    struct Case
    {
        // Null if the call raised nothing.
        System::Exception* raised;
        const char* className;
        const char* message;
    };
    int depth = 3;
    // The lambdas run while this table is built, so every raise has finished before the loop
    // starts. A null message becomes an empty one, and an unknown class name falls back to
    // System.Exception with its message kept.
    const Case cases[] = {
        {Raised([] { RaiseNullReferenceException(nullptr); }), "System.NullReferenceException", ""},
        {Raised([] { ScriptingNullGuard(static_cast<int*>(nullptr)); }), "System.NullReferenceException", "(null)"},
        {Raised([] { ScriptingNullGuard(int64_t(0)); }), "System.NullReferenceException", "(null)"},
        {Raised([&] { RaiseNullReferenceExceptionFormatted("depth %d", depth); }), "System.NullReferenceException",
         "depth 3"},
        {Raised([] { RaiseSecurityException("no"); }), "System.Security.SecurityException", "no"},
        {Raised([] { RaiseManagedException("System", "FormatException", "f"); }), "System.FormatException", "f"},
        {Raised([] { RaiseManagedException("System", "NoSuchException", "g"); }), "System.Exception", "g"},
        {Raised([] { RaiseZentuException("Transform child out of bounds"); }), "ZentuEngine.ZentuException",
         "Transform child out of bounds"},
    };
    for (const Case& c : cases)
    {
        // Must stay fatal, since the next lines dereference the pointer.
        ASSERT_NE(nullptr, c.raised) << c.className;
        EXPECT_EQ(c.className, ClassName(c.raised));
        EXPECT_EQ(c.message, zm::ToUTF8(c.raised->_message));
    }
    int value = 5;
    // A non-null pointer passes through the guard unchanged, so it can be used inside an
    // expression.
    EXPECT_EQ(&value, ScriptingNullGuard(&value));
}

TEST(ScriptingExceptions, EngineExceptionWithoutAnEngineImageIsASystemException)
{
    GameManager* manager = GetManagerInSlotOrNull(kMonoManagerSlot);
    // Emptying the slot makes the engine's own exception class unavailable, which forces the
    // fallback to System.Exception.
    SetManagerInSlot(kMonoManagerSlot, nullptr);
    System::Exception* exception = Raised([] { RaiseZentuException("no engine %s", "image"); });
    // Restored before the first assertion, because a failed ASSERT returns from the test at once
    // and would leave the slot empty.
    SetManagerInSlot(kMonoManagerSlot, manager);
    ASSERT_NE(nullptr, exception);
    EXPECT_EQ("System.Exception", ClassName(exception));
    EXPECT_EQ("no engine image", zm::ToUTF8(exception->_message));
}
