// The per-frame work of the managed rendering API beside peers doing the same work in plain C++:
// - SendMouseEvents.DoSendMouseEvents over 4 cameras (the first hits a target, the others hit nothing
//   and clear depth only), button held, beside a C++ loop making the same engine calls (the same fake
//   camera natives, the same message sends) with the same per-slot state; the managed benchmark
//   reports the managed bytes it allocated after warm-up (none expected);
// - TextGenerator.Populate served from its cache beside a C++ comparison of the same string and
//   settings; it reports the engine populations made during the run (none expected).
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "Benchmarks/Mono/BenchmarkScriptingBridge.h"
#include "Managed/ZentuEngine/SendMouseEvents.h"
#include "Managed/ZentuEngine/Text.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoModuleClasses.h"
#include "Runtime/Mono/ScriptingRuntime.h"
#include "Runtime/Mono/ScriptingUtilities.h"
#include "Runtime/Mono/ScriptingWrapper.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/ManagerSlots.h"
#include "Runtime/Objects/ObjectDestruction.h"
#include "Runtime/Objects/ObjectModelStartup.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Objects/ObjectsModuleClasses.h"
#include "Runtime/Player/InputManager.h"
#include "Runtime/Player/KeyCodes.h"
#include "Runtime/Player/PlayerModuleClasses.h"
#include "Tests/Managed/ZentuEngine/RenderingApiFakes.h"

namespace
{
// Also the length of the native peer's camera array, so a scene must not register more cameras
// than this.
constexpr int kCameras = 4;
const char* const kHoverMessage = "OnPointerHovering";
const char* const kDragMessage = "OnPointerDragged";

// Null until EnsureRenderingBridge has run. The native peer reads the mouse position and button
// straight from it.
InputManager* s_Input;

// Runs its body once per process; the input state it sets up is then shared by the benchmarks that
// follow.
void EnsureRenderingBridge()
{
    static bool ready = false;
    if (ready)
        return;
    ready = true;
    StartBenchmarkScriptingBridge({&RegisterObjectsModuleClasses, &RegisterPlayerModuleClasses,
                                   &RegisterMonoModuleClasses});
    s_Input = static_cast<InputManager*>(ProduceObject(kClassInputManager, 0, kMemBaseObject, kCreateObjectDefault));
    s_Input->Reset();
    // Registered in the manager slot, so code that reaches input through the slot sees the same
    // state as the peer.
    SetManagerInSlot(kInputManagerSlot, s_Input);
    s_Input->m_MousePos = {50.0f, 50.0f};
    s_Input->SetKeyState(kKeyMouse0, true);
    // Closes the frame in which the button went down, so the benchmarks run in a later frame with
    // it held.
    s_Input->InputEndFrame();
}

// Owns the objects of one mouse benchmark: the constructor sets up the bridge, the fakes and the
// cameras, and the destructor takes the cameras and target down again, so runs don't see each
// other's objects.
struct Scene
{
    std::vector<GameObject*> gameObjects;
    GameObject* target;

    Scene()
    {
        EnsureRenderingBridge();
        // Drops cameras left registered by earlier use; otherwise the camera count could exceed
        // kCameras.
        ResetRenderingFakes();
        target = &CreateGameObject("Coral", "Transform", nullptr);
        for (int i = 0; i < kCameras; ++i)
        {
            GameObject& eye = CreateGameObject("Eye", "Transform", nullptr);
            gameObjects.push_back(&eye);
            FakeCameraState state;
            // Flags of 3 let an earlier hit stand when a camera finds nothing, where 1 or 2 would
            // erase it. The first camera's hit on the target therefore survives the three empty
            // cameras after it.
            state.clearFlags = i == 0 ? 1 : 3;
            state.hit3D = i == 0 ? GetOrCreateScriptingWrapper(target) : nullptr;
            AddFakeCamera(eye, state);
        }
    }
    ~Scene()
    {
        // The fakes hold the cameras and the target's wrapper, so they are reset before those
        // objects are destroyed.
        ResetRenderingFakes();
        for (GameObject* gameObject : gameObjects)
            DestroyObjectImmediate(gameObject);
        DestroyObjectImmediate(target);
    }
};

void BM_MouseDispatchFourCamerasManaged(benchmark::State& state)
{
    Scene scene;
    // Warm-up calls, made before the counters are read so that first-use work stays out of them.
    for (int i = 0; i < 3; ++i)
        ZentuEngine::SendMouseEvents::DoSendMouseEvents(1);
    uint64_t bytesBefore = zm::TotalAllocatedBytes();
    int32_t queriesBefore = Fakes().cameraListQueries;
    for (auto _ : state)
        ZentuEngine::SendMouseEvents::DoSendMouseEvents(1);
    state.counters["managed_bytes"] = double(zm::TotalAllocatedBytes() - bytesBefore);
    // Camera list queries are averaged per dispatch, while the bytes above are a total for the
    // whole run.
    state.counters["camera_lists"] = double(Fakes().cameraListQueries - queriesBefore) / double(state.iterations());
}
BENCHMARK(BM_MouseDispatchFourCamerasManaged);

// The same engine calls in C++: camera list, per camera its rectangle, event and culling masks, clip
// planes, ray and both ray tries, clear flags; then per slot the button reads and the messages.
void BM_MouseDispatchFourCamerasNativePeer(benchmark::State& state)
{
    Scene scene;
    // Allocated once and refilled by each iteration, so the timed loop creates no array of its
    // own.
    System::Array* cameras = zm::Array<ZentuEngine::Camera*>::New(kCameras)->AsArray();
    // The last hit and the pressed object of each slot must outlive an iteration, as hover and
    // drag depend on earlier frames. Slot 1 takes 3D hits and slot 2 takes 2D hits; slot 0 gets
    // none here but still costs its button reads.
    System::Object* last[3] = {};
    System::Object* pressed[3] = {};
    for (auto _ : state)
    {
        int32_t count = FakeCall::AllCamerasCount();
        FakeCall::GetAllCameras(cameras);
        System::Object* hits[3] = {};
        for (int32_t i = 0; i < count; ++i)
        {
            System::Object* camera = zm::Array<ZentuEngine::Camera*>::FromArray(cameras)->Data()[i];
            Rectf rect;
            FakeCall::PixelRect(camera, &rect);
            Vector3f mouse(s_Input->m_MousePos.x, s_Input->m_MousePos.y, 0.0f);
            // The low edges are inside and the high edges outside, so a point on the border of two
            // adjoining cameras belongs to just one.
            if (!(mouse.x >= rect.x && mouse.x < rect.x + rect.width && mouse.y >= rect.y &&
                  mouse.y < rect.y + rect.height))
                continue;
            int32_t eventMask = FakeCall::EventMask(camera);
            if (eventMask == 0)
                continue;
            Ray ray = FakeCall::ScreenPointToRay(camera, &mouse);
            // Stretches the depth between the clip planes along the slanted ray: planes at 1 and
            // 100 with a direction z of -0.5 give 99 / 0.5 = 198. The absolute value covers rays
            // that run towards negative z.
            float length = std::fabs((FakeCall::FarClip(camera) - FakeCall::NearClip(camera)) / ray.direction.z);
            // A layer must be both drawn by the camera and open to its events: 0110 and 0011 leave
            // 0010.
            int32_t mask = FakeCall::CullingMask(camera) & eventMask;
            System::Object* found3D = FakeCall::RaycastTry(camera, &ray, length, mask, 0);
            System::Object* found2D = FakeCall::RaycastTry2D(camera, &ray, length, mask);
            int32_t flags = FakeCall::ClearFlags(camera);
            // A hit replaces the one from an earlier camera. A miss clears it only when this
            // camera's flags are 1 or 2; otherwise the earlier hit is kept.
            hits[1] = found3D ? found3D : (flags == 1 || flags == 2) ? nullptr : hits[1];
            hits[2] = found2D ? found2D : (flags == 1 || flags == 2) ? nullptr : hits[2];
        }
        for (int slot = 0; slot < 3; ++slot)
        {
            bool held = s_Input->GetKey(kKeyMouse0);
            bool down = s_Input->GetKeyDown(kKeyMouse0);
            // A press over an object remembers it, and later frames with the button held send the
            // drag to that object, even if the pointer has moved off it.
            if (down && hits[slot])
                pressed[slot] = hits[slot];
            else if (held && pressed[slot])
                SendScriptMessage(*static_cast<GameObject*>(GetNativeObjectFromWrapper(pressed[slot])), kDragMessage, nullptr);
            // Hover needs the same object in two frames running, so the first iteration sends
            // none. The slot's last hit is updated only after this test; done earlier, the two
            // would always match.
            if (hits[slot] && hits[slot] == last[slot])
                SendScriptMessage(*static_cast<GameObject*>(GetNativeObjectFromWrapper(hits[slot])), kHoverMessage, nullptr);
            last[slot] = hits[slot];
        }
        // Makes the compiler treat memory as read and changed here, so it can't carry values over
        // from one iteration to the next.
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_MouseDispatchFourCamerasNativePeer);

// Text settings and string compared the way the generator's cache compares them.
struct PlainTextSettings
{
    // The field order matters: the native peer fills this struct by position.
    float color[4];
    int32_t fontSize;
    float scaleFactor, lineSpacing;
    int32_t fontStyle, anchor, minSize, maxSize, verticalOverflow, horizontalOverflow;
    bool richText, bestFit, updateBounds;
    float extents[2], pivot[2];
    int32_t fontInstanceID;
};

// The tolerance is relative, with a tiny floor so that two zeros still match. At 320 it is
// 0.00032, so 320 and 320.0001 count as equal. A NaN matches nothing, not even itself.
bool Near(float a, float b)
{
    return std::fabs(b - a) < std::max(1e-6f * std::max(std::fabs(a), std::fabs(b)), 1.17549435e-38f * 8.0f);
}

// Floats are compared with Near, the rest exactly. The chain stops at the first difference, so
// equal settings, as used here, cost the full set of comparisons.
bool SameSettings(const PlainTextSettings& a, const PlainTextSettings& b)
{
    return Near(a.color[0], b.color[0]) && Near(a.color[1], b.color[1]) && Near(a.color[2], b.color[2]) &&
           Near(a.color[3], b.color[3]) && a.fontSize == b.fontSize && Near(a.scaleFactor, b.scaleFactor) &&
           a.minSize == b.minSize && a.maxSize == b.maxSize && Near(a.lineSpacing, b.lineSpacing) &&
           a.fontStyle == b.fontStyle && a.richText == b.richText && a.anchor == b.anchor && a.bestFit == b.bestFit &&
           a.updateBounds == b.updateBounds && a.horizontalOverflow == b.horizontalOverflow &&
           a.verticalOverflow == b.verticalOverflow && Near(a.extents[0], b.extents[0]) &&
           Near(a.extents[1], b.extents[1]) && Near(a.pivot[0], b.pivot[0]) && Near(a.pivot[1], b.pivot[1]) &&
           a.fontInstanceID == b.fontInstanceID;
}

const char* const kBenchText = "The harpoon line is rated for forty metres.";

void BM_TextGeneratorCacheHitManaged(benchmark::State& state)
{
    EnsureRenderingBridge();
    ResetRenderingFakes();
    ZentuEngine::TextGenerator* generator = zm::New<ZentuEngine::TextGenerator>();
    generator->ctor();
    ZentuEngine::TextGenerationSettings settings{};
    settings.font = NewFakeEngineObject<ZentuEngine::Font>();
    settings.color = {1.0f, 1.0f, 1.0f, 1.0f};
    settings.fontSize = 14;
    settings.scaleFactor = 1.0f;
    settings.lineSpacing = 1.0f;
    settings.generationExtents = {320.0f, 40.0f};
    settings.pivot = {0.5f, 0.5f};
    generator->Populate(zm::NewString(kBenchText), settings);
    // An equal string in another object: the cache compares characters, not references.
    System::String* text = zm::NewString(kBenchText);
    // Read after the first Populate, which fills the cache, so only populations made inside the
    // loop are counted.
    int32_t populationsBefore = Fakes().populateCalls;
    for (auto _ : state)
        benchmark::DoNotOptimize(generator->Populate(text, settings));
    state.counters["native_calls"] = double(Fakes().populateCalls - populationsBefore);
    generator->Dispose();
}
BENCHMARK(BM_TextGeneratorCacheHitManaged);

void BM_TextGeneratorCacheHitNativePeer(benchmark::State& state)
{
    // Widens each char to one UTF-16 unit, which is right only while the text is plain ASCII.
    std::u16string last(kBenchText, kBenchText + std::strlen(kBenchText));
    // A copy with its own buffer, so the comparison has to go through the characters.
    std::u16string text = last;
    // By position: font size 14, scale and line spacing 1, six integers at 0, three flags off,
    // then extents, pivot and font id. The id can be any number, as both sides share it.
    PlainTextSettings lastSettings = {{1, 1, 1, 1}, 14, 1, 1, 0, 0, 0, 0, 0, 0, false, false, false, {320, 40}, {0.5f, 0.5f}, 7};
    PlainTextSettings settings = lastSettings;
    bool lastValid = true;
    for (auto _ : state)
    {
        // Exposes the buffer to the compiler; together with ClobberMemory below, this keeps the
        // string comparison from being done once and reused.
        benchmark::DoNotOptimize(text.data());
        bool hit = text == last && SameSettings(settings, lastSettings);
        benchmark::DoNotOptimize(hit ? lastValid : !lastValid);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_TextGeneratorCacheHitNativePeer);
} // namespace
