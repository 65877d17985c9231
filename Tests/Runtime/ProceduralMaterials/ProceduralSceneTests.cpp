// The procedural scene's screenshot (ProceduralSceneProgram.cpp) at both OpenGL ES levels, compared
// with golden images taken on llvmpipe (the file names the Mesa version) per channel within 2.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "Platform/Host/PngWriter.h"
#include "Tests/Classes/SceneRunSupport.h"

namespace
{
constexpr int kShotWidth = 160;
constexpr int kShotHeight = 80;

class ProceduralSceneTest : public testing::TestWithParam<int>
{
};

TEST_P(ProceduralSceneTest, QuadsShowTheirComputedOutputsAsTheGoldenImage)
{
    const std::filesystem::path shot = std::filesystem::temp_directory_path() /
                                       ("zentu-procedural-scene-" + std::to_string(getpid()) + ".png");
    int status = 0;
    const std::string output = RunSceneCommand(SceneProgramPath(ZENTU_PROCEDURAL_SCENE_PROGRAM) + " --gles " +
                                                   std::to_string(GetParam()) + " --screenshot '" + shot.string() + "'",
                                               status);
    if (output.find("no EGL context") != std::string::npos)
        GTEST_SKIP() << output;
    ASSERT_EQ(0, status) << output;

    int width = 0, height = 0;
    std::vector<uint8_t> pixels;
    std::string error;
    ASSERT_TRUE(host::ReadPngRGBA(shot.string(), width, height, pixels, error)) << error;
    // ZENTU_KEEP_SHOTS=folder keeps each picture under its level, to make new goldens from.
    if (const char* keep = std::getenv("ZENTU_KEEP_SHOTS"))
        std::filesystem::copy_file(shot, std::string(keep) + "/procedural-gles" + std::to_string(GetParam()) + ".png",
                                   std::filesystem::copy_options::overwrite_existing);
    std::filesystem::remove(shot);
    ASSERT_EQ(kShotWidth, width);
    ASSERT_EQ(kShotHeight, height);
    const std::string golden = std::string(ZENTU_PROCEDURAL_GOLDEN_FOLDER) + "/procedural-gles" +
                               std::to_string(GetParam()) + "-mesa-22.3.6.png";
    EXPECT_EQ(0, CountPixelsOffGolden(pixels, kShotWidth, golden));

    // The left quad shows the checker's two blues, the right one near-greys of the noise through its
    // compression; the red placeholder shows nowhere.
    int paleBlue = 0, deepBlue = 0, grey = 0, red = 0;
    for (size_t i = 0; i < pixels.size(); i += 4)
    {
        const int x = int(i / 4) % kShotWidth;
        const int r = pixels[i], g = pixels[i + 1], b = pixels[i + 2];
        if (x < kShotWidth / 2)
        {
            paleBlue += b > 220 && r > 120 && r < 150;
            deepBlue += b > 100 && b < 130 && r < 20;
        }
        else
            grey += std::max({r, g, b}) - std::min({r, g, b}) < 16 && std::abs(r - 0x33) > 12;
        red += r > 200 && g < 40 && b < 40;
    }
    EXPECT_GT(paleBlue, 300) << "the checker's white cells under blue";
    EXPECT_GT(deepBlue, 300) << "the checker's black cells under blue";
    EXPECT_GT(grey, 600) << "the noise";
    EXPECT_EQ(0, red) << "placeholder pixels";
}

INSTANTIATE_TEST_SUITE_P(OpenGLES, ProceduralSceneTest, testing::Values(2, 3),
                         [](const testing::TestParamInfo<int>& info) { return "Level" + std::to_string(info.param); });
} // namespace
