// The managed classes that own a native peer through a handle: the on-screen keyboard's argument record
// and defaults, the culling group's event delivery and its undisposed finalization, and the gradient's
// life. The keyboard natives are recording fakes; the culling group, gradient and gizmo natives are the
// engine's.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Managed/ZentuEngine/CullingGroup.h"
#include "Managed/ZentuEngine/NativeHolders.h"
#include "Managed/ZentuEngine/TouchScreenKeyboard.h"
#include "Platform/ManagedRuntime/Image.h"
#include "Platform/ManagedRuntime/InternalCalls.h"
#include "Runtime/Camera/CullingGroup.h"
#include "Runtime/Camera/RenderingValueInternalCalls.h"
#include "Runtime/Core/Math/Gradient.h"
#include "Runtime/Mono/InternalCalls/InternalCallConventions.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Platform/TouchInputInternalCalls.h"
#include "Tests/Runtime/Mono/InternalCallTestSupport.h"
#include "Tests/Support/ConsoleCapture.h"

// Drives the managed classes directly and watches what crosses to the native side. The natives are
// bound once for the whole run, so the fakes and the event handlers, which have no object of their
// own, write to static journals that SetUp empties before each test. Handle slots are what the
// tests follow: a constructor or the test fills the slot, and finalizing must clear it, so that
// finalizing again finds nothing left to release. Finalize is called by hand, which makes its
// effects visible at a known moment instead of whenever the collector runs.
ZM_DEFINE_IMAGE(HandleApiTestImage, "HandleApiTests");

namespace
{
// What the keyboard's constructor handed over.
struct KeyboardConstruction
{
    TouchScreenKeyboardArguments arguments{};
    std::string text, placeholder;
    int constructions = 0;
};
// Static because the fakes are plain functions called through a pointer and cannot reach the
// fixture.
KeyboardConstruction s_Keyboard;
int s_KeyboardRecord; // the fake record's address is all that matters

void FakeKeyboardConstructor(System::Object* self, TouchScreenKeyboardArguments* arguments, System::String* text,
                             System::String* placeholder)
{
    // The record and the strings are copied during the call, so the test can read them after Open
    // has returned without relying on the caller's memory.
    s_Keyboard.arguments = *arguments;
    s_Keyboard.text = ScriptingStringToUTF8(text).c_str();
    s_Keyboard.placeholder = ScriptingStringToUTF8(placeholder).c_str();
    ++s_Keyboard.constructions;
    // A filled slot marks the keyboard as alive, and FakeKeyboardText answers according to it.
    ScriptingHolderSlot<int>(self) = &s_KeyboardRecord;
}
void FakeKeyboardDestroy(System::Object* self)
{
    // Clearing the slot is all there is to do, since the record is a static variable and was never
    // allocated.
    ScriptingHolderSlot<int>(self) = nullptr;
}
System::String* FakeKeyboardText(System::Object* self)
{
    // The two answers tell a live keyboard from a destroyed one without any real text behind them.
    return CreateScriptingString(ScriptingHolderSlot<int>(self) != nullptr ? "typed" : "");
}

template <class Function> void BindHandleNative(const char* key, Function function)
{
    // The cast drops the function's type, so the compiler can't check it against the managed
    // declaration. A function bound here must take exactly the arguments the managed side passes.
    zm::AddInternalCallWithoutParameters(key, reinterpret_cast<const void*>(function));
}

void BindHandleNatives()
{
    BindHandleNative("ZentuEngine.TouchScreenKeyboard::TouchScreenKeyboard_InternalConstructorHelper", &FakeKeyboardConstructor);
    BindHandleNative("ZentuEngine.TouchScreenKeyboard::Destroy", &FakeKeyboardDestroy);
    BindHandleNative("ZentuEngine.TouchScreenKeyboard::get_text", &FakeKeyboardText);
    BindHandleNative("ZentuEngine.CullingGroup::Dispose", &CullingGroup_Dispose);
    BindHandleNative("ZentuEngine.CullingGroup::FinalizerFailure", &CullingGroup_FinalizerFailure);
    BindHandleNative("ZentuEngine.Gradient::Init", &Gradient_Init);
    BindHandleNative("ZentuEngine.Gradient::Cleanup", &Gradient_Cleanup);
    BindHandleNative("ZentuEngine.Gizmos::INTERNAL_CALL_DrawWireCube", &Gizmos_INTERNAL_CALL_DrawWireCube);
    BindHandleNative("ZentuEngine.Gizmos::INTERNAL_set_color", &Gizmos_INTERNAL_set_color);
}

// The culling group's handlers: each event journaled; one clears the group's callback.
class CullingHandlers : public System::Object
{
    ZM_CLASS(CullingHandlers, System::Object)
public:
    static inline std::vector<int32_t> seen;
    // Must be set before a delegate to SeenThenClear is called, as the handler uses it without a
    // check.
    static inline ZentuEngine::CullingGroup* clearing = nullptr;
    static void Seen(ZentuEngine::CullingStateEvent event)
    {
        // Packs a record into one number: index 1, previous state 0 and current state 0x80 give
        // 1000 + 0 + 128 = 1128. The tests keep the previous state at 0, so the current state, at
        // most 255, never runs into the index.
        seen.push_back(event.m_Index * 1000 + event.m_PreviousState * 10 + event.m_CurrentState);
    }
    static void SeenThenClear(ZentuEngine::CullingStateEvent event)
    {
        // Journaled before the callback is cleared, so the event that does the clearing is counted
        // too.
        Seen(event);
        clearing->onStateChanged = nullptr;
    }
};
ZM_BEGIN_CLASS(CullingHandlers, HandleApiTestImage, "", "CullingHandlers")
    ZM_METHOD(Seen, zm::MethodAttr::Public)
    ZM_METHOD(SeenThenClear, zm::MethodAttr::Public)
ZM_END_CLASS()

namespace ze = ZentuEngine;

class HandleApi : public InternalCallTest
{
protected:
    void SetUp() override
    {
        // The initializer of a local static runs once, so the natives are bound before the first
        // test and not again for the others. The comma expression just gives the variable a value.
        static const bool bound = (BindHandleNatives(), true);
        (void)bound;
        // Resets the construction count as well, which lets a test expect exactly 1 after its
        // first Open.
        s_Keyboard = {};
        CullingHandlers::seen.clear();
    }
    static ze::CullingStateChangedCallback* Handler(const char* method)
    {
        // Handlers are looked up by their registered name and take one parameter. The delegate has
        // no target because they are static.
        const zm::MethodRecord* record = zm::FindMethod(CullingHandlers::StaticClass(), method, 1);
        EXPECT_NE(nullptr, record) << method;
        return static_cast<ze::CullingStateChangedCallback*>(
            zm::NewDelegate(ze::CullingStateChangedCallback::StaticClass(), nullptr, record));
    }
    static System::String* S(const char* text) { return zm::NewString(text); }
};

TEST_F(HandleApi, OpenFillsTheArgumentRecordAndItsDefaults)
{
    // Type 2, autocorrection on and multiline off are passed. Secure, alert and the placeholder
    // are left out, so the zeros and the empty string checked below come from the defaults.
    ze::TouchScreenKeyboard* keyboard =
        ze::TouchScreenKeyboard::Open(S("name"), ze::TouchScreenKeyboardType(2), true, false);
    EXPECT_EQ(1, s_Keyboard.constructions);
    EXPECT_EQ(2u, s_Keyboard.arguments.keyboardType);
    EXPECT_EQ(1u, s_Keyboard.arguments.autocorrection);
    EXPECT_EQ(0u, s_Keyboard.arguments.multiline);
    EXPECT_EQ(0u, s_Keyboard.arguments.secure);
    EXPECT_EQ(0u, s_Keyboard.arguments.alert);
    EXPECT_EQ("name", s_Keyboard.text);
    EXPECT_EQ("", s_Keyboard.placeholder);
    EXPECT_EQ("typed", Text(keyboard->get_text()));

    // Turns each flag the other way from the first call, so a field that was swapped or never
    // written would show up in the comparison.
    ze::TouchScreenKeyboard::Open(S(""), ze::TouchScreenKeyboardType::Default, false, true, true, true, S("Diver"));
    EXPECT_EQ((std::vector<uint32_t>{0, 0, 1, 1, 1}),
              (std::vector<uint32_t>{s_Keyboard.arguments.keyboardType, s_Keyboard.arguments.autocorrection,
                                     s_Keyboard.arguments.multiline, s_Keyboard.arguments.secure,
                                     s_Keyboard.arguments.alert}));
    EXPECT_EQ("Diver", s_Keyboard.placeholder);

    // Finalizing must reach the native Destroy, which clears the slot that nativeHandle reads.
    keyboard->Finalize();
    EXPECT_EQ(nullptr, keyboard->nativeHandle);
    EXPECT_EQ("", Text(keyboard->get_text())) << "a destroyed keyboard has no text";
}

TEST_F(HandleApi, TheKeyboardIsSupportedOnItsPlatformsOnly)
{
    EXPECT_TRUE(ze::TouchScreenKeyboard::get_isSupported()) << "this player reports platform 8";
    // IsSupportedOn takes the platform as an argument, so numbers other than the running player's
    // can be checked in the same run.
    for (int32_t platform : {8, 11, 21, 22, 23, 26, 30})
        EXPECT_TRUE(ze::TouchScreenKeyboard::IsSupportedOn(platform)) << platform;
    for (int32_t platform : {0, 18, 19, 20, 24})
        EXPECT_FALSE(ze::TouchScreenKeyboard::IsSupportedOn(platform)) << platform;
}

TEST_F(HandleApi, SendEventsDeliversEachRecordInOrderAndNothingForNoCount)
{
    auto* group = zm::New<ZentuEngine::CullingGroup>();
    ze::CullingStateEvent events[3] = {{}, {}, {}};
    // Gives the records (1, 0, 128), (2, 0, 129) and (3, 0, 130). Current states from 0x80 up have
    // the top bit of the byte set, so they would turn negative if read as signed.
    for (int i = 0; i < 3; ++i)
        events[i] = ze::CullingStateEvent{int32_t(i + 1), uint8_t(0), uint8_t(0x80 + i)};

    // Without a callback the call returns quietly, even with three records waiting.
    ZentuEngine::CullingGroup::SendEvents(group, events, 3); // no callback
    group->set_onStateChanged(Handler("Seen"));
    // The callback is now set, so it is the count, zero or negative, that keeps the handler from
    // running.
    ZentuEngine::CullingGroup::SendEvents(group, events, 0);
    ZentuEngine::CullingGroup::SendEvents(group, events, -1);
    EXPECT_TRUE(CullingHandlers::seen.empty());

    ZentuEngine::CullingGroup::SendEvents(group, events, 3);
    // Both the values and their order matter: each record arrives once, in array order.
    EXPECT_EQ((std::vector<int32_t>{1000 + 128, 2000 + 129, 3000 + 130}), CullingHandlers::seen);

    EXPECT_NE(std::string::npos,
              RaisedBy([] { ZentuEngine::CullingGroup::SendEvents(nullptr, nullptr, 1); }).find("NullReferenceException"));
    // The group and its callback are in place here, so the exception comes from reading the
    // missing record.
    EXPECT_NE(std::string::npos,
              RaisedBy([&] { ZentuEngine::CullingGroup::SendEvents(group, nullptr, 1); }).find("NullReferenceException"))
        << "no records";
}

TEST_F(HandleApi, AHandlerThatClearsTheCallbackStopsTheRestWithANullReference)
{
    auto* group = zm::New<ZentuEngine::CullingGroup>();
    CullingHandlers::clearing = group;
    group->set_onStateChanged(Handler("SeenThenClear"));
    // Two records are needed: the first clears the callback and the second finds it gone. The
    // callback is thus read anew for each event, and unlike a callback missing from the start, one
    // that vanishes midway raises.
    ze::CullingStateEvent events[2] = {{1, 0, 0x80}, {2, 0, 0x80}};
    EXPECT_NE(std::string::npos,
              RaisedBy([&] { ZentuEngine::CullingGroup::SendEvents(group, events, 2); }).find("NullReferenceException"));
    // The first event was delivered before the exception, and the second never reached the
    // handler.
    EXPECT_EQ(1u, CullingHandlers::seen.size());
}

TEST_F(HandleApi, AnUndisposedGroupIsReportedOnceWhenFinalizedAndReleased)
{
    // zm::New does not run the constructor, so the native group is created by hand and put into
    // the handle.
    auto* group = zm::New<ZentuEngine::CullingGroup>();
    auto* native = ZentuNew<::CullingGroup>(kMemCulling, 0u);
    group->nativeHandle = native;
    // The native group enters itself in the registry when it is created, which is what the count
    // below relies on.
    ASSERT_EQ(native, GetCullingGroupAt(native->GetRegistryIndex()));
    // Taken after the group was added, so releasing it must bring the count down by exactly one.
    const int registered = GetCullingGroupCount();
    ConsoleCapture console;
    group->Finalize();
    // The first call has cleared the handle, so this one must neither report nor release again.
    group->Finalize();
    EXPECT_EQ(nullptr, group->nativeHandle);
    EXPECT_EQ(registered - 1, GetCullingGroupCount()) << "released";
    const std::string message = kCullingGroupNotDisposed;
    const std::string& text = console.Text();
    ASSERT_NE(std::string::npos, text.find(message)) << text;
    // The second search starts one character past the first match, so finding nothing proves that
    // there is a single report.
    EXPECT_EQ(std::string::npos, text.find(message, text.find(message) + 1)) << "once";

    auto* disposed = zm::New<ZentuEngine::CullingGroup>();
    disposed->nativeHandle = ZentuNew<::CullingGroup>(kMemCulling, 0u);
    disposed->Dispose();
    // A second Dispose must find the handle already cleared and do nothing.
    disposed->Dispose();
    // Drops the report of the first group, so the empty text below speaks for the disposed one
    // alone.
    console.Clear();
    disposed->Finalize();
    EXPECT_EQ("", console.Text()) << "a disposed group finalizes quietly";
}

TEST_F(HandleApi, AGradientOwnsADefaultRecordUntilFinalized)
{
    auto* gradient = zm::New<ze::Gradient>();
    // Run separately because zm::New leaves m_Ptr unset. The constructor calls the native Init
    // that fills it.
    gradient->ctor();
    ASSERT_NE(nullptr, gradient->m_Ptr);
    const auto* record = static_cast<const GradientNEW*>(gradient->m_Ptr);
    // The count comes from the native record itself, before any keys are set from the managed
    // side.
    EXPECT_EQ(2, record->m_NumColorKeys);
    gradient->Finalize();
    EXPECT_EQ(nullptr, gradient->m_Ptr);
    // With m_Ptr already null this must do nothing. Releasing the record twice would corrupt the
    // heap.
    gradient->Finalize();

    ze::GradientColorKey colorKey{};
    // Construct takes the value first and the time second, for both kinds of key. The alpha key
    // below uses 0.25 and 0.75, so swapped arguments would be noticed.
    colorKey.Construct(ze::Color{1, 0, 0, 1}, 0.5f);
    EXPECT_EQ(0.5f, colorKey.time);
    EXPECT_EQ(1.0f, colorKey.color.r);
    ze::GradientAlphaKey alphaKey{};
    alphaKey.Construct(0.25f, 0.75f);
    EXPECT_EQ(0.25f, alphaKey.alpha);
    EXPECT_EQ(0.75f, alphaKey.time);

    ze::Gizmos::set_color(ze::Color{1, 1, 1, 1}); // nothing drawn in the player, nothing raised
    ze::Gizmos::DrawWireCube(ze::Vector3{0, 0, 0}, ze::Vector3{1, 1, 1});
}
} // namespace
