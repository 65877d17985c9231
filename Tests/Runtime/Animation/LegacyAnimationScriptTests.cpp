// The legacy Animation and AnimationState as scripts see them: the managed wrappers over the natives,
// the state list walked by index and by enumerator, and event handlers that reach their firing state
// through the event to set its time or reverse it.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Managed/ZentuEngine/Animation.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/ScriptingWrapper.h"
#include "Runtime/Objects/ComponentRules.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/ScriptComponentHooks.h"
#include "Tests/Runtime/Animation/AnimationEventTestScripts.h"
#include "Tests/Runtime/Animation/LegacyAnimationTestSupport.h"
#include "Tests/Runtime/Mono/InternalCallTestSupport.h"

namespace
{
class LegacyAnimationScriptTest : public LegacyAnimationTest
{
protected:
    void SetUp() override
    {
        LegacyAnimationTest::SetUp();
        EventJournal().clear();
    }

    // The root's Animation as the managed wrapper scripts hold.
    ZentuEngine::Animation* Managed()
    {
        return ZentuEngine::CheckedCast<ZentuEngine::Animation>(GetOrCreateScriptingWrapper(m_Animation));
    }

    // A 2 s looping clip moving the root, with events of the StateHandler at the given times.
    struct Event
    {
        float time;
        const char* function;
        float parameter;
    };
    void AddClipWithEvents(const char* name, std::initializer_list<Event> events)
    {
        AnimationClip* clip = NewLegacyClip(name, kLegacyWrapLoop);
        AddPositionCurve(*clip, "", 0.0f, Vector3f(0, 0, 0), 2.0f, Vector3f(0, 2, 0));
        for (const Event& event : events)
        {
            AnimationEvent& added = clip->m_Events.emplace_back();
            added.time = event.time;
            added.functionName = event.function;
            added.floatParameter = event.parameter;
        }
        AddClip(clip);
    }

    void AddStateHandler()
    {
        auto* klass = reinterpret_cast<ScriptingClassPtr>(StateHandler::StaticClass());
        if (FindScriptForClass(klass) == nullptr)
            m_Created.push_back(CreateMonoScriptForClass(StateHandler::StaticClass())->GetInstanceID());
        EngineString error;
        ASSERT_NE(nullptr, AddComponent(*m_Root, kClassMonoBehaviour, klass, &error)) << error;
    }
};

TEST_F(LegacyAnimationScriptTest, StatesByIndexAndEnumeratorAndOutOfBounds)
{
    AddClipWithEvents("Swim", {});
    AddClipWithEvents("Dive", {});
    ZentuEngine::Animation* animation = Managed();
    ASSERT_NE(nullptr, animation);
    EXPECT_EQ(2, animation->GetStateCount());
    EXPECT_EQ("Dive", Text(animation->GetStateAtIndex(1)->get_name()));
    // One managed peer per state: asked twice, the same object.
    EXPECT_EQ(animation->GetStateAtIndex(0), animation->get_Item(zm::NewString("Swim")));
    EXPECT_EQ(nullptr, animation->get_Item(zm::NewString("Crawl")));

    std::vector<std::string> walked;
    auto* states = ZentuEngine::CheckedCast<ZentuEngine::AnimationEnumerator>(animation->GetEnumerator());
    while (states->MoveNext())
        walked.push_back(Text(ZentuEngine::CheckedCast<ZentuEngine::AnimationState>(states->get_Current())->get_name()));
    EXPECT_EQ((std::vector<std::string>{"Swim", "Dive"}), walked);

    for (int32_t index : {-1, 2})
        EXPECT_EQ("ZentuEngine.ZentuException: Animation State out of bounds!",
                  RaisedBy([&] { animation->GetStateAtIndex(index); }))
            << index;
}

TEST_F(LegacyAnimationScriptTest, PlayCrossFadeAndStopFromScripts)
{
    AddClipWithEvents("Swim", {});
    AddClipWithEvents("Dive", {});
    ZentuEngine::Animation* animation = Managed();
    EXPECT_FALSE(animation->get_isPlaying());
    EXPECT_TRUE(animation->Play(zm::NewString("Swim"), ZentuEngine::PlayMode::StopSameLayer));
    EXPECT_TRUE(animation->get_isPlaying());
    animation->CrossFade(zm::NewString("Dive"), 0.5f);
    AnimationState* swim = m_Animation->GetState("Swim");
    AnimationState* dive = m_Animation->GetState("Dive");
    EXPECT_TRUE(swim->IsEnabled() && dive->IsEnabled());
    EXPECT_TRUE(dive->IsFading());
    animation->Stop();
    EXPECT_FALSE(animation->get_isPlaying());
}

TEST_F(LegacyAnimationScriptTest, SetTimeInsideAnEventEndsThatUpdatesFiringAndKeepsTheTime)
{
    // Rewind at 0.2 moves the state to 0.25: the note at 0.3 waits for the next update.
    AddClipWithEvents("Swim", {{0.2f, "Rewind", 0.25f}, {0.3f, "Note", 0.0f}});
    AddStateHandler();
    Managed()->Play(zm::NewString("Swim"), ZentuEngine::PlayMode::StopSameLayer);
    m_Animation->UpdateAnimation(0.5);
    EXPECT_EQ((std::vector<std::string>{"Rewind 0.200000"}), EventJournal());
    AnimationState& swim = *m_Animation->GetState("Swim");
    EXPECT_FLOAT_EQ(0.25f, swim.GetWrappedTime());
    m_Animation->UpdateAnimation(0.6);
    EXPECT_EQ((std::vector<std::string>{"Rewind 0.200000", "Note 0.300000"}), EventJournal());
    EXPECT_FLOAT_EQ(0.35f, swim.GetWrappedTime());
}

TEST_F(LegacyAnimationScriptTest, SpeedReversedInsideAnEventTurnsAtTheEventAndFiresBackward)
{
    AddClipWithEvents("Swim", {{0.25f, "Note", 0.0f}, {0.5f, "Reverse", -1.0f}, {1.0f, "Note", 0.0f}});
    AddStateHandler();
    Managed()->Play(zm::NewString("Swim"), ZentuEngine::PlayMode::StopSameLayer);
    m_Animation->UpdateAnimation(0.4);
    m_Animation->UpdateAnimation(0.8);
    AnimationState& swim = *m_Animation->GetState("Swim");
    EXPECT_EQ(-1.0f, swim.GetSpeed());
    EXPECT_EQ((std::vector<std::string>{"Note 0.250000", "Reverse 0.500000"}), EventJournal());
    // The state turned at the event, not at the end of the update.
    EXPECT_FLOAT_EQ(0.5f, swim.GetWrappedTime());
    // Backward from 0.5 past the first note and the clip start; the reversal itself does not fire again.
    m_Animation->UpdateAnimation(1.5);
    EXPECT_FLOAT_EQ(1.8f, swim.GetWrappedTime());
    EXPECT_EQ((std::vector<std::string>{"Note 0.250000", "Reverse 0.500000", "Note 0.250000"}), EventJournal());
}
} // namespace
