#pragma once
// The natives of the managed Camera: its projection and clear settings, matrices, layer masks and
// cull distances, its target texture, the camera lists of the render manager, the main and current
// camera, point conversions and the ray cast from a camera. Keys in ZENTU_CAMERA_INTERNAL_CALLS;
// RegisterCameraNatives registers them.
//
// Main thread (scripts). Every native with a receiver converts it first (a null or destroyed camera
// raises NullReferenceException). Nothing here allocates except the wrappers it hands out.
#include <cstdint>

#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Objects/Transform/Vector2.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Player/IRaycast.h"

namespace System
{
class Array;
class Object;
} // namespace System

bool Camera_get_orthographic(System::Object* self);
// Fills cameras with the on-screen cameras, then the off-screen ones, null in the rest; the count. A
// null array raises NullReferenceException "(null)", a too-short one ArgumentException (untouched).
int32_t Camera_GetAllCameras(System::Array* cameras);
int32_t Camera_get_allCamerasCount();
int32_t Camera_get_cullingMask(System::Object* self);
int32_t Camera_get_eventMask(System::Object* self);
float Camera_get_aspect(System::Object* self);
float Camera_get_depth(System::Object* self);
float Camera_get_farClipPlane(System::Object* self);
float Camera_get_fieldOfView(System::Object* self);
float Camera_get_nearClipPlane(System::Object* self);
float Camera_get_orthographicSize(System::Object* self);
void Camera_INTERNAL_get_backgroundColor(System::Object* self, ColorRGBA* value);
void Camera_INTERNAL_get_pixelRect(System::Object* self, Rectf* value);
void Camera_INTERNAL_get_projectionMatrix(System::Object* self, Matrix4x4f* value);
void Camera_INTERNAL_get_worldToCameraMatrix(System::Object* self, Matrix4x4f* value);
void Camera_INTERNAL_set_backgroundColor(System::Object* self, const ColorRGBA* value);
void Camera_INTERNAL_set_projectionMatrix(System::Object* self, const Matrix4x4f* value);
void Camera_INTERNAL_set_worldToCameraMatrix(System::Object* self, const Matrix4x4f* value);
void Camera_set_aspect(System::Object* self, float value);
void Camera_set_clearFlags(System::Object* self, int32_t value);
void Camera_set_cullingMask(System::Object* self, int32_t value);
void Camera_set_depth(System::Object* self, float value);
void Camera_set_farClipPlane(System::Object* self, float value);
void Camera_set_fieldOfView(System::Object* self, float value);
// Exactly 32 floats: a null array raises NullReferenceException "(null)", another length a
// ZentuException with the message that begins with a blank.
void Camera_set_layerCullDistances(System::Object* self, System::Array* distances);
void Camera_set_nearClipPlane(System::Object* self, float value);
void Camera_set_orthographic(System::Object* self, bool value);
void Camera_set_orthographicSize(System::Object* self, float value);
void Camera_set_renderingPath(System::Object* self, int32_t value);
// A render texture, or null for the screen.
void Camera_set_targetTexture(System::Object* self, System::Object* texture);
System::Object* Camera_get_targetTexture(System::Object* self);
// The camera the render manager is rendering or last rendered; null for none.
System::Object* Camera_get_current();
// The first enabled camera among the active game objects tagged "MainCamera"; null for none.
System::Object* Camera_get_main();
int32_t Camera_get_clearFlags(System::Object* self);
void Camera_Render(System::Object* self);
// The game object the ray hits within distance on the layers the camera both draws and sends events
// to (never "Ignore Raycast"); the layerMask argument is not used. Null without a hit, without a ray
// cast interface, for a distance below float epsilon or a direction of length 1e-5 or less.
System::Object* Camera_INTERNAL_CALL_RaycastTry(System::Object* self, const Ray* ray, float distance, int32_t layerMask,
                                                int32_t triggerInteraction);
// As RaycastTry, against the 2D colliders.
System::Object* Camera_INTERNAL_CALL_RaycastTry2D(System::Object* self, const Ray* ray, float distance, int32_t layerMask);
Ray Camera_INTERNAL_CALL_ScreenPointToRay(System::Object* self, const Vector3f* position);
Vector3f Camera_INTERNAL_CALL_ScreenToViewportPoint(System::Object* self, const Vector3f* position);
Vector3f Camera_INTERNAL_CALL_ScreenToWorldPoint(System::Object* self, const Vector3f* position);
Vector3f Camera_INTERNAL_CALL_WorldToScreenPoint(System::Object* self, const Vector3f* position);
Vector3f Camera_INTERNAL_CALL_WorldToViewportPoint(System::Object* self, const Vector3f* position);

// clang-format off
#define ZENTU_CAMERA_INTERNAL_CALLS(X) \
    X(Camera_get_orthographic, "ZentuEngine.Camera::get_orthographic", bool, (System::Object * self)) \
    X(Camera_GetAllCameras, "ZentuEngine.Camera::GetAllCameras", int32_t, (System::Array * cameras)) \
    X(Camera_get_allCamerasCount, "ZentuEngine.Camera::get_allCamerasCount", int32_t, ()) \
    X(Camera_get_cullingMask, "ZentuEngine.Camera::get_cullingMask", int32_t, (System::Object * self)) \
    X(Camera_get_eventMask, "ZentuEngine.Camera::get_eventMask", int32_t, (System::Object * self)) \
    X(Camera_get_aspect, "ZentuEngine.Camera::get_aspect", float, (System::Object * self)) \
    X(Camera_get_depth, "ZentuEngine.Camera::get_depth", float, (System::Object * self)) \
    X(Camera_get_farClipPlane, "ZentuEngine.Camera::get_farClipPlane", float, (System::Object * self)) \
    X(Camera_get_fieldOfView, "ZentuEngine.Camera::get_fieldOfView", float, (System::Object * self)) \
    X(Camera_get_nearClipPlane, "ZentuEngine.Camera::get_nearClipPlane", float, (System::Object * self)) \
    X(Camera_get_orthographicSize, "ZentuEngine.Camera::get_orthographicSize", float, (System::Object * self)) \
    X(Camera_INTERNAL_get_backgroundColor, "ZentuEngine.Camera::INTERNAL_get_backgroundColor", void, (System::Object * self, ColorRGBA * value)) \
    X(Camera_INTERNAL_get_pixelRect, "ZentuEngine.Camera::INTERNAL_get_pixelRect", void, (System::Object * self, Rectf * value)) \
    X(Camera_INTERNAL_get_projectionMatrix, "ZentuEngine.Camera::INTERNAL_get_projectionMatrix", void, (System::Object * self, Matrix4x4f * value)) \
    X(Camera_INTERNAL_get_worldToCameraMatrix, "ZentuEngine.Camera::INTERNAL_get_worldToCameraMatrix", void, (System::Object * self, Matrix4x4f * value)) \
    X(Camera_INTERNAL_set_backgroundColor, "ZentuEngine.Camera::INTERNAL_set_backgroundColor", void, (System::Object * self, const ColorRGBA* value)) \
    X(Camera_INTERNAL_set_projectionMatrix, "ZentuEngine.Camera::INTERNAL_set_projectionMatrix", void, (System::Object * self, const Matrix4x4f* value)) \
    X(Camera_INTERNAL_set_worldToCameraMatrix, "ZentuEngine.Camera::INTERNAL_set_worldToCameraMatrix", void, (System::Object * self, const Matrix4x4f* value)) \
    X(Camera_set_aspect, "ZentuEngine.Camera::set_aspect", void, (System::Object * self, float value)) \
    X(Camera_set_clearFlags, "ZentuEngine.Camera::set_clearFlags", void, (System::Object * self, int32_t value)) \
    X(Camera_set_cullingMask, "ZentuEngine.Camera::set_cullingMask", void, (System::Object * self, int32_t value)) \
    X(Camera_set_depth, "ZentuEngine.Camera::set_depth", void, (System::Object * self, float value)) \
    X(Camera_set_farClipPlane, "ZentuEngine.Camera::set_farClipPlane", void, (System::Object * self, float value)) \
    X(Camera_set_fieldOfView, "ZentuEngine.Camera::set_fieldOfView", void, (System::Object * self, float value)) \
    X(Camera_set_layerCullDistances, "ZentuEngine.Camera::set_layerCullDistances", void, (System::Object * self, System::Array * distances)) \
    X(Camera_set_nearClipPlane, "ZentuEngine.Camera::set_nearClipPlane", void, (System::Object * self, float value)) \
    X(Camera_set_orthographic, "ZentuEngine.Camera::set_orthographic", void, (System::Object * self, bool value)) \
    X(Camera_set_orthographicSize, "ZentuEngine.Camera::set_orthographicSize", void, (System::Object * self, float value)) \
    X(Camera_set_renderingPath, "ZentuEngine.Camera::set_renderingPath", void, (System::Object * self, int32_t value)) \
    X(Camera_set_targetTexture, "ZentuEngine.Camera::set_targetTexture", void, (System::Object * self, System::Object * texture)) \
    X(Camera_get_current, "ZentuEngine.Camera::get_current", System::Object*, ()) \
    X(Camera_get_main, "ZentuEngine.Camera::get_main", System::Object*, ()) \
    X(Camera_get_clearFlags, "ZentuEngine.Camera::get_clearFlags", int32_t, (System::Object * self)) \
    X(Camera_Render, "ZentuEngine.Camera::Render", void, (System::Object * self)) \
    X(Camera_INTERNAL_CALL_RaycastTry, "ZentuEngine.Camera::INTERNAL_CALL_RaycastTry", System::Object*, (System::Object * self, const Ray* ray, float distance, int32_t layerMask, int32_t triggerInteraction)) \
    X(Camera_INTERNAL_CALL_RaycastTry2D, "ZentuEngine.Camera::INTERNAL_CALL_RaycastTry2D", System::Object*, (System::Object * self, const Ray* ray, float distance, int32_t layerMask)) \
    X(Camera_INTERNAL_CALL_ScreenPointToRay, "ZentuEngine.Camera::INTERNAL_CALL_ScreenPointToRay", Ray, (System::Object * self, const Vector3f* position)) \
    X(Camera_get_targetTexture, "ZentuEngine.Camera::get_targetTexture", System::Object*, (System::Object * self)) \
    X(Camera_INTERNAL_CALL_ScreenToViewportPoint, "ZentuEngine.Camera::INTERNAL_CALL_ScreenToViewportPoint", Vector3f, (System::Object * self, const Vector3f* position)) \
    X(Camera_INTERNAL_CALL_ScreenToWorldPoint, "ZentuEngine.Camera::INTERNAL_CALL_ScreenToWorldPoint", Vector3f, (System::Object * self, const Vector3f* position)) \
    X(Camera_INTERNAL_CALL_WorldToScreenPoint, "ZentuEngine.Camera::INTERNAL_CALL_WorldToScreenPoint", Vector3f, (System::Object * self, const Vector3f* position)) \
    X(Camera_INTERNAL_CALL_WorldToViewportPoint, "ZentuEngine.Camera::INTERNAL_CALL_WorldToViewportPoint", Vector3f, (System::Object * self, const Vector3f* position))
// clang-format on
