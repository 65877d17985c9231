// The controller course of the sample data, without its screenshots: four players in four lanes, each
// driven forward by the game controller's axis from an input timeline the way the game's movement
// drives them (Move with the stick's speed and gravity while not grounded). The lanes hold a 0.25 m
// step, a 30° ramp, a 0.5 m step and a 60° ramp: the first two are climbed, the last two stop it
// against their side while the fall keeps it on the ground.
#include <cmath>
#include <string>
#include <vector>

#include "Platform/Host/InputTimeline.h"
#include "Runtime/Physics/CharacterController.h"
#include "Tests/Runtime/Physics/PhysicsTestSupport.h"

namespace
{
constexpr float kCourseSpeed = 3.0f;
constexpr float kCourseFrame = 1.0f / 30.0f;

// Forward from frame 5 to frame 65 (6 m), then stand still.
const char* const kCourseTimeline = "# stick forward, then released\n"
                                    "@5 axis 1 2 -1\n"
                                    "@65 axis 1 2 0\n";

class ControllerCourseTest : public PhysicsTest
{
protected:
    GameObject& Block(const char* name, const Vector3f& centre, const Vector3f& size, float pitchDegrees = 0)
    {
        GameObject& block = MakeObject(name, {"BoxCollider"}, centre);
        Get<BoxCollider>(block).SetSize(size);
        float a = -pitchDegrees / 180.0f * 3.1415927f;
        block.GetTransform().SetRotation(Quaternionf(std::sin(a / 2), 0, 0, std::cos(a / 2)));
        return block;
    }
    // A ramp in the lane at x rising along +Z, its foot on the ground at z = 2.
    void Ramp(const char* name, float x, float degrees)
    {
        float a = degrees / 180.0f * 3.1415927f;
        Vector3f normal(0, std::cos(a), -std::sin(a)), upSlope(0, std::sin(a), std::cos(a));
        Vector3f top = Vector3f(x, 0, 2) + upSlope * 4.0f;
        Block(name, top - normal * 0.1f, Vector3f(1.6f, 0.2f, 8), degrees);
    }
};

TEST_F(ControllerCourseTest, StepsAndRampsOfTheCourseAreClimbedOrStopThePlayer)
{
    MakeGround();
    Block("LowStep", Vector3f(-6, 0.125f, 5), Vector3f(1.6f, 0.25f, 6));
    Ramp("GentleRamp", -2, 30);
    Block("HighStep", Vector3f(2, 0.25f, 5), Vector3f(1.6f, 0.5f, 6));
    Ramp("SteepRamp", 6, 60);
    struct Lane
    {
        const char* what;
        float x;
        bool climbed;
        int lastFlags;
    };
    const Lane lanes[] = {{"0.25 m step", -6, true, 4},
                          {"30 degree ramp", -2, true, 4},
                          {"0.5 m step", 2, false, 5},
                          {"60 degree ramp", 6, false, 5}};
    std::vector<CharacterController*> players;
    for (const Lane& lane : lanes)
    {
        GameObject& player = MakeObject(lane.what, {"CharacterController"}, Vector3f(lane.x, 1.1f, 0));
        CharacterController& controller = Get<CharacterController>(player);
        controller.SetRadius(0.3f);
        players.push_back(&controller);
    }

    host::InputTimeline timeline;
    ASSERT_EQ(0, timeline.Parse(kCourseTimeline, "course.timeline"));
    float stick = 0;
    std::vector<float> verticalSpeed(players.size(), 0.0f);
    std::vector<int> lastPushFlags(players.size(), 0);
    for (int64_t frame = 0; frame < 120; ++frame)
    {
        for (const host::HostEvent& event : timeline.TakeEventsForFrame(frame))
            if (event.kind == host::HostEventKind::kControllerAxis && event.numbers.size() == 3 &&
                event.numbers[1] == 2)
                stick = float(-event.numbers[2]);
        for (size_t i = 0; i < players.size(); ++i)
        {
            CharacterController& controller = *players[i];
            verticalSpeed[i] = controller.IsGrounded() ? -1.0f : verticalSpeed[i] - 9.81f * kCourseFrame;
            int flags = controller.Move(Vector3f(0, verticalSpeed[i], stick * kCourseSpeed) * kCourseFrame);
            if (stick != 0)
                lastPushFlags[i] = flags;
        }
    }
    for (size_t i = 0; i < players.size(); ++i)
    {
        const Lane& lane = lanes[i];
        Vector3f p = players[i]->GetGameObject().GetTransform().GetPosition();
        EXPECT_EQ(lane.lastFlags, lastPushFlags[i]) << lane.what;
        EXPECT_TRUE(players[i]->IsGrounded()) << lane.what;
        if (lane.climbed)
        {
            EXPECT_GT(p.z, 3.0f) << lane.what;
            EXPECT_GT(p.y, 1.25f) << lane.what;
        }
        else
        {
            EXPECT_LT(p.z, 2.0f) << lane.what;
            EXPECT_LT(p.y, 1.15f) << lane.what;
        }
    }
}
} // namespace
