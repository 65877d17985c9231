// The mouse-event dispatch as the player loop drives it, one frame at a time: cameras come from fake
// natives in depth order, the pointer and the first button from the real input manager, and the
// messages land in a script on each target, which journals them as "target.message".
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Managed/ZentuEngine/Camera.h"
#include "Managed/ZentuEngine/SendMouseEvents.h"
#include "Managed/ZentuEngine/Texture.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Objects/ComponentRules.h"
#include "Runtime/Player/InputManager.h"
#include "Runtime/Player/KeyCodes.h"
#include "Tests/Managed/ZentuEngine/RenderingApiFakes.h"
#include "Tests/Runtime/Mono/InternalCallTestSupport.h"
#include "Tests/Runtime/Mono/MonoBehaviourTestScripts.h"
#include "Tests/Runtime/Mono/MonoTestScripts.h"

// Journals every pointer message with its game object's name.
class PointerProbe : public ZentuEngine::MonoBehaviour
{
    ZM_CLASS(PointerProbe, ZentuEngine::MonoBehaviour)
public:
    void ctor() { ZentuEngine::MonoBehaviour::ctor(); }
    void OnPointerPressed() { Note("down"); }
    void OnPointerDragged() { Note("drag"); }
    void OnPointerClicked() { Note("click"); }
    void OnPointerReleased() { Note("up"); }
    void OnPointerLeft() { Note("exit"); }
    void OnPointerEntered() { Note("enter"); }
    void OnPointerHovering() { Note("over"); }

    // Off while a test counts managed allocations: reading the name makes a managed string.
    static inline bool s_JournalNames = true;

private:
    void Note(const char* message)
    {
        if (!s_JournalNames)
        {
            // The message goes in without the object's name, so get_name is not called and makes
            // no managed string that would be counted.
            ScriptJournal().push_back(message);
            return;
        }
        ScriptJournal().push_back(ScriptingStringToUTF8(get_name()).c_str() + std::string(".") + message);
    }
};

// The handlers are registered as private, so the dispatch has to find them by name without regard
// to access, as it does for script messages.
ZM_BEGIN_CLASS(PointerProbe, MonoTestScriptsImage, "", "PointerProbe")
ZM_CTOR(ctor)
ZM_METHOD(OnPointerPressed, zm::MethodAttr::Private)
ZM_METHOD(OnPointerDragged, zm::MethodAttr::Private)
ZM_METHOD(OnPointerClicked, zm::MethodAttr::Private)
ZM_METHOD(OnPointerReleased, zm::MethodAttr::Private)
ZM_METHOD(OnPointerLeft, zm::MethodAttr::Private)
ZM_METHOD(OnPointerEntered, zm::MethodAttr::Private)
ZM_METHOD(OnPointerHovering, zm::MethodAttr::Private)
ZM_END_CLASS()

namespace
{
using Journal = std::vector<std::string>;
using ZentuEngine::SendMouseEvents;

class MouseEvents : public InternalCallTest
{
protected:
    void SetUp() override
    {
        ResetRenderingFakes();
        ScriptJournal().clear();
        PointerProbe::s_JournalNames = true;
        // A real input manager is put in its slot, so the dispatch sees button presses and
        // releases worked out by the engine's own code.
        m_Input = &Provide<InputManager>(kInputManagerSlot, kClassInputManager);
        m_Input->ResetInputState();
        m_Input->InputEndFrame();
        // The pointer is placed after the reset, in the middle of the default camera rectangle of
        // 0 to 100, so a default camera casts its ray unless a test says otherwise.
        m_Input->m_MousePos = {50.0f, 50.0f};
        ResetDispatchState();
    }
    void TearDown() override
    {
        // The hit slots hold references to this test's game objects, so they are emptied before
        // the base class takes its fixture down.
        ResetDispatchState();
        ResetRenderingFakes();
        InternalCallTest::TearDown();
    }

    // Dispatch state carries over from test to test in the class's statics: start each one clean.
    static void ResetDispatchState()
    {
        // The slot arrays are static and are read directly below, so the class must be constructed
        // before the loop.
        zm::EnsureClassConstructed(SendMouseEvents::StaticClass());
        for (int32_t slot = 0; slot < SendMouseEvents::kHitSlots; ++slot)
        {
            SendMouseEvents::lastHits->Data()[slot] = {};
            SendMouseEvents::downHits->Data()[slot] = {};
        }
        SendMouseEvents::guiUsedMouse = false;
    }

    // A game object with the probe script; its wrapper is what the ray tries answer.
    System::Object* Target(const char* name)
    {
        GameObject& gameObject = NewGameObject(name);
        zm::ClassRecord* klass = PointerProbe::StaticClass();
        // One script asset serves the class, so it is created on the first call and found again
        // for later targets in the same test.
        if (FindScriptForClass(reinterpret_cast<ScriptingClassPtr>(klass)) == nullptr)
            Adopt(*CreateMonoScriptForClass(klass));
        EngineString error;
        AddComponent(gameObject, kClassMonoBehaviour, reinterpret_cast<ScriptingClassPtr>(klass), &error);
        EXPECT_TRUE(error.empty()) << error;
        return WrapperOf(gameObject);
    }
    // Adds a camera behind those already in the list, which is also the order the dispatch visits
    // them in. The returned reference points into a vector, so it is valid only until the next
    // camera is added or the fakes are reset; tests with two cameras therefore fill in the state
    // before calling this.
    FakeCameraState& Eye(const FakeCameraState& state = {})
    {
        AddFakeCamera(NewGameObject("eye"), state);
        return Fakes().cameras.back();
    }

    // One frame: the button's state for the frame, then the dispatch; the frame's messages.
    Journal Frame(bool buttonHeld, int32_t skipRenderTextureCameras = 1)
    {
        // Ending the previous input frame first makes its press or release expire. A button held
        // over two frames then counts as pressed in the first and merely held in the second.
        m_Input->InputEndFrame();
        m_Input->SetKeyState(kKeyMouse0, buttonHeld);
        SendMouseEvents::DoSendMouseEvents(skipRenderTextureCameras);
        // Copying and then clearing gives each frame its own messages, so an expectation never
        // includes those of an earlier frame.
        Journal taken = ScriptJournal();
        ScriptJournal().clear();
        return taken;
    }

    InputManager* m_Input = nullptr;
};

TEST_F(MouseEvents, HoveringEntersOnceThenStaysOverAndExitsWhenTheHitChanges)
{
    FakeCameraState& eye = Eye();
    eye.hit3D = Target("reef");
    // No target was hit before, so the first frame sends the enter and then the over at once;
    // later frames on the same target send the over alone.
    EXPECT_EQ(Frame(false), Journal({"reef.enter", "reef.over"}));
    EXPECT_EQ(Frame(false), Journal({"reef.over"}));
    EXPECT_EQ(Frame(false), Journal({"reef.over"}));
    eye.hit3D = nullptr;
    // The exit goes to the remembered target, since the current frame has none. After that the
    // slot is empty and the next frame is silent.
    EXPECT_EQ(Frame(false), Journal({"reef.exit"}));
    EXPECT_EQ(Frame(false), Journal({}));
}

TEST_F(MouseEvents, PressDragAndReleaseElsewhereGoToThePressedTargetWithoutAClick)
{
    FakeCameraState& eye = Eye();
    System::Object* a = Target("a");
    System::Object* b = Target("b");
    eye.hit3D = a;
    // Button messages are sent before the hover messages of the same frame.
    EXPECT_EQ(Frame(true), Journal({"a.down", "a.enter", "a.over"}));
    EXPECT_EQ(Frame(true), Journal({"a.drag", "a.over"}));
    eye.hit3D = b;
    // The pressed target and the hovered one are tracked separately: the drag still goes to a,
    // while the hover moves from a to b.
    EXPECT_EQ(Frame(true), Journal({"a.drag", "a.exit", "b.enter", "b.over"}));
    EXPECT_EQ(Frame(true), Journal({"a.drag", "b.over"}));
    // The pointer is over b, not over the pressed a, so a receives the up without a click and b
    // receives no button message.
    EXPECT_EQ(Frame(false), Journal({"a.up", "b.over"}));
    EXPECT_EQ(Frame(false), Journal({"b.over"})) << "the release empties the pressed slot";
}

TEST_F(MouseEvents, PressAndReleaseOnOneTargetClicksBeforeTheUp)
{
    Eye().hit3D = Target("a");
    EXPECT_EQ(Frame(true), Journal({"a.down", "a.enter", "a.over"}));
    // The hit is still the pressed target at the release, which is the condition for a click.
    EXPECT_EQ(Frame(false), Journal({"a.click", "a.up", "a.over"}));
}

TEST_F(MouseEvents, PressingOverNothingAndReleasingOverATargetSendsItNoButtonMessages)
{
    FakeCameraState& eye = Eye();
    System::Object* a = Target("a");
    EXPECT_EQ(Frame(true), Journal({}));
    eye.hit3D = a;
    // The button went down over nothing, so no pressed target is recorded. Moving onto a with the
    // button held starts no drag, and the release below gives neither a click nor an up.
    EXPECT_EQ(Frame(true), Journal({"a.enter", "a.over"}));
    EXPECT_EQ(Frame(false), Journal({"a.over"}));
}

TEST_F(MouseEvents, ALaterCameraThatHitsNothingKeepsEarlierHitsOnlyWhenItClearsDepthOrNothing)
{
    struct Case
    {
        int32_t clearFlags;
        Journal expected;
    } cases[] = {
        {1, {}},                          // skybox: hides the cameras drawn before it
        {2, {}},                          // solid colour
        {3, {"a.enter", "a.over"}},       // depth only
        {4, {"a.enter", "a.over"}},       // nothing
    };
    for (const Case& c : cases)
    {
        // Each case needs a list of just its own two cameras and empty hit slots. A target
        // remembered from the previous case would change the hover messages of this one.
        ResetRenderingFakes();
        ResetDispatchState();
        FakeCameraState back;
        back.hit3D = Target("a");
        Eye(back);
        FakeCameraState front;
        // The front camera has no hit of its own, so the result depends on its clear flags alone.
        front.clearFlags = c.clearFlags;
        Eye(front);
        EXPECT_EQ(Frame(false), c.expected) << "clear flags " << c.clearFlags;
    }
}

TEST_F(MouseEvents, ALaterCameraThatHitsOverridesTheEarlierHitInEachPhysicsSlot)
{
    FakeCameraState back;
    back.hit3D = Target("deep");
    back.hit2D = Target("deep2d");
    Eye(back);
    FakeCameraState front;
    // Depth-only clearing keeps what earlier cameras hit. The front camera then replaces the 3D
    // hit with its own and has no 2D hit, so "deep2d" survives in the other slot.
    front.clearFlags = 3;
    front.hit3D = Target("near");
    Eye(front);
    // The 3D slot is handled completely before the 2D slot, so each target's enter and over stay
    // together.
    EXPECT_EQ(Frame(false), Journal({"near.enter", "near.over", "deep2d.enter", "deep2d.over"}));
}

TEST_F(MouseEvents, ACameraWithoutEventLayersOrOutsideItsRectangleCastsNoRay)
{
    FakeCameraState blind;
    blind.eventMask = 0;
    blind.hit3D = Target("a");
    FakeCameraState& first = Eye(blind);
    EXPECT_EQ(Frame(false), Journal({}));
    // The count of tries, not just the empty journal, shows that the camera was passed over before
    // a ray was cast.
    EXPECT_EQ(0, first.rayTries);

    ResetRenderingFakes();
    FakeCameraState aside;
    // The rectangle starts at x = 60 and the pointer is at 50, so it lies outside although the
    // camera has a target to offer.
    aside.pixelRect = {60.0f, 0.0f, 40.0f, 100.0f};
    aside.hit3D = Target("b");
    FakeCameraState& second = Eye(aside);
    EXPECT_EQ(Frame(false), Journal({}));
    EXPECT_EQ(0, second.rayTries);
}

TEST_F(MouseEvents, CamerasRenderingIntoTexturesAreSkippedOnlyWhenAsked)
{
    auto* texture = NewFakeEngineObject<ZentuEngine::RenderTexture>();
    FakeCameraState offscreen;
    offscreen.hit3D = Target("a");
    offscreen.targetTexture = texture;
    Eye(offscreen);
    // With 1 the camera is skipped because it has a target texture; with 0 the same camera is used
    // and its hit counts.
    EXPECT_EQ(Frame(false, 1), Journal({}));
    EXPECT_EQ(Frame(false, 0), Journal({"a.enter", "a.over"}));
    EXPECT_NE(nullptr, texture); // held on the stack through the frames
}

TEST_F(MouseEvents, TheRayRunsThroughTheClipRangeAlongZAndUnboundedParallelToTheScreen)
{
    struct Case
    {
        float z, nearClip, farClip;
        float expected;
    } cases[] = {
        {0.5f, 0.5f, 100.0f, 199.0f},  // |100 - 0.5| / 0.5
        {-2.0f, 0.5f, 100.0f, 49.75f}, // absolute value
        // Approximately 0, with a clip range short enough that the quotient would stay finite.
        {1e-45f, 0.0f, 1e-30f, std::numeric_limits<float>::infinity()},
        {1e-5f, 0.0f, 1e-30f, 1e-25f},
    };
    for (const Case& c : cases)
    {
        ResetRenderingFakes();
        FakeCameraState state;
        state.rayDirection = {0.0f, 0.0f, c.z};
        state.nearClip = c.nearClip;
        state.farClip = c.farClip;
        // The ray must test just the layers present in both masks: 0x0F and 0x3C have 0x0C in
        // common.
        state.cullingMask = 0x0F;
        state.eventMask = 0x3C;
        FakeCameraState& eye = Eye(state);
        Frame(false);
        EXPECT_FLOAT_EQ(c.expected, eye.lastDistance) << "z " << c.z;
        EXPECT_EQ(0x0C, eye.lastMask) << "culling mask and event mask";
    }
}

TEST_F(MouseEvents, AfterTheGUIUsedTheMouseTheNextFrameSeesNoHits)
{
    FakeCameraState& eye = Eye();
    eye.hit3D = Target("a");
    EXPECT_EQ(Frame(true), Journal({"a.down", "a.enter", "a.over"}));
    SendMouseEvents::SetMouseMoved();
    // The hits of this frame are dropped, which ends the hover with an exit. The pressed target is
    // kept, so the drag goes on.
    EXPECT_EQ(Frame(true), Journal({"a.drag", "a.exit"}));
    EXPECT_EQ(Frame(true), Journal({"a.drag", "a.enter", "a.over"})) << "only one frame is hidden";
    SendMouseEvents::SetMouseMoved();
    // The up needs only the pressed target, while the click also needs a current hit on it, and
    // this frame has none.
    EXPECT_EQ(Frame(false), Journal({"a.up", "a.exit"})) << "a release without a hit is no click";
}

TEST_F(MouseEvents, ADestroyedTargetCountsAsNoHit)
{
    FakeCameraState& eye = Eye();
    GameObject& doomed = NewGameObject("doomed");
    eye.hit3D = WrapperOf(doomed);
    EXPECT_EQ(Frame(false), Journal({}));
    // The fake camera goes on answering with the wrapper after its native object is gone, so both
    // the new hit and the remembered one now refer to a destroyed object.
    DestroyObjectImmediate(&doomed);
    EXPECT_EQ(Frame(false), Journal({}));
}

TEST_F(MouseEvents, TheCameraBufferFollowsTheCameraCountAndIsReusedWhileItStays)
{
    Eye();
    Frame(false);
    zm::Array<ZentuEngine::Camera*>* first = SendMouseEvents::cameraBuffer;
    ASSERT_NE(nullptr, first);
    EXPECT_EQ(1, first->Length());
    Frame(false);
    // The camera count has not changed, so the same array object must be used again, not an equal
    // copy.
    EXPECT_EQ(first, SendMouseEvents::cameraBuffer);
    Eye();
    Frame(false);
    EXPECT_EQ(2, SendMouseEvents::cameraBuffer->Length());
}

TEST_F(MouseEvents, AFrameAfterWarmUpAllocatesNoManagedMemory)
{
    for (int i = 0; i < 4; ++i)
        Eye().hit3D = Target("a");
    // One camera in the middle hits nothing, so the measured frames also take the path that drops
    // earlier hits; the last camera still provides a target.
    Fakes().cameras[1].hit3D = nullptr;
    PointerProbe::s_JournalNames = false;
    // Runs press, hold and release once before the measurement, so that work done on first use,
    // such as making the camera buffer, is not counted. It ends with the button up.
    for (bool held : {true, true, false, true, false})
        Frame(held);
    // Taken after the warm-up and with name journaling off, so a difference at the end can come
    // only from the measured frames.
    uint64_t before = zm::TotalAllocatedBytes();
    Journal delivered;
    for (int i = 0; i < 5; ++i)
    {
        // The button alternates, starting with held, so each measured frame is a press or a
        // release and sends button messages as well as hover messages.
        Journal frame = Frame(i % 2 == 0);
        delivered.insert(delivered.end(), frame.begin(), frame.end());
    }
    EXPECT_EQ(before, zm::TotalAllocatedBytes());
    EXPECT_FALSE(delivered.empty()) << "the frames delivered messages";
}
} // namespace
