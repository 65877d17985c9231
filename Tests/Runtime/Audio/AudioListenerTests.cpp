// The audio listener: membership in the manager's list, the velocity and orientation it pushes, and
// whether it pushes them per frame or per fixed step.
#include "Runtime/Audio/AudioManager.h"
#include "Tests/Runtime/Audio/AudioComponentTestSupport.h"

using AudioListenerTest = AudioComponentTest;

TEST_F(AudioListenerTest, AnEnabledListenerIsTheActiveOneUntilDisabled)
{
    AudioListener& listener = NewListener();
    EXPECT_EQ(static_cast<AudioListenerLink*>(&listener), manager->GetActiveListener());
    listener.SetEnabled(false);
    EXPECT_EQ(nullptr, manager->GetActiveListener());
}

TEST_F(AudioListenerTest, MovingOneUnitInAFrameOfTwentyMillisecondsIsFiftyUnitsPerSecond)
{
    AudioListener& listener = NewListener();
    // This frame runs before the move, so the velocity of the next frame comes from the move
    // alone.
    RunFrame();
    EXPECT_EQ(Vector3f::zero, listener.GetLastVelocity()) << "a listener that has not moved";
    listener.GetGameObject().GetTransform().SetPosition(Vector3f(1, 0, 0));
    RunFrame();
    // Velocity is the displacement over the frame time: 1 / 0.02 = 50. The tolerance allows for
    // 0.02 having no exact float form.
    EXPECT_NEAR(50.0f, listener.GetLastVelocity().x, 1e-3);
    EXPECT_EQ(0.0f, listener.GetLastVelocity().y);
    EXPECT_EQ(kVelocityUpdateDynamic, listener.GetVelocityMode());
}

TEST_F(AudioListenerTest, ARigidbodyOnAParentMovesTheUpdateToTheFixedStep)
{
    GameObject& parent = NewGameObject("boat");
    AddRigidbodyStandIn(parent);
    AudioListener& listener = NewListener();
    listener.GetGameObject().GetTransform().SetParent(&parent.GetTransform());
    listener.GetGameObject().GetTransform().SetPosition(Vector3f(1, 0, 0));
    // In fixed mode the frame update must not use up the displacement. If it took the new position
    // as its reference, the fixed step below would see no movement and give 0 instead of 50.
    RunFrame();
    EXPECT_EQ(kVelocityUpdateFixed, listener.GetVelocityMode());
    EXPECT_EQ(Vector3f::zero, listener.GetLastVelocity()) << "the frame update pushes nothing";
    manager->FixedUpdateAudioManager();
    EXPECT_NEAR(50.0f, listener.GetLastVelocity().x, 1e-3);
}

TEST_F(AudioListenerTest, AZeroDepthScaleGivesAZeroForwardVector)
{
    AudioListener& listener = NewListener();
    listener.GetGameObject().GetTransform().SetLocalScale(Vector3f(1, 1, 0));
    RunFrame();
    EXPECT_EQ(Vector3f::zero, listener.GetLastForward());
    // A depth scale of 3 still gives a forward length of 1, so the vector is normalised. With a
    // scale of 0 there is no length to divide by, and the result is zero rather than NaN.
    listener.GetGameObject().GetTransform().SetLocalScale(Vector3f(1, 1, 3));
    RunFrame();
    EXPECT_NEAR(1.0f, listener.GetLastForward().z, 1e-6);
}
