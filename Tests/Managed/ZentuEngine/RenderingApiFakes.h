#pragma once
// Stand-ins for the natives of the managed rendering, display, text and canvas API in the managed
// engine tests: the camera, texture, shader, material, mesh, text generator, font, canvas and display
// keys are bound once per process to functions that read and record the state below, so that tests
// drive the managed logic frame by frame and see what reached the engine.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "Managed/ZentuEngine/Camera.h"
#include "Managed/ZentuEngine/Text.h"
#include "Platform/ManagedRuntime/GCHandle.h"
#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Objects/Transform/Vector2.h"
#include "Runtime/Player/IRaycast.h"
#include "Runtime/Objects/GameManager.h"
#include "Runtime/Objects/GameObject.h"

// What one fake camera answers.
struct FakeCameraState
{
    Rectf pixelRect = {0.0f, 0.0f, 100.0f, 100.0f};
    int32_t eventMask = -1;
    int32_t cullingMask = -1;
    int32_t clearFlags = 1;
    float nearClip = 0.5f;
    float farClip = 100.0f;
    Vector3f rayDirection = {0.0f, 0.0f, 1.0f};
    System::Object* targetTexture = nullptr;
    System::Object* hit3D = nullptr; // a game object wrapper
    System::Object* hit2D = nullptr;
    // What the last ray tries received.
    float lastDistance = 0.0f;
    int32_t lastMask = 0;
    int32_t rayTries = 0;
};

struct FakeRenderingWorld
{
    // The cameras GetAllCameras hands out, in order; wrappers kept alive by the strong handle.
    uint32_t camerasHandle = 0;
    std::vector<FakeCameraState> cameras;
    int32_t cameraListQueries = 0;

    // Every call that reached a recording fake, as "Class::member(arguments)".
    std::vector<std::string> calls;

    // Text generator.
    int32_t populateCalls = 0;
    bool populateResult = true;
    int32_t populatedFontSize = -1;
    int32_t populatedFontStyle = -1;
    bool populatedBestFit = false;
    int32_t populatedHorizontalOverflow = -1;
    int32_t populatedVerticalOverflow = -1;
    int32_t vertexCount = 0;
    int32_t vertexFills = 0;
    Rectf rectExtents = {0.0f, 0.0f, 0.0f, 0.0f};
    bool fontDynamic = true;

    // Canvas renderer.
    int32_t materialCount = 0;

    // Materials and shaders: property IDs by name, float and colour values by ID.
    std::map<std::string, int32_t> propertyIDs;
    std::map<int32_t, float> floats;
    std::map<int32_t, ColorRGBA> colors;
};

FakeRenderingWorld& Fakes();
// Binds every fake key (first call only) and resets the state.
void ResetRenderingFakes();
// A managed Camera wrapper standing for a camera on the game object (bound to its transform, so that
// component queries through it reach the game object), appended to the camera list with its state.
ZentuEngine::Camera* AddFakeCamera(GameObject& gameObject, const FakeCameraState& state = {});
// The index of a fake camera wrapper in the list; -1 for another object.
int FakeCameraIndex(System::Object* camera);
// A wrapper for objects that exist only as fakes (fonts, textures, materials): alive, never dereferenced.
template <class T> T* NewFakeEngineObject()
{
    static int32_t s_NextFakeInstanceID = -1000000;
    T* object = zm::New<T>();
    object->m_InstanceID = s_NextFakeInstanceID--;
    object->m_CachedPtr = reinterpret_cast<void*>(uintptr_t(0x1000));
    return object;
}

// The fake camera natives, also called directly by the benchmarks' C++ peers.
FakeCameraState& FakeCameraStateOf(System::Object* camera);
namespace FakeCall
{
int32_t AllCamerasCount();
int32_t GetAllCameras(System::Array* cameras);
System::Object* TargetTexture(System::Object* self);
void PixelRect(System::Object* self, Rectf* value);
int32_t EventMask(System::Object* self);
int32_t CullingMask(System::Object* self);
int32_t ClearFlags(System::Object* self);
float NearClip(System::Object* self);
float FarClip(System::Object* self);
Ray ScreenPointToRay(System::Object* self, const Vector3f* position);
System::Object* RaycastTry(System::Object* self, const Ray* ray, float distance, int32_t mask, int32_t triggers);
System::Object* RaycastTry2D(System::Object* self, const Ray* ray, float distance, int32_t mask);
} // namespace FakeCall
