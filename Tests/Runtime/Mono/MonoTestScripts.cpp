#include "Tests/Runtime/Mono/MonoTestScripts.h"

#include "Managed/ZentuEngine/Debug.h"
#include "Platform/ManagedRuntime/StackTrace.h"

ZM_DEFINE_IMAGE(MonoTestScriptsImage, "MonoTestScripts");

int32_t TestStatics::calls;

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
    ZM_METHOD(Touch, zm::MethodAttr::Public)
ZM_END_CLASS()

namespace ZentuEngine
{
// Named like the native Transform but no engine object: the class-ID table must ignore it.
class Transform : public System::Object
{
    ZM_CLASS(Transform, System::Object)
};
ZM_BEGIN_CLASS(Transform, MonoTestScriptsImage, "ZentuEngine", "Transform")
ZM_END_CLASS()
} // namespace ZentuEngine

namespace System
{
// Shadows the core library's String by namespace and name: lookups must still find the core one.
class String_Shadow : public Object
{
    ZM_CLASS(String_Shadow, Object)
};
ZM_BEGIN_CLASS(String_Shadow, MonoTestScriptsImage, "System", "String")
ZM_END_CLASS()
} // namespace System
