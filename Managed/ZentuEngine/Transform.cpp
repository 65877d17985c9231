/*
 * Lets scripts read and change an object's place, orientation and parentage, all of which the
 * engine stores. Basic accessors pass values through internal calls; the Euler angles in world
 * space, the axis directions and the Translate overloads are computed here from those accessors,
 * so they take several engine calls each. Short overloads fill in defaults and end in a fuller
 * one. Enumeration walks the children by index through a separate enumerator that asks the engine
 * for the count at each step.
 */
#include "Managed/ZentuEngine/Transform.h"

#include <cstring>

#include "Managed/ZentuEngine/Debug.h"
#include "Managed/ZentuEngine/EngineValues.h"
#include "Managed/ZentuEngine/QuaternionMatrix.h"
#include "Managed/ZentuEngine/ZentuEngineImage.h"
#include "Platform/ManagedRuntime/Interfaces.h"
#include "Platform/ManagedRuntime/StackTrace.h"
#include "Runtime/Mono/InternalCalls/ObjectInternalCalls.h"

namespace ZentuEngine
{
namespace
{
// Declares the slots for the transform calls named through ZM_INTERNAL_CALL below.
ZENTU_TRANSFORM_INTERNAL_CALLS(ZM_DECLARE_SLOT)

Transform* AsTransform(System::Object* object)
{
    // An unchecked cast: it relies on the engine returning a transform here. Null stays null, so a
    // missing parent or an unsuccessful search can be passed through.
    return static_cast<Transform*>(object);
}

// Exactly the rect-transform class, not a subclass of it.
bool IsRectTransformClass(const zm::ClassRecord* klass)
{
    // Compares the name and the namespace as text, so a class called RectTransform in another
    // namespace does not match, and this unit needs no declaration of the real one.
    return std::strcmp(klass->name, "RectTransform") == 0 && std::strcmp(klass->namespaze, "ZentuEngine") == 0;
}
} // namespace

// The pattern of the value getters below: the engine writes its result through the pointer that
// Engine makes from the local, so that pointer must refer to the local's own storage.
Vector3 Transform::get_position()
{
    ZM_FRAME();
    Vector3 value{};
    ZM_INTERNAL_CALL(Transform_INTERNAL_get_position)(this, Engine(value));
    return value;
}

// The parameter is already a private copy, so the engine is given the address of that copy and the
// caller's variable is not involved.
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

// Local Euler angles have engine calls of their own, unlike the world-space pair further down,
// which is converted from the rotation here.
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

// Read-only: there is no matching setter, so scripts change scale through localScale.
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

// The warning does not stop the change; the parent is set either way. It goes to the log first,
// with this transform as its context object, and only for the exact rect-transform class.
void Transform::set_parent(Transform* value)
{
    ZM_FRAME();
    if (IsRectTransformClass(GetClass()))
        Debug::LogWarning(zm::NewString("Setting the parent of a RectTransform through the parent property keeps its "
                                        "world position; use SetParent with worldPositionStays false to keep its "
                                        "layout."),
                          this);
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

// Unlike the parent property, this lets the caller choose whether the world position is kept, and
// it logs no warning for a rect transform.
void Transform::SetParent(Transform* parent, bool worldPositionStays)
{
    ZM_FRAME();
    ZM_INTERNAL_CALL(Transform_SetParent)(this, parent, worldPositionStays);
}

// The index is not checked here; a negative or too large one goes to the engine as it is.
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

// The overload that does the work: the other three supply a position or an up direction and end
// here.
void Transform::LookAt(Vector3 worldPosition, Vector3 worldUp)
{
    ZM_FRAME();
    ZM_INTERNAL_CALL(Transform_INTERNAL_CALL_LookAt)(this, Engine(worldPosition), Engine(worldUp));
}

// This call and the three after it return their result by value instead of through a pointer, so
// Managed converts it back to the script-side type.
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

// Derived from the world rotation at each read, so the angles may differ from those last set while
// describing the same orientation.
Vector3 Transform::get_eulerAngles()
{
    ZM_FRAME();
    return get_rotation().GetEulerAngles();
}

void Transform::set_eulerAngles(Vector3 value)
{
    ZM_FRAME();
    set_rotation(Quaternion::Euler(value));
}

// Turns the unit x axis by the world rotation; get_up and get_forward do the same with y and z.
// With no rotation the result is (1, 0, 0).
Vector3 Transform::get_right()
{
    ZM_FRAME();
    return Quaternion::RotateVector(get_rotation(), Vector3{1.0f, 0.0f, 0.0f});
}

Vector3 Transform::get_up()
{
    ZM_FRAME();
    return Quaternion::RotateVector(get_rotation(), Vector3{0.0f, 1.0f, 0.0f});
}

Vector3 Transform::get_forward()
{
    ZM_FRAME();
    return Quaternion::RotateVector(get_rotation(), Vector3{0.0f, 0.0f, 1.0f});
}

// Builds a whole new rotation from the direction alone, so any earlier roll about the forward axis
// is not carried over.
void Transform::set_forward(Vector3 value)
{
    ZM_FRAME();
    set_rotation(Quaternion::LookRotation(value));
}

// Any value other than World counts as the transform's own axes. At (5, 0, 0), a translation of
// (0, 0, 2) in World space gives (5, 0, 2); in Self space the same 2 units go along the
// transform's own z axis. The sum is made in world space, hence the conversion of the translation
// before it is added.
void Transform::Translate(Vector3 translation, Space relativeTo)
{
    ZM_FRAME();
    Vector3 position = get_position();
    if (relativeTo != Space::World)
        translation = TransformDirection(translation);
    set_position(position + translation);
}

void Transform::Translate(Vector3 translation)
{
    ZM_FRAME();
    Translate(translation, Space::Self);
}

// The translation is read along the axes of the other transform. When that one is null or
// destroyed, it is taken as a world-space translation and nothing is raised.
void Transform::Translate(Vector3 translation, Transform* relativeTo)
{
    ZM_FRAME();
    if (Object::IsAlive(relativeTo))
        translation = relativeTo->TransformDirection(translation);
    set_position(get_position() + translation);
}

void Transform::Translate(float x, float y, float z, Space relativeTo)
{
    ZM_FRAME();
    Translate(Vector3{x, y, z}, relativeTo);
}

void Transform::Translate(float x, float y, float z)
{
    ZM_FRAME();
    Translate(Vector3{x, y, z}, Space::Self);
}

void Transform::Rotate(Vector3 eulerAngles, Space relativeTo)
{
    ZM_FRAME();
    Quaternion q = Quaternion::Euler(eulerAngles);
    // Multiplying on the right applies the turn about the transform's own axes. The reverse order
    // would turn it about its parent's axes instead, so the operands must not be swapped.
    if (relativeTo == Space::Self)
    {
        set_localRotation(get_localRotation() * q);
        return;
    }
    // For unit quaternions r * (inverse(r) * q * r) reduces to q * r, a turn about the world axes
    // added to the current rotation. With r at 30 degrees about y and q at 90 degrees about y, the
    // result is 120 degrees about y.
    Quaternion r = get_rotation();
    set_rotation(r * (Quaternion::Inverse(r) * q * r));
}

void Transform::Rotate(Vector3 eulerAngles)
{
    ZM_FRAME();
    Rotate(eulerAngles, Space::Self);
}

void Transform::Rotate(float xAngle, float yAngle, float zAngle, Space relativeTo)
{
    ZM_FRAME();
    Rotate(Vector3{xAngle, yAngle, zAngle}, relativeTo);
}

void Transform::Rotate(float xAngle, float yAngle, float zAngle)
{
    ZM_FRAME();
    Rotate(Vector3{xAngle, yAngle, zAngle}, Space::Self);
}

// The engine call takes a world-space axis and an angle in radians. A Self axis is therefore
// converted to world space first, a World axis passes unchanged, and 180 degrees becomes about
// 3.1416.
void Transform::Rotate(Vector3 axis, float angle, Space relativeTo)
{
    ZM_FRAME();
    if (relativeTo == Space::Self)
        axis = get_transform()->TransformDirection(axis);
    const float radians = angle * Quaternion::kDegreesToRadians;
    ZM_INTERNAL_CALL(Transform_INTERNAL_CALL_RotateAroundInternal)(this, Engine(axis), radians);
}

void Transform::Rotate(Vector3 axis, float angle)
{
    ZM_FRAME();
    Rotate(axis, angle, Space::Self);
}

// A null or destroyed target leaves the rotation as it was, without an exception.
void Transform::LookAt(Transform* target, Vector3 worldUp)
{
    ZM_FRAME();
    if (Object::IsAlive(target))
        LookAt(target->get_position(), worldUp);
}

// Uses the world's y axis as up; a dead target is still handled by the overload it calls.
void Transform::LookAt(Transform* target)
{
    ZM_FRAME();
    LookAt(target, Vector3{0.0f, 1.0f, 0.0f});
}

void Transform::LookAt(Vector3 worldPosition)
{
    ZM_FRAME();
    LookAt(worldPosition, Vector3{0.0f, 1.0f, 0.0f});
}

// Each call makes a new enumerator with its own index, so nested loops over the same transform do
// not disturb each other.
System::Object* Transform::GetEnumerator()
{
    ZM_FRAME();
    TransformEnumerator* enumerator = zm::New<TransformEnumerator>();
    enumerator->ctor(this);
    return enumerator;
}

void TransformEnumerator::ctor(Transform* transform)
{
    outer = transform;
    // Starts one before the first child, so MoveNext must be called before get_Current.
    currentIndex = -1;
}

// Fetches the child afresh at each read and does not check the position: before the first MoveNext
// it asks for child -1, and after the end for an index past the last child.
System::Object* TransformEnumerator::get_Current()
{
    ZM_FRAME();
    return zm::NotNull(outer)->GetChild(currentIndex);
}

// The count is read again at every step. With two children the index goes 0, 1, 2 and the results
// are true, true, false. Detaching the current child during a loop moves later siblings down one
// index, so the next step passes over one of them; collect the children first when the loop
// changes them.
bool TransformEnumerator::MoveNext()
{
    ZM_FRAME();
    const int32_t childCount = zm::NotNull(outer)->get_childCount();
    return ++currentIndex < childCount;
}

void TransformEnumerator::Reset()
{
    currentIndex = -1;
}

// Signatures of overloads, named for the registration macros.
using TranslateInSpace = void(Vector3, Space);
using TranslateLocally = void(Vector3);
using TranslateRelative = void(Vector3, Transform*);
using TranslateXYZInSpace = void(float, float, float, Space);
using TranslateXYZ = void(float, float, float);
using RotateEulerInSpace = void(Vector3, Space);
using RotateEuler = void(Vector3);
using RotateXYZInSpace = void(float, float, float, Space);
using RotateXYZ = void(float, float, float);
using RotateAxisInSpace = void(Vector3, float, Space);
using RotateAxis = void(Vector3, float);
using LookAtTargetUp = void(Transform*, Vector3);
using LookAtTarget = void(Transform*);
using LookAtPointUp = void(Vector3, Vector3);
using LookAtPoint = void(Vector3);

// LookAt, Translate and Rotate are overloaded, so each registered version is picked by one of the
// function types above. A changed parameter list must be changed in its alias too, or the alias no
// longer matches any overload.
ZM_DEFINE_ENUM(Space, ZentuEngineImage, "ZentuEngine", "Space")

ZM_BEGIN_CLASS(TransformEnumerator, ZentuEngineImage, "ZentuEngine", "TransformEnumerator")
    ZM_IMPLEMENTS(System::Collections::IEnumerator)
    ZM_FIELD(outer, zm::FieldAttr::Private)
    ZM_FIELD(currentIndex, zm::FieldAttr::Private)
    ZM_CTOR(ctor)
    ZM_METHOD(get_Current, zm::MethodAttr::Public | zm::MethodAttr::Virtual)
    ZM_METHOD(MoveNext, zm::MethodAttr::Public | zm::MethodAttr::Virtual)
    ZM_METHOD(Reset, zm::MethodAttr::Public | zm::MethodAttr::Virtual)
ZM_END_CLASS()

ZM_BEGIN_CLASS(Transform, ZentuEngineImage, "ZentuEngine", "Transform")
    ZM_IMPLEMENTS(System::Collections::IEnumerable)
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
    ZM_METHOD_OVERLOAD(LookAt, LookAtTargetUp, zm::MethodAttr::Public)
    ZM_METHOD_OVERLOAD(LookAt, LookAtTarget, zm::MethodAttr::Public)
    ZM_METHOD_OVERLOAD(LookAt, LookAtPointUp, zm::MethodAttr::Public)
    ZM_METHOD_OVERLOAD(LookAt, LookAtPoint, zm::MethodAttr::Public)
    ZM_METHOD(TransformPoint, zm::MethodAttr::Public)
    ZM_METHOD(InverseTransformPoint, zm::MethodAttr::Public)
    ZM_METHOD(TransformDirection, zm::MethodAttr::Public)
    ZM_METHOD(InverseTransformDirection, zm::MethodAttr::Public)
    ZM_PROPERTY(eulerAngles, zm::MethodAttr::Public)
    ZM_PROPERTY_GET(right, zm::MethodAttr::Public)
    ZM_PROPERTY_GET(up, zm::MethodAttr::Public)
    ZM_PROPERTY(forward, zm::MethodAttr::Public)
    ZM_METHOD_OVERLOAD(Translate, TranslateInSpace, zm::MethodAttr::Public)
    ZM_METHOD_OVERLOAD(Translate, TranslateLocally, zm::MethodAttr::Public)
    ZM_METHOD_OVERLOAD(Translate, TranslateRelative, zm::MethodAttr::Public)
    ZM_METHOD_OVERLOAD(Translate, TranslateXYZInSpace, zm::MethodAttr::Public)
    ZM_METHOD_OVERLOAD(Translate, TranslateXYZ, zm::MethodAttr::Public)
    ZM_METHOD_OVERLOAD(Rotate, RotateEulerInSpace, zm::MethodAttr::Public)
    ZM_METHOD_OVERLOAD(Rotate, RotateEuler, zm::MethodAttr::Public)
    ZM_METHOD_OVERLOAD(Rotate, RotateXYZInSpace, zm::MethodAttr::Public)
    ZM_METHOD_OVERLOAD(Rotate, RotateXYZ, zm::MethodAttr::Public)
    ZM_METHOD_OVERLOAD(Rotate, RotateAxisInSpace, zm::MethodAttr::Public)
    ZM_METHOD_OVERLOAD(Rotate, RotateAxis, zm::MethodAttr::Public)
    ZM_METHOD(GetEnumerator, zm::MethodAttr::Public | zm::MethodAttr::Virtual)
ZM_END_CLASS()
} // namespace ZentuEngine
