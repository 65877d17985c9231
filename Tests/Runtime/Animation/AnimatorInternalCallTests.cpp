// The animator natives (the name hash, and the state machine reached through its operations) and the
// native curves behind managed AnimationCurve objects.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Managed/ZentuEngine/NativeHolders.h"
#include "Runtime/Animation/AnimatorInternalCalls.h"
#include "Runtime/Core/Math/AnimationCurve.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Objects/GameManager.h"
#include "Tests/Runtime/Mono/InternalCallTestSupport.h"
#include "Tests/Runtime/Mono/NativesTestEnvironment.h"

namespace
{
// What the installed operations received.
std::vector<std::string> s_AnimatorCalls;
// Set by the two trigger recorders only; RecordPlay does not touch it. After a series of calls it
// names the receiver of the last trigger or reset.
Object* s_LastAnimator = nullptr;

void RecordTrigger(Object& animator, const char* name)
{
    s_LastAnimator = &animator;
    s_AnimatorCalls.push_back(std::string("set ") + name);
}
void RecordReset(Object& animator, const char* name)
{
    s_LastAnimator = &animator;
    s_AnimatorCalls.push_back(std::string("reset ") + name);
}
// Records the three arguments as text. Negative infinity is spelled out because the C library may
// print it as "-inf" or "-infinity", and the expected string has to be the same everywhere.
void RecordPlay(Object&, int32_t hash, int32_t layer, float normalizedTime)
{
    s_AnimatorCalls.push_back("play " + std::to_string(hash) + " " + std::to_string(layer) + " " +
                              (std::isinf(normalizedTime) && normalizedTime < 0 ? "-inf" : std::to_string(normalizedTime)));
}
// Answers as an animator without a controller, so the native's null result can be checked.
System::Object* NoController(Object&)
{
    return nullptr;
}
// Filled by position, so the order must follow the members of AnimatorScriptingOperations. It is
// installed by address and therefore lives as long as the program.
const AnimatorScriptingOperations kRecordingOperations = {&RecordTrigger, &RecordReset, &RecordPlay, &NoController};

// Installs the recording operations around each test, so the natives can be followed to the calls
// they make without a real Animator.
class AnimatorNatives : public InternalCallTest
{
protected:
    void SetUp() override
    {
        // The records are file-level and would otherwise carry over from the test before.
        s_AnimatorCalls.clear();
        s_LastAnimator = nullptr;
        SetAnimatorScriptingOperations(&kRecordingOperations);
    }
    void TearDown() override
    {
        // The operations are removed first, so they are no longer installed while the base fixture
        // tears down.
        SetAnimatorScriptingOperations(nullptr);
        InternalCallTest::TearDown();
    }
    static System::String* S(const char* text) { return CreateScriptingString(text); }
};

TEST_F(AnimatorNatives, ModuleKeysResolveToTheirNatives)
{
    // The keys have the form of the managed class's full name, two colons and the method name. A
    // native that is not registered under exactly that text shows up here.
    const std::vector<std::string> keys = BoundModuleInternalCallKeys();
    for (const char* key : {"ZentuEngine.Animator::StringToHash", "ZentuEngine.Animator::Play",
                            "ZentuEngine.AnimationCurve::Init", "ZentuEngine.AnimationCurve::Evaluate"})
        EXPECT_NE(keys.end(), std::find(keys.begin(), keys.end(), key)) << key;
}

TEST_F(AnimatorNatives, StringToHashIsTheCrc32OfTheUtf8Text)
{
    // A null string hashes to 0, like the empty one, and raises nothing.
    EXPECT_EQ(0, Animator_StringToHash(nullptr));
    EXPECT_EQ(0, Animator_StringToHash(S("")));
    // 0xCBF43926 is the well-known CRC-32 check value of "123456789". Its top bit is set, so it is
    // compared as the negative int32_t that managed code receives.
    EXPECT_EQ(int32_t(0xCBF43926u), Animator_StringToHash(S("123456789")));
    // "é" is hashed as its two bytes of UTF-8, not as one UTF-16 unit.
    EXPECT_EQ(int32_t(0x0E048D3Eu), Animator_StringToHash(S("\xC3\xA9")));
}

TEST_F(AnimatorNatives, TriggersAndPlayReachTheAnimatorWithTheirArguments)
{
    GameObject& diver = NewGameObject("Diver");
    // The natives hand on whichever object the wrapper refers to, so a Transform can play the
    // animator here.
    System::Object* animator = WrapperOf(diver.GetTransform());
    Animator_SetTriggerString(animator, S("Jump"));
    Animator_ResetTriggerString(animator, S("Jump"));
    // The layer of -1 and the infinite time must arrive unchanged; the natives do not clamp them
    // or put other values in their place.
    Animator_Play(animator, 42, -1, -INFINITY);
    EXPECT_EQ(&diver.GetTransform(), s_LastAnimator);
    EXPECT_EQ((std::vector<std::string>{"set Jump", "reset Jump", "play 42 -1 -inf"}), s_AnimatorCalls);
    EXPECT_EQ(nullptr, Animator_get_runtimeAnimatorController(animator));
}

TEST_F(AnimatorNatives, AMissingAnimatorRaisesANullReferenceBeforeAnythingHappens)
{
    // The first 31 characters are the exception's type name, a colon and a space, so the message
    // after them is free to vary.
    EXPECT_EQ("System.NullReferenceException: ", RaisedBy([] { Animator_SetTriggerString(nullptr, S("Jump")); })
                                                     .substr(0, 31));
    GameObject& diver = NewGameObject("Diver");
    System::Object* animator = WrapperOf(diver.GetTransform());
    // With no operations installed, even a valid animator raises the null reference exception, so
    // the natives need the table before they can be used.
    SetAnimatorScriptingOperations(nullptr);
    EXPECT_NE(std::string::npos, RaisedBy([&] { Animator_Play(animator, 1, 0, 0.0f); }).find("NullReferenceException"));
    // The recorders were installed during the first call, so an empty list shows that the null
    // check comes before the operation.
    EXPECT_TRUE(s_AnimatorCalls.empty());
}

// Follows one managed holder through Init, Evaluate and Cleanup, then fills it again with other
// keys. Init allocates the native curve into m_Ptr and Cleanup frees it, so the two must be
// paired.
TEST_F(AnimatorNatives, ACurveCopiesItsKeysSortedAndIsFreedOnce)
{
    auto* keys = zm::Array<ZentuEngine::Keyframe>::New(3);
    // Given in the order 2, 0, 1, so that key 0 having time 0 below proves the sorting.
    keys->Data()[0].Construct(2.0f, 4.0f);
    keys->Data()[1].Construct(0.0f, 0.0f);
    keys->Data()[2].Construct(1.0f, 2.0f);
    auto* holder = zm::New<ZentuEngine::AnimationCurve>();
    AnimationCurve_Init(holder, keys->AsArray());
    const auto* curve = static_cast<const AnimationCurveTpl<float>*>(holder->m_Ptr);
    ASSERT_NE(nullptr, curve);
    ASSERT_EQ(3, curve->GetKeyCount());
    EXPECT_EQ(0.0f, curve->GetKey(0).time);
    EXPECT_EQ(2.0f, curve->GetKey(2).time);
    keys->Data()[0].m_Value = 99.0f; // the curve kept its own copy
    EXPECT_FLOAT_EQ(4.0f, AnimationCurve_Evaluate(holder, 2.0f));
    EXPECT_FLOAT_EQ(2.0f, AnimationCurve_Evaluate(holder, 1.0f));

    AnimationCurve_Cleanup(holder);
    EXPECT_EQ(nullptr, holder->m_Ptr);
    // The first call cleared m_Ptr, and that is what makes a second one harmless.
    AnimationCurve_Cleanup(holder);
    // Evaluating a holder with no native curve raises an exception instead of reading through
    // null.
    EXPECT_EQ("System.NullReferenceException: GetRef", RaisedBy([&] { AnimationCurve_Evaluate(holder, 0.0f); }));

    keys->Data()[1].m_Time = NAN; // a key without a time goes last and breaks nothing
    // The array now holds the times 2, NaN and 1. NaN compares false with everything, so the sort
    // needs a rule for it; the keys with real times come out as 1, 2.
    AnimationCurve_Init(holder, keys->AsArray());
    curve = static_cast<const AnimationCurveTpl<float>*>(holder->m_Ptr);
    EXPECT_EQ(1.0f, curve->GetKey(0).time);
    EXPECT_EQ(2.0f, curve->GetKey(1).time);
    AnimationCurve_Cleanup(holder);

    // A null key array still makes a native curve, one without keys, which evaluates to 0 at the
    // time asked here.
    AnimationCurve_Init(holder, nullptr);
    EXPECT_EQ(0, static_cast<const AnimationCurveTpl<float>*>(holder->m_Ptr)->GetKeyCount());
    EXPECT_EQ(0.0f, AnimationCurve_Evaluate(holder, 5.0f));
    AnimationCurve_Cleanup(holder);
}
} // namespace
