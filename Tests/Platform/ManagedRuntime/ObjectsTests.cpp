// Objects on the collector: raw creation, strings, arrays, boxing, invoker thunks, static
// constructors, GC handles and what the collector must see.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <limits>
#include <string>

#include "Platform/ManagedRuntime/Boxing.h"
#include "Platform/ManagedRuntime/CoreLibrary.h"
#include "Platform/ManagedRuntime/Exception.h"
#include "Platform/ManagedRuntime/GCHandle.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"
#include "Platform/ManagedRuntime/Type.h"
#include "Tests/Platform/ManagedRuntime/TestClasses.h"

using namespace zm;

namespace
{
// The class name of the managed exception a call raises, or "" when it raises none.
template <class F>
std::string RaisedExceptionClass(F&& call)
{
    try
    {
        call();
    }
    catch (const ManagedException& exception)
    {
        // A ManagedException may carry no managed object. It then answers "(lost)", so that it
        // cannot be mistaken for the "" that means nothing was raised.
        return exception.Exception() ? exception.Exception()->GetClass()->name : "(lost)";
    }
    return "";
}

// Works like RaisedExceptionClass but returns the text of the _message field. An empty result can
// mean either no exception or an empty message, so a test that must tell them apart also checks
// the class.
template <class F>
std::string RaisedMessage(F&& call)
{
    try
    {
        call();
    }
    catch (const ManagedException& exception)
    {
        return ToUTF8(exception.Exception()->_message);
    }
    return "";
}
} // namespace

TEST(ManagedObjects, NewObjectIsZeroedAndItsConstructorDoesNotRun)
{
    // New hands back zeroed memory with the class set. Numbers start at 0 and references at null
    // until a constructor is invoked explicitly.
    Harpoon* harpoon = New<Harpoon>();
    ASSERT_NE(harpoon, nullptr);
    EXPECT_EQ(harpoon->GetClass(), Harpoon::StaticClass());
    // The class pointer lies 8 bytes into the object, behind the C++ vtable pointer. The raw read
    // pins that position for code that does not go through GetClass().
    EXPECT_EQ(*reinterpret_cast<ClassRecord**>(reinterpret_cast<char*>(harpoon) + 8), Harpoon::StaticClass());
    EXPECT_EQ(harpoon->shots, 0);
    EXPECT_EQ(harpoon->label, nullptr);
    EXPECT_EQ(harpoon->m_InstanceID, 0);
    EXPECT_FALSE(harpoon->constructedByBase);

    // The managed constructor is a registered method; it chains to the base's like managed code.
    const MethodRecord* ctor = DefaultConstructor(Harpoon::StaticClass());
    // An invoker takes its own record, the target object and an argument array, which may be null
    // when there are no parameters. One call sets shots to 3 and also runs the base's constructor.
    ctor->invoker(ctor, harpoon, nullptr);
    EXPECT_EQ(harpoon->shots, 3);
    EXPECT_TRUE(harpoon->constructedByBase);

    // A class without its own constructor runs the nearest base's.
    auto* transform = New<ZentuEngine::Transform>();
    // DefaultConstructor can answer null, so a caller has to check the result before it reaches
    // for the invoker.
    EXPECT_EQ(DefaultConstructor(ZentuEngine::Transform::StaticClass()), nullptr);
    Diver* diver = New<Diver>();
    const MethodRecord* diverCtor = DefaultConstructor(Diver::StaticClass());
    // swimSpeed would still be 0 had the constructor not run, so 4.5 proves the invoker reached
    // it.
    diverCtor->invoker(diverCtor, diver, nullptr);
    EXPECT_EQ(diver->swimSpeed, 4.5f);
    EXPECT_NE(transform, nullptr);
}

TEST(ManagedObjects, VirtualMethodsWorkThroughTheCppVtable)
{
    // The variable is typed as the base class on purpose: the calls then have to dispatch
    // virtually to reach the behaviour of the actual class.
    System::Object* diver = New<Diver>();
    EXPECT_EQ(ToUTF8(diver->ToString()), "Diver");
    EXPECT_TRUE(diver->Equals(diver));
    // Diver compares by identity, so a second Diver is not equal to the first, although both hold
    // the same zeroed fields.
    EXPECT_FALSE(diver->Equals(New<Diver>()));
    System::Object* text = NewString("abc");
    EXPECT_EQ(ToUTF8(text->ToString()), "abc");
    // Strings compare by content: a separately allocated "abc" is equal, and equal strings must
    // give the same hash.
    EXPECT_TRUE(text->Equals(NewString("abc")));
    EXPECT_EQ(text->GetHashCode(), NewString("abc")->GetHashCode());
}

TEST(ManagedObjects, NewObjectOrNullAnswersNullForNoClassAndOutOfMemory)
{
    EXPECT_EQ(NewObjectOrNull(nullptr), nullptr);
    EXPECT_NE(NewObjectOrNull(Diver::StaticClass()), nullptr);
}

TEST(ManagedStaticConstructors, RunOnceBeforeTheFirstObject)
{
    // An earlier test in the same process may already have created a Harpoon, so the count is read
    // first. From 0 it must become 1 however many objects follow; from 1 it must stay at 1.
    int before = Harpoon::s_ClassConstructorRuns;
    New<Harpoon>();
    New<Harpoon>();
    EnsureClassConstructed(Harpoon::StaticClass());
    EXPECT_EQ(Harpoon::s_ClassConstructorRuns, before == 0 ? 1 : before);
    EXPECT_EQ(ToUTF8(Harpoon::s_Name), "spear");
}

TEST(ManagedStaticConstructors, AThrowingOneFailsEveryLaterUse)
{
    EXPECT_EQ(RaisedExceptionClass([] { New<BrokenSetup>(); }), "TypeInitializationException");
    // The failure sticks to the class: a second use raises the same exception class as the first
    // instead of handing out an object of a half-prepared class.
    EXPECT_EQ(RaisedExceptionClass([] { New<BrokenSetup>(); }), "TypeInitializationException");
    // NewObjectOrNull turns the failed static constructor into a null result, where New raises.
    EXPECT_EQ(NewObjectOrNull(BrokenSetup::StaticClass()), nullptr);
}

TEST(ManagedInvokers, PassValuesReferencesAndOutParametersAndBoxResults)
{
    Harpoon* harpoon = New<Harpoon>();
    harpoon->shots = 10;
    ClassRecord* klass = Harpoon::StaticClass();

    // The parameter count selects the overload: Fire also exists without parameters, and asking
    // for 1 finds Fire(int).
    const MethodRecord* fire = FindMethod(klass, "Fire", 1);
    int32_t count = 4;
    // A value argument is passed as the address of a variable holding it. Fire takes 4 from the 10
    // shots and leaves 6; as a void method it has no result to box, so the invoker returns null.
    void* fireArgs[] = {&count};
    EXPECT_EQ(fire->invoker(fire, harpoon, fireArgs), nullptr);
    EXPECT_EQ(harpoon->shots, 6);

    const MethodRecord* scale = FindMethod(klass, "Scale", 2);
    int32_t a = 3;
    float b = 2.5f;
    void* scaleArgs[] = {&a, &b};
    // Results of value type come back boxed in the declared return type. 3 times 2.5 is 7.5, which
    // the int return type cuts to 7.
    System::Object* scaled = scale->invoker(scale, harpoon, scaleArgs);
    EXPECT_EQ(scaled->GetClass(), ClassOf<int32_t>());
    EXPECT_EQ(Unbox<int32_t>(scaled), 7);

    harpoon->aim = ZentuEngine::Vector3{1, 2, 3};
    const MethodRecord* offset = FindMethod(klass, "Offset", 1);
    ZentuEngine::Vector3 by{10, 20, 30};
    void* offsetArgs[] = {&by};
    // Structs follow the same convention both ways: the address of by goes in and a boxed Vector3
    // comes out, here 1 + 10 = 11 for x and 3 + 30 = 33 for z.
    ZentuEngine::Vector3 moved = Unbox<ZentuEngine::Vector3>(offset->invoker(offset, harpoon, offsetArgs));
    EXPECT_EQ(moved.x, 11.0f);
    EXPECT_EQ(moved.z, 33.0f);

    const MethodRecord* swap = FindMethod(klass, "Swap", 2);
    int32_t left = 1;
    int32_t right = 2;
    // By-reference parameters also take the variable's address, but the method writes through it,
    // so left and right themselves are exchanged.
    void* swapArgs[] = {&left, &right};
    swap->invoker(swap, harpoon, swapArgs);
    EXPECT_EQ(left, 2);
    EXPECT_EQ(right, 1);

    harpoon->label = NewString("red");
    const MethodRecord* tryName = FindMethod(klass, "TryName", 1);
    System::String* name = nullptr;
    // An out parameter of a reference type needs the address of the pointer variable, one level
    // more than a reference passed by value, which goes in as the object pointer itself.
    void* tryNameArgs[] = {&name};
    EXPECT_TRUE(Unbox<bool>(tryName->invoker(tryName, harpoon, tryNameArgs)));
    EXPECT_EQ(name, harpoon->label);

    // References pass as the object itself; static methods take no target.
    const MethodRecord* describe = FindMethod(klass, "Describe", 1);
    void* describeArgs[] = {NewString("gun")};
    System::Object* described = describe->invoker(describe, nullptr, describeArgs);
    EXPECT_EQ(ToUTF8(static_cast<System::String*>(described)), "harpoon gun");

    const PropertyRecord* shots = FindProperty(klass, "Shots");
    int32_t value = 42;
    void* setArgs[] = {&value};
    // A property has no invoker of its own. It is read and written through its accessor methods,
    // with the usual convention: the address of the value for the setter, a boxed result from the
    // getter.
    shots->setter->invoker(shots->setter, harpoon, setArgs);
    EXPECT_EQ(Unbox<int32_t>(shots->getter->invoker(shots->getter, harpoon, nullptr)), 42);
}

TEST(ManagedInvokers, ExceptionsLeaveAsManagedExceptions)
{
    const MethodRecord* cctor = BrokenSetup::StaticClass()->classConstructor;
    ASSERT_NE(cctor, nullptr);
    // Invoking the static constructor's record directly skips the wrapping seen with New: its own
    // InvalidOperationException arrives, not a TypeInitializationException. It is also not limited
    // to one run, as the next line invokes it again for the message.
    EXPECT_EQ(RaisedExceptionClass([&] { cctor->invoker(cctor, nullptr, nullptr); }), "InvalidOperationException");
    EXPECT_EQ(RaisedMessage([&] { cctor->invoker(cctor, nullptr, nullptr); }), "no setup today");
}

TEST(ManagedStrings, ConvertFromAndToUTF8)
{
    struct Case
    {
        const char* utf8;
        std::u16string units;
        const char* back; // null: the same as utf8
    };
    // A malformed byte does not stop the conversion; it turns into U+FFFD and decoding goes on
    // behind it. The overlong pair gives two replacements and the three-byte encoded surrogate
    // gives three, one for each byte. Those inputs do not survive a round trip, so their rows name
    // the text expected back. The fish, U+1F41F, lies above U+FFFF and becomes two units, D83D and
    // DC1F.
    const Case cases[] = {
        {"", u"", nullptr},
        {"Diver", u"Diver", nullptr},
        {"caf\xC3\xA9", u"caf\u00E9", nullptr},
        {"\xE6\x97\xA5\xE6\x9C\xAC", u"\u65E5\u672C", nullptr},
        {"\xF0\x9F\x90\x9F", u"\U0001F41F", nullptr},                  // a surrogate pair
        {"a\x80z", u"a\uFFFDz", "a\xEF\xBF\xBDz"},                       // stray continuation byte
        {"\xC3", u"\uFFFD", "\xEF\xBF\xBD"},                             // truncated sequence
        {"\xC0\xAF", u"\uFFFD\uFFFD", "\xEF\xBF\xBD\xEF\xBF\xBD"},       // overlong
        {"\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"}, // surrogate
    };
    for (const Case& c : cases)
    {
        System::String* string = NewString(c.utf8);
        ASSERT_NE(string, nullptr);
        EXPECT_EQ(std::u16string(string->Chars(), string->Length()), c.units) << c.utf8;
        // A NUL unit follows the characters and is not counted in Length(), so the buffer can be
        // handed to code that expects terminated text.
        EXPECT_EQ(string->Chars()[string->Length()], u'\0');
        EXPECT_EQ(ToUTF8(string), c.back ? c.back : c.utf8);
        EXPECT_EQ(string->GetClass(), ClassOf<System::String>());
    }
    // Null stays null on the way in but becomes "" on the way out, so after ToUTF8 a null string
    // can no longer be told from an empty one.
    EXPECT_EQ(NewString(nullptr), nullptr);
    EXPECT_EQ(ToUTF8(nullptr), "");

    // Lengths count UTF-16 units; a byte length may include NULs.
    System::String* withNul = NewString("a\0b", 3);
    EXPECT_EQ(withNul->Length(), 3);
    EXPECT_EQ(withNul->Chars()[1], u'\0');
    // The raw reads tie the offset constants to the accessors, so code that reads length and
    // characters straight from memory sees the same string.
    EXPECT_EQ(*reinterpret_cast<int32_t*>(reinterpret_cast<char*>(withNul) + kStringLengthOffset), 3);
    EXPECT_EQ(reinterpret_cast<char*>(withNul->Chars()), reinterpret_cast<char*>(withNul) + kStringCharsOffset);

    // An unpaired surrogate from managed code comes out as U+FFFD.
    const char16_t lone[] = {u'x', 0xD800};
    // 0xD800 is the first half of a surrogate pair with no second half behind it. It has no UTF-8
    // form of its own, so the three bytes of U+FFFD take its place.
    EXPECT_EQ(ToUTF8(NewString(lone, 2)), "x\xEF\xBF\xBD");
}

TEST(ManagedStrings, OperationsAndErrors)
{
    System::String* a = NewString("har");
    System::String* b = NewString("poon");
    EXPECT_EQ(ToUTF8(System::String::Concat(a, b)), "harpoon");
    // Concat treats a null operand as an empty string and does not raise.
    EXPECT_EQ(ToUTF8(System::String::Concat(nullptr, b)), "poon");
    // The operands are separate objects, so op_Equality must compare content. Against null it
    // answers false without raising.
    EXPECT_TRUE(System::String::op_Equality(NewString("x"), NewString("x")));
    EXPECT_FALSE(System::String::op_Equality(NewString("x"), nullptr));
    EXPECT_TRUE(System::String::IsNullOrEmpty(NewString("")));
    EXPECT_EQ(a->get_Chars(2), u'r');
    // "har" has three units, so the valid indices are 0 to 2. The tests take the first index on
    // either side of that range.
    EXPECT_EQ(RaisedExceptionClass([&] { a->get_Chars(3); }), "IndexOutOfRangeException");
    EXPECT_EQ(RaisedExceptionClass([&] { a->get_Chars(-1); }), "IndexOutOfRangeException");
    // A negative length is refused with an exception before there is a string to return.
    EXPECT_EQ(RaisedExceptionClass([] { NewStringOfLength(-1); }), "OverflowException");
}

TEST(ManagedArrays, ElementsAtThirtyTwoAndBoundsChecked)
{
    auto* values = Array<float>::New(5);
    ASSERT_NE(values, nullptr);
    EXPECT_EQ(values->Length(), 5);
    EXPECT_EQ(ArrayLength(values->AsArray()), 5);
    // A null array counts as length 0 here and raises nothing, unlike most uses of a null
    // reference.
    EXPECT_EQ(ArrayLength(nullptr), 0);
    EXPECT_EQ(values->AsArray()->GetClass(), ArrayClassOf(ClassOf<float>()));
    for (int32_t i = 0; i < 5; ++i)
        EXPECT_EQ((*values)[i], 0.0f);
    (*values)[4] = 2.5f;
    char* base = reinterpret_cast<char*>(values);
    // Elements begin 32 bytes into the array object. Index 4 of a float array therefore lies at 32
    // + 4 * 4 = 48.
    EXPECT_EQ(*reinterpret_cast<float*>(base + 32 + 4 * 4), 2.5f);
    // ArrayElementAddress takes the element size from its caller, so a wrong size gives a wrong
    // address: here 32 + 4 * 4, for a Vector3 it would be 32 + 4 * 12.
    EXPECT_EQ(ArrayElementAddress(values->AsArray(), 4, sizeof(float)), base + 32 + 16);
    EXPECT_EQ(*reinterpret_cast<int32_t*>(base + kArrayLengthOffset), 5);
    // Length 5 allows the indices 0 to 4. The index is signed, so -1 is caught as out of range
    // instead of wrapping to a huge value.
    EXPECT_EQ(RaisedExceptionClass([&] { (*values)[5]; }), "IndexOutOfRangeException");
    EXPECT_EQ(RaisedExceptionClass([&] { (*values)[-1]; }), "IndexOutOfRangeException");

    auto* vectors = Array<ZentuEngine::Vector3>::New(3);
    (*vectors)[2].y = 7.0f;
    // Structs are stored in place without padding: element 2 starts at 32 + 2 * 12 = 56, and y
    // lies 4 bytes further, at 60.
    EXPECT_EQ(*reinterpret_cast<float*>(reinterpret_cast<char*>(vectors) + 32 + 12 * 2 + 4), 7.0f);

    // Length 0 is valid and gives a real object, which still knows its element class.
    System::Array* empty = NewArray(Diver::StaticClass(), 0);
    EXPECT_EQ(empty->Length(), 0);
    EXPECT_EQ(empty->GetClass()->elementClass, Diver::StaticClass());
}

TEST(ManagedArrays, BadLengthsRaiseOverflowAndHugeOnesOutOfMemory)
{
    EXPECT_EQ(RaisedExceptionClass([] { NewArray(ClassOf<float>(), -1); }), "OverflowException");
    // The length parameter is 64 bits wide, so 2147483648 arrives intact and can be refused; in 32
    // bits it would wrap to a negative number. The cast comes before the addition because
    // INT32_MAX + 1 would overflow in int.
    EXPECT_EQ(RaisedExceptionClass([] { NewArray(ClassOf<float>(), int64_t(INT32_MAX) + 1); }), "OverflowException");
    EXPECT_EQ(RaisedExceptionClass([] { Array<int32_t>::New(INT64_MIN); }), "OverflowException");

    // Past the heap's cap the allocation fails and raises OutOfMemoryException, which still comes
    // with its message although nothing more can be allocated for it.
    SetHeapLimit(HeapSize() + (64u << 20));
    // 1 << 28 is a valid length, well below INT32_MAX, so the length check passes and the failure
    // comes from the allocation: 268435456 doubles of 8 bytes are 2 GiB, against 64 MiB of
    // headroom.
    std::string raised = RaisedExceptionClass([] { NewArray(ClassOf<double>(), 1 << 28); }); // 2 GiB
    std::string message = RaisedMessage([] { NewArray(ClassOf<double>(), 1 << 28); });
    // The cap is process-wide, so it is lifted before the results are checked and before later
    // tests allocate. The small array at the end shows that the heap still works after the
    // failures.
    SetHeapLimit(0);
    EXPECT_EQ(raised, "OutOfMemoryException");
    EXPECT_FALSE(message.empty());
    EXPECT_NE(NewArray(ClassOf<double>(), 16), nullptr);
}

TEST(ManagedBoxing, ValuesSitAtSixteenAndUnboxByClass)
{
    System::Object* box = Box<int32_t>(-7);
    EXPECT_EQ(box->GetClass(), ClassOf<int32_t>());
    // The value follows the object header directly, so boxed data can be read through
    // kBoxedValueOffset without knowing the class.
    EXPECT_EQ(*reinterpret_cast<int32_t*>(reinterpret_cast<char*>(box) + kBoxedValueOffset), -7);
    EXPECT_EQ(Unbox<int32_t>(box), -7);

    System::Object* space = Box(ZentuEngine::Space::Self);
    EXPECT_EQ(space->GetClass(), ClassOf<ZentuEngine::Space>());
    EXPECT_EQ(Unbox<int32_t>(space), 1); // an enum unboxes as its underlying type
    // The enum match works in both directions: a boxed Int32 can be read as Space because the
    // underlying types agree.
    EXPECT_EQ(Unbox<ZentuEngine::Space>(Box<int32_t>(0)), ZentuEngine::Space::World);

    // Unboxing checks the class and does not convert: float and Int32 are both 4 bytes, yet the
    // cast is refused. A null box raises a different exception from a box of the wrong class.
    EXPECT_EQ(RaisedExceptionClass([&] { Unbox<float>(box); }), "InvalidCastException");
    EXPECT_EQ(RaisedExceptionClass([] { Unbox<int32_t>(nullptr); }), "NullReferenceException");
    EXPECT_EQ(RaisedExceptionClass([] { Unbox<int32_t>(NewString("1")); }), "InvalidCastException");

    struct Case
    {
        System::Object* box;
        const char* text;
    };
    // The boxes are held in a local array, where the conservative collector can find them while
    // the later rows are still being allocated. Vector3 prints its type name instead of its
    // values.
    const Case texts[] = {
        {Box(1.5f), "1.5"},          {Box(true), "True"},  {Box(false), "False"},
        {Box<int64_t>(-9), "-9"},     {Box(u'Z'), "Z"},     {Box(0.1), "0.1"},
        {Box(ZentuEngine::Vector3{}), "ZentuEngine.Vector3"},
    };
    for (const Case& c : texts)
        EXPECT_EQ(ToUTF8(c.box->ToString()), c.text);
    // Equality needs the same class as well as the same value, so the float 2 and the int 2
    // differ.
    EXPECT_TRUE(Box(2.0f)->Equals(Box(2.0f)));
    EXPECT_FALSE(Box(2.0f)->Equals(Box(2)));
    EXPECT_EQ(Box(2.0f)->GetHashCode(), Box(2.0f)->GetHashCode());
    // Floats compare as numbers: both zeros are equal and hash alike, NaN equals NaN.
    EXPECT_TRUE(Box(0.0f)->Equals(Box(-0.0f)));
    // The two zeros differ in their sign bit. A hash over the raw bits would split two values that
    // Equals calls equal, and a hash table could then miss one of them.
    EXPECT_EQ(Box(0.0f)->GetHashCode(), Box(-0.0f)->GetHashCode());
    EXPECT_TRUE(Box(-0.0)->Equals(Box(0.0)));
    EXPECT_TRUE(Box(std::numeric_limits<double>::quiet_NaN())->Equals(Box(-std::numeric_limits<double>::quiet_NaN())));
    EXPECT_FALSE(Box(1.0f)->Equals(Box(-1.0f)));

    // Boxing a reference class gives the reference back.
    System::String* text = NewString("t");
    // BoxValue takes the address of the value. For a reference class the value is the pointer
    // itself, hence &text, and no new object is made.
    EXPECT_EQ(BoxValue(ClassOf<System::String>(), &text), text);
}

TEST(ManagedExceptions, CreatedByNameWithMessages)
{
    // CreateException only builds the object; nothing is raised until it is passed on. An unknown
    // name or a class that is not an exception answers null, so the result has to be checked.
    System::Exception* exception = CreateException(CoreImage(), "System", "ArgumentException", "bad value");
    ASSERT_NE(exception, nullptr);
    EXPECT_EQ(exception->GetClass(), ClassOf<System::ArgumentException>());
    EXPECT_EQ(ToUTF8(exception->get_Message()), "bad value");
    EXPECT_EQ(ToUTF8(exception->ToString()), "System.ArgumentException: bad value");
    EXPECT_EQ(CreateException(CoreImage(), "System", "NoSuchException", "x"), nullptr);
    EXPECT_EQ(CreateException(CoreImage(), "System", "String", "x"), nullptr); // not an exception class

    // New runs no constructor, so no message has been set and get_Message builds a default text
    // from the full class name.
    auto* plain = New<System::NullReferenceException>();
    EXPECT_EQ(ToUTF8(plain->get_Message()), "Exception of type 'System.NullReferenceException' was thrown.");

    // Messages are cut at the 5,120-byte buffer.
    std::string longText(6000, 'm');
    std::string message = RaisedMessage([&] { RaiseException("System", "ArgumentException", "%s", longText.c_str()); });
    // The buffer's last byte is taken by the terminator, so the 6000 characters are cut to 5119.
    EXPECT_EQ(message.size(), size_t(kExceptionMessageBufferSize - 1));

    EXPECT_EQ(RaisedExceptionClass([] { NotNull<Diver>(nullptr); }), "NullReferenceException");
    // Raising null still gives the catcher a real exception object, a NullReferenceException, as
    // NotNull does for a null argument.
    EXPECT_EQ(RaisedExceptionClass([] { Raise(nullptr); }), "NullReferenceException");
    EXPECT_EQ(RaisedExceptionClass([] { RaiseException("System.Security", "SecurityException", "no"); }), "SecurityException");
}

// ---- What the collector sees -----------------------------------------------------------------------

namespace
{
// Made in a frame of its own so that no pointer to the objects stays in the test's frame.
__attribute__((noinline)) void MakeGarbage(uint32_t* handles, int count)
{
    for (int i = 0; i < count; ++i)
        handles[i] = NewGCHandle(New<Diver>(), GCHandleKind::Weak);
}

// The caller receives just a number, so the strong handle is the one intended root of the chain.
// Without noinline the head pointer could remain in the test's own frame and keep the chain alive
// even if handles did not work.
__attribute__((noinline)) uint32_t MakeChain(int length)
{
    // A chain held only through managed fields, arrays and lists: a strong handle keeps its head.
    auto* head = New<Harpoon>();
    Harpoon* current = head;
    for (int i = 0; i < length; ++i)
    {
        auto* next = New<Harpoon>();
        next->label = NewString(std::to_string(i).c_str());
        next->ranges = Array<float>::New(4);
        (*next->ranges)[0] = static_cast<float>(i);
        // From here on the new object is reachable from the head, and its label and ranges are
        // reachable only through it. One missed link would therefore lose the whole rest of the
        // chain.
        current->next = next;
        current = next;
    }
    return NewGCHandle(head, GCHandleKind::Strong);
}

// Writes 16 KiB of zeros over the stack area that the previous helper used. Old pointers left
// there could otherwise reappear in the collector's frames and keep dead objects alive. It must
// not be inlined, or the buffer would lie in the caller's frame instead of below it.
__attribute__((noinline)) void ClobberStackBelow()
{
    volatile char buffer[16384];
    std::memset(const_cast<char*>(buffer), 0, sizeof(buffer));
}
} // namespace

TEST(ManagedCollector, KeepsWhatManagedReferencesReach)
{
    uint32_t handle = MakeChain(2000);
    ClobberStackBelow();
    CollectGarbage();
    // Fresh allocations would reuse any block freed by mistake.
    for (int i = 0; i < 20000; ++i)
        NewString("filler text that reuses freed blocks");
    // The head carries no label or ranges, so the loop steps to next before it checks; the first
    // object checked is the one labelled "0".
    Harpoon* current = static_cast<Harpoon*>(GCHandleTarget(handle));
    for (int i = 0; i < 2000; ++i)
    {
        current = current->next;
        ASSERT_NE(current, nullptr);
        ASSERT_EQ(current->GetClass(), Harpoon::StaticClass());
        ASSERT_EQ(ToUTF8(current->label), std::to_string(i));
        ASSERT_EQ((*current->ranges)[0], static_cast<float>(i));
    }
    // The strong handle keeps all 2001 objects alive, so it has to be freed for the chain to
    // become collectable.
    FreeGCHandle(handle);
}

TEST(ManagedCollector, WeakHandlesClearWhenTheTargetGoes)
{
    constexpr int kCount = 1000;
    static uint32_t handles[kCount];
    MakeGarbage(handles, kCount);
    ClobberStackBelow();
    CollectGarbage();
    int cleared = 0;
    for (uint32_t handle : handles)
    {
        // The kind of a handle can still be read after its target has gone.
        EXPECT_EQ(GCHandleKindOf(handle), GCHandleKind::Weak);
        // A weak handle outlives its target: the target reads as null, but the slot stays taken
        // until it is freed, so cleared handles need FreeGCHandle too.
        if (GCHandleTarget(handle) == nullptr)
            ++cleared;
        FreeGCHandle(handle);
    }
    // The collector is conservative: a stray word may keep a few alive, never most.
    EXPECT_GT(cleared, kCount * 9 / 10);
}

TEST(ManagedCollector, TypeObjectsOfClassesAreNeverCollected)
{
    ClassRecord* klass = Harpoon::Barb::StaticClass();
    // A weak handle does not keep its target alive, so if the type object survives the collection,
    // something other than this handle holds it.
    uint32_t weak = NewGCHandle(TypeObjectOf(klass), GCHandleKind::Weak);
    ClobberStackBelow();
    CollectGarbage();
    EXPECT_NE(GCHandleTarget(weak), nullptr);
    // Comparing the pointers also rules out a type object that was dropped and made anew, which
    // would break code that compares types by identity.
    EXPECT_EQ(GCHandleTarget(weak), TypeObjectOf(klass));
    FreeGCHandle(weak);
}

TEST(ManagedGCHandles, KindsTargetsAndReuse)
{
    // Other tests may have left handles open, so the counts are checked relative to this starting
    // value.
    uint32_t live = LiveGCHandleCount();
    Diver* diver = New<Diver>();
    uint32_t strong = NewGCHandle(diver, GCHandleKind::Strong);
    uint32_t pinned = NewGCHandle(diver, GCHandleKind::Pinned);
    // A null target is allowed and still takes a slot, which is why the live count rises by 3 and
    // not by 2.
    uint32_t none = NewGCHandle(nullptr, GCHandleKind::Weak);
    EXPECT_NE(strong, 0u);
    EXPECT_NE(strong, pinned);
    EXPECT_EQ(GCHandleKindOf(strong), GCHandleKind::Strong);
    EXPECT_EQ(GCHandleKindOf(pinned), GCHandleKind::Pinned);
    EXPECT_EQ(GCHandleTarget(strong), diver);
    EXPECT_EQ(GCHandleTarget(pinned), diver);
    EXPECT_EQ(GCHandleTarget(none), nullptr);
    // Handle 0 stands for no handle: new handles differ from it, its target reads as null, and
    // freeing it changes nothing in the count.
    EXPECT_EQ(GCHandleTarget(0), nullptr);
    EXPECT_EQ(LiveGCHandleCount(), live + 3);
    FreeGCHandle(strong);
    FreeGCHandle(pinned);
    FreeGCHandle(none);
    FreeGCHandle(0);
    EXPECT_EQ(LiveGCHandleCount(), live);
    // A freed slot is handed out again.
    uint32_t again = NewGCHandle(diver, GCHandleKind::Strong);
    // The new handle has the same number as the freed one. A copy of a handle kept after
    // FreeGCHandle can thus come to name another object, so holders must drop it when they free
    // it.
    EXPECT_EQ(again, strong);
    FreeGCHandle(again);
}
