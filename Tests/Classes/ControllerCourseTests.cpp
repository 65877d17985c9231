// The controller build's walkers driven by an input timeline through the player program: joystick 1's
// button 0 is held from tick 5 to tick 125, and each Samples.Walker moves its CharacterController
// along +x with Move, falling when not grounded. The 0.25 m step and the 30° ramp are climbed; the
// 0.5 m step and the 60° ramp stop their walkers. The walkers' logged positions are checked, and the
// pictures of frames 60 and 150 are compared per channel within 2 with golden images taken on llvmpipe
// (the file names the Mesa version) at both OpenGL ES levels.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "Tests/Classes/SceneRunSupport.h"

namespace
{
constexpr int kWidth = 160;
constexpr int kHeight = 120;
// The ground's top is at y = -2: a grounded walker's centre stands at half its height plus the skin.
constexpr float kStandingY = -2.0f + 1.0f + 0.08f;
constexpr float kObstacleX = -2.0f;

struct WalkerState
{
    float x = 0, y = 0, z = 0, velocityX = 0;
    int grounded = 0;
    int flags = 0; // the collision flags of the frame's move: 1 sides, 2 above, 4 below
};

// The logged state of each walker at the frame, by name.
std::map<std::string, WalkerState> WalkerStatesAt(const std::string& output, int atFrame)
{
    std::map<std::string, WalkerState> states;
    std::istringstream lines(output);
    for (std::string line; std::getline(lines, line);)
    {
        if (line.rfind("walker ", 0) != 0)
            continue;
        std::istringstream words(line.substr(7));
        int frame = 0;
        std::string first, second, third;
        WalkerState state;
        if (words >> frame >> first >> second >> third >> state.x >> state.y >> state.z >> state.grounded >>
                state.velocityX >> state.flags &&
            frame == atFrame)
            states[first + " " + second + " " + third] = state;
    }
    return states;
}

class ControllerCourseTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_Bundle.Build("--controller"));
        std::ofstream(m_Bundle / "walk.timeline") << "# walk from tick 5 to tick 125\n"
                                                     "@5 button joystick-1-button-0 1\n"
                                                     "@125 button joystick-1-button-0 0\n";
    }

    void Run(const std::string& device, std::string& output)
    {
        int status = 0;
        output = m_Bundle.RunPlayer(151, kWidth, kHeight,
                                    device + " --timeline " + (m_Bundle / "walk.timeline").string() +
                                        " --screenshot 60:" + (m_Bundle / "60.png").string() +
                                        " --screenshot 150:" + (m_Bundle / "150.png").string(),
                                    status);
        ASSERT_EQ(0, status) << output;
    }

    void ExpectGolden(const char* shot, const std::string& goldenName)
    {
        std::vector<uint8_t> pixels;
        ASSERT_TRUE(ReadScreenshot(m_Bundle / shot, kWidth, kHeight, pixels));
        EXPECT_EQ(0, CountPixelsOffGolden(pixels, kWidth, std::string(ZENTU_GOLDEN_FOLDER) + "/" + goldenName));
    }

    // While the button is held (frame 100) the blocked walkers push against their obstacle's side and
    // stand on the ground; 25 ticks after it was let go (frame 150) every walker stands still, grounded.
    static void ExpectWalkersWhereTheCourseLeavesThem(const std::string& output)
    {
        std::map<std::string, WalkerState> walking = WalkerStatesAt(output, 100);
        ASSERT_EQ(4u, walking.size()) << output;
        EXPECT_EQ(5, walking["Walker Step 50"].flags) << "sides and below at the 0.5 m step";
        EXPECT_EQ(1, walking["Walker Ramp 60"].flags & 1) << "a side hit at the 60° ramp";
        EXPECT_EQ(4, walking["Walker Ramp 30"].flags) << "only the ground below on the 30° ramp";
        EXPECT_NEAR(2.0f, walking["Walker Ramp 30"].velocityX, 0.05f);

        std::map<std::string, WalkerState> states = WalkerStatesAt(output, 150);
        ASSERT_EQ(4u, states.size()) << output;
        for (const auto& [name, state] : states)
        {
            EXPECT_EQ(1, state.grounded) << name;
            EXPECT_NEAR(0.0f, state.velocityX, 1e-3f) << name << " stands still once the button is released";
        }
        const WalkerState& step25 = states["Walker Step 25"];
        EXPECT_GT(step25.x, kObstacleX + 1.0f) << "climbed the 0.25 m step and walked on";
        EXPECT_NEAR(kStandingY + 0.25f, step25.y, 0.03f);
        const WalkerState& ramp30 = states["Walker Ramp 30"];
        EXPECT_NEAR(step25.x, ramp30.x, 0.05f) << "the 30° ramp does not slow the walk along x";
        EXPECT_GT(ramp30.y, kStandingY + 1.0f) << "walked up the 30° ramp";
        const WalkerState& step50 = states["Walker Step 50"];
        EXPECT_LT(step50.x, kObstacleX - 0.25f) << "stopped by the 0.5 m step";
        EXPECT_NEAR(kStandingY, step50.y, 0.03f);
        const WalkerState& ramp60 = states["Walker Ramp 60"];
        EXPECT_LT(ramp60.x, kObstacleX) << "stopped by the 60° ramp";
        EXPECT_NEAR(kStandingY, ramp60.y, 0.05f);
    }

    SceneBundle m_Bundle{"controller-course", ZENTU_DATA_BUILDER_PROGRAM, ZENTU_PLAYER_PROGRAM};
};

TEST_F(ControllerCourseTest, OpenGLES2WalkersClimbWhatTheyMayAndStopAtTheRest)
{
    std::string output;
    // Below OS 7 the device profile offers no OpenGL ES 3 context.
    Run("--device Metal=0 --device OSVersion=6.1", output);
    ASSERT_NE(std::string::npos, output.find("Rendering interface: OpenGL ES 2\n")) << output;
    ExpectWalkersWhereTheCourseLeavesThem(output);
    ExpectGolden("60.png", "controller-60-gles2-mesa-22.3.6.png");
    ExpectGolden("150.png", "controller-150-gles2-mesa-22.3.6.png");
}

TEST_F(ControllerCourseTest, OpenGLES3WalkersClimbWhatTheyMayAndStopAtTheRest)
{
    std::string output;
    Run("--device Metal=0", output);
    ASSERT_NE(std::string::npos, output.find("Rendering interface: OpenGL ES 3\n")) << output;
    ExpectWalkersWhereTheCourseLeavesThem(output);
    ExpectGolden("60.png", "controller-60-gles3-mesa-22.3.6.png");
    ExpectGolden("150.png", "controller-150-gles3-mesa-22.3.6.png");
}
} // namespace
