/*
 * Registers the test scripts and the look-alike classes with the managed runtime: each
 * ZM_BEGIN_CLASS table ties a C++ class to an image, a namespace and a managed name, and lists the
 * members that lookups can find. The managed name need not match the C++ one, which is how
 * TestTransformLookalike comes to be "Transform" in "ZentuEngine". Attributes are handed over as
 * factory functions that build the attribute object when called. Only the bodies that raise or log
 * stand here; the plain ones are inline in the header.
 */
#include "Tests/Runtime/Mono/MonoTestScripts.h"

#include "Managed/ZentuEngine/Attributes.h"
#include "Managed/ZentuEngine/Debug.h"
#include "Platform/ManagedRuntime/StackTrace.h"

ZM_DEFINE_IMAGE(MonoTestScriptsImage, "MonoTestScripts");

// Both statics start as zero and null, and no code here resets them, so a count carries over from
// one test to the next in the same process.
int32_t TestStatics::calls;
ZentuEngine::Object* TestStatics::lastReceived;

void TestDiver::Jam()
{
    ZM_FRAME();
    zm::RaiseException("System", "InvalidOperationException", "harpoon jammed");
}

void TestDiver::Report()
{
    ZM_FRAME();
    ZentuEngine::Debug::Log(zm::NewString("diver report"));
}

ZM_BEGIN_CLASS(TestDiver, MonoTestScriptsImage, "", "TestDiver")
    ZM_FIELD(updates, zm::FieldAttr::Public)
    ZM_FIELD(lastInt, zm::FieldAttr::Public)
    ZM_FIELD(lastFloat, zm::FieldAttr::Public)
    ZM_FIELD(lastText, zm::FieldAttr::Public)
    ZM_METHOD(Update, zm::MethodAttr::Private)
    ZM_METHOD(TakeInt, zm::MethodAttr::Public)
    ZM_METHOD(TakeIntAndFloat, zm::MethodAttr::Public)
    ZM_METHOD(TakeText, zm::MethodAttr::Public)
    ZM_METHOD(IsReady, zm::MethodAttr::Public)
    ZM_METHOD(Jam, zm::MethodAttr::Public)
    ZM_METHOD(Report, zm::MethodAttr::Public)
ZM_END_CLASS()

ZM_BEGIN_CLASS(TestDeepDiver, MonoTestScriptsImage, "Deep", "TestDeepDiver")
    ZM_METHOD(Update, zm::MethodAttr::Private)
    ZM_METHOD(Depth, zm::MethodAttr::Public)
ZM_END_CLASS()

ZM_BEGIN_CLASS(TestStatics, MonoTestScriptsImage, "", "TestStatics")
    ZM_STATIC_FIELD(calls, zm::FieldAttr::Public)
    ZM_STATIC_FIELD(lastReceived, zm::FieldAttr::Public)
    ZM_METHOD(Touch, zm::MethodAttr::Public)
    ZM_METHOD(Receive, zm::MethodAttr::Public)
ZM_END_CLASS()

namespace
{
System::Object* RequireComponentAndBehaviour()
{
    auto* attribute = zm::New<ZentuEngine::TypeArgumentAttribute>();
    attribute->type0 = zm::TypeObjectOf(ZentuEngine::Component::StaticClass());
    attribute->type1 = zm::TypeObjectOf(ZentuEngine::Behaviour::StaticClass());
    return attribute;
}
// Gives only the requirement that TestSpearGun adds. The Component and Behaviour requirements are
// registered on its base, TestHarpoonGun, and are not repeated here.
System::Object* RequireDiver()
{
    auto* attribute = zm::New<ZentuEngine::TypeArgumentAttribute>();
    attribute->type0 = zm::TypeObjectOf(TestDiver::StaticClass());
    return attribute;
}
} // namespace

ZM_BEGIN_CLASS(TestHarpoonGun, MonoTestScriptsImage, "", "TestHarpoonGun")
    builder.AddAttribute(ZentuEngine::TypeArgumentAttribute::StaticClass(), &RequireComponentAndBehaviour, false);
    ZM_CLASS_ATTRIBUTE(ZentuEngine::DisallowMultipleInclusionAttribute)
ZM_END_CLASS()

ZM_BEGIN_CLASS(TestSpearGun, MonoTestScriptsImage, "", "TestSpearGun")
    builder.AddAttribute(ZentuEngine::TypeArgumentAttribute::StaticClass(), &RequireDiver, false);
ZM_END_CLASS()

// ---- Look-alikes -----------------------------------------------------------------------------------

ZM_DEFINE_IMAGE(MonoTestLookalikesImage, "MonoTestLookalikes");

// The log call comes before the return, so a message is logged while an extraction is still under
// way. A log hook that extracts a trace for each message and has no guard would come back here
// without end.
System::String* FakeStackTraceUtility::ExtractStackTrace()
{
    ZentuEngine::Debug::Log(zm::NewString("logged inside the extraction"));
    return zm::NewString("Fake:Frame ()");
}

// Raises before either output string is assigned, so the caller is left with whatever it had put
// in them.
void FakeStackTraceUtility::ExtractStringFromExceptionInternal(System::Object*, System::String*&, System::String*&)
{
    zm::RaiseException("System", "FormatException", "cannot read the exception");
}

ZM_BEGIN_CLASS(TestTransformLookalike, MonoTestLookalikesImage, "ZentuEngine", "Transform")
ZM_END_CLASS()

ZM_BEGIN_CLASS(TestStringLookalike, MonoTestLookalikesImage, "System", "String")
ZM_END_CLASS()

ZM_BEGIN_CLASS(FakeStackTraceUtility, MonoTestLookalikesImage, "ZentuEngine", "StackTraceUtility")
    ZM_METHOD(ExtractStackTrace, zm::MethodAttr::Public)
    ZM_METHOD(ExtractStringFromExceptionInternal, zm::MethodAttr::Public)
ZM_END_CLASS()

