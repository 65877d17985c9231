// The lit cubes seen through a render texture: in the render-texture build a second camera renders
// into a 128 x 128 render texture with a 16-bit depth buffer (made by the main camera's
// Samples.RenderTextureView) and the view draws it back over the main picture through the blit quad.
// The player's --screenshot picture of frame 2 is compared per channel within 2 with golden images
// taken on llvmpipe (the file names the Mesa version), at both OpenGL ES levels.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "Tests/Classes/SceneRunSupport.h"

namespace
{
constexpr int kWidth = 80;
constexpr int kHeight = 60;

class RenderTextureScreenshotTest : public testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(m_Bundle.Build("--render-texture")); }

    void Shoot(const std::string& device, std::vector<uint8_t>& pixels, std::string& output)
    {
        const std::string shot = (m_Bundle / "shot.png").string();
        int status = 0;
        output = m_Bundle.RunPlayer(4, kWidth, kHeight, device + " --screenshot 2:" + shot, status);
        ASSERT_EQ(0, status) << output;
        for (const char* absent : {"Graphics.Blit", "render texture view turns itself off", "RenderTexture", "render texture"})
            EXPECT_EQ(std::string::npos, output.find(absent)) << output;
        ASSERT_TRUE(ReadScreenshot(shot, kWidth, kHeight, pixels)) << output;
    }

    // The corners show the texture camera's background (96, 40, 16), not the main camera's (16, 64, 96):
    // the picture came back from the texture. The cubes it saw are there too.
    void ExpectTheTexturePicture(const std::vector<uint8_t>& pixels)
    {
        for (int at : {2 * kWidth + 2, (kHeight - 3) * kWidth + kWidth - 3})
        {
            EXPECT_NEAR(96, pixels[at * 4 + 0], 2);
            EXPECT_NEAR(40, pixels[at * 4 + 1], 2);
            EXPECT_NEAR(16, pixels[at * 4 + 2], 2);
        }
        int cubes = 0;
        for (size_t i = 0; i < pixels.size(); i += 4)
            cubes += std::abs(int(pixels[i]) - 96) + std::abs(int(pixels[i + 1]) - 40) + std::abs(int(pixels[i + 2]) - 16) > 12;
        EXPECT_GT(cubes, kWidth * kHeight / 20) << "pixels of the cubes";
    }

    void ExpectGolden(const std::vector<uint8_t>& pixels, const char* goldenName)
    {
        EXPECT_EQ(0, CountPixelsOffGolden(pixels, kWidth, std::string(ZENTU_GOLDEN_FOLDER) + "/" + goldenName));
    }

    SceneBundle m_Bundle{"render-texture", ZENTU_DATA_BUILDER_PROGRAM, ZENTU_PLAYER_PROGRAM};
};

TEST_F(RenderTextureScreenshotTest, OpenGLES2DrawsTheTexturePictureAsTheGoldenImage)
{
    std::vector<uint8_t> pixels;
    std::string output;
    // Below OS 7 the device profile offers no OpenGL ES 3 context.
    Shoot("--device Metal=0 --device OSVersion=6.1", pixels, output);
    ASSERT_NE(std::string::npos, output.find("Rendering interface: OpenGL ES 2\n")) << output;
    ExpectTheTexturePicture(pixels);
    ExpectGolden(pixels, "render-texture-gles2-mesa-22.3.6.png");
}

TEST_F(RenderTextureScreenshotTest, OpenGLES3DrawsTheTexturePictureAsTheGoldenImage)
{
    std::vector<uint8_t> pixels;
    std::string output;
    Shoot("--device Metal=0", pixels, output);
    ASSERT_NE(std::string::npos, output.find("Rendering interface: OpenGL ES 3\n")) << output;
    ExpectTheTexturePicture(pixels);
    ExpectGolden(pixels, "render-texture-gles3-mesa-22.3.6.png");
}
} // namespace
