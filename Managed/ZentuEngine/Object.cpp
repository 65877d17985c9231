#include "Managed/ZentuEngine/Object.h"

#include "Managed/ZentuEngine/ZentuEngineImage.h"
#include "Platform/ManagedRuntime/StackTrace.h"
#include "Runtime/Mono/InternalCalls/ObjectInternalCalls.h"

ZM_DEFINE_IMAGE(ZentuEngineImage, "ZentuEngine");

namespace ZentuEngine
{
namespace
{
ZENTU_OBJECT_INTERNAL_CALLS(ZM_DECLARE_SLOT)
} // namespace

void Object::ctor() {}

System::String* Object::get_name()
{
    ZM_FRAME();
    return ZM_INTERNAL_CALL(Object_get_name)(this);
}

void Object::set_name(System::String* value)
{
    ZM_FRAME();
    ZM_INTERNAL_CALL(Object_set_name)(this, value);
}

void Object::set_hideFlags(int32_t value)
{
    ZM_FRAME();
    ZM_INTERNAL_CALL(Object_set_hideFlags)(this, value);
}

System::String* Object::ToString()
{
    ZM_FRAME();
    return ZM_INTERNAL_CALL(Object_ToString)(this);
}

void Object::Destroy(Object* object, float delay)
{
    ZM_FRAME();
    ZM_INTERNAL_CALL(Object_Destroy)(object, delay);
}

void Object::DestroyImmediate(Object* object, bool allowDestroyingAssets)
{
    ZM_FRAME();
    ZM_INTERNAL_CALL(Object_DestroyImmediate)(object, allowDestroyingAssets);
}

void Object::DontDestroyOnLoad(Object* target)
{
    ZM_FRAME();
    ZM_INTERNAL_CALL(Object_DontDestroyOnLoad)(target);
}

Object* Object::Instantiate(Object* original)
{
    ZM_FRAME();
    return static_cast<Object*>(ZM_INTERNAL_CALL(Object_Internal_CloneSingle)(original));
}

bool Object::Equals(System::Object* other)
{
    if (other == this)
        return true;
    if (other == nullptr || !zm::IsSubclassOf(other->GetClass(), StaticClass()))
        return false;
    return static_cast<Object*>(other)->m_InstanceID == m_InstanceID;
}

ZM_BEGIN_CLASS(Object, ZentuEngineImage, "ZentuEngine", "Object")
    ZM_FIELD(m_InstanceID, zm::FieldAttr::Private)
    ZM_FIELD(m_CachedPtr, zm::FieldAttr::Private)
    ZM_CTOR(ctor)
    ZM_METHOD(GetInstanceID, zm::MethodAttr::Public)
    ZM_METHOD(Equals, zm::MethodAttr::Public | zm::MethodAttr::Virtual)
    ZM_METHOD(GetHashCode, zm::MethodAttr::Public | zm::MethodAttr::Virtual)
    ZM_PROPERTY(name, zm::MethodAttr::Public)
    ZM_METHOD_AS(set_hideFlags, "set_hideFlags", zm::MethodAttr::Public | zm::MethodAttr::SpecialName)
    ZM_METHOD(ToString, zm::MethodAttr::Public | zm::MethodAttr::Virtual)
    ZM_METHOD(Destroy, zm::MethodAttr::Public)
    ZM_METHOD(DestroyImmediate, zm::MethodAttr::Public)
    ZM_METHOD(DontDestroyOnLoad, zm::MethodAttr::Public)
    ZM_METHOD(Instantiate, zm::MethodAttr::Public)
ZM_END_CLASS()
} // namespace ZentuEngine
