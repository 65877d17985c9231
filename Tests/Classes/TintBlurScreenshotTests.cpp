// The game's two-pass tint blur on the lit cubes: the tint blur build's camera carries Samples.TintBlur,
// whose OnRenderImage blits the picture twice through "Hidden/TintBlur". The player's --screenshot
// picture of frame 2 is compared per channel within 2 with golden images taken on llvmpipe (the file
// names the Mesa version), at both OpenGL ES levels.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "Tests/Classes/SceneRunSupport.h"

namespace
{
constexpr int kWidth = 80;
constexpr int kHeight = 60;

class TintBlurScreenshotTest : public testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(m_Bundle.Build("--tint-blur")); }

    void Shoot(const std::string& device, std::vector<uint8_t>& pixels, std::string& output)
    {
        const std::string shot = (m_Bundle / "shot.png").string();
        int status = 0;
        output = m_Bundle.RunPlayer(4, kWidth, kHeight, device + " --screenshot 2:" + shot, status);
        ASSERT_EQ(0, status) << output;
        EXPECT_EQ(std::string::npos, output.find("Graphics.Blit")) << output;
        EXPECT_EQ(std::string::npos, output.find("tint blur turns itself off")) << output;
        ASSERT_TRUE(ReadScreenshot(shot, kWidth, kHeight, pixels)) << output;
    }

    void ExpectGolden(const std::vector<uint8_t>& pixels, const char* goldenName)
    {
        EXPECT_EQ(0, CountPixelsOffGolden(pixels, kWidth, std::string(ZENTU_GOLDEN_FOLDER) + "/" + goldenName));
    }

    // The background, far from the cubes, is the lit scene's (16, 64, 96) times the tint (1, 0.8, 0.6):
    // the first pass ran with its tint and the second drew the result to the screen.
    void ExpectTintedBackground(const std::vector<uint8_t>& pixels)
    {
        const uint8_t* corner = &pixels[(2 * kWidth + 2) * 4];
        EXPECT_NEAR(16, corner[0], 2);
        EXPECT_NEAR(51, corner[1], 2);
        EXPECT_NEAR(58, corner[2], 2);
    }

    // Against the lit build's picture times the tint, the tint blur differs along the cubes' edges only:
    // the two passes blurred the picture, and flat areas keep their tinted colour.
    void ExpectBlurredEdges(const std::vector<uint8_t>& pixels)
    {
        std::vector<uint8_t> lit;
        ASSERT_TRUE(ReadScreenshot(std::string(ZENTU_GOLDEN_FOLDER) + "/lit-cubes-gles2-mesa-22.3.6.png", kWidth,
                                   kHeight, lit));
        const float tint[3] = {1.0f, 0.8f, 0.6f};
        int blurred = 0;
        for (size_t i = 0; i < pixels.size(); i += 4)
        {
            bool differs = false;
            for (size_t c = 0; c < 3; ++c)
                differs |= std::abs(int(pixels[i + c]) - int(lit[i + c] * tint[c] + 0.5f)) > 6;
            blurred += differs ? 1 : 0;
        }
        EXPECT_GT(blurred, 40) << "pixels changed by the blur";
        EXPECT_LT(blurred, kWidth * kHeight / 4) << "pixels changed by the blur";
    }

    SceneBundle m_Bundle{"tint-blur", ZENTU_DATA_BUILDER_PROGRAM, ZENTU_PLAYER_PROGRAM};
};

TEST_F(TintBlurScreenshotTest, OpenGLES2DrawsTheTintBlurAsTheGoldenImage)
{
    std::vector<uint8_t> pixels;
    std::string output;
    // Below OS 7 the device profile offers no OpenGL ES 3 context.
    Shoot("--device Metal=0 --device OSVersion=6.1", pixels, output);
    ASSERT_NE(std::string::npos, output.find("Rendering interface: OpenGL ES 2\n")) << output;
    ExpectTintedBackground(pixels);
    ExpectBlurredEdges(pixels);
    ExpectGolden(pixels, "tint-blur-gles2-mesa-22.3.6.png");
}

TEST_F(TintBlurScreenshotTest, OpenGLES3DrawsTheTintBlurAsTheGoldenImage)
{
    std::vector<uint8_t> pixels;
    std::string output;
    Shoot("--device Metal=0", pixels, output);
    ASSERT_NE(std::string::npos, output.find("Rendering interface: OpenGL ES 3\n")) << output;
    ExpectTintedBackground(pixels);
    ExpectBlurredEdges(pixels);
    ExpectGolden(pixels, "tint-blur-gles3-mesa-22.3.6.png");
}
} // namespace
