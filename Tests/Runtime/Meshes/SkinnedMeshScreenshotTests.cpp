// Skinned meshes on screen: the data builder's skinned scene (SampleSkinnedScene.h) run by the player
// program at a fixed frame time. Frame 0 shows the bars skinned on demand while drawing (they became
// visible after that frame's skinning pass); frame 10 shows them skinned by the pass — at OpenGL ES 3
// the bent bar on the GPU through transform feedback, the bulged bar (blend shape active) on the CPU.
// Both frames match the level's golden image per channel within 2.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "Tests/Classes/SceneRunSupport.h"

namespace
{
constexpr int kWidth = 320;
constexpr int kHeight = 240;
constexpr int kShotFrames[] = {0, 10};

class SkinnedMeshScreenshotTest : public testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(m_Bundle.Build("--skinned")); }

    std::string ShotPath(int frame) const { return (m_Bundle / ("shot-" + std::to_string(frame) + ".png")).string(); }

    // Twelve frames of 0.02 s with a picture of every shot frame; the console in output.
    void Run(const std::string& device, std::string& output)
    {
        std::string shots;
        for (int frame : kShotFrames)
            shots += " --screenshot " + std::to_string(frame) + ":" + ShotPath(frame);
        int status = 0;
        output = m_Bundle.RunPlayer(12, kWidth, kHeight, device + shots, status);
        ASSERT_EQ(0, status) << output;
        EXPECT_EQ(std::string::npos, output.find("Bone influences do not match bones.")) << output;
        EXPECT_EQ(std::string::npos, output.find("Transform Feedback")) << output;
    }

    void ExpectGolden(const char* level)
    {
        for (int frame : kShotFrames)
        {
            SCOPED_TRACE("frame " + std::to_string(frame));
            std::vector<uint8_t> pixels;
            ASSERT_TRUE(ReadScreenshot(ShotPath(frame), kWidth, kHeight, pixels));
            EXPECT_EQ(0, CountPixelsOffGolden(pixels, kWidth,
                                              std::string(ZENTU_SKINNED_GOLDEN_FOLDER) + "/skinned-" + level +
                                                  "-mesa-22.3.6.png"));
        }
    }

    SceneBundle m_Bundle{"skinned-scene", ZENTU_DATA_BUILDER_PROGRAM, ZENTU_PLAYER_PROGRAM};
};

TEST_F(SkinnedMeshScreenshotTest, OpenGLES2DrawsBothBarsSkinnedOnTheCPU)
{
    std::string output;
    // Below OS 7 the device profile offers no OpenGL ES 3 context.
    Run("--device Metal=0 --device OSVersion=6.1", output);
    ASSERT_NE(std::string::npos, output.find("Rendering interface: OpenGL ES 2\n")) << output;
    ExpectGolden("gles2");
}

TEST_F(SkinnedMeshScreenshotTest, OpenGLES3DrawsTheBentBarSkinnedOnTheGPU)
{
    std::string output;
    Run("--device Metal=0", output);
    ASSERT_NE(std::string::npos, output.find("Rendering interface: OpenGL ES 3\n")) << output;
    ExpectGolden("gles3");
}
} // namespace
