#pragma once
// ZentuEngine.Transform: position, rotation and scale of a game object and its place in the
// hierarchy. Every member is an internal call through the slot of its key (ObjectInternalCalls.h);
// the first call of a member resolves its key, later calls go through the slot.
#include "Managed/ZentuEngine/Component.h"
#include "Managed/ZentuEngine/ValueTypes.h"

namespace ZentuEngine
{
// The axes a movement is measured along: any value but World moves along the transform's own axes
// in Translate; any value but Self rotates about the world axes in Rotate.
enum class Space : int32_t
{
    World = 0,
    Self = 1,
};
ZM_DECLARE_ENUM(Space);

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

    // Computed here from the world rotation.
    Vector3 get_eulerAngles();
    void set_eulerAngles(Vector3 value);
    Vector3 get_right();
    Vector3 get_up();
    Vector3 get_forward();
    void set_forward(Vector3 value);

    void Translate(Vector3 translation, Space relativeTo);
    void Translate(Vector3 translation);
    // Along the other transform's axes; in world space when it is null or destroyed.
    void Translate(Vector3 translation, Transform* relativeTo);
    void Translate(float x, float y, float z, Space relativeTo);
    void Translate(float x, float y, float z);

    // Euler angles in degrees, applied after the local rotation (Self) or about the world axes.
    void Rotate(Vector3 eulerAngles, Space relativeTo);
    void Rotate(Vector3 eulerAngles);
    void Rotate(float xAngle, float yAngle, float zAngle, Space relativeTo);
    void Rotate(float xAngle, float yAngle, float zAngle);
    // Degrees about the axis through the transform's position; Self takes the axis in local space.
    void Rotate(Vector3 axis, float angle, Space relativeTo);
    void Rotate(Vector3 axis, float angle);

    // Nothing happens for a null or destroyed target.
    void LookAt(Transform* target, Vector3 worldUp);
    void LookAt(Transform* target);
    void LookAt(Vector3 worldPosition);

    // A new walk over the children, which reads the child count at every step.
    System::Object* GetEnumerator();
};

// Walks a transform's children by index; children added or removed during the walk change what
// follows. Reading before the first step or past the end raises "Transform child out of bounds".
class TransformEnumerator : public System::Object
{
    ZM_CLASS(TransformEnumerator, System::Object)
public:
    Transform* outer;
    int32_t currentIndex;

    void ctor(Transform* transform);
    System::Object* get_Current();
    bool MoveNext();
    void Reset();
};
} // namespace ZentuEngine
