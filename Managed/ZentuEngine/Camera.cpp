/*
 * Implements the managed camera as thin wrappers over engine calls. A member passes the camera and
 * its arguments to an internal-call slot; enums cross as their numbers, and math values are
 * converted with Engine on the way in and Managed on the way out. Larger results such as matrices
 * are written by the engine into a local of the wrapper. In the other direction the engine calls
 * the three FireOn methods, which pass the camera to whichever delegate scripts left in the
 * matching static field. No camera state is cached here, so a getter asks the engine again on each
 * call.
 */
#include "Managed/ZentuEngine/Camera.h"

#include "Managed/ZentuEngine/Delegates.h"
#include "Managed/ZentuEngine/EngineRenderingValues.h"
#include "Managed/ZentuEngine/GameObject.h"
#include "Managed/ZentuEngine/RenderingApiKeys.h"
#include "Managed/ZentuEngine/Texture.h"
#include "Managed/ZentuEngine/ZentuEngineImage.h"
#include "Platform/ManagedRuntime/StackTrace.h"
#include "Runtime/Camera/CameraInternalCalls.h"

namespace ZentuEngine
{
namespace
{
// Expands the camera call list into the slots that ZM_INTERNAL_CALL looks up by name in this file.
// A new wrapper needs its entry in that list first.
ZENTU_CAMERA_INTERNAL_CALLS(ZM_DECLARE_SLOT)

// Query-trigger option of the camera's 3D ray try: the physics default.
constexpr int32_t kCameraRayUsesGlobalTriggerSetting = 0;

// Shared by the three FireOn methods. The callback arrives by value, so a handler that reassigns
// the static field does not affect the chain already being run.
void FireCameraCallback(CameraEventCallback* callback, Camera* camera)
{
    if (callback != nullptr)
        InvokeDelegateChain<void>(callback, camera);
}
} // namespace

// Static, so one set of callbacks serves all cameras; a handler tells them apart by the camera it
// is given. They start out null, which FireCameraCallback treats as nothing to do.
CameraEventCallback* Camera::preCullCallback;
CameraEventCallback* Camera::preRenderCallback;
CameraEventCallback* Camera::postRenderCallback;

float Camera::get_fieldOfView()
{
    ZM_FRAME();
    return ZM_INTERNAL_CALL(Camera_get_fieldOfView)(this);
}

void Camera::set_fieldOfView(float value)
{
    ZM_FRAME();
    ZM_INTERNAL_CALL(Camera_set_fieldOfView)(this, value);
}

float Camera::get_nearClipPlane()
{
    ZM_FRAME();
    return ZM_INTERNAL_CALL(Camera_get_nearClipPlane)(this);
}

void Camera::set_nearClipPlane(float value)
{
    ZM_FRAME();
    ZM_INTERNAL_CALL(Camera_set_nearClipPlane)(this, value);
}

float Camera::get_farClipPlane()
{
    ZM_FRAME();
    return ZM_INTERNAL_CALL(Camera_get_farClipPlane)(this);
}

void Camera::set_farClipPlane(float value)
{
    ZM_FRAME();
    ZM_INTERNAL_CALL(Camera_set_farClipPlane)(this, value);
}

void Camera::set_renderingPath(RenderingPath value)
{
    ZM_FRAME();
    // The engine takes the plain number, so the enumerators' values are part of the contract:
    // UsePlayerSettings crosses as -1 and Forward as 1. No range check is made here.
    ZM_INTERNAL_CALL(Camera_set_renderingPath)(this, int32_t(value));
}

float Camera::get_orthographicSize()
{
    ZM_FRAME();
    return ZM_INTERNAL_CALL(Camera_get_orthographicSize)(this);
}

void Camera::set_orthographicSize(float value)
{
    ZM_FRAME();
    ZM_INTERNAL_CALL(Camera_set_orthographicSize)(this, value);
}

bool Camera::get_orthographic()
{
    ZM_FRAME();
    return ZM_INTERNAL_CALL(Camera_get_orthographic)(this);
}

void Camera::set_orthographic(bool value)
{
    ZM_FRAME();
    ZM_INTERNAL_CALL(Camera_set_orthographic)(this, value);
}

float Camera::get_depth()
{
    ZM_FRAME();
    return ZM_INTERNAL_CALL(Camera_get_depth)(this);
}

void Camera::set_depth(float value)
{
    ZM_FRAME();
    ZM_INTERNAL_CALL(Camera_set_depth)(this, value);
}

float Camera::get_aspect()
{
    ZM_FRAME();
    return ZM_INTERNAL_CALL(Camera_get_aspect)(this);
}

void Camera::set_aspect(float value)
{
    ZM_FRAME();
    ZM_INTERNAL_CALL(Camera_set_aspect)(this, value);
}

int32_t Camera::get_cullingMask()
{
    ZM_FRAME();
    return ZM_INTERNAL_CALL(Camera_get_cullingMask)(this);
}

void Camera::set_cullingMask(int32_t value)
{
    ZM_FRAME();
    // The mask crosses as a signed 32-bit number with its bits unchanged, so -1 means all 32 bits
    // set.
    ZM_INTERNAL_CALL(Camera_set_cullingMask)(this, value);
}

int32_t Camera::get_eventMask()
{
    ZM_FRAME();
    return ZM_INTERNAL_CALL(Camera_get_eventMask)(this);
}

Color Camera::get_backgroundColor()
{
    ZM_FRAME();
    // The engine writes its result into this local, so Engine(value) has to refer to the local
    // itself and not to a copy. The braces zero it first, so it holds defined values before the
    // call. The rectangle and matrix getters below work the same way.
    Color value{};
    ZM_INTERNAL_CALL(Camera_INTERNAL_get_backgroundColor)(this, Engine(value));
    return value;
}

void Camera::set_backgroundColor(Color value)
{
    ZM_FRAME();
    ZM_INTERNAL_CALL(Camera_INTERNAL_set_backgroundColor)(this, Engine(value));
}

Rect Camera::get_pixelRect()
{
    ZM_FRAME();
    Rect value{};
    ZM_INTERNAL_CALL(Camera_INTERNAL_get_pixelRect)(this, Engine(value));
    return value;
}

RenderTexture* Camera::get_targetTexture()
{
    ZM_FRAME();
    // The engine hands back a general object pointer. static_cast does no run-time type check and
    // leaves null as null, so the slot must return a RenderTexture or nothing.
    return static_cast<RenderTexture*>(ZM_INTERNAL_CALL(Camera_get_targetTexture)(this));
}

void Camera::set_targetTexture(RenderTexture* value)
{
    ZM_FRAME();
    ZM_INTERNAL_CALL(Camera_set_targetTexture)(this, value);
}

Matrix4x4 Camera::get_worldToCameraMatrix()
{
    ZM_FRAME();
    Matrix4x4 value{};
    ZM_INTERNAL_CALL(Camera_INTERNAL_get_worldToCameraMatrix)(this, Engine(value));
    return value;
}

void Camera::set_worldToCameraMatrix(Matrix4x4 value)
{
    ZM_FRAME();
    // The matrix is a by-value parameter, so the engine works from this call's own copy and the
    // caller's matrix cannot be changed.
    ZM_INTERNAL_CALL(Camera_INTERNAL_set_worldToCameraMatrix)(this, Engine(value));
}

Matrix4x4 Camera::get_projectionMatrix()
{
    ZM_FRAME();
    Matrix4x4 value{};
    ZM_INTERNAL_CALL(Camera_INTERNAL_get_projectionMatrix)(this, Engine(value));
    return value;
}

void Camera::set_projectionMatrix(Matrix4x4 value)
{
    ZM_FRAME();
    ZM_INTERNAL_CALL(Camera_INTERNAL_set_projectionMatrix)(this, Engine(value));
}

CameraClearFlags Camera::get_clearFlags()
{
    ZM_FRAME();
    // The engine's number is cast straight to the enum: 2 becomes SolidColor, while a number
    // outside 1 to 4 would come through as a value without a name.
    return CameraClearFlags(ZM_INTERNAL_CALL(Camera_get_clearFlags)(this));
}

void Camera::set_clearFlags(CameraClearFlags value)
{
    ZM_FRAME();
    ZM_INTERNAL_CALL(Camera_set_clearFlags)(this, int32_t(value));
}

Vector3 Camera::WorldToScreenPoint(Vector3 position)
{
    ZM_FRAME();
    // Two conversions wrap the call: Engine turns the managed vector into the engine's form, and
    // Managed turns the returned vector back. The other three point conversions follow this
    // pattern and differ just in the slot they call.
    return Managed(ZM_INTERNAL_CALL(Camera_INTERNAL_CALL_WorldToScreenPoint)(this, Engine(position)));
}

Vector3 Camera::WorldToViewportPoint(Vector3 position)
{
    ZM_FRAME();
    return Managed(ZM_INTERNAL_CALL(Camera_INTERNAL_CALL_WorldToViewportPoint)(this, Engine(position)));
}

Vector3 Camera::ScreenToWorldPoint(Vector3 position)
{
    ZM_FRAME();
    return Managed(ZM_INTERNAL_CALL(Camera_INTERNAL_CALL_ScreenToWorldPoint)(this, Engine(position)));
}

Vector3 Camera::ScreenToViewportPoint(Vector3 position)
{
    ZM_FRAME();
    return Managed(ZM_INTERNAL_CALL(Camera_INTERNAL_CALL_ScreenToViewportPoint)(this, Engine(position)));
}

Ray Camera::ScreenPointToRay(Vector3 position)
{
    ZM_FRAME();
    // Here the result needs no Managed step: the slot's return value is used as a Ray directly,
    // unlike the vectors above.
    return ZM_INTERNAL_CALL(Camera_INTERNAL_CALL_ScreenPointToRay)(this, Engine(position));
}

Camera* Camera::get_main()
{
    ZM_FRAME();
    // A static call, so there is no camera to pass. The cast keeps null as null, and callers must
    // test for it before using the result.
    return static_cast<Camera*>(ZM_INTERNAL_CALL(Camera_get_main)());
}

Camera* Camera::get_current()
{
    ZM_FRAME();
    return static_cast<Camera*>(ZM_INTERNAL_CALL(Camera_get_current)());
}

int32_t Camera::get_allCamerasCount()
{
    ZM_FRAME();
    return ZM_INTERNAL_CALL(Camera_get_allCamerasCount)();
}

int32_t Camera::GetAllCameras(zm::Array<Camera*>* cameras)
{
    ZM_FRAME();
    // The null test guards AsArray, which must not be called through a null pointer. Null is still
    // passed on, leaving the engine to raise the exception. AsArray drops the element type, since
    // the slot takes an untyped array.
    return ZM_INTERNAL_CALL(Camera_GetAllCameras)(cameras ? cameras->AsArray() : nullptr);
}

void Camera::Render()
{
    ZM_FRAME();
    ZM_INTERNAL_CALL(Camera_Render)(this);
}

void Camera::set_layerCullDistances(zm::Array<float>* value)
{
    ZM_FRAME();
    // The length is not checked here; the array goes down as it is, or as null, and the engine
    // judges it.
    ZM_INTERNAL_CALL(Camera_set_layerCullDistances)(this, value ? value->AsArray() : nullptr);
}

GameObject* Camera::RaycastTry(Ray ray, float distance, int32_t layerMask)
{
    ZM_FRAME();
    // The engine gets the address of the ray parameter, which is valid until this method returns.
    // The trigger option is fixed here, so callers cannot choose another.
    return static_cast<GameObject*>(ZM_INTERNAL_CALL(Camera_INTERNAL_CALL_RaycastTry)(
        this, &ray, distance, layerMask, kCameraRayUsesGlobalTriggerSetting));
}

GameObject* Camera::RaycastTry2D(Ray ray, float distance, int32_t layerMask)
{
    ZM_FRAME();
    // The 2D form passes the ray in the same way but has no trigger argument, so the constant
    // above does not apply to it.
    return static_cast<GameObject*>(ZM_INTERNAL_CALL(Camera_INTERNAL_CALL_RaycastTry2D)(this, &ray, distance, layerMask));
}

void Camera::FireOnPreCull(Camera* camera)
{
    ZM_FRAME();
    // The static field is read at the moment of the call, so a callback assigned just before this
    // event is already used for it.
    FireCameraCallback(preCullCallback, camera);
}

void Camera::FireOnPreRender(Camera* camera)
{
    ZM_FRAME();
    FireCameraCallback(preRenderCallback, camera);
}

void Camera::FireOnPostRender(Camera* camera)
{
    ZM_FRAME();
    FireCameraCallback(postRenderCallback, camera);
}

// Registers the two enums whose numbers cross to the engine in set_renderingPath, get_clearFlags
// and set_clearFlags.
ZM_DEFINE_ENUM(RenderingPath, ZentuEngineImage, "ZentuEngine", "RenderingPath")
ZM_DEFINE_ENUM(CameraClearFlags, ZentuEngineImage, "ZentuEngine", "CameraClearFlags")

void CameraEventCallback::NativeCall(System::Object*, Camera*)
{
    // Raised without looking at either argument, so a null camera is refused in the same way as a
    // real one.
    zm::RaiseException("System", "NotSupportedException", "Cannot marshal type 'ZentuEngine.Camera'.");
}

// ZM_PROPERTY rows stand for a getter and a setter, ZM_PROPERTY_GET rows for a getter alone.
// set_renderingPath and set_layerCullDistances have no getter in the class, so they are listed as
// plain methods. A member added to the class needs a row here for the runtime to know it.
ZM_BEGIN_CLASS(CameraEventCallback, ZentuEngineImage, "ZentuEngine", "CameraEventCallback")
    ZM_NESTED_IN(Camera)
    ZM_METHOD(NativeCall, zm::MethodAttr::Assembly)
ZM_END_CLASS()

ZM_BEGIN_CLASS(Camera, ZentuEngineImage, "ZentuEngine", "Camera")
    ZM_STATIC_FIELD(preCullCallback, zm::FieldAttr::Public)
    ZM_STATIC_FIELD(preRenderCallback, zm::FieldAttr::Public)
    ZM_STATIC_FIELD(postRenderCallback, zm::FieldAttr::Public)
    ZM_CTOR(ctor)
    ZM_PROPERTY(fieldOfView, zm::MethodAttr::Public)
    ZM_PROPERTY(nearClipPlane, zm::MethodAttr::Public)
    ZM_PROPERTY(farClipPlane, zm::MethodAttr::Public)
    ZM_METHOD(set_renderingPath, zm::MethodAttr::Public)
    ZM_PROPERTY(orthographicSize, zm::MethodAttr::Public)
    ZM_PROPERTY(orthographic, zm::MethodAttr::Public)
    ZM_PROPERTY(depth, zm::MethodAttr::Public)
    ZM_PROPERTY(aspect, zm::MethodAttr::Public)
    ZM_PROPERTY(cullingMask, zm::MethodAttr::Public)
    ZM_PROPERTY_GET(eventMask, zm::MethodAttr::Public)
    ZM_PROPERTY(backgroundColor, zm::MethodAttr::Public)
    ZM_PROPERTY_GET(pixelRect, zm::MethodAttr::Public)
    ZM_PROPERTY(targetTexture, zm::MethodAttr::Public)
    ZM_PROPERTY(worldToCameraMatrix, zm::MethodAttr::Public)
    ZM_PROPERTY(projectionMatrix, zm::MethodAttr::Public)
    ZM_PROPERTY(clearFlags, zm::MethodAttr::Public)
    ZM_METHOD(WorldToScreenPoint, zm::MethodAttr::Public)
    ZM_METHOD(WorldToViewportPoint, zm::MethodAttr::Public)
    ZM_METHOD(ScreenToWorldPoint, zm::MethodAttr::Public)
    ZM_METHOD(ScreenToViewportPoint, zm::MethodAttr::Public)
    ZM_METHOD(ScreenPointToRay, zm::MethodAttr::Public)
    ZM_PROPERTY_GET(main, zm::MethodAttr::Public)
    ZM_PROPERTY_GET(current, zm::MethodAttr::Public)
    ZM_PROPERTY_GET(allCamerasCount, zm::MethodAttr::Public)
    ZM_METHOD(GetAllCameras, zm::MethodAttr::Public)
    ZM_METHOD(Render, zm::MethodAttr::Public)
    ZM_METHOD(set_layerCullDistances, zm::MethodAttr::Public)
    ZM_METHOD(RaycastTry, zm::MethodAttr::Assembly)
    ZM_METHOD(RaycastTry2D, zm::MethodAttr::Assembly)
    ZM_METHOD(FireOnPreCull, zm::MethodAttr::Private)
    ZM_METHOD(FireOnPreRender, zm::MethodAttr::Private)
    ZM_METHOD(FireOnPostRender, zm::MethodAttr::Private)
ZM_END_CLASS()
} // namespace ZentuEngine
