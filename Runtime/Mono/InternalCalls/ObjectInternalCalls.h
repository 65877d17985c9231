/*
 * Describes, as X-macro tables, the boundary through which managed engine classes reach native
 * code. Each row carries four things: the native function's name, the managed method string it
 * answers to, the return type and a parenthesised parameter list. Whoever expands a table passes a
 * macro as X and gets one expansion per row, so binding and prototype come from the same text and
 * can't drift apart. The tables are expanded once here, at the end, with ZM_DECLARE_NATIVE, and
 * stay defined afterwards for other expansions. The rows hold no behaviour of their own.
 */
#pragma once
// The internal calls of the managed Object, Component, GameObject, Transform, RectTransform, Behaviour,
// MonoBehaviour and Resources: creating, finding, naming, destroying and activating objects, reaching
// components, moving transforms through the hierarchy, loading resources by path. One list per class drives both sides
// (InternalCalls.h): the bridge registers the natives (InternalCallLists.h), the managed engine
// library declares its slots from the same lists.
//
// Receivers go through ScriptingObjectToNative (InternalCallConventions.h); value types cross by
// address in the engine's own layouts. Main thread.
#include <cstdint>

#include "Platform/ManagedRuntime/InternalCalls.h"
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Math/Quaternion.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Objects/Transform/Vector2.h"

namespace System
{
// Forward declarations are enough because the rows pass managed objects by pointer only, so no
// layout is needed here. Object also stands for managed types that have no C++ class of their own
// in these lists: a System.Type, a ZentuEngine.Transform, a result list and a coroutine enumerator
// all arrive as System::Object*. The C++ compiler therefore can't tell a type argument from a
// component, and swapping two such parameters still compiles. Where the managed string has a
// parameter list, that is the place to check which is which.
class Object;
// Managed strings cross as the runtime's own object and not as a character pointer, for arguments
// and results alike. A native that needs UTF-8 text converts the argument first, the way the
// player calls do with ScriptingStringArgumentToUTF8. Returning text means handing back a
// System::String*, so text held natively has to be turned into a managed string before the call
// ends.
class String;
// Two rows in this header use the array type, Object_FindObjectsOfType and
// GameObject_FindGameObjectsWithTag, both as a result. GameObject_GetComponentsInternal has a
// typedArray flag but is declared as returning System::Object*, so C++ code sees no array type
// there. The managed strings contain no return type, so a result declared differently from the
// managed method doesn't show up in the string and has to be compared by hand.
class Array;
} // namespace System

// Rows come in two shapes, and the string tells which. An instance method leaves its receiver out
// of the managed parameter list, so set_name(System.String) has one managed parameter and two
// native ones, self and name. A static method lists everything, so
// Destroy(ZentuEngine.Object,System.Single) has two on both sides. The parentheses around the
// native parameters keep their commas from splitting the macro argument: without them
// Object_Destroy would hand X five arguments instead of four. The HideFlags enum crosses as
// int32_t.
#define ZENTU_OBJECT_INTERNAL_CALLS(X)                                                                                 \
    X(Object_ToString, "ZentuEngine.Object::ToString()", System::String*, (System::Object * object))                   \
    X(Object_get_name, "ZentuEngine.Object::get_name()", System::String*, (System::Object * self))                     \
    X(Object_Destroy, "ZentuEngine.Object::Destroy(ZentuEngine.Object,System.Single)", void,                           \
      (System::Object * object, float delay))                                                                          \
    X(Object_DestroyImmediate, "ZentuEngine.Object::DestroyImmediate(ZentuEngine.Object,System.Boolean)", void,        \
      (System::Object * object, bool allowDestroyingAssets))                                                           \
    X(Object_DontDestroyOnLoad, "ZentuEngine.Object::DontDestroyOnLoad(ZentuEngine.Object)", void,                     \
      (System::Object * object))                                                                                       \
    X(Object_set_hideFlags, "ZentuEngine.Object::set_hideFlags(ZentuEngine.HideFlags)", void,                          \
      (System::Object * self, int32_t flags))                                                                          \
    X(Object_set_name, "ZentuEngine.Object::set_name(System.String)", void,                                            \
      (System::Object * self, System::String * name))                                                                  \
    X(Object_INTERNAL_CALL_Internal_InstantiateSingle,                                                                 \
      "ZentuEngine.Object::INTERNAL_CALL_Internal_InstantiateSingle(ZentuEngine.Object,ZentuEngine.Vector3&,"          \
      "ZentuEngine.Quaternion&)",                                                                                      \
      System::Object*, (System::Object * source, const Vector3f* position, const Quaternionf* rotation))               \
    X(Object_Internal_CloneSingle, "ZentuEngine.Object::Internal_CloneSingle(ZentuEngine.Object)", System::Object*,    \
      (System::Object * source))                                                                                       \
    X(Object_FindObjectsOfType, "ZentuEngine.Object::FindObjectsOfType(System.Type)", System::Array*,                  \
      (System::Object * type))

// GetComponentsForListInternal returns void, so what it finds can reach the caller only through
// resultList, which is typed as a plain System::Object*. GetComponentFastPath takes a
// System.IntPtr as void* beside its ordinary object result, and the type system checks nothing
// about what that address points to. SendMessage and SendMessageUpwards have identical native
// parameters, so only the first two columns keep them apart, and a row copied from one and half
// edited would not be caught by its types. GameObject has its own rows for SendMessage and
// GetComponentFastPath, bound separately from these.
#define ZENTU_COMPONENT_INTERNAL_CALLS(X)                                                                              \
    X(Component_GetComponentFastPath, "ZentuEngine.Component::GetComponentFastPath(System.Type,System.IntPtr)",        \
      System::Object*, (System::Object * self, System::Object * type, void* addressBehindResult))                      \
    X(Component_GetComponentsForListInternal,                                                                          \
      "ZentuEngine.Component::GetComponentsForListInternal(System.Type,System.Object)", void,                          \
      (System::Object * self, System::Object * type, System::Object * resultList))                                     \
    X(Component_SendMessage,                                                                                           \
      "ZentuEngine.Component::SendMessage(System.String,System.Object,ZentuEngine.SendMessageOptions)", void,          \
      (System::Object * self, System::String * methodName, System::Object * value, int32_t options))                   \
    X(Component_SendMessageUpwards,                                                                                    \
      "ZentuEngine.Component::SendMessageUpwards(System.String,System.Object,ZentuEngine.SendMessageOptions)", void,   \
      (System::Object * self, System::String * methodName, System::Object * value, int32_t options))                   \
    X(Component_get_gameObject, "ZentuEngine.Component::get_gameObject()", System::Object*, (System::Object * self))   \
    X(Component_get_transform, "ZentuEngine.Component::get_transform()", System::Object*, (System::Object * self))

// Order matters most in GetComponentsInternal: its string has four System.Boolean in a row,
// matched by position to typedArray, recursive, includeInactive and searchUpward. Exchanging two
// of the native flags leaves the string matching and the code compiling, but gives each flag the
// other's value. Neighbouring string literals are joined as they stand, so a name split across two
// lines must not gain a space at the join. Find, FindGameObjectWithTag and FindGameObjectsWithTag
// take no self. SetActive, set_active and SetActiveRecursively are three separate bindings with
// one native shape.
#define ZENTU_GAMEOBJECT_INTERNAL_CALLS(X)                                                                             \
    X(GameObject_GetComponentsInternal,                                                                                \
      "ZentuEngine.GameObject::GetComponentsInternal(System.Type,System.Boolean,System.Boolean,System.Boolean,System." \
      "Boolean,System.Object)",                                                                                        \
      System::Object*,                                                                                                 \
      (System::Object * self, System::Object * type, bool typedArray, bool recursive, bool includeInactive,            \
       bool searchUpward, System::Object* resultList))                                                                 \
    X(GameObject_get_active, "ZentuEngine.GameObject::get_active()", bool, (System::Object * self))                    \
    X(GameObject_get_activeInHierarchy, "ZentuEngine.GameObject::get_activeInHierarchy()", bool,                       \
      (System::Object * self))                                                                                         \
    X(GameObject_get_activeSelf, "ZentuEngine.GameObject::get_activeSelf()", bool, (System::Object * self))            \
    X(GameObject_get_layer, "ZentuEngine.GameObject::get_layer()", int32_t, (System::Object * self))                   \
    X(GameObject_get_tag, "ZentuEngine.GameObject::get_tag()", System::String*, (System::Object * self))               \
    X(GameObject_GetComponentFastPath, "ZentuEngine.GameObject::GetComponentFastPath(System.Type,System.IntPtr)",      \
      System::Object*, (System::Object * self, System::Object * type, void* addressBehindResult))                      \
    X(GameObject_Internal_CreateGameObject,                                                                            \
      "ZentuEngine.GameObject::Internal_CreateGameObject(ZentuEngine.GameObject,System.String)", void,                 \
      (System::Object * self, System::String * name))                                                                  \
    X(GameObject_SendMessage,                                                                                          \
      "ZentuEngine.GameObject::SendMessage(System.String,System.Object,ZentuEngine.SendMessageOptions)", void,         \
      (System::Object * self, System::String * methodName, System::Object * value, int32_t options))                   \
    X(GameObject_SetActive, "ZentuEngine.GameObject::SetActive(System.Boolean)", void,                                 \
      (System::Object * self, bool value))                                                                             \
    X(GameObject_SetActiveRecursively, "ZentuEngine.GameObject::SetActiveRecursively(System.Boolean)", void,           \
      (System::Object * self, bool value))                                                                             \
    X(GameObject_set_active, "ZentuEngine.GameObject::set_active(System.Boolean)", void,                               \
      (System::Object * self, bool value))                                                                             \
    X(GameObject_set_layer, "ZentuEngine.GameObject::set_layer(System.Int32)", void,                                   \
      (System::Object * self, int32_t layer))                                                                          \
    X(GameObject_set_tag, "ZentuEngine.GameObject::set_tag(System.String)", void,                                      \
      (System::Object * self, System::String * tag))                                                                   \
    X(GameObject_GetComponent, "ZentuEngine.GameObject::GetComponent(System.Type)", System::Object*,                   \
      (System::Object * self, System::Object * type))                                                                  \
    X(GameObject_Internal_AddComponentWithType, "ZentuEngine.GameObject::Internal_AddComponentWithType(System.Type)",  \
      System::Object*, (System::Object * self, System::Object * type))                                                 \
    X(GameObject_Find, "ZentuEngine.GameObject::Find(System.String)", System::Object*, (System::String * path))        \
    X(GameObject_FindGameObjectWithTag, "ZentuEngine.GameObject::FindGameObjectWithTag(System.String)",                \
      System::Object*, (System::String * tag))                                                                         \
    X(GameObject_FindGameObjectsWithTag, "ZentuEngine.GameObject::FindGameObjectsWithTag(System.String)",              \
      System::Array*, (System::String * tag))                                                                          \
    X(GameObject_get_transform, "ZentuEngine.GameObject::get_transform()", System::Object*, (System::Object * self))

// The INTERNAL_CALL_ rows list the Transform in the managed string, so INTERNAL_CALL_LookAt has
// three parameters on both sides; the INTERNAL_get_ and INTERNAL_set_ rows leave it out and gain
// self natively. A managed Vector3& doesn't tell input from output, so const does it here:
// INTERNAL_get_position takes a writable Vector3f*, INTERNAL_set_position a const one. The four
// direction and point conversions return a Vector3f by value instead of filling an address.
// lossyScale and the two matrices have a getter but no setter. SetParent carries a
// worldPositionStays flag that set_parentInternal lacks.
#define ZENTU_TRANSFORM_INTERNAL_CALLS(X)                                                                              \
    X(Transform_IsChildOf, "ZentuEngine.Transform::IsChildOf(ZentuEngine.Transform)", bool,                            \
      (System::Object * self, System::Object * parent))                                                                \
    X(Transform_get_childCount, "ZentuEngine.Transform::get_childCount()", int32_t, (System::Object * self))           \
    X(Transform_INTERNAL_CALL_LookAt,                                                                                  \
      "ZentuEngine.Transform::INTERNAL_CALL_LookAt(ZentuEngine.Transform,ZentuEngine.Vector3&,ZentuEngine.Vector3&)",  \
      void, (System::Object * self, const Vector3f* worldPosition, const Vector3f* worldUp))                           \
    X(Transform_INTERNAL_CALL_RotateAroundInternal,                                                                    \
      "ZentuEngine.Transform::INTERNAL_CALL_RotateAroundInternal(ZentuEngine.Transform,ZentuEngine.Vector3&,System."   \
      "Single)",                                                                                                       \
      void, (System::Object * self, const Vector3f* axis, float angle))                                                \
    X(Transform_INTERNAL_get_localEulerAngles,                                                                         \
      "ZentuEngine.Transform::INTERNAL_get_localEulerAngles(ZentuEngine.Vector3&)", void,                              \
      (System::Object * self, Vector3f * value))                                                                       \
    X(Transform_INTERNAL_get_localPosition, "ZentuEngine.Transform::INTERNAL_get_localPosition(ZentuEngine.Vector3&)", \
      void, (System::Object * self, Vector3f * value))                                                                 \
    X(Transform_INTERNAL_get_localRotation,                                                                            \
      "ZentuEngine.Transform::INTERNAL_get_localRotation(ZentuEngine.Quaternion&)", void,                              \
      (System::Object * self, Quaternionf * value))                                                                    \
    X(Transform_INTERNAL_get_localScale, "ZentuEngine.Transform::INTERNAL_get_localScale(ZentuEngine.Vector3&)", void, \
      (System::Object * self, Vector3f * value))                                                                       \
    X(Transform_INTERNAL_get_localToWorldMatrix,                                                                       \
      "ZentuEngine.Transform::INTERNAL_get_localToWorldMatrix(ZentuEngine.Matrix4x4&)", void,                          \
      (System::Object * self, Matrix4x4f * value))                                                                     \
    X(Transform_INTERNAL_get_lossyScale, "ZentuEngine.Transform::INTERNAL_get_lossyScale(ZentuEngine.Vector3&)", void, \
      (System::Object * self, Vector3f * value))                                                                       \
    X(Transform_INTERNAL_get_position, "ZentuEngine.Transform::INTERNAL_get_position(ZentuEngine.Vector3&)", void,     \
      (System::Object * self, Vector3f * value))                                                                       \
    X(Transform_INTERNAL_get_rotation, "ZentuEngine.Transform::INTERNAL_get_rotation(ZentuEngine.Quaternion&)", void,  \
      (System::Object * self, Quaternionf * value))                                                                    \
    X(Transform_INTERNAL_get_worldToLocalMatrix,                                                                       \
      "ZentuEngine.Transform::INTERNAL_get_worldToLocalMatrix(ZentuEngine.Matrix4x4&)", void,                          \
      (System::Object * self, Matrix4x4f * value))                                                                     \
    X(Transform_INTERNAL_set_localEulerAngles,                                                                         \
      "ZentuEngine.Transform::INTERNAL_set_localEulerAngles(ZentuEngine.Vector3&)", void,                              \
      (System::Object * self, const Vector3f* value))                                                                  \
    X(Transform_INTERNAL_set_localPosition, "ZentuEngine.Transform::INTERNAL_set_localPosition(ZentuEngine.Vector3&)", \
      void, (System::Object * self, const Vector3f* value))                                                            \
    X(Transform_INTERNAL_set_localRotation,                                                                            \
      "ZentuEngine.Transform::INTERNAL_set_localRotation(ZentuEngine.Quaternion&)", void,                              \
      (System::Object * self, const Quaternionf* value))                                                               \
    X(Transform_INTERNAL_set_localScale, "ZentuEngine.Transform::INTERNAL_set_localScale(ZentuEngine.Vector3&)", void, \
      (System::Object * self, const Vector3f* value))                                                                  \
    X(Transform_INTERNAL_set_position, "ZentuEngine.Transform::INTERNAL_set_position(ZentuEngine.Vector3&)", void,     \
      (System::Object * self, const Vector3f* value))                                                                  \
    X(Transform_INTERNAL_set_rotation, "ZentuEngine.Transform::INTERNAL_set_rotation(ZentuEngine.Quaternion&)", void,  \
      (System::Object * self, const Quaternionf* value))                                                               \
    X(Transform_SetAsFirstSibling, "ZentuEngine.Transform::SetAsFirstSibling()", void, (System::Object * self))        \
    X(Transform_SetParent, "ZentuEngine.Transform::SetParent(ZentuEngine.Transform,System.Boolean)", void,             \
      (System::Object * self, System::Object * parent, bool worldPositionStays))                                       \
    X(Transform_set_parentInternal, "ZentuEngine.Transform::set_parentInternal(ZentuEngine.Transform)", void,          \
      (System::Object * self, System::Object * parent))                                                                \
    X(Transform_Find, "ZentuEngine.Transform::Find(System.String)", System::Object*,                                   \
      (System::Object * self, System::String * path))                                                                  \
    X(Transform_GetChild, "ZentuEngine.Transform::GetChild(System.Int32)", System::Object*,                            \
      (System::Object * self, int32_t index))                                                                          \
    X(Transform_get_parentInternal, "ZentuEngine.Transform::get_parentInternal()", System::Object*,                    \
      (System::Object * self))                                                                                         \
    X(Transform_get_root, "ZentuEngine.Transform::get_root()", System::Object*, (System::Object * self))               \
    X(Transform_INTERNAL_CALL_InverseTransformDirection,                                                               \
      "ZentuEngine.Transform::INTERNAL_CALL_InverseTransformDirection(ZentuEngine.Transform,ZentuEngine.Vector3&)",    \
      Vector3f, (System::Object * self, const Vector3f* direction))                                                    \
    X(Transform_INTERNAL_CALL_InverseTransformPoint,                                                                   \
      "ZentuEngine.Transform::INTERNAL_CALL_InverseTransformPoint(ZentuEngine.Transform,ZentuEngine.Vector3&)",        \
      Vector3f, (System::Object * self, const Vector3f* point))                                                        \
    X(Transform_INTERNAL_CALL_TransformDirection,                                                                      \
      "ZentuEngine.Transform::INTERNAL_CALL_TransformDirection(ZentuEngine.Transform,ZentuEngine.Vector3&)", Vector3f, \
      (System::Object * self, const Vector3f* direction))                                                              \
    X(Transform_INTERNAL_CALL_TransformPoint,                                                                          \
      "ZentuEngine.Transform::INTERNAL_CALL_TransformPoint(ZentuEngine.Transform,ZentuEngine.Vector3&)", Vector3f,     \
      (System::Object * self, const Vector3f* point))

// These strings stop at the method name and give no parameter list, unlike the Transform rows
// above. Two overloads of one name could therefore not be told apart by their strings, and a wrong
// native parameter can't be spotted by reading the row; compare it with the managed declaration.
// Five properties come as a pair, where the getter takes a writable Vector2f* and the setter a
// const one. rect has a getter only, and it is the one row whose value is a Rectf and not a
// Vector2f.
#define ZENTU_RECTTRANSFORM_INTERNAL_CALLS(X)                                                                          \
    X(RectTransform_INTERNAL_get_anchorMax, "ZentuEngine.RectTransform::INTERNAL_get_anchorMax", void,                 \
      (System::Object * self, Vector2f * value))                                                                       \
    X(RectTransform_INTERNAL_get_anchorMin, "ZentuEngine.RectTransform::INTERNAL_get_anchorMin", void,                 \
      (System::Object * self, Vector2f * value))                                                                       \
    X(RectTransform_INTERNAL_get_anchoredPosition, "ZentuEngine.RectTransform::INTERNAL_get_anchoredPosition", void,   \
      (System::Object * self, Vector2f * value))                                                                       \
    X(RectTransform_INTERNAL_get_pivot, "ZentuEngine.RectTransform::INTERNAL_get_pivot", void,                         \
      (System::Object * self, Vector2f * value))                                                                       \
    X(RectTransform_INTERNAL_get_rect, "ZentuEngine.RectTransform::INTERNAL_get_rect", void,                           \
      (System::Object * self, Rectf * value))                                                                          \
    X(RectTransform_INTERNAL_get_sizeDelta, "ZentuEngine.RectTransform::INTERNAL_get_sizeDelta", void,                 \
      (System::Object * self, Vector2f * value))                                                                       \
    X(RectTransform_INTERNAL_set_anchorMax, "ZentuEngine.RectTransform::INTERNAL_set_anchorMax", void,                 \
      (System::Object * self, const Vector2f* value))                                                                  \
    X(RectTransform_INTERNAL_set_anchorMin, "ZentuEngine.RectTransform::INTERNAL_set_anchorMin", void,                 \
      (System::Object * self, const Vector2f* value))                                                                  \
    X(RectTransform_INTERNAL_set_anchoredPosition, "ZentuEngine.RectTransform::INTERNAL_set_anchoredPosition", void,   \
      (System::Object * self, const Vector2f* value))                                                                  \
    X(RectTransform_INTERNAL_set_pivot, "ZentuEngine.RectTransform::INTERNAL_set_pivot", void,                         \
      (System::Object * self, const Vector2f* value))                                                                  \
    X(RectTransform_INTERNAL_set_sizeDelta, "ZentuEngine.RectTransform::INTERNAL_set_sizeDelta", void,                 \
      (System::Object * self, const Vector2f* value))

// Empty parentheses in the string still mean one native parameter: get_enabled() has none on the
// managed side and self on the native side, while set_enabled(System.Boolean) has one and two.
// System.Boolean is declared as C++ bool for results as well as arguments, so both sides have to
// agree on its size. Only enabled can be written through this list; isActiveAndEnabled has a
// getter and no setter.
#define ZENTU_BEHAVIOUR_INTERNAL_CALLS(X)                                                                              \
    X(Behaviour_get_enabled, "ZentuEngine.Behaviour::get_enabled()", bool, (System::Object * self))                    \
    X(Behaviour_get_isActiveAndEnabled, "ZentuEngine.Behaviour::get_isActiveAndEnabled()", bool,                       \
      (System::Object * self))                                                                                         \
    X(Behaviour_set_enabled, "ZentuEngine.Behaviour::set_enabled(System.Boolean)", void,                               \
      (System::Object * self, bool value))

// As in the RectTransform list, the strings carry no parameter list.
// StopCoroutineViaEnumerator_Auto and StopCoroutine_Auto look alike natively, self plus one
// System::Object*, yet one is given an enumerator and the other a coroutine object, so mixing them
// up compiles. Starting also has two forms: StartCoroutine takes a method name and a value,
// StartCoroutine_Auto an enumerator, and both return an object. InvokeRepeating has time before
// repeatRate, both float, so a swapped pair passes unnoticed. Cancelling without a method name is
// a row of its own.
#define ZENTU_MONOBEHAVIOUR_INTERNAL_CALLS(X)                                                                          \
    X(MonoBehaviour_CancelInvoke, "ZentuEngine.MonoBehaviour::CancelInvoke", void,                                     \
      (System::Object * self, System::String * methodName))                                                            \
    X(MonoBehaviour_Internal_CancelInvokeAll, "ZentuEngine.MonoBehaviour::Internal_CancelInvokeAll", void,             \
      (System::Object * self))                                                                                         \
    X(MonoBehaviour_Invoke, "ZentuEngine.MonoBehaviour::Invoke", void,                                                 \
      (System::Object * self, System::String * methodName, float time))                                                \
    X(MonoBehaviour_InvokeRepeating, "ZentuEngine.MonoBehaviour::InvokeRepeating", void,                               \
      (System::Object * self, System::String * methodName, float time, float repeatRate))                              \
    X(MonoBehaviour_StopCoroutineViaEnumerator_Auto, "ZentuEngine.MonoBehaviour::StopCoroutineViaEnumerator_Auto",     \
      void, (System::Object * self, System::Object * enumerator))                                                      \
    X(MonoBehaviour_StopCoroutine_Auto, "ZentuEngine.MonoBehaviour::StopCoroutine_Auto", void,                         \
      (System::Object * self, System::Object * coroutine))                                                             \
    X(MonoBehaviour_StartCoroutine, "ZentuEngine.MonoBehaviour::StartCoroutine", System::Object*,                      \
      (System::Object * self, System::String * methodName, System::Object * value))                                    \
    X(MonoBehaviour_StartCoroutine_Auto, "ZentuEngine.MonoBehaviour::StartCoroutine_Auto", System::Object*,            \
      (System::Object * self, System::Object * enumerator))

// Both parameters are data with no self in front, so the first one must not be resolved as a
// receiver. The requested type comes second, as a managed object, and the declared result is a
// plain System::Object* whatever type was asked for. A single row still uses the X form so that it
// expands with the same macros as the other lists. To add a row to any list, end the line before
// it with a backslash; a // comment on a continued line would swallow the rows after it, because
// lines are joined before comments are removed.
#define ZENTU_RESOURCES_INTERNAL_CALLS(X)                                                                              \
    X(Resources_Load, "ZentuEngine.Resources::Load", System::Object*, (System::String * path, System::Object * type))

// Each list above needs its line here: one left out gets no declarations from this header, even
// though its macro can still be expanded elsewhere. The expansions stand outside namespace System,
// and their order doesn't matter. For Resources_Load the row supplies the name, System::Object* as
// the result and a path and a type as parameters, which is all a prototype needs. With C++
// linkage, a body whose parameters differ from its row defines a separate overload and leaves the
// declared function without a definition, which shows up only at link time.
ZENTU_OBJECT_INTERNAL_CALLS(ZM_DECLARE_NATIVE)
ZENTU_COMPONENT_INTERNAL_CALLS(ZM_DECLARE_NATIVE)
ZENTU_GAMEOBJECT_INTERNAL_CALLS(ZM_DECLARE_NATIVE)
ZENTU_TRANSFORM_INTERNAL_CALLS(ZM_DECLARE_NATIVE)
ZENTU_RECTTRANSFORM_INTERNAL_CALLS(ZM_DECLARE_NATIVE)
ZENTU_BEHAVIOUR_INTERNAL_CALLS(ZM_DECLARE_NATIVE)
ZENTU_MONOBEHAVIOUR_INTERNAL_CALLS(ZM_DECLARE_NATIVE)
ZENTU_RESOURCES_INTERNAL_CALLS(ZM_DECLARE_NATIVE)
