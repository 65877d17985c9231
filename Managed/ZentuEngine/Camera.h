#pragma once
// ZentuEngine.Camera: the managed wrapper of the camera component. Its members are internal calls
// (CameraInternalCalls.h); the three static callbacks are plain delegate fields that scripts assign,
// invoked by the engine's camera code through FireOnPreCull, FireOnPreRender and FireOnPostRender.
//
// Main thread. Every member through a null or destroyed camera raises NullReferenceException.
#include <cstdint>

#include "Managed/ZentuEngine/Component.h"
#include "Managed/ZentuEngine/ValueTypes.h"
#include "Platform/ManagedRuntime/Delegate.h"

namespace ZentuEngine
{
class Camera;
class GameObject;
class RenderTexture;

// Which rendering path a camera uses; passed to the engine as its number.
enum class RenderingPath : int32_t
{
    UsePlayerSettings = -1,
    VertexLit = 0,
    Forward = 1,
    DeferredLighting = 2,
    DeferredShading = 3,
};
ZM_DECLARE_ENUM(RenderingPath);

// What a camera clears before it draws.
enum class CameraClearFlags : int32_t
{
    Skybox = 1,
    SolidColor = 2,
    Depth = 3,
    Nothing = 4,
};
ZM_DECLARE_ENUM(CameraClearFlags);

// (camera), no result.
class CameraEventCallback : public System::MulticastDelegate
{
    ZM_CLASS(CameraEventCallback, System::MulticastDelegate)
public:
    // The native-call form: a camera has no native form to hand over, so a native handler is
    // refused with NotSupportedException on every call.
    static void NativeCall(System::Object* function, Camera* camera);
};

class Camera : public Behaviour
{
    ZM_CLASS(Camera, Behaviour)
public:
    static CameraEventCallback* preCullCallback;
    static CameraEventCallback* preRenderCallback;
    static CameraEventCallback* postRenderCallback;

    void ctor() { Behaviour::ctor(); }

    float get_fieldOfView();
    void set_fieldOfView(float value);
    float get_nearClipPlane();
    void set_nearClipPlane(float value);
    float get_farClipPlane();
    void set_farClipPlane(float value);
    void set_renderingPath(RenderingPath value);
    float get_orthographicSize();
    void set_orthographicSize(float value);
    bool get_orthographic();
    void set_orthographic(bool value);
    float get_depth();
    void set_depth(float value);
    float get_aspect();
    void set_aspect(float value);
    int32_t get_cullingMask();
    void set_cullingMask(int32_t value);
    // The layers mouse events may hit through this camera.
    int32_t get_eventMask();
    Color get_backgroundColor();
    void set_backgroundColor(Color value);
    // The viewport in screen pixels.
    Rect get_pixelRect();
    RenderTexture* get_targetTexture();
    void set_targetTexture(RenderTexture* value);
    Matrix4x4 get_worldToCameraMatrix();
    void set_worldToCameraMatrix(Matrix4x4 value);
    Matrix4x4 get_projectionMatrix();
    void set_projectionMatrix(Matrix4x4 value);
    CameraClearFlags get_clearFlags();
    void set_clearFlags(CameraClearFlags value);
    Vector3 WorldToScreenPoint(Vector3 position);
    Vector3 WorldToViewportPoint(Vector3 position);
    Vector3 ScreenToWorldPoint(Vector3 position);
    Vector3 ScreenToViewportPoint(Vector3 position);
    Ray ScreenPointToRay(Vector3 position);
    // The enabled camera of the first game object tagged "MainCamera"; null for none.
    static Camera* get_main();
    static Camera* get_current();
    static int32_t get_allCamerasCount();
    // On-screen cameras by depth, then off-screen ones; the count. ArgumentException for an array
    // shorter than allCamerasCount, NullReferenceException for null.
    static int32_t GetAllCameras(zm::Array<Camera*>* cameras);
    void Render();
    // Exactly 32 floats (ZentuException otherwise).
    void set_layerCullDistances(zm::Array<float>* value);
    // The game object the ray hits within distance on layers in both masks; null for none.
    GameObject* RaycastTry(Ray ray, float distance, int32_t layerMask);
    GameObject* RaycastTry2D(Ray ray, float distance, int32_t layerMask);

    // The engine's calls: each invokes its callback with the camera when one is set.
    static void FireOnPreCull(Camera* camera);
    static void FireOnPreRender(Camera* camera);
    static void FireOnPostRender(Camera* camera);
};
} // namespace ZentuEngine
