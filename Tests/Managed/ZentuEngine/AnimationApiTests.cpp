// The animation API's own work: the defaults of Play, CrossFade and PlayQueued, the state enumerator
// that reads the count on every step, the guarded accessors of ze::AnimationEvent, the name hash and the
// ze::Animator's Play by name, and curves built from unsorted keys. The legacy animation and animator
// natives are recording fakes; the name hash and the curve natives are the engine's.
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Managed/ZentuEngine/Animation.h"
#include "Managed/ZentuEngine/Animator.h"
#include "Managed/ZentuEngine/NativeHolders.h"
#include "Platform/ManagedRuntime/GCHandle.h"
#include "Platform/ManagedRuntime/InternalCalls.h"
#include "Runtime/Animation/AnimatorInternalCalls.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Tests/Runtime/Mono/InternalCallTestSupport.h"
#include "Tests/Support/ConsoleCapture.h"

namespace
{
namespace ze = ZentuEngine;

// The calls that reached the fakes, as "member(arguments)".
std::vector<std::string> s_Calls;
// Both state fakes read this count, so changing it in the middle of a test acts like states being
// added or removed. It must not exceed 4, the length of the array made in SetUp.
int32_t s_StateCount = 0;
// Usable only between SetUp, which allocates the array, and TearDown, which frees the handle that
// keeps it alive.
zm::Array<ze::AnimationState*>* s_States = nullptr;

// A null string is recorded as "null" and an empty one as "", so a test can tell the two apart.
std::string Arg(System::String* text)
{
    // The temporary UTF-8 string lives until the returned std::string has been built, so the
    // pointer from c_str() is still valid when it is copied.
    return text ? ScriptingStringToUTF8(text).c_str() : "null";
}
// %g keeps six significant digits, so 0.3f is recorded as "0.3" and not as its longer exact value,
// and negative infinity becomes "-inf". The expected strings in the tests rely on this form.
std::string Arg(float value)
{
    char buffer[32];
    std::snprintf(buffer, sizeof(buffer), "%g", value);
    return buffer;
}

bool FakePlayDefault(System::Object*, int32_t mode)
{
    s_Calls.push_back("PlayDefaultAnimation(" + std::to_string(mode) + ")");
    return true;
}
bool FakePlay(System::Object*, System::String* name, int32_t mode)
{
    s_Calls.push_back("Play(" + Arg(name) + "," + std::to_string(mode) + ")");
    return true;
}
void FakeCrossFade(System::Object*, System::String* name, float fadeLength, int32_t mode)
{
    s_Calls.push_back("CrossFade(" + Arg(name) + "," + Arg(fadeLength) + "," + std::to_string(mode) + ")");
}
System::Object* FakePlayQueued(System::Object*, System::String* name, int32_t queue, int32_t mode)
{
    s_Calls.push_back("PlayQueued(" + Arg(name) + "," + std::to_string(queue) + "," + std::to_string(mode) + ")");
    return nullptr;
}
// Recorded like the other calls, so a walk over the states also leaves entries in s_Calls.
int32_t FakeStateCount(System::Object*)
{
    s_Calls.push_back("GetStateCount");
    return s_StateCount;
}
System::Object* FakeStateAtIndex(System::Object*, int32_t index)
{
    // The limit is the current count, not the array's length: with a count of 3, index 3 raises
    // although that slot holds a state. The enumerator test looks for this message.
    if (index < 0 || index >= s_StateCount)
        zm::RaiseException("ZentuEngine", "ZentuException", "Animation State out of bounds!");
    return s_States->Data()[index];
}
void FakeAnimatorPlay(System::Object*, int32_t hash, int32_t layer, float normalizedTime)
{
    s_Calls.push_back("AnimatorPlay(" + std::to_string(hash) + "," + std::to_string(layer) + "," +
                      Arg(normalizedTime) + ")");
}

// The cast drops the function's type, so the compiler cannot check a fake against the call it
// stands for. Parameters and return type have to be kept in step by hand.
template <class Function> void BindAnimationFake(const char* key, Function function)
{
    zm::AddInternalCallWithoutParameters(key, reinterpret_cast<const void*>(function));
}

void BindAnimationFakes()
{
    BindAnimationFake("ZentuEngine.Animation::PlayDefaultAnimation", &FakePlayDefault);
    BindAnimationFake("ZentuEngine.Animation::Play", &FakePlay);
    BindAnimationFake("ZentuEngine.Animation::CrossFade", &FakeCrossFade);
    BindAnimationFake("ZentuEngine.Animation::PlayQueued", &FakePlayQueued);
    BindAnimationFake("ZentuEngine.Animation::GetStateCount", &FakeStateCount);
    BindAnimationFake("ZentuEngine.Animation::GetStateAtIndex", &FakeStateAtIndex);
    BindAnimationFake("ZentuEngine.Animator::Play", &FakeAnimatorPlay);
    // From here on the engine's own functions are bound, so the hash and curve tests check real
    // results and not recorded calls.
    BindAnimationFake("ZentuEngine.Animator::StringToHash", &Animator_StringToHash);
    BindAnimationFake("ZentuEngine.AnimationCurve::Init", &AnimationCurve_Init);
    BindAnimationFake("ZentuEngine.AnimationCurve::Cleanup", &AnimationCurve_Cleanup);
    BindAnimationFake("ZentuEngine.AnimationCurve::Evaluate", &AnimationCurve_Evaluate);
}

class AnimationApi : public InternalCallTest
{
protected:
    void SetUp() override
    {
        // The comma expression runs the binding inside a static's initializer, so it happens once
        // per process, on the first test, while the state below is renewed for each test.
        static const bool bound = (BindAnimationFakes(), true);
        (void)bound;
        s_Calls.clear();
        s_StateCount = 0;
        s_States = zm::Array<ze::AnimationState*>::New(4);
        for (int i = 0; i < 4; ++i)
            s_States->Data()[i] = zm::New<ze::AnimationState>();
        // The strong handle keeps the array, and through it the four states, from being collected
        // while the test runs.
        m_StatesHandle = zm::NewGCHandle(s_States->AsArray(), zm::GCHandleKind::Strong);
    }
    void TearDown() override
    {
        zm::FreeGCHandle(m_StatesHandle);
        InternalCallTest::TearDown();
    }
    static System::String* S(const char* text) { return zm::NewString(text); }

    uint32_t m_StatesHandle = 0;
};

TEST_F(AnimationApi, ShortFormsPassTheirDefaults)
{
    ze::Animation* animation = zm::New<ze::Animation>();
    animation->Play();
    animation->Play(S("swim"), ze::PlayMode(4));
    animation->CrossFade(S("dive"));
    animation->CrossFade(S("dive"), 1.5f);
    animation->PlayQueued(S("surface"));
    // Comparing the whole list checks the order too, and that no other faked call was made. The
    // explicit mode 4 and fade 1.5 must arrive unchanged, while omitted arguments show up as 0.3
    // and 0.
    EXPECT_EQ((std::vector<std::string>{"PlayDefaultAnimation(0)", "Play(swim,4)", "CrossFade(dive,0.3,0)",
                                        "CrossFade(dive,1.5,0)", "PlayQueued(surface,0,0)"}),
              s_Calls);
}

TEST_F(AnimationApi, TheEnumeratorReadsTheCountOnEveryStepAndStartsOverAfterReset)
{
    ze::Animation* animation = zm::New<ze::Animation>();
    s_StateCount = 3;
    auto* enumerator = static_cast<ze::AnimationEnumerator*>(animation->GetEnumerator());
    std::vector<System::Object*> seen;
    while (enumerator->MoveNext())
    {
        seen.push_back(enumerator->get_Current());
        // The count grows after the second state, so the walk must go on to index 3. An enumerator
        // that had stored the count of 3 at the start would stop one state short and fail the
        // comparison below.
        if (seen.size() == 2 && s_StateCount == 3)
            s_StateCount = 4; // a state added during the walk
    }
    EXPECT_EQ((std::vector<System::Object*>{s_States->Data()[0], s_States->Data()[1], s_States->Data()[2],
                                            s_States->Data()[3]}),
              seen);
    // The walk has ended with a count of 4, so the index asked for now lies outside 0 to 3 and the
    // fake's exception must reach the caller.
    EXPECT_NE(std::string::npos,
              RaisedBy([&] { enumerator->get_Current(); }).find("Animation State out of bounds!"))
        << "past the end";

    s_StateCount = 3;
    enumerator->Reset();
    int walked = 0;
    while (enumerator->MoveNext())
        ++walked;
    EXPECT_EQ(3, walked);

    // Without its animation the enumerator has to raise, not report a finished walk.
    enumerator->m_Outer = nullptr;
    EXPECT_NE(std::string::npos, RaisedBy([&] { enumerator->MoveNext(); }).find("NullReferenceException"));
}

TEST_F(AnimationApi, AnEventsAccessorsForTheOtherSystemLogOnceAndAnswerTheirField)
{
    auto* event = zm::New<ze::AnimationEvent>();
    event->ctor();
    EXPECT_EQ(0.0f, event->get_time());
    EXPECT_EQ("", Arg(event->get_functionName()));
    EXPECT_EQ("", Arg(event->get_stringParameter()));
    event->set_data(S("splash"));
    EXPECT_EQ("splash", Arg(event->get_stringParameter()));

    // The source decides which accessors count as mismatched: first the legacy one is expected to
    // log, then, after the switch below, the animator one.
    event->source = ze::AnimationEvent::kSourceAnimator;
    EXPECT_TRUE(event->get_isFiredByAnimator());
    {
        // The inner scope ends this capture before the second one starts.
        ConsoleCapture console;
        EXPECT_EQ(nullptr, event->get_animationState());
        EXPECT_NE(std::string::npos, console.Text().find("AnimationEvent.animationState")) << console.Text();
        // Emptied so that the check below sees only what the matching accessor writes, which must
        // be nothing.
        console.Clear();
        event->get_animatorStateInfo();
        EXPECT_EQ("", console.Text());
    }
    event->source = ze::AnimationEvent::kSourceLegacy;
    // A non-zero weight shows that the mismatched accessor still returns the stored field and not
    // a default value.
    event->animatorClipInfo.m_Weight = 0.25f;
    ConsoleCapture console;
    EXPECT_EQ(0.25f, event->get_animatorClipInfo().m_Weight);
    EXPECT_NE(std::string::npos, console.Text().find("AnimationEvent.animatorClipInfo")) << console.Text();
}

TEST_F(AnimationApi, NamesHashAsCrc32AndPlayByNameUsesTheHashAnyLayerAndTheStart)
{
    EXPECT_EQ(0, ze::Animator::StringToHash(S("")));
    EXPECT_EQ(0, ze::Animator::StringToHash(nullptr));
    // The value is above the int32_t maximum, so the signed hash is negative: -873187034.
    EXPECT_EQ(int32_t(0xCBF43926u), ze::Animator::StringToHash(S("123456789"))) << "the CRC-32 check value";
    const int32_t swim = ze::Animator::StringToHash(S("Base Layer.Swim"));

    ze::Animator* animator = zm::New<ze::Animator>();
    animator->Play(S("Base Layer.Swim"));
    animator->Play(S("Base Layer.Swim"), 2, 0.5f);
    // Omitting layer and time sends -1 and negative infinity to the native call, and explicit
    // values pass through unchanged.
    EXPECT_EQ((std::vector<std::string>{"AnimatorPlay(" + std::to_string(swim) + ",-1,-inf)",
                                        "AnimatorPlay(" + std::to_string(swim) + ",2,0.5)"}),
              s_Calls);

    ze::AnimatorStateInfo state{};
    state.m_FullPathHash = swim;
    state.m_TagHash = ze::Animator::StringToHash(S("Moving"));
    EXPECT_TRUE(state.IsName(S("Base Layer.Swim")));
    // The hash covers the full path, so the bare state name does not match.
    EXPECT_FALSE(state.IsName(S("Swim")));
    EXPECT_TRUE(state.IsTag(S("Moving")));
    ze::AnimatorTransitionInfo transition{};
    transition.m_UserNameHash = swim;
    // Only the user name hash was set, so a match here would mean that IsName reads the wrong
    // field.
    EXPECT_FALSE(transition.IsName(S("Base Layer.Swim")));
    EXPECT_TRUE(transition.IsUserName(S("Base Layer.Swim")));
}

TEST_F(AnimationApi, ACurveFromUnsortedKeysEvaluatesAsIfSortedAndFreesItsCurveOnce)
{
    ze::Keyframe key{};
    key.Construct(1.0f, 2.0f);
    EXPECT_EQ(0.0f, key.m_InTangent);
    EXPECT_EQ(0.0f, key.m_OutTangent);

    auto* keys = zm::Array<ze::Keyframe>::New(3);
    // Keys are given in the order 2, 0, 1. Sampling exactly at the key times makes the expected
    // results the key values themselves, whatever the interpolation between them.
    keys->Data()[0].Construct(2.0f, 20.0f);
    keys->Data()[1].Construct(0.0f, 0.0f);
    keys->Data()[2].Construct(1.0f, 10.0f);
    auto* curve = zm::New<ze::AnimationCurve>();
    curve->ctor(keys);
    EXPECT_FLOAT_EQ(0.0f, curve->Evaluate(0.0f));
    EXPECT_FLOAT_EQ(10.0f, curve->Evaluate(1.0f));
    EXPECT_FLOAT_EQ(20.0f, curve->Evaluate(2.0f));

    auto* empty = zm::New<ze::AnimationCurve>();
    empty->ctor();
    // A curve without keys still owns a native curve, and evaluates to 0.
    EXPECT_NE(nullptr, empty->m_Ptr);
    EXPECT_EQ(0.0f, empty->Evaluate(3.0f));

    // Called directly so that the release happens at a known point. It clears m_Ptr, which is why
    // the later Evaluate raises and the second Finalize has no effect.
    curve->Finalize();
    EXPECT_EQ(nullptr, curve->m_Ptr);
    EXPECT_EQ("System.NullReferenceException: GetRef", RaisedBy([&] { curve->Evaluate(1.0f); }));
    curve->Finalize(); // nothing left to free
}
} // namespace
