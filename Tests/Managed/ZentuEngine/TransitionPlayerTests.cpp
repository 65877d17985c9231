// UI value transitions on a host behaviour: the end value at once on an inactive host, a warning and no
// change without a live one, the channels a colour transition moves, and the routine's steps.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Managed/UI/TransitionPlayer.h"
#include "Runtime/Mono/Coroutine.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Objects/ComponentRules.h"
#include "Tests/Runtime/Mono/InternalCallTestSupport.h"
#include "Tests/Runtime/Mono/MonoBehaviourTestScripts.h"
#include "Tests/Support/ConsoleCapture.h"

ZM_DEFINE_IMAGE(TransitionPlayerTestImage, "TransitionPlayerTests");

using ZentuEngine::Color;
using ZentuEngine::UI::ColorChannels;
using ZentuEngine::UI::ColorTransition;
using ZentuEngine::UI::FloatTransition;
using ZentuEngine::UI::TransitionPlayer;
using ZentuEngine::UI::TransitionRoutine;

namespace
{
// Receives what the transitions send.
class TransitionTarget : public System::Object
{
    ZM_CLASS(TransitionTarget, System::Object)
public:
    // Static because the delegates built below have no target object, so the receivers cannot
    // belong to an instance. The lists therefore outlive a single test, and SetUp empties them.
    static std::vector<float> values;
    static std::vector<Color> colors;
    static void ReceiveValue(float value) { values.push_back(value); }
    static void ReceiveColor(Color value) { colors.push_back(value); }
};
std::vector<float> TransitionTarget::values;
std::vector<Color> TransitionTarget::colors;

// Makes an event with one subscriber, a static method of TransitionTarget looked up by name and
// parameter count. The lookup depends on the ZM_METHOD entries further down, and T has to match
// the method's parameter type because the cast to the callback type checks nothing.
template <class T> ZentuEngine::Events::ZentuEventOf<T>* TargetEvent(const char* method)
{
    auto* event = zm::New<ZentuEngine::Events::ZentuEventOf<T>>();
    event->ctor();
    event->Subscribe(static_cast<ZentuEngine::Events::EventCallbackOf<T>*>(
        zm::NewDelegate(ZentuEngine::Events::EventCallbackOf<T>::StaticClass(), nullptr,
                        zm::FindMethod(TransitionTarget::StaticClass(), method, 1))));
    return event;
}

FloatTransition Fade(float duration)
{
    // Start and end differ, 0.25 and 1.0, so a recorded 1.0 can only be the end value.
    return FloatTransition{TargetEvent<float>("ReceiveValue"), 0.25f, 1.0f, duration, false};
}

class TransitionPlayers : public InternalCallTest
{
protected:
    void SetUp() override
    {
        // The tests with an active host start a routine on it, so the runner goes in before any
        // player is made.
        InstallCoroutineRunner();
        TransitionTarget::values.clear();
        TransitionTarget::colors.clear();
    }
    // Adds a script component to the object and returns a player whose host is that component's
    // managed wrapper. The object may be inactive, which is how the first test gets its inactive
    // host.
    template <class T> TransitionPlayer<T>* PlayerOn(GameObject& gameObject)
    {
        zm::ClassRecord* klass = StartOnlyScript::StaticClass();
        // A script asset is made for the class only if none is found, so a second call within a
        // test reuses the first one.
        if (FindScriptForClass(reinterpret_cast<ScriptingClassPtr>(klass)) == nullptr)
            Adopt(*CreateMonoScriptForClass(klass));
        EngineString error;
        Component* added =
            AddComponent(gameObject, kClassMonoBehaviour, reinterpret_cast<ScriptingClassPtr>(klass), &error);
        auto* player = zm::New<TransitionPlayer<T>>();
        player->ctor();
        player->Init(static_cast<ZentuEngine::MonoBehaviour*>(WrapperOf(*added)));
        return player;
    }
};
} // namespace

ZM_BEGIN_CLASS(TransitionTarget, TransitionPlayerTestImage, "Fades", "TransitionTarget")
ZM_METHOD(ReceiveValue, zm::MethodAttr::Public)
ZM_METHOD(ReceiveColor, zm::MethodAttr::Public)
ZM_END_CLASS()

TEST_F(TransitionPlayers, AnInactiveHostGetsTheEndValueAtOnceAndNoRoutine)
{
    GameObject& hidden = NewGameObject("hidden", nullptr, false);
    auto* player = PlayerOn<ColorTransition>(hidden);
    // The two colours differ in alpha, 0.5 against 1.0, which lets the check below tell a kept
    // start alpha from an applied end alpha. The duration of 3 shows that the value does not wait
    // for the transition's time.
    ColorTransition fade{TargetEvent<Color>("ReceiveColor"), {0.0f, 0.0f, 0.0f, 0.5f}, {1.0f, 1.0f, 1.0f, 1.0f},
                         ColorChannels::RGB, 3.0f, false};
    player->PlayTransition(fade);
    // An ASSERT, because the lines after it index the first element.
    ASSERT_EQ(1u, TransitionTarget::colors.size());
    EXPECT_EQ(1.0f, TransitionTarget::colors[0].r);
    EXPECT_EQ(0.5f, TransitionTarget::colors[0].a); // alpha stays with the start colour
    EXPECT_EQ(nullptr, player->runningEnumerator);
}

TEST_F(TransitionPlayers, WithoutALiveHostAWarningIsLoggedAndNothingChanges)
{
    GameObject& panel = NewGameObject("panel");
    auto* player = PlayerOn<FloatTransition>(panel);
    // Makes a routine without playing it. It serves as a marker: a non-null value in
    // runningEnumerator shows that the refused call neither cleared nor replaced it.
    System::Object* running = TransitionPlayer<FloatTransition>::Start(Fade(1.0f));
    player->runningEnumerator = running;
    // The host behaviour goes with its game object, while the player still holds the wrapper it
    // was given in Init.
    DestroyObjectImmediate(&panel);
    ConsoleCapture console;
    // With a duration of 0 a live host would receive 1.0 during this very call, as the next test
    // shows, so the empty value list proves that nothing was sent.
    player->PlayTransition(Fade(0.0f));
    EXPECT_NE(std::string::npos, console.Text().find("cannot play without a live behaviour")) << console.Text();
    EXPECT_EQ(running, player->runningEnumerator);
    EXPECT_TRUE(TransitionTarget::values.empty());
}

TEST_F(TransitionPlayers, AnActiveHostRunsTheRoutineWhoseFirstStepCanEndIt)
{
    GameObject& panel = NewGameObject("panel");
    auto* player = PlayerOn<FloatTransition>(panel);
    // No frame is advanced between this call and the checks, so the routine's first step has to
    // run inside PlayTransition. With a duration of 0 that step sends the end value 1.0 once and
    // never the start value 0.25.
    player->PlayTransition(Fade(0.0f));
    EXPECT_EQ(std::vector<float>{1.0f}, TransitionTarget::values);
    EXPECT_NE(nullptr, player->runningEnumerator); // kept after the routine ended
}

TEST_F(TransitionPlayers, ColourChannelModesKeepTheStartColoursOtherChannels)
{
    // Each case goes halfway from all zeros to all ones, so a channel that moves reads 0.5 and one
    // that stays reads 0. These values are exact in binary floating point, which is why the
    // comparison below can use ==.
    struct Case
    {
        ColorChannels channels;
        Color expected;
    } cases[] = {
        {ColorChannels::All, {0.5f, 0.5f, 0.5f, 0.5f}},
        {ColorChannels::RGB, {0.5f, 0.5f, 0.5f, 0.0f}},
        {ColorChannels::Alpha, {0.0f, 0.0f, 0.0f, 0.5f}},
    };
    for (const Case& c : cases)
    {
        // ApplyAt appends to the shared list, so each case needs it empty for the size check and
        // index 0 to refer to its own colour.
        TransitionTarget::colors.clear();
        ColorTransition fade{TargetEvent<Color>("ReceiveColor"), {0, 0, 0, 0}, {1, 1, 1, 1}, c.channels, 1.0f, false};
        fade.ApplyAt(0.5f);
        ASSERT_EQ(1u, TransitionTarget::colors.size());
        const Color& got = TransitionTarget::colors[0];
        EXPECT_TRUE(got.r == c.expected.r && got.g == c.expected.g && got.b == c.expected.b && got.a == c.expected.a)
            << static_cast<int>(c.channels);
    }
    ColorTransition untargeted{nullptr, {0, 0, 0, 0}, {1, 1, 1, 1}, ColorChannels::All, 1.0f, false};
    untargeted.ApplyAt(0.5f); // nothing to send to
}

TEST_F(TransitionPlayers, ARoutineWithoutATargetEndsAtItsFirstStep)
{
    // Stepped by hand, with neither player nor host. A false from the first MoveNext means there
    // is no further step to wait for.
    auto* routine = zm::New<TransitionRoutine<FloatTransition>>();
    routine->transition = FloatTransition{nullptr, 0.0f, 1.0f, 0.0f, false};
    EXPECT_FALSE(routine->MoveNext());
    EXPECT_TRUE(TransitionTarget::values.empty());
}
