// The legacy animation build (zentu-data-builder --legacy-animation) run by the player program at a
// fixed frame time: the game's script plays "Cube Bob" in Start and cross-fades to "Cube Sway" at a
// fixed frame, and the pictures of a frame before, during and after the fade match golden images at
// both OpenGL ES levels, so the poses are the same on every run.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Tests/Classes/SceneRunSupport.h"
#include "Tools/DataBuilder/SampleLegacyAnimationScene.h"

namespace
{
constexpr int kWidth = 320;
constexpr int kHeight = 240;
// Bob alone, half way through the fade (0.3 s = 15 frames from frame 30), Sway alone.
constexpr int kShotFrames[] = {20, 38, 60};
static_assert(kCubeDanceCrossFadeFrame == 30 && kCubeDanceFadeLength == 0.3f, "the shot frames follow the fade");

class LegacyAnimationRunTest : public testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(m_Bundle.Build("--legacy-animation")); }

    std::string ShotPath(int frame) const { return (m_Bundle / ("shot-" + std::to_string(frame) + ".png")).string(); }

    // Sixty-two frames of 0.02 s with a picture of every shot frame; the console in output.
    void Run(const std::string& device, std::string& output)
    {
        std::string shots;
        for (int frame : kShotFrames)
            shots += " --screenshot " + std::to_string(frame) + ":" + ShotPath(frame);
        int status = 0;
        output = m_Bundle.RunPlayer(62, kWidth, kHeight, device + shots, status);
        ASSERT_EQ(0, status) << output;
    }

    // The script's Play walked both states; its CrossFade came at the fixed frame, half way through Bob.
    static void ExpectTheGameCalls(const std::string& output)
    {
        const size_t played = output.find("CubeDance plays Cube Bob of 2 states: Cube Bob, Cube Sway\n");
        const size_t faded = output.find("CubeDance cross-fades to Cube Sway at frame 30 (Cube Bob at 0.56)\n");
        ASSERT_NE(std::string::npos, played) << output;
        ASSERT_NE(std::string::npos, faded) << output;
        EXPECT_LT(played, faded);
        EXPECT_EQ(std::string::npos, output.find("could not be found")) << output;
        EXPECT_EQ(std::string::npos, output.find("Exception")) << output;
    }

    void ExpectGoldens(const char* level)
    {
        for (int frame : kShotFrames)
        {
            SCOPED_TRACE("frame " + std::to_string(frame));
            std::vector<uint8_t> pixels;
            ASSERT_TRUE(ReadScreenshot(ShotPath(frame), kWidth, kHeight, pixels));
            EXPECT_EQ(0, CountPixelsOffGolden(pixels, kWidth,
                                              std::string(ZENTU_GOLDEN_FOLDER) + "/legacy-animation-" +
                                                  std::to_string(frame) + "-" + level + "-mesa-22.3.6.png"));
        }
    }

    SceneBundle m_Bundle{"legacy-animation", ZENTU_DATA_BUILDER_PROGRAM, ZENTU_PLAYER_PROGRAM};
};

TEST_F(LegacyAnimationRunTest, OpenGLES2ShowsTheBobTheFadeAndTheSwayAsTheirGoldens)
{
    std::string output;
    // Below OS 7 the device profile offers no OpenGL ES 3 context.
    Run("--device Metal=0 --device OSVersion=6.1", output);
    ASSERT_NE(std::string::npos, output.find("Rendering interface: OpenGL ES 2\n")) << output;
    ExpectTheGameCalls(output);
    ExpectGoldens("gles2");
}

TEST_F(LegacyAnimationRunTest, OpenGLES3ShowsTheBobTheFadeAndTheSwayAsTheirGoldens)
{
    std::string output;
    Run("--device Metal=0", output);
    ASSERT_NE(std::string::npos, output.find("Rendering interface: OpenGL ES 3\n")) << output;
    ExpectTheGameCalls(output);
    ExpectGoldens("gles3");
}
// The scene asks for anti-aliasing: the display's buffers are rebuilt on the main thread, which must
// borrow the context from the render thread to do so, or the frames differ from direct ones.
TEST_F(LegacyAnimationRunTest, ThreadedRenderingShowsTheSameGoldens)
{
    std::string output;
    Run("--device Metal=0 --threaded-rendering", output);
    ASSERT_NE(std::string::npos, output.find("Rendering interface: OpenGL ES 3\n")) << output;
    EXPECT_EQ(std::string::npos, output.find("anti-aliasing is not available")) << output;
    ExpectTheGameCalls(output);
    ExpectGoldens("gles3");
}
} // namespace
