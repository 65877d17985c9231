#pragma once
// ZentuEngine.Transform: position, rotation and scale of a game object and its place in the
// hierarchy. Every member is an internal call through the slot of its key (ObjectInternalCalls.h);
// the first call of a member resolves its key, later calls go through the slot.
#include "Managed/ZentuEngine/Component.h"
#include "Managed/ZentuEngine/ValueTypes.h"

namespace ZentuEngine
{
class Transform : public Component
{
    ZM_CLASS(Transform, Component)
public:
    void ctor() { Component::ctor(); }

    Vector3 get_position();
    void set_position(Vector3 value);
    Vector3 get_localPosition();
    void set_localPosition(Vector3 value);
    Quaternion get_rotation();
    void set_rotation(Quaternion value);
    Quaternion get_localRotation();
    void set_localRotation(Quaternion value);
    Vector3 get_localScale();
    void set_localScale(Vector3 value);
    Vector3 get_localEulerAngles();
    void set_localEulerAngles(Vector3 value);
    Vector3 get_lossyScale();
    Matrix4x4 get_localToWorldMatrix();
    Matrix4x4 get_worldToLocalMatrix();
    Transform* get_parent();
    void set_parent(Transform* value);
    Transform* get_root();
    int32_t get_childCount();

    void SetParent(Transform* parent, bool worldPositionStays);
    Transform* GetChild(int32_t index);
    Transform* Find(System::String* name);
    bool IsChildOf(Transform* parent);
    void SetAsFirstSibling();
    void LookAt(Vector3 worldPosition, Vector3 worldUp);
    Vector3 TransformPoint(Vector3 position);
    Vector3 InverseTransformPoint(Vector3 position);
    Vector3 TransformDirection(Vector3 direction);
    Vector3 InverseTransformDirection(Vector3 direction);
};
} // namespace ZentuEngine
