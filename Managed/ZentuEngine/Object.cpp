#include "Managed/ZentuEngine/Object.h"

#include "Managed/ZentuEngine/ZentuEngineImage.h"

ZM_DEFINE_IMAGE(ZentuEngineImage, "ZentuEngine");

namespace ZentuEngine
{
void Object::ctor() {}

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
ZM_END_CLASS()
} // namespace ZentuEngine
