/*
 * Gives the managed test classes their method bodies and registers them with the runtime, so tests
 * can look them up and call them as managed types. A macro block ties a C++ type to an image, a
 * namespace and a name, then lists the members the runtime is told about. Construction is an
 * ordinary ctor method that calls its base ctor by hand, while class-level set-up goes through a
 * static constructor named with ZM_CCTOR. Harpoon keeps its counters and name in static members,
 * which its instances share.
 */
#include "Tests/Platform/ManagedRuntime/TestClasses.h"

#include "Platform/ManagedRuntime/Exception.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"
#include "Runtime/Core/Utilities/StartupCallbacks.h"

// The test main runs start-up callbacks on the main thread before any test: the collector starts
// there, before the first managed object.
static InitCleanupRegistration s_StartRuntime([](void*) { zm::InitializeRuntime(); }, nullptr);

ZM_DEFINE_IMAGE(EngineTestImage, "ZentuEngine");
ZM_DEFINE_IMAGE(GameImage, "Game");

namespace ZentuEngine
{
ZM_BEGIN_CLASS(Object, EngineTestImage, "ZentuEngine", "Object")
    ZM_FIELD(m_InstanceID, zm::FieldAttr::Private)
    ZM_FIELD(m_CachedPtr, zm::FieldAttr::Private)
ZM_END_CLASS()

ZM_BEGIN_CLASS(Component, EngineTestImage, "ZentuEngine", "Component")
ZM_END_CLASS()

ZM_BEGIN_CLASS(Transform, EngineTestImage, "ZentuEngine", "Transform")
ZM_END_CLASS()

ZM_BEGIN_CLASS(Behaviour, EngineTestImage, "ZentuEngine", "Behaviour")
ZM_END_CLASS()

ZM_BEGIN_CLASS(MonoBehaviour, EngineTestImage, "ZentuEngine", "MonoBehaviour")
    ZM_FIELD(constructedByBase, zm::FieldAttr::Private)
    ZM_CTOR(ctor)
ZM_END_CLASS()

ZM_BEGIN_CLASS(SerializeField, EngineTestImage, "ZentuEngine", "SerializeField")
ZM_END_CLASS()

ZM_BEGIN_VALUE_TYPE(Vector3, EngineTestImage, "ZentuEngine", "Vector3")
    ZM_FIELD(x, zm::FieldAttr::Public)
    ZM_FIELD(y, zm::FieldAttr::Public)
    ZM_FIELD(z, zm::FieldAttr::Public)
ZM_END_CLASS()

ZM_DEFINE_ENUM(Space, EngineTestImage, "ZentuEngine", "Space")

ZM_BEGIN_VALUE_TYPE(NamedValue, EngineTestImage, "ZentuEngine", "NamedValue")
    ZM_FIELD(name, zm::FieldAttr::Public)
    ZM_FIELD(value, zm::FieldAttr::Public)
ZM_END_CLASS()
} // namespace ZentuEngine

// C++ does not chain ctor methods as it does real constructors, so the base call is written out;
// without it constructedByBase would not be set here.
void Diver::ctor()
{
    MonoBehaviour::ctor();
    swimSpeed = 4.5f;
}

void Diver::Update()
{
}

ZM_BEGIN_CLASS(Diver, GameImage, "", "Diver")
    ZM_FIELD(swimSpeed, zm::FieldAttr::Public)
    ZM_FIELD(lookPivot, zm::FieldAttr::Public)
    ZM_CTOR(ctor)
    ZM_METHOD(Update, zm::MethodAttr::Private)
ZM_END_CLASS()

namespace
{
// Builds the attribute in two steps, allocation and then ctor, because the message has to be
// passed to a constructor that takes an argument. The registration below receives this function's
// address rather than a finished object.
System::Object* MakeRenamedAttribute()
{
    auto* attribute = zm::New<System::ObsoleteAttribute>();
    attribute->ctor(zm::NewString("use Fire(int)"));
    return attribute;
}
} // namespace

// Static storage starts at zero, so both counters begin at 0 and s_Name stays null until
// StaticConstructor assigns it.
int32_t Harpoon::s_Created;
System::String* Harpoon::s_Name;
int Harpoon::s_ClassConstructorRuns;

void Harpoon::ctor()
{
    MonoBehaviour::ctor();
    shots = 3;
    // Counts ctor runs over all instances; nothing in this file sets it back, so compare
    // differences rather than absolute values.
    ++s_Created;
}

void Harpoon::Fire()
{
    --shots;
}

// Subtracts with no floor: a count of 5 on a new harpoon takes shots from 3 to -2.
void Harpoon::Fire(int32_t count)
{
    shots -= count;
}

// The cast truncates toward zero: 3 scaled by 2.5 is 7.5 and returns 7, while -3 returns -7.
int32_t Harpoon::Scale(int32_t a, float b)
{
    return static_cast<int32_t>(static_cast<float>(a) * b);
}

ZentuEngine::Vector3 Harpoon::Offset(ZentuEngine::Vector3 by)
{
    return ZentuEngine::Vector3{aim.x + by.x, aim.y + by.y, aim.z + by.z};
}

void Harpoon::Swap(int32_t& a, int32_t& b)
{
    int32_t t = a;
    a = b;
    b = t;
}

// Writes name on both paths, so a false result leaves the caller holding null and not its earlier
// value.
bool Harpoon::TryName(System::String*& name)
{
    name = label;
    return label != nullptr;
}

System::String* Harpoon::Describe(System::String* text)
{
    return System::String::Concat(zm::NewString("harpoon "), text);
}

// Decrements before comparing: from 3 shots it returns true with 2, 1 and 0 left, then false at
// -1. It uses the same field as Fire, so firing shortens the enumeration, and Reset does not
// restore it.
bool Harpoon::MoveNext()
{
    return --shots >= 0;
}

void Harpoon::StaticConstructor()
{
    ++s_ClassConstructorRuns;
    s_Name = zm::NewString("spear");
}

// The Fire entries spell out their signatures because the name alone does not pick an overload.
// s_ClassConstructorRuns is left out, so it remains a plain C++ counter that is not registered as
// a managed field.
ZM_BEGIN_CLASS(Harpoon, GameImage, "Gear", "Harpoon")
    ZM_SERIALIZABLE()
    ZM_IMPLEMENTS(System::Collections::IEnumerator)
    ZM_CLASS_ATTRIBUTE(System::ObsoleteAttribute)
    ZM_FIELD(shots, zm::FieldAttr::Public)
    ZM_FIELD(aim, zm::FieldAttr::Private)
    ZM_MEMBER_ATTRIBUTE(ZentuEngine::SerializeField)
    ZM_FIELD(space, zm::FieldAttr::Public)
    ZM_FIELD(label, zm::FieldAttr::Public | zm::FieldAttr::NotSerialized)
    ZM_FIELD(ranges, zm::FieldAttr::Public)
    ZM_FIELD(next, zm::FieldAttr::Private)
    ZM_STATIC_FIELD(s_Created, zm::FieldAttr::Private)
    ZM_STATIC_FIELD(s_Name, zm::FieldAttr::Private)
    ZM_CTOR(ctor)
    ZM_METHOD_OVERLOAD(Fire, void(), zm::MethodAttr::Public)
    ZM_METHOD_OVERLOAD(Fire, void(int32_t), zm::MethodAttr::Public)
    ZM_MEMBER_ATTRIBUTE_WITH(System::ObsoleteAttribute, &MakeRenamedAttribute)
    ZM_METHOD(Scale, zm::MethodAttr::Public)
    ZM_METHOD(Offset, zm::MethodAttr::Public)
    ZM_METHOD(Swap, zm::MethodAttr::Public)
    ZM_METHOD(TryName, zm::MethodAttr::Public)
    ZM_METHOD(Describe, zm::MethodAttr::Public)
    ZM_PROPERTY(Shots, zm::MethodAttr::Public)
    ZM_METHOD(MoveNext, zm::MethodAttr::Public | zm::MethodAttr::Virtual)
    ZM_METHOD(get_Current, zm::MethodAttr::Public | zm::MethodAttr::Virtual)
    ZM_METHOD(Reset, zm::MethodAttr::Public | zm::MethodAttr::Virtual)
    ZM_CCTOR(StaticConstructor)
ZM_END_CLASS()

ZM_BEGIN_CLASS(Harpoon::Barb, GameImage, "Gear", "Barb")
    ZM_NESTED_IN(Harpoon)
ZM_END_CLASS()

void BrokenSetup::StaticConstructor()
{
    zm::RaiseException("System", "InvalidOperationException", "no setup today");
}

ZM_BEGIN_CLASS(BrokenSetup, GameImage, "", "BrokenSetup")
    ZM_CCTOR(StaticConstructor)
ZM_END_CLASS()

ZM_BEGIN_CLASS(HarpoonEvent, GameImage, "Gear", "HarpoonEvent")
    ZM_TYPE_ATTRIBUTES(zm::TypeAttr::Sealed)
ZM_END_CLASS()
