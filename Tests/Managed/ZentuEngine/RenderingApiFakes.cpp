/*
 * Replaces the engine's rendering natives with fakes that answer from one shared state, s_Fakes,
 * and write down many of the calls as text. A test calls ResetRenderingFakes first: its first run
 * binds the fakes to their internal call keys, and each run starts the state afresh. The test then
 * adds cameras and sets answers through Fakes(), runs managed code, and reads back the recorded
 * calls and counters. Cameras live in two parallel lists, a managed array kept alive by a GC
 * handle and a list of states, and a camera's index in the first selects its state in the second.
 */
#include "Tests/Managed/ZentuEngine/RenderingApiFakes.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "Classes/Zentu/DisplayNatives.h"
#include "Managed/ZentuEngine/RenderingApiKeys.h"
#include "Platform/ManagedRuntime/Array.h"
#include "Platform/ManagedRuntime/List.h"
#include "Runtime/Camera/CameraInternalCalls.h"
#include "Runtime/Camera/RenderingValueInternalCalls.h"
#include "Runtime/Meshes/MeshInternalCalls.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Shaders/ShaderInternalCalls.h"
#include "Runtime/Textures/ImageInternalCalls.h"
#include "Runtime/Textures/TextureInternalCalls.h"
#include "Runtime/Text/TextGeneratorInternalCalls.h"

namespace
{
// Each list entry as its function type and key, for the fakes below.
#define RENDERING_FAKE_SIGNATURE(name, key, Return, Parameters)                                                        \
    using name##_Fake = Return(*) Parameters;                                                                          \
    [[maybe_unused]] constexpr const char* name##_Key = key;
// Every list is expanded with the macro above, so an entry such as Mesh_Clear yields the type
// Mesh_Clear_Fake and the string Mesh_Clear_Key. BIND_FAKE pastes these names together again; keys
// of entries without a fake stay unused, hence maybe_unused.
ZENTU_CAMERA_INTERNAL_CALLS(RENDERING_FAKE_SIGNATURE)
ZENTU_RENDERING_VALUE_INTERNAL_CALLS(RENDERING_FAKE_SIGNATURE)
ZENTU_MESH_INTERNAL_CALLS(RENDERING_FAKE_SIGNATURE)
ZENTU_SHADER_INTERNAL_CALLS(RENDERING_FAKE_SIGNATURE)
ZENTU_MATERIAL_INTERNAL_CALLS(RENDERING_FAKE_SIGNATURE)
ZENTU_TEXTURE_INTERNAL_CALLS(RENDERING_FAKE_SIGNATURE)
ZENTU_TEXTGENERATOR_INTERNAL_CALLS(RENDERING_FAKE_SIGNATURE)
ZENTU_RENDER_TEXTURE_INTERNAL_CALLS(RENDERING_FAKE_SIGNATURE)
ZENTU_IMAGE_INTERNAL_CALLS(RENDERING_FAKE_SIGNATURE)
ZENTU_FONT_API_INTERNAL_CALLS(RENDERING_FAKE_SIGNATURE)
ZENTU_CANVAS_API_INTERNAL_CALLS(RENDERING_FAKE_SIGNATURE)
ZENTU_DISPLAY_INTERNAL_CALLS(RENDERING_FAKE_SIGNATURE)
#undef RENDERING_FAKE_SIGNATURE

FakeRenderingWorld s_Fakes;

// Declared apart from the definition to carry the format attribute, which lets the compiler check
// the arguments of each Record call against its format string.
void Record(const char* format, ...) __attribute__((format(printf, 1, 2)));
void Record(const char* format, ...)
{
    // vsnprintf never writes past the buffer: a longer entry is cut to 255 characters and still
    // terminated.
    char text[256];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(text, sizeof(text), format, arguments);
    va_end(arguments);
    // Entries are kept in call order, so a test can check the sequence as well as the arguments.
    s_Fakes.calls.push_back(text);
}

// Fetches the managed array through its handle on each use instead of caching a pointer, since
// adding a camera replaces the array. Null until the first reset, when the handle is still 0.
zm::Array<ZentuEngine::Camera*>* FakeCameraList()
{
    return s_Fakes.camerasHandle ? zm::Array<ZentuEngine::Camera*>::FromArray(
                                       reinterpret_cast<System::Array*>(zm::GCHandleTarget(s_Fakes.camerasHandle)))
                                 : nullptr;
}

} // namespace

// Turns a managed camera into its configured state. Null and cameras that were not added both have
// index -1 and raise a null reference. The result refers into s_Fakes.cameras, so it must not be
// kept across a reset.
FakeCameraState& FakeCameraStateOf(System::Object* camera)
{
    int index = FakeCameraIndex(camera);
    if (index < 0)
        zm::RaiseNullReference();
    return s_Fakes.cameras[size_t(index)];
}

namespace
{

// ---- Textures ----------------------------------------------------------------------------------------

void FakeTexture2DCreate(System::Object*, int32_t width, int32_t height, int32_t format, bool mipmap, bool linear,
                         void* native)
{
    // The bools are promoted to int and appear as 0 or 1. The texture object itself is neither
    // read nor changed.
    Record("Texture2D::Internal_Create(%d, %d, %d, %d, %d, %p)", width, height, format, mipmap, linear, native);
}
void FakeCreateRenderTexture(System::Object*)
{
    // The render texture fakes only record, and keep no value for a getter to return.
    Record("RenderTexture::Internal_CreateRenderTexture");
}
void FakeRenderTextureSetWidth(System::Object*, int32_t width)
{
    Record("RenderTexture::Internal_SetWidth(%d)", width);
}
void FakeRenderTextureSetHeight(System::Object*, int32_t height)
{
    Record("RenderTexture::Internal_SetHeight(%d)", height);
}
void FakeRenderTextureSetDepth(System::Object*, int32_t depth)
{
    Record("RenderTexture::set_depth(%d)", depth);
}
void FakeRenderTextureSetFormat(System::Object*, int32_t format)
{
    Record("RenderTexture::set_format(%d)", format);
}
void FakeRenderTextureSetSRGB(System::Object*, bool sRGB)
{
    Record("RenderTexture::Internal_SetSRGBReadWrite(%d)", sRGB);
}
System::Object* FakeGetTemporary(int32_t width, int32_t height, int32_t depth, int32_t format, int32_t readWrite,
                                 int32_t antiAliasing)
{
    // All six arguments go into the entry, in the order they were passed; the caller gets no
    // texture back.
    Record("RenderTexture::GetTemporary(%d, %d, %d, %d, %d, %d)", width, height, depth, format, readWrite, antiAliasing);
    return nullptr;
}

// ---- Shaders and materials --------------------------------------------------------------------------

int32_t FakePropertyToID(System::String* name)
{
    // IDs handed out below start at 1, so -1 cannot collide with a real name.
    if (name == nullptr)
        return -1;
    std::string text = ScriptingStringToUTF8(name).c_str();
    auto found = s_Fakes.propertyIDs.find(text);
    if (found != s_Fakes.propertyIDs.end())
        return found->second;
    // Taken from the size before the insertion: the first name gets 1, the second 2, and a
    // repeated name returns above with its old ID. A reset restarts the numbering, so an ID must
    // not be carried over from an earlier test.
    int32_t id = int32_t(s_Fakes.propertyIDs.size()) + 1;
    s_Fakes.propertyIDs.emplace(text, id);
    return id;
}
void FakeMaterialSetFloat(System::Object*, int32_t nameID, float value)
{
    // Stored by property ID alone, without regard to the material: a value set through one
    // material is read back through any other.
    s_Fakes.floats[nameID] = value;
}
float FakeMaterialGetFloat(System::Object*, int32_t nameID)
{
    return s_Fakes.floats[nameID];
}
void FakeMaterialSetColor(System::Object*, int32_t nameID, const ColorRGBA* color)
{
    // Copies the colour, so the caller's pointer need only be valid during the call.
    s_Fakes.colors[nameID] = *color;
}
ColorRGBA FakeMaterialGetColor(System::Object*, int32_t nameID)
{
    return s_Fakes.colors[nameID];
}
System::String* FakeMaterialGetTag(System::Object*, System::String* tag, bool searchFallbacks, System::String* fallback)
{
    // A fallback is written in quotes and a missing one as bare null, so the text "null" and no
    // fallback stay distinguishable. The temporary string lives until Record returns, which keeps
    // its c_str valid.
    Record("Material::GetTag(%s, %d, %s)", ScriptingStringToUTF8(tag).c_str(), searchFallbacks,
           fallback ? ("\"" + std::string(ScriptingStringToUTF8(fallback).c_str()) + "\"").c_str() : "null");
    // Behaves as if the tag were not found: the caller always gets its own fallback, null
    // included.
    return fallback;
}
void FakeSphericalHarmonicsClear(SphericalHarmonicsL2* sh)
{
    // Clears 27 floats, 108 bytes, in place. The cast to void* tells the compiler that writing raw
    // bytes over the type is intended.
    std::memset(static_cast<void*>(sh), 0, 27 * sizeof(float));
}

// ---- Meshes ------------------------------------------------------------------------------------------

void FakeMeshClear(System::Object*, bool keepVertexLayout)
{
    Record("Mesh::Clear(%d)", keepVertexLayout);
}
void FakeMeshSetUV(System::Object*, System::Object* list, int32_t channel, int32_t dimension)
{
    // The list is reduced to "list" or "null", so the entry does not depend on an address or on
    // the contents.
    Record("Mesh::SetUVInternal(%s, %d, %d)", list ? "list" : "null", channel, dimension);
}

// ---- Text --------------------------------------------------------------------------------------------

void FakeGeneratorInit(System::Object* self)
{
    // A non-null marker that the fakes compare but never dereference. It goes 16 bytes into the
    // managed object, and Dispose reads the same offset, so the two must change together.
    void* record = reinterpret_cast<void*>(uintptr_t(0x2000));
    std::memcpy(reinterpret_cast<char*>(self) + 16, &record, sizeof(record));
}
void FakeGeneratorDispose(System::Object* self)
{
    void* record = nullptr;
    std::memcpy(&record, reinterpret_cast<char*>(self) + 16, sizeof(record));
    // Only a generator that still holds the marker is recorded. The slot is cleared afterwards, so
    // disposing of it twice leaves one entry.
    if (record != nullptr)
        Record("TextGenerator::Dispose_cpp");
    record = nullptr;
    std::memcpy(reinterpret_cast<char*>(self) + 16, &record, sizeof(record));
}
// Keeps just the settings that tests look at and returns the result they chose. Vertical overflow
// comes before horizontal in this signature; both are int32_t, so the compiler would not notice if
// they were exchanged.
bool FakePopulate(System::Object*, System::String*, System::Object*, const ColorRGBA*, int32_t fontSize, float, float,
                  int32_t fontStyle, bool richText, bool bestFit, int32_t, int32_t, int32_t verticalOverflow,
                  int32_t horizontalOverflow, bool, int32_t, float, float, float, float, bool)
{
    (void)richText;
    // Counted so that a test can tell a repeated population from one that was skipped.
    ++s_Fakes.populateCalls;
    s_Fakes.populatedFontSize = fontSize;
    s_Fakes.populatedFontStyle = fontStyle;
    s_Fakes.populatedBestFit = bestFit;
    s_Fakes.populatedVerticalOverflow = verticalOverflow;
    s_Fakes.populatedHorizontalOverflow = horizontalOverflow;
    return s_Fakes.populateResult;
}
void FakeRectExtents(System::Object*, Rectf* value)
{
    *value = s_Fakes.rectExtents;
}
int32_t FakeVertexCount(System::Object*)
{
    return s_Fakes.vertexCount;
}
void FakeGetVertices(System::Object*, System::Object* list)
{
    ++s_Fakes.vertexFills;
    // The cast is unchecked: the caller has to pass a List of UIVertex.
    auto* vertices = static_cast<System::Collections::Generic::List<ZentuEngine::UIVertex>*>(list);
    // Emptied before filling, so a list that is used again is replaced and not extended: with a
    // vertexCount of 4, two calls leave 4 entries.
    vertices->_size = 0;
    for (int32_t i = 0; i < s_Fakes.vertexCount; ++i)
        vertices->Add(ZentuEngine::UIVertex{});
}
bool FakeFontDynamic(System::Object*)
{
    return s_Fakes.fontDynamic;
}

// ---- Canvas ------------------------------------------------------------------------------------------

int32_t FakeMaterialCount(System::Object*)
{
    return s_Fakes.materialCount;
}
void FakeSetMaterialCount(System::Object*, int32_t count)
{
    // One count serves all canvas renderers; the getter above returns what was last stored here or
    // set by the test.
    s_Fakes.materialCount = count;
    Record("CanvasRenderer::set_materialCount(%d)", count);
}
void FakeCanvasSetMaterial(System::Object*, System::Object*, int32_t index)
{
    // Just the slot index is recorded; which material was passed is not.
    Record("CanvasRenderer::SetMaterial(%d)", index);
}
void FakeCanvasSetTexture(System::Object*, System::Object* texture)
{
    Record("CanvasRenderer::SetTexture(%s)", texture ? "texture" : "null");
}
bool FakeBlocksRaycasts(System::Object*)
{
    return false;
}

// ---- Display -----------------------------------------------------------------------------------------

int32_t FakeRelativeMouseAt(int32_t x, int32_t y, int32_t* rx, int32_t* ry)
{
    // Notes the query, then reports position (0, 0) and result 0 for any input.
    Record("Display::RelativeMouseAtImpl(%d, %d)", x, y);
    *rx = 0;
    *ry = 0;
    return 0;
}
// Uses the display handle itself as the width, so a test can see which display was asked: a handle
// of value 320 reports 320 x 7.
void FakeRenderingExt(void* display, int32_t* width, int32_t* height)
{
    *width = int32_t(reinterpret_cast<uintptr_t>(display));
    *height = 7;
}

// A key bound already would leave the fake unused: the program is built wrong.
template <class Function> void Bind(const char* key, Function function)
{
    // The function pointer loses its type here, so the signature has to be checked before this
    // point, which BIND_FAKE does.
    if (zm::AddInternalCallWithoutParameters(key, reinterpret_cast<const void*>(function)))
        return;
    std::fprintf(stderr, "the fake of %s finds the key bound already\n", key);
    std::abort();
}
// The static_cast to the list's own function type makes a fake with the wrong parameters or return
// type fail to compile.
#define BIND_FAKE(name, function) Bind(name##_Key, static_cast<name##_Fake>(&function))

// May run once per program, because Bind aborts on a key that is already taken. A new fake takes
// effect only once it has a line here.
void BindRenderingFakes()
{
    BIND_FAKE(Camera_get_allCamerasCount, FakeCall::AllCamerasCount);
    BIND_FAKE(Camera_GetAllCameras, FakeCall::GetAllCameras);
    BIND_FAKE(Camera_get_targetTexture, FakeCall::TargetTexture);
    BIND_FAKE(Camera_INTERNAL_get_pixelRect, FakeCall::PixelRect);
    BIND_FAKE(Camera_get_eventMask, FakeCall::EventMask);
    BIND_FAKE(Camera_get_cullingMask, FakeCall::CullingMask);
    BIND_FAKE(Camera_get_clearFlags, FakeCall::ClearFlags);
    BIND_FAKE(Camera_get_nearClipPlane, FakeCall::NearClip);
    BIND_FAKE(Camera_get_farClipPlane, FakeCall::FarClip);
    BIND_FAKE(Camera_INTERNAL_CALL_ScreenPointToRay, FakeCall::ScreenPointToRay);
    BIND_FAKE(Camera_INTERNAL_CALL_RaycastTry, FakeCall::RaycastTry);
    BIND_FAKE(Camera_INTERNAL_CALL_RaycastTry2D, FakeCall::RaycastTry2D);
    BIND_FAKE(Texture2D_Internal_Create, FakeTexture2DCreate);
    BIND_FAKE(RenderTexture_Internal_CreateRenderTexture, FakeCreateRenderTexture);
    BIND_FAKE(RenderTexture_Internal_SetWidth, FakeRenderTextureSetWidth);
    BIND_FAKE(RenderTexture_Internal_SetHeight, FakeRenderTextureSetHeight);
    BIND_FAKE(RenderTexture_set_depth, FakeRenderTextureSetDepth);
    BIND_FAKE(RenderTexture_set_format, FakeRenderTextureSetFormat);
    BIND_FAKE(RenderTexture_Internal_SetSRGBReadWrite, FakeRenderTextureSetSRGB);
    BIND_FAKE(RenderTexture_GetTemporary, FakeGetTemporary);
    BIND_FAKE(Shader_PropertyToID, FakePropertyToID);
    BIND_FAKE(Material_SetFloat, FakeMaterialSetFloat);
    BIND_FAKE(Material_GetFloat, FakeMaterialGetFloat);
    BIND_FAKE(Material_INTERNAL_CALL_SetColor, FakeMaterialSetColor);
    BIND_FAKE(Material_GetColor, FakeMaterialGetColor);
    BIND_FAKE(Material_GetTag, FakeMaterialGetTag);
    BIND_FAKE(SphericalHarmonicsL2_INTERNAL_CALL_ClearInternal, FakeSphericalHarmonicsClear);
    BIND_FAKE(Mesh_Clear, FakeMeshClear);
    BIND_FAKE(Mesh_SetUVInternal, FakeMeshSetUV);
    BIND_FAKE(TextGenerator_Init, FakeGeneratorInit);
    BIND_FAKE(TextGenerator_Dispose_cpp, FakeGeneratorDispose);
    BIND_FAKE(TextGenerator_INTERNAL_CALL_Populate_Internal_cpp, FakePopulate);
    BIND_FAKE(TextGenerator_INTERNAL_get_rectExtents, FakeRectExtents);
    BIND_FAKE(TextGenerator_get_vertexCount, FakeVertexCount);
    BIND_FAKE(TextGenerator_GetVerticesInternal, FakeGetVertices);
    BIND_FAKE(Font_get_dynamic, FakeFontDynamic);
    BIND_FAKE(CanvasRenderer_get_materialCount, FakeMaterialCount);
    BIND_FAKE(CanvasRenderer_set_materialCount, FakeSetMaterialCount);
    BIND_FAKE(CanvasRenderer_SetMaterial, FakeCanvasSetMaterial);
    BIND_FAKE(CanvasRenderer_SetTexture, FakeCanvasSetTexture);
    BIND_FAKE(CanvasGroup_get_blocksRaycasts, FakeBlocksRaycasts);
    BIND_FAKE(Display_RelativeMouseAtImpl, FakeRelativeMouseAt);
    BIND_FAKE(Display_GetRenderingExtImpl, FakeRenderingExt);
}
} // namespace

namespace FakeCall
{
// ---- Camera ----------------------------------------------------------------------------------------

int32_t AllCamerasCount()
{
    // Counts the states, not the managed array; AddFakeCamera grows both by one.
    return int32_t(s_Fakes.cameras.size());
}
int32_t GetAllCameras(System::Array* cameras)
{
    // Counted before anything else, so a test can check how often the list was asked for.
    ++s_Fakes.cameraListQueries;
    zm::Array<ZentuEngine::Camera*>* list = FakeCameraList();
    // Before the first reset the list is null, but the count is then 0 and the loop never touches
    // it.
    int32_t count = int32_t(s_Fakes.cameras.size());
    auto* out = zm::Array<ZentuEngine::Camera*>::FromArray(zm::NotNull(cameras));
    // Fills only the first slots of the caller's array: two cameras in an array of three leave the
    // last slot alone, and the returned 2 says how many are valid. The array must hold at least
    // that many.
    for (int32_t i = 0; i < count; ++i)
        (*out)[i] = list->Data()[i];
    return count;
}
System::Object* TargetTexture(System::Object* self)
{
    // Like the getters after it, this looks up the state by camera, so asking for a camera that
    // was not added raises a null reference.
    return FakeCameraStateOf(self).targetTexture;
}
void PixelRect(System::Object* self, Rectf* value)
{
    *value = FakeCameraStateOf(self).pixelRect;
}
int32_t EventMask(System::Object* self)
{
    return FakeCameraStateOf(self).eventMask;
}
int32_t CullingMask(System::Object* self)
{
    return FakeCameraStateOf(self).cullingMask;
}
int32_t ClearFlags(System::Object* self)
{
    return FakeCameraStateOf(self).clearFlags;
}
float NearClip(System::Object* self)
{
    return FakeCameraStateOf(self).nearClip;
}
float FarClip(System::Object* self)
{
    return FakeCameraStateOf(self).farClip;
}
Ray ScreenPointToRay(System::Object* self, const Vector3f* position)
{
    // No projection takes place: the screen position becomes the origin as it is, and the
    // direction is the one configured for the camera.
    return Ray{*position, FakeCameraStateOf(self).rayDirection};
}
System::Object* RaycastTry(System::Object* self, const Ray*, float distance, int32_t mask, int32_t)
{
    // The ray is ignored and the configured hit returned. Distance and mask are kept from the
    // latest call only, while rayTries adds up over all of them.
    FakeCameraState& state = FakeCameraStateOf(self);
    state.lastDistance = distance;
    state.lastMask = mask;
    ++state.rayTries;
    return state.hit3D;
}
System::Object* RaycastTry2D(System::Object* self, const Ray*, float, int32_t)
{
    // Leaves no trace in the state: rayTries, lastDistance and lastMask describe the 3D call
    // alone.
    return FakeCameraStateOf(self).hit2D;
}

} // namespace FakeCall

FakeRenderingWorld& Fakes()
{
    // Tests get the live state, to set answers before a call and to read counters after it.
    return s_Fakes;
}

void ResetRenderingFakes()
{
    // Bindings last for the whole program while the state is renewed on each reset, so a later
    // reset must skip the binding or Bind would abort.
    static bool bound = false;
    if (!bound)
    {
        BindRenderingFakes();
        bound = true;
    }
    // Has to precede the assignment below, which overwrites the handle; the old array would
    // otherwise stay alive with no way to release it.
    if (s_Fakes.camerasHandle != 0)
        zm::FreeGCHandle(s_Fakes.camerasHandle);
    s_Fakes = FakeRenderingWorld{};
    // An empty array instead of null, because AddFakeCamera reads the length of the current list
    // without a null check. This is why a reset must come before the first camera.
    s_Fakes.camerasHandle = zm::NewGCHandle(zm::Array<ZentuEngine::Camera*>::New(0)->AsArray(), zm::GCHandleKind::Strong);
}

ZentuEngine::Camera* AddFakeCamera(GameObject& gameObject, const FakeCameraState& state)
{
    Transform& transform = gameObject.GetTransform();
    ZentuEngine::Camera* camera = zm::New<ZentuEngine::Camera>();
    // The camera takes the ID and address of the game object's Transform as its native side; no
    // native camera is created. The pointer is borrowed, so the game object has to outlive its
    // use.
    camera->m_InstanceID = transform.GetInstanceID();
    camera->m_CachedPtr = &transform;
    zm::Array<ZentuEngine::Camera*>* old = FakeCameraList();
    // Managed arrays have a fixed length, so each added camera means a copy that is one longer,
    // with the new camera last.
    auto* list = zm::Array<ZentuEngine::Camera*>::New(old->Length() + 1);
    for (int32_t i = 0; i < old->Length(); ++i)
        list->Data()[i] = old->Data()[i];
    list->Data()[old->Length()] = camera;
    // Released only after the copy, since this handle is what keeps the old array alive. The new
    // array gets a strong handle at once.
    zm::FreeGCHandle(s_Fakes.camerasHandle);
    s_Fakes.camerasHandle = zm::NewGCHandle(list->AsArray(), zm::GCHandleKind::Strong);
    // Appended at the end just as in the array, so the indices agree: the third camera is at 2 in
    // both lists.
    s_Fakes.cameras.push_back(state);
    return camera;
}

int FakeCameraIndex(System::Object* camera)
{
    zm::Array<ZentuEngine::Camera*>* list = FakeCameraList();
    // Compares object identity. A null list ends the loop at once, and a null camera matches no
    // entry, so both give -1.
    for (int32_t i = 0; list != nullptr && i < list->Length(); ++i)
        if (list->Data()[i] == camera)
            return int(i);
    return -1;
}
