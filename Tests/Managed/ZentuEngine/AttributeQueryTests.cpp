// What the scripting bridge asks about script classes (required components, the class that forbids a
// second instance, editor scripts) and the by-name invokes with their binding rules; and the
// resolution record the bridge exchanges.
#include <gtest/gtest.h>

#include "Managed/ZentuEngine/AttributeHelperEngine.h"
#include "Managed/ZentuEngine/Attributes.h"
#include "Managed/ZentuEngine/Component.h"
#include "Managed/ZentuEngine/SetupCoroutine.h"
#include "Managed/ZentuEngine/Transform.h"
#include "Managed/ZentuEngine/ValueTypes.h"
#include "Platform/ManagedRuntime/Boxing.h"
#include "Platform/ManagedRuntime/Image.h"
#include "Tests/Runtime/Mono/InternalCallTestSupport.h"

// Builds a small family of script classes in C++, registers them with a runtime image, and puts
// questions about them to the attribute helper and the by-name invokers through their type
// objects. The classes are declared first and get their attributes and method flags afterwards in
// the registration blocks, so a test's expected answer depends on both places. Three things decide
// the answers: the base class, the number of type-argument attributes, and the access flag given
// at registration. Changing one of them for one test can change the result of another. The last
// test needs none of these classes and checks a plain value record.
ZM_DEFINE_IMAGE(AttributeQueryTestImage, "AttributeQueryTests");

namespace
{
using ZentuEngine::AttributeHelperEngine;

// Directly under MonoBehaviour with one type argument; a class below it; one with two arguments.
class Lantern : public ZentuEngine::MonoBehaviour
{
    ZM_CLASS(Lantern, ZentuEngine::MonoBehaviour)
};
// Carries no attribute itself, which makes it the case for a null answer. It also puts one level
// between Flare and MonoBehaviour.
class Signal : public ZentuEngine::MonoBehaviour
{
    ZM_CLASS(Signal, ZentuEngine::MonoBehaviour)
};
class Flare : public Signal
{
    ZM_CLASS(Flare, Signal)
};
class Beacon : public ZentuEngine::MonoBehaviour
{
    ZM_CLASS(Beacon, ZentuEngine::MonoBehaviour)
};
// Both forbid a second instance; the editor-only mark sits on the base.
class Buoy : public ZentuEngine::MonoBehaviour
{
    ZM_CLASS(Buoy, ZentuEngine::MonoBehaviour)
public:
    // Nothing sets this before Ping adds to it, so the expected count of 4 relies on zm::New
    // handing out zeroed fields.
    int32_t pings;
    void Ping(int32_t count) { pings += count; }
    // Doubles its argument so that the result can't be mistaken for the argument passed through: 5
    // gives 10. It is public in C++ but registered as private, and the lookup by name goes by the
    // registered flag.
    static int32_t Echo(int32_t count) { return count * 2; }
    int32_t Private() { return 1; }
};
class Marker : public Buoy
{
    // Repeats the mark against a second instance but not the editor mark. A true answer to the
    // editor question can therefore come only from Buoy.
    ZM_CLASS(Marker, Buoy)
public:
    // Same name as a base's method, but static: an instance invoke must not pick it.
    static void Ping(int32_t) {}
};

// Making the object and running its constructor are separate steps, so ctor is called by hand. A
// null class is allowed and gives an attribute whose type argument is null.
System::Object* TypeArgument(zm::ClassRecord* klass)
{
    auto* attribute = zm::New<ZentuEngine::TypeArgumentAttribute>();
    attribute->ctor(klass ? zm::TypeObjectOf(klass) : nullptr);
    return attribute;
}
// AddAttribute is given the address of a function without parameters, so each type argument used
// below needs a maker of its own.
System::Object* TransformArgument()
{
    return TypeArgument(ZentuEngine::Transform::StaticClass());
}
System::Object* BehaviourArgument()
{
    return TypeArgument(ZentuEngine::Behaviour::StaticClass());
}
System::Object* EmptyArgument()
{
    return TypeArgument(nullptr);
}

System::Type* TypeOf(zm::ClassRecord* klass)
{
    return zm::TypeObjectOf(klass);
}
} // namespace

ZM_BEGIN_CLASS(Lantern, AttributeQueryTestImage, "Sea", "Lantern")
    builder.AddAttribute(ZentuEngine::TypeArgumentAttribute::StaticClass(), &TransformArgument, false);
ZM_END_CLASS()

ZM_BEGIN_CLASS(Signal, AttributeQueryTestImage, "Sea", "Signal")
ZM_END_CLASS()

ZM_BEGIN_CLASS(Flare, AttributeQueryTestImage, "Sea", "Flare")
    builder.AddAttribute(ZentuEngine::TypeArgumentAttribute::StaticClass(), &TransformArgument, false);
ZM_END_CLASS()

ZM_BEGIN_CLASS(Beacon, AttributeQueryTestImage, "Sea", "Beacon")
    builder.AddAttribute(ZentuEngine::TypeArgumentAttribute::StaticClass(), &EmptyArgument, false);
    // Added after the attribute with the null type. The expected array has this type at index 0,
    // so the null one must not leave a gap.
    builder.AddAttribute(ZentuEngine::TypeArgumentAttribute::StaticClass(), &BehaviourArgument, false);
ZM_END_CLASS()

ZM_BEGIN_CLASS(Buoy, AttributeQueryTestImage, "Sea", "Buoy")
    ZM_CLASS_ATTRIBUTE(ZentuEngine::DisallowMultipleInclusionAttribute)
    ZM_CLASS_ATTRIBUTE(ZentuEngine::EditorScriptAttribute)
    ZM_FIELD(pings, zm::FieldAttr::Public)
    ZM_METHOD(Ping, zm::MethodAttr::Public)
    ZM_METHOD(Echo, zm::MethodAttr::Private)
    ZM_METHOD(Private, zm::MethodAttr::Private)
ZM_END_CLASS()

ZM_BEGIN_CLASS(Marker, AttributeQueryTestImage, "Sea", "Marker")
    ZM_CLASS_ATTRIBUTE(ZentuEngine::DisallowMultipleInclusionAttribute)
    ZM_METHOD(Ping, zm::MethodAttr::Public)
ZM_END_CLASS()

namespace
{
// The result has two shapes. One attribute on a class directly under MonoBehaviour gives its three
// arguments as they are, nulls included; in the other cases the nulls are dropped and the array is
// only as long as the types found.
TEST(AttributeQueries, RequiredComponentsKeepTheSlotsOnlyForASingleAttributeDirectlyUnderMonoBehaviour)
{
    zm::Array<System::Type*>* direct = AttributeHelperEngine::GetRequiredComponents(TypeOf(Lantern::StaticClass()));
    ASSERT_NE(nullptr, direct);
    // Asserted rather than expected, because the reads below would run past a shorter array.
    ASSERT_EQ(3, direct->Length());
    EXPECT_EQ(TypeOf(ZentuEngine::Transform::StaticClass()), direct->Data()[0]);
    EXPECT_EQ(nullptr, direct->Data()[1]);
    EXPECT_EQ(nullptr, direct->Data()[2]);

    // Flare has the same attribute as Lantern and differs only in its base, so the length of 1 is
    // due to the depth alone.
    zm::Array<System::Type*>* deeper = AttributeHelperEngine::GetRequiredComponents(TypeOf(Flare::StaticClass()));
    ASSERT_NE(nullptr, deeper);
    ASSERT_EQ(1, deeper->Length());
    EXPECT_EQ(TypeOf(ZentuEngine::Transform::StaticClass()), deeper->Data()[0]);

    // Beacon sits directly under MonoBehaviour, but its two attributes rule out the three-slot
    // form: null and Behaviour collapse to one entry.
    zm::Array<System::Type*>* two = AttributeHelperEngine::GetRequiredComponents(TypeOf(Beacon::StaticClass()));
    ASSERT_NE(nullptr, two);
    ASSERT_EQ(1, two->Length());
    EXPECT_EQ(TypeOf(ZentuEngine::Behaviour::StaticClass()), two->Data()[0]);

    // Without any attribute the answer is null, not an empty array, so callers have to test for
    // it.
    EXPECT_EQ(nullptr, AttributeHelperEngine::GetRequiredComponents(TypeOf(Signal::StaticClass())));
}

TEST(AttributeQueries, TheMostBasicClassForbiddingASecondInstanceAnswersAndEditorMarksAreInherited)
{
    // Both Marker and Buoy carry the mark. The one nearer the root wins, so the answer is not the
    // type that was asked about.
    EXPECT_EQ(TypeOf(Buoy::StaticClass()),
              AttributeHelperEngine::GetParentTypeDisallowingMultipleInclusion(TypeOf(Marker::StaticClass())));
    EXPECT_EQ(nullptr,
              AttributeHelperEngine::GetParentTypeDisallowingMultipleInclusion(TypeOf(Flare::StaticClass())));
    EXPECT_TRUE(AttributeHelperEngine::CheckIsEditorScript(TypeOf(Marker::StaticClass())));
    EXPECT_FALSE(AttributeHelperEngine::CheckIsEditorScript(TypeOf(Lantern::StaticClass())));
}

TEST(AttributeQueries, ANullTypeAnswersNullNullAndFalse)
{
    EXPECT_EQ(nullptr, AttributeHelperEngine::GetParentTypeDisallowingMultipleInclusion(nullptr));
    EXPECT_EQ(nullptr, AttributeHelperEngine::GetRequiredComponents(nullptr));
    EXPECT_FALSE(AttributeHelperEngine::CheckIsEditorScript(nullptr));
}

// The values come from the constructors: a freshly zeroed object would hold neither the height of
// 8 nor the flag value of 1.
TEST(AttributeQueries, AttributeConstructorsGiveTheirDefaults)
{
    auto* menu = zm::New<ZentuEngine::ComponentMenuPathAttribute>();
    menu->ctor(zm::NewString("UI/Button"));
    EXPECT_EQ(0, menu->order);
    auto* spacing = zm::New<ZentuEngine::FieldSpacingAttribute>();
    spacing->ctor();
    EXPECT_EQ(8.0f, spacing->height);
    auto* flag = zm::New<ZentuEngine::IntFlagAttribute>();
    flag->ctor();
    EXPECT_EQ(1, flag->value);
}

TEST(ByNameInvokes, InstanceAndStaticCallsFollowTheirBindingFlags)
{
    // The two masks share 0x130 and differ only in 0x4 and 0x8, the .NET binding flags for
    // instance and static members.
    EXPECT_EQ(0x134, ZentuEngine::SetupCoroutine::kInvokeMemberFlags);
    EXPECT_EQ(0x138, ZentuEngine::SetupCoroutine::kInvokeStaticFlags);

    // The base's public instance method, not the class's static one of the same name.
    auto* marker = zm::New<Marker>();
    ZentuEngine::SetupCoroutine::InvokeMember(marker, zm::NewString("Ping"), zm::Box(int32_t(4)));
    // Had the static Ping of Marker been picked, nothing would have been added and this would
    // still be 0.
    EXPECT_EQ(4, marker->pings);
    // A base's private method is not the class's.
    EXPECT_EQ("System.MissingMethodException: Method 'Marker.Private' not found.",
              RaisedBy([&] { ZentuEngine::SetupCoroutine::InvokeMember(marker, zm::NewString("Private"), nullptr); }));
    EXPECT_EQ("System.NullReferenceException: Exception of type 'System.NullReferenceException' was thrown.",
              RaisedBy([] { ZentuEngine::SetupCoroutine::InvokeMember(nullptr, zm::NewString("Ping"), nullptr); }));

    // Echo is registered as private and is still found, so the static lookup takes non-public
    // methods. The result comes back boxed.
    System::Object* echoed =
        ZentuEngine::SetupCoroutine::InvokeStatic(TypeOf(Buoy::StaticClass()), zm::NewString("Echo"), zm::Box(int32_t(5)));
    EXPECT_EQ(10, zm::Unbox<int32_t>(echoed));
    // Static lookups stay on the type itself, and never take an instance method.
    EXPECT_EQ("System.MissingMethodException: Method 'Marker.Echo' not found.",
              RaisedBy([] {
                  ZentuEngine::SetupCoroutine::InvokeStatic(TypeOf(Marker::StaticClass()), zm::NewString("Echo"),
                                                            zm::Box(int32_t(5)));
              }));
    EXPECT_EQ("System.MissingMethodException: Method 'Buoy.Ping' not found.",
              RaisedBy([] {
                  ZentuEngine::SetupCoroutine::InvokeStatic(TypeOf(Buoy::StaticClass()), zm::NewString("Ping"),
                                                            zm::Box(int32_t(1)));
              }));
}

// Three different numbers, read partly through the fields and partly through a getter, so that an
// accessor tied to the wrong field shows up.
TEST(ResolutionRecord, PropertiesReachTheirOwnFieldAndTheTextNamesAllThree)
{
    ZentuEngine::Resolution resolution{};
    resolution.set_width(1920);
    resolution.set_height(1080);
    resolution.set_refreshRate(60);
    EXPECT_EQ(1920, resolution.m_Width);
    EXPECT_EQ(1080, resolution.get_height());
    EXPECT_EQ(60, resolution.m_RefreshRate);
    EXPECT_EQ("1920 x 1080 @ 60Hz", zm::ToUTF8(resolution.ToString()));
}
} // namespace
