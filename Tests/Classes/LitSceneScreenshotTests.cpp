#include <gtest/gtest.h>

#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "Platform/Host/PngWriter.h"

namespace
{
// The lit build's picture: three cubes under one directional light and the render settings' ambient,
// drawn by the forward loop with the "Standard" shader, compared with a golden image taken on llvmpipe
// (the file names the Mesa version) per channel within 2.
std::string LitProgramPath(const char* relative)
{
    return std::filesystem::absolute(relative).string();
}

std::string RunLitCommand(const std::string& command, int& status)
{
    std::string output;
    FILE* pipe = popen((command + " 2>&1").c_str(), "r");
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

class LitSceneScreenshotTest : public testing::Test
{
protected:
    void SetUp() override
    {
        m_Bundle = std::filesystem::temp_directory_path() / ("zentu-lit-scene-" + std::to_string(getpid()));
        std::filesystem::remove_all(m_Bundle);
        std::filesystem::create_directories(m_Bundle / "Data");
        int status = 0;
        const std::string output = RunLitCommand(
            LitProgramPath(ZENTU_DATA_BUILDER_PROGRAM) + " --lit-cubes " + (m_Bundle / "Data").string(), status);
        ASSERT_EQ(0, status) << output;
    }
    void TearDown() override { std::filesystem::remove_all(m_Bundle); }

    // The picture of frame 2 at 80 x 60 with the device profile's extra options.
    void Shoot(const std::string& device, std::vector<uint8_t>& pixels, std::string& output)
    {
        const std::string shot = (m_Bundle / "shot.png").string();
        int status = 0;
        output = RunLitCommand("XDG_DATA_HOME='" + (m_Bundle / "home").string() + "' " +
                                   LitProgramPath(ZENTU_PLAYER_PROGRAM) + " --bundle " + m_Bundle.string() +
                                   " --frame-time 0.02 --frames 4 --device ScreenWidth=80 --device ScreenHeight=60 "
                                   "--device Scale=1 " + device + " --screenshot 2:" + shot,
                               status);
        ASSERT_EQ(0, status) << output;
        int width = 0, height = 0;
        std::string error;
        ASSERT_TRUE(host::ReadPngRGBA(shot, width, height, pixels, error)) << error << "\n" << output;
        ASSERT_EQ(80, width);
        ASSERT_EQ(60, height);
    }

    // Every pixel within 2 per channel of the golden image of that name, and the cubes' lit faces there.
    void ExpectGolden(const std::vector<uint8_t>& pixels, const char* goldenName)
    {
        std::vector<uint8_t> golden;
        int width = 0, height = 0;
        std::string error;
        ASSERT_TRUE(host::ReadPngRGBA(std::string(ZENTU_LIT_GOLDEN_FOLDER) + "/" + goldenName, width, height, golden,
                                      error))
            << error;
        ASSERT_EQ(pixels.size(), golden.size());
        int wrong = 0, lit = 0;
        for (size_t i = 0; i < pixels.size(); i += 4)
        {
            bool differs = false;
            for (size_t c = 0; c < 4; ++c)
                differs |= std::abs(int(pixels[i + c]) - int(golden[i + c])) > 2;
            if (differs && wrong++ < 3)
                ADD_FAILURE() << "pixel " << (i / 4) % 80 << "," << (i / 4) / 80 << " is " << int(pixels[i]) << " "
                              << int(pixels[i + 1]) << " " << int(pixels[i + 2]) << " " << int(pixels[i + 3])
                              << ", golden " << int(golden[i]) << " " << int(golden[i + 1]) << " "
                              << int(golden[i + 2]);
            // The warm cube colour: red well above blue where the light reaches.
            lit += pixels[i] > pixels[i + 2] + 40 ? 1 : 0;
        }
        EXPECT_EQ(0, wrong);
        EXPECT_GT(lit, 200) << "the cubes' lit faces";
    }

    std::filesystem::path m_Bundle;
};

TEST_F(LitSceneScreenshotTest, OpenGLES2DrawsTheLitCubesAsTheGoldenImage)
{
    std::vector<uint8_t> pixels;
    std::string output;
    // Below OS 7 the device profile offers no OpenGL ES 3 context.
    Shoot("--device Metal=0 --device OSVersion=6.1", pixels, output);
    ASSERT_NE(std::string::npos, output.find("Rendering interface: OpenGL ES 2\n")) << output;
    ExpectGolden(pixels, "lit-cubes-gles2-mesa-22.3.6.png");
}

TEST_F(LitSceneScreenshotTest, OpenGLES3DrawsTheLitCubesAsTheGoldenImage)
{
    std::vector<uint8_t> pixels;
    std::string output;
    Shoot("--device Metal=0", pixels, output);
    ASSERT_NE(std::string::npos, output.find("Rendering interface: OpenGL ES 3\n")) << output;
    ExpectGolden(pixels, "lit-cubes-gles3-mesa-22.3.6.png");
}
} // namespace
