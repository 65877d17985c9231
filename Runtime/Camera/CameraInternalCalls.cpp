/*
 * Carries script calls on a camera over to the native Camera and the render manager. A native with
 * a receiver first turns the managed object into a Camera reference, then forwards a value or a
 * call; masks and clear flags cross as int32_t and are cast to or from the unsigned native type.
 * Objects go back to scripts as wrappers fetched or created on demand, with null for no object.
 * The two ray casts share one preparation step before they query the 3D or the 2D physics
 * interface. No state is kept here between calls.
 */
#include "Runtime/Camera/CameraInternalCalls.h"

#include <cfloat>

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Mono/InternalCalls/InternalCallConventions.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Player/IPhysics2D.h"
#include "Runtime/Player/ModuleInterfaces.h"

namespace
{
// The built-in "Ignore Raycast" layer never takes ray casts from a camera.
constexpr uint32_t kCameraRayIgnoreRaycastLayerBit = 1u << 2;

// A reference has no null state, so the natives use the result untested: a null or destroyed
// receiver raises in the conversion itself.
Camera& SelfCamera(System::Object* self)
{
    return ScriptingObjectToNative<Camera>(self);
}

// The wrapper of the camera with the instance ID; null for an ID that names no camera.
System::Object* CameraWrapperForID(int32_t instanceID)
{
    // The lookup yields null for an unknown ID, and an ID may also name an object of another
    // class, so both are ruled out before a wrapper is made.
    Object* object = DereferenceInstanceID(instanceID);
    return object != nullptr && object->IsDerivedFrom(kClassCamera) ? GetOrCreateScriptingWrapper(object) : nullptr;
}

// Stores the wrappers of a camera list from element first on; the element after the last stored.
int StoreCameraWrappers(System::Array* cameras, const RenderManager::CameraList& list, int first)
{
    // No bounds test is made here: Camera_GetAllCameras checks the array's length beforehand. An
    // ID that yields no camera still takes an element, as null, so a list of 3 stored from element
    // 2 fills 2 to 4 and returns 5.
    for (int32_t id : list)
    {
        // Wrapping may allocate and collect; the array is reachable from the caller's frame throughout.
        System::Object* wrapper = CameraWrapperForID(id);
        *ScriptingArrayReferenceElementAddress(cameras, first++) = wrapper;
    }
    return first;
}

// The ray's direction made unit length and the camera's ray-cast layers; false when no cast is to be
// made (too short a distance or a degenerate direction).
bool PrepareCameraRay(const Camera& camera, const Ray& ray, float distance, Ray& normalized, int& layers)
{
    // Zero and negative distances end here as well, before the camera's masks are read.
    if (distance < FLT_EPSILON)
        return false;
    // The length is tested before it is used as a divisor, so a zero direction cannot produce
    // infinities or NaN.
    const float length = Magnitude(ray.direction);
    if (length <= 1e-5f)
        return false;
    normalized.origin = ray.origin;
    // The distance goes on to the cast unscaled, which is why the direction must not carry a
    // length of its own: (0, 3, 4) has length 5 and becomes (0, 0.6, 0.8).
    normalized.direction = ray.direction / length;
    // A layer must be in both masks. With culling mask 0x17 and event mask 0xFFFFFFFF the common
    // bits are 0x17, and clearing bit 2 leaves 0x13. The result can be 0; the function still
    // returns true and the cast is made with an empty mask.
    layers = int(camera.GetCullingMask() & camera.GetEventMask() & ~kCameraRayIgnoreRaycastLayerBit);
    return true;
}
} // namespace

bool Camera_get_orthographic(System::Object* self)
{
    return SelfCamera(self).GetOrthographic();
}

int32_t Camera_GetAllCameras(System::Array* cameras)
{
    // Comes before the length is read, since that needs a real array.
    ScriptingNullGuard(cameras);
    const RenderManager& manager = GetRenderManager();
    const int length = GetScriptingArrayLength(cameras);
    // The stores below are unchecked, so this test relies on the count covering the on-screen and
    // off-screen lists together. It precedes the first store, which keeps a rejected array
    // unchanged.
    if (length < manager.GetAllCamerasCount())
        RaiseArgumentException("%s", kGetAllCamerasArrayTooSmall);
    // With 2 on-screen and 1 off-screen camera and an array of 5, elements 0 and 1 are filled
    // here, element 2 by the next call, and 3 and 4 are set to null; the result is 3.
    const int afterOnscreen = StoreCameraWrappers(cameras, manager.GetOnscreenCameras(), 0);
    const int stored = StoreCameraWrappers(cameras, manager.GetOffscreenCameras(), afterOnscreen);
    // A script may reuse its array, so wrappers left from an earlier, longer list are cleared.
    for (int i = stored; i < length; ++i)
        *ScriptingArrayReferenceElementAddress(cameras, i) = nullptr;
    return stored;
}

// Gives the smallest array length that Camera_GetAllCameras accepts at that moment.
int32_t Camera_get_allCamerasCount()
{
    return GetRenderManager().GetAllCamerasCount();
}

// The cast keeps the bit pattern: a mask with all 32 layers set reaches the script as -1.
int32_t Camera_get_cullingMask(System::Object* self)
{
    return int32_t(SelfCamera(self).GetCullingMask());
}

int32_t Camera_get_eventMask(System::Object* self)
{
    return int32_t(SelfCamera(self).GetEventMask());
}

float Camera_get_aspect(System::Object* self)
{
    return SelfCamera(self).GetAspect();
}

float Camera_get_depth(System::Object* self)
{
    return SelfCamera(self).GetDepth();
}

float Camera_get_farClipPlane(System::Object* self)
{
    return SelfCamera(self).GetFar();
}

float Camera_get_fieldOfView(System::Object* self)
{
    return SelfCamera(self).GetFieldOfView();
}

float Camera_get_nearClipPlane(System::Object* self)
{
    return SelfCamera(self).GetNear();
}

float Camera_get_orthographicSize(System::Object* self)
{
    return SelfCamera(self).GetOrthographicSize();
}

// Structures go out through the caller's pointer, which must be valid. The receiver is converted
// before the store, so nothing is written when that raises.
void Camera_INTERNAL_get_backgroundColor(System::Object* self, ColorRGBA* value)
{
    *value = SelfCamera(self).GetBackgroundColor();
}

void Camera_INTERNAL_get_pixelRect(System::Object* self, Rectf* value)
{
    *value = SelfCamera(self).GetPixelRect();
}

void Camera_INTERNAL_get_projectionMatrix(System::Object* self, Matrix4x4f* value)
{
    *value = SelfCamera(self).GetProjectionMatrix();
}

void Camera_INTERNAL_get_worldToCameraMatrix(System::Object* self, Matrix4x4f* value)
{
    *value = SelfCamera(self).GetWorldToCameraMatrix();
}

void Camera_INTERNAL_set_backgroundColor(System::Object* self, const ColorRGBA* value)
{
    SelfCamera(self).SetBackgroundColor(*value);
}

void Camera_INTERNAL_set_projectionMatrix(System::Object* self, const Matrix4x4f* value)
{
    SelfCamera(self).SetProjectionMatrix(*value);
}

void Camera_INTERNAL_set_worldToCameraMatrix(System::Object* self, const Matrix4x4f* value)
{
    SelfCamera(self).SetWorldToCameraMatrix(*value);
}

void Camera_set_aspect(System::Object* self, float value)
{
    SelfCamera(self).SetAspect(value);
}

void Camera_set_clearFlags(System::Object* self, int32_t value)
{
    SelfCamera(self).SetClearFlags(uint32_t(value));
}

// The reverse of the cast in the getter: -1 from a script becomes 0xFFFFFFFF, which selects all 32
// layers.
void Camera_set_cullingMask(System::Object* self, int32_t value)
{
    SelfCamera(self).SetCullingMask(uint32_t(value));
}

void Camera_set_depth(System::Object* self, float value)
{
    SelfCamera(self).SetDepth(value);
}

void Camera_set_farClipPlane(System::Object* self, float value)
{
    SelfCamera(self).SetFar(value);
}

void Camera_set_fieldOfView(System::Object* self, float value)
{
    SelfCamera(self).SetFieldOfView(value);
}

void Camera_set_layerCullDistances(System::Object* self, System::Array* distances)
{
    Camera& camera = SelfCamera(self);
    ScriptingNullGuard(distances);
    const int count = GetScriptingArrayLength(distances);
    // Points straight into the managed array's storage; no copy is made on this side.
    const float* values = static_cast<const float*>(ScriptingArrayElementAddress(distances, 0, sizeof(float)));
    // The length is judged by the camera, not here: a false return is what becomes the exception.
    if (!camera.SetLayerCullDistances(values, count))
        RaiseZentuException("%s", kLayerCullDistancesNeed32Floats);
}

void Camera_set_nearClipPlane(System::Object* self, float value)
{
    SelfCamera(self).SetNear(value);
}

void Camera_set_orthographic(System::Object* self, bool value)
{
    SelfCamera(self).SetOrthographic(value);
}

void Camera_set_orthographicSize(System::Object* self, float value)
{
    SelfCamera(self).SetOrthographicSize(value);
}

void Camera_set_renderingPath(System::Object* self, int32_t value)
{
    SelfCamera(self).SetRenderingPath(value);
}

void Camera_set_targetTexture(System::Object* self, System::Object* texture)
{
    Camera& camera = SelfCamera(self);
    // The texture is converted only as far as Object; its instance ID is then resolved to the
    // target type the camera takes. A null argument skips the lookup and passes null on.
    Object* native = ScriptingArgumentToNative<Object>(texture);
    camera.SetTargetTexture(native != nullptr ? ResolveRenderTextureTarget(native->GetInstanceID()) : nullptr);
}

System::Object* Camera_get_targetTexture(System::Object* self)
{
    // The camera reports its target as an instance ID, so the object is looked up anew on each
    // read.
    return GetOrCreateScriptingWrapper(DereferenceInstanceID(SelfCamera(self).GetTargetTextureInstanceID()));
}

// The render sets up the camera's own target and viewport: a script calls it outside any frame.
void Camera_Render(System::Object* self)
{
    SelfCamera(self).RenderFromScript(Camera::kRenderFlagSetRenderTargets, nullptr, "");
}

System::Object* Camera_get_current()
{
    // Goes through the class check because the manager hands out only an ID, which need not name a
    // live camera any more.
    return CameraWrapperForID(GetRenderManager().GetCurrentCameraInstanceID());
}

System::Object* Camera_get_main()
{
    // The search runs on each call and nothing is cached here, so a script that needs the main
    // camera often pays for it each time.
    return GetOrCreateScriptingWrapper(FindMainCamera());
}

int32_t Camera_get_clearFlags(System::Object* self)
{
    return int32_t(SelfCamera(self).GetClearFlags());
}

System::Object* Camera_INTERNAL_CALL_RaycastTry(System::Object* self, const Ray* ray, float distance, int32_t,
                                                int32_t triggerInteraction)
{
    // Converted before the interface is looked at, so a bad receiver raises even when no ray cast
    // interface is present.
    Camera& camera = SelfCamera(self);
    IRaycast* raycast = GetRaycastInterface();
    Ray normalized;
    int layers = 0;
    // The interface is tested first, so without one the ray is not read. The layers come from the
    // camera's masks alone, which is why the layer argument has no name.
    if (raycast == nullptr || !PrepareCameraRay(camera, *ray, distance, normalized, layers))
        return nullptr;
    RaycastHit hit = {};
    if (!raycast->Raycast(normalized, layers, triggerInteraction, hit, distance))
        return nullptr;
    // The hit record is read only after a successful cast; what goes out is the game object that
    // was hit.
    return GetOrCreateScriptingWrapper(raycast->GetHitGameObject(hit));
}

System::Object* Camera_INTERNAL_CALL_RaycastTry2D(System::Object* self, const Ray* ray, float distance, int32_t)
{
    Camera& camera = SelfCamera(self);
    IPhysics2D* physics = GetPhysics2DInterface();
    Ray normalized;
    int layers = 0;
    // Same preparation as the 3D cast, so both reject the same rays and use the same layers; only
    // the trigger argument has no counterpart here.
    if (physics == nullptr || !PrepareCameraRay(camera, *ray, distance, normalized, layers))
        return nullptr;
    RaycastHit2DRecord hit = {};
    if (!physics->GetRayIntersection(normalized, layers, hit, distance))
        return nullptr;
    return GetOrCreateScriptingWrapper(physics->GetHitGameObject(hit));
}

Ray Camera_INTERNAL_CALL_ScreenPointToRay(System::Object* self, const Vector3f* position)
{
    // The z of the position is dropped: (100, 50, 7) and (100, 50, 0) give the same ray.
    return SelfCamera(self).ScreenPointToRay(Vector2f(position->x, position->y));
}

Vector3f Camera_INTERNAL_CALL_ScreenToViewportPoint(System::Object* self, const Vector3f* position)
{
    return SelfCamera(self).ScreenToViewportPoint(*position);
}

Vector3f Camera_INTERNAL_CALL_ScreenToWorldPoint(System::Object* self, const Vector3f* position)
{
    return SelfCamera(self).ScreenToWorldPoint(*position);
}

Vector3f Camera_INTERNAL_CALL_WorldToScreenPoint(System::Object* self, const Vector3f* position)
{
    return SelfCamera(self).WorldToScreenPoint(*position);
}

Vector3f Camera_INTERNAL_CALL_WorldToViewportPoint(System::Object* self, const Vector3f* position)
{
    return SelfCamera(self).WorldToViewportPoint(*position);
}
