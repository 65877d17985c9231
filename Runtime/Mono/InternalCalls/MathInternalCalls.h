/*
 * Describes each managed math call once, as a row of native name, managed key, return type and
 * parenthesised parameters, and lets a macro argument decide what the rows become. At the end of
 * the header the rows turn into function declarations; InternalCallLists.h expands the same rows
 * into table entries that pair key and address. A new operation therefore needs one row here and a
 * definition in the .cpp. The keys spell out the managed parameter types, which must describe the
 * same arguments in the same order as the native parameters beside them.
 */
#pragma once
// The internal calls of the managed math value types LayerMask, Vector3, Quaternion, Matrix4x4 and
// Bounds: the few operations they hand to the engine. Operands cross by address, results by value, in
// the engine's own layouts. They never raise; the only reports are the logged "Layer index out of
// bounds" and "Look rotation viewing vector is zero". One list per class drives both sides
// (InternalCalls.h).
//
// Pure functions of their arguments apart from those logs and the tag manager's layer names; any
// thread for the math, the main thread for the layer names.
#include <cstdint>

#include "Platform/ManagedRuntime/InternalCalls.h"
#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Math/Quaternion.h"
#include "Runtime/Core/Math/Vector3.h"

namespace System
{
// A forward declaration is enough, since strings cross here only as pointers.
class String;
} // namespace System

// The managed Ray's layout.
struct ScriptingRay
{
    // Bounds::IntersectRay receives the address of a managed Ray and reads it through this struct,
    // so order and size of the fields are fixed. With vectors of three 4-byte floats, direction
    // starts 12 bytes in; a field added or swapped here would make the native read the wrong
    // numbers.
    Vector3f origin;
    // Passed on to the intersection routine as it arrives; this layer does not normalise it.
    Vector3f direction;
};

// These calls take no operands by address: the name is an object reference and the layer a plain
// 32-bit integer. The parameter list in the key is for the managed side; the engine's sorted table
// cuts it at the "(" and keeps "ZentuEngine.LayerMask::LayerToName".
#define ZENTU_LAYERMASK_INTERNAL_CALLS(X)                                                                              \
    X(LayerMask_NameToLayer, "ZentuEngine.LayerMask::NameToLayer(System.String)", int32_t,                             \
      (System::String * layerName))                                                                                    \
    X(LayerMask_LayerToName, "ZentuEngine.LayerMask::LayerToName(System.Int32)", System::String*, (int32_t layer))

// A trailing & in a key marks an operand passed by reference, which is a pointer on the native
// side; System.Single without it is a float by value. The const is a native promise that the key
// does not express. Long keys are split into adjacent literals that the compiler joins without a
// separator, so a piece must not gain a stray space. RotateTowards passes its two limits on
// unchanged, while Slerp clamps t to 0..1.
#define ZENTU_VECTOR3_INTERNAL_CALLS(X)                                                                                \
    X(Vector3_INTERNAL_CALL_RotateTowards,                                                                             \
      "ZentuEngine.Vector3::INTERNAL_CALL_RotateTowards(ZentuEngine.Vector3&,ZentuEngine.Vector3&,System.Single,"      \
      "System.Single)",                                                                                                \
      Vector3f, (const Vector3f* current, const Vector3f* target, float maxRadiansDelta, float maxMagnitudeDelta))     \
    X(Vector3_INTERNAL_CALL_Slerp,                                                                                     \
      "ZentuEngine.Vector3::INTERNAL_CALL_Slerp(ZentuEngine.Vector3&,ZentuEngine.Vector3&,System.Single)", Vector3f,   \
      (const Vector3f* a, const Vector3f* b, float t))

// Units differ between rows: AngleAxis takes degrees and converts them itself, while the two
// EulerRad calls pass their angles through without any conversion in this layer. The order of a
// and b matters to Lerp and Slerp: for Lerp, t = 0 gives a and t = 1 gives b, each normalised and
// b possibly with its sign flipped. Inverse expects a unit quaternion. LookRotation needs no
// checks by its caller, as unusable directions have a fallback.
#define ZENTU_QUATERNION_INTERNAL_CALLS(X)                                                                             \
    X(Quaternion_INTERNAL_CALL_AngleAxis,                                                                              \
      "ZentuEngine.Quaternion::INTERNAL_CALL_AngleAxis(System.Single,ZentuEngine.Vector3&)", Quaternionf,              \
      (float angle, const Vector3f* axis))                                                                             \
    X(Quaternion_INTERNAL_CALL_FromToRotation,                                                                         \
      "ZentuEngine.Quaternion::INTERNAL_CALL_FromToRotation(ZentuEngine.Vector3&,ZentuEngine.Vector3&)", Quaternionf,  \
      (const Vector3f* fromDirection, const Vector3f* toDirection))                                                    \
    X(Quaternion_INTERNAL_CALL_Internal_FromEulerRad,                                                                  \
      "ZentuEngine.Quaternion::INTERNAL_CALL_Internal_FromEulerRad(ZentuEngine.Vector3&)", Quaternionf,                \
      (const Vector3f* euler))                                                                                         \
    X(Quaternion_INTERNAL_CALL_Inverse, "ZentuEngine.Quaternion::INTERNAL_CALL_Inverse(ZentuEngine.Quaternion&)",      \
      Quaternionf, (const Quaternionf* rotation))                                                                      \
    X(Quaternion_INTERNAL_CALL_Lerp,                                                                                   \
      "ZentuEngine.Quaternion::INTERNAL_CALL_Lerp(ZentuEngine.Quaternion&,ZentuEngine.Quaternion&,System.Single)",     \
      Quaternionf, (const Quaternionf* a, const Quaternionf* b, float t))                                              \
    X(Quaternion_INTERNAL_CALL_LookRotation,                                                                           \
      "ZentuEngine.Quaternion::INTERNAL_CALL_LookRotation(ZentuEngine.Vector3&,ZentuEngine.Vector3&)", Quaternionf,    \
      (const Vector3f* forward, const Vector3f* upwards))                                                              \
    X(Quaternion_INTERNAL_CALL_Slerp,                                                                                  \
      "ZentuEngine.Quaternion::INTERNAL_CALL_Slerp(ZentuEngine.Quaternion&,ZentuEngine.Quaternion&,System.Single)",    \
      Quaternionf, (const Quaternionf* a, const Quaternionf* b, float t))                                              \
    X(Quaternion_INTERNAL_CALL_Internal_ToEulerRad,                                                                    \
      "ZentuEngine.Quaternion::INTERNAL_CALL_Internal_ToEulerRad(ZentuEngine.Quaternion&)", Vector3f,                  \
      (const Quaternionf* rotation))

// Invert and Inverse differ in how they report: the first returns whether it succeeded and writes
// the matrix through destination, the second returns a matrix and no flag. The key of
// get_isIdentity has empty parentheses although the native takes one parameter, because an
// instance method's receiver is not part of a managed signature; for a value type it arrives as an
// address. Ortho's six and Perspective's four floats share one type, so the compiler cannot notice
// two of them swapped.
#define ZENTU_MATRIX4X4_INTERNAL_CALLS(X)                                                                              \
    X(Matrix4x4_INTERNAL_CALL_Invert,                                                                                  \
      "ZentuEngine.Matrix4x4::INTERNAL_CALL_Invert(ZentuEngine.Matrix4x4&,ZentuEngine.Matrix4x4&)", bool,              \
      (const Matrix4x4f* source, Matrix4x4f* destination))                                                             \
    X(Matrix4x4_get_isIdentity, "ZentuEngine.Matrix4x4::get_isIdentity()", bool, (const Matrix4x4f* self))             \
    X(Matrix4x4_INTERNAL_CALL_Inverse, "ZentuEngine.Matrix4x4::INTERNAL_CALL_Inverse(ZentuEngine.Matrix4x4&)",         \
      Matrix4x4f, (const Matrix4x4f* matrix))                                                                          \
    X(Matrix4x4_INTERNAL_CALL_TRS,                                                                                     \
      "ZentuEngine.Matrix4x4::INTERNAL_CALL_TRS(ZentuEngine.Vector3&,ZentuEngine.Quaternion&,ZentuEngine.Vector3&)",   \
      Matrix4x4f, (const Vector3f* position, const Quaternionf* rotation, const Vector3f* scale))                      \
    X(Matrix4x4_INTERNAL_CALL_Transpose, "ZentuEngine.Matrix4x4::INTERNAL_CALL_Transpose(ZentuEngine.Matrix4x4&)",     \
      Matrix4x4f, (const Matrix4x4f* matrix))                                                                          \
    X(Matrix4x4_Ortho,                                                                                                 \
      "ZentuEngine.Matrix4x4::Ortho(System.Single,System.Single,System.Single,System.Single,System.Single,System."     \
      "Single)",                                                                                                       \
      Matrix4x4f, (float left, float right, float bottom, float top, float zNear, float zFar))                         \
    X(Matrix4x4_Perspective,                                                                                           \
      "ZentuEngine.Matrix4x4::Perspective(System.Single,System.Single,System.Single,System.Single)", Matrix4x4f,       \
      (float fieldOfView, float aspect, float zNear, float zFar))

// The managed Bounds is read directly as an AABB, so both must keep the same layout. IntersectRay
// differs from its neighbours in two ways: the bounds come second, after the ray, and distance is
// an output, hence System.Single& in the key and a non-const pointer here. SqrDistance returns the
// square of the distance, so it is to be compared with a squared radius.
#define ZENTU_BOUNDS_INTERNAL_CALLS(X)                                                                                 \
    X(Bounds_INTERNAL_CALL_Internal_Contains,                                                                          \
      "ZentuEngine.Bounds::INTERNAL_CALL_Internal_Contains(ZentuEngine.Bounds&,ZentuEngine.Vector3&)", bool,           \
      (const AABB* bounds, const Vector3f* point))                                                                     \
    X(Bounds_INTERNAL_CALL_Internal_IntersectRay,                                                                      \
      "ZentuEngine.Bounds::INTERNAL_CALL_Internal_IntersectRay(ZentuEngine.Ray&,ZentuEngine.Bounds&,System.Single&)",  \
      bool, (const ScriptingRay* ray, const AABB* bounds, float* distance))                                            \
    X(Bounds_INTERNAL_CALL_Internal_SqrDistance,                                                                       \
      "ZentuEngine.Bounds::INTERNAL_CALL_Internal_SqrDistance(ZentuEngine.Bounds&,ZentuEngine.Vector3&)", float,       \
      (const AABB* bounds, const Vector3f* point))                                                                     \
    X(Bounds_INTERNAL_CALL_Internal_GetClosestPoint,                                                                   \
      "ZentuEngine.Bounds::INTERNAL_CALL_Internal_GetClosestPoint(ZentuEngine.Bounds&,ZentuEngine.Vector3&)",          \
      Vector3f, (const AABB* bounds, const Vector3f* point))

// Expanded last, when the list macros and the types in their signatures are known. These lines
// only declare the natives; a list also has to be named in ZENTU_ENGINE_INTERNAL_CALL_LISTS to
// enter the engine's table. A class added here but not there would compile, yet its calls would be
// absent from that table.
ZENTU_LAYERMASK_INTERNAL_CALLS(ZM_DECLARE_NATIVE)
ZENTU_VECTOR3_INTERNAL_CALLS(ZM_DECLARE_NATIVE)
ZENTU_QUATERNION_INTERNAL_CALLS(ZM_DECLARE_NATIVE)
ZENTU_MATRIX4X4_INTERNAL_CALLS(ZM_DECLARE_NATIVE)
ZENTU_BOUNDS_INTERNAL_CALLS(ZM_DECLARE_NATIVE)
