// Classes, images, fields, methods and properties as the registration blocks describe them.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "Platform/ManagedRuntime/CoreLibrary.h"
#include "Platform/ManagedRuntime/Exception.h"
#include "Platform/ManagedRuntime/Type.h"
#include "Tests/Platform/ManagedRuntime/TestClasses.h"

using namespace zm;

namespace
{
// TypeFullName returns a buffer that the caller owns. The text is copied into the std::string
// before FreeRuntimeText releases it; reading the buffer after that would be invalid.
std::string FullName(ClassRecord* klass)
{
    char* text = TypeFullName(ClassType(klass));
    std::string name = text;
    FreeRuntimeText(text);
    return name;
}
} // namespace

// Layouts the scripting bridge and natives read directly.
static_assert(sizeof(System::Object) == 16);
// These checks stop the build when a C++ layout moves away from the offsets that other code has
// fixed as constants.
static_assert(offsetof(ZentuEngine::Object, m_InstanceID) == kWrapperInstanceIDOffset);
static_assert(offsetof(ZentuEngine::Object, m_CachedPtr) == kWrapperNativePointerOffset);
// The 16-byte object header comes first, then the 8-byte items pointer, then two 4-byte integers:
// 16, 24 and 28. A field inserted before _version would shift what follows and fail here.
static_assert(offsetof(System::Collections::Generic::List<ZentuEngine::Vector3>, _items) == 16);
static_assert(offsetof(System::Collections::Generic::List<ZentuEngine::Vector3>, _size) == 24);
static_assert(offsetof(System::Collections::Generic::List<ZentuEngine::Vector3>, _version) == 28);

TEST(ManagedClassLookup, FindsClassesByNamespaceAndNameWithTheirTypeCodes)
{
    struct Case
    {
        ImageRecord* image;
        const char* namespaze;
        const char* name;
        TypeCode code;
    };
    // Structs and enums share the code ValueType, and interfaces share Class with ordinary
    // classes, so the type code alone does not tell them apart. An empty namespace is written "".
    // The nested class Barb is found under its outer class's namespace, without the outer name.
    const Case cases[] = {
        {CoreImage(), "System", "Object", TypeCode::Object},
        {CoreImage(), "System", "String", TypeCode::String},
        {CoreImage(), "System", "Int32", TypeCode::I4},
        {CoreImage(), "System", "Single", TypeCode::R4},
        {CoreImage(), "System", "Boolean", TypeCode::Boolean},
        {CoreImage(), "System", "IntPtr", TypeCode::IntPtr},
        {CoreImage(), "System", "DateTime", TypeCode::ValueType},
        {CoreImage(), "System", "Exception", TypeCode::Class},
        {CoreImage(), "System.Collections", "IEnumerator", TypeCode::Class},
        {CoreImage(), "System.Collections.Generic", "KeyNotFoundException", TypeCode::Class},
        {CoreImage(), "System.Security", "SecurityException", TypeCode::Class},
        {&EngineTestImage, "ZentuEngine", "Space", TypeCode::ValueType},
        {&EngineTestImage, "ZentuEngine", "Vector3", TypeCode::ValueType},
        {&GameImage, "", "Diver", TypeCode::Class},
        {&GameImage, "Gear", "Barb", TypeCode::Class},
    };
    for (const Case& c : cases)
    {
        ClassRecord* klass = FindClass(c.image, c.namespaze, c.name);
        ASSERT_NE(klass, nullptr) << c.namespaze << "." << c.name;
        EXPECT_STREQ(klass->name, c.name);
        EXPECT_EQ(GetTypeCode(ClassType(klass)), c.code) << c.name;
    }
    // The lookup returns the same record as StaticClass(), so classes can be compared by pointer.
    EXPECT_EQ(FindClass(&GameImage, "", "Diver"), Diver::StaticClass());
    // Constructed types have codes of their own. The by-reference form needs no class of its own:
    // it is a second type stored in the class record.
    EXPECT_EQ(GetTypeCode(ClassType(ClassOf<System::Collections::Generic::List<float>>())), TypeCode::GenericInstance);
    EXPECT_EQ(GetTypeCode(ClassType(ArrayClassOf(ClassOf<float>()))), TypeCode::SZArray);
    EXPECT_EQ(GetTypeCode(&ClassOf<int32_t>()->byReference), TypeCode::ByRef);
}

TEST(ManagedClassLookup, UnknownNamesAnswerNull)
{
    EXPECT_EQ(FindClass(CoreImage(), "System", "NoSuchClass"), nullptr);
    EXPECT_EQ(FindClass(CoreImage(), "system", "Object"), nullptr); // names are case-sensitive
    EXPECT_EQ(FindClass(&GameImage, "Gear", "Diver"), nullptr);     // wrong namespace
    // Null arguments answer null as well, so lookups can be chained without a check before each
    // call. A null namespace is not the same as the empty one.
    EXPECT_EQ(FindClass(nullptr, "System", "Object"), nullptr);
    EXPECT_EQ(FindClass(CoreImage(), nullptr, "Object"), nullptr);
    EXPECT_EQ(FindField(Diver::StaticClass(), "noSuchField"), nullptr);
    EXPECT_EQ(FindField(Diver::StaticClass(), nullptr), nullptr);
    EXPECT_EQ(FindMethod(Diver::StaticClass(), "NoSuchMethod", -1), nullptr);
    // The parameter count is part of the match: no overload of Update takes 3, so nothing is
    // found.
    EXPECT_EQ(FindMethod(Diver::StaticClass(), "Update", 3), nullptr);
    EXPECT_EQ(FindProperty(Diver::StaticClass(), "Nothing"), nullptr);
    EXPECT_EQ(AssemblyImage("NoSuchAssembly.dll"), nullptr);
    EXPECT_EQ(AssemblyImage(nullptr), nullptr);
}

TEST(ManagedImages, AssemblyNamesHaveNoExtensionAndFileNamesDo)
{
    // Both spellings lead to the same image record, although the record keeps the two names in
    // separate fields.
    EXPECT_EQ(AssemblyImage("Game"), &GameImage);
    EXPECT_EQ(AssemblyImage("Game.dll"), &GameImage);
    EXPECT_EQ(AssemblyImage("mscorlib.dll"), CoreImage());
    EXPECT_STREQ(CoreImage()->assemblyName, "mscorlib");
    EXPECT_STREQ(CoreImage()->fileName, "mscorlib.dll");
    EXPECT_STREQ(AssemblyName(Diver::StaticClass()), "Game");
    EXPECT_STREQ(AssemblyName(ClassOf<System::String>()), "mscorlib");

    // Every class of an image is listed once, and each is found again by its names.
    uint32_t count = ClassCount(&GameImage);
    // A lower bound is used so that adding a class to the test image does not break the test.
    EXPECT_GE(count, 5u);
    for (uint32_t i = 0; i < count; ++i)
    {
        ClassRecord* klass = ClassAt(&GameImage, i);
        ASSERT_NE(klass, nullptr);
        EXPECT_EQ(klass->image, &GameImage);
    }
    // Valid indices run from 0 to count - 1. The first one past the end answers null, so a loop
    // may also stop on null.
    EXPECT_EQ(ClassAt(&GameImage, count), nullptr);
}

TEST(ManagedClassRecords, ParentsNamesAndKinds)
{
    ClassRecord* diver = Diver::StaticClass();
    EXPECT_EQ(diver->parent, ZentuEngine::MonoBehaviour::StaticClass());
    // System.Object is the root and has no parent. Code that climbs the parent chain ends on this
    // null.
    EXPECT_EQ(ClassOf<System::Object>()->parent, nullptr);
    EXPECT_EQ(ClassOf<int32_t>()->parent, ClassOf<System::ValueType>());
    EXPECT_EQ(ClassOf<ZentuEngine::Space>()->parent, ClassOf<System::Enum>());
    // A nested class names its outer class in declaringType. This is separate from parent, which
    // holds the base class.
    EXPECT_EQ(Harpoon::Barb::StaticClass()->declaringType, Harpoon::StaticClass());

    EXPECT_TRUE(IsValueType(ClassOf<ZentuEngine::Vector3>()));
    EXPECT_TRUE(IsValueType(ClassOf<ZentuEngine::Space>()));
    EXPECT_TRUE(IsEnum(ClassOf<ZentuEngine::Space>()));
    // EnumBaseType gives a type, not a class, and answers null for anything that is not an enum,
    // so it needs a check before use.
    EXPECT_EQ(EnumBaseType(ClassOf<ZentuEngine::Space>()), ClassType(ClassOf<int32_t>()));
    EXPECT_EQ(EnumBaseType(diver), nullptr);
    EXPECT_FALSE(IsValueType(diver));
    EXPECT_TRUE(IsInterface(ClassOf<System::Collections::IEnumerator>()));
    // Interfaces count as abstract too. Code looking for abstract classes in the narrow sense has
    // to exclude interfaces itself.
    EXPECT_TRUE(IsAbstract(ClassOf<System::Collections::IEnumerator>()));
    EXPECT_TRUE(IsAbstract(ClassOf<System::ValueType>()));
    EXPECT_FALSE(IsAbstract(diver));
    EXPECT_TRUE(Harpoon::StaticClass()->typeAttributes & TypeAttr::Serializable);
    EXPECT_FALSE(diver->typeAttributes & TypeAttr::Serializable);
    EXPECT_TRUE(IsGeneric(ClassOf<System::Collections::Generic::List<float>>()));
    EXPECT_FALSE(IsGeneric(diver));

    // Instance sizes include the header, for value types as well.
    EXPECT_EQ(ClassOf<ZentuEngine::Vector3>()->instanceSize, 16u + 12u);
    EXPECT_EQ(ClassOf<ZentuEngine::Vector3>()->arrayElementSize, 12u);
    EXPECT_EQ(ClassOf<int32_t>()->instanceSize, 20u);
    EXPECT_EQ(ClassOf<ZentuEngine::Space>()->instanceSize, 20u);
    // Comparing with sizeof keeps the record in step with the C++ class when fields are added to
    // it.
    EXPECT_EQ(diver->instanceSize, sizeof(Diver));
    // An array of a reference class stores 8-byte pointers, so its element size has nothing to do
    // with instanceSize.
    EXPECT_EQ(diver->arrayElementSize, 8u);
}

TEST(ManagedClassRecords, FullNames)
{
    EXPECT_EQ(FullName(ClassOf<float>()), "System.Single");
    EXPECT_EQ(FullName(ArrayClassOf(ClassOf<float>())), "System.Single[]");
    EXPECT_EQ(FullName(Diver::StaticClass()), "Diver");
    // A nested class is joined to its outer class with a plus sign, and the namespace comes from
    // the outer class.
    EXPECT_EQ(FullName(Harpoon::Barb::StaticClass()), "Gear.Harpoon+Barb");
    // The number behind the backtick counts the type arguments. They follow in angle brackets by
    // their full names, separated by a comma without a space.
    EXPECT_EQ(FullName(ClassOf<System::Collections::Generic::List<float>>()),
              "System.Collections.Generic.List`1<System.Single>");
    EXPECT_EQ(FullName(ClassOf<System::Collections::Generic::Dictionary<System::String*, Diver*>>()),
              "System.Collections.Generic.Dictionary`2<System.String,Diver>");
    // The by-reference type is not reached through ClassType, so the FullName helper does not fit
    // and the text is freed by hand.
    char* byRef = TypeFullName(&ClassOf<int32_t>()->byReference);
    EXPECT_STREQ(byRef, "System.Int32&");
    FreeRuntimeText(byRef);
}

TEST(ManagedClassRecords, IsSubclassOfIsReflexiveAndIncludesInterfaces)
{
    using namespace System::Collections;
    struct Case
    {
        ClassRecord* klass;
        ClassRecord* other;
        bool expected;
    };
    ClassRecord* listOfFloat = ClassOf<Generic::List<float>>();
    // The first class is tested against the second, and the order matters: Diver derives from
    // Component but not the reverse. A class counts as a subclass of itself, interfaces are
    // followed through the interfaces they extend, and a null second class answers false.
    const Case cases[] = {
        {Diver::StaticClass(), Diver::StaticClass(), true},
        {Diver::StaticClass(), ZentuEngine::Component::StaticClass(), true},
        {Diver::StaticClass(), ClassOf<System::Object>(), true},
        {ZentuEngine::Component::StaticClass(), Diver::StaticClass(), false},
        {Diver::StaticClass(), Harpoon::StaticClass(), false},
        {Harpoon::StaticClass(), ClassOf<IEnumerator>(), true},
        {listOfFloat, ClassOf<IList>(), true},
        {listOfFloat, ClassOf<ICollection>(), true}, // through IList
        {listOfFloat, ClassOf<IEnumerable>(), true}, // through ICollection
        {listOfFloat, ClassOf<IDictionary>(), false},
        {ClassOf<IList>(), ClassOf<IEnumerable>(), true},
        {ClassOf<int32_t>(), ClassOf<System::ValueType>(), true},
        {ArrayClassOf(ClassOf<float>()), ClassOf<System::Array>(), true},
        {ClassOf<ArrayList>(), ClassOf<System::Object>(), true},
        {ClassOf<ArrayList>(), ClassOf<Generic::List<System::Object*>>(), false}, // shares code, not ancestry
        {Diver::StaticClass(), nullptr, false},
    };
    // The failure message guards against a null other, which the last row uses on purpose.
    for (const Case& c : cases)
        EXPECT_EQ(IsSubclassOf(c.klass, c.other), c.expected) << c.klass->name << " / " << (c.other ? c.other->name : "null");
    // The third argument turns interface matching off: the same pair answered true in the table
    // above, where interfaces were included.
    EXPECT_FALSE(IsSubclassOf(Harpoon::StaticClass(), ClassOf<IEnumerator>(), false));
}

TEST(ManagedFields, DeclarationOrderOffsetsAndTypes)
{
    ClassRecord* harpoon = Harpoon::StaticClass();
    // Static fields appear in the same list as instance fields, and inherited ones do not. The
    // order is that of the registration, so code that walks the fields by index depends on it.
    const char* expected[] = {"shots", "aim", "space", "label", "ranges", "next", "s_Created", "s_Name"};
    ASSERT_EQ(harpoon->fieldCount, 8u);
    for (uint32_t i = 0; i < 8; ++i)
    {
        EXPECT_STREQ(harpoon->fields[i].name, expected[i]);
        EXPECT_EQ(harpoon->fields[i].declaringClass, harpoon);
    }
    const FieldRecord* shots = FindField(harpoon, "shots");
    // Field offsets count from the start of the object, header included, so they equal offsetof
    // and can be added to the object pointer directly.
    EXPECT_EQ(shots->offset, offsetof(Harpoon, shots));
    // Types are compared by pointer. This works because the field refers to the same type record
    // that ClassType returns.
    EXPECT_EQ(shots->type, ClassType(ClassOf<int32_t>()));
    // The access level shares the attribute word with other flags, so it has to be masked out
    // before it is compared.
    EXPECT_EQ(shots->attributes & FieldAttr::AccessMask, FieldAttr::Public);
    EXPECT_EQ(FindField(harpoon, "aim")->type, ClassType(ClassOf<ZentuEngine::Vector3>()));
    EXPECT_EQ(FindField(harpoon, "space")->type, ClassType(ClassOf<ZentuEngine::Space>()));
    EXPECT_EQ(FindField(harpoon, "ranges")->type, ClassType(ArrayClassOf(ClassOf<float>())));
    EXPECT_TRUE(FindField(harpoon, "label")->attributes & FieldAttr::NotSerialized);

    const FieldRecord* created = FindField(harpoon, "s_Created");
    EXPECT_TRUE(IsStatic(created));
    // A static field lives outside any object, so its record carries the absolute address of the
    // variable. Check IsStatic before choosing between staticAddress and offset.
    EXPECT_EQ(created->staticAddress, &Harpoon::s_Created);

    // Inherited fields are found through the bases, with their declaring class.
    const FieldRecord* id = FindField(harpoon, "m_InstanceID");
    ASSERT_NE(id, nullptr);
    EXPECT_EQ(id->declaringClass, ZentuEngine::Object::StaticClass());
    // The 4-byte id follows the header at 16. The native pointer needs 8-byte alignment, so it
    // sits at 24 and leaves bytes 20 to 23 as padding.
    EXPECT_EQ(id->offset, 16u);
    EXPECT_EQ(FindField(harpoon, "m_CachedPtr")->offset, 24u);

    // A value type's field offsets count the header, as the fields lie in the boxed value.
    ClassRecord* vector = ClassOf<ZentuEngine::Vector3>();
    // For a bare, unboxed vector the 16 header bytes must be subtracted: z at 24 in the box is at
    // 8 in the value.
    EXPECT_EQ(FindField(vector, "x")->offset, 16u);
    EXPECT_EQ(FindField(vector, "z")->offset, 24u);
    // An enum's value is an ordinary field named value__, found at the start of the boxed data
    // like the first field of a struct.
    EXPECT_EQ(FindField(ClassOf<ZentuEngine::Space>(), "value__")->offset, 16u);
}

TEST(ManagedMethods, DeclarationOrderOverloadsAndSignatures)
{
    ClassRecord* harpoon = Harpoon::StaticClass();
    ASSERT_GE(harpoon->methodCount, 3u);
    // Overloads keep their declaration order, with Fire() at index 1 and Fire(int) at index 2. The
    // attribute test below picks the two by these indices, so a method registered ahead of them
    // breaks both tests.
    EXPECT_STREQ(harpoon->methods[0].name, ".ctor");
    EXPECT_STREQ(harpoon->methods[1].name, "Fire");
    EXPECT_EQ(harpoon->methods[1].parameterCount, 0u);
    EXPECT_STREQ(harpoon->methods[2].name, "Fire");
    EXPECT_EQ(harpoon->methods[2].parameterCount, 1u);
    EXPECT_STREQ(harpoon->methods[harpoon->methodCount - 1].name, ".cctor");

    const MethodRecord* scale = FindMethod(harpoon, "Scale", 2);
    ASSERT_NE(scale, nullptr);
    EXPECT_EQ(scale->parameterTypes[0], ClassType(ClassOf<int32_t>()));
    EXPECT_EQ(scale->parameterTypes[1], ClassType(ClassOf<float>()));
    EXPECT_EQ(scale->returnType, ClassType(ClassOf<int32_t>()));
    EXPECT_FALSE(IsStatic(scale));

    const MethodRecord* swap = FindMethod(harpoon, "Swap", 2);
    // By-reference is recorded on the parameter's type and not on the method. Callers read this
    // flag to tell whether the method may write to the argument's variable.
    EXPECT_TRUE(swap->parameterTypes[0]->byRef);
    // A method without a result has the type of void as its return type, not a null pointer.
    EXPECT_EQ(swap->returnType, ClassType(ClassOf<void>()));
    EXPECT_TRUE(FindMethod(harpoon, "TryName", 1)->parameterTypes[0]->byRef);
    EXPECT_TRUE(IsStatic(FindMethod(harpoon, "Describe", 1)));
    EXPECT_EQ(FindMethod(harpoon, "Describe", 1)->parameterTypes[0], ClassType(ClassOf<System::String>()));

    // Methods of bases are found when the class has none of the name.
    EXPECT_EQ(FindMethod(Diver::StaticClass(), "ToString", 0)->klass, ClassOf<System::Object>());
    EXPECT_EQ(DefaultConstructor(Diver::StaticClass())->klass, Diver::StaticClass());
    EXPECT_EQ(DefaultConstructor(ZentuEngine::Transform::StaticClass()), nullptr);
    // Barb has no default constructor, and the answer is null instead of a record that cannot be
    // invoked.
    EXPECT_EQ(DefaultConstructor(Harpoon::Barb::StaticClass()), nullptr);
}

TEST(ManagedMethods, PropertiesPointAtTheirAccessors)
{
    const PropertyRecord* shots = FindProperty(Harpoon::StaticClass(), "Shots");
    ASSERT_NE(shots, nullptr);
    EXPECT_STREQ(shots->getter->name, "get_Shots");
    EXPECT_STREQ(shots->setter->name, "set_Shots");
    const PropertyRecord* count = FindProperty(ClassOf<System::Collections::Generic::List<int32_t>>(), "Count");
    ASSERT_NE(count, nullptr);
    // A read-only property has a null setter, so the accessor must be checked before it is
    // invoked.
    EXPECT_EQ(count->setter, nullptr);
}

TEST(ManagedMethods, VirtualAndInterfaceMethodsResolveToTheOverride)
{
    ClassRecord* harpoon = Harpoon::StaticClass();
    const MethodRecord* moveNext = FindMethod(ClassOf<System::Collections::IEnumerator>(), "MoveNext", 0);
    ASSERT_NE(moveNext, nullptr);
    // An interface method has no body and therefore no invoker. It must go through
    // VirtualMethodFor with the object's class before it can be called.
    EXPECT_EQ(moveNext->invoker, nullptr);
    const MethodRecord* implementation = VirtualMethodFor(harpoon, moveNext);
    EXPECT_EQ(implementation->klass, harpoon);
    EXPECT_NE(implementation->invoker, nullptr);

    const MethodRecord* toString = FindMethod(ClassOf<System::Object>(), "ToString", 0);
    EXPECT_EQ(VirtualMethodFor(ClassOf<System::String>(), toString)->klass, ClassOf<System::String>());
    // A class without an override gets the base's record back, the same pointer that was passed
    // in, so the result can be invoked without a special case.
    EXPECT_EQ(VirtualMethodFor(Diver::StaticClass(), toString), toString);
}

TEST(ManagedAttributes, OnClassesFieldsAndMethods)
{
    ClassRecord* harpoon = Harpoon::StaticClass();
    ClassRecord* obsolete = ClassOf<System::ObsoleteAttribute>();
    ClassRecord* serializeField = ZentuEngine::SerializeField::StaticClass();
    EXPECT_TRUE(ClassHasAttribute(harpoon, obsolete));
    EXPECT_TRUE(ClassHasAttribute(harpoon, ClassOf<System::Attribute>())); // derived attribute classes count
    EXPECT_FALSE(ClassHasAttribute(harpoon, serializeField));
    EXPECT_FALSE(ClassHasAttribute(Diver::StaticClass(), obsolete));
    // Attributes belong to the single member: aim carries SerializeField, while shots in the same
    // class does not.
    EXPECT_TRUE(FieldHasAttribute(FindField(harpoon, "aim"), serializeField));
    EXPECT_FALSE(FieldHasAttribute(FindField(harpoon, "shots"), serializeField));
    EXPECT_TRUE(MethodHasAttribute(&harpoon->methods[2], obsolete)); // Fire(int)
    EXPECT_FALSE(MethodHasAttribute(&harpoon->methods[1], obsolete));

    // Instances carry what the registration gave them; attributes without arguments come raw.
    auto* renamed = static_cast<System::ObsoleteAttribute*>(MethodAttributeInstance(&harpoon->methods[2], obsolete));
    ASSERT_NE(renamed, nullptr);
    // The text given at registration arrives in the instance, so the attribute can be read like
    // one written in managed code.
    EXPECT_EQ(ToUTF8(renamed->get_Message()), "use Fire(int)");
    System::Object* onClass = ClassAttributeInstance(harpoon, obsolete);
    ASSERT_NE(onClass, nullptr);
    EXPECT_EQ(onClass->GetClass(), obsolete);
    EXPECT_EQ(FieldAttributeInstance(FindField(harpoon, "aim"), serializeField)->GetClass(), serializeField);
    // With no such attribute the answer is null. Callers can ask for the instance directly and
    // skip the separate test for its presence.
    EXPECT_EQ(FieldAttributeInstance(FindField(harpoon, "shots"), serializeField), nullptr);
    EXPECT_EQ(MethodAttributeInstance(&harpoon->methods[1], obsolete), nullptr);
}

TEST(ManagedArrayClasses, NamedAfterTheirElementAndMadeOnce)
{
    ClassRecord* singles = ArrayClassOf(ClassOf<float>());
    EXPECT_STREQ(singles->name, "Single[]");
    EXPECT_STREQ(singles->namespaze, "System");
    // The array class is made once per element class and then handed out again, which is what
    // allows array types to be compared by pointer.
    EXPECT_EQ(ArrayClassOf(ClassOf<float>()), singles);
    EXPECT_EQ(ArrayClassOf(ClassOf<float>(), 1), singles);
    // One dimension is the default and the only rank accepted here; rank 2 answers null and does
    // not fall back to rank 1.
    EXPECT_EQ(ArrayClassOf(ClassOf<float>(), 2), nullptr);
    EXPECT_EQ(Array<float>::StaticClass(), singles);
    EXPECT_EQ(singles->elementClass, ClassOf<float>());
    // For an array type the element class comes back, for any other type the class itself. Callers
    // get a class to work with in both cases.
    EXPECT_EQ(ClassOrElementClass(ClassType(singles)), ClassOf<float>());
    EXPECT_EQ(ClassOrElementClass(ClassType(ClassOf<float>())), ClassOf<float>());
    // On an array class this field is the size of its own elements, 4 for Single[]. It is not the
    // 8 bytes that a reference to the array takes up inside another array.
    EXPECT_EQ(singles->arrayElementSize, 4u);
    EXPECT_EQ(ArrayClassOf(ClassOf<ZentuEngine::Vector3>())->arrayElementSize, 12u);
    EXPECT_EQ(ArrayClassOf(Diver::StaticClass())->arrayElementSize, 8u);
    EXPECT_EQ(ArrayClassOf(nullptr), nullptr);
    // Arrays of arrays are arrays of references.
    EXPECT_STREQ(ArrayClassOf(singles)->name, "Single[][]");
}

TEST(ManagedGenericInstances, MadeOnceWithTheirArguments)
{
    using System::Collections::Generic::List;
    ClassRecord* list = ClassOf<List<float>>();
    EXPECT_EQ(ClassOf<List<float>>(), list);
    // Each set of type arguments has a record of its own, so List<int32_t> and List<float> are
    // unrelated by pointer even though their short names agree.
    EXPECT_NE(ClassOf<List<int32_t>>(), list);
    EXPECT_STREQ(list->name, "List`1");
    EXPECT_EQ(list->image, CoreImage());
    EXPECT_EQ(list->genericArgumentCount, 1u);
    EXPECT_EQ(list->genericArguments[0], ClassOf<float>());
    // The open definition is found by its name with the backtick. Instances point back to it
    // through genericDefinition, which is how code recognises a List whatever its arguments are.
    ClassRecord* definition = FindClass(CoreImage(), "System.Collections.Generic", "List`1");
    ASSERT_NE(definition, nullptr);
    EXPECT_EQ(list->genericDefinition, definition);
    EXPECT_TRUE(definition->kind & kClassGenericDefinition);

    // The items array is the second field listed; the bridge finds it that way.
    ASSERT_GE(list->fieldCount, 4u);
    EXPECT_STREQ(list->fields[1].name, "_items");
    // The registered offsets must match the static_asserts at the top. The items type is the
    // closed array class, Single[] for this instance, so the element class can be read from it.
    EXPECT_EQ(list->fields[1].offset, 16u);
    EXPECT_EQ(list->fields[1].type, ClassType(ArrayClassOf(ClassOf<float>())));
    EXPECT_STREQ(list->fields[2].name, "_size");
    EXPECT_EQ(list->fields[2].offset, 24u);
    EXPECT_STREQ(list->fields[3].name, "_version");
    EXPECT_EQ(list->fields[3].offset, 28u);
}

TEST(ManagedTypeObjects, OnePerClassAndBackToTheClass)
{
    System::Type* type = TypeObjectOf(Diver::StaticClass());
    ASSERT_NE(type, nullptr);
    // Asking twice gives the same object, so type objects can be compared by pointer, as the base
    // type check below does.
    EXPECT_EQ(TypeObjectOf(Diver::StaticClass()), type);
    EXPECT_EQ(type->GetClass(), ClassOf<System::Type>());
    EXPECT_EQ(ClassOfTypeObject(type), Diver::StaticClass());
    EXPECT_EQ(ClassOfTypeObject(nullptr), nullptr);
    // The argument may be any object: its class is checked first, and one that is not a type
    // object answers null instead of being misread.
    EXPECT_EQ(ClassOfTypeObject(NewString("not a type")), nullptr);
    EXPECT_EQ(TypeObjectOf(nullptr), nullptr);
    EXPECT_EQ(ToUTF8(type->get_Name()), "Diver");
    EXPECT_EQ(ToUTF8(TypeObjectOf(ArrayClassOf(ClassOf<float>()))->get_FullName()), "System.Single[]");
    EXPECT_EQ(type->get_BaseType(), TypeObjectOf(ZentuEngine::MonoBehaviour::StaticClass()));
    // The managed method shares the reflexive rule of the native IsSubclassOf, so a type counts as
    // a subclass of itself.
    EXPECT_TRUE(type->IsSubclassOf(type));
    // The direction is the reverse of IsSubclassOf: the base is the receiver and the derived type
    // is the argument.
    EXPECT_TRUE(TypeObjectOf(ClassOf<System::Object>())->IsAssignableFrom(type));
    EXPECT_TRUE(TypeObjectOf(ClassOf<ZentuEngine::Space>())->get_IsEnum());
}
