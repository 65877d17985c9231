// The reflection-probe scene's screenshot (ReflectionProbeSceneProgram.cpp) at both OpenGL ES levels,
// compared with golden images taken on llvmpipe (the file names the Mesa version) per channel within 2.
#include <gtest/gtest.h>

#include <unistd.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "Platform/Host/PngWriter.h"

namespace
{
std::string RunProbeScene(int level, const std::string& shot, int& status)
{
    const std::string command = std::filesystem::absolute(ZENTU_PROBE_SCENE_PROGRAM).string() + " --gles " +
                                std::to_string(level) + " --screenshot '" + shot + "' 2>&1";
    std::string output;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr)
    {
        status = -1;
        return output;
    }
    std::array<char, 4096> buffer;
    size_t read;
    while ((read = fread(buffer.data(), 1, buffer.size(), pipe)) > 0)
        output.append(buffer.data(), read);
    status = pclose(pipe);
    return output;
}

class ReflectionProbeSceneTest : public testing::TestWithParam<int>
{
};

TEST_P(ReflectionProbeSceneTest, MirrorSpheresShowTheirBlendedProbesAsTheGoldenImage)
{
    const std::filesystem::path shot = std::filesystem::temp_directory_path() /
                                       ("zentu-probe-scene-" + std::to_string(getpid()) + ".png");
    int status = 0;
    const std::string output = RunProbeScene(GetParam(), shot.string(), status);
    if (output.find("no EGL context") != std::string::npos)
        GTEST_SKIP() << output;
    ASSERT_EQ(0, status) << output;

    int width = 0, height = 0, goldenWidth = 0, goldenHeight = 0;
    std::vector<uint8_t> pixels, golden;
    std::string error;
    ASSERT_TRUE(host::ReadPngRGBA(shot.string(), width, height, pixels, error)) << error;
    std::filesystem::remove(shot);
    const std::string goldenName = "probe-scene-gles" + std::to_string(GetParam()) + "-mesa-22.3.6.png";
    ASSERT_TRUE(host::ReadPngRGBA(std::string(ZENTU_PROBE_GOLDEN_FOLDER) + "/" + goldenName, goldenWidth,
                                  goldenHeight, golden, error))
        << error;
    ASSERT_EQ(goldenWidth, width);
    ASSERT_EQ(goldenHeight, height);

    int wrong = 0, warm = 0, cold = 0;
    for (size_t i = 0; i < pixels.size(); i += 4)
    {
        bool differs = false;
        for (size_t c = 0; c < 4; ++c)
            differs |= std::abs(int(pixels[i + c]) - int(golden[i + c])) > 2;
        if (differs && wrong++ < 3)
            ADD_FAILURE() << "pixel " << (i / 4) % size_t(width) << "," << (i / 4) / size_t(width) << " is "
                          << int(pixels[i]) << " " << int(pixels[i + 1]) << " " << int(pixels[i + 2])
                          << ", golden " << int(golden[i]) << " " << int(golden[i + 1]) << " " << int(golden[i + 2]);
        // The left probe's warm colour and the right one's cold colour, each well clear of the grey.
        warm += pixels[i] > pixels[i + 2] + 80 ? 1 : 0;
        cold += pixels[i + 2] > pixels[i] + 80 ? 1 : 0;
    }
    EXPECT_EQ(0, wrong);
    EXPECT_GT(warm, 100) << "the left sphere reflects its probe";
    EXPECT_GT(cold, 100) << "the right sphere reflects its probe";
}

INSTANTIATE_TEST_SUITE_P(OpenGLES, ReflectionProbeSceneTest, testing::Values(2, 3),
                         [](const testing::TestParamInfo<int>& info) { return "Level" + std::to_string(info.param); });
} // namespace
