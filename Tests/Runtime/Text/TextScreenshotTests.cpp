#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <ft2build.h>
#include FT_FREETYPE_H

#include "Tests/Classes/SceneRunSupport.h"

namespace
{
// The text build's picture (SampleTextScene.h): "The quick brown fox" at 16 px in the built-in font
// (rendering mode 0) above the same line in a hinted font (rendering mode 2), drawn by the player's
// GUI layer, compared with golden images taken on llvmpipe per channel within 2. Glyph bitmaps
// depend on the FreeType build and the font file: the goldens hold for Debian 12's, whose versions
// each run prints. The Metal stand-in validates and records draws without rasterizing them, so its
// pictures hold the clear colour only and have no golden here.
constexpr int kShotWidth = 200;
constexpr int kShotHeight = 60;

std::string FreeTypeVersion()
{
    FT_Library library = nullptr;
    if (FT_Init_FreeType(&library) != 0)
        return "unknown";
    FT_Int major = 0, minor = 0, patch = 0;
    FT_Library_Version(library, &major, &minor, &patch);
    FT_Done_FreeType(library);
    return std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(patch);
}

class TextScreenshotTest : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        int status = 0;
        const std::string fonts = RunSceneCommand("dpkg-query -W -f='${Version}' fonts-dejavu-core", status);
        std::printf("FreeType %s, fonts-dejavu-core %s\n", FreeTypeVersion().c_str(),
                    status == 0 ? fonts.c_str() : "unknown");
    }

    void SetUp() override { ASSERT_TRUE(m_Bundle.Build("--text")); }

    // The picture of frame 2 with the device profile's extra options.
    void Shoot(const std::string& device, std::vector<uint8_t>& pixels, std::string& output)
    {
        std::vector<std::vector<uint8_t>> shots;
        ShootFrames(device, {2}, shots, output);
        if (!shots.empty())
            pixels = shots.front();
    }

    // The pictures of the frames (in one run of a frame past the last) in shots, the console in output.
    void ShootFrames(const std::string& device, const std::vector<int>& frames, std::vector<std::vector<uint8_t>>& shots,
                     std::string& output)
    {
        std::string requests;
        for (int frame : frames)
            requests += " --screenshot " + std::to_string(frame) + ":" + ShotPath(frame);
        int status = 0;
        output = m_Bundle.RunPlayer(frames.back() + 2, kShotWidth, kShotHeight, device + requests, status);
        ASSERT_EQ(0, status) << output;
        for (int frame : frames)
        {
            shots.emplace_back();
            ASSERT_TRUE(ReadScreenshot(ShotPath(frame), kShotWidth, kShotHeight, shots.back())) << output;
            // ZENTU_KEEP_SHOTS=folder keeps each picture under its test's name, to make new goldens from.
            if (const char* keep = std::getenv("ZENTU_KEEP_SHOTS"))
                std::filesystem::copy_file(ShotPath(frame),
                                           std::string(keep) + "/" +
                                               testing::UnitTest::GetInstance()->current_test_info()->name() +
                                               (frames.size() > 1 ? "-" + std::to_string(frame) : "") + ".png",
                                           std::filesystem::copy_options::overwrite_existing);
        }
    }

    std::string ShotPath(int frame) const { return (m_Bundle / ("shot" + std::to_string(frame) + ".png")).string(); }

    // Every pixel within 2 per channel of the golden image, and both lines' glyphs there: in each half
    // of the picture enough near-white pixels.
    void ExpectGolden(const std::vector<uint8_t>& pixels, const char* goldenName)
    {
        EXPECT_EQ(0, CountPixelsOffGolden(pixels, kShotWidth, std::string(ZENTU_TEXT_GOLDEN_FOLDER) + "/" + goldenName));
        int ink[2] = {0, 0};
        for (size_t i = 0; i < pixels.size(); i += 4)
        {
            const int y = int(i / 4) / kShotWidth;
            ink[y < kShotHeight / 2 ? 0 : 1] += pixels[i] > 200 && pixels[i + 1] > 200 && pixels[i + 2] > 200;
        }
        EXPECT_GT(ink[0], 100) << "the upper line's glyphs";
        EXPECT_GT(ink[1], 100) << "the lower line's glyphs";
    }

    SceneBundle m_Bundle{"text-scene", ZENTU_DATA_BUILDER_PROGRAM, ZENTU_PLAYER_PROGRAM};
};

TEST_F(TextScreenshotTest, OpenGLES2DrawsBothRenderingModesAsTheGoldenImage)
{
    std::vector<uint8_t> pixels;
    std::string output;
    // Below OS 7 the device profile offers no OpenGL ES 3 context.
    Shoot("--device Metal=0 --device OSVersion=6.1", pixels, output);
    ASSERT_NE(std::string::npos, output.find("Rendering interface: OpenGL ES 2\n")) << output;
    ExpectGolden(pixels, "text-gles2-mesa-22.3.6.png");
}

TEST_F(TextScreenshotTest, OpenGLES3DrawsBothRenderingModesAsTheGoldenImage)
{
    std::vector<uint8_t> pixels;
    std::string output;
    Shoot("--device Metal=0", pixels, output);
    ASSERT_NE(std::string::npos, output.find("Rendering interface: OpenGL ES 3\n")) << output;
    ExpectGolden(pixels, "text-gles3-mesa-22.3.6.png");
}

// The frame counter build (Samples.FrameCounter writing "Frame <n>" into a GUIText each frame): the
// pictures of two frames, at both levels, each as its golden image; the frame number changes between
// them, so the text mesh follows the text the script writes every frame.
class FrameCounterScreenshotTest : public TextScreenshotTest
{
protected:
    void SetUp() override { ASSERT_TRUE(m_Bundle.Build("--frame-counter")); }

    void ExpectCounterGoldens(const std::string& device, const char* level)
    {
        std::vector<std::vector<uint8_t>> shots;
        std::string output;
        ShootFrames(device, {2, 5}, shots, output);
        ASSERT_EQ(2u, shots.size());
        EXPECT_EQ(std::string::npos, output.find("Exception")) << output;
        const std::string prefix = std::string(ZENTU_TEXT_GOLDEN_FOLDER) + "/frame-counter-";
        EXPECT_EQ(0, CountPixelsOffGolden(shots[0], kShotWidth, prefix + "2-" + level + "-mesa-22.3.6.png"));
        EXPECT_EQ(0, CountPixelsOffGolden(shots[1], kShotWidth, prefix + "5-" + level + "-mesa-22.3.6.png"));
        EXPECT_NE(shots[0], shots[1]) << "the counter's number";
    }
};

TEST_F(FrameCounterScreenshotTest, OpenGLES2DrawsTheFrameNumberOfEachFrame)
{
    ExpectCounterGoldens("--device Metal=0 --device OSVersion=6.1", "gles2");
}

TEST_F(FrameCounterScreenshotTest, OpenGLES3DrawsTheFrameNumberOfEachFrame)
{
    ExpectCounterGoldens("--device Metal=0", "gles3");
}
} // namespace
