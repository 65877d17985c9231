#include "Managed/ZentuEngine/Transform.h"

#include "Managed/ZentuEngine/EngineValues.h"
#include "Managed/ZentuEngine/ZentuEngineImage.h"
#include "Platform/ManagedRuntime/StackTrace.h"
#include "Runtime/Mono/InternalCalls/ObjectInternalCalls.h"

namespace ZentuEngine
{
namespace
{
ZENTU_TRANSFORM_INTERNAL_CALLS(ZM_DECLARE_SLOT)

Transform* AsTransform(System::Object* object)
{
    return static_cast<Transform*>(object);
}
} // namespace

Vector3 Transform::get_position()
{
    ZM_FRAME();
    Vector3 value{};
    ZM_INTERNAL_CALL(Transform_INTERNAL_get_position)(this, Engine(value));
    return value;
}

void Transform::set_position(Vector3 value)
{
    ZM_FRAME();
    ZM_INTERNAL_CALL(Transform_INTERNAL_set_position)(this, Engine(value));
}

Vector3 Transform::get_localPosition()
{
    ZM_FRAME();
    Vector3 value{};
    ZM_INTERNAL_CALL(Transform_INTERNAL_get_localPosition)(this, Engine(value));
    return value;
}

void Transform::set_localPosition(Vector3 value)
{
    ZM_FRAME();
    ZM_INTERNAL_CALL(Transform_INTERNAL_set_localPosition)(this, Engine(value));
}

Quaternion Transform::get_rotation()
{
    ZM_FRAME();
    Quaternion value{};
    ZM_INTERNAL_CALL(Transform_INTERNAL_get_rotation)(this, Engine(value));
    return value;
}

void Transform::set_rotation(Quaternion value)
{
    ZM_FRAME();
    ZM_INTERNAL_CALL(Transform_INTERNAL_set_rotation)(this, Engine(value));
}

Quaternion Transform::get_localRotation()
{
    ZM_FRAME();
    Quaternion value{};
    ZM_INTERNAL_CALL(Transform_INTERNAL_get_localRotation)(this, Engine(value));
    return value;
}

void Transform::set_localRotation(Quaternion value)
{
    ZM_FRAME();
    ZM_INTERNAL_CALL(Transform_INTERNAL_set_localRotation)(this, Engine(value));
}

Vector3 Transform::get_localScale()
{
    ZM_FRAME();
    Vector3 value{};
    ZM_INTERNAL_CALL(Transform_INTERNAL_get_localScale)(this, Engine(value));
    return value;
}

void Transform::set_localScale(Vector3 value)
{
    ZM_FRAME();
    ZM_INTERNAL_CALL(Transform_INTERNAL_set_localScale)(this, Engine(value));
}

Vector3 Transform::get_localEulerAngles()
{
    ZM_FRAME();
    Vector3 value{};
    ZM_INTERNAL_CALL(Transform_INTERNAL_get_localEulerAngles)(this, Engine(value));
    return value;
}

void Transform::set_localEulerAngles(Vector3 value)
{
    ZM_FRAME();
    ZM_INTERNAL_CALL(Transform_INTERNAL_set_localEulerAngles)(this, Engine(value));
}

Vector3 Transform::get_lossyScale()
{
    ZM_FRAME();
    Vector3 value{};
    ZM_INTERNAL_CALL(Transform_INTERNAL_get_lossyScale)(this, Engine(value));
    return value;
}

Matrix4x4 Transform::get_localToWorldMatrix()
{
    ZM_FRAME();
    Matrix4x4 value{};
    ZM_INTERNAL_CALL(Transform_INTERNAL_get_localToWorldMatrix)(this, Engine(value));
    return value;
}

Matrix4x4 Transform::get_worldToLocalMatrix()
{
    ZM_FRAME();
    Matrix4x4 value{};
    ZM_INTERNAL_CALL(Transform_INTERNAL_get_worldToLocalMatrix)(this, Engine(value));
    return value;
}

Transform* Transform::get_parent()
{
    ZM_FRAME();
    return AsTransform(ZM_INTERNAL_CALL(Transform_get_parentInternal)(this));
}

void Transform::set_parent(Transform* value)
{
    ZM_FRAME();
    ZM_INTERNAL_CALL(Transform_set_parentInternal)(this, value);
}

Transform* Transform::get_root()
{
    ZM_FRAME();
    return AsTransform(ZM_INTERNAL_CALL(Transform_get_root)(this));
}

int32_t Transform::get_childCount()
{
    ZM_FRAME();
    return ZM_INTERNAL_CALL(Transform_get_childCount)(this);
}

void Transform::SetParent(Transform* parent, bool worldPositionStays)
{
    ZM_FRAME();
    ZM_INTERNAL_CALL(Transform_SetParent)(this, parent, worldPositionStays);
}

Transform* Transform::GetChild(int32_t index)
{
    ZM_FRAME();
    return AsTransform(ZM_INTERNAL_CALL(Transform_GetChild)(this, index));
}

Transform* Transform::Find(System::String* name)
{
    ZM_FRAME();
    return AsTransform(ZM_INTERNAL_CALL(Transform_Find)(this, name));
}

bool Transform::IsChildOf(Transform* parent)
{
    ZM_FRAME();
    return ZM_INTERNAL_CALL(Transform_IsChildOf)(this, parent);
}

void Transform::SetAsFirstSibling()
{
    ZM_FRAME();
    ZM_INTERNAL_CALL(Transform_SetAsFirstSibling)(this);
}

void Transform::LookAt(Vector3 worldPosition, Vector3 worldUp)
{
    ZM_FRAME();
    ZM_INTERNAL_CALL(Transform_INTERNAL_CALL_LookAt)(this, Engine(worldPosition), Engine(worldUp));
}

Vector3 Transform::TransformPoint(Vector3 position)
{
    ZM_FRAME();
    return Managed(ZM_INTERNAL_CALL(Transform_INTERNAL_CALL_TransformPoint)(this, Engine(position)));
}

Vector3 Transform::InverseTransformPoint(Vector3 position)
{
    ZM_FRAME();
    return Managed(ZM_INTERNAL_CALL(Transform_INTERNAL_CALL_InverseTransformPoint)(this, Engine(position)));
}

Vector3 Transform::TransformDirection(Vector3 direction)
{
    ZM_FRAME();
    return Managed(ZM_INTERNAL_CALL(Transform_INTERNAL_CALL_TransformDirection)(this, Engine(direction)));
}

Vector3 Transform::InverseTransformDirection(Vector3 direction)
{
    ZM_FRAME();
    return Managed(ZM_INTERNAL_CALL(Transform_INTERNAL_CALL_InverseTransformDirection)(this, Engine(direction)));
}

ZM_BEGIN_CLASS(Transform, ZentuEngineImage, "ZentuEngine", "Transform")
    ZM_CTOR(ctor)
    ZM_PROPERTY(position, zm::MethodAttr::Public)
    ZM_PROPERTY(localPosition, zm::MethodAttr::Public)
    ZM_PROPERTY(rotation, zm::MethodAttr::Public)
    ZM_PROPERTY(localRotation, zm::MethodAttr::Public)
    ZM_PROPERTY(localScale, zm::MethodAttr::Public)
    ZM_PROPERTY(localEulerAngles, zm::MethodAttr::Public)
    ZM_PROPERTY_GET(lossyScale, zm::MethodAttr::Public)
    ZM_PROPERTY_GET(localToWorldMatrix, zm::MethodAttr::Public)
    ZM_PROPERTY_GET(worldToLocalMatrix, zm::MethodAttr::Public)
    ZM_PROPERTY(parent, zm::MethodAttr::Public)
    ZM_PROPERTY_GET(root, zm::MethodAttr::Public)
    ZM_PROPERTY_GET(childCount, zm::MethodAttr::Public)
    ZM_METHOD(SetParent, zm::MethodAttr::Public)
    ZM_METHOD(GetChild, zm::MethodAttr::Public)
    ZM_METHOD(Find, zm::MethodAttr::Public)
    ZM_METHOD(IsChildOf, zm::MethodAttr::Public)
    ZM_METHOD(SetAsFirstSibling, zm::MethodAttr::Public)
    ZM_METHOD(LookAt, zm::MethodAttr::Public)
    ZM_METHOD(TransformPoint, zm::MethodAttr::Public)
    ZM_METHOD(InverseTransformPoint, zm::MethodAttr::Public)
    ZM_METHOD(TransformDirection, zm::MethodAttr::Public)
    ZM_METHOD(InverseTransformDirection, zm::MethodAttr::Public)
ZM_END_CLASS()
} // namespace ZentuEngine
