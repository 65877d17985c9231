#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "Tests/Classes/SceneRunSupport.h"
#include "Tools/DataBuilder/SampleScripts/GUIShowcase.h"

namespace
{
// The GUI build (zentu-data-builder --gui) run by the player program with an input timeline that taps
// the showcase's button, repeat button, toggle and image button in turn: the script's log shows that
// each tap reached its control, at both OpenGL ES levels, and the screenshot taken after the taps
// matches a golden image taken on llvmpipe, per channel within 2.
constexpr int kShowcaseWidth = 320;
constexpr int kShowcaseHeight = 240;

// A touch that begins before one tick and ends before the next, at the middle of the rectangle.
std::string TapLines(int frame, int finger, const float (&rect)[4])
{
    const std::string at = std::to_string(int(rect[0] + rect[2] / 2)) + " " + std::to_string(int(rect[1] + rect[3] / 2));
    return "@" + std::to_string(frame) + " touch began " + std::to_string(finger) + " " + at + "\n@" +
           std::to_string(frame + 1) + " touch ended " + std::to_string(finger) + " " + at + "\n";
}

class GUIShowcaseRunTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_Bundle.Build("--gui"));
        std::ofstream(m_Bundle / "timeline.txt") << TapLines(3, 1, Samples::kShowcaseButtonRect)
                                                  << TapLines(5, 2, Samples::kShowcaseRepeatButtonRect)
                                                  << TapLines(7, 3, Samples::kShowcaseToggleRect)
                                                  << TapLines(9, 4, Samples::kShowcaseImageButtonRect);
    }

    // Fourteen frames with the taps; the picture of frame 12 in pixels, the console in output.
    void RunWithTaps(const std::string& device, std::vector<uint8_t>& pixels, std::string& output)
    {
        const std::string shot = (m_Bundle / "shot.png").string();
        int status = 0;
        output = m_Bundle.RunPlayer(14, kShowcaseWidth, kShowcaseHeight,
                                    device + " --timeline " + (m_Bundle / "timeline.txt").string() +
                                        " --screenshot 12:" + shot,
                                    status);
        ASSERT_EQ(0, status) << output;
        ASSERT_TRUE(ReadScreenshot(shot, kShowcaseWidth, kShowcaseHeight, pixels)) << output;
    }

    // ZENTU_KEEP_SHOTS=folder keeps the last picture under the name, to make new goldens from.
    void KeepShot(const char* name) const
    {
        if (const char* keep = std::getenv("ZENTU_KEEP_SHOTS"))
            std::filesystem::copy_file(m_Bundle / "shot.png", std::string(keep) + "/" + name,
                                       std::filesystem::copy_options::overwrite_existing);
    }

    // Each tap logged, in order: the button's press, the repeat button's, the toggle turned on, then the
    // image button's press; the one-shot controls once each.
    static void ExpectTapsTookEffect(const std::string& output)
    {
        size_t last = 0;
        for (const char* line : {"GUIShowcase button pressed 1\n", "GUIShowcase repeat button pressed 1\n",
                                 "GUIShowcase toggle on\n", "GUIShowcase image button pressed 1\n"})
        {
            const size_t at = output.find(line);
            ASSERT_NE(std::string::npos, at) << line << output;
            EXPECT_LE(last, at) << line;
            last = at;
        }
        for (const char* line : {"GUIShowcase button pressed 2", "GUIShowcase toggle off", "GUIShowcase image button pressed 2"})
            EXPECT_EQ(std::string::npos, output.find(line)) << output;
    }

    SceneBundle m_Bundle{"gui-showcase", ZENTU_DATA_BUILDER_PROGRAM, ZENTU_PLAYER_PROGRAM};
};

const uint8_t* PixelAt(const std::vector<uint8_t>& pixels, int x, int y)
{
    return &pixels[(size_t(y) * kShowcaseWidth + size_t(x)) * 4];
}

// Pixels of the rectangle that stand out from the background (the bottom-left corner, which nothing
// draws over).
int InkIn(const std::vector<uint8_t>& pixels, int x0, int y0, int x1, int y1)
{
    const uint8_t* background = PixelAt(pixels, 0, kShowcaseHeight - 1);
    int ink = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
        {
            const uint8_t* p = PixelAt(pixels, x, y);
            ink += std::abs(p[0] - background[0]) + std::abs(p[1] - background[1]) + std::abs(p[2] - background[2]) > 48;
        }
    return ink;
}

TEST_F(GUIShowcaseRunTest, OpenGLES2TapsReachEachButtonAndTheToggle)
{
    std::vector<uint8_t> pixels;
    std::string output;
    // Below OS 7 the device profile offers no OpenGL ES 3 context.
    RunWithTaps("--device Metal=0 --device OSVersion=6.1", pixels, output);
    ASSERT_NE(std::string::npos, output.find("Rendering interface: OpenGL ES 2\n")) << output;
    ExpectTapsTookEffect(output);
}

TEST_F(GUIShowcaseRunTest, OpenGLES3TapsReachEachButtonAndTheToggle)
{
    std::vector<uint8_t> pixels;
    std::string output;
    RunWithTaps("--device Metal=0", pixels, output);
    ASSERT_NE(std::string::npos, output.find("Rendering interface: OpenGL ES 3\n")) << output;
    ExpectTapsTookEffect(output);
}
} // namespace

namespace
{
// At both levels: the picture as its golden image; and, to say what a difference means, the title label
// drawn, the showcase's image drawn through GUI.DrawTexture (its red top-left quarter), the toggle's
// check mark, and the labels of the scroll view (its visible part ends at the view's vertical bar, x
// 258) and of the boxed group (right edge 270) cut at their edges.
TEST_F(GUIShowcaseRunTest, DrawsEveryControlAsTheGoldenImage)
{
    struct Level
    {
        const char* device;
        const char* golden;
    };
    for (const Level& level : {Level{"--device Metal=0 --device OSVersion=6.1", "gui-gles2-mesa-22.3.6.png"},
                               Level{"--device Metal=0", "gui-gles3-mesa-22.3.6.png"}})
    {
        SCOPED_TRACE(level.device);
        std::vector<uint8_t> pixels;
        std::string output;
        RunWithTaps(level.device, pixels, output);
        KeepShot(level.golden);
        EXPECT_EQ(std::string::npos, output.find("No native function is registered")) << output;
        EXPECT_EQ(std::string::npos, output.find("Exception")) << output;
        EXPECT_EQ(0, CountPixelsOffGolden(pixels, kShowcaseWidth, std::string(ZENTU_LIT_GOLDEN_FOLDER) + "/" + level.golden));
        EXPECT_GT(InkIn(pixels, 10, 6, 90, 24), 0) << "the title label";
        const uint8_t* red = PixelAt(pixels, 210, 150);
        EXPECT_GT(red[0], 180);
        EXPECT_LT(red[1], 100);
        EXPECT_LT(red[2], 100);
        const uint8_t* mark = PixelAt(pixels, 14, 112);
        EXPECT_EQ(70, mark[0]) << "the toggle's check mark";
        EXPECT_EQ(230, mark[2]) << "the toggle's check mark";
        EXPECT_GT(InkIn(pixels, 164, 80, 268, 98), 0) << "the group's label";
        EXPECT_EQ(0, InkIn(pixels, 271, 76, 277, 100)) << "the group's label past the group";
        EXPECT_GT(InkIn(pixels, 164, 6, 256, 26), 0) << "the scroll view's label";
        EXPECT_EQ(0, InkIn(pixels, 271, 6, 277, 26)) << "the scroll view's label past the view";
    }
}
} // namespace
